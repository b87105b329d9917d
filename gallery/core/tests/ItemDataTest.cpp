// Item data through real gallery files: the chunk tables of host data and
// films, the cache, older records, and damaged records.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/tests/GalleryTestSupport.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "tests/TestSupport.h"

using namespace galtest;

namespace {

// The item data stream as the test reads it.
struct ParsedItem {
    // Set only when parsing reaches the cache fields; a stream under 40 bytes or without the
    // signature leaves it false.
    bool ok = false;
    std::string name;
    // count stays 0 when there is no host data, since no chunk count is stored then. cachePacked
    // is 0 both for a missing cache and for one stored uncompressed, so read it together with
    // cacheRaw.
    uint32_t attrib = 0, hostSize = 0, count = 0, cacheRaw = 0, cachePacked = 0;
    bool signature = false;
    // Parallel to chunks: raws[i] is the length that chunks[i] must expand to.
    std::vector<uint32_t> raws;
    std::vector<Bytes> chunks;
};

// Walks the stream with one running offset, p, and keeps the chunks compressed so that tests can
// inspect their stored size. It expects a well-formed stream, such as one the gallery has just
// saved: lengths found inside are followed as they stand.
ParsedItem Parse(const Bytes& b) {
    ParsedItem r;
    // Skips the id and the type, 4 bytes each.
    size_t p = 8;
    auto str = [&]() {
        // The length byte at p is followed by that many characters. p is captured by reference, so
        // each call leaves it on the next field, and the strings must be taken in stream order
        // even when their text is not wanted.
        std::string s(b.begin() + p + 1, b.begin() + p + 1 + b[p]);
        p += 1 + b[p];
        return s;
    };
    if (b.size() < 40)
        return r;
    r.name = str();
    str();
    str();
    str();
    r.attrib = U32(b, p);
    r.hostSize = U32(b, p + 4);
    p += 8;
    // Without these three words the record is in the older form, where raw host data follows the
    // size directly; reading on would take its first bytes for a chunk count.
    r.signature = U32(b, p) == 0x245480E4 && U32(b, p + 4) == 0xA10DF3E7 && U32(b, p + 8) == 1;
    if (!r.signature)
        return r;
    p += 12;
    // With a host size of 0 the chunk count is left out too, and the cache size comes right after
    // the signature.
    if (r.hostSize) {
        r.count = U32(b, p);
        p += 4;
        for (uint32_t i = 0; i < r.count; ++i) {
            uint32_t raw = U32(b, p), packed = U32(b, p + 4);
            p += 8;
            r.raws.push_back(raw);
            r.chunks.emplace_back(b.begin() + p, b.begin() + p + packed);
            p += packed;
        }
    }
    r.cacheRaw = U32(b, p);
    p += 4;
    // The packed length exists only for a cache that is not empty; reading it otherwise would run
    // past the last field.
    if (r.cacheRaw)
        r.cachePacked = U32(b, p);
    r.ok = true;
    return r;
}

// A new gallery file with the folder "Clips" (storage 1) holding the items.
struct GalleryFile {
    std::string path;
    std::unique_ptr<CZGallery> gallery;
    // Handed to the gallery by AddFolder and not deleted here; do not use it after Close().
    CZFolder* clips = nullptr;

