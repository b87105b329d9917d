// The document's frame table edits (insert, duplicate, delete, crop), its
// cue points, its thumbnail cache and the notices that tell the bars and
// views about changed frames.

#include "paintapp/document/FrbDoc.h"

#include <algorithm>
#include <cstring>

#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/playback/PlayPreview.h"
#include "platform/kernel/Threads.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Timers.h"

namespace {

constexpr int kModule = 14024;
void SendToStrip(UINT msg, WPARAM wParam, LPARAM lParam, BOOL bPost);
int g_nNoticeDelay = 3000;
int g_bNoticeDeferred = 0;

// While a delayed notice waits, one timer wakes the idle handler when it is
// due (a wake-up posted at every idle would keep the program busy, and a
// test pump from ever becoming idle, for the whole delay).
UINT_PTR g_nWakeTimer = 0;

void CALLBACK WakeUp(HWND, UINT, UINT_PTR, DWORD) {
    ::KillTimer(nullptr, g_nWakeTimer);
    g_nWakeTimer = 0;
    SendToStrip(WM_FRB_FRAMES, 0, 0, TRUE);
}

void ArmWakeUp(DWORD ms) {
    if (!g_nWakeTimer)
        g_nWakeTimer = ::SetTimer(nullptr, 0, std::max<DWORD>(ms, USER_TIMER_MINIMUM), WakeUp);
}

// The wait cursor for a scope.
struct WaitCursorScope {
    explicit WaitCursorScope(CCmdTarget& t) : target(t) { target.BeginWaitCursor(); }
    ~WaitCursorScope() { target.EndWaitCursor(); }
    CCmdTarget& target;
};

// Every frame view of the document.
template <class F> void ForEachView(CFrbDoc& doc, F&& f) {
    POSITION pos = doc.GetFirstViewPosition();
    while (pos) {
        if (auto* view = dynamic_cast<CFrbView*>(doc.GetNextView(pos)))
            f(*view);
    }
}

bool CueLess(const FrbCue& a, const FrbCue& b) {
    return a.nFrame != b.nFrame ? a.nFrame < b.nFrame : std::strncmp(a.szName, b.szName, sizeof a.szName) < 0;
}

bool SameName(const FrbCue& c, const char* pszName) {
    return std::strncmp(c.szName, pszName ? pszName : "", sizeof c.szName) == 0;
}

void SendToStrip(UINT msg, WPARAM wParam, LPARAM lParam, BOOL bPost) {
    CMainFrame* main = FrbMainFrame();
    if (!main || !main->m_wndFrameStrip.GetSafeHwnd())
        return;
    if (bPost)
        main->m_wndFrameStrip.PostMessage(msg, wParam, lParam);
    else
        main->m_wndFrameStrip.SendMessage(msg, wParam, lParam);
}

void SendToNavigator(FrbFramesNotice& n) {
    CMainFrame* main = FrbMainFrame();
    if (main && main->m_wndNavigator.GetSafeHwnd())
        main->m_wndNavigator.SendMessage(WM_FRB_FRAMES, 0, reinterpret_cast<LPARAM>(&n));
}

} // namespace

int FrbNoticeDelayFor(int nSeconds) {
    return std::clamp(nSeconds, 0, 12) * 1000;
}

void FrbSetNoticeDelay(int nSeconds) {
    g_nNoticeDelay = FrbNoticeDelayFor(nSeconds);
}

// ---- layers and the frame table ------------------------------------------------

int CFrbDoc::fnGetFrameLayer(int nFrame, CFrameLayer** ppOut) const {
    if (!m_pFrames || nFrame < m_nFirst || nFrame > m_nLast)
        return 0;
    return m_pFrames->fnGetAt(nFrame, ppOut);
}

int CFrbDoc::fnSetFrameLayer(int nFrame, CFrameLayer* pLayer) {
    if (!m_pFrames || nFrame < m_nFirst || nFrame > m_nLast)
        return 0;
    return m_pFrames->fnSetAt(nFrame, pLayer);
}

