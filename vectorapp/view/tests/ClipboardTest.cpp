// The object clipboard: the block Copy writes, pasting into another
// document, when each paste kind is offered, the failures, the image for
// the suite's paint program and the two paste dialogs.

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "platform/kernel/Memory.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CMemFile.h"
#include "platform/suite/z32clpbd/FX3Clip.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Clipboard.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxClipboard.h"
#include "vectorapp/view/VxEditDlgs.h"
#include "vectorapp/view/tests/UndoFixture.h"

using namespace zvxtest;

namespace {

class ClipboardTest : public UndoTest {
public:
    // The program's block on the clipboard; empty when there is none.
    Bytes Block() {
        Bytes out;
        // An empty result can therefore also mean that the clipboard could not be opened.
        if (!::OpenClipboard(view->m_hWnd))
            return out;
        // The handle still belongs to the clipboard, so its bytes are copied out and it is
        // unlocked but not freed.
        if (HGLOBAL h = ::GetClipboardData(VxObjectFormat())) {
            const auto* p = static_cast<const BYTE*>(::GlobalLock(h));
            out.assign(p, p + ::GlobalSize(h));
            ::GlobalUnlock(h);
        }
        ::CloseClipboard();
        return out;
    }
    // Replaces everything on the clipboard with plain text, including any object block from an
    // earlier step. The memory is not freed here because the clipboard owns it once it has been
    // handed over.
    void PutText(const char* text) {
        ASSERT_TRUE(::OpenClipboard(view->m_hWnd));
        ::EmptyClipboard();
        HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
        std::memcpy(::GlobalLock(h), text, std::strlen(text) + 1);
        ::GlobalUnlock(h);
        ::SetClipboardData(CF_TEXT, h);
        ::CloseClipboard();
    }
    // A list of the fixture's objects at the indices (pointers only).
    void ListOf(CvxObjs& list, const std::vector<int>& indices) {
        // The document still owns the objects, so callers empty the list with fnRemoveAll when
        // they are done. fnDeleteAll is kept for lists that were filled by reading a block, whose
        // objects belong to the list.
        list.fnRemoveAll();
        for (int i : indices)
            list.Add(doc->m_objs.fnGetObj(i));
    }
};

TEST_F(ClipboardTest, CopyWritesTheCountTheTimeAndTheObjectList) {
    ASSERT_TRUE(doc->fnGoTo(0.5));
    Select({0, 1});
    Command(33105);
    const Bytes block = Block();
    // The same list archived on its own, after the count and the time.
    const Bytes expected = ArchivedBlock({0, 1}, 0.5);
    // The count takes 4 bytes and the time 8, so a shorter block could not be read by the copies
    // below.
    ASSERT_GE(block.size(), 12u);
    int32_t count = 0;
    double t = 0;
    std::memcpy(&count, block.data(), 4);
    std::memcpy(&t, block.data() + 4, 8);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(t, 0.5);
    EXPECT_TRUE(block == expected) << block.size() << " bytes, " << expected.size() << " expected";

    // The paint program's image came first and stays beside it: the
    // selection's size with its mask.
    BYTE* image = nullptr;
    int w = 0, h = 0, transparency = -1;
    Z32SELREC rec;
    ASSERT_TRUE(z32GetFX3CBData(view->m_hWnd, &image, &w, &h, &rec, &transparency));
    CBuf ref, mask;
    // Builds the reference image from the same objects at the same time, 0.5, as the copy did, so
    // the two can be compared byte for byte.
    CvxObjs again(doc->m_objs.fnGetCurTime());
    ListOf(again, {0, 1});
    ASSERT_TRUE(again.fnGetImage(ref, mask, 0.5));
    again.fnRemoveAll();
    int rw = 0, rh = 0, bpp = 0;
    buf32GetWHU(ref, &rw, &rh, &bpp);
    EXPECT_EQ(w, rw);
    EXPECT_EQ(h, rh);
    EXPECT_EQ(rec.width, rw);
    EXPECT_EQ(rec.nShape, 5);
    ASSERT_NE(rec.pMask, nullptr);
    // The mask has one byte for each pixel and the image three. The cast comes before the
    // multiplication, so the product is computed as size_t and not as int.
    std::vector<BYTE> refMask(static_cast<size_t>(rw) * rh), refImage(static_cast<size_t>(rw) * rh * 3);
    ASSERT_TRUE(mask.bufGetMem(0, 0, rw, rh, refMask.data()));
    ASSERT_TRUE(ref.bufGetMem(0, 0, rw, rh, refImage.data()));
    EXPECT_EQ(std::memcmp(rec.pMask, refMask.data(), refMask.size()), 0);
    EXPECT_EQ(std::memcmp(image, refImage.data(), refImage.size()), 0);
    // The image and the mask were handed to the caller by z32GetFX3CBData, so both are freed here.
    z32FX3Free(image);
    z32FX3Free(rec.pMask);
    ref.bufFree();
    mask.bufFree();
    EXPECT_TRUE(::IsClipboardFormatAvailable(CF_DIB));
    EXPECT_TRUE(IsObjectClipboardAvailable());
}

TEST_F(ClipboardTest, AnotherDocumentPastesTheTimeZeroGeometryCentredWithKeysRemapped) {
    ASSERT_TRUE(doc->fnGoTo(0.5));
    Select({0, 1});
    Command(33105);
    std::vector<CRectd> sourceRects;
    // The copy was made at time 0.5, but the sizes to expect are those at time 0, so the document
    // goes back before they are measured.
    ASSERT_TRUE(doc->fnGoTo(0.0));
    for (int i : {0, 1})
        sourceRects.push_back(doc->m_objs.fnGetObj(i)->fnGetObjRect());

    CVxView* second = NewView(320, 240, 1.2);
    ASSERT_NE(second, nullptr);
    CVxDoc* doc2 = second->GetDocument();
    // Four frames put the possible key times at 0, 1/3, 2/3 and 1.
    doc2->m_nFrameCount = 4;
    // The fixture's helpers work on view and doc, so the swap makes Command, S and Selection act
    // on the second document. It is reversed at the end of the test.
    std::swap(view, second);
    std::swap(doc, doc2);
    const Bytes s0 = S();
    Command(33106);
    ASSERT_EQ(doc->m_objs.fnGetObjNo(), 2);
    EXPECT_EQ(Selection(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(doc->IsModified());
    // Grows to the union of both objects, because the paste centres them as a whole and not one by
    // one.
    CRectd pasted;
    for (int i = 0; i < 2; ++i) {
        const CRectd r = doc->m_objs.fnGetObj(i)->fnGetObjRect();
        EXPECT_NEAR(r.Width(), sourceRects[i].Width(), 1e-9);
        EXPECT_NEAR(r.Height(), sourceRects[i].Height(), 1e-9);
        pasted.UnionRect(r);
    }
    const CPointd centre = view->fnGetVisibleCenter();
    EXPECT_NEAR((pasted.left + pasted.right) / 2, centre.x, 1e-9);
    EXPECT_NEAR((pasted.top + pasted.bottom) / 2, centre.y, 1e-9);
    // Keys at 0, 0.6 and 1 on 30 frames land on frames 0, 2 and 3 of 4.
    CzMotionPath* motion = doc->m_objs.fnGetObj(1)->fnGetMotion();
    ASSERT_EQ(motion->fnGetKeyNo(), 3);
    // Four frames have three steps between them: 0.6 times 3 is 1.8, the nearest frame is 2, and
    // its time is 2/3.
    EXPECT_DOUBLE_EQ(motion->fnGetKey(1)->fnGetTime(), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(motion->fnGetKey(2)->fnGetTime(), 1.0);

    const Bytes s1 = S();
    // Command 33101 undoes and 33102 redoes. Both states must come back byte for byte, and the
    // repeated rounds would show anything that changes a little each time.
    for (int round = 0; round < 3; ++round) {
        Command(33101);
        ASSERT_TRUE(S() == s0);
        Command(33102);
        ASSERT_TRUE(S() == s1);
    }
    std::swap(view, second);
    std::swap(doc, doc2);
}

TEST_F(ClipboardTest, WhenEachPasteKindIsOffered) {
    // The clipboard's objects: one plain shape (one path), one with a moving
    // path, a group of two.
    auto copy = [&](const std::vector<int>& indices) {
        CvxObjs list;
        ListOf(list, indices);
        ASSERT_TRUE(view->fnCopyToClipboard(list));
        list.fnRemoveAll();
    };
    // The last four fields are the expected answers for commands 33106, 33107, 35076 and 33109, in
    // that order.
    struct Case {
        const char* name;
        std::vector<int> clip;
        std::vector<int> selection;
        double time;
        int tool;
        bool object, style, motion, asMotion;
    };
    // Style and path need exactly one object on the clipboard. The target's time matters for the
    // style: at 0.3 the top object is between its keys at 0 and 0.6, so only its path can be
    // replaced, while at 0.6 it is on a key and both are offered.
    const Case cases[] = {
        {"a shape on a shape", {5}, {1}, 0.0, VXTOOL_OBJECT, true, true, false, true},
        {"a moving object on a shape", {0}, {5}, 0.0, VXTOOL_OBJECT, true, true, true, true},
        {"nothing selected", {0}, {}, 0.0, VXTOOL_OBJECT, true, false, false, false},
        {"two on the clipboard", {0, 1}, {5}, 0.0, VXTOOL_OBJECT, true, false, false, false},
        {"a group on the clipboard", {3, 4}, {5}, 0.0, VXTOOL_OBJECT, true, false, false, false},
        {"onto a whole group", {0}, {3, 4}, 0.0, VXTOOL_OBJECT, true, false, true, true},
        {"onto a group member among several", {0}, {1, 3}, 0.0, VXTOOL_OBJECT, true, false, false, false},
        {"between keys of the top object", {0}, {1}, 0.3, VXTOOL_OBJECT, true, false, true, true},
        {"on a key of the top object", {0}, {1}, 0.6, VXTOOL_OBJECT, true, true, true, true},
        {"a text on a shape", {2}, {5}, 0.0, VXTOOL_ZOOM, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDocument();
        copy(c.clip);
        ASSERT_TRUE(doc->fnGoTo(c.time));
        VxTools().fnSelectTool(c.tool);
        Select(c.selection);
        CvxObjs list;
        // Reading creates new objects that belong to this list, which is why it is emptied with
        // fnDeleteAll below.
        ASSERT_TRUE(VxReadClipboardQuietly(view, list));
        // Pasting whole objects is decided without a list, so none is passed. The other kinds look
        // at the objects that were read.
        EXPECT_EQ(IsPasteAvailable(view, nullptr, 33106) != FALSE, c.object);
        EXPECT_EQ(IsPasteAvailable(view, &list, 33107) != FALSE, c.style);
        EXPECT_EQ(IsPasteAvailable(view, &list, 35076) != FALSE, c.motion);
        EXPECT_EQ(IsPasteAvailable(view, &list, 33109) != FALSE, c.asMotion);
        EXPECT_FALSE(IsPasteAvailable(view, &list, 33110));
        list.fnDeleteAll();
        doc->fnGoTo(0.0);
    }
    // Another program's data only: nothing is offered, and Ctrl+V pastes
    // nothing.
    PutText("plain text");
    EXPECT_FALSE(IsPasteAvailable(view, nullptr, 33106));
    const Bytes s0 = S();
    Command(33106);
    EXPECT_TRUE(S() == s0);
}

TEST_F(ClipboardTest, TheObjectMenusPasteItemsFollowTheClipboard) {
    struct Seen {
        bool shown = false, greyed = false;
        std::map<UINT, bool> enabled;  // the Paste submenu's items
    };
    // A right click on the right side of object 0, which becomes the
    // selection.
    auto rightClick = [&] {
        // The handler has to be queued before the click, since the menu runs its own modal loop.
        // It records the state of the items while the menu is open.
        Seen seen;
        driver.OnModal([&](kn::ModalLoop& loop) {
            seen.shown = loop.kind == kn::ModalKind::PopupMenu;
            // The Paste submenu is found by its position, so an item added above it in the menu
            // would have to change this index and the one below.
            seen.greyed = (::GetMenuState(loop.menu, 2, MF_BYPOSITION) & MF_GRAYED) != 0;
            HMENU paste = ::GetSubMenu(loop.menu, 2);
            for (int i = 0; paste && i < ::GetMenuItemCount(paste); ++i)
                seen.enabled[::GetMenuItemID(paste, i)] =
                    (::GetMenuState(paste, static_cast<UINT>(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)) == 0;
            // Closes the menu without choosing anything, so the document stays as it is.
            driver.CancelMenu();
        });
        const CPoint at = view->fnDocToClient(CPointd(20.6, 20.5));
        driver.Click(view->m_hWnd, at.x, at.y, kn::TestDriver::RightButton);
        Drain();
        return seen;
    };
    struct Case {
        const char* name;
        std::vector<int> clip;  // empty: another program's text
        bool style, motion, asMotion;
    };
    const Case cases[] = {
        {"a shape", {5}, true, false, true},
        {"an object with a moving path", {1}, true, true, true},
        {"two objects", {0, 1}, false, false, false},
        {"no objects", {}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDocument();
        VxTools().fnSelectTool(VXTOOL_OBJECT);
        if (c.clip.empty()) {
            PutText("text");
        } else {
            CvxObjs list;
            ListOf(list, c.clip);
            ASSERT_TRUE(view->fnCopyToClipboard(list));
            list.fnRemoveAll();
        }
        // Starts with nothing selected, so that the selection checked below can only come from the
        // right click.
        Select({});
        const Seen m = rightClick();
        ASSERT_TRUE(m.shown);
        EXPECT_EQ(Selection(), std::vector<int>{0});
        EXPECT_EQ(m.greyed, c.clip.empty());
        // With the Paste entry greyed there is nothing to check inside its submenu.
        if (c.clip.empty())
            continue;
        // Whole objects can be pasted in every row that gets this far. at() throws when an item is
        // missing, so a removed menu item fails the test as well.
        EXPECT_TRUE(m.enabled.at(35073));
        EXPECT_EQ(m.enabled.at(35074), c.style);
        EXPECT_EQ(m.enabled.at(35076), c.motion);
        EXPECT_EQ(m.enabled.at(35075), c.asMotion);
    }
}

// The clipboard fuzz target's seeds: blocks that Copy writes.
// KINOVIA_FUZZ_SEEDS=<folder> vxview_tests --gtest_filter='*FuzzSeeds*'
TEST_F(ClipboardTest, WritesTheFuzzSeeds) {
    const char* folder = std::getenv("KINOVIA_FUZZ_SEEDS");
    // In an ordinary test run the variable is not set, and nothing is written.
    if (!folder)
        GTEST_SKIP() << "KINOVIA_FUZZ_SEEDS names no folder for the fuzz seeds";
    struct Seed {
        const char* name;
        std::vector<int> objects;
        double time;
    };
    // The seeds differ in shape: two moving objects copied at a time other than 0, a text together
    // with a group, and one plain object.
    for (const Seed& seed : {Seed{"two-moving.blk", {0, 1}, 0.5}, Seed{"text-and-group.blk", {2, 3, 4}, 0.0},
                             Seed{"one-shape.blk", {5}, 0.0}}) {
        ASSERT_TRUE(doc->fnGoTo(seed.time));
        Select(seed.objects);
        Command(33105);
        const Bytes block = Block();
        ASSERT_FALSE(block.empty());
        // Opened in binary mode, because newline translation would change the bytes of a block.
        std::ofstream(std::string(folder) + "/" + seed.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
}

TEST_F(ClipboardTest, CopyAndPasteFailures) {
    // Nothing to paint: 3200, the clipboard kept.
    PutText("kept");
    {
        // An empty list has nothing to draw, so the copy must fail before it clears the clipboard.
        // That is why the text is still there below.
        CvxObjs none(doc->m_objs.fnGetCurTime());
        EXPECT_FALSE(view->fnCopyToClipboard(none));
    }
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, 3200);
    // Clears error 3200 so that it is not taken for the result of the next step.
    c32ResetDLLErrInfo();
    EXPECT_TRUE(::IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsObjectClipboardAvailable());

    // The format announced without a block: 6005, shown; nothing pasted.
    ASSERT_TRUE(::OpenClipboard(view->m_hWnd));
    ::EmptyClipboard();
    ::SetClipboardData(VxObjectFormat(), nullptr);
    ::CloseClipboard();
    const Bytes s0 = S();
    // The driver keeps all message boxes of the test, so the count is taken first and exactly one
    // more is expected.
    const size_t shown = driver.MessageBoxes().size();
    Command(33106);
    EXPECT_TRUE(S() == s0);
    EXPECT_EQ(driver.MessageBoxes().size(), shown + 1);

    // A damaged block: nothing pasted, nothing shown beyond the read.
    const Bytes junk = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0xFF, 0xFF, 0x01};
    ASSERT_TRUE(::OpenClipboard(view->m_hWnd));
    ::EmptyClipboard();
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, junk.size());
    std::memcpy(::GlobalLock(h), junk.data(), junk.size());
    ::GlobalUnlock(h);
    ::SetClipboardData(VxObjectFormat(), h);
    ::CloseClipboard();
    Command(33106);
    EXPECT_TRUE(S() == s0);
    // None of the failed pastes may leave an undo step behind.
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
}

TEST_F(ClipboardTest, ReadingABlockTakesOnlyWholeVectorObjects) {
    CvxObjs list(doc->m_objs.fnGetCurTime());
    ListOf(list, {0, 2, 3, 4});
    // The block returned here never goes to the clipboard, so the test frees it itself after
    // copying its bytes.
    HGLOBAL h = VxWriteObjBlock(list, 0.25);
    list.fnRemoveAll();
    ASSERT_NE(h, nullptr);
    const auto* p = static_cast<const BYTE*>(::GlobalLock(h));
    const Bytes good(p, p + ::GlobalSize(h));
    ::GlobalUnlock(h);
    ::GlobalFree(h);
    CvxObjs read;
    double t = 0;
    ASSERT_TRUE(VxReadObjBlock(good.data(), good.size(), read, &t));
    EXPECT_EQ(read.fnGetObjNo(), 4);
    EXPECT_EQ(t, 0.25);
    // The list was filled with objects 0, 2, 3 and 4, so position 1 is the text and position 2 the
    // first member of the group.
    EXPECT_EQ(read.fnGetObj(1)->fnGetObjType(), CvxObj::OBJ_TEXT);
    EXPECT_TRUE(read.fnGetObj(2)->fnIsGroupObj());
    read.fnDeleteAll();
    // Every cut of the block is refused with nothing handed out (asan
    // checks that what was read on the way is deleted).
    for (size_t n = 0; n < good.size(); n += 1 + n / 16) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(VxReadObjBlock(good.data(), n, read, &t));
        EXPECT_EQ(read.fnGetObjNo(), 0);
    }
    // A count beyond the bytes left, and a class that is not a vector
    // object.
    Bytes lying = good;
    // Bytes 12 to 15 come directly after the count and the time.
    lying[12] = 0xFF;
    lying[13] = 0xFF;
    lying[14] = 0xFF;
    lying[15] = 0x7F;
    EXPECT_FALSE(VxReadObjBlock(lying.data(), lying.size(), read, &t));
    Bytes foreign = good;
    // The archive holds class names as plain text. The replacement is also six letters long, so
    // nothing else in the block moves and only the class is wrong.
    const char* name = "CvxObj";
    auto at = std::search(foreign.begin(), foreign.end(), name, name + 6);
    ASSERT_NE(at, foreign.end());
    std::memcpy(&*at, "CzPath", 6);
    EXPECT_FALSE(VxReadObjBlock(foreign.data(), foreign.size(), read, &t));
    EXPECT_EQ(read.fnGetObjNo(), 0);
}

TEST_F(ClipboardTest, PasteObjectStyleAppliesTheChosenParts) {
    struct Case {
        std::vector<int> untick;
        int mask;
    };
    // Each box stands for one bit of the mask. Unticking 1521 takes away bit 2 and leaves 1 + 4 +
    // 8 = 13, unticking the other three leaves 2, and with nothing unticked the mask is 255.
    for (const Case& c : {Case{{1522, 1523, 1524}, 2}, Case{{}, 255}, Case{{1521}, 13}}) {
        SCOPED_TRACE(c.mask);
        ResetDocument();
        CvxObjs source(doc->m_objs.fnGetCurTime());
        ListOf(source, {1});
        ASSERT_TRUE(view->fnCopyToClipboard(source));
        source.fnRemoveAll();
        Select({0, 5});
        const Bytes s0 = S();
        // Queued before the command, because Command does not return until the dialog has been
        // closed.
        driver.OnModal([&](kn::ModalLoop& loop) {
            for (int id : c.untick)
                driver.Click(::GetDlgItem(loop.window, id));
            driver.Click(::GetDlgItem(loop.window, IDOK));
        });
        Command(33107);
        const Bytes s1 = S();
        ASSERT_TRUE(s1 != s0);
        const CzStyle* got = doc->m_objs.fnGetObj(5)->fnGetStyle(0.0);
        const CzStyle* from = doc->m_objs.fnGetObj(1)->fnGetStyle(0.0);
        // Checked in both directions: bit 2 copies the line colour and bit 1 the fill colour, and
        // a part that was not chosen must still differ from the source. This needs objects 1 and 5
        // to start with different colours.
        EXPECT_EQ(std::memcmp(&got->m_LineColor, &from->m_LineColor, sizeof got->m_LineColor) == 0,
                  (c.mask & 2) != 0);
        EXPECT_EQ(std::memcmp(&got->m_FillColor, &from->m_FillColor, sizeof got->m_FillColor) == 0,
                  (c.mask & 1) != 0);
        EXPECT_EQ(MenuText(33101), "&Undo Paste Object Style\tCtrl+Z");
        for (int round = 0; round < 3; ++round) {
            Command(33101);
            ASSERT_TRUE(S() == s0);
            Command(33102);
            ASSERT_TRUE(S() == s1);
        }
    }
}

TEST_F(ClipboardTest, ThePasteDialogsReturnTheirMasks) {
    // The boxes clicked in order; then OK when it is enabled, else Cancel.
    // Whether OK was enabled, and the dialog's result.
    auto run = [&](CDialog& dialog, const std::vector<int>& clicks, INT_PTR* result) {
        // The state of OK is read after the last click. The dialog is then closed in either case,
        // as DoModal would not return otherwise.
        bool ok = false;
        driver.OnModal([&](kn::ModalLoop& loop) {
            for (int id : clicks)
                driver.Click(::GetDlgItem(loop.window, id));
            ok = ::IsWindowEnabled(::GetDlgItem(loop.window, IDOK)) != FALSE;
            driver.Click(::GetDlgItem(loop.window, ok ? IDOK : IDCANCEL));
        });
        *result = dialog.DoModal();
        return ok;
    };
    struct Case {
        bool motion;  // the Paste Moving Path dialog, else Paste Object Style
        std::vector<int> clicks;
        bool okEnabled;
        // Compared only when OK was enabled; the -1 in the other rows is never looked at.
        int value;  // the mask or the flags
    };
    // A click toggles a box, so the second click on 1523 ticks it again and enables OK with mask
    // 4. The path dialog starts with flag 1; 1522 adds 2 to give 3, and unticking 1521 alone
    // leaves nothing to paste.
    const Case cases[] = {
        {false, {}, true, 255},
        {false, {1522, 1523, 1524}, true, 2},
        {false, {1521, 1522, 1523, 1524}, false, -1},
        {false, {1521, 1522, 1523, 1524, 1523}, true, 4},
        {true, {}, true, 1},
        {true, {1522}, true, 3},
        {true, {1521}, false, -1},
        {true, {1521, 1522}, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.motion ? "motion " : "style ") << c.clicks.size());
        CPasteStyleDlg style(frame);
        CPasteMotionDlg motion(frame);
        INT_PTR result = 0;
        // The cast gives both branches of the condition the common type CDialog, which run needs.
        // Only the dialog chosen by the row is shown.
        EXPECT_EQ(run(c.motion ? static_cast<CDialog&>(motion) : style, c.clicks, &result), c.okEnabled);
        EXPECT_EQ(result, c.okEnabled ? IDOK : IDCANCEL);
        if (c.okEnabled) {
            EXPECT_EQ(c.motion ? motion.m_nFlags : style.m_nMask, c.value);
        }
    }
}

TEST_F(ClipboardTest, TheMovingPathPastesEndOnTheirFailurePathUntilTheToolTakesThem) {
    CvxObjs source(doc->m_objs.fnGetCurTime());
    ListOf(source, {0});
    ASSERT_TRUE(view->fnCopyToClipboard(source));
    source.fnRemoveAll();
    Select({5});
    const Bytes s0 = S();
    // Accepts the dialog that command 33108 opens, so the paste goes on to its failure. Command
    // 33109 is sent without any handler.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDOK)); });
    Command(33108);
    EXPECT_TRUE(S() == s0);
    // The user has to be told of the failure, so at least one message box must have been shown.
    EXPECT_NE(Boxes(), "");
    Command(33109);
    EXPECT_TRUE(S() == s0);
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
    // The moving path tool is current afterwards even though nothing was pasted, so the test
    // selects the object tool again before the next step.
    EXPECT_EQ(VxTools().fnGetCurToolId(), VXTOOL_MOVINGPATH);
    // Cancel in the dialog changes nothing either.
    VxTools().fnSelectTool(VXTOOL_OBJECT);
    Command(33108);
    EXPECT_TRUE(S() == s0);
}

} // namespace
