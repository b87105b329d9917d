#pragma once
// A host of the render engine for tests and examples: a small editing
// project held in memory, answering every question the render engine and
// its render source ask (the host callback's operations and the entries of
// DSAPIENTRYFORRENDER), and saving the project through the video file
// library with frames and sound from the engine.
//
// Time unit: ticks of 1/120000 second, in which every frame and field of
// 24, 25, 30, 50, 60 and 30000/1001 frames per second is a whole number.
// Timeline times, clip times and segment bounds are ticks.
//
// Model. Video tracks 1 to 102: 1 video A, 2 transitions between A and B,
// 3 video B, 4 and up overlays drawn lowest first. Audio tracks 1 to 8.
// A video item shows a range of a file of the video file library, or a
// colour, with optional colour correction, one video filter (through the
// filter catalog), picture-in-picture motion, a luma key, speed and
// reverse, a held frame and an interlaced source. A transition item on
// track 2 names a transition of the transition catalog by number. An audio
// item plays a range of a file at a level with linear volume points.
//
// Segments are the maximal ranges of the timeline where only time changes
// (bounded by every item start and end); operation 200 answers a digest of
// what a segment shows that does not depend on where it lies.
//
// Operation 1 kind 2 answers the one item that alone makes the whole frame
// at a time: a lone item on track 1 or 3, with no transition and no
// overlay, no motion and no key.
//
// One sample host is active at a time (the last one made); its project
// handle is 1.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "media/render/renderhost/RenderApi.h"
#include "platform/base/Export.h"

namespace kvsample {

constexpr int kTicksPerSecond = 120000;

// Brightness is added (-1 .. 1 of the full range), then contrast stretches
// around the middle grey: out = (in / 255 + brightness - 0.5) * contrast +
// 0.5, rounded and limited to 0 .. 255. One table per byte value.
struct Correction {
    double brightness = 0;
    double contrast = 1;
};
// The corrected bytes of a 24-bit frame's bits (the reference uses it too).
KN_EXPORT void ApplyCorrection(const Correction& c, const BYTE* in, BYTE* out, size_t bytes);

// A key of picture-in-picture motion at a clip time: where the clip is
// drawn (top-down x, y and size in output pixels) and whether it shows.
// Rectangles between keys are interpolated linearly and rounded.
struct MotionKey {
    int time = 0; // clip ticks from the item's start
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = true;
};

// Pixels whose luma (0.299 R + 0.587 G + 0.114 B, rounded) lies within
// [low, high] become transparent.
struct LumaKey {
    int low = 0, high = -1;
};

struct VideoItem {
    int track = 1;
    int start = 0, end = 0; // timeline ticks [start, end)
    std::string file;       // empty: a colour
    int in = 0;             // first source frame
    COLORREF colour = 0;    // colour items, 0x00BBGGRR
    bool correct = false;
    Correction correction;
    std::string filter;              // reference name in the filter catalog, or empty
    std::vector<BYTE> filterOptions; // the options record (the same at every time)
    std::vector<MotionKey> motion;   // empty: none
    bool key = false;
    LumaKey luma;
    int speed = 1000; // thousandths of normal speed
    bool reverse = false;
    int hold = -1;       // 0 or more: every time shows this frame of the range
    int fieldOrder = 0;  // of the source: 0 progressive, 1 or 2
    int transition = -1; // track 2: the number of the transition
};

struct AudioItem {
    int track = 1;
    int start = 0, end = 0; // timeline ticks
    std::string file;
    int in = 0;                              // first source sample frame
    int level = 1000;                        // thousandths
    std::vector<std::pair<int, int>> points; // (ticks from the item's start, thousandths): a line that
                                             // multiplies the level; flat before the first and after the last
};

struct SaveOptions {
    std::string path;
    DWORD codec = 0;  // 0 uncompressed, or a FOURCC such as MJPG
    int quality = -1; // the codec's quality (0 .. 10000), -1 its default
    int from = 0;     // ticks
    int to = -1;      // ticks, exclusive; -1 the project's end
    int fieldOrder = 0;
    bool audio = true;
    bool video = true;          // false: sound only (zVideoSaveAudio)
    bool registerReuse = true;  // register the saved file for reuse (zrPrepareReuse)
    int formatIndex = -1;       // the file format by its index; -1: by `format`
    int sampleRate = 48000;
    int channels = 2;
    DWORD reuse = 0; // reuse bits of the requests (DSREUSE_*)
    DWORD format = 0;  // the file format's identifier (VIO_ID_*); 0 the library's first format
    int groupLength = 0; // MPEG-1 video: frames per group of pictures (0 the library's own)
};

// Ticks to a frame number at a rate (frames per 1000 s), so that the tick
// of frame n (rounded down) maps back to n; and the tick of frame n.
KN_EXPORT int TicksToFrame(long long ticks, long long rate);
KN_EXPORT int FrameToTicks(long long n, long long rate);

// The motion at a clip time (ticks from the item's start): the keys
// interpolated linearly, the rectangle rounded; the last key after the end.
KN_EXPORT MotionKey MotionAt(const std::vector<MotionKey>& keys, int time);
// The clip time shown at clip time c under the item's speed and direction
// (c counted from the source's start; times doubled when `doubled`).
KN_EXPORT int MapSpeed(const VideoItem& item, int clipTime, bool doubled, long long sourceRate);

class KN_EXPORT SampleHost {
public:
    // frameRate: frames per 1000 seconds.
    SampleHost(int width, int height, int frameRate);
    ~SampleHost();
    SampleHost(const SampleHost&) = delete;
    SampleHost& operator=(const SampleHost&) = delete;

