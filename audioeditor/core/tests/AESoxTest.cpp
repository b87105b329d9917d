// The editing routines against sox on the same sounds, in the same test:
// `sox -D` (no dither) does the counterpart operation file to file, and the
// results agree exactly or within the few steps that rounding explains.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/tests/AEEditTestSupport.h"
#include "platform/user/Clipboard.h"
#include "tests/TestSupport.h"

namespace {

using aeref::Sound;
using aetest::DocOf;
using aetest::ReadDoc;

// Gives each test the two sides of a comparison. Write puts a Sound into a wave file for Sox,
// which runs the tool and reads its output back, while Ours runs the editor's command on a
// document with the same samples. MaxDiff then reduces both results to the largest difference.
class SoxTest : public aetest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Skipping in SetUp keeps the test body from running, but TearDown still runs. The base
        // class is therefore set up before this check.
        if (!kntest::HaveTool("sox"))
            GTEST_SKIP() << "sox is not installed";
        AEBuildExpTable();
        folder = kntest::ScratchFolder("sox");
    }
    void TearDown() override {
        AESetUndo(0);
        CoreTest::TearDown();
    }
    // The returned path goes unquoted into shell commands, so neither the folder nor the name may
    // contain spaces.
    std::string Write(const Sound& x, const std::string& name) {
        const std::string path = folder + "/" + name;
        const std::vector<BYTE> bytes = aetest::WaveFile(x);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Reads through the editor's own wave parser. The samples start at info.offset and take frames
    // times block align bytes, so anything stored behind them is left out. A file that does not
    // parse adds a failure and gives an empty Sound.
    Sound Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        AEClipInfo info{};
        int detail = 0;
        if (!AEParseWaveBytes(bytes.data(), bytes.size(), &info, &detail)) {
            ADD_FAILURE() << path << " does not read (" << detail << ")";
            return {};
        }
        const size_t n = static_cast<size_t>(info.frames) * info.format.wf.nBlockAlign;
        return aetest::SoundOf(info.format, std::vector<BYTE>(bytes.begin() + info.offset, bytes.begin() + info.offset + n));
    }
    // sox -D <inputs> out <effects>; the result.
    Sound Sox(const std::string& inputs, const std::string& effects) {
        // A new number for each run gives out1.wav, out2.wav and so on, so a failed run cannot
        // pick up the result of an earlier one.
        const std::string out = folder + "/out" + std::to_string(++runs) + ".wav";
        // Output options ("-b 8") stand in front of the output file.
        const bool options = !effects.empty() && effects[0] == '-';
        // With "-b 8" the command ends in "-b 8 out1.wav", with "vol -1" in "out1.wav vol -1".
        // Just the first character decides, so a minus sign inside an effect does no harm.
        // Messages go to sox.err to keep the test output readable.
        const std::string command = "sox -D " + inputs + " " + (options ? effects + " " + out : out + " " + effects) +
                                    " 2>" + folder + "/sox.err";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return Read(out);
    }
    // The result counts in sample steps of the sounds compared. Different lengths are reported as
    // a failure, and the common part is still compared.
    static int MaxDiff(const Sound& a, const Sound& b) {
        EXPECT_EQ(a.s.size(), b.s.size());
        int worst = 0;
        for (size_t i = 0; i < std::min(a.s.size(), b.s.size()); ++i)
            worst = std::max(worst, std::abs(a.s[i] - b.s[i]));
        return worst;
    }
    // Runs a command on a new document and returns its samples. The default lo of -1 stands for no
    // selection. Settings such as AEEffects or AEConvertTarget are globals and must be set before
    // the call.
    Sound Ours(const Sound& x, int command, long long lo = -1, long long hi = 0, long long caret = 0) {
        const int slot = DocOf(x, 0, lo, hi, caret);
        EXPECT_EQ(AEDoEdit(command), 1) << command;
        return ReadDoc(slot);
    }
    std::string folder;
    int runs = 0;
};

