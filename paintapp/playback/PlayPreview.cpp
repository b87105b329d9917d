/*
 * Plays a document's frames in a view, either composed on the fly, read from rendered preview
 * files, or read from the base video, and keeps the preview files in step with edits. A frame map
 * holds, for each document frame, the id of the preview file that shows it, 0 if there is none,
 * and a stale bit once the frame has changed. Segments record which frames a file was rendered
 * for; slot 0 is the whole-range file, and numbered segments start at 1. Edits mark or shift both
 * structures, fnRenderRange renders only the runs the map lacks, and the play loops then pump
 * messages, wait, draw and advance until stopped. The save options and save state are shared by
 * the whole program, so rendering changes what later users of them see.
 */
#include "paintapp/playback/PlayPreview.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/proxycache/Pfm.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/SaveVideo.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tools/FrbView.h"
#include "platform/gdi/DrawDib.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Threads.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfccomm/TimeCode.h"
#include "platform/user/DueSources.h"
#include "platform/user/User.h"

namespace {

constexpr int kModule = 14016;
constexpr int kPreviewKB = 600;

// Returns 0 so that a caller can record the error and fail in one statement.
int Fail(int code, int function, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, kModule, function, place);
    return 0;
}

// The first character goes in the lowest byte, so "iv41" becomes 0x31347669.
DWORD Fourcc(const char* s) {
    return DWORD(BYTE(s[0])) | DWORD(BYTE(s[1])) << 8 | DWORD(BYTE(s[2])) << 16 | DWORD(BYTE(s[3])) << 24;
}

// A null or empty path counts as a missing file.
bool FileThere(const char* path) {
    return path && *path && ::GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

// Does nothing when there is no main frame. The view travels in lParam so that receivers can tell
// which one is meant.
void Broadcast(UINT msg, WPARAM wParam, CFrbView* view) {
    if (CMainFrame* main = FrbMainFrame())
        main->fnBroadcast(msg, wParam, reinterpret_cast<LPARAM>(view), FALSE);
}

} // namespace

// ---- program-wide options and rules -------------------------------------------------

VIOSAVEINFO& FrbPlayOptions() {
    static VIOSAVEINFO s_info{};
    static bool s_made = false;
    if (!s_made) {
        s_info.dwSize = sizeof s_info;
        s_info.dwFormat = DWORD(std::max(0, zVideoGetFormatIndex(0, VIO_ID_AVI)));
        // s_made is set only on success, so a failed query is tried again at the next call.
        if (zVideoGetSaveFileInfo(&s_info) > 0)
            s_made = true;
        s_info.dwStreams = 1;
    }
    return s_info;
}

// After the codec come the divisor for both sides, the greatest width and the greatest height; 0
// switches a limit off.
const std::vector<FrbCodecSizeRule>& FrbCodecSizeRules() {
    static const std::vector<FrbCodecSizeRule> rules = {
        {Fourcc("iv41"), 4, 0, 0},
        {Fourcc("iv32"), 0, 680, 480},
    };
    return rules;
}

// A codec without a rule fits at any size. Under iv41 a 322 by 240 frame is refused, since 322
// leaves 2 when divided by 4; under iv32 a width of 680 passes and 681 does not.
BOOL FrbCodecFits(DWORD dwCodec, int nWidth, int nHeight) {
    for (const FrbCodecSizeRule& r : FrbCodecSizeRules()) {
        if (r.dwCodec != dwCodec)
            continue;
        if (r.nMultipleOf && (nWidth % r.nMultipleOf || nHeight % r.nMultipleOf))
            return FALSE;
        if ((r.nMaxWidth && nWidth > r.nMaxWidth) || (r.nMaxHeight && nHeight > r.nMaxHeight))
            return FALSE;
    }
    return TRUE;
}

// Gives whole milliseconds per frame, rounded down: 29970 gives 33. A rate of zero or less gives
// one frame a second.
DWORD FrbPlayPeriod(int nRateThousandths) {
    return nRateThousandths > 0 ? DWORD(1000000 / nRateThousandths) : 1000;
}

// At 29.97, speed 1 gives 29, speed 2 gives 9, and any other speed computes 0 and is raised to 1.
// That lower bound also keeps fnPlayArea from dividing by zero.
int FrbAreaPlayRate(double dRate, int nSpeed) {
    int fps = 0;
    if (nSpeed == 1)
        fps = int(dRate);
    else if (nSpeed == 2)
        fps = std::min(15, int(float(dRate) * 0.33333334f));
    else
        fps = std::min(5, int(float(dRate) * 0.033333335f));
    return std::max(1, fps);
}

// fnPlayLoop reads this after each last frame, so a change takes effect during play; fnPlayArea
// reads it once at its start.
int& FrbPlayLoop() {
    static int s_loop = 0;
    return s_loop;
}

// When set, the function is called after a frame is drawn, with the frame number and the tick
// count.
std::function<void(int, DWORD)>& CPlayPreview::fnShownHook() {
    static std::function<void(int, DWORD)> hook;
    return hook;
}

// ---- the map and its segments -----------------------------------------------------

CPlayPreview::CPlayPreview(CFrbDoc* pDoc) : m_pDoc(pDoc) {
    m_segs.resize(1);
}

CPlayPreview::~CPlayPreview() {
    fnCloseDisplay();
    if (m_pReader) {
        zVideoReadVideoEnd(m_pReader, nullptr);
        zVideoFreeFileInfo(m_pReader);
        delete m_pReader;
    }
}

// Rows are padded to a multiple of 4 bytes, so a width of 5 takes 16 bytes instead of 15. The map
// is then rebuilt from the segments.
int CPlayPreview::fnReset() {
    const int w = m_pDoc->m_nWidth, h = m_pDoc->m_nHeight;
    m_nFrameBytes = ((w * 24 / 8 + 3) & ~3) * h;
    return fnBuildFrameMap(m_pDoc->m_nFirst, m_pDoc->m_nLast);
}

// A frame outside the map reads as 0, the same as one never rendered. Fresh entries are positive;
// the stale bit lies outside the 0x7FFFFFFF id mask.
int32_t CPlayPreview::fnEntry(int nFrame) const {
    const long i = long(nFrame) - m_nMapFirst;
    return i >= 0 && i < long(m_map.size()) ? m_map[size_t(i)] : 0;
}

