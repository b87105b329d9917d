// The Options dialog headless: pages, what typed values read back as, the
// preview-mode lines, the hints and shell messages, the sound played once,
// and the player associations kept only by OK.

#include <filesystem>

#include "converter/app/dialogs/wOptions.h"
#include "converter/app/files/FileAssoc.h"
#include "converter/app/files/PlayerLink.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/base/iniwrap.h"
#include "converter/engine/ui/tests/UiTestSupport.h"
#include "tests/TestSupport.h"

using namespace framemill;

namespace {

// Runs the Options dialog without a user: Run queues a handler that finds the open form, lets the
// test's body act on it, clicks OK or Cancel, and hands back what DlgOptions returned. The handler
// must be queued before the dialog opens, because the call returns only when the dialog ends.
// SetUp gives each test new global preferences, an ini path below the test root and a filled
// player table, which TearDown frees. The tests then compare those globals, the recorded message
// boxes and the hook calls with what was typed or clicked.
class OptionsTest : public uitest::UiTest {
protected:
    // Only the folder for the ini file is created, not the file itself. The player test relies on
    // this when it checks that Cancel has written nothing.
    void SetUp() override {
        UiTest::SetUp();
        AppHooksReset();
        Prefs() = QPrefs{};
        Prefs().iniFile = kntest::RootFolder() + "/windows/Movimill.ini";
        std::filesystem::create_directories(kntest::RootFolder() + "/windows");
        Prefs().tempFolder = "/tmp/";
        setenv("XDG_DATA_HOME", (kntest::RootFolder() + "/share").c_str(), 1);
        AssocInit();
    }
    // The player table is global, so it is freed here rather than left for the next test's
    // AssocInit. The base class goes last, as it was set up first.
    void TearDown() override {
        Fas_Free(PlayerTable());
        unsetenv("XDG_DATA_HOME");
        AppHooksReset();
        UiTest::TearDown();
    }
    // Pages 1 and 3 open the form at once. For any other page a message box comes first, so its
    // handler is queued ahead of the form's handler; in the other order each handler would meet
    // the wrong window.
    bool Run(LONG page, const std::function<void(TfrmOptions&)>& body, bool ok = true) {
        // An invalid page says so before the form shows.
        if (page != 1 && page != 3)
            driver.OnModal([this](kn::ModalLoop& loop) {
                EXPECT_EQ(loop.kind, kn::ModalKind::MessageBox);
                driver.PressKey(VK_RETURN);
            });
        driver.OnModal([this, body, ok](kn::ModalLoop&) {
            auto* f = Active<TfrmOptions>();
            // A failed assertion leaves only this handler, before any button is clicked; it does
            // not end the test itself.
            ASSERT_NE(f, nullptr);
            body(*f);
            // The button is clicked after the body, so the body sees the open form and its edits
            // are in place when OK takes them over.
            vcl.Click(kn::vcltest::FindAs<TButton>(f, ok ? "btnOK" : "btnCancel"));
        });
        return DlgOptions(page);
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> t;
        for (const auto& b : driver.MessageBoxes())
            t.push_back(b.text);
        return t;
    }
};

// Preset 0 is checked against fixed text, preset 3 against a line built from its table entry. That
// line has a space before the closing parenthesis, where preset 0 has the word "grayscale".
TEST(OptionsTexts, PreviewModeLines) {
    EXPECT_EQ(PreviewModeText(0), "Super Fast  (max. 100 x 100, 8-bit grayscale)");
    const QpstPreview& high = PreviewPreset(3);
    EXPECT_EQ(PreviewModeText(3), high.name + "  (max. " + std::to_string(high.width) + " x " +
                                      std::to_string(high.height) + ", " + std::to_string(high.bits) + "-bit )");
}

// The page argument counts from 1 and the page control from 0, so 1 shows index 0 and 3 shows
// index 2. Pages 2 and 0 are refused with a box, yet the dialog still opens, on index 0.
TEST_F(OptionsTest, PagesAndAnInvalidPage) {
    struct Case {
        LONG page;
        int shown;
        bool invalid;
    } cases[] = {{1, 0, false}, {3, 2, false}, {2, 0, true}, {0, 0, true}};
    for (const Case& c : cases) {
        // Starting at -1 keeps a body that never ran from passing as page index 0.
        int shown = -1;
        // The driver's list of boxes grows over all cases, so only the increase is compared.
        const size_t before = driver.MessageBoxes().size();
        ASSERT_TRUE(Run(c.page, [&](TfrmOptions& f) { shown = f.PageControl1->ActivePageIndex(); }));
        EXPECT_EQ(shown, c.shown) << c.page;
        EXPECT_EQ(driver.MessageBoxes().size(), before + (c.invalid ? 1 : 0)) << c.page;
        if (c.invalid) {
            EXPECT_EQ(driver.MessageBoxes().back().text, "Invalid tab setting");
        }
    }
}

// A frame rate of 0 is raised to 0.001 and 2000000 is cut to 1000000, while "abc" keeps the old
// rate of 30. A cache size that is no number reads as 0. The temp folder gains a closing slash,
// and one that is already there is not doubled.
TEST_F(OptionsTest, TypedValuesReadBack) {
    struct Case {
        const char* fps;
        double wantFps;
        const char* cache;
        LONG wantCache;
        const char* temp;
        const char* wantTemp;
    } cases[] = {
        {"0", 0.001, "lots", 0, "/var/tmp/kn", "/var/tmp/kn/"},
        {"abc", 30, "64", 64, "/var/tmp/kn/", "/var/tmp/kn/"},
        {"2000000", 1000000, "", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        // Set again for each case, since the case before has left its own rate here and "abc" must
        // fall back to 30.
        Prefs().defaultFPS = 30;
        ASSERT_TRUE(Run(1, [&](TfrmOptions& f) {
            // The page is brought to the front before typing, because a control on a hidden page
            // cannot take the keyboard focus.
            f.PageControl1->SetActivePageIndex(1);
            TypeInto(f.edFPS, c.fps);
            f.PageControl1->SetActivePageIndex(2);
            TypeInto(f.edCacheSize, c.cache);
            TypeInto(f.edTempFolder, c.temp);
            // Blank cases are also set directly, so the result does not depend on how TypeInto
            // treats text without characters.
            if (!*c.cache)
                f.edCacheSize->SetText("");
            if (!*c.temp)
                f.edTempFolder->SetText("");
        }));
        EXPECT_DOUBLE_EQ(Prefs().defaultFPS, c.wantFps);
        EXPECT_EQ(Prefs().imgCacheSize, c.wantCache);
        EXPECT_EQ(Prefs().tempFolder, c.wantTemp);
    }
}

// Loads the form from the preferences and writes it back unedited. Flags of -1 must return as -1
// and not as 1, and 12.5 must survive being shown as text.
TEST_F(OptionsTest, OkWithoutChangesChangesNothing) {
    QPrefs& p = Prefs();
    p.warningOverwrite = 0;
    p.signalEnd = -1;
    p.signalSound = "/snd/end.wav";
    p.signalMin = 3;
    p.defaultSession = "/s/default.kvs";
    p.defaultFPS = 12.5;
    p.imgSeqMode = 2;
    p.previewBackColor = 0x123456;
    p.resamplePV = -1;
    p.imgCacheSize = 17;
    p.pvRenderMode = 3;
    p.tempFolder = "/tmp/kn/";
    p.playInput = -1;
    p.playOutput = 0;
    // p refers to the global record, which OK writes to, so the comparison needs a real copy taken
    // before the dialog opens.
    const QPrefs before = p;
    bool signalOn = false;
    ASSERT_TRUE(Run(1, [&](TfrmOptions& f) { signalOn = f.edBeepFile->Enabled(); }));
    EXPECT_TRUE(signalOn);
    EXPECT_EQ(p.warningOverwrite, before.warningOverwrite);
    EXPECT_EQ(p.signalEnd, before.signalEnd);
    EXPECT_EQ(p.signalSound, before.signalSound);
    EXPECT_EQ(p.signalMin, before.signalMin);
    EXPECT_EQ(p.defaultSession, before.defaultSession);
    EXPECT_DOUBLE_EQ(p.defaultFPS, before.defaultFPS);
    EXPECT_EQ(p.imgSeqMode, before.imgSeqMode);
    EXPECT_EQ(p.previewBackColor, before.previewBackColor);
    EXPECT_EQ(p.resamplePV, before.resamplePV);
    EXPECT_EQ(p.imgCacheSize, before.imgCacheSize);
    EXPECT_EQ(p.pvRenderMode, before.pvRenderMode);
    EXPECT_EQ(p.tempFolder, before.tempFolder);
    EXPECT_EQ(p.playInput, before.playInput);
    EXPECT_EQ(p.playOutput, before.playOutput);
}

TEST_F(OptionsTest, HintsShellCommandsAndTheSoundPlayedOnce) {
    // Stands in for the file dialog: it checks the title and filter it is given and returns a
    // fixed path, so no second window opens.
    AppHooks().FileOpenDlg = [](const std::string& title, std::string&, const std::string& filter, LONG&) {
        EXPECT_EQ(title, "Choose Sound File");
        EXPECT_EQ(filter, "WAV files (*.wav)|*.wav");
        return std::string("/snd/done.wav");
    };
    std::vector<std::string> hints;
    // Both start at the opposite of the expected value, so a body that never ran makes the checks
    // fail.
    bool enabledBefore = true, enabledAfter = false;
    ASSERT_TRUE(Run(1, [&](TfrmOptions& f) {
        for (TButton* b : {f.btnShellCreate, f.btnShellRemove, f.btnDesktopLink})
            hints.push_back(b->Hint());
        enabledBefore = f.edBeepFile->Enabled();
        vcl.Click(f.chkSignalEnd);
        enabledAfter = f.edBeepFile->Enabled();
        vcl.Click(f.btnBeepFile);
        vcl.Click(f.btnShellCreate);
        vcl.Click(f.btnShellRemove);
        Snapshot(&f, "options");
    }));
    EXPECT_EQ(hints, (std::vector<std::string>{"Add \"Open with Movimill\" to Explorer context menu.",
                                               "Remove \"Open with Movimill\" from Explorer context menu.",
                                               "Add shortcut to Movimill to Windows desktop."}));
    EXPECT_FALSE(enabledBefore);
    EXPECT_TRUE(enabledAfter);
    EXPECT_EQ(Prefs().signalSound, "/snd/done.wav");
    // The whole list is compared, so a second playing, for instance one at choosing and one at OK,
    // would fail here.
    EXPECT_EQ(apptest::Calls("PlayWave"), std::vector<std::string>{"PlayWave: /snd/done.wav"});
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Shell extension created. When you right-click a media file in Windows Explorer you "
                              "will now find \"Open with Movimill\" command.",
                              "Shell extensions removed."}));
}

