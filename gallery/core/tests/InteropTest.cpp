// Gallery files and an independent compound-file tool (gsf, from
// libgsf-bin): it reads our files, and files it makes from streams the test
// writes itself open in the gallery.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/tests/GalleryTestSupport.h"
#include "tests/TestSupport.h"

using namespace galtest;

namespace {

// Binary mode keeps bytes that look like line ends unchanged, and an existing file of the same
// name is replaced.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(Interop, GsfReadsOurGallery) {
    if (!kntest::HaveTool("gsf"))
        GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
    std::string path = kntest::ScratchFolder() + "/ours.gal";
    // 70000 bytes make two chunks, 65536 and 4464 bytes long, so the first one is full and its raw
    // length is known in advance.
    Bytes host = RandomBytes(70000, 21);
    for (size_t i = 0; i < 30000; ++i)
        host[i] = uint8_t(i % 7); // a part that shrinks
    {
        CZGallery g("Ours", 0, 0, 0);
        ASSERT_EQ(g.CreateFileA(path.c_str()), 1);
        ASSERT_EQ(g.CreateStorage(), 1);
        CZFolder* clips = new CZFolder("Clips", 0, 0, 0);
        g.AddFolder(clips, 1);
        CZItem* item = new CZItem("Intro");
        item->ChangeBlackBox(Block(host), UINT(host.size()));
        clips->AddItem(item, 1);
        ASSERT_EQ(SaveGalleryFile(&g, nullptr), 1);
    }
    std::string listing;
    ASSERT_EQ(kntest::RunTool({"gsf", "list", path}, &listing), 0);
    // The leading space and the trailing newline pin the whole name, so a longer name that merely
    // contains this text does not match.
    EXPECT_NE(listing.find(" zHoardTree\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" CZFolder 1/CZItem 0\n"), std::string::npos) << listing;

    std::string cat;
    ASSERT_EQ(kntest::RunTool({"gsf", "cat", path, "CZFolder 1/CZItem 0"}, &cat), 0);
    Bytes stream(cat.begin(), cat.end());
    // After the id, type, four empty-or-short strings, the attributes and
    // the size: the signature, the chunk count, then the first chunk.
    size_t p = 8;
    // A string is a length byte and then its characters: "Intro" takes 6 bytes, an empty string 1.
    // If the other three are empty, p moves from 8 to 17. at() throws past the end, so a short
    // stream fails the test here.
    for (int s = 0; s < 4; ++s)
        p += 1 + stream.at(p);
    // Attributes and host data size take 8 bytes and the three signature words 12, so 17 becomes
    // 37.
    p += 8 + 12;
    ASSERT_EQ(U32(stream, p), 2u) << "chunk count";
    uint32_t raw = U32(stream, p + 4), packed = U32(stream, p + 8);
    ASSERT_EQ(raw, 65536u);
    // The packed bytes start 12 past p, behind the chunk count and this chunk's raw and packed
    // lengths.
    Bytes chunk(stream.begin() + long(p + 12), stream.begin() + long(p + 12 + packed));
    EXPECT_EQ(Inflate(chunk.data(), chunk.size(), raw), Bytes(host.begin(), host.begin() + 65536));
}

TEST(Interop, GalleryMadeByGsfOpens) {
    if (!kntest::HaveTool("gsf"))
        GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
    namespace fs = std::filesystem;
    std::string folder = kntest::ScratchFolder("gsfsrc");
    ByteWriter tree;
    tree.str("Made by gsf").str("subject").str("").u32(0x387F).u32(0xBDAE2).u32(6).u32(0).u32(1).str("").u32(0).u32(0);
    tree.u16(1).newClass("CZFolder");
    tree.str("Clips").u32(HW_ITEMTYPE_IMAGE).u32(0x40).u32(0).u32(1).u32(0).str("").u32(1).u32(1);
    // The tree gives the item no name, so the "Sunset" expected below has to come from the item's
    // own stream.
    tree.u16(1).newClass("CZItem").u32(0);
    WriteFile(folder + "/zHoardTree", tree.out);

    ItemRecord record;
    record.id = 77;
    record.name = "Sunset";
    record.annotation = "from another writer";
    // Bit 0 goes with an item that has a film; the loader clears it when the film turns out
    // unusable.
    record.attrib = 1;
    record.host = RandomBytes(66000, 4);
    record.cache = Bytes(4000, 0x33);
    Bytes film = RandomBytes(3 * 1200, 6);
    // The folder has to exist before its streams are written, because an ofstream does not create
    // directories.
    fs::create_directories(folder + "/CZFolder 1");
    WriteFile(folder + "/CZFolder 1/CZItem 0", ItemDataStream(record));
    WriteFile(folder + "/CZFolder 1/CZItemFilm 0", FilmStream(film, 1200));
    std::string path = kntest::ScratchFolder() + "/theirs.gal";
    std::string out;
    // gsf turns the directory into a storage and the files into streams under their own names, so
    // the names on disk must be those the gallery looks up.
    ASSERT_EQ(kntest::RunTool({"gsf", "createole", path, folder + "/zHoardTree", folder + "/CZFolder 1"}, &out), 0);

    CZGallery g;
    ASSERT_EQ(g.OpenFile(path.c_str(), 0), 1);
    EXPECT_EQ(g.GetFolderName(), "Made by gsf");
    EXPECT_EQ(g.GetSubject(), "subject");
    CZFolder* clips = g.GetFirstSubFolder();
    ASSERT_NE(clips, nullptr);
    // Opening with 0 leaves items unloaded, and nothing here calls TryLoadBB, so the lookup itself
    // has to bring in the record before the name is compared.
    CZItem* item = clips->GetItemByItemNumber(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemName(), "Sunset");
    EXPECT_EQ(item->GetItemId(), 77u);
    EXPECT_EQ(item->GetAnnotation(), "from another writer");
    ASSERT_EQ(item->GetBlackBoxSize(), record.host.size());
    EXPECT_EQ(std::memcmp(item->GetBlackBox(), record.host.data(), record.host.size()), 0);
    ASSERT_EQ(item->GetCacheSize(), record.cache.size());
    EXPECT_EQ(std::memcmp(item->GetCache(), record.cache.data(), record.cache.size()), 0);
    ASSERT_EQ(item->GetFilmSize(), film.size());
    EXPECT_EQ(item->GetFilmFrameSize(), 1200u);
    EXPECT_EQ(std::memcmp(item->GetFilm(), film.data(), film.size()), 0);
    clips->CloseStorage(1);
}

} // namespace