// Clears the map and lays the numbered segments over it, leaving out their stale spans. A segment
// of 1 to 10 that is stale from 4 to 6 fills 1 to 3 and 7 to 10; the gap stays 0 and will be
// rendered again. Where segments overlap, the later one wins.
int CPlayPreview::fnBuildFrameMap(int nStart, int nEnd) {
    m_nMapFirst = m_pDoc->m_nFirst;
    const int size = std::max(0, m_pDoc->m_nLast - m_pDoc->m_nFirst + 1);
    m_map.assign(size_t(size), 0);
    if (m_segs.empty())
        m_segs.resize(1);
    // Clips to the map, so segment ends outside the document are harmless here.
    auto set = [&](int from, int to, int id) {
        for (int f = std::max(from, m_nMapFirst); f <= to && f - m_nMapFirst < size; ++f)
            m_map[size_t(f - m_nMapFirst)] = id;
    };
    (void)nStart;
    for (int i = 1; i <= m_nSegments; ++i) {
        const FrbPlaySegment& s = m_segs[size_t(i)];
        if (!s.nId)
            continue;
        const int from = std::max(nStart, s.nFirst);
        // A nStaleLast of 0 means that nothing in the segment is stale.
        if (s.nStaleLast == 0) {
            set(from, std::min(s.nLast, nEnd), s.nId);
        } else {
            set(from, std::min(s.nStaleFirst - 1, nEnd), s.nId);
            set(std::max(nStart, s.nStaleLast + 1), std::min(s.nLast, nEnd), s.nId);
        }
    }
    return 1;
}

int CPlayPreview::fnMarkStale(int nFirst, int nCount) {
    if (nCount <= 0)
        return 1;
    const int last = nFirst + nCount - 1;
    FrbPlaySegment& whole = m_segs[0];
    if (whole.nId && ((nFirst >= whole.nFirst && nFirst <= whole.nLast) ||
                      (last >= whole.nFirst && last <= whole.nLast))) {
        // The span only grows, and it is clipped to the record: marking 5 to 8 after 2 to 3 leaves
        // 2 to 8 stale.
        whole.nStaleFirst = std::min(whole.nStaleFirst, std::max(nFirst, whole.nFirst));
        whole.nStaleLast = std::max(whole.nStaleLast, std::min(whole.nLast, last));
    }
    // Numbered segments are marked only in the map; fnComputeStaleRanges turns these bits into
    // ranges before a save. Entries of 0 are left alone, as they have no file to go stale.
    for (int f = nFirst; f <= last; ++f) {
        const long i = long(f) - m_nMapFirst;
        if (i >= 0 && i < long(m_map.size()) && (m_map[size_t(i)] & 0x7FFFFFFF))
            m_map[size_t(i)] |= FRB_STALE_BIT;
    }
    // Without this, fnRenderRange would take its shortcut and skip the changed frames.
    m_bRangeValid = 0;
    return 1;
}

// Touches only entries that carry this id, fresh or already stale, so frames since taken over by
// another file keep their state.
void CPlayPreview::fnMarkSegmentStale(int nFrom, int nTo, int nId) {
    for (int f = nFrom; f <= nTo; ++f) {
        const long i = long(f) - m_nMapFirst;
        if (i >= 0 && i < long(m_map.size()) && (m_map[size_t(i)] & 0x7FFFFFFF) == nId)
            m_map[size_t(i)] |= FRB_STALE_BIT;
    }
}

// Expects the document's range to be updated already. Kinds 1 and 2 insert n frames at nAt; other
// kinds are handled as a removal.
int CPlayPreview::fnOnFramesMoved(int nKind, int nAt, int n) {
    if (nKind != 1 && nKind != 2)
        return fnOnFramesRemoved(m_pDoc->m_nLast - m_pDoc->m_nFirst + 1, nAt, n);
    const int first = m_pDoc->m_nFirst, last = m_pDoc->m_nLast;
    // The last frame before the insertion. Adding 3 frames to a document of 1 to 10 gives last 13
    // and oldLast 10.
    const int oldLast = last - n;
    if (m_segs[0].nId) {
        m_segs[0].nStaleFirst = first;
        m_segs[0].nStaleLast = last;
    }
    m_bRangeValid = 0;
    m_nMapFirst = first;
    m_map.resize(size_t(std::max(0, last - first + 1)), 0);
    // Marks are set while the map still has its old positions, hence the clipping to oldLast; the
    // shift further down then carries them along.
    auto mark = [this](int from, int to, int id) { fnMarkSegmentStale(from, to, id); };
    for (int i = 1; i <= m_nSegments; ++i) {
        FrbPlaySegment& s = m_segs[size_t(i)];
        if (nAt < s.nFirst) {
            s.nFirst += n;
            s.nLast += n;
            if (s.nStaleLast != 0) {
                s.nStaleFirst += n;
                s.nStaleLast += n;
            }
        } else if (s.nFirst < nAt && nAt <= s.nLast) {
            // An insertion inside a segment makes everything from nAt to its end stale, since the
            // file's later frames no longer match their numbers. With 3 to 8 and nAt 5, frames 5
            // to 8 become stale.
            s.nStaleFirst = std::min(s.nStaleFirst, nAt);
            s.nStaleLast = s.nLast;
            mark(nAt, std::min(s.nLast, oldLast), s.nId);
        } else if (nAt == s.nFirst) {
            // An insertion exactly at the first frame moves the segment up and makes all of it
            // stale.
            s.nFirst += n;
            s.nLast += n;
            s.nStaleFirst = s.nFirst;
            s.nStaleLast = s.nLast;
            mark(nAt, std::min(s.nLast, oldLast), s.nId);
        }
    }
    // Entries from the new last down to at + n take the entry n below.
    for (int f = last; f >= nAt + n; --f) {
        // Going from the top down reads each source entry before it is overwritten.
        const long to = long(f) - m_nMapFirst, from = to - n;
        if (to >= 0 && to < long(m_map.size()) && from >= 0)
            m_map[size_t(to)] = m_map[size_t(from)];
    }
    // The inserted frames have no file yet.
    for (int f = nAt; f < nAt + n; ++f) {
        const long i = long(f) - m_nMapFirst;
        if (i >= 0 && i < long(m_map.size()))
            m_map[size_t(i)] = 0;
    }
    return 1;
}

