// A save-only video format for the vector program's tests. Its writer asks
// the host what a real writer asks, in the same order: begin, the video
// format, per frame the frame, its alpha mask and "done", a temporary name,
// the audio messages, "finished" and the end. The test sets the frame at
// which writing fails and is told every message with the host's answer.

#include <cstring>
#include <initializer_list>

#include "platform/suite/z32video/VioPlugin.h"

namespace {

int g_failAt = -1;
void (*g_observer)(int message, int index, int answer) = nullptr;

int Ask(VIOSAVEPROC proc, LPVIOSAVEINFO info, int message, int index, void** out1, void** out2) {
    const int answer = proc(info, message, index, 1, nullptr, out1, out2);
    if (g_observer)
        g_observer(message, index, answer);
    return answer;
}

} // namespace

// The frame at which the writer fails (-1: none) and who hears each answer.
KN_EXTERN_C void vxsSetScript(int failAt, void (*observer)(int message, int index, int answer)) {
    g_failAt = failAt;
    g_observer = observer;
}

KN_EXTERN_C int zvGetFileFmtNum() {
    return 1;
}

KN_EXTERN_C int zvGetFormatInfo(LPVIOFORMATINFO info) {
    std::memset(info, 0, sizeof *info);
    info->dwVersion = 32;
    info->dwClass = 1;
    info->dwSaveCaps = VIO_CAP_VIDEO;
    std::strcpy(info->szName, "VXS");
    std::strcpy(info->szDesc, "Scripted test movies");
    info->wOne = 1;
    info->dwFormatCode = 0x40000000;
    return 1;
}

KN_EXTERN_C int zvGetSaveOptionInfo(LPVIOSAVEINFO) {
    return 1;
}

KN_EXTERN_C int zvFreeSaveOptionInfo(LPVIOSAVEINFO) {
    return 1;
}

KN_EXTERN_C int zvSaveVideo(HWND, LPVIOSAVEINFO info, VIOSAVEPROC proc) {
    void* out1 = nullptr;
    void* out2 = nullptr;
    if (Ask(proc, info, VIO_MSG_BEGIN, 0, &out1, &out2) < 1 || Ask(proc, info, VIO_MSG_VIDEOFORMAT, 0, &out1, &out2) < 1) {
        Ask(proc, info, VIO_MSG_END, 0, &out1, &out2);
        return -1;
    }
    for (int i = 0; i < static_cast<int>(info->dwFrames); ++i) {
        if (i == g_failAt) {
            Ask(proc, info, VIO_MSG_END, 0, &out1, &out2);
            return -1; // as a disk that is full
        }
        out1 = out2 = nullptr;
        if (Ask(proc, info, VIO_MSG_GETFRAME, i, &out1, &out2) < 1 || !out2 ||
            Ask(proc, info, VIO_MSG_GETALPHA, i, &out1, &out2) < 1 || !out2) {
            Ask(proc, info, VIO_MSG_END, 0, &out1, &out2);
            return 0;
        }
        if (Ask(proc, info, VIO_MSG_FRAMEDONE, i, &out1, &out2) < 1) {
            Ask(proc, info, VIO_MSG_END, 0, &out1, &out2);
            return 0; // stopped by the host
        }
    }
    out2 = nullptr;
    Ask(proc, info, VIO_MSG_TEMPNAME, 0, &out1, &out2);
    for (int message : {VIO_MSG_GETAUDIO, VIO_MSG_AUDIOFORMAT, VIO_MSG_AUDIODONE})
        Ask(proc, info, message, 0, &out1, &out2);
    Ask(proc, info, VIO_MSG_FINISHED, 0, &out1, &out2);
    Ask(proc, info, VIO_MSG_END, 0, &out1, &out2);
    return 1;
}