    // The checks are EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow. A failure is therefore reported but the setup goes on.
    explicit GalleryFile(const std::string& name) : path(kntest::ScratchFolder() + "/" + name) {
        gallery = std::make_unique<CZGallery>("Root", 0, 0, 0);
        EXPECT_EQ(gallery->CreateFileA(path.c_str()), 1);
        EXPECT_EQ(gallery->CreateStorage(), 1);
        clips = new CZFolder("Clips", HW_TRUSTY_ADD_ITEM, 0, 0);
        gallery->AddFolder(clips, 1);
    }
    void Add(CZItem* item) { clips->AddItem(item, 1); }
    void Save() { EXPECT_EQ(SaveGalleryFile(gallery.get(), nullptr), 1); }
    // Destroys the gallery before a test reads or rewrites the file by other means; path stays
    // valid for that.
    void Close() { gallery.reset(); }
};

// The gallery read again from its file (items not loaded).
std::unique_ptr<CZGallery> Reopen(const std::string& path) {
    // The 0 passed to OpenFile defers the item data until TryLoadBB;
    // LoadingNowReadsEveryItemAtOnce passes 1 instead.
    auto g = std::make_unique<CZGallery>();
    EXPECT_EQ(g->OpenFile(path.c_str(), 0), 1);
    return g;
}

// Returns null when there is no subfolder, no item array or an empty one, and does not load the
// item it finds.
CZItem* FirstItem(CZGallery& g) {
    CZFolder* f = g.GetFirstSubFolder();
    return f && f->GetItemArray() && f->GetItemArray()->GetSize() ? f->GetItemArray()->GetAt(0) : nullptr;
}

TEST(ItemData, HostDataChunksAndCacheRoundTrip) {
    struct Case {
        size_t size;
        // The count is size / 65536 + 1 for data that is not empty, so an exact multiple ends in
        // an empty chunk: 65536 gives 2 chunks, the last of raw length 0, and 70000 leaves 4464
        // for its second.
        uint32_t count;
        uint32_t lastRaw;
    } cases[] = {{0, 0, 0}, {10, 1, 10}, {65536, 2, 0}, {65537, 2, 1}, {70000, 2, 4464}};
    GalleryFile file("data.gal");
    const Bytes cache = RandomBytes(3000, 99); // does not shrink
    for (size_t i = 0; i < std::size(cases); ++i) {
        CZItem* item = new CZItem(("item " + std::to_string(i)).c_str());
        // The index doubles as the random seed, so the same bytes can be generated again after
        // reopening. The empty case never gets a host data block at all.
        if (cases[i].size)
            item->ChangeBlackBox(Block(RandomBytes(cases[i].size, unsigned(i))), UINT(cases[i].size));
        item->ChangeCache(Block(cache), UINT(cache.size()));
        file.Add(item);
    }
    file.Save();
    // Saving releases the host data from memory, and this getter does not load it back.
    EXPECT_EQ(FirstItem(*file.gallery)->GetBlackBox(), nullptr) << "written and unloaded";
    file.Close();

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].size);
        Bytes stream;
        ASSERT_TRUE(ReadStream(file.path, "CZFolder 1/CZItem " + std::to_string(i), &stream));
        ParsedItem parsed = Parse(stream);
        ASSERT_TRUE(parsed.ok);
        EXPECT_TRUE(parsed.signature);
        EXPECT_EQ(parsed.hostSize, cases[i].size);
        EXPECT_EQ(parsed.count, cases[i].count);
        // With no chunks raws is empty, and front() and back() would be undefined.
        if (cases[i].count) {
            EXPECT_EQ(parsed.raws.front(), std::min<uint32_t>(65536, uint32_t(cases[i].size)));
            EXPECT_EQ(parsed.raws.back(), cases[i].lastRaw);
        }
        EXPECT_EQ(parsed.cacheRaw, cache.size());
        EXPECT_EQ(parsed.cachePacked, 0u) << "an incompressible cache is stored as it is";
    }

    auto g = Reopen(file.path);
    CZFolder* clips = g->GetFirstSubFolder();
    ASSERT_NE(clips, nullptr);
    ASSERT_EQ(clips->GetItemArray()->GetSize(), INT_PTR(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].size);
        CZItem* item = clips->GetItemArray()->GetAt(INT_PTR(i));
        EXPECT_EQ(item->GetItemName(), "") << "not loaded yet";
        EXPECT_EQ(item->TryLoadBB(), 1);
        EXPECT_EQ(item->GetItemName(), ("item " + std::to_string(i)).c_str());
        Bytes expected = RandomBytes(cases[i].size, unsigned(i));
        ASSERT_EQ(item->GetBlackBoxSize(), expected.size());
        // An empty item may have no block to compare, so memcmp is left out for it.
        if (!expected.empty()) {
            EXPECT_EQ(std::memcmp(item->GetBlackBox(), expected.data(), expected.size()), 0);
        }
        ASSERT_EQ(item->GetCacheSize(), cache.size());
        EXPECT_EQ(std::memcmp(item->GetCache(), cache.data(), cache.size()), 0);
        // Loading a record in the current form leaves the item unmodified, unlike the older form
        // tested further down.
        EXPECT_FALSE(item->IsModified());
    }
    clips->CloseStorage(1);
}

