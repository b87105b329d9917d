// The MPEG scanners against what ffprobe reads of files that ffmpeg made:
// MPEG-1 video with open and closed GOPs of 12 frames with B frames, and
// MPEG audio layer II.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/suite/sepa/Sepa.h"
#include "tests/TestSupport.h"

namespace {

// Binary mode keeps the bytes as they are on disk, so an index into the result is a file offset
// that can be held against scanned positions. A file that does not open gives an empty vector,
// which the scanners refuse.
std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empty lines are dropped, so the number of results is the number of records ffprobe printed, and
// a caller may take the first character of a line without a check.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// The skip in SetUp keeps the test bodies from running when a tool is missing, so a body can rely
// on folder being set.
class Sepa : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kntest::HaveTool("ffmpeg") || !kntest::HaveTool("ffprobe"))
            GTEST_SKIP() << "ffmpeg and ffprobe make and read the files";
        folder = kntest::ScratchFolder("mpeg");
    }
    // The scene change threshold is set so high that no picture content starts a GOP early; the
    // GOP length then follows from -g 12 and -bf 2. A failed ffmpeg run is recorded with EXPECT,
    // since ASSERT cannot be used in a function that returns a value; the path still comes back
    // and the scan that follows fails on it.
    std::string Video(const std::string& name, bool closed, int frames) {
        std::string path = folder + "/" + name;
        std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc=size=176x144:rate=25", "-frames:v", std::to_string(frames),
                                         "-c:v", "mpeg1video", "-g", "12", "-bf", "2", "-sc_threshold",
                                         "1000000000"};
        if (closed)
            args.insert(args.end(), {"-flags", "+cgop"});
        args.insert(args.end(), {"-f", "mpeg1video", path});
        EXPECT_EQ(kntest::RunTool(args), 0);
        return path;
    }
    // Picture types in display order, as ffprobe decodes them.
    std::string Types(const std::string& path) {
        // The result holds one letter per decoded frame, so its length is the frame count and its
        // index the display number.
        std::string out;
        kntest::RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "frame=pict_type", "-of",
                         "csv=p=0", path},
                        &out);
        std::string types;
        for (const std::string& l : Lines(out))
            types += l[0];
        return types;
    }
    std::string folder;
};

TEST_F(Sepa, VideoGopsAndFramesEqualWhatFfprobeDecodes) {
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed GOPs" : "open GOPs");
        // 62 is a multiple of neither 10 nor 12, so the stream does not end on the regular GOP
        // rhythm and the scan has to count a shorter tail.
        std::string path = Video(closed ? "closed.m1v" : "open.m1v", closed, 62);
        std::vector<uint8_t> data = Read(path);
        sepa::VideoScan scan;
        ASSERT_TRUE(sepa::ScanVideo(data.data(), data.size(), scan));
        std::string types = Types(path);
        // The counts must agree before types is indexed with frame numbers taken from the scan.
        ASSERT_EQ(static_cast<size_t>(scan.frames), types.size());
        EXPECT_EQ(scan.rate, 25000u);
        EXPECT_EQ(scan.width, 176);
        EXPECT_EQ(scan.height, 144);
        ASSERT_EQ(scan.gops.size(), static_cast<size_t>(std::count(types.begin(), types.end(), 'I')));
        for (size_t g = 0; g < scan.gops.size(); ++g) {
            const sepa::Gop& gop = scan.gops[g];
            // The GOP header sits where the scan says, and its I picture is
            // the frame ffprobe shows as I.
            ASSERT_GE(gop.keyReference, 0);
            EXPECT_EQ(types[static_cast<size_t>(gop.firstFrame + gop.keyReference)], 'I') << "GOP " << g;
            // The position is that of the start code 00 00 01 B8, so the type byte is the fourth.
            EXPECT_EQ(data[gop.pos + 3], 0xB8);
            // The first GOP is left out: nothing comes before it to refer to, so its closed flag
            // may be set in an open stream as well.
            if (g > 0) {
                EXPECT_EQ(gop.closed, closed) << "GOP " << g;
            }
        }
        MPEGFILEINFO info{};
        ASSERT_EQ(fnFetchMPEGInfo(path.c_str(), &info), 1);
        EXPECT_EQ(info.lFrames, scan.frames);
        EXPECT_EQ(info.dwRate, 25000u);
    }
}

