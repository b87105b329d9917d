#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

VCL_DEFINE_CLASS(TFormDialog, TFormBasic)

TFormDialog::TFormDialog(TComponent* owner) : TFormBasic(owner) {
    SetBorderStyle(bsDialog);
    SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize});
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-14);
}

} // namespace framemill
