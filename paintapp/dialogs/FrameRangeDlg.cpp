// The frame-range dialogs and the frame picker.

#include "paintapp/dialogs/FrameRangeDlg.h"

#include <algorithm>
#include <vector>

#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/SaveVideo.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zcimg/ZcImg.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfccomm/TimeCode.h"
#include "platform/user/User.h"

namespace {
// Keeps a pair of in and out frames in step between two time codes and a viewer, and turns a
// chosen document frame into a thumbnail. Frames count from 1 while the time codes hold frame - 1,
// so values shift by one at each crossing. An edit in a time code reaches OnCommand and goes on to
// the viewer; a mark set in the viewer reaches OnNotify and goes on to the time code. Either way
// m_nIn or m_nOut and the other time code's bound change together. OnOK reads both time codes once
// more and lets fnCheckRange refuse the range.
enum : int { kViewerId = 1901, kLength = 1892, kPosition = 1894, kSelectable = 1896 };
constexpr int kPickerModule = 14405;

// The placeholder's rectangle in the dialog's client coordinates; the
// placeholder itself goes, so that its id is the viewer's.
bool TakePlaceholder(HWND dialog, RECT* pRect) {
    // Without the placeholder there is no rectangle to build in, and nothing is destroyed.
    if (!FrbItemClientRect(dialog, kViewerId, pRect))
        return false;
    ::DestroyWindow(::GetDlgItem(dialog, kViewerId));
    return true;
}
} // namespace

CFrameRangeDlg::CFrameRangeDlg(CWnd* pParent) : CFrbDialog(321, pParent) {}

void CFrameRangeDlg::fnShowFrames(int nId, long lFrames) {
    char text[32] = {0};
    zlTimeCodeGetString(lFrames, m_dRate, 0, text);
    ::SetDlgItemTextA(m_hWnd, nId, text);
}

void CFrameRangeDlg::fnViewer(UINT message, int nFrame) {
    // The viewer comes from the derived class and may have no window yet; the message is then
    // dropped.
    if (CViewer6b* viewer = GetViewer(); viewer && viewer->m_hWnd)
        ::SendMessageA(viewer->m_hWnd, message, static_cast<WPARAM>(nFrame), 0);
}

BOOL CFrameRangeDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    if (!m_strTitle.empty())
        ::SetWindowTextA(m_hWnd, m_strTitle.c_str());
    if (GetViewer()) {
        RECT rc{};
        // The placeholder goes first: it supplies rc and frees the id. The viewer gets a first
        // frame and a count, so frames 11 to 20 are passed as 11 and 10.
        if (!TakePlaceholder(m_hWnd, &rc) || !CreateViewer(kViewerId, rc.left, rc.top, rc.right, rc.bottom,
                                                           m_nFirst, m_nLast - m_nFirst + 1)) {
            // The general error is recorded only when no error is reported yet, so a more exact
            // one from the viewer survives.
            if (!c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
                c32SetDLLErrInfo(nullptr, 1001, 2, kPickerModule, 1, 2);
            return fnFailInit();
        }
        fnViewer(FRB_VM_MARKIN, m_nIn);
        fnViewer(FRB_VM_MARKOUT, m_nOut);
    }
    // Each time code is bounded by the other's value. With frames 1 to 100 and a range of 10 to
    // 20, the in code holds 9 within 0 to 19 and the out code holds 19 within 9 to 99.
    m_tcIn.fnOnInitDialog(this, 1831, 3, 1981, 1881, 5, m_nIn - 1, m_dRate, m_nFirst - 1, m_nOut - 1);
    m_tcOut.fnOnInitDialog(this, 1834, 3, 1982, 1886, 5, m_nOut - 1, m_dRate, m_nIn - 1, m_nLast - 1);
    fnShowFrames(kLength, m_nOut - m_nIn + 1);
    fnShowFrames(kSelectable, m_nLast - m_nFirst + 1);
    m_bInitialized = 1;
    zlSetEditFocus(m_hWnd, 1833);
    // FALSE tells Windows that the focus has been set here; TRUE would move it to the default
    // control.
    return FALSE;
}