TEST_F(Sepa, GopSeeksInsideAndAround) {
    // 60 frames make six full GOPs of ten, so every expected number below can be worked out by
    // hand.
    std::string path = Video("c.m1v", true, 60);
    std::vector<uint8_t> data = Read(path);
    sepa::VideoScan scan;
    ASSERT_TRUE(sepa::ScanVideo(data.data(), data.size(), scan));
    // Closed GOPs with two B frames come out 10 frames long: 0-9, 10-19 … 50-59.
    ASSERT_EQ(scan.gops.size(), 6u);
    MPEGFILEINFO info{};
    ASSERT_EQ(fnFetchMPEGInfo(path.c_str(), &info), 1);
    // firstGop and lastGop are indices into scan.gops, and the values after ok count only when ok
    // is 1. For 5 to 40 inside, the first GOP starting at or after 5 is GOP 1 (frame 10) and the
    // last one ending by 40 is GOP 3 (30-39), giving 10 to 39. Around the same range, GOP 0 holds
    // frame 5 and GOP 4 holds frame 40, giving 0 to 49.
    struct Case {
        int first, last;
        bool in;
        int ok, firstFrame, lastFrame;
        size_t firstGop, lastGop;
    } cases[] = {
        {5, 40, true, 1, 10, 39, 1, 3},    // whole GOPs inside
        {10, 49, true, 1, 10, 49, 1, 4},   // on the boundaries
        {5, 14, true, 0, 0, 0, 0, 0},      // no whole GOP inside
        {5, 40, false, 1, 0, 49, 0, 4},    // the GOPs around
        {0, 59, false, 1, 0, 59, 0, 5},    // the whole file
        {50, 500, false, 1, 50, 59, 5, 5}, // past the end: to the end
        {60, 70, false, 0, 0, 0, 0, 0},    // nothing there
        {-1, 5, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.in ? "in " : "out ") << c.first << ".." << c.last);
        MPEGSEEKPOS pos{};
        int r = c.in ? fnSeekGOPIn(path.c_str(), &info, c.first, c.last, &pos)
                     : fnSeekGOPOut(path.c_str(), &info, c.first, c.last, &pos);
        ASSERT_EQ(r, c.ok);
        if (!r)
            continue;
        EXPECT_EQ(pos.lFirstFrame, c.firstFrame);
        EXPECT_EQ(pos.lLastFrame, c.lastFrame);
        EXPECT_EQ(pos.dwStartPos, scan.gops[c.firstGop].pos);
        EXPECT_EQ(pos.dwLastGopPos, scan.gops[c.lastGop].pos);
        // A piece ends where the next GOP header starts; after the last GOP there is none, and the
        // end of the pictures takes its place.
        EXPECT_EQ(pos.dwEndPos, c.lastGop + 1 < scan.gops.size() ? scan.gops[c.lastGop + 1].pos : scan.end);
        // The limit is the length of the whole file, so it is the same for each piece.
        EXPECT_EQ(pos.lFrameLimit, 60);
    }
}

