// Playback and recording over the null sound devices on the test driver's
// virtual clock: what the device played (every frame from the caret through
// the last), selections, stopping, refill failures, recording into a
// document and an empty one, input blocks that come back empty, the level
// meter's blocks, the go-to-cue dialog and the mixer's arguments.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "audioeditor/app/tests/AEAppTestEnv.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEPlay.h"
#include "audioeditor/core/AESettings.h"
#include "platform/mm/AcmDialogIds.h"
#include "platform/mm/NullAudio.h"
#include "tests/TestSupport.h"

namespace {

using namespace aetest;
namespace na = kn::nullaudio;

// Sends the editor its menu commands, moves the clock with driver->Advance, and compares the
// device's play log or the document's bytes with what is expected. Document() builds a patterned
// sound in a window, RunOut() carries playback to its end and Played() joins what the device
// received. Two global function pointers, AEPlayReadFrames and AEWriteRecordedBytes, let a test
// make a read or a write fail, and TearDown puts both back. RecordTest adds the answers to the
// dialogs that recording opens. Several tests end by checking that the transfer blocks are
// unlocked and none is still with the device.
class PlaybackTest : public EditorTest {
protected:
    // The devices are reset before the editor starts, and the log is begun after, so nothing
    // played during start-up is counted.
    void SetUp() override {
        EditorTest::SetUp();
        na::ResetAll();
        ASSERT_TRUE(Start("/n"));
        na::StartLog();
    }
    void TearDown() override {
        AEPlayReadFrames = AEReadNext;
        AEWriteRecordedBytes = gWrite;
        if (AEPlaying || AERecording) {
            SendMessageA(AEhwndFrame, WM_COMMAND, AERecording ? 4020 : 4003, 0);
            driver->Advance(500);
        }
        AESetUndo(0);
        EditorTest::TearDown();
        // Position types and accepted formats set by a test belong to the device, not the editor,
        // and would otherwise carry over into the next test.
        na::ResetAll();
    }
    // A document in its window, made the active one; its bytes vary.
    int Document(DWORD frames, WORD channels, WORD bits, DWORD rate, int forceFile = 0) {
        const int slot = AENewDocSlot(0, 1, nullptr);
        PCMWAVEFORMAT f{};
        f.wf.wFormatTag = WAVE_FORMAT_PCM;
        f.wf.nChannels = channels;
        f.wf.nSamplesPerSec = rate;
        // Bytes per frame: 16-bit stereo gives 16 / 8 * 2 = 4.
        f.wf.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
        f.wf.nAvgBytesPerSec = rate * f.wf.nBlockAlign;
        f.wBitsPerSample = bits;
        const int b = AEAllocBuffer(&f, frames, forceFile);
        std::vector<unsigned char> bytes(AEFrameBytes(frames, f));
        // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte
        // 256 is (33536 + 1) & 0xFF = 1. Data played from the wrong block therefore does not match
        // by chance.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>((i * 131 + i / 251) & 0xFF);
        AELockBuffer(b);
        AEWriteAt(b, 0, frames, bytes.data());
        AEUnlockBuffer(b);
        AEDoc(slot)->buffer = b;
        // -1 means that there is no selection.
        AEDoc(slot)->selStart = -1;
        AECurDoc = slot;
        AECreateDocWindow(slot);
        // Set again so that this slot is the current one whatever creating the window did to
        // AECurDoc.
        AECurDoc = slot;
        driver->PumpUntilIdle();
        return slot;
    }
    void Command(int id) {
        SendMessageA(AEhwndFrame, WM_COMMAND, static_cast<WPARAM>(id), 0);
        driver->PumpUntilIdle();
    }
    // Plays on until playback has ended (at most `ms`).
    void RunOut(DWORD ms) {
        // The limit keeps a playback that never ends from hanging the test; callers check
        // AEPlaying afterwards.
        for (DWORD t = 0; t < ms && AEPlaying; t += 500)
            driver->Advance(500);
        driver->PumpUntilIdle();
    }
    // Joins the logged pieces in order, so the tests do not depend on where one block ends and the
    // next begins.
    std::vector<unsigned char> Played() {
        const std::vector<na::PlayedSound> log = na::PlayLog();
        std::vector<unsigned char> all;
        for (const na::PlayedSound& p : log)
            all.insert(all.end(), p.data.begin(), p.data.end());
        return all;
    }
    // Takes byte offsets, with `to` left out of the result, so callers multiply frame numbers by
    // the frame size.
    static std::vector<unsigned char> Slice(const std::vector<unsigned char>& v, size_t from, size_t to) {
        return std::vector<unsigned char>(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to));
    }
    static int (*gWrite)(HANDLE, const void*, DWORD);
};
// Holds the real writer, saved before any test swaps the pointer. TearDown restores it, and the
// failing writer calls through it.
int (*PlaybackTest::gWrite)(HANDLE, const void*, DWORD) = AEWriteRecordedBytes;

