// The work file as the paint program drives it: what is on disk after each
// sequence of operations (checked by reopening and with libgsf's tool),
// processes killed in the middle of a save, the block compression, and the
// records against bytes laid out by hand.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "files/framestore/ZCFile.h"
#include "platform/com/SectorFile.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32zlib/Z32zlib.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// The five other outputs are passed as null because only the code matters here. Tests that compare
// it call c32ResetDLLErrInfo first, so that a code left by an earlier step is not taken for that
// of the call under test.
int LastCode() {
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    return code;
}

// A file that cannot be opened gives an empty vector, just like an empty file, so use this on
// files whose existence is already established.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so its buffer is flushed before the
// next line runs. The tests depend on that when they hand the file straight to the gsf process.
void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Little-endian fields placed at the offsets of the record tables, written
// without the library's structs.
struct ByteWriter {
    Bytes b;
    // Bytes no call sets stay zero, so a comparison with a record also checks that its unset
    // fields are zero.
    explicit ByteWriter(size_t n) : b(n, 0) {}
    // The shift works on the unsigned value, which keeps negative numbers well defined: -3 is
    // written as FD FF FF FF. Writing byte by byte makes the result independent of the host's byte
    // order, and at() throws if a field would lie past the end of the record.
    ByteWriter& I32(size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            b.at(at + i) = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
        return *this;
    }
    // The low byte goes first: 25000 is 0x61A8 and is written as A8 61.
    ByteWriter& U16(size_t at, uint16_t v) {
        b.at(at) = static_cast<unsigned char>(v), b.at(at + 1) = static_cast<unsigned char>(v >> 8);
        return *this;
    }
    // No terminator is copied; the zero fill supplies it. The text has to fit between its offset
    // and the end of the record or the next field.
    ByteWriter& Text(size_t at, const std::string& s) {
        std::memcpy(&b.at(at), s.data(), s.size());
        return *this;
    }
};

// S1 of a 720 x 576 work file at 25 frames a second, laid out from the table.
Bytes HeaderBytes(int32_t version = 102, int32_t lastId = 1) {
    ByteWriter w(176);
    w.I32(0, 176).Text(4, "zfrb").I32(8, version).U16(12, 25000).U16(14, 1000).I32(16, 720).I32(20, 576);
    w.I32(24, 0x00332211).I32(28, 2).I32(32, 100).I32(36, 0).I32(40, 99).I32(44, -1).I32(48, -1);
    w.U16(54, 24).I32(60, lastId).Text(64, "PL").I32(68, 1).I32(72, 80).I32(76, 60).I32(80, 1).I32(84, 321);
    w.I32(88, 0).I32(92, 2).I32(96, 30).I32(100, 1).I32(104, 3).I32(108, 4);
    for (int i = 0; i < 7; ++i)
        w.I32(112 + 4 * i, 1000 + i);
    w.I32(140, 77).I32(144, 1).U16(148, 5).U16(150, 6).U16(152, 3).I32(156, 0x10001);
    return w.b;
}

// The same header as HeaderBytes, but filled in through the library's struct. The empty braces
// zero the members that are not assigned below, which matches the zero fill of ByteWriter.
tagZCFHEADER HeaderStruct(int32_t version = 102, int32_t lastId = 1) {
    tagZCFHEADER h{};
    h.nSize = 176;
    // Exactly four characters are copied, because the version follows directly at byte 8 and
    // leaves no room for a terminator.
    std::memcpy(h.szMagic, "zfrb", 4);
    h.nVersion = version;
    h.wRateNum = 25000, h.wRateDen = 1000, h.nWidth = 720, h.nHeight = 576, h.nFilmColor = 0x00332211;
    h.nCueCount = 2, h.nFrames = 100, h.nFirstFrame = 0, h.nLastFrame = 99, h.nSelFirst = -1, h.nSelLast = -1;
    h.wBits = 24, h.nLastFrameID = lastId;
    // Frame storages are named by this prefix and the id in ten digits, so id 2 gives
    // PL0000000002.
    std::memcpy(h.szPrefix, "PL", 2);
    h.bPreview = 1, h.nPreviewWidth = 80, h.nPreviewHeight = 60, h.bPreviewCompressed = 1, h.nPreviewStored = 321;
    h.nOnionDirection = 0, h.nOnionFrames = 2, h.nOnionOpacity = 30, h.bOnionOn = 1, h.nAreaBefore = 3, h.nAreaAfter = 4;
    for (int i = 0; i < 7; ++i)
        h.nView[i] = 1000 + i;
    h.nSetting140 = 77, h.bRestoreView = 1, h.wPaint148[0] = 5, h.wPaint148[1] = 6, h.wSegments = 3;
    h.nProjectID = 0x10001;
    return h;
}

// The path starts at byte 24 of 284, which leaves 260 bytes for it including the terminating zero
// from the fill.
Bytes BVBytes(const std::string& path) {
    ByteWriter w(284);
    w.I32(0, 284).I32(4, 1).I32(8, 10).I32(12, 250).I32(16, 720).I32(20, 576).Text(24, path);
    return w.b;
}

template <class T>
Bytes AsBytes(const T& v) {
    // This takes the raw memory of the object, so it suits flat records only. Because the vector's
    // length is sizeof the type, a record that has grown or shrunk fails the comparison even if
    // its fields are right.
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    return Bytes(p, p + sizeof v);
}

