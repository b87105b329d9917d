// The text viewer headless: the log at its end, menus by mode, colour
// schemes, word wrap kept between windows, the information text in its two
// forms, the clipboard commands and saving over an existing file.

#include <filesystem>

#include "converter/app/dialogs/wNotepad.h"
#include "converter/app/files/Informer.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/formats/UniFile.h"
#include "converter/engine/ui/tests/UiTestSupport.h"
#include "tests/TestSupport.h"

using namespace framemill;

namespace {

// Opens the text window through its public calls and works it by menu commands, checking the text,
// the look and the files that result. DlgNotepad returns with the window still open, so those
// tests reach it through NotepadForm and close it themselves; DlgNotepadInfo blocks, so its checks
// run in a callback registered beforehand. A closed window is gone only after the message queue
// has been pumped, which is why Close is followed by PumpUntilIdle. Word wrap survives from one
// window to the next, so a test that changes it must change it back.
class NotepadTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AppHooksReset();
        dir_ = kntest::RootFolder() + "/texts/";
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // A test may end with its window still open, because the window is not modal; it is closed
        // here before the hooks and the base class are taken down.
        if (TfrmNotepad* f = NotepadForm())
            f->Close();
        driver.PumpUntilIdle();
        AppHooksReset();
        UiTest::TearDown();
    }
    std::string dir_;
};

TEST(NotepadSizes, TwoThirdsOfTheScreenWithinLimits) {
    struct Case {
        int w, h, wantW, wantH;
    } cases[] = {{1024, 768, 682, 512}, {640, 480, 560, 400}, {1920, 1200, 800, 600}, {1200, 600, 800, 400}};
    for (const Case& c : cases) {
        // Two thirds of each side, fractions dropped, then held between 560 x 400 and 800 x 600.
        // 1024 x 768 gives 682 x 512; 640 x 480 would give 426 x 320 and is raised to the minimum;
        // 1920 x 1200 would give 1280 x 800 and is cut to the maximum.
        const SIZE s = NotepadSize(c.w, c.h);
        EXPECT_EQ(s.cx, c.wantW) << c.w;
        EXPECT_EQ(s.cy, c.wantH) << c.h;
    }
}

TEST_F(NotepadTest, TheLogOpensAtItsEndReadOnlyAndNotModal) {
    const std::string log = "first line\r\nsecond line\r\nlast line\r\n";
    DlgNotepad("Execution Log", log, false, 1);
    TfrmNotepad* f = NotepadForm();
    ASSERT_NE(f, nullptr);
    // Not modal: the call has returned with the window on the screen.
    EXPECT_TRUE(IsWindowVisible(f->Handle()));
    EXPECT_EQ(f->Caption(), "Execution Log");
    // The cursor goes one position before the text's length, which brings the newest lines of a
    // long log into view.
    EXPECT_EQ(f->txtInfo->SelStart(), static_cast<int>(f->txtInfo->Text().size()) - 1);
    EXPECT_TRUE(f->txtInfo->ReadOnly());
    // Commands that would change the text are off in a read-only window, while Copy stays on. The
    // information menu belongs to the other kind of window and is hidden.
    EXPECT_FALSE(f->mnuNew->Enabled());
    EXPECT_FALSE(f->mnuCut->Enabled());
    EXPECT_FALSE(f->mnuPaste->Enabled());
    EXPECT_TRUE(f->mnuCopy->Enabled());
    EXPECT_FALSE(f->mnuInfo->Visible());
    const SIZE size = NotepadSize(Screen->Width(), Screen->Height());
    EXPECT_EQ(f->Width(), size.cx);
    EXPECT_EQ(f->Height(), size.cy);
    Snapshot(f, "notepad-log");
    f->Close();
    // NotepadForm gives null only once the queued messages of the close have been handled.
    driver.PumpUntilIdle();
    EXPECT_EQ(NotepadForm(), nullptr);

    // An empty log: the cursor at 0, not before the text.
    DlgNotepad("Execution Log", "", false, 1);
    EXPECT_EQ(NotepadForm()->txtInfo->SelStart(), 0);
}

