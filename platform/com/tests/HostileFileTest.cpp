// Damaged files: each corruption of a valid file gives an error from
// StgOpenStorage, never a crash, a hang or a huge allocation.

#include <functional>

#include <gtest/gtest.h>

#include "platform/com/tests/StorageTestSupport.h"
#include "tests/TestSupport.h"

using namespace comtest;

namespace {

// Builds the base file with streams on both sides of the 4096-byte cut-off: "big" (5000) and
// "inner" (6000) occupy ordinary sectors chained in the FAT, "small" (300) and "tiny" (20) lie in
// the mini stream. The corruptions below rely on this split. The storages go out of scope before
// the file is read back.
Layout MakeValidFile(const std::string& path) {
    {
        Ref<IStorage> root;
        EXPECT_EQ(Create(path, kRW, root), S_OK);
        EXPECT_EQ(PutStream(root.get(), "big", Pattern(5000, 1)), S_OK);
        EXPECT_EQ(PutStream(root.get(), "small", Pattern(300, 2)), S_OK);
        Ref<IStorage> sub;
        EXPECT_EQ(MakeStorage(root.get(), "sub", sub), S_OK);
        EXPECT_EQ(PutStream(sub.get(), "inner", Pattern(6000, 3)), S_OK);
        EXPECT_EQ(PutStream(sub.get(), "tiny", Pattern(20, 4)), S_OK);
    }
    return Layout{ReadFile(path)};
}

// Moves the last sector of "inner" (368 bytes used) to a new sector at the
// end of the file, of which only `kept` bytes are written.
void MoveTailToEnd(Layout& f, size_t kept) {
    uint32_t s = f.Start("inner");
    // Stops at the last sector but one, whose FAT entry has to be redirected. The chain must have
    // at least two sectors.
    while (f.Next(f.Next(s)) != 0xFFFFFFFE)
        s = f.Next(s);
    uint32_t tail = f.Next(s);
    // Sector n starts at (n + 1) * 512 because the header fills the first 512 bytes. A file of
    // 10240 bytes holds sectors 0 to 18, so bytes appended to it become sector 20 - 1 = 19. This
    // needs a file size that is a multiple of 512 and a FAT that already has an entry for the new
    // sector.
    uint32_t fresh = static_cast<uint32_t>(f.bytes.size() / 512 - 1);
    // A separate copy is needed, since a vector must not insert a range of its own elements.
    std::vector<uint8_t> piece(f.bytes.begin() + f.Offset(tail), f.bytes.begin() + f.Offset(tail) + kept);
    Put32(f.bytes, f.FatEntry(s), fresh);
    Put32(f.bytes, f.FatEntry(fresh), 0xFFFFFFFE);
    // The old sector is marked free, so that it is not left allocated without an owner.
    Put32(f.bytes, f.FatEntry(tail), 0xFFFFFFFF);
    f.bytes.insert(f.bytes.end(), piece.begin(), piece.end());
}

// One row of the table: a label for failure messages, the error that opening must give, and the
// edit that damages a layout in place.
struct Corruption {
    const char* name;
    HRESULT expected;
    std::function<void(Layout&)> apply;
};

// Rows that damage the byte order, version, sector sizes or cut-off in the header expect
// STG_E_INVALIDHEADER; all others expect STG_E_DOCFILECORRUPT. Small offsets used directly are
// header fields, such as 44 for the FAT sector count and 76 for the first FAT sector. Offsets
// added to Entry() are fields of a directory entry: 64 name length, 66 type, 68 and 72 siblings,
// 76 child, 116 start sector, 120 size.
const Corruption kCorruptions[] = {
    {"stream chain loops back", STG_E_DOCFILECORRUPT,
     [](Layout& f) {
         // The second sector points back to the first, so following the chain never reaches an end
         // mark.
         uint32_t s = f.Start("big");
         Put32(f.bytes, f.FatEntry(f.Next(s)), s);
     }},
    {"stream chain points past the end", STG_E_DOCFILECORRUPT,
     [](Layout& f) { Put32(f.bytes, f.FatEntry(f.Start("big")), 0x00100000); }},
    {"stream chain ends early", STG_E_DOCFILECORRUPT,
     [](Layout& f) { Put32(f.bytes, f.FatEntry(f.Start("inner")), 0xFFFFFFFE); }},
    {"two streams share sectors", STG_E_DOCFILECORRUPT,
     [](Layout& f) { Put32(f.bytes, f.Entry(f.Find("inner")) + 116, f.Start("big")); }},
    {"stream starts in the FAT", STG_E_DOCFILECORRUPT,
     [](Layout& f) { Put32(f.bytes, f.Entry(f.Find("big")) + 116, Get32(f.bytes, 76)); }},
    {"huge stream size", STG_E_DOCFILECORRUPT,
     [](Layout& f) { Put32(f.bytes, f.Entry(f.Find("big")) + 120, 0x7FFFFFF0); }},
    {"mini chain loops", STG_E_DOCFILECORRUPT,
     [](Layout& f) {
         // The first mini sector names itself as its successor.
         uint32_t m = f.Start("small");
         Put32(f.bytes, f.MiniFatEntry(m), m);
     }},
    {"mini chain beyond the mini stream", STG_E_DOCFILECORRUPT,
     [](Layout& f) { Put32(f.bytes, f.Entry(f.Find("tiny")) + 116, 5000); }},
    {"directory loop through a sibling", STG_E_DOCFILECORRUPT,
     [](Layout& f) {
         // The top entry of the root's tree becomes its own left sibling.
         uint32_t top = Get32(f.bytes, f.Entry(0) + 76);
         Put32(f.bytes, f.Entry(top) + 68, top);
     }},
    {"storage holds its parent", STG_E_DOCFILECORRUPT,
     [](Layout& f) {
         // Descending into "sub" leads back to the root's children, and so to "sub" again.
         uint32_t top = Get32(f.bytes, f.Entry(0) + 76);
         Put32(f.bytes, f.Entry(f.Find("sub")) + 76, top);
     }},
    {"sibling beyond the directory", STG_E_DOCFILECORRUPT,
     [](Layout& f) { Put32(f.bytes, f.Entry(f.Find("small")) + 72, 100000); }},
    {"directory chain loops", STG_E_DOCFILECORRUPT,
     [](Layout& f) {
         // The first directory sector follows itself, so the directory would never end.
         uint32_t d = Get32(f.bytes, 48);
         Put32(f.bytes, f.FatEntry(d), d);
     }},
    {"unknown entry type", STG_E_DOCFILECORRUPT,
     [](Layout& f) { f.bytes[f.Entry(f.Find("small")) + 66] = 7; }},
    {"odd name length", STG_E_DOCFILECORRUPT,
     [](Layout& f) { Put16(f.bytes, f.Entry(f.Find("small")) + 64, 11); }},
    {"name without terminator", STG_E_DOCFILECORRUPT,
     [](Layout& f) { Put16(f.bytes, f.Entry(f.Find("small")) + 10, 'x'); }},
    {"two elements of one name", STG_E_DOCFILECORRUPT,
     [](Layout& f) {
         size_t e = f.Entry(f.Find("big"));
         f.bytes[e] = 's'; // "big" becomes "sig", then "SMALL"-length names clash below
         size_t s = f.Entry(f.Find("small"));
         // Copies "small" with its terminator: 6 UTF-16 units, 12 bytes.
         for (int i = 0; i < 12; ++i)
             f.bytes[e + i] = f.bytes[s + i];
         // The length field counts bytes including the terminator, so it has to grow from 8 for
         // "big" to 12.
         Put16(f.bytes, e + 64, 12);
     }},
    {"root entry is not a root", STG_E_DOCFILECORRUPT, [](Layout& f) { f.bytes[f.Entry(0) + 66] = 1; }},
    {"FAT sector count beyond the file", STG_E_DOCFILECORRUPT,
     [](Layout& f) { Put32(f.bytes, 44, 5000000); }},
    {"more FAT sectors than the DIFAT lists", STG_E_DOCFILECORRUPT,
     [](Layout& f) { Put32(f.bytes, 44, 200); }},
    {"FAT sector listed twice", STG_E_DOCFILECORRUPT,
     [](Layout& f) {
         // The count is raised to 2 and the second slot, at 80, repeats the sector in the first,
         // at 76.
         Put32(f.bytes, 44, 2);
         Put32(f.bytes, 80, Get32(f.bytes, 76));
     }},
    {"no FAT", STG_E_DOCFILECORRUPT, [](Layout& f) { Put32(f.bytes, 44, 0); }},
    {"directory starts nowhere", STG_E_DOCFILECORRUPT, [](Layout& f) { Put32(f.bytes, 48, 0xFFFFFFFE); }},
    {"byte order", STG_E_INVALIDHEADER, [](Layout& f) { Put16(f.bytes, 28, 0xFEFF); }},
    {"sector size of version 4 in version 3", STG_E_INVALIDHEADER, [](Layout& f) { Put16(f.bytes, 30, 12); }},
    {"unknown version", STG_E_INVALIDHEADER, [](Layout& f) { Put16(f.bytes, 26, 5); }},
    {"mini sector size", STG_E_INVALIDHEADER, [](Layout& f) { Put16(f.bytes, 32, 7); }},
    {"mini cut-off", STG_E_INVALIDHEADER, [](Layout& f) { Put32(f.bytes, 56, 8192); }},
    {"truncated to half", STG_E_DOCFILECORRUPT, [](Layout& f) { f.bytes.resize(f.bytes.size() / 2); }},
    {"truncated in the header", STG_E_DOCFILECORRUPT, [](Layout& f) { f.bytes.resize(300); }},
    {"last stream sector cut short", STG_E_DOCFILECORRUPT, [](Layout& f) { MoveTailToEnd(f, 100); }},
};

} // namespace

