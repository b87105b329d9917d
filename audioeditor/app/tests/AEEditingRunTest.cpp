// The editing run, as a user gives it: a tone made by sox opened from the
// command line, a drag and a cut, a second drag and an amplify in its
// dialog, undo and redo, a named cue, Save As in the file dialog, and
// playing the result from the start to its end. The saved file is read by
// sox, ffprobe and sndfile-info, its samples are checked against the same
// edits made by sox, and what the sound device played is the saved data.
// (About 2 s: the sox pipeline and three seconds of virtual playing.)

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>

#include "audioeditor/app/tests/AEAppTestEnv.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEPlay.h"
#include "audioeditor/core/AESettings.h"
#include "platform/mm/NullAudio.h"
#include "tests/TestSupport.h"

namespace {

using namespace aetest;

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bytes of a RIFF chunk of a WAV file ("" when missing).
std::vector<unsigned char> Chunk(const std::vector<unsigned char>& file, const char* id) {
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const uint32_t size = file[at + 4] | (file[at + 5] << 8) | (file[at + 6] << 16) |
                              (static_cast<uint32_t>(file[at + 7]) << 24);
        if (std::memcmp(&file[at], id, 4) == 0 && at + 8 + size <= file.size())
            return std::vector<unsigned char>(file.begin() + static_cast<long>(at + 8),
                                              file.begin() + static_cast<long>(at + 8 + size));
        at += 8 + size + (size & 1);
    }
    return {};
}

std::vector<short> Samples(const std::vector<unsigned char>& data) {
    std::vector<short> s(data.size() / 2);
    std::memcpy(s.data(), data.data(), s.size() * 2);
    return s;
}

class EditingRunTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        kn::nullaudio::ResetAll();
    }
    void TearDown() override {
        EditorTest::TearDown();
        kn::nullaudio::ResetAll();
    }
    // A drag in the waveform view from one time to another (seconds).
    void Drag(HWND wave, const AEDocSlot* d, double from, double to) {
        RECT r{};
        GetClientRect(wave, &r);
        auto x = [&](double s) { return static_cast<int>(s * 44100 / d->framesPerPixel) - d->firstColumn; };
        driver->Advance(600);
        driver->MouseMove(wave, x(from), r.bottom / 2);
        driver->MouseDown(wave, x(from), r.bottom / 2);
        driver->MouseMove(wave, (x(from) + x(to)) / 2, r.bottom / 2);
        driver->MouseMove(wave, x(to), r.bottom / 2);
        driver->MouseUp(wave, x(to), r.bottom / 2);
        driver->Advance(600);
    }
};

