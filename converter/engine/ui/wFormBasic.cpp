/*
 * Gives the converter's windows size limits, a stored place on the screen and control over which
 * dialog's buttons respond. The limits work through two messages: the position-changing handler
 * marks a real change of size in resizing_, and the min-max handler applies the limits only while
 * that mark is set. LoadGeometry and SaveGeometry share keys made from the form's name, so the
 * name must be set before either is called. A form that hooks the screen's active-form event lets
 * go of it before it is destroyed.
 */
#include "converter/engine/ui/wFormBasic.h"

#include "converter/engine/base/iniwrap.h"
#include "platform/user/Window.h"

namespace framemill {

VCL_DEFINE_CLASS(TFormBasic, TForm, {WM_WINDOWPOSCHANGING, &TFormBasic::WMWindowPosChanging},
                 {WM_GETMINMAXINFO, &TFormBasic::WMGetMinMaxInfo})

TFormBasic::TFormBasic(TComponent* owner) : TForm(owner) {
    Font()->SetName("MS Sans Serif");
    // A negative height asks for a character height without the internal leading: 11 pixels is
    // about 8 points at 96 dpi.
    Font()->SetHeight(-11);
}

void TFormBasic::SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) {
    minWidth_ = minWidth;
    minHeight_ = minHeight;
    maxWidth_ = maxWidth;
    maxHeight_ = maxHeight;
}

void TFormBasic::RecordDesignSize() {
    designClientWidth_ = ClientWidth();
    designClientHeight_ = ClientHeight();
}

void TFormBasic::Loaded() {
    TForm::Loaded();
    RecordDesignSize();
}

// The widths start at -1, which no real client area has, so a size already recorded by Loaded is
// kept.
void TFormBasic::DoCreate() {
    // A form built in code has no description: its size when made is its
    // design size.
    if (designClientWidth_ < 0)
        RecordDesignSize();
    TForm::DoCreate();
}

void TFormBasic::WMWindowPosChanging(TMessage& m) {
    const TComponentState state = ComponentState();
    if (!state.Contains(csReading) && !state.Contains(csDestroying)) {
        // The window's own size: the class library has taken the new one
        // into Width and Height before it moves the window.
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(m.LParam);
        RECT now{};
        GetWindowRect(Handle(), &now);
        // A move alone, flagged SWP_NOSIZE or carrying the same width and height, does not count
        // as resizing.
        resizing_ = pos && !(pos->flags & SWP_NOSIZE) &&
                    (pos->cx != now.right - now.left || pos->cy != now.bottom - now.top);
    }
    // The mark must last exactly as long as the inherited handling, in which Windows may ask for
    // the size limits, and it is cleared on an exception too.
    try {
        Inherited(TFormBasic::StaticClass(), m);
    } catch (...) {
        resizing_ = false;
        throw;
    }
    resizing_ = false;
}

void TFormBasic::WMGetMinMaxInfo(TMessage& m) {
    auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
    if (info && resizing_ && !ComponentState().Contains(csReading)) {
        // A limit of 0 leaves the system's figure in place. The values go in before the inherited
        // handler runs, so that it sees them.
        if (minWidth_ > 0)
            info->ptMinTrackSize.x = minWidth_;
        if (minHeight_ > 0)
            info->ptMinTrackSize.y = minHeight_;
        if (maxWidth_ > 0)
            info->ptMaxTrackSize.x = maxWidth_;
        if (maxHeight_ > 0)
            info->ptMaxTrackSize.y = maxHeight_;
    }
    Inherited(TFormBasic::StaticClass(), m);
}

void TFormBasic::LoadGeometry(const std::string& iniFile, const std::string& section, bool restorePosition,
                              bool restoreSize, bool maximised) {
    if (iniFile.empty() || section.empty())
        return;
    try {
        PrefsPrepare(iniFile, section);
        const std::string& name = Name();
        BOOL isMaximised = 0;
        PrefsReadBool(name + "_Max", isMaximised, maximised ? -1 : 0);
        // Starting from the present bounds means that a part which is not restored stays where it
        // is.
        LONG left = Left(), top = Top(), width = Width(), height = Height();
        if (restorePosition) {
            PrefsReadInt(name + "X", left, Left());
            PrefsReadInt(name + "Y", top, Top());
        }
        if (restoreSize) {
            PrefsReadInt(name + "W", width, Width());
            PrefsReadInt(name + "H", height, Height());
        }
        // The maximised state is taken up only when both place and size are restored; otherwise
        // the form gets plain bounds.
        if (isMaximised && restorePosition && restoreSize)
            SetWindowState(wsMaximized);
        else
            SetBounds(left, top, width, height);
    } catch (...) {
    }
}

void TFormBasic::SaveGeometry(const std::string& iniFile, const std::string& section) {
    if (iniFile.empty() || section.empty())
        return;
    try {
        PrefsPrepare(iniFile, section);
        const std::string& name = Name();
        if (WindowState() == wsMaximized) {
            // The last normal place stays as it was stored.
            PrefsWriteBool(name + "_Max", -1);
            return;
        }
        PrefsWriteInt(name + "X", Left());
        PrefsWriteInt(name + "Y", Top());
        PrefsWriteInt(name + "W", Width());
        PrefsWriteInt(name + "H", Height());
        PrefsWriteBool(name + "_Max", 0);
    } catch (...) {
    }
}

// The screen has a single handler, so hooking replaces whatever was set before, and unhooking
// clears it. The handler captures this form's pointer.
void TFormBasic::HookActiveFormChange(bool on) {
    hooked_ = on;
    if (on)
        Screen->OnActiveFormChange = [this](TObject* sender) { ActiveFormChanged(sender); };
    else
        Screen->OnActiveFormChange = nullptr;
}

void TFormBasic::BeforeDestruction() {
    // The screen must not call a form that is gone.
    if (hooked_)
        HookActiveFormChange(false);
    TForm::BeforeDestruction();
}

// Looks at direct children only, so a button inside a group box is not touched, whatever its name.
void TFormBasic::EnableDialogButtons(TCustomForm* form, bool enabled) {
    if (!form)
        return;
    for (int i = 0; i < form->ControlCount(); ++i) {
        TControl* control = form->Controls(i);
        if (!As<TButton>(control))
            continue;
        const std::string& name = control->Name();
        if (name == "btnOK" || name == "btnCancel" || name == "btnHelp")
            control->SetEnabled(enabled);
    }
}

void TFormBasic::ActiveFormChanged(TObject*) {
    TCustomForm* active = Screen->ActiveForm();
    // With no active form, the buttons keep the state they had.
    if (!active)
        return;
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* form = Screen->Forms(i);
        // Forms with another border style are passed over; among the dialogs, the active one is
        // enabled and the rest are disabled.
        if (form->BorderStyle() == bsDialog)
            EnableDialogButtons(form, form == active);
    }
}

} // namespace framemill
