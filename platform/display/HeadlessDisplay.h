#pragma once
// The display without a screen: window surfaces live in memory only.

#include <map>
#include <mutex>

#include "platform/display/Display.h"

namespace kn {

class HeadlessDisplay : public DisplayBackend {
public:
    std::string Name() const override { return "headless"; }
    std::shared_ptr<Surface> CreateWindowSurface(HWND window, int width, int height) override;
    std::shared_ptr<Surface> ResizeWindowSurface(HWND window, int width, int height) override;
    void DestroyWindowSurface(HWND window) override;
    std::shared_ptr<Surface> WindowSurface(HWND window) const override;
    void PresentWindow(HWND, const RECT&) override {}
    void PlaceWindow(HWND window, POINT screenPosition, bool visible) override;
    void SetWindowTitle(HWND window, const std::string& title) override;
    SIZE ScreenSize() const override;
    std::shared_ptr<Surface> ScreenSurface() override;

private:
    struct Entry {
        std::shared_ptr<Surface> surface;
        POINT position{0, 0};
        bool visible = false;
        std::string title;
    };
    mutable std::mutex lock_;
    std::map<HWND, Entry> windows_;
};

} // namespace kn
