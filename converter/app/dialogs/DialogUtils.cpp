/*
 * Trims blanks from texts and turns the answer of a popup list menu into a valid row or a frame
 * rate.
 */
#include "converter/app/dialogs/DialogUtils.h"

#include "converter/app/windows/CtlHelpers.h"

namespace framemill {

std::string TrimmedText(const std::string& text) {
    const size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

LONG ChooseRow(const QVList& list) {
    const LONG row = VListMenu(list);
    return row >= 0 && row < VList_GetCount(list) ? row : -1;
}

bool ChooseFrameRate(double& rate) {
    QVList list;
    VListPopulateFPS(list);
    const LONG row = ChooseRow(list);
    if (row >= 0)
        rate = VList_GetFloat(list, row, 1, rate);
    // Without a valid row the rate stays untouched; the list is freed either way.
    VList_Free(list);
    return row >= 0;
}

} // namespace framemill
