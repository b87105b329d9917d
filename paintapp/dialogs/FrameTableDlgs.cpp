// The insert-frames, replace-frames, duplicate-frame, delete-frames and
// play-range dialogs, and the base-frame viewers of the first two.

#include "paintapp/dialogs/FrameTableDlgs.h"

#include <algorithm>
#include <new>

#include "paintapp/dialogs/CueDlgs.h"
#include "paintapp/dialogs/FieldRules.h"
#include "paintapp/document/DocFrames.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/viewers/FrameDisplay.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zcimg/ZcImg.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/Edit.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/Messages.h"
#include "platform/user/User.h"

namespace {
// Collects the values of the frame-table commands and leaves them in public members that the
// caller reads after the dialog closes. In the insert dialog a base-frame time code and a viewer
// follow each other, with m_bEcho stopping a change from coming back to its sender. The viewer
// builds a frame from the document's base source or its background colour and passes the pixels
// through fnDecorate before packing them. The replace dialog reuses the insert dialog with another
// template and a viewer that can add the paint layer. Deleting and playing build on the range
// dialog and differ in the first frame shown and the check on OK.
constexpr int kModule = 14602;
enum : int { kBefore = 1801, kAfter = 1802, kBlank = 1803, kBase = 1804, kPlain = 1811, kViewer = 1901 };
constexpr int kBaseControls[4] = {1834, 1835, 1836, 1982};

// Makes a movable block holding a 24-bit DIB from unpadded pixels. The caller owns the block; null
// means that the memory or the conversion failed.
HGLOBAL PackedDib(const std::vector<BYTE>& pixels, int w, int h) {
    // DIB rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes, rounded up to
    // 16. The 40 bytes added below are for the bitmap header.
    const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
    HGLOBAL block = ::GlobalAlloc(GHND, row * size_t(h) + 40);
    if (!block)
        return nullptr;
    void* dib = ::GlobalLock(block);
    // The header must be written first, as the pixel conversion is given no size of its own.
    const bool ok = imgPrepareBIH(dib, w, h, 24) && imgCvtMemToDIB(pixels.data(), dib);
    ::GlobalUnlock(block);
    if (!ok) {
        ::GlobalFree(block);
        return nullptr;
    }
    return block;
}
} // namespace

// ---- base frame viewers -------------------------------------------------------

BOOL CBaseFrameViewer::fnCreate(CWnd* pParent, UINT nId, const RECT& rc, int nFirst, int nCount, CFrbView* pView) {
    // Set before fnDoc is called, which reaches the document through the view.
    m_pView = pView;
    const CFrbDoc* doc = fnDoc();
    // Anything but a present source of kind 1 or 2 becomes -999, so that fnFetchFrame uses m_pBase
    // only if one was found here.
    m_nKind = doc && doc->m_pBase && (doc->m_nBaseKind == 1 || doc->m_nBaseKind == 2) ? doc->m_nBaseKind : -999;
    // The window is created last, so a frame fetched during its creation already finds the view
    // and the kind.
    return CViewer4b::fnCreate(pParent, nId, rc, nFirst, nCount);
}

CFrbDoc* CBaseFrameViewer::fnDoc() const {
    return m_pView ? m_pView->GetDocument() : nullptr;
}

int CBaseFrameViewer::fnFetchFrame(int nFrame, HGLOBAL* phDib) {
    CFrbDoc* doc = fnDoc();
    // Without a document or a real frame size there is nothing to build, and no block is handed
    // out.
    if (!doc || doc->m_nWidth <= 0 || doc->m_nHeight <= 0)
        return 0;
    const int w = doc->m_nWidth, h = doc->m_nHeight;
    try {
        std::vector<BYTE> pixels(size_t(w) * size_t(h) * 3);
        CBuf* base = nullptr;
        // A missing or switched-off source gives the background colour in every pixel. Otherwise
        // an image is read at index 0 whatever frame is asked for, and a video at nFrame - 1, so
        // frame 1 is index 0.
        if (!m_bSourceEnabled || m_nKind == -999) {
            BYTE colour[3];
            FrbColorBytes(doc->m_crBack, colour);
            for (size_t i = 0; i < pixels.size(); i += 3)
                std::copy(colour, colour + 3, pixels.begin() + static_cast<long>(i));
        } else if (!doc->m_pBase->fnGetFrame(m_nKind == 2 ? 0 : nFrame - 1, &base) || !base ||
                   !buf32GetMem(*base, 0, 0, w, h, pixels.data())) {
            return 0;
        }
        // Decorated while still plain rows of pixels; a failure here ends the fetch before a block
        // is allocated.
        if (!fnDecorate(pixels))
            return 0;
        *phDib = PackedDib(pixels, w, h);
    } catch (const std::bad_alloc&) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 2, 1);
        return 0;
    }
    return *phDib != nullptr;
}

