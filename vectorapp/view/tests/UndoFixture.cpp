/*
 * Builds one known document for the undo tests and turns its state into bytes, so that two states
 * can be compared exactly. SetUp makes the view and takes doc from it, then ResetDocument fills
 * the document. A test selects objects, changes them, hands over a record with Add, and compares
 * what S returns before the edit, after it and after an undo or redo. Message boxes and menu texts
 * come back as plain strings.
 */
#include "vectorapp/view/tests/UndoFixture.h"

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CMemFile.h"
#include "platform/suite/aematrix/Matrix3.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/text/tests/TextTestSupport.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxUndo.h"

using namespace zvxtest;

void UndoTest::SetUp() {
    ViewTest::SetUp();
    view = NewView(720, 480, 1.5);
    ASSERT_NE(view, nullptr);
    doc = view->GetDocument();
    VxTools().fnSelectTool(VXTOOL_OBJECT);
    ResetDocument();
}

void UndoTest::TearDown() {
    // Both counters are static, so a value left by one test would carry over into the next one in
    // the same process.
    CVxUndo::s_nRefuseNext = 0;
    CVxUndo::s_nFailNewNext = 0;
    ViewTest::TearDown();
}

Bytes UndoTest::S() {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << doc->m_objs;
        doc->m_guides.Serialize(ar);
        doc->m_grid.Serialize(ar);
        doc->m_background.Serialize(ar);
        ar.Close();
    }
    Bytes out(static_cast<size_t>(file.GetLength()));
    // Writing left the position at the end of the file, so without the seek the read would find
    // nothing.
    file.Seek(0, CFile::begin);
    file.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

Bytes UndoTest::ArchivedBlock(const std::vector<int>& indices, double t) {
    // This list borrows the document's own object pointers; it makes no copies.
    CvxObjs list(doc->m_objs.fnGetCurTime());
    for (int i : indices)
        list.Add(doc->m_objs.fnGetObj(i));
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << static_cast<int32_t>(indices.size()) << t << list;
        ar.Close();
    }
    // Emptied once the bytes are written, so that the list goes out of scope holding none of the
    // objects the document still uses.
    list.fnRemoveAll();
    Bytes out(static_cast<size_t>(file.GetLength()));
    file.Seek(0, CFile::begin);
    file.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

std::vector<int> UndoTest::Selection() {
    // Scanned from index 0 up, so the result is ascending however the objects were selected, and
    // two selections compare with ==.
    std::vector<int> sel;
    for (int i = 0; i < doc->m_objs.fnGetObjNo(); ++i)
        if (doc->m_objs.fnIsObjSelected(i))
            sel.push_back(i);
    return sel;
}

void UndoTest::Select(const std::vector<int>& indices) {
    doc->m_objs.fnDeselectAll();
    // FALSE here does not mean deselect: ResetDocument groups objects 3 and 4 right after
    // selecting them this way.
    for (int i : indices)
        doc->m_objs.fnGetObj(i)->fnSelect(FALSE);
}

void UndoTest::ResetDocument() {
    // The history goes before the objects, so no old record is left while the object list is
    // rebuilt.
    doc->m_undoMgr.fnClearUndo();
    doc->m_objs.fnDeleteAll();
    doc->m_nFrameCount = 30;
    doc->m_dFrameRate = 30.0;
    const StyleBytes red = Filled(0x2040E0), green = FilledBordered(0x30C060, 0x101010, 3.0);
    // The order of adding fixes the indices the tests use: these two become 0 and 1, the text 2,
    // and the three plain shapes 3 to 5.
    const std::vector<ObjSpec> specs = {
        Obj({Square(0.1, 10.3, 20.5)}, WithShadow(red, 6, 4, 0x404040, 0, 30), 0, Route(0.1, 10.3, 60.7, -7.7),
            {KeySpec{0.0, 0.0, 1.0, 1.0, 0.0, 0, red}, KeySpec{1.0, 1.0, 1.3, 0.7, 0.1, 20, green}}),
        Obj({Blob(-7.7, 0.1, 12.3)}, WithShadow(green, -5, 7, 0x202020, 40, 0), 0, Route(-7.7, 0.1, 10.3, 40.1),
            {KeySpec{0.0, 0.0, 1.0, 1.0, 0.0, 0, green}, KeySpec{0.6, 0.5, 0.9, 1.1, -0.3, 0, red},
             KeySpec{1.0, 1.0, 1.0, 1.0, 0.0, 50, green}}),
    };
    for (const ObjSpec& spec : specs)
        ASSERT_TRUE(doc->m_objs.fnAddObj(MakeObj(spec).release(), nullptr));
    auto text = std::make_unique<CObjText>(CPointd(-70.1, 20.3), TXT_ALIGN_LEFT, 100, 1);
    ASSERT_EQ(text->fnInsertString("Kino", texttest::Font("DejaVu Sans", 24.0), 0, nullptr), 1);
    ASSERT_TRUE(text->fnRelinkWholePath());
    // A distortion the text already carries.
    tagDSXFORM ds = Distortion(0.1);
    ASSERT_TRUE(text->fnAddToCmdList(2, &ds, 0));
    ASSERT_TRUE(doc->m_objs.fnAddObj(text.release(), nullptr));
    const std::vector<ObjSpec> rest = {
        Obj({Square(-40.3, -30.1, 15.7)}, Filled(0xE0E020)),
        Obj({Triangle(25.1, -20.9, 18.3)}, FilledBordered(0xF02080, 0x000080, 2.0)),
        Obj({Triangle(-60.7, 40.3, 22.1)}, Filled(0x00A0F0)),
    };
    for (const ObjSpec& spec : rest)
        ASSERT_TRUE(doc->m_objs.fnAddObj(MakeObj(spec).release(), nullptr));
    for (int i = 0; i < doc->m_objs.fnGetObjNo(); ++i)
        ASSERT_TRUE(doc->m_objs.fnGetObj(i)->fnAddPermKey());
    // Grouping keeps both members in the list under their own indices, so the document still
    // counts six objects.
    Select({3, 4});
    ASSERT_TRUE(doc->m_objs.fnGroupSel());
    doc->m_objs.fnDeselectAll();
    doc->m_guides.fnRemoveAll(1, 1);
    doc->m_guides.fnAddGuide(0, 1, 10.0, 0);
    doc->m_guides.fnAddGuide(0, 1, 30.0, 0);
    doc->m_guides.fnAddGuide(1, 0, 0, -7.7);
    CVxBackground bg;
    bg.m_crColor = 0x00C0B0A0;
    // Placed on the frame as the view places it when it first shows the
    // document.
    const int W = doc->m_nFrameWidth, H = doc->m_nFrameHeight;
    // Subtracting the half from the full size keeps odd sizes whole: a width of 5 gives -2 to 3,
    // and 720 gives -360 to 360.
    bg.fnSetRect(-(W >> 1), -(H >> 1), W - (W >> 1), H - (H >> 1));
    doc->m_background = bg;
    doc->UpdateAllViews(nullptr, 17, nullptr);
    doc->UpdateAllViews(nullptr, 1, nullptr);
    // Cleared after the building and the view updates, so the reset itself does not leave the
    // document marked as changed.
    doc->SetModifiedFlag(FALSE);
    Drain();
}