// A nonzero exit marks the test as failed but does not stop it, and whatever the tool printed is
// still returned. Callers check HaveTool("gsf") first, so that a machine without the tool skips
// these checks instead of failing them.
std::string Gsf(const std::vector<std::string>& args) {
    std::vector<std::string> cmd{"gsf"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    std::string out;
    EXPECT_EQ(kntest::RunTool(cmd, &out), 0) << args.at(0);
    return out;
}

// The element names `gsf list` shows, without the root.
std::set<std::string> GsfNames(const std::string& file) {
    std::set<std::string> names;
    std::istringstream in(Gsf({"list", file}));
    std::string line;
    while (std::getline(in, line)) {
        // Only lines that begin with f or d describe an element; the rest of the listing is
        // dropped.
        if (line.size() < 3 || (line[0] != 'f' && line[0] != 'd'))
            continue;
        // The name is taken as the text after the last space, so this works only for names without
        // spaces. An element inside a storage comes with its path, as in PL0000000002/TS1.
        const std::string name = line.substr(line.find_last_of(' ') + 1);
        if (name != "*root*")
            names.insert(name);
    }
    return names;
}

Bytes GsfCat(const std::string& file, const std::string& stream) {
    const std::string s = Gsf({"cat", file, stream});
    // Built from the iterators and not from a C string, since stream contents are full of zero
    // bytes.
    return Bytes(s.begin(), s.end());
}

// A committed work file with header, base information and one frame (id 2)
// holding a layer of the given bytes.
std::string MakeWorkFile(const std::string& path, const Bytes& layer = Bytes(48, 7)) {
    CZCFile f;
    EXPECT_EQ(f.fnCreateZCFile(path.c_str()), 1);
    tagZCFHEADER h = HeaderStruct(102, 1);
    unsigned long id = 0;
    EXPECT_EQ(f.fnAddFrame(&id), 1);
    // The header has to name the id just handed out: a later open continues counting from the last
    // id in the header, as FramesAddLockDiscardAndDelete shows.
    h.nLastFrameID = static_cast<int32_t>(id);
    EXPECT_EQ(f.fnSaveHeader(&h, sizeof h), 1);
    tagZCFBVINFO bv{};
    const Bytes bvb = BVBytes("/videos/base.avi");
    std::memcpy(&bv, bvb.data(), sizeof bv);
    EXPECT_EQ(f.fnSaveBVInfo(&bv, sizeof bv), 1);
    EXPECT_EQ(f.fnLockFrame(id, nullptr, 0), 1);
    // fnSaveLayerImage takes a pointer to non-const data, so it gets a copy and the caller's bytes
    // stay as they were.
    Bytes copy = layer;
    unsigned stored = 0;
    int compressed = 0;
    // The image has to be saved before its info, because this call reports the stored size and the
    // compressed flag that the info record carries.
    EXPECT_EQ(f.fnSaveLayerImage(copy.data(), static_cast<unsigned>(copy.size()), &stored, &compressed, nullptr), 1);
    tagZCFLAYERINFO li{compressed, stored, 0, 0};
    EXPECT_EQ(f.fnSaveLayerInfo(&li, sizeof li, nullptr), 1);
    EXPECT_EQ(f.fnUnlockFrame(0, nullptr), 1);
    EXPECT_EQ(f.fnCloseZCFile(1), 1);
    return path;
}

// The layer of frame 2 as an opened file reads it.
Bytes ReadLayer(const std::string& path, size_t size) {
    // Any failing step gives an empty vector, which never equals an expected layer that has bytes
    // in it.
    CZCFile f;
    if (!f.fnOpenZCFile(path.c_str(), 1))
        return {};
    // Filled with 0xEE so that bytes the load does not write stand out in the comparison.
    Bytes out(size, 0xEE);
    tagZCFLAYERINFO li{};
    // The order matters: the frame must be locked before its info is read, and the info supplies
    // the stored size and flag for the image. The chain stops at the first failure, while the
    // unlock and close below run in either case.
    const bool ok = f.fnLockFrame(2, nullptr, 1) && f.fnLoadLayerInfo(&li, sizeof li, nullptr) &&
                    f.fnLoadLayerImage(out.data(), static_cast<unsigned>(size), li.dwImageStored, li.bImageCompressed, nullptr);
    f.fnUnlockFrame(0, nullptr);
    f.fnCloseZCFile(0);
    return ok ? out : Bytes{};
}

class ZCFileTest : public testing::Test {
protected:
    // gtest constructs a new fixture object for each test, so ScratchFolder is called anew for
    // each one.
    std::string dir = kntest::ScratchFolder("work");
    std::string Path(const std::string& name) const { return dir + "/" + name; }
};

TEST_F(ZCFileTest, RecordsAreLaidOutAsTheTablesSay) {
    EXPECT_EQ(AsBytes(HeaderStruct()), HeaderBytes());
    tagZCFFRAMEID id{2, 17, 40, 1, 0};
    EXPECT_EQ(AsBytes(id), ByteWriter(20).I32(0, 2).I32(4, 17).I32(8, 40).I32(12, 1).I32(16, 0).b);
    tagZCFLAYERINFO li{1, 1234, 0, 4096};
    EXPECT_EQ(AsBytes(li), ByteWriter(16).I32(0, 1).I32(4, 1234).I32(8, 0).I32(12, 4096).b);
    tagZCFSELECTINFO si{};
    // Setting one element inside each array pins down where the array begins. With four-byte
    // elements, nState[1] at byte 20 puts nState at 16, rcA[2] at 36 puts rcA at 28, and rcB[3] at
    // 56 puts rcB at 44, directly before bImage at 60.
    si.nLeft = -3, si.nTop = -5, si.nWidth = 20, si.nHeight = 10, si.nState[1] = 9, si.rcA[2] = 17, si.rcB[3] = 5;
    si.bImage = 1, si.nTransparency = 50, si.bImageCompressed = 1, si.dwImageStored = 600, si.dwMaskStored = 200;
    EXPECT_EQ(AsBytes(si), ByteWriter(84)
                               .I32(0, -3).I32(4, -5).I32(8, 20).I32(12, 10).I32(20, 9).I32(36, 17).I32(56, 5)
                               .I32(60, 1).I32(64, 50).I32(68, 1).I32(72, 600).I32(80, 200).b);
    // The name is zeroed here because the comparison covers all 68 bytes, including those behind
    // the short text.
    tagZCFCUE cue{12, {}};
    std::strcpy(cue.szName, "Cut");
    EXPECT_EQ(AsBytes(cue), ByteWriter(68).I32(0, 12).Text(4, "Cut").b);
}

TEST_F(ZCFileTest, StreamsOnDiskEqualTheHandLaidBytes) {
    if (!kntest::HaveTool("gsf"))
        GTEST_SKIP() << "gsf is not installed";
    const std::string file = Path("a.zfb");
    // 8640 equal bytes compress well and fit into a single chunk, and the checks of TS2 at the end
    // of this test rely on both.
    const Bytes layer(720 * 4 * 3, 9);
    MakeWorkFile(file, layer);
    {
        // A second session updates the committed file, so the streams checked below come from two
        // saves: S1, S2 and the frame from MakeWorkFile, and S4, S5 and S6 from here.
        CZCFile f;
        ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 0), 1);
        std::vector<tagZCFFRAMEID> ids{{2, 0, 0, 1, 0}, {3, 1, 25, 0, 1}, {4, -999, 0, 0, 0}};
        ASSERT_EQ(f.fnSaveFrameIDList(ids.data(), 3), 1);
        tagZCFCUE cues[2] = {{5, "In"}, {60, "Out"}};
        ASSERT_EQ(f.fnSaveCueData(cues, sizeof cues), 1);
        // The zeroed buffers matter because S6 is compared in full: the bytes behind the short
        // texts must be zeros. The expected stream has the second text at byte 260 and is 1284
        // bytes long.
        auto* d1 = static_cast<unsigned char*>(std::calloc(ZCF_DESC1_SIZE, 1));
        auto* d2 = static_cast<unsigned char*>(std::calloc(ZCF_DESC2_SIZE, 1));
        std::strcpy(reinterpret_cast<char*>(d1), "Title");
        std::strcpy(reinterpret_cast<char*>(d2), "Notes");
        ASSERT_EQ(f.fnSaveDescription(d1, ZCF_DESC1_SIZE, d2, ZCF_DESC2_SIZE), 1);
        ASSERT_EQ(f.fnCloseZCFile(1), 1);
    }
    // The comparison is with the exact set, so a twin left behind by either commit, such as NS1,
    // would fail it as surely as an absent stream.
    EXPECT_EQ(GsfNames(file), (std::set<std::string>{"S1", "S2", "S4", "S5", "S6", "PL0000000002",
                                                      "PL0000000002/TS1", "PL0000000002/TS2"}));
    // The last id is 2 because MakeWorkFile stored the id of the frame it added.
    Bytes s1 = HeaderBytes(102, 2);
    EXPECT_EQ(GsfCat(file, "S1"), s1);
    EXPECT_EQ(GsfCat(file, "S2"), BVBytes("/videos/base.avi"));
    ByteWriter s4(60);
    // Entries are 20 bytes each, so entry k, counted from 0, starts at 20 * k. The 25 of the
    // second entry is its third field, at 20 + 8 = 28, and the -999 of the third is its second
    // field, at 40 + 4 = 44.
    s4.I32(0, 2).I32(12, 1).I32(20, 3).I32(24, 1).I32(28, 25).I32(36, 1).I32(40, 4).I32(44, -999);
    EXPECT_EQ(GsfCat(file, "S4"), s4.b);
    // Each cue takes 68 bytes, a position and a name, so the second position is at 68 and its name
    // at 72.
    EXPECT_EQ(GsfCat(file, "S5"), ByteWriter(136).I32(0, 5).Text(4, "In").I32(68, 60).Text(72, "Out").b);
    EXPECT_EQ(GsfCat(file, "S6"), ByteWriter(1284).Text(0, "Title").Text(260, "Notes").b);

    // TS1 says how TS2 is stored; TS2's chunks (count, zlib stream) inflate to the layer.
    const Bytes ts1 = GsfCat(file, "PL0000000002/TS1"), ts2 = GsfCat(file, "PL0000000002/TS2");
    ASSERT_EQ(ts1.size(), 16u);
    int32_t compressed = 0;
    uint32_t stored = 0;
    std::memcpy(&compressed, &ts1[0], 4);
    std::memcpy(&stored, &ts1[4], 4);
    EXPECT_EQ(compressed, 1);
    EXPECT_EQ(stored, ts2.size());
    ASSERT_GE(ts2.size(), 4u);
    int32_t n = 0;
    std::memcpy(&n, ts2.data(), 4);
    // This equality holds only if the stream is one chunk with nothing behind it: four bytes of
    // count and then n bytes of zlib data.
    ASSERT_EQ(static_cast<size_t>(n) + 4, ts2.size());
    // The 16 spare bytes let a slightly overlong result inflate and then fail the comparison
    // below, instead of ending in a buffer error.
    Bytes inflated(layer.size() + 16);
    uLongf outLen = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &outLen, ts2.data() + 4, static_cast<uLong>(n)), Z_OK);
    inflated.resize(outLen);
    EXPECT_EQ(inflated, layer);
}

