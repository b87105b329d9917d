// The conversion engine.

#include "converter/engine/formats/Convert.h"

#include <algorithm>
#include <cmath>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFBasic.h"
#include "converter/engine/formats/Mvi.h"

namespace framemill {

namespace {

// What the setters store for the runs to come. The record outlives a run, so several ConStart
// calls can share it until ConDone or the clean-up of a failed run puts the defaults back.
// ConStart adjusts frameRate and interleave in place. A null callback switches its part off:
// without a source that side of the run is finished from the start, and without an effect the
// loaded data is written as it was read.
struct Settings {
    double frameRate = 0;
    LONG frameCount = 0;
    BOOL keepDuration = 0;
    LONG interleave = 0;
    QConVideoSrcCBF videoSrc = nullptr;
    QConAudioSrcCBF audioSrc = nullptr;
    QConVideoFuncCBF videoFunc = nullptr;
    QConAudioFuncCBF audioFunc = nullptr;
    QConProgressCBF progress = nullptr;
    QConErrorCBF error = nullptr;
};

// The state of one run.
struct Run {
    // Finished means the source has no further item; needed means the next step has to fetch one
    // first. EndVideoItem and EndAudioItem set the needed flags again, the acquire functions clear
    // them.
    bool videoFinished = true;
    bool audioFinished = true;
    bool videoNeeded = false;
    bool audioNeeded = false;
    bool chunkFound = false; // the last sound step found a chunk due
    bool nothingWritten = true;
    LONG framesRead = 0;
    // The sum of the counts of the items taken so far, not of the whole job, which the engine
    // cannot know in advance.
    LONG framesTotal = 0;
    LONG position = 0;
    // Output frames still owed, with their fraction. It is carried from one item to the next, so
    // the rounding does not start afresh at item borders.
    double accumulator = 0;
    double rateStep = 0;

    // The source callbacks get these records by reference and the engine never resets them. A
    // callback therefore finds its own earlier values, the Item counter included, and must
    // overwrite each field that no longer applies.
    QConSrcRec video;
    QConSrcRec audio;

    // The current video item.
    bool videoOpen = false;
    LONG frame = 0;
    LONG frameStep = 1;
    LONG frameCount = 0;
    LONG repeat = 1;
    bool useHold = false;

    // The current audio item.
    bool audioOpen = false;
    bool silence = false;
    WAVEFORMATEX silenceFormat{};
    double sampleRate = 0;
    LONG sample = 0;
    LONG sampleCount = 0;
    LONG samplesRead = 0;
    LONG samplesTotal = 0;

    Qimg srcImg;
    Qimg workImg;
    Qimg holdImg;
    Qsnd srcSnd;
    Qsnd workSnd;
    QUniFile videoIn;
    QUniFile audioIn;
    QUniFile videoOut;
    QUniFile audioOut;
    bool haveVideoOut = false;
    bool haveAudioOut = false;
    bool audioIntoVideo = false;

