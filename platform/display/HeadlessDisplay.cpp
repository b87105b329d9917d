#include "platform/display/HeadlessDisplay.h"

#include <algorithm>

#include "platform/gdi/SurfaceDC.h"

namespace kn {

namespace {
constexpr int kMaxSide = 32767;
int Side(int v) {
    return std::clamp(v, 0, kMaxSide);
}
} // namespace

std::shared_ptr<Surface> HeadlessDisplay::CreateWindowSurface(HWND window, int width, int height) {
    auto surface = std::make_shared<Surface>(Side(width), Side(height), 0xFFFFFFu);
    std::lock_guard<std::mutex> guard(lock_);
    windows_[window].surface = surface;
    return surface;
}

std::shared_ptr<Surface> HeadlessDisplay::ResizeWindowSurface(HWND window, int width, int height) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = windows_.find(window);
    if (it == windows_.end() || !it->second.surface)
        return nullptr;
    it->second.surface->Resize(Side(width), Side(height), 0xFFFFFFu);
    return it->second.surface;
}

void HeadlessDisplay::DestroyWindowSurface(HWND window) {
    std::lock_guard<std::mutex> guard(lock_);
    windows_.erase(window);
}

std::shared_ptr<Surface> HeadlessDisplay::WindowSurface(HWND window) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second.surface;
}

void HeadlessDisplay::PlaceWindow(HWND window, POINT screenPosition, bool visible) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    it->second.position = screenPosition;
    it->second.visible = visible;
}

void HeadlessDisplay::SetWindowTitle(HWND window, const std::string& title) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = windows_.find(window);
    if (it != windows_.end())
        it->second.title = title;
}

SIZE HeadlessDisplay::ScreenSize() const {
    auto screen = kn::ScreenSurface();
    return SIZE{screen->Width(), screen->Height()};
}

std::shared_ptr<Surface> HeadlessDisplay::ScreenSurface() {
    return kn::ScreenSurface();
}

} // namespace kn
