// The frame Properties of a document (size, pasteboard, frame count, rate:
// questions, key remapping, one undo step, the notification) and Restore
// (the saved file read again into the open document's views).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/mfc/CDocTemplate.h"
#include "platform/user/User.h"
#include "vector/objects/tests/ZvxTestSupport.h"
#include "vectorapp/document/ViewUpdateHint.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tests/VxAppFixture.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/VxView.h"

using namespace zvxtest;

namespace {

// Whether a command's update handler leaves it enabled.
class EnableCmdUI : public CCmdUI {
public:
    // An item that no handler touches counts as enabled.
    BOOL enabled = TRUE;
    void Enable(BOOL bOn) override {
        enabled = bOn;
        m_bEnableChanged = TRUE;
    }
    // The base versions would change a menu item or a control, and this object is attached to
    // neither.
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCSTR) override {}
};

// The document has known objects and key times, and two listeners record what a change announces:
// a wrapped frame notification hook and an extra view that hears the update hints.
class FramePropsTest : public VxAppTest {
public:
    void SetUp() override {
        VxAppTest::SetUp();
        ASSERT_TRUE(Start());
        doc = NewDoc();
        ASSERT_NE(doc, nullptr);
        view = VxCurrentView();
        ASSERT_NE(view, nullptr);
        // Key times are fractions of the whole length, and frame f of n lies at f/(n-1). With 30
        // frames the key at 0.37 falls at 0.37 * 29 = 10.73, between two frames, so moving it onto
        // a frame shows.
        doc->m_nFrameCount = 30;
        doc->m_dFrameRate = 30.0;
        // A moving square with a key between frames.
        ASSERT_TRUE(doc->m_objs.fnAddObj(
            MakeObj(Obj({Square(-20, -20, 40)}, Filled(0x336699), 0, Route(-20, 0, 20, 0),
                        {KeySpec{0.0, 0.0}, KeySpec{0.37, 0.5}, KeySpec{1.0, 1.0}}))
                .release(),
            nullptr));
        // A still square near the frame's right edge.
        ASSERT_TRUE(doc->m_objs.fnAddObj(MakeObj(Obj({Square(130, 90, 10)}, Filled(0x00FF00))).release(), nullptr));
        // The earlier hook is kept and called by the new one, so the notification still reaches
        // its usual receiver while the test listens.
        wrapped = VxFrameNotifyHook();
        VxFrameNotifyHook() = [this](CWnd* s, unsigned code, WPARAM w, LPARAM l) -> LRESULT {
            if (code == VXN_FRAMEPROPS)
                frameProps.push_back(w);
            return wrapped ? wrapped(s, code, w, l) : 0;
        };
        // The recorder is a member of the fixture and not a window the document may destroy, so
        // TearDown has to detach it before the document closes.
        doc->AddView(&recorder);
    }
    void TearDown() override {
        // The recorder is asked for its document instead of using doc, because Restore moves the
        // views to a new document and the old one is then gone.
        if (CDocument* d = recorder.GetDocument())
            d->RemoveView(&recorder);
        // The replacement captures this fixture, so it must be gone before the fixture is; the
        // dialog function is static as well and would otherwise answer in the next test.
        VxFrameNotifyHook() = wrapped;
        CMainFrame::s_fnAskFrameProps = nullptr;
        VxAppTest::TearDown();
    }
    // Frame Properties answered with OK and the change; a question it is
    // expected to ask answered with `answer`.
    void Properties(const std::function<void(tagFRAMEPROPBLOCK&)>& change, bool asks = false,
                    int answer = IDYES) {
        // The function takes the dialog's place: it receives the block filled with the document's
        // values, edits it and reports OK. It holds its own copy of change because it stays
        // installed after this method returns.
        CMainFrame::s_fnAskFrameProps = [change](tagFRAMEPROPBLOCK& b) -> INT_PTR {
            change(b);
            return IDOK;
        };
        if (asks)
            driver.OnModal([this, answer](kn::ModalLoop& loop) {
                EXPECT_EQ(loop.kind, kn::ModalKind::MessageBox);
                driver.Click(::GetDlgItem(loop.window, answer));
            });
        Command(ID_VX_FRAME_PROPS);
        // A handler still pending would mean that the expected question was not asked.
        EXPECT_EQ(driver.PendingHandlers(), 0u);
    }
    std::vector<double> KeyTimes() {
        std::vector<double> times;
        // Object 0 is the moving square, which SetUp adds first; the still one has no keys to
        // follow.
        const CzMotionKeySeq* keys = doc->m_objs.fnGetObj(0)->fnGetMotion()->fnGetKeySeq();
        for (int i = 0; i < keys->fnGetKeyNo(); ++i)
            times.push_back(keys->fnGetKey(i)->fnGetTime());
        return times;
    }
    int Records() { return doc->fnGetUndoMgr()->fnGetUndoCount(); }
    BOOL RestoreEnabled() {
        // A fresh object starts enabled, so FALSE comes from the update handler alone.
        EnableCmdUI ui;
        ui.m_nID = ID_VX_RESTORE;
        ui.DoUpdate(frame, FALSE);
        return ui.enabled;
    }