TEST(HostileFiles, EachCorruptionGivesAnError) {
    std::string valid = kntest::ScratchFolder() + "/valid.cfb";
    Layout layout = MakeValidFile(valid);
    {
        // The base file is sound.
        Ref<IStorage> root;
        // Without this check, a fault in the base file could pass for a detected corruption.
        ASSERT_EQ(Open(valid, kRead, root), S_OK);
        EXPECT_EQ(GetStream(root.get(), "big"), Pattern(5000, 1));
    }
    for (const Corruption& c : kCorruptions) {
        // Each row damages a fresh copy, so corruptions do not add up.
        Layout damaged = layout;
        c.apply(damaged);
        // Guards against an edit that changes nothing, for instance by writing a value that was
        // already there.
        ASSERT_NE(damaged.bytes, layout.bytes) << c.name;
        std::string path = kntest::ScratchFolder() + "/damaged.cfb";
        WriteFile(path, damaged.bytes);
        // Both ways of opening must refuse the file with the same error and hand out no storage.
        for (DWORD mode : {kRead, DWORD(kRW | STGM_TRANSACTED)}) {
            Ref<IStorage> root;
            EXPECT_EQ(Open(path, mode, root), c.expected) << c.name;
            EXPECT_FALSE(root) << c.name;
        }
    }
}

