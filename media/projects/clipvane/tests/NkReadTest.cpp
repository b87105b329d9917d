// Reading the other editor's projects into the model, from files the test
// writer lays out byte by byte.

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/projects/clipvane/NkProject.h"
#include "media/projects/clipvane/TamDoc.h"
#include "media/projects/tests/NkWriter.h"
#include "platform/kernel/Modules.h"
#include "platform/mm/AviFile.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "tests/TestSupport.h"
#include "vector/paths/objects/CzPaths.h"

namespace fs = std::filesystem;
using namespace nktest;

namespace {

// Lays out projects with the writer's helpers, reads them back through nk::CTamDoc or fnnkReadProj
// and compares the outcome with the expected tracks, clips and error codes. The NkRead fixture
// first prepares what the reader leans on: a catalog with one transition, the video library and a
// cleared error record. Times are written in milliseconds and stay so in the document, while the
// project model is checked in frames at 30 per second. After a failed read, ErrorCode gives the
// code and, on request, the module of the record that c32GetDLLErrorInfo reports.
int ErrorCode(int* module = nullptr) {
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, module, nullptr, nullptr);
    return code;
}

// A PCM wave file of `seconds` of silence.
void WriteWave(const std::string& path, uint32_t rate, int seconds = 1) {
    Archive a;
    // Two channels of 16 bits make 4 bytes per sample frame, so one second at 22050 Hz is 88200
    // bytes.
    const uint32_t data = rate * 4 * uint32_t(seconds);
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make the 36.
    a.Raw({'R', 'I', 'F', 'F'}).U32(36 + data).Raw({'W', 'A', 'V', 'E'});
    a.Raw({'f', 'm', 't', ' '}).U32(16).U16(1).U16(2).U32(rate).U32(rate * 4).U16(4).U16(16);
    a.Raw({'d', 'a', 't', 'a'}).U32(data).Zero(data);
    WritePlain(path, a.bytes);
}

// A movie of one 8 x 8 frame and no sound.
void WriteSilentMovie(const std::string& path) {
    AVIFileInit();
    PAVIFILE file = nullptr;
    // A failed ASSERT returns from this helper alone; the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    AVISTREAMINFOW info{};
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    // The rate divided by the scale gives 25 frames per second.
    info.dwRate = 25;
    info.rcFrame = {0, 0, 8, 8};
    PAVISTREAM video = nullptr;
    ASSERT_EQ(AVIFileCreateStream(file, &video, &info), AVIERR_OK);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 8;
    header.biHeight = 8;
    header.biPlanes = 1;
    header.biBitCount = 24;
    // A row is 8 * 3 = 24 bytes, already a multiple of 4, so the bitmap needs no row padding and
    // the frame is 192 bytes.
    header.biSizeImage = 8 * 8 * 3;
    ASSERT_EQ(AVIStreamSetFormat(video, 0, &header, sizeof header), AVIERR_OK);
    std::vector<BYTE> frame(8 * 8 * 3, 0x40);
    ASSERT_EQ(AVIStreamWrite(video, 0, 1, frame.data(), LONG(frame.size()), AVIIF_KEYFRAME, nullptr, nullptr),
              AVIERR_OK);
    // The stream is released before the file that it belongs to.
    AVIStreamRelease(video);
    AVIFileRelease(file);
}

// Gives a test its own plug-in, media and project folders. The host binding is a member, so its
// catalog is up for the whole test, as it would be in a program that uses the library.
class NkRead : public ::testing::Test {
protected:
    void SetUp() override {
        root = kntest::RootFolder();
        fs::create_directories(root + "/VFX_PLUG");
        // The one plug-in copied here is why the tests expect a catalog count of 1 and a
        // transition number of 0.
        fs::copy_file(kntest::TestBinFolder() + "/vxt_xfade.VFX", root + "/VFX_PLUG/XFADE.VFX");
        // The module that holds vxCatalogCount is told that root is its folder, so this has to
        // come before vxInit looks for plug-ins.
        kn::SetModuleFolderForTests(kn::ModuleFromAddress(reinterpret_cast<const void*>(&vxCatalogCount)),
                                    root.c_str());
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // catalog and on xfade being filled.
        ASSERT_EQ(host.vxInit(nullptr), 1);
        ASSERT_EQ(host.vxGetEffEnumItem(0, &xfade), 1);
        media = kntest::ScratchFolder("media");
        kn::SetModuleFolderForTests(kn::ModuleFromAddress(reinterpret_cast<const void*>(&zVideoInit)),
                                    media.c_str());
        ASSERT_EQ(zVideoInit(), 1);
        folder = kntest::ScratchFolder("project");
        // Cleared last, so that records left by the setup do not show up in a test that expects
        // code 0.
        c32ResetDLLErrInfo();
    }
    void TearDown() override {
        // Shut down in the reverse order of SetUp.
        zVideoExit();
        host.vxEnd();
    }

    // The transition the catalog knows, packed.
    Bytes KnownEffect(uint32_t direction = 0) const {
        // Module, caps and identity come from the catalog's own entry, so that the reader's
        // vxUnpack finds the transition. An invented module name is how the test of unknown
        // transitions gets the opposite.
        Geteff e;
        e.module = xfade.module;
        e.caps = xfade.caps;
        e.identity = xfade.identity;
        e.flags = xfade.initialFlags | xfade.caps;
        e.direction = direction;
        // The 0x5A filling is looked for again after the read, to show that the options came
        // through.
        e.options = Bytes(xfade.optionSize, 0x5A);
        return PackedGeteff(e);
    }
    std::string Write(const Doc& doc, const std::string& name = "p.nkp") {
        const std::string path = folder + "/" + name;
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. Calls that keep the default name overwrite the same p.nkp.
        EXPECT_TRUE(WriteCompound(path, Serialize(doc)));
        return path;
    }

    std::string root, media, folder;
    CzTxEffect host;
    DSEFFENUMITEM xfade{};
};

