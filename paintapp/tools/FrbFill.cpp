// Fill (33114): a colour blended over the selection's rectangle (or the
// whole frame) into the floating image or the paint layer, one undo step.
#include <utility>
#include <vector>

#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbUndo.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/tools/FrbView.h"
#include "platform/mfc/CException.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/FillMerge.h"
#include "platform/suite/zfccomm/Merge2.h"

namespace {

// Blends one colour into the floating image or into a rectangle of the paint layer. fnFill gets
// the mode, colour and transparency from the hook, picks the area, and works on byte copies of the
// planes: it reads them, begins the undo entry, blends, writes them back and finishes the entry,
// or cancels it when a later step fails. The capture functions save the old bytes for the entry,
// and the exchange functions swap them with the live ones, so one record serves undo and redo in
// turn.
constexpr int kModuleEdit = 14035;

// The paint-layer region record: the planes of a rectangle of the layer
// as they were before the command (flag 2 the image, 4 the mask).
class CPntLayerUndoInfo : public CFrbUndoRecord {
public:
    RECT m_rc{};
    int m_nFlags = 0;
    // Three bytes a pixel for the image and one for the mask; a plane whose flag is not set stays
    // empty.
    std::vector<BYTE> m_image, m_mask;
};

// The selection image record: the floating image as it was.
class CSelImageUndoInfo : public CFrbUndoRecord {
public:
    std::vector<BYTE> m_image;
};

BOOL OutOfMemory(int nPlace) {
    c32SetDLLErrInfo(nullptr, 1001, 2, kModuleEdit, 1, nPlace);
    return FALSE;
}

// Reads a rectangle of a plane into `out`, FALSE (1001 recorded) without
// the memory.
BOOL ReadPlane(HBUF32 plane, const RECT& r, int bytes, std::vector<BYTE>& out) {
    try {
        // The rows are packed without padding: a rectangle of 10 by 4 at 3 bytes takes 120 bytes.
        out.resize(size_t(r.right - r.left) * size_t(r.bottom - r.top) * size_t(bytes));
    } catch (const std::bad_alloc&) {
        return OutOfMemory(53);
    }
    return buf32GetMem(plane, r.left, r.top, r.right - r.left, r.bottom - r.top, out.data());
}

// The parameter is the area, its right edge negated when the layer image
// is written and its bottom edge negated when the layer mask is.
CPntLayerUndoInfo* CaptureRegion(CFrbUndo& entry, CFrbDoc& doc, CView*, void* pParam) {
    const RECT& p = *static_cast<const RECT*>(pParam);
    CFrameLayer* layer = doc.fnGetLayer(entry.m_nFrame);
    CPntLayerUndoInfo* rec = layer ? FrbNewUndoObject<CPntLayerUndoInfo>() : nullptr;
    if (!rec)
        return nullptr;
    // The signs carry the flags, so they are taken off here: {10, 20, -50, 60} means the area 10,
    // 20, 50, 60 with flags 2, and -60 at the end would make the flags 6. This works because the
    // right and bottom edges of a filled area are above zero.
    rec->m_rc = RECT{p.left, p.top, p.right < 0 ? -p.right : p.right, p.bottom < 0 ? -p.bottom : p.bottom};
    rec->m_nFlags = (p.right < 0 ? 2 : 0) | (p.bottom < 0 ? 4 : 0);
    if (((rec->m_nFlags & 2) && !ReadPlane(layer->m_image, rec->m_rc, 3, rec->m_image)) ||
        ((rec->m_nFlags & 4) && !ReadPlane(layer->m_mask, rec->m_rc, 1, rec->m_mask))) {
        // A record with only some of its planes is of no use to undo, so a failed read gives up
        // the whole record.
        delete rec;
        return nullptr;
    }
    return rec;
}

CSelImageUndoInfo* CaptureFloating(CFrbUndo& entry, CFrbDoc& doc, CView*, void*) {
    CFrameLayer* layer = doc.fnGetLayer(entry.m_nFrame);
    CSelImageUndoInfo* rec = layer && layer->fnHasFloating() ? FrbNewUndoObject<CSelImageUndoInfo>() : nullptr;
    if (!rec)
        return nullptr;
    RECT r;
    layer->m_pSel->fnGetImageRect(&r);
    // The floating image is a buffer of its own that starts at 0, 0, so only the size of the
    // rectangle counts, not its place in the frame.
    OffsetRect(&r, -r.left, -r.top);
    if (!ReadPlane(layer->m_pSel->m_floatImage, r, 3, rec->m_image)) {
        delete rec;
        return nullptr;
    }
    return rec;
}

// Exchanges the saved planes of the rectangle with the layer's. Only the
// planes that were saved are touched: a record that holds the image alone
// leaves the layer's mask as it is, also over the whole frame.
BOOL SwapPixels(CPntLayerUndoInfo& rec, CFrameLayer& layer) {
    const RECT& r = rec.m_rc;
    const int w = r.right - r.left, h = r.bottom - r.top;
    auto swap = [&](HBUF32 plane, std::vector<BYTE>& saved) {
        std::vector<BYTE> now(saved.size());
        // The live pixels are read before the saved ones overwrite them, and the two vectors
        // change places only after the write succeeded. The record then holds what the next undo
        // or redo has to put back.
        if (!buf32GetMem(plane, r.left, r.top, w, h, now.data()) ||
            !buf32MergeMem(plane, r.left, r.top, saved.data(), w, h))
            return false;
        saved.swap(now);
        return true;
    };
    if ((rec.m_nFlags & 2) && !swap(layer.m_image, rec.m_image))
        return FALSE;
    if ((rec.m_nFlags & 4) && !swap(layer.m_mask, rec.m_mask))
        return FALSE;
    return TRUE;
}

int ExchangeRegion(CPntLayerUndoInfo& rec, CFrbUndo& entry, CFrbDoc& doc, CView* pView, int nAction) {
    CFrameLayer* layer = doc.fnGetLayer(entry.m_nFrame);
    if (!layer || !SwapPixels(rec, *layer))
        return 0;
    FrbRepaintUndone(pView, &doc, rec.m_rc);
    // Undo passes -1 and redo 1, so that the layer's changed state follows the history; while
    // g_bFrbUndoRestoring is set it is left alone.
    if (!g_bFrbUndoRestoring)
        layer->fnUnmarkChanged(nAction == UNDO_ACTION_UNDO ? -1 : 1);
    return 1;
}

int ExchangeFloating(CSelImageUndoInfo& rec, CFrbUndo& entry, CFrbDoc& doc, CView* pView, int nAction) {
    CFrameLayer* layer = doc.fnGetLayer(entry.m_nFrame);
    if (!layer || !layer->fnHasFloating())
        return 0;
    CSelection& sel = *layer->m_pSel;
    RECT r;
    sel.fnGetImageRect(&r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // A floating image whose size no longer matches is refused before a pixel moves: 40 by 30
    // needs exactly 3600 bytes. Without this the read and write would run past the vectors.
    if (rec.m_image.size() != size_t(w) * size_t(h) * 3)
        return 0;
    std::vector<BYTE> now(rec.m_image.size());
    if (!buf32GetMem(sel.m_floatImage, 0, 0, w, h, now.data()) ||
        !buf32MergeMem(sel.m_floatImage, 0, 0, rec.m_image.data(), w, h))
        return 0;
    rec.m_image.swap(now);
    FrbRepaintUndone(pView, &doc, r);
    if (!g_bFrbUndoRestoring)
        layer->fnUnmarkChanged(nAction == UNDO_ACTION_UNDO ? -1 : 1);
    return 1;
}

constexpr FRBUNDOPROC FrbPntLayerUndoProc =
    FrbCaptureUndoProc<CPntLayerUndoInfo, CaptureRegion, ExchangeRegion>;
constexpr FRBUNDOPROC FrbSelImageUndoProc =
    FrbCaptureUndoProc<CSelImageUndoInfo, CaptureFloating, ExchangeFloating>;

} // namespace

std::function<BOOL(CFrbView&, FrbFillRequest&)>& FrbFillHook() {
    static std::function<BOOL(CFrbView&, FrbFillRequest&)> s_hook;
    return s_hook;
}

BOOL CFrbView::fnFill() {
    CFrbDoc* doc = GetDocument();
    CFrameLayer* layer = doc && fnHasCurrentFrame() ? doc->fnGetLayer(m_nCurFrame) : nullptr;
    if (!layer || !doc->fnEnsureLoaded(layer))
        return FALSE;
    FrbFillRequest req;
    if (!FrbFillHook() || !FrbFillHook()(*this, req)) {
        // A hook that is not set counts as a cancel as well.
        c32ResetDLLErrInfo(); // a cancel shows nothing
        return FALSE;
    }
    // A trial merge of two zeros tests the mode, with a negative result meaning it is not
    // supported. This comes before any pixel or undo entry is touched.
    if (zlMergeValue(req.nMode, 0, 0) < 0) {
        c32SetDLLErrInfo(nullptr, C32ERR_BADARGUMENT, 1, kModuleEdit, 1, 54);
        return FALSE;
    }
    // The colour, through the colour filter; a filtered tool colour is
    // kept in its slot.
    const int slot = req.nSource == 0 ? 3 : req.nSource == 1 ? 1 : 0;
    const COLORREF chosen = slot ? GetToolColor(slot)
                            : req.nSource == 2 ? RGB(0, 0, 0)
                            : req.nSource == 3 ? RGB(255, 255, 255)
                                               : req.crCustom;
    CMainFrame* main = FrbMainFrame();
    const COLORREF cr = zlColorFilter(chosen, GetColorFilterMode(), main ? main->m_hWnd : nullptr, TRUE);
    // Only the three colour bytes are compared, so a difference in the top byte does not rewrite
    // the slot.
    if (slot && (cr & 0xFFFFFF) != (chosen & 0xFFFFFF))
        SetToolColor(slot, cr);

    const int target = GetEditTarget();
    const bool floating = layer->fnHasFloating();
    // A selection without a mask is treated as none, and the fill then covers the whole frame.
    CSelection* sel = layer->m_pSel && layer->m_pSel->m_info.hMask ? layer->m_pSel : nullptr;
    const RECT frame{0, 0, doc->m_nWidth, doc->m_nHeight};
    RECT area = frame;
    if (floating) {
        sel = layer->m_pSel;
        sel->fnGetImageRect(&area);
        OffsetRect(&area, -area.left, -area.top); // the floating image's own coordinates
    } else if (sel) {
        RECT r;
        sel->fnGetRect(&r);
        // Cuts the selection to the frame: columns 90 to 130 in a frame 100 wide leave 90 to 100.
        // An empty result counts as success and makes no undo entry.
        if (!IntersectRect(&area, &r, &frame))
            return TRUE; // nothing of the selection lies in the frame
    }
    const int w = area.right - area.left, h = area.bottom - area.top;
    const size_t n = size_t(w) * size_t(h);
    std::vector<BYTE> colour, image, mask, cover;
    try {
        // The buffers are made before an undo entry exists, so running out of memory here leaves
        // nothing to cancel.
        colour.resize(n * 3);
        image.resize(n * 3);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(53);
    }
    for (size_t i = 0; i < n; ++i) {
        colour[i * 3] = GetRValue(cr);
        colour[i * 3 + 1] = GetGValue(cr);
        colour[i * 3 + 2] = GetBValue(cr);
    }
    RECT shown = area;
    CFrbUndo* entry = nullptr;

    if (floating) {
        // The read comes first, so that an entry is begun only when there are pixels to blend.
        if (!buf32GetMem(sel->m_floatImage, 0, 0, w, h, image.data()) ||
            !BeginUndoEntry(this, 29071, &entry, FrbSelImageUndoProc, nullptr))
            return FALSE;
        zlMerge(image.data(), colour.data(), nullptr, int(n), 3, req.nMode, req.nTransparency);
        layer->fnMarkChanged(FRB_CHANGED_SELECTION);
        if (!buf32MergeMem(sel->m_floatImage, 0, 0, image.data(), w, h)) {
            CancelUndoEntry(this, entry, FrbSelImageUndoProc);
            return FALSE;
        }
        FinishUndoEntry(this, 29071, entry, FrbSelImageUndoProc, nullptr);
        // The area was moved to 0, 0 for the buffer, so the repaint needs the selection's real
        // place.
        sel->fnGetImageRect(&shown);
    } else {
        // The mask is written unless only the layer's colours blend.
        const bool writeMask = !(target == 1 && req.nMode != 1);
        try {
            mask.resize(n);
            // Full coverage, which stands when there is no selection.
            cover.assign(n, 255);
        } catch (const std::bad_alloc&) {
            return OutOfMemory(53);
        }
        if (sel) {
            // The selection's coverage over the area (outside its mask: none).
            std::vector<BYTE> all(size_t(sel->m_info.nWidth) * size_t(sel->m_info.nHeight));
            buf32GetMem(sel->m_info.hMask, 0, 0, sel->m_info.nWidth, sel->m_info.nHeight, all.data());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Moves from the area to the mask's own coordinates: area left 10, x 5 and a
                    // selection at 12 give mx 3. The test below keeps pixels outside the mask from
                    // indexing past it.
                    const int mx = area.left + x - sel->m_info.x, my = area.top + y - sel->m_info.y;
                    cover[size_t(y) * size_t(w) + size_t(x)] =
                        mx >= 0 && my >= 0 && mx < sel->m_info.nWidth && my < sel->m_info.nHeight
                            ? all[size_t(my) * size_t(sel->m_info.nWidth) + size_t(mx)]
                            : 0;
                }
        }
        if (!buf32GetMem(layer->m_image, area.left, area.top, w, h, image.data()) ||
            !buf32GetMem(layer->m_mask, area.left, area.top, w, h, mask.data()))
            return FALSE;
        // Negated edges tell CaptureRegion which planes to save; the image is always among them.
        // Area 10, 20, 50, 60 with the mask becomes {10, 20, -50, -60}.
        RECT param{area.left, area.top, -area.right, writeMask ? -area.bottom : area.bottom};
        if (!BeginUndoEntry(this, 29071, &entry, FrbPntLayerUndoProc, &param))
            return FALSE;
        // The work buffers hold only the area, so their rectangle starts at 0, 0 whatever the
        // area's place in the layer.
        const RECT cell{0, 0, w, h};
        if (req.nMode == 1) {
            zlMerge2Ex(image.data(), mask.data(), w, h, colour.data(), &cell, cover.data(), &cell, 3,
                       req.nTransparency);
        } else if (target == 1) {
            // Blends the layer's own colours and leaves its mask as it was.
            zlMerge(image.data(), colour.data(), sel ? cover.data() : nullptr, int(n), 3, req.nMode,
                    req.nTransparency);
        } else {
            // The colour blends with what the frame shows, and the result
            // goes into the layer.
            std::vector<BYTE> composed(n * 3);
            // This read can fail after the entry has begun, so the entry has to be cancelled.
            if (!doc->fnGetFrameImage(m_nCurFrame, &area, target != 2, composed.data())) {
                CancelUndoEntry(this, entry, FrbPntLayerUndoProc);
                return FALSE;
            }
            // Transparency is 0 here because the merge into the layer below applies the requested
            // one; using it in both places would count it twice.
            zlMerge(composed.data(), colour.data(), nullptr, int(n), 3, req.nMode, 0);
            zlMerge2Ex(image.data(), mask.data(), w, h, composed.data(), &cell, cover.data(), &cell, 3,
                       req.nTransparency);
        }
        layer->fnMarkChanged(FRB_CHANGED_ALL);
        if (!buf32MergeMem(layer->m_image, area.left, area.top, image.data(), w, h) ||
            (writeMask && !buf32MergeMem(layer->m_mask, area.left, area.top, mask.data(), w, h))) {
            CancelUndoEntry(this, entry, FrbPntLayerUndoProc);
            return FALSE;
        }
        FinishUndoEntry(this, 29071, entry, FrbPntLayerUndoProc, &param);
    }
    // Both branches come here only after their pixels are written and the undo entry is finished.
    doc->SetModifiedFlag(TRUE);
    FrbRepaintUndone(this, doc, shown);
    return TRUE;
}
