// The converter's main window, headless, through the test driver: start and
// end, the layout, the menu, the lists and the status line, adding files,
// the command guard and Start Processing through the processing driver.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/app/files/FileAssoc.h"
#include "converter/app/files/PlayerLink.h"
#include "converter/app/files/Informer.h"
#include "converter/app/files/Session.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Chain.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/FileAdd.h"
#include "converter/app/model/MainState.h"
#include "converter/app/model/Optic.h"
#include "converter/app/model/datacache.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/app/processing/Processing.h"
#include "converter/app/windows/AppDialogs.h"
#include "converter/app/windows/MainUnit.h"
#include "converter/app/windows/wMain.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/iniwrap.h"
#include "converter/engine/base/regwrap.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "converter/engine/ui/EngineDialogs.h"
#include "platform/kernel/Registry.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/TestDriver.h"
#include "platform/user/Window.h"
#include "platform/vcl/testing/VclTestDriver.h"
#include "tests/TestSupport.h"

using namespace framemill;

namespace {

std::string Ini(const std::string& section, const std::string& key) {
    std::string value;
    PrefsPrepare(Prefs().iniFile, section);
    PrefsReadStr(key, value, "<none>");
    return value;
}

// Each test gets its own driver, working folder and freshly reset global state. A test sets up
// preferences, files and hooks, calls OpenMain, acts through menu, keys or mouse, and reads the
// global lists or the window. TearDown closes whatever window is left in form_ and then checks
// that no tracked block or file remains, so an ownership mistake fails the test that made it.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() : vcl(driver) {}

    // The order matters: hooks and dialogs are reset first and the engine's and the main window's
    // own are installed after that, because a reset in the other order would wipe them out. A test
    // replaces single hooks later, on top of these.
    void SetUp() override {
        TraceReset();
        TraceSetFile("");
        ErrClear();
        AppHooksReset();
        AppDialogsReset();
        InstallEngineDialogs();
        InstallMainHooks();
        // A blank record keeps units and paths of an earlier test from reaching this one. It also
        // clears iniFile, so a test that writes preferences before the start calls SetAppFileNames
        // first.
        Prefs() = QPrefs{};
        dir_ = kntest::RootFolder() + "/work/";
        std::filesystem::create_directories(dir_);
        // The address is passed, not the text, so a test can still assign commandLine_ between
        // SetUp and OpenMain and the start reads the new value.
        SetMainCommandLine(&commandLine_);
    }

    // A window still in form_ goes through the full close, so the shutdown path runs even in tests
    // that don't look at it. Forms are freed and messages drained before the hooks are reset,
    // because closing still uses them. A test that has freed its window must have set form_ to
    // null, or it would be closed a second time.
    void TearDown() override {
        if (form_) {
            CloseMain();
        }
        kn::vcltest::FreeApplicationForms();
        driver.PumpUntilIdle();
        // Withdrawn because the string it points to is a member and dies with the fixture.
        SetMainCommandLine(nullptr);
        SetEffectChooser(nullptr);
        AppDialogsReset();
        AppHooksReset();
        // The counts are read after the window and the forms are gone, so blocks they held until
        // then are not taken for leftovers.
        EXPECT_EQ(MemCount(), 0) << "tracked blocks left by the test";
        EXPECT_EQ(FCount(), 0) << "tracked files left by the test";
        ErrClear();
    }

    // Makes the main window and shows it (start-up runs), then lets the
    // message of the command line's files arrive.
    TfrmMain* OpenMain() {
        form_ = nullptr;
        Application->CreateForm(form_);
        form_->Show();
        driver.PumpUntilIdle();
        return form_;
    }

    // Close comes before Free so that the closing code runs on a live form and writes the geometry
    // and associations. The pump between them lets posted messages finish while the form exists,
    // and the last one clears what its destruction left. Pointers to the form taken earlier are
    // invalid after this call.
    void CloseMain() {
        form_->Close();
        driver.PumpUntilIdle();
        form_->Free();
        form_ = nullptr;
        driver.PumpUntilIdle();
    }

    // n is one of the kList constants. The pointer is looked up at each call, so it also fits a
    // window opened a second time in the same test.
    QListBox2* List(LONG n) { return MainWin().lists[n]; }

    // The next message box is answered with that button.
    void Answer(int id) {
        // The handler runs after this function has returned, so it captures a plain pointer and
        // the id by value and no reference to a local.
        kn::TestDriver* d = &driver;
        // This must be set up before the action that opens the box: a modal box runs its own loop,
        // and the call that opened it does not come back until a button is pressed.
        driver.OnModal([d, id](kn::ModalLoop& loop) { d->Click(GetDlgItem(loop.window, id)); });
    }
    void AnswerYes() { Answer(IDYES); }
    void AnswerNo() { Answer(IDNO); }

    // Writes a small movie of 16 by 12 pixels at 25 frames a second into the working folder.
    // samples is the total for the whole movie, not per frame: 5 frames with 5 * 1764 samples last
    // 0.2 seconds at 44,100 a second. With 0 the movie brings no audio block, which tests counting
    // blocks rely on.
    std::string Movie(const std::string& name, LONG frames, LONG samples = 0) {
        const std::string path = dir_ + name;
        apptest::WriteMovie(path, frames, 16, 12, 25, apptest::Gradient, samples);
        return path;
    }

    // A default template whose output settings have this border colour,
    // named in the preferences the next start reads.
    void DefaultTemplate(LONG borderColor) {
        // SetUp blanked the preferences, so the file names have to be set before iniFile is used
        // below.
        SetAppFileNames();
        std::filesystem::create_directories(std::filesystem::path(Prefs().iniFile).parent_path());
        // The live settings are changed just long enough to be saved and are then put back. A test
        // that later finds the colour in OutSet can therefore conclude that the template was
        // loaded.
        const QOutSet saved = OutSet();
        OutSet().borderColor = borderColor;
        const std::string path = dir_ + "template.kvs";
        ASSERT_TRUE(SessionSaveToFile(path, true, false, false));
        OutSet() = saved;
        // The start finds the template through this key, so the helper has to be called before
        // OpenMain.
        PrefsPrepare(Prefs().iniFile, "Local");
        PrefsWriteStr("DefaultSession", path);
        PrefsFlushCache();
    }
    // The test macros take their arguments by reference, and a reference cannot bind to a field of
    // a packed record; the returned copy can be compared directly.
    static LONG BorderColor() { return OutSet().borderColor; } // by value: the record is packed

    // Declared before vcl, because members are built in the order of declaration and vcl's
    // constructor is given the driver.
    kn::TestDriver driver;
    kn::vcltest::VclTestDriver vcl;
    // Set while a window is open. Null tells TearDown that there is nothing to close, so tests
    // that call Free themselves reset it.
    TfrmMain* form_ = nullptr;
    std::string dir_;
    // Starts with the program's name, as a real command line does; switches and files follow it.
    // Changes after OpenMain come too late for the start.
    std::string commandLine_ = "framemill";
};

// Checks the design size and texts, then a full round trip of the geometry: the window is moved,
// closing writes it to the Forms section, and a second start in the same test must come up in the
// same place.
TEST_F(MainWindowTest, StartsWithItsDesignAndKeepsItsGeometry) {
    TfrmMain* f = OpenMain();
    RECT client{};
    GetClientRect(f->Handle(), &client);
    EXPECT_EQ(client.right, 792);
    EXPECT_EQ(client.bottom, 504);
    EXPECT_EQ(f->Caption(), "Movimill 2.3.4");
    EXPECT_TRUE(f->KeyPreview());
    EXPECT_EQ(List(kListVideo)->EmptyText(), "  Input video list is empty");
    EXPECT_EQ(List(kListAudio)->EmptyText(), "  Input audio list is empty");
    EXPECT_EQ(List(kListOptic)->EmptyText(), "  Video effects list is empty");
    // The placeholders are gone; the lists stand where they stood.
    EXPECT_EQ(f->panVideo, nullptr);
    EXPECT_EQ(List(kListVideo)->Left(), 1);

    const std::pair<TSpeedButton*, const char*> hints[] = {
        {f->btnFileAdd, "Add files to the list"},
        {f->btnFileInsert, "Insert files above the current position"},
        {f->btnFileSettings, "File settings"},
        {f->btnFileInfo, "File information"},
        {f->btnFileDelete, "Delete selected files"},
        {f->btnFuncAdd, "Add video effect to the end list"},
        {f->btnFuncInsert, "Insert video effect above the current position"},
        {f->btnFuncSettings, "Change video effect properties"},
        {f->btnFuncDelete, "Remove selected video effects from the list"},
        {f->btnFrameNext, "Next frame"},
        {f->btnFramePrev, "Previous frame"},
        {f->btnToStart, "Show first frame"},
        {f->btnToEnd, "Show last frame"},
        {f->btnDefineOutput, "Choose output file and settings"},
        {f->btnStart, "Start processing"},
    };
    for (const auto& [button, hint] : hints) {
        EXPECT_EQ(button->Caption(), "") << button->Name();
        EXPECT_EQ(button->Hint(), hint) << button->Name();
    }
    // With empty lists the start button is disabled, so it is enabled by hand to have the hint
    // tested apart from the command states.
    f->btnStart->SetEnabled(true);
    vcl.Hover(f->btnStart, 2000);
    EXPECT_EQ(vcl.ShownHint(), "Start processing");

    SetWindowPos(f->Handle(), nullptr, 30, 40, 900, 640, SWP_NOZORDER);
    driver.PumpUntilIdle();
    // The size is read back and not assumed to be the 900 by 640 asked for, and it is copied now
    // because CloseMain frees the form that f points to.
    const int width = f->Width(), height = f->Height();
    CloseMain();
    EXPECT_EQ(Ini("Forms", "frmMainX"), "30");
    EXPECT_EQ(Ini("Forms", "frmMainY"), "40");
    EXPECT_EQ(Ini("Forms", "frmMainW"), std::to_string(width));
    EXPECT_EQ(Ini("Forms", "frmMainH"), std::to_string(height));
    EXPECT_EQ(Ini("Forms", "frmMain_Max"), "0");

    TfrmMain* again = OpenMain();
    EXPECT_EQ(again->Left(), 30);
    EXPECT_EQ(again->Top(), 40);
    EXPECT_EQ(again->Width(), width);
    EXPECT_EQ(again->Height(), height);
}

