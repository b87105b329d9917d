/*
 * Keeps window surfaces in memory and writes down the requests made of the screen, so that tests
 * can check them. Each request takes the lock, compares itself with the remembered state where
 * there is one, and appends a DisplayCall through Record only if something changed. The lock
 * guards the maps and the record, not the pixels: surfaces are handed out as shared pointers and
 * drawn on outside it.
 */
#include "platform/display/HeadlessDisplay.h"

#include <algorithm>

#include "platform/gdi/SurfaceDC.h"

namespace kn {

namespace {
constexpr int kMaxSide = 32767;
// A test that never reads the record must not grow it without end.
constexpr size_t kMaxCalls = 100000;
// A side below 0 becomes 0, and one of 40000 becomes 32767.
int Side(int v) {
    return std::clamp(v, 0, kMaxSide);
}
DisplayCall Call(DisplayCall::What what, HWND window = nullptr) {
    DisplayCall c;
    c.what = what;
    c.window = window;
    return c;
}
} // namespace

std::shared_ptr<Surface> HeadlessDisplay::CreateWindowSurface(HWND window, int width, int height) {
    auto surface = std::make_shared<Surface>(Side(width), Side(height), 0xFFFFFFu);
    std::lock_guard<std::mutex> guard(lock_);
    // Only the surface is replaced; a description the window already has stays. Holders of the old
    // surface keep it alive until they let go.
    windows_[window].surface = surface;
    return surface;
}

std::shared_ptr<Surface> HeadlessDisplay::ResizeWindowSurface(HWND window, int width, int height) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = windows_.find(window);
    // A window that was described but never given a surface has an entry with a null one.
    if (it == windows_.end() || !it->second.surface)
        return nullptr;
    it->second.surface->Resize(Side(width), Side(height), 0xFFFFFFu);
    return it->second.surface;
}

void HeadlessDisplay::DestroyWindowSurface(HWND window) {
    std::lock_guard<std::mutex> guard(lock_);
    // The description goes too, so a new window with the same handle value is recorded afresh.
    windows_.erase(window);
    // Restack compares with this list: after {A, B}, destroying B makes a following Restack of {A}
    // no change, and it is not recorded.
    order_.erase(std::remove(order_.begin(), order_.end(), window), order_.end());
    if (grab_ == window)
        grab_ = nullptr;
}

std::shared_ptr<Surface> HeadlessDisplay::WindowSurface(HWND window) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second.surface;
}

// The caller must hold the lock already; taking it here as well would deadlock, as the mutex is
// not recursive. At 100000 calls the oldest 50000 are dropped before the new one is added.
void HeadlessDisplay::Record(DisplayCall call) {
    if (calls_.size() >= kMaxCalls)
        calls_.erase(calls_.begin(), calls_.begin() + kMaxCalls / 2);
    calls_.push_back(std::move(call));
}

void HeadlessDisplay::PresentScreen(const RECT& dirty) {
    std::lock_guard<std::mutex> guard(lock_);
    DisplayCall c = Call(DisplayCall::Screen);
    c.rect = dirty;
    Record(c);
}

void HeadlessDisplay::DescribeWindow(HWND window, const DisplayWindowState& state) {
    std::lock_guard<std::mutex> guard(lock_);
    Entry& e = windows_[window];
    // The flag lets a first description through even when it equals the default state.
    if (e.described && e.state == state)
        return;
    e.state = state;
    e.described = true;
    DisplayCall c = Call(DisplayCall::Describe, window);
    c.state = state;
    Record(c);
}

void HeadlessDisplay::Restack(const std::vector<HWND>& topFirst) {
    std::lock_guard<std::mutex> guard(lock_);
    if (topFirst == order_)
        return;
    order_ = topFirst;
    DisplayCall c = Call(DisplayCall::Restack);
    c.order = topFirst;
    Record(c);
}