int CFrbDoc::fnInsertFrames(int nAt, int nCount, std::vector<CFrameLayer*>* pLayers) {
    if (!m_pFrames || nCount <= 0 || !m_pFrames->fnInsertFrames(nAt, nCount, pLayers))
        return 0;
    fnShiftCues(nAt, nCount);
    fnInsertThumbs(nAt, nCount);
    m_nLast += nCount;
    m_nBaseCount += nCount;
    return 1;
}

int CFrbDoc::fnDuplicateFrame(int nFrame, int nCount) {
    if (!m_pFrames || nCount <= 0 || !m_pFrames->fnDuplicateFrame(nFrame, nCount))
        return 0;
    fnShiftCues(nFrame + 1, nCount);
    fnInsertThumbs(nFrame + 1, nCount);
    m_nLast += nCount;
    m_nBaseCount += nCount;
    return 1;
}

int CFrbDoc::fnDeleteFrames(int nAt, int nCount, std::vector<CFrameLayer*>* pKeep) {
    if (!m_pFrames || nCount <= 0 || nAt < m_nFirst || nAt + nCount - 1 > m_nLast)
        return 0;
    if (!m_pFrames->fnRemoveFrames(nAt, nCount, pKeep))
        return 0;
    fnRemoveCuesIn(nAt, nCount);
    fnShiftCues(nAt, -nCount);
    fnRemoveThumbs(nAt, nCount);
    m_nLast -= nCount;
    m_nBaseCount -= nCount;
    if (m_nPlayIn >= 0 || m_nPlayOut >= 0) {
        // The range loses the deleted frames and moves with the ones after
        // them; what is left ends at the new last frame at the latest.
        const int end = nAt + nCount;
        auto shift = [&](int f, int inside) { return f >= end ? f - nCount : f >= nAt ? inside : f; };
        m_nPlayIn = shift(m_nPlayIn, nAt);
        m_nPlayOut = std::min(shift(m_nPlayOut, nAt - 1), m_nLast);
        if (m_nPlayOut < m_nPlayIn || m_nPlayIn > m_nLast)
            m_nPlayIn = m_nPlayOut = -1;
        SendToStrip(WM_FRB_DOCVIEW, 1, reinterpret_cast<LPARAM>(FrbActiveView()), FALSE);
    }
    return 1;
}

int CFrbDoc::fnCropFrames(int nStart, int nEnd) {
    if (nStart == m_nFirst && nEnd == m_nLast)
        return 1;
    if (!m_pFrames || nStart > nEnd)
        return 0;
    // Transforms in progress end; the history no longer fits the frames.
    fnDropPaintLayers();
    WaitCursorScope wait(*this);
    m_undo.fnClear();
    ForEachView(*this, [](CFrbView& v) { v.m_nCurFrame = FRB_NO_FRAME; });
    const int oldFirst = m_nFirst, oldLast = m_nLast;
    const bool inside = oldFirst <= nStart && nEnd <= oldLast;
    int ok = m_pFrames->fnCrop(nStart, nEnd);
    fnCropThumbs(nStart, nEnd);
    if (m_nPlayIn >= 0 || m_nPlayOut >= 0) {
        m_nPlayIn = std::max(m_nPlayIn, nStart);
        m_nPlayOut = std::min(m_nPlayOut, nEnd);
        if (m_nPlayOut < m_nPlayIn)
            m_nPlayIn = m_nPlayOut = -1;
    }
    if (ok && !inside) {
        m_nFirst = nStart;
        m_nLast = nEnd;
        ok = fnReloadFrames(nStart, nEnd);
    }
    if (!ok) {
        m_nFirst = oldFirst;
        m_nLast = oldLast;
        const int w = m_pFrames->m_nWidth ? m_pFrames->m_nWidth : m_nWidth;
        const int h = m_pFrames->m_nHeight ? m_pFrames->m_nHeight : m_nHeight;
        m_pFrames->fnClear();
        m_pFrames->fnBuild(w, h, oldFirst, oldLast);
        fnInitThumbs(oldFirst, oldLast);
        ForEachView(*this, [&](CFrbView& v) { v.m_nCurFrame = oldFirst; });
        return 0;
    }
    m_nFirst = m_nSavedFirst = nStart;
    m_nLast = m_nSavedLast = nEnd;
    m_nPrevFrame = -1;
    ForEachView(*this, [&](CFrbView& v) {
        v.fnGoToFrame(m_nFirst, FALSE);
        v.Invalidate(FALSE);
    });
    if (CMainFrame* main = FrbMainFrame())
        main->fnBroadcast(WM_FRB_DOCVIEW, 1, reinterpret_cast<LPARAM>(FrbActiveView()), FALSE);
    return 1;
}