BOOL CReplaceFrameViewer::fnDecorate(std::vector<BYTE>& pixels) {
    CFrbDoc* doc = fnDoc();
    // Plain display counts as success and leaves the base pixels as they are.
    if (m_bPlain || !doc)
        return TRUE;
    // Composites into the same buffer. The view needs no test, since fnDoc got the document
    // through it.
    return doc->fnCompositeLayer(pixels.data(), nullptr, m_pView->m_nCurFrame, nullptr, nullptr, -1, -1, nullptr);
}

LRESULT CReplaceFrameViewer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == FRB_VM_PLAIN) {
        // The message carries the opposite sense: nonzero asks for the paint layer, so it clears
        // m_bPlain.
        m_bPlain = !wParam;
        // The shown picture was made with the old setting, so it is dropped before the repaint.
        m_display.fnSetDIB(nullptr);
        m_display.Invalidate();
        return 0;
    }
    return CBaseFrameViewer::WindowProc(message, wParam, lParam);
}

// ---- insert and replace -------------------------------------------------------

CInsertFramesDlg::CInsertFramesDlg(CWnd* pParent) : CFrbDialog(370, pParent) {}
CInsertFramesDlg::CInsertFramesDlg(UINT nTemplate, CWnd* pParent) : CFrbDialog(nTemplate, pParent) {}

void CInsertFramesDlg::fnEnableBase(BOOL bEnable) {
    FrbEnableItems(m_hWnd, kBaseControls, 4, bEnable);
}

BOOL CInsertFramesDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    // Held during the setup, so that messages caused by filling the controls are not taken as the
    // user's.
    m_bEcho = 1;
    ::CheckRadioButton(m_hWnd, kBefore, kAfter, m_nPosition ? kAfter : kBefore);
    CFrbDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    const int kind = doc && doc->m_pBase && (doc->m_nBaseKind == 1 || doc->m_nBaseKind == 2) ? doc->m_nBaseKind : -999;
    const CBaseVideo* source = kind != -999 ? doc->m_pBase : nullptr;
    // A video's length comes from its info block or, without one, from the document's count. An
    // image has one frame, and no source gives -999.
    m_nSourceFrames = kind == 1   ? (source->m_pInfo ? int(source->m_pInfo->dwFrames) : doc->m_nBaseCount)
                      : kind == 2 ? 1
                                  : -999;
    CFrameLayer* layer = nullptr;
    if (!doc || !doc->fnGetFrameLayer(m_nCurrent, &layer) || !layer) {
        // No frame to start from: nothing the dialog could do.
        c32SetDLLErrInfo(nullptr, 3200, 2, kModule, 1, 1);
        return fnFailInit();
    }
    const double rate = doc->m_fRate;
    // Turns the -999 of a missing source into 1, so the viewer and the time code still get a valid
    // range.
    const int frames = std::max(1, m_nSourceFrames);
    RECT place{};
    if (FrbItemClientRect(m_hWnd, kViewer, &place))
        ::DestroyWindow(::GetDlgItem(m_hWnd, kViewer));
    CBaseFrameViewer* viewer = GetViewer();
    if (!viewer->fnCreate(this, kViewer, place, 1, frames, m_pView)) {
        // An error already recorded by the viewer is kept in preference to the general one.
        if (!c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 1, 2);
        return fnFailInit();
    }
    const int g = layer->m_nBaseIndex;
    // The current frame has no base frame, so the dialog starts on blank. The base choice stays
    // available if the document has a source.
    if (g == FRB_NO_BASE) {
        m_bBlank = 1;
        viewer->SendMessage(FRB_VM_SETFRAME, 1, 0);
        viewer->SendMessage(FRB_VM_ENABLE, 0, 0);
        ::SetDlgItemTextA(m_hWnd, 1890, FrbString(26027).c_str());
        ::ShowWindow(::GetDlgItem(m_hWnd, 1891), SW_HIDE);
        ::CheckRadioButton(m_hWnd, kBlank, kBase, kBlank);
        if (!source)
            ::EnableWindow(::GetDlgItem(m_hWnd, kBase), FALSE);
        // Set up even though blank is chosen, because the user may switch to the base and OnOK
        // closes and reads this time code in both cases.
        m_tcBase.fnOnInitDialog(this, 1834, 3, 1982, 1886, 4, 0, rate, 0, frames - 1);
        fnEnableBase(FALSE);
    } else {
        m_bBlank = 0;
        // The stored base index counts from 0 and the viewer from 1: index 4 is shown as frame 5,
        // while the time code below takes 4 as it is.
        viewer->SendMessage(FRB_VM_SETFRAME, static_cast<WPARAM>(g + 1), 0);
        viewer->SendMessage(FRB_VM_ENABLE, frames > 1 ? 1 : 0, 1);
        ::SetDlgItemTextA(m_hWnd, 1891, FrbFrameTimeCode(g + 1, rate).c_str());
        ::CheckRadioButton(m_hWnd, kBlank, kBase, kBase);
        m_tcBase.fnOnInitDialog(this, 1834, 3, 1982, 1886, 4, g, rate, 0, frames - 1);
        fnEnableBase(frames > 1);
    }
    // This time code holds a number of frames, not an index, so it starts at 1 and is not shifted.
    // The upper bound is kept from falling below 1.
    m_tcCount.fnOnInitDialog(this, 1831, 3, 1981, 1881, 5, m_nCount, rate, 1, std::max(1, m_nMax));
    m_bEcho = 0;
    // Set only now, as the handlers use time codes that must be set up first.
    m_bInitialized = 1;
    zlSetEditFocus(m_hWnd, 1833);
    return FALSE;
}