// Stored units of 7 and -1 are both out of range and must both end up as 1, the time display, in
// the preferences and in the menu's check marks. The same start runs at a colour depth of 8 to
// bring up the warning.
TEST_F(MainWindowTest, UnitsOutOfRangeBecomeTimeAndLowColourWarnsOnce) {
    SetAppFileNames();
    std::filesystem::create_directories(std::filesystem::path(Prefs().iniFile).parent_path());
    PrefsPrepare(Prefs().iniFile, "Local");
    PrefsWriteInt("VideoUnit", 7);
    PrefsWriteInt("AudioUnit", -1);
    // The variable has to be set before the start that reads it and is removed right after, so
    // that later windows in this process see the normal depth.
    setenv("KINOVIA_SCREEN_DEPTH", "8", 1);
    TfrmMain* f = OpenMain();
    unsetenv("KINOVIA_SCREEN_DEPTH");
    EXPECT_EQ(Prefs().videoUnit, 1);
    EXPECT_EQ(Prefs().audioUnit, 1);
    EXPECT_TRUE(f->mnuVideoTime->Checked());
    EXPECT_FALSE(f->mnuVideoQuant->Checked());
    // The matching boxes are counted over the whole record, since looking at the last box alone
    // would miss a warning shown twice.
    int warnings = 0;
    for (const kn::MessageBoxRecord& box : driver.MessageBoxes())
        if (box.text.find("not designed to run on low-color display devices") != std::string::npos) {
            ++warnings;
            EXPECT_NE(box.text.find(" \r\n\r\nPlease set the display color depth to High Color or True Color in "
                                    "your desktop's display settings."),
                      std::string::npos);
        }
    EXPECT_EQ(warnings, 1);
}

// With /Uninst the window closes itself during start-up. The steps of OpenMain are written out
// here because the form must be freed without another Close, and form_ is cleared so that TearDown
// leaves it alone.
TEST_F(MainWindowTest, UninstallClosesWithoutTheDefaultSession) {
    commandLine_ = "framemill /Uninst";
    Application->CreateForm(form_);
    form_->Show();
    driver.PumpUntilIdle();
    EXPECT_FALSE(form_->Visible());
    EXPECT_FALSE(MainWin().ready);
    EXPECT_EQ(MainWin().dropFiles, nullptr); // start-up left before the drops and the session
    form_->Free();
    form_ = nullptr;
}

// Sets a client size, lets the layout run and compares the positions, case by case on the same
// window. The last case goes back to the first size: the video list must return to the same
// numbers, so a layout that adds up rounding from one size to the next would fail.
TEST_F(MainWindowTest, LayoutFollowsTheClientSize) {
    TfrmMain* f = OpenMain();
    struct Case {
        int clientWidth, clientHeight;
        const char* control;
        int left, top, width, height; // -1: not checked
    };
    // The expected values show how extra height is shared. From 504 to 706 there are 202 more
    // pixels: the input panel takes 101 (219 to 320) and the lists take 101 (188 to 289), so
    // whatever lies between them moves down by 101, such as TrackBar1 from 253 to 354. The lists
    // end 2 pixels above the bottom in both sizes: 314 + 188 = 502 and 415 + 289 = 704.
    const Case cases[] = {
        // As start-up leaves it, then after another size.
        {792, 504, "video", 1, 314, 262, 188},
        {792, 504, "panInput", -1, -1, -1, 219},
        {792, 504, "TrackBar1", 1, 253, 789, -1},
        {792, 504, "btnFuncAdd", 534, 281, -1, -1},
        {993, 706, "panInput", -1, -1, 358, 320},
        {993, 706, "panOutput", 360, 5, 356, 320},
        {993, 706, "lstOutInfo", 718, 5, 273, 320},
        {993, 706, "video", 1, 415, 328, 289},
        {993, 706, "audio", 332, 415, -1, -1},
        {993, 706, "optic", 664, 415, 327, 289},
        {993, 706, "TrackBar1", 1, 354, 990, 27},
        {993, 706, "panStatus", 103, 328, 888, 21},
        {993, 706, "btnStart", 364, 382, -1, -1},
        {993, 706, "btnFuncAdd", 667, 382, -1, -1},
        {792, 504, "video", 1, 314, 262, 188},
    };
    // The three lists are reached through the main window's own array, the other controls by their
    // component name. A wrong name gives null, which the assertion in the loop reports.
    auto control = [&](const std::string& name) -> TControl* {
        if (name == "video")
            return List(kListVideo);
        if (name == "audio")
            return List(kListAudio);
        if (name == "optic")
            return List(kListOptic);
        return kn::vcltest::FindAs<TControl>(f, name);
    };
    for (const Case& c : cases) {
        f->SetClientSize(c.clientWidth, c.clientHeight);
        driver.PumpUntilIdle();
        TControl* x = control(c.control);
        ASSERT_NE(x, nullptr) << c.control;
        const std::string at = std::string(c.control) + " at " + std::to_string(c.clientWidth);
        if (c.left >= 0) {
            EXPECT_EQ(x->Left(), c.left) << at;
        }
        if (c.top >= 0) {
            EXPECT_EQ(x->Top(), c.top) << at;
        }
        if (c.width >= 0) {
            EXPECT_EQ(x->Width(), c.width) << at;
        }
        if (c.height >= 0) {
            EXPECT_EQ(x->Height(), c.height) << at;
        }
    }
    // The smallest window keeps every control inside its client area.
    f->SetBounds(f->Left(), f->Top(), 100, 100);
    // 100 by 100 was asked for, but the window must hold its minimum of 600 by 350.
    driver.PumpUntilIdle();
    RECT client{};
    GetClientRect(f->Handle(), &client);
    EXPECT_GE(f->Width(), 600);
    EXPECT_GE(f->Height(), 350);
    for (int i = 0; i < f->ControlCount(); ++i) {
        TControl* x = f->Controls(i);
        // Hidden controls take no part in the layout and may stand anywhere, and scroll bars are
        // left out of this rule.
        if (!x->Visible() || As<TScrollBar>(x))
            continue;
        EXPECT_LE(x->Left() + x->Width(), client.right) << x->Name();
        EXPECT_LE(x->Top() + x->Height(), client.bottom) << x->Name();
    }
}

// Compares caption and shortcut of the listed menu items, then clicks them while the command guard
// is held. An item marked as guarded must open neither a dialog nor a message box in that state.
TEST_F(MainWindowTest, MenuIsTheCommandTable) {
    TfrmMain* f = OpenMain();
    struct Item {
        const char* name;
        const char* caption;
        const char* shortCut;
        // True means that a click has to be dropped while another command runs. False makes no
        // claim: such an item may act or not, and the test does not judge it.
        bool guarded;
    };
    const Item items[] = {
        {"mnuFileAdd", "Open...", "Ctrl+O", true},
        {"mnuFileInsert", "Insert...", "", true},
        {"mnuSilenceInsAbove", "Insert Above...", "", true},
        {"mnuSilenceInsBelow", "Insert Below...", "", true},
        {"mnuFileSettings", "Settings...", "F6", true},
        {"mnuFileInfo", "Information", "F5", true},
        {"mnuPlayInput", "Play", "", true},
        {"mnuSaveCurFrame", "Save Current Picture...", "", true},
        {"mnuDefineOutput", "Define Output...", "", true},
        {"mnuStart", "Start Processing", "F9", true},
        {"mnuListImport", "Import List...", "", true},
        {"mnuListExport", "Export List...", "", true},
        {"mnuExit", "Exit", "", false},
        {"mnuSelectAll", "Select All", "Ctrl+A", true},
        {"mnuCut", "Cut", "Ctrl+X", true},
        {"mnuCopy", "Copy", "Ctrl+C", true},
        {"mnuPaste", "Paste Above", "Ctrl+V", true},
        {"mnuPasteBelow", "Paste Below", "Shift+Ctrl+V", true},
        {"mnuDupAbove", "Paste - Duplicate Above", "Ctrl+D", true},
        {"mnuDupBelow", "Paste - Duplicate Below", "Shift+Ctrl+D", true},
        {"mnuDelete", "Delete", "Del", true},
        {"mnuVideoTime", "Time (hh:mm:ss.msec)", "", false},
        {"mnuVideoQuant", "Frame", "", false},
        {"mnuAudioTime", "Time (hh:mm:ss:msec)", "", false},
        {"mnuAudioQuant", "Sample", "", false},
        {"mnuFuncAdd", "Add...", "", true},
        {"mnuFuncInsert", "Insert...", "", true},
        {"mnuFuncSettings", "Settings...", "", true},
        {"mnuFuncRange", "Range...", "", true},
        {"mnuFuncDelete", "Delete", "", true},
        {"mnuFuncClear", "Clear List", "", true},
        {"mnuRenderPV", "Create Preview", "", true},
        {"mnuPlayPV", "Play Preview", "", true},
        {"PreviewSettings1", "Choose Preview Quality...", "", true},
        {"mnuPlayOutVideo", "Play Saved Video File", "", true},
        {"mnuPlayOutAudio", "Play Saved Audio File", "", true},
        {"mnuGoto", "Go To...", "Ctrl+G", true},
        {"mnuSessionOpen", "Open...", "", true},
        {"OpenSelective1", "Merge...", "", true},
        {"mnuSessionSave", "Save...", "", true},
        {"mnuSessionDefault", "New (default template)", "Ctrl+N", true},
        {"mnuSessionBlank", "New (blank)", "Shift+Ctrl+N", true},
        {"mnuMatrix", "Create Matrix", "", true},
        {"mnuAverageFrames", "Temporal Average", "", true},
        {"mnuCountColors", "Count Colors", "", true},
        {"mnuOptions", "Options...", "", true},
        {"mnuHelpContents", "Contents", "F1", true},
        {"mnuHelpFAQ", "Frequently Asked Questions", "", true},
        {"mnuCreateLog", "Start Logging", "", false},
        {"mnuViewLog", "View Log", "", false},
        {"mnuDeleteLog", "Delete Log", "", false},
        {"mnuAbout", "About...", "", false},
    };
    for (const Item& item : items) {
        TMenuItem* m = kn::vcltest::FindAs<TMenuItem>(f, item.name);
        ASSERT_NE(m, nullptr) << item.name;
        EXPECT_EQ(m->Caption(), item.caption) << item.name;
        EXPECT_EQ(ShortCutToText(m->ShortCut()), item.shortCut) << item.name;
        // A guarded command does nothing while another command runs: the
        // dialogs it would open are not asked for.
        if (std::string(item.name) == "mnuExit")
            continue;
        // mnuExit has been skipped by now, because a click on it would ask the window to close and
        // the items after it still need the window.
        bool ran = false;
        // Takes the guard just as a running command would. It is released again further down,
        // before the next item, so that each click meets the same state.
        SafeEnter(MainWin().commandGuard);
        // DialogCalls and MessageBoxes grow over the whole test, so sizes from just before the
        // click are kept; a change in either means that the command ran.
        const size_t dialogs = DialogCalls().size(), boxes = driver.MessageBoxes().size();
        // Many items are disabled while the lists are empty, and a click on a disabled item does
        // nothing. Without this line such an item would pass without its guard being put to the
        // test.
        m->SetEnabled(true);
        m->Click();
        driver.PumpUntilIdle();
        ran = DialogCalls().size() != dialogs || driver.MessageBoxes().size() != boxes;
        SafeLeave(MainWin().commandGuard);
        if (item.guarded) {
            EXPECT_FALSE(ran) << item.name << " ran inside another command";
        }
    }
}

