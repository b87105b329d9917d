#pragma once
// The suite's class-library windows and the system's colours and palette.
//
// zlSubClassDockBar takes over the frame's dock bars of the given sides
// (CBRS_ALIGN_TOP, _BOTTOM, _LEFT, _RIGHT): they paint their background in
// the button face colour and, when the system colours change, repaint
// themselves and the bars docked in them. zlNotifySysColorChange tells
// every such dock bar of the program; zlPaletteChangeForDialogs lets every
// open suite dialog (CzDialog) realise its palette (WM_QUERYNEWPALETTE).

#include "platform/base/Export.h"
#include "platform/base/Types.h"

class CFrameWnd;

// The number of dock bars taken over (a bar already taken counts again).
KN_EXPORT int zlSubClassDockBar(CFrameWnd* pFrame, DWORD dwAlignments);
// The number of dock bars told.
KN_EXPORT int zlNotifySysColorChange();
// The number of suite dialogs told.
KN_EXPORT int zlPaletteChangeForDialogs();
// TRUE for a dock bar zlSubClassDockBar took over.
KN_EXPORT BOOL zlIsSubClassedDockBar(HWND hwnd);