    CVxDoc* doc = nullptr;
    CVxView* view = nullptr;
    HintRecorder recorder;
    VxFrameNotifier wrapped;
    std::vector<WPARAM> frameProps;
};

TEST_F(FramePropsTest, ChangesAskWhatTheyMustAndTellWhatChanged) {
    const std::vector<double> original{0.0, 0.37, 1.0};
    struct Case {
        const char* name;
        std::function<void(tagFRAMEPROPBLOCK&)> change;
        int answer;
        // Text given here also makes the case install an answer; with null the case demands that
        // no box appears.
        const char* asked; // the question's text, or null
        bool applied;
        // The low word is 1 when size or pasteboard changed and the high word is 1 when frame
        // count or rate did, so 400 wide alone gives 0x00001 and a new height with 45 frames gives
        // 0x10001.
        WPARAM wParam;
        // A new frame count moves keys; a new rate changes how long a frame lasts but not where it
        // lies as a fraction.
        bool remapped;
    } cases[] = {
        {"more frames ask nothing", [](tagFRAMEPROPBLOCK& b) { b.nFrameCount = 60; }, IDYES, nullptr, true,
         0x10000, true},
        {"fewer frames answered No change nothing", [](tagFRAMEPROPBLOCK& b) { b.nFrameCount = 10; }, IDNO,
         "Reducing the number of frames may result in deleting key frames for existing objects.\nDo you wish to "
         "continue?",
         false, 0, false},
        {"fewer frames answered Yes", [](tagFRAMEPROPBLOCK& b) { b.nFrameCount = 10; }, IDYES,
         "Reducing the number of frames may result in deleting key frames for existing objects.\nDo you wish to "
         "continue?",
         true, 0x10000, true},
        {"the rate alone remaps no keys", [](tagFRAMEPROPBLOCK& b) { b.dFrameRate = 25.0; }, IDYES, nullptr, true,
         0x10000, false},
        {"the size alone", [](tagFRAMEPROPBLOCK& b) { b.nWidth = 400; }, IDYES, nullptr, true, 0x00001, false},
        {"the pasteboard alone", [](tagFRAMEPROPBLOCK& b) { b.dPasteboard += 0.25; }, IDYES, nullptr, true, 0x00001,
         false},
        {"size and count", [](tagFRAMEPROPBLOCK& b) {
             b.nHeight = 300;
             b.nFrameCount = 45;
         },
         IDYES, nullptr, true, 0x10001, true},
        {"an object outside answered No", [](tagFRAMEPROPBLOCK& b) {
             b.nWidth = 200;
             b.nHeight = 150;
             b.dPasteboard = 1.0;
         },
         IDNO, "Some selected objects are outside the document boundary.\nDo you want to complete this action?",
         false, 0, false},
        {"nothing changed", [](tagFRAMEPROPBLOCK&) {}, IDYES, nullptr, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tagFRAMEPROPBLOCK before{doc->m_nFrameWidth, doc->m_nFrameHeight, doc->m_dPasteboard,
                                       doc->m_nFrameCount, doc->m_dFrameRate};
        // Boxes add up over the cases, so each case is measured against the count at its start.
        // The recorded notifications, the hints and the modified flag are cleared for the same
        // reason.
        const size_t boxes = driver.MessageBoxes().size();
        const int records = Records();
        frameProps.clear();
        recorder.hints.clear();
        doc->SetModifiedFlag(FALSE);
        Properties(c.change, c.asked != nullptr, c.answer);

        if (c.asked) {
            ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(driver.MessageBoxes().back().text, c.asked);
        } else {
            EXPECT_EQ(driver.MessageBoxes().size(), boxes);
        }
        tagFRAMEPROPBLOCK expected = before;
        // The case's own change is applied to a copy of the old values. This lets relative changes
        // work: a pasteboard raised by 0.25 is expected at the old value plus 0.25.
        if (c.applied)
            c.change(expected);
        EXPECT_EQ(doc->m_nFrameWidth, expected.nWidth);
        EXPECT_EQ(doc->m_nFrameHeight, expected.nHeight);
        EXPECT_DOUBLE_EQ(doc->m_dPasteboard, expected.dPasteboard);
        EXPECT_EQ(doc->m_nFrameCount, expected.nFrameCount);
        EXPECT_DOUBLE_EQ(doc->m_dFrameRate, expected.dFrameRate);
        // However many fields changed, an applied dialog makes one undo record, and a refused or
        // empty one makes none.
        EXPECT_EQ(Records(), records + (c.applied ? 1 : 0));
        EXPECT_EQ(doc->IsModified(), c.applied ? TRUE : FALSE);
        if (c.applied) {
            // One notification covers the whole change; size and count together do not send two.
            EXPECT_EQ(frameProps, (std::vector<WPARAM>{c.wParam}));
            // The size hint depends on the low word alone, so a change of count or rate redraws
            // the views without telling them of a new size.
            EXPECT_EQ(recorder.Heard(VUH_SIZE_CHANGED), (c.wParam & 0xFFFF) != 0);
            EXPECT_TRUE(recorder.Heard(VUH_REDRAW));
        } else {
            EXPECT_TRUE(frameProps.empty());
        }
        const std::vector<double> times = KeyTimes();
        if (c.remapped) {
            // Every key on a frame of the new count.
            const int n = doc->m_nFrameCount;
            // With 60 frames a key at 22/59 gives 22 and passes, while one left at 0.37 gives
            // 21.83 and fails. The tolerance covers the rounding of the division.
            for (double t : times)
                EXPECT_NEAR(t * (n - 1), std::round(t * (n - 1)), 1e-9) << t;
        } else {
            // Compared exactly, since times that were not remapped must not have been recomputed
            // either.
            EXPECT_EQ(times, original);
        }
        // Back to the fixture's state for the next case.
        doc->fnGetUndoMgr()->fnClearUndo();
        doc->m_nFrameCount = 30;
        doc->m_dFrameRate = 30.0;
        doc->fnSetFrameFormat(320, 240, before.dPasteboard);
        CzMotionKeySeq* keys = doc->m_objs.fnGetObj(0)->fnGetMotion()->fnGetKeySeq();
        // Remapping may have moved keys, so the sequence is emptied from the front and rebuilt
        // from the original times rather than corrected key by key.
        while (keys->fnGetKeyNo() > 0)
            keys->fnDeleteKey(0);
        for (double t : original)
            ASSERT_TRUE(keys->fnAddKey(new CzKeyParam(t, t)));
    }
}

TEST_F(FramePropsTest, AltEnterOpensTheDialogOnTheDocumentsValues) {
    // With no function installed the command opens the real dialog, which the modal handler then
    // reads and fills in.
    CMainFrame::s_fnAskFrameProps = nullptr;
    std::string shown;
    driver.OnModal([&](kn::ModalLoop& loop) {
        ASSERT_EQ(loop.kind, kn::ModalKind::Dialog);
        char text[32] = "";
        ::GetDlgItemTextA(loop.window, IDC_WIDTH, text, sizeof text);
        // The text is copied out of the handler because the control is gone once the dialog
        // closes.
        shown = text;
        ::SetDlgItemTextA(loop.window, IDC_WIDTH, "400");
        driver.Click(::GetDlgItem(loop.window, IDOK));
    });
    // The key press goes to the window with the focus, so the shortcut is tried from the view,
    // where a user would press it.
    view->SetFocus();
    driver.PressKey(VK_RETURN, kn::TestDriver::Alt);
    EXPECT_EQ(driver.PendingHandlers(), 0u);
    EXPECT_EQ(shown, "320");
    EXPECT_EQ(doc->m_nFrameWidth, 400);
    EXPECT_EQ(Records(), 1);
}

TEST_F(FramePropsTest, TheRateAloneKeepsTheKeysBetweenFrames) {
    // At 24 frames a second the 30 frames last 1.25 s instead of 1 s, yet the keys keep their
    // fractions, also the one that lies on no frame.
    Properties([](tagFRAMEPROPBLOCK& b) { b.dFrameRate = 24.0; });
    EXPECT_EQ(KeyTimes(), (std::vector<double>{0.0, 0.37, 1.0}));
}

TEST_F(FramePropsTest, OneRecordUndoesSizeCountRateAndKeys) {
    const std::vector<double> keys = KeyTimes();
    const double board = doc->m_dPasteboard;
    // The five values change at once, so a record that left out any of them would show in the
    // checks after Undo.
    Properties([](tagFRAMEPROPBLOCK& b) {
        b.nWidth = 400;
        b.nHeight = 300;
        b.dPasteboard = 1.25;
        b.nFrameCount = 12;
        b.dFrameRate = 12.5;
    });
    ASSERT_EQ(Records(), 1);
    char name[64] = "";
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnGetUndoString(name, sizeof name));
    EXPECT_STREQ(name, "Set Frame Properties");
    const std::vector<double> remapped = KeyTimes();
    // Without a real move of the keys the comparison after Undo would prove nothing.
    EXPECT_NE(remapped, keys);

    view->SendMessage(WM_COMMAND, MAKEWPARAM(33101, 0), 0); // Undo
    driver.PumpUntilIdle();
    EXPECT_EQ(doc->m_nFrameWidth, 320);
    EXPECT_EQ(doc->m_nFrameHeight, 240);
    EXPECT_DOUBLE_EQ(doc->m_dPasteboard, board);
    EXPECT_EQ(doc->m_nFrameCount, 30);
    EXPECT_DOUBLE_EQ(doc->m_dFrameRate, 30.0);
    // The old times must be stored in the record: 0.37 lies at 4.07 on the scale of 12 frames, and
    // once the key is on a frame that fraction cannot be worked out again.
    EXPECT_EQ(KeyTimes(), keys);

    view->SendMessage(WM_COMMAND, MAKEWPARAM(33102, 0), 0); // Redo
    driver.PumpUntilIdle();
    EXPECT_EQ(doc->m_nFrameWidth, 400);
    EXPECT_EQ(doc->m_nFrameCount, 12);
    EXPECT_DOUBLE_EQ(doc->m_dFrameRate, 12.5);
    // Redo has to give the same doubles as the first run, not merely times on the same frames.
    EXPECT_EQ(KeyTimes(), remapped);
}

