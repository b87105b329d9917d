// A program for the X11 test: a 160 x 120 window at 10,10 with the video
// renderer's window as its child, paused on the first frame of the file
// named on the command line. It prints "ready" once the picture is there
// and runs until it is stopped.

#include <cstdio>
#include <string>

#include "platform/directshow/DShow.h"
#include "platform/directshow/core/ComPtr.h"
#include "platform/user/User.h"

using kn::dshow::ComPtr;

namespace {

constexpr UINT_PTR kReadyTimer = 1;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kReadyTimer) {
        KillTimer(hwnd, kReadyTimer);
        std::printf("ready\n");
        std::fflush(stdout);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    CoInitialize(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = &OwnerProc;
    wc.lpszClassName = "VideoOwner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "VideoOwner", "owner", WS_POPUP | WS_VISIBLE, 10, 10, 160, 120, nullptr, nullptr,
                                 nullptr, nullptr);
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid());
    std::string file = argv[1];
    std::u16string wide(file.begin(), file.end());
    if (!graph || FAILED(graph->RenderFile(wide.c_str(), nullptr)))
        return 1;
    auto window = graph.As<IVideoWindow>(IID_IVideoWindow);
    window->put_Owner(reinterpret_cast<OAHWND>(owner));
    window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
    window->SetWindowPosition(0, 0, 160, 120);
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    control->Pause();
    OAFilterState state;
    control->GetState(5000, &state);
    SetTimer(owner, kReadyTimer, 500, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
