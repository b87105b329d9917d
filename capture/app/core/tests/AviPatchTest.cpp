// The frame-rate patch of AVI headers over two-stream files written by the
// test, video first and audio first.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "capture/app/core/AviPatch.h"
#include "tests/TestSupport.h"

using namespace capdesk;

namespace {

using Bytes = std::vector<char>;

// Builds small AVI files in memory, writes them to a scratch folder and checks what
// PatchAviFrameRate does to them. Chunk and List nest the RIFF structure, Strl makes one stream's
// headers and Avi joins them with the video or the audio stream first. One test compares a patched
// file with its source byte by byte; the other covers files that must be refused and a rate of
// zero.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<char>(v >> (8 * i)));
}

uint32_t Get32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    // Each byte passes through unsigned char because plain char may be signed, and a value from
    // 0x80 up would then set the higher bits as well.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

Bytes Chunk(const char* id, const Bytes& data) {
    Bytes b(id, id + 4);
    Put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // RIFF chunks start on even offsets, so odd data gets a pad byte, which the size written above
    // does not count.
    if (data.size() & 1)
        b.push_back(0);
    return b;
}

Bytes List(const char* type, const std::vector<Bytes>& parts, const char* id = "LIST") {
    // The list type is the first four bytes of the data, so it is included in the chunk's size.
    Bytes data(type, type + 4);
    for (const Bytes& p : parts)
        data.insert(data.end(), p.begin(), p.end());
    return Chunk(id, data);
}

Bytes Strl(const char* type, uint32_t scale, uint32_t rate) {
    Bytes strh(type, type + 4);
    strh.resize(64, 0);
    // Scale goes to offset 20 and rate to 24, counted from the stream type that opens the header.
    // The first test reads them back at the same distances from "vids" and "auds".
    for (int i = 0; i < 4; ++i) {
        strh[20 + i] = static_cast<char>(scale >> (8 * i));
        strh[24 + i] = static_cast<char>(rate >> (8 * i));
    }
    return List("strl", {Chunk("strh", strh), Chunk("strf", Bytes(16, 1))});
}

Bytes Avi(bool audioFirst) {
    Bytes avih(56, 0);
    avih[0] = 0x40;  // 40000 us is rewritten
    Bytes video = Strl("vids", 1, 25), audio = Strl("auds", 1, 44100);
    Bytes hdrl = audioFirst ? List("hdrl", {Chunk("avih", avih), audio, video})
                            : List("hdrl", {Chunk("avih", avih), video, audio});
    return List("AVI ", {hdrl, List("movi", {Chunk("00dc", Bytes(10, 7))})}, "RIFF");
}

size_t Find(const Bytes& b, const char* id, size_t from = 0) {
    // Written as i + 4 <= size because size - 4 would wrap around for a buffer shorter than four
    // bytes.
    for (size_t i = from; i + 4 <= b.size(); ++i)
        if (std::memcmp(&b[i], id, 4) == 0)
            return i;
    return std::string::npos;
}

Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// patch opens it.
void Write(const std::string& path, const Bytes& b) { std::ofstream(path, std::ios::binary).write(b.data(), b.size()); }

}  // namespace

TEST(CapAviPatch, TheVideoStreamIsPatchedWhereverItStands) {
    for (bool audioFirst : {false, true}) {
        SCOPED_TRACE(audioFirst ? "audio first" : "video first");
        std::string path = kntest::ScratchFolder("patch") + "/two.avi";
        Bytes before = Avi(audioFirst);
        Write(path, before);
        ASSERT_TRUE(PatchAviFrameRate(path, 29, 97));
        Bytes after = Read(path);
        // Has to be an ASSERT: the loop below indexes both buffers up to the size of after.
        ASSERT_EQ(after.size(), before.size());
        size_t avih = Find(after, "avih");
        // The 8 skips the chunk's id and size to reach its first field, the microseconds per
        // frame. At 29.97 frames a second that is 100000000 / 2997 = 33366.7, cut to 33366.
        EXPECT_EQ(Get32(after, avih + 8), 33366u);
        size_t vids = Find(after, "vids");
        // The rate is stored as a fraction, 2997 / 100 = 29.97.
        EXPECT_EQ(Get32(after, vids + 20), 100u);
        EXPECT_EQ(Get32(after, vids + 24), 2997u);
        size_t auds = Find(after, "auds");
        EXPECT_EQ(Get32(after, auds + 20), 1u) << "the audio stream is left alone";
        EXPECT_EQ(Get32(after, auds + 24), 44100u);
        // Nothing else changed.
        for (size_t i = 0; i < after.size(); ++i) {
            // Twelve bytes may differ: the four of the frame time and the eight of the video
            // stream's scale and rate.
            bool patched = (i >= avih + 8 && i < avih + 12) || (i >= vids + 20 && i < vids + 28);
            if (!patched) {
                ASSERT_EQ(after[i], before[i]) << i;
            }
        }
    }
}

TEST(CapAviPatch, DamagedFilesAreRefusedWithoutHarm) {
    std::string folder = kntest::ScratchFolder("damaged");
    Bytes good = Avi(false);
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"not RIFF", Bytes(64, 'x')},
        {"cut in the header list", Bytes(good.begin(), good.begin() + 60)},
        {"no video stream", List("AVI ", {List("hdrl", {Chunk("avih", Bytes(56, 0)), Strl("auds", 1, 8000)})}, "RIFF")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder + "/" + c.name + ".avi";
        Write(path, c.bytes);
        EXPECT_FALSE(PatchAviFrameRate(path, 25, 0));
        // Compares the length only, so a refused file must at least be neither cut nor extended.
        EXPECT_EQ(Read(path).size(), c.bytes.size());
    }
    EXPECT_FALSE(PatchAviFrameRate(folder + "/missing.avi", 25, 0));
    // A stored rate of zero cannot divide by zero: it is taken as 15.
    std::string path = folder + "/zero.avi";
    Write(path, good);
    ASSERT_TRUE(PatchAviFrameRate(path, 0, 0));
    Bytes after = Read(path);
    // 1000000 / 15 = 66666.7, again cut to a whole number.
    EXPECT_EQ(Get32(after, Find(after, "avih") + 8), 66666u);
}