TEST_F(FramePropsTest, ARecordThatCannotBeMadeShowsTheErrorAndChangesNothing) {
    // The next undo record fails to be created as if memory had run out. The counter is static and
    // is set back right after the command, so later tests are not affected.
    CVxUndo::s_nFailNewNext = 1;
    Properties([](tagFRAMEPROPBLOCK& b) { b.nFrameCount = 40; });
    CVxUndo::s_nFailNewNext = 0;
    ASSERT_FALSE(driver.MessageBoxes().empty());
    EXPECT_NE(driver.MessageBoxes().back().text.find("Not enough memory."), std::string::npos);
    // The old count shows that the failure is met before the document is touched; a change without
    // its record could not be undone.
    EXPECT_EQ(doc->m_nFrameCount, 30);
    EXPECT_EQ(Records(), 0);
}

// The file on disk holds two objects and the open document three, so the object count tells which
// of the two states a view shows.
class RestoreTest : public FramePropsTest {
public:
    void SetUp() override {
        FramePropsTest::SetUp();
        path = kntest::ScratchFolder("restore") + "/saved.zvx";
        // Saved before the third object is added; the other order would make the file equal to the
        // open document.
        ASSERT_TRUE(doc->fnSaveTo(path.c_str()));
        // FALSE keeps the scratch path out of the list of recent files.
        doc->SetPathName(path.c_str(), FALSE);
        // An unsaved change: a second object.
        ASSERT_TRUE(doc->m_objs.fnAddObj(MakeObj(Obj({Square(0, 0, 10)}, Filled(0x00FF00))).release(), nullptr));
        doc->SetModifiedFlag(TRUE);
    }
    // Restore with its question answered (`during` runs while it is shown).
    void Restore(int answer = IDYES, const std::function<void()>& during = nullptr) {
        driver.OnModal([this, answer, during](kn::ModalLoop& loop) {
            EXPECT_EQ(loop.kind, kn::ModalKind::MessageBox);
            // An empty std::function throws when called, and most tests pass none.
            if (during)
                during();
            driver.Click(::GetDlgItem(loop.window, answer));
        });
        Command(ID_VX_RESTORE);
        EXPECT_EQ(driver.PendingHandlers(), 0u);
    }
    std::string path;
};

