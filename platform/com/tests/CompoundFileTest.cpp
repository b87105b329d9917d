// Reading back what the compound-file writer wrote: streams of every size
// class, nested storages, names, element operations and stream calls.

#include <cstring>

#include <gtest/gtest.h>

#include "platform/com/CodePages.h"
#include "platform/com/TaskMemory.h"
#include "platform/com/tests/StorageTestSupport.h"
#include "tests/TestSupport.h"

using namespace comtest;

namespace {

// Each test needs file names of its own: creating without STGM_CREATE refuses a file that already
// exists.
std::string NewPath(const char* name) {
    return kntest::ScratchFolder() + "/" + name;
}

// Sizes on both sides of the mini sector, the mini cut-off and the sector.
const size_t kSizes[] = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 70000};

} // namespace

// A stream under 4096 bytes lives in 64-byte mini sectors, a larger one in 512-byte sectors. At
// 70000 bytes a stream takes 137 sectors, more than the 128 entries of one FAT sector, so its
// chain has to cross from one FAT sector to the next.
TEST(CompoundFile, StreamsOfEverySizeReadBackInTwoStorages) {
    std::string path = NewPath("sizes.cfb");
    {
        // The inner block releases the storages before the file is opened again, so the second
        // half reads what reached the disk.
        Ref<IStorage> root;
        ASSERT_EQ(Create(path, kRW, root), S_OK);
        Ref<IStorage> a, b;
        ASSERT_EQ(MakeStorage(root.get(), "A", a), S_OK);
        ASSERT_EQ(MakeStorage(a.get(), "B", b), S_OK);
        for (size_t size : kSizes) {
            // The seeds differ between the root and B for the same size, so that a stream read
            // from the wrong storage does not pass for the right one.
            ASSERT_EQ(PutStream(root.get(), "r" + std::to_string(size), Pattern(size, 1 + uint32_t(size))),
                      S_OK);
            ASSERT_EQ(PutStream(b.get(), "b" + std::to_string(size), Pattern(size, 7 + uint32_t(size))),
                      S_OK);
        }
    }
    EXPECT_EQ(StgIsStorageFile(W(path).c_str()), S_OK);
    Ref<IStorage> root, a, b;
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    // B can be reached only through A, so A is opened first and stays open.
    ASSERT_EQ(OpenSub(root.get(), "A", a, kRead), S_OK);
    ASSERT_EQ(OpenSub(a.get(), "B", b, kRead), S_OK);
    for (size_t size : kSizes) {
        HRESULT hr;
        EXPECT_EQ(GetStream(root.get(), "r" + std::to_string(size), &hr), Pattern(size, 1 + uint32_t(size)))
            << size;
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(GetStream(b.get(), "b" + std::to_string(size), &hr), Pattern(size, 7 + uint32_t(size)))
            << size;
        EXPECT_EQ(hr, S_OK);
    }
}

TEST(CompoundFile, StreamsChangeSizeClassAcrossReopens) {
    // A stream that moves between the mini stream and sectors of its own
    // keeps its bytes, and so do its neighbours.
    std::string path = NewPath("grow.cfb");
    {
        Ref<IStorage> root;
        ASSERT_EQ(Create(path, kRW, root), S_OK);
        ASSERT_EQ(PutStream(root.get(), "x", Pattern(100, 1)), S_OK);
        ASSERT_EQ(PutStream(root.get(), "y", Pattern(3000, 2)), S_OK);
        ASSERT_EQ(PutStream(root.get(), "z", Pattern(9000, 3)), S_OK);
    }
    // Each row gives the new sizes of x, y and z. With the cut-off at 4096, x goes from mini
    // sectors (100) to sectors (5000), back (100), exactly onto the cut-off (4096) and down to 1.
    // The 4095 of z is the largest size that stays in the mini stream, and y also passes through
    // empty.
    const size_t steps[][3] = {{5000, 3000, 100}, {100, 6000, 4095}, {4096, 0, 20000}, {1, 1, 1}};
    for (const auto& sizes : steps) {
        Ref<IStorage> root;
        ASSERT_EQ(Open(path, kRW, root), S_OK);
        ASSERT_EQ(PutStream(root.get(), "x", Pattern(sizes[0], 11)), S_OK);
        ASSERT_EQ(PutStream(root.get(), "y", Pattern(sizes[1], 12)), S_OK);
        ASSERT_EQ(PutStream(root.get(), "z", Pattern(sizes[2], 13)), S_OK);
        // Released before the check, so that each step is verified from the file and the next step
        // starts from a freshly read one.
        root.reset();
        ASSERT_EQ(Open(path, kRead, root), S_OK);
        EXPECT_EQ(GetStream(root.get(), "x"), Pattern(sizes[0], 11));
        EXPECT_EQ(GetStream(root.get(), "y"), Pattern(sizes[1], 12));
        EXPECT_EQ(GetStream(root.get(), "z"), Pattern(sizes[2], 13));
    }
}

