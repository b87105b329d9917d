/*
 * Checks the callback that the host gives to a format library during a save. The fixture copies
 * the real library table, replaces its save and video reading functions with fakes, and points
 * AEVideo at the copy. A test fills a save record, names the document slot and calls AERunSave,
 * which reaches FakeSave and so the test's script. The script sends numbered messages through Ask,
 * which stores the answers and copies of the data for the checks that follow.
 */
#include <algorithm>
#include <cstring>
#include <functional>

#include "audioeditor/core/AEFileIO.h"
#include "audioeditor/core/AEProgress.h"
#include "audioeditor/core/AEVideoLib.h"
#include "audioeditor/core/tests/AECoreTestEnv.h"
#include "platform/user/User.h"

namespace {

using namespace aetest;

// A library that saves by replaying messages to the host's callback, as the
// formats do, and keeps the answers.
struct Replay {
    // One entry for each Ask, in the order of the calls, so the expected lists below read in step
    // with the scripts.
    std::vector<int> answers;
    std::vector<std::vector<BYTE>> blocks; // what message 13 handed out
    std::vector<LONG> cuePositions;
    std::vector<std::string> cueNames;
    // Runs inside AERunSave, so the lambdas may capture the test's locals by reference.
    std::function<void(LPVIOSAVEINFO, VIOSAVEPROC)> script;
};
// The library's functions are plain pointers without a context argument, so the fixture's Replay
// reaches FakeSave through this global.
Replay* gReplay = nullptr;
// Serves both as the frame header handed out and as the reader token: FakeReadCompVideo fails
// unless it gets this address back.
BITMAPINFOHEADER gFrame{};

// Reports success whatever the callback answered. When AERunSave still returns 0, the failure
// therefore comes from the host's own record of the answers.
int FakeSave(HWND, LPVIOSAVEINFO info, VIOSAVEPROC proc) {
    gReplay->script(info, proc);
    return 1;
}
int FakeReadVideoBegin(LPVIOFILEINFO, int*, void** reader, int) {
    *reader = &gFrame;
    return 1;
}
int FakeReadCompVideo(LPVIOFILEINFO, int frame, LPBITMAPINFOHEADER* header, int* key, int, void* reader) {
    // Frames 0 to 2 exist, with image sizes 100, 101 and 102; a request beyond them fails.
    if (reader != &gFrame || frame >= 3)
        return 0;
    gFrame.biSize = sizeof gFrame;
    gFrame.biSizeImage = 100 + frame;
    *header = &gFrame;
    *key = 1;
    return 1;
}
int FakeReadVideoEnd(LPVIOFILEINFO, void*) {
    return 1;
}

class SaveCallback : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Copying the whole table keeps the real functions in the entries that are not replaced.
        library = AERealVideoLibrary;
        library.SaveAudio = FakeSave;
        library.SaveVideo = FakeSave;
        library.ReadVideoBegin = FakeReadVideoBegin;
        library.ReadCompVideo = FakeReadCompVideo;
        library.ReadVideoEnd = FakeReadVideoEnd;
        AEVideo = &library;
        gReplay = &replay;
    }
    void TearDown() override {
        // AEVideo points into this fixture object, so it must go back to the real table before the
        // object is destroyed.
        AEVideo = &AERealVideoLibrary;
        gReplay = nullptr;
        CoreTest::TearDown();
    }
    // Sends one message with both output pointers cleared first, so that a pointer found
    // afterwards was set by this call. Blocks, positions and names are copied at once, since the
    // memory belongs to the host and a later message may change it.
    int Ask(LPVIOSAVEINFO info, VIOSAVEPROC proc, int message, int index = 0, int count = 0) {
        void* o1 = nullptr;
        void* o2 = nullptr;
        const int answer = proc(info, message, index, count, nullptr, &o1, &o2);
        replay.answers.push_back(answer);
        // Message 13 gives the format in o1 and the samples in o2. The size is frames given times
        // block align: 600 frames of 8-bit mono are 600 bytes, 5000 frames of 16-bit stereo 20000.
        if (message == 13 && answer == 1 && o2)
            replay.blocks.emplace_back(static_cast<BYTE*>(o2),
                                       static_cast<BYTE*>(o2) + static_cast<size_t>(info->dwAudioGiven) *
                                                                    static_cast<WAVEFORMATEX*>(o1)->nBlockAlign);
        if (message == 112 && answer == 1)
            replay.cuePositions.push_back(*static_cast<LONG*>(o2));
        if (message == 113 && answer == 1)
            replay.cueNames.emplace_back(static_cast<char*>(o2));
        return answer;
    }
    AEVideoLibrary library{};
    Replay replay;
};

