#pragma once
// The playback engine of a document: plays a range of frames in a frame
// view, from preview files rendered once and kept (a map tells for every
// frame which preview file holds it and whether that rendering is stale),
// composed frame by frame, or straight from the base video; and plays the
// area around the current frame in a loop.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gdi/DrawDib.h"
#include "platform/suite/z32video/VioRecords.h"

class CFrbDoc;
class CFrbView;

// One preview file and the frames it holds (frame k at position k - first).
struct FrbPlaySegment {
    int32_t nId = 0; // preview file index, 0 empty
    int32_t nFirst = 0;
    int32_t nLast = 0;
    int32_t nStaleFirst = 0x07FFFFFF; // none
    int32_t nStaleLast = 0;           // none
};
static_assert(sizeof(FrbPlaySegment) == 20, "a segment record is 20 bytes");

// The first 76 bytes of the kept state.
struct FrbPlayStateHeader {
    char szMagic[4];     // "ZFOX"
    uint16_t wStreams;   // of the whole-range preview
    uint16_t wWidth;
    uint16_t wHeight;
    uint16_t wBits;
    uint32_t dwCodec;
    uint32_t dwRate; // x 1000
    uint8_t reserved20[24];
    uint32_t dwRunCodec; // of the per-run previews
    uint16_t wRunBits;
    uint8_t reserved50[26];
};
static_assert(sizeof(FrbPlayStateHeader) == 76, "the state header is 76 bytes");

// Reads a kept state of nSize bytes: the header and every record that can
// be right (a whole-range record that cannot is emptied). FALSE, with the
// outputs untouched, for a block of the wrong size or without its magic.
bool FrbParsePlayState(const BYTE* pBlock, int nSize, FrbPlayStateHeader& header,
                       std::vector<FrbPlaySegment>& segments);

constexpr int32_t FRB_STALE_BIT = int32_t(0x80000000u);
constexpr int32_t FRB_NO_STALE_FIRST = 0x07FFFFFF;
// Per-run previews kept at most before all are dropped.
constexpr int FRB_MAX_SEGMENTS = 64;

class CPlayPreview {
public:
    explicit CPlayPreview(CFrbDoc* pDoc);
    ~CPlayPreview();
    CPlayPreview(const CPlayPreview&) = delete;
    CPlayPreview& operator=(const CPlayPreview&) = delete;

    // ---- the frame map and its segments
    int fnReset();
    int fnBuildFrameMap(int nStart, int nEnd);
    int fnMarkStale(int nFirst, int nCount);
    // Kinds 1 and 2 (inserted, duplicated) shift up; others shift down.
    int fnOnFramesMoved(int nKind, int nAt, int nCount);
    int fnOnFramesRemoved(int nNewCount, int nAt, int nCount);
    int fnValidateSegments(int nProject, int nFirst, int nLast);
    int fnIsWorthRerender(const FrbPlaySegment& seg, int nFirst, int nLast) const;
    int fnAddSegment(int nId, int nFirst, int nLast);
    void fnComputeStaleRanges();
    // The map entry of a document frame (0 outside the map).
    int32_t fnEntry(int nFrame) const;

    // ---- rendering
    int fnRenderRange(int nFirst, int nLast, int bWholeFile);

    // ---- playing
    int fnPlayComposed(CFrbView* pView, int nFirst, int nLast, int bFromStart);
    int fnPlayPreviewFiles(CFrbView* pView, int nFirst, int nLast, int bFromStart);
    int fnPlayBaseVideo(CFrbView* pView, int nFirst, int nLast, int bFromStart, int nBaseFirst);
    int fnPlayArea(CFrbView* pView);
    void fnEndAreaPlay();
    void fnStop(int bReturnToStart);
    // The area rectangle in view coordinates, clipped to the view's image.
    RECT fnGetAreaRect(CFrbView* pView) const;

