// The Define Output dialog headless: name completion, the output modes'
// enabling, frame rate, interleave and audio rules, the depth list, its
// texts, browsing, help, and what OK and Cancel leave in the caller's record.

#include <cstring>
#include <filesystem>

#include "converter/app/dialogs/wGeometry.h"
#include "converter/app/dialogs/wOutput.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/ValueList.h"
#include "converter/engine/formats/conform.h"
#include "converter/engine/sound/SndBasic.h"
#include "converter/engine/ui/VCLUtils.h"
#include "converter/engine/ui/tests/UiTestSupport.h"
#include "tests/TestSupport.h"

using namespace framemill;

namespace {

// Runs the Define Output dialog on a caller's record: SetUp builds a default record for a 640 x
// 480 source, and each test copies it, changes some fields and passes the copy to Run. Run queues
// a handler that lets the body work on the open form and then clicks OK or Cancel, while DlgOutput
// blocks until the dialog ends. What comes back is judged by the record, the global preferences,
// the recorded message boxes and the hooks. The codec list is opened and closed around every test.
// Some checks need no window and call the name completion or the depth list directly.
class OutputTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AppHooksReset();
        AviCodecsStartup();
        Prefs() = QPrefs{};
        dir_ = kntest::RootFolder() + "/out/";
        std::filesystem::create_directories(dir_);
        Prefs().videoSaveDir = dir_;
        Prefs().audioSaveDir = dir_;
        // Cleared first so that no byte stays undefined, since some tests compare whole records
        // with memcmp.
        std::memset(&o, 0, sizeof o);
        SetOutputDefaults(o, true, true);
        // Source, scaled and final sizes agree, so the geometry starts without any scaling; the
        // label test counts on 640 x 480.
        o.srcWidth = o.scaleWidth = o.finalWidth = 640;
        o.srcHeight = o.scaleHeight = o.finalHeight = 480;
    }
    void TearDown() override {
        AviCodecsFinalize();
        AppHooksReset();
        UiTest::TearDown();
    }
    // Runs the dialog on `d` with `body` inside it; then OK or Cancel.
    bool Run(QOutSet& d, const std::function<void(TfrmOutput&)>& body, bool ok = true) {
        // The record is taken by reference, which is sound because the handler runs inside the
        // DlgOutput call below. The body and the button choice are copied.
        driver.OnModal([&, body, ok](kn::ModalLoop&) {
            auto* f = Active<TfrmOutput>();
            ASSERT_NE(f, nullptr);
            body(*f);
            vcl.Click(kn::vcltest::FindAs<TButton>(f, ok ? "btnOK" : "btnCancel"));
        });
        return DlgOutput(d);
    }
    // The Tab key moves the focus on, so the field's leave handling, such as name completion, runs
    // while the dialog is still open and its result can be read.
    void TypeAndLeave(TEdit* edit, const std::string& text) {
        TypeInto(edit, text);
        driver.PressKey(VK_TAB);
    }
    // Chooses row `row` of the popup menu the button opens.
    void ChoosePopupRow(TButton* button, int row) {
        // Menu commands are numbered from 100, so row 2 is command 102. The handler is queued
        // before the click, which does not return until the menu has closed.
        driver.OnModal([this, row](kn::ModalLoop&) { EXPECT_TRUE(driver.ChooseMenuItem(100 + row)); });
        vcl.Click(button);
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> t;
        for (const auto& b : driver.MessageBoxes())
            t.push_back(b.text);
        return t;
    }
    std::string dir_;
    QOutSet o;
};