// Closes the gap in the map first, then corrects the segments. Removing 2 frames at 4 from a
// document of 1 to 10 passes a new count of 8, so entries 4 to 8 take those of 6 to 10.
int CPlayPreview::fnOnFramesRemoved(int nNewCount, int nAt, int n) {
    m_bRangeValid = 0;
    const int newLast = m_nMapFirst + nNewCount - 1;
    for (int f = nAt; f <= newLast; ++f) {
        const long to = long(f) - m_nMapFirst, from = to + n;
        if (to >= 0 && from < long(m_map.size()))
            m_map[size_t(to)] = m_map[size_t(from)];
    }
    m_map.resize(size_t(std::max(0, nNewCount)), 0);
    // Unlike an insertion, the marks go in after the shift, so they use the new frame numbers.
    auto mark = [this](int from, int to, int id) { fnMarkSegmentStale(from, to, id); };
    for (int i = 1; i <= m_nSegments; ++i) {
        FrbPlaySegment& s = m_segs[size_t(i)];
        // The cut lies wholly before the segment, so its frames only change number and stay fresh.
        if (nAt + n - 1 < s.nFirst) {
            s.nFirst -= n;
            s.nLast -= n;
            if (s.nStaleLast != 0) {
                s.nStaleFirst -= n;
                s.nStaleLast -= n;
            }
        } else if (nAt <= s.nLast) {
            if (s.nFirst < nAt) {
                // The cut starts inside the segment: the part before nAt is still good, the rest
                // is stale.
                s.nStaleFirst = std::min(s.nStaleFirst, nAt);
                s.nStaleLast = s.nLast;
                mark(nAt, std::min(s.nLast, newLast), s.nId);
            } else {
                // Its frames after the removed ones moved down to `at`,
                // before its first frame: all of them are stale.
                s.nStaleFirst = s.nFirst;
                s.nStaleLast = s.nLast;
                mark(nAt, newLast, s.nId);
            }
        }
    }
    return 1;
}

// Decides whether to drop a segment lying wholly inside the request so that it is rendered again
// in one piece. That happens when its unusable frames exceed 70 percent of the request, or when
// fewer than 6 requested frames lie outside them. For a segment and a request of 1 to 20, 14
// unusable frames keep it and 15 drop it.
int CPlayPreview::fnIsWorthRerender(const FrbPlaySegment& seg, int nFirst, int nLast) const {
    if (!(nFirst <= seg.nFirst && seg.nLast <= nLast))
        return 0;
    int j = 0;
    for (int f = seg.nFirst; f <= seg.nLast; ++f) {
        const int32_t e = fnEntry(f);
        if (e == 0 || (e & FRB_STALE_BIT))
            ++j;
    }
    const int n = nLast - nFirst + 1;
    return (7 * n < 10 * j) || (n < j + 6 && j > 0) ? 1 : 0;
}

int CPlayPreview::fnAddSegment(int nId, int nFirst, int nLast) {
    try {
        // Room for slot 0, the present segments and the new one.
        m_segs.resize(size_t(m_nSegments) + 2);
    } catch (const std::bad_alloc&) {
        m_segs.clear();
        m_nSegments = 0;
        return Fail(1001, 5, 2);
    }
    ++m_nSegments;
    // The new segment starts with no stale span: a nStaleLast of 0 marks that, and
    // FRB_NO_STALE_FIRST is what later std::min calls start from.
    m_segs[size_t(m_nSegments)] = FrbPlaySegment{nId, nFirst, nLast, FRB_NO_STALE_FIRST, 0};
    return 1;
}

// Clears fresh and stale entries of this id and leaves those of other files.
void CPlayPreview::fnClearMapRange(int nFrom, int nTo, int nId) {
    for (int f = std::max(nFrom, m_pDoc->m_nFirst); f <= std::min(nTo, m_pDoc->m_nLast); ++f) {
        const long i = long(f) - m_nMapFirst;
        if (i >= 0 && i < long(m_map.size()) && (m_map[size_t(i)] & 0x7FFFFFFF) == nId)
            m_map[size_t(i)] = 0;
    }
}

void CPlayPreview::fnDropSegment(int i) {
    FrbPlaySegment& s = m_segs[size_t(i)];
    m_bRangeValid = 0;
    fnClearMapRange(s.nFirst, s.nLast, s.nId);
    // The slot is blanked, not erased, so the indices used by the loop in fnValidateSegments stay
    // valid; it is squeezed out afterwards.
    s = FrbPlaySegment{};
}

// Brings the segment list in line with the files that really exist, before fnRenderRange relies on
// the map. It returns 0 only when the project cannot be queried; losing segments still counts as
// success, because their frames are simply rendered again.
int CPlayPreview::fnValidateSegments(int nProject, int nFirst, int nLast) {
    int files = 0;
    if (!pfmQueryPrvFile(nProject, &files)) {
        m_bRangeValid = 0;
        return 0;
    }
    const VIOSAVEINFO& o = FrbPlayOptions();
    // Forgets the numbered segments and the map but keeps slot 0. The files are released only if
    // asked, as there are none to release when the project reports zero.
    auto clearAll = [&](bool free) {
        if (free)
            for (int i = 1; i <= m_nSegments; ++i)
                if (m_segs[size_t(i)].nId)
                    pfmFreePrvFile(nProject, m_segs[size_t(i)].nId, 1);
        std::fill(m_map.begin(), m_map.end(), 0);
        m_segs.resize(1);
        m_nSegments = 0;
        m_bRangeValid = 0;
    };
    if (files == 0) {
        clearAll(false);
        return 1;
    }
    // Files made with another codec or bit depth cannot be reused, and a full list is started
    // afresh.
    if (m_nSegments >= FRB_MAX_SEGMENTS || m_header.wRunBits != o.wBitCount || m_header.dwRunCodec != o.dwCompression) {
        clearAll(true);
        return 1;
    }
    const int before = m_nSegments;
    int dropped = 0;
    for (int i = 1; i <= m_nSegments; ++i) {
        FrbPlaySegment& s = m_segs[size_t(i)];
        if (!s.nId)
            continue;
        char path[MAX_PATH] = {};
        if (!pfmLockPrvFile(nProject, s.nId, path)) {
            pfmFreePrvFile(nProject, s.nId, 1);
            fnDropSegment(i);
            ++dropped;
            continue;
        }
        // The lock was needed only to learn the path.
        pfmUnlockPrvFile(nProject, s.nId);
        if (!FileThere(path)) {
            if (*path)
                pfmFreePrvFile(nProject, s.nId, 0);
            fnDropSegment(i);
            ++dropped;
            continue;
        }
        // Worked out anew for each segment, because fnDropSegment clears m_bRangeValid and so ends
        // the cover for the segments after it.
        const bool covered = m_bRangeValid && m_nRangeFirst <= nFirst && nLast <= m_nRangeLast;
        if (!covered && fnIsWorthRerender(s, nFirst, nLast)) {
            pfmFreePrvFile(nProject, s.nId, 1);
            fnDropSegment(i);
            ++dropped;
        }
    }
    if (dropped) {
        // Closes the gaps left by dropped segments while keeping slot 0 in place and the others in
        // order.
        std::vector<FrbPlaySegment> kept{m_segs[0]};
        for (int i = 1; i <= before; ++i)
            if (m_segs[size_t(i)].nId)
                kept.push_back(m_segs[size_t(i)]);
        m_segs = std::move(kept);
        m_nSegments = int(m_segs.size()) - 1;
    }
    return 1;
}

