// Import Vector File in the running program: the open dialog answered as the
// user does, over small enhanced metafiles the tests write themselves.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/Files.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Dialogs.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"
#include "vector/objects/import/MetafileImport.h"
#include "vector/objects/import/tests/MetafileWriters.h"
#include "vectorapp/view/tests/UndoFixture.h"

namespace {

// Two rectangles, the first one's corner at (100, 50).
importtest::Emf TwoRectangles() {
    importtest::Emf emf;
    emf.frame = 400;
    // The values are left, top, right and bottom. Together the two overlapping rectangles span
    // (100, 50) to (300, 210), which gives the group a corner that belongs to the first one.
    emf.Rec(EMR_RECTANGLE, {100, 50, 180, 90});
    emf.Rec(EMR_RECTANGLE, {150, 70, 300, 210});
    return emf;
}

// Adds to the undo fixture a scratch folder, a way to answer the open dialog, and an independent
// conversion to compare the result with.
class ImportTest : public UndoTest {
public:
    // The scratch folder becomes the current directory so that a bare file name typed in the
    // dialog is found there. The old directory is remembered because the setting belongs to the
    // whole process and would carry over into later tests.
    void SetUp() override {
        UndoTest::SetUp();
        folder = kntest::ScratchFolder("vximport");
        ::GetCurrentDirectory(sizeof cwd, cwd);
        ::SetCurrentDirectory(folder.c_str());
    }
    void TearDown() override {
        ::SetCurrentDirectory(cwd);
        UndoTest::TearDown();
    }

    // Runs the command and picks the file in its dialog; an empty name
    // cancels it. afterPick runs once the file is chosen, the dialog ending.
    void Import(const std::string& name, const std::function<void()>& afterPick = {}) {
        // Registered first, since the command below opens the dialog and waits for it.
        driver.OnModal([&](kn::ModalLoop& loop) {
            if (name.empty()) {
                driver.Click(::GetDlgItem(loop.window, IDCANCEL));
                // Cancelling returns at once, so afterPick does not run in that case.
                return;
            }
            HWND edit = ::GetDlgItem(loop.window, edt1);
            ::SetFocus(edit);
            ::SendMessage(edit, EM_SETSEL, 0, -1);
            driver.Type(name);
            driver.Click(::GetDlgItem(loop.window, IDOK));
            if (afterPick)
                afterPick();
        });
        Command(33008);
    }
    void Write(const std::string& name, const importtest::Emf& emf) {
        importtest::WriteFile(folder + "/" + name, emf.Build());
    }
    // The converted drawing as the import library gives it for this frame.
    std::vector<CRectd> Converted(const std::string& name) {
        // The conversion hands over a list that the caller owns. If it fails the result is empty,
        // and the size check in the test stops there.
        CvxObjs* list = nullptr;
        std::vector<CRectd> rects;
        if (zfnOpenEMF((folder + "/" + name).c_str(), CSize(doc->m_nFrameWidth, doc->m_nFrameHeight), &list,
                       nullptr) != 1 ||
            !list)
            return rects;
        for (int i = 0; i < list->fnGetObjNo(); ++i)
            rects.push_back(list->fnGetObj(i)->fnGetObjRect());
        // Deletes the converted objects and then the list itself; the rectangles were copied out
        // before.
        list->fnDeleteAll();
        delete list;
        return rects;
    }