TEST_F(SaveCallback, TheLibrarysMessagesAndTheHostsAnswers) {
    // 8-bit mono, 1000 frames at 8 kHz, two cues.
    const std::vector<BYTE> sound = Noise(1000, 5);
    const int slot = DocWith(Pcm(8000, 1, 8), sound);
    AEDocSlot& d = AEDocSlots[slot];
    d.cuePos[0] = 100;
    d.cuePos[1] = 999;
    std::strcpy(d.cueNames[0], "first");
    std::strcpy(d.cueNames[1], "second");
    d.cueCount = 2;
    VIOFILEINFO source{};
    replay.script = [&](LPVIOSAVEINFO info, VIOSAVEPROC proc) {
        info->pSource = &source;
        Ask(info, proc, 5);
        Ask(info, proc, 9);
        for (int frame = 0; frame < 3; ++frame)
            Ask(info, proc, 1, frame, 1);
        Ask(info, proc, 11);
        Ask(info, proc, 13, 0, 600);
        Ask(info, proc, 13, 600, 600); // 400 frames and 200 of silence
        Ask(info, proc, 13, 1200, 300); // none left: silence
        Ask(info, proc, 110);
        Ask(info, proc, 112, 0);
        Ask(info, proc, 113, 0);
        Ask(info, proc, 112, 1);
        Ask(info, proc, 113, 1);
        Ask(info, proc, 112, 0); // wraps to the first cue again
        Ask(info, proc, 3);
        Ask(info, proc, 4);
        Ask(info, proc, 7);
        Ask(info, proc, 14);
        Ask(info, proc, 2);
        // A number the host does not know is answered -2. Neither this nor the 0 for message 3
        // makes the save fail, as AERunSave still returns 1.
        Ask(info, proc, 55);
        Ask(info, proc, 12);
        Ask(info, proc, 10);
        Ask(info, proc, 6);
    };
    VIOSAVEINFO info{};
    AEFillSaveRecord(slot, &info, 0);
    // Overrides the record after AEFillSaveRecord has filled it. Cue 100 becomes 100 * 16000 /
    // 8000 = 200; cue 999 would become 1998 and is held at 1800 - 1 = 1799.
    info.dwSamplesPerSec = 16000; // cue positions at twice the document's rate
    info.dwAudioFrames = 1800;
    info.wHasVideo = 1;
    AESetSaveSlot(slot);
    ASSERT_EQ(AERunSave(&info), 1);
    EXPECT_EQ(replay.answers,
              (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, -2, 1, 1, 1}));
    ASSERT_EQ(replay.blocks.size(), 3u);
    EXPECT_EQ(replay.blocks[0], std::vector<BYTE>(sound.begin(), sound.begin() + 600));
    std::vector<BYTE> second(sound.begin() + 600, sound.end());
    // Frames 600 to 999 give 400 bytes; resize adds the 200 bytes of silence that complete the
    // block.
    second.resize(600, 0x80);
    EXPECT_EQ(replay.blocks[1], second) << "8-bit silence is 0x80";
    EXPECT_EQ(replay.blocks[2], std::vector<BYTE>(300, 0x80));
    EXPECT_EQ(replay.cuePositions, (std::vector<LONG>{200, 1799, 200})) << "at most the last frame";
    EXPECT_EQ(replay.cueNames, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(AEBuffer(d.buffer)->locked, 0u) << "unlocked again at message 12";
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SaveCallback, SixteenBitSilenceAndAGrowingBlock) {
    // 100 frames of 4 bytes each: two channels of 16 bits.
    const std::vector<BYTE> sound = Noise(4 * 100, 6);
    const int slot = DocWith(Pcm(44100, 2, 16), sound);
    replay.script = [&](LPVIOSAVEINFO info, VIOSAVEPROC proc) {
        Ask(info, proc, 5);
        Ask(info, proc, 11);
        Ask(info, proc, 13, 0, 10);
        Ask(info, proc, 13, 10, 5000); // far larger than the first block
        // A request for no frames is answered 0 and marks the save as failed. Unlike after a
        // cancel, the messages behind it still get 1.
        Ask(info, proc, 13, 0, 0);     // nothing asked
        Ask(info, proc, 12);
        Ask(info, proc, 6);
    };
    VIOSAVEINFO info{};
    AEFillSaveRecord(slot, &info, 0);
    AESetSaveSlot(slot);
    EXPECT_EQ(AERunSave(&info), 0) << "the empty request failed the save";
    ASSERT_EQ(replay.blocks.size(), 2u);
    EXPECT_EQ(replay.blocks[1].size(), 5000u * 4);
    // The second block starts at frame 10, which is byte 40. The 90 frames left fill 360 bytes,
    // and the other 19640 must be zero.
    EXPECT_TRUE(std::equal(sound.begin() + 40, sound.end(), replay.blocks[1].begin()));
    EXPECT_EQ(std::count(replay.blocks[1].begin() + 360, replay.blocks[1].end(), 0),
              static_cast<long>(5000 * 4 - 360))
        << "16-bit silence is 0";
    EXPECT_EQ(replay.answers, (std::vector<int>{1, 1, 1, 1, 0, 1, 1}));
}