TEST_F(RestoreTest, TheSavedFileTakesThePlaceOfTheOpenDocumentInItsViews) {
    EXPECT_TRUE(RestoreEnabled());
    doc->m_undoMgr.fnSetUndoLevel(10);
    Restore();
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "This command cannot be undone. Are you sure you want to continue?");
    // The document is taken from the view, because doc points to the one that closed itself during
    // the command.
    auto* fresh = static_cast<CVxDoc*>(view->GetDocument());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(recorder.GetDocument(), fresh) << "every view moved";
    // The third object was not saved and is gone.
    EXPECT_EQ(fresh->m_objs.fnGetObjNo(), 2) << "the saved state";
    EXPECT_FALSE(fresh->IsModified());
    EXPECT_EQ(std::string(fresh->GetPathName()), path);
    // Restore announces both halves of the value even when nothing in the geometry differs,
    // whereas the size hint to the views is sent only for a real difference.
    EXPECT_EQ(frameProps, (std::vector<WPARAM>{0x10001}));
    EXPECT_FALSE(recorder.Heard(VUH_SIZE_CHANGED)) << "the same geometry";
    EXPECT_TRUE(recorder.Heard(VUH_REDRAW));
    int docs = 0;
    for (POSITION pos = app->m_pTemplate->GetFirstDocPosition(); pos; ++docs)
        app->m_pTemplate->GetNextDoc(pos);
    EXPECT_EQ(docs, 1) << "the old document closed itself";
    EXPECT_FALSE(RestoreEnabled()) << "nothing changed since";
}

