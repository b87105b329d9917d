// The packed preview cache: its bytes, a project reopened from it (in a new
// engine, as after a restart), deleted and changed preview files, stale
// project ids, and hostile blocks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/proxycache/Pfm.h"
#include "media/render/samplehost/tests/PreviewSupport.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "tests/TestSupport.h"

using namespace kvsample;
using namespace prtest;

namespace {

// Copies with memcpy because a field's offset need not suit an int's alignment. There is no bounds
// check: at + 4 must lie within the block.
int Get32(const std::vector<BYTE>& b, size_t at) {
    int v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Put32(std::vector<BYTE>& b, size_t at, int v) {
    std::memcpy(b.data() + at, &v, 4);
}

class PreviewPackTest : public SixSegmentTest {
protected:
    void SetUp() override {
        SixSegmentTest::SetUp();
        // The base SetUp may have skipped or failed, and then there may be no session to preview.
        if (Started()) {
            // Six segments give three renders: the two clip A segments play directly, and frames
            // 32-40 reuse the render of 8-16. That leaves clip B at 8, the colour at 24 and clip B
            // at 40.
            ASSERT_EQ(s->PreviewAll(0, 48), 3);
        }
    }

    // The engine and the host made again over the same root, the project's
    // items as before: what a new process sees.
    void Restart() {
        // Copied out first, since these strings belong to the session about to be destroyed.
        std::string a = s->clipA, b = s->clipB, t = s->tone;
        // Destroyed before the new one is made. With make_unique alone, the new engine would start
        // while the old one still existed, and the old destructor's zpUninit would then run after
        // the new setup.
        s.reset();
        s = std::make_unique<Session>(std::string(), false);
        ASSERT_TRUE(s->ok());
        s->clipA = a;
        s->clipB = b;
        s->tone = t;
        // The session passes itself as the source of the clips, so the files already made are used
        // and ffmpeg does not run again.
        s->AddSixSegments(s.get());
    }
    int Unpack(const std::vector<BYTE>& block, size_t length) {
        DSUPPACK pack = s->Pack();
        // Clears the id that Pack filled in, which is zero anyway after Restart, so a nonzero
        // value found here later was written by the unpacking.
        pack.nProject = 0;
        int id = -1;
        int r = zpUnpackEx(&pack, block.data(), length, &id);
        unpackedId = id;
        if (r)
            s->project = id;
        // Kept after the call because zpUnpackEx writes into the record; tests read the project id
        // and the host value from it.
        packed = pack;
        return r;
    }

    int unpackedId = 0;
    DSUPPACK packed{};
};

TEST_F(PreviewPackTest, BlockLayoutHoldsTheValidFilesOfTheProject) {
    std::vector<BYTE> block = s->PackBlock();
    ASSERT_FALSE(block.empty());
    // Header.
    EXPECT_EQ(Get32(block, 0), 360);
    EXPECT_EQ(Get32(block, 4), s->project);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 8), s->project_path.c_str());
    // n is the size of the preview part and m that of the reuse part after it. Together with the
    // 360-byte header they must account for the whole block.
    const int n = Get32(block, 268), m = Get32(block, 272);
    EXPECT_EQ(Get32(block, 276), 0);
    EXPECT_EQ(Get32(block, 280), 0x5A5A);
    for (size_t i = 284; i < 360; ++i)
        ASSERT_EQ(block[i], 0) << "header byte " << i;
    ASSERT_EQ(block.size(), size_t(360 + n + m)) << "exactly the size the sizing call gave";
    // The preview part: the three rendered video files (the plain clips and
    // the sound play directly and are not preview files), no sound records.
    const size_t part = 360;
    ASSERT_EQ(Get32(block, part), 3);
    // A 4-byte video count, three records of 140 bytes and a 4-byte audio count: 4 + 420 + 4 =
    // 428.
    EXPECT_EQ(n, 8 + 3 * 140);
    // Positions count segments from zero. Position 4 has no record of its own because it shares
    // its material with position 1.
    const std::vector<int> positions = {1, 3, 5};
    for (int r = 0; r < 3; ++r) {
        const size_t at = part + 4 + size_t(r) * 140;
        EXPECT_GE(Get32(block, at + 0), 0) << "a cache entry's id";
        EXPECT_EQ(Get32(block, at + 12), 1) << "video";
        // Width is in the low 16 bits and height in the high 16: 32 by 24 is stored as 24 * 65536
        // + 32 = 1572896.
        EXPECT_EQ(Get32(block, at + 16) & 0xFFFF, W);
        EXPECT_EQ(Get32(block, at + 16) >> 16, H);
        EXPECT_EQ(Get32(block, at + 32), 0) << "the AVI format";
        EXPECT_EQ(Get32(block, at + 36), int(mmioFOURCC('M', 'J', 'P', 'G')));
        EXPECT_EQ(Get32(block, at + 44), 0) << "no settings pointer is stored";
        EXPECT_EQ(Get32(block, at + 52), 1) << "a video preview file";
        EXPECT_EQ(Get32(block, at + 56), positions[size_t(r)]);
        EXPECT_EQ(Get32(block, at + 60), 40000);
        std::string path = s->PreviewPath(Get32(block, at + 48));
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(Get32(block, at + 64), int(std::filesystem::file_size(path)))
            << "the file's size is packed";
        // The time spans two ints, so they are combined and the check passes if either half is
        // set.
        EXPECT_NE(Get32(block, at + 68) | Get32(block, at + 72), 0) << "and its time";
        for (size_t i = 76; i < 140; ++i)
            ASSERT_EQ(block[at + i], 0) << "record byte " << i;
    }
    // The audio count follows the last video record directly, at 360 + 4 + 420 = 784.
    EXPECT_EQ(Get32(block, part + 4 + 3 * 140), 0);
    EXPECT_EQ(s->side->PackedEntries(), 3) << "operation 27 once per record";
    EXPECT_EQ(s->side->PackBegins(), 1);