TEST_F(SaveCallback, OnceCancelledEveryAnswerIsZero) {
    const int slot = DocWith(Pcm(8000, 1, 8), Noise(1000, 7));
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    replay.script = [&](LPVIOSAVEINFO info, VIOSAVEPROC proc) {
        Ask(info, proc, 5);
        Ask(info, proc, 11);
        // Posted after messages 5 and 11 have been answered, so the next request for sound is the
        // first to meet the key.
        PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
        Ask(info, proc, 13, 0, 100); // Escape was waiting
        Ask(info, proc, 13, 100, 100);
        Ask(info, proc, 110);
        // Answered 0 like the rest, yet the document's buffer must be unlocked by the end, as the
        // check of locked below shows.
        Ask(info, proc, 12);
        Ask(info, proc, 6);
    };
    VIOSAVEINFO info{};
    AEFillSaveRecord(slot, &info, 0);
    AESetSaveSlot(slot);
    EXPECT_EQ(AERunSave(&info), 0);
    // AERunSave returns 0 both for a failure and for a cancel; this call tells them apart.
    EXPECT_EQ(AESaveWasCancelled(), 1);
    EXPECT_EQ(replay.answers, (std::vector<int>{1, 1, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(Boxes().empty()) << "a cancel shows nothing";
    EXPECT_EQ(AEBuffer(AEDocSlots[slot].buffer)->locked, 0u) << "released also when cancelled";
    DestroyWindow(window);
}

TEST_F(SaveCallback, ATemporaryNameIsANewFileOfItsOwn) {
    std::vector<std::string> names;
    const int slot = DocWith(Pcm(8000, 1, 8), Noise(10, 7));
    replay.script = [&](LPVIOSAVEINFO info, VIOSAVEPROC proc) {
        for (int i = 0; i < 2; ++i) {
            void* o1 = nullptr;
            void* o2 = nullptr;
            // A failed ASSERT leaves just the lambda and not the test, which is why the number of
            // names is checked again after the save.
            ASSERT_EQ(proc(info, 4, 0, 0, nullptr, &o1, &o2), 1);
            names.emplace_back(static_cast<char*>(o2));
        }
    };
    VIOSAVEINFO info{};
    AEFillSaveRecord(slot, &info, 0);
    AESetSaveSlot(slot);
    AERunSave(&info);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(FilesWithPrefix(AEWorkFolder, "AE32").size(), 2u) << "made exclusively, so no one else has them";
}

} // namespace
