// The second program of the cross-program tests. Usage:
//   user_test_peer <class of the first program's window> <text to hand over> <registered message name>
// It finds the first program's window by class, hands it the text with
// WM_COPYDATA (which must answer 1234), then broadcasts the registered
// message with wParam 42 to every program, its own window included. The
// exit code says what went wrong (0: all well).

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kernel/Process.h"
#include "platform/user/User.h"

namespace {
int g_broadcastSeen = 0;
UINT g_message = 0;

LRESULT CALLBACK PeerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == g_message && g_message && wParam == 42)
        ++g_broadcastSeen;
    return DefWindowProc(hwnd, message, wParam, lParam);
}
} // namespace

int main(int argc, char** argv) {
    // The first program refuses 0x046F from others, and takes WM_USER + 7.
    if (argc == 2 && std::strcmp(argv[1], "KnRefusingProgram") == 0) {
        HWND first = FindWindow(argv[1], nullptr);
        if (!first)
            return 11;
        if (PostMessage(first, 0x046F, 0, 0x1234) || SendMessage(first, 0x046F, 0, 0x1234))
            return 20;
        if (!PostMessage(first, WM_USER + 7, 7, 0) || SendMessage(first, WM_USER + 7, 8, 0) != 77)
            return 21;
        return 0;
    }
    if (argc != 4)
        return 10;
    HWND first = FindWindow(argv[1], nullptr);
    if (!first)
        return 11;
    DWORD pid = 0;
    GetWindowThreadProcessId(first, &pid);
    if (pid == GetCurrentProcessId() || pid == 0)
        return 12;
    char title[64];
    GetWindowText(first, title, sizeof(title));
    if (std::strcmp(title, "First") != 0)
        return 13;
    std::string text = argv[2];
    COPYDATASTRUCT cds{0, static_cast<DWORD>(text.size() + 1), text.data()};
    if (SendMessage(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) != 1234)
        return 14;
    // Pointers mean nothing in another program: such messages do not cross.
    if (PostMessage(first, WM_SETTEXT, 0, 0x1234) || SendMessage(first, WM_SETTEXT, 0, 0x1234))
        return 17;
    // Nor do the class library's private messages (a frame's message
    // string, 0x0362, among them), which carry pointers too.
    for (UINT message : {0x0360u, 0x0362u, 0x037Fu})
        if (PostMessage(first, message, 0, 0x1234) || SendMessage(first, message, 0, 0x1234))
            return 18;

    WNDCLASSA wc{};
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = "KnPeerWindow";
    RegisterClassA(&wc);
    HWND own =
        CreateWindowA("KnPeerWindow", "Peer", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!own)
        return 15;
    g_message = RegisterWindowMessage(argv[3]);
    SendMessage(HWND_BROADCAST, g_message, 42, static_cast<LPARAM>(GetCurrentProcessId()));
    if (g_broadcastSeen != 1)
        return 16;
    DestroyWindow(own);
    return 0;
}
