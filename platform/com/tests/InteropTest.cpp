// Interoperability with the independent compound-file implementation of
// libgsf: its gsf tool lists and extracts what we write, and we read what
// it writes, byte for byte; version-4 files come from libgsf's writer.

#include <filesystem>
#include <map>
#include <sstream>

#include <gsf/gsf.h>
#include <gtest/gtest.h>

#include "platform/com/tests/StorageTestSupport.h"
#include "tests/TestSupport.h"

using namespace comtest;

namespace {

// One element of a tree; storages carry empty data, so comparing two trees covers both structure
// and content.
struct Member {
    bool storage;
    std::vector<uint8_t> data;
    bool operator==(const Member& o) const { return storage == o.storage && data == o.data; }
};
using Tree = std::map<std::string, Member>; // by path inside the file ("A/B/x")

// Reads a little-endian 32-bit value at byte offset `at`; the file must hold at least at + 4
// bytes.
uint32_t HeaderWord(const std::string& path, size_t at) {
    std::vector<uint8_t> b = ReadFile(path);
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
}

// What `gsf list` shows: path -> (storage?, size).
std::map<std::string, std::pair<bool, uint64_t>> GsfList(const std::string& file) {
    std::string out;
    EXPECT_EQ(Run({"gsf", "list", file}, &out), 0);
    std::map<std::string, std::pair<bool, uint64_t>> listed;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        // Only lines that start with "f" or "d" describe elements, and the root has no counterpart
        // in a Tree.
        if (w.size() < 3 || (w[0] != "f" && w[0] != "d") || w.back() == "*root*")
            continue;
        // The path is the last word and the size the one before it, so names with spaces would be
        // misread; the tests use none.
        listed[w.back()] = {w[0] == "d", std::stoull(w[w.size() - 2])};
    }
    return listed;
}

// Checks that gsf lists exactly the tree and that every stream it extracts
// is byte-identical.
void ExpectGsfReads(const std::string& file, const Tree& tree) {
    std::map<std::string, std::pair<bool, uint64_t>> expected;
    std::vector<std::string> args = {"gsf", "cat", file};
    std::vector<uint8_t> all;
    // Paths and expected bytes are gathered in the same pass, so the concatenated output of one
    // `gsf cat` call can be compared with `all` in one go. Storages are listed with size 0 and not
    // extracted.
    for (const auto& [path, m] : tree) {
        expected[path] = {m.storage, m.storage ? 0 : m.data.size()};
        if (!m.storage) {
            args.push_back(path);
            all.insert(all.end(), m.data.begin(), m.data.end());
        }
    }
    EXPECT_EQ(GsfList(file), expected);
    std::string out;
    ASSERT_EQ(Run(args, &out), 0);
    // The sizes must agree first, because std::equal reads all.size() bytes from `out`.
    ASSERT_EQ(out.size(), all.size());
    EXPECT_TRUE(std::equal(all.begin(), all.end(), reinterpret_cast<const uint8_t*>(out.data())));
}

// Reads every element below `storage` into `tree`, through our reader.
void ReadTree(IStorage* storage, const std::string& prefix, Tree& tree) {
    for (const std::string& entry : List(storage)) {
        // List marks a storage by a trailing slash, which is cut off to get the name for opening
        // it.
        if (entry.back() == '/') {
            std::string name = entry.substr(0, entry.size() - 1);
            tree[prefix + name] = {true, {}};
            Ref<IStorage> sub;
            // A failure here leaves only this level of the recursion; the callers carry on with
            // their remaining elements.
            ASSERT_EQ(OpenSub(storage, name, sub, kRead), S_OK) << prefix + name;
            ReadTree(sub.get(), prefix + name + "/", tree);
        } else {
            HRESULT hr;
            tree[prefix + entry] = {false, GetStream(storage, entry, &hr)};
            EXPECT_EQ(hr, S_OK) << prefix + entry;
        }
    }
}

Tree ReadWithUs(const std::string& file, DWORD mode = kRead) {
    Tree tree;
    Ref<IStorage> root;
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed open is recorded
    // and an empty tree returned.
    EXPECT_EQ(Open(file, mode, root), S_OK);
    if (root)
        ReadTree(root.get(), "", tree);
    return tree;
}

} // namespace

