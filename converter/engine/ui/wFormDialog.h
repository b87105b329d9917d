#pragma once
// The base form of the converter's dialogs: a dialog border, the system
// menu and the minimise box only, and a larger dialog font.

#include "converter/engine/ui/wFormBasic.h"

namespace framemill {

class TFormDialog : public TFormBasic {
    VCL_CLASS(TFormDialog, TFormBasic)

    explicit TFormDialog(TComponent* owner);
};

} // namespace framemill
