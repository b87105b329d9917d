#pragma once
// Messages between the user's programs. Each program with windows listens
// on its own local socket, <root>/run/<pid>.sock (mode 0600 in a folder of
// mode 0700; peers are checked with SO_PEERCRED to be this user). Window
// handles carry the process id in their upper 32 bits, so a handle names
// its program. Requests are small framed records on a new connection each:
// the list of top-level windows, a posted message and a sent message (whose
// answer comes back on the same connection). Messages for a window arrive
// on the listener's thread and are handed to the window's own queue.

#include <string>
#include <vector>

#include "platform/user/UserTypes.h"

namespace kn::user {

struct RemoteWindow {
    HWND hwnd = nullptr;
    DWORD pid = 0;
    DWORD style = 0;
    std::string className;
    std::string title;
};

// Whether a message may go to another program (see CrossProcess.cpp).
bool CrossesPrograms(UINT message);

// Starts (or moves, when the root folder changed) this program's listener.
void PublishWindows();
// The top-level windows of the user's other programs.
std::vector<RemoteWindow> RemoteTopLevelWindows();
bool RemoteWindowInfo(HWND hwnd, RemoteWindow* info);
bool RemotePost(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool RemoteSend(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result);
// Every top-level window of every other program.
void RemoteBroadcast(bool send, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs);
// Asks the window's program to show or bring it forward.
bool RemoteShow(HWND hwnd, int command);

} // namespace kn::user
