/*
 * Messages that reach windows of one registered class are appended to a single list, which tests
 * read back filtered by window and message. The window procedure records first, then offers the
 * message to an optional hook and otherwise falls back to DefWindowProc. The list and the hook are
 * shared by the whole process, so a test ends by destroying its windows and resetting both.
 */
#include "platform/user/tests/Recorder.h"

#include <algorithm>

#include "platform/kernel/Threads.h"

namespace usertest {

namespace {
Handler g_handler = nullptr;

LRESULT CALLBACK RecorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recording comes before the hook, so messages the hook causes land after this one.
    Log().push_back({hwnd, message, wParam, lParam});
    LRESULT r = 0;
    if (g_handler && g_handler(hwnd, message, wParam, lParam, &r))
        return r;
    return DefWindowProc(hwnd, message, wParam, lParam);
}
} // namespace

std::vector<Seen>& Log() {
    static std::vector<Seen> log;
    return log;
}

std::vector<UINT> Messages(HWND hwnd, const std::vector<UINT>& interesting) {
    std::vector<UINT> out;
    for (const Seen& s : Log()) {
        if (hwnd && s.hwnd != hwnd)
            continue;
        if (!interesting.empty() &&
            std::find(interesting.begin(), interesting.end(), s.message) == interesting.end())
            continue;
        out.push_back(s.message);
    }
    return out;
}

void RegisterRecorderClass() {
    WNDCLASSA wc{};
    if (GetClassInfoA(nullptr, "KnTestRecorder", &wc))
        return;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecorderProc;
    wc.cbWndExtra = 16;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<LONG_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = "KnTestRecorder";
    RegisterClassA(&wc);
}

HWND CreateRecorder(DWORD style, int x, int y, int width, int height, HWND parent, int id, DWORD exStyle) {
    RegisterRecorderClass();
    return CreateWindowExA(exStyle, "KnTestRecorder", "Recorder", style, x, y, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

void SetHandler(Handler handler) {
    g_handler = handler;
}

void DestroyAllWindows() {
    std::vector<HWND> tops;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM lp) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tops));
    // Destroying a window also destroys those it owns, so a collected handle may already be dead.
    for (HWND h : tops)
        if (IsWindow(h))
            DestroyWindow(h);
    // Reset last, because destroying the windows still sends messages through RecorderProc.
    g_handler = nullptr;
    Log().clear();
}

} // namespace usertest