TEST_F(RestoreTest, AnotherGeometryUpdatesTheViewsWithTheSizeHint) {
    // The unsaved change is now also one of size, against 320 by 240 in the file.
    doc->fnSetFrameFormat(200, 100, doc->m_dPasteboard);
    // Hints from setting the format are dropped, so a size hint heard later comes from Restore.
    recorder.hints.clear();
    Restore();
    auto* fresh = static_cast<CVxDoc*>(view->GetDocument());
    EXPECT_EQ(fresh->m_nFrameWidth, 320);
    EXPECT_TRUE(recorder.Heard(VUH_SIZE_CHANGED));
}

TEST_F(RestoreTest, NoOrAFileGoneLeavesTheDocumentAsItWas) {
    Restore(IDNO);
    EXPECT_EQ(view->GetDocument(), doc);
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), 3);

    // Gone after the menu was opened (the update handler said yes).
    EXPECT_TRUE(RestoreEnabled());
    // The file vanishes while the question is shown, after the update handler has found it. The
    // command must therefore cope with a failed read and not rely on the earlier check.
    Restore(IDYES, [&] { std::filesystem::remove(path); });
    EXPECT_EQ(view->GetDocument(), doc);
    EXPECT_EQ(driver.MessageBoxes().back().text, "Cannot restore this Vectoria project.");
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), 3);
    EXPECT_TRUE(doc->IsModified());
    // The document is still changed here, so the missing file is what disables the command.
    EXPECT_FALSE(RestoreEnabled()) << "no file to restore from";
}

