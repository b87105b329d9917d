/*
 * Stores a list of bar layouts as integers in the application's profile and builds the list again
 * from them. Saving writes a summary with the count and screen size, then one numbered section for
 * each bar. Loading reads the count first and uses it to find those sections, so both directions
 * must agree on section names, key names and numbering from 0. Sections beyond the count may
 * remain from a longer list; loading does not reach them.
 */
#include "platform/mfc/CDockState.h"

#include <algorithm>

#include "platform/mfc/CWinApp.h"

namespace {

// More entries than any frame has bars are a damaged count.
constexpr int kMaxBars = 256;

CString Section(LPCSTR profile, LPCSTR suffix) {
    CString s = profile ? profile : "";
    s += suffix;
    return s;
}

// Profile "Main" and n 2 give "Main-Bar2". A null profile gives "-Bar2".
CString BarSection(LPCSTR profile, int n) {
    CString s;
    s.Format("%s-Bar%d", profile ? profile : "", n);
    return s;
}

} // namespace

// Without an application object there is no profile to write to, and nothing is saved.
void CDockState::SaveState(LPCSTR lpszProfileName) const {
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return;
    CString summary = Section(lpszProfileName, "-Summary");
    int count = static_cast<int>(m_arrBarInfo.size());
    pApp->WriteProfileInt(summary, "Bars", count);
    pApp->WriteProfileInt(summary, "ScreenCX", m_sizeScreen.cx);
    pApp->WriteProfileInt(summary, "ScreenCY", m_sizeScreen.cy);
    for (int i = 0; i < count; ++i) {
        const CControlBarInfo& b = m_arrBarInfo[static_cast<size_t>(i)];
        CString s = BarSection(lpszProfileName, i);
        // The section is written whole: nothing of an older entry stays.
        pApp->WriteProfileString(s, nullptr, nullptr);
        pApp->WriteProfileInt(s, "BarID", static_cast<int>(b.m_nBarID));
        pApp->WriteProfileInt(s, "Visible", b.m_bVisible ? 1 : 0);
        pApp->WriteProfileInt(s, "Floating", b.m_bFloating ? 1 : 0);
        pApp->WriteProfileInt(s, "Horz", b.m_bHorz ? 1 : 0);
        pApp->WriteProfileInt(s, "DockBarID", static_cast<int>(b.m_nDockBarID));
        pApp->WriteProfileInt(s, "Row", b.m_nRow);
        pApp->WriteProfileInt(s, "Place", b.m_nPlace);
        pApp->WriteProfileInt(s, "XPos", b.m_pointPos.x);
        pApp->WriteProfileInt(s, "YPos", b.m_pointPos.y);
        // Ids and style bits are unsigned but are stored as int; LoadState casts them back to the
        // same bits.
        pApp->WriteProfileInt(s, "MRUDockID", static_cast<int>(b.m_uMRUDockID));
        pApp->WriteProfileInt(s, "MRUDockLeftPos", b.m_rectMRUDockPos.left);
        pApp->WriteProfileInt(s, "MRUDockTopPos", b.m_rectMRUDockPos.top);
        pApp->WriteProfileInt(s, "MRUDockRightPos", b.m_rectMRUDockPos.right);
        pApp->WriteProfileInt(s, "MRUDockBottomPos", b.m_rectMRUDockPos.bottom);
        pApp->WriteProfileInt(s, "MRUFloatStyle", static_cast<int>(b.m_dwMRUFloatStyle));
        pApp->WriteProfileInt(s, "MRUFloatXPos", b.m_ptMRUFloatPos.x);
        pApp->WriteProfileInt(s, "MRUFloatYPos", b.m_ptMRUFloatPos.y);
    }
}

void CDockState::LoadState(LPCSTR lpszProfileName) {
    // The list is emptied before the application is looked up, so a failed load leaves no bars
    // from before. m_sizeScreen is not touched until the summary is read.
    Clear();
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return;
    CString summary = Section(lpszProfileName, "-Summary");
    // The cast comes before the clamp, so a stored -1 is seen as negative and becomes 0, while
    // 5000 becomes 256.
    int count = std::clamp(static_cast<int>(pApp->GetProfileInt(summary, "Bars", 0)), 0, kMaxBars);
    m_sizeScreen = CSize(static_cast<int>(pApp->GetProfileInt(summary, "ScreenCX", 0)),
                         static_cast<int>(pApp->GetProfileInt(summary, "ScreenCY", 0)));
    for (int i = 0; i < count; ++i) {
        CString s = BarSection(lpszProfileName, i);
        CControlBarInfo b;
        // A count beyond the entries finds sections without a bar id.
        b.m_nBarID = static_cast<UINT>(pApp->GetProfileInt(s, "BarID", 0));
        // A skipped section leaves no gap in the list: a count of 4 with one section lacking its
        // id gives three entries, so an index here need not match the section number.
        if (b.m_nBarID == 0 || b.m_nBarID > 0xFFFF)
            continue;
        // A missing key gives the default, so an entry with nothing but a bar id loads as a
        // visible, horizontal bar that is not floating.
        auto get = [&](LPCSTR key, int def) { return static_cast<int>(pApp->GetProfileInt(s, key, def)); };
        b.m_bVisible = get("Visible", 1) != 0;
        b.m_bFloating = get("Floating", 0) != 0;
        b.m_bHorz = get("Horz", 1) != 0;
        b.m_nDockBarID = static_cast<UINT>(get("DockBarID", 0));
        // Row and place are positions counted from 0, so a negative value becomes the first one.
        b.m_nRow = std::max(0, get("Row", 0));
        b.m_nPlace = std::max(0, get("Place", 0));
        b.m_pointPos = CPoint(get("XPos", 0), get("YPos", 0));
        b.m_uMRUDockID = static_cast<UINT>(get("MRUDockID", 0));
        b.m_rectMRUDockPos = CRect(get("MRUDockLeftPos", 0), get("MRUDockTopPos", 0), get("MRUDockRightPos", 0),
                                   get("MRUDockBottomPos", 0));
        b.m_dwMRUFloatStyle = static_cast<DWORD>(get("MRUFloatStyle", 0));
        // The default (-1, -1) is the mark for no remembered floating place, which ToggleDocking
        // tests for.
        b.m_ptMRUFloatPos = CPoint(get("MRUFloatXPos", -1), get("MRUFloatYPos", -1));
        m_arrBarInfo.push_back(b);
    }
}