// Rebuilds the segments' stale ranges from the map's stale bits. One segment has one span, so
// stale frames 4 and 9 give 4 to 9 even if those between are fresh.
void CPlayPreview::fnComputeStaleRanges() {
    if (m_nLastMatched > m_nSegments)
        m_nLastMatched = m_nSegments;
    if (m_nLastMatched < 1)
        m_nLastMatched = 1;
    for (int f = m_pDoc->m_nFirst; f <= m_pDoc->m_nLast; ++f) {
        const int32_t e = fnEntry(f);
        if (!(e & FRB_STALE_BIT))
            continue;
        const int id = e & 0x7FFFFFFF;
        if (m_nSegments < 1)
            return;
        // Neighbouring frames tend to share a file, so the last match is tried before the full
        // search.
        int at = m_nLastMatched;
        if (m_segs[size_t(at)].nId != id) {
            at = 0;
            for (int i = 1; i <= m_nSegments; ++i)
                if (m_segs[size_t(i)].nId == id) {
                    at = i;
                    break;
                }
            if (!at)
                continue;
        }
        m_nLastMatched = at;
        FrbPlaySegment& s = m_segs[size_t(at)];
        s.nStaleFirst = std::min(s.nStaleFirst, f);
        s.nStaleLast = std::max(s.nStaleLast, f);
    }
}

// ---- the kept state ---------------------------------------------------------------

int CPlayPreview::fnSaveState(BYTE** ppOut, int* pnSize, int* pnCount, int nMode, int nStoredRecords) {
    if (nMode == 0) {
        if (m_nSegments > 0)
            fnComputeStaleRanges();
        std::memcpy(m_header.szMagic, "ZFOX", 4);
        // A record takes 20 bytes, and 96 covers the header and slot 0, so two segments need 136
        // bytes. The size and the two copies below must change together.
        const int size = m_nSegments * 20 + 96;
        BYTE* out = static_cast<BYTE*>(std::malloc(size_t(size)));
        if (!out)
            return Fail(1001, 6, 1);
        std::memcpy(out, &m_header, sizeof m_header);
        std::memcpy(out + sizeof m_header, m_segs.data(), size_t(m_nSegments + 1) * sizeof(FrbPlaySegment));
        *ppOut = out;
        *pnSize = size;
        *pnCount = m_nSegments;
        return 1;
    }
    // Before loading: a stored record count of at least one (the
    // whole-range record) sizes the block the work file fills.
    if (nStoredRecords < 1 || nStoredRecords > 65535)
        return 0;
    // nStoredRecords includes slot 0, while the count handed back does not: 4 stored records
    // report 3 segments.
    const int size = int(sizeof(FrbPlayStateHeader)) + 20 * nStoredRecords;
    BYTE* out = static_cast<BYTE*>(std::calloc(1, size_t(size)));
    if (!out)
        return Fail(1001, 6, 2);
    *ppOut = out;
    *pnSize = size;
    *pnCount = nStoredRecords - 1;
    return 1;
}

// Takes over pBuffer and frees it whether or not the parse succeeds. The map is not rebuilt here,
// so the caller must call fnReset afterwards.
int CPlayPreview::fnLoadState(BYTE* pBuffer, int nMode, int nSize) {
    (void)nMode;
    m_bRangeValid = 0;
    if (!FrbParsePlayState(pBuffer, nSize, m_header, m_segs)) {
        // Data that does not parse leaves a blank header and an empty slot 0, as in a new engine.
        m_header = FrbPlayStateHeader{};
        m_segs.assign(1, FrbPlaySegment{});
    }
    m_nSegments = int(m_segs.size()) - 1;
    std::free(pBuffer);
    return 1;
}

// ---- rendering --------------------------------------------------------------------

int CPlayPreview::fnCheckWholeFile(int nProject) {
    int files = 0;
    if (!pfmQueryPrvFile(nProject, &files) || files == 0)
        return 0;
    char path[MAX_PATH] = {};
    if (!pfmLockPrvFile(nProject, m_segs[0].nId, path)) {
        pfmFreePrvFile(nProject, m_segs[0].nId, 1);
        return 0;
    }
    pfmUnlockPrvFile(nProject, m_segs[0].nId);
    if (!FileThere(path)) {
        pfmFreePrvFile(nProject, m_segs[0].nId, 0);
        return 0;
    }
    return 1;
}

// Renders one run of frames into a newly allocated preview file. On failure the file is unlocked
// and released, and pnId stays untouched.
int CPlayPreview::fnRenderFile(int nProject, int nFirst, int nLast, DWORD dwStreams, int nFlags, int* pnId) {
    VIOSAVEINFO& o = FrbPlayOptions();
    int id = 0;
    if (!pfmAllocPrvFile(nProject, kPreviewKB, &id, "AVI"))
        return 0;
    // The lock writes the file's path straight into the shared options, where the save looks for
    // its target.
    if (!pfmLockPrvFile(nProject, id, o.szFileName)) {
        pfmFreePrvFile(nProject, id, 0);
        return 0;
    }
    VideoSaveSource source;
    m_pDoc->fnFillSaveInfo(source, o, 2);
    // Set after the fill so that the caller's streams are the ones used.
    o.dwStreams = dwStreams;
    SaveVideoState& state = FrbSaveVideoState();
    state.bWhole = 0;
    state.nRangeFirst = nFirst;
    state.nRangeLast = nLast;
    const int ok = m_pDoc->fnSaveAsVideo(source, o, nFlags);
    pfmUnlockPrvFile(nProject, id);
    if (!ok) {
        pfmFreePrvFile(nProject, id, 0);
        return 0;
    }
    *pnId = id;
    return 1;
}