TEST_F(RestoreTest, AFileThatCannotBeReadKeepsTheDocumentAndItsFlag) {
    // The file exists, so the command is offered and the failure comes from reading its contents.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "ZLVX but not a document";
    Restore();
    EXPECT_EQ(view->GetDocument(), doc);
    EXPECT_EQ(driver.MessageBoxes().back().text, "Cannot restore this Vectoria project.");
    // A failed load must not clear the flag, or closing would drop the unsaved object without a
    // question.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), 3);
}

TEST_F(RestoreTest, AMissingBackgroundAsksAndYesOpensTheBackgroundCommand) {
    // Saved with an image background whose file is then gone.
    const std::string image = kntest::ScratchFolder("restore-bg") + "/gone.bmp";
    // The kind is an image only while the file is written; the open document goes back to a
    // colour, so the missing image is met when the file is read again.
    doc->m_background.m_nKind = CVxBackground::KIND_IMAGE;
    doc->m_background.m_strImagePath = image.c_str();
    ASSERT_TRUE(doc->fnSaveTo(path.c_str()));
    doc->m_background.m_nKind = CVxBackground::KIND_COLOR;
    doc->SetModifiedFlag(TRUE);
    bool backgroundAsked = false;
    auto yes = [this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDYES)); };
    // The handlers answer in the order in which the boxes come: the warning, the question about
    // the image, then the dialog.
    driver.OnModal(yes); // cannot be undone
    driver.OnModal(yes); // find the file yourself
    driver.OnModal([&](kn::ModalLoop& loop) {
        backgroundAsked = loop.kind == kn::ModalKind::Dialog; // the Background dialog
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    Command(ID_VX_RESTORE);
    // Messages are pumped before the handlers are counted, so a dialog opened by a posted command
    // is answered too.
    driver.PumpUntilIdle();
    EXPECT_EQ(driver.PendingHandlers(), 0u);
    ASSERT_GE(driver.MessageBoxes().size(), 2u);
    EXPECT_EQ(driver.MessageBoxes()[1].text, "Cannot find the specified file [" + image +
                                                 "] for the reference background.\nDo you want to try to find "
                                                 "this file yourself?");
    auto* fresh = static_cast<CVxDoc*>(view->GetDocument());
    // With its image missing, the restored document falls back to a colour background.
    EXPECT_EQ(fresh->m_background.m_nKind, CVxBackground::KIND_COLOR);
    EXPECT_TRUE(backgroundAsked);
}

} // namespace
