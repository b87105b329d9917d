// Message composition, placement and range fields.

#include "capture/app/core/Messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/user/Dialogs.h"

namespace capdesk {

namespace {
// Holds one code at a time: a later SetLastErrorCode overwrites it, and ComposeErrorMessage uses
// it up.
int lastError = 0;
}

int LastError() { return lastError; }
void SetLastErrorCode(int code) { lastError = code; }

std::string ComposeErrorMessage(int id, const std::function<std::string(int)>& loadString) {
    std::string text = loadString(id).substr(0, 129);
    if (lastError != 0) {
        // Code -5 looks up string 9995, while a positive code is used as the string id itself.
        int detail = lastError < 0 ? 10000 + lastError : lastError;
        text += loadString(detail).substr(0, 119);
    }
    // Cleared even when the detail string was empty, so the next message does not repeat an old
    // cause.
    lastError = 0;
    return text;
}

unsigned MessageFlagsFor(int id) { return id == 6003 ? MB_ICONQUESTION | MB_YESNO : MB_ICONEXCLAMATION; }

void PlaceDialog(int w, int h, int placement, const Rect* parent, int sw, int sh, int captionH, int frameH, int* x,
                 int* y) {
    Rect ref{0, 0, sw, sh};
    // Placement 6 centres like 1 but always on the screen, even when a parent is given.
    if ((placement == 1 || placement == 2) && parent)
        ref = *parent;
    // The reference is cut to the screen, so centring uses the visible part of the parent. A
    // parent from -200 to 600 counts as 0 to 600, and its centre is 300.
    ref.left = std::max(ref.left, 0);
    ref.top = std::max(ref.top, 0);
    ref.right = std::min(ref.right, sw);
    ref.bottom = std::min(ref.bottom, sh);
    int px = ref.left, py = ref.top;
    switch (placement) {
    case 1:
    case 6:
        px = ref.left + (ref.Width() - w) / 2;
        py = ref.top + (ref.Height() - h) / 2;
        // Keeps the window below a caption and frame at the top of the screen when its height
        // would push it over them.
        if (placement == 6)
            py = std::max(py, ref.top + captionH + frameH);
        break;
    case 2:
        break;
    case 3:
        py = ref.bottom - h;
        break;
    case 4:
        px = ref.right - w;
        break;
    case 5:
        px = ref.right - w;
        py = ref.bottom - h;
        break;
    default:
        break;
    }
    // The lower bound of 0 is applied last, so a window larger than the screen still shows its
    // top-left corner.
    px = std::min(px, sw - w);
    py = std::min(py, sh - h);
    *x = std::max(px, 0);
    *y = std::max(py, 0);
}

void PlaceNearCaptureWindow(int w, int h, const Rect& capture, const Rect& frameArea, int sw, int sh, int* x,
                            int* y) {
    Rect a{std::max(capture.left - 20, frameArea.left), std::max(capture.top - 20, frameArea.top),
           std::min(capture.right + 20, frameArea.right), std::min(capture.bottom + 20, frameArea.bottom)};
    int px = 0, py = a.top + (a.Height() - h) / 2;
    // With the grown area ending at 440, a window 200 wide fits on a screen of 800 and starts at x
    // 440.
    if (a.right + w <= sw) {
        px = a.right;
    } else if (a.left - w >= 0) {
        px = a.left - w;
    } else {
        px = a.left + (a.Width() - w) / 2;
        // If there is no room above either, the negative result is raised to 0 below and the
        // window may cover the area.
        py = a.bottom + h <= sh ? a.bottom : a.top - h;
    }
    *x = std::max(std::min(px, sw - w), 0);
    *y = std::max(std::min(py, sh - h), 0);
}

int RangeTextLimit(long minimum, long maximum) {
    // A minus sign takes one character, so a range of -50 to 120 allows three.
    auto digits = [](long v) { return static_cast<int>(std::to_string(v < 0 ? -v : v).size()) + (v < 0 ? 1 : 0); };
    return std::max(digits(minimum), digits(maximum));
}

bool RangeValue(const std::string& text, long minimum, long maximum, long* value) {
    // strtol would read an empty text as 0 with its end at the NUL, and the check below would let
    // it through.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    // Parsing must reach the end of the text, so "12a" fails; leading blanks are skipped by strtol
    // and pass.
    if (*end != '\0' || errno == ERANGE || v < minimum || v > maximum)
        return false;
    // On failure the caller's value stays untouched.
    if (value)
        *value = v;
    return true;
}

std::string RangeSuffix(long minimum, long maximum) {
    char text[64];
    std::snprintf(text, sizeof text, " (%ld..%ld)", minimum, maximum);
    return text;
}

}  // namespace capdesk