TEST_F(EditingRunTest, EditSaveAndPlayATone) {
    for (const char* tool : {"sox", "ffprobe", "sndfile-info"})
        if (!kntest::HaveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    const std::string folder = kntest::ScratchFolder("run");
    const std::string tone = folder + "/tone.wav";
    ASSERT_EQ(kntest::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "3", "sine", "440",
                               "sine", "660"}),
              0);
    ASSERT_TRUE(Start("\"" + tone + "\" /n"));
    ASSERT_EQ(AEDocCount, 1);
    AEAppActive = 1;
    const int slot = AECurDoc;
    AEDocSlot* d = AEDoc(slot);
    HWND wave = AEWaveWindow(slot);
    ASSERT_NE(wave, nullptr);
    ASSERT_GT(d->framesPerPixel, 0);

    // Drag-select 1.0 to 2.0 s and cut it.
    Drag(wave, d, 1.0, 2.0);
    ASSERT_GE(d->selStart, 0);
    const LONG cutFrom = std::min(d->selStart, d->selEnd), cutTo = std::max(d->selStart, d->selEnd);
    EXPECT_NEAR(cutFrom, 44100, d->framesPerPixel);
    EXPECT_NEAR(cutTo, 88200, d->framesPerPixel);
    driver->PressKey('X', kn::TestDriver::Control);
    const DWORD afterCut = 132300 - static_cast<DWORD>(cutTo - cutFrom + 1);
    ASSERT_EQ(AEDocFrames(slot), afterCut);

    // Select 0.5 to 1.0 s and amplify it by 50 % in its dialog.
    Drag(wave, d, 0.5, 1.0);
    const LONG ampFrom = std::min(d->selStart, d->selEnd), ampTo = std::max(d->selStart, d->selEnd);
    ASSERT_GT(ampTo, ampFrom);
    driver->OnModal([this](kn::ModalLoop& dialog) {
        HWND edit = GetDlgItem(dialog.window, 102);
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        driver->Type("50");
        driver->Click(GetDlgItem(dialog.window, IDOK));
    });
    ASSERT_TRUE(driver->ChooseMenu(AEhwndFrame, 3001));
    driver->PumpUntilIdle();
    const std::vector<unsigned char> amplified = DocBytes(slot);
    // Undo, then redo.
    driver->PressKey('Z', kn::TestDriver::Control);
    EXPECT_NE(DocBytes(slot), amplified);
    driver->PressKey('Z', kn::TestDriver::Control);
    EXPECT_EQ(DocBytes(slot), amplified);

    // F5: a cue named "mark" at the caret.
    const LONG caret = d->caret;
    driver->OnModal([this](kn::ModalLoop& dialog) {
        HWND edit = GetDlgItem(dialog.window, 101);
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        driver->Type("mark");
        driver->Click(GetDlgItem(dialog.window, IDOK));
    });
    driver->PressKey(VK_F5);
    ASSERT_EQ(d->cueCount, 1);
    EXPECT_STREQ(d->cueNames[0], "mark");

    // Save As out.wav in the file dialog.
    const std::string out = folder + "/out.wav";
    driver->OnModal([this, out](kn::ModalLoop& dialog) {
        HWND edit = GetDlgItem(dialog.window, 0x480);
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        driver->Type(out);
        driver->Click(GetDlgItem(dialog.window, IDOK));
    });
    ASSERT_TRUE(driver->ChooseMenu(AEhwndFrame, 1005));
    driver->PumpUntilIdle();
    const std::vector<unsigned char> file = ReadFile(out);
    ASSERT_FALSE(file.empty());

    // Ctrl+Home, Space, and wait for the end.
    kn::nullaudio::StartLog();
    driver->PressKey(VK_HOME, kn::TestDriver::Control);
    EXPECT_EQ(d->caret, 0);
    driver->PressKey(VK_SPACE);
    ASSERT_EQ(AEPlaying, 1);
    for (int i = 0; i < 20 && AEPlaying; ++i)
        driver->Advance(500);
    EXPECT_EQ(AEPlaying, 0);
    std::vector<unsigned char> played;
    for (const kn::nullaudio::PlayedSound& p : kn::nullaudio::PlayLog())
        played.insert(played.end(), p.data.begin(), p.data.end());
    const std::vector<unsigned char> data = Chunk(file, "data");
    EXPECT_TRUE(played == data) << played.size() << " played, " << data.size() << " saved";

    // Quit.
    SendMessageA(AEhwndFrame, WM_COMMAND, 1008, 0);
    driver->PumpUntilIdle();
    EXPECT_EQ(AEhwndFrame, nullptr);
    started = false;
    AEFinish(0);

    // Other programs read what was saved.
    std::string info;
    ASSERT_EQ(kntest::RunTool({"sox", "--i", out}, &info), 0);
    EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
    EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
    EXPECT_NE(info.find("= " + std::to_string(afterCut) + " samples"), std::string::npos) << info;
    std::string probe;
    ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,duration_ts", "-of",
                               "default=nw=1", out},
                              &probe),
              0);
    EXPECT_NE(probe.find("codec_name=pcm_s16le"), std::string::npos) << probe;
    EXPECT_NE(probe.find("duration_ts=" + std::to_string(afterCut)), std::string::npos) << probe;
    std::string whole;
    kntest::RunTool({"sndfile-info", out}, &whole);
    EXPECT_NE(whole.find("Count : 1"), std::string::npos) << whole;
    EXPECT_NE(whole.find("Pos : " + std::to_string(caret) + " "), std::string::npos) << "the cue at the caret " << caret
                                                                                      << "\n" << whole;
    EXPECT_NE(whole.find("labl : 1 : mark"), std::string::npos) << whole;

    // The samples against sox's own cut and volume change.
    const std::string ref = folder + "/ref.wav";
    auto at = [&](LONG frame) { return std::to_string(frame) + "s"; };
    ASSERT_EQ(kntest::RunTool({"sox", "-D", tone, folder + "/a.wav", "trim", "0", at(cutFrom)}), 0);
    ASSERT_EQ(kntest::RunTool({"sox", "-D", tone, folder + "/b.wav", "trim", at(cutTo + 1)}), 0);
    ASSERT_EQ(kntest::RunTool({"sox", "-D", folder + "/a.wav", folder + "/b.wav", folder + "/cut.wav"}), 0);
    ASSERT_EQ(kntest::RunTool({"sox", "-D", folder + "/cut.wav", folder + "/p1.wav", "trim", "0", at(ampFrom)}), 0);
    ASSERT_EQ(kntest::RunTool({"sox", "-D", folder + "/cut.wav", folder + "/p2.wav", "trim", at(ampFrom),
                               at(ampTo - ampFrom + 1), "vol", "0.5"}),
              0);
    ASSERT_EQ(kntest::RunTool({"sox", "-D", folder + "/cut.wav", folder + "/p3.wav", "trim", at(ampTo + 1)}), 0);
    ASSERT_EQ(kntest::RunTool({"sox", "-D", folder + "/p1.wav", folder + "/p2.wav", folder + "/p3.wav", ref}), 0);
    const std::vector<short> ours = Samples(data), theirs = Samples(Chunk(ReadFile(ref), "data"));
    ASSERT_EQ(ours.size(), theirs.size());
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    EXPECT_LE(worst, 1);
    // No temporary file of the store is left.
    for (const auto& entry : std::filesystem::directory_iterator(AEWorkFolder))
        EXPECT_NE(entry.path().filename().string().rfind("WBF", 0), 0u) << entry.path();
}

} // namespace