    // Byte for byte against testdata/render/preview-pack.bin, once what
    // the run gives out by itself is cleared: the project id and path
    // (checked above), and each record's material id, file number and the
    // file's size and time.
    Put32(block, 4, 0);
    // The path field runs from byte 8 up to 268, where n begins, so 260 bytes are cleared.
    std::memset(block.data() + 8, 0, 260);
    for (int r = 0; r < 3; ++r) {
        const size_t at = part + 4 + size_t(r) * 140;
        for (size_t field : {0, 48, 64, 68, 72})
            Put32(block, at + field, 0);
    }
    const std::string golden = kntest::TestDataPath("render/preview-pack.bin");
    // With the variable set, the file is rewritten and closed before it is read below, so that run
    // compares the block with itself. A run without it checks against the stored bytes.
    if (std::getenv("KINOVIA_WRITE_GOLDEN"))
        std::ofstream(golden, std::ios::binary)
            .write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    std::ifstream in(golden, std::ios::binary);
    const std::vector<BYTE> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(block, want);
}

TEST_F(PreviewPackTest, AReopenedProjectRendersOnlyWhatIsGoneOrChanged) {
    std::vector<BYTE> block = s->PackBlock();
    ASSERT_FALSE(block.empty());
    const size_t part = 360;
    // File numbers sit at byte 48 of a record, here at 360 + 4 + 140 + 48 = 552 and, for the
    // third, at 692. The paths are fetched before Restart because the lookup needs the session's
    // project id, which a restarted session lacks until it unpacks.
    const std::string second = s->PreviewPath(Get32(block, part + 4 + 140 + 48));
    const std::string third = s->PreviewPath(Get32(block, part + 4 + 280 + 48));

    Restart();
    const int before = Get32(block, 4);
    ASSERT_EQ(Unpack(block, block.size()), 1);
    EXPECT_EQ(unpackedId, before) << "the block's id still names the project";
    EXPECT_EQ(packed.nHostValue, 0x5A5A);
    // Reset after unpacking, so the frame count below covers the preview alone.
    s->host->ResetCounters();
    EXPECT_EQ(s->PreviewAll(0, 48), 0) << "the reopened project renders nothing";
    EXPECT_EQ(s->host->FramesRead(), 0);

    // The colour's file deleted, the last one changed with its size kept.
    Restart();
    ASSERT_TRUE(std::filesystem::remove(second));
    {
        std::fstream f(third, std::ios::in | std::ios::out | std::ios::binary);
        // Overwrites the last byte in place, so the size still matches the packed one and cannot
        // give the change away.
        f.seekp(-1, std::ios::end);
        f.put('\x55');
    }
    // The write alone might leave the same time stamp on a file system with coarse times. Five
    // seconds makes the difference plain.
    std::filesystem::last_write_time(third,
                                     std::filesystem::last_write_time(third) + std::chrono::seconds(5));
    ASSERT_EQ(Unpack(block, block.size()), 1);
    EXPECT_EQ(s->PreviewAll(0, 48), 2) << "only the deleted and the changed segment";
}