// A whole-file request yields a single file in slot 0, reused only when range, streams, rate,
// size, bit depth and codec all match. Any other request keeps the usable segments and renders
// just the gaps between them.
int CPlayPreview::fnRenderRange(int nFirst, int nLast, int bWholeFile) {
    const int project = m_pDoc->m_nPreviewProject;
    VIOSAVEINFO& o = FrbPlayOptions();
    if (bWholeFile) {
        FrbPlaySegment& w = m_segs[0];
        if (w.nId && fnCheckWholeFile(project) && w.nFirst == nFirst && w.nLast == nLast && w.nStaleLast == 0 &&
            m_header.wStreams == WORD(o.dwStreams) && m_header.dwRate == o.dwRate && m_header.wWidth == o.wWidth &&
            m_header.wHeight == o.wHeight && m_header.wBits == o.wBitCount && m_header.dwCodec == o.dwCompression)
            return 1;
        if (w.nId)
            pfmFreePrvFile(project, w.nId, 1);
        // Blanked before rendering, so that a failed render does not leave the id of a released
        // file behind.
        w = FrbPlaySegment{};
        int id = 0;
        if (!fnRenderFile(project, nFirst, nLast, o.dwStreams, 2, &id))
            return 0;
        w = FrbPlaySegment{id, nFirst, nLast, FRB_NO_STALE_FIRST, 0};
        m_header.wStreams = WORD(o.dwStreams);
        m_header.dwRate = o.dwRate;
        m_header.wWidth = o.wWidth;
        m_header.wHeight = o.wHeight;
        m_header.wBits = o.wBitCount;
        m_header.dwCodec = o.dwCompression;
        return 1;
    }
    // Has to come before the map is read, since dropping a segment clears its entries.
    if (!fnValidateSegments(project, nFirst, nLast))
        return 0;
    if (m_bRangeValid && m_nRangeFirst <= nFirst && nLast <= m_nRangeLast)
        return 1;
    for (int i = nFirst; i <= nLast;) {
        const int32_t e = fnEntry(i);
        // Only a positive entry is usable; both 0 and a stale entry need rendering.
        if (e > 0) {
            ++i;
            continue;
        }
        // Extends the run up to the next usable frame. If frames 1, 2 and 5 of a request for 1 to
        // 5 are fresh, one file is rendered for 3 to 4.
        int runLast = i;
        while (runLast < nLast) {
            const int32_t next = fnEntry(runLast + 1);
            if (next > 0)
                break;
            ++runLast;
        }
        int id = 0;
        if (!fnRenderFile(project, i, runLast, 1, 0, &id))
            return 0;
        if (!fnAddSegment(id, i, runLast)) {
            pfmFreePrvFile(project, id, 0);
            return 0;
        }
        // Points these frames at the new file. An older segment may still span them, but the map
        // decides which file is shown.
        for (int f = i; f <= runLast; ++f) {
            const long k = long(f) - m_nMapFirst;
            if (k >= 0 && k < long(m_map.size()))
                m_map[size_t(k)] = id;
        }
        i = runLast + 1;
    }
    // Recorded only after every gap has been rendered; a later request inside this range can then
    // return at once.
    m_bRangeValid = 1;
    m_nRangeFirst = nFirst;
    m_nRangeLast = nLast;
    m_header.dwRunCodec = o.dwCompression;
    m_header.wRunBits = o.wBitCount;
    return 1;
}

// ---- the display ------------------------------------------------------------------

int CPlayPreview::fnOpenDisplay() {
    if (!m_hDraw)
        m_hDraw = DrawDibOpen();
    if (!m_hDraw)
        return 0;
    try {
        m_frameBits.assign(size_t(std::max(0, m_nFrameBytes)), 0);
    } catch (const std::bad_alloc&) {
        fnCloseDisplay();
        return Fail(1001, 4, 2);
    }
    return 1;
}

void CPlayPreview::fnCloseDisplay() {
    if (m_hDraw)
        DrawDibClose(m_hDraw);
    m_hDraw = nullptr;
    // Swapping with an empty vector gives the memory back, which clear() need not do. A second
    // call finds a null handle and empty buffers.
    std::vector<BYTE>().swap(m_frameBits);
    std::vector<BYTE>().swap(m_composite);
}

// Keeps the window responsive during a blocking play loop. Returns 1 when play has to end, with
// the stop already carried out for Escape and for quit.
int CPlayPreview::fnPumpMessages(bool bArea) {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if ((msg.message == WM_KEYDOWN || msg.message == WM_CHAR) && msg.wParam == VK_ESCAPE) {
            if (bArea)
                fnEndAreaPlay();
            else
                fnStop(0);
            return 1;
        }
        // Posted again because the message was taken off the queue here, and the program's main
        // loop still has to see it.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(int(msg.wParam));
            if (bArea)
                fnEndAreaPlay();
            else
                fnStop(0);
            return 1;
        }
        CWinApp* app = AfxGetApp();
        if (!app || !app->PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        // A dispatched handler may have called a stop method, so the flag is tested after each
        // message.
        if (m_bStop)
            return 1;
    }
    return m_bStop ? 1 : 0;
}

// Keeps an even pace without trying to catch up. With a period of 33 and a due time of 1033,
// arriving at 1020 sleeps 13 ms and sets 1066; arriving at 1050 draws at once and sets 1083. A due
// time of 0, as at the start of play, likewise draws at once.
void CPlayPreview::fnWaitDue(DWORD& dwDue, DWORD dwPeriod) {
    const DWORD now = ::GetTickCount();
    if (now > dwDue || now < 2067)
        dwDue = now;
    if (dwDue > now)
        kn::TickSleep(dwDue - now);
    dwDue += dwPeriod;
}

