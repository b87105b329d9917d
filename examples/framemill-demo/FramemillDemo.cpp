// A developer example, not a feature of the suite: it drives the converter
// engine through its six callbacks the way the converter's processing driver
// does, on input it generates itself, so that the engine's main road can be
// run and looked at before the converter program exists.
//
//   framemill_demo [folder]
//
// In the folder (default "framemill-demo" in the current one) it writes a
// numbered TGA sequence of a moving gradient (gradient000.tga ...) and two
// seconds of a tone (tone.hav: HAV files may hold sound alone), then runs the
// engine twice: the sequence and the tone into one HAV movie (BEST codec,
// a key frame every 25 frames, sound interleaved every 25 frames), and the
// sequence at half the frame rate into a numbered BMP sequence. It reads the
// movie back, compares every frame and every sample with what it generated
// and prints what it wrote. The exit code is 0 when everything matched.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/Convert.h"
#include "converter/engine/formats/FF_HAV.h"
#include "converter/engine/formats/UniFile.h"

using namespace framemill;

namespace {

constexpr LONG kWidth = 320;
constexpr LONG kHeight = 240;
constexpr LONG kFrames = 50;
constexpr double kRate = 25.0;
constexpr LONG kSampleRate = 44100;
constexpr LONG kSamples = kSampleRate * 2;

// Frame n (from 0) of the gradient: it moves right by 4 pixels a frame.
void Gradient(Qimg& image, int n) {
    ImgAlloc(image, kWidth, kHeight, 24);
    for (LONG y = 0; y < kHeight; ++y)
        for (LONG x = 0; x < kWidth; ++x) {
            BYTE* p = image.Pixels + (static_cast<size_t>(y) * kWidth + x) * 3;
            p[0] = static_cast<BYTE>((x + 4 * n) * 255 / kWidth);
            p[1] = static_cast<BYTE>(y * 255 / kHeight);
            p[2] = static_cast<BYTE>(255 - (x + 4 * n) % 256);
        }
}

// Sample i of the tone: 440 Hz on the left, 660 Hz on the right.
void ToneSample(LONG i, SHORT& left, SHORT& right) {
    const double t = static_cast<double>(i) / kSampleRate;
    left = static_cast<SHORT>(std::lround(12000 * std::sin(2 * M_PI * 440 * t)));
    right = static_cast<SHORT>(std::lround(9000 * std::sin(2 * M_PI * 660 * t)));
}

// The callbacks. The sources hand out one item each; the effect callbacks
// pass every frame and every stretch of sound on unchanged, where the
// converter's picture chain and sound conversion would work.
std::string gSequence;
std::string gTone;
bool gVideoGiven = false;
bool gAudioGiven = false;
LONG gProgressCalls = 0;

void Item(QConSrcRec& item, const std::string& name, bool& given) {
    if (given) {
        item.End = -1;
        return;
    }
    given = true;
    ++item.Item;
    item.Kind = kConFileName;
    item.Source = const_cast<char*>(name.c_str());
    item.First = kUnsetMark;
    item.Count = kUnsetMark;
    item.StartTime = kUnsetMarkFloat;
    item.Duration = kUnsetMarkFloat;
    item.Repeat = 1;
    item.FrameRate = kRate;
    item.Direction = 1;
    item.DetectSequence = -1;
}
void VideoSrc(QConSrcRec& item) {
    Item(item, gSequence, gVideoGiven);
}
void AudioSrc(QConSrcRec& item) {
    Item(item, gTone, gAudioGiven);
}
void VideoFunc(QConFuncRec& func) {
    func.ResultImg = func.SrcImg;
}
void AudioFunc(QConFuncRec& func) {
    func.ResultSnd = func.SrcSnd;
}
void Progress(QConProgressRec& progress) {
    if (++gProgressCalls % 20 == 0)
        std::printf("  ... %d frames, %d samples read\n", progress.FramesRead, progress.SamplesRead);
}
void Error(const std::string& fileName, LONG& answer) {
    std::printf("  cannot read %s: %s\n", fileName.c_str(), ErrGetText().c_str());
    answer = kConAnswerStop;
}

bool Convert(const std::string& videoName, const std::string& audioName, LONG formatId, double rate,
             QConReport& report) {
    gVideoGiven = gAudioGiven = false;
    ConSetProgressCBF(Progress, Error);
    ConSetVideoFuncCBF(VideoFunc);
    ConSetAudioFuncCBF(AudioFunc);
    ConSetFrameRate(-1, rate);
    ConSetInterleave(25);
    ConSetFrameCount(static_cast<LONG>(kFrames * rate / kRate));
    ConSetVideoSrcCBF(VideoSrc);
    ConSetAudioSrcCBF(audioName.empty() ? nullptr : AudioSrc);
    QffSaveOpts options;
    options.FormatId = formatId;
    FFSaveInit(options);
    options.HavCodec = kHavCodecBest;
    FFSavePrepare(options, kWidth, kHeight, 24);
    MonCatchNext();
    Monitored("FramemillDemo.Convert", [&] { ConStart(videoName, audioName, options, report); });
    const bool ok = ErrNone();
    if (!ok)
        std::printf("  the conversion failed: %s\n", ErrGetText().c_str());
    ConDone();
    return ok;
}

bool Generate(const std::string& folder) {
    MonCatchNext();
    Monitored("FramemillDemo.Generate", [&] {
        for (int n = 0; n < kFrames; ++n) {
            Qimg image;
            Gradient(image, n);
            char name[32];
            std::snprintf(name, sizeof(name), "gradient%03d.tga", n);
            ImgSave(folder + name, image, kUnsetMark);
            ImgFree(image);
        }
        QHavFile tone;
        HAVCreate(tone, gTone, kRate);
        WAVEFORMATEX format;
        WaveMakeFormat(format, kSampleRate, 2, 16);
        Qsnd sound;
        SndMakeSilence(sound, kSamples, format);
        auto* samples = reinterpret_cast<SHORT*>(sound.Data);
        for (LONG i = 0; i < kSamples; ++i)
            ToneSample(i, samples[2 * i], samples[2 * i + 1]);
        HAVSndSave(tone, sound);
        SndFree(sound);
        HAVClose(tone);
    });
    if (!ErrNone())
        std::printf("cannot write the input: %s\n", ErrGetText().c_str());
    return ErrNone();
}

// Reads the movie back and compares it with what was generated.
bool Check(const std::string& movie) {
    bool same = true;
    MonCatchNext();
    Monitored("FramemillDemo.Check", [&] {
        QUniInfo info;
        if (!UniInfo(movie, info, false, false)) {
            std::printf("  %s cannot be identified\n", movie.c_str());
            same = false;
            return;
        }
        std::printf("  %s: %s, %lld bytes\n", movie.c_str(), info.FormatDesc.c_str(),
                    static_cast<long long>(info.FileSize));
        std::printf("    %d frames of %d x %d, %d bits, at %g frames per second, %s\n", info.Image.FrameCount,
                    info.Image.Width, info.Image.Height, info.Image.BitsPerPixel, info.Image.FrameRate,
                    info.Image.CompressionName.c_str());
        std::printf("    %d samples at %g per second, %d bits, %d channels, %s\n", info.Sound.SampleCount,
                    info.Sound.SampleRate, info.Sound.BitsPerSample, info.Sound.Channels,
                    info.Sound.CodecName.c_str());
        QUniFile in;
        UniOpen(in, info);
        Qimg frame, expected;
        LONG frameErrors = 0;
        for (LONG n = 1; n <= info.Image.FrameCount; ++n) {
            UniImgLoad(in, frame, n, 2);
            Gradient(expected, n - 1);
            if (std::memcmp(frame.Pixels, expected.Pixels, static_cast<size_t>(expected.Size)) != 0)
                ++frameErrors;
        }
        Qsnd sound;
        UniSndLoad(in, sound, 0, 0, info.Sound.SampleCount);
        LONG sampleErrors = 0;
        const auto* samples = reinterpret_cast<const SHORT*>(sound.Data);
        for (LONG i = 0; i < sound.Samples; ++i) {
            SHORT left, right;
            ToneSample(i, left, right);
            if (samples[2 * i] != left || samples[2 * i + 1] != right)
                ++sampleErrors;
        }
        const LONG samplesRead = sound.Samples;
        UniClose(&in);
        ImgFree(frame);
        ImgFree(expected);
        SndFree(sound);
        same = info.Image.FrameCount == kFrames && samplesRead == kSamples && frameErrors == 0 &&
               sampleErrors == 0;
        std::printf("    read back: %d of %d frames and %d of %d samples differ from the input\n",
                    frameErrors, info.Image.FrameCount, sampleErrors, info.Sound.SampleCount);
    });
    if (!ErrNone()) {
        std::printf("  reading the movie failed: %s\n", ErrGetText().c_str());
        return false;
    }
    return same;
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = std::string(argc > 1 ? argv[1] : "framemill-demo") + "/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    gSequence = folder + "gradient000.tga";
    gTone = folder + "tone.hav";

    std::printf("Generating %d frames of %d x %d (%s ...) and %d samples of a tone (%s)\n", kFrames, kWidth,
                kHeight, gSequence.c_str(), kSamples, gTone.c_str());
    if (!Generate(folder))
        return 1;

    QConReport report;
    std::printf("Converting the sequence and the tone into %smovie.hav\n", folder.c_str());
    if (!Convert(folder + "movie.hav", folder + "movie.hav", kFmtHAV, kRate, report))
        return 1;
    std::printf("  wrote %d frames and %d samples to %s\n", report.FramesWritten, report.SamplesWritten,
                report.VideoName.c_str());
    const bool movieOk = Check(folder + "movie.hav");

    std::printf("Converting the sequence at %g frames per second into %sstill.bmp\n", kRate / 2,
                folder.c_str());
    if (!Convert(folder + "still.bmp", "", kFmtBMP, kRate / 2, report))
        return 1;
    std::printf("  wrote %d frames, the first to %s\n", report.FramesWritten, report.VideoName.c_str());

    if (!movieOk || report.FramesWritten != kFrames / 2) {
        std::printf("The conversion did not give back what went in.\n");
        return 1;
    }
    std::printf("Done: every frame and every sample of the movie is the one that went in.\n");
    return 0;
}
