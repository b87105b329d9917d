// The go-to-frame and cue list dialogs.

#include "paintapp/dialogs/CueListDlgs.h"

#include <algorithm>
#include <cstring>

#include "paintapp/dialogs/CueDlgs.h"
#include "paintapp/document/FrbStrings.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/Messages.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ListView.h"

namespace {
enum : int { kListBox = 1851, kList = 1852 };
enum : int { kAdd = 1861, kEdit = 1862, kDelete = 1863, kDeleteAll = 1864, kJump = 1865, kOther = 1038 };

// The list view hands over the lParam of two items, which fnInsert set to the addresses of their
// cues in m_cues; column is the value fnSort sent along.
int CALLBACK CompareItems(LPARAM a, LPARAM b, LPARAM column) {
    return CFrbCueList::fnCompare(reinterpret_cast<const FrbCue*>(a), reinterpret_cast<const FrbCue*>(b),
                                  static_cast<int>(column));
}

void SetItemText(HWND list, int item, int sub, const std::string& text) {
    LVITEMA it{};
    it.iSubItem = sub;
    it.pszText = const_cast<LPSTR>(text.c_str());
    ::SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
}
} // namespace

// ---- the list -----------------------------------------------------------------

int CFrbCueList::fnCompare(const FrbCue* a, const FrbCue* b, int nColumn) {
    // A missing cue compares by its address.
    if (!a || !b)
        return a == b ? 0 : (a < b ? -1 : 1);
    if (nColumn == 0)
        return a->nFrame < b->nFrame ? -1 : a->nFrame > b->nFrame ? 1 : 0;
    if (nColumn == 1) {
        // Compares bytes, so capitals come before small letters and "&p" sorts as those two
        // characters, not as the time code shown for it.
        const int c = std::strcmp(a->szName, b->szName);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return 0;
}

// The list box 1851 serves as a placeholder: its rectangle is measured in screen coordinates,
// stretched up to nTopId if that control exists, and then turned into client coordinates of the
// dialog. The box is hidden, not destroyed.
BOOL CFrbCueList::fnCreate(HWND hDlg, DWORD dwStyle, int nTopId, UINT nTitle0, UINT nTitle1) {
    HWND box = ::GetDlgItem(hDlg, kListBox);
    if (!box)
        return FALSE;
    RECT r{};
    ::GetWindowRect(box, &r);
    if (nTopId)
        if (HWND top = ::GetDlgItem(hDlg, nTopId)) {
            RECT t{};
            ::GetWindowRect(top, &t);
            r.top = t.top;
        }
    ::MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&r), 2);
    ::ShowWindow(box, SW_HIDE);
    // The new window is afterwards placed directly behind the hidden box in the z-order, which a
    // dialog also uses as its tab order, so it is reached where the box would have been.
    m_hList = ::CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_GROUP | WS_TABSTOP | LVS_REPORT | dwStyle,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, hDlg,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kList)), nullptr, nullptr);
    if (!m_hList)
        return FALSE;
    ::SetWindowPos(m_hList, box, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    const int w = r.right - r.left;
    const UINT titles[2] = {nTitle0, nTitle1};
    for (int i = 0; i < 2; ++i) {
        std::string title = FrbString(titles[i]);
        LVCOLUMNA col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = LVCFMT_LEFT;
        // A third for the time code and two for the name. Rounding down keeps the sum within the
        // width: 200 pixels give 66 and 132.
        col.cx = i == 0 ? w / 3 : 2 * (w / 3);
        col.pszText = title.data();
        col.iSubItem = i;
        ::SendMessageA(m_hList, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
    }
    return TRUE;
}

// The items go before the cues, because each item's lParam points into m_cues. Pointers got from
// fnCue earlier are invalid after this.
void CFrbCueList::fnFill(CFrbDoc& doc) {
    ::SendMessageA(m_hList, LVM_DELETEALLITEMS, 0, 0);
    m_cues.clear();
    m_dRate = doc.m_fRate;
    // Passing the last row's index appends, which keeps the document's order: with 3 items nAfter
    // is 2 and the new row is 3. For an empty list it is -1, which means row 0.
    for (const FrbCue& cue : doc.m_cues)
        if (cue.nFrame >= doc.m_nFirst && cue.nFrame <= doc.m_nLast)
            fnInsert(fnCount() - 1, cue, doc.m_fRate);
}

// Stores a copy of the cue and points the item at it. m_cues must stay a container whose elements
// do not move when it grows, as std::list is; in a vector the lParam of earlier items would
// dangle.
int CFrbCueList::fnInsert(int nAfter, const FrbCue& cue, double dRate) {
    m_dRate = dRate;
    m_cues.push_back(cue);
    FrbCue* own = &m_cues.back();
    const int n = fnCount();
    // Counted before the new item is in. With 4 items, nAfter 3 gives row 4, while 4 or -1 gives
    // row 0.
    const int at = nAfter < 0 || nAfter >= n ? 0 : nAfter + 1;
    const std::string code = FrbFrameTimeCode(cue.nFrame, dRate);
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = at;
    it.pszText = const_cast<LPSTR>(code.c_str());
    it.lParam = reinterpret_cast<LPARAM>(own);
    const int index = static_cast<int>(::SendMessageA(m_hList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    SetItemText(m_hList, index, 1, FrbCueDisplayName(cue.szName, cue.nFrame, dRate));
    return index;
}

// Ascending on each call, with no reversal on a second click. Rows move in the view only; m_cues
// and the document keep their order, but row indices held elsewhere, such as m_nSelected, no
// longer fit.
void CFrbCueList::fnSort(int nColumn) {
    ::SendMessageA(m_hList, LVM_SORTITEMS, static_cast<WPARAM>(nColumn),
                   reinterpret_cast<LPARAM>(static_cast<PFNLVCOMPARE>(CompareItems)));
}

// Gives the list's own copy, not the document's cue, so a change made through it must also be made
// in the document. The pointer holds until the next fnFill, even when the item itself is deleted.
FrbCue* CFrbCueList::fnCue(int nItem) const {
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = nItem;
    if (!::SendMessageA(m_hList, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)))
        return nullptr;
    return reinterpret_cast<FrbCue*>(it.lParam);
}

int CFrbCueList::fnCount() const {
    return static_cast<int>(::SendMessageA(m_hList, LVM_GETITEMCOUNT, 0, 0));
}

// The mask limits the change to these two bits. The list view reports a change to the dialog with
// LVN_ITEMCHANGED, so OnNotify runs before this returns.
void CFrbCueList::fnSelect(int nItem, BOOL bSelected) {
    LVITEMA it{};
    it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    it.state = bSelected ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    ::SendMessageA(m_hList, LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&it));
}

// ---- go to frame --------------------------------------------------------------

CGoToFrameDlg::CGoToFrameDlg(CWnd* pParent) : CFrbDialog(360, pParent) {}

BOOL CGoToFrameDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    // One selection at most, since a selected cue sets the single frame. The list reaches up to
    // the top of control 1886.
    if (!m_list.fnCreate(m_hWnd, LVS_SINGLESEL, 1886, 26122, 26123))
        return fnFailInit();
    ::SetFocus(m_list.m_hList);
    const double rate = m_pDoc ? m_pDoc->m_fRate : 30.0;
    if (m_pDoc)
        m_list.fnFill(*m_pDoc);
    m_tcFrame.fnOnInitDialog(this, 1831, 3, 1981, 1881, 5, m_nFrame - 1, rate, m_nFirst - 1, m_nLast - 1);
    m_bInitialized = 1;
    // The focus is set here, and FALSE tells the dialog manager not to move it to the first
    // control.
    zlSetEditFocus(m_hWnd, 1833);
    return FALSE;
}