void CPlayPreview::fnDrawBits(const BITMAPINFOHEADER* h, const void* bits, const RECT& dst, const RECT* pSrc) {
    if (!m_pView || !m_pView->m_hWnd || !h)
        return;
    HDC dc = ::GetDC(m_pView->m_hWnd);
    if (!dc)
        return;
    const int sx = pSrc ? int(pSrc->left) : 0, sy = pSrc ? int(pSrc->top) : 0;
    const int sw = pSrc ? int(pSrc->right - pSrc->left) : int(h->biWidth);
    // Bitmap heights are negative when rows run from the top down, hence the absolute value.
    const int sh = pSrc ? int(pSrc->bottom - pSrc->top) : std::abs(int(h->biHeight));
    DrawDibDraw(m_hDraw, dc, int(dst.left), int(dst.top), int(dst.right - dst.left), int(dst.bottom - dst.top), h,
                bits, sx, sy, sw, sh, 0);
    ::ReleaseDC(m_pView->m_hWnd, dc);
}

// Composes the given part of a frame, or all of it when pRect is null, and converts it to a 24-bit
// bitmap in m_frameBits and m_frameHeader. An empty rectangle returns 0.
int CPlayPreview::fnComposeFrame(int nFrame, const RECT* pRect) {
    const RECT whole{0, 0, m_pDoc->m_nWidth, m_pDoc->m_nHeight};
    const RECT r = pRect ? *pRect : whole;
    const int w = int(r.right - r.left), h = int(r.bottom - r.top);
    if (w <= 0 || h <= 0)
        return 0;
    // With no buffer the call only reports the size needed; the second call below fills the
    // pixels.
    const int need = m_pDoc->fnGetFrameImage(nFrame, &r, TRUE, nullptr);
    const int stride = (w * 3 + 3) & ~3;
    try {
        if (int(m_composite.size()) != need)
            m_composite.assign(size_t(std::max(need, w * h * 3)), 0);
        if (int(m_frameBits.size()) < stride * h)
            m_frameBits.assign(size_t(stride) * size_t(h), 0);
    } catch (const std::bad_alloc&) {
        return Fail(1001, 4, 1);
    }
    if (!m_pDoc->fnGetFrameImage(nFrame, &r, TRUE, m_composite.data()))
        return 0;
    // The composite has tightly packed rows from the top down with red first, while the bitmap
    // wants padded rows from the bottom up with blue first. For a height of 3, row 0 goes to
    // bitmap row 2; at width 5, 15 bytes go into a 16-byte row.
    for (int y = 0; y < h; ++y) {
        const BYTE* in = m_composite.data() + size_t(y) * size_t(w) * 3;
        BYTE* out = m_frameBits.data() + size_t(h - 1 - y) * size_t(stride);
        for (int x = 0; x < w; ++x) {
            out[x * 3] = in[x * 3 + 2];
            out[x * 3 + 1] = in[x * 3 + 1];
            out[x * 3 + 2] = in[x * 3];
        }
    }
    m_frameHeader = BITMAPINFOHEADER{};
    m_frameHeader.biSize = sizeof m_frameHeader;
    m_frameHeader.biPlanes = 1;
    m_frameHeader.biBitCount = 24;
    m_frameHeader.biCompression = BI_RGB;
    m_frameHeader.biWidth = w;
    m_frameHeader.biHeight = h;
    return 1;
}

// ---- range plays --------------------------------------------------------------------

void CPlayPreview::fnAfterFrame(int nFrame) {
    // The navigator counts from 0, so the document's first frame is sent as position 0.
    if (CMainFrame* main = FrbMainFrame())
        if (main->m_wndNavigator.m_hWnd)
            main->m_wndNavigator.SendMessage(WM_FRB_PLAYPOS, 0, LPARAM(nFrame - m_pDoc->m_nFirst));
    if (fnShownHook())
        fnShownHook()(nFrame, ::GetTickCount());
    if (CFrameWnd* frame = m_pView ? m_pView->GetParentFrame() : nullptr) {
        char code[32] = {};
        // Time code also starts at 0, so frame 1 is shown as the zero time.
        zlTimeCodeGetString(LONG(nFrame - 1), double(m_pDoc->m_fRate), 2, code);
        const int factor = m_pView->m_zoom.nFactor;
        const std::string title =
            FrbFormat(m_pView->m_zoom.nMode == 2 ? 20081 : 20080, static_cast<const char*>(m_pDoc->GetTitle()), code,
                      factor, "");
        frame->SetWindowText(title.c_str());
    }
}

// Finds the pixels of a bitmap header. A 24-bit header whose biClrUsed is neither 0 nor 1 holds
// their address in that field; otherwise they follow the palette of 4-byte colours. An 8-bit
// header with biClrUsed 0 has 256 colours, so 1024 bytes of palette come first.
static const BYTE* DibBits(const BITMAPINFOHEADER* h) {
    if (h->biBitCount == 24 && h->biClrUsed != 0 && h->biClrUsed != 1)
        return reinterpret_cast<const BYTE*>(uintptr_t(h->biClrUsed));
    size_t colours = 0;
    if (h->biBitCount <= 8)
        colours = h->biClrUsed ? h->biClrUsed : (size_t(1) << h->biBitCount);
    return reinterpret_cast<const BYTE*>(h) + h->biSize + colours * 4;
}

