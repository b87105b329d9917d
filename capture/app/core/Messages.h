#pragma once
// Message texts with the last error code's detail, dialog placement and the
// numeric range fields.

#include <functional>
#include <string>

#include "platform/base/Types.h"

namespace capdesk {

// The program's last error code: 0 none; negative codes name string
// 10000 + code; positive codes are message ids of their own.
int LastError();
void SetLastErrorCode(int code);

// The text of message `id` with the last error code's text appended (at
// most 119 characters of it); the code is cleared. loadString gives the
// text of a string id (empty when missing).
std::string ComposeErrorMessage(int id, const std::function<std::string(int)>& loadString);
// The flags of a message box: Yes/No with a question mark for 6003, else
// an exclamation mark.
unsigned MessageFlagsFor(int id);

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};
// The top-left corner for a window of the given size at placement 1 to 6.
// reference: the parent's rectangle for placements 1 and 2 (the screen
// otherwise, or without a parent).
void PlaceDialog(int width, int height, int placement, const Rect* parent, int screenW, int screenH,
                 int captionH, int frameH, int* x, int* y);

// The top-left corner for a window of the given size beside the capture
// window: the capture window's rectangle grown by 20 on every side and cut
// to `frameArea` (the main window less its control and status bars); right
// of it when that fits on the screen, else left of it, centred on it
// vertically; else centred across it just below it, or just above when
// below leaves the screen. Always kept on the screen.
void PlaceNearCaptureWindow(int width, int height, const Rect& capture, const Rect& frameArea, int screenW,
                            int screenH, int* x, int* y);

// The numeric edit of a range field: the text limit, the check at OK and
// the range text appended to message 5007.
int RangeTextLimit(long minimum, long maximum);
bool RangeValue(const std::string& text, long minimum, long maximum, long* value);
std::string RangeSuffix(long minimum, long maximum);  // " (%ld..%ld)"

}  // namespace capdesk