// Writes the same document under the four known versions. Fields that a version does not store
// must keep their 0: B and the relative flag in "1.01", C in "1.00" and "1.01".
TEST_F(NkRead, VersionsCarryTheirOwnFields) {
    struct Case {
        const char* version;
        bool hasB, hasFlag, hasC;
    } cases[] = {
        {"1.00", true, true, false},
        {"1.01", false, false, false},
        {"3.00", true, true, true},
        {"4.00", true, true, true},
    };
    for (const Case& c : cases) {
        Doc d;
        d.version = c.version;
        // Asked for in all four cases, but "1.01" has no place for the flag, so there the reader
        // leaves it at 0.
        d.relative = 1;
        d.tracks[0].clips = {ImageClip({}, "pic.png")};
        const std::string path = Write(d, std::string("v") + c.version + ".nkp");
        nk::CTamDoc doc;
        ASSERT_EQ(doc.fnOpen(path.c_str()), 1) << c.version;
        EXPECT_EQ(doc.m_dwValueA, 11u);
        EXPECT_EQ(doc.m_dwValueB, c.hasB ? 22u : 0u) << c.version;
        EXPECT_EQ(doc.m_dwRelative, c.hasFlag ? 1u : 0u) << c.version;
        EXPECT_EQ(doc.m_dwValueC, c.hasC ? 33u : 0u) << c.version;
        ASSERT_EQ(doc.m_tracks[0]->m_clips.size(), 1u) << c.version;
        // The cast holds because the track chose the class from the clip's kind, and the document
        // has one image clip.
        auto* image = static_cast<nk::CzImageClip*>(doc.m_tracks[0]->m_clips[0].get());
        // Without the flag the stored name is the full path.
        EXPECT_EQ(std::string(image->m_strPath), c.hasFlag ? folder + "/Image/pic.png" : "pic.png")
            << c.version;

        // The same file goes through the public entry points as well, which must agree with the
        // document on the version.
        CnkProject project;
        ASSERT_EQ(fnnkReadProj(path.c_str(), &project), 1);
        EXPECT_STREQ(project.m_strVersion, c.version);
        EXPECT_STREQ(project.m_strText1, "Holiday");
        EXPECT_STREQ(project.m_strText2, "Edited");
        EXPECT_EQ(fnIsNkProject(path.c_str()), 1);
    }
}

// "2.00" is not among the versions the header accepts, so the read stops before the texts and the
// tracks.
TEST_F(NkRead, UnknownVersionIsNoProject) {
    Doc d;
    d.version = "2.00";
    d.tracks[0].clips = {ColorClip({}, 0x123456)};
    const std::string path = Write(d);
    EXPECT_EQ(fnIsNkProject(path.c_str()), 0);
    CnkProject project;
    // A marker: a failed read must not have copied the version over it.
    project.m_strVersion = "before";
    int module = 0;
    EXPECT_EQ(fnnkReadProj(path.c_str(), &project), 0);
    // The version check raises without a record of its own; 4004 of the document's module is what
    // fnOpen puts on top.
    EXPECT_EQ(ErrorCode(&module), 4004);
    EXPECT_EQ(module, 15101);
    EXPECT_STREQ(project.m_strVersion, "before");
    ASSERT_NE(project.fnGetVideoA(), nullptr);
    EXPECT_EQ(project.fnGetVideoA()->fnGetClipNo(), 0);
}

TEST_F(NkRead, TextPrefixesAndSettingsBlocks) {
    Archive a;
    a.Text(std::string(300, 'x'));
    ASSERT_GE(a.bytes.size(), 3u);
    // 300 is 0x012C, so after the 0xFF mark the length follows low byte first as 2C 01.
    EXPECT_EQ(a.bytes[0], 0xFF);
    EXPECT_EQ(a.bytes[1], 0x2C);
    EXPECT_EQ(a.bytes[2], 0x01);

    Doc d;
    d.text1 = std::string(300, 'x');
    // 70000 does not fit below 65535, so this text takes the longest prefix, the one with a DWORD
    // length.
    d.text2 = std::string(70000, 'y');
    d.settings1 = SettingsBlock({});
    // An empty block is its 4-byte length of 0 and nothing more; the reader turns it into null
    // settings.
    EXPECT_EQ(d.settings1.size(), 4u);
    CnkProject empty;
    ASSERT_EQ(fnnkReadProj(Write(d, "a.nkp").c_str(), &empty), 1);
    EXPECT_EQ(std::string(empty.m_strText1), std::string(300, 'x'));
    EXPECT_EQ(std::string(empty.m_strText2), std::string(70000, 'y'));
    EXPECT_EQ(empty.fnGetSaveSettings(), nullptr);

    d.settings1 = SettingsBlock(PackedSettings(VIO_ID_AVI, 1, 8, 22050));
    CnkProject with;
    ASSERT_EQ(fnnkReadProj(Write(d, "b.nkp").c_str(), &with), 1);
    ASSERT_NE(with.fnGetSaveSettings(), nullptr);
    EXPECT_EQ(with.fnGetSaveSettings()->wChannels, 1);
    EXPECT_EQ(with.fnGetSaveSettings()->dwSamplesPerSec, 22050u);
    // The format is stored as an index that the video library gives out, so it is looked up by its
    // identifier rather than compared with a fixed number.
    EXPECT_EQ(int(with.fnGetSaveSettings()->dwFormat), zVideoGetFormatIndex(0, VIO_ID_AVI));
    // The first fnClean lets go of the tracks and returns 1; the second finds nothing left and
    // returns 0.
    EXPECT_EQ(with.fnClean(), 1);
    EXPECT_EQ(with.fnGetVideoA(), nullptr);
    EXPECT_EQ(with.fnClean(), 0);

    // Settings the video file library refuses end the read.
    d.settings1 = SettingsBlock(Bytes(40, 0x11));
    CnkProject refused;
    EXPECT_EQ(fnnkReadProj(Write(d, "c.nkp").c_str(), &refused), 0);
    EXPECT_EQ(ErrorCode(), 4004);
}