TEST(CompoundFile, NamesAreFoundWithoutRegardToCase) {
    std::string path = NewPath("names.cfb");
    Ref<IStorage> root;
    ASSERT_EQ(Create(path, kRW, root), S_OK);
    ASSERT_EQ(PutStream(root.get(), "zHoardTree", Pattern(10, 1)), S_OK);
    Ref<IStorage> sub;
    ASSERT_EQ(MakeStorage(root.get(), "CZFolder 12", sub), S_OK);
    // An element that is still open cannot be opened a second time, so the storage is released
    // before it is looked up under another spelling.
    sub.reset();
    EXPECT_EQ(GetStream(root.get(), "ZHOARDTREE"), Pattern(10, 1));
    EXPECT_EQ(OpenSub(root.get(), "czfolder 12", sub, kRW), S_OK);
    sub.reset();
    // Names differing only in case are one element.
    Ref<IStream> s;
    EXPECT_EQ(root->CreateStream(W("ZHOARDtree").c_str(), kRW, 0, 0, s.out()), STG_E_FILEALREADYEXISTS);
    // A stream is not a storage and the other way round.
    EXPECT_EQ(OpenSub(root.get(), "zHoardTree", sub, kRW), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStream(W("CZFolder 12").c_str(), nullptr, kRW, 0, s.out()), STG_E_FILENOTFOUND);
}

TEST(CompoundFile, NameRules) {
    std::string path = NewPath("rules.cfb");
    Ref<IStorage> root;
    ASSERT_EQ(Create(path, kRW, root), S_OK);
    struct Case {
        std::string name;
        HRESULT expected;
    } cases[] = {
        {std::string(31, 'n'), S_OK}, {std::string(32, 'n'), STG_E_INVALIDNAME},
        {"", STG_E_INVALIDNAME},      {"a/b", STG_E_INVALIDNAME},
        {"a\\b", STG_E_INVALIDNAME},  {"a:b", STG_E_INVALIDNAME},
        {"a!b", STG_E_INVALIDNAME},   {"with space", S_OK},
        {"\xc3\xa9t\xc3\xa9", S_OK},
    };
    for (const Case& c : cases) {
        Ref<IStream> s;
        // The text from W is a temporary that lasts until the end of this statement, long enough
        // for the call. The stream is released at the end of each round.
        EXPECT_EQ(root->CreateStream(W(c.name).c_str(), kRW, 0, 0, s.out()), c.expected) << c.name;
    }
    root.reset();
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    Ref<IStream> s;
    // Lookup ignores case at the full length of 31 units as well, and the next line shows that
    // this covers accented letters, not just ASCII.
    EXPECT_EQ(root->OpenStream(W(std::string(31, 'N')).c_str(), nullptr, kRead, 0, s.out()), S_OK);
    EXPECT_EQ(root->OpenStream(W("\xc3\x89T\xc3\x89").c_str(), nullptr, kRead, 0, s.out()), S_OK);
}

// Shorter names come first, and names of equal length compare by their upper-case form. So "ccc"
// follows "bb", and "Ab" comes before "bb" whatever the case. The list marks a storage with a
// trailing slash.
TEST(CompoundFile, ElementsEnumerateInTheFormatsOrder) {
    std::string path = NewPath("order.cfb");
    Ref<IStorage> root;
    ASSERT_EQ(Create(path, kRW, root), S_OK);
    for (const char* n : {"bb", "a", "C", "Ab", "ccc", "B"})
        ASSERT_EQ(PutStream(root.get(), n, Pattern(5, 1)), S_OK);
    Ref<IStorage> sub;
    ASSERT_EQ(MakeStorage(root.get(), "ab1", sub), S_OK);
    sub.reset();
    std::vector<std::string> expected = {"a", "B", "C", "Ab", "bb", "ab1/", "ccc"};
    EXPECT_EQ(List(root.get()), expected);
    root.reset();
    // The order must be the same when the tree is rebuilt from the file.
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    EXPECT_EQ(List(root.get()), expected);
}

