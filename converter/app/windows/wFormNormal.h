#pragma once
// The base form of the converter's main window: a basic form (size limits,
// kept geometry) whose first position is left to the system.

#include "converter/engine/ui/wFormBasic.h"

namespace framemill {

class TFormNormal : public TFormBasic {
    VCL_CLASS(TFormNormal, TFormBasic)

    explicit TFormNormal(TComponent* owner);
};

} // namespace framemill