TEST_F(NkRead, AudioOnlyFormatTakesItsInputAudioForTheOutput) {
    VIOSAVEINFO s{};
    s.dwSize = sizeof s;
    s.wChannels = 1, s.wBitsPerSample = 8, s.dwSamplesPerSec = 22050;
    // The output fields differ from the input ones in all three values, so a copy made for the
    // wrong format would show.
    s.wOutChannels = 2, s.wOutBitsPerSample = 16, s.dwOutSamplesPerSec = 48000;
    s.dwFormat = DWORD(zVideoGetFormatIndex(0, VIO_ID_AVI));
    nk::FixAudioOnlySettings(&s);
    EXPECT_EQ(s.wOutChannels, 2);
    EXPECT_EQ(s.dwOutSamplesPerSec, 48000u);
    // The same record under the audio format: now 1 channel, 8 bits and 22050 Hz must replace 2,
    // 16 and 48000.
    s.dwFormat = DWORD(zVideoGetFormatIndex(0, VIO_ID_MPEGAUDIO));
    nk::FixAudioOnlySettings(&s);
    EXPECT_EQ(s.wOutChannels, 1);
    EXPECT_EQ(s.wOutBitsPerSample, 8);
    EXPECT_EQ(s.dwOutSamplesPerSec, 22050u);
}

// One clip of the model as the layout tests compare it, with start and duration in frames.
struct Placed {
    int track; // 0 A, 1 transition, 2 B
    DWORD start, duration;
};

// Goes through track A, then the transitions, then track B, so expected lists are ordered by track
// and not by time.
std::vector<Placed> Layout(const CnkProject& p) {
    std::vector<Placed> out;
    CnkTrack* tracks[] = {p.fnGetVideoA(), p.fnGetTransition(), p.fnGetVideoB()};
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < tracks[t]->fnGetClipNo(); ++i)
            out.push_back({t, tracks[t]->fnGetClip(i)->m_dwStart, tracks[t]->fnGetClip(i)->m_dwDuration});
    return out;
}

// Covers both the reader's placing of the storyboard and the spreading of its clips over the
// model's tracks. A clip that follows a transition between two clips goes to track B, and overlaps
// the clip before it for the length of the transition.
TEST_F(NkRead, StoryboardPlacesClipsAndTransitions) {
    struct Case {
        const char* name;
        std::vector<int> kinds; // 0 clip, 1 transition
        std::vector<uint32_t> durations;
        std::vector<Placed> expected; // by track, in order
    } cases[] = {
        {"clip, transition, clip", {0, 1, 0}, {5000, 1000, 4000}, {{0, 0, 150}, {1, 120, 30}, {2, 120, 120}}},
        {"A T B A",
         {0, 1, 0, 0},
         {2000, 1000, 3000, 1000},
         {{0, 0, 60}, {0, 120, 30}, {1, 30, 30}, {2, 30, 90}}},
        {"leading transition", {1, 0}, {1000, 2000}, {{0, 0, 60}, {1, 0, 30}}},
        {"10 ms and 3 hours", {0, 0}, {10, 3 * 3600 * 1000}, {{0, 0, 1}, {0, 0, 216000}}},
        // It would start before 0: it starts at 0, and so does the clip after it.
        {"transition longer than the clip before it",
         {0, 1, 0},
         {500, 1000, 1000},
         {{0, 0, 15}, {1, 0, 30}, {2, 0, 30}}},
    };
    // In "A T B A" the transition starts at 60 - 30 = 30 frames, B starts with it and lasts 90, so
    // the last clip starts at 120. In the 10 ms case the first clip counts as 0 frames when
    // placing, so the second also starts at 0; the model still gives the first 1 frame, and cuts
    // the 3 hours to 216000 frames, which is 2 hours.
    for (const Case& c : cases) {
        Doc d;
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            // The stored start of 99999 must not survive, since the storyboard works out its
            // starts from the order and the durations.
            Base b{99999, 0, c.durations[i]};
            d.tracks[0].clips.push_back(c.kinds[i] ? EffectClip(b, KnownEffect()) : ColorClip(b, 0x00FF00));
        }
        CnkProject p;
        ASSERT_EQ(fnnkReadProj(Write(d).c_str(), &p), 1) << c.name;
        std::vector<Placed> got = Layout(p);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].track, c.expected[i].track) << c.name << " " << i;
            EXPECT_EQ(got[i].start, c.expected[i].start) << c.name << " " << i;
            EXPECT_EQ(got[i].duration, c.expected[i].duration) << c.name << " " << i;
        }
    }
    // The milliseconds of the document itself: 5 s, 1 s, 4 s.
    Doc d;
    d.tracks[0].clips = {ColorClip({0, 0, 5000}, 0), EffectClip({0, 0, 1000}, KnownEffect()),
                         ColorClip({0, 0, 4000}, 0)};
    nk::CTamDoc doc;
    ASSERT_EQ(doc.fnOpen(Write(d).c_str()), 1);
    // 150 - 30 = 120 frames is 4000 ms. The clip after the transition starts with it, hence the
    // same value for both.
    EXPECT_EQ(doc.m_tracks[0]->m_clips[1]->m_dwStart, 4000u);
    EXPECT_EQ(doc.m_tracks[0]->m_clips[2]->m_dwStart, 4000u);
}