int CFrbDoc::fnMarkFrameChanged(int nFrame, int nBits) {
    CFrameLayer* layer = nullptr;
    if (!fnGetFrameLayer(nFrame, &layer) || !layer)
        return 0;
    layer->fnMarkChanged(nBits);
    return 1;
}

// ---- cue points -----------------------------------------------------------

FrbCue* CFrbDoc::fnAddCuePoint(int nFrame, const char* pszName) {
    FrbCue cue;
    cue.nFrame = nFrame;
    if (pszName)
        std::strncpy(cue.szName, pszName, sizeof cue.szName - 1);
    try {
        auto it = m_cues.insert(std::upper_bound(m_cues.begin(), m_cues.end(), cue, CueLess), cue);
        fnSetChangeFlags(64);
        return &*it;
    } catch (const std::bad_alloc&) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 10, 1);
        return nullptr;
    }
}

int CFrbDoc::fnRemoveCuePoint(int nFrame, const char* pszName) {
    const size_t before = m_cues.size();
    if (pszName) {
        auto it = std::find_if(m_cues.begin(), m_cues.end(),
                               [&](const FrbCue& c) { return c.nFrame == nFrame && SameName(c, pszName); });
        if (it != m_cues.end())
            m_cues.erase(it);
    } else {
        m_cues.erase(std::remove_if(m_cues.begin(), m_cues.end(), [&](const FrbCue& c) { return c.nFrame == nFrame; }),
                     m_cues.end());
    }
    if (m_cues.size() == before)
        return 0;
    fnSetChangeFlags(64);
    return 1;
}

int CFrbDoc::fnHasCuePoint(int nFrame, const char* pszName) const {
    return std::any_of(m_cues.begin(), m_cues.end(),
                       [&](const FrbCue& c) { return c.nFrame == nFrame && (!pszName || SameName(c, pszName)); });
}

FrbCue* CFrbDoc::fnFindCuePoint(int nFrame) {
    auto it = std::find_if(m_cues.begin(), m_cues.end(), [&](const FrbCue& c) { return c.nFrame == nFrame; });
    return it == m_cues.end() ? nullptr : &*it;
}

FrbCue* CFrbDoc::fnGetCuePointAt(int nIndex) {
    return nIndex >= 0 && size_t(nIndex) < m_cues.size() ? &m_cues[size_t(nIndex)] : nullptr;
}

void CFrbDoc::fnRemoveAllCuePoints() {
    m_cues.clear();
}

void CFrbDoc::fnShiftCues(int nFrom, int nDelta) {
    for (FrbCue& c : m_cues)
        if (c.nFrame >= nFrom)
            c.nFrame += nDelta;
}

void CFrbDoc::fnRemoveCuesIn(int nFrom, int nCount) {
    m_cues.erase(std::remove_if(m_cues.begin(), m_cues.end(),
                                [&](const FrbCue& c) { return c.nFrame >= nFrom && c.nFrame < nFrom + nCount; }),
                 m_cues.end());
}

// ---- thumbnails -----------------------------------------------------------

