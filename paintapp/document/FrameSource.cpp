/*
 * Decodes base frames on demand from a video reader or an image's file data and hands them out
 * from a set of cached 24-bit buffers. fnGetFrame searches the cache and passes a miss to
 * fnDecodeInto, which fills the chosen slot. With read-ahead on, a finished video decode starts a
 * helper thread on the next frame with the same reader, so the helper must be done before that
 * reader is used again or closed. fnOpen must succeed before frames can be had, and fnClose
 * releases what it took.
 */
#include "paintapp/document/FrameSource.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "paintapp/document/DocFrames.h"
#include "paintapp/document/FrbCore.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32cvt/Z32Cvt.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zcimg/ZcImg.h"
#include "platform/gdi/DeviceContext.h"

namespace {
constexpr int kModule = 14023;
int s_nFailDecode = -1;

bool DecodeFails() {
    if (s_nFailDecode < 0)
        return false;
    // The failure is used once: at 0 the countdown switches itself off. A count of 2 lets two
    // decodes through and fails the third.
    if (s_nFailDecode == 0) {
        s_nFailDecode = -1;
        return true;
    }
    --s_nFailDecode;
    return false;
}

// The file-data block's image size (32-bit width and height at 592, 596).
bool ImageSize(HGLOBAL hData, int& w, int& h) {
    // The height ends at byte 596 + 4 = 600, so a shorter block cannot hold both values.
    if (GlobalSize(hData) < 600)
        return false;
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(hData));
    if (!p)
        return false;
    int32_t ww = 0, hh = 0;
    std::memcpy(&ww, p + 592, 4);
    std::memcpy(&hh, p + 596, 4);
    GlobalUnlock(hData);
    w = ww;
    h = hh;
    return true;
}
} // namespace

void CFrameSource::fnFailDecodeAfter(int nCount) {
    s_nFailDecode = nCount;
}

CFrameSource::~CFrameSource() {
    fnClose();
}

int CFrameSource::fnOpen(const char* pszPath, int nKind, int nFirst, int nLast) {
    // Closing first also leaves the kind at -999 and the current slot at -1, so after a failed
    // open fnGetFrame returns 0.
    fnClose();
    m_nFirst = nFirst;
    m_nLast = nLast;
    if (nKind == 1) {
        auto* info = new (std::nothrow) VIOFILEINFO;
        if (!info) {
            c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 1, 1);
            return 0;
        }
        std::memset(info, 0, sizeof *info);
        info->dwSize = sizeof *info;
        // The last byte is never written and is zero from the memset, so a long path is cut but
        // stays terminated.
        std::strncpy(info->szFileName, pszPath, sizeof info->szFileName - 1);
        if (zVideoGetFileInfo(info) != 1) {
            delete info;
            return 0;
        }
        m_pInfo = info;
        m_nWidth = info->wWidth;
        m_nHeight = info->wHeight;
    } else if (nKind == 2) {
        HGLOBAL data = zfFileGetFileData(pszPath, nullptr);
        int w = 0, h = 0;
        if (!data || !ImageSize(data, w, h)) {
            if (data)
                z32FileFreeFileData(data);
            return 0;
        }
        m_hImage = data;
        m_nWidth = w;
        m_nHeight = h;
    }
    m_nKind = nKind;
    std::strncpy(m_szPath, pszPath ? pszPath : "", sizeof m_szPath - 1);
    for (auto& b : m_cache)
        b.m_hBuf = nullptr;
    // The array starts out as zeros, which would read as frame 0 being cached in every slot.
    m_frames.fill(FRB_FREE_SLOT);
    // A slot of 0 or more is what lets fnGetFrame work.
    m_nCurSlot = 0;
    return 1;
}

void CFrameSource::fnSetReadAhead(BOOL bOn) {
    m_bReadAhead = bOn != FALSE;
    if (!m_bReadAhead)
        fnWaitAhead();
}

