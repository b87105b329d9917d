/*
 * Runs video filters over the frames of a document's play range, builds the menus that offer them
 * and edits filter settings stored in gallery items. ApplyVideoFilter gathers the options, asks
 * FrbFilterRegion what each frame offers, saves the frames it will change, and then passes each
 * one through FilterInput, the filter and FilterStore. A FilterRun carries the shared state, and
 * its address is the cookie by which FilterHostCallback finds it again. Frames travel as top-down
 * red, green, blue rows and are turned into bottom-up bitmaps just for the filter. The menu
 * commands depend on g_slots, so BuildFilterMenus has to run before a command can be resolved.
 */
#include "paintapp/tools/VideoFilters.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "effects/filtercatalog/FilterCatalog.h"
#include "effects/filterhost/VftPlugin.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/FrbUndo.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tools/FrameBackups.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/SelCommands.h"
#include "paintapp/tools/Transform.h"
#include "platform/kernel/Memory.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CDocTemplate.h"
#include "gallery/core/CZFolder.h"
#include "gallery/core/CZItem.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/Menus.h"

namespace {

constexpr int kModule = 14617;
// Every filter run's undo step is named by this string.
constexpr UINT kUndoName = 29121;

// Stores the error without showing it and returns 0, so that a failing BOOL function can end with
// "return Record(...)". The message appears later through zlShowErrMessage; nPlace tells the call
// sites apart.
int Record(int nCode, int nPlace) {
    c32SetDLLErrInfo(nullptr, nCode, 2, kModule, 1, nPlace);
    return 0;
}

void Warn(UINT nId) {
    zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(nId).c_str());
}

// The catalog ids of the menu commands, by slot.
std::vector<int> g_slots;

// Ascending bubble sort of names, moving the ids with them.
void SortNames(std::vector<std::pair<std::string, int>>& v) {
    // Each pass moves the largest remaining name to the end, so n shrinks by one. The comparison
    // is by bytes, which puts "Zoom" before "blur", and equal names keep their order because just
    // a strictly greater one is swapped.
    for (size_t n = v.size(); n > 1; --n)
        for (size_t i = 0; i + 1 < n; ++i)
            if (std::strcmp(v[i].first.c_str(), v[i + 1].first.c_str()) > 0)
                std::swap(v[i], v[i + 1]);
}

// Bytes of a bitmap row, padded to a multiple of four as Windows bitmaps require: a width of 5
// gives 15 bytes of pixels and a stride of 16, a width of 4 gives exactly 12.
int Stride24(int w) {
    return (w * 3 + 3) & ~3;
}

// A 24-bit bitmap of the frame size in movable memory (the photo filters
// find their block from the locked address).
struct FrameDib {
    // Owns the memory; head and bits point into this block and are valid just while it stays
    // locked, which is until the destructor.
    HGLOBAL hMem = nullptr;
    BITMAPINFOHEADER* head = nullptr;
    BYTE* bits = nullptr;
    // Header and pixels share one zeroed block, with the pixels directly behind the header.
    // Returns FALSE when the memory can't be had or locked; bits is then still null, so the caller
    // must not go on to fnFrom or fnTo.
    BOOL fnMake(int w, int h) {
        const SIZE_T size = sizeof(BITMAPINFOHEADER) + SIZE_T(Stride24(w)) * SIZE_T(h);
        hMem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        head = hMem ? static_cast<BITMAPINFOHEADER*>(GlobalLock(hMem)) : nullptr;
        if (!head)
            return FALSE;
        head->biSize = sizeof(BITMAPINFOHEADER);
        head->biWidth = w;
        head->biHeight = h;
        head->biPlanes = 1;
        head->biBitCount = 24;
        head->biCompression = BI_RGB;
        head->biSizeImage = DWORD(size - sizeof(BITMAPINFOHEADER));
        bits = reinterpret_cast<BYTE*>(head + 1);
        return TRUE;
    }
    ~FrameDib() {
        if (hMem) {
            GlobalUnlock(hMem);
            GlobalFree(hMem);
        }
    }
    // Rows of red, green, blue in, bottom-up blue, green, red out, and back.
    void fnFrom(const BYTE* rows, int w, int h) {
        // Row 0 of the input is the top of the picture and goes to the last row of the bitmap:
        // with h = 3, y = 0 lands in row 2. The input rows are tightly packed, while the bitmap
        // rows have the padded stride.
        for (int y = 0; y < h; ++y) {
            BYTE* d = bits + size_t(h - 1 - y) * size_t(Stride24(w));
            const BYTE* s = rows + size_t(y) * size_t(w) * 3;
            for (int x = 0; x < w; ++x) {
                d[x * 3] = s[x * 3 + 2];
                d[x * 3 + 1] = s[x * 3 + 1];
                d[x * 3 + 2] = s[x * 3];
            }
        }
    }
    // The exact reverse of fnFrom: undoes both the row flip and the swap of red and blue, and
    // skips the padding bytes.
    void fnTo(BYTE* rows, int w, int h) const {
        for (int y = 0; y < h; ++y) {
            const BYTE* s = bits + size_t(h - 1 - y) * size_t(Stride24(w));
            BYTE* d = rows + size_t(y) * size_t(w) * 3;
            for (int x = 0; x < w; ++x) {
                d[x * 3] = s[x * 3 + 2];
                d[x * 3 + 1] = s[x * 3 + 1];
                d[x * 3 + 2] = s[x * 3];
            }
        }
    }
};

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that don't overlap would give negative sizes here; they become the all-zero
    // rectangle instead, so the pixel loops over a result run zero times.
    if (r.right <= r.left || r.bottom <= r.top)
        r = RECT{};
    return r;
}

bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// The box of the non-zero bytes of an 8-bit w x h plane inside `within`.
RECT NonZeroBox(const BYTE* plane, int w, const RECT& within) {
    // Starts inside out, so the first set pixel fixes all four sides. Right and bottom are
    // exclusive: a single pixel at (3, 5) gives 3, 5, 4, 6. With no set pixel the box stays
    // inverted and the zero rectangle is returned.
    RECT box{within.right, within.bottom, within.left, within.top};
    for (LONG y = within.top; y < within.bottom; ++y)
        for (LONG x = within.left; x < within.right; ++x)
            if (plane[size_t(y) * size_t(w) + size_t(x)]) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return Empty(box) ? RECT{} : box;
}

// Reads a whole buffer into tightly packed memory. An empty vector means that the handle was null
// or the read failed, so callers have to test empty() before they index it.
std::vector<BYTE> Plane(HBUF32 h, int w, int hgt, int bytes) {
    std::vector<BYTE> v(size_t(w) * size_t(hgt) * size_t(bytes));
    if (!h || !buf32GetMem(h, 0, 0, w, hgt, v.data()))
        v.clear();
    return v;
}

// The weight of a selection mask byte with the selection's transparency.
unsigned SelWeight(BYTE m, int nTransparency) {
    // Scales the mask byte by the opaque share in percent: a mask of 200 with a transparency of 25
    // gives 200 * 75 / 100 = 150. Without transparency the byte passes unchanged.
    return nTransparency > 0 ? unsigned(m) * unsigned(100 - nTransparency) / 100 : m;
}

// Blends src over dst with weight a from 0 to 255; adding 127 rounds the division to the nearest
// value. A weight of 255 gives src exactly and 0 keeps dst, so fully selected and unselected
// pixels suffer no rounding loss.
void Mix(BYTE* dst, const BYTE* src, unsigned a) {
    for (int k = 0; k < 3; ++k)
        dst[k] = BYTE((a * src[k] + (255 - a) * dst[k] + 127) / 255);
}

// The selection's mask over the frame: a frame-sized plane, 0 outside it.
std::vector<BYTE> SelectionPlane(const CSelection& sel, int w, int h) {
    std::vector<BYTE> out(size_t(w) * size_t(h), 0);
    const int sw = sel.m_info.nWidth, sh = sel.m_info.nHeight;
    std::vector<BYTE> m = Plane(sel.m_info.hMask, sw, sh, 1);
    // An unreadable mask counts as nothing selected: the caller gets a plane of zeros, not an
    // empty vector.
    if (m.empty())
        return out;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            // The selection may hang over the edge of the frame, so each mask pixel is moved to
            // frame coordinates and dropped when it falls outside.
            const int fx = sel.m_info.x + x, fy = sel.m_info.y + y;
            if (fx >= 0 && fy >= 0 && fx < w && fy < h)
                out[size_t(fy) * size_t(w) + size_t(fx)] = m[size_t(y) * size_t(sw) + size_t(x)];
        }
    return out;
}

bool HasSelection(const CFrameLayer& layer) {
    return layer.m_pSel && layer.m_pSel->m_info.hMask && layer.m_pSel->m_info.nWidth > 0;
}

// ---- a run ------------------------------------------------------------------------

struct FilterRun {
    CFrbView* view = nullptr;
    CFrbDoc* doc = nullptr;
    int id = -1;
    bool aps = false;
    // The frames to filter, both ends included; the initial pair 0 and -1 is an empty range.
    int first = 0, last = -1;
    // One record per frame of the range, indexed by frame number minus first, not by the frame
    // number itself.
    std::vector<FrbFilterFrame> frames;
    int w = 0, h = 0;
    std::vector<BYTE> image; // the whole frame the filter sees / returns
    FrameDib source, result;
    DSKEYSEQ seq{};
    // TRUE once the run owns the keys in seq. Code that hands seq to another structure must clear
    // one of the two copies, or the keys would be deleted twice.
    bool seqMade = false;
    CZFolder* folder = nullptr;
    CZItem* item = nullptr;
    FrameDib sample;

    ~FilterRun() {
        if (seqMade)
            vfDeleteDsKeySeq(&seq);
    }
};

// What the filter sees of frame j: the whole frame as the target shows it.
BOOL FilterInput(FilterRun& run, int j, const FrbFilterFrame& rec) {
    // Builds the filter's input in run.image. Pixels are put in unblended, because FilterStore
    // applies the mask and transparency weights when the result goes back; blending here as well
    // would weigh them twice.
    CFrameLayer* layer = run.doc->fnGetLayer(j);
    if (!layer)
        return Record(3200, 21);
    const RECT full{0, 0, run.w, run.h};
    const int target = GetEditTarget();
    const bool floating = rec.nState == 2;
    // For a floating selection and for edit targets 1 and 2 the frame image is fetched without the
    // layer. The first two then get their own pixels copied in below; target 2 goes to the filter
    // as fetched.
    const bool withLayer = !floating && target != 1 && target != 2;
    if (!run.doc->fnGetFrameImage(j, &full, withLayer, run.image.data()))
        return FALSE;
    if (floating) {
        const CSelection& sel = *layer->m_pSel;
        int fw = 0, fh = 0;
        buf32GetWHU(sel.m_floatImage, &fw, &fh, nullptr);
        std::vector<BYTE> f = Plane(sel.m_floatImage, fw, fh, 3);
        if (f.empty())
            return FALSE;
        // rec.rc was clipped both to the frame and to the floating image, so the subtraction of
        // the float's position can't leave the buffer f.
        for (LONG y = rec.rc.top; y < rec.rc.bottom; ++y)
            for (LONG x = rec.rc.left; x < rec.rc.right; ++x)
                std::memcpy(&run.image[(size_t(y) * size_t(run.w) + size_t(x)) * 3],
                            &f[(size_t(y - sel.m_nFloatY) * size_t(fw) + size_t(x - sel.m_nFloatX)) * 3], 3);
    } else if (target == 1) {
        std::vector<BYTE> img = Plane(layer->m_image, run.w, run.h, 3), msk = Plane(layer->m_mask, run.w, run.h, 1);
        if (img.empty() || msk.empty())
            return FALSE;
        // An empty vector here stands for "no selection", which the loop below reads as every
        // pixel being selected.
        std::vector<BYTE> sel = HasSelection(*layer) ? SelectionPlane(*layer->m_pSel, run.w, run.h)
                                                     : std::vector<BYTE>();
        for (LONG y = rec.rc.top; y < rec.rc.bottom; ++y)
            for (LONG x = rec.rc.left; x < rec.rc.right; ++x) {
                const size_t i = size_t(y) * size_t(run.w) + size_t(x);
                if (msk[i] && (sel.empty() || sel[i]))
                    std::memcpy(&run.image[i * 3], &img[i * 3], 3);
            }
    }
    return TRUE;
}

