// File information as a report and as a delimited table.

#include "converter/app/files/Informer.h"
#include "converter/app/model/tests/AppTestSupport.h"

using namespace framemill;
using apptest::AppTest;

namespace {

// The Part's movie: 640 x 480, 24 bits, 250 frames at 25 fps.
QUniInfo Movie() {
    // The numbers are chosen to give round results: 640 x 480 x 3 bytes x 250 frames is
    // 230,400,000 bytes uncompressed, ten times the file size, and 23,040,000 bytes over 10 s is
    // 2250 kB/s at 1024 bytes per kB.
    QUniInfo info;
    info.FileName = "/media/movie.hav";
    info.FormatDesc = "High quality Audio Video";
    info.FileSize = 23040000;
    // Less than one kB of 1024 bytes, so the report and the table leave the reported rate blank.
    info.DataRate = 1000;
    info.Image.Width = 640;
    info.Image.Height = 480;
    info.Image.BytesPerPixel = 3;
    info.Image.BitsPerPixel = 24;
    info.Image.FrameCount = 250;
    info.Image.FrameRate = 25;
    info.Image.Duration = 10;
    info.Image.CompressionName = "HAV-FAST";
    // Flags in this record are -1 for yes and 0 for no.
    info.Image.HasImage = -1;
    info.Image.Supported = -1;
    return info;
}

QUniInfo WithSound(QUniInfo info) {
    info.Sound.HasSound = -1;
    // Sound that is present but not supported keeps its codec name and gets a mark after it in the
    // report.
    info.Sound.Supported = 0;
    info.Sound.CodecName = "PCM";
    info.Sound.SampleRate = 44100;
    info.Sound.Channels = 2;
    info.Sound.BitsPerSample = 16;
    // 10 s at 44100 samples a second; at 4 bytes a sample that makes the 1,764,000 bytes below.
    info.Sound.SampleCount = 441000;
    info.Sound.UncompressedSize = 1764000;
    info.Sound.Duration = 10;
    return info;
}

std::string Line(const std::string& text, const std::string& label) {
    // The label must be followed by a colon and two spaces, and the first match in the text
    // counts. The result keeps the label, so an empty value can be told from a missing line.
    const size_t at = text.find(label + ":  ");
    if (at == std::string::npos)
        return "<missing>";
    const size_t end = text.find("\r\n", at);
    return text.substr(at, end - at);
}

using InformerTest = AppTest;

TEST_F(InformerTest, TheReadableReportOfAMovieAndOfAnImage) {
    const QUniInfo movie = Movie();
    // Each report goes through the same steps: init, add, get the text, done. The text is the
    // caller's own string and outlives the list.
    InfoListInit();
    InfoListAdd(&movie);
    InfoListAdd(&movie);
    EXPECT_EQ(InfoListCount(), 1) << "a record added twice is listed once";
    std::string text;
    InfoListGetStr(false, text);
    InfoListDone();
    EXPECT_EQ(Line(text, "File Size"), "File Size:  23,040,000 bytes");
    // The file size over the uncompressed size, 23,040,000 / 230,400,000, and then the inverse as
    // "x : 1".
    EXPECT_EQ(Line(text, "Compression ratio"), "Compression ratio:  10.0%  (10.0 : 1)");
    EXPECT_EQ(Line(text, "Reported data rate"), "Reported data rate:  ") << "1,000 B/s gives no rate";
    EXPECT_EQ(Line(text, "Estimated data rate"), "Estimated data rate:  2250 kB/s");
    EXPECT_EQ(Line(text, "Width x Height"), "Width x Height:  640 x 480 pixels");
    EXPECT_EQ(Line(text, "Color depth"), "Color depth:  24-bit (16,777,216 colors)");
    EXPECT_EQ(Line(text, "Frame rate"), "Frame rate:  25.00 fps");
    EXPECT_EQ(Line(text, "Number of frames"), "Number of frames:  250");
    EXPECT_EQ(Line(text, "Duration"), "Duration:  00:10.000");
    // Also fixes the blank line that separates the video part from the audio part.
    EXPECT_NE(text.find("Uncompressed size:  230,400,000 bytes\r\n\r\nAudio format"), std::string::npos);
    // No sound: the audio lines have their labels and nothing else.
    EXPECT_EQ(Line(text, "Audio format"), "Audio format:  No audio stream");
    EXPECT_EQ(Line(text, "Sample rate"), "Sample rate:  ");
    EXPECT_EQ(Line(text, "Bits per channel"), "Bits per channel:  ");
    // A file's block closes with 72 stars and a line break, 74 characters together.
    EXPECT_EQ(text.substr(text.size() - 74), std::string(72, '*') + "\r\n");

    const QUniInfo sound = WithSound(movie);
    InfoListInit();
    InfoListAdd(&sound);
    InfoListGetStr(false, text);
    InfoListDone();
    EXPECT_EQ(Line(text, "Audio format"), "Audio format:  PCM *NOT SUPPORTED*");
    EXPECT_EQ(Line(text, "Channels"), "Channels:  2 (stereo)");
    EXPECT_EQ(Line(text, "Bits per channel"), "Bits per channel:  16-bit");
    EXPECT_EQ(Line(text, "Number of samples"), "Number of samples:  441,000");
}

TEST_F(InformerTest, TheDelimitedTable) {
    const QUniInfo movie = WithSound(Movie());
    InfoListInit();
    InfoListAdd(&movie);
    std::string text;
    InfoListGetStr(true, text);
    InfoListDone();
    // Text is quoted and most numbers are bare, but the ratio and the bits are quoted too. The
    // uncompressed size adds video and sound, 230,400,000 + 1,764,000 = 232,164,000, which lowers
    // the ratio from 10.0% to 9.9%. The unreported data rate stays as an empty field so that later
    // columns keep their places.
    const std::string golden =
        "\"FileName\";\"FileFormat\";\"FileSize\";\"FileUncompSize\";\"FileComprRatio\";\"FileDataRate\";"
        "\"FileEstDataRate\";\"VidFormat\";\"VidRes\";\"VidColors\";\"VidRate\";\"VidFrames\";\"VidTime\";"
        "\"VidUncmpSize\";\"AudFormat\";\"AudRate\";\"AudChannels\";\"AudBits\";\"AudSamples\";\"AudTime\";"
        "\"AudUncmpSize\"\r\n"
        "\"/media/movie.hav\";\"High quality Audio Video\";23040000;232164000;\"9.9%\";;2250;\"HAV-FAST\";"
        "\"640 x 480\";\"24-bit (16,777,216 colors)\";25.00;250;10.000;230400000;\"PCM *NOT "
        "SUPPORTED*\";44100;2;"
        "\"16\";441000;10.000;1764000;\r\n";
    EXPECT_EQ(text, golden);
}

TEST_F(InformerTest, TheRatioAndLongLists) {
    std::string text;
    // The flag asks for the "x : 1" part after the percentage; without it 100 of 1000 gives just
    // the percentage.
    _GetRatioString(false, text, 100, 1000);
    EXPECT_EQ(text, "10.0%");
    _GetRatioString(true, text, 1000, 500);
    EXPECT_EQ(text, "200.0%") << "no 'x : 1' part when the file is larger";
    // With no uncompressed size there is nothing to divide by, and the text is empty.
    _GetRatioString(true, text, 0, 0);
    EXPECT_EQ(text, "");

    // Many files: the text stops after the last block that fits in 32,000
    // characters.
    std::vector<QUniInfo> files(100, Movie());
    // Different names make these a hundred separate files, so the rule that lists a repeated
    // record once does not shorten the list.
    for (size_t i = 0; i < files.size(); ++i)
        files[i].FileName = "/media/movie" + std::to_string(i) + ".hav";
    InfoListInit();
    for (const QUniInfo& info : files)
        InfoListAdd(&info);
    InfoListGetStr(false, text);
    InfoListDone();
    const std::string note = "\r\n...Sorry, Windows edit box can't handle more than 32k...";
    // Without this check the subtraction below could wrap round on a short text and make substr
    // throw.
    ASSERT_GE(text.size(), note.size());
    EXPECT_EQ(text.substr(text.size() - note.size()), note);
    // The limit holds for the blocks alone; the note comes on top of it.
    EXPECT_LE(text.size() - note.size(), 32000u);
    // The text before the note ends with a block's closing row of stars, so no block is cut in the
    // middle.
    EXPECT_EQ(text.substr(text.size() - note.size() - 74, 74), std::string(72, '*') + "\r\n");

    // One huge block is taken whole.
    QUniInfo huge = Movie();
    // The name alone is longer than the limit. The first block is still written, as an empty
    // report would help nobody, and no note follows because nothing was left out.
    huge.FileName = std::string(40000, 'n');
    InfoListInit();
    InfoListAdd(&huge);
    InfoListGetStr(false, text);
    InfoListDone();
    EXPECT_GT(text.size(), 40000u);
    EXPECT_EQ(text.find("Sorry"), std::string::npos);
}

} // namespace
