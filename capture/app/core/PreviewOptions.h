#pragma once
// The Preview Options dialog without its window: the size and rate lists,
// the aspect rule and the checks of OK.

#include <string>
#include <vector>

namespace capdesk {

// The built-in sizes ("80x60:96x72:...", split at ':') followed by up to
// nine extra ones, each "width,height" (shown with an x); an empty extra
// or one without a comma is skipped.
std::vector<std::string> PreviewSizeList(const std::string& builtIn, const std::vector<std::string>& extras);
// "30", "29.97", "25", "24", "23.976", "15" with the user's decimal
// separator.
std::vector<std::string> PreviewRateList(char decimal);
// The list entry of a size (letter case ignored), -1 when none is.
int PreviewSizeEntry(const std::vector<std::string>& list, int width, int height);
// Width and height of an entry "WxH"; false for a text that is not one.
bool ParsePreviewSize(const std::string& entry, int* width, int* height);
// Keep aspect ratio: 4:3 with integer division.
inline int HeightForWidth(int width) { return width * 3 / 4; }
inline int WidthForHeight(int height) { return height * 4 / 3; }
// A typed number without its leading zeros ("0" stays, "0.5" keeps its 0).
std::string WithoutLeadingZeros(const std::string& text);

// OK's rate rule: 1.00 to 30.0; outside, the text becomes the bound and
// message 5044 is named. A text that is no number counts as 0.
struct PreviewRateCheck {
    std::string text;
    double rate = 0;
    int message = 0;
};
PreviewRateCheck CheckPreviewRate(const std::string& text, char decimal);
// OK's size rule: at least 20 x 15; a smaller value becomes the bound and
// message 5058 is named, with the field at fault (0 width, 1 height).
struct PreviewSizeCheck {
    int width = 0, height = 0;
    int message = 0;
    int field = -1;
};
PreviewSizeCheck CheckPreviewSize(int width, int height);

}  // namespace capdesk
