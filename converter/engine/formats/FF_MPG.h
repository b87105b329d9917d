#pragma once
// MPEG movies and MPEG audio: MPEG-1 and MPEG-2 video and MPEG audio are
// read frame-accurately; system streams (video and audio multiplexed),
// video elementary streams and MPEG audio layer II files are written. All
// coding is done by the outside MPEG libraries.
//
// A movie with video and sound is written as two elementary streams whose
// temporary files get unique names (the audio or video stream in the
// folder for temporary files, the system stream beside the output), and the
// close multiplexes them into the output and removes them.
//
// Errors: family 12: 1 "Invalid movie format.", 3 "Cannot decompress movie
// image data." (a frame that cannot be decoded or reached), 4 "Cannot
// compress movie image data.", 6 "Cannot open movie file.", 7 "End of
// movie reached.", 8 "Cannot create movie file."; family 1 with the
// library's own text for anything a library reports.

#include <string>

#include "converter/engine/formats/FFDispatch.h"
#include "converter/engine/formats/UniFile.h"
#include "platform/codecs/mpeg/MpaDec.h"
#include "platform/codecs/mpeg/MpaEnc.h"
#include "platform/codecs/mpeg/MpvEnc.h"

namespace framemill {

struct QMpgSlot {
    LONG Frame = -1; // -1: free
    Qimg Image;
};

struct QMpgFile {
    BYTE Decoder[4] = {}; // the video decoder's
    void* Encoder = nullptr;
    LONG Width = 0;
    LONG Height = 0;
    LONG BytesPerPixel = 0;
    LONG BitsPerPixel = 0;
    LONG FrameCount = 0;
    LONG CurrentFrame = 0; // reading: the frame last decoded; writing: frames received
    LONG Announced = 0;
    double FrameRate = 0;
    LONG RateCode = 0;
    LONG Version = 0;
    BOOL HasVideo = 0;
    BOOL HasSound = 0;
    BOOL DecodeFailed = 0;
    BOOL Writing = 0;
    BOOL VideoDecOpen = 0;
    BOOL AudioDecOpen = 0;
    BOOL VideoEncOpen = 0;
    BOOL AudioEncOpen = 0;
    std::string OutName;
    std::string VideoName;
    std::string AudioName;
    BYTE AudioDec[MPA_STATE_BYTES] = {};
    LONG AudioAlign = 0;
    LONG AudioFrames = 0;
    LONG SamplesPerFrame = 0;
    LONG CurrentAudioFrame = 0;
    BYTE AudioEnc[MPA_ENC_STATE_BYTES] = {};
    LONG SamplePos = 0;
    WAVEFORMATEX Pcm{};
    QMpgSlot Slots[3];
    LONG FoundSlot = 3;
    LONG SlotsFilled = 0;
};

void MpgInfo(const std::string& fileName, QffInfo& info);
bool isMPEGCached(const std::string& fileName);
void MpgOpen(QMpgFile& file, const std::string& fileName, LONG option);
void MpgImgLoad(QMpgFile& file, Qimg& image, LONG frame, LONG flags);
void MpgImgRewind(QMpgFile& file);
void MpgSndSeek(QMpgFile& file, LONG position);
void MpgSndLoad(QMpgFile& file, Qsnd& sound, LONG position, LONG flags, LONG count);
// The frame rate becomes the MPEG table rate the file is written at.
void MpgCreate(QMpgFile& file, const std::string& fileName, double& frameRate, LONG frameCount);
void MpgImgSave(QMpgFile& file, Qimg& image);
void MpgSndSave(QMpgFile& file, Qsnd& sound);
void MpgClose(QMpgFile& file);
void MpgMultiPlex(const std::string& output, const std::string& video, const std::string& audio,
                  bool deleteStreams);

LONG MpgFrameRateCode(double frameRate);
double MpgFrameRate(double frameRate);
LONG MpgSampleRate(LONG sampleRate);
LONG MpgBitRate(LONG kilobits);
void MpgSetFormat(LONG format);
void MpgSetSaveOpts(const QffSaveOpts& options);

void error_handler_(const char* message);
void GetImgPtr_(int frame, BYTE** pixels);

const QMviFormat* MpgMviFormat();
// Format id 18: MPEG audio written alone.
const QMviFormat* Mp2MviFormat();

} // namespace framemill