TEST_F(NkRead, TransitionsKeepTheirSettingsAndUnknownOnesAreDropped) {
    Geteff unknown;
    // The catalog holds no such module, so vxUnpack turns the record down and the clip loop goes
    // on with the next clip.
    unknown.module = "NOPE.VFX";
    Doc d;
    d.tracks[0].clips = {ColorClip({0, 0, 3000}, 0), EffectClip({0, 0, 1000}, KnownEffect(1)),
                         ColorClip({0, 0, 3000}, 0), EffectClip({0, 0, 1000}, PackedGeteff(unknown)),
                         ColorClip({0, 0, 3000}, 0x0000FF)};
    CnkProject p;
    ASSERT_EQ(fnnkReadProj(Write(d).c_str(), &p), 1);
    ASSERT_EQ(p.fnGetTransition()->fnGetClipNo(), 1);
    auto* effect = static_cast<CnkEffectClip*>(p.fnGetTransition()->fnGetClip(0));
    EXPECT_EQ(effect->m_dwKind, DWORD(CNK_EFFECT));
    // The number is the transition's place in the catalog, worked out on reading; with one entry
    // it is 0.
    EXPECT_EQ(effect->m_effect.number, 0);
    EXPECT_EQ(effect->m_effect.direction, 1u);
    ASSERT_EQ(effect->m_effect.optionSize, xfade.optionSize);
    ASSERT_NE(effect->m_effect.optionData, nullptr);
    // The first byte of the 0x5A filling that KnownEffect put into the options.
    EXPECT_EQ(static_cast<BYTE*>(effect->m_effect.optionData)[0], 0x5A);
    ASSERT_NE(effect->m_effect.curve, nullptr);
    EXPECT_EQ(effect->m_effect.curve->count, 2u);
    // The last clip follows a clip, not the dropped transition.
    EXPECT_EQ(p.fnGetVideoA()->fnGetClipNo(), 2);
    EXPECT_EQ(p.fnGetVideoB()->fnGetClipNo(), 1);
    auto* last = static_cast<CnkColorClip*>(p.fnGetVideoA()->fnGetClip(1));
    EXPECT_EQ(last->m_dwColor, 0x0000FFu);
    // The first clip ends at 90 frames, the transition starts at 60 and the second clip runs from
    // 60 to 150. With the unknown transition gone, the last clip follows at 150; had it been kept,
    // the clip would have started at 120.
    EXPECT_EQ(last->m_dwStart, 150u);
    // The host's catalog is as it was.
    EXPECT_EQ(vxCatalogCount(), 1);
}

TEST_F(NkRead, BindingLeavesTheHostsCatalog) {
    ASSERT_EQ(vxCatalogCount(), 1);
    { CzTxEffect another; }
    EXPECT_EQ(vxCatalogCount(), 1);
    Doc d;
    d.tracks[0].clips = {EffectClip({0, 0, 1000}, KnownEffect())};
    CnkProject p;
    // Reading a known transition after the other binding has come and gone shows that the catalog
    // still works, not just that its count is unchanged.
    ASSERT_EQ(fnnkReadProj(Write(d).c_str(), &p), 1);
    EXPECT_EQ(p.fnGetTransition()->fnGetClipNo(), 1);
}

TEST_F(NkRead, TitlesGiveTextFontAlignmentAndStyle) {
    struct Case {
        uint32_t stored;
        int align;
        DWORD sourceStyle, modelStyle, alignFlag;
        size_t outlines;
    } cases[] = {
        {103, CZTA_LEFT, 3, 0, CNK_TITLE_LEFT, 0}, {15, CZTA_CENTER, 15, 12, CNK_TITLE_CENTER, 3},
        {2, CZTA_RIGHT, 2, 0, CNK_TITLE_RIGHT, 3}, {16, 5, 16, 0, 0, 3},
        {3, CZTA_LEFT, 3, 0, CNK_TITLE_LEFT, 3},
    };
    // 103 stands for style 3 without outlines, while the styles below 100 bring three outlines for
    // the three characters of "Hi!". An alignment of 5 is none of the three known ones and must
    // set no alignment flag.
    for (const Case& c : cases) {
        Doc d;
        // The colour clip behind the title is a probe: it can be read only if the title's record
        // was consumed to its exact end.
        d.tracks[1].clips = {TitleClip({1000, 0, 2000}, "Hi!", c.align, c.stored),
                             ColorClip({0, 0, 500}, 0x010203)};
        const std::string path = Write(d);
        {
            nk::CTamDoc doc;
            ASSERT_EQ(doc.fnOpen(path.c_str()), 1) << c.stored;
            ASSERT_EQ(doc.m_tracks[1]->m_clips.size(), 2u) << c.stored;
            // The document keeps the style as read, less the 100; the reduced style belongs to the
            // model and is checked further down.
            auto* title = static_cast<nk::CzTitleClip*>(doc.m_tracks[1]->m_clips[0].get());
            EXPECT_EQ(title->m_dwStyle, c.sourceStyle);
            EXPECT_EQ(title->m_outlines.size(), c.outlines) << c.stored;
            if (c.outlines) {
                EXPECT_EQ(title->m_outlines[0]->fnGetPathNo(), 1);
            }
        }
        CnkProject p;
        ASSERT_EQ(fnnkReadProj(path.c_str(), &p), 1);
        ASSERT_EQ(p.fnGetTitle()->fnGetClipNo(), 2);
        auto* t = static_cast<CnkTitleClip*>(p.fnGetTitle()->fnGetClip(0));
        EXPECT_EQ(t->m_dwKind, DWORD(CNK_TITLE));
        EXPECT_EQ(t->m_dwFlags, DWORD(CNK_TITLE_TEXT) | c.alignFlag) << c.stored;
        EXPECT_STREQ(t->m_strText, "Hi!");
        EXPECT_STREQ(t->m_logFont.lfFaceName, "Serif");
        // A negative lfHeight is a character height in pixels: 24 points at 96 dots per inch are
        // 24 * 96 / 72 = 32.
        EXPECT_EQ(t->m_logFont.lfHeight, -32);
        EXPECT_EQ(t->m_dwPointSize, 24u);
        EXPECT_EQ(t->m_dwColor, 0xFFFFFFu);
        EXPECT_EQ(t->m_dwStyle, c.modelStyle) << c.stored;
        // Title tracks are not laid out again, so the stored 1000 ms stay and become 30 frames.
        EXPECT_EQ(t->m_dwStart, 30u);
        EXPECT_EQ(t->m_dwDuration, 60u);
    }
    // A title without characters fails the conversion and cleans the project.
    Doc d;
    // Style 100 with no text is a valid record, so the document is read in full and the failure
    // comes later, from building the model.
    d.tracks[1].clips = {TitleClip({0, 0, 1000}, "", 0, 100)};
    CnkProject p;
    EXPECT_EQ(fnnkReadProj(Write(d).c_str(), &p), 0);
    EXPECT_EQ(p.fnGetTitle(), nullptr);
}