TEST_F(PlaybackTest, PlayingFromTheCaretPlaysThroughTheLastFrame) {
    struct Row {
        DWORD frames;
        WORD channels, bits;
        DWORD rate;
        int forceFile;
        LONG caret;
        LONG playedFrom; // the caret on the last frame starts at 0
    } rows[] = {
        {88200, 2, 16, 44100, 0, 22050, 22050}, // 2 s in memory, one block
        {700000, 1, 8, 22050, 1, 1000, 1000},   // a temporary file, refilled block by block
        {1, 1, 16, 8000, 0, 0, 0},              // one frame plays that frame
        {5000, 1, 16, 8000, 0, 4999, 0},
        {300000, 2, 16, 22050, 1, 7, 7},        // a small file buffer: fewer than four blocks
    };
    for (const Row& r : rows) {
        // A fresh log for each row, so Played() returns this row's sound alone.
        na::StartLog();
        const int slot = Document(r.frames, r.channels, r.bits, r.rate, r.forceFile);
        // Confirms that forceFile took effect: storeKind is 2 for a temporary file and 1 for
        // memory.
        ASSERT_EQ(AEBuffer(AEDoc(slot)->buffer)->storeKind, r.forceFile ? 2 : 1);
        const std::vector<unsigned char> bytes = DocBytes(slot);
        AEDoc(slot)->caret = r.caret;
        Command(4001);
        ASSERT_EQ(AEPlaying, 1) << r.frames;
        // The longest row, 700000 frames at 22050 Hz, lasts about 32 s, far inside the limit.
        RunOut(400000);
        EXPECT_EQ(AEPlaying, 0);
        const size_t align = r.channels * r.bits / 8;
        const std::vector<unsigned char> played = Played();
        // In the first row 88200 * 4 bytes less 22050 * 4 leaves 264600. In the fourth the caret
        // stands on the last frame, so playback starts over and all 10000 bytes are expected.
        EXPECT_EQ(played.size(), bytes.size() - r.playedFrom * align) << r.frames;
        EXPECT_TRUE(played == Slice(bytes, r.playedFrom * align, bytes.size())) << r.frames;
        EXPECT_EQ(AEDoc(slot)->caret, 0) << "played to the end from the caret: back to 0";
        EXPECT_TRUE(AETransferBlocksUnlocked());
        EXPECT_EQ(AEBlocksInFlight, 0);
        EXPECT_FALSE(AEBuffer(AEDoc(slot)->buffer)->locked);
        // Cleared so that closing the window has no unsaved changes to ask about.
        AEDoc(slot)->modified = 0;
        SendMessageA(AEDoc(slot)->hwnd, WM_CLOSE, 0, 0);
        driver->PumpUntilIdle();
    }
}

TEST_F(PlaybackTest, PlaySelectionPlaysExactlyTheSelectionAndPutsTheCaretBack) {
    const int slot = Document(40000, 2, 16, 22050);
    const std::vector<unsigned char> bytes = DocBytes(slot);
    AEDocSlot* d = AEDoc(slot);
    d->caret = 123;
    d->selStart = 1000;
    d->selEnd = 9000;
    Command(4004);
    ASSERT_EQ(AEPlaying, 1);
    RunOut(5000);
    // The end frame belongs to the selection: frames 1000 through 9000 are 8001 frames, or 32004
    // bytes, hence 9001 as the slice's end.
    EXPECT_TRUE(Played() == Slice(bytes, 1000 * 4, 9001 * 4)) << Played().size();
    // Unlike playing from the caret to the end, playing a selection does not leave the caret at 0.
    EXPECT_EQ(d->caret, 123);
    // An empty or reversed selection is removed and nothing plays.
    for (LONG end : {5000L, 4000L}) {
        na::StartLog();
        // Although the end frame is normally included, a start and end both at 5000 count as
        // empty, not as one frame.
        d->selStart = 5000;
        d->selEnd = end;
        Command(4004);
        EXPECT_EQ(AEPlaying, 0);
        EXPECT_EQ(d->selStart, -1);
        EXPECT_TRUE(Played().empty());
    }
}