// The reverse of the test before it: here gsf builds the file from bytes laid out by hand and the
// library reads it. An error that writing and reading share would cancel out in a round trip, but
// not here.
TEST_F(ZCFileTest, FilesMadeByLibgsfFromHandLaidStreamsRead) {
    if (!kntest::HaveTool("gsf"))
        GTEST_SKIP() << "gsf is not installed";
    const std::string src = kntest::ScratchFolder("gsfsrc");
    // Version 101 and last id 7 differ from the defaults of HeaderStruct, so these values can only
    // have come from the file.
    WriteFile(src + "/S1", HeaderBytes(101, 7));
    WriteFile(src + "/S2", BVBytes("/videos/other.avi"));
    ByteWriter s4(60);
    s4.I32(0, 5).I32(20, 6).I32(40, 7).I32(44, 33);
    WriteFile(src + "/S4", s4.b);
    fs::create_directory(src + "/PL0000000007");
    const Bytes layer(3000, 0x42);
    Bytes packed(compressBound(layer.size()));
    uLongf packedLen = packed.size();
    ASSERT_EQ(compress(packed.data(), &packedLen, layer.data(), layer.size()), Z_OK);
    ByteWriter ts2(4 + packedLen);
    ts2.I32(0, static_cast<int32_t>(packedLen));
    std::memcpy(&ts2.b[4], packed.data(), packedLen);
    WriteFile(src + "/PL0000000007/TS2", ts2.b);
    // The stored size counts the whole TS2 stream, the four count bytes included, and not just the
    // zlib data.
    WriteFile(src + "/PL0000000007/TS1", ByteWriter(16).I32(0, 1).I32(4, static_cast<int32_t>(ts2.b.size())).b);
    const std::string file = Path("gsf.zfb");
    const std::string cwd = fs::current_path();
    // The element names are given relative to the source folder so that the streams land at the
    // root of the file under exactly these names. The working directory belongs to the whole
    // process, hence the way back afterwards.
    fs::current_path(src);
    ASSERT_EQ(kntest::RunTool({"gsf", "createole", file, "S1", "S2", "S4", "PL0000000007"}), 0);
    fs::current_path(cwd);

    CZCFile f;
    ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 1), 1);
    EXPECT_EQ(AsBytes(f.Header()), HeaderBytes(101, 7));
    tagZCFBVINFO bv{};
    ASSERT_EQ(f.fnLoadBVInfo(&bv, sizeof bv), 1);
    EXPECT_STREQ(bv.szPath, "/videos/other.avi");
    tagZCFFRAMEID third{};
    // The last argument counts entries from 1, so entry 3 begins at (3 - 1) * 20 = 40.
    ASSERT_EQ(f.fnLoadFrameIDList(&third, 1, 3), 1); // entry 3 is read from byte 40
    EXPECT_EQ(third.dwFrameID, 7u);
    EXPECT_EQ(third.nBaseFrame, 33);
    ASSERT_EQ(f.fnLockFrame(7, nullptr, 1), 1);
    tagZCFLAYERINFO li{};
    ASSERT_EQ(f.fnLoadLayerInfo(&li, sizeof li, nullptr), 1);
    Bytes out(layer.size());
    ASSERT_EQ(f.fnLoadLayerImage(out.data(), static_cast<unsigned>(out.size()), li.dwImageStored, li.bImageCompressed, nullptr), 1);
    EXPECT_EQ(out, layer);
    f.fnUnlockFrame(0, nullptr);
    EXPECT_EQ(f.fnCloseZCFile(0), 1);
}