// Turns an envelope into plain pairs of frame and level, so that a whole curve is compared at
// once.
std::vector<std::pair<DWORD, double>> Points(const CnkVolCtrlArray& a) {
    std::vector<std::pair<DWORD, double>> out;
    for (int i = 0; i < a.fnGetSize(); ++i)
        out.emplace_back(a.fnGetAt(i)->m_dwFrame, a.fnGetAt(i)->m_dLevel);
    return out;
}

TEST_F(NkRead, VolumeEnvelopes) {
    using P = std::vector<std::pair<DWORD, double>>;
    struct Case {
        uint32_t fadeIn, fadeOut;
        double volume;
        P expected;
        uint32_t rate;
    } cases[] = {
        {1, 1, 3.0, {{0, 0.0}, {90, 200.0}, {210, 200.0}, {300, 0.0}}, 44100},
        {0, 0, 0.5, {{0, 50.0}, {300, 50.0}}, 44100},
        {1, 0, 1.0, {{0, 0.0}, {90, 100.0}, {300, 100.0}}, 44100},
        {0, 1, 1.5, {{0, 150.0}, {210, 150.0}, {300, 0.0}}, 44100},
        // A stored rate of 0 puts the fade points at the start.
        {1, 1, 1.0, {{0, 0.0}, {0, 100.0}, {0, 100.0}, {300, 0.0}}, 0},
    };
    // 10000 ms are 300 frames and the level is the stored volume times 100. The expected fades
    // take 30 percent of the clip: in from 0 to 90, out from 210 to 300. Without a fade the curve
    // starts or ends at the full level.
    for (const Case& c : cases) {
        Doc d;
        d.tracks[2].clips = {AudioClip({0, 0, 10000}, "/m/a.wav", c.fadeIn, c.fadeOut, c.volume, c.rate)};
        CnkProject p;
        ASSERT_EQ(fnnkReadProj(Write(d).c_str(), &p), 1);
        ASSERT_EQ(p.fnGetAudio1()->fnGetClipNo(), 1);
        auto* audio = static_cast<CnkAudioClip*>(p.fnGetAudio1()->fnGetClip(0));
        EXPECT_EQ(audio->m_dwKind, DWORD(CNK_AUDIO));
        EXPECT_EQ(Points(audio->m_volume), c.expected) << c.fadeIn << c.fadeOut << " " << c.volume;
    }
}

TEST_F(NkRead, VideoClipsAskTheVideoLibraryForSound) {
    // A sound file serves as the "video" here, since the test needs media in which the video
    // library finds audio.
    WriteWave(media + "/tone.wav", 22050);
    WriteSilentMovie(media + "/silent.avi");
    Doc d;
    d.tracks[0].clips = {VideoClip({0, 0, 2000}, media + "/tone.wav", 1, 0, 2.0),
                         VideoClip({0, 0, 2000}, media + "/missing.avi", 1, 1, 1.0),
                         VideoClip({0, 0, 2000}, media + "/tone.wav", 0, 0, 6.0),
                         VideoClip({0, 0, 1000}, media + "/silent.avi", 1, 1, 1.0),
                         VideoClip({0, 0, 1000}, media + "/pipe.avi", 1, 1, 1.0)};
    // A pipe that nothing writes to would stall whoever opens it.
    ASSERT_EQ(mkfifo((media + "/pipe.avi").c_str(), 0600), 0);
    CnkProject p;
    ASSERT_EQ(fnnkReadProj(Write(d).c_str(), &p), 1);
    // The clip with the bad volume is dropped through a bad-schema exception, which makes no error
    // record, so the code must still be 0.
    EXPECT_EQ(ErrorCode(), 0);
    // The clip of volume 6.0 is dropped; the others stay.
    ASSERT_EQ(p.fnGetVideoA()->fnGetClipNo(), 4);
    auto* sound = static_cast<CnkVideoClip*>(p.fnGetVideoA()->fnGetClip(0));
    EXPECT_EQ(sound->m_dwHasAudio, 1u);
    EXPECT_EQ(std::string(sound->m_strPath), media + "/tone.wav");
    // This value and the file time are what the writer puts into media clips; they pass through
    // the reader unchanged.
    EXPECT_EQ(sound->m_dwValue, 77u);
    EXPECT_EQ(sound->m_dwFileTime, 1000000000u);
    // 2000 ms are 60 frames, so the fade-in ends at 18. There is no fade-out, and the level of 200
    // holds to the end.
    EXPECT_EQ(Points(sound->m_volume),
              (std::vector<std::pair<DWORD, double>>{{0, 0.0}, {18, 200.0}, {60, 200.0}}));
    auto* missing = static_cast<CnkVideoClip*>(p.fnGetVideoA()->fnGetClip(1));
    EXPECT_EQ(missing->m_dwHasAudio, 0u);
    // Fades were stored for this clip, but without sound it gets no envelope at all.
    EXPECT_EQ(missing->m_volume.fnGetSize(), 0);
    EXPECT_EQ(missing->m_dwStart, 60u);
    // Index 2, although it was written fourth: the clip with volume 6.0 before it is gone.
    auto* silent = static_cast<CnkVideoClip*>(p.fnGetVideoA()->fnGetClip(2));
    EXPECT_EQ(std::string(silent->m_strPath), media + "/silent.avi");
    EXPECT_EQ(silent->m_dwHasAudio, 0u);
    EXPECT_EQ(silent->m_volume.fnGetSize(), 0);
    auto* pipe = static_cast<CnkVideoClip*>(p.fnGetVideoA()->fnGetClip(3));
    EXPECT_EQ(pipe->m_dwHasAudio, 0u);
}

