#pragma once
// A host for the tests of saving: it answers VIOSAVEPROC with generated
// frames (and alpha masks), samples, cue points, texts and a preview, and
// records every message it is sent. Frames and samples are functions of
// their number, so that a test can check what comes back.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/suite/z32video/VioRecords.h"

namespace viotest {

class HostMovie {
public:
    int width = 33;
    int height = 17;
    int frames = 12;
    DWORD rate = 24000;
    bool audio = false;
    int channels = 2;
    int bits = 16;
    int sampleRate = 44100;
    int audioFrames = 0;
    DWORD hostCaps = 0;

    int refuseFrameAt = -1;           // message 1 answered 0 from this frame on
    int cancelAfterFrame = -1;        // message 7 answered 0 after this frame
    bool onlyOldAudio = false;        // message 13 refused: samples by message 2 only
    bool audioWithoutSamples = false; // messages 13 and 2 answered 1 with no samples
    bool olderAudioForm = false;      // message 2 answered 1 with no samples, 13 served
    HWND escapeTo = nullptr;          // an Escape key is posted to this window ...
    int escapeAtFrame = -1;           // ... when this frame is asked for
    std::vector<VIOCUE> cues;
    std::string subject, description, outputName;
    std::string timeCode, reel;      // bytes answered to messages 114 and 115, or empty
    std::vector<BYTE> preview;       // a packed bitmap, or empty
    bool keepOfferedFormat = false;  // message 11 answered 1 without filling the format
    std::vector<BYTE> offeredFormat; // the format a save offered with message 11
    BITMAPINFOHEADER askedFormat{};  // the frame format of message 9

    HostMovie();
    ~HostMovie();

    // A zeroed record with the movie's facts, for format `index`.
    VIOSAVEINFO Record(int format) const;
    VIOSAVEPROC Proc() const;

    // The pixel (red, green, blue) of frame f at x, y (top row 0), and its opacity.
    static void Pixel(int f, int x, int y, BYTE rgb[3]);
    static BYTE Opacity(int f, int x, int y);
    // The sample of a channel at sample frame i (16-bit values).
    static int16_t Sample(int i, int channel);

    std::vector<int> Messages() const;
    int Count(int message) const;
    // The largest frame number asked for with message 1, -1 for none.
    int LastFrameAsked() const;

private:
    static int CALLBACK Callback(LPVIOSAVEINFO info, int message, int index, int count, void* data,
                                 void** out1, void** out2);
    int Answer(LPVIOSAVEINFO info, int message, int index, int count, void* data, void** out1, void** out2);

    mutable std::mutex lock_;
    std::vector<int> messages_;
    int lastFrame_ = -1;
    std::vector<BYTE> frame_, mask_, samples_;
    WAVEFORMATEX format_{};
    int cueCount_ = 0;
    size_t cueNext_ = 0;
    DWORD cuePosition_ = 0;
};

// A visible top-level window to own the dialogs of a test (640 x 480).
HWND OwnerWindow();

// What ffprobe prints for the arguments (after "-v error"); a failure of
// the tool fails the test.
std::string Probe(const std::vector<std::string>& args);

// The colour of pixel x, y (top row 0) of a packed bitmap as red, green,
// blue (8-bit bitmaps through their colour table); the bitmap's rows
// bottom-up or top-down as its height says.
void DibPixel(const BITMAPINFOHEADER* dib, int x, int y, BYTE rgb[3]);
BYTE DibValue8(const BITMAPINFOHEADER* dib, int x, int y);

} // namespace viotest