BOOL CGoToFrameDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
    if (m_bInitialized && nm && nm->hdr.idFrom == kList) {
        // Moving the selection also reports the row that lost it; the test of uNewState passes
        // only the row that gained it. The notice carries the item's lParam, so the cue needs no
        // lookup.
        if (nm->hdr.code == LVN_ITEMCHANGED && (nm->uNewState & LVIS_SELECTED)) {
            if (const FrbCue* cue = reinterpret_cast<const FrbCue*>(nm->lParam))
                m_tcFrame.fnSetIndex(cue->nFrame - 1, m_pDoc ? m_pDoc->m_fRate : 30.0, 1);
            return TRUE;
        }
        if (nm->hdr.code == LVN_COLUMNCLICK) {
            m_list.fnSort(nm->iSubItem);
            return TRUE;
        }
    }
    // Notices not handled above go to the time code control, once it has been set up, and then to
    // the base class.
    if (m_bInitialized)
        m_tcFrame.fnOnNotify(wParam, lParam);
    return CFrbDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CGoToFrameDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (m_bInitialized)
        m_tcFrame.fnOnCommand(wParam, lParam);
    return CFrbDialog::OnCommand(wParam, lParam);
}

LRESULT CGoToFrameDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL && m_bInitialized &&
        m_tcFrame.fnOnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)))
        return 0;
    return CFrbDialog::WindowProc(message, wParam, lParam);
}

// The control's index is 0-based: index 24 returns frame 25. If fnOnClose refuses the entry, the
// dialog stays open and m_nFrame keeps its value.
void CGoToFrameDlg::OnOK() {
    if (!m_tcFrame.fnOnClose(1))
        return;
    m_nFrame = static_cast<int>(m_tcFrame.fnGetIndex()) + 1;
    CFrbDialog::OnOK();
}