TEST_F(Sepa, AudioFramesEqualFfprobesPackets) {
    std::string path = folder + "/a.mp2";
    // Three seconds are 132300 samples, or about 115 frames of 1152, enough for the indices up to
    // 77 used below.
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=3:sample_rate=44100",
                               "-c:a", "mp2", "-b:a", "192k", "-f", "mp2", path}),
              0);
    std::string out;
    kntest::RunTool({"ffprobe", "-v", "error", "-show_entries", "packet=pos,size", "-of", "csv=p=0", path}, &out);
    std::vector<std::string> packets = Lines(out);
    std::vector<uint8_t> data = Read(path);
    sepa::AudioScan scan;
    ASSERT_TRUE(sepa::ScanAudio(data.data(), data.size(), scan));
    EXPECT_EQ(scan.layer, 2);
    EXPECT_EQ(scan.sampleRate, 44100u);
    EXPECT_EQ(scan.samplesPerFrame, 1152);
    ASSERT_EQ(scan.frames.size(), packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        size_t comma = packets[i].find(',');
        ASSERT_NE(comma, std::string::npos);
        // csv gives size,pos in the order of the entries asked.
        long a = std::atol(packets[i].substr(0, comma).c_str()), b = std::atol(packets[i].substr(comma + 1).c_str());
        // The scanned size tells which of the two numbers is the position, whatever the column
        // order. Near the start the size can be the larger one: a 626-byte frame at 0 has its
        // maximum equal to the size, so the position is the minimum, 0. Further on, at 1253 say,
        // the position is the maximum.
        size_t pos = static_cast<size_t>(std::max(a, b) == static_cast<long>(scan.frames[i].size) ? std::min(a, b)
                                                                                                   : std::max(a, b));
        EXPECT_EQ(scan.frames[i].pos, pos) << "frame " << i;
    }
    // Video frames 25 .. 49 at 25 fps: audio frames 38 .. 76 (1152 samples each).
    MPEGFILEINFO info{};
    // The rate is the one field filled in. 25000 frames per 1000 seconds make a video frame 1764
    // samples long at 44100 Hz.
    info.dwRate = 25000;
    MPEGSEEKPOS pos{};
    // Video frame 25 starts at sample 44100, and 44100 / 1152 = 38.3, so audio frame 38 holds it.
    // Video frame 49 ends at sample 88200, and 88200 / 1152 = 76.6, so frame 76 is the last one
    // needed and the piece ends where frame 77 starts.
    ASSERT_EQ(fnSeekAudio(path.c_str(), &info, 25, 49, &pos), 1);
    EXPECT_EQ(pos.dwStartPos, scan.frames[38].pos);
    EXPECT_EQ(pos.dwEndPos, scan.frames[77].pos);
    EXPECT_EQ(pos.dwLastGopPos, scan.frames[76].pos);
    MPEGFILEINFO fetched{};
    ASSERT_EQ(fnFetchMPEGInfo(path.c_str(), &fetched), 1);
    EXPECT_EQ(fetched.dwAudioFrames, scan.frames.size());
    EXPECT_EQ(fetched.lFrames, 0);
}

// These cases need no tools and so stand outside the fixture. Each input goes through both
// scanners, whichever kind it imitates.
TEST(SepaDamaged, BadInputIsRefusedWithoutReadingPastTheEnd) {
    std::vector<std::vector<uint8_t>> inputs = {
        {},
        {0, 0, 1},
        {0, 0, 1, 0xB3, 0x0B},                       // cut sequence header
        {0, 0, 1, 0xB3, 0x0B, 0, 0x90, 0x13, 0xFF, 0xFF, 0xE0, 0x18, 0, 0, 1, 0xB8}, // cut GOP
        {0, 0, 1, 0x00, 0x00},                       // a picture without a GOP
        {0xFF, 0xFD, 0x90, 0x00},                    // an audio header with nothing behind
        {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, // a tag larger than the file
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        // Copies on the heap of exactly their size, so that a read past the end shows.
        std::vector<uint8_t> exact(inputs[i]);
        sepa::VideoScan v;
        sepa::AudioScan a;
        EXPECT_FALSE(sepa::ScanVideo(exact.data(), exact.size(), v));
        EXPECT_FALSE(sepa::ScanAudio(exact.data(), exact.size(), a));
    }
    MPEGFILEINFO info{};
    EXPECT_EQ(fnFetchMPEGInfo("/no/such/file.mpg", &info), 0);
    EXPECT_EQ(fnFetchMPEGInfo(nullptr, &info), 0);
    MPEGSEEKPOS pos{};
    EXPECT_EQ(fnSeekGOPIn("/no/such/file.mpg", &info, 0, 10, &pos), 0);
}

} // namespace

