#pragma once
// The colour fields the fill and background dialogs share: a colour box over
// the placeholder 1902, red, green and blue edits 1831..1833 with up-down
// controls 1981..1983, and a coloured mark left of each edit.

#include "platform/user/UserTypes.h"

class CWnd;
class COneColorBox;

// Creates the box (id 1901) over the placeholder: as high as the red edit and
// half as wide again, showing cr in the program's filter mode. FALSE when the
// placeholder or the edit is missing or the box cannot be made.
BOOL FrbCreateColourBox(CWnd* pDlg, COneColorBox& box, COLORREF cr);
// Shows the three values, each 0..255, in the edits.
void FrbShowColourEdits(HWND hDlg, int nRed, int nGreen, int nBlue);
// The dialog's own messages of the fields: WM_PAINT draws the marks, and the
// box's notice of a colour picked there (1901, ZFC_BOX_CHANGED) makes it
// the three values and the edits' text, bInitialized cleared meanwhile so
// that the edits' changes are not read back. TRUE when the message was one
// of them.
BOOL FrbColourFieldsMessage(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam, int& nRed, int& nGreen,
                            int& nBlue, int& bInitialized);
