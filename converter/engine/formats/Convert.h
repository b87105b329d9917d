#pragma once
// The conversion engine: runs one conversion from start to end. The caller
// hands it items one at a time through the source callbacks (a video item
// is a range of frames of one input, an audio item a range of samples of one
// input or a stretch of silence), transforms every frame and every stretch
// of sound through the effect callbacks, and learns of progress and failed
// reads through the last two. The engine opens each item through the
// universal layer (UniFile.h), resamples the frame rate to the output rate,
// writes the video output and interleaves the sound with it (or writes the
// sound to a file of its own), honours stop requests, deletes outputs that
// received nothing and fills a report.
//
// Calling order: the setters, then ConStart (once or several times with the
// same settings), then ConDone. ConStart runs in its own monitored block;
// when it fails it closes everything, frees its buffers and clears the
// engine as ConDone does, and the error travels to the caller.

#include <string>

#include "converter/engine/formats/UniFile.h"

namespace framemill {

// Kinds of item.
constexpr LONG kConFileName = 1;
constexpr LONG kConInfo = 2;
constexpr LONG kConImage = 3;

// Stop requests.
constexpr LONG kConGoOn = 0;
constexpr LONG kConAbort = 1; // stop and delete the outputs
constexpr LONG kConStop = 2;  // stop and keep what was written

// Answers of the error callback.
constexpr LONG kConAnswerAbort = 1;
constexpr LONG kConAnswerStop = 2;
constexpr LONG kConAnswerRetry = 3;
constexpr LONG kConAnswerSkip = 4;

// One item, handed to every call of a source callback.
struct QConSrcRec {
    LONG Item = 0;          // the callback's own counter
    void* Source = nullptr; // file name (char*), QUniInfo* or Qimg* by kind
    LONG Kind = 0;          // audio: kind 0 or a null source is silence
    LONG First = 0;         // video from 1, audio from 0; the unset mark: from the start time
    LONG Count = 0;         // the unset mark: from the duration, else to the end
    double StartTime = 0;   // seconds; kUnsetMarkFloat = not given
    double Duration = 0;
    LONG Repeat = 0; // video: each frame this many times (<= 0 counts as 1)
    double FrameRate =
        0;              // video: replaces the input's rate unless kUnsetMarkFloat; 0 runs at the output rate
    LONG Direction = 0; // video: -1 reads the range backwards
    BOOL DetectSequence = 0;
    BOOL NegativeNumbers = 0;
    BOOL End = 0; // set by the callback when it has no further item
};

// Handed to the effect callbacks, which answer in the result field of their
// kind: the image or sound to write, or null to write nothing.
struct QConFuncRec {
    LONG Reserved = 0;
    LONG Position = 0; // video: frames handed to the callback earlier in this run
    Qimg* SrcImg = nullptr;
    Qimg* WorkImg = nullptr;
    Qsnd* SrcSnd = nullptr;
    Qsnd* WorkSnd = nullptr;
    Qimg* ResultImg = nullptr;
    Qsnd* ResultSnd = nullptr;
};

struct QConProgressRec {
    LONG Reserved = 0;
    LONG FramesRead = 0;
    double VideoSeconds = 0; // spent outside the sound part
    LONG SamplesRead = 0;
    double AudioSeconds = 0;
};

struct QConReport {
    LONG FramesWritten = 0;
    LONG SamplesWritten = 0;
    std::string VideoName;
    std::string AudioName;
};

using QConVideoSrcCBF = void (*)(QConSrcRec& item);
using QConAudioSrcCBF = void (*)(QConSrcRec& item);
using QConVideoFuncCBF = void (*)(QConFuncRec& func);
using QConAudioFuncCBF = void (*)(QConFuncRec& func);
using QConProgressCBF = void (*)(QConProgressRec& progress);
using QConErrorCBF = void (*)(const std::string& fileName, LONG& answer);

void ConSetVideoSrcCBF(QConVideoSrcCBF callback);
void ConSetAudioSrcCBF(QConAudioSrcCBF callback);
void ConSetVideoFuncCBF(QConVideoFuncCBF callback);
void ConSetAudioFuncCBF(QConAudioFuncCBF callback);
void ConSetProgressCBF(QConProgressCBF progress, QConErrorCBF error);
void ConSetFrameCount(LONG frames);
void ConSetFrameRate(BOOL keepDuration, double frameRate);
void ConSetInterleave(LONG frames);
void ConSetAbort(LONG request);
LONG ConGetAbort();
// Either name may be empty. Sound goes into the video output when both
// names are the same text. An output rate of 0 with sound interleaved into
// a video output records the range error (4, 1).
void ConStart(const std::string& videoName, const std::string& audioName, const QffSaveOpts& options,
              QConReport& report);
void ConDone();

} // namespace framemill
