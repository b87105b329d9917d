/*
 * Turns TColor values into GDI colours and converts between colours and their identifiers. One
 * table serves both directions of the name lookup, searched from the top. A colour without a name
 * is written as a hexadecimal number, which IdentToColor does not read back.
 */
#include "platform/vcl/graphics/TColor.h"

#include <cstdio>
#include <iterator>

#include "platform/base/Strings.h"
#include "platform/gdi/SysColors.h"

namespace {

struct NamedColor {
    const char* name;
    TColor color;
};

const NamedColor kColors[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clLtGray", clLtGray},
    {"clDkGray", clDkGray},
    {"clNone", clNone},
    {"clDefault", clDefault},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
    {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
};

} // namespace

COLORREF ColorToRGB(TColor color) {
    // A negative value stands for a system colour, with its index in the low byte, so the result
    // follows the user's current colour settings.
    if (color < 0)
        return GetSysColor(color & 0xFF);
    // Without this test the mask below would pass off the low 24 bits of these two as a real
    // colour.
    if (color == clNone || color == clDefault)
        return 0;
    return static_cast<COLORREF>(color) & 0xFFFFFF;
}

// Ignores case, and leaves `color` untouched when the name is not found.
bool IdentToColor(const std::string& name, TColor& color) {
    for (const NamedColor& c : kColors)
        if (lstrcmpi(c.name, name.c_str()) == 0) {
            color = c.color;
            return true;
        }
    return false;
}

std::string ColorToString(TColor color) {
    // If two names share a value, the earlier row wins, so the order of kColors decides which name
    // is written.
    for (const NamedColor& c : kColors)
        if (c.color == color)
            return c.name;
    char text[16];
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(color));
    return text;
}
