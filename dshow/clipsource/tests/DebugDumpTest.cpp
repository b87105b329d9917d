// The debug switches: piece positions shown in a message box, and the
// joined streams written into the temporary folder.

#include <gtest/gtest.h>

#include "dshow/clipsource/DebugDump.h"
#include "dshow/clipsource/MpegSourceFilter.h"
#include "dshow/clipsource/tests/ClipTestSupport.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/user/TestDriver.h"

using namespace cliptest;
using namespace kn::clipsource;

namespace {

// Carries one cut list through both debug switches. The switches go into the profile first;
// appending a piece then shows the first message box, and building the source filter's graph shows
// two more and writes the joined stream. The boxes are taken from the test driver by index, so
// their order is checked along with their text. The written file must equal the bytes the test
// reads from the same list, and direct dumps with a size limit follow on that list.
TEST(DebugDumpTest, SwitchesShowPositionsAndWriteTheStreams) {
    if (!dstest::HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    dstest::ComScope com;
    kn::TestDriver driver;
    std::vector<BYTE> a = ReadFile(VideoA());
    ASSERT_FALSE(a.empty());
    ASSERT_TRUE(WritePrivateProfileString("PlayBack", "Dump Position", "1", "QUARRO32.INI"));
    ASSERT_TRUE(WritePrivateProfileString("PlayBack", "Dump File", "1", "QUARRO32.INI"));

    auto clip = NewClip(VideoA(), true);
    auto list = NewCutList();
    ASSERT_EQ(list->Append(PieceEx(clip.Get(), a, 26, 116).Get()), S_OK);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].caption, "Video");
    // SeekFor gets the same bytes and marks as the piece, so the positions in the box must agree
    // with its answer.
    MPEGSEEKPOS pos = SeekFor(a, 26, 116);
    std::string text = driver.MessageBoxes()[0].text;
    EXPECT_EQ(text.find(VideoA()), 0u);
    EXPECT_NE(text.find("Mark in = 26 \r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Mark Out = 116 \r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Read First Pos == " + std::to_string(pos.dwStartPos) + " \r\n"), std::string::npos);
    EXPECT_NE(text.find("Last GOP Pos == " + std::to_string(pos.dwLastGopPos) + " \r\n"), std::string::npos);

    auto* filter = new MpegSourceFilter(nullptr);
    ComPtr<IMpegSourceFilter> source(static_cast<IMpegSourceFilter*>(filter));
    ASSERT_EQ(source->SetVideoCutList(list.Get(), 0), S_OK);
    ASSERT_EQ(source->BuildGraph(), S_OK);
    std::vector<BYTE> stream = ReadStream(static_cast<MpegCutList*>(list.Get()), MpegCutList::kBufferSize);
    ASSERT_EQ(driver.MessageBoxes().size(), 3u);
    EXPECT_EQ(driver.MessageBoxes()[1].text, "Create Video File");
    EXPECT_EQ(driver.MessageBoxes()[1].caption, "MPG");
    // Nothing is cut in this dump, so both sizes in the box are the full stream length.
    std::string size = std::to_string(stream.size());
    EXPECT_EQ(driver.MessageBoxes()[2].text, "Size1 == " + size + "  Size2 == " + size + " ");
    EXPECT_TRUE(ReadFile(kn::TempFolder() + "/~video.mpg") == stream);

    // A stream longer than the limit is written up to it, in whole and in
    // part of a read piece; the box tells both sizes.
    for (ULONGLONG limit : {ULONGLONG{32768}, ULONGLONG{40000}}) {
        // The stream must be longer than the limit, or nothing would be cut. The second limit ends
        // 7232 bytes after the first 32768.
        ASSERT_GT(stream.size(), limit);
        ASSERT_EQ(DumpStream(static_cast<MpegCutList*>(list.Get()), "Create Video File", "~cut.mpg", limit), S_OK);
        EXPECT_EQ(driver.MessageBoxes().back().text, "Size1 == " + size + "  Size2 == " + std::to_string(limit) + " ");
        EXPECT_TRUE(ReadFile(kn::TempFolder() + "/~cut.mpg") ==
                    std::vector<BYTE>(stream.begin(), stream.begin() + static_cast<long>(limit)));
    }
    source->RemoveVideoCutList(list.Get());
}

} // namespace
