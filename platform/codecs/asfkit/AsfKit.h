#pragma once
// The ASF encoder kit: profiles (the stream formats a template names),
// template data with the file properties of the ASF header, the template
// editor, and the encoding job that writes an ASF file from video frames
// and audio samples it asks its source for.
//
// Encoding is done by libavcodec (WMV2 video "wmv2" or MPEG-4
// version 3 "msmpeg4", WMAv2 audio "wmav2") and libavformat's
// ASF writer. The job runs on the thread that drives it, one frame or one
// audio block per step, so that its caller can pump messages between
// steps.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/mm/MmSystem.h"
#include "platform/user/UserTypes.h"

namespace asfkit {

// A stream format of the kit.
struct Profile {
    std::string name;
    std::string description;
    DWORD videoCodec = 0; // 'WMV2', 'MP43', or 0 for no video
    int videoBitRate = 0; // bits per second
    int width = 0;        // 0: the frame size of the source
    int height = 0;
    int keySeconds = 10; // a key frame at least this often
    bool audio = true;
    int audioRate = 44100;
    int audioChannels = 2;
    int audioBitRate = 128000;
    bool HasVideo() const { return videoCodec != 0; }
    bool FixesSize() const { return width > 0 && height > 0; }
};

// The stream formats, addressed by template index.
KN_EXPORT const std::vector<Profile>& Profiles();

// The template data: 1320 bytes, little-endian:
//   0 dword version (1), 4 dword the template index it was made for,
//   8 title (256 bytes), 264 author (256), 520 copyright (256),
//   776 rating (64), 840 description (480); texts zero-terminated.
// All-zero data is a valid template with empty properties.
constexpr size_t kTemplateBytes = 1320;
struct TemplateData {
    int index = 0;
    std::string title, author, copyright, rating, description;
};
KN_EXPORT void WriteTemplate(const TemplateData& t, BYTE* area);
// False for data of another version (the properties are then empty).
KN_EXPORT bool ReadTemplate(const BYTE* area, TemplateData& t);

// The "ASF Template" dialog (162): the templates, the chosen one's
// description and details, and the five file properties. On OK the index
// and the data are written back; IDOK, IDCANCEL or -1.
KN_EXPORT INT_PTR RunTemplateEditor(HWND owner, int* index, BYTE* area);

// What the job asks of its source; each answer is true to go on.
class Source {
public:
    virtual ~Source() = default;
    // The bitmap format of the frames, 24 bits at the frame size; the
    // frame rate in frames per second and the number of frames.
    virtual bool VideoStart(BITMAPINFOHEADER& format, double& fps, int& frames) = 0;
    // Frame k as a packed bitmap in that format (rows bottom-up).
    virtual bool VideoFrame(int k, const BITMAPINFOHEADER*& frame) = 0;
    // The samples' PCM format and their number in all.
    virtual bool AudioStart(WAVEFORMATEX& format, int64_t& samples) = 0;
    // `count` samples from `first`, PCM of the format given.
    virtual bool AudioBlock(int64_t first, int count, const BYTE*& samples) = 0;
};

// An encoder: a profile chosen for a window.
class KN_EXPORT Encoder {
public:
    bool Init(HWND owner);
    bool SetProfile(int index);
    const Profile& Chosen() const { return profile_; }
    HWND Owner() const { return owner_; }

private:
    HWND owner_ = nullptr;
    Profile profile_;
    bool initialised_ = false;
};

// One encoding, stepped by its caller.
class KN_EXPORT EncodingJob {
public:
    EncodingJob();
    ~EncodingJob();
    EncodingJob(const EncodingJob&) = delete;
    EncodingJob& operator=(const EncodingJob&) = delete;

    // Opens the output and the streams the profile has; asks the source
    // for its formats. False with a text of why (Error()).
    bool Start(const Encoder& encoder, const std::string& sourceName, const std::string& output,
               const BYTE* templateData, Source& source);
    // Encodes the next frame or audio block, whichever comes first in time.
    // False when the job is done or failed.
    bool Step();
    // Ends the job early (a cancel); the output is removed.
    void Stop();
    // Completes the file; true when it was written whole.
    bool Finish();

    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }
    int FramesDone() const { return framesDone_; }
    int FramesTotal() const { return framesTotal_; }
    int64_t SamplesDone() const { return samplesDone_; }
    int64_t SamplesTotal() const { return samplesTotal_; }
    int AudioBlocksDone() const { return blocksDone_; }
    bool VideoEnded() const;
    bool AudioEnded() const;
    // Bytes of the file so far.
    int64_t BytesWritten() const;
    // The size frames are encoded at (even, for the codecs).
    int EncodedWidth() const;
    int EncodedHeight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool failed_ = false;
    std::string error_;
    int framesDone_ = 0, framesTotal_ = 0, blocksDone_ = 0;
    int64_t samplesDone_ = 0, samplesTotal_ = 0;
    bool Fail(const std::string& why);
    bool EncodeVideo();
    bool EncodeAudio();
};

} // namespace asfkit