// Runs a whole play and returns only when it ends. nKind 1 reads the rendered preview files, 2
// reads the video named by pBase, and other values compose each frame.
int CPlayPreview::fnPlayLoop(CFrbView* pView, int nFirst, int nLast, int bFromStart, int nKind, VIOFILEINFO* pBase,
                             int nBaseFirst) {
    if (nFirst > nLast)
        return 1;
    m_pView = pView;
    m_nFrameBytes = ((m_pDoc->m_nWidth * 3 + 3) & ~3) * m_pDoc->m_nHeight;
    if (!fnOpenDisplay())
        return 0;
    m_bFromStart = bFromStart;
    m_nPlayKind = nKind;
    m_nFirst = nFirst;
    m_nLast = nLast;
    // Kept so that fnStop can bring the view back here.
    m_nStartFrame = pView->m_nCurFrame;
    Broadcast(bFromStart ? WM_FRB_PLAYALT : WM_FRB_PLAY, 1, pView);
    m_bPlaying = 1;
    m_bStop = 0;
    pView->m_bPlaying = 1;
    // Play resumes at the view's frame unless that is the last one or lies before the range. For
    // 10 to 20, a view at 15 starts at 15 and a view at 20 starts again at 10; a view at 25 is
    // past the end and play stops at once.
    m_nCurrent = (bFromStart || pView->m_nCurFrame == nLast || pView->m_nCurFrame < nFirst) ? nFirst
                                                                                              : pView->m_nCurFrame;
    int result = 1;
    if (m_nCurrent > nLast) {
        fnStop(0);
        return 1;
    }
    // Rounds to thousandths first, so a float slightly under 29.97 still gives 29970 and a period
    // of 33 ms.
    const DWORD period = FrbPlayPeriod(int(double(m_pDoc->m_fRate) * 1000.0 + 0.5));
    DWORD due = 0;
    int segFirst = 0;
    VIOFILEINFO local{};
    m_nOpenId = 0;
    bool reading = false;
    if (nKind == 2) {
        if (!pBase) {
            fnStop(0);
            return 0;
        }
        local.dwSize = sizeof local;
        std::snprintf(local.szFileName, sizeof local.szFileName, "%s", pBase->szFileName);
        int flags = 1;
        if (!zVideoGetFileInfo(&local) || !zVideoReadVideoBegin(&local, &flags, nullptr, 0)) {
            zVideoFreeFileInfo(&local);
            fnStop(0);
            return 0;
        }
        reading = true;
    }
    // The flag makes this a no-op when no reader is open, so it can be called before every file
    // change and again at the end.
    auto endReader = [&] {
        if (reading) {
            zVideoReadVideoEnd(&local, nullptr);
            zVideoFreeFileInfo(&local);
            reading = false;
        }
    };
    while (!m_bStop) {
        if (fnPumpMessages(false))
            break;
        const int cur = m_nCurrent;
        const BITMAPINFOHEADER* header = nullptr;
        const void* bits = nullptr;
        RECT dst{}, src{};
        const RECT* pSrc = nullptr;
        pView->fnGetImageRect(&dst);
        if (nKind == 1) {
            // The stale bit is masked off, so a stale frame still plays from its old file.
            const int id = fnEntry(cur) & 0x7FFFFFFF;
            if (id != m_nOpenId) {
                // A preview file's frames count from 0 at its segment's first frame, so frame 13
                // of a segment starting at 11 is read at position 2.
                segFirst = 0;
                for (int i = 1; i <= m_nSegments; ++i)
                    if (m_segs[size_t(i)].nId == id)
                        segFirst = m_segs[size_t(i)].nFirst;
                if (m_segs[0].nId == id && m_segs[0].nFirst <= cur && cur <= m_segs[0].nLast)
                    segFirst = m_segs[0].nFirst;
                endReader();
                local = VIOFILEINFO{};
                local.dwSize = sizeof local;
                const int project = m_pDoc->m_nPreviewProject;
                int flags = 1;
                const bool locked = id && pfmLockPrvFile(project, id, local.szFileName);
                const bool ok = locked && zVideoGetFileInfo(&local) && zVideoReadVideoBegin(&local, &flags, nullptr, 0);
                // The lock is held only while the file is being opened.
                if (locked)
                    pfmUnlockPrvFile(project, id);
                if (!ok) {
                    zVideoFreeFileInfo(&local);
                    fnStop(0);
                    return 0;
                }
                reading = true;
                m_nOpenId = id;
            }
            fnWaitDue(due, period);
            BITMAPINFOHEADER* frame = nullptr;
            if (!zVideoReadVideo(&local, cur - segFirst, &frame, nullptr, nullptr) || !frame) {
                result = 0;
                break;
            }
            header = frame;
            bits = DibBits(frame);
        } else if (nKind == 2) {
            fnWaitDue(due, period);
            BITMAPINFOHEADER* frame = nullptr;
            if (!zVideoReadVideo(&local, cur + nBaseFirst - 1, &frame, nullptr, nullptr) || !frame) {
                result = 0;
                break;
            }
            header = frame;
            bits = DibBits(frame);
        } else {
            RECT client;
            pView->GetClientRect(&client);
            // Only the part of the frame visible in the view is composed, which spares work at
            // high zoom.
            pView->fnGetDrawRectsClipped(&client, &src, &dst);
            fnWaitDue(due, period);
            if (!fnComposeFrame(cur, &src)) {
                zlShowErrMessage(nullptr);
                result = 0;
                break;
            }
            header = &m_frameHeader;
            bits = m_frameBits.data();
            // The buffer already holds just the visible part, so all of it is drawn.
            pSrc = nullptr;
        }
        fnDrawBits(header, bits, dst, pSrc);
        fnAfterFrame(cur);
        // m_nCurrent now names the next frame, which is why fnStop subtracts 1 to find the one
        // last shown.
        m_nCurrent = cur + 1;
        if (m_nCurrent > nLast) {
            if (FrbPlayLoop())
                m_nCurrent = nFirst;
            else
                break;
        }
    }
    endReader();
    // Escape, quit or a handler may already have ended the play through fnStop.
    if (m_bPlaying)
        fnStop(0);
    return result;
}

int CPlayPreview::fnPlayComposed(CFrbView* pView, int nFirst, int nLast, int bFromStart) {
    // The pass must be closed on every outcome, so the result is held until FrbEndPass has run.
    FrbBeginPass();
    const int r = fnPlayLoop(pView, nFirst, nLast, bFromStart, 0, nullptr, 0);
    FrbEndPass();
    return r;
}

int CPlayPreview::fnPlayPreviewFiles(CFrbView* pView, int nFirst, int nLast, int bFromStart) {
    return fnPlayLoop(pView, nFirst, nLast, bFromStart, 1, nullptr, 0);
}

// Takes the video's name from the shared options, which must already be set. nBaseFirst maps
// document frames to video positions: with 1, document frame 1 is read at position 1.
int CPlayPreview::fnPlayBaseVideo(CFrbView* pView, int nFirst, int nLast, int bFromStart, int nBaseFirst) {
    VIOFILEINFO named{};
    std::snprintf(named.szFileName, sizeof named.szFileName, "%s", FrbPlayOptions().szFileName);
    return fnPlayLoop(pView, nFirst, nLast, bFromStart, 2, &named, nBaseFirst);
}

