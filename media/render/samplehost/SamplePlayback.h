#pragma once
// The preview side of a sample host: the questions that playback modules
// and the module binder ask about the timeline (the host procedure of the
// modules' miscellaneous block, word 0) and the render-to-file procedure
// (word 9), answered from the sample host's project.
//
// Host procedure:
//  - operation 1: kind 2 the one video item that alone makes the frame at
//    a time (as the render source's question), kind 4 the one audio item
//    that alone makes the sound there;
//  - operation 2, by item: 9 whether the range [argument, end) of the item
//    has anything besides the item itself (its own effects, or other items
//    over it); 22 the source frame of a clip time, 34 the clip time of a
//    timeline time, 38 the field order (as the render source's questions);
//    41 the file's BITMAPINFOHEADER (zero for a file without video), 42 and
//    50 the file's format number (VIO_ID_*), 43 its frame rate (frames per
//    1000 s), 44 its path (260 bytes), 47 its sound as a WAVEFORMATEX (zero
//    for a file without sound), 90 always 1;
//  - operation 7: sub-operation 5 the ticks of nSample frames of nRate
//    microseconds; the others as the render source's questions (8 ticks to
//    samples);
//  - operation 12: sub-operation 1 the output's save settings (an MPEG-1
//    VIOSAVEINFO of the project's size and rate), sub-operation 2 the word
//    given back with a render request (1).
// The render-to-file procedure saves the request's timeline range (ticks)
// through the sample host into the file its save record names, in that
// record's format (MPEG-1 with the group length of its options, or the
// library's first format), without sound; it counts its calls.
//
// The render engine's preview functions ask the same procedure (as a
// RENDERHOSTPROC, PreviewProc) besides:
//  - operation 2: 80 and 81 whether the item's video or sound must be
//    rendered (anything besides the plain item);
//  - operation 4 and 7 as the sample host; 7 sub-operation 6 the time given;
//  - operation 9: a render handle (sub-operation 1) and its release (2);
//  - operation 11: the file and frame that a time shows as they are, when
//    one plain clip alone makes the picture there;
//  - operations 13 to 28: per segment (index and kind) the stored plug-in
//    id, cache index, partial data and trimmed range, forgotten when the
//    project's items change; 26 answers whether partial data is kept (yes
//    unless told otherwise); 27 and 28 are counted.
// Get operations answer through a cell holding the result's address; set
// operations take the value (an id or time) or the record's address.
// The preview render procedure renders a DSSAVEVIDEO's range into the file
// its save record names, video or sound as the record says, and counts its
// calls; the notification procedure records every code with the value and
// the tick.
//
// One preview side exists at a time (the last one made), over a sample host
// that outlives it.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "media/playback/playbackplug/PlaybackModule.h"
#include "media/render/renderhost/PreviewApi.h"
#include "media/render/samplehost/SampleHost.h"
#include "platform/suite/z32video/VioRecords.h"

namespace kvsample {

class KN_EXPORT SamplePlayback {
public:
    explicit SamplePlayback(SampleHost& host);
    ~SamplePlayback();
    SamplePlayback(const SamplePlayback&) = delete;
    SamplePlayback& operator=(const SamplePlayback&) = delete;

    static ZPBHOSTPROC HostProc();
    static ZPBRENDERPROC RenderProc();
    // A miscellaneous block (id 1) with both procedures.
    ZPBMISCDATA Misc() const;
    // The output's save settings (operation 12 sub-operation 1).
    VIOSAVEINFO& SaveSettings() { return save_; }

    // Calls of the render-to-file procedure, and how many of them saved.
    int Renders() const { return renders_; }
    int RendersDone() const { return rendersDone_; }
    // The last failure of the render-to-file procedure, as a text.
    const std::string& LastRenderError() const { return renderError_; }

    SampleHost& Host() { return host_; }
    void CountRender(bool done, const std::string& error);

    // Starts the render engine's preview side over this host (zpInit): the
    // INI file of the playback modules, the preview files' index and their
    // name prefix ("" the default). The miscellaneous block handed to the
    // modules lives in this object. False when zpInit fails.
    bool StartPreview(const std::string& ini, const std::string& index, const std::string& prefix = "");
    // The preview files' format for the host's project: its size and rate
    // at 24 bits with `codec` (0 raw), 48 kHz stereo 16-bit PCM sound, in
    // the library's first file format, completed by zVideoGetSaveFileInfo
    // (free it with zVideoFreeSaveFileInfo). False when the library
    // refuses it.
    bool PreviewFormat(DWORD codec, SAVEDATA* save) const;

    // A timeline preview request of ticks [from, to) into `window`, video
    // and sound, in the format of `save` (video files "avi", sound files
    // "wav" in the library's wave format), for the preview-file project
    // `project`, with this side's render and notification procedures;
    // playback starts at `from`.
    DSPREVIEW PreviewRequest(HWND window, SAVEDATA* save, int project, int from, int to) const;

    static RENDERHOSTPROC PreviewProc();
    static PREVIEWRENDERPROC PreviewRender();
    static PREVIEWNOTIFYPROC Notify();
    // What the preview side stored for a segment.
    struct Segment {
        int id = -1, index = -1;
        PreviewFileRef partial{};
        int trimStart = 0, trimEnd = 0;
    };
    std::map<int, Segment>& Segments();
    void SetKeepsPartial(bool keeps) { keepsPartial_ = keeps; }
    bool KeepsPartial() const { return keepsPartial_; }
    struct Notice {
        int code = 0, value = 0;
        unsigned long long tick = 0;
    };
    // What the notification procedure recorded (it may be called on a
    // playback thread).
    std::vector<Notice> Notices() const;
    void ClearNotices();
    // Calls of the preview render procedure, render handles given and
    // released, operations 17, 27 and 28.
    int PreviewRenders() const { return previewRenders_; }
    void ResetPreviewCounts();
    int HandlesGiven() const { return handles_; }
    int HandlesReleased() const { return released_; }
    int EntriesGone() const { return gone_; }
    int PackedEntries() const { return packed_; }
    int PackBegins() const { return packBegins_; }
    // Operation 11 questions (the file frame a time shows as it is).
    int FileFrameQuestions() const { return fileFrames_; }
    // The last request the preview render procedure was given (its save
    // record's fields as they were then).
    DSSAVEVIDEO LastRequest() const { return lastRequest_; }
    VIOSAVEINFO LastRequestSave() const { return lastRequestSave_; }
    // Called by the procedures.
    int Answer(int operation, void* a1, void* a2);
    void Record(int code, int value);
    int RenderPreview(DSSAVEVIDEO* request);

private:
    SampleHost& host_;
    VIOSAVEINFO save_{};
    VIOMPEGVIDEOOPTIONS options_{};
    int renders_ = 0, rendersDone_ = 0;
    std::string renderError_;
    std::map<int, Segment> segments_;
    int revision_ = -1;
    bool keepsPartial_ = true;
    mutable std::mutex noticesLock_;
    std::vector<Notice> notices_;
    int previewRenders_ = 0, handles_ = 0, released_ = 0, gone_ = 0, packed_ = 0, packBegins_ = 0;
    int fileFrames_ = 0;
    DSSAVEVIDEO lastRequest_{};
    VIOSAVEINFO lastRequestSave_{};
    ZPBMISCDATA previewMisc_{};
};

} // namespace kvsample