TEST_F(PlaybackTest, EscapeStopsWhereThePositionIsAndEditsWaitUntilThen) {
    const int slot = Document(88200, 2, 16, 44100);
    AEDocSlot* d = AEDoc(slot);
    d->caret = 1000;
    Command(4001);
    ASSERT_EQ(AEPlaying, 1);
    driver->Advance(500);
    // Edits are refused while playing.
    d->selStart = 0;
    d->selEnd = 100;
    const DWORD frames = AEDocFrames(slot);
    Command(2050);
    // The unchanged length shows that the edit command had no effect.
    EXPECT_EQ(AEDocFrames(slot), frames);
    Command(4032);
    EXPECT_NE(d->caret, static_cast<int>(frames) - 1) << "Ctrl+End does nothing while playing";
    LONG expected = 0;
    ASSERT_TRUE(AEPlayPosition(&expected));
    // 500 ms have passed, which is 22050 frames, but the position may lag by up to 100 ms, so
    // anything from 18640 to 23050 is accepted.
    EXPECT_GE(expected, 1000 + 44100 * 400 / 1000);
    EXPECT_LE(expected, 1000 + 44100 * 500 / 1000);
    driver->PressKey(VK_ESCAPE);
    driver->Advance(300);
    EXPECT_EQ(AEPlaying, 0);
    // The position was read just before Esc with no time passing between, so the caret must match
    // it exactly. The 300 ms afterwards must not move it on.
    EXPECT_EQ(d->caret, expected);
    EXPECT_TRUE(AETransferBlocksUnlocked());
    // Esc while idle puts the caret at 0; Space while playing stops like Esc.
    driver->PressKey(VK_ESCAPE);
    EXPECT_EQ(d->caret, 0);
    driver->PressKey(VK_SPACE);
    EXPECT_EQ(AEPlaying, 1);
    driver->Advance(200);
    driver->PressKey(VK_SPACE);
    // The stop takes effect as the clock moves, so time is let pass before AEPlaying is checked.
    driver->Advance(300);
    EXPECT_EQ(AEPlaying, 0);
    EXPECT_GT(d->caret, 0);
}

TEST_F(PlaybackTest, DevicePositionsInEveryTimeTypeGiveTheSameFrame) {
    const int slot = Document(88200, 2, 16, 44100);
    for (UINT type : {TIME_MS, TIME_BYTES, TIME_SAMPLES}) {
        // A wave device may answer a position request in another time type than the one asked for,
        // so the editor has to convert whichever it gets.
        na::SetPositionType(na::Output, type);
        AEDoc(slot)->caret = 0;
        Command(4001);
        ASSERT_EQ(AEPlaying, 1);
        driver->Advance(400);
        LONG at = 0;
        ASSERT_TRUE(AEPlayPosition(&at)) << type;
        // The device and the clock agree to within one timer step.
        EXPECT_NEAR(at, 44100 * 400 / 1000, 44100 * 100 / 1000) << type;
        Command(4003);
        driver->Advance(200);
    }
    PCMWAVEFORMAT f{};
    f.wf.nSamplesPerSec = 44100;
    f.wf.nBlockAlign = 4;
    MMTIME t{};
    struct Row {
        UINT type;
        DWORD value;
        LONGLONG frames;
    } rows[] = {{TIME_MS, 1500, 66150}, {TIME_BYTES, 264600, 66150}, {TIME_SAMPLES, 66150, 66150}};
    // All three values are the same moment, 1.5 s: 1500 ms * 44100 / 1000 and 264600 bytes / 4
    // both give 66150 frames.
    for (const Row& r : rows) {
        t.wType = r.type;
        // The members of u share their storage, so writing ms also sets the byte and sample
        // counts.
        t.u.ms = r.value;
        EXPECT_EQ(AEPositionFrames(t, f), r.frames) << r.type;
    }
    t = MMTIME{};
    t.wType = TIME_SMPTE;
    t.u.smpte.hour = 1;
    t.u.smpte.min = 2;
    t.u.smpte.sec = 3;
    // 1 h 2 min 3 s is 3723 s. The SMPTE frame field stays 0, so the frame rate has no influence
    // on the result.
    EXPECT_EQ(AEPositionFrames(t, f), 3723LL * 44100);
    // From 88200 to 176400 the interval doubles with the argument, but 22050 gives 66 and not 25,
    // so the scale is not linear at the low end.
    EXPECT_EQ(AEPlayTimerInterval(176400), 200u);
    EXPECT_EQ(AEPlayTimerInterval(88200), 100u);
    EXPECT_EQ(AEPlayTimerInterval(22050), 66u);
}