TEST_F(PreviewPackTest, AStaleProjectIdIsRegisteredAgainAndReported) {
    std::vector<BYTE> block = s->PackBlock();
    ASSERT_FALSE(block.empty());
    const int old = s->project;
    // With the old id released and another project registered, the id in the block can no longer
    // stand for this project, whether or not the manager hands the number out again.
    ASSERT_EQ(zpUnregProject(old, 0), 1);
    int other = 0;
    ASSERT_EQ(zpRegProject((kntest::RootFolder() + "/other.kvp").c_str(), &other, 0), 1);
    ASSERT_EQ(Unpack(block, block.size()), 1);
    EXPECT_NE(unpackedId, 0);
    EXPECT_NE(unpackedId, old);
    EXPECT_EQ(packed.nProject, unpackedId);
    // The new id must belong to this project's path, not to the other project registered above.
    EXPECT_EQ(pfmCheckProjectID(unpackedId, s->project_path.c_str()), 1);
}

TEST_F(PreviewPackTest, AReusePartOfTenBytesIsNotRead) {
    std::vector<BYTE> block = s->PackBlock();
    ASSERT_FALSE(block.empty());
    const int n = Get32(block, 268);
    // Cuts the block after the preview part, then adds ten bytes and sets m to 10, so the header's
    // sizes still agree with the length and the short reuse part is the one thing under test.
    block.resize(size_t(360 + n));
    block.insert(block.end(), 10, 0xFF); // counts that would be refused if read
    Put32(block, 272, 10);
    // Clears any earlier error, so the zero read after unpacking shows that the short part raised
    // none.
    c32ResetDLLErrInfo();
    EXPECT_EQ(Unpack(block, block.size()), 1);
    EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(PreviewPackTest, HostileBlocksAreRefusedOrSkippedWithoutReadingPastThem) {
    std::vector<BYTE> good = s->PackBlock();
    ASSERT_FALSE(good.empty());
    const size_t part = 360;
    // Every truncation of the block is refused.
    for (size_t length = 0; length < good.size(); length += 7) {
        std::vector<BYTE> cut(good.begin(), good.begin() + ptrdiff_t(length));
        // Asks for storage no larger than the cut, so a read past its end leaves the allocation
        // and a memory checker can notice it.
        cut.shrink_to_fit();
        int id = -1;
        DSUPPACK pack = s->Pack();
        EXPECT_EQ(zpUnpackEx(&pack, cut.data(), cut.size(), &id), 0) << "length " << length;
    }
    struct Case {
        const char* name;
        size_t at;
        int value;
        int result; // 0 refused, 1 accepted (records skipped)
    };
    // Sizes and counts that do not fit refuse the block, while negative counts and records that
    // match no segment leave it accepted. A video count of 4 needs 4 + 4 * 140 + 4 = 568 bytes
    // where n is 428. Valid positions are 0 to 5, so 6 is the first one past the end.
    const Case cases[] = {
        {"n past the length", 268, 1 << 20, 0},
        {"m past the length", 272, 1 << 20, 0},
        {"n negative", 268, -8, 0},
        {"header size", 0, 361, 0},
        {"video count huge", part, 0x7FFFFFFF, 0},
        {"video count one more", part, 4, 0},
        {"video count negative", part, -1, 1},
        {"audio count huge", part + 4 + 3 * 140, 0x7FFFFFFF, 0},
        {"audio count negative", part + 4 + 3 * 140, -5, 1},
        {"position past the segments", part + 4 + 56, 6, 1},
        {"position negative", part + 4 + 56, -3, 1},
        {"file kind of sound", part + 4 + 52, 2, 1},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps a single field wrong at a time.
        std::vector<BYTE> bad = good;
        Put32(bad, c.at, c.value);
        int id = -1;
        DSUPPACK pack = s->Pack();
        c32ResetDLLErrInfo();
        EXPECT_EQ(zpUnpackEx(&pack, bad.data(), bad.size(), &id), c.result) << c.name;
        if (c.result == 0) {
            int module = 0;
            EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, &module, nullptr, nullptr), 4020)
                << c.name;
            EXPECT_EQ(module, 19206) << c.name;
            // The id went in as -1, so zero proves that the refusing call wrote it.
            EXPECT_EQ(id, 0) << c.name << ": nothing is registered";
        }
    }
    // zpUnpack takes the header's own sizes.
    std::vector<BYTE> bad = good;
    // zpUnpack gets no length to compare with, so the sizes must be judged by themselves. This n
    // plus 360 is 2147483992, more than a signed 32-bit int can hold.
    Put32(bad, 268, 0x7FFFFFF0);
    DSUPPACK pack = s->Pack();
    int id = -1;
    EXPECT_EQ(zpUnpack(&pack, bad.data(), &id), 0);
}

} // namespace