// ---- cue list -----------------------------------------------------------------

CCueListDlg::CCueListDlg(CWnd* pParent) : CFrbDialog(361, pParent) {}

BOOL CCueListDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    // A document is required here, unlike in Go To Frame, and the button handlers use m_pDoc
    // without testing it. Without LVS_SINGLESEL several cues can be selected for deleting.
    if (!m_pDoc || !m_list.fnCreate(m_hWnd, LVS_SHOWSELALWAYS, 0, 26120, 26121))
        return fnFailInit();
    m_list.fnFill(*m_pDoc);
    fnButtons();
    return TRUE;
}

// Renaming and jumping need exactly one selected cue, deleting at least one. Call it after each
// change of the rows or the selection.
void CCueListDlg::fnButtons() {
    const int selected = static_cast<int>(::SendMessageA(m_list.m_hList, LVM_GETSELECTEDCOUNT, 0, 0));
    const int n = m_list.fnCount();
    ::EnableWindow(::GetDlgItem(m_hWnd, kEdit), selected == 1);
    ::EnableWindow(::GetDlgItem(m_hWnd, kDelete), selected > 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, kDeleteAll), n > 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, kJump), selected == 1);
    // With no rows left the four buttons above are disabled, so the focus goes to a button that
    // still works.
    if (n == 0)
        ::SetFocus(::GetDlgItem(m_hWnd, IDOK));
}

void CCueListDlg::fnChanged() {
    if (m_fnCuesChanged)
        m_fnCuesChanged();
}