    std::string folder;
    char cwd[1024] = {0};
};

TEST_F(ImportTest, PlacesTheDrawingOnTheFrameCornerAsOneGroupAndUndoesInOneStep) {
    struct Case {
        int width, height;
        double time;
    };
    // The second size is odd and its time is not zero, which exercises the halving of the frame
    // and the time given to new objects.
    for (const Case& c : {Case{720, 480, 0.0}, Case{721, 481, 0.5}}) {
        SCOPED_TRACE(c.width);
        ResetDocument();
        doc->m_nFrameWidth = c.width;
        doc->m_nFrameHeight = c.height;
        ASSERT_TRUE(doc->fnGoTo(c.time));
        Write("two.emf", TwoRectangles());
        const std::vector<CRectd> converted = Converted("two.emf");
        ASSERT_EQ(converted.size(), 2u);
        // New objects go to the end of the list, so the imported ones have the indexes before and
        // before + 1.
        const int before = doc->m_objs.fnGetObjNo();
        const Bytes s0 = S();
        Import("two.emf");
        EXPECT_EQ(Boxes(), "");
        ASSERT_EQ(doc->m_objs.fnGetObjNo(), before + 2);
        EXPECT_TRUE(doc->IsModified());

        // The drawing's top-left corner on the frame's, every object kept
        // in its place relative to the others; the two form one group, are
        // at the document time and are the selection.
        const CRectd from = converted[0] | converted[1];
        // Document coordinates start at the middle of the frame, which puts its top-left corner at
        // minus half the size. For 720 x 480 that is (-360, -240). For 721 x 481 the shift drops
        // the half and the corner is the same.
        const CPointd shift(-(c.width >> 1) - from.left, -(c.height >> 1) - from.top);
        CvxObjs added;
        for (int i = 0; i < 2; ++i) {
            CvxObj* o = doc->m_objs.fnGetObj(before + i);
            const CRectd r = o->fnGetObjRect();
            EXPECT_DOUBLE_EQ(r.left, converted[i].left + shift.x);
            EXPECT_DOUBLE_EQ(r.top, converted[i].top + shift.y);
            EXPECT_DOUBLE_EQ(r.right, converted[i].right + shift.x);
            EXPECT_DOUBLE_EQ(r.bottom, converted[i].bottom + shift.y);
            EXPECT_DOUBLE_EQ(o->fnGetCurTime(), c.time);
            added.Add(o);
        }
        EXPECT_TRUE(added.fnCanUngroup()) << "one whole group";
        // Empties the helper list without deleting its objects, which still belong to the
        // document.
        added.fnRemoveAll();
        EXPECT_EQ(Selection(), (std::vector<int>{before, before + 1}));

        const Bytes s1 = S();
        EXPECT_EQ(MenuText(33101), "&Undo Import Vector File\tCtrl+Z");
        // Undo has to restore the state before the import in one step, and redo the state after
        // it. The second round shows that the redone step can itself be undone again.
        for (int round = 0; round < 2; ++round) {
            Command(33101);
            ASSERT_TRUE(S() == s0);
            Command(33102);
            ASSERT_TRUE(S() == s1);
        }
    }
}

TEST_F(ImportTest, WhatEndsAnImportEarly) {
    Write("two.emf", TwoRectangles());
    // A metafile without drawing records: it can be read but yields nothing to place.
    Write("empty.emf", importtest::Emf{});
    importtest::WriteFile(folder + "/junk.emf", {1, 2, 3, 4, 5, 6, 7, 8});
    struct Case {
        const char* name;
        std::string file;
        bool abort;
        // "?" requires one new message box whatever its text; other text need only occur somewhere
        // in what was shown.
        std::string box;  // "" none; "?" any
    };
    const Case cases[] = {
        {"cancelled", "", false, ""},
        {"no drawing in the file", "empty.emf", false, "This file contains no vector data."},
        {"a file that cannot be read", "junk.emf", false, "?"},
        {"stopped with Esc", "two.emf", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDocument();
        // Drops messages collected so far, so that the later call returns those of this import.
        Boxes();
        const size_t shown = driver.MessageBoxes().size();
        const Bytes s0 = S();
        // The key is posted, not sent, so it waits in the queue until the import, which starts
        // after the dialog has closed, looks for it.
        Import(c.file, [&] {
            if (c.abort)
                ::PostMessage(frame->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
        });
        // However the import ends, the document's contents, its modified flag and the undo history
        // must be as they were.
        EXPECT_TRUE(S() == s0);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
        if (c.box == "?")
            EXPECT_EQ(driver.MessageBoxes().size(), shown + 1);
        else if (c.box.empty())
            EXPECT_EQ(Boxes(), "");
        else
            EXPECT_NE(Boxes().find(c.box), std::string::npos);
    }
}

TEST_F(ImportTest, WithoutMemoryForTheRecordTheImportStaysAndTheHistoryGoes) {
    Write("two.emf", TwoRectangles());
    Select({5});
    // Puts one ordinary step into the history first, so that there is something to lose.
    Command(33120);
    ASSERT_EQ(doc->m_undoMgr.fnGetUndoCount(), 1);
    const int before = doc->m_objs.fnGetObjNo();
    Boxes();
    // Makes the next allocation of an undo record fail. The counter is static and outlives this
    // test, hence the reset straight after the import.
    CVxUndo::s_nFailNewNext = 1;
    Import("two.emf");
    CVxUndo::s_nFailNewNext = 0;
    EXPECT_NE(Boxes().find("Not enough memory."), std::string::npos);
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), before + 2);
    EXPECT_TRUE(doc->IsModified());
    // The earlier step is gone too: the import stays in the document without a record, and the
    // history is emptied instead of keeping steps from before it.
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
}

} // namespace
