// A small player for the X11 tests: plays AVI ranges through the
// multiple-file playback into a window titled "Playback Test", or full
// screen, and ends when the programme has played.
//   playback_xvfb_player [--fullscreen] movie in out [movie in out ...]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/render/renderhost/PlaybackBinder.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/kernel/Threads.h"
#include "platform/mm/Wave.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"

namespace {

// Set by Progress and polled by the loop in main; volatile makes the loop read it afresh each
// time.
volatile bool g_ended = false;

// Only the end code with value 1 finishes the programme; other reports are ignored.
int CALLBACK Progress(void*, int code, INT_PTR value) {
    if (code == ZPB_PROGRESS_END && value == 1)
        g_ended = true;
    return 0;
}

LRESULT CALLBACK Plain(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

// Each step that can fail has its own exit code, so the waiting test can tell how far the player
// got: 2 for the arguments, 3 for starting, 4 opening, 5 adding, 6 preparing, 7 playing, and 8
// when the end was not reported in time.
int main(int argc, char** argv) {
    bool fullScreen = argc > 1 && std::strcmp(argv[1], "--fullscreen") == 0;
    int first = fullScreen ? 2 : 1;
    // What follows the option must be one or more whole groups of movie, in and out. With
    // --fullscreen a.avi 0 25, argc is 5 and first is 2, which leaves one group of three.
    if ((argc - first) < 3 || (argc - first) % 3 != 0) {
        std::fprintf(stderr, "usage: playback_xvfb_player [--fullscreen] movie in out ...\n");
        return 2;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Plain;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "PlaybackTestWindow";
    RegisterClass(&wc);
    // As large as the video, so a screenshot of the window is exactly one picture. The tests
    // search for the title, so it must stay as it is.
    HWND window = CreateWindowEx(0, "PlaybackTestWindow", "Playback Test", WS_POPUP | WS_VISIBLE, 40, 40, 320,
                                 240, nullptr, nullptr, nullptr, nullptr);
    zpbSetMainWindow(window);
    PlaybackBinder binder;
    // Nothing here writes this file, so no modules are listed and the binder falls back on its
    // default slot 0.
    std::string ini =
        std::string(std::getenv("KINOVIA_ROOT") ? std::getenv("KINOVIA_ROOT") : "/tmp") + "/none.ini";
    if (!binder.Start(ini.c_str()))
        return 3;
    BITMAPINFOHEADER video{};
    video.biSize = sizeof video;
    video.biWidth = 320;
    video.biHeight = 240;
    video.biBitCount = 24;
    video.biCompression = mmioFOURCC('F', 'M', 'P', '4');
    WAVEFORMATEX sound{};
    sound.wFormatTag = WAVE_FORMAT_PCM;
    sound.nChannels = 2;
    sound.nSamplesPerSec = 44100;
    sound.wBitsPerSample = 16;
    sound.nBlockAlign = 4;
    sound.nAvgBytesPerSec = 44100 * 4;
    ZPBFULLSCREEN settings{};
    settings.nLeadIn = 5;
    settings.nLeadOut = 5;
    ZPBOPEN open{};
    open.dwSize = sizeof open;
    open.hWnd = window;
    open.pVideo = &video;
    open.pAudio = &sound;
    open.dwRate = 25000;
    open.pFullScreen = fullScreen ? &settings : nullptr;
    ZPBPLAYBACK* playback = nullptr;
    if (!binder.Open(&playback, &open, 0))
        return 4;
    for (int i = first; i + 2 < argc; i += 3)
        if (!binder.Add(playback, ZPB_FILE_BOTH, argv[i], std::atoi(argv[i + 1]), std::atoi(argv[i + 2])))
            return 5;
    if (!binder.Prepare(playback, &Progress, nullptr))
        return 6;
    if (!binder.Play(playback, 0, 0))
        return 7;
    std::printf("playing\n");
    // Output to a file is buffered, so without the flush the test waiting for this line would not
    // see it while the film plays.
    std::fflush(stdout);
    // Ends the loop after 30 seconds even if the end is never reported.
    ULONGLONG limit = GetTickCount64() + 30000;
    while (!g_ended && GetTickCount64() < limit) {
        MSG msg;
        // Empties the message queue on each round, so the window keeps being served during
        // playback.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        Sleep(10);
    }
    Sleep(300);
    // Takes the steps back in reverse order. The window goes last, since the playback was opened
    // on it.
    binder.Stop(playback);
    binder.Unprepare(playback);
    binder.Close(playback);
    binder.StopAll();
    DestroyWindow(window);
    std::printf("ended\n");
    return g_ended ? 0 : 8;
}