// The list row and the stored number differ: association 2 shows as row 1, and row 2 is stored as
// kUnsetMark.
TEST_F(OptionsTest, PlayerChoicesKeptByOkAndUndoneByCancel) {
    const LONG avi = Fas_GetIndexByExt(PlayerTable(), ".avi");
    ASSERT_NE(avi, kUnsetMark);
    ASSERT_EQ(Fas_GetAssoc(PlayerTable(), avi), 2);
    auto chooseNone = [&](TfrmOptions& f) {
        f.PageControl1->SetActivePageIndex(3);
        f.lstPlayExt->SetItemIndex(avi);
        // The handler is called by hand, because setting the index in code does not count as a
        // user's choice.
        f.lstPlayExt->OnChange(f.lstPlayExt);
        EXPECT_EQ(f.lstPlayApp->ItemIndex(), 1); // "System Default Player"
        f.lstPlayApp->SetItemIndex(2);           // "None"
        f.lstPlayApp->OnChange(f.lstPlayApp);
    };
    // Cancel must bring the table back to 2, although the change handler has already run, and must
    // not create the ini file.
    EXPECT_FALSE(Run(1, chooseNone, false));
    EXPECT_EQ(Fas_GetAssoc(PlayerTable(), avi), 2);
    EXPECT_FALSE(std::filesystem::exists(Prefs().iniFile));

    ASSERT_TRUE(Run(1, chooseNone));
    EXPECT_EQ(Fas_GetAssoc(PlayerTable(), avi), kUnsetMark);
    // The default handed to the read differs from the expected value, so a missing key cannot pass
    // for a stored one.
    std::string value = "<none>";
    PrefsPrepare(Prefs().iniFile, "FileFmtAssoc");
    PrefsReadStr(".avi", value, "<none>");
    EXPECT_EQ(value, "");
}

} // namespace
