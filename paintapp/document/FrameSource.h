#pragma once
// The base of a document: a video file, or one image shown on every frame,
// decoded on demand into 24-bit buffers with the last 16 frames cached.

#include <array>
#include <future>

#include "platform/mfc/CObject.h"
#include "platform/suite/z32video/VioRecords.h"
#include "platform/suite/zfcbuf/CBuf.h"

class CFrbDocFrames;

constexpr int FRB_CACHE_SLOTS = 16;
constexpr int FRB_FREE_SLOT = 0x7fffffff;

class CFrameSource : public CObject {
public:
    CFrameSource() = default;
    ~CFrameSource() override;
    CFrameSource(const CFrameSource&) = delete;
    CFrameSource& operator=(const CFrameSource&) = delete;

    // Opens the base: kind 1 a video file, 2 an image file; any other kind
    // opens nothing but the cache. 0 on failure (nothing kept).
    int fnOpen(const char* pszPath, int nKind, int nFirst, int nLast);
    // Base frame nFrame (0-based) as a 24-bit buffer owned by the cache,
    // valid until its slot is reused; with a null out pointer the frame is
    // only decoded and cached. 0 when it cannot be decoded.
    int fnGetFrame(int nFrame, CBuf** ppOut);
    // Widens the used range to cover nStart..nEnd; the range is also stored
    // in the document that owns the source.
    int fnSetRange(int nStart, int nEnd);
    int fnGetPath(char* pszOut) const;
    int fnClose();
    // Frames asked one after another (a save): while on, each video frame
    // decoded has the next one read on a helper thread meanwhile. Off waits
    // for a read under way.
    void fnSetReadAhead(BOOL bOn);

    int fnGetCurrentSlot() const { return m_nCurSlot; }
    int fnGetSlotFrame(int nSlot) const { return m_frames[size_t(nSlot)]; }

    int m_nKind = -999;
    int m_nFirst = 0;
    int m_nLast = -1;
    int m_nWidth = 0;
    int m_nHeight = 0;
    char m_szPath[260] = {};
    VIOFILEINFO* m_pInfo = nullptr; // kind 1
    HGLOBAL m_hImage = nullptr;     // kind 2: the image file's data
    std::array<CBuf, FRB_CACHE_SLOTS> m_cache{};
    std::array<int, FRB_CACHE_SLOTS> m_frames{};
    int m_nCurSlot = -1;
    int m_nChosen = 0;
    // The document whose base range fnSetRange updates.
    CFrbDocFrames* m_pOwner = nullptr;

    // Tests: the decode nCount decodes from now fails (0 the next); -1 off.
    static void fnFailDecodeAfter(int nCount);

private:
    int fnDecodeInto(int nFrame, CBuf& slot);
    void fnDropCache();
    void fnEndReading();
    void fnReadAhead(int nFrame);
    void fnWaitAhead();

    void* m_pReader = nullptr; // kind 1: the open video reader, from the first decode on
    bool m_bReadAhead = false;
    int m_nAheadFrame = -1;           // the frame being read ahead, -1 none
    std::future<void*> m_ahead;       // its bitmap (the reader's), null on failure
};

// The document's base video: a frame source of its own class.
class CBaseVideo : public CFrameSource {};