// Two files come by /Open: with quoted paths and two as bare names. All four must land in the
// video list in the order they were written.
TEST_F(MainWindowTest, CommandLineOpensSwitchesThenBareNamesInOrder) {
    const std::string a = Movie("a.hav", 2), b = Movie("b.hav", 3), c = Movie("c.hav", 4), d = Movie("d.hav", 5);
    commandLine_ = "framemill /Open:\"" + a + "\" /Open:\"" + b + "\" " + c + " " + d;
    OpenMain();
    const QMMBlockList& video = *EditList().video;
    ASSERT_EQ(MMBlock_GetCount(video), 4);
    // A block does not hold a name: its fileIndex points into the list's file table, and the short
    // name is looked up there.
    const char* names[] = {"a.hav", "b.hav", "c.hav", "d.hav"};
    for (LONG i = 0; i < 4; ++i)
        EXPECT_EQ(MMFile_GetShortNameByIndex(*video.files, MMBlock_GetPtrByIndex(video, i)->fileIndex), names[i]);
    EXPECT_EQ(List(kListVideo)->Count(), 4);
}

// Follows one position through the status line in both units and both lists, then calls the
// functions that supply row text and colours directly, without any painting.
TEST_F(MainWindowTest, RowsStatusLineAndUnits) {
    const std::string clip = Movie("clip.hav", 250);
    TfrmMain* f = OpenMain();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(apptest::AddFile(clip));
    // Twenty blocks of 250 frames make 5,000, the total that the status line shows below.
    ASSERT_EQ(EditList().video->totalQuants, 5000);
    QFileAddRec ctx;
    // An addition is opened with FileAddInit and completed by FileAddFinish, with the adding calls
    // between them on the same record. The 2 seconds of silence show up below as 16,000 samples,
    // that is 8,000 a second.
    FileAddInit(ctx, 0, 0);
    ctx.silenceSeconds = 2;
    AudioSilenceAdd(ctx);
    FileAddFinish(ctx);

    SetVideoUnit(0);
    CalcPosFromQuant(VideoPos(), *EditList().video, 1234);
    ActiveListOnChange(kListVideo);
    ShowCurrentPos();
    // Positions count from 0 inside and from 1 on the screen, so frame 1234 is shown as 1,235. It
    // lies in the fifth block, 4 * 250 + 234, and the rest of the line describes that block, not
    // the whole list.
    EXPECT_EQ(f->panStatus->Caption(), " Frame 1,235 of 5,000       clip.hav,  Start=1,  Length=250");
    // The Video Unit items switch it.
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuVideoTime"));
    EXPECT_EQ(Prefs().videoUnit, 1);
    // rfind with position 0 finds a match at the very beginning or nowhere, so this tests how the
    // caption starts and leaves the rest open.
    EXPECT_EQ(f->panStatus->Caption().rfind(" Time ", 0), 0u) << f->panStatus->Caption();

    ActiveListOnChange(kListAudio);
    CalcPosFromBlock(AudioPos(), *EditList().audio, 0);
    SetAudioUnit(0);
    EXPECT_EQ(f->panStatus->Caption(), " Sample 1 of 16,000       Silence,  Start=0,  Length=00:02.000");
    SetAudioUnit(1);
    EXPECT_EQ(f->panStatus->Caption(), " Time 00:00.000 of 00:02.000       Silence,  Start=0,  Length=00:02.000");
    ResetPos(AudioPos());
    ShowCurrentPos();
    // Without a current position the line is blanked with spaces, so no text of the last position
    // stays behind.
    EXPECT_EQ(f->panStatus->Caption(), "        ");

    QLB2_ItemData row;
    row.Index = 0;
    AudioListNameProviderCBF(row);
    EXPECT_EQ(row.Text.rfind("Silence ", 0), 0u);
    // A fresh record, so that text or colours set by the audio provider cannot pass for the video
    // provider's.
    row = QLB2_ItemData{};
    row.Index = 0;
    row.State = kLB2Selected;
    VideoListNameProviderCBF(row);
    EXPECT_EQ(row.Text, "clip.hav");
    EXPECT_EQ(row.BackColor, TColor(0x808080)); // the audio list is the active one
    ActiveListOnChange(kListVideo);
    VideoListNameProviderCBF(row);
    // TColor holds blue in the high byte, so 0x800000 is navy. The snapshot test sees the same
    // colour as 0x000080, because the pixels there have red in the high byte.
    EXPECT_EQ(row.BackColor, TColor(0x800000));
    EXPECT_EQ(row.TextColor, TColor(0xFFFFFF));
}

// The window is asked to close from inside the silence dialog, in the middle of a command. It must
// stay visible until that command has returned and then shut down by itself.
TEST_F(MainWindowTest, CloseDuringACommandWaitsForIt) {
    TfrmMain* f = OpenMain();
    // Starts as true so that the test also fails if the dialog hook is never called.
    bool closedInside = true;
    AppDialogs().DlgEditSilence = [&](double& seconds) {
        f->Close();
        // The pump gives a postponed close every chance to run too early, while the dialog is
        // still open.
        driver.PumpUntilIdle();
        closedInside = !f->Visible();
        seconds = 3;
        return true;
    };
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuSilenceInsAbove"));
    driver.PumpUntilIdle();
    EXPECT_FALSE(closedInside);
    EXPECT_EQ(MMBlock_GetCount(*EditList().audio), 0); // shutdown emptied the lists after the command
    EXPECT_FALSE(f->Visible());
    // The key exists, so the delayed close went through the code that saves the geometry and did
    // not merely hide the window.
    EXPECT_NE(Ini("Forms", "frmMain_Max"), "<none>");
    // The window has closed itself already, so it is just freed; going through CloseMain would
    // close it twice.
    f->Free();
    form_ = nullptr;
}

// Runs the whole path a user takes: add a movie, define the output in the dialog, press F9, then
// read the written file back with an outside tool.
TEST_F(MainWindowTest, StartProcessingConvertsThroughTheWindow) {
    const std::string in = Movie("in.hav", 50);
    TfrmMain* f = OpenMain();
    FileAddStringList({in}, 0, 0);
    ASSERT_EQ(EditList().video->totalQuants, 50);
    const std::string out = dir_ + "out.avi";
    // Takes the place of the output dialog: it fills in the settings and returns true, as if the
    // user had pressed OK.
    AppDialogs().DlgOutput = [&](QOutSet& settings) {
        OutSetStr(settings.vidFile, out);
        settings.outMode = kOutModeVideoOnly;
        return true;
    };
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuDefineOutput"));
    driver.PumpUntilIdle();
    ASSERT_TRUE(OutSet().vidWrite);
    EXPECT_NE(f->lstOutInfo->Lines()->Text().find("out.avi"), std::string::npos);

    std::vector<std::string> titles;
    bool openedInside = false;
    // The installed hook is kept so that the wrapper can pass each call on; without that the
    // window would get no messages during the run. It is put back before the test reads its
    // results.
    const auto pump = AppHooks().ProcessMessages;
    AppHooks().ProcessMessages = [&] {
        titles.push_back(f->Caption());
        // A second command during the run is dropped.
        const size_t before = DialogCalls().size();
        // The click comes while Start Processing holds the command guard. If it got through, the
        // output dialog would be opened and DialogCalls would grow.
        f->mnuDefineOutput->Click();
        openedInside = openedInside || DialogCalls().size() != before;
        pump();
    };
    // The window needs the focus for F9 to reach it as the menu's shortcut.
    f->SetFocus();
    driver.PressKey(VK_F9);
    driver.PumpUntilIdle();
    AppHooks().ProcessMessages = pump;
    EXPECT_FALSE(openedInside);
    bool percent = false;
    for (const std::string& t : titles)
        percent = percent || t.find("% done") != std::string::npos;
    EXPECT_TRUE(percent);
    // The progress has to be taken out of the title again at the end of the run.
    EXPECT_EQ(f->Caption(), "Movimill 2.3.4");
    ASSERT_TRUE(std::filesystem::exists(out));
    // The checks above need no tool and have been made by now; the skip leaves out just the frame
    // count.
    if (!apptest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    // count_frames makes ffprobe decode the stream and count what it gets, and so the 50 does not
    // rest on a number in the file's header. The output is cut at the first line end before the
    // comparison.
    const std::string frames = apptest::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                            "stream=nb_read_frames -of csv=p=0 '" +
                                            out + "'");
    EXPECT_EQ(frames.substr(0, frames.find_first_of("\r\n")), "50");
}