// Writes the filtered region of frame j back.
BOOL FilterStore(FilterRun& run, int j, const FrbFilterFrame& rec) {
    // Takes the filtered frame from run.image and changes just the pixels inside rec.rc. State 2
    // writes to the floating image, state 4 changes the layer's colours but not its mask, and
    // state 12 also makes the layer opaque where the result was written.
    CFrameLayer* layer = run.doc->fnGetLayer(j);
    if (!layer)
        return Record(3200, 22);
    const RECT& r = rec.rc;
    const BYTE* R = run.image.data();
    if (rec.nState == 2) {
        CSelection& sel = *layer->m_pSel;
        int fw = 0, fh = 0;
        buf32GetWHU(sel.m_floatImage, &fw, &fh, nullptr);
        std::vector<BYTE> f = Plane(sel.m_floatImage, fw, fh, 3);
        if (f.empty())
            return FALSE;
        // The floating pixels are replaced without blending and the selection's mask is left
        // alone, so the shape and transparency of the float go on working as before.
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                std::memcpy(&f[(size_t(y - sel.m_nFloatY) * size_t(fw) + size_t(x - sel.m_nFloatX)) * 3],
                            &R[(size_t(y) * size_t(run.w) + size_t(x)) * 3], 3);
        return buf32MergeMem(sel.m_floatImage, 0, 0, f.data(), fw, fh);
    }
    std::vector<BYTE> img = Plane(layer->m_image, run.w, run.h, 3), msk = Plane(layer->m_mask, run.w, run.h, 1);
    if (img.empty() || msk.empty())
        return FALSE;
    const bool selected = HasSelection(*layer);
    std::vector<BYTE> sel = selected ? SelectionPlane(*layer->m_pSel, run.w, run.h) : std::vector<BYTE>();
    const int t = selected ? layer->m_pSel->m_nFloatTransparency : 0;
    const bool layerTarget = rec.nState == 4;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) {
            const size_t i = size_t(y) * size_t(run.w) + size_t(x);
            // Without a selection the result replaces the old pixels outright, and unless the
            // layer alone is the target the mask becomes fully opaque there.
            if (!selected) {
                std::memcpy(&img[i * 3], &R[i * 3], 3);
                if (!layerTarget)
                    msk[i] = 255;
                continue;
            }
            // Zero weight leaves both colour and mask untouched, so pixels outside the selection's
            // shape survive although they lie in its rectangle.
            const unsigned a = SelWeight(sel[i], t);
            if (!a)
                continue;
            Mix(&img[i * 3], &R[i * 3], a);
            // Moves the mask towards 255 by the weight and never lowers it: a mask of 100 with a
            // weight of 128 grows by (155 * 128 + 127) / 255 = 78 to 178.
            if (!layerTarget)
                msk[i] = BYTE(msk[i] + ((255 - msk[i]) * a + 127) / 255);
        }
    // The mask is written only after the image succeeded. A failure can therefore leave the frame
    // half changed, which is why the caller marks the frame in its backup record before calling.
    return buf32MergeMem(layer->m_image, 0, 0, img.data(), run.w, run.h) &&
           buf32MergeMem(layer->m_mask, 0, 0, msk.data(), run.w, run.h);
}

// The sample a filter's dialog asks for: the frame's region image resized
// into the header's size (nearest pixel).
int FilterSample(FilterRun& run, int nFrame, BITMAPINFOHEADER* want) {
    // The plug-in supplies the memory: the header must describe a 24-bit picture, and the pixels
    // are written directly behind it.
    if (!want || want->biBitCount != 24 || want->biWidth <= 0 || want->biHeight == 0)
        return Record(3200, 23);
    const int ww = want->biWidth, wh = std::abs(want->biHeight);
    FrbFilterFrame rec;
    std::vector<BYTE> frame(size_t(run.w) * size_t(run.h) * 3);
    // The region image already has the document's background colour outside the selection or
    // layer, so the sample shows the affected pixels alone.
    if (!FrbFilterRegion(run.doc, nFrame, rec, frame.data()))
        return 0;
    BYTE* bits = reinterpret_cast<BYTE*>(want + 1);
    for (int y = 0; y < wh; ++y) {
        BYTE* d = bits + size_t(wh - 1 - y) * size_t(Stride24(ww));
        // Maps target rows to source rows by integer division: with a frame height of 480 and a
        // sample height of 120, row 10 reads row 40. Since y stays below wh, the result stays
        // below run.h.
        const int sy = y * run.h / wh;
        for (int x = 0; x < ww; ++x) {
            const BYTE* s = &frame[(size_t(sy) * size_t(run.w) + size_t(x * run.w / ww)) * 3];
            d[x * 3] = s[2];
            d[x * 3 + 1] = s[1];
            d[x * 3 + 2] = s[0];
        }
    }
    return 1;
}