BOOL CFrameRangeDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (m_bInitialized && HIWORD(wParam) == EN_CHANGE) {
        // Both time codes handle the change before an index is read from them below.
        m_tcIn.fnOnCommand(wParam, lParam);
        m_tcOut.fnOnCommand(wParam, lParam);
        // Changes made while the time code is showing a value itself are not taken as input.
        if (id >= 1831 && id <= 1833 && !m_tcIn.fnIsShowing()) {
            const long index = m_tcIn.fnGetIndex();
            // A negative index is not taken over, and an unchanged one causes no message to the
            // viewer. Index 9 stands for frame 10.
            if (index >= 0 && index + 1 != m_nIn) {
                m_nIn = static_cast<int>(index + 1);
                // The out code's lower bound follows the new in frame, here as an index.
                m_tcOut.m_lLower = index;
                fnViewer(FRB_VM_MARKIN, m_nIn);
                fnShowFrames(kLength, m_nOut - m_nIn + 1);
            }
        } else if (id >= 1834 && id <= 1836 && !m_tcOut.fnIsShowing()) {
            const long index = m_tcOut.fnGetIndex();
            if (index >= 0 && index + 1 != m_nOut) {
                m_nOut = static_cast<int>(index + 1);
                m_tcIn.m_lUpper = index;
                fnViewer(FRB_VM_MARKOUT, m_nOut);
                fnShowFrames(kLength, m_nOut - m_nIn + 1);
            }
        }
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

LRESULT CFrameRangeDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL && m_bInitialized) {
        const auto bar = reinterpret_cast<HWND>(lParam);
        // The in code is offered the scroll first; the out code sees it only when the in code does
        // not take it.
        if (m_tcIn.fnOnVScroll(LOWORD(wParam), HIWORD(wParam), bar) ||
            m_tcOut.fnOnVScroll(LOWORD(wParam), HIWORD(wParam), bar))
            return 0;
    }
    return CFrbDialog::WindowProc(message, wParam, lParam);
}

BOOL CFrameRangeDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const auto* notice = reinterpret_cast<const FRBVIEWNOTIFY*>(lParam);
    if (static_cast<int>(wParam) != kViewerId || !notice)
        return CFrbDialog::OnNotify(wParam, lParam, pResult);
    const int frame = notice->nFrame;
    switch (notice->hdr.code) {
    case 1:
        // An equal frame is no change. This also ends the exchange if the viewer reports back a
        // mark it has just been sent.
        if (frame == m_nIn)
            break;
        if (frame > m_nOut) {
            fnViewer(FRB_VM_MARKIN, m_nIn); // refused: the viewer's mark goes back
            break;
        }
        m_nIn = frame;
        m_tcIn.fnSetIndex(frame - 1, m_dRate, 1);
        m_tcOut.m_lLower = m_nIn - 1;
        fnShowFrames(kLength, m_nOut - m_nIn + 1);
        break;
    case 2:
        // A mark out reported during the setup is dropped, so it cannot replace the out frame the
        // caller asked for.
        if (!m_bInitialized || frame == m_nOut)
            break;
        // With a range of 10 to 20, a mark out at 5 is refused and the viewer is set back to 20.
        if (frame < m_nIn) {
            fnViewer(FRB_VM_MARKOUT, m_nOut);
            break;
        }
        m_nOut = frame;
        m_tcOut.fnSetIndex(frame - 1, m_dRate, 1);
        m_tcIn.m_lUpper = m_nOut - 1;
        fnShowFrames(kLength, m_nOut - m_nIn + 1);
        break;
    case 3:
        // The position is shown as an offset, so frame 1 reads as time zero, while the length is
        // shown as a count of frames.
        fnShowFrames(kPosition, frame - 1);
        break;
    default:
        break;
    }
    *pResult = 0;
    return TRUE;
}

void CFrameRangeDlg::OnOK() {
    // A time code that does not accept its value keeps the dialog open; the out code is not asked
    // when the in code refuses.
    if (!m_tcIn.fnOnClose(1) || !m_tcOut.fnOnClose(1))
        return;
    m_nIn = static_cast<int>(m_tcIn.fnGetIndex() + 1);
    m_nOut = static_cast<int>(m_tcOut.fnGetIndex() + 1);
    if (!fnCheckRange())
        return;
    CFrbDialog::OnOK();
}

int CFrameRangeViewDlg::CreateViewer(UINT nId, int nLeft, int nTop, int nRight, int nBottom, int nFirst,
                                     int nCount) {
    return m_viewer.fnCreate(this, nId, RECT{nLeft, nTop, nRight, nBottom}, nFirst, nCount, m_pDoc);
}

int CVideoRangeDlg::CreateViewer(UINT nId, int nLeft, int nTop, int nRight, int nBottom, int nFirst,
                                 int nCount) {
    return m_viewer.fnCreate(this, nId, RECT{nLeft, nTop, nRight, nBottom}, nFirst, nCount, m_strPath);
}

BOOL CVideoRangeDlg::fnCheckRange() {
    const int maxFrames = FrbMaxFrames();
    // The range holds out - in + 1 frames, so a difference below the limit allows exactly the
    // limit. With a limit of 100, 1 to 100 passes (99) and 1 to 101 is refused (100).
    if (m_nOut - m_nIn < maxFrames)
        return TRUE;
    FrbShowMaxFramesMessage(m_hWnd, 24066, maxFrames, m_dRate);
    return FALSE;
}