Sound Sine(int rate, int channels, int bits, long long frames, double hz, double level = 0.7) {
    Sound x;
    x.rate = rate;
    x.channels = channels;
    x.bits = bits;
    for (long long f = 0; f < frames; ++f)
        for (int ch = 0; ch < channels; ++ch) {
            // Adding ch to the phase makes the channels differ, so swapped or doubled channels
            // show up in a comparison.
            const double v = level * std::sin(2 * M_PI * hz * f / rate + ch);
            // 8-bit samples are unsigned around 128, 16-bit samples signed around 0.
            x.s.push_back(bits == 8 ? static_cast<int>(std::lround(128 + 127 * v)) : static_cast<int>(std::lround(32767 * v)));
        }
    return x;
}

// The strongest frequency (2 Hz steps from 400 Hz to 3 kHz) of the first
// half second after the first tenth.
double Frequency(const Sound& x) {
    // The first tenth of a second is left out, so the start of a processed sound does not count.
    // Half a second resolves about 2 Hz, which matches the search step.
    const long long from = x.rate / 10, n = std::min<long long>(x.rate / 2, x.Frames() - from);
    // Starting below zero lets the first frequency be taken even for silence, where the power is
    // 0.
    double best = 0, bestPower = -1;
    for (double hz = 400; hz <= 3000; hz += 2) {
        const double w = 2 * M_PI * hz / x.rate;
        // Goertzel's method: for each candidate, a two-term recurrence over channel 0 gives the
        // power at that frequency without a full transform.
        const double c = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (long long f = 0; f < n; ++f) {
            const double s0 = x.At(from + f, 0) + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

TEST_F(SoxTest, ExactCounterparts) {
    const Sound st = aetest::Fixture(22050, 2, 16, 30001, 4);
    const Sound mono = aetest::Fixture(22050, 1, 16, 20001, 5);
    const Sound mono8 = aetest::Fixture(22050, 1, 8, 20001, 6);
    const std::string a = Write(st, "st.wav"), m = Write(mono, "mono.wav"), m8 = Write(mono8, "mono8.wav");
    EXPECT_EQ(MaxDiff(Ours(st, 3005), Sox(a, "reverse")), 0) << "reverse";
    EXPECT_EQ(MaxDiff(Ours(st, 3006), Sox(a, "vol -1")), 0) << "invert";
    // Delete and cut of [S, E]; crop.
    const long long S = 1000, E = 7000;
    // The selection includes both ends, so 6001 frames go and 24000 remain. The sox positions name
    // the first frame after a cut, hence E + 1.
    EXPECT_EQ(MaxDiff(Ours(st, 2050, S, E), Sox(a, "trim 0s =" + std::to_string(S) + "s =" + std::to_string(E + 1) + "s")), 0)
        << "delete";
    EXPECT_EQ(MaxDiff(Ours(st, 2070, S, E), Sox(a, "trim " + std::to_string(S) + "s =" + std::to_string(E + 1) + "s")), 0)
        << "crop";
    // Insert silence of L frames behind the caret C.
    AESilence.insert = 555;
    // Frame 300 stays in front of the silence, so the 555 frames go in at position 301 for sox.
    EXPECT_EQ(MaxDiff(Ours(st, 2080, -1, 0, 300), Sox(a, "pad 555s@301s")), 0) << "insert silence";
    // Channels and sizes.
    AEConvertTarget = aetest::Pcm(22050, 2, 16);
    // Command 2130 converts to the format in AEConvertTarget, which is why that is set anew before
    // each conversion.
    EXPECT_EQ(MaxDiff(Ours(mono, 2130), Sox(m, "remix 1 1")), 0) << "mono to stereo";
    AEConvertTarget = aetest::Pcm(22050, 1, 16);
    EXPECT_EQ(MaxDiff(Ours(mono8, 2130), Sox(m8, "-b 16")), 0) << "8 to 16 bits";
    // Split and merge.
    AECurDoc = DocOf(st, 0);
    ASSERT_EQ(AESplitStereoRun(), 1);
    // The split leaves the right channel's document current; the left one is looked for in the
    // slot before it.
    const int right = AECurDoc;
    EXPECT_EQ(MaxDiff(ReadDoc(right), Sox(a, "remix 2")), 0) << "split right";
    EXPECT_EQ(MaxDiff(ReadDoc(right - 1 > 0 ? right - 1 : right), Sox(a, "remix 1")), 0) << "split left";
    const int left = DocOf(mono, 0);
    // The partner has 12345 frames against 20001, so the merge must also fill the shorter channel
    // with silence, as sox does.
    const Sound shorter = aetest::Fixture(22050, 1, 16, 12345, 7);
    const int partner = DocOf(shorter, 0);
    AECurDoc = left;
    // Makes the current document the left channel, matching the order of the two inputs in the sox
    // command.
    AEDocOps.mergeActiveLeft = 1;
    ASSERT_EQ(AEMergeStereoRun(partner), 1);
    EXPECT_EQ(MaxDiff(ReadDoc(AECurDoc), Sox("-M " + m + " " + Write(shorter, "short.wav"), "")), 0) << "merge";
}

TEST_F(SoxTest, LevelsWithinOneStep) {
    // At 0.45 of full scale even 210 percent reaches just 0.945, so neither side clips and
    // rounding alone remains.
    const Sound x = Sine(22050, 2, 16, 22050, 440, 0.45);
    const std::string a = Write(x, "sine.wav");
    for (int p : {30, 150, 210}) {
        AEEffects.amplify = p;
        char effect[32];
        std::snprintf(effect, sizeof effect, "vol %.2f", p / 100.0);
        EXPECT_LE(MaxDiff(Ours(x, 3001), Sox(a, effect)), 1) << p;
    }
    // Normalize: the peak P, scaled to 32760.
    const int P = aeref::NormalizePeak(x, {0, x.Frames() - 1});
    char normal[32];
    // Two decimals would be too coarse here: for a peak of 14745 the factor is about 2.2218, and
    // rounding it to 2.22 would shift the peak by some 26 steps.
    std::snprintf(normal, sizeof normal, "vol %.10f", 32760.0 / P);
    EXPECT_LE(MaxDiff(Ours(x, 3002), Sox(a, normal)), 1);
    // DC offset of c percent.
    AEEffects.dcOffset = 10 * 32767 / 100;
    // Integer division makes the offset 3276, while a tenth of full scale is about 3276.8. One
    // step of tolerance covers this.
    EXPECT_LE(MaxDiff(Ours(x, 3007), Sox(a, "dcshift 0.1")), 1);
    // Constant pan.
    const int pan[4] = {40, 40, 70, 70};
    // Equal values in each pair keep the level constant: 40 percent on the left and 70 on the
    // right, as in the remix.
    std::copy(pan, pan + 4, AEEffects.pan);
    AEEffects.panCurve = 109;
    EXPECT_LE(MaxDiff(Ours(x, 3011), Sox(a, "remix 1v0.4 2v0.7")), 1);
    // 16 to 8 bits; stereo to mono.
    AEConvertTarget = aetest::Pcm(22050, 2, 8);
    // Both results are 8-bit here, so one step is worth 256 of the 16-bit steps.
    EXPECT_LE(MaxDiff(Ours(x, 2130), Sox(a, "-b 8")), 1);
    AEConvertTarget = aetest::Pcm(22050, 1, 16);
    EXPECT_LE(MaxDiff(Ours(x, 2130), Sox(a, "remix 1v0.5,2v0.5")), 1);
    // Mix of two documents.
    const Sound y = Sine(22050, 2, 16, 22050, 660, 0.4);
    const std::string b = Write(y, "other.wav");
    const int first = DocOf(x, 0);
    const int second = DocOf(y, 0);
    AECurDoc = first;
    // 60 percent applies to the current document and 50 to the other. The peaks add up to at most
    // 0.45 * 0.6 + 0.4 * 0.5 = 0.47, so the sum cannot clip.
    AEDocOps.mixLevels[0] = 60;
    AEDocOps.mixLevels[1] = 50;
    ASSERT_EQ(AEMixDocsRun(second), 1);
    EXPECT_LE(MaxDiff(ReadDoc(AECurDoc), Sox("-m -v 0.6 " + a + " -v 0.5 " + b, "")), 1);
}

TEST_F(SoxTest, LinearFadeWithinTheLevelSteps) {
    const Sound x = Sine(22050, 1, 16, 22050, 440, 0.8);
    const std::string a = Write(x, "sine.wav");
    struct Row {
        int L[4];
        const char* sox;
    };
    for (Row r : {Row{{0, 0, 100, 100}, "fade t 22050s"}, Row{{100, 100, 0, 0}, "fade t 0 22050s 22050s"}}) {
        std::copy(r.L, r.L + 4, AEEffects.fadeLevel);
        // Times 0 and 100 stretch the ramp over the whole sound, as the 22050 frames do for sox.
        AEEffects.fadeTime[0] = 0;
        AEEffects.fadeTime[1] = 100;
        AEEffects.fadeCurve = 109;
        const Sound ours = Ours(x, 3010);
        const Sound theirs = Sox(a, r.sox);
        ASSERT_EQ(ours.s.size(), theirs.s.size());
        // The allowance grows with the input sample, by one percent of it plus 2 steps for
        // rounding: 202 steps at a sample of 20000.
        for (size_t i = 0; i < ours.s.size(); ++i)
            ASSERT_LE(std::abs(ours.s[i] - theirs.s[i]), std::abs(x.s[i]) / 100 + 2) << r.sox << " at " << i;
    }
}

TEST_F(SoxTest, EchoWithinItsEchoCount) {
    // Low levels, so that no partial sum clips.
    const Sound x = Sine(22050, 1, 16, 11025, 300, 0.2);
    const std::string a = Write(x, "sine.wav");
    AEEffects.echo[0] = 100;
    AEEffects.echo[1] = 50;
    AEEffects.echo[2] = 10;
    const std::vector<int> levels = aeref::EchoLevels(50, 10);
    std::string effect = "echo 1 1";
    // Each echo becomes a pair of delay in milliseconds and decay for sox: the first at 100, the
    // second at 200 and so on, with a level of 50 written as 0.50.
    for (size_t k = 0; k < levels.size(); ++k) {
        char pair[64];
        std::snprintf(pair, sizeof pair, " %d %.2f", static_cast<int>(100 * (k + 1)), levels[k] / 100.0);
        effect += pair;
    }
    const Sound ours = Ours(x, 3012);
    const Sound theirs = Sox(a, effect);
    // The delay in frames, 2205. Each echo lengthens the sound by this much, so the last one can
    // ring out in full.
    const long long g = 22050 * 100 / 1000;
    EXPECT_EQ(ours.Frames(), x.Frames() + g * static_cast<long long>(levels.size()));
    EXPECT_EQ(theirs.Frames(), ours.Frames());
    // One step of rounding is allowed for each echo added.
    EXPECT_LE(MaxDiff(ours, theirs), static_cast<int>(levels.size()));
}

TEST_F(SoxTest, RateChangeCountAndQuality) {
    const Sound x = Sine(44100, 1, 16, 44101, 440);
    const std::string a = Write(x, "sine.wav");
    AEConvertTarget = aetest::Pcm(22050, 1, 16);
    const Sound ours = Ours(x, 2130);
    const Sound theirs = Sox(a, "rate -v 22050");
    EXPECT_EQ(ours.Frames(), 22050); // trunc(22050 x 44101 / 44100)
    // Half of 44101 is 22050.5, so sox may round to a length one frame away.
    EXPECT_LE(std::abs(theirs.Frames() - ours.Frames()), 1);
    // Against the ideal sine at the new rate.
    double signal = 0, noise = 0;
    for (long long f = 0; f < ours.Frames(); ++f) {
        // The ideal starts at frame 0 with the same phase, so a shift in time counts as noise just
        // as distortion does.
        const double ideal = 0.7 * 32767 * std::sin(2 * M_PI * 440 * f / 22050.0);
        signal += ideal * ideal;
        noise += (ours.s[static_cast<size_t>(f)] - ideal) * (ours.s[static_cast<size_t>(f)] - ideal);
    }
    // 40 dB means that the noise power is at most one ten-thousandth of the signal power.
    EXPECT_GE(10 * std::log10(signal / noise), 40.0);
    // A 15 kHz tone taken to 22.05 kHz: without a filter ours folds it back
    // to 7.05 kHz at nearly full level; sox filters it out. Recorded, not hidden.
    const Sound high = Sine(44100, 1, 16, 44100, 15000, 0.5);
    const std::string h = Write(high, "high.wav");
    auto rms = [](const Sound& s) {
        double sum = 0;
        for (int v : s.s)
            sum += static_cast<double>(v) * v;
        return std::sqrt(sum / std::max<size_t>(s.s.size(), 1));
    };
    // Still converts to the 22050 Hz mono target set at the top of this test. A sine at half scale
    // has an RMS of about 11585, so the limits of 1000 and 200 lie far apart.
    const double oursLevel = rms(Ours(high, 2130));
    const double soxLevel = rms(Sox(h, "rate -v 22050"));
    RecordProperty("alias_rms_ours", std::to_string(oursLevel));
    RecordProperty("alias_rms_sox", std::to_string(soxLevel));
    EXPECT_GT(oursLevel, 1000.0);
    EXPECT_LT(soxLevel, 200.0);
}

TEST_F(SoxTest, SpeedAndPitchAgainstTempoAndPitch) {
    const Sound x = Sine(22050, 1, 16, 44100, 1000);
    const std::string a = Write(x, "sine.wav");
    struct Row {
        int command, step;
        double factor; // the length or frequency factor
    };
    for (Row r : {Row{3009, -5, 0.0}, Row{3009, 5, 0.0}, Row{3008, 5, 0.0}, Row{3008, -5, 0.0}}) {
        SCOPED_TRACE(std::to_string(r.command) + " " + std::to_string(r.step));
        AEEffects.speedStep = r.step;
        AEEffects.pitchStep = r.step;
        const Sound ours = Ours(x, r.command);
        char effect[64];
        if (r.command == 3009) {
            // The tempo is the old length divided by the new one, so sox is asked for the length
            // that AESpeedLength gives. The tone itself should stay near 1000 Hz on both sides.
            const double tempo = static_cast<double>(x.Frames()) / AESpeedLength(44100, 22050, r.step);
            std::snprintf(effect, sizeof effect, "tempo %.6f", tempo);
            const Sound theirs = Sox(a, effect);
            EXPECT_EQ(ours.Frames(), AESpeedLength(44100, 22050, r.step));
            EXPECT_NEAR(static_cast<double>(ours.Frames()) / theirs.Frames(), 1.0, 0.01);
            EXPECT_NEAR(Frequency(ours) / Frequency(theirs), 1.0, 0.01);
        } else {
            const int v = r.step;
            // One frame in every 11 - v dropped (up), one repeated behind every v + 10 (down).
            const double factor = v > 0 ? (11.0 - v) / (10 - v) : (v + 10.0) / (v + 11);
            // Converts the ratio to cents. A step of 5 gives 6 / 5 = 1.2 or about 316 cents, and
            // -5 gives 5 / 6 or about -316. The tone moves to about 1200 or 833 Hz, inside the
            // range that Frequency searches.
            std::snprintf(effect, sizeof effect, "pitch %.3f", 1200 * std::log2(factor));
            const Sound theirs = Sox(a, effect);
            // The pitch change keeps the exact length, although it drops or repeats frames on the
            // way.
            EXPECT_EQ(ours.Frames(), x.Frames());
            EXPECT_NEAR(static_cast<double>(ours.Frames()) / theirs.Frames(), 1.0, 0.01);
            EXPECT_NEAR(Frequency(ours) / Frequency(theirs), 1.0, 0.01);
        }
    }
}

TEST_F(SoxTest, ClipboardBlockIsAWaveFileOthersRead) {
    const Sound x = aetest::Fixture(8000, 2, 16, 3, 1);
    DocOf(x, 0);
    ASSERT_EQ(AEDoEdit(2030), 1);
    // GetClipboardData needs an open clipboard. The handle still belongs to the clipboard, so it
    // is unlocked but not freed.
    OpenClipboard(nullptr);
    HGLOBAL h = static_cast<HGLOBAL>(GetClipboardData(CF_WAVE));
    ASSERT_NE(h, nullptr);
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(h));
    const std::string path = folder + "/clip.wav";
    // 44 bytes of header and 12 of samples: 3 frames of 2 channels with 2 bytes each.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(p), 44 + 12);
    GlobalUnlock(h);
    CloseClipboard();
    EXPECT_EQ(std::system(("sox --i " + path + " >" + folder + "/info.txt 2>&1").c_str()), 0);
    if (kntest::HaveTool("ffprobe")) {
        EXPECT_EQ(std::system(("ffprobe -v error " + path + " 2>" + folder + "/probe.txt").c_str()), 0);
    }
    // Without effects sox just copies the file, so the samples must come back exactly as they were
    // in the document.
    EXPECT_EQ(Sox(path, "").s, x.s);
}

} // namespace