TEST_F(NkRead, RelativeMediaStaysInsideTheProjectFolder) {
    struct Case {
        const char* stored;
        bool kept;
    } cases[] = {
        {"clip.avi", true},  {"sub\\deep.avi", true},    {"..\\x.avi", false},
        {"../x.avi", false}, {"sub/../../x.avi", false}, {"/etc/x.avi", false},
        {"\\x.avi", false},  {"C:\\x.avi", false},       {"a..b.avi", true},
    };
    // The colour clips on both sides show that a refused name costs its own clip and nothing more:
    // three clips become two, and the read still returns 1.
    for (const Case& c : cases) {
        Doc d;
        d.relative = 1;
        d.tracks[0].clips = {ColorClip({0, 0, 1000}, 0), VideoClip({0, 0, 1000}, c.stored, 0, 0, 1.0),
                             ColorClip({0, 0, 1000}, 0)};
        CnkProject p;
        ASSERT_EQ(fnnkReadProj(Write(d).c_str(), &p), 1) << c.stored;
        EXPECT_EQ(p.fnGetVideoA()->fnGetClipNo(), c.kept ? 3 : 2) << c.stored;
        if (c.kept) {
            // The reader turns backslashes into slashes, so "sub\deep.avi" is expected as
            // "Video/sub/deep.avi" under the project folder.
            std::string name = c.stored;
            for (char& ch : name)
                if (ch == '\\')
                    ch = '/';
            auto* v = static_cast<CnkVideoClip*>(p.fnGetVideoA()->fnGetClip(1));
            EXPECT_EQ(std::string(v->m_strPath), folder + "/Video/" + name);
        }
    }
    // Audio clips go to "Audio".
    Doc d;
    d.relative = 1;
    // The last of the four tracks is the second audio track, and its clips take the same path
    // through the relative names.
    d.tracks[3].clips = {AudioClip({0, 0, 1000}, "s.wav", 0, 0, 1.0, 8000)};
    CnkProject p;
    ASSERT_EQ(fnnkReadProj(Write(d).c_str(), &p), 1);
    ASSERT_EQ(p.fnGetAudio2()->fnGetClipNo(), 1);
    EXPECT_EQ(std::string(static_cast<CnkAudioClip*>(p.fnGetAudio2()->fnGetClip(0))->m_strPath),
              folder + "/Audio/s.wav");
}

// The kind word inside a clip's base record chooses the media folder only;
// the clip is of the kind its track named.
TEST_F(NkRead, StoredKindDoesNotChooseTheClass) {
    Doc d;
    d.relative = 1;
    // The fourth number of the base is the stored kind. The colour clip says 1 and stays a colour
    // clip; the video clip says 32, which has no media folder; the image clip says 1, which stands
    // for "Video".
    d.tracks[0].clips = {ColorClip({0, 0, 1000, 1}, 0x445566),
                         VideoClip({0, 0, 1000, 32}, "v.avi", 0, 0, 1.0),
                         ImageClip({0, 0, 1000, 1}, "p.png")};
    // A colour clip in an audio track: the reader does not tie clip kinds to tracks, so it must
    // arrive there as it is.
    d.tracks[2].clips = {ColorClip({0, 0, 1000, 2}, 0x778899)};
    CnkProject p;
    ASSERT_EQ(fnnkReadProj(Write(d).c_str(), &p), 1);
    // The video clip whose record names no media folder is dropped; the
    // image clip's record sends it to "Video".
    ASSERT_EQ(p.fnGetVideoA()->fnGetClipNo(), 2);
    auto* colour = p.fnGetVideoA()->fnGetClip(0);
    ASSERT_EQ(colour->m_dwKind, DWORD(CNK_COLOR));
    EXPECT_EQ(static_cast<CnkColorClip*>(colour)->m_dwColor, 0x445566u);
    auto* image = p.fnGetVideoA()->fnGetClip(1);
    ASSERT_EQ(image->m_dwKind, DWORD(CNK_IMAGE));
    EXPECT_EQ(std::string(static_cast<CnkImageClip*>(image)->m_strPath), folder + "/Video/p.png");
    ASSERT_EQ(p.fnGetAudio1()->fnGetClipNo(), 1);
    EXPECT_EQ(p.fnGetAudio1()->fnGetClip(0)->m_dwKind, DWORD(CNK_COLOR));
}