TEST_F(ZCFileTest, OldAndShortHeaders) {
    if (!kntest::HaveTool("gsf"))
        GTEST_SKIP() << "gsf is not installed";
    struct Case {
        const char* name;
        Bytes s1;
        bool opens;
    };
    // A header that ends after its first 88 bytes and says so itself. The size 176 is stored as B0
    // 00 00 00, so replacing the first byte alone turns it into 88.
    Bytes old = HeaderBytes(101, 4);
    old.resize(88);
    old[0] = 88;
    // Here only the stream is cut; the size field still claims 176, so the record promises more
    // bytes than there are.
    Bytes hundred = HeaderBytes();
    hundred.resize(100);
    const Case cases[] = {{"88-byte header", old, true},
                          {"100-byte stream read as 176", hundred, false},
                          {"version 100", HeaderBytes(100), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop variable is a reference into the array, so the pointer difference is the index
        // of the case and each one gets a folder of its own: hdr0, hdr1, hdr2.
        const std::string src = kntest::ScratchFolder(std::string("hdr") + std::to_string(&c - cases));
        WriteFile(src + "/S1", c.s1);
        WriteFile(src + "/S2", BVBytes("x"));
        const std::string file = src + "/w.zfb";
        const std::string cwd = fs::current_path();
        fs::current_path(src);
        ASSERT_EQ(kntest::RunTool({"gsf", "createole", file, "S1", "S2"}), 0);
        fs::current_path(cwd);
        CZCFile f;
        c32ResetDLLErrInfo();
        ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 1), c.opens ? 1 : 0);
        if (!c.opens) {
            EXPECT_EQ(LastCode(), 30000);
            continue;
        }
        tagZCFHEADER h{};
        // The junk fill shows that fnLoadHeader itself clears the fields an old header does not
        // have: bytes 88 to 175 must come back as zeros, not as 0xAB.
        std::memset(&h, 0xAB, sizeof h);
        ASSERT_EQ(f.fnLoadHeader(&h, sizeof h), 1);
        EXPECT_EQ(h.nSize, 88);
        EXPECT_EQ(h.nLastFrameID, 4);
        const Bytes b = AsBytes(h);
        for (size_t i = 88; i < b.size(); ++i)
            ASSERT_EQ(b[i], 0) << i;
        f.fnCloseZCFile(0);
    }
}

TEST_F(ZCFileTest, CreatingOverAnExistingFileReplacesItOnlyOnCommit) {
    const std::string file = MakeWorkFile(Path("a.zfb"), Bytes(30, 1));
    const Bytes before = ReadFile(file);
    // The round without commit has to come first. It leaves the old file in place, so the bytes
    // saved before the loop are still the right reference in the second round.
    for (int commit = 0; commit <= 1; ++commit) {
        SCOPED_TRACE(commit);
        CZCFile f;
        ASSERT_EQ(f.fnCreateZCFile(file.c_str()), 1);
        EXPECT_TRUE(fs::exists(Path("~fbfile.tmp")));
        // Last id 99 marks the new file; the old one carries 2.
        tagZCFHEADER h = HeaderStruct(102, 99);
        ASSERT_EQ(f.fnSaveHeader(&h, sizeof h), 1);
        tagZCFBVINFO bv{284, ZCF_BASE_NONE, 0, 0, 720, 576, ""};
        ASSERT_EQ(f.fnSaveBVInfo(&bv, sizeof bv), 1);
        EXPECT_EQ(ReadFile(file), before); // untouched while the new one is built
        ASSERT_EQ(f.fnCloseZCFile(commit), 1);
        EXPECT_FALSE(fs::exists(Path("~fbfile.tmp")));
        if (!commit) {
            EXPECT_EQ(ReadFile(file), before);
        } else {
            CZCFile g;
            ASSERT_EQ(g.fnOpenZCFile(file.c_str(), 1), 1);
            EXPECT_EQ(g.Header().nLastFrameID, 99);
        }
    }
    // A new file closed without commit is gone.
    CZCFile n;
    ASSERT_EQ(n.fnCreateZCFile(Path("new.zfb").c_str()), 1);
    ASSERT_EQ(n.fnCloseZCFile(0), 1);
    EXPECT_FALSE(fs::exists(Path("new.zfb")));
}

// Saving puts the new header beside the old one, and only the commit makes it the header that is
// read. The round without commit runs first, so that both rounds start from 100 frames.
TEST_F(ZCFileTest, UpdatesReachTheFileOnlyWithCommit) {
    const std::string file = MakeWorkFile(Path("a.zfb"));
    tagZCFHEADER changed = HeaderStruct(102, 2);
    changed.nFrames = 555;
    for (int commit = 0; commit <= 1; ++commit) {
        SCOPED_TRACE(commit);
        CZCFile f;
        ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 0), 1);
        ASSERT_EQ(f.fnSaveHeader(&changed, sizeof changed), 1);
        tagZCFHEADER loaded{};
        ASSERT_EQ(f.fnLoadHeader(&loaded, sizeof loaded), 1);
        EXPECT_EQ(loaded.nFrames, 100); // the primary is read, not the twin
        EXPECT_EQ(f.fnDeletePreviewImage(), 1); // no S3: nothing to mark
        ASSERT_EQ(f.fnCloseZCFile(commit), 1);
        CZCFile g;
        ASSERT_EQ(g.fnOpenZCFile(file.c_str(), 1), 1);
        EXPECT_EQ(g.Header().nFrames, commit ? 555 : 100);
        g.fnCloseZCFile(0);
        if (kntest::HaveTool("gsf")) {
            const std::set<std::string> names = GsfNames(file);
            // The twin must be gone after either kind of close: put in place of S1 by the commit,
            // or dropped without it.
            EXPECT_EQ(names.count("NS1"), 0u);
            EXPECT_EQ(names.count("S1"), 1u);
            EXPECT_EQ(names.count("S3"), 0u);
        }
    }
}