TEST(CompoundFile, EnumeratorFollowsTheConventions) {
    std::string path = NewPath("enum.cfb");
    Ref<IStorage> root;
    ASSERT_EQ(Create(path, kRW, root), S_OK);
    for (const char* n : {"a", "b", "c"})
        ASSERT_EQ(PutStream(root.get(), n, Pattern(3, 1)), S_OK);
    Ref<IEnumSTATSTG> e;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, e.out()), S_OK);
    STATSTG st[4] = {};
    ULONG n = 0;
    // The refused call must not move the enumerator: the Skip below still passes over "a".
    EXPECT_EQ(e->Next(2, st, nullptr), E_INVALIDARG); // several items need a count
    ASSERT_EQ(e->Skip(1), S_OK);
    // Taken while the position is at "b".
    Ref<IEnumSTATSTG> clone;
    ASSERT_EQ(e->Clone(clone.out()), S_OK);
    // Four were asked for and two were left, so the call reports S_FALSE yet fills two records
    // that are valid and must be freed.
    EXPECT_EQ(e->Next(4, st, &n), S_FALSE);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(kn::FromOle(st[0].pwcsName), "b");
    EXPECT_EQ(st[1].cbSize.QuadPart, 3u);
    // Each returned name is task memory that belongs to the caller.
    for (ULONG i = 0; i < n; ++i)
        CoTaskMemFree(st[i].pwcsName);
    // The clone goes on from where the original was when it was made.
    EXPECT_EQ(clone->Next(1, st, nullptr), S_OK);
    EXPECT_EQ(kn::FromOle(st[0].pwcsName), "b");
    CoTaskMemFree(st[0].pwcsName);
    // Nothing is left to skip, as the Next above reached the end.
    EXPECT_EQ(e->Skip(1), S_FALSE);
    ASSERT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Next(1, st, &n), S_OK);
    EXPECT_EQ(kn::FromOle(st[0].pwcsName), "a");
    CoTaskMemFree(st[0].pwcsName);
}

TEST(CompoundFile, RenameAndDestroy) {
    std::string path = NewPath("rename.cfb");
    {
        Ref<IStorage> root;
        ASSERT_EQ(Create(path, kRW, root), S_OK);
        ASSERT_EQ(PutStream(root.get(), "one", Pattern(100, 1)), S_OK);
        ASSERT_EQ(PutStream(root.get(), "two", Pattern(9000, 2)), S_OK);
        ASSERT_EQ(PutStream(root.get(), "three", Pattern(10, 3)), S_OK);
        EXPECT_EQ(root->RenameElement(W("one").c_str(), W("uno").c_str()), S_OK);
        // The new name differs from "two" only in case, so it collides with that element.
        EXPECT_EQ(root->RenameElement(W("uno").c_str(), W("TWO").c_str()), STG_E_FILEALREADYEXISTS);
        EXPECT_EQ(root->RenameElement(W("missing").c_str(), W("x").c_str()), STG_E_FILENOTFOUND);
        // Here the element found under the new name is the renamed one itself, so this is no
        // collision.
        EXPECT_EQ(root->RenameElement(W("two").c_str(), W("Two").c_str()), S_OK); // case only
        EXPECT_EQ(root->RenameElement(W("uno").c_str(), W("bad/name").c_str()), STG_E_INVALIDNAME);
        {
            Ref<IStream> open;
            ASSERT_EQ(root->OpenStream(W("three").c_str(), nullptr, kRW, 0, open.out()), S_OK);
            // An open element cannot be renamed, though it can be destroyed.
            EXPECT_EQ(root->RenameElement(W("three").c_str(), W("drei").c_str()), STG_E_ACCESSDENIED);
            // Destroying an open element leaves its stream object reverted.
            EXPECT_EQ(root->DestroyElement(W("three").c_str()), S_OK);
            ULONG got = 0;
            uint8_t b;
            // The stream object outlives its element: the caller still holds a reference, but its
            // calls now fail.
            EXPECT_EQ(open->Read(&b, 1, &got), STG_E_REVERTED);
        }
        EXPECT_EQ(root->DestroyElement(W("three").c_str()), STG_E_FILENOTFOUND);
    }
    Ref<IStorage> root;
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    // Both names have three letters, so T before U decides. The case-only rename shows in the
    // listed spelling, while the lookup of "two" below still succeeds.
    EXPECT_EQ(List(root.get()), (std::vector<std::string>{"Two", "uno"}));
    EXPECT_EQ(GetStream(root.get(), "uno"), Pattern(100, 1));
    EXPECT_EQ(GetStream(root.get(), "two"), Pattern(9000, 2));
}