// The slowest test here (about a second): the large stream must pass
// 109 FAT sectors (6.8 MiB) to need the DIFAT, and most of the time is the
// gsf tool's own, listing and extracting every stream twice.
TEST(Interop, GsfReadsWhatWeWrite) {
    if (!HaveGsf())
        GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
    std::string file = kntest::ScratchFolder() + "/ours.cfb";
    Tree tree;
    {
        Ref<IStorage> root;
        ASSERT_EQ(Create(file, kRW, root), S_OK);
        // 8 MiB need more FAT sectors than the header lists: the DIFAT is used.
        tree["Big"] = {false, Pattern(8u << 20, 1)};
        // `tree` records what the file should hold, and each write below is mirrored in it.
        ASSERT_EQ(PutStream(root.get(), "Big", tree["Big"].data), S_OK);
        tree["empty"] = {false, {}};
        ASSERT_EQ(PutStream(root.get(), "empty", {}), S_OK);
        Ref<IStorage> a, b, c;
        ASSERT_EQ(MakeStorage(root.get(), "A", a), S_OK);
        ASSERT_EQ(MakeStorage(a.get(), "B", b), S_OK);
        ASSERT_EQ(MakeStorage(b.get(), "C", c), S_OK);
        tree["A"] = tree["A/B"] = tree["A/B/C"] = {true, {}};
        // Sizes run from 1 to 1 + 59 * 67 = 3954 bytes, all below the 4096-byte cut-off, so these
        // streams share the mini stream. The remainder of i / 3 picks the storage: item3 goes to
        // A, item4 to A/B, item5 to A/B/C.
        for (int i = 0; i < 60; ++i) {
            std::string name = "item" + std::to_string(i);
            std::vector<uint8_t> data = Pattern(size_t(1 + i * 67), 100 + i);
            IStorage* where = i % 3 == 0 ? a.get() : i % 3 == 1 ? b.get() : c.get();
            std::string prefix = i % 3 == 0 ? "A/" : i % 3 == 1 ? "A/B/" : "A/B/C/";
            ASSERT_EQ(PutStream(where, name, data), S_OK);
            tree[prefix + name] = {false, data};
        }
        // A name outside ASCII, given in UTF-8, must come out of gsf unchanged.
        tree["A/B/Bild\xc3\xa9"] = {false, Pattern(5000, 7)};
        ASSERT_EQ(PutStream(b.get(), "Bild\xc3\xa9", tree["A/B/Bild\xc3\xa9"].data), S_OK);
    }
    // 8 MiB are 16384 sectors of 512 bytes. A FAT sector holds 128 entries, so the data alone
    // needs 128 FAT sectors, more than the 109 the header can list.
    EXPECT_GE(HeaderWord(file, 72), 1u); // DIFAT sectors
    ExpectGsfReads(file, tree);
    // And after a transacted update in place.
    {
        Ref<IStorage> root, a;
        ASSERT_EQ(Open(file, kRW | STGM_TRANSACTED, root), S_OK);
        ASSERT_EQ(OpenSub(root.get(), "A", a, kRW), S_OK);
        ASSERT_EQ(a->DestroyElement(W("item0").c_str()), S_OK);
        tree.erase("A/item0");
        // item3 grows from 202 bytes to 4096, which is no longer below the cut-off, so the stream
        // has to move from the mini stream to ordinary sectors.
        tree["A/item3"] = {false, Pattern(4096, 9)};
        ASSERT_EQ(PutStream(a.get(), "item3", tree["A/item3"].data), S_OK);
        a.reset();
        // The root is open in transacted mode, so the changes made through `a` reach the file only
        // with this commit.
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    ExpectGsfReads(file, tree);
}

TEST(Interop, WeReadWhatGsfWrites) {
    if (!HaveGsf())
        GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
    std::string base = kntest::ScratchFolder("tree");
    std::string top = base + "/top";
    std::filesystem::create_directories(top + "/d1/d2");
    Tree expected;
    // The directory given to gsf becomes a storage itself, so every path starts with "top".
    expected["top"] = expected["top/d1"] = expected["top/d1/d2"] = {true, {}};
    // 4095, 4096 and 4097 lie around the mini stream cut-off; 9 MiB is there to force a DIFAT.
    const size_t sizes[] = {0, 1, 100, 4095, 4096, 4097, 70000, 9u << 20};
    int k = 0;
    for (size_t size : sizes) {
        for (const char* dir : {"", "/d1", "/d1/d2"}) {
            std::string rel = std::string("top") + dir + "/f" + std::to_string(k) + ".bin";
            // The seed advances with each file, so contents of equal size differ and a mix-up
            // between streams would show.
            std::vector<uint8_t> data = Pattern(size, 200 + k++);
            WriteFile(base + "/" + rel, data);
            expected[rel] = {false, data};
            if (size > 100000)
                break; // one large file is enough
        }
    }
    std::string file = kntest::ScratchFolder() + "/theirs.ole";
    // The qualification is needed: inside a TEST body, plain Run would find the member function of
    // testing::Test first.
    ASSERT_EQ(comtest::Run({"gsf", "createole", file, top}), 0);
    // In sectors of 512 bytes, 9 MiB take 18432 FAT entries, or 144 FAT sectors, again more than
    // 109.
    EXPECT_GE(HeaderWord(file, 72), 1u); // their DIFAT
    EXPECT_EQ(ReadWithUs(file), expected);
    // Opening it transacted for writing and committing nothing changes nothing.
    EXPECT_EQ(ReadWithUs(file, kRW | STGM_TRANSACTED), expected);
}

TEST(Interop, Version4FilesAreReadAndUpdated) {
    std::string file = kntest::ScratchFolder() + "/v4.ole";
    Tree tree;
    tree["small"] = {false, Pattern(100, 1)};
    tree["big"] = {false, Pattern(20000, 2)};
    tree["dir"] = {true, {}};
    tree["dir/inner"] = {false, Pattern(5000, 3)};
    tree["dir/tiny"] = {false, Pattern(3, 4)};
    {
        gsf_init();
        GError* error = nullptr;
        GsfOutput* sink = gsf_output_stdio_new(file.c_str(), &error);
        ASSERT_NE(sink, nullptr);
        // Sectors of 4096 bytes are what makes this a version 4 file; mini sectors stay at 64
        // bytes.
        GsfOutfile* ole = gsf_outfile_msole_new_full(sink, 4096, 64);
        // Writes one stream; it has to be closed before its parent is, and the unref then drops
        // our reference.
        auto put = [](GsfOutfile* parent, const char* name, const std::vector<uint8_t>& data) {
            GsfOutput* child = gsf_outfile_new_child(parent, name, FALSE);
            gsf_output_write(child, data.size(), data.data());
            gsf_output_close(child);
            g_object_unref(child);
        };
        put(ole, "small", tree["small"].data);
        put(ole, "big", tree["big"].data);
        // TRUE asks for a storage, where `put` passes FALSE for a stream.
        GsfOutfile* dir = GSF_OUTFILE(gsf_outfile_new_child(ole, "dir", TRUE));
        put(dir, "inner", tree["dir/inner"].data);
        put(dir, "tiny", tree["dir/tiny"].data);
        gsf_output_close(GSF_OUTPUT(dir));
        g_object_unref(dir);
        // Closing goes from the inside out: the root comes last because its close writes the
        // directory and the allocation tables for everything below it.
        gsf_output_close(GSF_OUTPUT(ole));
        g_object_unref(ole);
        g_object_unref(sink);
    }
    ASSERT_EQ(ReadFile(file)[26], 4); // major version
    EXPECT_EQ(ReadWithUs(file), tree);
    {
        Ref<IStorage> root, dir;
        ASSERT_EQ(Open(file, kRW | STGM_TRANSACTED, root), S_OK);
        tree["added"] = {false, Pattern(70000, 5)};
        ASSERT_EQ(PutStream(root.get(), "added", tree["added"].data), S_OK);
        ASSERT_EQ(OpenSub(root.get(), "dir", dir, kRW), S_OK);
        // "tiny" grows from 3 bytes to 300, from one mini sector to five, so its chain has to be
        // extended or replaced.
        tree["dir/tiny"] = {false, Pattern(300, 6)};
        ASSERT_EQ(PutStream(dir.get(), "tiny", tree["dir/tiny"].data), S_OK);
        dir.reset();
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    // An update must keep the sector size and version it finds, not turn the file into version 3.
    EXPECT_EQ(ReadFile(file)[26], 4); // still version 4
    EXPECT_EQ(ReadWithUs(file), tree);
    // Only this last check needs the gsf tool; the file came from the library, so the rest of the
    // test runs without it.
    if (HaveGsf())
        ExpectGsfReads(file, tree);
}