TEST_F(ZCFileTest, FramesAddLockDiscardAndDelete) {
    const std::string file = Path("f.zfb");
    {
        CZCFile f;
        ASSERT_EQ(f.fnCreateZCFile(file.c_str()), 1);
        unsigned long id = 0;
        ASSERT_EQ(f.fnAddFrame(&id), 1);
        EXPECT_EQ(id, 2u);
        EXPECT_EQ(f.FrameName(2), "PL0000000002");
        ASSERT_EQ(f.fnAddFrame(&id), 1);
        EXPECT_EQ(id, 3u);
        // The last id is 3, the second of the two frames added above. The next session continues
        // from it and hands out 4.
        tagZCFHEADER h = HeaderStruct(102, 3);
        tagZCFBVINFO bv{284, ZCF_BASE_NONE, 0, 0, 720, 576, ""};
        ASSERT_EQ(f.fnSaveHeader(&h, sizeof h), 1);
        ASSERT_EQ(f.fnSaveBVInfo(&bv, sizeof bv), 1);
        ASSERT_EQ(f.fnCloseZCFile(1), 1);
    }
    // An empty result means that the frame could not be locked or that it has no readable layer.
    // The tests below use it to check for a deleted layer.
    auto layerOf = [&](CZCFile& f, unsigned long id) {
        Bytes b(8, 0);
        tagZCFLAYERINFO li{};
        if (!f.fnLockFrame(id, nullptr, 1))
            return Bytes{};
        const bool ok = f.fnLoadLayerInfo(&li, sizeof li, nullptr) &&
                        f.fnLoadLayerImage(b.data(), 8, li.dwImageStored, li.bImageCompressed, nullptr);
        f.fnUnlockFrame(0, nullptr);
        return ok ? b : Bytes{};
    };
    // An ASSERT that fails in here returns from the lambda only; the test is marked as failed but
    // goes on after the call.
    auto saveLayer = [&](CZCFile& f, unsigned long id, unsigned char v) {
        ASSERT_EQ(f.fnLockFrame(id, nullptr, 0), 1);
        Bytes b(8, v);
        unsigned stored = 0;
        int compressed = 0;
        ASSERT_EQ(f.fnSaveLayerImage(b.data(), 8, &stored, &compressed, nullptr), 1);
        tagZCFLAYERINFO li{compressed, stored, 0, 0};
        ASSERT_EQ(f.fnSaveLayerInfo(&li, sizeof li, nullptr), 1);
        ASSERT_EQ(f.fnUnlockFrame(0, nullptr), 1);
    };
    {
        // Lock A, B, A: one entry for A, its newest content wins.
        CZCFile f;
        ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 0), 1);
        saveLayer(f, 2, 1);
        saveLayer(f, 3, 5);
        saveLayer(f, 2, 9);
        unsigned long added = 0;
        ASSERT_EQ(f.fnAddFrame(&added), 1);
        EXPECT_EQ(added, 4u);
        tagZCFHEADER h = HeaderStruct(102, 4); // the paint program keeps the last id in the header
        ASSERT_EQ(f.fnSaveHeader(&h, sizeof h), 1);
        ASSERT_EQ(f.fnCloseZCFile(1), 1);
        CZCFile g;
        ASSERT_EQ(g.fnOpenZCFile(file.c_str(), 1), 1);
        EXPECT_EQ(layerOf(g, 2), Bytes(8, 9));
        EXPECT_EQ(layerOf(g, 3), Bytes(8, 5));
        EXPECT_EQ(g.fnLockFrame(4, nullptr, 1), 1); // added in a committed close: kept
        g.fnUnlockFrame(0, nullptr);
    }
    {
        // A frame added and discarded is gone; changes to others are dropped.
        CZCFile f;
        // The last commit stored last id 4, so the frame added here becomes 5, the storage that
        // must not exist afterwards.
        ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 0), 1);
        unsigned long added = 0;
        ASSERT_EQ(f.fnAddFrame(&added), 1);
        EXPECT_EQ(added, 5u);
        saveLayer(f, 3, 77);
        ASSERT_EQ(f.fnCloseZCFile(0), 1);
        CZCFile g;
        ASSERT_EQ(g.fnOpenZCFile(file.c_str(), 1), 1);
        EXPECT_EQ(g.fnLockFrame(added, nullptr, 1), 0);
        EXPECT_EQ(layerOf(g, 3), Bytes(8, 5));
    }
    if (kntest::HaveTool("gsf")) {
        // A twin has an N before the name of its stream, as NS1 for S1, so one left inside a
        // frame's storage would show up as a path containing "/N".
        const std::set<std::string> names = GsfNames(file);
        for (const std::string& n : names)
            EXPECT_EQ(n.find("/N"), std::string::npos) << n;
        EXPECT_EQ(names.count("PL0000000005"), 0u);
    }
    {
        // Deleting marked streams removes them at commit; a missing one is fine.
        CZCFile f;
        ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 0), 1);
        ASSERT_EQ(f.fnLockFrame(3, nullptr, 0), 1);
        EXPECT_EQ(f.fnDeleteLayer(nullptr), 1);
        // Frame 3 never got a selection; deleting one that is not there still has to succeed.
        EXPECT_EQ(f.fnDeleteSelect(nullptr), 1);
        ASSERT_EQ(f.fnUnlockFrame(0, nullptr), 1);
        ASSERT_EQ(f.fnDeleteFrame(4), 1);
        ASSERT_EQ(f.fnCloseZCFile(1), 1);
        CZCFile g;
        ASSERT_EQ(g.fnOpenZCFile(file.c_str(), 1), 1);
        EXPECT_EQ(layerOf(g, 3), Bytes{});
        EXPECT_EQ(layerOf(g, 2), Bytes(8, 9));
        EXPECT_EQ(g.fnLockFrame(4, nullptr, 1), 0);
    }
}

TEST_F(ZCFileTest, OpenRefusals) {
    const std::string file = MakeWorkFile(Path("a.zfb"));
    struct Case {
        std::string path;
        unsigned mode;
        // A code of 0 means that the call recorded no error after the reset. Mode 2 is the odd
        // case: it returns 1 without an error, yet leaves nothing open.
        int result, code;
    };
    // Write permission is taken away only after MakeWorkFile has committed the file. The copy can
    // then be opened for reading, but opening it for update gives 4022.
    const std::string readOnly = MakeWorkFile(Path("ro.zfb"));
    ::chmod(readOnly.c_str(), 0444);
    const bool root = ::geteuid() == 0; // root writes anything: the permission test means nothing then
    const std::vector<Case> cases = {
        {dir, 1, 0, 4015},
        {Path("missing.zfb"), 1, 0, 4027},
        {file, 2, 1, 0},
        {readOnly, 0, root ? 1 : 0, root ? 0 : 4022},
        {readOnly, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " mode " + std::to_string(c.mode));
        CZCFile f;
        c32ResetDLLErrInfo();
        EXPECT_EQ(f.fnOpenZCFile(c.path.c_str(), c.mode), c.result);
        EXPECT_EQ(LastCode(), c.code);
        if (c.mode == 2) {
            tagZCFHEADER h{};
            EXPECT_EQ(f.fnLoadHeader(&h, sizeof h), 0); // nothing was opened
        }
        f.fnCloseZCFile(0);
    }
}