    QStopwatch runWatch;
    QStopwatch soundWatch;
    double audioSeconds = 0;
    QConReport report;
};

// The stop request sits beside the settings because callbacks change it through ConSetAbort in the
// middle of a run. The steps test it after a callback returns, before they use what the callback
// delivered.
struct Engine {
    Settings settings;
    LONG stop = kConGoOn;
    Run* run = nullptr;
};

// The engine's unit state: its settings and the run in progress.
Engine& E() {
    static Engine engine;
    return engine;
}

// Where sound goes: the video output when both names were the same, else the sound file. Null
// means the sound is still read and passed through the effect, but not written.
QUniFile* AudioOut(Run& r) {
    if (r.audioIntoVideo)
        return r.haveVideoOut ? &r.videoOut : nullptr;
    return r.haveAudioOut ? &r.audioOut : nullptr;
}

// Frees everything a run holds; nothing here is monitored.
void ReleaseRun(Run& r) {
    UniClose(&r.videoIn);
    UniClose(&r.audioIn);
    UniClose(&r.videoOut);
    UniClose(&r.audioOut);
    ImgFree(r.srcImg);
    ImgFree(r.workImg);
    ImgFree(r.holdImg);
    SndFree(r.srcSnd);
    SndFree(r.workSnd);
}

// The clean-up of a failed run: everything closed and freed, the engine
// cleared.
void ConCleanup_() {
    Engine& e = E();
    if (e.run)
        ReleaseRun(*e.run);
    e.settings = Settings{};
    e.stop = kConGoOn;
}

// Applies the error callback's answer to a failed read; true when the read
// is to be tried again. An answer outside 1 to 4 stops the run as answer 2
// does: going on would write what the failed read left behind.
bool AnswerError(const std::string& fileName, bool& endItem) {
    Engine& e = E();
    endItem = false;
    // Without an error callback a failed read ends the item quietly and the run goes on with the
    // next one.
    if (!e.settings.error) {
        ErrClear();
        endItem = true;
        return false;
    }
    // Starting at 0 sends a callback that leaves the answer untouched to the default branch, which
    // stops the run. The error is cleared only after the call, so it is still recorded while the
    // callback runs.
    LONG answer = 0;
    e.settings.error(fileName, answer);
    if (answer == kConAnswerRetry)
        return true;
    ErrClear();
    switch (answer) {
    case kConAnswerAbort:
        e.stop = kConAbort;
        break;
    case kConAnswerSkip:
        endItem = true;
        break;
    default:
        e.stop = kConStop;
        break;
    }
    return false;
}

// An image item has videoOpen false, so the caller's image is left alone and only files opened
// here are closed. Raising videoNeeded makes the main loop ask the source for the next item.
void EndVideoItem(Run& r) {
    if (r.videoOpen)
        UniClose(&r.videoIn);
    r.videoOpen = false;
    r.videoNeeded = true;
    r.frameCount = 0;
}

// A silence item has no input file behind it, so there is nothing to close.
void EndAudioItem(Run& r) {
    if (r.audioOpen && !r.silence)
        UniClose(&r.audioIn);
    r.audioOpen = false;
    r.audioNeeded = true;
    r.sampleCount = 0;
}

// Asks the source until an item is usable, the source ends or a stop is requested. On success it
// leaves the range, direction and rate ratio in the run and clears videoNeeded; on every other way
// out videoNeeded stays set, which keeps the main loop from calling FrameStep without a frame.
void AcquireVideo(Run& r) {
    Engine& e = E();
    for (;;) {
        e.settings.videoSrc(r.video);
        if (r.video.End || e.stop == kConStop)
            r.videoFinished = true;
        if (e.stop != kConGoOn || r.videoFinished)
            return;
        QUniInfo info;
        const LONG kind = r.video.Kind;
        bool opened = false;
        if (kind == kConFileName) {
            const char* name = static_cast<const char*>(r.video.Source);
            if (!name || !UniInfo(name, info, r.video.DetectSequence != 0, r.video.NegativeNumbers != 0))
                return; // dropped; the next item is asked for on the next pass
        } else if (kind == kConInfo && r.video.Source) {
            info = *static_cast<const QUniInfo*>(r.video.Source);
        } else if (kind == kConImage && r.video.Source) {
            // A single image is described as a supported input of one frame, so the range checks
            // below serve it too.
            info.Image.FrameCount = 1;
            info.Image.Supported = -1;
        } else {
            continue;
        }
        if (kind != kConImage) {
            UniOpen(r.videoIn, info);
            opened = true;
        }
        // The item's own rate comes first, then the input's, then the output rate. An input
        // without a rate thus gets the ratio 1.
        double inRate = info.Image.FrameRate;
        if (r.video.FrameRate != kUnsetMarkFloat)
            inRate = r.video.FrameRate;
        if (inRate == 0)
            inRate = e.settings.frameRate;
        // Frames count from 1, hence the added 1: a start at 2 seconds in a 25 fps input skips 50
        // frames and gives frame 51. Times are converted with the input's own rate, even when the
        // item replaces it.
        LONG first = r.video.First;
        if (first == kUnsetMark)
            first = r.video.StartTime != kUnsetMarkFloat
                        ? SecToCount(r.video.StartTime, info.Image.FrameRate) + 1
                        : 1;
        LONG count = r.video.Count;
        if (count == kUnsetMark)
            count = kind == kConImage                     ? 1
                    : r.video.Duration != kUnsetMarkFloat ? SecToCount(r.video.Duration, info.Image.FrameRate)
                                                          : info.Image.FrameCount;
        const LONG frames = info.Image.FrameCount;
        // This test must come before the clamps, which would turn an empty item into a real one:
        // first 120 of 100 frames would become frame 100, and count 0 would become 1.
        if (!info.Image.Supported || frames < first || count == 0) {
            if (opened)
                UniClose(&r.videoIn);
            if (kind == kConImage)
                return;
            continue;
        }
        first = ClampInt(first, 1, frames);
        // The range is cut at the end of the input: first 91 and count 20 of 100 frames leave 10.
        count = ClampInt(count, 1, frames - first + 1);
        r.repeat = r.video.Repeat <= 0 ? 1 : r.video.Repeat;
        // Backward reading starts at the last frame of the range: first 11 and count 5 run from 15
        // down to 11.
        if (r.video.Direction == -1) {
            r.frameStep = -1;
            r.frame = first + count - 1;
        } else {
            r.frameStep = 1;
            r.frame = first;
        }
        r.frameCount = count;
        // Output frames per input frame: 30 fps out from 24 fps in gives 1.25. The ratio can only
        // fall back to 1 here when the output rate is 0 as well.
        r.rateStep = inRate == 0 ? 1.0 : e.settings.frameRate / inRate;
        // Progress jumps to the end of the previous item even if that item was cut short: an item
        // of 100 frames skipped at 40 lets the next one start at 100.
        r.framesRead = r.framesTotal;
        r.framesTotal += count;
        // When the frames of a movie depend on each other, the loaded picture is kept in holdImg
        // and the effect works on a copy. An effect that changed the picture in place would
        // otherwise spoil the base for the next frame.
        r.useHold =
            e.settings.videoFunc && opened && r.videoIn.Kind == kUniMovie && r.videoIn.Movie.FramesDepend;
        if (!r.useHold)
            ImgFree(r.holdImg);
        r.videoOpen = opened;
        r.videoNeeded = false;
        return;
    }
}

// The sound counterpart of AcquireVideo. False means a stop was requested; true with endStep means
// the file could not be identified, so this sound step ends and the next one asks the source
// again. When the source ends it also returns true, and the caller has to test audioFinished.
bool AcquireAudio(Run& r, bool& endStep) {
    Engine& e = E();
    endStep = false;
    for (;;) {
        e.settings.audioSrc(r.audio);
        if (r.audio.End || e.stop == kConStop)
            r.audioFinished = true;
        if (e.stop != kConGoOn)
            return false;
        if (r.audioFinished)
            return true;
        QUniInfo info;
        const bool silence = r.audio.Kind == 0 || !r.audio.Source;
        LONG samples = 0;
        if (silence) {
            // Silence is counted at 8000 samples per second, so a duration of 2 seconds becomes
            // 16000 samples. Without a count or duration it has length 0.
            r.sampleRate = 8000;
            WaveMakeFormat(r.silenceFormat, 8000, 1, 8);
        } else {
            if (r.audio.Kind == kConFileName) {
                if (!UniInfo(static_cast<const char*>(r.audio.Source), info, r.audio.DetectSequence != 0,
                             r.audio.NegativeNumbers != 0)) {
                    endStep = true;
                    return true;
                }
            } else if (r.audio.Kind == kConInfo) {
                info = *static_cast<const QUniInfo*>(r.audio.Source);
            } else {
                continue;
            }
            UniOpen(r.audioIn, info);
            r.sampleRate = info.Sound.PcmFormat.nSamplesPerSec;
            samples = info.Sound.SampleCount;
        }
        // Samples count from 0, so unlike video no 1 is added to the converted start time.
        LONG first = r.audio.First;
        if (first == kUnsetMark)
            first = r.audio.StartTime != kUnsetMarkFloat ? SecToCount(r.audio.StartTime, r.sampleRate) : 0;
        LONG count = r.audio.Count;
        if (count == kUnsetMark)
            count =
                r.audio.Duration != kUnsetMarkFloat ? SecToCount(r.audio.Duration, r.sampleRate) : samples;
        if (!silence) {
            if (!info.Sound.Supported || samples <= first || count == 0) {
                UniClose(&r.audioIn);
                continue;
            }
            first = ClampInt(first, 0, samples);
            count = ClampInt(count, 0, samples - first);
        } else {
            // Silence has no input to limit it, so its start is meaningless and its count is only
            // kept from being negative.
            first = 0;
            count = std::max<LONG>(count, 0);
        }
        r.silence = silence;
        r.sample = first;
        r.sampleCount = count;
        r.samplesRead = r.samplesTotal;
        r.samplesTotal += count;
        r.audioOpen = true;
        r.audioNeeded = false;
        return true;
    }
}

// One sound step; false when the run must stop.
bool ConSnd_(Run& r) {
    Engine& e = E();
    bool go = true;
    Monitored("Convert.ConSnd_", [&] {
        if (r.audioFinished)
            return;
        // From here on every exit has to add the elapsed time to audioSeconds, because the
        // progress report takes the video time as the rest of the run time.
        TimerStart(r.soundWatch);
        if (r.audioNeeded) {
            bool endStep = false;
            if (!AcquireAudio(r, endStep)) {
                go = false;
                r.audioSeconds += TimerElapsed(r.soundWatch);
                return;
            }
            if (endStep || r.audioFinished) {
                r.audioSeconds += TimerElapsed(r.soundWatch);
                return;
            }
        }
        // While video is running, sound is written only when the number of frames written is a
        // multiple of the interleave. Without a video output nothing is due until the video source
        // has finished.
        const bool due =
            r.haveVideoOut && r.videoOut.CurrentFrame % std::max<LONG>(e.settings.interleave, 1) == 0;
        if (!due && !r.videoFinished) {
            r.audioSeconds += TimerElapsed(r.soundWatch);
            return;
        }
        r.chunkFound = true;
        const double rate = e.settings.frameRate;
        // During video a chunk covers the interleave's worth of frames: 15 frames at 30 fps and
        // 44100 Hz give 22050 samples. After the video it is one second. The rate cannot be 0
        // here, since ConStart refuses that for a video output with a sound source.
        LONG n = !r.videoFinished ? static_cast<LONG>(std::trunc(e.settings.interleave * r.sampleRate / rate))
                                  : static_cast<LONG>(std::trunc(r.sampleRate));
        n = ClampInt(n, 0, r.sampleCount);
        r.samplesRead += n;

        bool endItem = false;
        for (;;) {
            // Repeated for every attempt, right before the block it is meant for; ErrNone then
            // tells whether the read worked.
            MonCatchNext();
            Monitored("Convert.ConSnd_.read", [&] {
                if (r.silence)
                    SndMakeSilence(r.srcSnd, n, r.silenceFormat);
                else
                    UniSndLoad(r.audioIn, r.srcSnd, r.sample, 1, n);
            });
            if (ErrNone())
                break;
            if (!AnswerError(r.audioIn.FileName, endItem))
                break;
        }
        if (e.stop == kConGoOn && !endItem) {
            Qsnd* toWrite = &r.srcSnd;
            if (e.settings.audioFunc) {
                QConFuncRec func;
                func.SrcSnd = &r.srcSnd;
                func.WorkSnd = &r.workSnd;
                e.settings.audioFunc(func);
                toWrite = func.ResultSnd;
            }
            // The effect may have requested a stop; its result is then not written and the item
            // ends.
            if (e.stop != kConGoOn) {
                endItem = true;
            } else if (QUniFile* out = AudioOut(r); out && toWrite) {
                UniSndSave(*out, *toWrite);
            }
        }
        r.sample += n;
        r.sampleCount -= n;
        if (r.sampleCount <= 0 || endItem || e.stop != kConGoOn) {
            EndAudioItem(r);
            if (e.stop != kConGoOn)
                go = false;
        }
        r.audioSeconds += TimerElapsed(r.soundWatch);
    });
    return go;
}

// The name is taken again after each save, so the report carries the output's file name as of the
// last frame written.
void WroteFrame(Run& r) {
    r.report.VideoName = r.videoOut.FileName;
    r.nothingWritten = false;
}

// Handles one input frame: load, effect, then as many saves as repeat and rate ask for, with a
// sound step after each save so that chunks land between the right frames. It needs an item set up
// by AcquireVideo.
void FrameStep(Run& r) {
    Engine& e = E();
    Qimg* loaded = nullptr;
    if (r.video.Kind == kConImage) {
        loaded = static_cast<Qimg*>(r.video.Source);
    } else {
        Qimg& target = r.useHold ? r.holdImg : r.srcImg;
        for (;;) {
            MonCatchNext();
            Monitored("Convert.FrameStep.load", [&] { UniImgLoad(r.videoIn, target, r.frame, 2); });
            if (ErrNone()) {
                loaded = &target;
                break;
            }
            bool endItem = false;
            if (!AnswerError(r.videoIn.FileName, endItem)) {
                EndVideoItem(r);
                return;
            }
        }
    }
    if (e.stop != kConGoOn) {
        EndVideoItem(r);
        return;
    }
    Qimg* toWrite = loaded;
    if (e.settings.videoFunc) {
        ImgCopy(*loaded, r.srcImg);
        QConFuncRec func;
        // Position counts effect calls across all items of the run, starting at 0.
        func.Position = r.position;
        func.SrcImg = &r.srcImg;
        func.WorkImg = &r.workImg;
        e.settings.videoFunc(func);
        ++r.position;
        if (e.stop != kConGoOn) {
            EndVideoItem(r);
            return;
        }
        toWrite = func.ResultImg;
    }
    if (r.haveVideoOut) {
        for (LONG i = 0; i < r.repeat; ++i) {
            // A null result still adds its share, so with keepDuration the next image also fills
            // the time of the dropped one: at ratio 1, one null and one image give two saves of
            // that image.
            r.accumulator += r.rateStep;
            if (!toWrite)
                continue;
            if (e.settings.keepDuration) {
                // The first image is always written, even when the output rate is lower. At ratio
                // 0.5 the accumulator is lifted to 1 and one frame is saved, the second input
                // frame gives 0.5 and no save, the third reaches 1 and is saved.
                if (r.nothingWritten && std::floor(r.accumulator) < 1)
                    r.accumulator = 1.0;
                // Whole frames are written and the fraction stays. At ratio 1.25 four input frames
                // give 1, 1, 1 and 2 saves, which makes 5.
                const LONG times = static_cast<LONG>(std::floor(r.accumulator));
                for (LONG t = 0; t < times; ++t) {
                    UniImgSave(r.videoOut, *toWrite);
                    WroteFrame(r);
                    if (!ConSnd_(r)) {
                        EndVideoItem(r);
                        return;
                    }
                }
                r.accumulator -= times;
            } else {
                UniImgSave(r.videoOut, *toWrite);
                WroteFrame(r);
                if (!ConSnd_(r)) {
                    EndVideoItem(r);
                    return;
                }
            }
        }
    }
    r.frame += r.frameStep;
    --r.frameCount;
    ++r.framesRead;
    if (r.frameCount <= 0)
        EndVideoItem(r);
}

// Deletes the files an output created in this run.
void DeleteCreated(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        FDelete(name);
}

} // namespace

void ConSetVideoSrcCBF(QConVideoSrcCBF callback) {
    E().settings.videoSrc = callback;
}
void ConSetAudioSrcCBF(QConAudioSrcCBF callback) {
    E().settings.audioSrc = callback;
}
void ConSetVideoFuncCBF(QConVideoFuncCBF callback) {
    E().settings.videoFunc = callback;
}
void ConSetAudioFuncCBF(QConAudioFuncCBF callback) {
    E().settings.audioFunc = callback;
}
void ConSetProgressCBF(QConProgressCBF progress, QConErrorCBF error) {
    E().settings.progress = progress;
    E().settings.error = error;
}
// This number is only passed on to the video output; the run itself lasts until the sources end or
// a stop is requested.
void ConSetFrameCount(LONG frames) {
    E().settings.frameCount = frames;
}
void ConSetFrameRate(BOOL keepDuration, double frameRate) {
    E().settings.keepDuration = keepDuration;
    E().settings.frameRate = frameRate;
}
void ConSetInterleave(LONG frames) {
    E().settings.interleave = frames;
}
// May be called from a callback during a run. After a run that did not fail the request stays set,
// so ConGetAbort can still tell how it ended; ConDone clears it.
void ConSetAbort(LONG request) {
    E().stop = request;
}
LONG ConGetAbort() {
    return E().stop;
}

// The files and buffers of a run belong to ConStart, so this resets only settings and stop request
// and is for use after ConStart has returned.
void ConDone() {
    E().settings = Settings{};
    E().stop = kConGoOn;
}

void ConStart(const std::string& videoName, const std::string& audioName, const QffSaveOpts& options,
              QConReport& report) {
    Engine& e = E();
    Run run;
    // The clean-up of a failed run finds the run here while it lasts.
    struct Current {
        Engine& e;
        // Being declared after run, this object is destroyed before it, so the engine never keeps
        // a pointer to a dead run, not even when an error leaves ConStart.
        ~Current() { e.run = nullptr; }
    } current{e};
    e.run = &run;
    Monitored("Convert.ConStart", [&] {
        MonSetCleanup(ConCleanup_);
        Settings& s = e.settings;
        Run& r = run;
        r.videoFinished = !s.videoSrc;
        r.audioFinished = !s.audioSrc;
        r.videoNeeded = !r.videoFinished;
        r.audioNeeded = !r.audioFinished;
        s.frameRate = ClampFloat(s.frameRate, 0, 2147483647.0);
        // The default is about one second of video per sound chunk: 29.97 fps gives 29, and a rate
        // below 1 gives 1.
        if (s.interleave < 1)
            s.interleave = std::max<LONG>(static_cast<LONG>(std::trunc(s.frameRate)), 1);

        if (!videoName.empty()) {
            UniCreate(r.videoOut, videoName);
            UniSetSaveOpts(r.videoOut, options);
            UniSetFrames(r.videoOut, s.frameCount);
            UniSetRate(r.videoOut, s.frameRate);
            UniSetCustomInfo(r.videoOut, "", "", "", "");
            r.haveVideoOut = true;
            r.report.VideoName = r.videoOut.FileName;
        }
        if (!audioName.empty()) {
            // The names are compared as text, so two spellings of one path count as two outputs.
            if (audioName == videoName) {
                r.audioIntoVideo = true;
                UniSetInterleave(r.videoOut, s.interleave);
                r.report.AudioName = r.videoOut.FileName;
            } else {
                UniCreate(r.audioOut, audioName);
                UniSetCustomInfo(r.audioOut, "", "", "", "");
                r.haveAudioOut = true;
                r.report.AudioName = r.audioOut.FileName;
            }
        }
        // Sound chunks are sized by the output frame rate while video is
        // written.
        if (r.haveVideoOut && s.audioSrc && s.frameRate <= 0) {
            ErrSet(kErrFamilyGeneral, 1);
            return;
        }
        if (s.progress)
            TimerStart(r.runWatch);

        // Each pass reads at most one input frame. Sources that are not finished are served side
        // by side until both end or a stop is requested.
        for (;;) {
            if (!r.videoFinished) {
                if (r.videoNeeded)
                    AcquireVideo(r);
                if (!r.videoFinished && !r.videoNeeded)
                    FrameStep(r);
            }
            // FrameStep has already run sound steps after its saves. If one of them handled a due
            // chunk, another step now would see the same frame number and write a second chunk for
            // it.
            if (r.chunkFound) {
                r.chunkFound = false;
            } else if (!ConSnd_(r)) {
                break;
            }
            if ((r.videoFinished && r.audioFinished) || e.stop != kConGoOn)
                break;
            if (s.progress) {
                QConProgressRec progress;
                const double elapsed = TimerElapsed(r.runWatch);
                progress.FramesRead = r.framesRead;
                progress.VideoSeconds = elapsed - r.audioSeconds;
                progress.SamplesRead = r.samplesRead;
                progress.AudioSeconds = r.audioSeconds;
                s.progress(progress);
                if (e.stop != kConGoOn)
                    break;
            }
        }

        // The report, then everything closed; outputs that received
        // nothing, or every output on abort, are deleted, but only the files
        // this run created.
        QConReport done;
        std::vector<std::string> deletions;
        if (r.haveVideoOut) {
            done.FramesWritten = r.videoOut.CurrentFrame;
            done.VideoName = r.report.VideoName;
            // A video output can hold sound as well, so it counts as empty only without frames and
            // without samples.
            const bool empty = r.videoOut.CurrentFrame == 0 && r.videoOut.CurrentSample == 0;
            if (empty || e.stop == kConAbort)
                deletions = r.videoOut.CreatedNames;
        }
        if (QUniFile* out = AudioOut(r)) {
            done.SamplesWritten = out->CurrentSample;
            done.AudioName = r.audioIntoVideo ? done.VideoName : r.report.AudioName;
            const bool empty = out->CurrentFrame == 0 && out->CurrentSample == 0;
            // With sound in the video output this is the same file, whose names were already
            // collected above.
            if (!r.audioIntoVideo && (empty || e.stop == kConAbort))
                deletions.insert(deletions.end(), out->CreatedNames.begin(), out->CreatedNames.end());
        }
        // The caller's report is filled only once the run has got this far. Counters and names are
        // read before the outputs are closed, and files are deleted after it, since an open file
        // may refuse deletion.
        report = done;
        ReleaseRun(r);
        DeleteCreated(deletions);
    });
}

} // namespace framemill