// A bare name gets the folder, and the extension if it has none. One dot at the end counts as no
// extension: "two.dots." becomes "two.dots.avi". A name that has a folder keeps it, and one that
// ends in a slash is left alone.
TEST(OutputNames, CompletionAddsFolderAndExtension) {
    struct Case {
        const char* name;
        const char* want;
    } cases[] = {
        {"clip", "/last/clip.avi"},         {"clip.", "/last/clip.avi"},
        {"clip.hav", "/last/clip.hav"},     {"/tmp/x.hav", "/tmp/x.hav"},
        {"/tmp/sub/", "/tmp/sub/"},         {"", ""},
        {"two.dots.", "/last/two.dots.avi"}, {"/tmp/y", "/tmp/y.avi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompleteOutputName(c.name, "/last/", ".avi"), c.want) << c.name;
    // A folder given without a closing slash gets one before the name is joined.
    EXPECT_EQ(CompleteOutputName("clip", "/last", ".wav"), "/last/clip.wav");
}

// Two runs share the preferences: the folder and extension left by the first one complete the name
// typed in the second.
TEST_F(OutputTest, NamesSetFoldersExtensionsAndFormats) {
    Prefs().lastVideoExt = ".avi";
    o.outMode = 1;
    OutSetStr(o.vidFile, "clip");
    QOutSet d = o;
    std::string shownAtOpen, unsetLabel;
    ASSERT_TRUE(Run(d, [&](TfrmOutput& f) {
        shownAtOpen = f.edVidFile->Text();
        TypeAndLeave(f.edVidFile, "/tmp/x.hav");
        // An extension that no format claims leaves the audio format unset and the remembered
        // ".wav" as it was, but the name itself is kept and gets its folder.
        TypeAndLeave(f.edAudFile, "sound.xyz");
    }));
    EXPECT_EQ(shownAtOpen, dir_ + "clip.avi");
    EXPECT_EQ(OutStr(d.vidFile), "/tmp/x.hav");
    EXPECT_EQ(+d.vidFormat, kFmtHAV);
    EXPECT_EQ(Prefs().videoSaveDir, "/tmp/");
    EXPECT_EQ(Prefs().lastVideoExt, ".hav");
    EXPECT_EQ(+d.audFormat, kUnsetMark);
    EXPECT_EQ(Prefs().lastAudioExt, ".wav");
    EXPECT_EQ(OutStr(d.audFile), dir_ + "sound.xyz");

    // A bare name without extension, left, gets the last one.
    d = o;
    // Only the record starts afresh. The preferences still hold "/tmp/" and ".hav" from the first
    // run, so "movie." becomes "/tmp/movie.hav".
    OutSetStr(d.vidFile, "");
    const bool second = Run(d, [&](TfrmOutput& f) {
        // Read before anything is typed, as this text belongs to the state without a file name.
        unsetLabel = f.labVideoCodec->Caption();
        TypeAndLeave(f.edVidFile, "movie.");
        EXPECT_EQ(f.edVidFile->Text(), "/tmp/movie.hav");
    });
    ASSERT_TRUE(second);
    EXPECT_EQ(unsetLabel, "Video file name (or file type) is not selected.");
}

// The typed name has 23 characters and fits the field's limit of 255. With the folder of 242
// characters in front it comes to 265, so the length has to be checked again after completion.
TEST_F(OutputTest, ALongFolderMayNotMakeANameLongerThanTheRecord) {
    Prefs().videoSaveDir = "/" + std::string(240, 'f') + "/";
    QOutSet d = o;
    bool stayedOpen = false;
    // Run clicks its button once; this test needs two OK clicks, one refused and one accepted, and
    // so queues its own handler.
    driver.OnModal([&](kn::ModalLoop&) {
        auto* f = Active<TfrmOutput>();
        EXPECT_EQ(f->edVidFile->MaxLength(), 255);
        TypeInto(f->edVidFile, "a-rather-long-clip-name");
        vcl.Click(kn::vcltest::FindAs<TButton>(f, "btnOK"));
        // A form that is still visible after OK shows that the name was refused and the dialog did
        // not end.
        stayedOpen = IsWindowVisible(f->Handle()) != FALSE;
        // This name has its own folder, so the long one is not put in front of it.
        TypeInto(f->edVidFile, "/tmp/short.avi");
        vcl.Click(kn::vcltest::FindAs<TButton>(f, "btnOK"));
    });
    ASSERT_TRUE(DlgOutput(d));
    EXPECT_TRUE(stayedOpen);
    ASSERT_FALSE(driver.MessageBoxes().empty());
    EXPECT_NE(driver.MessageBoxes()[0].text.find("longer than 255 characters"), std::string::npos);
    EXPECT_EQ(OutStr(d.vidFile), "/tmp/short.avi");
}

// Modes 0 and 2 use the video file only, mode 1 uses both files and mode 3 the audio file only. A
// disabled field must also take the button-face colour, so colour and state are checked together.
TEST_F(OutputTest, OutputModesEnableTheirFileControls) {
    struct Case {
        int mode;
        bool video, audio;
    } cases[] = {{0, true, false}, {1, true, true}, {2, true, false}, {3, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QOutSet d = o;
        ASSERT_TRUE(Run(d, [&](TfrmOutput& f) {
            f.chkOutMode->Buttons(c.mode)->SetFocus();
            vcl.Click(f.chkOutMode->Buttons(c.mode));
            EXPECT_EQ(f.edVidFile->Enabled(), c.video);
            EXPECT_EQ(f.lstVideoExt->Enabled(), c.video);
            EXPECT_EQ(f.btnVidBrowse->Enabled(), c.video);
            EXPECT_EQ(f.labVidFile->Enabled(), c.video);
            EXPECT_EQ(f.edVidFile->Color(), c.video ? clWindow : clBtnFace);
            EXPECT_EQ(f.edAudFile->Enabled(), c.audio);
            EXPECT_EQ(f.lstAudioExt->Enabled(), c.audio);
            EXPECT_EQ(f.btnAudBrowse->Enabled(), c.audio);
            EXPECT_EQ(f.edAudFile->Color(), c.audio ? clWindow : clBtnFace);
            EXPECT_EQ(f.lstAudioExt->Color(), c.audio ? clWindow : clBtnFace);
        }));
        EXPECT_EQ(+d.outMode, c.mode);
    }
}

// Out-of-range rates are moved to the nearest limit: 96000 becomes 48000 and 4000 becomes 8000.
// Text that is no number gives 25 frames and 44100 Hz. With Automatic on, the interleave is the
// whole part of the frame rate, so 29.97 gives 29; with it off, 12 stays.
TEST_F(OutputTest, FrameRateInterleaveAndAudioRules) {
    struct Case {
        const char* fps;
        double wantFps;
        bool autoInter;
        LONG wantInter;
        const char* rate;
        LONG wantRate;
    } cases[] = {
        {"0", 0.001, false, 12, "96000", 48000},   {"2000000", 1000000, false, 12, "4000", 8000},
        {"abc", 25, false, 12, "x", 44100},        {"29.97", 29.97, true, 29, "22050", 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        QOutSet d = o;
        d.fps = 25;
        d.interleave = 12;
        d.autoFPS = 0;
        d.autoRate = d.autoInterleave = 0;
        ASSERT_TRUE(Run(d, [&](TfrmOutput& f) {
            // Automatic is switched on before the rate is typed, so leaving the rate field has to
            // work out the interleave anew.
            if (c.autoInter) {
                f.PageControl1->SetActivePageIndex(2);
                vcl.Click(f.chkAutoInter);
            }
            f.PageControl1->SetActivePageIndex(1);
            TypeAndLeave(f.edFPS, c.fps);
            f.PageControl1->SetActivePageIndex(2);
            // This field is not left with Tab, so its text is still as typed when OK is clicked.
            TypeInto(f.edAudioRate, c.rate);
        }));
        EXPECT_DOUBLE_EQ(+d.fps, c.wantFps);
        EXPECT_EQ(+d.interleave, c.wantInter);
        EXPECT_EQ(static_cast<LONG>(d.waveFormat.nSamplesPerSec), c.wantRate);
    }

    // A frame-rate preset sets the interleave even with Automatic off.
    QOutSet d = o;
    // Automatic is off and the interleave is 3, so a changed value can only come from choosing the
    // preset.
    d.autoFPS = 0;
    d.autoInterleave = 0;
    d.interleave = 3;
    // The expected rate is read from the same kind of list the program fills, so the test holds
    // when the presets change. The list must be freed by its user.
    QVList presets;
    VListPopulateFPS(presets);
    const double presetRate = VList_GetFloat(presets, 0, 1, 0);
    VList_Free(presets);
    ASSERT_TRUE(Run(d, [&](TfrmOutput& f) {
        f.PageControl1->SetActivePageIndex(1);
        ChoosePopupRow(f.btnSelFPS, 0);
    }));
    EXPECT_DOUBLE_EQ(+d.fps, presetRate);
    EXPECT_EQ(+d.interleave, static_cast<LONG>(presetRate));
}

TEST_F(OutputTest, TelephonePresetClearsTheAutomaticBoxes) {
    QOutSet d = o;
    // Starts with 44100 Hz, stereo and 16 bits, so that the preset has to change all three values.
    WaveMakeFormat(d.waveFormat, 44100, 2, 16);
    ASSERT_TRUE(Run(d, [&](TfrmOutput& f) {
        f.PageControl1->SetActivePageIndex(2);
        ChoosePopupRow(f.btnAudioPresets, 2);
        // The preset must switch Automatic off, or its rate could not stand as a fixed choice; the
        // rate field opens for editing as a result.
        EXPECT_FALSE(f.chkAutoFreq->Checked());
        EXPECT_TRUE(f.edAudioRate->Enabled());
        EXPECT_TRUE(f.radAudioMono->Checked());
        EXPECT_TRUE(f.radAudio8bit->Checked());
    }));
    EXPECT_EQ(+d.autoRate, 0);
    EXPECT_EQ(+d.autoChannels, 0);
    EXPECT_EQ(+d.autoBits, 0);
    WAVEFORMATEX want;
    WaveMakeFormat(want, 8000, 1, 8);
    // Compares the whole structure, so the derived members count too: for 8000 Hz, mono and 8
    // bits, a block of 1 byte and 8000 bytes a second.
    EXPECT_EQ(std::memcmp(&d.waveFormat, &want, sizeof want), 0);
}

TEST_F(OutputTest, DepthListFollowsTheFormatAndTheEightBitRule) {
    // The depths each format writes as they are: 24, 16, 15 and 8 bits in
    // that order, those the save step keeps.
    struct Case {
        const char* name;
        std::vector<LONG> depths;
    } cases[] = {
        {"a.bmp", {24, 15, 8}}, {"a.tga", {24, 15, 8}}, {"a.jpg", {24}}, {"a.hav", {24, 16, 8}},
        {"a.flc", {8}},         {"a.png", {24, 8}},     {"a.wav", {}},   {"a.unknown", {}},
    };
    for (const Case& c : cases) {
        QOutSet d = o;
        OutSetStr(d.vidFile, c.name);
        // The order matters: the type comes from the name, goes into the save options, and these
        // go back into the record, which is all SaveDepthList gets to see.
        d.vidFormat = FFGetType(c.name, kTableSave);
        QffSaveOpts opts = OutGetSaveOpts(d);
        FFSaveSetType(opts, d.vidFormat);
        OutPutSaveOpts(d, opts);
        std::vector<LONG> listed;
        for (const QDepthEntry& e : SaveDepthList(d))
            listed.push_back(e.depth);
        // Both content and order must match. A sound file or an unknown extension gives an empty
        // list.
        EXPECT_EQ(listed, c.depths) << c.name;
    }

    // The dialog: 8 bits enable the palette boxes unless Grayscale is on.
    QOutSet d = o;
    OutSetStr(d.vidFile, dir_ + "a.bmp");
    // Depth 8 with Grayscale off is the state in which both palette boxes are enabled; the click
    // on Grayscale below must disable them again.
    d.colorDepth = 8;
    d.grayscale = 0;
    ASSERT_TRUE(Run(d, [&](TfrmOutput& f) {
        f.PageControl1->SetActivePageIndex(1);
        EXPECT_EQ(f.edColorDepth->Text(), "8-bit (256 colors)");
        EXPECT_TRUE(f.chkDither->Enabled());
        EXPECT_TRUE(f.chkSinglePal->Enabled());
        vcl.Click(f.chkGrayscale);
        EXPECT_FALSE(f.chkDither->Enabled());
        EXPECT_FALSE(f.chkSinglePal->Enabled());
        Snapshot(&f, "output-video");
    }));
    EXPECT_EQ(+d.colorDepth, 8);
    EXPECT_NE(+d.grayscale, 0);

    // A format that takes no depth: "?" and the button disabled; the depth stays.
    d = o;
    OutSetStr(d.vidFile, dir_ + "a.wav");
    // A depth of 16 is not on offer here, so OK must leave the field alone instead of storing what
    // the "?" stands for.
    d.colorDepth = 16;
    ASSERT_TRUE(Run(d, [&](TfrmOutput& f) {
        EXPECT_EQ(f.edColorDepth->Text(), "?");
        EXPECT_FALSE(f.btnSelColorDepth->Enabled());
    }));
    EXPECT_EQ(+d.colorDepth, 16);
}

// Makes the same rotation twice, first leaving with Cancel and then with OK, to show that the
// caller's record changes only on OK.
TEST_F(OutputTest, GeometryLabelsCancelAndOk) {
    QOutSet d = o;
    OutSetStr(d.vidFile, dir_ + "a.avi");
    const QOutSet before = d;
    std::string finalText, cropText, rotateText;
    // Rotate to -90 degrees and confirm, then Cancel the whole dialog.
    EXPECT_FALSE(Run(
        d,
        [&](TfrmOutput& f) {
            f.PageControl1->SetActivePageIndex(1);
            finalText = f.edFinalRes->Text();
            cropText = f.labCrop->Caption();
            // The rotate dialog opens inside the output dialog, so its handler is queued here,
            // just before the click that opens it.
            driver.OnModal([&](kn::ModalLoop&) {
                auto* r = Active<TfrmRotate>();
                vcl.Click(r->btnLeft);
                vcl.Click(kn::vcltest::FindAs<TButton>(r, "btnOK"));
            });
            vcl.Click(f.btnRotate);
            rotateText = f.labRotate->Caption();
            // A quarter turn swaps the sides, so 640 x 480 becomes 480 x 640 on the form at once,
            // before anything is confirmed.
            EXPECT_EQ(f.edFinalRes->Text(), " Final Size:  480 x 640");
        },
        false));
    EXPECT_EQ(finalText, " Final Size:  640 x 480");
    EXPECT_EQ(cropText, "No Cropping");
    EXPECT_EQ(rotateText, "-90 degrees");
    // Fixes the record's size at compile time: a member added or resized stops the build here.
    static_assert(sizeof(QOutSet) == 1496);
    // The form already showed the turned size, yet after Cancel not one byte of the record may
    // differ.
    EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0);

    // The same with OK copies the rotation back.
    EXPECT_TRUE(Run(d, [&](TfrmOutput& f) {
        f.PageControl1->SetActivePageIndex(1);
        driver.OnModal([&](kn::ModalLoop&) {
            auto* r = Active<TfrmRotate>();
            vcl.Click(r->btnLeft);
            vcl.Click(kn::vcltest::FindAs<TButton>(r, "btnOK"));
        });
        vcl.Click(f.btnRotate);
    }));
    // The record stores the turn shown as "-90 degrees" as 3, and the final width has become the
    // former height.
    EXPECT_EQ(+d.rotation, 3);
    EXPECT_EQ(+d.finalWidth, 480);
}

TEST_F(OutputTest, BrowseStartsInTheRecordsFolderAndHelpFollowsThePage) {
    std::string title, folder, proposed;
    // The hook notes what the dialog asks for and returns a path without an extension, so the
    // dialog has to add ".avi" itself.
    AppHooks().FileSaveDlg = [&](const std::string& t, std::string& f, const std::string& p, const std::string&,
                                 LONG&) {
        title = t;
        folder = f;
        proposed = p;
        return std::string("/tmp/picked");
    };
    QOutSet d = o;
    // This folder differs from the one in the preferences, which shows that browsing starts from
    // the record's own name.
    OutSetStr(d.vidFile, "/var/tmp/clip.avi");
    ASSERT_TRUE(Run(d, [&](TfrmOutput& f) {
        vcl.Click(f.btnVidBrowse);
        EXPECT_EQ(f.edVidFile->Text(), "/tmp/picked.avi");
        // Each page has its own help topic: pages 0, 1 and 2 ask for 16, 17 and 18.
        for (int page : {0, 1, 2}) {
            f.PageControl1->SetActivePageIndex(page);
            vcl.Click(f.btnHelp);
        }
    }));
    EXPECT_EQ(title, "Select Output File");
    EXPECT_EQ(folder, "/var/tmp/");
    EXPECT_EQ(proposed, "clip.avi");
    EXPECT_EQ(OutStr(d.vidFile), "/tmp/picked.avi");
    EXPECT_EQ(+d.vidFormat, kFmtAVI);
    EXPECT_EQ(apptest::Calls("Help"), (std::vector<std::string>{"Help: 16", "Help: 17", "Help: 18"}));
}

// An unreachable folder only brings a warning, and the dialog still returns true. An error
// recorded while it is open makes it return false, even though Run clicks OK.
TEST_F(OutputTest, FolderWarningsAfterOkAndAnErrorInsideGivesFalse) {
    QOutSet d = o;
    // Mode 1 writes both files, so both folders are checked and two boxes come, video first.
    d.outMode = 1;
    OutSetStr(d.vidFile, "/nonexistent-kn/v.avi");
    OutSetStr(d.audFile, "/nonexistent-kn/a.wav");
    ASSERT_TRUE(Run(d, [](TfrmOutput&) {}));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"WARNING:  Destination video folder is not accessible.",
                                                    "WARNING:  Destination audio folder is not accessible."}));

    // An error recorded while the dialog runs: false, the record untouched,
    // its box once the form is gone.
    AppHooks().FileSaveDlg = [](const std::string&, std::string&, const std::string&, const std::string&,
                                LONG&) {
        // The error is only recorded here, not thrown, so the dialog goes on and has to look for
        // it at the end.
        ErrSetMsg(1, "The save dialog failed.");
        return std::string();
    };
    QOutSet e = o;
    bool formGoneAtBox = false;
    // Notes whether the form is still active when the box is due, then shows the box itself so
    // that its text lands in the driver's list.
    AppHooks().PendingErrorBox = [&](const std::string& message) {
        formGoneAtBox = Active<TfrmOutput>() == nullptr;
        ErrorBox(message);
    };
    EXPECT_FALSE(Run(e, [&](TfrmOutput& f) { vcl.Click(f.btnVidBrowse); }));
    EXPECT_EQ(std::memcmp(&e, &o, sizeof e), 0);
    EXPECT_TRUE(formGoneAtBox);
    // The list still holds the two warnings of the first run, so only the last box is examined.
    EXPECT_NE(BoxTexts().back().find("The save dialog failed."), std::string::npos);
}

} // namespace
