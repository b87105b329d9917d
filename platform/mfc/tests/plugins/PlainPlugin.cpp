// A library with a serial class that does not join the module chain.

#include "platform/mfc/Afx.h"

class CTestPlainShape : public CObject {
    DECLARE_SERIAL(CTestPlainShape)
};
IMPLEMENT_SERIAL(CTestPlainShape, CObject, 1)
