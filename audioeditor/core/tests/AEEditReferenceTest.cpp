// Every edit, effect and conversion against the plain reference: the same
// samples, length and cue positions, on memory and temporary-file
// buffers, on the whole sound, on selections ending one frame before, on
// and after a chunk border and on an empty document; then undo gives the
// original back and redo the first result.

#include <functional>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/tests/AEEditTestSupport.h"

namespace {

using aeref::Range;
using aeref::Sound;
using aetest::ReadDoc;

// One edit under test. `settings` puts the command's parameters into the editor's globals and
// `expect` applies the same numbers to a plain Sound, so the two must be kept in step. `command`
// is the id passed to AEDoEdit. `needsSelection` skips the variants without a selection, and
// `stereoOnly` skips the mono layouts.
struct Case {
    const char* name;
    int command;
    bool needsSelection;
    bool stereoOnly;
    std::function<void(const Sound&)> settings;
    // The expected result; the range, whether there is a selection, the caret.
    std::function<void(Sound&, Range, bool, long long)> expect;
};

// The clip that the paste cases expect to find on the clipboard. It is a global because `expect`
// has a fixed signature with no room for it. The test fills it before any case runs, and the
// lambdas read it only when called.
Sound gClip;

// Returns a copy of the clip's samples. They can be used without conversion because the test makes
// the clip with the same rate, channels and bits as the document.
std::vector<int> ClipSamples(const Sound& doc) {
    // The clip made for this document's format.
    (void)doc;
    return gClip.s;
}

// Builds the table of edits. Nothing is executed here: the lambdas run later, once per variant, so
// loop variables and the fade settings are captured by value. A capture by reference would dangle
// as soon as this function returns.
std::vector<Case> Cases() {
    using S = const Sound&;
    std::vector<Case> c;
    auto add = [&](Case k) { c.push_back(std::move(k)); };
    add({"amplify 200", 3001, false, false, [](S) { AEEffects.amplify = 200; },
         [](Sound& x, Range r, bool, long long) { aeref::Amplify(x, r, 200); }});
    add({"amplify 50", 3001, false, false, [](S) { AEEffects.amplify = 50; },
         [](Sound& x, Range r, bool, long long) { aeref::Amplify(x, r, 50); }});
    add({"normalize", 3002, false, false, [](S) {}, [](Sound& x, Range r, bool, long long) { aeref::Normalize(x, r); }});
    // The value depends on the sample width, and the same choice is written out in both lambdas.
    // Both see the same width because `expect` works on a copy of the sound given to `settings`.
    add({"quantize", 3003, false, false, [](S x) { AEEffects.quantizeBits = x.bits == 16 ? 11 : 3; },
         [](Sound& x, Range r, bool, long long) { aeref::Quantize(x, r, x.bits == 16 ? 11 : 3); }});
    add({"remove noise", 3004, false, false, [](S x) { AEEffects.noise = x.bits == 16 ? 100 : 2; },
         [](Sound& x, Range r, bool, long long) { aeref::RemoveNoise(x, r, x.bits == 16 ? 100 : 2); }});
    add({"reverse", 3005, false, false, [](S) {}, [](Sound& x, Range r, bool, long long) { aeref::Reverse(x, r); }});
    add({"invert", 3006, false, false, [](S) {}, [](Sound& x, Range r, bool, long long) { aeref::Invert(x, r); }});
    add({"dc offset", 3007, false, false, [](S x) { AEEffects.dcOffset = x.bits == 16 ? -9000 : 40; },
         [](Sound& x, Range r, bool, long long) { aeref::DCOffset(x, r, x.bits == 16 ? -9000 : 40); }});
    for (int v : {5, -5, 9, -9})
        add({v > 0 ? "pitch up" : "pitch down", 3008, false, false, [v](S) { AEEffects.pitchStep = v; },
             [v](Sound& x, Range r, bool sel, long long) { aeref::Pitch(x, r, sel, v); }});
    for (int v : {-5, 4, -9, 9})
        add({v < 0 ? "speed up" : "slow down", 3009, false, false, [v](S) { AEEffects.speedStep = v; },
             [v](Sound& x, Range r, bool, long long) { aeref::Speed(x, r, v); }});
    const aeref::FadeSettings fades[] = {{{0, 100, 100, 0}, 33, 66, 109}, {{0, 200, 40, 0}, 20, 70, 110},
                                         {{100, 30, 160, 0}, 40, 90, 111}, {{0, 0, 100, 100}, 0, 100, 109},
                                         {{100, 100, 0, 0}, 0, 100, 110}};
    for (const aeref::FadeSettings& fs : fades)
        add({"fade", 3010, false, false,
             [fs](S) {
                 // All four levels, both times and the curve are written for each case, so nothing
                 // is left over from the fade that ran before.
                 std::copy(fs.L, fs.L + 4, AEEffects.fadeLevel);
                 AEEffects.fadeTime[0] = fs.T1;
                 AEEffects.fadeTime[1] = fs.T2;
                 AEEffects.fadeCurve = fs.curve;
             },
             [fs](Sound& x, Range r, bool, long long) { aeref::Fade(x, r, fs); }});
    for (int curve : {109, 110, 111})
        add({"pan", 3011, false, true,
             [curve](S) {
                 const int p[4] = {10, 90, 100, 0};
                 std::copy(p, p + 4, AEEffects.pan);
                 AEEffects.panCurve = curve;
             },
             [curve](Sound& x, Range r, bool, long long) {
                 // The same four numbers as in the settings lambda above; change both together or
                 // the comparison fails.
                 const int p[4] = {10, 90, 100, 0};
                 aeref::Pan(x, r, p, curve);
             }});
    add({"echo", 3012, false, false,
         [](S) {
             AEEffects.echo[0] = 30;
             AEEffects.echo[1] = 70;
             AEEffects.echo[2] = 20;
         },
         [](Sound& x, Range r, bool sel, long long) { aeref::Echo(x, r, sel, 30, 70, 20); }});
    add({"echo delay 0", 3012, false, false,
         [](S) {
             AEEffects.echo[0] = 0;
             AEEffects.echo[1] = 90;
             AEEffects.echo[2] = 50;
         },
         [](Sound& x, Range r, bool sel, long long) { aeref::Echo(x, r, sel, 0, 90, 50); }});
    // No settings are made here although the globals still hold those of an earlier echo. The
    // expected 20, 77 and 30 must therefore come from the command itself.
    add({"echo preset 3", 3015, false, false, [](S) {},
         [](Sound& x, Range r, bool sel, long long) { aeref::Echo(x, r, sel, 20, 77, 30); }});
    add({"silence the selection", 2060, true, false, [](S) {},
         [](Sound& x, Range r, bool, long long) {
             // Ranges include their last frame, hence `<=`. Silence is 128 in 8-bit samples, which
             // are unsigned, and 0 in 16-bit ones.
             for (long long f = r.s; f <= r.e; ++f)
                 for (int ch = 0; ch < x.channels; ++ch)
                     x.At(f, ch) = x.bits == 8 ? 128 : 0;
         }});
    // `keep` is not set for mode 300, and the reference is given 0 in its place.
    add({"trim 300", 2075, false, false, [](S) { AESilence.trimMode = 300; },
         [](Sound& x, Range r, bool sel, long long) { aeref::Trim(x, r, sel, 300, 0); }});
    add({"trim 301", 2075, false, false,
         [](S) {
             AESilence.trimMode = 301;
             AESilence.keep = 30;
         },
         [](Sound& x, Range r, bool sel, long long) { aeref::Trim(x, r, sel, 301, 30); }});
    // Works at the caret and ignores the range, so it also runs on the empty document, with the
    // caret at 0.
    add({"insert silence", 2080, false, false, [](S) { AESilence.insert = 777; },
         [](Sound& x, Range, bool, long long c) { aeref::InsertSilence(x, c, 777); }});
    add({"delete", 2050, true, false, [](S) {}, [](Sound& x, Range r, bool, long long) { aeref::Delete(x, r.s, r.e); }});
    // Shares its expected result with delete; what cut leaves on the clipboard is not compared
    // here.
    add({"cut", 2020, true, false, [](S) {}, [](Sound& x, Range r, bool, long long) { aeref::Delete(x, r.s, r.e); }});
    add({"crop", 2070, true, false, [](S) {}, [](Sound& x, Range r, bool, long long) { aeref::Crop(x, r.s, r.e); }});
    add({"paste", 2041, false, false, [](S) {},
         [](Sound& x, Range, bool, long long c) { aeref::PasteInsert(x, c, ClipSamples(x)); }});
    add({"paste over", 2042, false, false, [](S) {},
         [](Sound& x, Range, bool, long long c) {
             // On an empty document the expected result is no change at all, unlike the plain
             // paste above, which is passed to the reference even then.
             if (x.Frames())
                 aeref::PasteOver(x, c, ClipSamples(x));
         }});
    add({"paste into the selection", 2043, true, false, [](S) {},
         [](Sound& x, Range r, bool, long long) { aeref::PasteReplace(x, r.s, r.e, ClipSamples(x)); }});
    add({"paste mix", 2044, false, false,
         [](S) {
             AEPasteLevels[0] = 70;
             AEPasteLevels[1] = 60;
         },
         [](Sound& x, Range, bool, long long c) {
             if (x.Frames())
                 aeref::PasteMix(x, c, ClipSamples(x), 70, 60);
         }});
    // A zero keeps the document's own value. A nonzero rate is the new rate itself, while a
    // nonzero `bits` or `channels` is only a flag that asks for the other format.
    struct Target {
        int rate, bits, channels;
    };
    for (Target t : {Target{22050, 0, 0}, Target{8000, 0, 0}, Target{16000, 1, 1}, Target{0, 1, 0}, Target{0, 0, 1}})
        add({"convert", 2130, false, false,
             [t](S x) {
                 // 24 - bits swaps 8 and 16, and 3 - channels swaps 1 and 2. For a 16-bit stereo
                 // document, {16000, 1, 1} asks for 16000 Hz, 8 bits, mono.
                 AEConvertTarget = aetest::Pcm(t.rate ? t.rate : x.rate,
                                               static_cast<WORD>(t.channels ? 3 - x.channels : x.channels),
                                               static_cast<WORD>(t.bits ? 24 - x.bits : x.bits));
             },
             [t](Sound& x, Range, bool, long long) {
                 x = aeref::Convert(x, t.rate ? t.rate : x.rate, t.bits ? 24 - x.bits : x.bits,
                                    t.channels ? 3 - x.channels : x.channels);
             }});
    return c;
}

struct Layout {
    int channels, bits;
};

// One sample layout per test (each runs every case on seven documents).
class EditReferenceTest : public aetest::CoreTest, public ::testing::WithParamInterface<Layout> {};

// For each case and variant it opens a fresh document, computes the expected sound, runs the
// command and compares the two, then undoes and redoes. An ASSERT leaves the function, so the
// first mismatch ends the test for that layout, and the trace names the case and variant.
TEST_P(EditReferenceTest, EveryRoutineEqualsTheReferenceAndUndoesAndRedoes) {
    AEBuildExpTable();
    const std::vector<Case> cases = Cases();
    {
        const Layout layout = GetParam();
        const PCMWAVEFORMAT format = aetest::Pcm(11025, static_cast<WORD>(layout.channels), static_cast<WORD>(layout.bits));
        // The chunk of the effects' frame: a selection from frame 7 ends one
        // before, on and after its border.
        DWORD h = 65520 / format.wf.nBlockAlign;
        // The chunk is shorter in frames for 8-bit sound. The results are 32760 for mono 16, 16380
        // for stereo 16, 32760 for mono 8 (65520 / 2) and 8190 for stereo 8 (32760 / 4).
        if (layout.bits == 8)
            h = layout.channels == 2 ? h / 4 : h / 2;
        Sound base = aetest::Fixture(11025, layout.channels, layout.bits, h + 2501, 17u + layout.bits + layout.channels);
        const long long N = base.Frames();
        // Cues sit on the first and last frames, on the start of the border selections at 7,
        // inside the inner selection at 2600 and just before the border. With h = 32760 that last
        // one is 32764, inside even the shortest border selection, which ends at 32765.
        base.cues = {0, 7, 600, 1505, 2600, static_cast<long long>(h) + 4, N - 1};
        gClip = aetest::Fixture(11025, layout.channels, layout.bits, 1234, 99);
        // A document to run each case on. `lo` and `hi` are the first and last selected frames,
        // both included; a `lo` of -1 means no selection, and `hi` is then not used for the range.
        struct Variant {
            const char* name;
            int forceFile;
            long long lo, hi, caret;
            bool empty;
        };
        // With both ends included, the three border selections hold h - 1, h and h + 1 frames. The
        // caret N - 1 makes the paste cases start on the last frame.
        const Variant variants[] = {
            {"whole, memory", 0, -1, 0, 1500, false},
            {"whole, file", 1, -1, 0, 1500, false},
            {"border - 1", 0, 7, 7 + h - 2, 3000, false},
            {"on the border", 1, 7, 7 + h - 1, 9, false},
            {"border + 1", 0, 7, 7 + h, N - 1, false},
            {"inner selection, file", 1, 2400, 3399, 2500, false},
            {"empty document", 0, -1, 0, 0, true},
        };
        for (const Case& k : cases) {
            if (k.stereoOnly && layout.channels != 2)
                continue;
            for (const Variant& v : variants) {
                const bool selection = v.lo >= 0;
                if (k.needsSelection && !selection)
                    continue;
                SCOPED_TRACE(std::string(k.name) + " / " + v.name + " / " + std::to_string(layout.channels) + "ch " +
                             std::to_string(layout.bits) + " bits");
                Sound start = base;
                if (v.empty) {
                    start.s.clear();
                    start.cues.clear();
                }
                // Set again for every run, so a command that changes the clipboard cannot affect a
                // later paste.
                aetest::PutOnClipboard(aetest::WaveFile(gClip));
                const int slot = aetest::DocOf(start, v.forceFile, v.lo, v.hi, v.empty ? 0 : v.caret);
                ASSERT_NE(slot, 0);
                // Must come before AEDoEdit, which takes no parameters but the command id.
                k.settings(start);
                // Without a selection the range is the whole sound. For the empty document it
                // becomes {0, -1}, which holds no frames because the end lies before the start.
                const Range range = selection ? Range{v.lo, v.hi} : Range{0, start.Frames() - 1};
                // Works on a copy, since `start` is needed unchanged to check the undo.
                Sound expected = start;
                k.expect(expected, range, selection, v.empty ? 0 : v.caret);
                AEDoEdit(k.command);
                const Sound first = ReadDoc(slot);
                // Lengths are compared first, so a wrong length shows as two numbers before the
                // sample vectors are compared.
                ASSERT_EQ(first.Frames(), expected.Frames());
                ASSERT_EQ(first.s, expected.s);
                ASSERT_EQ(first.cues, expected.cues);
                // A command that leaves no undo step, as may happen when there is nothing to
                // change, is checked for its result only.
                if (AEUndo.command) {
                    ASSERT_EQ(AEDoEdit(2010), 1);
                    const Sound undone = ReadDoc(slot);
                    ASSERT_EQ(undone.s, start.s);
                    ASSERT_EQ(undone.cues, start.cues);
                    // The same command 2010 serves both ways: the first call undoes the edit, the
                    // second redoes it.
                    ASSERT_EQ(AEDoEdit(2010), 1);
                    const Sound redone = ReadDoc(slot);
                    ASSERT_EQ(redone.s, first.s);
                    ASSERT_EQ(redone.cues, first.cues);
                }
                // The undo step is let go before the document it belongs to, and both go before
                // the next run opens its own.
                AESetUndo(0);
                AEDiscardDoc(slot);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EditReferenceTest,
                         ::testing::Values(Layout{1, 16}, Layout{2, 16}, Layout{1, 8}, Layout{2, 8}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             // Builds the suffix of the test name, such as Stereo8 for {2, 8}.
                             // GoogleTest needs these to be unique and free of spaces and
                             // punctuation, so a new layout must give a new combination.
                             return std::string(info.param.channels == 1 ? "Mono" : "Stereo") +
                                    std::to_string(info.param.bits);
                         });

} // namespace