// On the first message pump of a run, Exit is chosen and an effect is double-clicked. The effect
// must not open for editing, and the window must wait until the run has stopped.
TEST_F(MainWindowTest, ExitDuringARunStopsItAndClosesAfter) {
    const std::string in = Movie("in.hav", 40);
    TfrmMain* f = OpenMain();
    FileAddStringList({in}, 0, 0);
    const std::string out = dir_ + "run.hav";
    OutSetStr(OutSet().vidFile, out);
    OutSet().outMode = kOutModeVideoOnly;
    // The output fields were written directly and not through the dialog, so the change is
    // announced by hand.
    OutputFiles_OnChange(OutSet(), 0);
    QOpticItem* effect = OpticNewItem(1);
    ASSERT_NE(effect, nullptr);
    // The effect list and its list box are separate: the effect is appended to the data first,
    // then a row is inserted for it and made current. Leaving out either step would put rows and
    // effects out of step.
    OpticList().push_back(effect);
    List(kListOptic)->InsertItems(0, 1);
    List(kListOptic)->SetCurrent(0);
    int pumps = 0;
    bool visibleAfterExit = false;
    int dialogsInside = 0;
    const auto pump = AppHooks().ProcessMessages;
    AppHooks().ProcessMessages = [&] {
        if (++pumps == 1) {
            // The effect in use is not edited meanwhile.
            const int before = driver.UnhandledDialogs();
            List(kListOptic)->OnItemDblClick(List(kListOptic));
            dialogsInside = driver.UnhandledDialogs() - before;
            f->mnuExit->Click();
            visibleAfterExit = f->Visible();
        }
        pump();
    };
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuStart"));
    driver.PumpUntilIdle();
    AppHooks().ProcessMessages = pump;
    EXPECT_EQ(dialogsInside, 0);
    EXPECT_TRUE(visibleAfterExit);
    EXPECT_FALSE(f->Visible());
    // The run stopped early; what it wrote stays.
    ASSERT_TRUE(std::filesystem::exists(out));
    LONG width = 0, height = 0;
    const auto frames = apptest::ReadFrames(out, width, height);
    // Between 1 and 39 of the 40 frames: more than none shows that the file can be read and holds
    // finished work, fewer than all that the run really stopped early.
    EXPECT_GT(frames.size(), 0u);
    EXPECT_LT(frames.size(), 40u);
    f->Free();
    form_ = nullptr;
}

// While a run is on, activating the main window must pass the activation to the progress window;
// afterwards the main window keeps it. The progress window here is a plain top-level window made
// by the test.
TEST_F(MainWindowTest, DuringARunTheMainWindowHandsTheFocusToTheProgressWindow) {
    const std::string in = Movie("in.hav", 10);
    TfrmMain* f = OpenMain();
    FileAddStringList({in}, 0, 0);
    OutSetStr(OutSet().vidFile, dir_ + "run.hav");
    OutSet().outMode = kOutModeVideoOnly;
    OutputFiles_OnChange(OutSet(), 0);
    HWND progress = enginetest::MakeTopWindow("KnTestProgress");
    ShowWindow(progress, SW_HIDE);
    // Answers null until the window is shown, so before that there is nothing to hand the
    // activation to.
    AppDialogs().ProgressWindow = [&] { return IsWindowVisible(progress) ? progress : nullptr; };
    HWND activeInside = nullptr;
    const auto pump = AppHooks().ProcessMessages;
    AppHooks().ProcessMessages = [&] {
        // Done until a result is there, normally on the first pump. The later pumps of the run
        // pass straight through.
        if (!activeInside) {
            ShowWindow(progress, SW_SHOW);
            SetActiveWindow(f->Handle());
            driver.PumpUntilIdle();
            activeInside = GetActiveWindow();
        }
        pump();
    };
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuStart"));
    driver.PumpUntilIdle();
    AppHooks().ProcessMessages = pump;
    EXPECT_EQ(activeInside, progress);
    // Without a run the main window keeps it.
    SetActiveWindow(f->Handle());
    // The test has not hidden the progress window again, so it is the end of the run that makes
    // the difference here, not a missing window.
    driver.PumpUntilIdle();
    EXPECT_EQ(GetActiveWindow(), f->Handle());
    DestroyWindow(progress);
}

// Nothing is changed between start and close, yet the association table must have been written
// with its default values.
TEST_F(MainWindowTest, AssociationsAreWrittenAtClose) {
    OpenMain();
    CloseMain();
    const std::pair<const char*, const char*> expected[] = {
        {".avi", "2"}, {".gif", "2"}, {".mp2", "2"}, {".wav", "2"}, {".hav", "1"}, {".tga", "1"}};
    for (const auto& [extension, value] : expected)
        EXPECT_EQ(Ini("FileFmtAssoc", extension), value) << extension;
}

// Preferences hold text where a number belongs, a number too large for 64 bits, and values of
// 2,000 characters, among them a command made of percent signs. The start must get through them
// and end with a usable size and the default association.
TEST_F(MainWindowTest, HostileSettingsGiveDefaults) {
    SetAppFileNames();
    std::filesystem::create_directories(std::filesystem::path(Prefs().iniFile).parent_path());
    PrefsPrepare(Prefs().iniFile, "Forms");
    PrefsWriteStr("frmMainX", "left");
    PrefsWriteStr("frmMainW", "99999999999999999999");
    PrefsWriteStr("frmMainH", std::string(2000, '7'));
    PrefsPrepare(Prefs().iniFile, "FileFmtAssoc");
    PrefsWriteStr(".hav", std::string(2000, 'x'));
    PrefsPrepare("win.ini", "pelinor");
    PrefsWriteStr("Tessaro-Path", std::string(2000, '/'));
    PrefsWriteStr("Tessaro-CmdPlay", std::string(2000, '%'));
    PrefsFlushCache();
    TfrmMain* f = OpenMain();
    EXPECT_GE(f->Width(), 600);
    EXPECT_GE(f->Height(), 350);
    // The long text stored for .hav is not taken over: the value is 1, the same that a start with
    // clean preferences writes at close.
    EXPECT_EQ(Fas_GetAssoc(PlayerTable(), Fas_GetIndexByExt(PlayerTable(), ".hav")), 1);
}

// A drop of A, B, C gives the list C, B, A. Files from the command line or from FileAddStringList
// keep their order, so the reversal belongs to the drop path alone.
TEST_F(MainWindowTest, DropsComeInTheShellsReverseOrder) {
    const std::string a = Movie("A.hav", 2), b = Movie("B.hav", 2), c = Movie("C.hav", 2);
    OpenMain();
    ASSERT_TRUE(driver.DropFiles(List(kListVideo)->Handle(), 10, 10, {a, b, c}));
    driver.PumpUntilIdle();
    const QMMBlockList& video = *EditList().video;
    ASSERT_EQ(MMBlock_GetCount(video), 3);
    const char* names[] = {"C.hav", "B.hav", "A.hav"};
    for (LONG i = 0; i < 3; ++i)
        EXPECT_EQ(MMFile_GetShortNameByIndex(*video.files, MMBlock_GetPtrByIndex(video, i)->fileIndex), names[i]);
}

TEST_F(MainWindowTest, AddingReportsWhatCannotBeOpened) {
    OpenMain();
    // The name says AVI but the content is plain text, so the file passes by its extension and has
    // to be refused when it is opened.
    apptest::WriteBytes(dir_ + "x.avi", "just a text file\n");
    FileAddStringList({dir_ + "x.avi"}, 0, 0);
    ASSERT_FALSE(driver.MessageBoxes().empty());
    EXPECT_EQ(driver.MessageBoxes().back().text, "File \"x.avi\" cannot be opened.");
    EXPECT_EQ(MMBlock_GetCount(*EditList().video), 0);
    // Audio only makes the audio list active.
    const std::string wav = dir_ + "tone.wav";
    apptest::WriteWave(wav, 4410, 44100, 2, 16);
    FileAddStringList({wav}, 0, 0);
    EXPECT_EQ(MMBlock_GetCount(*EditList().audio), 1);
    // The list that received something becomes active. With a video block the test would not tell
    // this apart from the video list being active anyway.
    EXPECT_EQ(MainWin().activeList, kListAudio);
}

// Adds an effect through its dialog, first cancelled and then accepted, and then checks which
// delete command may remove it.
TEST_F(MainWindowTest, EffectListCommandsAndTheDeleteButton) {
    const std::string clip = Movie("clip.hav", 30);
    TfrmMain* f = OpenMain();
    FileAddStringList({clip}, 0, 0);
    // A cancelled effect dialog adds nothing; an accepted one adds a row.
    SetEffectChooser([] { return 0; });
    // Prepares the answer for the next dialog and must be called before the command that opens it.
    // With no active form the button stays null, and the assertion names the button that was
    // looked for.
    auto closeWith = [this](const char* button) {
        driver.OnModal([this, button](kn::ModalLoop&) {
            TCustomForm* dialog = Screen->ActiveForm();
            TButton* b = dialog ? kn::vcltest::FindAs<TButton>(dialog, button) : nullptr;
            ASSERT_NE(b, nullptr) << button;
            vcl.Click(b);
        });
    };
    closeWith("btnCancel");
    GuardedCommand([] { GUIOpticAdd(0); });
    EXPECT_TRUE(OpticList().empty());
    EXPECT_EQ(List(kListOptic)->Count(), 0);
    closeWith("btnOK");
    GuardedCommand([] { GUIOpticAdd(0); });
    ASSERT_EQ(OpticList().size(), 1u);
    EXPECT_EQ(List(kListOptic)->Count(), 1);
    EXPECT_EQ(MainWin().activeList, kListOptic);
    ActiveListOnChange(kListOptic);
    // F6 with the effect list active opens nothing.
    const size_t dialogs = DialogCalls().size();
    // Enabled by hand, because the item is disabled while the effect list is active. The click
    // then reaches the command, which has to refuse by itself.
    f->mnuFileSettings->SetEnabled(true);
    f->mnuFileSettings->Click();
    EXPECT_EQ(DialogCalls().size(), dialogs);
    // The delete button leaves effects alone; Edit Delete removes them.
    f->btnFileDelete->SetEnabled(true);
    f->btnFileDelete->Click();
    EXPECT_EQ(OpticList().size(), 1u);
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuDelete"));
    EXPECT_TRUE(OpticList().empty());
    EXPECT_EQ(List(kListOptic)->Count(), 0);
}

