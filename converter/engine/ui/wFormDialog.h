#pragma once
// The base form of the converter's dialogs: a dialog border, the system
// menu and the minimise box only, and a larger dialog font. With it, what
// the dialogs built in code share: placing their controls and running a
// form modally from an entry routine.

#include <memory>
#include <string>

#include "converter/engine/base/Errors.h"
#include "converter/engine/ui/wFormBasic.h"

namespace framemill {

class TFormDialog : public TFormBasic {
    VCL_CLASS(TFormDialog, TFormBasic)

    explicit TFormDialog(TComponent* owner);

protected:
    // A control of the form, named, on `parent` at the given place; a
    // caption when one is given.
    template <class C>
    C* Place(TWinControl* parent, const char* name, int left, int top, int width, int height,
             const std::string& caption = std::string()) {
        C* control = new C(this);
        if (name && *name)
            control->SetName(name);
        control->SetParent(parent);
        control->SetBounds(left, top, width, height);
        if (!caption.empty())
            control->SetCaption(caption);
        return control;
    }
    // A push button that closes the form with `result` (0: it does not).
    TButton* PlaceButton(const char* name, const std::string& caption, int left, int top, int result,
                         bool isDefault, bool isCancel);
    // The OK and Cancel buttons (84 x 28) with their top-left corners there.
    void PlaceOKCancel(int okLeft, int okTop, int cancelLeft, int cancelTop);
};

struct FormFree {
    void operator()(TObject* form) const {
        if (form)
            form->Free();
    }
};

// Makes a dialog form of class F, lets `prepare` fill it, shows it modally
// at the centre of the screen and lets `accept` read it back when it closed
// with OK. The form is freed in every case; true on OK.
template <class F, class Prepare, class Accept> bool ShowDialogForm(Prepare&& prepare, Accept&& accept) {
    std::unique_ptr<F, FormFree> form(TCustomForm::CreateNew<F>(Application));
    form->SetPosition(poScreenCenter);
    prepare(*form);
    const bool ok = form->ShowModal() == mrOk;
    if (ok)
        accept(*form);
    return ok;
}

// The same inside a catching monitored block named after the entry
// routine: an exception inside is kept as the block's error and gives false.
template <class F, class Prepare, class Accept>
bool ShowMonitoredDialog(const char* traceName, Prepare&& prepare, Accept&& accept) {
    bool result = false;
    MonitoredCatch(traceName, [&] { result = ShowDialogForm<F>(prepare, accept); });
    return result && ErrNone();
}

} // namespace framemill