TEST(ItemData, FilmRoundTripAndFilmsThatAreNone) {
    GalleryFile file("film.gal");
    Bytes frames = RandomBytes(3 * 4000, 5);
    CZItem* item = new CZItem("moving");
    // Bit 0 is the attribute the loader clears when the film is unusable, so it has to be set
    // before saving for the later checks to mean anything.
    item->GetAttrib() = 1;
    item->ChangeBlackBox(Block(Bytes(4, 1)), 4);
    item->ChangeFilm(Block(frames), UINT(frames.size()), 4000);
    file.Add(item);
    file.Save();
    file.Close();
    {
        auto g = Reopen(file.path);
        CZItem* back = FirstItem(*g);
        ASSERT_EQ(back->TryLoadBB(), 1);
        ASSERT_EQ(back->TryLoadFilm(), 1);
        ASSERT_EQ(back->GetFilmSize(), frames.size());
        EXPECT_EQ(back->GetFilmFrameSize(), 4000u);
        EXPECT_EQ(std::memcmp(back->GetFilm(), frames.data(), frames.size()), 0);
        g->GetFirstSubFolder()->CloseStorage(1);
    }
    struct Case {
        const char* what;
        // 1000 bytes in frames of 300 would leave 100 over, and a frame size of 0 cannot divide
        // anything.
        uint32_t total, frame;
    } none[] = {{"frame size 0", 1000, 0}, {"frame size not dividing", 1000, 300}};
    for (const Case& c : none) {
        SCOPED_TRACE(c.what);
        ByteWriter w;
        w.u32(c.total).u32(c.frame);
        // The chunks themselves are valid and match the total, which leaves the frame size as the
        // one thing to reject.
        WriteChunks(w, Bytes(c.total, 1));
        ASSERT_TRUE(WriteStream(file.path, "CZFolder 1/CZItemFilm 0", w.out));
        auto g = Reopen(file.path);
        CZItem* back = FirstItem(*g);
        back->TryLoadBB();
        // Loading the item data alone keeps the bit; it is the film load below that finds the film
        // unusable and clears it.
        EXPECT_EQ(back->GetAttrib() & 1, 1u);
        back->TryLoadFilm();
        EXPECT_EQ(back->GetFilmSize(), 0u);
        EXPECT_EQ(back->GetFilm(), nullptr);
        EXPECT_EQ(back->GetAttrib() & 1, 0u) << "bit 0 cleared";
        g->GetFirstSubFolder()->CloseStorage(1);
    }
}

TEST(ItemData, OlderRecordIsReadAndWrittenBackSigned) {
    GalleryFile file("old.gal");
    // The placeholder only provides a tree entry and a stream, whose content is replaced below.
    file.Add(new CZItem("placeholder"));
    file.Save();
    file.Close();
    Bytes host = RandomBytes(500, 3);
    ByteWriter old;
    old.u32(42).u32(HW_ITEMTYPE_VIDEO).str("Old Clip").str("").str("note").str("/v/old.avi").u32(0);
    // The size is followed at once by the host bytes, with no signature, chunk count or
    // compression; the last 0 is the cache size.
    old.u32(uint32_t(host.size())).raw(host).u32(0); // raw host data, no cache
    ASSERT_TRUE(WriteStream(file.path, "CZFolder 1/CZItem 0", old.out));

    auto g = Reopen(file.path);
    CZItem* item = FirstItem(*g);
    ASSERT_EQ(item->TryLoadBB(), 1);
    EXPECT_EQ(item->GetItemName(), "Old Clip");
    EXPECT_EQ(item->GetItemId(), 42u);
    ASSERT_EQ(item->GetBlackBoxSize(), host.size());
    EXPECT_EQ(std::memcmp(item->GetBlackBox(), host.data(), host.size()), 0);
    // Nothing was edited, yet the flag is set, so that the save below writes the item out again
    // with a signature and chunks.
    EXPECT_TRUE(item->IsModified()) << "to be written in the current form";
    ASSERT_EQ(SaveGalleryFile(g.get(), nullptr), 1);
    g.reset();

    Bytes stream;
    ASSERT_TRUE(ReadStream(file.path, "CZFolder 1/CZItem 0", &stream));
    ParsedItem parsed = Parse(stream);
    EXPECT_TRUE(parsed.signature);
    ASSERT_EQ(parsed.count, 1u);
    EXPECT_EQ(Inflate(parsed.chunks[0].data(), parsed.chunks[0].size(), host.size()), host);
}

