#pragma once
// The layout of a frame's bars, as SaveBarState and LoadBarState keep it
// in the application's profile (the registry after SetRegistryKey, else
// its INI file): the section "<profile>-Summary" holds the number of bars
// and the screen size, "<profile>-Bar<n>" each bar: its id, whether it is
// visible, its dock bar (0 while floating), its row and place there and
// its rectangle, or the floating frame's position and the orientation.
//
// Reading trusts nothing: an entry naming a bar the frame does not have,
// a dock bar id that is not one, or a count beyond the entries is
// skipped; a floating position off the present screen is pulled back
// until part of the frame shows; a bar without an entry keeps its place.

#include <vector>

#include "platform/mfc/CString.h"
#include "platform/mfc/Geometry.h"

class CFrameWnd;

struct KN_EXPORT CControlBarInfo {
    UINT m_nBarID = 0;
    BOOL m_bVisible = TRUE;
    BOOL m_bFloating = FALSE;
    BOOL m_bHorz = TRUE;
    UINT m_nDockBarID = 0; // 0 when floating
    int m_nRow = 0;
    int m_nPlace = 0;
    CPoint m_pointPos; // docked: the bar's place in its dock bar; floating: the frame's
    UINT m_uMRUDockID = 0;
    CRect m_rectMRUDockPos;
    DWORD m_dwMRUFloatStyle = 0;
    CPoint m_ptMRUFloatPos{-1, -1};
};

class KN_EXPORT CDockState {
public:
    std::vector<CControlBarInfo> m_arrBarInfo;
    CSize m_sizeScreen;

    void SaveState(LPCSTR lpszProfileName) const;
    void LoadState(LPCSTR lpszProfileName);
    void Clear() { m_arrBarInfo.clear(); }
};
