#pragma once
// A component without a window of its own that listens to the messages of
// a window it does not own: it hooks the window by replacing its window
// procedure and is handed every message of that window as if it were its
// own (dispatched by number to its message table) before the window's
// previous procedure runs. Several components may hook one window; each
// sees every message in the order they hooked it. A hooked window keeps
// the hook for the rest of the run: unhooking only silences the
// component.

#include "platform/vcl/Vcl.h"

namespace framemill {

class TmdMsgComponent : public TComponent {
    VCL_CLASS(TmdMsgComponent, TComponent)

    explicit TmdMsgComponent(TComponent* owner);

    // The first form up the owner chain, or null.
    TCustomForm* Form() const { return form_; }
    HWND Window() const { return window_; }
    void ChangeWindow(HWND window);

    virtual void SetMsgWindow(HWND window);
    virtual int RegisterWindow(HWND window);
    virtual int UnregisterWindow(HWND window);

protected:
    void BeforeDestruction() override;
    void Loaded() override;

    TCustomForm* form_ = nullptr;
    HWND window_ = nullptr;
};

} // namespace framemill