TEST_F(NkRead, UnknownClipKindEndsTheRead) {
    Doc d;
    // 8 lies between the known kinds 4 and 16, and MakeClip has no class for it.
    d.tracks[2].clips = {BareClip(8, {})};
    // The track itself records 4019 of its own module ...
    const Bytes track = [&] {
        Archive a;
        // A track laid out by hand: type 2, a count of one, then the clip with the unknown kind.
        a.U32(2).U32(1).Raw(BareClip(8, {}));
        return a.bytes;
    }();
    // CMemFile wants a buffer it could write to, so it gets a copy of the constant bytes.
    Bytes copy = track;
    CMemFile file(copy.data(), UINT(copy.size()));
    CArchive ar(&file, CArchive::load);
    nk::CzTrackBase base(2);
    int module = 0;
    bool raised = false;
    // The exception has to leave the track itself. If the clip loop caught it like that of a
    // failed clip, raised would stay false.
    try {
        base.Serialize(ar);
    } catch (CUserException* e) {
        e->Delete();
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(ErrorCode(&module), 4019);
    EXPECT_EQ(module, 15431);
    // ... and the read fails with 4004.
    c32ResetDLLErrInfo();
    CnkProject p;
    EXPECT_EQ(fnnkReadProj(Write(d).c_str(), &p), 0);
    EXPECT_EQ(ErrorCode(&module), 4004);
    // The track's own 4019 of module 15431 now lies beneath the record that fnOpen adds at the
    // end.
    EXPECT_EQ(module, 15101);
}

TEST_F(NkRead, PlainFilesAreReadAndLeftAlone) {
    Doc d;
    d.tracks[0].clips = {ColorClip({0, 0, 1000}, 0xABCDEF)};
    const std::string path = folder + "/plain.nkp";
    const Bytes bytes = Serialize(d);
    WritePlain(path, bytes);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // fnIsNkProject turns down a plain file although fnnkReadProj reads it; the two do not accept
    // the same files.
    EXPECT_EQ(fnIsNkProject(path.c_str()), 0);
    CnkProject p;
    ASSERT_EQ(fnnkReadProj(path.c_str(), &p), 1);
    ASSERT_EQ(p.fnGetVideoA()->fnGetClipNo(), 1);
    EXPECT_EQ(static_cast<CnkColorClip*>(p.fnGetVideoA()->fnGetClip(0))->m_dwColor, 0xABCDEFu);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(ReadAll(path), bytes);
    // Seconds and nanoseconds are both compared, so a rewrite with the same bytes within one
    // second would show as well.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(fnIsNkProject((folder + "/none.nkp").c_str()), 0);
    EXPECT_EQ(fnnkReadProj((folder + "/none.nkp").c_str(), &p), 0);
}

TEST_F(NkRead, TruncatedFilesLeaveTheProjectUntouched) {
    Doc first;
    first.tracks[0].clips = {ColorClip({0, 0, 1000}, 1)};
    CnkProject p;
    // Leaves one clip in the project. The failed reads below must neither remove it nor add to it.
    ASSERT_EQ(fnnkReadProj(Write(first, "first.nkp").c_str(), &p), 1);

    Doc d;
    d.settings1 = SettingsBlock(PackedSettings(VIO_ID_AVI));
    // Between them the four tracks hold five kinds of clip, so the cuts fall into records of
    // different shapes.
    d.tracks[0].clips = {VideoClip({0, 0, 1000}, "/m/v.avi", 1, 1, 1.0),
                         EffectClip({0, 0, 500}, KnownEffect()), ImageClip({0, 0, 1000}, "/m/p.png")};
    d.tracks[1].clips = {TitleClip({0, 0, 1000}, "Ab", 1, 4)};
    d.tracks[2].clips = {AudioClip({0, 0, 1000}, "/m/a.wav", 1, 0, 1.0, 8000)};
    const Bytes whole = Serialize(d);
    const std::string path = folder + "/cut.nkp";
    // Cuts through every part of the file (a stride that falls inside each
    // record), and every byte of the tail.
    std::vector<size_t> cuts;
    for (size_t cut = 0; cut < whole.size(); cut += 23)
        cuts.push_back(cut);
    for (size_t cut = whole.size() - 48; cut < whole.size(); ++cut)
        cuts.push_back(cut);
    for (size_t cut : cuts) {
        // The first cut keeps 0 bytes, so an empty file is among the cases.
        WritePlain(path, Bytes(whole.begin(), whole.begin() + long(cut)));
        c32ResetDLLErrInfo();
        ASSERT_EQ(fnnkReadProj(path.c_str(), &p), 0) << cut;
        ASSERT_EQ(ErrorCode(), 4004) << cut;
        ASSERT_EQ(p.fnGetVideoA()->fnGetClipNo(), 1) << cut;
        // The title track comes before the audio tracks, so with the later cuts its clip had been
        // read already; it still must not reach the project.
        ASSERT_EQ(p.fnGetTitle()->fnGetClipNo(), 0) << cut;
    }
    // A cut compound stream too.
    ASSERT_TRUE(WriteCompound(path, Bytes(whole.begin(), whole.end() - 5)));
    EXPECT_EQ(fnnkReadProj(path.c_str(), &p), 0);
    EXPECT_EQ(p.fnGetVideoA()->fnGetClipNo(), 1);
    // The whole file appends to what the first read brought.
    ASSERT_TRUE(WriteCompound(path, whole));
    ASSERT_EQ(fnnkReadProj(path.c_str(), &p), 1);
    // One clip from the first file and the video clip of this one. The image clip follows the
    // transition and so is the one in track B.
    EXPECT_EQ(p.fnGetVideoA()->fnGetClipNo(), 2);
    EXPECT_EQ(p.fnGetTransition()->fnGetClipNo(), 1);
    EXPECT_EQ(p.fnGetVideoB()->fnGetClipNo(), 1);
    EXPECT_EQ(p.fnGetTitle()->fnGetClipNo(), 1);
    EXPECT_EQ(p.fnGetAudio1()->fnGetClipNo(), 1);
    EXPECT_NE(p.fnGetSaveSettings(), nullptr);
}

TEST_F(NkRead, HostileCountsAndLengthsFailCleanly) {
    // The stored count is set apart from the clips really written, which lets a small file claim
    // billions of them.
    auto withTrack = [](std::vector<Bytes> clips, int64_t count) {
        Doc d;
        d.tracks[0].clips = std::move(clips);
        d.tracks[0].count = count;
        return Serialize(d);
    };
    Archive hugeEffect;
    // 0x7FFFFFFF is the largest length that passes the reader's int limit, so it has to fail for
    // want of bytes.
    hugeEffect.Raw(BareClip(64, {})).U32(0x7FFFFFFF);
    Archive hugeText;
    // 0xFF and then 0xFFFF lead to the DWORD form of the length, here just under 4 GiB.
    hugeText.Raw(BareClip(1, {})).U8(0xFF).U16(0xFFFF).U32(0xFFFFFFF0u);
    Doc hugeSettings;
    // Low byte first this is 0x7FFFFFF0. It is positive as a signed number, so it is not taken for
    // a missing block.
    hugeSettings.settings1 = {0xF0, 0xFF, 0xFF, 0x7F};
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"clip count 0x7FFFFFFF", withTrack({ColorClip({}, 0)}, 0x7FFFFFFF)},
        {"clip count 0xFFFF", withTrack({ColorClip({}, 0)}, 0xFFFF)},
        {"clip count -1", withTrack({}, 0xFFFFFFFF)},
        {"transition of 0x7FFFFFFF bytes", withTrack({hugeEffect.bytes}, 1)},
        {"media name of 4 GiB", withTrack({hugeText.bytes}, 1)},
        {"settings of 2 GiB", Serialize(hugeSettings)},
    };
    for (const Case& c : cases) {
        CnkProject p;
        const std::string path = folder + "/hostile.nkp";
        WritePlain(path, c.bytes);
        c32ResetDLLErrInfo();
        EXPECT_EQ(fnnkReadProj(path.c_str(), &p), 0) << c.name;
        EXPECT_EQ(ErrorCode(), 4004) << c.name;
        // The same bytes once more as a compound stream, since the length checks must hold for
        // both kinds of file.
        ASSERT_TRUE(WriteCompound(path, c.bytes));
        EXPECT_EQ(fnnkReadProj(path.c_str(), &p), 0) << c.name;
    }
}

