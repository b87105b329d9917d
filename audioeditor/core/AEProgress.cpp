/*
 * Turns the units an operation has finished into a percentage and passes each advance to the
 * attached window as a WM_COMMAND message. gProgress carries everything between the calls, so
 * there is one run at a time. A plain run goes Begin, Step as often as needed, End; a staged one
 * puts several such runs between AEProgressStages and AEProgressStagesEnd, each filling its own
 * part of the bar. AEProgressAttach has to come first, because it resets the whole state.
 */
#include "audioeditor/core/AEProgress.h"

#include <algorithm>

#include "platform/user/User.h"

namespace {

struct ProgressState {
    HWND window = nullptr;
    int total = 0;
    int shares[16] = {};
    int base = 0;
    int stage = -1;
    LONGLONG stageUnits = 0;
    int lastPercent = 0;
    bool running = false;
    bool staged = false;
    bool cancellable = false;
};
ProgressState gProgress;

bool Window() {
    return gProgress.window && IsWindow(gProgress.window);
}

int Command(WPARAM command, LPARAM lParam) {
    return static_cast<int>(SendMessageA(gProgress.window, WM_COMMAND, command, lParam));
}

// Sends the step to percentage p when it moves the bar on; 0 when refused.
int StepTo(int p) {
    // Within a run the bar moves only forward: an equal or lower value counts as accepted and
    // sends nothing. Going from 40 to 65 sends 40 in the low word and 25 in the high word.
    if (!Window() || p <= gProgress.lastPercent)
        return 1;
    if (!Command(AE_PROGRESS_STEP, MAKELPARAM(gProgress.lastPercent, p - gProgress.lastPercent)))
        return 0;
    gProgress.lastPercent = p;
    return 1;
}

} // namespace

int AEProgressAttach(HINSTANCE, int status, HWND window, int total) {
    if (status != 1)
        return status;
    gProgress = ProgressState{};
    gProgress.window = window;
    gProgress.total = total;
    return 1;
}

int AEProgressStages(HINSTANCE, int count, const int* shares, const AEProgressRequest* request) {
    if (!Window())
        return 1;
    if (count < 1 || count > 16 || !request || (count > 1 && !shares) || gProgress.total <= 0)
        return 0;
    if (!Command(AE_PROGRESS_BEGIN, reinterpret_cast<LPARAM>(request)))
        return 0;
    int given = 0;
    for (int i = 0; i + 1 < count; ++i) {
        // Integer division cuts each share, and the last stage takes what is left, so the shares
        // add up to the total. With total 100 and shares 33 and 33 for three stages they become
        // 33, 33 and 34.
        gProgress.shares[i] = gProgress.total * shares[i] / 100;
        given += gProgress.shares[i];
    }
    gProgress.shares[count - 1] = gProgress.total - given;
    gProgress.base = 0;
    gProgress.stage = -1;
    gProgress.lastPercent = 0;
    gProgress.staged = true;
    gProgress.running = false;
    gProgress.cancellable = request->cancellable != 0;
    return 1;
}

int AEProgressStagesEnd(HINSTANCE) {
    gProgress.running = false;
    gProgress.staged = false;
    return Window() ? Command(AE_PROGRESS_END, 0) : 1;
}

int AEProgressBegin(HINSTANCE, LONGLONG units, const AEProgressRequest* request) {
    if (units <= 0)
        return 0;
    // AEProgressStep divides by this, so it must be at least 1 even for fewer than 8 units.
    gProgress.stageUnits = std::max<LONGLONG>(units / 8, 1);
    if (gProgress.staged) {
        if (gProgress.stage + 1 >= 16)
            return 0;
        ++gProgress.stage;
        // The base is the sum of the shares of the stages already passed. The stage starts at -1,
        // so the first Begin only moves it to 0 and leaves the base alone.
        if (gProgress.stage > 0)
            gProgress.base += gProgress.shares[gProgress.stage - 1];
    } else {
        if (!request)
            return 0;
        if (Window()) {
            if (gProgress.total <= 0 || !Command(AE_PROGRESS_BEGIN, reinterpret_cast<LPARAM>(request)))
                return 0;
        }
        gProgress.lastPercent = 0;
        gProgress.stage = 0;
        gProgress.shares[0] = gProgress.total;
        gProgress.base = 0;
        gProgress.cancellable = request->cancellable != 0;
    }
    gProgress.running = true;
    return 1;
}

int AEProgressStep(HINSTANCE, LONGLONG done) {
    if (!gProgress.running)
        return -1;
    int result = -1;
    if (Window()) {
        // In 64 bits: (done / 8) x share overflows 32 bits after some 172 M units.
        const LONGLONG share = gProgress.shares[std::max(gProgress.stage, 0)];
        // With 8000 units, share 70 and base 30, done 4000 gives 500 * 70 / 1000 + 30 = 65. The
        // cap below keeps a done beyond the announced units from running into the next stage's
        // part.
        const LONGLONG p = std::max<LONGLONG>(done, 0) / 8 * share / gProgress.stageUnits + gProgress.base;
        if (!StepTo(static_cast<int>(std::min<LONGLONG>(p, gProgress.base + share))))
            result = 0;
    }
    if (gProgress.cancellable && result != 0) {
        // Every waiting key is taken away; an Escape among them cancels.
        bool escape = false;
        MSG msg;
        // The null window takes key messages for any window of this thread. A refused step skips
        // this loop and leaves the keys in the queue.
        while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
            if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) ||
                (msg.message == WM_CHAR && msg.wParam == 27))
                escape = true;
        if (escape)
            return 1;
    }
    return result;
}

int AEProgressEnd(HINSTANCE) {
    if (!gProgress.running)
        return 1;
    gProgress.running = false;
    int result = 1;
    if (Window()) {
        const int share = gProgress.shares[std::max(gProgress.stage, 0)];
        // Fills the rest of the stage's share, which rounding or an early finish can leave open.
        // In a staged run the end message is left to AEProgressStagesEnd.
        if (!StepTo(gProgress.base + share))
            result = 0;
        if (!gProgress.staged && !Command(AE_PROGRESS_END, 0))
            result = 0;
    }
    gProgress.stageUnits = 0;
    return result;
}