// Entry point for requests that a filter or its dialog makes while it runs; nRun is the FilterRun
// address that was put into hostCookie. Unknown requests and failures return 0.
int CALLBACK FilterHostCallback(int nType, int nValue, void* pData, intptr_t nRun) {
    auto* run = reinterpret_cast<FilterRun*>(nRun);
    switch (nType) {
    case VFHOST_GETFRAME:
        // The requested position is moved into the run's range: with frames 4 to 9, a value of 0
        // gives frame 5, -1 gives 4 and 20 gives 9. A run without a document, as in
        // EditFilterItem, has no sample to offer.
        if (run && run->doc)
            return FilterSample(*run, std::clamp(run->first + nValue + 1, run->first, run->last),
                                static_cast<BITMAPINFOHEADER*>(pData));
        return 0;
    case VFHOST_MESSAGE:
        zlShowMessageText(nullptr, MB_OK | MB_ICONINFORMATION, static_cast<const char*>(pData));
        return 1;
    case VFHOST_ADD: {
        if (!run || !pData)
            return 0;
        VFITEMDATA data{};
        data.idPlusOne = run->id + 1;
        data.optionSize = vfGetOptionSize(run->id);
        vfGetRefNameByFilterID(run->id, data.refName, sizeof data.refName);
        // Copies the structure but not the keys it points to. They still belong to the caller, so
        // data must not be passed to vfDeleteDsKeySeq.
        data.keySeq = *static_cast<const DSKEYSEQ*>(pData);
        // The first call, without a buffer, yields just the size; the second fills a buffer of
        // that size.
        const int size = vfMicroPack(&data, nullptr);
        std::vector<BYTE> packed(size_t(std::max(size, 0)));
        if (size <= 0 || vfMicroPack(&data, packed.data()) <= 0)
            return 0;
        char name[65] = "";
        vfGetNameByFilterID(run->id, name, sizeof name, 0);
        return vfAddHWItem(run->id, name, packed.data(), size, run->folder);
    }
    case VFHOST_ADJUSTCOLOR:
        if (pData) {
            auto* c = static_cast<COLORREF*>(pData);
            CMainFrame* main = FrbMainFrame();
            *c = zlColorFilter(*c, GetColorFilterMode(), main ? main->m_hWnd : nullptr, TRUE);
        }
        return 1;
    default:
        return 0;
    }
}

// Fills the parameter block shared by the dialog and the filter passes. It reads run.doc, so it
// can't be used for a run without a document. The block points at run and its key sequence, so run
// must outlive it.
VFPARAM MakeParam(FilterRun& run, int nAction) {
    VFPARAM p{};
    CMainFrame* main = FrbMainFrame();
    p.action = nAction;
    p.parent = main ? main->m_hWnd : nullptr;
    const int rate = run.doc->m_nRateThousandths > 0 ? run.doc->m_nRateThousandths : 25000;
    // Rounds the rate up to whole thousands: 29970 becomes 30000, while 25000 stays as it is.
    p.rateCode = (rate + 999) / 1000 * 1000;
    p.reserved = 33333;
    p.frameCount = run.last - run.first + 1;
    p.time = nAction == VFACTION_DIALOG ? unsigned(std::max(0, run.first - 1)) : 0u;
    p.keySeq = &run.seq;
    p.hostProc = FilterHostCallback;
    p.hostCookie = reinterpret_cast<intptr_t>(&run);
    p.enableOk = 1;
    p.enableAdd = 1;
    return p;
}

// Unpacks an item's settings into the run; FALSE when the block is refused.
BOOL TakeItemSettings(FilterRun& run, CZItem* pItem, bool* pbKeys) {
    *pbKeys = false;
    // No item is not an error: the run simply goes on without stored settings, and *pbKeys stays
    // false.
    if (!pItem)
        return TRUE;
    void* data = pItem->GetBlackBox();
    const int size = int(pItem->GetBlackBoxSize());
    if (!data || size < VFITEMDATA_PACKED)
        return Record(21001, 24);
    VFITEMDATA* unpacked = vfMicroUnpack(data, size);
    if (!unpacked)
        return Record(21001, 25);
    // Moves the keys into the run. Clearing the unpacked copy afterwards keeps the delete below
    // from freeing keys that the run now owns. A block without keys leaves *pbKeys false, so the
    // caller asks for defaults.
    if (unpacked->keySeq.keyCount > 0) {
        run.seq = unpacked->keySeq;
        unpacked->keySeq = DSKEYSEQ{};
        run.seqMade = true;
        *pbKeys = true;
    }
    vfDeleteDsKeySeq(&unpacked->keySeq);
    kn::FreeLocked(unpacked);
    return TRUE;
}

} // namespace

// ---- the menu ---------------------------------------------------------------------

int FrbFilterOfCommand(UINT nID) {
    // Returns -1 both for ids outside the filter range and for slots that the last menu build
    // didn't fill, so unused commands stay disabled.
    if (nID < FRB_FILTER_FIRST || nID > FRB_FILTER_LAST)
        return -1;
    const size_t k = nID - FRB_FILTER_FIRST;
    return k < g_slots.size() ? g_slots[k] : -1;
}

