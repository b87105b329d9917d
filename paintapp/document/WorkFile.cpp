// The document's work file: what a save writes into the frame store's
// container and what an open reads back, the layers of most frames only
// when they are first needed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "files/framestore/ZCFile.h"
#include "paintapp/dialogs/WorkFileDlg.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbStrings.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32sel/Z32Sel.h"

namespace {

// Goes into the error record of saves, opens and reloads, while kModuleLazy marks reads made on
// demand by fnEnsureLoaded. ReadFrame serves both kinds of read and so takes the module as a
// parameter.
constexpr int kModuleWork = 14026;
constexpr int kModuleLazy = 14022;
// Both limits are inclusive for the frame's width and height on open. Selections may be larger
// than the frame: ReadFrame accepts sides up to 4 * 2048 = 8192.
constexpr int kMinSide = 16, kMaxSide = 2048;
// LoadFrames compares the index with <=, so a value of 6 reads indexes 0 to 6, seven frames,
// during the open.
constexpr int kEagerFrames = 6;

// The container with the id counter it keeps.
class CFrbWorkFile : public CZCFile {
public:
    // Both saves ask for this after their last fnAddFrame, so that the header records the counter
    // as it stands with the new frames included.
    uint32_t fnLastId() const { return m_dwLastFrameID; }
};

// Records the error and returns 0, so that a caller can report and fail in one return statement.
// The place number tells apart failures that share a code and module.
int Fail(const char* text, int code, int module, int place) {
    c32SetDLLErrInfo(text, code, 2, module, 1, place);
    return 0;
}

// The largest of the denominators 1000, 100, 10 and 1 whose numerator
// (the rate times it, rounded half up) fits 16 bits.
void RateFraction(double fps, uint16_t* pNum, uint16_t* pDen) {
    // Tries the finest denominator first. 29.97 gives 29970/1000; 80 would need 80000, which is
    // over 65535, so it becomes 8000/100.
    for (int den : {1000, 100, 10, 1}) {
        const double num = std::floor(fps * den + 0.5);
        // The last denominator is accepted whatever the numerator, so both outputs are set on
        // return; a rate beyond 16 bits even then is clamped to 65535.
        if (num <= 65535.0 || den == 1) {
            *pNum = uint16_t(std::clamp(num, 0.0, 65535.0));
            *pDen = uint16_t(den);
            return;
        }
    }
}

// Stored size of a stream of `size` raw bytes: raw, or zlib chunks a little
// larger than their input at worst.
bool StoredSizeFits(uint32_t stored, int compressed, uint64_t size) {
    // An uncompressed stream has to match its raw size exactly; one byte more or less is a
    // mismatch.
    if (!compressed)
        return stored == size;
    // The extra 1 covers a last, partly filled chunk. Input shorter than one chunk counts as 1
    // chunk, so its stored size may exceed the raw size by 64 + 16 = 80 bytes. The sum is done in
    // 64 bits and cannot wrap for the sizes used here.
    const uint64_t chunks = size / ZCF_CHUNK_INPUT + 1;
    return stored <= size + chunks * 64 + 16;
}

// Rows of a layer buffer in frame coordinates (the offset applied, the
// rest 0), or back.
bool FrameRows(const CFrameLayer& L, HBUF32 buf, int bytes, int fw, int fh, std::vector<BYTE>& out) {
    try {
        // The zeros are the result for each pixel the layer does not cover. The factors are
        // widened before they are multiplied, so the product is not formed in int.
        out.assign(size_t(fw) * size_t(fh) * size_t(bytes), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    int w = 0, h = 0;
    // A layer without a buffer is not an error: the caller gets a full frame of zeros to store.
    if (!buf || !buf32GetWHU(buf, &w, &h, nullptr))
        return true;
    // Clips the layer to the frame, in frame coordinates. With a frame 100 wide, a layer 100 wide
    // and an offset of -10, x0 is 0 and x1 is 90; subtracting the offset again makes the copy
    // start at column 10 of the buffer.
    const int x0 = std::max(0, L.m_nOffsetX), y0 = std::max(0, L.m_nOffsetY);
    const int x1 = std::min(fw, L.m_nOffsetX + w), y1 = std::min(fh, L.m_nOffsetY + h);
    // A layer moved wholly outside the frame is stored as zeros too, and the function still
    // succeeds.
    if (x1 <= x0 || y1 <= y0)
        return true;
    std::vector<BYTE> part(size_t(x1 - x0) * size_t(y1 - y0) * size_t(bytes));
    buf32GetMem(buf, x0 - L.m_nOffsetX, y0 - L.m_nOffsetY, x1 - x0, y1 - y0, part.data());
    for (int y = y0; y < y1; ++y)
        std::memcpy(&out[(size_t(y) * size_t(fw) + size_t(x0)) * size_t(bytes)],
                    &part[size_t(y - y0) * size_t(x1 - x0) * size_t(bytes)], size_t(x1 - x0) * size_t(bytes));
    return true;
}

// Needs the frame locked by the caller. The info goes last because it carries the stored sizes and
// compression flags that the two stream writes return; ReadFrame cannot check or load the streams
// without them.
int WriteLayer(CFrbWorkFile& f, const CFrameLayer& L, int fw, int fh) {
    std::vector<BYTE> img, msk;
    // Both streams are laid out before the first write, so when either call reports a lack of
    // memory the stored layer has not been touched yet.
    if (!FrameRows(L, L.m_image, 3, fw, fh, img) || !FrameRows(L, L.m_mask, 1, fw, fh, msk))
        return Fail(nullptr, 1001, kModuleWork, 10);
    tagZCFLAYERINFO info{};
    unsigned stored = 0;
    int compressed = 0;
    if (!f.fnSaveLayerImage(img.data(), unsigned(img.size()), &stored, &compressed, nullptr))
        return 0;
    info.bImageCompressed = compressed;
    info.dwImageStored = stored;
    if (!f.fnSaveLayerMask(msk.data(), unsigned(msk.size()), &stored, &compressed, nullptr))
        return 0;
    info.bMaskCompressed = compressed;
    info.dwMaskStored = stored;
    return f.fnSaveLayerInfo(&info, sizeof info, nullptr);
}

// Decides whether an entry gets its has-selection flag. The selection's own box stands in when
// rcSecond is empty, and dx, dy move the box from layer to frame coordinates. A selection without
// a mask counts as absent, which is what lets WriteSelection read the mask without a test.
bool SelectionMeetsFrame(const CSelection& s, int fw, int fh, int dx, int dy) {
    const RECT& r = s.m_info.rcSecond;
    const bool empty = r.right <= r.left || r.bottom <= r.top;
    RECT b =
        empty ? RECT{s.m_info.x, s.m_info.y, s.m_info.x + s.m_info.nWidth, s.m_info.y + s.m_info.nHeight} : r;
    OffsetRect(&b, dx, dy);
    // Right and bottom are exclusive: in a frame 100 wide, a box with left 99 still meets it,
    // while one with left 100 or right 0 does not.
    return b.right > 0 && b.bottom > 0 && b.left < fw && b.top < fh && s.m_info.hMask;
}

int WriteSelection(CFrbWorkFile& f, const CFrameLayer& L) {
    const CSelection& s = *L.m_pSel;
    const int w = s.m_info.nWidth, h = s.m_info.nHeight;
    tagZCFSELECTINFO info{};
    // Positions are stored in frame coordinates, because the layer's pixels are stored with the
    // offset applied and come back with offset 0. A selection at x 5 in a layer moved by 10 is
    // written as 15.
    info.nLeft = s.m_info.x + L.m_nOffsetX;
    info.nTop = s.m_info.y + L.m_nOffsetY;
    info.nWidth = w;
    info.nHeight = h;
    info.nState[0] = s.m_info.nShape;
    info.nState[1] = s.m_info.nReserved;
    const RECT a = s.m_info.rcBounds, b = s.m_info.rcSecond;
    const int32_t ra[4] = {a.left + L.m_nOffsetX, a.top + L.m_nOffsetY, a.right + L.m_nOffsetX,
                           a.bottom + L.m_nOffsetY};
    const int32_t rb[4] = {b.left + L.m_nOffsetX, b.top + L.m_nOffsetY, b.right + L.m_nOffsetX,
                           b.bottom + L.m_nOffsetY};
    std::memcpy(info.rcA, ra, sizeof ra);
    std::memcpy(info.rcB, rb, sizeof rb);
    info.bImage = L.fnHasFloating() ? 1 : 0;
    info.nTransparency = s.m_nFloatTransparency;
    unsigned stored = 0;
    int compressed = 0;
    std::vector<BYTE> mem;
    if (info.bImage) {
        mem.resize(size_t(w) * size_t(h) * 3);
        buf32GetMem(s.m_floatImage, 0, 0, w, h, mem.data());
        if (!f.fnSaveSelectImage(mem.data(), unsigned(mem.size()), &stored, &compressed, nullptr))
            return 0;
        info.bImageCompressed = compressed;
        info.dwImageStored = stored;
    } else {
        // The frame may still hold a floating image from an earlier save; without the delete it
        // would stay in storage beside a selection that no longer has one.
        f.fnDeleteSelectImage(nullptr);
    }
    // The buffer is reused, shrunk from three bytes per pixel to one. Its size is passed on as the
    // stream length, so it must be set again here even after an image was written.
    mem.assign(size_t(w) * size_t(h), 0);
    buf32GetMem(s.m_info.hMask, 0, 0, w, h, mem.data());
    if (!f.fnSaveSelectMask(mem.data(), unsigned(mem.size()), &stored, &compressed, nullptr))
        return 0;
    info.bMaskCompressed = compressed;
    info.dwMaskStored = stored;
    return f.fnSaveSelectInfo(&info, sizeof info, nullptr);
}

// Reads the layer (bit 1) and selection (bit 2) streams of the locked frame.
int ReadFrame(CZCFile& f, CFrbDoc& doc, CFrameLayer& L, int bits, int module) {
    const int fw = doc.m_nWidth, fh = doc.m_nHeight;
    // Counts the calls, whether they come from an open, a reload or a read on demand, and also
    // those that fail later on.
    ++CFrbDoc::s_nFrameReads;
    if (bits & 1) {
        tagZCFLAYERINFO info{};
        // Info that cannot be loaded is taken as no layer: the layer stays as it was and the
        // function can still return 1.
        if (f.fnLoadLayerInfo(&info, sizeof info, nullptr)) {
            const uint64_t n = uint64_t(fw) * uint64_t(fh);
            // The stored sizes come from the file and are checked before any buffer is made. For
            // an uncompressed 100 x 50 frame the image must be 15000 bytes and the mask 5000.
            if (!StoredSizeFits(info.dwImageStored, info.bImageCompressed, n * 3) ||
                !StoredSizeFits(info.dwMaskStored, info.bMaskCompressed, n))
                return Fail(nullptr, 4020, module, 20);
            // Buffers that already have the frame's size are reused; otherwise new ones are made,
            // with the base index passed through unchanged.
            if (!L.m_image || !L.m_mask || L.m_nWidth != fw || L.m_nHeight != fh)
                if (!L.fnAllocate(fw, fh, L.m_nBaseIndex))
                    return 0;
            std::vector<BYTE> mem;
            try {
                // Sized for the image and used again for the mask, which fills just the first
                // third.
                mem.resize(size_t(n) * 3);
            } catch (const std::bad_alloc&) {
                return Fail(nullptr, 1001, module, 21);
            }
            if (!f.fnLoadLayerImage(mem.data(), unsigned(n * 3), info.dwImageStored, info.bImageCompressed,
                                    nullptr))
                return Fail(nullptr, 4020, module, 22);
            buf32MergeMem(L.m_image, 0, 0, mem.data(), fw, fh);
            if (!f.fnLoadLayerMask(mem.data(), unsigned(n), info.dwMaskStored, info.bMaskCompressed, nullptr))
                return Fail(nullptr, 4020, module, 23);
            buf32MergeMem(L.m_mask, 0, 0, mem.data(), fw, fh);
            // The stored rows already include the offset, so keeping the old one would move the
            // picture a second time.
            L.m_nOffsetX = L.m_nOffsetY = 0;
        }
    }
    if (bits & 2) {
        tagZCFSELECTINFO info{};
        if (f.fnLoadSelectInfo(&info, sizeof info, nullptr)) {
            const int w = info.nWidth, h = info.nHeight;
            // Limits the sides before w and h are used for allocations. At the 8192 maximum, three
            // bytes per pixel come to 201326592, which still fits the unsigned lengths passed
            // below.
            if (w < 1 || h < 1 || w > 4 * kMaxSide || h > 4 * kMaxSide ||
                !StoredSizeFits(info.dwMaskStored, info.bMaskCompressed, uint64_t(w) * uint64_t(h)) ||
                (info.bImage &&
                 !StoredSizeFits(info.dwImageStored, info.bImageCompressed, uint64_t(w) * h * 3)))
                return Fail(nullptr, 4020, module, 24);
            // The selection is built aside and takes the place of L.m_pSel at the very end, so a
            // stream that fails to load leaves the layer's previous selection in place.
            auto* sel = new CSelection;
            sel->m_info.x = info.nLeft;
            sel->m_info.y = info.nTop;
            sel->m_info.nWidth = w;
            sel->m_info.nHeight = h;
            sel->m_info.nShape = info.nState[0];
            sel->m_info.nReserved = info.nState[1];
            sel->m_info.rcBounds = RECT{info.rcA[0], info.rcA[1], info.rcA[2], info.rcA[3]};
            sel->m_info.rcSecond = RECT{info.rcB[0], info.rcB[1], info.rcB[2], info.rcB[3]};
            std::vector<BYTE> mem(size_t(w) * size_t(h) * 3);
            bool ok = true;
            if (info.bImage) {
                // The steps are chained so that nothing is allocated or merged after a failed
                // load; ok then also skips the mask and leads to the clean-up below.
                ok = f.fnLoadSelectImage(mem.data(), unsigned(mem.size()), info.dwImageStored,
                                         info.bImageCompressed, nullptr) &&
                     sel->m_floatImage.bufAllocCore(24, w, h, 0, nullptr, nullptr, 0) &&
                     buf32MergeMem(sel->m_floatImage, 0, 0, mem.data(), w, h);
                sel->m_bFloating = ok ? 1 : 0;
                sel->m_nFloatX = info.nLeft;
                sel->m_nFloatY = info.nTop;
                sel->m_nFloatTransparency = info.nTransparency;
            }
            HBUF32 mask = nullptr;
            ok = ok &&
                 f.fnLoadSelectMask(mem.data(), unsigned(size_t(w) * size_t(h)), info.dwMaskStored,
                                    info.bMaskCompressed, nullptr) &&
                 buf32Alloc(&mask, 8, w, h, 0, nullptr) && buf32MergeMem(mask, 0, 0, mem.data(), w, h);
            if (!ok) {
                // Until it is put into m_info the mask belongs to this local variable alone, so it
                // has to be freed apart from the selection.
                if (mask)
                    buf32Free(mask);
                delete sel;
                return Fail(nullptr, 4020, module, 25);
            }
            sel->m_info.hMask = mask;
            // Follows the assignment of the mask because it is given the whole of m_info, which
            // has to be complete by then.
            sel32CreateMarquee(&sel->m_info, &sel->m_marquee, 0, 0);
            delete L.m_pSel;
            L.m_pSel = sel;
        }
    }
    return 1;
}

} // namespace

int CFrbDoc::s_nFrameReads = 0;

void CFrbDoc::fnAddCue(const FrbCue& cue) {
    // Orders by frame, then by name. The bounded compare stops at the end of the array even if a
    // name fills it without a terminator.
    auto less = [](const FrbCue& a, const FrbCue& b) {
        return a.nFrame != b.nFrame ? a.nFrame < b.nFrame
                                    : std::strncmp(a.szName, b.szName, sizeof a.szName) < 0;
    };
    // The upper bound puts a new cue behind those that compare equal, so duplicates are kept in
    // the order they were added.
    m_cues.insert(std::upper_bound(m_cues.begin(), m_cues.end(), cue, less), cue);
}

namespace {

// The header fields every save rewrites.
void FillCommon(const CFrbDoc& d, tagZCFHEADER& h) {
    // fnLoadWorkFile reads these fields back under the same pairing, so a change here needs its
    // counterpart there. The frame range set here is provisional: both saves assign it again after
    // this call.
    h.nFilmColor = int32_t(d.m_crBack);
    h.nCueCount = int32_t(d.m_cues.size());
    h.nFirstFrame = d.m_nFirst;
    h.nLastFrame = d.m_nLast;
    h.nSelFirst = d.m_nPlayIn;
    h.nSelLast = d.m_nPlayOut;
    h.nZero56 = 0;
    h.nOnionDirection = d.m_onion.m_nDirection;
    h.nOnionFrames = d.m_onion.m_nCount;
    h.nOnionOpacity = d.m_onion.m_nOpacity;
    h.bOnionOn = d.m_onion.m_bLayersOnly;
    h.nAreaBefore = d.m_areaPlay.m_nBefore;
    h.nAreaAfter = d.m_areaPlay.m_nAfter;
    h.nView[0] = d.m_areaPlay.m_nMode;
    // nView[0] holds the mode, 1 to 4 the rectangle, and 5 and 6 the two options; the load uses
    // the same indexes.
    for (int i = 0; i < 4; ++i)
        h.nView[1 + i] = d.m_areaPlay.m_rcPlay[i];
    h.nView[5] = d.m_areaPlay.m_nOption1;
    h.nView[6] = d.m_areaPlay.m_nOption2;
    // This field carries the rate in thousandths and doubles as a switch: when it is 0, the load
    // skips the onion, area play and loop settings altogether.
    h.bRestoreView = d.m_nRateThousandths;
    h.wZero154 = 0;
    h.nProjectID = d.m_nPreviewProject;
    h.wSegments = d.m_wPlayRecords;
    h.nSetting140 = d.m_bPlayLoop;
    std::memset(h.nZero160, 0, sizeof h.nZero160);
}

int WriteCuesAndBase(CFrbWorkFile& f, CFrbDoc& d) {
    std::vector<tagZCFCUE> cues(d.m_cues.size());
    for (size_t i = 0; i < cues.size(); ++i) {
        cues[i].nFrame = d.m_cues[i].nFrame;
        std::memcpy(cues[i].szName, d.m_cues[i].szName, sizeof cues[i].szName);
        // Cuts a name of 64 characters to 63, so that the stored one has an end.
        cues[i].szName[63] = 0;
    }
    // Without cues no cue data is written. The header's cue count is then 0, which keeps the load
    // from asking for any.
    if (!cues.empty() && !f.fnSaveCueData(cues.data(), unsigned(cues.size() * sizeof(tagZCFCUE))))
        return 0;
    tagZCFBVINFO bv{};
    bv.nSize = sizeof bv;
    // Kinds other than 1 and 2 are stored as no base; the load maps the constants back to 1, 2 and
    // 0.
    bv.nKind = d.m_nBaseKind == 1 ? ZCF_BASE_VIDEO : d.m_nBaseKind == 2 ? ZCF_BASE_IMAGE : ZCF_BASE_NONE;
    bv.nMarkIn = d.m_nBaseFirst;
    bv.nMarkOut = d.m_nBaseLast;
    bv.nWidth = d.m_nWidth;
    bv.nHeight = d.m_nHeight;
    if (d.m_pBase && bv.nKind != ZCF_BASE_NONE)
        d.m_pBase->fnGetPath(bv.szPath);
    return f.fnSaveBVInfo(&bv, sizeof bv) && FrbWritePlayState(f, d);
}

// Layer and selection streams of one frame; has-layer and has-selection
// are set in the entry.
int WriteFrameContent(CFrbWorkFile& f, CFrbDoc& d, CFrameLayer& L, tagZCFFRAMEID& e, bool update) {
    const int bits = L.m_nChangeFlags;
    // An update rewrites the layer when both low flag bits are set, and the selection when bit 4
    // or 8 is. Flags of 3 write the layer, 4 the selection, 15 both, and 1 alone neither. A new
    // frame has both due whatever its flags.
    const bool layerDue = !update || (bits & 3) == 3;
    const bool selDue = !update || (bits & 12);
    if (!layerDue && !selDue)
        return 1;
    // A new frame with neither layer nor selection needs no streams. An update has to go on, since
    // streams from an earlier save may have to be deleted.
    if (!(e.bLayer || e.bSelect) && !update)
        return 1;
    if (!f.fnLockFrame(e.dwFrameID, nullptr, 0))
        return Fail(nullptr, 4020, kModuleWork, 11);
    int ok = 1;
    if (layerDue) {
        if (e.bLayer)
            ok = WriteLayer(f, L, d.m_nWidth, d.m_nHeight);
        else if (update)
            f.fnDeleteLayer(nullptr);
    }
    // A failed layer write skips the selection but still reaches the unlock, so the frame does not
    // stay locked on an error.
    if (ok && selDue) {
        if (e.bSelect)
            ok = WriteSelection(f, L);
        else if (update)
            f.fnDeleteSelect(nullptr);
    }
    f.fnUnlockFrame(1, nullptr);
    return ok;
}

// Runs after the container has been closed successfully; marking earlier would drop the change
// flags of edits that never reached the file. firstIndex is the place of the document's first
// frame in ids: 0 for a new file, the number of frames ahead of the range for an update.
void MarkSaved(CFrbDoc& d, const std::vector<tagZCFFRAMEID>& ids, int firstIndex) {
    for (int fr = d.m_nFirst; fr <= d.m_nLast; ++fr)
        if (CFrameLayer* L = d.fnGetLayer(fr)) {
            L->m_nFrameId = int(ids[size_t(firstIndex + fr - d.m_nFirst)].dwFrameID);
            L->m_nStoredPos = fr;
            L->m_nChangeFlags = 0;
            L->m_nChangeCount = 0;
        }
    d.SetModifiedFlag(FALSE);
    d.fnSetChangeFlags(0);
    d.m_nSavedFirst = d.m_nFirst;
    d.m_nSavedLast = d.m_nLast;
}

} // namespace

int CFrbDoc::fnSaveNewWorkFile(const char* pszPath) {
    CFrbWorkFile f;
    if (!pszPath || !f.fnCreateZCFile(pszPath))
        return Fail(pszPath, 4002, kModuleWork, 1);
    const int count = m_nLast - m_nFirst + 1;
    FrbBeginProgress(nullptr, count);
    g_bFrbUserAbort = 0;
    // The list has one slot per document frame, and a count below zero is held at 0 so that the
    // size cannot wrap.
    std::vector<tagZCFFRAMEID> ids(size_t(std::max(count, 0)));
    int ok = WriteCuesAndBase(f, *this);
    for (int fr = m_nFirst; ok && fr <= m_nLast; ++fr) {
        CFrameLayer* L = fnGetLayer(fr);
        // A new container needs the content of every frame, so pending layers are read first, from
        // the file at the document's current path.
        if (!L || !fnEnsureLoaded(L)) {
            ok = 0;
            break;
        }
        tagZCFFRAMEID& e = ids[size_t(fr - m_nFirst)];
        e.nBaseFrame = L->m_nBaseIndex;
        e.nTransparency = L->m_nTransparency;
        e.bLayer = L->fnIsBlank() ? 0 : 1;
        e.bSelect =
            L->m_pSel && SelectionMeetsFrame(*L->m_pSel, m_nWidth, m_nHeight, L->m_nOffsetX, L->m_nOffsetY);
        unsigned long id = 0;
        // The new id goes into the list only: the layers keep naming their
        // stored frames until the save has succeeded.
        if (!f.fnAddFrame(&id)) {
            ok = 0;
            break;
        }
        e.dwFrameID = uint32_t(id);
        ok = WriteFrameContent(f, *this, *L, e, false);
        // The progress value counts from 1. A cancel becomes an ordinary failure with code 5200,
        // so the container is closed with ok at 0 and nothing is marked as saved.
        if (ok && FrbIsAbort(fr - m_nFirst + 1)) {
            g_bFrbUserAbort = 1;
            ok = Fail(nullptr, 5200, kModuleWork, 2);
        }
    }
    if (ok)
        ok = f.fnSaveFrameIDList(ids.data(), (unsigned long)ids.size());
    if (ok) {
        tagZCFHEADER h{};
        h.nSize = sizeof h;
        std::memcpy(h.szMagic, "zfrb", 4);
        h.nVersion = 102;
        RateFraction(m_fRate, &h.wRateNum, &h.wRateDen);
        h.nWidth = m_nWidth;
        h.nHeight = m_nHeight;
        h.nFrames = count;
        h.wBits = 24;
        std::memcpy(h.szPrefix, "PL", 3);
        FillCommon(*this, h);
        // Replaces the range from FillCommon, as the new file holds just the document's frames,
        // numbered from 1: a document with frames 11 to 20 is stored as 1 to 10.
        h.nFirstFrame = 1;
        h.nLastFrame = count;
        h.nLastFrameID = int32_t(f.fnLastId());
        ok = FrbWriteWorkFileNotes(f, h) && f.fnSaveHeader(&h, sizeof h);
    }
    FrbEndProgress();
    // The close runs on failure as well and is told the outcome. A failed close counts as a failed
    // save, and the layers then keep their change flags.
    if (!f.fnCloseZCFile(ok) || !ok)
        return 0;
    MarkSaved(*this, ids, 0);
    return 1;
}

int CFrbDoc::fnSaveWorkFile(const char* pszPath) {
    CFrbWorkFile f;
    if (!pszPath || !f.fnOpenZCFile(pszPath, 0))
        return Fail(pszPath, 4022, kModuleWork, 3);
    tagZCFHEADER h{};
    int ok = f.fnLoadHeader(&h, sizeof h);
    const int stored = h.nFrames;
    // before and after are derived from the saved range and used as offsets into the loaded list,
    // so the range has to lie within 1 to stored before the list is spliced.
    if (ok &&
        (stored < 0 || stored > FrbMaxFrames() * 4 + 65536 || m_nSavedFirst < 1 || m_nSavedLast > stored))
        ok = Fail(pszPath, 4005, kModuleWork, 4);
    std::vector<tagZCFFRAMEID> old;
    if (ok && stored > 0) {
        old.resize(size_t(stored));
        ok = f.fnLoadFrameIDList(old.data(), (unsigned long)stored, 1);
    }
    const int count = m_nLast - m_nFirst + 1;
    // The stored frames ahead of and behind the opened range, which this save carries over. With
    // 100 stored and a saved range of 11 to 20, before is 10 and after is 80; if the document now
    // has 12 frames, the new list has 10 + 12 + 80 = 102 entries.
    const int before = m_nSavedFirst - 1, after = stored - m_nSavedLast;
    std::vector<tagZCFFRAMEID> ids;
    // One flag per old list position. Positions still false at the end belong to frames the
    // document has dropped, and their storage is deleted.
    std::vector<bool> kept(size_t(std::max(stored, 0)), false);
    FrbBeginProgress(nullptr, count);
    g_bFrbUserAbort = 0;
    if (ok) {
        ids.assign(old.begin(), old.begin() + before);
        ids.resize(size_t(before + count));
        ids.insert(ids.end(), old.end() - after, old.end());
        for (int i = 0; i < before; ++i)
            kept[size_t(i)] = true;
        for (int i = stored - after; i < stored; ++i)
            kept[size_t(i)] = true;
        ok = WriteCuesAndBase(f, *this);
    }
    for (int fr = m_nFirst; ok && fr <= m_nLast; ++fr) {
        CFrameLayer* L = fnGetLayer(fr);
        if (!L) {
            ok = 0;
            break;
        }
        tagZCFFRAMEID& e = ids[size_t(before + fr - m_nFirst)];
        e.nBaseFrame = L->m_nBaseIndex;
        e.nTransparency = L->m_nTransparency;
        // A pending layer has not been read, so its buffers say nothing about the stored content;
        // the pending bits, taken from the old entry, do.
        if (L->m_nPendingLoad) {
            e.bLayer = (L->m_nPendingLoad & 1) ? 1 : 0;
            e.bSelect = (L->m_nPendingLoad & 2) ? 1 : 0;
        } else {
            e.bLayer = L->fnIsBlank() ? 0 : 1;
            e.bSelect = L->m_pSel &&
                        SelectionMeetsFrame(*L->m_pSel, m_nWidth, m_nHeight, L->m_nOffsetX, L->m_nOffsetY);
        }
        const int pos = L->m_nStoredPos;
        // A frame that came from this file keeps its id and storage wherever it has moved to.
        // Stored positions count from 1, hence pos - 1 for the flag. Other frames get new storage.
        if (pos >= 1 && pos <= stored && L->m_nFrameId) {
            e.dwFrameID = uint32_t(L->m_nFrameId);
            kept[size_t(pos - 1)] = true;
        } else {
            unsigned long id = 0;
            if (!f.fnAddFrame(&id)) {
                ok = 0;
                break;
            }
            e.dwFrameID = uint32_t(id);
            L->m_nChangeFlags |= FRB_CHANGED_ALL; // a new storage gets every stream
        }
        // Pending layers are skipped because their content exists in the file alone, and writing
        // the empty layer would replace it. Their base index and transparency are still saved,
        // through the list.
        if (L->m_nChangeFlags && !L->m_nPendingLoad)
            ok = WriteFrameContent(f, *this, *L, e, true);
        if (ok && FrbIsAbort(fr - m_nFirst + 1)) {
            g_bFrbUserAbort = 1;
            ok = Fail(nullptr, 5200, kModuleWork, 5);
        }
    }
    if (ok)
        ok = f.fnSaveFrameIDList(ids.data(), (unsigned long)ids.size());
    if (ok) {
        // h still holds the header loaded from the file, so fields not set here, such as the rate
        // and the frame size, keep their stored values.
        FillCommon(*this, h);
        h.nFirstFrame = m_nFirst;
        h.nLastFrame = m_nLast;
        h.nFrames = int32_t(ids.size());
        h.nLastFrameID = int32_t(f.fnLastId());
        ok = FrbWriteWorkFileNotes(f, h) && f.fnSaveHeader(&h, sizeof h);
    }
    // Storage is released after the new list and header have been written, so that an error before
    // this point does not delete frames the old list refers to.
    for (int i = 0; ok && i < stored; ++i)
        if (!kept[size_t(i)])
            f.fnDeleteFrame(old[size_t(i)].dwFrameID);
    FrbEndProgress();
    if (!f.fnCloseZCFile(ok) || !ok)
        return 0;
    MarkSaved(*this, ids, before);
    // MarkSaved stored document frame numbers; here they become positions in the whole list. With
    // 10 frames ahead of the range, the first document frame gets position 11.
    for (int fr = m_nFirst; fr <= m_nLast; ++fr)
        if (CFrameLayer* L = fnGetLayer(fr))
            L->m_nStoredPos = before + fr - m_nFirst + 1;
    // The next update splices from these values, so they have to describe the list just written:
    // 10 ahead and 12 saved give 11 to 22.
    m_nSavedFirst = before + 1;
    m_nSavedLast = before + count;
    return 1;
}

int CFrbDoc::fnEnsureLoaded(CFrameLayer* pLayer) {
    if (!pLayer)
        return 0;
    // Loaded layers return here without touching the file, so calling this before each use costs
    // little.
    if (!pLayer->m_nPendingLoad)
        return 1;
    CZCFile f;
    const CString& path = GetPathName();
    if (!f.fnOpenZCFile(path, 1))
        return Fail(path, 4003, kModuleLazy, 1);
    // Finds the content by frame id, not by position, so moving the layer within the document does
    // not affect the read.
    int ok = f.fnLockFrame((unsigned long)pLayer->m_nFrameId, nullptr, 1);
    if (!ok)
        Fail(path, 4020, kModuleLazy, 2);
    else {
        ok = ReadFrame(f, *this, *pLayer, pLayer->m_nPendingLoad, kModuleLazy);
        f.fnUnlockFrame(0, nullptr);
    }
    f.fnCloseZCFile(0);
    // The pending bits are cleared on success alone; after a failed read the next call tries
    // again, and an update save still leaves the stored content alone.
    if (ok)
        pLayer->m_nPendingLoad = 0;
    return ok;
}

namespace {
// Sets the layers of frames from list entries; the first `eager` + 1
// frames are read at once, the others are left pending.
int LoadFrames(CZCFile& f, CFrbDoc& d, const std::vector<tagZCFFRAMEID>& ids, int first, int eager) {
    for (size_t i = 0; i < ids.size(); ++i) {
        const int fr = first + int(i);
        CFrameLayer* L = d.fnGetLayer(fr);
        if (!L)
            return 0;
        const tagZCFFRAMEID& e = ids[i];
        L->m_nBaseIndex = e.nBaseFrame;
        // The value comes from the file and is brought into the range of 0 to 100.
        L->m_nTransparency = std::clamp<int32_t>(e.nTransparency, 0, 100);
        L->m_nStoredPos = fr;
        L->m_nChangeFlags = 0;
        L->m_nChangeCount = 0;
        L->m_nFrameId = int(e.dwFrameID);
        L->m_nPendingLoad = 0;
        // The same bits ReadFrame takes, so they can be kept as they are in m_nPendingLoad for
        // fnEnsureLoaded.
        const int bits = (e.bLayer ? 1 : 0) | (e.bSelect ? 2 : 0);
        // A frame with neither flag is neither read nor left pending, as there is nothing to fetch
        // for it.
        if (int(i) <= eager) {
            if (bits) {
                if (!f.fnLockFrame(e.dwFrameID, nullptr, 1))
                    return Fail(nullptr, 4020, kModuleWork, 30);
                const int ok = ReadFrame(f, d, *L, bits, kModuleWork);
                f.fnUnlockFrame(0, nullptr);
                if (!ok)
                    return 0;
            }
        } else {
            L->m_nPendingLoad = bits;
        }
        if (FrbIsAbort(int(i) + 1)) {
            g_bFrbUserAbort = 1;
            return Fail(nullptr, 5200, kModuleWork, 31);
        }
    }
    return 1;
}
} // namespace

int CFrbDoc::fnLoadWorkFile(const char* pszPath, int nStart, int nEnd) {
    CZCFile f;
    if (!pszPath || !f.fnOpenZCFile(pszPath, 1)) {
        // An error already recorded by the open is kept; the general 4005 is set when there is
        // none.
        if (!c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            Fail(FrbString(4005).c_str(), 4005, kModuleWork, 20);
        return 0;
    }
    // Closes the container before recording 4005, so the checks below can fail in a single return.
    auto bad = [&](int place) {
        f.fnCloseZCFile(0);
        return Fail(FrbString(4005).c_str(), 4005, kModuleWork, place);
    };
    tagZCFHEADER h{};
    if (!f.fnLoadHeader(&h, sizeof h))
        return bad(21);
    if (!f.fnFindBaseVideo(pszPath, nullptr)) {
        f.fnCloseZCFile(0);
        return Fail(nullptr, 5200, kModuleWork, 22);
    }
    tagZCFBVINFO bv{};
    f.fnLoadBVInfo(&bv, sizeof bv);
    // The path comes from the file and is used as a C string below, so its end is forced.
    bv.szPath[sizeof bv.szPath - 1] = 0;
    // Sizes from the file are checked before anything is made from them.
    const int64_t count = h.nFrames;
    if (h.nWidth < kMinSide || h.nWidth > kMaxSide || h.nHeight < kMinSide || h.nHeight > kMaxSide ||
        count < 1 || count > int64_t(FrbMaxFrames()) || h.wRateDen == 0 || h.wRateNum == 0)
        return bad(23);
    int first = h.nFirstFrame, last = h.nLastFrame;
    // A usable range from the caller replaces the header's. With 50 frames stored, 41 to 60
    // becomes 41 to 50, while a start of 51 is refused. An nStart below 1 or an nEnd below nStart
    // selects the stored range.
    if (nStart >= 1 && nEnd >= nStart) {
        if (nStart > count)
            return bad(24);
        first = nStart;
        last = int(std::min<int64_t>(nEnd, count));
    }
    if (first < 1 || last < first || last > count)
        return bad(25);
    m_crBack = COLORREF(h.nFilmColor) & 0xFFFFFF;
    m_nWidth = h.nWidth;
    m_nHeight = h.nHeight;
    m_fRate = float(double(h.wRateNum) / double(h.wRateDen));
    m_nBaseKind = bv.nKind == ZCF_BASE_VIDEO ? 1 : bv.nKind == ZCF_BASE_IMAGE ? 2 : 0;
    m_nBaseFirst = bv.nMarkIn;
    m_nBaseLast = bv.nMarkOut;
    m_nBaseCount = int(count);
    m_nFirst = first;
    m_nLast = last;
    m_nSavedFirst = first;
    m_nSavedLast = last;
    // Marks outside the loaded range become -1. An in mark of 5 without an out mark is greater
    // than -1, so both are dropped; an out mark of 9 without an in mark stays.
    m_nPlayIn = h.nSelFirst >= first && h.nSelFirst <= last ? h.nSelFirst : -1;
    m_nPlayOut = h.nSelLast >= first && h.nSelLast <= last ? h.nSelLast : -1;
    if (m_nPlayIn > m_nPlayOut)
        m_nPlayIn = m_nPlayOut = -1;
    // Settings are taken from a header of at least the full size whose rate field is not 0;
    // otherwise the document keeps the values it has.
    if (h.nSize >= int32_t(sizeof h) && h.bRestoreView != 0) {
        m_onion.m_nDirection = h.nOnionDirection;
        m_onion.m_nCount = h.nOnionFrames;
        m_onion.m_nOpacity = h.nOnionOpacity;
        m_onion.m_bLayersOnly = h.bOnionOn;
        m_areaPlay.m_nBefore = h.nAreaBefore;
        m_areaPlay.m_nAfter = h.nAreaAfter;
        m_areaPlay.m_nMode = h.nView[0];
        for (int i = 0; i < 4; ++i)
            m_areaPlay.m_rcPlay[i] = h.nView[1 + i];
        m_areaPlay.m_nOption1 = h.nView[5];
        m_areaPlay.m_nOption2 = h.nView[6];
        m_nRateThousandths = h.bRestoreView;
        m_bPlayLoop = h.nSetting140 ? 1 : 0;
    }
    // Has to follow the size and range assignments, and to precede LoadFrames, which fails if a
    // frame has no layer.
    if (!fnSetUp())
        return bad(26);
    // Cues: any stored order, each frame within the base range kept.
    m_cues.clear();
    // A count outside 1 to 65535 means no cues and does not fail the open.
    if (h.nCueCount >= 1 && h.nCueCount <= 65535) {
        std::vector<tagZCFCUE> cues(size_t(h.nCueCount));
        if (!f.fnLoadCueData(cues.data(), unsigned(cues.size() * sizeof(tagZCFCUE))))
            return bad(27);
        for (tagZCFCUE& c : cues) {
            // Tested against the whole stored count, not the loaded range, so opening part of a
            // file keeps the cues of its other frames.
            if (c.nFrame < 1 || c.nFrame > m_nBaseCount)
                continue;
            FrbCue cue;
            cue.nFrame = c.nFrame;
            std::memcpy(cue.szName, c.szName, sizeof cue.szName);
            cue.szName[63] = 0;
            fnAddCue(cue);
        }
    }
    if (!m_pBase) {
        m_pBase = new CBaseVideo;
        m_pBase->m_pOwner = this;
    }
    // A document without a base skips the open. A base that cannot be opened ends the load, and
    // this path records no error of its own.
    if (m_nBaseKind != 0 && !m_pBase->fnOpen(bv.szPath, m_nBaseKind, m_nBaseFirst, m_nBaseLast)) {
        f.fnCloseZCFile(0);
        return 0;
    }
    std::vector<tagZCFFRAMEID> ids(size_t(last - first + 1));
    // Reads just the entries of the chosen range; first is a list position counted from 1.
    if (!f.fnLoadFrameIDList(ids.data(), (unsigned long)ids.size(), first))
        return bad(28);
    const int ok = LoadFrames(f, *this, ids, first, kEagerFrames);
    if (ok)
        FrbReadPlayState(f, *this, h.nProjectID, h.wSegments, pszPath);
    f.fnCloseZCFile(0);
    return ok;
}

int CFrbDoc::fnReloadFrames(int nFirst, int nLast) {
    CZCFile f;
    const CString& path = GetPathName();
    // An empty range is refused together with a failed open, which also keeps the size of the list
    // below from going negative.
    if (nLast < nFirst || !f.fnOpenZCFile(path, 1))
        return Fail(path, 4003, kModuleWork, 40);
    std::vector<tagZCFFRAMEID> ids(size_t(nLast - nFirst + 1));
    int ok = f.fnLoadFrameIDList(ids.data(), (unsigned long)ids.size(), nFirst);
    // With eager at 0 the first frame is read now and the rest on demand. LoadFrames also clears
    // the change flags, so the reloaded layers count as unchanged.
    if (ok)
        ok = LoadFrames(f, *this, ids, nFirst, 0);
    f.fnCloseZCFile(0);
    return ok;
}