TEST_F(ZCFileTest, SecondProcessCannotOpenForUpdate) {
    const std::string file = MakeWorkFile(Path("a.zfb"));
    CZCFile f;
    ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 0), 1);
    // The fork has to happen while f is open for update, because the child's attempt is meant to
    // meet that open file.
    const pid_t pid = fork();
    if (pid == 0) {
        CZCFile other;
        // _exit skips destructors and gtest's reporting, so the child neither closes its inherited
        // copy of f nor runs the rest of the tests. Exit code 0 means that the open was refused,
        // as expected.
        _exit(other.fnOpenZCFile(file.c_str(), 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    f.fnCloseZCFile(0);
}

// Kills a child process at its n-th write to a compound file during a
// committed save (an update, or a new file made over the old one); true
// when the child got to the end without reaching it.
bool SaveInChildKilledAtWrite(const std::string& file, int n, bool createOver) {
    // The save runs in a child so that the kill takes only that process, and the hook is set only
    // there: the parent's own reads and writes are not counted.
    const pid_t pid = fork();
    if (pid == 0) {
        int writes = 0;
        kn::cfb::SetWriteFaultHook([&](const std::string&, uint64_t, size_t) {
            // SIGKILL cannot be caught, so no destructor or cleanup runs and the file stays as the
            // earlier writes left it. The hook is called before the write goes through, and
            // returning false lets the write proceed.
            if (++writes == n)
                ::raise(SIGKILL);
            return false;
        });
        if (createOver) {
            CZCFile f;
            tagZCFHEADER h = HeaderStruct(102, 1);
            h.nFrames = 777;
            tagZCFBVINFO bv{284, ZCF_BASE_NONE, 0, 0, 720, 576, ""};
            unsigned long id = 0;
            Bytes layer(5000, 0x66);
            unsigned stored = 0;
            int compressed = 0;
            if (!f.fnCreateZCFile(file.c_str()) || !f.fnAddFrame(&id) || !f.fnSaveHeader(&h, sizeof h) ||
                !f.fnSaveBVInfo(&bv, sizeof bv) || !f.fnLockFrame(id, nullptr, 0) ||
                !f.fnSaveLayerImage(layer.data(), 5000, &stored, &compressed, nullptr))
                _exit(4);
            tagZCFLAYERINFO li{compressed, stored, 0, 0};
            if (!f.fnSaveLayerInfo(&li, sizeof li, nullptr) || !f.fnUnlockFrame(0, nullptr) || !f.fnCloseZCFile(1))
                _exit(5);
            _exit(0);
        }
        CZCFile f;
        if (!f.fnOpenZCFile(file.c_str(), 0))
            _exit(3);
        tagZCFHEADER h = HeaderStruct(102, 2);
        // 777 frames and layer bytes of 0x66 mark the new state, against 100 and 0x11 in the old
        // one. The caller tells from these which version it finds.
        h.nFrames = 777;
        Bytes layer(5000, 0x66);
        unsigned stored = 0;
        int compressed = 0;
        tagZCFLAYERINFO li{};
        if (!f.fnSaveHeader(&h, sizeof h) || !f.fnLockFrame(2, nullptr, 0) ||
            !f.fnSaveLayerImage(layer.data(), 5000, &stored, &compressed, nullptr))
            _exit(4);
        li = {compressed, stored, 0, 0};
        if (!f.fnSaveLayerInfo(&li, sizeof li, nullptr) || !f.fnUnlockFrame(0, nullptr) || !f.fnCloseZCFile(1))
            _exit(5);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit means that the save made fewer than n writes. A nonzero code is reported as a
    // failure, but true is still returned, which ends the caller's loop.
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return true;
    }
    // Death by any other signal, such as a crash in the library, is a failure and does not pass
    // for the planned kill.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    return false;
}

// One child per write of the save, killed at that write: about 2 s in all.
TEST_F(ZCFileTest, AKilledSaveLeavesTheOldOrTheNewFile) {
    for (bool createOver : {false, true}) {
    SCOPED_TRACE(createOver ? "new file over the old one" : "update");
    const Bytes oldLayer(5000, 0x11);
    const std::string file = Path("crash.zfb");
    bool finished = false;
    int kills = 0;
    // Each round kills one write later than the one before, until a child gets through. The limit
    // of 200 only keeps the loop from running on if that never happens.
    for (int n = 1; n < 200 && !finished; ++n) {
        // Each round needs the old file again, since the round before may already have left the
        // new one in place.
        MakeWorkFile(file, oldLayer);
        finished = SaveInChildKilledAtWrite(file, n, createOver);
        kills += finished ? 0 : 1;
        CZCFile f;
        ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 1), 1) << "killed at write " << n;
        // The frame count decides which version the layer must belong to. A new header with an old
        // layer, or the reverse, is a mixture of the two saves and fails.
        const int frames = f.Header().nFrames;
        f.fnCloseZCFile(0);
        const Bytes layer = ReadLayer(file, 5000);
        if (frames == 100) {
            EXPECT_EQ(layer, oldLayer) << n;
        } else {
            EXPECT_EQ(frames, 777) << n;
            EXPECT_EQ(layer, Bytes(5000, 0x66)) << n;
        }
        if (finished) {
            EXPECT_EQ(frames, 777);
        }
    }
    // The loop ended because a save completed, not because it hit the limit, so each write of that
    // save has had its kill.
    EXPECT_TRUE(finished);
    // Without a single kill the hook was never reached, and the checks above would have shown
    // nothing.
    EXPECT_GT(kills, 0);
    }
}

TEST_F(ZCFileTest, StaleTwinIsDestroyedNeverInstalled) {
    if (!kntest::HaveTool("gsf"))
        GTEST_SKIP() << "gsf is not installed";
    const std::string src = kntest::ScratchFolder("stale");
    WriteFile(src + "/S1", HeaderBytes(102, 1));
    tagZCFHEADER bogus = HeaderStruct(102, 1);
    // 4444 frames would show up at once if the commit put the leftover NS1 in place of S1.
    bogus.nFrames = 4444;
    WriteFile(src + "/NS1", AsBytes(bogus));
    WriteFile(src + "/S2", BVBytes("v"));
    const std::string file = Path("stale.zfb");
    const std::string cwd = fs::current_path();
    fs::current_path(src);
    ASSERT_EQ(kntest::RunTool({"gsf", "createole", file, "S1", "NS1", "S2"}), 0);
    fs::current_path(cwd);
    {
        CZCFile f;
        ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 0), 1);
        tagZCFCUE cue{1, "x"};
        // Only the cues are saved, so this session never writes a header twin itself. The NS1 in
        // the file is purely a leftover, and the commit must remove it without using it.
        ASSERT_EQ(f.fnSaveCueData(&cue, sizeof cue), 1);
        ASSERT_EQ(f.fnCloseZCFile(1), 1);
    }
    CZCFile g;
    ASSERT_EQ(g.fnOpenZCFile(file.c_str(), 1), 1);
    EXPECT_EQ(g.Header().nFrames, 100);
    g.fnCloseZCFile(0);
    EXPECT_EQ(GsfNames(file), (std::set<std::string>{"S1", "S2", "S5"}));
}

// ---- block compression ------------------------------------------------------