// Moves each corner of a fixed box by d along one axis. With d = 7.7 the first corner goes from x
// -70.1 to -62.4 and the last from x 30.7 to 23.0; rcBound stays the same whatever d is.
tagDSXFORM UndoTest::Distortion(double d) {
    tagDSXFORM ds{};
    ds.rcBound = {-70.1, -10.3, 30.7, 20.3};
    ds.dptCorner[0] = {-70.1 + d, -10.3};
    ds.dptCorner[1] = {30.7, -10.3 - d};
    ds.dptCorner[2] = {-70.1, 20.3 + d};
    ds.dptCorner[3] = {30.7 - d, 20.3};
    return ds;
}

void UndoTest::AppendTextDistortion(tagDSXFORM ds) {
    for (int i = 0; i < doc->m_objs.fnGetObjNo(); ++i) {
        CvxObj* o = doc->m_objs.fnGetObj(i);
        if (o->fnIsSelected() && o->fnGetObjType() == CvxObj::OBJ_TEXT) {
            ASSERT_TRUE(static_cast<CObjText*>(o)->fnAddToCmdList(2, &ds, 0));
        }
    }
}

void UndoTest::Add(CVxUndo* record) {
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnAddUndo(record, view));
}

void UndoTest::AppendTextCommand(int nKind, const tagAEMATRIX3& m) {
    for (int i = 0; i < doc->m_objs.fnGetObjNo(); ++i) {
        CvxObj* o = doc->m_objs.fnGetObj(i);
        if (o->fnIsSelected() && o->fnGetObjType() == CvxObj::OBJ_TEXT) {
            // The matrix arrives as const, so each text object is given the address of a fresh
            // copy.
            CMatrix3 copy(m);
            ASSERT_TRUE(static_cast<CObjText*>(o)->fnAddToCmdList(nKind, &copy, 72, 0));
        }
    }
}

// Expects the edit to be done already, with its record next to undo, and leaves the document in
// the edited state. It calls the manager directly, without the menu commands.
void UndoTest::ExpectUndoRedo(const Bytes& s0, const Bytes& s1) {
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(doc->m_undoMgr.fnDoUndo(view));
        EXPECT_EQ(S(), s0) << "undo, round " << round;
        ASSERT_TRUE(doc->m_undoMgr.fnDoRedo(view));
        EXPECT_EQ(S(), s1) << "redo, round " << round;
    }
}

std::string UndoTest::Boxes() {
    std::string texts;
    // boxesSeen advances past each text read, so a second call with no new box returns an empty
    // string.
    const auto& boxes = driver.MessageBoxes();
    for (; boxesSeen < boxes.size(); ++boxesSeen)
        texts += (texts.empty() ? "" : " | ") + boxes[boxesSeen].text;
    return texts;
}

namespace {
class TextCmdUI : public CCmdUI {
public:
    void SetText(LPCSTR text) override { value = text ? text : ""; }
    // No menu item stands behind this object, so enabling has nothing to act on.
    void Enable(BOOL) override {}
    std::string value;
};
} // namespace

// Stays empty if the view's handler sets no text.
std::string UndoTest::MenuText(UINT id) {
    TextCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(view, FALSE);
    return ui.value;
}