TEST_F(PlaybackTest, ARefillFailureStopsAndUnlocksEveryBlock) {
    const int slot = Document(400000, 2, 16, 44100, 1);
    // The replacement must be a plain function pointer, so its lambda cannot capture and the
    // counter has to be static. It is zeroed separately because a static keeps its value if the
    // test is run again.
    static int reads;
    reads = 0;
    AEPlayReadFrames = [](int buffer, DWORD frames, void* destination) {
        // The sixth read fails, after playback has begun, so the failure falls on a refill and not
        // on the start.
        if (++reads == 6)
            return 0;
        return AEReadNext(buffer, frames, destination);
    };
    AEDoc(slot)->caret = 0;
    Command(4001);
    ASSERT_EQ(AEPlaying, 1);
    RunOut(20000);
    EXPECT_EQ(AEPlaying, 0);
    // Exactly 6 means that no further read was tried after the one that failed.
    EXPECT_EQ(reads, 6);
    EXPECT_TRUE(AETransferBlocksUnlocked());
    EXPECT_FALSE(AEBuffer(AEDoc(slot)->buffer)->locked);
    EXPECT_LT(Played().size(), DocBytes(slot).size());
    EXPECT_NE(AEDoc(slot)->caret, 0) << "stopped, not run out: the caret stays where it stopped";
}

TEST_F(PlaybackTest, MarkingWhilePlayingMakesASelection) {
    const int slot = Document(88200, 2, 16, 44100);
    AEDocSlot* d = AEDoc(slot);
    d->caret = 0;
    Command(4001);
    driver->Advance(200);
    Command(4005);
    const LONG from = d->selStart;
    EXPECT_GT(from, 0);
    driver->Advance(300);
    Command(4006);
    // 300 ms have passed since the first mark, but only 200 ms, 8820 frames, are required, which
    // leaves room for a position that lags.
    EXPECT_GT(d->selEnd, from + 44100 / 5);
    EXPECT_EQ(d->selStart, from);
    RunOut(3000);
    // Running out to the end must leave the marked selection in place.
    EXPECT_EQ(d->selStart, from);
}

// ---- recording ------------------------------------------------------------------------
class RecordTest : public PlaybackTest {
protected:
    // Records for `ms` into the active document (its level meter answered with OK).
    void Record(DWORD ms) {
        driver->OnModal([](kn::ModalLoop& meter) { SendMessageA(meter.window, WM_COMMAND, IDOK, 0); });
        // Posted, not sent: the command waits in the queue until PumpUntilIdle below, by which
        // time the handler for the second dialog is in place. Sending it would open the level
        // meter at once, with only one answer ready.
        PostMessageA(AEhwndFrame, WM_COMMAND, 4002, 0);
        driver->OnModal([this, ms](kn::ModalLoop& dialog) {
            // The recording goes on while its dialog is open, so the clock is moved inside the
            // handler before OK ends it.
            driver->Advance(ms);
            SendMessageA(dialog.window, WM_COMMAND, IDOK, 0);
        });
        driver->PumpUntilIdle();
        driver->Advance(500);
    }
};

