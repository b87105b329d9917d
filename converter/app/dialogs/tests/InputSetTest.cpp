// The File Settings dialog headless over the main edit list: the points of
// a video and an audio block, the rate, the linked sides, Cancel, the audio
// preview's messages on the null sound device, an unreadable file and the
// kept position of the form.

#include <cmath>
#include <filesystem>

#include "converter/app/dialogs/wInputSet.h"
#include "converter/app/files/AudioPreview.h"
#include "converter/app/model/Common.h"
#include "converter/app/model/mmedit.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/base/iniwrap.h"
#include "platform/user/Input.h"
#include "platform/vcl/testing/VclTestDriver.h"
#include "tests/TestSupport.h"

using namespace framemill;

namespace {

// Exercises the in and out points, rate and preview of the File Settings dialog on blocks of the
// main edit list. A test writes a small movie, adds it to the list, and passes Data and a body to
// Run, which opens the dialog, lets the body type and click, and then presses OK or Cancel. The
// dialog edits the blocks in the list while it is open, so VBlock and ABlock show changes at once,
// and Cancel has to put them back. Values that matter only during the dialog are copied out by the
// body.
class InputSetTest : public apptest::AppTest {
protected:
    void SetUp() override {
        // Set before the base class starts, so whatever it sets up already sees the value. The
        // last argument replaces a value inherited from the environment.
        setenv("KINOVIA_AUDIO", "null", 1);
        AppTest::SetUp();
        // Works on the driver owned by the base class, so it is created after the base SetUp and
        // released before the base TearDown.
        vcl = std::make_unique<kn::vcltest::VclTestDriver>(*driver_);
        // With unit 0 the point fields take item numbers counted from 1, while blocks store
        // indexes from 0: typing 26 means index 25.
        Prefs().videoUnit = 0;
        Prefs().audioUnit = 0;
        Prefs().iniFile = dir_ + "Movimill.ini";
    }
    void TearDown() override {
        // The forms go first and their pending messages are pumped while both drivers still exist.
        kn::vcltest::FreeApplicationForms();
        driver_->PumpUntilIdle();
        vcl.reset();
        AppTest::TearDown();
    }
    // A movie of `frames` at 25 fps, with `samples` of 44.1 kHz sound when
    // not 0, in the main edit list.
    void AddMovie(const std::string& name, LONG frames, LONG samples = 0) {
        const std::string path = dir_ + name;
        apptest::WriteMovie(path, frames, 32, 24, 25, apptest::Gradient, samples, 44100, 1, 16);
        ASSERT_TRUE(apptest::AddFile(path));
    }
    // Points at block 0 of the main lists. A side that is not wanted gets kUnsetMark in place of
    // an index, and the dialog then treats it as missing.
    QInputSetData Data(bool video = true, bool audio = false) {
        QInputSetData d;
        d.videoList = EditList().video;
        d.audioList = EditList().audio;
        d.videoBlock = video ? 0 : kUnsetMark;
        d.audioBlock = audio ? 0 : kUnsetMark;
        return d;
    }
    QMMBlockInfo& VBlock() { return *EditList().video->items[0]; }
    QMMBlockInfo& ABlock() { return *EditList().audio->items[0]; }
    // Registers the callback and then opens the dialog, which returns once the button has been
    // clicked. The result is the dialog's own, so a run with ok false is expected to give false.
    bool Run(QInputSetData& d, const std::function<void(TfrmInputSet&)>& body, bool ok = true) {
        driver_->OnModal([this, body, ok](kn::ModalLoop&) {
            auto* f = As<TfrmInputSet>(Screen->ActiveForm());
            ASSERT_NE(f, nullptr);
            body(*f);
            vcl->Click(kn::vcltest::FindAs<TButton>(f, ok ? "btnOK" : "btnCancel"));
        });
        return DlgInputSettings(d);
    }
    void TypeAndLeave(TEdit* edit, const std::string& text) {
        edit->SetFocus();
        // Selecting the old text makes the typed text replace it instead of being inserted into
        // it.
        edit->SelectAll();
        driver_->Type(text);
        driver_->PressKey(VK_TAB);
    }
    std::unique_ptr<kn::vcltest::VclTestDriver> vcl;
};

TEST(InputPoints, AnOutPointShownAsATimeReadsBackAsTheSameItem) {
    const double rates[] = {1, 8, 12.5, 15, 23.976, 24, 25, 29.97, 30, 50, 59.94, 60, 100, 120, 240};
    for (double rate : rates)
        for (LONG item : {0L, 1L, 9L, 89L, 99L, 1000L, 12345L, 99999L}) {
            const std::string out = PointToText(item, true, 1, rate);
            // The fallback of -7 is no possible item, so text that fails to parse cannot pass for
            // a correct round trip. Rates such as 23.976 and 29.97 matter most, since their frame
            // times have no short decimal form and the shown text is rounded.
            EXPECT_EQ(TextToPoint(out, true, 1, rate, -7), item) << rate << " " << item << " " << out;
            const std::string in = PointToText(item, false, 1, rate);
            EXPECT_EQ(TextToPoint(in, false, 1, rate, -7), item) << rate << " " << item << " " << in;
        }
    EXPECT_EQ(PointToText(24, false, 0, 25), "25");
    EXPECT_EQ(TextToPoint("25", false, 0, 25, 0), 24);
    EXPECT_EQ(TextToPoint("frame", false, 0, 25, 0), 0); // not a number reads as 1
    // In the time unit, text that cannot be read gives back the caller's fallback, here 42.
    EXPECT_EQ(TextToPoint("soon", true, 1, 25, 42), 42);
}

TEST_F(InputSetTest, SelectionRulesOfTheVideoSide) {
    AddMovie("clip.hav", 100);
    struct Case {
        const char* what;
        const char* in;  // typed and left, or empty
        const char* len;
        const char* out;
        // The clip has indexes 0 to 99. In 91 is index 90, and 20 frames from there would end at
        // 109, so the out point stops at 99 and the in point moves back to 80. Out 31 is index 30,
        // before the in point 50, so both become 30. Length 0 counts as 1, giving 10 to 10.
        LONG wantIn, wantOut;
    } cases[] = {
        {"a length past the end moves the in point", "91", "20", "", 80, 99},
        {"an out point before the in point", "51", "", "31", 30, 30},
        {"a length below 1 keeps one item", "11", "0", "", 10, 10},
        {"a length as text keeps the length", "11", "many", "20", 10, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The marks are set back to the whole clip, because OK in the previous case left its
        // selection in the shared list.
        VBlock().inQuant = 0;
        VBlock().outQuant = 99;
        QInputSetData d = Data();
        ASSERT_TRUE(Run(d, [&](TfrmInputSet& f) {
            if (*c.in)
                TypeAndLeave(f.edVideoIn, c.in);
            if (*c.len)
                TypeAndLeave(f.edVideoLen, c.len);
            if (*c.out)
                TypeAndLeave(f.edVideoOut, c.out);
        }));
        EXPECT_EQ(VBlock().inQuant, c.wantIn);
        EXPECT_EQ(VBlock().outQuant, c.wantOut);
        // The change is the new length minus the old one: 80 to 99 is 20 frames, so 20 - 100 =
        // -80.
        EXPECT_EQ(d.lengthChange, (c.wantOut - c.wantIn + 1) - 100);
        // Leave the block whole for the next case.
        MMBlock_Update(*EditList().video, 0);
    }
}

TEST_F(InputSetTest, OneFrameDisablesTheFrameControls) {
    AddMovie("still.hav", 1);
    QInputSetData d = Data();
    ASSERT_TRUE(Run(d, [&](TfrmInputSet& f) {
        // With a single frame there is nowhere to step to and nothing more to select.
        EXPECT_FALSE(f.btnFrameBack->Enabled());
        EXPECT_FALSE(f.btnFrameFwd->Enabled());
        EXPECT_FALSE(f.btnVideoSelectAll->Enabled());
        EXPECT_FALSE(f.barVideo->Enabled());
        EXPECT_FALSE(f.tabAudio->Enabled()); // no audio block
        EXPECT_EQ(f.labAudFile->Caption(), "No audio");
    }));
}

TEST_F(InputSetTest, RateZeroIsTheSmallestAndSetsKeepDuration) {
    AddMovie("clip.hav", 10);
    QInputSetData d = Data();
    // Cleared first, so a value other than 0 afterwards shows that editing the rate switched it
    // on.
    d.keepDuration = 0;
    std::string duration, shown;
    double stored = 0;
    ASSERT_TRUE(Run(d, [&](TfrmInputSet& f) {
        TypeAndLeave(f.edFrameRate, "0");
        duration = f.edFrameDuration->Text();
        shown = f.edFrameRate->Text();
        // Has to be read while the dialog is open, since the block's rate can change again after
        // OK.
        stored = VBlock().freq;
    }));
    // What the dialog stores; the edit list's own update then applies its
    // floor for block rates.
    EXPECT_DOUBLE_EQ(stored, 0.001);
    EXPECT_EQ(shown, "0.001");
    EXPECT_NE(d.keepDuration, 0);
    // The duration is the inverse of the corrected rate: 1 / 0.001 = 1000.
    EXPECT_EQ(duration, "1000");
}

TEST_F(InputSetTest, LinkedSidesFollowEachOtherAndCancelRestoresBoth) {
    // Both streams last two seconds, 50 frames at 25 a second and 88200 samples at 44100 a second,
    // so one second is frame index 25 and also sample index 44100.
    AddMovie("clip.hav", 50, 88200);
    ASSERT_EQ(MMBlock_GetCount(*EditList().audio), 1);
    ASSERT_NE(VBlock().linked, 0);
    QInputSetData d = Data(true, true);
    bool linkShown = false;
    LONG audioIn = -1;
    // Copies, not references: the dialog changes the blocks themselves, and a reference would
    // compare them with themselves.
    const QMMBlockInfo videoBefore = VBlock(), audioBefore = ABlock();
    EXPECT_FALSE(Run(
        d,
        [&](TfrmInputSet& f) {
            linkShown = f.chkAVLinked->Checked() && f.chkAVLinked->Enabled();
            driver_->SaveSnapshot(f.Handle(), kntest::RootFolder() + "/file-settings.png");
            TypeAndLeave(f.edVideoIn, "26"); // frame index 25
            audioIn = ABlock().inQuant;
            // A second kind of edit, so that Cancel has a rate to restore as well as the points.
            TypeAndLeave(f.edFrameRate, "12.5");
        },
        false));
    EXPECT_TRUE(linkShown);
    EXPECT_EQ(audioIn, 44100);
    EXPECT_EQ(VBlock().inQuant, videoBefore.inQuant);
    EXPECT_EQ(VBlock().outQuant, videoBefore.outQuant);
    EXPECT_DOUBLE_EQ(VBlock().freq, videoBefore.freq);
    EXPECT_EQ(ABlock().inQuant, audioBefore.inQuant);
    EXPECT_EQ(ABlock().outQuant, audioBefore.outQuant);

    // The other way: sample 44100 moves the video in point to frame 25.
    LONG videoIn = -1;
    ASSERT_TRUE(Run(d, [&](TfrmInputSet& f) {
        // The audio page must be showing before its field can take the focus and the typing.
        f.PageControl1->SetActivePageIndex(1);
        TypeAndLeave(f.edAudioIn, "44101");
        videoIn = VBlock().inQuant;
    }));
    // Typed sample 44101 is index 44100, which is one second, and one second at 25 a second is
    // frame index 25. The rate is 25 again only because Cancel restored it.
    EXPECT_EQ(videoIn, 25);
}

TEST_F(InputSetTest, PreviewMessagesRefillAndPause) {
    AddMovie("clip.hav", 50, 88200);
    QInputSetData d = Data(true, true);
    // Opens on the audio side, whose position bar is watched below.
    d.startOnVideo = 0;
    bool playing = false, pausedByEnd = true;
    int movedTo = -1;
    ASSERT_TRUE(Run(d, [&](TfrmInputSet& f) {
        vcl->Click(f.btnPlay);
        playing = GhzIsPlaying();
        // The preview's timer thread asks for refills as the clock runs.
        driver_->Advance(600);
        movedTo = f.barAudio->Position();
        // The end message is posted by hand, so the test need not wait for the sound to run out.
        // Posting only queues it, and the pump that follows is what delivers it.
        PostMessageA(f.Handle(), kMsgAudioEnd, 0, 0);
        driver_->PumpUntilIdle();
        pausedByEnd = !GhzIsPlaying();
    }));
    EXPECT_TRUE(playing);
    EXPECT_GT(movedTo, 0);
    EXPECT_TRUE(pausedByEnd);
}

TEST_F(InputSetTest, AnUnreadableVideoDisablesItsPageAndTheDialogOpens) {
    AddMovie("clip.hav", 10);
    // Overwritten after it was added, so the list still holds a valid block for a file that can no
    // longer be opened.
    apptest::WriteBytes(dir_ + "clip.hav", "not a movie any more");
    QInputSetData d = Data();
    std::string label;
    bool pageEnabled = true;
    // The file's error box comes first, while the dialog is being made.
    driver_->OnModal([this](kn::ModalLoop& loop) {
        EXPECT_EQ(loop.kind, kn::ModalKind::MessageBox);
        driver_->PressKey(VK_RETURN);
    });
    // Run registers a second callback behind the one above. They are used in order: the first
    // answers the error box, the second works on the dialog.
    ASSERT_TRUE(Run(d, [&](TfrmInputSet& f) {
        label = f.labVidFile->Caption();
        pageEnabled = f.tabVideo->Enabled();
    }));
    EXPECT_EQ(label, "ERROR OPENING VIDEO FILE");
    EXPECT_FALSE(pageEnabled);
    EXPECT_FALSE(Boxes().empty());
}

TEST_F(InputSetTest, FormsKeepsThePositionOnly) {
    AddMovie("clip.hav", 10);
    QInputSetData d = Data();
    int width = 0;
    ASSERT_TRUE(Run(d, [&](TfrmInputSet& f) {
        width = f.Width();
        // Changes both place and size, so the second run can tell which of them was kept.
        f.SetBounds(37, 41, f.Width() + 100, f.Height() + 50);
    }));
    POINT at{};
    int widthAgain = 0;
    // A second call makes the dialog anew; its place should be the changed one and its width the
    // one from before the change.
    ASSERT_TRUE(Run(d, [&](TfrmInputSet& f) {
        at = {f.Left(), f.Top()};
        widthAgain = f.Width();
    }));
    EXPECT_EQ(at.x, 37);
    EXPECT_EQ(at.y, 41);
    EXPECT_EQ(widthAgain, width);
}

} // namespace
