// The common dialogs as components, the application's message boxes, help
// requests, hints and the screen's cursor.

#include <filesystem>
#include <fstream>

#include "platform/user/CommonDialogs.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Icons.h"
#include "platform/user/Input.h"
#include "platform/user/Window.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/Edit.h"
#include "platform/vcl/tests/VclTest.h"
#include "tests/TestSupport.h"

namespace {

class DialogsTest : public VclTest {
protected:
    void SetUp() override {
        folder = kntest::ScratchFolder("files");
        // Each stream is a temporary, so its file is written and closed before the next one is
        // made.
        for (const char* name : {"a.txt", "b.txt", "c.avi"})
            std::ofstream(folder + "/" + name) << name;
        main = Make<TfrmSample>();
        main->Show();
        driver.PumpUntilIdle();
    }
    // Answers a file dialog the way a user would. Selecting from 0 to -1 marks the whole text, so
    // the typed name replaces whatever the field held; without it the name would be added to the
    // old text.
    void Enter(HWND dlg, const std::string& name) {
        HWND edit = GetDlgItem(dlg, edt1);
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        driver.Type(name);
        driver.Click(GetDlgItem(dlg, IDOK));
    }
    std::string folder;
    TfrmSample* main = nullptr;
};

TEST_F(DialogsTest, MultipleChoiceGivesFilesInThePlatformsOrderAndTheFilterIndex) {
    auto* open = new TOpenDialog(main);
    open->SetTitle("Pick files");
    open->SetInitialDir(folder);
    open->SetFilter("Text files|*.txt|All files|*.*");
    // Filters count from 1, so this is "Text files". The Down key in the handler moves on to "All
    // files", which is why 2 is expected afterwards.
    open->SetFilterIndex(1);
    open->SetOptions({ofAllowMultiSelect, ofFileMustExist, ofHideReadOnly});
    // Filled in by the handler while the dialog is up and compared once Execute has returned.
    HWND owner = nullptr;
    driver.OnModal([&](kn::ModalLoop& loop) {
        owner = loop.owner;
        char title[64] = {};
        GetWindowTextA(loop.window, title, sizeof title);
        EXPECT_STREQ(title, "Pick files");
        SetFocus(GetDlgItem(loop.window, cmb1));
        driver.PressKey(VK_DOWN);
        // Several names go into one field, each in its own quotes. They are typed against the
        // alphabet so that a sorted result would fail the checks.
        Enter(loop.window, "\"c.avi\" \"a.txt\"");
    });
    ASSERT_TRUE(open->Execute());
    EXPECT_EQ(owner, main->Handle());
    // An ASSERT, since the two Get calls that follow need both entries to be there.
    ASSERT_EQ(open->Files()->Count(), 2);
    EXPECT_EQ(open->Files()->Get(0), folder + "/c.avi");
    EXPECT_EQ(open->Files()->Get(1), folder + "/a.txt");
    // With several files chosen, FileName is the first entry of Files.
    EXPECT_EQ(open->FileName(), folder + "/c.avi");
    EXPECT_EQ(open->FilterIndex(), 2);

    // One name is the whole path, in Files too.
    open->SetOptions({ofHideReadOnly});
    driver.OnModal([&](kn::ModalLoop& loop) { Enter(loop.window, "b.txt"); });
    ASSERT_TRUE(open->Execute());
    EXPECT_EQ(open->FileName(), folder + "/b.txt");
    ASSERT_EQ(open->Files()->Count(), 1);
    EXPECT_EQ(open->Files()->Get(0), folder + "/b.txt");
}

TEST_F(DialogsTest, FileMustExistRefusesAMissingNameAndCancelChangesNothing) {
    auto* open = new TOpenDialog(main);
    open->SetInitialDir(folder);
    // A marker that has to survive both the refused name and the cancelling.
    open->SetFileName("before");
    open->SetOptions({ofFileMustExist, ofPathMustExist});
    bool stillOpen = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        Enter(loop.window, "missing.txt");
        // Read between the refusal and the Cancel click, the only moment that shows the dialog
        // survived a bad name. The click is then needed to end the loop, or Execute would not
        // return.
        stillOpen = IsWindowVisible(loop.window) != FALSE;
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_FALSE(open->Execute());
    EXPECT_TRUE(stillOpen);
    // The refusal's own box. The count is still 1 after the save dialog below, which proves that
    // saving over a.txt brought up no second one.
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_NE(driver.MessageBoxes()[0].text.find("File not found"), std::string::npos);
    EXPECT_EQ(open->FileName(), "before");

    // A save dialog asks nothing about an existing file unless told to.
    auto* save = new TSaveDialog(main);
    save->SetInitialDir(folder);
    driver.OnModal([&](kn::ModalLoop& loop) { Enter(loop.window, "a.txt"); });
    ASSERT_TRUE(save->Execute());
    EXPECT_EQ(save->FileName(), folder + "/a.txt");
    EXPECT_EQ(driver.MessageBoxes().size(), 1u);
}

TEST_F(DialogsTest, CustomColoursGoInAndComeOut) {
    auto* colours = new TColorDialog(main);
    colours->SetColor(RGB(10, 20, 30));
    colours->SetOptions({cdFullOpen});
    // The letter in the name chooses the cell, A for the first to P for the sixteenth, and the
    // value is a COLORREF in hex with blue in the highest byte. The four lines cover a good value,
    // one that is not hex, a name in small letters and a value with a digit too many.
    colours->CustomColors()->Add("ColorA=0000FF");
    colours->CustomColors()->Add("ColorB=not hex");
    colours->CustomColors()->Add("colorc=123456");
    colours->CustomColors()->Add("ColorD=1234567");
    COLORREF shown[16] = {};
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        HWND cells = GetDlgItem(dlg, COLOR_CUSTOM1);
        RECT rc;
        GetClientRect(cells, &rc);
        // The picture has to be taken before the Add button is clicked below, as that puts the new
        // colour in the first cell.
        kn::Surface shot = driver.Snapshot(cells);
        for (int i = 0; i < 16; ++i) {
            // The middle of cell i in a grid of 8 columns and 2 rows. With an area 160 wide and 40
            // high, cell 9 is column 1 of row 1: x = 20 + 10 = 30 and y = 20 + 10 = 30.
            int x = (i % 8) * rc.right / 8 + rc.right / 16, y = (i / 8) * rc.bottom / 2 + rc.bottom / 4;
            uint32_t px = shot.Row(y)[x];
            // A surface pixel has red in bits 16 to 23 while a COLORREF has it in the lowest byte,
            // so the channels are taken apart and put together again.
            shown[i] = RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
        }
        HWND red = GetDlgItem(dlg, COLOR_RED);
        SetFocus(red);
        SendMessageA(red, EM_SETSEL, 0, -1);
        // Only red is typed. Green 20 and blue 30 stay from SetColor, which gives RGB(200, 20,
        // 30), or 1E14C8 as a COLORREF in hex.
        driver.Type("200");
        driver.Click(GetDlgItem(dlg, COLOR_ADD));
        driver.Click(GetDlgItem(dlg, IDOK));
    });
    ASSERT_TRUE(colours->Execute());
    EXPECT_EQ(shown[0], RGB(255, 0, 0)) << "0000FF is red as a COLORREF";
    EXPECT_EQ(shown[1], RGB(255, 255, 255)) << "a bad line is white";
    EXPECT_EQ(shown[2], static_cast<COLORREF>(0x123456));
    EXPECT_EQ(shown[3], RGB(255, 255, 255)) << "seven digits are bad";
    EXPECT_EQ(shown[15], RGB(255, 255, 255)) << "a missing line is white";
    EXPECT_EQ(colours->Color(), static_cast<int>(RGB(200, 20, 30)));
    // The list comes back with a line for each of the 16 cells, although four went in. Names are
    // put in their standard spelling, so "colorc" returns as "ColorC", and cells without a usable
    // line return as FFFFFF.
    ASSERT_EQ(colours->CustomColors()->Count(), 16);
    EXPECT_EQ(colours->CustomColors()->Get(0), "ColorA=1E14C8");
    EXPECT_EQ(colours->CustomColors()->Get(2), "ColorC=123456");
    EXPECT_EQ(colours->CustomColors()->Get(15), "ColorP=FFFFFF");
}