// Refills the filter menu of each document template and returns 1 when that worked for all of
// them. The slots are emptied first, so after an early failure the old command ids no longer lead
// to a filter.
int BuildFilterMenus() {
    g_slots.clear();
    std::vector<std::pair<std::string, int>> categories;
    if (vfGetNumOfFilter(0, -1) >= 1) {
        char name[300];
        for (int restart = 1;; restart = 0) {
            // Asks for the length before the name is fetched into the fixed buffer. A name that
            // wouldn't fit with its terminator ends the listing. The restart flag is set on the
            // first pass alone, so later calls continue the walk.
            const int len = vfGetNextCategoryName(nullptr, restart);
            if (len <= 0 || len >= int(sizeof name))
                break;
            const int index = vfGetNextCategoryName(name, 0);
            categories.emplace_back(name, index);
        }
    }
    if (categories.empty()) {
        Warn(28402);
        return 0;
    }
    SortNames(categories);
    CWinApp* app = AfxGetApp();
    POSITION pos = app ? app->GetFirstDocTemplatePosition() : nullptr;
    int built = 1;
    while (pos) {
        auto* tmpl = dynamic_cast<CMultiDocTemplate*>(app->GetNextDocTemplate(pos));
        HMENU filters = tmpl && tmpl->m_hMenuShared ? ::GetSubMenu(tmpl->m_hMenuShared, 4) : nullptr;
        // A template without this submenu is noted and makes the result 0, but the remaining
        // templates are still served.
        if (!filters) {
            Record(3000, 1);
            built = 0;
            continue;
        }
        // Removes the item at position 0 until none is left, since positions move up after each
        // deletion. DeleteMenu also destroys the popups, so a rebuild doesn't leak them.
        while (::GetMenuItemCount(filters) > 0)
            ::DeleteMenu(filters, 0, MF_BYPOSITION);
        // Numbering starts afresh for each template. The categories and names are sorted the same
        // way each time, so the same command id means the same filter in each menu and one slot
        // list serves them all.
        g_slots.clear();
        for (const auto& category : categories) {
            std::vector<std::pair<std::string, int>> names;
            char name[300];
            for (int restart = 1;; restart = 0) {
                const int len = vfGetNextFilterName(nullptr, VFKIND_VIDEO, category.second, restart);
                if (len < 0 || len >= int(sizeof name))
                    break;
                const int id = vfGetNextFilterName(name, VFKIND_VIDEO, category.second, 0);
                if (id < 0)
                    break;
                names.emplace_back(name, id);
            }
            if (names.empty()) {
                Warn(28402);
                return 0;
            }
            SortNames(names);
            HMENU popup = ::CreatePopupMenu();
            if (!popup) {
                Record(1001, 2);
                zlShowErrMessage(nullptr);
                return 0;
            }
            for (const auto& f : names) {
                // Stops when the command range is used up: ids 100 to 102 would allow three slots,
                // and with a size of 3, which exceeds 102 - 100, no further item is added.
                if (g_slots.size() > FRB_FILTER_LAST - FRB_FILTER_FIRST)
                    break;
                const char* text = vfGetMenuItem(f.second);
                const std::string item = std::string(text ? text : f.first.c_str()) + "...";
                ::AppendMenu(popup, MF_STRING, FRB_FILTER_FIRST + UINT(g_slots.size()), item.c_str());
                // Must come after the menu item is appended: the id was formed from the slot count
                // before this push, so slot k belongs to FRB_FILTER_FIRST + k.
                g_slots.push_back(f.second);
            }
            // The popup's title comes from the first filter after sorting, with the category name
            // as the fallback. Once appended, the popup belongs to the filter menu and is
            // destroyed with it.
            const char* group = vfGetMenuGroup(names.front().second);
            ::AppendMenu(filters, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
                         group ? group : category.first.c_str());
        }
    }
    return built;
}

// Doubles each ampersand so that a menu shows it instead of underlining the next letter. "A&B"
// becomes "A&&B" and needs a buffer of 5 bytes; with 4 the result is 0, and pszOut then holds an
// unterminated part that must not be used.
int FrbDoubleAmpersands(const char* pszIn, char* pszOut, int nLength) {
    if (!pszIn || !pszOut || nLength <= 0)
        return 0;
    int o = 0;
    for (const char* p = pszIn; *p; ++p) {
        const int need = *p == '&' ? 2 : 1;
        if (o + need > nLength - 1)
            return 0;
        pszOut[o++] = *p;
        if (*p == '&')
            pszOut[o++] = '&';
    }
    pszOut[o] = 0;
    return 1;
}

int GetFilterMenuName(int nId, char* pszOut, int nLength, BOOL bCategory, BOOL bDoubleAmp) {
    if (!pszOut || nLength <= 0)
        return 0;
    char name[261] = "";
    // The length is limited by both the caller's buffer and the local one: nLength 50 asks for 50
    // bytes, nLength 1000 for 261. Doubling ampersands can still make the name too long, and then
    // 0 is returned.
    if (!vfGetNameByFilterID(nId, name, std::min(nLength - 1, 260) + 1, bCategory))
        return 0;
    if (!bDoubleAmp) {
        std::snprintf(pszOut, size_t(nLength), "%s", name);
        return 1;
    }
    return FrbDoubleAmpersands(name, pszOut, nLength);
}

int GetFilterHelpId(int nId) {
    return vfGetHelpID(nId);
}

// ---- regions ------------------------------------------------------------------------