void HeadlessDisplay::SetWindowIcons(HWND window, const std::vector<DisplayImage>& icons) {
    std::lock_guard<std::mutex> guard(lock_);
    DisplayCall c = Call(DisplayCall::Icons, window);
    c.count = static_cast<int>(icons.size());
    Record(c);
}

void HeadlessDisplay::Activate(HWND window) {
    std::lock_guard<std::mutex> guard(lock_);
    DisplayCall c = Call(DisplayCall::Activate, window);
    Record(c);
}

void HeadlessDisplay::SetCursor(const DisplayCursor& cursor) {
    std::lock_guard<std::mutex> guard(lock_);
    // Cursors are compared without their image and hotspot, so a new image under the same key is
    // not recorded.
    if (cursor == cursor_)
        return;
    cursor_ = cursor;
    DisplayCall c = Call(DisplayCall::Cursor);
    c.cursor = cursor;
    Record(c);
}

void HeadlessDisplay::GrabPointer(HWND window) {
    std::lock_guard<std::mutex> guard(lock_);
    // No grab is held at the start, so ending one then records nothing.
    if (window == grab_)
        return;
    grab_ = window;
    DisplayCall c = Call(DisplayCall::Grab, window);
    Record(c);
}

void HeadlessDisplay::ConfinePointer(const RECT* screen) {
    std::lock_guard<std::mutex> guard(lock_);
    DisplayCall c = Call(DisplayCall::Confine);
    // A null rectangle frees the pointer: the flag is false and the rectangle stays zero.
    c.flag = screen != nullptr;
    if (screen)
        c.rect = *screen;
    Record(c);
}

void HeadlessDisplay::WarpPointer(POINT screen) {
    std::lock_guard<std::mutex> guard(lock_);
    DisplayCall c = Call(DisplayCall::Warp);
    c.point = screen;
    Record(c);
}

void HeadlessDisplay::OfferClipboard(const DisplayOffer& offer) {
    std::lock_guard<std::mutex> guard(lock_);
    DisplayCall c = Call(DisplayCall::Offer);
    c.types = offer.types;
    Record(c);
}

void HeadlessDisplay::AnswerDrop(HWND window, uint32_t, bool accept) {
    std::lock_guard<std::mutex> guard(lock_);
    DisplayCall c = Call(DisplayCall::Answer, window);
    c.flag = accept;
    Record(c);
}

bool HeadlessDisplay::BeginDrag(HWND window, const DisplayOffer& offer, std::function<void(DropEffect)>) {
    // No other program is there to drop on.
    std::lock_guard<std::mutex> guard(lock_);
    DisplayCall c = Call(DisplayCall::Drag, window);
    c.types = offer.types;
    Record(c);
    // False tells the caller that no drag began, so its callback is dropped uncalled. The attempt
    // is still in the record.
    return false;
}

SIZE HeadlessDisplay::ScreenSize() const {
    auto screen = kn::ScreenSurface();
    return SIZE{screen->Width(), screen->Height()};
}

RECT HeadlessDisplay::WorkArea() const {
    SIZE s = ScreenSize();
    return RECT{0, 0, s.cx, s.cy};
}

std::shared_ptr<Surface> HeadlessDisplay::ScreenSurface() {
    // The qualified name reaches the free function; without it the method would call itself
    // forever.
    return kn::ScreenSurface();
}

std::vector<DisplayCall> HeadlessDisplay::Calls() const {
    std::lock_guard<std::mutex> guard(lock_);
    // Returns a copy, so a test can walk through it while other threads go on recording.
    return calls_;
}

void HeadlessDisplay::ClearCalls() {
    std::lock_guard<std::mutex> guard(lock_);
    // Only the record is emptied. The remembered states, order, cursor and grab stay, so repeating
    // an unchanged request afterwards still records nothing.
    calls_.clear();
}

DisplayWindowState HeadlessDisplay::Described(HWND window) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = windows_.find(window);
    return it == windows_.end() ? DisplayWindowState{} : it->second.state;
}

} // namespace kn
