// bench_wavedit-effects [minutes]: a 44.1 kHz 16-bit stereo sound (10
// minutes unless given: a sweep and noise with a silent gap every ten
// seconds) and a mono copy, made here. Each effect, conversion and edit
// runs from command to done on an open document whose buffer is a
// temporary file, without a dialog or a progress window; sox does the
// counterpart file to file (`sox -D`, single-threaded). Rows without a
// counterpart run against `vol 0.9` and say so. Best of two runs each;
// the ratio is sox / ours (1x or more is the target).

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "bench/common/BenchTools.h"
#include "platform/suite/aerc/Aerc.h"
#include "platform/user/TestDriver.h"

namespace {

// Copies the four bytes in the machine's own order. WAV header fields are little-endian, so the
// headers written here rely on a little-endian host.
void Put32(std::ofstream& out, uint32_t v) {
    out.write(reinterpret_cast<const char*>(&v), 4);
}

// Writes the sound: a sweep from 50 Hz to 10 kHz and noise, silent for half
// a second every ten seconds. Its samples also go to `samples`.
void MakeSound(const std::string& path, int channels, long long frames, std::vector<int16_t>& samples) {
    // The fixed seed gives the same noise on every run, so timings of separate runs are taken on
    // the same sound.
    std::mt19937 random(7);
    samples.resize(static_cast<size_t>(frames * channels));
    double phase = 0;
    for (long long f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / 44100;
        // The sweep climbs linearly for 60 seconds and then starts again at 50 Hz; 30 seconds in,
        // it stands at 50 + 9950 * 0.5 = 5025 Hz.
        const double hz = 50 + (10000 - 50) * std::fmod(t, 60.0) / 60.0;
        // The phase is summed frame by frame instead of being computed from t, so the wave stays
        // continuous while its frequency changes.
        phase += 2 * M_PI * hz / 44100;
        // True for the last half second of every ten, such as 9.5 to 10 s and 19.5 to 20 s.
        const bool gap = std::fmod(t, 10.0) >= 9.5;
        for (int ch = 0; ch < channels; ++ch) {
            // The remainder 0..2000 maps to -1..1. A number is drawn during the gaps too, although
            // it is not used there.
            const double noise = (static_cast<double>(random() % 2001) - 1000) / 1000.0;
            // The peak is at most 0.5 + 0.1 = 0.6 of full scale, about 19660, so the cast to 16
            // bits cannot overflow. Adding ch to the phase shifts the second channel by one
            // radian, which makes the two sides differ.
            const double v = gap ? 0 : 0.5 * std::sin(phase + ch) + 0.1 * noise;
            samples[static_cast<size_t>(f * channels + ch)] = static_cast<int16_t>(std::lround(v * 32767));
        }
    }
    std::ofstream out(path, std::ios::binary);
    // Two bytes a sample: 10 minutes of stereo are 26,460,000 frames or 105,840,000 bytes. The
    // field has 32 bits, which bounds the length a file can have.
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 8 + 16 for the fmt chunk and 8
    // for the data header make 36, plus the samples.
    Put32(out, 36 + data);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    // Format tag 1 is PCM. The byte rate and block align that follow must agree with the channel
    // count: 176400 and 4 for stereo.
    const uint16_t fmt[2] = {1, static_cast<uint16_t>(channels)};
    out.write(reinterpret_cast<const char*>(fmt), 4);
    Put32(out, 44100);
    Put32(out, 44100u * 2 * channels);
    const uint16_t align[2] = {static_cast<uint16_t>(2 * channels), 16};
    out.write(reinterpret_cast<const char*>(align), 4);
    out.write("data", 4);
    Put32(out, data);
    out.write(reinterpret_cast<const char*>(samples.data()), data);
}

// A document with a temporary-file buffer holding the samples.
int Document(const std::vector<int16_t>& samples, WORD channels) {
    // Returns the new slot, or 0 if the slot, the buffer or its lock is refused. The format must
    // match the layout of the samples, which are interleaved, so the frame count is their number
    // divided by the channels.
    PCMWAVEFORMAT f{};
    f.wf.wFormatTag = WAVE_FORMAT_PCM;
    f.wf.nChannels = channels;
    f.wf.nSamplesPerSec = 44100;
    f.wf.nBlockAlign = static_cast<WORD>(2 * channels);
    f.wf.nAvgBytesPerSec = 44100 * f.wf.nBlockAlign;
    f.wBitsPerSample = 16;
    const DWORD frames = static_cast<DWORD>(samples.size() / channels);
    const int slot = AENewDocSlot(0, 1, nullptr);
    const int b = AEAllocBuffer(&f, frames, 1);
    if (!slot || !b || !AELockBuffer(b))
        return 0;
    AEWriteAt(b, 0, frames, samples.data());
    AEUnlockBuffer(b);
    AEDoc(slot)->buffer = b;
    // The new document becomes the current one. A caller that makes a second document has to save
    // AECurDoc before and put it back after.
    AECurDoc = slot;
    return slot;
}

// The piece the paste row copies: 25 seconds.
constexpr int kPasteFrames = 25 * 44100;

// One line of the table: our operation and the sox arguments it is measured against. The operation
// works on whatever AECurDoc names and returns 0 on failure.
struct Row {
    const char* name;
    bool mono;           // on the mono copy
    std::function<int()> ours; // on the active document (a second one may be made)
    std::vector<std::string> sox; // arguments after "sox -D"; empty: vol 0.9
};

} // namespace

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
    // The process number keeps the files of two benchmarks running at once apart.
    const std::string folder = std::filesystem::temp_directory_path() / ("wavedit-effects-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The root is always replaced, so it lies inside the folder removed at the end; the display is
    // set only if the environment has none yet.
    setenv("KINOVIA_ROOT", (folder + "/root").c_str(), 1);
    setenv("KINOVIA_DISPLAY", "headless", 0);
    const long long frames = static_cast<long long>(minutes * 60 * 44100);
    const std::string st = folder + "/stereo.wav", mono = folder + "/mono.wav", out = folder + "/out.wav";
    std::vector<int16_t> stereoSamples, monoSamples;
    // Line buffering shows each finished line at once, even when the output goes to a file or a
    // pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("making %.1f minutes of 44.1 kHz 16-bit sound, stereo and mono...\n", minutes);
    MakeSound(st, 2, frames, stereoSamples);
    MakeSound(mono, 1, frames, monoSamples);

    // The information boxes of the two-document operations answer at once.
    kn::TestDriver driver;
    AEhResources = Get_AERC_InstanceHandle();
    AEDefaultSettings();
    if (!AEInitBufferPool() || !AEInitDocSlots()) {
        std::fprintf(stderr, "the editor's tables cannot be made\n");
        return 1;
    }
    AEDetermineWorkFolder();
    AEBuildExpTable();

    // Both helpers capture by value, because the closures they return are called long after the
    // helpers have returned. The settings are global and stay set for the rows that follow.
    auto effect = [](int command) { return [command] { return AEDoEdit(command); }; };
    auto withSettings = [](std::function<void()> set, int command) {
        return [set, command] {
            set();
            return AEDoEdit(command);
        };
    };
    // For 10 minutes this is 13230000: our selection runs from 0 to 13229999, both ends included,
    // and sox trims the same number of frames.
    const std::string half = std::to_string(frames / 2);
    const std::string clip = folder + "/clip.wav";
    // Cut before any timing starts. The suffix s makes sox count samples, here 25 * 44100 =
    // 1102500 for each channel.
    if (std::system(("sox -D '" + st + "' '" + clip + "' trim 0 " + std::to_string(kPasteFrames) + "s").c_str()) != 0) {
        std::fprintf(stderr, "sox cannot cut the piece to paste\n");
        return 1;
    }
    const std::vector<Row> rows = {
        {"amplify 50 %", false, withSettings([] { AEEffects.amplify = 50; }, 3001), {st, out, "vol", "0.5"}},
        {"normalize", false, effect(3002), {st, out, "vol", "1.9"}},
        {"quantize 8 bits", false, withSettings([] { AEEffects.quantizeBits = 8; }, 3003), {}},
        {"remove noise", false, withSettings([] { AEEffects.noise = 300; }, 3004), {}},
        {"reverse", false, effect(3005), {st, out, "reverse"}},
        {"invert", false, effect(3006), {st, out, "vol", "-1"}},
        {"dc offset 10 %", false, withSettings([] { AEEffects.dcOffset = 3276; }, 3007), {st, out, "dcshift", "0.1"}},
        {"pitch up", false, withSettings([] { AEEffects.pitchStep = 5; }, 3008), {st, out, "pitch", "1200"}},
        {"speed up", false, withSettings([] { AEEffects.speedStep = -5; }, 3009), {st, out, "tempo", "1.5"}},
        {"fade in", false,
         withSettings(
             [] {
                 // The sox counterpart is a linear fade-in over the whole sound, 600 seconds for
                 // 10 minutes.
                 const int L[4] = {0, 0, 100, 100};
                 std::copy(L, L + 4, AEEffects.fadeLevel);
                 AEEffects.fadeTime[0] = 0;
                 AEEffects.fadeTime[1] = 100;
                 AEEffects.fadeCurve = 109;
             },
             3010),
         {st, out, "fade", "t", std::to_string(minutes * 60)}},
        {"pan", false,
         withSettings(
             [] {
                 // The pairs correspond to the counterpart's constant gains, 0.4 for channel 1 and
                 // 0.7 for channel 2.
                 const int p[4] = {40, 40, 70, 70};
                 std::copy(p, p + 4, AEEffects.pan);
                 AEEffects.panCurve = 109;
             },
             3011),
         {st, out, "remix", "1v0.4", "2v0.7"}},
        {"echo (hall)", false, effect(3015),
         {st, out, "echo", "1", "1", "20", "0.77", "40", "0.59", "60", "0.45", "80", "0.34", "100", "0.26"}},
        {"rate 44.1 -> 22.05 kHz", false,
         withSettings([] { AEConvertTarget.wf.nSamplesPerSec = 22050; AEConvertTarget.wf.nChannels = 2; AEConvertTarget.wBitsPerSample = 16; }, 2130),
         {st, out, "rate", "22050"}},
        {"16 -> 8 bits", false,
         withSettings([] { AEConvertTarget.wf.nSamplesPerSec = 44100; AEConvertTarget.wf.nChannels = 2; AEConvertTarget.wBitsPerSample = 8; }, 2130),
         {st, "-b", "8", out}},
        {"stereo -> mono", false,
         withSettings([] { AEConvertTarget.wf.nSamplesPerSec = 44100; AEConvertTarget.wf.nChannels = 1; AEConvertTarget.wBitsPerSample = 16; }, 2130),
         {st, out, "remix", "1v0.5,2v0.5"}},
        {"insert silence 10 s", false,
         withSettings([] { AESilence.insert = 441000; AEDoc(AECurDoc)->caret = 1000; }, 2080),
         {st, out, "pad", "441000s@1001s"}},
        {"trim silence", false, withSettings([] { AESilence.trimMode = 300; }, 2075), {}},
        {"delete the first half", false,
         withSettings([half] { AEDoc(AECurDoc)->selStart = 0; AEDoc(AECurDoc)->selEnd = std::atoi(half.c_str()) - 1; }, 2050),
         {st, out, "trim", half + "s"}},
        // 25 seconds (4.4 MB, inside the 10 MB clipboard) copied from the
        // start and pasted behind the last frame; sox joins the same piece,
        // cut out beforehand, to the file.
        {"copy 25 s, paste at end", false,
         [frames] {
             AEDoc(AECurDoc)->selStart = 0;
             AEDoc(AECurDoc)->selEnd = kPasteFrames - 1;
             if (!AEDoEdit(2030))
                 return 0;
             AEDoc(AECurDoc)->selStart = AEDoc(AECurDoc)->selEnd = -1;
             // The caret names the frame behind which the piece goes, hence frames - 1 for the
             // end; likewise the silence row pairs caret 1000 with sox's position 1001.
             AEDoc(AECurDoc)->caret = static_cast<int>(frames - 1);
             return AEDoEdit(2041);
         },
         {st, clip, out}},
        {"split", false, [] { return AESplitStereoRun(); }, {st, out, "remix", "1"}},
        {"merge", true,
         [&monoSamples] {
             // Document() moves AECurDoc to the second document, so the first is made current
             // again before the merge. Making the second one falls inside the measured time, just
             // as sox reads two inputs in its own.
             const int active = AECurDoc;
             const int other = Document(monoSamples, 1);
             AECurDoc = active;
             return AEMergeStereoRun(other);
         },
         {"-M", mono, mono, out}},
        {"mix", false,
         [&stereoSamples] {
             const int active = AECurDoc;
             const int other = Document(stereoSamples, 2);
             AECurDoc = active;
             return AEMixDocsRun(other);
         },
         {"-m", "-v", "1", st, "-v", "1", st, out}},
        {"cross-fade 0 s", false,
         [&stereoSamples] {
             const int active = AECurDoc;
             const int other = Document(stereoSamples, 2);
             AECurDoc = active;
             // With no overlap the two sounds simply follow each other, which is what sox does
             // when given two inputs.
             AEDocOps.crossLength = 0;
             AEDocOps.crossCurve = 107;
             return AECrossFadeRun(other);
         },
         {st, st, out}},
    };
    std::printf("%-26s %10s %10s %8s\n", "row", "ours (s)", "sox (s)", "sox/ours");
    // A single failed run of ours is enough to turn the exit code to 1.
    bool failed = false;
    for (const Row& r : rows) {
        double best = 1e30, soxBest = 1e30;
        for (int run = 0; run < 2; ++run) {
            // Each run gets a fresh document, since the operations change the samples or the
            // format; it is made before the timer starts.
            const int slot = Document(r.mono ? monoSamples : stereoSamples, r.mono ? 1 : 2);
            benchtimer::Timer timer;
            const int result = r.ours();
            const double wall = timer.Elapsed().wall;
            if (!result)
                failed = true;
            best = std::min(best, wall);
            AESetUndo(0);
            // Goes through all slots, numbered from 1, because a row may leave more than one
            // document open.
            for (int s = AE_MAX_DOCS; s >= 1; --s)
                if (AEDoc(s))
                    AEDiscardDoc(s);
            (void)slot;
            std::vector<std::string> args{"sox", "-D"};
            if (r.sox.empty()) {
                for (const char* a : {st.c_str(), out.c_str(), "vol", "0.9"})
                    args.push_back(a);
            } else {
                args.insert(args.end(), r.sox.begin(), r.sox.end());
            }
            // Runs after ours has finished, so the two do not compete for the processor.
            const double sox = benchtimer::RunTool(args);
            // A negative time means the tool failed; 1e30 keeps it from being taken as the fastest
            // run.
            soxBest = std::min(soxBest, sox < 0 ? 1e30 : sox);
        }
        // With sox at 3.0 s and ours at 1.5 s the ratio prints as 2.00x.
        std::printf("%-26s %10.3f %10.3f %7.2fx%s%s\n", r.name, best, soxBest, soxBest / best,
                    r.sox.empty() ? "  (sox: vol 0.9)" : "", failed ? "  FAILED" : "");
        std::fflush(stdout);
    }
    // Taken down in the reverse order of their making: the document slots first, then the buffer
    // pool.
    AEFreeDocSlots();
    AEFreeBufferPool();
    std::filesystem::remove_all(folder);
    return failed ? 1 : 0;
}