TEST(HostileFiles, TheSignatureAloneIsNotAStorage) {
    std::string path = kntest::ScratchFolder() + "/short.cfb";
    // These eight bytes are enough for StgIsStorageFile, which answers S_OK, while opening fails
    // for want of the rest of the header.
    WriteFile(path, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});
    EXPECT_EQ(StgIsStorageFile(W(path).c_str()), S_OK);
    Ref<IStorage> root;
    EXPECT_EQ(Open(path, kRead, root), STG_E_DOCFILECORRUPT);
    // An empty file has no signature, and opening it gives a different error from a damaged one.
    WriteFile(path, {});
    EXPECT_EQ(StgIsStorageFile(W(path).c_str()), S_FALSE);
    EXPECT_EQ(Open(path, kRead, root), STG_E_FILEALREADYEXISTS);
}

TEST(HostileFiles, AnUnpaddedLastSectorIsReadWhenItHoldsTheStreamsEnd) {
    std::string path = kntest::ScratchFolder() + "/unpadded.cfb";
    Layout layout = MakeValidFile(path);
    // 6000 bytes fill 11 sectors (5632 bytes) and leave 368 in the twelfth. Keeping exactly those
    // loses only padding, so the open must succeed; the table's last row keeps 100 and loses data.
    MoveTailToEnd(layout, 368);
    WriteFile(path, layout.bytes);
    Ref<IStorage> root, sub;
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    ASSERT_EQ(OpenSub(root.get(), "sub", sub, kRead), S_OK);
    EXPECT_EQ(GetStream(sub.get(), "inner"), Pattern(6000, 3));
}
