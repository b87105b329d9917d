#pragma once
// Helpers of the window layer tests: a window class that records the
// messages it gets, and a record of notifications.

#include <string>
#include <vector>

#include "platform/user/User.h"

namespace usertest {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message that reaches a window of the class "KnTestRecorder".
std::vector<Seen>& Log();
// The messages of the log (for one window, or all when null), in order,
// keeping only those in `interesting` (all when empty).
std::vector<UINT> Messages(HWND hwnd = nullptr, const std::vector<UINT>& interesting = {});
void RegisterRecorderClass();
HWND CreateRecorder(DWORD style, int x, int y, int width, int height, HWND parent = nullptr, int id = 0,
                    DWORD exStyle = 0);
// Procedure hook: when set, the recorder calls it first; a true result
// takes its value instead of DefWindowProc's.
using Handler = bool (*)(HWND, UINT, WPARAM, LPARAM, LRESULT*);
void SetHandler(Handler handler);
// Destroys every top-level window left (tests share a process).
void DestroyAllWindows();

} // namespace usertest
