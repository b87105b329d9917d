// The library itself: which formats it lists with and without plug-ins,
// identifiers, the packed form of save records and settings comparisons.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/kernel/Modules.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The tests start the library on a folder of their own, which decides the plug-ins it finds, then
// check its format list, packed save records, settings blocks and monitor calls. UsePlugins must
// run before Init, because plug-ins are looked for at the start. Init counts the starts in
// initialised_ and TearDown ends those still open, so a test that calls zVideoExit itself must
// lower the count too.
HMODULE Library() {
    return kn::ModuleFromAddress(reinterpret_cast<const void*>(&zVideoInit));
}

// Gives the library a folder of the test's own, with the plug-ins named.
class VideoLibraryTest : public ::testing::Test {
protected:
    void UsePlugins(const std::vector<std::string>& names) {
        const std::string folder = kntest::ScratchFolder("library");
        // With no names the vio_plug folder is not made at all, so the library meets a missing
        // folder and not an empty one.
        if (!names.empty())
            fs::create_directories(folder + "/vio_plug");
        for (const std::string& n : names)
            fs::copy_file(std::string(KN_VIO_TEST_DIR) + "/" + n, folder + "/vio_plug/" + n);
        kn::SetModuleFolderForTests(Library(), folder.c_str());
    }
    void TearDown() override {
        // Stops when the list is empty or when this test's own starts are used up, whichever comes
        // first.
        while (zVideoGetFileFmtNum() > 0 && initialised_-- > 0)
            zVideoExit();
        kn::SetModuleFolderForTests(Library(), nullptr);
    }
    void Init() {
        // A failed assertion leaves only Init, not the calling test, and the start is then not
        // counted.
        ASSERT_EQ(zVideoInit(), 1);
        ++initialised_;
    }
    // The names come in index order, so a name's place here is the format index other calls take.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int i = 0; i < zVideoGetFileFmtNum(); ++i) {
            VIOFORMATINFO f{};
            EXPECT_EQ(zVideoGetFormatInfo(i, &f), 1);
            names.push_back(f.szName);
        }
        return names;
    }
    int initialised_ = 0;
};

TEST_F(VideoLibraryTest, WithoutAPluginFolderTheBuiltInFormatsRemain) {
    UsePlugins({});
    Init();
    EXPECT_EQ(Names(), (std::vector<std::string>{"AVI", "WAV", "MPA"}));
    EXPECT_EQ(zVideoGetFormatIndex(0, VIO_ID_WAVE), 1);
    EXPECT_EQ(zVideoGetFormatIndex(0, VIO_ID_MPEGAUDIO), 2);
    EXPECT_EQ(zVideoGetFormatIndex(0, VIO_ID_RESERVED4096), -1);
    VIOFORMATINFO wav{};
    ASSERT_EQ(zVideoGetFormatInfo(1, &wav), 1);
    EXPECT_NE(wav.dwSaveCaps & VIO_SAVE_AUDIO, 0u);
    VIOFORMATINFO mpa{};
    ASSERT_EQ(zVideoGetFormatInfo(2, &mpa), 1);
    // The whole word is compared, so an extra audio bit would fail.
    EXPECT_EQ(mpa.dwSaveCaps, static_cast<DWORD>(VIO_CAP_VIDEO)) << "MPEG-1 video is written, MPEG audio is not";
    EXPECT_EQ(zVideoGetFormatInfo(3, &mpa), 0);
}

TEST_F(VideoLibraryTest, APluginWithoutItsFormatEntryIsSkippedAndTheOthersList) {
    UsePlugins({"vio_test_broken.vio", "vio_test_good.vio"});
    // Clears any earlier error, so the code read below comes from this start.
    c32ResetDLLErrInfo();
    Init();
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, 4029);
    EXPECT_EQ(Names(), (std::vector<std::string>{"AVI", "WAV", "MPA", "TST"}));
    // The good plug-in gives 0x7777 as its format code and is listed after the three built-in
    // formats, at index 3.
    EXPECT_EQ(zVideoGetFormatIndex(0, 0x7777), 3);
    // A second start only counts; the list stays.
    Init();
    EXPECT_EQ(zVideoGetFileFmtNum(), 4);
    // Two starts need two ends: the first leaves all four formats, the second empties the list.
    zVideoExit();
    --initialised_;
    EXPECT_EQ(zVideoGetFileFmtNum(), 4);
    zVideoExit();
    --initialised_;
    EXPECT_EQ(zVideoGetFileFmtNum(), 0);
}

