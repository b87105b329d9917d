/*
 * Receives files dropped on a window and reports them through an event. The target is the chosen
 * drop window or, without one, the form; StartAccept attaches the component to it and tells the
 * shell to send drops. WMDropFiles then gathers the names and the drop point before raising
 * OnFilesDroped. Changing, losing or destroying the target first stops acceptance on the old
 * window.
 */
#include "converter/engine/ui/mdDrop.h"

#include <vector>

#include "platform/user/Drops.h"
#include "platform/user/Window.h"

namespace framemill {

VCL_DEFINE_CLASS(TmdDropFiles, TmdMsgComponent, {WM_DROPFILES, &TmdDropFiles::WMDropFiles})

TmdDropFiles::TmdDropFiles(TComponent* owner) : TmdMsgComponent(owner) {}

void TmdDropFiles::BeforeDestruction() {
    // Done first, while the base class still knows the window.
    StopAccept();
    files_.Clear();
    TmdMsgComponent::BeforeDestruction();
}

void TmdDropFiles::Loaded() {
    // Applies the value that SetAccept merely stored while the component was being read.
    SetAccept(accept_);
    TmdMsgComponent::Loaded();
}

void TmdDropFiles::SetDropWindow(TWinControl* control) {
    if (control == dropWindow_)
        return;
    // Must come before the change, because StopAccept works on the window attached at present.
    StopAccept();
    if (dropWindow_)
        dropWindow_->RemoveFreeNotification(this);
    dropWindow_ = control;
    // Asks to be told when the control is destroyed, so that Notification can drop the pointer.
    if (dropWindow_)
        dropWindow_->FreeNotification(this);
    StartAccept();
}

void TmdDropFiles::SetAccept(bool accept) {
    accept_ = accept;
    if (ComponentState().Contains(csReading))
        return;
    if (accept)
        StartAccept();
    else
        StopAccept();
}

void TmdDropFiles::StartAccept() {
    TWinControl* target = dropWindow_ ? dropWindow_ : static_cast<TWinControl*>(Form());
    if (!target)
        return;
    // The window has to be switched first, since Window() on the next line names the one to
    // register.
    ChangeWindow(target->Handle());
    DragAcceptFiles(Window(), TRUE);
}

void TmdDropFiles::StopAccept() {
    // The handle may outlive its window, so it is checked before use.
    if (Window() && IsWindow(Window()))
        DragAcceptFiles(Window(), FALSE);
}

void TmdDropFiles::DoFilesDropped() {
    if (OnFilesDroped)
        OnFilesDroped(this);
}

void TmdDropFiles::Notification(TComponent* component, TOperation operation) {
    TmdMsgComponent::Notification(component, operation);
    if (operation != opRemove || !component || component != dropWindow_)
        return;
    StopAccept();
    TCustomForm* form = Form();
    // A form that is itself being destroyed is not taken as the fallback, and the component is
    // then left without a window.
    if (form && form != component && !form->ComponentState().Contains(csDestroying))
        ChangeWindow(form->Handle());
    else
        ChangeWindow(nullptr);
    dropWindow_ = nullptr;
}

void TmdDropFiles::Publish(kn::vcl::TPublished<TmdDropFiles>& p) {
    p.Component("DropWindow", &TmdDropFiles::SetDropWindow)
        .Boolean("Accept", &TmdDropFiles::SetAccept)
        .Event("OnFilesDroped", &TmdDropFiles::OnFilesDroped);
}

void TmdDropFiles::WMDropFiles(TMessage& m) {
    if (!accept_)
        return;
    auto drop = reinterpret_cast<HDROP>(m.WParam);
    try {
        DragQueryPoint(drop, &dropPoint_);
        UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
        if (count > 0)
            files_.Clear();
        // Runs from the last index to 0, so three files are added as 2, 1, 0. Testing before the
        // decrement keeps the unsigned index from wrapping inside the loop.
        for (UINT i = count; i-- > 0;) {
            // Each name is read whole, however long it is.
            UINT length = DragQueryFileA(drop, i, nullptr, 0);
            // The length reported leaves out the closing zero, hence the extra character.
            std::vector<char> name(static_cast<size_t>(length) + 1, '\0');
            UINT got = DragQueryFileA(drop, i, name.data(), length + 1);
            files_.Add(std::string(name.data(), got));
        }
        m.Result = 0;
        DoFilesDropped();
    } catch (const Exception&) {
        // The class library's exceptions end the drop quietly.
    } catch (...) {
        // The drop handle must be released here too, because rethrowing skips the call at the end.
        DragFinish(drop);
        throw;
    }
    DragFinish(drop);
}

} // namespace framemill