// Copies row 0 and pastes it below a selection of rows 3 to 5. The copy must land at index 4,
// right after the first selected row; after the last one it would be index 6.
TEST_F(MainWindowTest, PasteBelowGoesAfterTheFirstSelectedRow) {
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i)
        names.push_back(Movie("m" + std::to_string(i) + ".hav", 2));
    OpenMain();
    // Each file is added at the current end of both lists, so the rows stand in the order m0 to
    // m5.
    for (const std::string& n : names)
        FileAddStringList({n}, MMBlock_GetCount(*EditList().video), MMBlock_GetCount(*EditList().audio));
    ActivateList(kListVideo);
    List(kListVideo)->SetCurrent(0);
    GUIVideoCopy();
    List(kListVideo)->SetSelStart(3);
    List(kListVideo)->SetSelEnd(5);
    List(kListVideo)->SetSelCount(3);
    GUIVideoPaste(1);
    const QMMBlockList& video = *EditList().video;
    ASSERT_EQ(MMBlock_GetCount(video), 7);
    EXPECT_EQ(MMFile_GetShortNameByIndex(*video.files, MMBlock_GetPtrByIndex(video, 4)->fileIndex), "m0.hav");
    EXPECT_EQ(List(kListVideo)->Count(), 7);

    // The highest number of copies depends on the length of what is duplicated: a short piece of
    // 30 may be repeated 1,000 times, long ones just once. A length of 0 must give 1 as well.
    const std::pair<LONG, LONG> maxima[] = {{30, 1000}, {100000, 1}, {44100, 1}, {0, 1}};
    for (const auto& [quants, maximum] : maxima)
        EXPECT_EQ(DuplicateMaximum(quants), maximum) << quants;
}

TEST_F(MainWindowTest, GoToAndDefineOutputWithoutFiles) {
    TfrmMain* f = OpenMain();
    // The item is disabled while there are no files; enabled by hand, the command has to answer
    // with its own message.
    f->mnuDefineOutput->SetEnabled(true);
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuDefineOutput"));
    ASSERT_FALSE(driver.MessageBoxes().empty());
    EXPECT_EQ(driver.MessageBoxes().back().text, "Select some input file first.");

    FileAddStringList({Movie("long.hav", 40)}, 0, 0);
    // In frame units the dialog's numbers are frames, so the 10 below needs no conversion.
    SetVideoUnit(0);
    CalcPosFromQuant(VideoPos(), *EditList().video, 5);
    AppDialogs().DlgGotoFrame = [](double& position, bool& relative, double maximum) {
        // The highest position is the index of the last frame: 40 frames run from 0 to 39.
        EXPECT_EQ(maximum, 39);
        position = 10;
        // Relative to the current position: from frame 5, a step of 10 leads to 15. The slider has
        // to follow.
        relative = true;
        return true;
    };
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuGoto"));
    EXPECT_EQ(VideoPos().quant, 15);
    EXPECT_EQ(MainWin().trackBar->Position(), 15);
}

// Covers three ways of writing a file: a first export, an export whose write fails over an
// existing list, and saving a picture with the question before replacing.
TEST_F(MainWindowTest, ExportReplacesSafelyAndPicturesAsk) {
    OpenMain();
    FileAddStringList({Movie("clip.hav", 20)}, 0, 0);
    const std::string list = dir_ + "list.VFL";
    AppHooks().FileSaveDlg = [&](const std::string&, std::string&, const std::string&, const std::string&, LONG&) {
        return list;
    };
    GUIListExport();
    const std::string first = apptest::ReadBytes(list);
    EXPECT_NE(first.find("clip.hav"), std::string::npos) << first;
    // A write that fails leaves the old list as it was.
    apptest::WriteBytes(list, "old list\r\n");
    // A write beyond the size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write fail with an error that the program can handle.
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // 8 bytes are too few for any list with a path in it. Just the soft limit is lowered, since a
    // process may raise that again up to the hard one.
    small.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &small);
    AnswerYes();
    GUIListExport();
    // The limit holds for the whole process, so it is lifted before anything else is written, the
    // picture below included.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(apptest::ReadBytes(list), "old list\r\n");

    // Save Current Picture proposes the frame's number and asks before replacing.
    CalcPosFromQuant(VideoPos(), *EditList().video, 11);
    std::string proposed;
    const std::string picture = dir_ + "pic.png";
    AppHooks().FileSaveDlg = [&](const std::string&, std::string&, const std::string& name, const std::string&,
                                 LONG&) {
        proposed = name;
        return picture;
    };
    SaveCurrentPicture();
    // The number in the name counts from 1: position 11 gives Pic00012, and position 0 gives
    // Pic00001 at the end of the test.
    EXPECT_EQ(proposed, "Pic00012");
    ASSERT_TRUE(std::filesystem::exists(picture));
    if (apptest::HaveTool("pngcheck")) {
        int status = -1;
        apptest::Run("pngcheck -q '" + picture + "'", &status);
        EXPECT_EQ(status, 0);
    }
    // Counted before the save, so that the check below sees exactly one new box, the question
    // about replacing.
    const size_t boxes = driver.MessageBoxes().size();
    apptest::WriteBytes(picture, "keep");
    AnswerNo();
    SaveCurrentPicture();
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
    EXPECT_NE(driver.MessageBoxes().back().text.find("already exists. Overwrite?"), std::string::npos);
    EXPECT_EQ(apptest::ReadBytes(picture), "keep");
    CalcPosFromQuant(VideoPos(), *EditList().video, 0);
    // The name is proposed before any question about replacing comes up, so what happens to the
    // file does not matter to this check.
    SaveCurrentPicture();
    EXPECT_EQ(proposed, "Pic00001");
}

// Shortens the first of two blocks through the settings dialog. An effect on the second block has
// to move with its frames, and the position must go to the place the dialog reports.
TEST_F(MainWindowTest, FileSettingsShiftsEffectsAndMovesToTheBlock) {
    OpenMain();
    FileAddStringList({Movie("a.hav", 10)}, 0, 0);
    FileAddStringList({Movie("b.hav", 10)}, 1, 0);
    QOpticItem* effect = OpticNewItem(1);
    ASSERT_NE(effect, nullptr);
    // Both movies have 10 frames, so 15 to 18 lies in the second one, at its frames 5 to 8. When
    // the first loses 4 frames, the same pictures are found at 11 to 14.
    effect->rangeStart = 15;
    effect->rangeEnd = 18;
    effect->flexStart = effect->flexEnd = -1;
    // The list holds the effect from here on; the test keeps the pointer just to read the shifted
    // range and does not free it.
    OpticList().push_back(effect);
    ActivateList(kListVideo);
    CalcPosFromQuant(VideoPos(), *EditList().video, 3);
    AppDialogs().DlgInputSettings = [](QInputSetData& data) {
        QMMBlockInfo* block = MMBlock_GetPtrByIndex(*data.videoList, data.videoBlock);
        block->outQuant -= 4; // four frames fewer
        // The length was changed in the block itself, so the list is brought up to date from that
        // block on before the command goes on with it.
        MMBlock_Update(*data.videoList, data.videoBlock);
        data.firstPosition = 0;
        data.lengthChange = -4;
        return true;
    };
    GuardedCommand(FileSettings);
    EXPECT_EQ(VideoPos().quant, 0);
    EXPECT_EQ(effect->rangeStart, 11);
    EXPECT_EQ(effect->rangeEnd, 14);
}

// Registers the program's verb in this process, then runs the real program with /Uninst as a child
// and checks that desktop entry, registry keys and path entry are gone.
TEST_F(MainWindowTest, UninstallAsAProcessRemovesTheVerbEverywhere) {
    const std::string root = kntest::RootFolder();
    // Sends the desktop entry into the test's own folder. The child is given the same folder
    // below, since otherwise the two would look in different places.
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ShellExt_CreateProgramVerb(KN_FRAMEMILL);
    // Registration is checked first; without that, finding nothing after the uninstall would prove
    // nothing.
    ASSERT_TRUE(std::filesystem::exists(DesktopEntryPath()));
    ASSERT_EQ(RegGetString(HKEY_CLASSES_ROOT, ".hav\\shell\\MovimOpen", ""), "Open with Movimill");
    int status = -1;
    apptest::WriteBytes(root + "/lsan.supp", "leak:libfontconfig.so\n"); // for sanitizer builds
    // The child shares this test's root folder and runs without display or sound. A child that
    // hangs is ended after 60 seconds and then gives a status other than 0. Its error output is
    // joined to the normal one, so a failure prints both.
    const std::string said = apptest::Run("env LSAN_OPTIONS=suppressions='" + root +
                                              "/lsan.supp' KINOVIA_DISPLAY=headless KINOVIA_AUDIO=null KINOVIA_ROOT='" + root +
                                              "' XDG_DATA_HOME='" + root + "/data' timeout 60 '" + KN_FRAMEMILL +
                                              "' /Uninst 2>&1",
                                          &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_FALSE(std::filesystem::exists(DesktopEntryPath()));
    QFasTable table;
    // Loads the association table so that the loop covers its extensions and not just the .hav
    // checked above.
    Fas_Create(table, kTableLoad, 0);
    for (const QFasItem& item : table.items)
        EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, Fas_FileType(item.extension) + "\\shell\\MovimOpen", ""), "")
            << item.extension;
    Fas_Free(table);
    EXPECT_EQ(apptest::ReadBytes(root + "/windows/win.ini").find("Movimill-Path"), std::string::npos);
    // Removed again so that later tests in this process do not write into this folder.
    unsetenv("XDG_DATA_HOME");
}