int CFrbDoc::fnSetThumbnailSize(int nMaxWidth, int nMaxHeight) {
    if (nMaxWidth < 1 || nMaxHeight < 1 || m_nWidth < 1 || m_nHeight < 1)
        return 1;
    auto ceilDiv = [](int a, int b) { return (a + b - 1) / b; };
    const int k = std::max(ceilDiv(m_nWidth, nMaxWidth), ceilDiv(m_nHeight, nMaxHeight));
    const int w = std::max(1, ceilDiv(m_nWidth, k)), h = std::max(1, ceilDiv(m_nHeight, k));
    m_nThumbStepX = ceilDiv(m_nWidth, w);
    m_nThumbStepY = ceilDiv(m_nHeight, h);
    if (w == m_nThumbWidth && h == m_nThumbHeight)
        return 1;
    for (std::vector<BYTE>& t : m_thumbs)
        std::vector<BYTE>().swap(t);
    m_nThumbWidth = w;
    m_nThumbHeight = h;
    m_thumbHeader = BITMAPINFOHEADER{};
    m_thumbHeader.biSize = 40;
    m_thumbHeader.biWidth = w;
    m_thumbHeader.biHeight = h;
    m_thumbHeader.biPlanes = 1;
    m_thumbHeader.biBitCount = 24;
    m_thumbHeader.biSizeImage = DWORD(((w * 3 + 3) & ~3) * h);
    return 1;
}

int CFrbDoc::fnGetThumbnail(int nFrame, const BYTE** ppBits) {
    const long i = long(nFrame) - m_nThumbBase;
    if (i < 0 || size_t(i) >= m_thumbs.size() || m_nThumbWidth < 1 || !ppBits)
        return 0;
    std::vector<BYTE>& t = m_thumbs[size_t(i)];
    if (t.empty()) {
        WaitCursorScope wait(*this);
        std::vector<BYTE> frame;
        try {
            t.resize(m_thumbHeader.biSizeImage);
            frame.resize(size_t(m_nWidth) * size_t(m_nHeight) * 3);
        } catch (const std::bad_alloc&) {
            std::vector<BYTE>().swap(t);
            return 0;
        }
        const int old = m_bThumbnail;
        m_bThumbnail = 1;
        const int ok = fnGetFrameImage(nFrame, nullptr, TRUE, frame.data());
        m_bThumbnail = old;
        if (!ok) {
            std::vector<BYTE>().swap(t);
            return 0;
        }
        const size_t stride = size_t((m_nThumbWidth * 3 + 3) & ~3);
        for (int r = 0; r < m_nThumbHeight; ++r) {
            const int sy = std::min(r * m_nThumbStepY, m_nHeight - 1);
            BYTE* out = &t[size_t(m_nThumbHeight - 1 - r) * stride];
            for (int c = 0; c < m_nThumbWidth; ++c) {
                const int sx = std::min(c * m_nThumbStepX, m_nWidth - 1);
                const BYTE* in = &frame[(size_t(sy) * size_t(m_nWidth) + size_t(sx)) * 3];
                out[c * 3] = in[2];
                out[c * 3 + 1] = in[1];
                out[c * 3 + 2] = in[0];
            }
        }
    }
    *ppBits = t.data();
    return 1;
}

void CFrbDoc::fnDropThumb(int nFrame) {
    const long i = long(nFrame) - m_nThumbBase;
    if (i >= 0 && size_t(i) < m_thumbs.size())
        std::vector<BYTE>().swap(m_thumbs[size_t(i)]);
}

void CFrbDoc::fnInitThumbs(int nStart, int nEnd) {
    m_thumbs.clear();
    m_thumbs.resize(size_t(std::max(0, nEnd - nStart + 1)));
    m_nThumbBase = nStart;
}

void CFrbDoc::fnFreeThumbs() {
    m_thumbs.clear();
    m_nThumbBase = 0;
}

void CFrbDoc::fnCropThumbs(int nStart, int nEnd) {
    std::vector<std::vector<BYTE>> kept(size_t(std::max(0, nEnd - nStart + 1)));
    for (int f = nStart; f <= nEnd; ++f) {
        const long i = long(f) - m_nThumbBase;
        if (i >= 0 && size_t(i) < m_thumbs.size())
            kept[size_t(f - nStart)].swap(m_thumbs[size_t(i)]);
    }
    m_thumbs.swap(kept);
    m_nThumbBase = nStart;
}