BOOL CCueListDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id >= kAdd && id <= kJump && HIWORD(wParam) == BN_CLICKED) {
        // The button that had the focus gets it back as the default button.
        HWND focus = ::GetFocus();
        // Taken before the command runs, because its dialogs and the changed buttons can move the
        // focus.
        const int focusId = focus ? ::GetDlgCtrlID(focus) : 0;
        switch (id) {
        case kAdd:
            fnAdd();
            break;
        case kEdit:
            fnEdit();
            break;
        case kDelete:
            fnDelete();
            break;
        case kDeleteAll:
            fnDeleteAll();
            break;
        // The range test above leaves kJump as the one id that gets here.
        default:
            fnJump();
            break;
        }
        if ((focusId >= kAdd && focusId <= kJump) || focusId == IDOK || focusId == kOther) {
            HWND button = ::GetDlgItem(m_hWnd, focusId);
            ::SendMessageA(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
            if (::IsWindowEnabled(button))
                ::SetFocus(button);
        }
        // Runs after the focus was given back, so that an emptied list can still send it on to OK.
        fnButtons();
        return TRUE;
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

// Nothing enters the list until the document has taken the cue. A duplicate is the same frame with
// the same name; another name on that frame is allowed to go on.
void CCueListDlg::fnAdd() {
    CAddCueDlg add(this);
    add.m_nFirst = m_pDoc->m_nFirst;
    add.m_nLast = m_pDoc->m_nLast;
    add.m_dRate = fnRate();
    if (add.DoModal() != IDOK)
        return;
    if (m_pDoc->fnHasCuePoint(add.m_nFrame, add.m_strName.c_str())) {
        zlShowMessageText(m_hWnd, MB_OK | MB_ICONEXCLAMATION, FrbString(26001).c_str());
        return;
    }
    const FrbCue* added = m_pDoc->fnAddCuePoint(add.m_nFrame, add.m_strName.c_str());
    if (!added) {
        zlShowErrMessage(m_hWnd);
        return;
    }
    // Copied before the callback runs, so that the list insertion does not depend on the
    // document's own cue staying where it is.
    const FrbCue cue = *added;
    fnChanged();
    const int n = m_list.fnCount();
    if (m_nSelected < 0)
        for (int i = 0; i < n; ++i)
            m_list.fnSelect(i, FALSE);
    else if (m_nSelected < n)
        m_list.fnSelect(m_nSelected, FALSE);
    // The row goes below the selected one, not to its place by frame: with row 2 of 5 selected it
    // becomes row 3. With no usable selection it goes to the top.
    const int index = m_list.fnInsert(m_nSelected < n ? m_nSelected : -1, cue, fnRate());
    m_list.fnSelect(index, TRUE);
    m_nSelected = index;
}

void CCueListDlg::fnEdit() {
    const int item = static_cast<int>(::SendMessageA(m_list.m_hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    // This is the list's copy, so its frame and old name can still be read after the document's
    // cue has been removed below.
    FrbCue* cue = item >= 0 ? m_list.fnCue(item) : nullptr;
    if (!cue)
        return;
    CEditCueDlg edit(this);
    edit.m_nFrame = cue->nFrame;
    edit.m_strName = cue->szName;
    edit.m_dRate = fnRate();
    if (edit.DoModal() != IDOK || edit.m_strName == cue->szName)
        return; // the same name is no duplicate of itself
    if (m_pDoc->fnHasCuePoint(cue->nFrame, edit.m_strName.c_str())) {
        zlShowMessageText(m_hWnd, MB_OK | MB_ICONEXCLAMATION, FrbString(26001).c_str());
        return;
    }
    // Taken out and put back under the new name, so that the document's
    // list keeps its order.
    m_pDoc->fnRemoveCuePoint(cue->nFrame, cue->szName);
    // When the new name cannot be added, the old one is put back and the row stays as it was.
    if (!m_pDoc->fnAddCuePoint(cue->nFrame, edit.m_strName.c_str())) {
        m_pDoc->fnAddCuePoint(cue->nFrame, cue->szName);
        zlShowErrMessage(m_hWnd);
        return;
    }
    // Brings the list's copy in line with the document. Zeroing first and copying at most one byte
    // less than the size keeps the name terminated. The row stays in place even if the list was
    // sorted by name.
    std::memset(cue->szName, 0, sizeof cue->szName);
    std::strncpy(cue->szName, edit.m_strName.c_str(), sizeof cue->szName - 1);
    SetItemText(m_list.m_hList, item, 1, FrbCueDisplayName(cue->szName, cue->nFrame, fnRate()));
    m_pDoc->fnSetChangeFlags(64);
    fnChanged();
}

void CCueListDlg::fnDelete() {
    // Each search starts again from the top, because deleting a row moves the ones below it up and
    // an index kept from before would skip or miss rows.
    for (int item = static_cast<int>(::SendMessageA(m_list.m_hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
         item >= 0;
         item = static_cast<int>(::SendMessageA(m_list.m_hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED))) {
        if (const FrbCue* cue = m_list.fnCue(item))
            m_pDoc->fnRemoveCuePoint(cue->nFrame, cue->szName);
        ::SendMessageA(m_list.m_hList, LVM_DELETEITEM, static_cast<WPARAM>(item), 0);
        fnChanged();
    }
    const int n = m_list.fnCount();
    if (n > 0) {
        // Selects the row that moved into the deleted one's place, or the last. If rows 3 and 4 of
        // 5 are deleted with m_nSelected at 4, 3 rows remain and row 2 is selected.
        if (m_nSelected >= n)
            m_nSelected = n - 1;
        m_nSelected = std::max(0, m_nSelected);
        m_list.fnSelect(m_nSelected, TRUE);
    }
}

void CCueListDlg::fnDeleteAll() {
    m_pDoc->fnRemoveAllCuePoints();
    m_pDoc->fnSetChangeFlags(64);
    fnChanged();
    // The list is read again from the document rather than just emptied, so it shows what the
    // document now holds.
    m_list.fnFill(*m_pDoc);
    m_nSelected = -1;
}

void CCueListDlg::fnJump() {
    const int item = static_cast<int>(::SendMessageA(m_list.m_hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    const FrbCue* cue = item >= 0 ? m_list.fnCue(item) : nullptr;
    if (!cue)
        return;
    // The callback returns FALSE on failure and the recorded error is shown. The row is selected
    // again either way.
    if (m_fnJump && !m_fnJump(cue->nFrame))
        zlShowErrMessage(m_hWnd);
    m_list.fnSelect(item, TRUE);
}

BOOL CCueListDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
    if (nm && nm->hdr.idFrom == kList) {
        if (nm->hdr.code == LVN_ITEMCHANGED) {
            fnButtons();
            // Losing a selection leaves m_nSelected alone, so fnAdd and fnDelete still have a row
            // to work from; they check it against the count.
            if (nm->uNewState & LVIS_SELECTED)
                m_nSelected = nm->iItem;
            return TRUE;
        }
        if (nm->hdr.code == LVN_COLUMNCLICK) {
            m_list.fnSort(nm->iSubItem);
            // Sorting moved the rows, so the index is looked up again as the row that is both
            // selected and focused. If there is none, the old index stays.
            for (int i = 0; i < m_list.fnCount(); ++i)
                if (::SendMessageA(m_list.m_hList, LVM_GETITEMSTATE, static_cast<WPARAM>(i),
                                   LVIS_SELECTED | LVIS_FOCUSED) == (LVIS_SELECTED | LVIS_FOCUSED))
                    m_nSelected = i;
            return TRUE;
        }
    }
    return CFrbDialog::OnNotify(wParam, lParam, pResult);
}
