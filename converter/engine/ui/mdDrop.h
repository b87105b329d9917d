#pragma once
// Files dropped from the desktop's file manager: the component makes its
// drop window (or, without one, its form) accept dropped files, collects
// the names of each drop, the last first, and fires OnFilesDroped.

#include "converter/engine/ui/mdMsgCmp.h"
#include "platform/vcl/reader/TPublisher.h"

namespace framemill {

class TmdDropFiles : public TmdMsgComponent {
    VCL_CLASS(TmdDropFiles, TmdMsgComponent)

    explicit TmdDropFiles(TComponent* owner);

    TWinControl* DropWindow() const { return dropWindow_; }
    void SetDropWindow(TWinControl* control);
    bool Accept() const { return accept_; }
    void SetAccept(bool accept);
    // The names of the last drop, in the reverse of the shell's order.
    TStrings* Files() { return &files_; }
    // Where the last drop was, in client coordinates of the drop window.
    POINT DropPoint() const { return dropPoint_; }

    TNotifyEvent OnFilesDroped;

    virtual void DoFilesDropped();
    virtual void StartAccept();
    virtual void StopAccept();

    static void Publish(kn::vcl::TPublished<TmdDropFiles>& p);

protected:
    void BeforeDestruction() override;
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;
    void WMDropFiles(TMessage& m);

private:
    TWinControl* dropWindow_ = nullptr;
    bool accept_ = true;
    TStringList files_;
    POINT dropPoint_{0, 0};
};

} // namespace framemill
