// Library styles, library objects and shell files dragged onto the drawing
// view: what the view accepts where, and what each drop leaves behind.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gallery/core/CZFolder.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/ItemTypes.h"
#include "platform/com/DataTransfer.h"
#include "platform/mfc/AfxOle.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CSharedFile.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CvxObj.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/library/VxLibDrop.h"
#include "vectorapp/library/VxLibItem.h"
#include "vectorapp/style/StyleItem.h"
#include "vectorapp/style/StyleSample.h"
#include "vectorapp/view/tests/UndoFixture.h"

namespace {

// Serializes the folder into one movable global memory block, as clipboard data has to be. With
// header set only the folder's header is written, otherwise the record with its items. Detach
// takes the block away from the shared file, so the handle belongs to the caller.
HGLOBAL Block(CZFolder& folder, int tag, bool header) {
    CSharedFile file(GMEM_MOVEABLE | GMEM_DDESHARE, 4096);
    {
        CArchive ar(&file, CArchive::store, 4096);
        // Set before either serialize call, because the folder code sees nothing but the archive:
        // LibraryDrag passes 2 for the header block and 3 for the record.
        ar.m_bForceFlat = tag;
        if (header)
            folder.SerializeGetHeader(ar);
        else
            folder.FirstSerialize(ar);
        // The archive buffers up to 4096 bytes, so it must be closed, and the rest flushed into
        // the file, before Detach gives the block away.
        ar.Close();
    }
    return file.Detach();
}

// A drag of library items as the gallery offers it: the header and the
// record with the items.
struct LibraryDrag {
    // Declared before data so that it is destroyed after it: the data object lets go of the source
    // while the source still exists.
    COleDataSource source;
    COleDataObject data;
    // adopt is the type the dragged folder carries, which the drop code tells styles, objects and
    // envelopes apart by. Both blocks are written while the local folder exists; afterwards the
    // drag holds only serialized bytes.
    LibraryDrag(DWORD adopt, std::vector<CZItem*> items) {
        CZFolder folder(CString("Dragged"), 0, adopt, 0);
        for (CZItem* item : items)
            folder.AddItem(item, 0);
        // The source takes over each handle it caches, so nothing here frees the blocks.
        source.CacheGlobalData(static_cast<CLIPFORMAT>(VxHoardHeaderFormat()), Block(folder, 2, true));
        source.CacheGlobalData(static_cast<CLIPFORMAT>(VxHoardFormat()), Block(folder, 3, false));
        data.Attach(source.GetDataObject(TRUE));
    }
};

// A shell drag with a single CF_HDROP block. The list handle passes to the source, so a caller
// must not free it afterwards.
struct FileDrag {
    COleDataSource source;
    COleDataObject data;
    explicit FileDrag(HGLOBAL list) {
        source.CacheGlobalData(CF_HDROP, list);
        data.Attach(source.GetDataObject(TRUE));
    }
};

// A 3 x 2 picture, 24 bits.
void WriteBmp(const std::string& path) {
    std::vector<uint8_t> b = {'B', 'M'};
    // Appends the low n bytes of v, lowest first, as the format wants: put(78, 4) adds 4E 00 00
    // 00.
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The two headers take 14 + 40 = 54 bytes, which is also the offset of the pixels; with 24
    // bytes of pixels the file size is 78. The six zero fields that follow complete the 40-byte
    // header.
    put(54 + 24, 4), put(0, 4), put(54, 4), put(40, 4), put(3, 4), put(2, 4), put(1, 2), put(24, 2);
    for (int i = 0; i < 6; ++i)
        put(0, 4);
    // A row of 3 pixels is 9 bytes, padded to 12 because rows end on a multiple of 4; two rows
    // make 24. The largest value, 23 * 10 = 230, still fits a byte.
    for (int i = 0; i < 24; ++i)
        b.push_back(static_cast<uint8_t>(i * 10));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}

// Adds the drop handlers and a current view to the undo fixture. The tests call the view's drag
// methods directly, in the order OLE would: Enter, then Drop or OnDragLeave.
class DropTest : public UndoTest {
public:
    void SetUp() override {
        UndoTest::SetUp();
        RegisterVxClipboardFormats();
        VxInstallDropHandlers();
        // A drop onto a view that is not the current one clears its selection first, so the tests
        // start with this view as the current one.
        VxSetCurrentView(view);
        Drain();
    }
    void TearDown() override {
        // The hooks are global and outlive a test. The isPlaying hook in particular refers to a
        // local variable of the test that set it, so it must be gone before anything asks it
        // again.
        VxDropHooks() = VxDropHandlers();
        VxPlaybackHooks().isPlaying = nullptr;
        UndoTest::TearDown();
    }
    // A client point over object i (the topmost there).
    CPoint Over(int i) {
        // Scans the object's rectangle row by row for the first pixel where the hit test answers
        // i, since a fixed point such as the centre may be covered by another object. The
        // rectangle follows the document's current time, so go to the time first.
        const CRect r = view->fnDocToClientRect(doc->m_objs.fnGetObj(i)->fnGetObjPaintRect(FALSE));
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (view->fnHitTestObjs(CPoint(x, y), nullptr) == i)
                    return CPoint(x, y);
        ADD_FAILURE() << "no point over object " << i;
        return CPoint(-1, -1);
    }
    // A point on the canvas over no object.
    CPoint Empty() {
        // Tries every seventh pixel from 2 inside the canvas edge. If none is free the result is
        // (-1, -1) without a test failure, unlike Over.
        const CRect c = view->fnCanvasRect();
        for (int y = c.top + 2; y < c.bottom; y += 7)
            for (int x = c.left + 2; x < c.right; x += 7)
                if (view->fnHitTestObjs(CPoint(x, y), nullptr) < 0)
                    return CPoint(x, y);
        return CPoint(-1, -1);
    }
    // Makes a library item whose style differs from a default one in its fill. The colour is a
    // COLORREF, red in the low byte: 0x0000FF is red and 0x00FF00 green.
    CZItem* StyleItem(COLORREF fill) {
        CStyleItem style;
        style.m_style.m_FillColor.m_nType = 1;
        style.m_style.m_FillColor.m_PureColor = CzPureColor(fill);
        CZItem* item = NewLibraryItem(HW_ITEMTYPE_VX);
        EXPECT_TRUE(FillStyleItem(style, item));
        return item;
    }
    // An objects item of a copy of object i.
    CZItem* ObjectsItem(int i) {
        // one only borrows the document's object and is emptied with RemoveAll, which leaves the
        // object alone. The copies in objs belong to this function and are deleted once the item
        // has been made from them.
        CvxObjs one, objs;
        one.Add(doc->m_objs.fnGetObj(i));
        EXPECT_TRUE(objs.fnCopyObjs(one, 0.0));
        one.RemoveAll();
        CZItem* item = CreateObjectsItem(objs, view);
        objs.fnDeleteAll();
        return item;
    }
    // The button matters here and not in Drop: OnDrop gets no key state, so a right-button drag
    // has to be announced by MK_RBUTTON on entering.
    DROPEFFECT Enter(COleDataObject& data, CPoint at, DWORD keys = MK_LBUTTON) {
        return view->OnDragEnter(&data, keys, at);
    }
    BOOL Drop(COleDataObject& data, CPoint at) { return view->OnDrop(&data, DROPEFFECT_COPY, at); }
};

// Each row builds a drag, enters and moves at one point and expects the same answer from both
// calls. A style needs to be alone, over an object outside any group, at a time where that object
// has a key; an envelope needs no key; objects need only a point on the canvas. Playback refuses
// the objects drag.
TEST_F(DropTest, TheViewAcceptsEachKindWhereItCanGo) {
    const CPoint outside(view->fnCanvasRect().left - 3, view->fnCanvasRect().top - 3);
    bool playing = false;
    // The hook reads playing by reference, so a row can switch playback on for just its own enter
    // and over calls.
    VxPlaybackHooks().isPlaying = [&] { return playing ? TRUE : FALSE; };
    // at is a function and not a point because the document, and with it the time, is only ready
    // once the row runs.
    const struct {
        const char* name;
        DWORD adopt;
        int items;
        std::function<CPoint()> at;
        double time;
        bool play;
        DROPEFFECT effect;
    } cases[] = {
        {"objects anywhere on the canvas", HW_ITEMTYPE_VX1, 2, [&] { return Empty(); }, 0.0, false, DROPEFFECT_COPY},
        {"objects outside the canvas", HW_ITEMTYPE_VX1, 1, [&] { return outside; }, 0.0, false, DROPEFFECT_NONE},
        {"a style over an object", HW_ITEMTYPE_VX, 1, [&] { return Over(1); }, 0.0, false, DROPEFFECT_COPY},
        {"a style over no object", HW_ITEMTYPE_VX, 1, [&] { return Empty(); }, 0.0, false, DROPEFFECT_NONE},
        {"two styles", HW_ITEMTYPE_VX, 2, [&] { return Over(1); }, 0.0, false, DROPEFFECT_NONE},
        {"a style over a group member", HW_ITEMTYPE_VX, 1, [&] { return Over(3); }, 0.0, false, DROPEFFECT_NONE},
        {"a style between keys", HW_ITEMTYPE_VX, 1, [&] { return Over(0); }, 0.5, false, DROPEFFECT_NONE},
        {"a style on a key", HW_ITEMTYPE_VX, 1, [&] { return Over(0); }, 1.0, false, DROPEFFECT_COPY},
        {"an envelope over a group member", HW_ITEMTYPE_VX3, 1, [&] { return Over(4); }, 0.0, false, DROPEFFECT_NONE},
        {"an envelope between keys", HW_ITEMTYPE_VX3, 1, [&] { return Over(0); }, 0.5, false, DROPEFFECT_COPY},
        {"objects during playback", HW_ITEMTYPE_VX1, 1, [&] { return Empty(); }, 0.0, true, DROPEFFECT_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before c.at(), which looks for the object where it is at this time.
        ASSERT_TRUE(doc->fnGoTo(c.time));
        std::vector<CZItem*> items;
        for (int i = 0; i < c.items; ++i)
            items.push_back(new CZItem(CString("i")));
        // The items are blank, so the answers can rest only on the folder's type, the number of
        // items, the point, the time and playback, not on what an item holds.
        LibraryDrag drag(c.adopt, items);
        const CPoint at = c.at();
        playing = c.play;
        EXPECT_EQ(Enter(drag.data, at), c.effect);
        EXPECT_EQ(view->OnDragOver(&drag.data, MK_LBUTTON, at), c.effect);
        EXPECT_EQ(view->m_bDropOK != FALSE, c.effect == DROPEFFECT_COPY);
        playing = false;
        view->OnDragLeave();
        // The folder read on entering must not survive the leave, or the next drag would meet the
        // old one.
        EXPECT_EQ(view->m_pDropFolder, nullptr);
    }
    ASSERT_TRUE(doc->fnGoTo(0.0));
    // Scrolling answers copy by itself: the last row was refused and has been left, so no accepted
    // drag is under way.
    EXPECT_EQ(view->OnDragScroll(MK_LBUTTON, CPoint(1, 1)), static_cast<DROPEFFECT>(DROPEFFECT_COPY));
}

TEST_F(DropTest, AStyleDropIsOneStepOnTheObjectUnderThePoint) {
    // The bytes of the document before the drop, which Undo has to bring back exactly.
    const Bytes s0 = S();
    LibraryDrag drag(HW_ITEMTYPE_VX, {StyleItem(0x00FF00)});
    const CPoint at = Over(5);
    ASSERT_EQ(Enter(drag.data, at), static_cast<DROPEFFECT>(DROPEFFECT_COPY));
    EXPECT_TRUE(Drop(drag.data, at));
    EXPECT_EQ(doc->m_objs.fnGetObj(5)->fnGetStyle(0.0)->m_FillColor.m_PureColor.m_crColor, 0x00FF00u);
    // The drop selects the object it landed on, though nothing was selected by hand.
    EXPECT_EQ(Selection(), std::vector<int>{5});
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(MenuText(33101), "&Undo Drop Style\tCtrl+Z");
    EXPECT_EQ(view->m_pDropFolder, nullptr);
    // S() is taken here, after the drop, and is the state that Redo must reach again.
    ExpectUndoRedo(s0, S());

    // With the right button the parts are asked for; Cancel changes nothing.
    ResetDocument();
    const Bytes r0 = S();
    LibraryDrag right(HW_ITEMTYPE_VX, {StyleItem(0x0000FF)});
    int asked = 0;
    // Registered before the drop because the dialog runs its modal loop inside OnDrop; the call
    // returns only after the handler has clicked Cancel.
    driver.OnModal([&](kn::ModalLoop& loop) {
        ++asked;
        SendMessage(GetDlgItem(loop.window, IDCANCEL), BM_CLICK, 0, 0);
    });
    ASSERT_EQ(Enter(right.data, Over(5), MK_RBUTTON), static_cast<DROPEFFECT>(DROPEFFECT_COPY));
    // A cancelled drop still counts as handled and returns TRUE. The unchanged bytes and the empty
    // undo list show that nothing was applied.
    EXPECT_TRUE(Drop(right.data, Over(5)));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(S(), r0);
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
}

TEST_F(DropTest, ADropOntoAViewThatIsNotTheCurrentOneClearsItsSelectionFirst) {
    // A right-button style drop that is cancelled changes nothing else, so
    // the selection shows what the drop did before it asked.
    const struct {
        const char* name;
        bool current;
        std::vector<int> after;
    } cases[] = {
        {"the current view keeps its selection", true, {1, 5}},
        {"another view loses it", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Select({1, 5});
        // With no current view at all, the view dropped on is not the current one, which is the
        // second row's case.
        VxSetCurrentView(c.current ? view : nullptr);
        LibraryDrag right(HW_ITEMTYPE_VX, {StyleItem(0x0000FF)});
        driver.OnModal([&](kn::ModalLoop& loop) { SendMessage(GetDlgItem(loop.window, IDCANCEL), BM_CLICK, 0, 0); });
        // Object 0 is not in the selection {1, 5}, so a drop that selected its target would show
        // up in the check below.
        const CPoint at = Over(0);
        ASSERT_EQ(Enter(right.data, at, MK_RBUTTON), static_cast<DROPEFFECT>(DROPEFFECT_COPY));
        EXPECT_TRUE(Drop(right.data, at));
        EXPECT_EQ(Selection(), c.after);
        EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
    }
    VxSetCurrentView(view);
}

TEST_F(DropTest, ObjectItemsAreCentredOnThePointAndUndoneAsOne) {
    const Bytes s0 = S();
    const int n = doc->m_objs.fnGetObjNo();
    // Each item holds one object, so the drop adds three, appended at indexes n to n + 2. Each is
    // centred on the point by itself; they are not laid out side by side.
    LibraryDrag drag(HW_ITEMTYPE_VX1, {ObjectsItem(0), ObjectsItem(1), ObjectsItem(5)});
    const CPoint at = Empty();
    ASSERT_EQ(Enter(drag.data, at), static_cast<DROPEFFECT>(DROPEFFECT_COPY));
    EXPECT_TRUE(Drop(drag.data, at));
    // Fatal on purpose: the loop below indexes up to n + 2.
    ASSERT_EQ(doc->m_objs.fnGetObjNo(), n + 3);
    EXPECT_EQ(Selection(), (std::vector<int>{n, n + 1, n + 2}));
    // The mouse point is in client pixels and the object rectangles in document units, so it is
    // converted first; the tolerance of 0.5 allows for rounding.
    const CPointd centre = view->fnClientToDoc(at);
    for (int i = n; i < n + 3; ++i) {
        const CRectd r = doc->m_objs.fnGetObj(i)->fnGetObjRect();
        EXPECT_NEAR((r.left + r.right) / 2, centre.x, 0.5);
        EXPECT_NEAR((r.top + r.bottom) / 2, centre.y, 0.5);
    }
    EXPECT_EQ(MenuText(33101), "&Undo Drop Object\tCtrl+Z");
    ExpectUndoRedo(s0, S());

    // A second item that cannot be read: the first stays, the error is
    // shown, and one Undo takes it out.
    ResetDocument();
    const Bytes f0 = S();
    LibraryDrag failing(HW_ITEMTYPE_VX1, {ObjectsItem(1), new CZItem(CString("broken"))});
    ASSERT_EQ(Enter(failing.data, at), static_cast<DROPEFFECT>(DROPEFFECT_COPY));
    const size_t boxes = driver.MessageBoxes().size();
    EXPECT_TRUE(Drop(failing.data, at));
    // n was counted on the fresh document and holds again after ResetDocument, so n + 1 means only
    // the readable item arrived.
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), n + 1);
    EXPECT_GT(driver.MessageBoxes().size(), boxes);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(doc->m_undoMgr.fnGetUndoCount(), 1);
    ASSERT_TRUE(doc->m_undoMgr.fnDoUndo(view));
    EXPECT_EQ(S(), f0);

    // Outside the canvas nothing happens.
    ResetDocument();
    const Bytes o0 = S();
    CZFolder items(CString("x"), 0, HW_ITEMTYPE_VX1, 0);
    items.AddItem(ObjectsItem(1), 0);
    const CRect c = view->fnCanvasRect();
    // Calls the drop function directly, since the view already refuses such a point on entering
    // and a drag would not get this far.
    EXPECT_EQ(DropObjectItems(&items, view, CPoint(c.left - 5, c.top - 5)), 0);
    EXPECT_EQ(S(), o0);
    items.RemoveAllItems(TRUE);
}

TEST_F(DropTest, OneFileBecomesTheBackground) {
    const std::string folder = kntest::ScratchFolder("drops");
    const std::string picture = folder + "/picture.bmp", junk = folder + "/junk.bin";
    WriteBmp(picture);
    std::ofstream(junk) << "not a picture";
    // Two files at once.
    {
        // Entering accepts any file list that yields names, whatever the files hold; the number of
        // files and their contents are judged only at the drop, which returns TRUE even when it
        // ends in a message.
        FileDrag two(kn::MakeFileList({picture, picture}));
        ASSERT_EQ(Enter(two.data, Empty()), static_cast<DROPEFFECT>(DROPEFFECT_COPY));
        const Bytes s0 = S();
        EXPECT_TRUE(Drop(two.data, Empty()));
        EXPECT_EQ(Boxes(), "Cannot drag more than one file as background.");
        EXPECT_EQ(S(), s0);
    }
    // A file that is neither picture nor video: 4005, nothing changes.
    {
        FileDrag one(kn::MakeFileList({junk}));
        ASSERT_EQ(Enter(one.data, Empty()), static_cast<DROPEFFECT>(DROPEFFECT_COPY));
        const Bytes s0 = S();
        // Discards the messages collected so far, so the next call returns only what this drop
        // shows.
        Boxes();
        EXPECT_TRUE(Drop(one.data, Empty()));
        EXPECT_EQ(Boxes(), "Unknown file type, or the file holds no palette."); // 4005
        EXPECT_EQ(S(), s0);
    }
    // One of this program's documents: 21044, nothing changes.
    {
        const std::string own = folder + "/drawing.zvx";
        // The length is given because the data contains zero bytes; written as a C string it would
        // end after the first five characters.
        std::ofstream(own, std::ios::binary).write("ZLVXY\0\0\0H\0\0\0\1\0\0\0", 16);
        FileDrag one(kn::MakeFileList({own}));
        ASSERT_EQ(Enter(one.data, Empty()), static_cast<DROPEFFECT>(DROPEFFECT_COPY));
        const Bytes s0 = S();
        Boxes();
        EXPECT_TRUE(Drop(one.data, Empty()));
        EXPECT_EQ(Boxes(), "Cannot drag an ZVX file as background.");
        EXPECT_EQ(S(), s0);
    }
    // A picture: kind 2, preview, one step.
    view->m_nDisplayMode = VXMODE_WIREFRAME;
    const Bytes s0 = S();
    FileDrag one(kn::MakeFileList({picture}));
    ASSERT_EQ(Enter(one.data, Empty()), static_cast<DROPEFFECT>(DROPEFFECT_COPY));
    EXPECT_TRUE(Drop(one.data, Empty()));
    EXPECT_EQ(doc->m_background.m_nKind, CVxBackground::KIND_IMAGE);
    // The mode was set to wireframe beforehand so that the switch to preview made by the drop can
    // be seen.
    EXPECT_EQ(view->m_nDisplayMode, VXMODE_PREVIEW);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(MenuText(33101), "&Undo Set Background\tCtrl+Z");
    ExpectUndoRedo(s0, S());
}

TEST_F(DropTest, AHostileFileListGivesNoNames) {
    HGLOBAL list = kn::MakeFileList({"/a", "/b"});
    // Both kinds of damage are measured against the real block size: one puts the start of the
    // names 8 bytes past it, the other fills everything after the header so that no zero ends the
    // list.
    const SIZE_T size = GlobalSize(list);
    struct Case {
        const char* name;
        std::function<void(BYTE*)> damage;
    } cases[] = {
        {"offset past the end", [&](BYTE* p) { reinterpret_cast<DROPFILES*>(p)->pFiles = static_cast<DWORD>(size + 8); }},
        {"no terminator", [&](BYTE* p) { std::memset(p + sizeof(DROPFILES), 'x', size - sizeof(DROPFILES)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so the damage does not add up. The copy passes to the
        // FileDrag, while list stays with the test and is freed after the loop.
        HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
        std::memcpy(GlobalLock(copy), GlobalLock(list), size);
        GlobalUnlock(list);
        c.damage(static_cast<BYTE*>(GlobalLock(copy)));
        GlobalUnlock(copy);
        FileDrag drag(copy);
        EXPECT_EQ(DropBackgroundFiles(view, &drag.data, FALSE), 0);
        EXPECT_EQ(Enter(drag.data, Empty()), static_cast<DROPEFFECT>(DROPEFFECT_NONE));
    }
    GlobalFree(list);
    // Wide names are read as wide.
    const std::wstring wide = L"/w\u00e9.bmp";
    // Seven characters and two zeros, one ending the name and one the list, make (7 + 2) * 2 = 18
    // bytes after the header. The block starts zeroed, so the zeros need no writing.
    std::vector<BYTE> block(sizeof(DROPFILES) + (wide.size() + 2) * 2, 0);
    auto* df = reinterpret_cast<DROPFILES*>(block.data());
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    // Two bytes per character, low byte first, whatever the size of wchar_t: U+00E9 becomes E9 00.
    // Read as single bytes the block would hold seven one-character names, so the result 1 below
    // shows that fWide was followed.
    for (size_t i = 0; i < wide.size(); ++i) {
        block[sizeof(DROPFILES) + 2 * i] = static_cast<BYTE>(wide[i] & 0xFF);
        block[sizeof(DROPFILES) + 2 * i + 1] = static_cast<BYTE>(wide[i] >> 8);
    }
    HGLOBAL w = GlobalAlloc(GMEM_MOVEABLE, block.size());
    std::memcpy(GlobalLock(w), block.data(), block.size());
    GlobalUnlock(w);
    FileDrag drag(w);
    EXPECT_EQ(DropBackgroundFiles(view, &drag.data, FALSE), 1);
}

TEST_F(DropTest, TheSampleTakesOneLibraryStyleAsACopy) {
    VxInstallDropHandlers();
    // Declared before the host because the sample view keeps a pointer to it and writes a dropped
    // style through it; it has to outlive the window.
    CzStyle target;
    CStyleSampleWnd host;
    ASSERT_TRUE(host.fnCreate(frame, 0, 0, 540, &target, WS_VISIBLE));
    CStyleSampleView* v = host.fnGetView();
    ASSERT_NE(v, nullptr);
    const CPoint at(10, 10);
    // Two styles are refused.
    {
        LibraryDrag two(HW_ITEMTYPE_VX, {StyleItem(0x0000FF), StyleItem(0x00FF00)});
        // The sample takes the same folder type as the drawing view for a style, and likewise only
        // one item at a time.
        EXPECT_EQ(v->OnDragEnter(&two.data, MK_LBUTTON, at), static_cast<DROPEFFECT>(DROPEFFECT_NONE));
        v->OnDragLeave();
    }
    // Objects are refused.
    {
        LibraryDrag objects(HW_ITEMTYPE_VX1, {ObjectsItem(1)});
        EXPECT_EQ(v->OnDragEnter(&objects.data, MK_LBUTTON, at), static_cast<DROPEFFECT>(DROPEFFECT_NONE));
        v->OnDragLeave();
    }
    // With the right button the parts are asked for; Cancel keeps the style.
    {
        LibraryDrag one(HW_ITEMTYPE_VX, {StyleItem(0x0000FF)});
        driver.OnModal([&](kn::ModalLoop& loop) { SendMessage(GetDlgItem(loop.window, IDCANCEL), BM_CLICK, 0, 0); });
        // The view remembers the right button from this call; OnDrop, which is given no key state,
        // then asks for the parts instead of replacing the whole style.
        EXPECT_EQ(v->OnDragEnter(&one.data, MK_RBUTTON, at), static_cast<DROPEFFECT>(DROPEFFECT_COPY));
        v->OnDrop(&one.data, DROPEFFECT_COPY, at);
        EXPECT_EQ(target.m_FillColor.m_nType, CzStyle().m_FillColor.m_nType);
    }
    // One style with the left button: a copy (the library keeps its item)
    // that replaces the target.
    LibraryDrag one(HW_ITEMTYPE_VX, {StyleItem(0x00FF00)});
    EXPECT_EQ(v->OnDragEnter(&one.data, MK_LBUTTON, at), static_cast<DROPEFFECT>(DROPEFFECT_COPY));
    EXPECT_EQ(v->OnDragOver(&one.data, MK_LBUTTON, at), static_cast<DROPEFFECT>(DROPEFFECT_COPY));
    v->OnDrop(&one.data, DROPEFFECT_COPY, at);
    EXPECT_EQ(target.m_FillColor.m_nType, 1);
    EXPECT_EQ(target.m_FillColor.m_PureColor.m_crColor, 0x00FF00u);
    // The window is destroyed while the target that its view points at still exists.
    host.DestroyWindow();
}

} // namespace