TEST_F(DialogsTest, MessageBoxesAreOwnedByTheActiveFormWithTheTitleAsCaption) {
    Application->SetTitle("The Program");
    // Answers the first box with No. The second box gets no handler, and its call still returns,
    // with IDOK.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDNO)); });
    EXPECT_EQ(Application->MessageBox("Save the changes?", "", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(Application->MessageBox("Done.", "Finished", MB_OK), IDOK);
    ASSERT_EQ(driver.MessageBoxes().size(), 2u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Save the changes?");
    EXPECT_EQ(driver.MessageBoxes()[0].caption, "The Program");
    EXPECT_EQ(driver.MessageBoxes()[0].answer, IDNO);
    EXPECT_EQ(driver.MessageBoxes()[0].owner, main->Handle());
    EXPECT_EQ(driver.MessageBoxes()[1].caption, "Finished");
    EXPECT_EQ(driver.MessageBoxes()[1].answer, IDOK);
}

// --- Help ---

class HelpTest : public VclTest {
protected:
    // Leaves the folder without any pages. A test that wants them makes them itself, and help.hlp
    // is not created at all: its path only tells where to look.
    void SetUp() override {
        folder = kntest::ScratchFolder("program");
        main = Make<TfrmSample>();
        main->Show();
        Application->SetHelpFile(folder + "/help.hlp");
    }
    void TearDown() override {
        Application->SetHelpFile("");
        VclTest::TearDown();
    }
    std::string Opened(const std::string& page) { return opener.Opened(page); }
    kntest::OpenerStub opener;
    std::string folder;
    TfrmSample* main = nullptr;
};

TEST_F(HelpTest, RequestsAreRecordedAndOpenTheirPages) {
    // An output stream does not create folders, so this must come before the pages are written.
    std::filesystem::create_directory(folder + "/help");
    std::ofstream(folder + "/help/index.html") << "<p>Contents</p>";
    std::ofstream(folder + "/help/95.html") << "<p>Frame rates</p>";
    // A context number opens the page of that number, and HELP_FINDER below opens index.html. The
    // record keeps the request as it was made, with the command and the .hlp path, not the page
    // that was found.
    EXPECT_TRUE(Application->HelpContext(95));
    EXPECT_TRUE(Application->HelpCommand(HELP_FINDER, 0));
    ASSERT_EQ(driver.HelpRequests().size(), 2u);
    EXPECT_EQ(driver.HelpRequests()[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(driver.HelpRequests()[0].data, 95u);
    EXPECT_EQ(driver.HelpRequests()[0].file, folder + "/help.hlp");
    EXPECT_EQ(driver.HelpRequests()[0].window, main->Handle());
    EXPECT_EQ(driver.HelpRequests()[1].command, static_cast<UINT>(HELP_FINDER));
    EXPECT_EQ(Opened("95.html"), folder + "/help/95.html");
    EXPECT_EQ(Opened("index.html"), folder + "/help/index.html");
    EXPECT_TRUE(driver.MessageBoxes().empty());
}

TEST_F(HelpTest, WithoutPagesABoxAndFalse) {
    EXPECT_FALSE(Application->HelpContext(95));
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Cannot find the help file \"" + folder + "/help.hlp\".");
    // A request that fails is recorded too, with a false result.
    ASSERT_EQ(driver.HelpRequests().size(), 1u);
    EXPECT_FALSE(driver.HelpRequests()[0].result);
}

// --- Hints and the cursor ---

TEST_F(VclTest, AHintShowsAfterHalfASecondAndGoesOnLeavingOnAClickOrAfterItsTime) {
    auto* main = Make<TfrmSample>();
    main->Show();
    driver.PumpUntilIdle();
    // One millisecond short of the wait. The next Advance completes the 500.
    vcl.Hover(main->btnTool, 499);
    EXPECT_EQ(vcl.ShownHint(), "");
    driver.Advance(1);
    EXPECT_EQ(vcl.ShownHint(), "A tool") << "the short part of the hint";
    // Together with the single millisecond after it this makes 2500, the time a hint stays up when
    // nothing else ends it.
    driver.Advance(2499);
    EXPECT_EQ(vcl.ShownHint(), "A tool");
    driver.Advance(1);
    EXPECT_EQ(vcl.ShownHint(), "");
    // Leaving: another control with a hint starts its own wait.
    vcl.Hover(main->btnRight, 500);
    EXPECT_EQ(vcl.ShownHint(), "Align right");
    vcl.Hover(main->panStatus, 10);
    EXPECT_EQ(vcl.ShownHint(), "");
    // A click ends it.
    vcl.Hover(main->btnCenter, 500);
    EXPECT_EQ(vcl.ShownHint(), "Centre");
    vcl.Click(main->btnCenter);
    EXPECT_EQ(vcl.ShownHint(), "");
    // Hints off: nothing.
    main->SetShowHint(false);
    // Twice the usual wait, so the missing hint cannot be put down to looking too early.
    vcl.Hover(main->btnTool, 1000);
    EXPECT_EQ(vcl.ShownHint(), "");
}

TEST_F(VclTest, TheScreensCursorOverridesEveryControlsAndGoesBack) {
    auto* main = Make<TfrmSample>();
    main->Show();
    driver.PumpUntilIdle();
    HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    vcl.MouseTo(main->labLink);
    EXPECT_EQ(GetCursor(), hand);
    // The change has to show at once, without a mouse move or a pump in between.
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(GetCursor(), wait);
    // Moves the mouse over the link again, since a move is when the label's own hand could replace
    // the hourglass.
    vcl.MouseTo(main->labLink);
    EXPECT_EQ(GetCursor(), wait);
    Screen->SetCursor(crDefault);
    driver.PumpUntilIdle();
    EXPECT_EQ(GetCursor(), hand);
}

} // namespace