TEST_F(RecordTest, ARecordingIsInsertedAtTheCaretAndLaterCuesMove) {
    const int slot = Document(20000, 1, 16, 22050);
    AEDocSlot* d = AEDoc(slot);
    const std::vector<unsigned char> before = DocBytes(slot);
    d->caret = 5000;
    // Makes room for two cues before their positions are written.
    ASSERT_TRUE(AEGrowCues(slot, 2));
    d->cuePos[0] = 100;
    d->cuePos[1] = 9000;
    d->cueCount = 2;
    Record(3000);
    EXPECT_EQ(AERecording, 0);
    const DWORD recorded = AEDocFrames(slot) - 20000;
    // Four 65,520-byte blocks fill in under 6 s at 44,100 bytes a second;
    // the stop returns the rest written.
    EXPECT_GE(recorded, 22050u * 2);
    EXPECT_LE(recorded, 22050u * 4);
    EXPECT_EQ(d->cuePos[0], 100);
    // The cue at 9000 lies behind the caret at 5000, so it moves by the inserted length; the one
    // at 100 lies before it and stays.
    EXPECT_EQ(d->cuePos[1], static_cast<LONG>(9000 + recorded));
    EXPECT_EQ(d->caret, 5000);
    const std::vector<unsigned char> after = DocBytes(slot);
    // Byte offset 10000 is the caret's 5000 frames of two bytes. Everything before it must be
    // untouched, and the old remainder must follow directly after the recording.
    EXPECT_TRUE(Slice(after, 0, 10000) == Slice(before, 0, 10000));
    EXPECT_TRUE(Slice(after, 10000 + recorded * 2, after.size()) == Slice(before, 10000, before.size()));
    // The null input records a sine at half of full scale.
    int peak = 0;
    for (DWORD i = 0; i < recorded; ++i) {
        // Joins the low and high byte, then lets the cast to SHORT restore the sign: bytes 00 C0
        // become 0xC000, which is -16384.
        const SHORT s = static_cast<SHORT>(after[10000 + 2 * i] | (after[10001 + 2 * i] << 8));
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    EXPECT_NEAR(peak, 16384, 200);
    EXPECT_TRUE(AETransferBlocksUnlocked());
    // Undo brings back the old sound and the cues.
    Command(2010);
    EXPECT_TRUE(DocBytes(slot) == before);
    EXPECT_EQ(d->cuePos[1], 9000);
}

TEST_F(RecordTest, RecordingIntoAnEmptyDocumentTakesTheRecordingFile) {
    const int slot = Document(0, 2, 16, 11025);
    Record(1000);
    // Looked up after the recording, because the document may by then hold a different buffer from
    // the one it began with.
    const AEBufferRec* b = AEBuffer(AEDoc(slot)->buffer);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->storeKind, 2) << "the recording's own temporary file, not a copy";
    EXPECT_GT(b->frames, 0u);
    EXPECT_EQ(AEDoc(slot)->modified, 1);
}

TEST_F(RecordTest, AnEmptyBlockKeepsTheCountAndTheStopBringsAllFourBack) {
    Document(1000, 1, 16, 22050);
    // Calls the start directly, without the dialogs that Record() answers, so the test can stop
    // and restart the device itself.
    ASSERT_EQ(AEStartRecording(AEhwndFrame), 1);
    driver->PumpUntilIdle();
    ASSERT_EQ(AERecording, 1);
    // A stop with nothing recorded returns the block being filled empty.
    waveInStop(AEWaveIn);
    driver->PumpUntilIdle();
    // Four blocks are still counted after an empty one came back. Had the count dropped, the later
    // stop would be waiting for the wrong number.
    EXPECT_EQ(AEBlocksInFlight, 4);
    waveInStart(AEWaveIn);
    driver->Advance(200);
    Command(4020);
    driver->Advance(100);
    EXPECT_EQ(AERecording, 0);
    EXPECT_EQ(AEWaveIn, nullptr) << "the device closed once the four blocks were back";
    EXPECT_EQ(AEBlocksInFlight, 0);
    EXPECT_TRUE(AETransferBlocksUnlocked());
}