TEST_F(NkRead, CompoundFilesWithoutAProjectStream) {
    // A valid document, so the "Other" case can fail for no reason but the stream's name.
    Doc d;
    const Bytes bytes = Serialize(d);
    struct Case {
        const char* name;
        Bytes contents;
        const char* stream;
    } cases[] = {
        {"empty Contents", {}, "Contents"},
        {"no Contents", bytes, "Other"},
        {"Contents of another kind", {'J', 'U', 'N', 'K'}, "Contents"},
    };
    // The three cases fail in different places: no stream to open, no byte to read, and for "JUNK"
    // a first text whose length byte 'J' asks for 74 bytes where 3 are left. The caller sees 4004
    // in all of them.
    for (const Case& c : cases) {
        const std::string path = folder + "/stream.nkp";
        ASSERT_TRUE(WriteCompound(path, c.contents, c.stream)) << c.name;
        EXPECT_EQ(fnIsNkProject(path.c_str()), 0) << c.name;
        CnkProject p;
        c32ResetDLLErrInfo();
        EXPECT_EQ(fnnkReadProj(path.c_str(), &p), 0) << c.name;
        EXPECT_EQ(ErrorCode(), 4004) << c.name;
    }
}

TEST_F(NkRead, CopiesShareTracksAndTheLastFreesThem) {
    Doc d;
    d.settings1 = SettingsBlock(PackedSettings(VIO_ID_AVI));
    d.tracks[0].clips = {ColorClip({0, 0, 1000}, 0), EffectClip({0, 0, 500}, KnownEffect()),
                         ColorClip({0, 0, 1000}, 0)};
    const std::string path = Write(d);
    // Three owners of the same tracks let go in different orders: the original first, the copy
    // first, or the original by fnClean. c outlives the others in each round and is the last to
    // free them.
    for (int order = 0; order < 3; ++order) {
        auto* a = new CnkProject;
        ASSERT_EQ(fnnkReadProj(path.c_str(), a), 1);
        auto* b = new CnkProject(*a);
        CnkProject c;
        c = *b;
        // Equal pointers show that copying and assigning share the tracks instead of duplicating
        // them.
        EXPECT_EQ(b->fnGetVideoA(), a->fnGetVideoA());
        EXPECT_EQ(c.fnGetSaveSettings(), a->fnGetSaveSettings());
        if (order == 0) {
            delete a;
            delete b;
        } else if (order == 1) {
            delete b;
            delete a;
        } else {
            // Cleaning gives up this project's share alone; b and c still hold the tracks.
            EXPECT_EQ(a->fnClean(), 1);
            EXPECT_EQ(a->fnGetVideoA(), nullptr);
            delete a;
            delete b;
        }
        // What is left stays whole.
        ASSERT_NE(c.fnGetTransition(), nullptr);
        // Reads through the shared tracks after the other owners are gone, which would fail if one
        // of them had freed them.
        EXPECT_EQ(c.fnGetTransition()->fnGetClipNo(), 1);
        EXPECT_EQ(c.fnGetVideoB()->fnGetClipNo(), 1);
        EXPECT_NE(c.fnGetSaveSettings(), nullptr);
    }
}

TEST_F(NkRead, CompoundFilesOfTheStructuredFileTools) {
    if (!kntest::HaveTool("gsf"))
        GTEST_SKIP() << "gsf is not installed";
    Doc d;
    d.tracks[0].clips = {ColorClip({0, 0, 1000}, 0x102030)};
    const std::string made = Write(d, "ours.nkp");
    std::string listing;
    // First direction: the outside tool has to find the stream in a file that the test writer
    // made.
    ASSERT_EQ(kntest::RunTool({"gsf", "list", made}, &listing), 0);
    EXPECT_NE(listing.find("Contents"), std::string::npos) << listing;

    // The file given by its path becomes the root's stream "Contents".
    const std::string tree = kntest::ScratchFolder("tree");
    WritePlain(tree + "/Contents", Serialize(d));
    const std::string theirs = folder + "/theirs.nkp";
    // Second direction: the tool builds the container, and the reader has to accept a layout that
    // its own writer did not produce.
    ASSERT_EQ(kntest::RunTool({"gsf", "createole", theirs, tree + "/Contents"}), 0);
    EXPECT_EQ(fnIsNkProject(theirs.c_str()), 1);
    CnkProject p;
    ASSERT_EQ(fnnkReadProj(theirs.c_str(), &p), 1);
    ASSERT_EQ(p.fnGetVideoA()->fnGetClipNo(), 1);
    EXPECT_EQ(static_cast<CnkColorClip*>(p.fnGetVideoA()->fnGetClip(0))->m_dwColor, 0x102030u);
}

// Seeds for the project fuzz target, written only when a folder is named:
// KINOVIA_FUZZ_SEEDS=<folder> clipvane_tests --gtest_filter='*FuzzSeeds*'
TEST(NkSeeds, FuzzSeeds) {
    const char* seeds = std::getenv("KINOVIA_FUZZ_SEEDS");
    if (!seeds)
        GTEST_SKIP() << "KINOVIA_FUZZ_SEEDS names no folder for the fuzz seeds";
    const std::string base = seeds;
    const Bytes sample = Serialize(SampleProject());
    // The archive bytes are written both bare and inside a compound file, so that seeds exist for
    // the two ways fnOpen reads.
    WritePlain(base + "/sample.contents", sample);
    ASSERT_TRUE(WriteCompound(base + "/sample.nkp", sample));
    Doc relative = SampleProject();
    // "1.00" stores the relative flag but no value C, so this seed reaches the folder handling
    // with the shorter header.
    relative.version = "1.00";
    relative.relative = 1;
    WritePlain(base + "/relative.contents", Serialize(relative));
    Doc old = SampleProject();
    // "1.01" has neither value B, nor the reserved bytes, nor the flag, which makes it the
    // shortest header.
    old.version = "1.01";
    WritePlain(base + "/old.contents", Serialize(old));
}

} // namespace