TEST_F(MainWindowTest, SnapshotWithFilesEffectsAndSelections) {
    const std::string clip = Movie("clip.hav", 30, 30 * 1764);
    TfrmMain* f = OpenMain();
    FileAddStringList({clip}, 0, 0);
    QOpticItem* effect = OpticNewItem(1);
    ASSERT_NE(effect, nullptr);
    OpticList().push_back(effect);
    List(kListOptic)->InsertItems(0, 1);
    List(kListOptic)->SetCurrent(0);
    List(kListAudio)->SetCurrent(0);
    List(kListVideo)->SetCurrent(0);
    ActiveListOnChange(kListVideo);
    driver.PumpUntilIdle();
    // A selected row of the active list is navy, of the others grey.
    auto rowColour = [&](LONG list) {
        // Each call takes a new picture, so it shows the state after the last change and pump.
        kn::Surface shot = driver.Snapshot(f->Handle());
        QListBox2* l = List(list);
        // A point in the middle of the first row, 40 pixels from the right edge and so away from a
        // short text at the left; what it hits is the row's background.
        POINT p{l->Left() + l->Width() - 40, l->Top() + l->ItemHeight() / 2 + 1};
        RECT wr{};
        GetWindowRect(f->Handle(), &wr);
        // The list's position is relative to the client area, but the picture covers the whole
        // window with frame and title. The distance between the two corners is therefore added to
        // the point, and the mask drops the pixel's top byte.
        POINT origin{0, 0};
        ClientToScreen(f->Handle(), &origin);
        return shot.Row(origin.y - wr.top + p.y)[origin.x - wr.left + p.x] & 0xFFFFFFu;
    };
    EXPECT_EQ(rowColour(kListVideo), 0x000080u);
    EXPECT_EQ(rowColour(kListAudio), 0x808080u);
    ActiveListOnChange(kListAudio);
    driver.PumpUntilIdle();
    EXPECT_EQ(rowColour(kListVideo), 0x808080u);
    EXPECT_EQ(rowColour(kListAudio), 0x000080u);
    EXPECT_TRUE(driver.SaveSnapshot(f->Handle(), kntest::RootFolder() + "/framemill-main.png"));

    // The video row's context menu: only enabled items, a line between the groups; 12 copies.
    const std::string menu = FileListPopupText();
    ActiveListOnChange(kListVideo);
    const std::string videoMenu = FileListPopupText();
    // The popup text gives caption and command code, joined by a bar; separators appear as "-|".
    EXPECT_NE(videoMenu.find("Open...|101"), std::string::npos) << videoMenu;
    EXPECT_NE(videoMenu.find("-|"), std::string::npos) << videoMenu;
    EXPECT_EQ(videoMenu.find("Paste Above"), std::string::npos) << videoMenu; // nothing to paste yet
    RunPopupCode(kListVideo, 12);
    EXPECT_EQ(MMBlock_GetCount(*ClipEditList().video), 1);
    // The copy has filled the clipboard list, so Paste Above is enabled now and appears in a menu
    // that lists enabled items.
    EXPECT_NE(FileListPopupText().find("Paste Above"), std::string::npos);
    (void)menu;
}

// The working data is filled as if a run were in progress, then a preview is rendered. The preview
// uses the same record, so it must leave every field checked here as it found it.
TEST_F(MainWindowTest, OutputPreviewLeavesARunsWorkingDataAlone) {
    OpenMain();
    FileAddStringList({Movie("clip.hav", 10)}, 0, 0);
    OutSet().colorDepth = 8;
    Qimg runImage1, runImage2;
    QWorkingData& w = Work();
    w.paletteMode = -1;
    w.frameIndex = 7;
    w.img1P = &runImage1;
    w.img2P = &runImage2;
    w.isLast = -1;
    CalcPosFromQuant(VideoPos(), *EditList().video, 3);
    RenderOutputPreview();
    EXPECT_EQ(w.paletteMode, -1);
    EXPECT_EQ(w.frameIndex, 7);
    EXPECT_EQ(w.img1P, &runImage1);
    EXPECT_EQ(w.img2P, &runImage2);
    EXPECT_EQ(w.isLast, -1);
    // A picture was really made; otherwise the unchanged fields would prove nothing.
    EXPECT_TRUE(ImgValid(MainWin().outputImage));
    // Cleared because img1P and img2P point to local images that end with this function.
    w = QWorkingData{};
}

// A single frame leaves nothing to move to, so slider and step commands are off. With 31 frames
// the position has to follow the drag at once, while the picture waits for the button to be
// released.
TEST_F(MainWindowTest, SliderDecodesOnReleaseAndOnKeys) {
    TfrmMain* f = OpenMain();
    FileAddStringList({Movie("one.hav", 1)}, 0, 0);
    QTrackBar2* bar = MainWin().trackBar;
    EXPECT_FALSE(bar->Enabled());
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_FALSE(f->btnFrameNext->Enabled());
    EXPECT_FALSE(f->btnToEnd->Enabled());
    EXPECT_FALSE(f->mnuGoto->Enabled());

    FileAddStringList({Movie("clip.hav", 30)}, 1, 0);
    ASSERT_TRUE(bar->Enabled());
    EXPECT_TRUE(f->mnuGoto->Enabled());
    SetVideoUnit(0);
    // Pictures taken from the cache count as well as decoded ones, so a preview is noticed
    // whichever way it was got.
    auto decodes = [] { return ImgCache_Counters().decoded + ImgCache_Counters().hits; };
    const LONG before = decodes();
    RECT rc{};
    GetClientRect(bar->Handle(), &rc);
    driver.MouseDown(bar->Handle(), rc.right - 10, rc.bottom / 2);
    const LONG moved = bar->Position();
    EXPECT_GT(moved, 0);
    EXPECT_EQ(VideoPos().quant, moved);
    EXPECT_EQ(List(kListVideo)->Current(), VideoPos().block);
    // The status line counts from 1, hence moved + 1; the total is 1 + 30 frames from the two
    // movies.
    EXPECT_NE(f->panStatus->Caption().find("Frame " + std::to_string(moved + 1) + " of 31"), std::string::npos)
        << f->panStatus->Caption();
    EXPECT_EQ(decodes(), before); // not while the button is held
    driver.MouseUp(bar->Handle(), rc.right - 10, rc.bottom / 2);
    driver.PumpUntilIdle();
    EXPECT_GT(decodes(), before);

    const LONG atKey = decodes();
    const LONG position = bar->Position();
    bar->SetFocus();
    // Left at position 0 would not move, so the key is chosen to be sure of a change.
    driver.PressKey(position > 0 ? VK_LEFT : VK_RIGHT);
    driver.PumpUntilIdle();
    EXPECT_NE(VideoPos().quant, position);
    EXPECT_GT(decodes(), atKey);
}

// Takes the window through five states and compares the commands in the table with their expected
// state in each one.
TEST_F(MainWindowTest, CommandStatesFollowTheLists) {
    TfrmMain* f = OpenMain();
    // The table mixes menu items and buttons, so the name is looked up once and tried as either.
    // An unknown name is reported as a failure and does not pass as disabled.
    auto on = [&](const char* name) {
        TComponent* c = kn::vcltest::Find(f, name);
        if (TMenuItem* m = As<TMenuItem>(c))
            return m->Enabled();
        if (TControl* x = As<TControl>(c))
            return x->Enabled();
        ADD_FAILURE() << name;
        return false;
    };
    struct Row {
        const char* item;
        // One column for each state, in the order of the numbers given to check. A new state needs
        // a column here, a value in each row and a place in the array inside check.
        bool empty, video, audioActive, clipboards, effectsActive;
    };
    const Row rows[] = {
        {"mnuGoto", false, true, true, true, true},
        {"btnFrameNext", false, true, true, true, true},
        {"mnuFileInsert", false, true, true, true, true},
        {"btnFileInsert", false, true, true, true, true},
        {"mnuSaveCurFrame", false, true, true, true, true},
        {"mnuFileSettings", false, true, true, true, false},
        {"btnFileDelete", false, true, true, true, false},
        {"mnuPlayInput", false, true, true, true, false},
        {"mnuListExport", false, true, true, true, true},
        {"mnuSelectAll", false, true, true, true, true},
        {"mnuCut", false, true, true, true, true},
        {"mnuPaste", false, false, false, true, true},
        {"mnuDupAbove", false, false, false, true, false},
        {"mnuDefineOutput", false, true, true, true, true},
        {"btnStart", false, true, true, true, true},
        {"mnuRenderPV", false, true, true, true, true},
        {"mnuFuncInsert", false, false, false, true, true},
        {"btnFuncSettings", false, false, false, true, true},
        {"mnuFuncClear", false, false, false, true, true},
        {"mnuMatrix", false, true, true, true, true},
        {"mnuSessionDefault", false, false, false, false, false},
        {"mnuPlayPV", false, false, false, false, false},
        {"mnuPlayOutVideo", false, false, false, false, false},
    };
    auto check = [&](int state, const char* what) {
        // The states are worked out on the spot, so the result does not depend on idle processing
        // having run.
        UpdateCommandStates();
        for (const Row& r : rows) {
            const bool expected[] = {r.empty, r.video, r.audioActive, r.clipboards, r.effectsActive};
            EXPECT_EQ(on(r.item), expected[state]) << r.item << " with " << what;
        }
    };
    check(0, "empty lists");
    // The movie has sound, 1,764 samples for each of its frames, so the video and the audio list
    // each get a block.
    FileAddStringList({Movie("clip.hav", 30, 30 * 1764)}, 0, 0);
    ActiveListOnChange(kListVideo);
    check(1, "a movie, video row current");
    ActiveListOnChange(kListAudio);
    check(2, "the audio list active");
    GUIAudioCopy();
    ActiveListOnChange(kListVideo);
    GUIVideoCopy();
    QOpticItem* effect = OpticNewItem(1);
    ASSERT_NE(effect, nullptr);
    OpticList().push_back(effect);
    List(kListOptic)->InsertItems(0, 1);
    List(kListOptic)->SetCurrent(0);
    ActiveListOnChange(kListOptic);
    // Each list has its own clipboard, and all three are filled before the fourth state is
    // checked.
    GUIOpticCopy();
    ActiveListOnChange(kListVideo);
    check(3, "clipboards filled");
    ActiveListOnChange(kListOptic);
    check(4, "the effect list active");

    // A log made behind the program's back shows when the menu opens.
    EXPECT_FALSE(on("mnuViewLog"));
    apptest::WriteBytes(Prefs().logFile, "made elsewhere\r\n");
    // Calls the handler that runs when the log menu opens; this is where the file is looked for,
    // so the log is noticed without any other command.
    f->mnuExecLogClick(f->mnuExecLog);
    EXPECT_TRUE(on("mnuViewLog"));
    EXPECT_TRUE(on("mnuDeleteLog"));
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuDeleteLog"));
    EXPECT_FALSE(std::filesystem::exists(Prefs().logFile));
    EXPECT_FALSE(on("mnuViewLog"));
}