TEST_F(NotepadTest, ColourSchemes) {
    struct Case {
        LONG scheme;
        TColor background, text;
        // Scheme 0 follows the system's window colours in normal weight; the three with fixed
        // colours are bold. Font name and size are the same in each.
        bool bold;
    } cases[] = {
        {0, clWindow, clWindowText, false},
        {1, clBlack, static_cast<TColor>(RGB(0, 200, 0)), true},
        {2, static_cast<TColor>(RGB(0, 64, 128)), clWhite, true},
        {3, clSilver, clBlack, true},
    };
    for (const Case& c : cases) {
        DlgNotepad("Text", "abc", true, c.scheme);
        TfrmNotepad* f = NotepadForm();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->txtInfo->Color(), c.background) << c.scheme;
        EXPECT_EQ(f->txtInfo->Font()->Color(), c.text) << c.scheme;
        EXPECT_EQ(f->txtInfo->Font()->Style().Contains(fsBold), c.bold) << c.scheme;
        EXPECT_EQ(f->txtInfo->Font()->Name(), "Arial");
        EXPECT_EQ(f->txtInfo->Font()->Size(), 10);
        // Closed inside the loop, so the next NotepadForm call finds the window made for the next
        // scheme.
        f->Close();
        driver.PumpUntilIdle();
    }
}

TEST_F(NotepadTest, WordWrapCarriesToTheNextWindow) {
    DlgNotepad("One", "text", true, 0);
    TfrmNotepad* f = NotepadForm();
    EXPECT_FALSE(f->mnuWordWrap->Checked());
    EXPECT_EQ(f->txtInfo->ScrollBars(), ssBoth);
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuWordWrap"));
    EXPECT_TRUE(f->txtInfo->WordWrap());
    // Wrapped lines do not run past the right edge, so only the vertical bar remains.
    EXPECT_EQ(f->txtInfo->ScrollBars(), ssVertical);
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuClose"));
    driver.PumpUntilIdle();
    EXPECT_EQ(NotepadForm(), nullptr);
    DlgNotepad("Two", "text", true, 0);
    f = NotepadForm();
    ASSERT_NE(f, nullptr);
    // The menu mark and the edit control are checked separately, since the new window has to take
    // over both.
    EXPECT_TRUE(f->mnuWordWrap->Checked());
    EXPECT_TRUE(f->txtInfo->WordWrap());
    // Leave it as the other tests expect it.
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuWordWrap"));
}

TEST_F(NotepadTest, ClipboardCutCopyAndPaste) {
    DlgNotepad("Edit", "hello world", true, 0);
    TfrmNotepad* f = NotepadForm();
    EXPECT_TRUE(f->mnuNew->Enabled());
    EXPECT_TRUE(f->mnuCut->Enabled());
    f->txtInfo->SetSelStart(0);
    f->txtInfo->SetSelLength(5);
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuCut"));
    EXPECT_EQ(f->txtInfo->Text(), " world");
    // Taken from the text as it is after the cut, 6 characters, so the paste lands behind " world"
    // and not at the old length of 11.
    f->txtInfo->SetSelStart(static_cast<int>(f->txtInfo->Text().size()));
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuPaste"));
    EXPECT_EQ(f->txtInfo->Text(), " worldhello");
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuSelectAll"));
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuCopy"));
    // New empties the text but leaves the clipboard alone, and the paste below brings the copied
    // text back.
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuNew"));
    EXPECT_EQ(f->txtInfo->Text(), "");
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuPaste"));
    EXPECT_EQ(f->txtInfo->Text(), " worldhello");
}

