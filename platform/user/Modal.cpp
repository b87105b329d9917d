// The record of running modal loops and the hook a test runs inside them.

#include <vector>

#include "platform/user/Modal.h"

namespace {
kn::ModalHook* g_hook = nullptr;
// Innermost loop last. The pointers are borrowed, so a loop object has to outlive its EndModalLoop
// call.
thread_local std::vector<kn::ModalLoop*> t_loops;
} // namespace

namespace kn {

void SetModalHook(ModalHook* hook) {
    g_hook = hook;
}
ModalHook* GetModalHook() {
    return g_hook;
}

void BeginModalLoop(ModalLoop& loop) {
    t_loops.push_back(&loop);
    loop.depth = static_cast<int>(t_loops.size());
}

bool ModalLoopIdle(ModalLoop& loop) {
    if (!g_hook || loop.ended)
        return false;
    if (!loop.hookRan) {
        // Set before the call, so that the same loop going idle again inside Entered reaches
        // Stalled and does not start the script twice.
        loop.hookRan = true;
        g_hook->Entered(loop);
        return true;
    }
    g_hook->Stalled(loop);
    return true;
}

void EndModalLoop(ModalLoop& loop, INT_PTR result) {
    // Searched by address, since the ending loop need not be the last one; an unknown loop removes
    // nothing.
    for (auto it = t_loops.begin(); it != t_loops.end(); ++it)
        if (*it == &loop) {
            t_loops.erase(it);
            break;
        }
    if (g_hook)
        g_hook->Left(loop, result);
}

ModalLoop* CurrentModalLoop() {
    return t_loops.empty() ? nullptr : t_loops.back();
}

} // namespace kn