CSaveRangeDlg::CSaveRangeDlg(CWnd* pParent) : CVideoRangeDlg(pParent) {
    fnSetHelpId(337);
}

BOOL CSaveRangeDlg::OnInitDialog() {
    // The labels first, as the time codes leave their captions alone.
    ::SetDlgItemTextA(m_hWnd, 1881, FrbString(26013).c_str());
    ::SetDlgItemTextA(m_hWnd, 1886, FrbString(26014).c_str());
    return CVideoRangeDlg::OnInitDialog();
}

// ---- the frame picker

SIZE FrbThumbnailSize(int nWidth, int nHeight) {
    int w = 0, h = 0;
    FrbVideoThumbSize(nWidth, nHeight, &w, &h);
    return SIZE{w, h};
}

HGLOBAL FrbMakeThumbnail(CFrbDoc& doc, int nFrame, CViewerPF* pPlayer) {
    const int w = doc.m_nWidth, h = doc.m_nHeight;
    const SIZE size = FrbThumbnailSize(w, h);
    if (size.cx <= 0)
        return nullptr;
    std::vector<BYTE> pixels;
    try {
        // Three bytes a pixel without row padding, multiplied as size_t so that a large frame does
        // not overflow int. A 720 x 480 frame takes 1,036,800 bytes.
        pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    } catch (const std::bad_alloc&) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kPickerModule, 1, 1);
        return nullptr;
    }
    if (nFrame >= doc.m_nFirst && nFrame <= doc.m_nLast) {
        if (!doc.fnGetFrameImage(nFrame, nullptr, TRUE, pixels.data()))
            return nullptr;
    } else {
        // Outside the document the player's video shows the frame.
        HGLOBAL dib = nullptr;
        // The number is shifted by the distance between m_nSavedLast and m_nLast: with 100 and 90,
        // frame 95 is fetched as 105. The block received belongs to this function.
        if (!pPlayer || !pPlayer->fnFetchFrame(nFrame + (doc.m_nSavedLast - doc.m_nLast), &dib) || !dib)
            return nullptr;
        // The result is kept until the block is unlocked and freed, so that a failed conversion
        // does not leak it.
        const int ok = imgCvtDIBToMem(::GlobalLock(dib), pixels.data(), w, h);
        ::GlobalUnlock(dib);
        ::GlobalFree(dib);
        if (!ok)
            return nullptr;
    }
    HGLOBAL thumbnail = FrbPackedPicture(pixels.data(), w, h, size.cx, size.cy);
    if (!thumbnail)
        c32SetDLLErrInfo(nullptr, 1001, 2, kPickerModule, 1, 1);
    return thumbnail;
}

CPlayVideoDlg::CPlayVideoDlg(CWnd* pParent) : CFrbDialog(329, pParent) {}

CPlayVideoDlg::~CPlayVideoDlg() = default;

BOOL CPlayVideoDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    RECT rc{};
    const int frames = m_pDoc ? m_pDoc->m_nLast - m_pDoc->m_nFirst + 1 : 0;
    // The document is tested first, so nothing is destroyed or created without one. The player is
    // given at least one frame even when the count comes out as zero.
    if (!m_pDoc || !TakePlaceholder(m_hWnd, &rc) ||
        !m_player.fnCreate(this, kViewerId, rc, 1, std::max(1, frames), m_pDoc)) {
        if (!c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            c32SetDLLErrInfo(nullptr, 1001, 2, kPickerModule, 1, 3);
        return fnFailInit();
    }
    m_bInitialized = 1;
    return TRUE;
}

BOOL CPlayVideoDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const auto* notice = reinterpret_cast<const FRBVIEWNOTIFY*>(lParam);
    if (static_cast<int>(wParam) == kViewerId && notice && notice->hdr.code == 3) {
        // Remembers where the player stands; OnOK makes the thumbnail from this frame.
        m_nCurrent = notice->nFrame;
        *pResult = 0;
        return TRUE;
    }
    return CFrbDialog::OnNotify(wParam, lParam, pResult);
}

void CPlayVideoDlg::OnOK() {
    HGLOBAL thumbnail = FrbMakeThumbnail(*m_pDoc, m_nCurrent, &m_player);
    // On failure the error is shown and the dialog stays open, with an earlier thumbnail
    // untouched.
    if (!thumbnail) {
        zlShowErrMessage(m_hWnd);
        return;
    }
    if (m_hThumbnail)
        ::GlobalFree(m_hThumbnail);
    m_hThumbnail = thumbnail;
    CFrbDialog::OnOK();
}
