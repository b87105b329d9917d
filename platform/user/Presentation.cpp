// The presentation queue: what painting changed on a window's surface goes
// to the screen in one piece per window, when the thread is about to wait
// for messages or once the oldest change is 15 ms old (a thread that draws
// frames without ever waiting still shows them). The surface is read on the
// thread that drew it.

#include <chrono>
#include <vector>

#include "platform/gdi/SurfaceDC.h"
#include "platform/user/ScreenLink.h"

namespace kn::user {

namespace {

constexpr auto kMaxAge = std::chrono::milliseconds(15);

struct Pending {
    HWND hwnd;
    RECT area;
};

struct PresentQueue {
    std::vector<Pending> items;
    std::chrono::steady_clock::time_point oldest;
};

thread_local PresentQueue t_queue;

} // namespace

void QueuePresent(Window* top, const RECT& area) {
    if (!top || top->parent || !top->surface || IsRectEmpty(&area))
        return;
    if (top->threadId != CurrentThreadId()) {
        kn::Display().PresentWindow(top->hwnd, area);
        kn::Display().Flush();
        return;
    }
    PresentQueue& q = t_queue;
    auto now = std::chrono::steady_clock::now();
    if (q.items.empty())
        q.oldest = now;
    bool merged = false;
    for (Pending& p : q.items)
        if (p.hwnd == top->hwnd) {
            UnionRect(&p.area, &p.area, &area);
            merged = true;
            break;
        }
    if (!merged)
        q.items.push_back({top->hwnd, area});
    if (now - q.oldest >= kMaxAge)
        FlushPresentation();
}

void FlushPresentation() {
    PresentQueue& q = t_queue;
    if (q.items.empty())
        return;
    std::vector<Pending> items;
    items.swap(q.items);
    for (const Pending& p : items)
        if (Get(p.hwnd))
            kn::Display().PresentWindow(p.hwnd, p.area);
    kn::Display().Flush();
}

} // namespace kn::user