TEST_F(MainWindowTest, HelpAndTheMpegRateQuestion) {
    TfrmMain* f = OpenMain();
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuHelpContents"));
    ASSERT_FALSE(driver.HelpRequests().empty());
    EXPECT_EQ(driver.HelpRequests().back().command, UINT(HELP_FINDER));
    EXPECT_NE(driver.HelpRequests().back().file.find("help.hlp"), std::string::npos);

    // The output name ends in .mpg and 24.5 is no MPEG frame rate, so announcing the change brings
    // up the question. Yes leads to the help topic checked below.
    FileAddStringList({Movie("clip.hav", 10)}, 0, 0);
    OutSetStr(OutSet().vidFile, dir_ + "out.mpg");
    OutSet().fps = 24.5;
    const size_t boxes = driver.MessageBoxes().size();
    AnswerYes();
    OutputFiles_OnChange(OutSet(), 0);
    int questions = 0;
    // Starts after the boxes that were there before, and compares just the beginning of the text,
    // up to the rounded rate.
    for (size_t i = boxes; i < driver.MessageBoxes().size(); ++i) {
        const std::string& text = driver.MessageBoxes()[i].text;
        if (text.rfind("MPEG doesn't support the frame rate you entered (24.50), it will be rounded to the "
                       "closest supported (25.00).",
                       0) == 0)
            ++questions;
    }
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(driver.HelpRequests().back().command, UINT(HELP_CONTEXT));
    EXPECT_EQ(driver.HelpRequests().back().data, 95u);
    const double rate = OutSet().fps; // by value: the record is packed
    // The question announces the rounding, but the setting keeps the rate as it was entered.
    EXPECT_EQ(rate, 24.5);
}