TEST(CompoundFile, FreedSectorsAreReused) {
    // Rewriting streams of the same sizes, or destroying and recreating
    // them, reuses their sectors. A commit writes the directory and the
    // tables to free sectors before it lets the old ones go, so the first
    // rewrite adds room for that second copy and the size then holds.
    std::string path = NewPath("reuse.cfb");
    // Writes 21 streams: one of 586 sectors, and 20 of 700 bytes that take 11 mini sectors each. A
    // failed ASSERT inside the lambda leaves only the lambda, so the test goes on after it.
    auto fill = [&](IStorage* root, uint32_t seed) {
        ASSERT_EQ(PutStream(root, "big", Pattern(300000, seed)), S_OK);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(PutStream(root, "small" + std::to_string(i), Pattern(700, seed + i)), S_OK);
    };
    {
        Ref<IStorage> root;
        ASSERT_EQ(Create(path, kRW, root), S_OK);
        fill(root.get(), 1);
    }
    const uint64_t first = FileSize(path);
    uint64_t settled = 0;
    for (uint32_t round = 2; round < 7; ++round) {
        Ref<IStorage> root;
        ASSERT_EQ(Open(path, kRW, root), S_OK);
        // Even rounds destroy the streams first and odd rounds overwrite them, so both ways of
        // freeing sectors are covered.
        if (round % 2 == 0) {
            ASSERT_EQ(root->DestroyElement(W("big").c_str()), S_OK);
            for (int i = 0; i < 20; ++i)
                ASSERT_EQ(root->DestroyElement(W("small" + std::to_string(i)).c_str()), S_OK);
        }
        fill(root.get(), round);
        root.reset();
        // Round 2 sets the mark and is compared with itself; rounds 3 to 6 are the real check that
        // the file no longer grows.
        if (round == 2)
            settled = FileSize(path);
        EXPECT_EQ(FileSize(path), settled) << "round " << round;
        ASSERT_EQ(Open(path, kRead, root), S_OK);
        EXPECT_EQ(GetStream(root.get(), "big"), Pattern(300000, round));
        EXPECT_EQ(GetStream(root.get(), "small19"), Pattern(700, round + 19));
    }
    // The directory (22 entries) and the FAT take 12 sectors.
    EXPECT_LE(settled, first + 12 * 512);
    // In transacted mode the old streams and the old mini stream stay until
    // the commit as well: the file settles at two copies of what changes.
    for (uint32_t round = 10; round < 16; ++round) {
        Ref<IStorage> root;
        // Nothing reaches the file in this mode without the Commit below.
        ASSERT_EQ(Open(path, kRW | STGM_TRANSACTED, root), S_OK);
        fill(root.get(), round);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        root.reset();
        // Rounds 10 and 11 may still grow the file. The size after round 12 is the mark that
        // rounds 13 to 15 must meet.
        if (round == 12)
            settled = FileSize(path);
        if (round > 12) {
            EXPECT_EQ(FileSize(path), settled) << "round " << round;
        }
    }
    // Two copies of the first file, plus 64 sectors of 512 bytes for the directory and the tables.
    EXPECT_LE(settled, 2 * first + 64 * 512);
}