    // Items get handles from 1 upwards, never used twice.
    int AddVideo(const VideoItem& item);
    int AddAudio(const AudioItem& item);
    bool ChangeVideo(int handle, const VideoItem& item);
    bool Remove(int handle);
    const VideoItem* Video(int handle) const;
    const AudioItem* Audio(int handle) const;
    // Counts every change of the items (add, change, remove).
    int Revision() const;
    std::vector<int> VideoItems() const;
    std::vector<int> AudioItems() const;

    // The host's table: the callback and every entry the render source calls.
    DSAPIENTRYFORRENDER* Api();
    int Project() const { return 1; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int FrameRate() const { return rate_; }
    // The tick of frame n at the project's rate (rounded down), and the
    // number of frames in [from, to).
    int FrameTime(int n) const;
    int FrameCount(int from, int to) const;
    // The end of the last item.
    int End() const;

    // Counters since the last reset: calls of an entry (its cell), of an
    // operation, and source frames read per item.
    int EntryCalls(int cell) const;
    int OperationCalls(int op) const;
    int FramesRead(int handle) const;
    int FramesRead() const;
    // Wall-clock seconds spent in an entry of the table since the last reset.
    double EntrySeconds(int cell) const;
    void ResetCounters();
    // A test's hold on the source: called (on whatever thread renders)
    // with the item and the file frame before each file frame is read;
    // false makes that read fail. Null removes it.
    void SetSourceGate(std::function<bool(int item, int frame)> gate);

    // Reads another editor's project (its model, through the project
    // reader): video track A goes to track 1, transitions to track 2, B to
    // track 3; audio tracks 1 and 2 to audio tracks 1 and 2, and the sound of
    // the clips on A and B to audio tracks 3 and 4, with their volume points.
    // The host takes the project's rate (30 frames per second) and the frame
    // size of its save settings or, without them, of its first clip. Title
    // and image clips, which this host cannot draw, and transitions whose
    // module is not installed are skipped with a warning each. Only a host
    // without items reads a project; false with the reason in *error.
    bool LoadNkProject(const std::string& path, std::vector<std::string>* warnings, std::string* error);

    // Starts the render engine with this host (a render cache of its own
    // and the INI path given, which may name render plug-ins); false with
    // the engine's error recorded.
    bool StartEngine(const std::string& iniPath = std::string());
    void StopEngine();
    void* Cache() const { return cache_; }

    // Saves [from, to) through the video file library: frames from
    // zrGetVideo, sound from zrGetAudio, then registers the file for reuse
    // (zrPrepareReuse). An AVI (the library's first format) unless the
    // options name another format.
    bool Save(const SaveOptions& options, std::string* error = nullptr);
    // The DSSAVEVIDEO of the last save (its SAVEDATA kept until the next).
    DSSAVEVIDEO* LastSave();
    // Wall-clock seconds of the last save: the whole save, and the parts
    // spent in zrGetVideo and in zrGetAudio.
    struct SaveTimes {
        double total = 0, video = 0, audio = 0;
    };
    SaveTimes LastSaveTimes() const;

    struct Impl;

private:
    // Makes the transition catalog (with the cross-fade installed) once.
    bool ReadyTransitions();
    int width_, height_, rate_;
    void* cache_ = nullptr;
    Impl* impl_;
};

// The demonstration project of kvrender and the render benchmark, 60 s
// over two clips of 31 s: clip 1 on A at 0-31 s with colour correction
// (brightness +0.05, contrast 1.2), clip 2 on B at 29-60 s with added
// noise (uniform, strength 20), a 2 s cross-fade at 29 s, and the clips'
// sounds cross-faded over the same 2 s.
KN_EXPORT void AddDemoProject(SampleHost& host, const std::string& clip1, const std::string& clip2);
// A clip of the demonstration made by the ffmpeg tool: the lavfi video
// source `source` at 720 x 576 and 25 fps, MJPEG at quality 3, with a sine
// tone of `frequency` Hz as 48 kHz stereo PCM; false when the tool failed.
KN_EXPORT bool MakeDemoClip(const std::string& path, const std::string& source, int frequency, double seconds);
// MJPEG's quality in the compressor catalogue equal to the ffmpeg tool's
// -q:v 3.
constexpr int kDemoQuality = 9656;

} // namespace kvsample
