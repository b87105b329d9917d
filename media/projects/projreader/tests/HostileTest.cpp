// Damaged and hostile project files of both layouts: cut at every chunk
// boundary and inside chunks, chunk sizes that lie, counts at their limits
// and repeated lists. Every reader must answer 0 or 1; a failure records
// 4020 (or 3200 for a reader that cannot run). Since every size is bounded
// by the file, none of these small files may run out of memory, so 1001
// would show a giant allocation. The sweeps run some thousand small files.

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <functional>

#include "media/projects/projreader/tests/ReaderTestSupport.h"
#include "media/projects/tests/DvpSamples.h"

namespace dvptest {
namespace {

struct ChunkAt {
    size_t header; // offset of the chunk's id
    size_t size;   // stored data size
    bool list;
};

// Every chunk of a well-formed RIFF tree.
void Chunks(const Bytes& file, size_t from, size_t end, std::vector<ChunkAt>& out) {
    while (from + 8 <= end) {
        const size_t size = file[from + 4] | (file[from + 5] << 8) | (file[from + 6] << 16) |
                            (static_cast<size_t>(file[from + 7]) << 24);
        if (size > end - from - 8)
            return;
        const bool list =
            std::memcmp(&file[from], "RIFF", 4) == 0 || std::memcmp(&file[from], "LIST", 4) == 0;
        out.push_back({from, size, list});
        // The scratch pad's list holds bytes, not chunks.
        if (list && std::memcmp(&file[from + 8], "sscr", 4) != 0)
            Chunks(file, from + 12, from + 8 + size, out);
        from += 8 + size + (size & 1);
    }
}

// Runs every reader over the file; the path queries too when asked (they
// read only the header lists).
void ReadEverything(const Bytes& bytes, unsigned flags = 0, bool queries = false) {
    const std::string path = WriteBytes(bytes);
    if (queries) {
        BYTE header[20];
        std::vector<BYTE> pinf(DVP_MAX_PINF);
        char subject[128], comment[512];
        DWORD size;
        zveCheckDVPVersion(path.c_str());
        zveGetDVPInfo(path.c_str(), &size, header, pinf.data(), subject, comment);
        delete[] zveGetDVPPrev(path.c_str());
    }
    DVPSECTIONS sections{};
    if (!zveBegin(path.c_str(), flags, &sections))
        return;
    int (*const readers[])() = {zveOpenDSPrj,   zveOpenCue,    zveOpenFormat, zveOpenEffect,
                                zveOpenOverlay, zveOpenPath,   zveOpenTitle,  zveOpenColor,
                                zveOpenScratch, zveOpenFilter, zveOpenFiles};
    for (auto reader : readers) {
        ClearError();
        const int result = reader();
        ASSERT_TRUE(result == 0 || result == 1);
        if (!result) {
            const int code = LastError().code;
            ASSERT_TRUE(code == 4020 || code == 3200) << "code " << code;
        }
    }
    zveEnd();
}

// The offset where the project list starts: the path queries read only
// what stands before it.
size_t QueriesEnd(const Bytes& file) {
    for (size_t at = 12; at + 12 <= file.size(); ++at)
        if (std::memcmp(&file[at], "veds", 4) == 0)
            return at;
    return file.size();
}

struct Sample {
    const char* name;
    Bytes bytes;
};

std::vector<Sample> Samples() {
    return {{"current", Serialize(FullProject40())}, {"older", Serialize(FullProject35())}};
}

TEST(HostileProjects, SamplesReadWhole) {
    for (const Sample& sample : Samples()) {
        SCOPED_TRACE(sample.name);
        OpenProject open(WriteBytes(sample.bytes));
        ASSERT_TRUE(open.begun());
        EXPECT_EQ(zveOpenDSPrj(), 1);
        EXPECT_EQ(zveOpenCue(), 1);
        EXPECT_EQ(zveOpenFormat(), 1);
        EXPECT_EQ(zveOpenEffect(), 1);
        EXPECT_EQ(zveOpenOverlay(), 1);
        EXPECT_EQ(zveOpenPath(), 1);
        EXPECT_EQ(zveOpenTitle(), 1);
        EXPECT_EQ(zveOpenColor(), 1);
        EXPECT_EQ(zveOpenScratch(), 1);
        EXPECT_EQ(zveOpenFilter(), 1);
        EXPECT_EQ(zveOpenFiles(), 1);
        EXPECT_EQ(open.s().files->header.VideoCount(), sample.name[0] == 'c' ? 1 : 3);
    }
}

TEST(HostileProjects, CutAtEveryChunkBoundaryAndInside) {
    for (const Sample& sample : Samples()) {
        SCOPED_TRACE(sample.name);
        std::vector<ChunkAt> chunks;
        Chunks(sample.bytes, 0, sample.bytes.size(), chunks);
        ASSERT_GT(chunks.size(), 50u);
        const size_t queries = QueriesEnd(sample.bytes);
        for (const ChunkAt& c : chunks)
            for (size_t cut : {c.header, c.header + 6, c.header + 8 + c.size / 2}) {
                SCOPED_TRACE(cut);
                cut = std::min(cut, sample.bytes.size());
                ReadEverything(Bytes(sample.bytes.begin(), sample.bytes.begin() + cut), 0, cut < queries);
            }
    }
}

TEST(HostileProjects, ChunkSizesThatLie) {
    for (const Sample& sample : Samples()) {
        SCOPED_TRACE(sample.name);
        std::vector<ChunkAt> chunks;
        Chunks(sample.bytes, 0, sample.bytes.size(), chunks);
        const size_t queries = QueriesEnd(sample.bytes);
        for (const ChunkAt& c : chunks)
            for (uint32_t size : {3u, static_cast<uint32_t>(c.size + 1), 0x7FFFFFFFu, 0xFFFFFFFFu}) {
                SCOPED_TRACE(testing::Message() << c.header << " size " << size);
                Bytes bytes = sample.bytes;
                for (int i = 0; i < 4; ++i)
                    bytes[c.header + 4 + i] = static_cast<uint8_t>(size >> (8 * i));
                ReadEverything(bytes, 0, c.header < queries);
            }
    }
}

TEST(HostileProjects, CountsAtTheirLimits) {
    // The fields at the start of the first chunk of every kind (where the
    // layouts keep their sizes and counts), and the track table and the item
    // fields that count, set to their largest and to negative values.
    for (const Sample& sample : Samples()) {
        SCOPED_TRACE(sample.name);
        std::vector<ChunkAt> chunks;
        Chunks(sample.bytes, 0, sample.bytes.size(), chunks);
        std::vector<std::string> seen;
        for (const ChunkAt& c : chunks) {
            const std::string id(reinterpret_cast<const char*>(&sample.bytes[c.header]), 4);
            if (c.list || std::find(seen.begin(), seen.end(), id) != seen.end())
                continue;
            seen.push_back(id);
            std::vector<size_t> fields;
            for (size_t at = 0; at < 24; at += 2)
                fields.push_back(at);
            if (id == "proj")
                for (size_t at = 268; at < 268 + 16 * 3; at += 4)
                    fields.push_back(at);
            if (id == "item")
                for (size_t at : {112, 116, 120, 128, 132})
                    fields.push_back(at);
            if (id == "data")
                for (size_t at : {52, 60, 88, 348})
                    fields.push_back(at);
            const size_t data = c.header + 8;
            for (size_t at : fields) {
                for (uint32_t value : {0xFFFFu, 0x7FFFFFFFu, 0x80000000u}) {
                    const size_t width = value > 0xFFFF ? 4 : 2;
                    if (at + width > c.size || (width == 4 && at % 4))
                        continue;
                    Bytes bytes = sample.bytes;
                    for (size_t i = 0; i < width; ++i)
                        bytes[data + at + i] = static_cast<uint8_t>(value >> (8 * i));
                    ReadEverything(bytes);
                    if (HasFatalFailure()) {
                        ADD_FAILURE() << id << " field " << at << " value " << value;
                        return;
                    }
                }
            }
        }
    }
}

TEST(HostileProjects, OddSizesWithoutPadAndRepeatedLists) {
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older);
        Node form = older ? FullProject35() : FullProject40();
        // Every odd chunk without its pad byte.
        std::function<void(Node&)> unpad = [&](Node& node) {
            node.pad = false;
            for (Node& child : node.children)
                unpad(child);
        };
        Node unpadded = form;
        unpad(unpadded);
        ReadEverything(Serialize(unpadded));
        // Each list once more, behind itself.
        for (size_t i = 0; i < form.children.size(); ++i) {
            Node repeated = form;
            repeated.children.insert(repeated.children.begin() + i + 1, form.children[i]);
            ReadEverything(Serialize(repeated));
            ReadEverything(Serialize(repeated), 1);
        }
    }
}

} // namespace
} // namespace dvptest

namespace dvptest {
namespace {

// Seeds for the project fuzz target, written only when a folder is named:
// KINOVIA_FUZZ_SEEDS=<folder> projreader_tests --gtest_filter='*FuzzSeeds*'
TEST(HostileProjects, FuzzSeeds) {
    const char* folder = std::getenv("KINOVIA_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "KINOVIA_FUZZ_SEEDS names no folder for the fuzz seeds";
    const std::string base = folder;
    WriteFile(base + "/current.dvp", Serialize(FullProject40()));
    WriteFile(base + "/older.dvp", Serialize(FullProject35()));
    WriteFile(base + "/basic.dvp", Serialize(Form(Basic40())));
    WriteFile(base + "/basic35.dvp", Serialize(Form(Basic35())));
}

} // namespace
} // namespace dvptest