BOOL FrbFilterRegion(CFrbDoc* pDoc, int nFrame, FrbFilterFrame& rec, BYTE* pImage) {
    // Finds the rectangle a filter may change and its kind in rec.nState: 1 nothing to filter, 2 a
    // floating selection, 4 the layer alone, 12 the composed frame. With pImage, which must hold
    // width * height * 3 bytes, it also draws that region. An empty region still returns TRUE, so
    // callers have to check nState.
    CFrameLayer* layer = pDoc ? pDoc->fnGetLayer(nFrame) : nullptr;
    if (!layer || !pDoc->fnEnsureLoaded(layer))
        return Record(3200, 3);
    const int w = pDoc->m_nWidth, h = pDoc->m_nHeight;
    const RECT full{0, 0, w, h};
    // The background goes in first because the blending below mixes the region over whatever the
    // image already holds.
    if (pImage) {
        BYTE bg[3];
        FrbColorBytes(pDoc->m_crBack, bg);
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
            std::memcpy(pImage + i * 3, bg, 3);
    }
    const int target = GetEditTarget();
    // A floating selection takes precedence over the edit target: the other branches aren't
    // reached while one exists.
    if (layer->fnHasFloating()) {
        const CSelection& sel = *layer->m_pSel;
        int fw = 0, fh = 0;
        buf32GetWHU(sel.m_floatImage, &fw, &fh, nullptr);
        // Clips the float to the frame: a float 50 wide at x = -10 leaves columns 0 to 39. One
        // moved fully outside the frame gives state 1.
        rec.rc = Intersect(RECT{sel.m_nFloatX, sel.m_nFloatY, sel.m_nFloatX + fw, sel.m_nFloatY + fh}, full);
        rec.nState = Empty(rec.rc) ? 1 : 2;
        if (pImage && rec.nState == 2) {
            std::vector<BYTE> f = Plane(sel.m_floatImage, fw, fh, 3), m = Plane(sel.m_info.hMask, fw, fh, 1);
            if (f.empty() || m.empty())
                return Record(1001, 4);
            for (LONG y = rec.rc.top; y < rec.rc.bottom; ++y)
                for (LONG x = rec.rc.left; x < rec.rc.right; ++x) {
                    const size_t s = size_t(y - sel.m_nFloatY) * size_t(fw) + size_t(x - sel.m_nFloatX);
                    Mix(pImage + (size_t(y) * size_t(w) + size_t(x)) * 3, &f[s * 3],
                        SelWeight(m[s], sel.m_nFloatTransparency));
                }
        }
        return TRUE;
    }
    const bool selected = HasSelection(*layer);
    std::vector<BYTE> sel = selected ? SelectionPlane(*layer->m_pSel, w, h) : std::vector<BYTE>();
    RECT selRect = full;
    if (selected)
        layer->m_pSel->fnGetRect(&selRect);
    selRect = Intersect(selRect, full);
    if (target == 1) {
        std::vector<BYTE> msk = Plane(layer->m_mask, w, h, 1);
        if (msk.empty())
            return Record(1001, 5);
        // Combines layer and selection into one mask, so that a pixel counts just where both are
        // set: 200 with 128 gives (25600 + 127) / 255 = 100. The box and the blending below both
        // use the product.
        if (selected)
            for (size_t i = 0; i < msk.size(); ++i)
                msk[i] = BYTE((unsigned(msk[i]) * sel[i] + 127) / 255);
        rec.rc = Empty(selRect) ? RECT{} : NonZeroBox(msk.data(), w, selRect);
        rec.nState = Empty(rec.rc) ? 1 : 4;
        if (pImage && rec.nState == 4) {
            std::vector<BYTE> img = Plane(layer->m_image, w, h, 3);
            if (img.empty())
                return Record(1001, 6);
            for (LONG y = rec.rc.top; y < rec.rc.bottom; ++y)
                for (LONG x = rec.rc.left; x < rec.rc.right; ++x) {
                    const size_t i = size_t(y) * size_t(w) + size_t(x);
                    Mix(pImage + i * 3, &img[i * 3], msk[i]);
                }
        }
        return TRUE;
    }
    // Unlike the layer target, this takes the whole selection rectangle, or the full frame without
    // a selection, whether or not the layer has pixels there.
    rec.rc = selRect;
    rec.nState = Empty(rec.rc) ? 1 : 12;
    if (pImage && rec.nState == 12) {
        std::vector<BYTE> composed(size_t(w) * size_t(h) * 3);
        if (!pDoc->fnGetFrameImage(nFrame, &full, target != 2, composed.data()))
            return FALSE;
        // Without a selection the region is the full frame at full weight, so a plain copy gives
        // the same result as blending.
        if (!selected) {
            std::memcpy(pImage, composed.data(), composed.size());
        } else {
            const int t = layer->m_pSel->m_nFloatTransparency;
            for (LONG y = rec.rc.top; y < rec.rc.bottom; ++y)
                for (LONG x = rec.rc.left; x < rec.rc.right; ++x) {
                    const size_t i = size_t(y) * size_t(w) + size_t(x);
                    Mix(pImage + i * 3, &composed[i * 3], SelWeight(sel[i], t));
                }
        }
    }
    return TRUE;
}

// ---- the run ----------------------------------------------------------------------