TEST_F(RecordTest, AWriteFailureShowsItsMessageOnceAndKeepsWhatWasWritten) {
    const int slot = Document(1000, 1, 16, 22050);
    // Static for the same reason as in the refill test: the lambda standing in for the writer
    // cannot capture.
    static DWORD budget;
    budget = 2 * 65520;
    AEWriteRecordedBytes = [](HANDLE file, const void* data, DWORD bytes) {
        // A block larger than what is left of the budget is refused whole, never written in part.
        if (bytes > budget)
            return 0;
        budget -= bytes;
        return gWrite(file, data, bytes);
    };
    // 6 s at 44100 bytes a second is 264600 bytes, about four blocks, so the budget for two runs
    // out during the recording.
    Record(6000);
    int shown = 0;
    // Counts only this message, so other boxes do not disturb the check that it appears once.
    for (const std::string& b : Boxes())
        shown += b == AEString(2017);
    EXPECT_EQ(shown, 1);
    // The two blocks written hold 131040 bytes, which is 65520 mono 16-bit frames, added to the
    // 1000 already there.
    EXPECT_EQ(AEDocFrames(slot), 1000u + 65520u);
}

TEST_F(RecordTest, TheLevelMeterUsesAThirtiethOfASecond) {
    Document(1000, 2, 16, 22050);
    struct Row {
        bool stereoRefused;
        DWORD block;
        int channels;
    } rows[] = {{false, 1470, 2}, {true, 735, 1}};
    // At 11025 Hz and 16 bits, stereo runs at 44100 bytes a second and mono at 22050; a thirtieth
    // of each is 1470 and 735.
    for (const Row& r : rows) {
        if (r.stereoRefused)
            na::SetFormats(na::Input, {{11025, 16, 1}, {22050, 16, 2}});
        driver->OnModal([this](kn::ModalLoop& meter) {
            driver->Advance(200);
            SendMessageA(meter.window, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(AELevelMeterDialog(1), 0);
        driver->PumpUntilIdle();
        EXPECT_EQ(AEMeter.blockBytes, r.block);
        EXPECT_EQ(AEMeter.monitorChannels, r.channels);
        // 200 ms hold six thirtieths of a second, so asking for four leaves some slack.
        EXPECT_GE(AEMeter.blocksSeen, 4);
        EXPECT_EQ(AEMeter.lastBlockBytes, r.block);
        EXPECT_TRUE(AETransferBlocksUnlocked());
    }
}

TEST_F(RecordTest, WithNoDocumentTheFormatChooserListsOnlyWhatTheDeviceAccepts) {
    ASSERT_EQ(AEDocCount, 0);
    // Float is not PCM, which is all the editor asks for; the usual formats the device refuses are not offered.
    na::SetFormats(na::Input, {{22050, 16, 2}, {11025, 8, 1}, {44100, 32, 2, true}, {48000, 8, 2}});
    // Three of the four formats set above remain once the float one is left out. The names are in
    // sorted order, to match what listed() returns.
    const std::vector<std::string> offered = {"11.025 kHz, 8 Bit, Mono", "22.050 kHz, 16 Bit, Stereo",
                                              "48.000 kHz, 8 Bit, Stereo"};
    // Reads the chooser's entries and sorts them, so the order in which they are shown is not part
    // of the test.
    auto listed = [](HWND chooser) {
        std::vector<std::string> items;
        HWND list = GetDlgItem(chooser, IDD_ACMFORMATCHOOSE_CMB_FORMAT);
        const int count = static_cast<int>(SendMessageA(list, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[128] = {0};
            SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        std::sort(items.begin(), items.end());
        return items;
    };
    // Record with no document: New with the record flag opens the chooser.
    std::vector<std::string> items;
    driver->OnModal([&](kn::ModalLoop& chooser) {
        items = listed(chooser.window);
        SendMessageA(chooser.window, WM_COMMAND, IDCANCEL, 0);
    });
    Command(4002);
    EXPECT_EQ(items, offered);
    EXPECT_EQ(AEDocCount, 0) << "cancelled: no document";
    // No handler left over proves that the chooser really opened and used up its answer.
    EXPECT_EQ(driver->PendingHandlers(), 0u);

    // It starts at the format given when that is listed, and hands back the one chosen.
    PCMWAVEFORMAT format{};
    // Used both ways: the chooser starts from this format and writes the chosen one back into it.
    format.wf.wFormatTag = WAVE_FORMAT_PCM;
    format.wf.nChannels = 2;
    format.wf.nSamplesPerSec = 22050;
    format.wf.nBlockAlign = 4;
    format.wf.nAvgBytesPerSec = 88200;
    format.wBitsPerSample = 16;
    std::string start;
    driver->OnModal([&](kn::ModalLoop& chooser) {
        HWND list = GetDlgItem(chooser.window, IDD_ACMFORMATCHOOSE_CMB_FORMAT);
        char text[128] = {0};
        // The inner message fetches the current entry's index, so this reads the preselected text
        // before the selection is changed below.
        SendMessageA(list, CB_GETLBTEXT, SendMessageA(list, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(text));
        start = text;
        // Starting from -1 searches the list from its top.
        const LRESULT mono = SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>("11.025 kHz, 8 Bit, Mono"));
        SendMessageA(list, CB_SETCURSEL, mono, 0);
        SendMessageA(chooser.window, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(AEChooseRecordingFormat(AEhwndFrame, &format), 1);
    EXPECT_EQ(start, "22.050 kHz, 16 Bit, Stereo");
    EXPECT_EQ(format.wf.nSamplesPerSec, 11025u);
    EXPECT_EQ(format.wf.nChannels, 1);
    EXPECT_EQ(format.wBitsPerSample, 8);
    // The block size must follow the new choice: one 8-bit channel is 1 byte, where the format
    // passed in had 4.
    EXPECT_EQ(format.wf.nBlockAlign, 1);
}

// ---- go to cue and the mixer ---------------------------------------------------------------
TEST_F(PlaybackTest, GoToCueReachesEachOfTwoCuesWithTheSameName) {
    const int slot = Document(50000, 1, 16, 22050);
    AEDocSlot* d = AEDoc(slot);
    // The first two cues share a name but not a position. Going by name would land on 1000 for the
    // second entry as well, so the jump has to go by the entry picked.
    const LONG at[] = {1000, 20000, 30000};
    const char* names[] = {"take", "take", "other"};
    for (int i = 0; i < 3; ++i) {
        d->cuePos[i] = at[i];
        std::snprintf(d->cueNames[i], AE_CUE_NAME, "%s", names[i]);
    }
    d->cueCount = 3;
    for (int entry = 0; entry < 3; ++entry) {
        driver->OnModal([entry](kn::ModalLoop& dialog) {
            HWND list = GetDlgItem(dialog.window, 101);
            const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
            ASSERT_EQ(count, 3);
            SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(entry), 0);
            SendMessageA(dialog.window, WM_COMMAND, IDOK, 0);
            // Sent after OK so that the dialog ends even if OK leaves it open.
            SendMessageA(dialog.window, WM_COMMAND, IDCANCEL, 0);
        });
        Command(4010);
        EXPECT_EQ(d->caret, at[entry]) << entry;
    }
}

TEST_F(PlaybackTest, TheMixerLineReachesTheProgramAsPlainArguments) {
    const std::string folder = kntest::ScratchFolder("mixer");
    const std::string script = folder + "/mixer.sh";
    const std::string out = folder + "/args.txt";
    {
        std::ofstream s(script);
        // The script writes each argument on a line of its own, which makes the splitting visible
        // in the output file.
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out << "'\n";
    }
    // A file made by ofstream is not executable, so the script could not be started without this.
    chmod(script.c_str(), 0755);
    // Double quotes group words and are removed, even the lone one in a"b. $HOME and the single
    // quotes must arrive as typed, which shows that no shell interprets the line.
    std::snprintf(AEPrefs.mixer, sizeof AEPrefs.mixer, "%s \"two words\" $HOME 'q' a\"b", script.c_str());
    ASSERT_EQ(AEStartMixer(), 1);
    std::string text;
    // The script is a separate process running in real time, which the virtual clock does not
    // move. The loop polls for up to 200 * 10 ms, or 2 s, until the file has text.
    for (int i = 0; i < 200 && text.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    EXPECT_EQ(text, "two words\n$HOME\n'q'\nab\n");
    // A program that is not there: our own message, nothing started.
    std::snprintf(AEPrefs.mixer, sizeof AEPrefs.mixer, "%s/none", folder.c_str());
    EXPECT_EQ(AEStartMixer(), 0);
    EXPECT_EQ(LastPlace(), "6042.3.1");
    // An empty mixer line must be refused too.
    AEPrefs.mixer[0] = 0;
    EXPECT_EQ(AEStartMixer(), 0);
}

} // namespace