// Checks the text of the output panel, first with sound and picture going into one file, then with
// video alone, where the audio part has to say that there is none.
TEST_F(MainWindowTest, OutputDescription) {
    OpenMain();
    FileAddStringList({Movie("in.hav", 10, 10 * 4410)}, 0, 0);
    ASSERT_EQ(MMBlock_GetCount(*EditList().audio), 1);
    OutSetStr(OutSet().vidFile, dir_ + "out.avi");
    OutSet().outMode = kOutModeSameFile;
    OutputFiles_OnChange(OutSet(), 0);
    // The fields are set after the change was announced, so the panel is refreshed by hand to show
    // them.
    OutSet().colorDepth = 8;
    OutSet().singlePalette = -1;
    OutSet().dithering = -1;
    ShowOutputInfo();
    const std::string text = form_->lstOutInfo->Lines()->Text();
    EXPECT_EQ(text.rfind("VIDEO OUTPUT\r\n  File name: \t" + dir_ + "out.avi\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("  Color depth: \t8-bit, single palette, dithered\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Frames: \t\t10\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n\r\nAUDIO OUTPUT\r\n  File name: \t" + dir_ + "out.avi\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  Samples: \t44,100"), std::string::npos) << text;
    OutSet().outMode = kOutModeVideoOnly;
    OutputFiles_OnChange(OutSet(), 0);
    ShowOutputInfo();
    EXPECT_NE(form_->lstOutInfo->Lines()->Text().find("AUDIO OUTPUT\r\n  No audio output"), std::string::npos);
}

// A numbered image added alone brings in its whole sequence as one block, while several images
// added together stay single. Then movies with sound are inserted to test the links between
// picture and sound.
TEST_F(MainWindowTest, SequencesAndLinkedPairs) {
    for (int i = 1; i <= 25; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img%04d.tga", i);
        apptest::WriteImage(dir_ + name, 8, 6);
    }
    OpenMain();
    FileAddStringList({dir_ + "img0001.tga"}, 0, 0);
    ASSERT_EQ(MMBlock_GetCount(*EditList().video), 1);
    QLB2_ItemData row;
    row.Index = 0;
    VideoListNameProviderCBF(row);
    EXPECT_EQ(row.Text, "img0001.tga  (sequence of 25 images)");
    // Among several files it is a single image.
    FileAddStringList({dir_ + "img0002.tga", dir_ + "img0003.tga"}, 1, 0);
    // 25 frames of the sequence and two single images.
    EXPECT_EQ(EditList().video->totalQuants, 27);

    // Movies with sound above the first row keep every pair linked.
    const std::string a = Movie("a.hav", 5, 5 * 1764), b = Movie("b.hav", 5, 5 * 1764);
    FileAddStringList({a}, 3, 0);
    // Inserted above everything, this moves all later blocks down by one: a.hav goes from video
    // index 3 to 4 and from audio index 0 to 1. Links are plain indexes, so both directions have
    // to be corrected.
    FileAddStringList({b}, 0, 0);
    const QMMBlockList& video = *EditList().video;
    const QMMBlockList& audio = *EditList().audio;
    ASSERT_EQ(MMBlock_GetCount(audio), 2);
    for (LONG i = 0; i < MMBlock_GetCount(video); ++i) {
        const QMMBlockInfo* v = MMBlock_GetPtrByIndex(video, i);
        // The images have no sound and so no partner to check.
        if (!v->linked)
            continue;
        const QMMBlockInfo* partner = MMBlock_GetPtrByIndex(audio, v->link);
        ASSERT_NE(partner, nullptr);
        EXPECT_EQ(partner->link, i);
        EXPECT_EQ(partner->fileIndex, v->fileIndex);
    }
}

// One range entered in seconds must be converted to frames and given to both selected effects. At
// 25 frames a second, 0.4 becomes frame 10 and 1.2 becomes frame 30.
TEST_F(MainWindowTest, EffectRangeInTimeReachesEverySelectedEffect) {
    OpenMain();
    FileAddStringList({Movie("clip.hav", 50)}, 0, 0); // 25 frames a second
    for (int i = 0; i < 2; ++i) {
        QOpticItem* effect = OpticNewItem(1);
        ASSERT_NE(effect, nullptr);
        OpticList().push_back(effect);
    }
    List(kListOptic)->InsertItems(0, 2);
    // The selection is set from its first row, its last row and the number of rows; the three
    // values have to agree.
    List(kListOptic)->SetSelStart(0);
    List(kListOptic)->SetSelEnd(1);
    List(kListOptic)->SetSelCount(2);
    SetVideoUnit(1);
    AppDialogs().DlgOpticRange = [](QOpticRangeData& data) {
        EXPECT_DOUBLE_EQ(data.maximumValue, 33333333.3);
        data.start = 0.4; // frame 10
        data.end = 1.2;   // frame 30
        // Any value but 0 counts as true. Just the start is marked here, so flexEnd must stay
        // false in both effects.
        data.adjustStart = -1;
        return true;
    };
    GuardedCommand(GUIOpticRange);
    for (const QOpticItem* effect : OpticList()) {
        EXPECT_EQ(effect->rangeStart, 10);
        EXPECT_EQ(effect->rangeEnd, 30);
        EXPECT_TRUE(effect->flexStart);
        EXPECT_FALSE(effect->flexEnd);
    }
}

TEST_F(MainWindowTest, ImportWithoutAPositionGoesToTheTop) {
    OpenMain();
    const std::string a = Movie("a.hav", 3), b = Movie("b.hav", 4);
    FileAddStringList({a}, 0, 0);
    // With both positions reset the import has no row to insert at. The new file must then go to
    // index 0, above the movie that is already there.
    ResetPos(VideoPos());
    ResetPos(AudioPos());
    apptest::WriteBytes(dir_ + "list.lst", b + "\r\n");
    AppHooks().FileOpenDlg = [&](const std::string&, std::string&, const std::string&, LONG&) {
        return dir_ + "list.lst";
    };
    GuardedCommand(GUIListImport);
    const QMMBlockList& video = *EditList().video;
    ASSERT_EQ(MMBlock_GetCount(video), 2);
    EXPECT_EQ(MMFile_GetShortNameByIndex(*video.files, MMBlock_GetPtrByIndex(video, 0)->fileIndex), "b.hav");
}

TEST_F(MainWindowTest, AFailedStartShowsOneBoxAndStillOpensTheCommandLine) {
    const std::string clip = Movie("clip.hav", 3);
    commandLine_ = "framemill /Open:\"" + clip + "\"";
    DefaultTemplate(0x123456);
    // The low-colour warning is the step that fails; the default session
    // would be loaded after it.
    setenv("KINOVIA_SCREEN_DEPTH", "8", 1);
    // Takes the place of the warning and leaves an error behind, so the start fails at a known
    // step. The warning itself shows no box, so the one box counted below is the start's own
    // report.
    AppHooks().WarningBox = [](const std::string&) { ErrSetMsg(kErrFamilyMessage, "Start-up failed here."); };
    OpenMain();
    unsetenv("KINOVIA_SCREEN_DEPTH");
    int shown = 0;
    for (const kn::MessageBoxRecord& box : driver.MessageBoxes())
        shown += box.text.find("Start-up failed here.") != std::string::npos;
    EXPECT_EQ(shown, 1);
    EXPECT_NE(BorderColor(), 0x123456); // the steps after the failure did not run
    // The command line's files still came in.
    ASSERT_EQ(MMBlock_GetCount(*EditList().video), 1);
    EXPECT_EQ(List(kListVideo)->Count(), 1);
    // The error has been reported and must be cleared, or it would be taken for a failure of the
    // next command.
    EXPECT_TRUE(ErrNone());
}

// The template's settings come back when the last block of both lists is gone, and not before. The
// border colour tells the two apart: 0x123456 from the template, 0x654321 for the session in
// progress.
TEST_F(MainWindowTest, DeletingEveryBlockLoadsTheDefaultTemplate) {
    DefaultTemplate(0x123456);
    TfrmMain* f = OpenMain();
    EXPECT_EQ(BorderColor(), 0x123456);
    FileAddStringList({Movie("a.hav", 5, 5 * 1764)}, 0, 0);
    // This movie has no sound, so the audio list keeps the single block of a.hav that the later
    // steps depend on.
    FileAddStringList({Movie("b.hav", 5)}, 1, 1);
    OutSet().borderColor = 0x654321;
    // Some blocks go: the session stays.
    ActivateList(kListVideo);
    List(kListVideo)->SetCurrent(1);
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuDelete"));
    ASSERT_EQ(MMBlock_GetCount(*EditList().video), 1);
    EXPECT_EQ(BorderColor(), 0x654321);
    List(kListVideo)->SetCurrent(0);
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuDelete"));
    EXPECT_EQ(MMBlock_GetCount(*EditList().video), 0);
    EXPECT_EQ(BorderColor(), 0x654321); // the audio block is left
    // The last audio block goes: every list is empty, the template is back.
    ActivateList(kListAudio);
    List(kListAudio)->SetCurrent(0);
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuDelete"));
    EXPECT_EQ(MMBlock_GetCount(*EditList().audio), 0);
    EXPECT_EQ(BorderColor(), 0x123456);
    EXPECT_EQ(List(kListAudio)->Count(), 0);
    // The file table is emptied along with the blocks, so no entry stays behind for a file without
    // a block.
    EXPECT_EQ(EditList().files->items.size(), 0u);
}

// The decoded-image cache keeps its input open between pictures; deleting
// the last block of that file closes it, so that the file can be changed.
TEST_F(MainWindowTest, DeletingAFilesLastBlockClosesItInTheImageCache) {
    TfrmMain* f = OpenMain();
    const std::string a = Movie("a.hav", 5), b = Movie("b.hav", 5);
    // Three blocks but two files, as b is named twice. The first delete therefore must not close
    // it, and the second must.
    FileAddStringList({a, b, b}, 0, 0);
    ASSERT_EQ(MMBlock_GetCount(*EditList().video), 3);
    // The last frame is b's, decoded; the first is a's again, from the
    // cache, which leaves b's file open.
    vcl.Click(f->btnToEnd);
    driver.PumpUntilIdle();
    vcl.Click(f->btnToStart);
    driver.PumpUntilIdle();
    // Makes sure the starting point is right: a's picture is shown, yet b is the file held open.
    ASSERT_EQ(ImgCache_OpenFileName(), b);
    ActivateList(kListVideo);
    List(kListVideo)->SetCurrent(2);
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuDelete"));
    EXPECT_EQ(ImgCache_OpenFileName(), b) << "another block still names the file";
    List(kListVideo)->SetCurrent(1);
    ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuDelete"));
    ASSERT_EQ(MMBlock_GetCount(*EditList().video), 1);
    EXPECT_EQ(ImgCache_OpenFileName(), "");
}

TEST_F(MainWindowTest, ACancelledOpenDialogClearsTheStatusAndAddsNothing) {
    TfrmMain* f = OpenMain();
    FileAddStringList({Movie("clip.hav", 5)}, 0, 0);
    std::string during;
    // The status text is read while the dialog is open, since it is gone again when the key press
    // returns.
    driver.OnModal([&](kn::ModalLoop& loop) {
        during = f->panStatus->Caption();
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    f->SetFocus();
    driver.PressKey('O', kn::TestDriver::Control);
    driver.PumpUntilIdle();
    EXPECT_EQ(during, " Opening files...       ");
    EXPECT_EQ(f->panStatus->Caption(), "        ");
    EXPECT_EQ(MMBlock_GetCount(*EditList().video), 1);
    EXPECT_EQ(List(kListVideo)->Count(), 1);
}

TEST_F(MainWindowTest, AnUnsupportedStreamAsksToShowTheFileInformation) {
    if (!apptest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    // Video under a four-character code no decoder knows, with plain sound.
    const std::string avi = dir_ + "odd.avi";
    int status = -1;
    // Makes 0.4 seconds of test picture at 10 frames a second, 4 frames in all, with a tone at
    // 8,000 samples a second. The picture is ordinary MPEG-4 with its code overwritten, and the
    // PCM sound stays readable.
    apptest::Run("ffmpeg -v error -y -f lavfi -i testsrc=s=32x24:d=0.4:r=10 -f lavfi -i sine=d=0.4:r=8000 "
                 "-c:v mpeg4 -vtag QQZZ -strict -2 -c:a pcm_s16le '" + avi + "' 2>&1",
                 &status);
    ASSERT_EQ(status, 0);
    OpenMain();
    std::vector<std::string> viewer;
    AppDialogs().DlgNotepadInfo = [&](const std::string& caption, bool, LONG) {
        std::string text;
        // The text is collected inside the hook, at the moment the viewer would show it.
        InfoListGetStr(false, text);
        viewer.push_back(caption + "|" + text);
    };
    AnswerYes();
    FileAddStringList({avi}, 0, 0);
    ASSERT_FALSE(driver.MessageBoxes().empty());
    EXPECT_EQ(driver.MessageBoxes().back().text, "File \"odd.avi\" contains video or audio stream that is not "
                                                 "supported. Do you want to see the file information?");
    ASSERT_EQ(viewer.size(), 1u);
    EXPECT_EQ(viewer[0].rfind("File Information|", 0), 0u);
    EXPECT_NE(viewer[0].find("odd.avi"), std::string::npos) << viewer[0];
    // The supported part is added.
    EXPECT_EQ(MMBlock_GetCount(*EditList().video), 0);
    EXPECT_EQ(MMBlock_GetCount(*EditList().audio), 1);

    // No: nothing is shown.
    AnswerNo();
    FileAddStringList({avi}, 0, 0);
    // Still the one entry from the first time, so No did not open the viewer.
    EXPECT_EQ(viewer.size(), 1u);
}

// Converts the same movie twice to a single palette, once undisturbed and once with the slider
// dragged at each pump. The previews share data with the run, so any trace they left would show as
// a difference between the two files.
TEST_F(MainWindowTest, SliderDragsDuringASinglePaletteRunChangeNoByte) {
    const std::string in = Movie("in.hav", 12); // other colours in every frame
    TfrmMain* f = OpenMain();
    FileAddStringList({in}, 0, 0);
    QTrackBar2* bar = MainWin().trackBar;
    ASSERT_TRUE(bar->Enabled());
    // The run counts the colours of every frame, then maps every frame to
    // the one palette; the slider is dragged whenever the run pumps.
    auto run = [&](const std::string& name, bool drag) {
        OutSetStr(OutSet().vidFile, dir_ + name);
        OutSet().outMode = kOutModeVideoOnly;
        OutputFiles_OnChange(OutSet(), 0);
        OutSet().colorDepth = 8;
        OutSet().singlePalette = -1;
        OutSet().dithering = 0;
        std::set<LONG> passes;
        const auto pump = AppHooks().ProcessMessages;
        AppHooks().ProcessMessages = [&] {
            if (drag) {
                RECT rc{};
                GetClientRect(bar->Handle(), &rc);
                // The target is the end farther from the slider in a movie of 12 frames, so each
                // drag really moves it and asks for a new picture.
                const int x = bar->Position() < 6 ? rc.right - 5 : 5;
                const LONG previews = ImgCache_Counters().decoded + ImgCache_Counters().hits;
                driver.MouseDown(bar->Handle(), x, rc.bottom / 2);
                driver.MouseMove(bar->Handle(), x, rc.bottom / 2 - 1);
                driver.MouseUp(bar->Handle(), x, rc.bottom / 2 - 1);
                // The pass is noted only if a picture was fetched during this drag; a drag without
                // a preview would prove nothing.
                if (ImgCache_Counters().decoded + ImgCache_Counters().hits > previews)
                    passes.insert(Work().pass);
            }
            pump();
        };
        ASSERT_TRUE(vcl.ChooseMenuItem(f, "mnuStart"));
        driver.PumpUntilIdle();
        AppHooks().ProcessMessages = pump;
        if (drag) {
            // A preview fell into the pass that counts colours and into the one that writes, so
            // both had the chance to be disturbed.
            EXPECT_EQ(passes, (std::set<LONG>{1, 2})) << "a preview was shown in each pass";
        }
    };
    run("plain.avi", false);
    run("dragged.avi", true);
    // The text after the check is evaluated on failure alone, and in that case the record has a
    // first box.
    EXPECT_TRUE(driver.MessageBoxes().empty()) << driver.MessageBoxes().front().text;
    const std::string plain = apptest::ReadBytes(dir_ + "plain.avi");
    // 12 frames of 16 by 12 pixels at one byte each are 2,304 bytes. A smaller file would hold no
    // full output, and two empty ones would compare as equal.
    ASSERT_GT(plain.size(), 12u * 16 * 12);
    // Compared inside EXPECT_TRUE, so a difference does not print both files byte by byte.
    EXPECT_TRUE(plain == apptest::ReadBytes(dir_ + "dragged.avi")) << "the dragged run wrote other bytes";
}

} // namespace