BOOL ApplyVideoFilter(CFrbView* pView, int nId, CZFolder* pFolder, CZItem* pItem) {
    // Filters the play range as one undoable step. Options are settled before the undo question,
    // regions and backups before the first change. It returns TRUE only when the whole range was
    // done; a stop or failure puts the frames back if backups were made.
    if (!pView || !zlCheckMinMemory(1, 0x80000))
        return FALSE;
    CFrbDoc* doc = pView->GetDocument();
    if (!doc)
        return FALSE;
    // Clears older errors, because the end of the run takes an empty error record as the sign that
    // the user stopped it.
    c32ResetDLLErrInfo();
    auto run = std::make_unique<FilterRun>();
    run->view = pView;
    run->doc = doc;
    run->id = nId;
    run->aps = vfIsAps(nId) != 0;
    run->folder = pFolder;
    run->item = pItem;
    run->w = doc->m_nWidth;
    run->h = doc->m_nHeight;
    bool given = false;
    bool cancelled = false, done = false;
    // Common exit for failures: shows the recorded error unless the user cancelled or a warning
    // was already shown, cases which set cancelled.
    auto finish = [&](BOOL ok) {
        if (!ok && !cancelled && !done)
            zlShowErrMessage(nullptr);
        return ok;
    };
    if (!TakeItemSettings(*run, pItem, &given))
        return finish(FALSE);
    // A set play-in point selects the play range, otherwise the whole document is used. The range
    // is then cut to the existing frames: 5 to 20 in a document of 0 to 15 becomes 5 to 15.
    run->first = doc->m_nPlayIn >= 0 ? doc->m_nPlayIn : doc->m_nFirst;
    run->last = doc->m_nPlayIn >= 0 ? doc->m_nPlayOut : doc->m_nLast;
    run->first = std::max(run->first, doc->m_nFirst);
    run->last = std::min(run->last, doc->m_nLast);
    CMainFrame* main = FrbMainFrame();
    if (!run->aps && !given) {
        if (!vfGetPluginDefault(nId, main ? main->m_hWnd : nullptr, &run->seq))
            return finish(FALSE);
        run->seqMade = true;
    }
    const int count = run->last - run->first + 1;
    run->frames.assign(size_t(std::max(count, 0)), FrbFilterFrame{});
    run->image.assign(size_t(run->w) * size_t(run->h) * 3, 0);
    if (!run->source.fnMake(run->w, run->h) || !run->result.fnMake(run->w, run->h)) {
        Record(1001, 7);
        return finish(FALSE);
    }
    // The options.
    if (!run->aps) {
        // Plug-in filters show their dialog even when an item supplied settings, which then serve
        // as its starting values. The APS branch below asks only when no settings were given.
        VFPARAM p = MakeParam(*run, VFACTION_DIALOG);
        if (vfShowPluginDlg(nId, &p) != 1) {
            cancelled = true;
            return finish(FALSE);
        }
    } else if (!given) {
        FrbFilterFrame rec;
        if (count > 0 && !FrbFilterRegion(doc, run->first, rec, run->image.data()))
            return finish(FALSE);
        // The first frame of the range serves as the picture for choosing the options.
        run->source.fnFrom(run->image.data(), run->w, run->h);
        if (vfGetApsDefault(main ? main->m_hWnd : nullptr, nId, &run->seq, run->source.head) < 0) {
            cancelled = true;
            return finish(FALSE);
        }
        run->seqMade = true;
    }
    // The undo decision and the drops it brings.
    bool undo = true;
    // undo is set by this call and decides below whether backups are made; a refusal ends the run
    // before a frame is touched.
    if (!FrbBeginManyFrames(doc, count, undo)) {
        cancelled = true;
        return finish(FALSE);
    }
    // Has to happen before the regions are computed, so that they describe the frames as they are
    // after the transform states are gone.
    DropFloatingLayers(TRUE);
    pView->BeginWaitCursor();
    if (count <= 0) {
        pView->EndWaitCursor();
        Warn(28401);
        cancelled = true;
        return finish(FALSE);
    }
    // Regions, then the layers they will change.
    bool any = false;
    // Computes all rectangles and states up front, without images. An unreadable frame thus ends
    // the run before anything has changed, and the stored records stay the same for backup,
    // filtering and repainting.
    for (int j = run->first; j <= run->last; ++j) {
        FrbFilterFrame& rec = run->frames[size_t(j - run->first)];
        if (!FrbFilterRegion(doc, j, rec, nullptr)) {
            pView->EndWaitCursor();
            return finish(FALSE);
        }
        any = any || rec.nState != 1;
    }
    if (!any) {
        pView->EndWaitCursor();
        Warn(28401);
        cancelled = true;
        return finish(FALSE);
    }
    std::unique_ptr<CFrameBackupRecord> saved;
    if (undo) {
        saved = std::make_unique<CFrameBackupRecord>();
        // Starts just before the range, meaning that no frame has been changed yet; the loop
        // raises it frame by frame.
        saved->m_nLastDone = run->first - 1;
        // Frames with nothing to filter need no backup. A failed save ends the run here, while the
        // document is still unchanged.
        for (int j = run->first; j <= run->last; ++j)
            if (run->frames[size_t(j - run->first)].nState != 1 && !saved->fnSave(*doc, j)) {
                pView->EndWaitCursor();
                return finish(FALSE);
            }
    }
    // This one block serves the begin, filter and end calls; the bitmaps set here stay in place
    // for the whole loop, which just refills the source.
    VFPARAM p = MakeParam(*run, VFACTION_BEGIN);
    p.srcHeader = run->source.head;
    p.srcBits = run->source.bits;
    p.dstHeader = run->result.head;
    p.dstBits = run->result.bits;
    bool begun = false;
    int lastDone = run->first - 1;
    bool stopped = false;
    if (!run->aps) {
        if (vfPluginApply(nId, &p) != 1)
            stopped = true;
        else
            begun = true;
    }
    FrbBeginProgress(nullptr, count);
    for (int j = run->first; j <= run->last && !stopped; ++j) {
        if (FrbStopStep(undo, j - run->first, count)) {
            stopped = true;
            break;
        }
        const FrbFilterFrame& rec = run->frames[size_t(j - run->first)];
        if (rec.nState == 1)
            continue;
        if (!FilterInput(*run, j, rec)) {
            stopped = true;
            break;
        }
        run->source.fnFrom(run->image.data(), run->w, run->h);
        if (run->aps) {
            // APS filters take a bare options block from the first key, or null when there are no
            // keys; the later keys aren't used here.
            void* options = run->seq.keyCount > 0 && run->seq.keys ? run->seq.keys[0].options : nullptr;
            if (vfApsAction(run->source.head, run->result.head, nId, vfGetOptionSize(nId), options) < 0) {
                stopped = true;
                break;
            }
        } else {
            p.action = VFACTION_FILTER;
            // Time counts from the start of the range: frame 12 of a range starting at 10 has time
            // 2.
            p.time = unsigned(j - run->first);
            if (vfPluginApply(nId, &p) != 1) {
                stopped = true;
                break;
            }
        }
        run->result.fnTo(run->image.data(), run->w, run->h);
        // Raised before the store, so that a store failing halfway still counts as a changed
        // frame. lastDone moves on only after a complete store.
        if (saved)
            saved->m_nLastDone = j;
        if (!FilterStore(*run, j, rec)) {
            stopped = true;
            break;
        }
        lastDone = j;
    }
    if (!stopped && saved) {
        // On success the undo list owns the record. If it refuses, saved takes the record back,
        // and the block below restores the frames from it.
        CFrameBackupRecord* rec = saved.release();
        if (doc->m_undo.fnAddUndo(0, kUndoName, FrbFrameBackupUndoProc, rec, pView, TRUE))
            done = true;
        else
            saved.reset(rec);
    } else if (!stopped) {
        done = true;
    }
    // Repaint and report what changed; a record left over puts the frames back.
    if (saved) {
        // Reached after a stop, an error or a refused undo step: a temporary undo entry lets the
        // normal undo code swap the old frames back.
        CFrbUndo entry(kUndoName, FrbFrameBackupUndoProc, nullptr, run->first);
        FrbSwapBackups(*saved, entry, *doc, pView, UNDO_ACTION_UNDO);
        saved.reset();
    } else {
        // Runs when the undo list took the record or when undo was off. In the second case a
        // stopped run keeps the frames finished so far, so these are reported up to lastDone.
        for (int j = run->first; j <= lastDone; ++j) {
            const FrbFilterFrame& rec = run->frames[size_t(j - run->first)];
            if (rec.nState == 1)
                continue;
            doc->fnUpdateFrameViews(nullptr, j, 0, nullptr);
            doc->fnFramesChanged(j, 1, 0);
            if (!undo)
                if (CFrameLayer* layer = doc->fnGetLayer(j))
                    layer->fnMarkChanged(rec.nState == 2 ? FRB_CHANGED_SELECTION : FRB_CHANGED_ALL);
        }
        pView->Invalidate(FALSE);
    }
    // The end call pairs with a successful begin and is made after a stop as well. The bitmap
    // pointers are cleared because no frame goes with it.
    if (begun) {
        p.action = VFACTION_END;
        p.srcHeader = nullptr;
        p.srcBits = nullptr;
        p.dstHeader = nullptr;
        p.dstBits = nullptr;
        vfPluginApply(nId, &p);
    }
    pView->EndWaitCursor();
    FrbEndProgress();
    if (done)
        return TRUE;
    // Stopped without a recorded error means that the user did it, so finish stays silent; with an
    // error on record, finish shows it.
    if (stopped && !c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        cancelled = true; // a stop by the user
    return finish(FALSE);
}

// Lets the user change the settings stored in a gallery item and writes them back as a new block.
// The item keeps its old block unless the options were accepted and packed completely.
BOOL EditFilterItem(CZFolder* pFolder, CZItem* pItem) {
    if (!pItem || !zlCheckMinMemory(1, 0x80000))
        return FALSE;
    void* data = pItem->GetBlackBox();
    const int size = int(pItem->GetBlackBoxSize());
    if (!data || size < VFITEMDATA_PACKED) {
        Record(21001, 30);
        zlShowErrMessage(nullptr);
        return FALSE;
    }
    // The reference name at offset 8 holds 16 bytes, not always terminated.
    char ref[17] = {};
    // The 17th byte stays zero and ends the name even when all 16 are used. The filter is looked
    // up by this name, and a negative id skips the unpacking.
    std::memcpy(ref, static_cast<const BYTE*>(data) + 8, 16);
    const int id = vfGetFilterIDByRefName(ref);
    VFITEMDATA* unpacked = id >= 0 ? vfMicroUnpack(data, size) : nullptr;
    if (!unpacked) {
        Record(21001, 31);
        zlShowErrMessage(nullptr);
        return FALSE;
    }
    // Has no document, so requests for a sample frame get 0. It must live until the dialog closes,
    // since the callback works on its address.
    FilterRun run;
    run.id = id;
    run.aps = vfIsAps(id) != 0;
    run.folder = pFolder;
    run.item = pItem;
    // Ownership of the keys moves to run, whose destructor deletes them on each way out; the
    // unpacked copy is cleared so that they have one owner.
    run.seq = unpacked->keySeq;
    unpacked->keySeq = DSKEYSEQ{};
    run.seqMade = true;
    CMainFrame* main = FrbMainFrame();
    BOOL ok = TRUE;
    if (!run.aps) {
        if (run.seq.keyCount <= 0)
            ok = vfGetPluginDefault(id, main ? main->m_hWnd : nullptr, &run.seq);
        if (ok) {
            // Filled by hand because MakeParam needs a document for the rate and the frame range.
            VFPARAM p{};
            p.action = VFACTION_DIALOG;
            p.parent = main ? main->m_hWnd : nullptr;
            p.rateCode = 1;
            p.reserved = 33333;
            // Positions count from 0, so an end position of 99 stands for 100 frames.
            p.frameCount = int(run.seq.endPosition) + 1;
            p.keySeq = &run.seq;
            p.hostProc = FilterHostCallback;
            p.hostCookie = reinterpret_cast<intptr_t>(&run);
            // OK is offered only if bit 6 of the folder's value is set: 64 enables it, 63 doesn't.
            // Without a folder it is disabled.
            p.enableOk = pFolder ? (int(pFolder->GetTrusty()) >> 6) & 1 : 0;
            p.enableAdd = 1;
            ok = vfShowPluginDlg(id, &p) == 1;
        }
    } else if (run.seq.keyCount <= 0) {
        ok = vfGetApsDefault(main ? main->m_hWnd : nullptr, id, &run.seq, nullptr) >= 0;
    }
    if (ok) {
        // Lends the edited keys to the unpacked block for packing. They are cleared from it again
        // afterwards, which leaves run as the only one to delete them.
        unpacked->keySeq = run.seq;
        const int packedSize = vfMicroPack(unpacked, nullptr);
        // The item frees its block with free().
        void* packed = packedSize > 0 ? std::malloc(size_t(packedSize)) : nullptr;
        // The block goes to the item only once it is filled; if packing fails it is released here
        // and the item isn't touched.
        ok = packed && vfMicroPack(unpacked, packed) > 0;
        if (ok)
            pItem->ChangeBlackBox(packed, UINT(packedSize));
        else
            std::free(packed);
        unpacked->keySeq = DSKEYSEQ{};
    }
    kn::FreeLocked(unpacked);
    // A cancelled dialog leaves no error on record and so brings up no message.
    if (!ok && c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        zlShowErrMessage(nullptr);
    return ok;
}

// ---- the view's filter commands ---------------------------------------------------

void CFrbView::OnFilterCommand(UINT nID) {
    const int id = FrbFilterOfCommand(nID);
    CFrbDoc* doc = GetDocument();
    // The checks run from left to right and stop at the first refusal, so an unknown command or a
    // missing document neither finishes pending work nor asks about the macro.
    if (id < 0 || !doc || !fnFinishPending(TRUE) || !ConfirmStopMacro() || !doc->fnCheckFilesExist())
        return;
    ApplyVideoFilter(this, id, nullptr, nullptr);
}

void CFrbView::OnUpdateFilterCommand(CCmdUI* pCmdUI) {
    // The command is offered only for a filled slot, and not while a macro is being recorded or
    // the view is playing.
    pCmdUI->Enable(FrbFilterOfCommand(pCmdUI->m_nID) >= 0 && !g_bFrbMacroRecording && !fnIsPlaying() &&
                   !fnIsAreaPlaying());
}