void CFrbDoc::fnInsertThumbs(int nAt, int nCount) {
    const long i = std::clamp(long(nAt) - m_nThumbBase, 0L, long(m_thumbs.size()));
    m_thumbs.insert(m_thumbs.begin() + i, size_t(std::max(0, nCount)), std::vector<BYTE>());
}

void CFrbDoc::fnRemoveThumbs(int nAt, int nCount) {
    const long from = std::clamp(long(nAt) - m_nThumbBase, 0L, long(m_thumbs.size()));
    const long to = std::clamp(long(nAt) + nCount - m_nThumbBase, from, long(m_thumbs.size()));
    m_thumbs.erase(m_thumbs.begin() + from, m_thumbs.begin() + to);
}

// ---- change notices -------------------------------------------------------

void CFrbDoc::fnFramesChanged(int nFrame, int nCount, int nFlags) {
    if (m_pPlay)
        m_pPlay->fnMarkStale(nFrame, nCount);
    if (!(nFlags & 0x100))
        SetModifiedFlag(TRUE);
    nFlags &= ~0x100;
    if (!nFlags)
        return;
    for (int i = 0; i < nCount; ++i)
        fnDropThumb(nFrame + i);
    FrbFramesNotice n{this, 1, nFrame, nCount};
    SendToNavigator(n);
    if (nFlags == 2) {
        m_dwNoticeTime = ::GetTickCount();
        if (!m_dwNoticeTime)
            m_dwNoticeTime = 1;
        m_nNoticeFrame = nFrame;
    } else {
        SendToStrip(WM_FRB_FRAMES, 0, reinterpret_cast<LPARAM>(&n), FALSE);
    }
}

void CFrbDoc::fnRangeChanged(int nKind, int nAt, int nCount) {
    SetModifiedFlag(TRUE);
    // Duplicates are told by the frame they copy; they stand after it.
    if (m_pPlay)
        m_pPlay->fnOnFramesMoved(nKind, nKind == 2 ? nAt + 1 : nAt, nCount);
    FrbFramesNotice n{this, nKind + 1, nAt, nCount};
    if (CMainFrame* main = FrbMainFrame())
        main->fnBroadcast(WM_FRB_FRAMES, 0, reinterpret_cast<LPARAM>(&n), FALSE);
}

void CFrbDoc::fnFlushFrameNotify(BOOL bForce) {
    if (!m_dwNoticeTime)
        return;
    if (!bForce) {
        if (g_bFrbPaintStroke) {
            g_bNoticeDeferred = 1;
            return;
        }
        const DWORD now = ::GetTickCount();
        if (g_bNoticeDeferred) {
            g_bNoticeDeferred = 0;
            SendToStrip(WM_FRB_FRAMES, 0, 0, TRUE);
            m_dwNoticeTime = now ? now : 1;
            return;
        }
        if (now > 2066 && now - m_dwNoticeTime < DWORD(g_nNoticeDelay)) {
            ArmWakeUp(DWORD(g_nNoticeDelay) - (now - m_dwNoticeTime));
            return;
        }
    }
    FrbFramesNotice n{this, 1, m_nNoticeFrame, 1};
    m_dwNoticeTime = 0;
    m_nNoticeFrame = 0;
    SendToStrip(WM_FRB_FRAMES, 0, reinterpret_cast<LPARAM>(&n), FALSE);
}

void CFrbDoc::OnIdle() {
    CDocument::OnIdle();
    fnFlushFrameNotify(FALSE);
}

int CFrbDoc::fnUpdateFrameViews(CView* pSender, int nFrame, LPARAM lHint, CObject* pHint) {
    ForEachView(*this, [&](CFrbView& v) {
        if (nFrame == -1 || (&v != pSender && v.m_nCurFrame == nFrame))
            v.fnUpdate(pSender, lHint, pHint);
    });
    return 0;
}
