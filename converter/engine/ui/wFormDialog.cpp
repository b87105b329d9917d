/*
 * Sets the look shared by the dialogs and places their push buttons. Forms call PlaceOKCancel from
 * their constructors, and the modal results given to the buttons decide how the dialog closes.
 */
#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

VCL_DEFINE_CLASS(TFormDialog, TFormBasic)

TFormDialog::TFormDialog(TComponent* owner) : TFormBasic(owner) {
    SetBorderStyle(bsDialog);
    SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize});
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-14);
}

TButton* TFormDialog::PlaceButton(const char* name, const std::string& caption, int left, int top, int result,
                                  bool isDefault, bool isCancel) {
    auto* button = Place<TButton>(this, name, left, top, 84, 28, caption);
    button->SetModalResult(result);
    button->SetDefault(isDefault);
    button->SetCancel(isCancel);
    return button;
}

void TFormDialog::PlaceOKCancel(int okLeft, int okTop, int cancelLeft, int cancelTop) {
    // The names matter: TFormBasic::EnableDialogButtons finds the buttons by them. Enter presses
    // the default button and Esc the cancel button.
    PlaceButton("btnOK", "OK", okLeft, okTop, mrOk, true, false);
    PlaceButton("btnCancel", "Cancel", cancelLeft, cancelTop, mrCancel, false, true);
}

} // namespace framemill