void CFrameSource::fnReadAhead(int nFrame) {
    // The helper gets copies of the pointers and does not touch the object. The reader is the
    // helper's alone until its result is fetched or waited for.
    VIOFILEINFO* info = m_pInfo;
    void* reader = m_pReader;
    try {
        m_ahead = std::async(std::launch::async, [info, reader, nFrame]() -> void* {
            LPBITMAPINFOHEADER frame = nullptr;
            return zVideoReadVideo(info, nFrame, &frame, nullptr, reader) ? frame : nullptr;
        });
        // Set only once the thread exists, so a value of 0 or more means m_ahead holds a result
        // that can be waited for.
        m_nAheadFrame = nFrame;
    } catch (const std::system_error&) {
        m_nAheadFrame = -1; // no thread: the frame is read when asked
    }
}

void CFrameSource::fnWaitAhead() {
    // Waiting on a future without a result is undefined, hence the test. The bitmap read ahead is
    // dropped unused.
    if (m_nAheadFrame >= 0)
        m_ahead.wait();
    m_ahead = {};
    m_nAheadFrame = -1;
}

void CFrameSource::fnEndReading() {
    // The helper may still be reading through m_pReader, so it has to finish before the reader is
    // closed.
    fnWaitAhead();
    if (m_pReader)
        zVideoReadVideoEnd(m_pInfo, m_pReader);
    m_pReader = nullptr;
}

int CFrameSource::fnClose() {
    fnDropCache();
    // Must come before m_pInfo is freed: both the helper thread and the closing of the reader use
    // it.
    fnEndReading();
    if (m_pInfo) {
        zVideoFreeFileInfo(m_pInfo);
        delete m_pInfo;
        m_pInfo = nullptr;
    }
    if (m_hImage) {
        z32FileFreeFileData(m_hImage);
        m_hImage = nullptr;
    }
    m_nKind = -999;
    m_nFirst = 0;
    m_nLast = -1;
    m_nCurSlot = -1;
    return 1;
}

void CFrameSource::fnDropCache() {
    // The current slot number is left alone, so after fnSetRange the next fnGetFrame simply misses
    // and decodes again.
    for (size_t i = 0; i < m_cache.size(); ++i) {
        m_cache[i].bufFree();
        m_frames[i] = FRB_FREE_SLOT;
    }
}

int CFrameSource::fnGetFrame(int nFrame, CBuf** ppOut) {
    if (m_nCurSlot < 0)
        return 0;
    auto hand = [&](int slot) {
        m_nCurSlot = slot;
        if (ppOut)
            *ppOut = &m_cache[size_t(slot)];
        return 1;
    };
    // Repeated requests for the same frame end here without a search.
    if (m_frames[size_t(m_nCurSlot)] == nFrame)
        return hand(m_nCurSlot);
    for (int i = 0; i < FRB_CACHE_SLOTS; ++i)
        if (m_frames[size_t(i)] == nFrame)
            return hand(i);
    // A miss: the lowest free slot, else the one after the current slot.
    m_nChosen = -1;
    for (int i = 0; i < FRB_CACHE_SLOTS; ++i)
        if (m_frames[size_t(i)] == FRB_FREE_SLOT) {
            m_nChosen = i;
            break;
        }
    // With 16 slots in use and slot 15 current, (15 + 1) % 16 picks slot 0. The slot last handed
    // out is never the one replaced here, so the previous caller's buffer outlives this miss.
    if (m_nChosen < 0)
        m_nChosen = (m_nCurSlot + 1) % FRB_CACHE_SLOTS;
    CBuf& slot = m_cache[size_t(m_nChosen)];
    slot.bufFree();
    // Marked free before decoding, so that a failed decode leaves an empty slot and not an old
    // frame number without its picture.
    m_frames[size_t(m_nChosen)] = FRB_FREE_SLOT;
    if (!fnDecodeInto(nFrame, slot))
        return 0;
    m_frames[size_t(m_nChosen)] = nFrame;
    return hand(m_nChosen);
}