BOOL CInsertFramesDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_bInitialized) {
        if (code == BN_CLICKED && (id == kBefore || id == kAfter)) {
            m_nPosition = id == kAfter;
        } else if (code == BN_CLICKED && id == kBlank) {
            m_bBlank = 1;
            fnEnableBase(FALSE);
            GetViewer()->SendMessage(FRB_VM_ENABLE, 0, 0);
        } else if (code == BN_CLICKED && id == kBase) {
            m_bBlank = 0;
            // With a single base frame there is nothing to choose, so the controls and the viewer
            // stay disabled although the base is selected.
            const BOOL several = m_tcBase.m_lLower < m_tcBase.m_lUpper;
            fnEnableBase(several);
            GetViewer()->SendMessage(FRB_VM_ENABLE, static_cast<WPARAM>(several), 1);
        }
        m_tcCount.fnOnCommand(wParam, lParam);
        m_tcBase.fnOnCommand(wParam, lParam);
        // Only a change in the base frame's fields moves the viewer, and not one that the viewer
        // or the time code itself caused.
        if (code == EN_CHANGE && id >= 1834 && id <= 1836 && !m_bEcho && !m_tcBase.fnIsShowing()) {
            const long index = m_tcBase.fnGetIndex();
            if (index >= 0) {
                // Moving the viewer can bring a position notice back; OnNotify ignores it while
                // this is set.
                m_bEcho = 1;
                GetViewer()->SendMessage(FRB_VM_SETFRAME, static_cast<WPARAM>(index + 1), 0);
                m_bEcho = 0;
            }
        }
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

BOOL CInsertFramesDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const auto* notice = reinterpret_cast<const FRBVIEWNOTIFY*>(lParam);
    if (notice && notice->hdr.idFrom == kViewer && notice->hdr.code == 3) {
        // The other direction: the viewer's position is written to the time code, and the flag
        // keeps OnCommand from sending it back.
        if (!m_bEcho && m_bInitialized) {
            m_bEcho = 1;
            m_tcBase.fnSetIndex(notice->nFrame - 1, m_tcBase.fnGetRate(), 1);
            m_bEcho = 0;
        }
        return TRUE;
    }
    if (m_bInitialized) {
        m_tcCount.fnOnNotify(wParam, lParam);
        m_tcBase.fnOnNotify(wParam, lParam);
    }
    return CFrbDialog::OnNotify(wParam, lParam, pResult);
}

LRESULT CInsertFramesDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL && m_bInitialized) {
        const HWND bar = reinterpret_cast<HWND>(lParam);
        if (m_tcCount.fnOnVScroll(LOWORD(wParam), HIWORD(wParam), bar) ||
            m_tcBase.fnOnVScroll(LOWORD(wParam), HIWORD(wParam), bar))
            return 0;
    }
    return CFrbDialog::WindowProc(message, wParam, lParam);
}

void CInsertFramesDlg::OnOK() {
    // Both time codes must accept their values, even when blank frames are chosen.
    if (!m_tcCount.fnOnClose(1) || !m_tcBase.fnOnClose(1))
        return;
    m_nCount = static_cast<int>(m_tcCount.fnGetIndex());
    // The index becomes a 1-based frame, so 4 gives 5; the count above is taken unchanged.
    m_nBaseFrame = static_cast<int>(m_tcBase.fnGetIndex()) + 1;
    CFrbDialog::OnOK();
}