// Damaged item data streams: the load fails (or, for a cache, drops the
// cache) without crashing and without allocating what the stream claims.
TEST(ItemData, DamagedRecordsFailTheLoad) {
    GalleryFile file("damaged.gal");
    file.Add(new CZItem("placeholder"));
    file.Save();
    file.Close();
    // Builds the part shared by all the cases, up to and including the host data size; what each
    // case appends is where the damage lies.
    auto head = [](uint32_t hostSize) {
        ByteWriter w;
        w.u32(1).u32(HW_ITEMTYPE_IMAGE).str("bad").str("").str("").str("").u32(0).u32(hostSize);
        return w;
    };
    Bytes ten = Deflate(Bytes(10, 1).data(), 10);
    struct Case {
        const char* what;
        Bytes stream;
        int loads; // 1 loads, 0 fails with no host data, -1 fails after the host data
    };
    std::vector<Case> cases;
    {
        ByteWriter w = head(10);
        // 10 / 65536 + 1 is 1, but the stream says 2. Both chunks can be expanded, so the count
        // has to be what fails.
        w.u32(0x245480E4).u32(0xA10DF3E7).u32(1).u32(2);
        w.u32(10).u32(uint32_t(ten.size())).raw(ten).u32(0).u32(uint32_t(ten.size())).raw(ten).u32(0);
        cases.push_back({"chunk count other than size / 65536 + 1", w.out, 0});
    }
    {
        ByteWriter w = head(10);
        // All 200000 bytes are really present, so the failure is due to the length and not to a
        // short stream.
        w.u32(0x245480E4).u32(0xA10DF3E7).u32(1).u32(1).u32(10).u32(200000).raw(Bytes(200000, 0)).u32(0);
        cases.push_back({"compressed length beyond the work buffer", w.out, 0});
    }
    {
        ByteWriter w = head(10);
        Bytes twenty = Deflate(Bytes(20, 1).data(), 20);
        // The chunk does expand to the 20 bytes it states, but the host data has room for 10.
        w.u32(0x245480E4).u32(0xA10DF3E7).u32(1).u32(1).u32(20).u32(uint32_t(twenty.size())).raw(twenty).u32(0);
        cases.push_back({"raw length past the size", w.out, 0});
    }
    {
        ByteWriter w = head(10);
        Bytes five = Deflate(Bytes(5, 1).data(), 5);
        // The raw length agrees with the host size, so the fault shows only once the chunk has
        // been expanded and yields 5 bytes instead of 10.
        w.u32(0x245480E4).u32(0xA10DF3E7).u32(1).u32(1).u32(10).u32(uint32_t(five.size())).raw(five).u32(0);
        cases.push_back({"a chunk that expands short of its raw length", w.out, 0});
    }
    {
        ByteWriter w = head(10);
        w.u32(0x245480E4).u32(0xA10DF3E7).u32(1).u32(1).u32(10).u32(12).raw(RandomBytes(12, 8)).u32(0);
        cases.push_back({"garbage instead of a zlib stream", w.out, 0});
    }
    {
        ByteWriter w = head(0xFFFFFFF0u);
        // 0xFFFFFFF0 / 65536 + 1 is 65536, so the count agrees with the size, and the load has to
        // fail because the stream ends after the first chunk's lengths.
        w.u32(0x245480E4).u32(0xA10DF3E7).u32(1).u32(65536).u32(65536).u32(10);
        cases.push_back({"an absurd host data size", w.out, 0});
    }
    {
        ByteWriter w = head(0x7FFFFFFF);
        // Zeros in place of the signature make this an older record that claims 2147483647 bytes
        // and holds 32.
        w.raw(Bytes(32, 0));
        cases.push_back({"an absurd older-form size", w.out, 0});
    }
    {
        ByteWriter w = head(10);
        w.u32(0x245480E4).u32(0xA10DF3E7).u32(1).u32(1).u32(10).u32(uint32_t(ten.size())).raw(ten);
        Bytes whole = w.out;
        cases.push_back({"cut inside the cache part (the host data read stays)", whole, -1});
        // 14 bytes cover the id and type (8), "bad" (4) and two empty strings (1 each), so the
        // stream ends just before the fourth string's length byte.
        cases.push_back({"cut inside a string", Bytes(whole.begin(), whole.begin() + 14), 0});
    }
    {
        ByteWriter w = head(0);
        // With a host size of 0 there is no chunk count, so 0x40000000 is taken as the cache size,
        // 1 GiB.
        w.u32(0x245480E4).u32(0xA10DF3E7).u32(1).u32(0x40000000).u32(8).raw(Deflate(Bytes(8, 0).data(), 8));
        cases.push_back({"a cache claiming far more than it expands to (dropped)", w.out, 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteStream(file.path, "CZFolder 1/CZItem 0", c.stream));
        auto g = Reopen(file.path);
        CZItem* item = FirstItem(*g);
        ASSERT_NE(item, nullptr);
        // Both 0 and -1 mean that the call returns 0; they differ only in whether the host data
        // must be gone, which is checked below for 0.
        EXPECT_EQ(item->TryLoadBB(), c.loads < 0 ? 0 : c.loads);
        EXPECT_EQ(item->GetCacheSize(), 0u);
        if (c.loads == 0) {
            EXPECT_EQ(item->GetBlackBox(), nullptr);
        }
        g->GetFirstSubFolder()->CloseStorage(1);
    }
}

// Random host data does not shrink: each full chunk's compressed form is
// larger than the chunk, and is still stored whole.
TEST(ItemData, IncompressibleChunksAreStoredWhole) {
    GalleryFile file("noise.gal");
    // Three full chunks and one of 5 bytes: 196613 / 65536 + 1 is 4.
    Bytes noise = RandomBytes(3 * 65536 + 5, 17);
    CZItem* item = new CZItem("noise");
    item->ChangeBlackBox(Block(noise), UINT(noise.size()));
    file.Add(item);
    file.Save();
    file.Close();
    Bytes stream;
    ASSERT_TRUE(ReadStream(file.path, "CZFolder 1/CZItem 0", &stream));
    ParsedItem parsed = Parse(stream);
    // Must stop the test on a mismatch, as the loop below indexes the first three chunks.
    ASSERT_EQ(parsed.count, 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_GT(parsed.chunks[i].size(), 65536u) << "larger than the chunk itself";
    auto g = Reopen(file.path);
    CZItem* back = FirstItem(*g);
    ASSERT_EQ(back->TryLoadBB(), 1);
    ASSERT_EQ(back->GetBlackBoxSize(), noise.size());
    EXPECT_EQ(std::memcmp(back->GetBlackBox(), noise.data(), noise.size()), 0);
    g->GetFirstSubFolder()->CloseStorage(1);
}

TEST(ItemData, LoadingNowReadsEveryItemAtOnce) {
    GalleryFile file("now.gal");
    CZItem* item = new CZItem("eager");
    item->ChangeBlackBox(Block(Bytes(64, 3)), 64);
    file.Add(item);
    file.Save();
    file.Close();
    CZGallery g;
    // The 1 loads the items while opening, so the name and host data are there below without any
    // TryLoadBB call.
    ASSERT_EQ(g.OpenFile(file.path.c_str(), 1), 1);
    CZItem* back = FirstItem(g);
    EXPECT_EQ(back->GetItemName(), "eager");
    EXPECT_EQ(back->GetBlackBoxSize(), 64u);
    EXPECT_TRUE(back->IsModified()) << "to be written to its new place";
    g.SetDeleteFlag();
}

} // namespace
