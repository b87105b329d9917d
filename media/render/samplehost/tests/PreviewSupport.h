#pragma once
// A sample-host project previewed through the render engine's preview
// side: clips made by ffmpeg, the sample host's preview procedures, the
// preview-file manager in the test's root and a window on the headless
// display.

#include <memory>
#include <string>
#include <vector>

#include "media/render/renderhost/PreviewApi.h"
#include "media/render/samplehost/SampleHost.h"
#include "media/render/samplehost/SamplePlayback.h"
#include "platform/user/TestDriver.h"

#include <gtest/gtest.h>

namespace prtest {

constexpr int W = 32, H = 24, kRate = 25000;

// Motion JPEG AVI clips of `frames` frames, and a 48 kHz stereo tone.
std::string MakeClip(const std::string& name, const std::string& source, int frames);
std::string MakeTone(const std::string& name, double seconds, int frequency = 440);

class Session {
public:
    // Starts the engine and the preview side (the AVI playback module).
    // Without `registerProject` the project is left for zpUnpack to register.
    explicit Session(const std::string& prefix = std::string(), bool registerProject = true);
    ~Session();
    bool ok() const { return ok_; }

    // The six-segment project: clip A plain (frames 0-8), clip B corrected
    // (8-16), A again plain (16-24), a colour (24-32), B corrected again
    // (32-40, the same material as 8-16) and B corrected from its frame 8
    // (40-48); one plain sound under all of it.
    void AddSixSegments(const Session* clips = nullptr);
    // The host's pack record of the project, and a packed block (the sizing
    // call, then the writing call into exactly that many bytes).
    DSUPPACK Pack();
    std::vector<BYTE> PackBlock();
    int Tick(int frame) const { return host->FrameTime(frame); }

    // A preview request of frames [from, to).
    DSPREVIEW Request(int from, int to, bool video = true, bool audio = true);
    // Begins a preview; *render on return. Returns zpPreviewBegin's result.
    int Begin(DSPREVIEW& request, void** handle, int* render, int renderIn = 1);
    // Begins, plays to the end and ends a preview; the renders it made.
    int PreviewAll(int from, int to, bool* played = nullptr, bool withAudio = true);
    // The preview files of the project, by number and path.
    std::string PreviewPath(int file) const;
    // Render requests of the timeline at the project's size and rate, and
    // 48 kHz stereo 16-bit sound (the format the request points to).
    DSGV VideoRequest() const;
    static WAVEFORMATEX Wave();
    DSGA AudioRequest(WAVEFORMATEX* format) const;

    kn::TestDriver driver;
    std::unique_ptr<kvsample::SampleHost> host;
    std::unique_ptr<kvsample::SamplePlayback> side;
    std::string clipA, clipB, tone;
    std::vector<int> video, audio;
    SAVEDATA save{};
    HWND window = nullptr;
    int project = 0;
    int coloured = 0;
    std::string project_path;
    DSSAVEVIDEO packSave{};

private:
    bool ok_ = false;
};

// Tests over a fresh session with the six segments (skipped without the
// ffmpeg tool that makes the clips), with the timeline's render requests.
class SixSegmentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override { s.reset(); }
    // False when SetUp skipped or failed (a derived SetUp then returns).
    bool Started() const { return s && !IsSkipped() && !HasFatalFailure(); }

    std::unique_ptr<Session> s;
    DSGV video{};
    DSGA audio{};
    WAVEFORMATEX wave{};
};

} // namespace prtest