class Compressor : public CZCFile {
public:
    using CZCFile::fnDoCompress;
    using CZCFile::fnDoDecompress;
};

// Steps from count to count: a count of 100 at offset 0 puts the next one at 104. It does not
// check the counts, so it is meant for well-formed blocks only.
std::vector<unsigned> ChunkCounts(const unsigned char* p, unsigned stored) {
    std::vector<unsigned> counts;
    for (unsigned at = 0; at + 4 <= stored;) {
        int32_t n = 0;
        std::memcpy(&n, p + at, 4);
        counts.push_back(static_cast<unsigned>(n));
        at += 4 + static_cast<unsigned>(n);
    }
    return counts;
}

Bytes Random(size_t n, unsigned seed) {
    // The standard fixes the sequence of mt19937 for a given seed, so the noise is the same on
    // every run and a failure can be repeated.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& c : b)
        c = static_cast<unsigned char>(rng());
    return b;
}

TEST(ZCFileCompressionTest, ChunksCoverTheInputAndExpandBack) {
    struct Case {
        unsigned size;
        bool random;
        size_t chunks; // 0: stored raw
    };
    // The sizes lie around the chunk length: 65280 is one full chunk, 65281 needs a second for a
    // single byte, and 3 * 65280 + 1 needs a fourth. One lone byte stays raw because its count and
    // zlib stream are longer than it is, and random bytes stay raw because they do not shrink.
    const Case cases[] = {{0, false, 0},          {1, false, 0},     {65280, false, 1}, {65281, false, 2},
                          {3 * 65280 + 1, false, 4}, {65280, true, 0}, {65281, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.random ? " random" : " compressible"));
        Bytes in = c.random ? Random(c.size, c.size) : Bytes(c.size, 0);
        // Runs of 300 equal bytes compress well, yet the value changes from run to run, so chunks
        // expanded in the wrong order would show.
        for (size_t i = 0; !c.random && i < in.size(); ++i)
            in[i] = static_cast<unsigned char>((i / 300) & 0x7F);
        Compressor z;
        // A junk start value, so that the raw cases too must set the size, to 0 for empty input.
        unsigned stored = 12345;
        const int packed = z.fnDoCompress(in.data(), c.size, &stored);
        if (!c.chunks) {
            EXPECT_EQ(packed, 0);
            EXPECT_EQ(stored, c.size);
            // Leaving here also keeps size 0 away from the c.size - 1 further down, which would
            // wrap around.
            continue;
        }
        ASSERT_EQ(packed, 1);
        const Bytes out(z.WorkBuffer(), z.WorkBuffer() + stored);
        const std::vector<unsigned> counts = ChunkCounts(out.data(), stored);
        ASSERT_EQ(counts.size(), c.chunks);
        // Every chunk but the last expands to exactly 65280 bytes.
        for (size_t k = 0; k < counts.size(); ++k) {
            // Larger than a chunk, so one that expands to more than 65280 bytes is seen by its
            // length.
            Bytes one(70000);
            uLongf len = one.size();
            size_t at = 0;
            for (size_t j = 0; j < k; ++j)
                at += 4 + counts[j];
            ASSERT_EQ(uncompress(one.data(), &len, out.data() + at + 4, counts[k]), Z_OK);
            // For the size 3 * 65280 + 1 = 195841, the last chunk has k = 3 and must expand to
            // 195841 - 195840 = 1 byte.
            EXPECT_EQ(len, k + 1 < counts.size() ? 65280u : c.size - 65280u * k);
        }
        Bytes back(c.size, 0xEE);
        Bytes copy = out;
        ASSERT_EQ(z.fnDoDecompress(copy.data(), stored, back.data(), c.size), 1);
        EXPECT_EQ(back, in);
        // A target one byte short fails.
        Bytes shortTarget(c.size - 1);
        EXPECT_EQ(z.fnDoDecompress(copy.data(), stored, shortTarget.data(), c.size - 1), 0);
    }
}

TEST(ZCFileCompressionTest, RunningTotalReachingTheInputAtChunkTwoStoresRaw) {
    // Chunk 1 just shrinks, chunk 2 is random (grows), chunk 3 would shrink a lot.
    const Bytes noise = Random(65280, 5);
    unsigned keep = 65280;
    uLong c1 = 0;
    // Looks for a first chunk that shrinks as little as possible. Each step replaces four more
    // noise bytes at the end with zeros, until the zlib stream and its count together come in
    // below 65280.
    for (; keep > 60000; keep -= 4) {
        Bytes chunk(noise.begin(), noise.begin() + keep);
        chunk.resize(65280, 0);
        Bytes out(compressBound(65280));
        uLongf len = out.size();
        compress(out.data(), &len, chunk.data(), 65280);
        c1 = len + 4;
        if (c1 < 65280)
            break;
    }
    Bytes in(noise.begin(), noise.begin() + keep);
    in.resize(65280, 0);
    const Bytes second = Random(65280, 6);
    in.insert(in.end(), second.begin(), second.end());
    // Three chunks of zeros bring the input to five chunks, 326400 bytes. The total over all five
    // would be far below that, so storing raw can only come from the check after chunk 2, where
    // the total has reached 2 * 65280 = 130560.
    in.resize(in.size() + 3 * 65280, 0);
    Bytes out(compressBound(65280));
    uLongf c2 = out.size();
    compress(out.data(), &c2, second.data(), 65280);
    ASSERT_LT(c1, 65280u);
    ASSERT_GE(c1 + c2 + 4, 2u * 65280u); // the premise: the total reaches the input at chunk 2
    Compressor z;
    unsigned stored = 0;
    EXPECT_EQ(z.fnDoCompress(in.data(), static_cast<unsigned>(in.size()), &stored), 0);
    EXPECT_EQ(stored, in.size());
}

