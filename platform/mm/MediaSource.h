#pragma once
// Inside the multimedia layer: a movie or sound file read through FFmpeg
// for the player window: its pictures in order as 24-bit DIBs and its sound
// as 16-bit PCM.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/mm/MmSystem.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace kn::mm {

class MediaSource {
public:
    MediaSource() = default;
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;
    ~MediaSource();

    // False unless the file has a picture or sound stream that decodes.
    // Text and still images are not media (FFmpeg would show text as a
    // picture).
    bool Open(const std::string& path);
    void Close();

    bool HasPictures() const { return video_ != nullptr; }
    bool HasSound() const { return audio_ != nullptr; }
    const BITMAPINFOHEADER& PictureFormat() const { return picture_; }
    double FramesPerSecond() const { return fps_; }
    // The number of pictures as the file states it (0 when it does not).
    int64_t FrameCount() const { return frames_; }
    // 16-bit PCM at the file's rate, mono or stereo.
    const WAVEFORMATEX& SoundFormat() const { return sound_; }

    // The next picture and its time in seconds from the start; false at
    // the end.
    bool NextPicture(std::vector<BYTE>& bits, double* seconds);
    // Up to `bytes` bytes of the sound that follows, in whole frames; 0 at
    // its end.
    size_t ReadSound(BYTE* out, size_t bytes);
    // Back to the start of pictures and sound.
    bool Rewind();

private:
    bool ReadPacket(); // false at the end of the file
    bool Receive(AVCodecContext* codec, std::deque<AVPacket*>& queue, bool& flushed, AVFrame* frame);
    void ClearQueues();

    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    int videoStream_ = -1, audioStream_ = -1;
    SwsContext* scale_ = nullptr;
    SwrContext* resample_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::deque<AVPacket*> videoPackets_, audioPackets_;
    bool atEnd_ = false, videoFlushed_ = false, audioFlushed_ = false;
    BITMAPINFOHEADER picture_{};
    WAVEFORMATEX sound_{};
    double fps_ = 0;
    int64_t frames_ = 0;
    int64_t picturesRead_ = 0;
    std::vector<BYTE> pcm_; // decoded sound not yet read
    size_t pcmRead_ = 0;
};

} // namespace kn::mm
