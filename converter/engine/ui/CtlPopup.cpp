/*
 * Builds a menu description as text and later turns it into a system popup menu. PopupAddItem
 * appends caption and number pairs; PopupDisplay reads them back in the same order, shows the
 * menu, waits for the choice and destroys the menu. The two share the offset of 100 and must
 * change together.
 */
#include "converter/engine/ui/CtlPopup.h"

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/WinUtils.h"
#include "converter/engine/base/miscprocs.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"

namespace framemill {

namespace {

// An item at the position of its number, so that the items keep their
// order.
void _PopupAddItemAPI(HMENU menu, const std::string& caption, LONG number) {
    if (caption == "-")
        InsertMenuA(menu, static_cast<UINT>(number), MF_BYPOSITION | MF_SEPARATOR,
                    static_cast<UINT_PTR>(number), nullptr);
    else
        InsertMenuA(menu, static_cast<UINT>(number), MF_BYPOSITION | MF_STRING, static_cast<UINT_PTR>(number),
                    caption.c_str());
}

} // namespace

void PopupAddItem(std::string& description, const std::string& caption, LONG command) {
    std::string clean;
    for (char c : caption)
        if (c != '|')
            clean += c;
    // Command 2 with caption "A|B" is appended as "AB|102|". A bar left in the caption would split
    // the pair in the wrong place.
    description += clean + "|" + std::to_string(command + 100) + "|";
}

LONG PopupDisplay(LONG x, LONG y, const std::string& description) {
    POINT cursor{0, 0};
    if (!GetCursorPos(&cursor))
        cursor = {0, 0};
    if (x < 0)
        x = cursor.x;
    if (y < 0)
        y = cursor.y;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return kUnsetMark;
    int items = 0;
    std::string rest = description;
    while (!rest.empty()) {
        size_t bar = rest.find('|');
        if (bar == std::string::npos)
            break; // a caption without its number
        std::string caption = rest.substr(0, bar);
        rest.erase(0, bar + 1);
        if (caption.empty())
            continue;
        bar = rest.find('|');
        // The last number may lack its closing bar; the rest of the text is then the number.
        std::string number = bar == std::string::npos ? rest : rest.substr(0, bar);
        rest.erase(0, bar == std::string::npos ? rest.size() : bar + 1);
        _PopupAddItemAPI(menu, caption, StrToIntDef(number, 0));
        ++items;
    }
    LONG result = kUnsetMark;
    if (items > 0) {
        // TPM_RETURNCMD makes the call return the chosen item's number, or 0 for none. The offset
        // keeps command 0 apart from that: it comes back as 100.
        BOOL chosen = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, x,
                                     y, 0, GetWindowHandle(), nullptr);
        if (chosen != 0)
            result = chosen - 100;
    }
    DestroyMenu(menu);
    return result;
}

} // namespace framemill
