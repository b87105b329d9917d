// Undo and redo of every edit give the document back byte for byte, however
// often they alternate; the Edit menu's enabling and texts; what each
// command does when its record cannot be built or is refused.

#include <cstring>
#include <functional>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CMemFile.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/text/tests/TextTestSupport.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/tests/UndoFixture.h"

using namespace zvxtest;

namespace {

// One edit to be undone and redone. The test resets the document, selects the given indices and
// then runs edit, which must change the stored bytes and leave exactly one undo record.
struct Row {
    const char* name;
    std::vector<int> selection;
    std::function<void(UndoTest&)> edit;
    // Objects the document holds after the edit (-1: not checked).
    int countAfter = -1;
    // A record added after the change without its before-state: the first
    // undo applies the inverse once (doubles may round), and from then on
    // undo and redo alternate exactly between what that gave and the edit.
    bool inverseOnce = false;
};

// Shows the order the record helpers here share: capture first if asked, then change the document,
// then fill in the record and add it. Capturing after the change would store the edited state as
// the old one.
void MoveRecord(UndoTest& t, bool captureBefore) {
    auto* r = new CSelObjsUndo;
    if (captureBefore) {
        ASSERT_TRUE(r->fnCaptureBefore(t.view));
    }
    const CPointd d(0.1, 10.3);
    t.doc->m_objs.fnMoveSel(d);
    r->m_offset = d;
    t.Add(r);
}

void ShadowRecord(UndoTest& t, bool captureBefore) {
    auto* r = new CMoveShadowUndo;
    if (captureBefore) {
        ASSERT_TRUE(r->fnCaptureBefore(t.view));
    }
    ASSERT_TRUE(t.view->fnMoveSelShadow(0.3, -7.7, 0.0, FALSE));
    // The record holds the same two offsets the view was just given, so a redo can repeat the
    // move.
    r->m_dShadow[0] = 0.3;
    r->m_dShadow[1] = -7.7;
    t.Add(r);
}

void ResizeRecord(UndoTest& t, bool captureBefore) {
    auto* r = new CResizeUndo;
    if (captureBefore) {
        ASSERT_TRUE(r->fnCaptureBefore(t.view));
    }
    // Read before the resize, because the transform is described from the old rectangle to the new
    // one.
    const CRectd sel = t.doc->m_objs.fnGetSelRect();
    // Both edges of each axis move by different amounts, so this scales as well as shifts: a right
    // edge at 30 goes to 39.1. The undo transform is the same pair with source and destination
    // swapped.
    tagRSXFORM redo{{sel.left, sel.top, sel.right, sel.bottom},
                    {sel.left + 0.1, sel.top - 7.7, sel.right * 1.3 + 0.1, sel.bottom + 10.3}};
    tagRSXFORM undo{redo.rcDst, redo.rcSrc};
    ASSERT_TRUE(t.view->fnResizeSel(&redo));
    tagAEMATRIX3 m{};
    ASSERT_TRUE(zpathGetResizeMat(&redo, &m));
    // Selected text objects also get the matrix in their command list; the resize, rotate and skew
    // helpers use kinds 3, 4 and 5.
    t.AppendTextCommand(3, m);
    r->m_xform[0] = redo;
    r->m_xform[1] = undo;
    t.Add(r);
}

void RotateRecord(UndoTest& t, bool captureBefore) {
    auto* r = new CRotateUndo;
    if (captureBefore) {
        ASSERT_TRUE(r->fnCaptureBefore(t.view));
    }
    tagRTXFORM x{{0.1, 10.3}, 0.7};
    ASSERT_TRUE(t.view->fnRotateSel(&x));
    tagAEMATRIX3 m{};
    ASSERT_TRUE(zpathGetRotateMat(&x, &m));
    t.AppendTextCommand(4, m);
    // One transform is enough here, while resize and skew store a redo and undo pair.
    r->m_xform = x;
    t.Add(r);
}

void SkewRecord(UndoTest& t, bool captureBefore) {
    auto* r = new CSkewUndo;
    if (captureBefore) {
        ASSERT_TRUE(r->fnCaptureBefore(t.view));
    }
    const CRectd s = t.doc->m_objs.fnGetSelRect();
    // The corners run left to right along the top, then along the bottom. Only the top pair moves,
    // 7.7 in x, so the rectangle becomes a parallelogram.
    tagSKXFORM redo{{{s.left, s.top}, {s.right, s.top}, {s.left, s.bottom}, {s.right, s.bottom}},
                    {{s.left + 7.7, s.top}, {s.right + 7.7, s.top}, {s.left, s.bottom}, {s.right, s.bottom}}};
    tagSKXFORM undo{};
    // The corner arrays cannot be assigned, so they are copied whole, old into new and new into
    // old, to make the inverse.
    std::memcpy(undo.dptOld, redo.dptNew, sizeof undo.dptOld);
    std::memcpy(undo.dptNew, redo.dptOld, sizeof undo.dptNew);
    ASSERT_TRUE(t.view->fnSkewSel(&redo));
    tagAEMATRIX3 m{};
    ASSERT_TRUE(zpathGetSkewMat(&redo, &m));
    t.AppendTextCommand(5, m);
    r->m_xform[0] = redo;
    r->m_xform[1] = undo;
    t.Add(r);
}

// The Edit commands and the records the tools and dialogs build, each from
// the fixture's document.
std::vector<Row> Rows() {
    // The id is captured by value because the returned function runs only after Rows has returned.
    auto command = [](UINT id) { return [id](UndoTest& t) { t.Command(id); }; };
    auto align = [](int h, int v) {
        return [h, v](UndoTest& t) {
            // Set up before the command is sent, since the dialog is modal and the command does
            // not return until it closes. The values 0 to 2 of h and v pick the second to fourth
            // button of each group, such as 1502 to 1504 for h.
            t.driver.OnModal([&t, h, v](kn::ModalLoop& loop) {
                ::CheckRadioButton(loop.window, 1501, 1504, 1502 + h);
                ::CheckRadioButton(loop.window, 1505, 1508, 1506 + v);
                t.driver.Click(::GetDlgItem(loop.window, IDOK));
            });
            t.Command(33117);
        };
    };
    std::vector<Row> rows = {
        {"delete one", {1}, command(33120), 5},
        {"delete two apart", {0, 5}, command(33120), 4},
        {"cut", {2}, command(33104), 5},
        {"duplicate", {0, 2}, command(33121), 8},
        {"duplicate group", {3, 4}, command(33121), 8},
        {"bring to front, contiguous", {1, 2}, command(33112)},
        {"bring to front, A and C", {0, 2}, command(33112)},
        {"bring forward, A and C", {0, 2}, command(33113)},
        {"send to back, contiguous", {4, 5}, command(33114)},
        {"send to back, apart", {1, 5}, command(33114)},
        {"send backward, apart", {1, 5}, command(33115)},
        {"send backward, contiguous", {1, 2}, command(33115)},
        {"reverse of three", {0, 2, 5}, command(33116)},
        {"group", {0, 1}, command(33118)},
        {"group with a text", {1, 2, 5}, command(33118)},
        {"ungroup", {3, 4}, command(33119)},
        {"move, before taken", {0, 2, 3, 4}, [](UndoTest& t) { MoveRecord(t, true); }},
        {"move, inverse once", {0, 2, 3, 4}, [](UndoTest& t) { MoveRecord(t, false); }, -1, true},
        {"shadow, before taken", {0, 1}, [](UndoTest& t) { ShadowRecord(t, true); }},
        {"shadow, inverse once", {0, 1}, [](UndoTest& t) { ShadowRecord(t, false); }, -1, true},
        {"resize, before taken", {0, 2}, [](UndoTest& t) { ResizeRecord(t, true); }},
        {"resize, inverse once", {0, 2}, [](UndoTest& t) { ResizeRecord(t, false); }, -1, true},
        {"rotate, before taken", {1, 2}, [](UndoTest& t) { RotateRecord(t, true); }},
        {"rotate, inverse once", {1, 2}, [](UndoTest& t) { RotateRecord(t, false); }, -1, true},
        {"skew, before taken", {2, 5}, [](UndoTest& t) { SkewRecord(t, true); }},
        {"skew, inverse once", {2, 5}, [](UndoTest& t) { SkewRecord(t, false); }, -1, true},
        {"adjust path", {0},
         [](UndoTest& t) {
             // Set up before the path is touched, because the point is moved in place and the old
             // position would be gone afterwards.
             ASSERT_TRUE(SetPathEditUndo(t.view, 20232));
             CzGraphics* g = t.doc->m_objs.fnGetObj(0)->fnGetGraphics();
             // The raster was made from the old outline, so it is dropped before the path changes.
             g->fnClearRaster();
             g->fnGetPath(0)->fnMove(CPointd(0.1, -7.7));
         }},
        {"distort a text that keeps its distortion", {2},
         [](UndoTest& t) {
             auto* r = new CPathEditUndo(20230);
             r->m_bKeepDistortion = TRUE;
             // Added before the edit, unlike the move or resize records. Nothing is handed to the
             // record afterwards, so it must have the old state by now.
             t.Add(r);
             const tagAEMATRIX3 m{{1.1, 0.1, 0, 0.2, 0.9, 0, 0.1, 10.3, 1}};
             t.doc->m_objs.fnApplyMatrixSel(&m);
             auto* text = static_cast<CObjText*>(t.doc->m_objs.fnGetObj(2));
             // Takes out the distortion of 0.1 that the fixture gave the text, so that the one of
             // 7.7 replaces it instead of joining it.
             ASSERT_TRUE(text->fnDeleteCmdList(2, 0));
             t.AppendTextDistortion(UndoTest::Distortion(7.7));
         }},
        {"create", {},
         [](UndoTest& t) {
             CvxObj* o = MakeObj(Obj({Triangle(0.1, -7.7, 10.3)}, Filled(0x336699))).release();
             ASSERT_TRUE(t.view->fnAddObj(o, nullptr));
             // The record is given no object, so it is added only once the new one is in the
             // document.
             t.Add(new CCreateObjUndo(20202));
         },
         7},
        {"frame properties, fewer frames", {},
         [](UndoTest& t) {
             CVxDoc* d = t.doc;
             const tagFRAMEPROPBLOCK old{d->m_nFrameWidth, d->m_nFrameHeight, d->m_dPasteboard, d->m_nFrameCount,
                                         d->m_dFrameRate};
             tagFRAMEPROPBLOCK now = old;
             now.nFrameCount = 7;
             now.dFrameRate = 12.5;
             auto* r = new CFramePropUndo;
             // Initialised while the document still has its 30 frames; the loop below then remaps
             // the keys of every object in place.
             ASSERT_TRUE(r->fnInit(&old, &now, d, TRUE));
             for (int i = 0; i < d->m_objs.fnGetObjNo(); ++i) {
                 d->m_objs.fnGetObj(i)->fnAddPermKey();
                 d->m_objs.fnGetObj(i)->fnGetMotion()->fnRemapKeys(7);
             }
             d->m_nFrameCount = 7;
             d->m_dFrameRate = 12.5;
             t.Add(r);
         }},
        {"background", {},
         [](UndoTest& t) {
             CVxBackground now;
             // Starts as a copy of the current background, so that only the colour and the image
             // path differ.
             now = t.doc->m_background;
             now.m_crColor = 0x00336699;
             now.m_strImagePath = "/nowhere/kept.png";
             auto* r = new CBackgroundUndo;
             r->fnInit(t.doc->m_background, now);
             t.doc->m_background = now;
             t.Add(r);
         }},
        {"grid and guide options", {},
         [](UndoTest& t) {
             tagGRIDGUIDEOPT old = VxGetGridGuideOpt(t.doc), now = old;
             now.dSpacingX = 12.5;
             now.crGuide = 0x00808000;
             auto* r = new CGridGuideUndo;
             r->fnInit(old, now);
             VxSetGridGuideOpt(t.doc, now);
             t.Add(r);
         }},
        {"guide moved 10.0 to 25.5", {},
         [](UndoTest& t) {
             // The guide is reached through a const reference, hence the cast. At 25.5 it is still
             // below its neighbour at 30.0, so the order of the two does not change.
             const_cast<tagGUIDE&>(t.doc->m_guides.fnGetVert(0)).dPos = 25.5;
             t.Add(new CMoveGuideUndo(10.0, 25.5, VXGUIDE_VERT));
         }},
        {"guide added", {},
         [](UndoTest& t) {
             ASSERT_TRUE(t.doc->m_guides.fnAddGuide(1, 0, 0, -0.1));
             t.Add(new CAddGuideUndo(-0.1, VXGUIDE_HORZ));
         }},
        {"guide deleted", {},
         [](UndoTest& t) {
             t.doc->m_guides.fnRemoveGuide(0, 1, 0, 0);
             // Keeps the index as well as the position: the guide at 10.0 came before the one at
             // 30.0, and the byte comparison also notices a changed order.
             t.Add(new CDeleteGuideUndo(0, 10.0, VXGUIDE_VERT));
         }},
    };
    // Nine rows, one for each pair of horizontal and vertical choices, over a selection that
    // includes the text and the whole group.
    for (int h = 0; h < 3; ++h)
        for (int v = 0; v < 3; ++v)
            rows.push_back({"align", {0, 2, 3, 4, 5}, align(h, v)});
    return rows;
}

TEST_F(UndoTest, UndoAndRedoGiveTheDocumentBackByteForByte) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        ResetDocument();
        Select(row.selection);
        // Taken after the selection is made, so selecting is not part of the difference between s0
        // and s1.
        const Bytes s0 = S();
        const std::vector<int> sel0 = Selection();
        row.edit(*this);
        // A failed ASSERT inside the edit leaves only that function, so without this check the
        // test would go on with a half-made edit.
        if (HasFatalFailure())
            return;
        const Bytes s1 = S();
        // If the edit did nothing, every comparison below would pass without proving anything.
        ASSERT_TRUE(s1 != s0) << "the edit changed nothing; boxes: " << Boxes();
        // The reset emptied the history, so a count of 1 means a single undo has to take back the
        // whole edit.
        ASSERT_EQ(doc->fnGetUndoMgr()->fnGetUndoCount(), 1);
        if (row.countAfter >= 0) {
            EXPECT_EQ(doc->m_objs.fnGetObjNo(), row.countAfter);
        }
        Bytes before = s0;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            Command(33101);
            // Coordinates such as (0.1 + 10.3) - 10.3 do not come back to exactly 0.1 in doubles.
            // The first undo therefore sets the bytes to expect, and the next two rounds must
            // match them exactly.
            if (row.inverseOnce && round == 0)
                before = S();
            // Compared inside ASSERT_TRUE, so a failure prints the boxes and not two long byte
            // vectors.
            ASSERT_TRUE(S() == before) << "undo; boxes: " << Boxes();
            EXPECT_EQ(Selection(), sel0) << "the selection after undo";
            Command(33102);
            ASSERT_TRUE(S() == s1) << "redo; boxes: " << Boxes();
        }
        // Undone once more, then a new edit drops it from the redo list;
        // clearing drops the rest. Each object is deleted once (asan).
        Command(33101);
        Select({0});
        MoveRecord(*this, true);
        Command(33103);
        // Neither count can be negative, so a sum of 0 means both lists are empty.
        EXPECT_EQ(doc->fnGetUndoMgr()->fnGetUndoCount() + doc->fnGetUndoMgr()->fnGetRedoCount(), 0);
        // Boxes in the messages above is evaluated only when a check fails, so this call still
        // sees each box shown during the row.
        EXPECT_EQ(Boxes(), "");
    }
}

} // namespace
