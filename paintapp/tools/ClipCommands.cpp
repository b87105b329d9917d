// Cut, copy, paste and delete of the frame view through the suite's image
// clip, which every program of the suite reads and writes.

#include "paintapp/tools/ClipCommands.h"

#include <algorithm>
#include <vector>

#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbUndoEntry.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/SelCommands.h"
#include "paintapp/tools/SelectTool.h"
#include "paintapp/tools/SelUndo.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32clpbd/FX3Clip.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32sel/Z32Sel.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/Beep.h"

namespace {

// Goes into the error record made by Record and into FrbNewSelection for the selections created
// here.
constexpr int kModule = 14035;

// Stores the error code and place, then returns 0 whatever they are, so a failing step can return
// Record(...) and pass the failure to its caller. The commands show the error later with
// zlShowErrMessage(nullptr).
int Record(int nCode, int nPlace) {
    c32SetDLLErrInfo(nullptr, nCode, 2, kModule, 1, nPlace);
    return 0;
}

// The selection's record and image handed to the clip library.
int PutOnClipboard(CFrbView& view, const CSelection& s, const CFrameLayer& layer) {
    int w = 0, h = 0, bpp = 0;
    // The selection must already carry a lifted image of three bytes a pixel, because the buffer
    // below is sized w * h * 3. That is why CutCopyDelete lifts a fixed selection before it comes
    // here, while a floating one brings its own image.
    if (!s.m_floatImage || !buf32GetWHU(s.m_floatImage, &w, &h, &bpp) || bpp != 3)
        return Record(3200, 5);
    std::vector<BYTE> image(size_t(w) * size_t(h) * 3);
    // The mask has the size given in the selection's record, which is read separately from the
    // image's w and h.
    std::vector<BYTE> mask(size_t(s.m_info.nWidth) * size_t(s.m_info.nHeight));
    if (!buf32GetMem(s.m_floatImage, 0, 0, w, h, image.data()) ||
        !buf32GetMem(s.m_info.hMask, 0, 0, s.m_info.nWidth, s.m_info.nHeight, mask.data()))
        return Record(1001, 6);
    Z32SELREC rec;
    rec.x = s.m_info.x;
    rec.y = s.m_info.y;
    rec.width = s.m_info.nWidth;
    rec.height = s.m_info.nHeight;
    rec.pMask = mask.data();
    rec.nShape = s.m_info.nShape;
    rec.rcBounds = s.m_info.rcBounds;
    rec.rcRepaint = s.m_info.rcSecond;
    return z32SetFX3CBData(view.GetSafeHwnd(), image.data(), w, h, &rec, s.m_nFloatTransparency, layer.m_nWidth,
                           layer.m_nHeight, GetToolColor(3));
}

// Cut (33104), copy (33105) and delete (33110).
BOOL CutCopyDelete(CFrbView& view, UINT nID) {
    CWaitCursor wait;
    CFrbDoc* doc = view.GetDocument();
    CFrameLayer* layer = doc ? doc->fnGetLayer(view.m_nCurFrame) : nullptr;
    if (!layer || !doc->fnEnsureLoaded(layer)) {
        zlShowErrMessage(nullptr);
        return FALSE;
    }
    const bool copy = nID == 33105, del = nID == 33110;
    CSelection* former = layer->m_pSel;
    // 0 means the frame has no selection, 1 a floating one and 2 a fixed one. The number also
    // picks the column of the undo names below: cutting with a fixed selection takes row 0, column
    // 2, which is 29022.
    const int state = !former ? 0 : former->m_bFloating ? 1 : 2;
    CFrbUndoEntry entry;
    // A copy leaves the frame as it was and opens no undo entry, which is why fail asks fnIsOpen
    // before it cancels.
    if (!copy) {
        const UINT names[2][3] = {{29021, 29023, 29022}, {29041, 29043, 29042}};
        if (!entry.fnBegin(&view, names[del ? 1 : 0][state], FrbSelClearUndoProc, nullptr)) {
            zlShowErrMessage(nullptr);
            return FALSE;
        }
    }
    const RECT formerRect = FrbSelRect(former);
    CSelection* temp = nullptr;
    // Puts the frame back as it was and shows the error, if any.
    auto fail = [&](bool beep) {
        // The layer may point at temp, so former goes back before anything else looks at the
        // layer. For a floating selection temp stays null and the layer was not touched.
        if (temp) {
            delete temp;
            layer->m_pSel = former;
        }
        if (entry.fnIsOpen())
            entry.fnCancel();
        if (beep)
            ::MessageBeep(UINT(-1));
        else
            zlShowErrMessage(nullptr);
        return FALSE;
    };
    // The lift gives a selection its image, so it runs on a temporary selection placed in the
    // layer and former stays unchanged. A floating selection already has its image and skips all
    // this.
    if (state != 1) {
        temp = FrbNewSelection(kModule, 2);
        if (!temp)
            return fail(false);
        if (state == 0) {
            // Without a selection the command takes the whole frame, through a rectangular mask
            // from 0, 0 to the layer's width and height.
            const RECT all{0, 0, layer->m_nWidth, layer->m_nHeight};
            if (!sel32RectMakeMask(&temp->m_info, 1, 0, &all)) {
                Record(1001, 2);
                return fail(false);
            }
            temp->m_info.nShape = 5;
        } else if (!temp->fnCopy(*former)) {
            Record(1001, 2);
            return fail(false);
        }
        layer->m_pSel = temp;
        bool onClipboard = false;
        const int target = GetEditTarget();
        if (nID == 33104 && target != 1) {
            // The clip shows what the edit target shows; the cut itself
            // removes paint-layer pixels only.
            CSelection* shown = FrbNewSelection(kModule, 2);
            if (!shown || !shown->fnCopy(*temp)) {
                delete shown;
                Record(1001, 2);
                return fail(false);
            }
            // The lift is given the layer and no selection of its own, so shown has to sit in the
            // layer while it runs. temp is put back before shown is deleted, so the layer does not
            // keep a pointer to a deleted selection on the exits below.
            layer->m_pSel = shown;
            const int lifted = FrbLiftSelection(view, *layer, nullptr, FALSE, FALSE);
            // A lift that yields 0 skips the clip and leaves put at 0, which ends in an error
            // message; a negative result ends in a beep instead.
            const int put = lifted > 0 && PutOnClipboard(view, *shown, *layer);
            layer->m_pSel = temp;
            delete shown;
            if (lifted < 0)
                return fail(true);
            if (!put)
                return fail(false);
            onClipboard = true;
        }
        int lifted;
        if (copy) {
            lifted = FrbLiftSelection(view, *layer, nullptr, FALSE, FALSE);
        } else {
            // The edit target is 1 only for the lift that removes the pixels. It is restored
            // before the result is tested, so a failed cut does not leave the program on another
            // target.
            SetEditTarget(1);
            lifted = FrbLiftSelection(view, *layer, nullptr, TRUE, FALSE);
            SetEditTarget(target);
        }
        if (lifted <= 0)
            return fail(lifted < 0);
        // A delete leaves the clip alone, and a cut with an edit target other than 1 has filled it
        // above already.
        if (!del && !onClipboard && !PutOnClipboard(view, *temp, *layer))
            return fail(false);
    } else if (!del && !PutOnClipboard(view, *former, *layer)) {
        return fail(false);
    }
    if (copy) {
        delete temp;
        layer->m_pSel = former;
        return TRUE;
    }
    // The frame keeps its former selection, or has none when it had none or
    // a floating one (which the record now holds).
    delete temp;
    layer->m_pSel = state == 2 ? former : nullptr;
    layer->fnMarkChanged(FRB_CHANGED_ALL);
    entry.fnCommit();
    // With no former selection the whole frame was cut, so formerRect would not cover the change.
    FrbRepaintRect(view, state == 0 ? RECT{0, 0, layer->m_nWidth, layer->m_nHeight} : formerRect);
    doc->fnUpdateFrameViews(&view, view.m_nCurFrame, 0, nullptr);
    doc->fnFramesChanged(view.m_nCurFrame, 1, 1);
    return TRUE;
}

// The clip read into a new selection: checked against what a frame can
// hold before anything is made from it.
int ReadClip(CFrbView& view, CSelection& sel, bool bImage) {
    BYTE* image = nullptr;
    int w = 0, h = 0, transparency = 0;
    Z32SELREC rec;
    // For a selection-only paste the library gets a null image pointer, and image stays null
    // through the checks below.
    if (!z32GetFX3CBData(view.GetSafeHwnd(), bImage ? &image : nullptr, &w, &h, &rec, &transparency))
        return 0;
    // Holds references, so on each return from here on it frees whatever image and rec.pMask point
    // at by then.
    struct Free {
        BYTE*& image;
        Z32SELREC& rec;
        ~Free() {
            z32FX3Free(image);
            z32FX3Free(rec.pMask);
        }
    } free{image, rec};
    // The sizes are checked before they reach an allocation or a copy. At the limit of 2048 an
    // image takes 2048 * 2048 * 3 = 12582912 bytes. The mask may not exceed the image in either
    // direction, since the image is read over the mask's size.
    const bool sides = rec.width >= 1 && rec.height >= 1 && rec.width <= kFrbClipMaxSide &&
                       rec.height <= kFrbClipMaxSide && rec.pMask;
    const bool picture = !bImage || (image && w >= 1 && h >= 1 && w <= kFrbClipMaxSide && h <= kFrbClipMaxSide &&
                                     rec.width <= w && rec.height <= h);
    if (!sides || !picture || transparency < 0 || transparency > 100)
        return Record(4012, 7);
    HBUF32 mask = nullptr;
    if (!buf32Alloc(&mask, 8, rec.width, rec.height, 0, nullptr) ||
        !buf32MergeMem(mask, 0, 0, rec.pMask, rec.width, rec.height)) {
        if (mask)
            buf32Free(mask);
        return Record(1001, 4);
    }
    // The mask now belongs to sel, so a later failure here frees only the image; Paste deletes
    // sel.
    sel.m_info.hMask = mask;
    sel.m_info.x = rec.x;
    sel.m_info.y = rec.y;
    sel.m_info.nWidth = rec.width;
    sel.m_info.nHeight = rec.height;
    sel.m_info.nShape = rec.nShape;
    sel.m_info.rcBounds = rec.rcBounds;
    // Worked out from position and size instead of taken from the record's rcRepaint: x 10 and
    // width 20 give a right edge of 30.
    sel.m_info.rcSecond = RECT{rec.x, rec.y, rec.x + rec.width, rec.y + rec.height};
    sel.m_nFloatTransparency = transparency;
    sel.m_nFloatX = rec.x;
    sel.m_nFloatY = rec.y;
    if (bImage) {
        HBUF32 img = nullptr;
        if (!buf32Alloc(&img, 24, rec.width, rec.height, 0, nullptr) ||
            !buf32MergeMem(img, 0, 0, image, rec.width, rec.height)) {
            if (img)
                buf32Free(img);
            return Record(1001, 4);
        }
        // The clip's image rows are w wide; the selection takes its top-left
        // part of the mask's size.
        if (w != rec.width) {
            // With an image 10 wide and a mask 4 wide, row 1 starts at byte 30 of the clip and
            // goes to byte 12 of rows. The merge above took the rows as packed, so this one writes
            // over its result.
            std::vector<BYTE> rows(size_t(rec.width) * size_t(rec.height) * 3);
            for (int y = 0; y < rec.height; ++y)
                std::copy_n(image + size_t(y) * size_t(w) * 3, size_t(rec.width) * 3,
                            rows.data() + size_t(y) * size_t(rec.width) * 3);
            buf32MergeMem(img, 0, 0, rows.data(), rec.width, rec.height);
        }
        sel.m_floatImage = img;
        sel.m_bFloating = 1;
    }
    return 1;
}

// Paste (33106), centred (33107), selection only (33108) and centred
// selection only (33109).
BOOL Paste(CFrbView& view, UINT nID) {
    CWaitCursor wait;
    const bool only = nID == 33108 || nID == 33109, centred = nID == 33107 || nID == 33109;
    CFrbDoc* doc = view.GetDocument();
    CFrameLayer* layer = doc ? doc->fnGetLayer(view.m_nCurFrame) : nullptr;
    CFrbUndoEntry entry;
    if (!layer || !doc->fnEnsureLoaded(layer) ||
        !entry.fnBegin(&view, only ? 29052 : 29051, FrbSelChangeUndoProc, nullptr)) {
        zlShowErrMessage(nullptr);
        return FALSE;
    }
    // Read before the former selection is put down or dropped, because the repaint at the end must
    // cover its old place too.
    const RECT formerRect = FrbSelRect(layer->m_pSel);
    CSelection* sel = nullptr;
    // Deletes the new selection and clears the layer's pointer to it before the entry is
    // cancelled.
    auto fail = [&]() {
        delete sel;
        layer->m_pSel = nullptr;
        entry.fnCancel();
        zlShowErrMessage(nullptr);
        return FALSE;
    };
    if (layer->fnHasFloating() && !layer->fnPasteSelection())
        return fail();
    // The former selection belongs to the record.
    layer->m_pSel = nullptr;
    sel = FrbNewSelection(kModule, 4);
    if (!sel || !ReadClip(view, *sel, !only))
        return fail();
    layer->m_pSel = sel;
    RECT r = FrbSelRect(sel);
    // The middle of the window is turned into an image point and the clip's centre is moved onto
    // it, so the result depends on zoom and scrolling.
    if (centred) {
        RECT client{};
        view.GetClientRect(&client);
        const POINT mid = view.fnClientToImage(POINT{client.right / 2, client.bottom / 2});
        layer->fnMoveSelection(mid.x - (r.left + r.right) / 2, mid.y - (r.top + r.bottom) / 2, FALSE, FALSE);
    } else {
        // The clip keeps its recorded place while its centre lies inside the frame. In a frame 64
        // wide, a clip from 60 to 90 has its centre at 75, so it moves to the top left corner.
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        if (cx < 0 || cy < 0 || cx >= layer->m_nWidth || cy >= layer->m_nHeight)
            layer->fnMoveSelection(-r.left, -r.top, FALSE, FALSE);
    }
    // Made after the move, so that the outline starts from the final position.
    if (!sel32CreateMarquee(&sel->m_info, &sel->m_marquee, 1, 0)) {
        Record(1001, 4);
        return fail();
    }
    layer->fnMarkChanged(FRB_CHANGED_SELECTION);
    entry.fnCommit();
    FrbRepaintRect(view, FrbRectUnion(formerRect, FrbSelRect(sel)));
    // A selection-only paste changes no pixels, so the views are not updated for a new image.
    if (only) {
        doc->fnFramesChanged(view.m_nCurFrame, 1, 0);
    } else {
        doc->fnUpdateFrameViews(&view, view.m_nCurFrame, 0, nullptr);
        doc->fnFramesChanged(view.m_nCurFrame, 1, 1);
    }
    // A centred clip then follows the mouse until the next click.
    if (centred)
        FrbBeginFollowMode(&view);
    return TRUE;
}

} // namespace

// TRUE means that the id is one of these commands, not that it worked: the results of
// CutCopyDelete and Paste are dropped, as both report their own errors.
BOOL FrbClipboardCommand(CFrbView& view, UINT nID) {
    switch (nID) {
    case 33104:
    case 33105:
    case 33110:
        CutCopyDelete(view, nID);
        return TRUE;
    case 33106:
    case 33107:
    case 33108:
    case 33109:
        Paste(view, nID);
        return TRUE;
    default:
        return FALSE;
    }
}
