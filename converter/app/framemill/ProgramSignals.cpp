/*
 * Turns SIGTERM and SIGINT into an ordinary close of the main form. A detached thread waits for
 * the blocked signals and posts a private message to a hidden window, whose procedure runs on the
 * thread that created it and passes WM_CLOSE on. No window code therefore runs in a signal handler
 * or on the waiter thread. A separate check prints a hint when the windows would be invisible.
 */
#include "converter/app/framemill/ProgramSignals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <thread>

#include "platform/user/Messages.h"
#include "platform/user/Window.h"
#include "platform/vcl/Vcl.h"

namespace framemill {

namespace {

constexpr UINT kMsgCloseRequest = WM_USER + 1;
HWND g_receiver = nullptr;

// On the window thread: the main form closes as by its close box.
LRESULT CALLBACK ReceiverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kMsgCloseRequest) {
        // Without a main form window there is nothing to close, so the message loop is told to
        // quit instead.
        if (Application && Application->MainForm() && Application->MainForm()->HandleAllocated())
            PostMessageA(Application->MainForm()->Handle(), WM_CLOSE, 0, 0);
        else
            PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

void CloseMainFormOnSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // Every thread started from here on inherits the mask; only the waiter
    // below receives the two signals.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ReceiverProc;
    wc.lpszClassName = "FramemillSignals";
    RegisterClassExA(&wc);
    g_receiver = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // Started after g_receiver is set, since the thread posts to it. A signal that arrives earlier
    // stays pending, being blocked, until sigwait takes it.
    std::thread([set] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0)
                continue;
            PostMessageA(g_receiver, kMsgCloseRequest, 0, 0);
        }
    }).detach();
}

void TellAboutTheDisplay() {
    const char* display = std::getenv("KINOVIA_DISPLAY");
    const char* script = std::getenv("KINOVIA_INPUT_SCRIPT");
    // An unset or empty variable counts as headless, just like the word itself.
    const bool headless = !display || !*display || std::strcmp(display, "headless") == 0;
    if (headless && (!script || !*script))
        std::fprintf(stderr, "framemill: running on the headless display, where nobody sees its windows; "
                             "KINOVIA_DISPLAY=x11 shows them, KINOVIA_INPUT_SCRIPT=<file> drives them\n");
}

} // namespace framemill
