#pragma once
// Small chores over the converter's controls that the windows share: the
// current row and the selection of a virtual list, value lists shown in a
// combo box or a menu, positions in an edit field in the display units,
// and the colour dialog with the program's custom colours.

#include "converter/engine/base/ValueList.h"
#include "converter/engine/ui/CtlListBox.h"

namespace framemill {

// Makes the row current when 0 <= index < row count.
void List_SetItem(QListBox2* list, LONG index);
// The selected run; without a selection the current row with count 1;
// without a current row (0, 0).
void List_GetSelection(QListBox2* list, LONG& first, LONG& count);
void List_SelectAll(QListBox2* list);

// The combo's items become the rows' first texts.
void VlistToCombo(TComboBox* combo, const QVList& list);
// A menu of the rows' first texts at the mouse: the chosen row, or the
// unset mark.
LONG VListMenu(const QVList& list);

// Unit 0: the value (+1 with plusOne) truncated; unit 1: the value as a
// time (hours, minutes, seconds, milliseconds).
void PosToEdit(TCustomEdit* edit, LONG unit, bool plusOne, double value);
// The edit's position in the unit (the default when it does not read);
// the unset mark in real form for another unit.
double EditToPos(TCustomEdit* edit, LONG unit, bool plusOne, double defaultValue);

// The colour dialog with the custom colours of the section "CustomColors".
COLORREF PickColor(COLORREF colour);

} // namespace framemill