TEST(CompoundFile, StreamCalls) {
    std::string path = NewPath("calls.cfb");
    Ref<IStorage> root;
    ASSERT_EQ(Create(path, kRW, root), S_OK);
    Ref<IStream> s;
    ASSERT_EQ(root->CreateStream(W("s").c_str(), kRW, 0, 0, s.out()), S_OK);
    ULONG n = 0;
    ASSERT_EQ(s->Write("hello", 5, &n), S_OK);
    LARGE_INTEGER move;
    ULARGE_INTEGER pos;
    // Writing past the end leaves zeros in the gap (here across the cut-off).
    move.QuadPart = 5000;
    ASSERT_EQ(s->Seek(move, STREAM_SEEK_SET, &pos), S_OK);
    ASSERT_EQ(s->Write("!", 1, &n), S_OK);
    // A position before the start is refused.
    move.QuadPart = -1;
    EXPECT_EQ(s->Seek(move, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
    move.QuadPart = 0;
    // Seeking to the end by 0 is a way to ask for the size.
    ASSERT_EQ(s->Seek(move, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 5001u);
    std::vector<uint8_t> expected(5001, 0);
    std::memcpy(expected.data(), "hello", 5);
    expected[5000] = '!';
    move.QuadPart = 0;
    ASSERT_EQ(s->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
    // Filled with 0xAA so that the zeros expected in the gap must come from the stream and not
    // from the buffer.
    std::vector<uint8_t> got(6000, 0xAA);
    ASSERT_EQ(s->Read(got.data(), 6000, &n), S_OK); // a short read at the end is not a failure
    ASSERT_EQ(n, 5001u);
    got.resize(n);
    EXPECT_EQ(got, expected);
    // At the end a read still succeeds; the count of 0 is the sign that nothing is left.
    ASSERT_EQ(s->Read(got.data(), 10, &n), S_OK);
    EXPECT_EQ(n, 0u);

    // A clone has its own position over the same bytes.
    Ref<IStream> clone;
    ASSERT_EQ(s->Clone(clone.out()), S_OK);
    // The original stands at the end, so reading "el" from offset 1 shows that the clone moves by
    // itself.
    move.QuadPart = 1;
    ASSERT_EQ(clone->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
    char c2[2];
    ASSERT_EQ(clone->Read(c2, 2, &n), S_OK);
    EXPECT_EQ(std::string(c2, 2), "el");

    // SetSize shrinks and grows with zeros, also across the cut-off.
    ULARGE_INTEGER size;
    // Cutting to 3 bytes drops "lo" and the "!". Growing to 4500 must then bring back zeros, not
    // the old bytes.
    size.QuadPart = 3;
    ASSERT_EQ(s->SetSize(size), S_OK);
    size.QuadPart = 4500;
    ASSERT_EQ(s->SetSize(size), S_OK);
    STATSTG st{};
    ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(st.type, DWORD(STGTY_STREAM));
    EXPECT_EQ(st.cbSize.QuadPart, 4500u);
    EXPECT_EQ(kn::FromOle(st.pwcsName), "s");
    CoTaskMemFree(st.pwcsName);
    std::vector<uint8_t> grown(4500, 0);
    std::memcpy(grown.data(), "hel", 3);
    // The stream and its clone are both released first, because GetStream opens "s" again and an
    // open element would be refused.
    s.reset();
    clone.reset();
    EXPECT_EQ(GetStream(root.get(), "s"), grown);

    // CopyTo moves bytes from the current position on.
    ASSERT_EQ(root->OpenStream(W("s").c_str(), nullptr, kRW, 0, s.out()), S_OK);
    Ref<IStream> dest;
    ASSERT_EQ(root->CreateStream(W("d").c_str(), kRW, 0, 0, dest.out()), S_OK);
    move.QuadPart = 1;
    ASSERT_EQ(s->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
    ULARGE_INTEGER want, read, written;
    // Asks for more than there is: from position 1 of 4500 bytes, 4499 are copied and both counts
    // say so.
    want.QuadPart = 100000;
    ASSERT_EQ(s->CopyTo(dest.get(), want, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 4499u);
    EXPECT_EQ(written.QuadPart, 4499u);
    // Released so that "d" can be opened for reading.
    dest.reset();
    EXPECT_EQ(GetStream(root.get(), "d"), std::vector<uint8_t>(grown.begin() + 1, grown.end()));
    // Region locking is not offered on these streams.
    EXPECT_EQ(s->LockRegion(want, want, LOCK_WRITE), STG_E_INVALIDFUNCTION);
}

TEST(CompoundFile, ClassStateBitsAndTimesSurvive) {
    std::string path = NewPath("class.cfb");
    const CLSID clsid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const FILETIME when = {0x11223344, 0x01D00000};
    {
        Ref<IStorage> root;
        ASSERT_EQ(Create(path, kRW, root), S_OK);
        ASSERT_EQ(root->SetClass(clsid), S_OK);
        Ref<IStorage> sub;
        ASSERT_EQ(MakeStorage(root.get(), "sub", sub), S_OK);
        // The second argument is a mask of the bits to change. The first call gives 0xF0; the
        // second may touch only 0x0C and so gives 0xF0 | 0x0C = 0xFC.
        ASSERT_EQ(sub->SetStateBits(0xF0, 0xFF), S_OK);
        ASSERT_EQ(sub->SetStateBits(0x0F, 0x0C), S_OK);
        sub.reset();
        // The times are passed as creation, access, modification; null gives no access time. They
        // are set through the parent, by name.
        ASSERT_EQ(root->SetElementTimes(W("sub").c_str(), &when, nullptr, &when), S_OK);
    }
    Ref<IStorage> root;
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    STATSTG st{};
    ASSERT_EQ(root->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_TRUE(IsEqualCLSID(st.clsid, clsid));
    // The root reports the path of its file as its name.
    EXPECT_EQ(kn::FromOle(st.pwcsName), path);
    EXPECT_EQ(st.type, DWORD(STGTY_STORAGE));
    CoTaskMemFree(st.pwcsName);
    Ref<IStorage> sub;
    ASSERT_EQ(OpenSub(root.get(), "sub", sub, kRead), S_OK);
    // The record still holds the name pointer freed above, so the null below shows that Stat sets
    // the field even when no name is wanted.
    ASSERT_EQ(sub->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.pwcsName, nullptr);
    EXPECT_EQ(st.grfStateBits, 0xFCu);
    EXPECT_EQ(CompareFileTime(&st.mtime, &when), 0);
    EXPECT_EQ(CompareFileTime(&st.ctime, &when), 0);
}

TEST(CompoundFile, AccessRules) {
    std::string path = NewPath("access.cfb");
    {
        Ref<IStorage> root;
        ASSERT_EQ(Create(path, kRW, root), S_OK);
        ASSERT_EQ(PutStream(root.get(), "s", Pattern(10, 1)), S_OK);
        // Stays open until the end of the block, which is why opening "sub" again below is
        // refused.
        Ref<IStorage> sub;
        ASSERT_EQ(MakeStorage(root.get(), "sub", sub), S_OK);
        // Elements inside a storage must be opened exclusively, and once.
        Ref<IStream> s1, s2;
        EXPECT_EQ(root->OpenStream(W("s").c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, 0, s1.out()),
                  STG_E_INVALIDFLAG);
        ASSERT_EQ(root->OpenStream(W("s").c_str(), nullptr, kRead, 0, s1.out()), S_OK);
        // The first stream is still open, and even two readers are not allowed.
        EXPECT_EQ(root->OpenStream(W("s").c_str(), nullptr, kRead, 0, s2.out()), STG_E_ACCESSDENIED);
        Ref<IStorage> again;
        EXPECT_EQ(OpenSub(root.get(), "sub", again, kRW), STG_E_ACCESSDENIED);
        // Streams work in direct mode only, so a transacted one is refused.
        EXPECT_EQ(root->CreateStream(W("t").c_str(), kRW | STGM_TRANSACTED, 0, 0, s2.out()),
                  STG_E_INVALIDFLAG);
        // A stream opened for reading refuses writes.
        ULONG n;
        EXPECT_EQ(s1->Write("x", 1, &n), STG_E_ACCESSDENIED);
    }
    Ref<IStorage> root;
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    Ref<IStream> s;
    // From here on the root is open for reading, and nothing below it may be created, opened for
    // writing, destroyed or changed.
    EXPECT_EQ(root->CreateStream(W("new").c_str(), kRW, 0, 0, s.out()), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->OpenStream(W("s").c_str(), nullptr, kRW, 0, s.out()), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->DestroyElement(W("s").c_str()), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->SetClass(CLSID_NULL), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK); // nothing to commit
    Ref<IStorage> sub;
    EXPECT_EQ(OpenSub(root.get(), "sub", sub, kRW), STG_E_ACCESSDENIED);
}

TEST(CompoundFile, OpeningAndCreatingFiles) {
    std::string path = NewPath("files.cfb");
    std::string plain = NewPath("plain.txt");
    WriteFile(plain, {'a', 'b', 'c'});
    Ref<IStorage> root;
    EXPECT_EQ(Open(NewPath("missing.cfb"), kRead, root), STG_E_FILENOTFOUND);
    EXPECT_EQ(StgIsStorageFile(W(NewPath("missing.cfb")).c_str()), STG_E_FILENOTFOUND);
    // The error for an existing file that is not a compound file is the same one that Create gives
    // for a file in its way.
    EXPECT_EQ(Open(plain, kRead, root), STG_E_FILEALREADYEXISTS);
    // S_FALSE is a success code, so a caller has to compare with S_OK; SUCCEEDED would accept a
    // plain file.
    EXPECT_EQ(StgIsStorageFile(W(plain).c_str()), S_FALSE);
    EXPECT_EQ(Open(kntest::ScratchFolder(), kRead, root), STG_E_ACCESSDENIED);
    EXPECT_EQ(Create(NewPath("no/such/folder.cfb"), kRW, root), STG_E_PATHNOTFOUND);
    // A new file needs write access, so a read-only mode is refused as a bad flag.
    EXPECT_EQ(Create(path, STGM_READ | STGM_SHARE_EXCLUSIVE, root), STG_E_INVALIDFLAG);
    EXPECT_EQ(Create(path, kRW | STGM_SIMPLE, root), STG_E_INVALIDFLAG);
    ASSERT_EQ(Create(path, kRW, root), S_OK);
    ASSERT_EQ(PutStream(root.get(), "s", Pattern(10, 1)), S_OK);
    root.reset();
    // Without STGM_CREATE an existing file is kept; with it, replaced.
    EXPECT_EQ(Create(path, kRW, root), STG_E_FILEALREADYEXISTS);
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    // The refused Create must have left the old contents alone.
    EXPECT_EQ(List(root.get()), std::vector<std::string>{"s"});
    root.reset();
    ASSERT_EQ(Create(path, kRW | STGM_CREATE, root), S_OK);
    EXPECT_TRUE(List(root.get()).empty());
}

TEST(CompoundFile, PlainFileIsConvertedIntoAContentsStream) {
    std::string path = NewPath("project.prj");
    std::vector<uint8_t> bytes = Pattern(20000, 5);
    WriteFile(path, bytes);
    EXPECT_EQ(StgIsStorageFile(W(path).c_str()), S_FALSE);
    // The second mode asks for reading only. Conversion still works, because in transacted mode
    // the file is not touched before a commit.
    for (DWORD mode : {DWORD(STGM_TRANSACTED | STGM_CONVERT | kRW),
                       DWORD(STGM_TRANSACTED | STGM_CONVERT | STGM_READ | STGM_SHARE_DENY_WRITE)}) {
        Ref<IStorage> root;
        // STG_S_CONVERTED is a success code of its own, so comparing with S_OK would take the
        // conversion for a failure.
        ASSERT_EQ(Create(path, mode, root), STG_S_CONVERTED);
        EXPECT_EQ(GetStream(root.get(), "Contents"), bytes);
        root.reset();
        // Released without a commit: the file is as it was.
        EXPECT_EQ(ReadFile(path), bytes);
    }
    // A commit turns the file into a compound file holding the bytes.
    Ref<IStorage> root;
    ASSERT_EQ(Create(path, STGM_TRANSACTED | STGM_CONVERT | kRW, root), STG_S_CONVERTED);
    ASSERT_EQ(PutStream(root.get(), "extra", Pattern(100, 6)), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    root.reset();
    EXPECT_EQ(StgIsStorageFile(W(path).c_str()), S_OK);
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    // The shorter name comes first. The stream is stored as "CONTENTS"; the lookup of "Contents"
    // above succeeded because case does not matter.
    EXPECT_EQ(List(root.get()), (std::vector<std::string>{"extra", "CONTENTS"}));
    EXPECT_EQ(GetStream(root.get(), "CONTENTS"), bytes);
    EXPECT_EQ(GetStream(root.get(), "extra"), Pattern(100, 6));
}

TEST(CompoundFile, CopyToAndMoveElementTo) {
    std::string path = NewPath("copy.cfb");
    std::string other = NewPath("other.cfb");
    Ref<IStorage> root, dest;
    ASSERT_EQ(Create(path, kRW, root), S_OK);
    ASSERT_EQ(Create(other, kRW, dest), S_OK);
    ASSERT_EQ(PutStream(root.get(), "top", Pattern(5000, 1)), S_OK);
    ASSERT_EQ(PutStream(root.get(), "skip", Pattern(5, 2)), S_OK);
    {
        Ref<IStorage> sub;
        ASSERT_EQ(MakeStorage(root.get(), "sub", sub), S_OK);
        ASSERT_EQ(PutStream(sub.get(), "inner", Pattern(300, 3)), S_OK);
    }
    // An existing stream of the same name is replaced, a storage merged.
    ASSERT_EQ(PutStream(dest.get(), "top", Pattern(10, 9)), S_OK);
    {
        Ref<IStorage> sub;
        ASSERT_EQ(MakeStorage(dest.get(), "sub", sub), S_OK);
        ASSERT_EQ(PutStream(sub.get(), "kept", Pattern(7, 4)), S_OK);
    }
    std::u16string skip = W("skip");
    // The list of excluded names ends with a null pointer and points into `skip`, which must live
    // until the call is done.
    OLECHAR* names[] = {skip.data(), nullptr};
    ASSERT_EQ(root->CopyTo(0, nullptr, names, dest.get()), S_OK);
    // "skip" was left out, and "sub" appears once because the two storages were merged.
    EXPECT_EQ(List(dest.get()), (std::vector<std::string>{"sub/", "top"}));
    EXPECT_EQ(GetStream(dest.get(), "top"), Pattern(5000, 1));
    {
        Ref<IStorage> sub;
        ASSERT_EQ(OpenSub(dest.get(), "sub", sub, kRead), S_OK);
        // "kept" was there before and "inner" came with the copy.
        EXPECT_EQ(List(sub.get()), (std::vector<std::string>{"kept", "inner"}));
        EXPECT_EQ(GetStream(sub.get(), "inner"), Pattern(300, 3));
    }
    // Excluding storages copies the streams only.
    Ref<IStorage> third;
    ASSERT_EQ(Create(NewPath("third.cfb"), kRW, third), S_OK);
    // Excluding the storage interface leaves out "sub", while "skip" is copied this time because
    // no names are excluded.
    IID noStorages[] = {IID_IStorage};
    ASSERT_EQ(root->CopyTo(1, noStorages, nullptr, third.get()), S_OK);
    EXPECT_EQ(List(third.get()), (std::vector<std::string>{"top", "skip"}));
    // Copying a storage into itself ends, with one level of copy.
    ASSERT_EQ(root->MoveElementTo(W("sub").c_str(), root.get(), W("sub2").c_str(), STGMOVE_COPY), S_OK);
    // Moved onto itself, an element stays as it is.
    ASSERT_EQ(root->MoveElementTo(W("skip").c_str(), root.get(), W("SKIP").c_str(), STGMOVE_MOVE), S_OK);
    EXPECT_EQ(GetStream(root.get(), "skip"), Pattern(5, 2));
    ASSERT_EQ(root->MoveElementTo(W("top").c_str(), dest.get(), W("moved").c_str(), STGMOVE_MOVE), S_OK);
    // "top" has left the source, whereas "sub" was only copied and is still there beside "sub2".
    EXPECT_EQ(List(root.get()), (std::vector<std::string>{"sub/", "skip", "sub2/"}));
    EXPECT_EQ(GetStream(dest.get(), "moved"), Pattern(5000, 1));
    Ref<IStorage> sub2;
    ASSERT_EQ(OpenSub(root.get(), "sub2", sub2, kRead), S_OK);
    EXPECT_EQ(GetStream(sub2.get(), "inner"), Pattern(300, 3));
}
