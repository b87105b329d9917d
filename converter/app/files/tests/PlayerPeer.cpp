// A stand-in for the player program, run as a process of its own by the
// player link's tests. Usage:
//   framemill_player_peer <window class> <log file> <messages to wait for>
// It makes a top-level window of that class, writes "<log>.ready" once the
// window exists, then writes every player message the window receives
// ("wParam lParam" in hex, one a line) to the log when the count has come
// in, and ends. It gives up after 20 seconds (exit code 2).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "converter/app/files/PlayerLink.h"
#include "platform/user/User.h"

namespace {

std::string g_lines;
int g_received = 0;

LRESULT CALLBACK PlayerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == framemill::kWmPlayerCommand) {
        char line[64];
        std::snprintf(line, sizeof line, "%lx %lx\n", static_cast<unsigned long>(wParam),
                      static_cast<unsigned long>(static_cast<DWORD>(lParam)));
        g_lines += line;
        ++g_received;
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

bool WriteWhole(const std::string& path, const std::string& text) {
    const std::string part = path + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written && std::rename(part.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 10;
    const std::string log = argv[2];
    const int expected = std::atoi(argv[3]);
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlayerProc;
    wc.lpszClassName = argv[1];
    if (!RegisterClassA(&wc))
        return 11;
    HWND window = CreateWindowA(argv[1], "Player", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
    if (!window || !WriteWhole(log + ".ready", ""))
        return 12;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_received < expected) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        if (std::chrono::steady_clock::now() > deadline)
            return 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    DestroyWindow(window);
    return WriteWhole(log, g_lines) ? 0 : 13;
}