TEST_F(VideoLibraryTest, SaveRecordsPackAndUnpackWithTheirFormatsOptions) {
    UsePlugins({"vio_test_good.vio"});
    Init();
    VIOSAVEINFO s{};
    s.dwSize = sizeof s;
    s.dwFormat = 0; // AVI
    s.dwCompression = mmioFOURCC('M', 'J', 'P', 'G');
    s.wWidth = 320, s.wHeight = 240, s.dwRate = 29970, s.dwFrames = 99;
    s.wChannels = 2, s.wBitsPerSample = 16, s.dwSamplesPerSec = 48000;
    std::strcpy(s.szFileName, "/tmp/out.avi");
    // Attaches the format's option block to the record; it has to be released with
    // zVideoFreeSaveFileInfo.
    ASSERT_EQ(zVideoGetSaveFileInfo(&s), 1);
    int size = 0;
    // Without a buffer the call only reports the size needed, here 484 bytes; the second call
    // fills it.
    ASSERT_EQ(zVideoPackSaveData(&s, nullptr, &size), 1);
    EXPECT_EQ(size, 20 + 444 + 4 + 16);
    // The filler is not zero, so the zeros found in the pointer slots below must have been written
    // by the packing.
    std::vector<BYTE> packed(size, 0xEE);
    ASSERT_EQ(zVideoPackSaveData(&s, packed.data(), &size), 1);
    EXPECT_EQ(std::memcmp(packed.data(), "ZVSD", 4), 0);
    // Pointer slots of the record are written as zero.
    for (size_t at : {20u + 20u, 20u + 336u, 20u + 356u})
        EXPECT_EQ(packed[at] | packed[at + 1] | packed[at + 2] | packed[at + 3], 0) << at;

    VIOSAVEINFO back{};
    back.dwSize = sizeof back;
    ASSERT_EQ(zVideoUnPackSaveData(&back, packed.data(), size), 1);
    EXPECT_EQ(back.dwFormat, 0u);
    EXPECT_EQ(back.wWidth, 320);
    EXPECT_EQ(back.dwRate, 29970u);
    EXPECT_EQ(back.dwSamplesPerSec, 48000u);
    EXPECT_STREQ(back.szFileName, "/tmp/out.avi");
    // The packed pointer was zero, so this block was made by the unpacking and is freed separately
    // from that of `s`.
    EXPECT_NE(back.pPrivate, nullptr);

    // Settings blocks: the same codec compares identical, another differs.
    int n = 0;
    ASSERT_EQ(zVideoSetSettingsBufFromSaveData(&s, nullptr, &n), 1);
    std::vector<BYTE> a(n), b(n);
    ASSERT_EQ(zVideoSetSettingsBufFromSaveData(&s, a.data(), &n), 1);
    ASSERT_EQ(zVideoSetSettingsBufFromSaveData(&back, b.data(), &n), 1);
    EXPECT_EQ(zVideoCompareVioSettings(a.data(), b.data()), 1);
    // Byte 12 is the first letter of the codec's code, the M of MJPG.
    b[12] = 'X';
    EXPECT_EQ(zVideoCompareVioSettings(a.data(), b.data()), 2);
    b[12] = 'm'; // codes compare without regard to case
    // Lies just past the four-letter code. The answer of exactly 4, not 2, shows that the
    // lower-case m was not taken for a different codec.
    b[16] = 0x11;
    EXPECT_EQ(zVideoCompareVioSettings(a.data(), b.data()), 4);

    // Damaged packed data is refused and the record keeps what it had.
    VIOSAVEINFO bad{};
    bad.dwSize = sizeof bad;
    // Only 100 of the 484 bytes, so the record itself is cut off.
    std::vector<BYTE> cut(packed.begin(), packed.begin() + 100);
    EXPECT_EQ(zVideoUnPackSaveData(&bad, cut.data(), static_cast<int>(cut.size())), 0);
    packed[8] = 0xFF, packed[9] = 0xFF; // a total beyond the bytes given
    EXPECT_EQ(zVideoUnPackSaveData(&bad, packed.data(), size), 0);
    EXPECT_EQ(bad.pPrivate, nullptr);

    // Choosing another format releases the first format's block.
    s.dwFormat = 3;
    // The same call on a record that still holds the AVI block; afterwards one free is enough for
    // `s`.
    ASSERT_EQ(zVideoGetSaveFileInfo(&s), 1);
    EXPECT_EQ(zVideoFreeSaveFileInfo(&s), 1);
    EXPECT_EQ(zVideoFreeSaveFileInfo(&back), 1);
    // Freeing also clears the pointer, so the record holds no stale address.
    EXPECT_EQ(back.pPrivate, nullptr);
}

TEST_F(VideoLibraryTest, NoExternalMonitorExists) {
    UsePlugins({});
    Init();
    VIOFILEINFO query{};
    for (int capability : {2, 4, 8})
        EXPECT_EQ(zVideoQueryCodecInfo(&query, 0, 0, 0, capability), 0);
    // Starts as non-null, so the null found afterwards shows that the call clears the handle even
    // when it fails.
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_EQ(zVideoDrawToExternalMonitorBegin(0, nullptr, nullptr, nullptr, 1, &handle), 0);
    EXPECT_EQ(handle, nullptr);
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, 4029);
    EXPECT_EQ(zVideoDrawToExternalMonitor(0, nullptr, nullptr), 0);
    EXPECT_EQ(zVideoDrawToExternalMonitorEnd(0, nullptr), 0);
    EXPECT_EQ(zVideoFileDrawToExternalMonitor(0, "x.avi", 0, nullptr), 0);
}

} // namespace