TEST_F(NotepadTest, TheInformationWindowIsModalAndRefillsDelimited) {
    const std::string movie = dir_ + "clip.hav";
    apptest::WriteMovie(movie, 3, 32, 24, 25);
    QUniInfo info{};
    ASSERT_TRUE(UniInfo(movie, info, false, false));
    // The window takes its text from this list, again when the form of the text is switched, so
    // the list must stay filled until the window has closed. InfoListDone therefore follows the
    // modal call.
    InfoListInit();
    InfoListAdd(&info);
    std::string standard, delimited;
    InfoListGetStr(false, standard);
    InfoListGetStr(true, delimited);
    // If the two forms were equal, the switch in the window could not be seen by comparing texts.
    ASSERT_NE(standard, delimited);
    std::string shownFirst, shownAfter;
    bool infoVisible = false, standardChecked = false, ran = false;
    driver.OnModal([&](kn::ModalLoop&) {
        ran = true;
        TfrmNotepad* f = NotepadForm();
        ASSERT_NE(f, nullptr);
        infoVisible = f->mnuInfo->Visible();
        // The window was opened with the delimited argument false, so the standard form should be
        // the marked one at first.
        standardChecked = f->mnuStandard->Checked();
        shownFirst = f->txtInfo->Text();
        EXPECT_TRUE(vcl.ChooseMenuItem(f, "mnuDelimited"));
        shownAfter = f->txtInfo->Text();
        Snapshot(f, "notepad-info");
        // Closing ends the modal loop; without it DlgNotepadInfo would not return.
        EXPECT_TRUE(vcl.ChooseMenuItem(f, "mnuClose"));
    });
    DlgNotepadInfo("File Information", false, 2);
    InfoListDone();
    EXPECT_TRUE(ran); // the window ran its own modal loop
    EXPECT_TRUE(infoVisible);
    EXPECT_TRUE(standardChecked);
    EXPECT_EQ(shownFirst, standard);
    EXPECT_EQ(shownAfter, delimited);
    EXPECT_EQ(NotepadForm(), nullptr);
}

TEST_F(NotepadTest, SavingOverAnExistingFile) {
    const std::string file = dir_ + "notes.txt";
    struct Case {
        const char* what;
        int answer; // the question's button
        bool failWrite;
        const char* want;
    } cases[] = {
        {"yes replaces", IDYES, false, "new"},
        {"no appends", IDNO, false, "oldnew"},
        {"cancel writes nothing", IDCANCEL, false, "old"},
        {"a failed replace keeps the old file", IDYES, true, "old"},
    };
    // Stands in for the file dialog and answers with the fixed path, so the save goes straight to
    // the question about the existing file. It holds the local path by reference and must not be
    // called after the test body ends.
    AppHooks().FileSaveDlg = [&](const std::string& title, std::string&, const std::string& proposed,
                                 const std::string& filter, LONG&) {
        EXPECT_EQ(title, "Save Text");
        EXPECT_EQ(proposed, "untitled");
        EXPECT_EQ(filter, "Text files (*.txt)|*.txt");
        return file;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same three letters, so "oldnew" can only come from an append
        // and "old" only from a file left alone.
        apptest::WriteBytes(file, "old");
        std::error_code ec;
        if (c.failWrite)
            std::filesystem::create_directories(file + "~saving");
        DlgNotepad("Edit", "new", true, 0);
        TfrmNotepad* f = NotepadForm();
        // The list of boxes grows through the whole test, so each case counts from its own start.
        const size_t before = driver.MessageBoxes().size();
        driver.OnModal([&](kn::ModalLoop& loop) {
            EXPECT_EQ(loop.text, "File already exists. Do you want to overwrite it? \r\n"
                                 "Press YES to overwrite, NO to append or CANCEL to abort saving.");
            // A command message carrying the button's identifier answers the box as a click on
            // that button would.
            PostMessageA(loop.window, WM_COMMAND, c.answer, 0);
            driver.PumpUntilIdle();
        });
        ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuSaveAs"));
        EXPECT_EQ(apptest::ReadBytes(file), c.want);
        if (c.failWrite) {
            // Two boxes are expected here, the overwrite question and then the error; the other
            // cases show the question alone.
            ASSERT_EQ(driver.MessageBoxes().size(), before + 2);
            EXPECT_NE(driver.MessageBoxes().back().text.find("could not be written"), std::string::npos);
            // The blocking folder is removed again; the error code version does not throw if that
            // fails.
            std::filesystem::remove_all(file + "~saving", ec);
        } else {
            EXPECT_EQ(driver.MessageBoxes().size(), before + 1);
            // A save that was completed or cancelled leaves no temporary file beside the text.
            EXPECT_FALSE(std::filesystem::exists(file + "~saving"));
        }
        f->Close();
        driver.PumpUntilIdle();
    }
}

} // namespace