CReplaceFramesDlg::CReplaceFramesDlg(CWnd* pParent) : CInsertFramesDlg(369, pParent) {}

void CReplaceFramesDlg::fnShowPlain() {
    ::SetDlgItemTextA(m_hWnd, 1922, FrbString(m_bPlain ? 24041 : 24042).c_str());
    ::CheckDlgButton(m_hWnd, kPlain, m_bPlain ? BST_CHECKED : BST_UNCHECKED);
}

BOOL CReplaceFramesDlg::OnInitDialog() {
    const BOOL result = CInsertFramesDlg::OnInitDialog();
    // The inherited setup can fail and end the dialog. It sets m_bInitialized near its end, so the
    // rest runs only after a complete setup.
    if (m_hWnd && ::IsWindow(m_hWnd) && m_bInitialized) {
        // The viewer has its own flag, which must match the check box before the first click.
        m_replaceViewer.m_bPlain = m_bPlain;
        fnShowPlain();
    }
    return result;
}

BOOL CReplaceFramesDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (m_bInitialized && LOWORD(wParam) == kPlain && HIWORD(wParam) == BN_CLICKED) {
        m_bPlain = !m_bPlain;
        fnShowPlain();
        // Sent inverted, as the viewer expects: ticking the box makes m_bPlain 1 and sends 0,
        // which the viewer turns back into 1.
        m_replaceViewer.SendMessage(FRB_VM_PLAIN, static_cast<WPARAM>(!m_bPlain), 0);
        // The click ends here and does not reach the insert dialog's handler.
        return TRUE;
    }
    return CInsertFramesDlg::OnCommand(wParam, lParam);
}

// ---- duplicate ----------------------------------------------------------------

CDuplicateFrameDlg::CDuplicateFrameDlg(CWnd* pParent) : CFrbDialog(371, pParent) {}

BOOL CDuplicateFrameDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    // A number of copies from 1 to m_nMax, held without the shift used for frame indices.
    m_tcCount.fnOnInitDialog(this, 1831, 3, 1981, 1881, 5, m_nCount, m_dRate, 1, m_nMax);
    m_bInitialized = 1;
    zlSetEditFocus(m_hWnd, 1833);
    return FALSE;
}

BOOL CDuplicateFrameDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Edit messages can arrive while the dialog is being built, before the time code is set up.
    if (m_bInitialized)
        m_tcCount.fnOnCommand(wParam, lParam);
    return CFrbDialog::OnCommand(wParam, lParam);
}

LRESULT CDuplicateFrameDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL && m_bInitialized &&
        m_tcCount.fnOnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)))
        return 0;
    return CFrbDialog::WindowProc(message, wParam, lParam);
}

void CDuplicateFrameDlg::OnOK() {
    if (!m_tcCount.fnOnClose(1))
        return;
    const int count = static_cast<int>(m_tcCount.fnGetIndex());
    if (count < 1 || count > m_nMax)
        return; // the time code's own bounds; no message
    // m_nCount changes only once the value is accepted, so a refused one leaves it as it was.
    m_nCount = count;
    CFrbDialog::OnOK();
}

// ---- delete -------------------------------------------------------------------

CDeleteFramesDlg::CDeleteFramesDlg(CWnd* pParent) : CFrameRangeViewDlg(pParent) {
    m_strTitle = FrbString(26020);
    fnSetHelpId(373);
}

BOOL CDeleteFramesDlg::OnInitDialog() {
    const BOOL result = CFrameRangeViewDlg::OnInitDialog();
    // Sent after the inherited setup, which creates the viewer; without a viewer window the call
    // does nothing.
    fnViewer(FRB_VM_SETFRAME, m_nIn);
    return result;
}

BOOL CDeleteFramesDlg::fnCheckRange() {
    // One frame left at either end is enough. In a document of frames 1 to 50, deleting 1 to 49
    // passes because 49 is below 50, while 1 to 50 is refused.
    if (m_nIn > m_nFirst || m_nOut < m_nLast)
        return TRUE;
    zlShowMessageText(m_hWnd, MB_OK | MB_ICONEXCLAMATION, FrbString(28951).c_str());
    return FALSE;
}

// ---- play range ---------------------------------------------------------------

CPlayRangeDlg::CPlayRangeDlg(CWnd* pParent) : CFrameRangeViewDlg(pParent) {
    m_strTitle = FrbString(26021);
    fnSetHelpId(374);
}

BOOL CPlayRangeDlg::OnInitDialog() {
    const BOOL result = CFrameRangeViewDlg::OnInitDialog();
    // Starts the viewer at the caller's current frame, which need not be the start of the range.
    fnViewer(FRB_VM_SETFRAME, m_nCurrent);
    return result;
}
