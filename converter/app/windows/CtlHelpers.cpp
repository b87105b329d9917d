/*
 * Moves rows, selections and positions between the program's data and its controls. The list
 * functions work on the control's own row numbers, and a null control is ignored or yields an
 * empty result. PosToEdit and EditToPos form a pair: what one adds for a 1-based display, the
 * other takes off again, so both must get the same unit and plusOne.
 */
#include "converter/app/windows/CtlHelpers.h"

#include <cmath>

#include "converter/app/model/Common.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/ui/CtlPopup.h"
#include "converter/engine/ui/VCLUtils.h"

namespace framemill {

namespace {
constexpr int kTimeFlags = 14; // minutes, seconds and milliseconds

// Cuts spaces and tabs only. For two spaces, "12" and one space, first is 2 and the last kept
// character is 3, so 2 characters are copied.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
} // namespace

void List_SetItem(QListBox2* list, LONG index) {
    if (list && index >= 0 && index < list->Count())
        list->SetCurrent(index);
}

void List_GetSelection(QListBox2* list, LONG& first, LONG& count) {
    first = 0;
    count = 0;
    if (!list)
        return;
    if (list->SelCount() > 0 && list->SelStart() >= 0) {
        // The run may have been marked upwards, so the smaller end is its first row.
        first = std::min(list->SelStart(), list->SelEnd());
        count = list->SelCount();
    } else if (list->Current() >= 0 && list->Current() < list->Count()) {
        first = list->Current();
        count = 1;
    }
}

void List_SelectAll(QListBox2* list) {
    if (!list || list->Count() == 0)
        return;
    list->SetSelStart(0);
    // The end of the selection is inclusive: five rows give 0 to 4.
    list->SetSelEnd(list->Count() - 1);
    list->Invalidate();
}

void VlistToCombo(TComboBox* combo, const QVList& list) {
    if (!combo)
        return;
    combo->Items()->Clear();
    for (LONG row = 0; row < VList_GetCount(list); ++row)
        combo->Items()->Add(VList_GetStr(list, row, 0, ""));
}

LONG VListMenu(const QVList& list) {
    std::string description;
    // The row number doubles as the item's id, so the menu's answer is directly a row of the list.
    for (LONG row = 0; row < VList_GetCount(list); ++row)
        PopupAddItem(description, VList_GetStr(list, row, 0, ""), row);
    return PopupDisplay(-1, -1, description);
}

void PosToEdit(TCustomEdit* edit, LONG unit, bool plusOne, double value) {
    if (!edit)
        return;
    if (unit == 0) {
        // With plusOne, 4.7 becomes 5.7 and shows as 5. The check below keeps NaN, infinity and
        // values beyond the integer range out of the cast and shows "0" for them.
        const double v = std::trunc(value + (plusOne ? 1 : 0));
        edit->SetText(std::isfinite(v) && std::fabs(v) < 2e9 ? std::to_string(static_cast<long long>(v)) : "0");
    } else if (unit == 1) {
        edit->SetText(SecToStr(kTimeFlags, value));
    }
}

double EditToPos(TCustomEdit* edit, LONG unit, bool plusOne, double defaultValue) {
    if (!edit)
        return kUnsetMarkFloat;
    if (unit == 1)
        return StrToSec(edit->Text(), defaultValue);
    if (unit == 0) {
        // The default is shifted like a typed number because the return takes 1 off either: with
        // plusOne, default 9 becomes 10 and comes back as 9, and a typed "12" gives 11.
        const double shifted = std::trunc(defaultValue + (plusOne ? 1 : 0));
        const LONG fallback = std::isfinite(shifted) && std::fabs(shifted) < 2e9 ? static_cast<LONG>(shifted) : 0;
        const LONG value = StrToIntDef(Trimmed(edit->Text()), fallback);
        return plusOne ? static_cast<double>(value) - 1 : value;
    }
    return kUnsetMarkFloat;
}

COLORREF PickColor(COLORREF colour) {
    return ColorPickDlg(colour, Prefs().iniFile, "CustomColors");
}

} // namespace framemill