TEST(ZCFileCompressionTest, LyingCountsAndSizesFailCleanly) {
    // 100000 bytes make two chunks, 65280 and 34720, so there is a second count for the last case
    // to cut.
    Bytes in(100000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<unsigned char>(i % 11);
    Compressor z;
    unsigned stored = 0;
    ASSERT_EQ(z.fnDoCompress(in.data(), static_cast<unsigned>(in.size()), &stored), 1);
    const Bytes good(z.WorkBuffer(), z.WorkBuffer() + stored);
    struct Case {
        const char* name;
        int32_t firstCount; // replaces the first chunk's count; -1 keeps it
        unsigned storedSize;
    };
    // 0x10000 is 65536, just above the chunk length of 65280. The last case keeps the whole first
    // chunk, its count and two of the four bytes of the second count.
    const Case cases[] = {
        {"count past the stored bytes", static_cast<int32_t>(stored), stored},
        {"count above a chunk", 0x10000, stored},
        {"negative count", -8, stored},
        {"stored size cut inside a chunk", -1, stored - 10},
        {"stored size cut inside a count", -1, static_cast<unsigned>(ChunkCounts(good.data(), stored)[0] + 4 + 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the stored bytes in their own block: any read past them shows under asan.
        std::vector<unsigned char> block(good.begin(), good.begin() + std::min<size_t>(c.storedSize, good.size()));
        // Only the first count is overwritten; the zlib data behind it stays intact, so the
        // refusal is due to the count alone.
        if (c.firstCount != -1)
            std::memcpy(block.data(), &c.firstCount, 4);
        Bytes out(in.size());
        c32ResetDLLErrInfo();
        EXPECT_EQ(z.fnDoDecompress(block.data(), static_cast<unsigned>(block.size()), out.data(),
                                   static_cast<unsigned>(out.size())),
                  0);
        EXPECT_EQ(LastCode(), 1001);
    }
}

// A picture's chunks are compressed side by side, but the block is the one
// a compression of chunk after chunk gives: each chunk zlib's one-call
// stream of its 65280 bytes, after its count.
TEST(ZCFileCompressionTest, ABlockOfManyChunksIsTheChunksCompressedInOrder) {
    // 1658897 bytes make 25 full chunks and a last one of 1658897 - 25 * 65280 = 26897.
    const unsigned size = 720 * 576 * 4 + 17; // a picture and a part chunk
    Bytes in(size);
    std::mt19937 rng(9);
    // The stretches of 50000 bytes do not line up with the chunks, so the chunks compress to
    // different lengths and a mistake in placing them shifts everything behind it.
    for (size_t i = 0; i < in.size(); ++i) // mostly smooth, with noisy stretches
        in[i] = (i / 50000) % 3 == 0 ? static_cast<unsigned char>(rng() & 0x0F) : static_cast<unsigned char>(i / 700);
    Bytes expected;
    for (unsigned from = 0; from < size; from += 65280) {
        const unsigned n = std::min(65280u, size - from);
        Bytes one(compressBound(n));
        uLongf len = one.size();
        // compress uses zlib's default level. The comparison below is byte for byte, so another
        // level in fnDoCompress would fail it even though the data would still expand.
        ASSERT_EQ(compress(one.data(), &len, in.data() + from, n), Z_OK);
        const int32_t count = static_cast<int32_t>(len);
        expected.insert(expected.end(), reinterpret_cast<const unsigned char*>(&count),
                        reinterpret_cast<const unsigned char*>(&count) + 4);
        expected.insert(expected.end(), one.begin(), one.begin() + len);
    }
    Compressor z;
    unsigned stored = 0;
    for (int round = 0; round < 3; ++round) { // kept workers give the same bytes again
        ASSERT_EQ(z.fnDoCompress(in.data(), size, &stored), 1);
        ASSERT_EQ(Bytes(z.WorkBuffer(), z.WorkBuffer() + stored), expected) << "round " << round;
    }
    Bytes back(size, 0xEE);
    Bytes copy = expected;
    ASSERT_EQ(z.fnDoDecompress(copy.data(), stored, back.data(), size), 1);
    EXPECT_EQ(back, in);
}

// Blocks written with chunks of another size (by another writer) expand as
// well, and a damaged chunk among many is reported as in a single chunk.
TEST(ZCFileCompressionTest, ChunksOfAnotherSizeExpandAndADamagedOneAmongManyFails) {
    const unsigned size = 300000;
    Bytes in(size);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<unsigned char>((i * 7) / 900);
    // Writes the same format as fnDoCompress, a count and a zlib stream for each chunk, but with a
    // chunk length of the caller's choice and without falling back to raw storage.
    auto layout = [&](unsigned piece) {
        Bytes block;
        for (unsigned from = 0; from < size; from += piece) {
            const unsigned n = std::min(piece, size - from);
            Bytes one(compressBound(n));
            uLongf len = one.size();
            compress(one.data(), &len, in.data() + from, n);
            const int32_t count = static_cast<int32_t>(len);
            block.insert(block.end(), reinterpret_cast<const unsigned char*>(&count),
                         reinterpret_cast<const unsigned char*>(&count) + 4);
            block.insert(block.end(), one.begin(), one.begin() + len);
        }
        return block;
    };
    Compressor z;
    // For 300000 bytes these give 300, 8, 5 and 5 chunks. Except for the last, the lengths differ
    // from 65280, so the reader cannot work out a chunk's place in the output from its index times
    // 65280.
    for (unsigned piece : {1000u, 40000u, 65000u, 65280u}) {
        SCOPED_TRACE(piece);
        Bytes block = layout(piece);
        Bytes back(size, 0xEE);
        ASSERT_EQ(z.fnDoDecompress(block.data(), static_cast<unsigned>(block.size()), back.data(), size), 1);
        EXPECT_EQ(back, in);
    }
    Bytes block = layout(65280);
    const std::vector<unsigned> counts = ChunkCounts(block.data(), static_cast<unsigned>(block.size()));
    ASSERT_EQ(counts.size(), 5u);
    // The offset of the third chunk's zlib data: two counts with their streams, then the third
    // count. Damage in the middle of it leaves all counts right, so only expanding the chunk can
    // reveal it.
    const size_t third = 4 + counts[0] + 4 + counts[1] + 4;
    block[third + counts[2] / 2] ^= 0x55;
    Bytes back(size);
    c32ResetDLLErrInfo();
    EXPECT_EQ(z.fnDoDecompress(block.data(), static_cast<unsigned>(block.size()), back.data(), size), 0);
    EXPECT_EQ(LastCode(), 1001);
}

TEST_F(ZCFileTest, StoredSizeBeyondTheStreamIsRefusedBeforeReading) {
    const std::string file = MakeWorkFile(Path("a.zfb"), Bytes(20000, 3));
    CZCFile f;
    ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 1), 1);
    ASSERT_EQ(f.fnLockFrame(2, nullptr, 1), 1);
    tagZCFLAYERINFO li{};
    ASSERT_EQ(f.fnLoadLayerInfo(&li, sizeof li, nullptr), 1);
    // The calls below pass the compressed flag as a fixed 1, so the layer must really have been
    // stored that way.
    ASSERT_EQ(li.bImageCompressed, 1);
    Bytes out(20000);
    // A claimed size of nearly 2 GiB for a layer of 20000 bytes. The call after it, with the real
    // size, shows that the refusal leaves the frame locked and its stream readable.
    EXPECT_EQ(f.fnLoadLayerImage(out.data(), 20000, 0x7FFFFFF0u, 1, nullptr), 0);
    EXPECT_EQ(f.fnLoadLayerImage(out.data(), 20000, li.dwImageStored, 1, nullptr), 1);
    EXPECT_EQ(out, Bytes(20000, 3));
    f.fnUnlockFrame(0, nullptr);
    f.fnCloseZCFile(0);
}

} // namespace