// When nothing is playing, this only raises the stop flag. Otherwise it tells the other windows,
// settles the view on a frame and releases the display.
void CPlayPreview::fnStop(int bReturnToStart) {
    if (!m_bPlaying) {
        m_bStop = 1;
        return;
    }
    // Cleared before the broadcast, so a handler that calls back in takes the early return above.
    m_bPlaying = 0;
    m_bStop = 1;
    CFrbView* view = m_pView;
    if (view)
        view->m_bPlaying = 0;
    Broadcast(m_bFromStart ? WM_FRB_PLAYALT : WM_FRB_PLAY, 0, view);
    if (view && view->m_hWnd) {
        if (FrbSettingsValues().bResetFrame || bReturnToStart) {
            view->fnGoToFrame(m_nStartFrame, FALSE);
        } else {
            // Stays on the last frame shown. In 10 to 20, stopping after 14 gives 14; stopping
            // before any frame was drawn gives 9, which is raised to 10.
            view->fnGoToFrame(std::max(m_nFirst, std::min(m_nCurrent - 1, m_nLast)), FALSE);
        }
        if (CFrameWnd* frame = view->GetParentFrame())
            frame->OnUpdateFrameTitle(TRUE);
    }
    fnCloseDisplay();
}

// ---- area play ------------------------------------------------------------------------

RECT CPlayPreview::fnGetAreaRect(CFrbView* pView) const {
    const CPlayAroundRange& a = m_pDoc->m_areaPlay;
    RECT r{0, 0, m_pDoc->m_nWidth, m_pDoc->m_nHeight};
    if (!a.m_nOption1)
        r = RECT{a.m_rcPlay[0], a.m_rcPlay[1], a.m_rcPlay[2], a.m_rcPlay[3]};
    if (pView->m_zoom.nMode == 2) {
        r.right += pView->m_zoom.nFactor - 1;
        r.bottom += pView->m_zoom.nFactor - 1;
    }
    const POINT tl = pView->fnImageToClient(POINT{r.left, r.top});
    const POINT br = pView->fnImageToClient(POINT{r.right, r.bottom});
    RECT v{tl.x, tl.y, br.x, br.y}, img, out{};
    pView->fnGetImageRect(&img);
    if (!::IntersectRect(&out, &v, &img))
        out = RECT{};
    return out;
}

// Plays the frames around the current one inside a rectangle of the view, without moving the
// view's current frame. With 5 frames before and after, frame 3 of a 1 to 10 document plays 1 to
// 8.
int CPlayPreview::fnPlayArea(CFrbView* pView) {
    CPlayAroundRange& a = m_pDoc->m_areaPlay;
    const int loop = FrbPlayLoop();
    const int first = std::max(m_pDoc->m_nFirst, pView->m_nCurFrame - a.m_nBefore);
    const int last = std::min(m_pDoc->m_nLast, pView->m_nCurFrame + a.m_nAfter);
    if (last < first)
        return 1;
    m_pView = pView;
    m_rcArea = fnGetAreaRect(pView);
    if (::IsRectEmpty(&m_rcArea))
        return 1;
    m_nFrameBytes = ((m_pDoc->m_nWidth * 3 + 3) & ~3) * m_pDoc->m_nHeight;
    if (!fnOpenDisplay())
        return 0;
    if (a.m_nOption2 && pView->m_hWnd) {
        if (HDC dc = ::GetDC(pView->m_hWnd)) {
            HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
            HGDIOBJ oldPen = ::SelectObject(dc, pen);
            // The empty brush leaves the picture inside the outline untouched. The outline sits
            // one pixel outside the area, which fnEndAreaPlay allows for when it repaints.
            HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
            ::Rectangle(dc, m_rcArea.left - 1, m_rcArea.top - 1, m_rcArea.right + 1, m_rcArea.bottom + 1);
            ::SelectObject(dc, oldBrush);
            ::SelectObject(dc, oldPen);
            ::DeleteObject(pen);
            ::ReleaseDC(pView->m_hWnd, dc);
        }
    }
    Broadcast(WM_FRB_RENDER, 1, pView);
    m_bAreaPlaying = 1;
    pView->m_bAreaPlaying = 1;
    m_bStop = 0;
    const int fps = FrbAreaPlayRate(double(m_pDoc->m_fRate), a.m_nMode);
    const DWORD period = DWORD(1000 / fps);
    DWORD due = 0;
    int frame = first, result = 1;
    while (!m_bStop) {
        if (fnPumpMessages(true))
            break;
        fnWaitDue(due, period);
        // The frame rectangle under the area and the view rectangle it
        // covers, whole pixels of the frame.
        POINT tl = pView->fnClientToImage(POINT{m_rcArea.left, m_rcArea.top});
        // The right and bottom edges are exclusive, so the last pixel inside is converted and 1 is
        // added back afterwards in frame pixels.
        POINT br = pView->fnClientToImage(POINT{m_rcArea.right - 1, m_rcArea.bottom - 1});
        RECT src{std::max<LONG>(0, tl.x), std::max<LONG>(0, tl.y), std::min<LONG>(m_pDoc->m_nWidth, br.x + 1),
                 std::min<LONG>(m_pDoc->m_nHeight, br.y + 1)};
        const POINT vtl = pView->fnImageToClient(POINT{src.left, src.top});
        const POINT vbr = pView->fnImageToClient(POINT{src.right, src.bottom});
        // Rounding out to whole frame pixels can make this larger than the area; the union below
        // widens the area so that the final repaint covers all that was drawn.
        const RECT dst{vtl.x, vtl.y, vbr.x, vbr.y};
        ::UnionRect(&m_rcArea, &m_rcArea, &dst);
        if (!fnComposeFrame(frame, &src)) {
            result = 0;
            break;
        }
        fnDrawBits(&m_frameHeader, m_frameBits.data(), dst, nullptr);
        if (fnShownHook())
            fnShownHook()(frame, ::GetTickCount());
        if (++frame > last) {
            if (!loop)
                break;
            frame = first;
        }
    }
    if (m_bAreaPlaying)
        fnEndAreaPlay();
    return result;
}

// Ends an area play once: later calls only raise the stop flag. The area is repainted with a
// 1-pixel margin to remove the outline and the last frame drawn.
void CPlayPreview::fnEndAreaPlay() {
    m_bStop = 1;
    if (!m_bAreaPlaying)
        return;
    m_bAreaPlaying = 0;
    CFrbView* view = m_pView;
    if (view)
        view->m_bAreaPlaying = 0;
    Broadcast(WM_FRB_RENDER, 0, view);
    if (view && view->m_hWnd) {
        RECT r = m_rcArea;
        ::InflateRect(&r, 1, 1);
        view->InvalidateRect(&r, FALSE);
    }
    fnCloseDisplay();
}
