#pragma once
// The small window that shows a control's hint.

#include <string>

#include "platform/vcl/controls/TCustomControl.h"

class KN_EXPORT THintWindow : public TCustomControl {
    VCL_CLASS(THintWindow, TCustomControl)

    explicit THintWindow(TComponent* owner);
    // Shows `text` with its top-left corner at a screen point.
    void ActivateHint(POINT at, const std::string& text);
    void ReleaseHint();
    bool Shown();

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
};