int CFrameSource::fnDecodeInto(int nFrame, CBuf& slot) {
    const void* dib = nullptr;
    HGLOBAL hDib = nullptr;
    if (DecodeFails()) {
        c32SetDLLErrInfo(nullptr, 4020, 2, kModule, 2, 9);
        return 0;
    }
    if (m_nKind == 1) {
        // The reader stays open from one decode to the next: a frame read
        // after the one before it decodes alone, not from its key frame on.
        int options = 1;
        if (!m_pReader && !zVideoReadVideoBegin(m_pInfo, &options, &m_pReader, 0)) {
            m_pReader = nullptr;
            return 0;
        }
        LPBITMAPINFOHEADER frame = nullptr;
        if (m_nAheadFrame >= 0) {
            // The result is fetched even when another frame is wanted, because the reader must be
            // idle before it is used below. A null result falls through to a direct read of the
            // same frame.
            void* ahead = m_ahead.get();
            if (m_nAheadFrame == nFrame)
                frame = static_cast<LPBITMAPINFOHEADER>(ahead);
            m_nAheadFrame = -1;
        }
        if (frame || zVideoReadVideo(m_pInfo, nFrame, &frame, nullptr, m_pReader))
            dib = frame;
    } else if (m_nKind == 2) {
        // The frame number plays no part for an image: any frame asked for decodes the same
        // picture.
        IMGREADREQ req{};
        req.hData = m_hImage;
        req.dwMode = 1;
        if (imgReadImage(&req, &hDib) != 1)
            return 0;
        dib = GlobalLock(hDib);
    }
    int ok = 0;
    if (dib) {
        int w = 0, h = 0, type = 0;
        // A bitmap whose size differs from the one found at opening counts as a failed decode.
        if (cvt32GetDIBPtrInfo(dib, &w, &h, &type) && w == m_nWidth && h == m_nHeight) {
            if (!FrbAllocBuf(slot, 24, m_nWidth, m_nHeight, 0, nullptr)) {
                c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 2, 1);
            } else {
                // Type 2 is copied straight into the slot. Other types go through a temporary
                // buffer of their own type, with their palette, and are then converted to type 2.
                if (type == 2) {
                    HBUF32 h24 = slot;
                    // The handle is passed by address, so success also requires that it still
                    // names the slot's own buffer.
                    ok = cvt32DIBPtrToBuf(dib, &h24, nullptr, nullptr) && h24 == HBUF32(slot);
                } else {
                    HBUF32 tmp = nullptr;
                    HPALETTE pal = nullptr;
                    if (cvt32DIBPtrToBuf(dib, &tmp, &type, &pal)) {
                        CVT32OPTIONS opts{};
                        cvt32GetDefOptions(2, &opts);
                        HBUF32 h24 = slot;
                        ok = cvt32BufType(0, 0, type, 2, tmp, &h24, &opts, pal, nullptr, 0, 0) &&
                             h24 == HBUF32(slot);
                        buf32Free(tmp);
                        if (pal)
                            DeleteObject(pal);
                    }
                }
                if (!ok)
                    slot.bufFree();
            }
        }
    }
    if (m_nKind == 1) {
        // In a video of 100 frames, decoding frame 98 starts a read of frame 99, and decoding
        // frame 99 starts none.
        if (!ok)
            fnEndReading(); // the next decode starts afresh
        else if (m_bReadAhead && nFrame + 1 < int(m_pInfo->dwFrames))
            fnReadAhead(nFrame + 1); // the bitmap read is copied: the reader may go on
    } else if (hDib) {
        GlobalUnlock(hDib);
        GlobalFree(hDib);
    }
    return ok;
}

int CFrameSource::fnSetRange(int nStart, int nEnd) {
    // A range already covered returns early and keeps the cache and the owner's copy as they are.
    if (m_nFirst <= nStart && nEnd <= m_nLast)
        return 1;
    int first = std::min(nStart, m_nFirst);
    int last = m_nLast;
    if (nEnd > m_nLast) {
        // The end is held to the file's last frame and to the frame limit counted from the new
        // start. With 300 frames in the file, a wish for 400 gives at most 299.
        if (m_nKind == 1 && m_pInfo)
            last = std::min({nEnd, int(m_pInfo->dwFrames) - 1, FrbMaxFrames() + first - 1});
        else
            last = 0;
    }
    fnDropCache();
    m_nFirst = first;
    m_nLast = last;
    if (m_pOwner) {
        m_pOwner->m_nBaseFirst = first;
        m_pOwner->m_nBaseLast = last;
    }
    return 1;
}

int CFrameSource::fnGetPath(char* pszOut) const {
    if (!pszOut)
        return 0;
    // The caller's buffer needs room for up to 260 bytes, the size of m_szPath.
    std::strcpy(pszOut, m_szPath);
    return 1;
}