// The private data packet goes before the end code, with the padding that
// follows the end code kept behind it; a file without an end code gets one.
// Reading gives back the texts as the packet holds them.
TEST(SepaPrivateData, ThePacketGoesBeforeTheEndCode) {
    const std::string folder = kntest::ScratchFolder("private");
    auto packet = [](const std::string& code, const std::string& reel) {
        // The length is given because the literal holds zero bytes: 4 of start code, 2 of packet
        // length, 4 of "SEPA". The length 0x46 is 70, the payload of 4 + 16 + 50 bytes, so a
        // packet takes 76 bytes in the file.
        std::string p("\0\0\1\xBF\0\x46SEPA", 10);
        std::string c(16, '\0'), r(50, '\0');
        // As many bytes are replaced as are put in, so the fields stay 16 and 50 long: short texts
        // keep their zero padding and long ones are cut.
        c.replace(0, std::min<size_t>(16, code.size()), code.substr(0, 16));
        r.replace(0, std::min<size_t>(50, reel.size()), reel.substr(0, 50));
        return p + c + r;
    };
    const std::string end("\0\0\1\xB9", 4), body("\0\0\1\xBA" "pack data", 13), longReel(60, 'r');
    // The field after is the whole file expected, byte for byte. A null code or reel is passed on
    // as null and expected as a field of zeros. The long time code is cut to "a time code of m".
    struct Case {
        const char* name;
        std::string file;
        const char* code;
        const char* reel;
        std::string after;
    } cases[] = {
        {"end code last", body + end, "01:02:03:04", "Reel", body + packet("01:02:03:04", "Reel") + end},
        {"padding after the end code", body + end + std::string(20, '\xFF'), "a time code of more than 16", nullptr,
         body + packet("a time code of more than 16", "") + end + std::string(20, '\xFF')},
        {"no end code", body, nullptr, longReel.c_str(), body + packet("", longReel) + end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/f.mpg";
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // the next call opens it; truncation clears what the previous case left.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file;
        ASSERT_NE(fnPutMPEGPrivateData(path.c_str(), c.code, c.reel), 0);
        std::vector<uint8_t> bytes = Read(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.after);
        // One byte more than the packet's fields, for the ending zero when a text fills its field,
        // as the cut time code and the long reel name do.
        char code[17], reel[51];
        ASSERT_NE(fnGetMPEGPrivateData(path.c_str(), code, reel), 0);
        EXPECT_EQ(std::string(code), std::string(c.code ? c.code : "").substr(0, 16));
        EXPECT_EQ(std::string(reel), std::string(c.reel ? c.reel : "").substr(0, 50));
    }
    // No packet, a cut one, or no file: nothing is read.
    char code[17], reel[51];
    const std::string cut = packet("01:02:03:04", "Reel");
    // The cut packet still announces 70 bytes but has 34 of them, so the announced length has to
    // be checked against what is left in the file.
    for (const std::string& file : {body + end, body + cut.substr(0, 40), std::string()}) {
        const std::string path = folder + "/none.mpg";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
        // The buffers start out uninitialised, so the empty texts below can only come from the
        // call: a failed read leaves both texts empty and ended.
        EXPECT_EQ(fnGetMPEGPrivateData(path.c_str(), code, reel), 0);
        EXPECT_STREQ(code, "");
        EXPECT_STREQ(reel, "");
    }
    EXPECT_EQ(fnGetMPEGPrivateData((folder + "/missing.mpg").c_str(), code, reel), 0);
    EXPECT_EQ(fnPutMPEGPrivateData((folder + "/missing.mpg").c_str(), "x", "y"), 0);
    EXPECT_EQ(fnPutMPEGPrivateData(nullptr, "x", "y"), 0);
}