    // ---- the state kept in the work file
    // Mode 0: the state to save into a new buffer (malloc; *pnSize bytes,
    // *pnCount segments). Mode 1: nStoredRecords (the header's record
    // count) sizes the segment list and an empty buffer of the size the
    // work file must fill; FALSE when the count cannot be right.
    int fnSaveState(BYTE** ppOut, int* pnSize, int* pnCount, int nMode, int nStoredRecords = 0);
    // Mode 1: takes a filled buffer of nSize bytes (freed here); a block of
    // the wrong size or without its magic leaves an empty list.
    int fnLoadState(BYTE* pBuffer, int nMode, int nSize = -1);

    CFrbDoc* m_pDoc;
    std::vector<int32_t> m_map;
    int m_nMapFirst = 0;
    int m_nSegments = 0;
    FrbPlayStateHeader m_header{};
    std::vector<FrbPlaySegment> m_segs; // count + 1 records, record 0 the whole range
    int m_bPlaying = 0;
    int m_bAreaPlaying = 0;
    int m_bStop = 1;
    int m_nFirst = 0, m_nLast = 0, m_nStartFrame = 0, m_nCurrent = 0;
    int m_bFromStart = 0;
    int m_bRangeValid = 0;
    int m_nRangeFirst = 0, m_nRangeLast = 0;
    CFrbView* m_pView = nullptr;
    RECT m_rcArea{};
    // What the last range play read: 0 composed frames, 1 preview files,
    // 2 the base video.
    int m_nPlayKind = -1;

    // Tests: told each frame shown (document frame) and the tick it was
    // shown at.
    static std::function<void(int nFrame, DWORD dwTick)>& fnShownHook();

private:
    int fnOpenDisplay();
    void fnCloseDisplay();
    // Empties the queue: 1 when the play must end (Esc or a stop).
    int fnPumpMessages(bool bArea);
    void fnWaitDue(DWORD& dwDue, DWORD dwPeriod);
    void fnDrawBits(const BITMAPINFOHEADER* pHeader, const void* pBits, const RECT& dst, const RECT* pSrc);
    int fnComposeFrame(int nFrame, const RECT* pRect);
    void fnAfterFrame(int nFrame);
    void fnClearMapRange(int nFrom, int nTo, int nId);
    // Marks the entries nFrom..nTo that name the file nId stale.
    void fnMarkSegmentStale(int nFrom, int nTo, int nId);
    void fnDropSegment(int i);
    int fnCheckWholeFile(int nProject);
    // Renders first..last into a new preview file; its index in *pnId.
    int fnRenderFile(int nProject, int nFirst, int nLast, DWORD dwStreams, int nFlags, int* pnId);
    int fnPlayLoop(CFrbView* pView, int nFirst, int nLast, int bFromStart, int nKind, VIOFILEINFO* pBase,
                   int nBaseFirst);

    int m_nLastMatched = 1;
    HDRAWDIB m_hDraw = nullptr;
    BITMAPINFOHEADER m_frameHeader{};
    std::vector<BYTE> m_frameBits;
    int m_nFrameBytes = 0;
    std::vector<BYTE> m_composite;
    VIOFILEINFO* m_pReader = nullptr;
    int m_nOpenId = 0;
};

// The program-wide options of playback rendering (the video library's save
// record, its defaults filled on first use).
VIOSAVEINFO& FrbPlayOptions();

// The program-wide play loop flag (33309).
int& FrbPlayLoop();

// A codec that cannot encode a frame size: its code and the two rules.
struct FrbCodecSizeRule {
    DWORD dwCodec;
    int nMultipleOf; // both sides divisible by it, 0 no rule
    int nMaxWidth;   // 0 no limit
    int nMaxHeight;
};
// The table of size rules (tests read it).
const std::vector<FrbCodecSizeRule>& FrbCodecSizeRules();
// TRUE when the codec can encode w x h.
BOOL FrbCodecFits(DWORD dwCodec, int nWidth, int nHeight);
// The frame period of a play in milliseconds for a rate in thousandths.
DWORD FrbPlayPeriod(int nRateThousandths);
// Frames per second of an area play at a rate and speed (1, 2 or other).
int FrbAreaPlayRate(double dRate, int nSpeed);
