// The preview-file manager as the paint program and the render engine drive
// it: registration and ids, preview-file records and names, cache-out under a
// disk limit, the index across runs (checked with libgsf's tool both ways),
// the orphan scan, a second process on one index, and the settings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/proxycache/Pfm.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Free bytes per drive root the manager asks for; missing roots fail.
std::map<std::string, ULONGLONG> g_free;
// Roots in the order they were asked for. SetUp empties it, and the drive-root test empties it
// before each query, so the single entry left shows the root cut from that path.
std::vector<std::string> g_asked;
// The time Clock hands to the manager. It stands still until a test moves it, so ids and stored
// times can be worked out in advance.
SYSTEMTIME g_now {};

// Looks for the exact root, then for the "*" entry. A test that replaces g_free without a "*"
// makes unlisted roots fail: the result is 0 and *bytes is left unset.
int FreeSpace(const char* root, ULONGLONG* bytes) {
    g_asked.push_back(root);
    auto it = g_free.find(root);
    if (it == g_free.end())
        it = g_free.find("*");
    if (it == g_free.end())
        return 0;
    *bytes = it->second;
    return 1;
}

void Clock(SYSTEMTIME* utc) {
    *utc = g_now;
}

// The date is always 14 May 2026. The third field of SYSTEMTIME is the day of the week; it stays
// 0, and the index test expects that 0 back in the stored record.
void SetNow(int hour, int minute, int second) {
    g_now = SYSTEMTIME{2026, 5, 0, 14, static_cast<WORD>(hour), static_cast<WORD>(minute), static_cast<WORD>(second), 0};
}

// The check word of a registration at g_now: its seconds since 1970 read as
// local calendar time, low 16 bits.
int CheckWord() {
    struct tm t {};
    t.tm_year = g_now.wYear - 1900, t.tm_mon = g_now.wMonth - 1, t.tm_mday = g_now.wDay;
    // With tm_isdst at -1, mktime decides by itself whether summer time applies, so the result
    // doesn't hang on the machine's time zone rules being known here.
    t.tm_hour = g_now.wHour, t.tm_min = g_now.wMinute, t.tm_sec = g_now.wSecond, t.tm_isdst = -1;
    // Just 16 bits fit below the slot number in an id. Seven seconds later the word is 7 higher,
    // modulo 65536, which is enough to tell two registrations of one slot apart.
    return static_cast<int>(mktime(&t) & 0xFFFF);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// With bytes given, size is ignored and the file holds just those bytes. Without them the file is
// created or emptied first, then stretched to size, so 0 leaves an empty file.
void WriteFile(const std::string& path, size_t size, const Bytes& bytes = {}) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (bytes.empty())
        fs::resize_file(path, size); // sparse: only the size counts
}

std::string Ini() {
    return kn::JoinPath(kn::WindowsFolder(), "quarro32.ini");
}

// The tests call this before pfmInit, so that the manager starts with these settings.
void SetIni(const char* key, const std::string& value) {
    WritePrivateProfileString("PFM", key, value.c_str(), Ini().c_str());
}

// Archive strings and integers as the index's tables give them.
struct Record {
    Bytes b;
    // One length byte, then the characters without a terminator: "0065" becomes 04 30 30 36 35.
    // The single byte limits this to short strings, which the names and paths here are.
    Record& Str(const std::string& s) {
        b.push_back(static_cast<unsigned char>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Low byte first, so 2 becomes 02 00 00 00. The cast to unsigned makes the shift plain for
    // negative values too.
    Record& I32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    Record& U16(uint16_t v) {
        b.push_back(static_cast<unsigned char>(v)), b.push_back(static_cast<unsigned char>(v >> 8));
        return *this;
    }
    // Sixteen bytes in the order of SYSTEMTIME's own fields, with the day of the week ahead of the
    // day.
    Record& Time(const SYSTEMTIME& t) {
        return U16(t.wYear).U16(t.wMonth).U16(t.wDayOfWeek).U16(t.wDay).U16(t.wHour).U16(t.wMinute).U16(t.wSecond).U16(
            t.wMilliseconds);
    }
};

// The check on the exit code doesn't stop the test: a failing tool is reported, and whatever it
// printed is still returned for the comparison that follows.
std::string Gsf(const std::vector<std::string>& args) {
    std::vector<std::string> all{"gsf"};
    all.insert(all.end(), args.begin(), args.end());
    std::string out;
    EXPECT_EQ(kntest::RunTool(all, &out), 0);
    return out;
}

// Gives each test fake probes, a temporary folder and an index path, but no running manager: a
// test calls pfmInit itself once its settings and free space are in place.
class Pfm : public ::testing::Test {
protected:
    void SetUp() override {
        // 50 GB on whatever root is asked for, so room plays no part unless a test replaces the
        // map.
        g_free = {{"C:\\", 50ull << 30}, {"*", 50ull << 30}};
        g_asked.clear();
        SetNow(10, 0, 0);
        pfmSetProbes(FreeSpace, Clock);
        fs::create_directories(kn::DriveRoot('C'));
        temp_ = kn::TempFolder();
        // The tests build expected paths as temp_ + "/name" and use temp_ as a key of g_free, so a
        // trailing slash would spoil both. The size check keeps a bare "/" whole.
        while (temp_.size() > 1 && temp_.back() == '/')
            temp_.pop_back();
        fs::create_directories(temp_);
        index_ = kntest::RootFolder() + "/pfm.idx";
    }
    // Also runs after a failed ASSERT, which may leave a manager running. The result isn't
    // checked, since many tests have shut down already. The fake probes stay in place until the
    // manager is gone.
    void TearDown() override {
        pfmUninit();
        pfmSetProbes(nullptr, nullptr);
    }

    // A failed registration is reported here and gives back id 0, which the manager's calls
    // refuse.
    int Register(const char* name, int temporary = 0) {
        int id = 0;
        EXPECT_EQ(pfmRegProject(name, &id, temporary), 1);
        return id;
    }
    // Allocates a preview file and writes it with size bytes.
    std::string Alloc(int id, size_t size, int* index = nullptr, int needKB = 0) {
        int i = 0;
        EXPECT_EQ(pfmAllocPrvFile(id, needKB, &i, ""), 1);
        // The lock is what tells the path, so it is taken even though the test writes the file
        // itself. The zeroed buffer makes the returned string empty if the lock fails.
        char path[260] = {0};
        EXPECT_EQ(pfmLockPrvFile(id, i, path), 1);
        WriteFile(path, size);
        pfmUnlockPrvFile(id, i);
        if (index)
            *index = i;
        return path;
    }

    std::string temp_, index_;
};

TEST_F(Pfm, TheFirstProjectTakesSlotOneAndAStaleIdFailsEveryCall) {
    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    int id = Register("c:\\work\\a.zfb");
    // The slot sits in the high 16 bits and the check word in the low 16, so slot 1 gives 65536
    // plus the check word.
    EXPECT_EQ(id, (1 << 16) | CheckWord());
    int index = 0;
    std::string path = Alloc(id, 10, &index);
    EXPECT_EQ(index, 1);
    // The name is the prefix, four digits for the slot (0065 for slot 1, 0066 for slot 2), four
    // for the record, and the default extension. Records count from 0 in the name but from 1 in
    // the index handed out, so index 1 is 0000.
    EXPECT_EQ(path, temp_ + "/~1z00650000.AVI");

    ASSERT_EQ(pfmUnregProject(id, 1), 1);
    EXPECT_FALSE(fs::exists(path));
    // The clock has to move before the slot is taken again: at the same second the check word, and
    // with it the whole id, would be the same as the old one.
    SetNow(10, 0, 7);
    int again = Register("c:\\work\\b.zfb");
    EXPECT_EQ(again >> 16, 1); // the slot is reused with a new check word
    EXPECT_NE(again, id);

    char buffer[260];
    int n = 0;
    // In turn: the right slot with the old check word, slot 0 with the current one, slot 2, which
    // holds no project, in two spellings, and plain 0. Slot and check word must both match for an
    // id to pass.
    for (int stale : {id, again & 0xFFFF, (2 << 16) | (again & 0xFFFF), again + 0x10000, 0}) {
        SCOPED_TRACE(stale);
        EXPECT_EQ(pfmSetActiveProject(stale), 0);
        EXPECT_EQ(pfmCheckProjectID(stale, "c:\\work\\b.zfb"), 0);
        EXPECT_EQ(pfmAllocPrvFile(stale, 0, &n, ""), 0);
        EXPECT_EQ(pfmLockPrvFile(stale, 1, buffer), 0);
        EXPECT_EQ(pfmUnlockPrvFile(stale, 1), 0);
        EXPECT_EQ(pfmFreePrvFile(stale, -1, 1), 0);
        EXPECT_EQ(pfmQueryPrvFile(stale, &n), 0);
        EXPECT_EQ(pfmSaveProject(stale), 0);
        EXPECT_EQ(pfmChangeProjectID(stale, &n), 0);
        EXPECT_EQ(pfmRenameProject(stale, "x"), 0);
        EXPECT_EQ(pfmUnregProject(stale, 1), 0);
    }
    EXPECT_EQ(pfmCheckProjectID(again, "C:\\WORK\\B.ZFB"), 1); // without regard to case
    EXPECT_EQ(pfmCheckProjectID(again, "c:\\work\\a.zfb"), 0);

    // A new id follows a new time; the old one is stale from then on.
    SetNow(10, 0, 9);
    int changed = 0;
    ASSERT_EQ(pfmChangeProjectID(again, &changed), 1);
    EXPECT_EQ(changed, (1 << 16) | CheckWord());
    EXPECT_EQ(pfmQueryPrvFile(again, &n), 0);
    EXPECT_EQ(pfmQueryPrvFile(changed, &n), 1);
}

TEST_F(Pfm, RecordsAreReusedFreedAndLockedByTheirIndex) {
    ASSERT_EQ(pfmInit(index_.c_str(), nullptr), 1);
    int id = Register("a.zfb");
    int i1 = 0, i2 = 0, i3 = 0;
    // The three calls run from left to right, which gives the indexes 1, 2 and 3. The third file
    // is left at 0 bytes for the clearing step further down.
    std::string p1 = Alloc(id, 100, &i1), p2 = Alloc(id, 100, &i2), p3 = Alloc(id, 0, &i3);
    EXPECT_EQ(std::vector<int>({i1, i2, i3}), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(fs::path(p2).filename(), "~1z00650001.AVI");

    // Freeing the first file reuses index 1 and its name, extension as given.
    ASSERT_EQ(pfmFreePrvFile(id, 1, 1), 1);
    EXPECT_FALSE(fs::exists(p1));
    EXPECT_EQ(pfmFreePrvFile(id, 1, 1), 0); // no longer in use
    int again = 0;
    // The extension is passed without a dot. The record number in the name stays 0000, so only the
    // ending differs from the first file's name.
    ASSERT_EQ(pfmAllocPrvFile(id, 0, &again, "wav"), 1);
    EXPECT_EQ(again, 1);
    char path[260] = {0};
    ASSERT_EQ(pfmLockPrvFile(id, 1, path), 1);
    EXPECT_EQ(std::string(path), temp_ + "/~1z00650000.wav");
    // Three records exist, so index 4 is the first one out of range.
    EXPECT_EQ(pfmLockPrvFile(id, 4, path), 0);

    // A file left on disk under a new record's name is removed first.
    int n = 0;
    ASSERT_EQ(pfmQueryPrvFile(id, &n), 1);
    EXPECT_EQ(n, 3);
    // The next allocation finds no free record and appends the fourth, whose name ends in 0003;
    // this file is put in its way.
    WriteFile(temp_ + "/~1z00650003.AVI", 50);
    ASSERT_EQ(pfmAllocPrvFile(id, 0, &again, nullptr), 1);
    EXPECT_EQ(again, 4);
    EXPECT_FALSE(fs::exists(temp_ + "/~1z00650003.AVI"));

    // -2 (and 0) clear every record but keep them; -1 removes them. Empty
    // files are left alone when clearing.
    ASSERT_EQ(pfmFreePrvFile(id, 0, 1), 1);
    EXPECT_FALSE(fs::exists(p2));
    EXPECT_TRUE(fs::exists(p3)); // empty
    ASSERT_EQ(pfmQueryPrvFile(id, &n), 1);
    // The count takes in free records as well: four were made, and all four are cleared but still
    // there.
    EXPECT_EQ(n, 4);
    ASSERT_EQ(pfmFreePrvFile(id, -1, 1), 1);
    ASSERT_EQ(pfmQueryPrvFile(id, &n), 1);
    EXPECT_EQ(n, 0);
}

TEST_F(Pfm, ALockRefusesAPathThatDoesNotFitItsBuffer) {
    // The two long names with their slashes take 242 characters, and "/~1z00650000.AVI" another
    // 16. With the root folder in front and the terminator behind, that is more than 260.
    std::string deep = kntest::RootFolder() + "/" + std::string(120, 'd') + "/" + std::string(120, 'e');
    fs::create_directories(deep);
    SetIni("PreviewPrefPath2", deep);
    SetIni("PreviewPrefPath2Check", "1");
    // Folder 1 is switched off so that the file has to go to the deep folder.
    SetIni("PreviewPrefPath1Check", "0");
    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    int id = Register("a.zfb");
    int i = 0;
    ASSERT_EQ(pfmAllocPrvFile(id, 0, &i, ""), 1);
    char path[300];
    // The buffer is larger than the 260 bytes a caller must offer, and filled with a marker. Byte
    // 259, the last of those 260, still holds it if the path was not copied.
    std::memset(path, 'x', sizeof path);
    EXPECT_EQ(pfmLockPrvFile(id, i, path), 0); // the name would need more than 260 bytes
    EXPECT_EQ(path[259], 'x');
}

TEST_F(Pfm, CacheOutFreesTheLeastRecentlyUsedInactiveProjectsToTheLimit) {
    SetIni("PreviewPrefLimitCheck", "1");
    SetIni("PreviewPrefLimit", "10000");
    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    // Oldest first: a (3000 KB), b (3000), active c (4000), d (2000).
    int a = Register("a"), b = Register("b"), c = Register("c"), d = Register("d");
    // Each request asks for 0 KB and the file is grown only afterwards. That brings the use to
    // 3000 + 3000 + 4000 + 2000 = 12000 KB, 2000 over the limit.
    std::string pa = Alloc(a, 3000 * 1024), pb = Alloc(b, 3000 * 1024), pc = Alloc(c, 4000 * 1024),
                pd = Alloc(d, 2000 * 1024);
    ASSERT_EQ(pfmSetActiveProject(c), 1);
    pfmCheckProjectID(d, "d"); // d is the most recent but for c

    int result = 0;
    ASSERT_EQ(pfmAllocPrvFile(d, 500, &result, ""), 1);
    // 12000 KB used: a goes (9000 left), and room for 500 KB was there then.
    EXPECT_FALSE(fs::exists(pa));
    // Without a there are 10000 - 9000 = 1000 KB to spare, which covers the 500 asked for, so the
    // cache-out stops before b.
    EXPECT_TRUE(fs::exists(pb));
    EXPECT_TRUE(fs::exists(pc));
    EXPECT_TRUE(fs::exists(pd));
    int n = -1;
    ASSERT_EQ(pfmQueryPrvFile(a, &n), 1);
    EXPECT_EQ(n, 0); // records removed, project kept

    // Asking for more than the limit leaves frees b and d but never the active c.
    ASSERT_EQ(pfmDoCacheOut(20000, &result), 1);
    EXPECT_FALSE(fs::exists(pb));
    EXPECT_FALSE(fs::exists(pd));
    EXPECT_TRUE(fs::exists(pc));
    // When the request can't be met from the room at hand, the result is the KB freed, here b and
    // d, and not the 6000 KB that are free afterwards. The call still returns 1.
    EXPECT_EQ(result, 3000 + 2000);
    // With enough room the answer is capacity - used.
    ASSERT_EQ(pfmDoCacheOut(100, &result), 1);
    EXPECT_EQ(result, 10000 - 4000);
}

TEST_F(Pfm, CacheOutWithoutALimitMakesRoomOnTheDrives) {
    // The probe counts in bytes, the manager in KB. These figures don't shrink as files are
    // written, so the manager's own use has to be taken off them. There is no "*" entry, so other
    // roots add nothing.
    g_free = {{"C:\\", 1000 * 1024}, {temp_, 1000 * 1024}}; // 2000 KB free
    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    int a = Register("a"), b = Register("b");
    std::string pa = Alloc(a, 600 * 1024), pb = Alloc(b, 600 * 1024);
    int result = 0;
    // 2000 - 1200 = 800 available: 700 fits, 1000 frees a.
    ASSERT_EQ(pfmDoCacheOut(700, &result), 1);
    EXPECT_EQ(result, 800);
    EXPECT_TRUE(fs::exists(pa));
    ASSERT_EQ(pfmDoCacheOut(1000, &result), 1);
    // Again the KB freed, which is the size of a, although 2000 - 600 = 1400 KB are available by
    // then.
    EXPECT_EQ(result, 600);
    EXPECT_FALSE(fs::exists(pa));
    EXPECT_TRUE(fs::exists(pb));
}

TEST_F(Pfm, FilesGoToTheFirstUsableFolderWithRoom) {
    std::string d2 = kntest::ScratchFolder("second"), d3 = kntest::ScratchFolder("third");
    SetIni("PreviewPrefPath1Check", "1");
    SetIni("PreviewPrefPath2Check", "1");
    SetIni("PreviewPrefPath3Check", "1");
    // A trailing slash in the setting is accepted. The map of free space lists this folder with
    // and without it, so the test holds for either form of the query.
    SetIni("PreviewPrefPath2", d2 + "/");
    SetIni("PreviewPrefPath3", d3);
    // In KB the three folders have 102400, 1048576 and 4194304. The cases ask for 10, 204800,
    // 2097152 and 8388608, so each size step passes over one more folder until none is left.
    g_free = {{"C:\\", 50ull << 30}, {temp_, 100ull << 20}, {d2 + "/", 1 << 30}, {d2, 1 << 30}, {d3, 4ull << 30}};
    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    int id = Register("a");
    char path[260];
    int i = 0;
    struct Case {
        int sizeKB;
        std::string folder;
    } cases[] = {
        {10, temp_},      // 10 + 1024 KB below the 100 MB of folder 1
        {200 * 1024, d2}, // too much for folder 1
        {-200 * 1024, d2}, // a negative size counts as its absolute value
        {2 * 1024 * 1024, d3},
        {8 * 1024 * 1024, temp_}, // nowhere: folder 1
    };
    // No file is written here, so the cases don't use up each other's room and their order doesn't
    // matter.
    for (const Case& c : cases) {
        ASSERT_EQ(pfmAllocPrvFile(id, c.sizeKB, &i, ""), 1);
        ASSERT_EQ(pfmLockPrvFile(id, i, path), 1);
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(c.folder)) << c.sizeKB;
    }
}

TEST_F(Pfm, TemporaryAndEmptyProjectsGoAtShutdownTheRestComesBack) {
    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    int keep = Register("c:\\keep.zfb");
    std::string kept = Alloc(keep, 5000);
    // An hour between registrations gives the projects different times and check words, and makes
    // the last one clearly the most recent.
    SetNow(11, 0, 0);
    int temp = Register("c:\\temp.zfb", 1);
    std::string tempFile = Alloc(temp, 5000);
    ASSERT_EQ(pfmSaveProject(keep), 1);
    SetNow(12, 0, 0);
    int empty = Register("c:\\empty.zfb"); // most recent, without files
    (void)empty;
    ASSERT_EQ(pfmUninit(), 1);
    EXPECT_FALSE(fs::exists(tempFile));
    EXPECT_TRUE(fs::exists(kept));

    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    // The id from the first run still works, because its check word is kept in the index and not
    // made anew at start.
    EXPECT_EQ(pfmCheckProjectID(keep, "c:\\keep.zfb"), 1);
    EXPECT_EQ(pfmCheckProjectID(temp, "c:\\temp.zfb"), 0);
    EXPECT_EQ(pfmCheckProjectID(empty, "c:\\empty.zfb"), 0);
    char path[260];
    ASSERT_EQ(pfmLockPrvFile(keep, 1, path), 1);
    EXPECT_EQ(std::string(path), kept);
    EXPECT_TRUE(fs::exists(kept)); // owned: not an orphan
}

TEST_F(Pfm, TheIndexHoldsTheRecordsByteForByteAndLibgsfReadsIt) {
    if (!kntest::HaveTool("gsf"))
        GTEST_SKIP() << "gsf not installed";
    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    SYSTEMTIME first = g_now;
    int a = Register("c:\\video\\a.zfb");
    std::string pa = Alloc(a, 10);
    Alloc(a, 10);
    // Leaves a with a free first record and a used second one, so the stored table must show both
    // kinds.
    pfmFreePrvFile(a, 1, 1);
    SetNow(10, 30, 0);
    SYSTEMTIME second = g_now;
    int b = Register("c:\\video\\b.zfb");
    ASSERT_EQ(pfmUninit(), 1);
    (void)b;

    std::string list = Gsf({"list", index_});
    for (const char* name : {"CzPrvFileMgr", "0065"})
        EXPECT_NE(list.find(name), std::string::npos) << list;
    EXPECT_EQ(list.find("0066"), std::string::npos) << list; // b's record was never saved
    // b has no records and was the most recent: it is gone, slot 2 dropped.
    Record mgr;
    // The clock goes back to a's registration so that CheckWord gives the word stored for a.
    SetNow(10, 0, 0);
    // The first number is the last slot, 1, so entries for slots 0 and 1 follow, each a word and a
    // stream name. The second number, 2, is the lowest slot without a project. The unused slot 0
    // has an empty name.
    mgr.I32(1).I32(2).U16(1).Str("").U16(static_cast<uint16_t>(CheckWord())).Str("0065");
    std::string m = Gsf({"cat", index_, "CzPrvFileMgr"});
    EXPECT_EQ(Bytes(m.begin(), m.end()), mgr.b);
    Record project;
    // After the time comes the record count, then one path per record. The freed first record is
    // an empty string, which keeps the second in its place. The time is that of a's registration,
    // though the clock stood at 10:30 by the shutdown.
    project.Str("c:\\video\\a.zfb").Str("0065").I32(0).Time(first).I32(2).Str("").Str(temp_ + "/~1z00650001.AVI");
    std::string p = Gsf({"cat", index_, "0065"});
    EXPECT_EQ(Bytes(p.begin(), p.end()), project.b);
    (void)second;
}

TEST_F(Pfm, AnIndexMadeByLibgsfIsReadAndItsFilesAreOwned) {
    if (!kntest::HaveTool("gsf"))
        GTEST_SKIP() << "gsf not installed";
    std::string src = kntest::ScratchFolder("streams");
    SYSTEMTIME t{2025, 12, 0, 1, 8, 0, 0, 0};
    // The clock is set to the stored time just to work out the check word that belongs to it.
    g_now = t;
    uint16_t check = static_cast<uint16_t>(CheckWord());
    std::string owned = temp_ + "/~1z00660001.AVI", freed = temp_ + "/~1z00660000.AVI";
    Record mgr, project;
    // The last slot is 2 here, and slot 1 has an empty name, which marks it as free.
    mgr.I32(2).I32(1).U16(1).Str("").U16(0).Str("").U16(check).Str("0066");
    project.Str("d:\\clips\\x.zfb").Str("0066").I32(0).Time(t).I32(2).Str("").Str(owned);
    WriteFile(src + "/CzPrvFileMgr", 0, mgr.b);
    WriteFile(src + "/0066", 0, project.b);
    const std::string cwd = fs::current_path();
    // The tool is run inside the folder so that the streams are named by the bare file names,
    // without a path.
    fs::current_path(src);
    ASSERT_EQ(kntest::RunTool({"gsf", "createole", index_, "CzPrvFileMgr", "0066"}), 0);
    fs::current_path(cwd);
    WriteFile(owned, 100);
    WriteFile(freed, 100); // its record is free: an orphan

    // The clock is moved away from the stored time, so the id below can match only if its check
    // word comes from the index.
    SetNow(10, 0, 0);
    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    int id = (2 << 16) | check;
    EXPECT_EQ(pfmCheckProjectID(id, "D:\\clips\\X.zfb"), 1);
    EXPECT_TRUE(fs::exists(owned));
    EXPECT_FALSE(fs::exists(freed));
    int n = 0;
    ASSERT_EQ(pfmQueryPrvFile(id, &n), 1);
    EXPECT_EQ(n, 2);
    // The free slot 1 is taken first, the free record 0 next.
    int other = Register("y");
    EXPECT_EQ(other >> 16, 1);
    int index = 0;
    ASSERT_EQ(pfmAllocPrvFile(id, 0, &index, ""), 1);
    // Index 1 is record 0, the free one; the table doesn't grow to a third record.
    EXPECT_EQ(index, 1);
}

TEST_F(Pfm, DamagedIndexesLeaveAnEmptyManagerAndTouchNoFile) {
    // Carries the name of slot 1, record 0. An empty manager owns nothing, so an orphan scan would
    // delete this file if one were run.
    std::string file = temp_ + "/~1z00650000.AVI";
    struct Case {
        const char* what;
        Bytes manager;
        Bytes project;
    };
    Record huge, badName, shortProject, hugeCount;
    huge.I32(0x7FFFFFF0).I32(1);
    // Slot 1 belongs with stream 0065, but this table names 0099 for it.
    badName.I32(1).I32(2).U16(1).Str("").U16(5).Str("0099");
    shortProject.I32(1).I32(2).U16(1).Str("").U16(5).Str("0065");
    // Claims 0x40000000 records and ends right there. The count has to be held against what the
    // stream can contain before it is used.
    hugeCount.Str("p").Str("0065").I32(0).Time(g_now).I32(0x40000000);
    Record truncated;
    // Ends where the eight words of the time should start.
    truncated.Str("p").Str("0065").I32(0);
    const Case cases[] = {
        {"slot count out of range", huge.b, {}},
        {"a slot naming another slot's stream", badName.b, hugeCount.b},
        {"a record count beyond the stream", shortProject.b, hugeCount.b},
        {"a truncated project record", shortProject.b, truncated.b},
        {"a project stream missing", shortProject.b, {}},
    };
    if (!kntest::HaveTool("gsf"))
        GTEST_SKIP() << "gsf not installed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string src = kntest::ScratchFolder(std::string("bad") + std::to_string(&c - cases));
        WriteFile(src + "/CzPrvFileMgr", 0, c.manager);
        std::vector<std::string> args{"gsf", "createole", index_, "CzPrvFileMgr"};
        // An empty project means that the stream is left out altogether, which is how the last
        // case gets its missing stream.
        if (!c.project.empty()) {
            WriteFile(src + "/0065", 0, c.project);
            args.push_back("0065");
        }
        // Each case starts from a new file, since the manager of the case before used the same
        // path.
        fs::remove(index_);
        const std::string cwd = fs::current_path();
        fs::current_path(src);
        ASSERT_EQ(kntest::RunTool(args), 0);
        fs::current_path(cwd);
        WriteFile(file, 100);
        ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
        EXPECT_TRUE(fs::exists(file)); // no scan without a readable index
        int id = Register("new");
        // Slot 1 is handed out even though some of these tables list it as taken, so nothing of a
        // damaged index is kept.
        EXPECT_EQ(id >> 16, 1);
        ASSERT_EQ(pfmUninit(), 1);
    }
}

TEST_F(Pfm, TheOrphanScanDeletesOnlyUnownedFilesOfTheExactPattern) {
    std::string other = kntest::ScratchFolder("other");
    fs::create_directories(temp_ + "/~1z00650002.AVI"); // a folder of the pattern
    struct Entry {
        std::string name;
        size_t size;
        bool survives;
    };
    const std::vector<Entry> entries = {
        {"~1z00650000.AVI", 10, true},   // owned, in use
        {"~1z00650001.AVI", 10, false},  // its record is free
        {"~1z00660000.avi", 10, false},  // no such project
        {"~1Z00670000.AVI", 10, false},  // prefix without regard to case
        {"~1z00680000.AVI", 0, true},    // empty
        {"~1zReport.doc", 10, true},
        {"~1z0065zzzz.AVI", 10, true},
        {"~1z00650000.AVI.bak", 10, true},
        {"~1z00650000.ABCDE", 10, true}, // extension of five
        {"~1z0065000.AVI", 10, true},    // seven digits
        {"x~1z00690000.AVI", 10, true},
    };
    // Written before the first start as well, when no index exists yet: that start must not scan,
    // and the manager must cope with files already under its names.
    for (const Entry& e : entries)
        WriteFile(temp_ + "/" + e.name, e.size);
    WriteFile(other + "/target.avi", 10);
    fs::create_symlink(other + "/target.avi", temp_ + "/~1z006A0000.AVI");

    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    int id = Register("a");
    Alloc(id, 0); // ~1z00650000
    int i = 0;
    ASSERT_EQ(pfmAllocPrvFile(id, 0, &i, ""), 1);
    // Leaves record 1 free, so that 00650001 belongs to a known project but to no record in use.
    ASSERT_EQ(pfmFreePrvFile(id, i, 0), 1);
    // Allocating removed or emptied the files under the two names of project a. They are written
    // again so that the second start meets the full set.
    for (const Entry& e : entries)
        WriteFile(temp_ + "/" + e.name, e.size);
    ASSERT_EQ(pfmSaveProject(id), 1);
    ASSERT_EQ(pfmUninit(), 1);

    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    for (const Entry& e : entries)
        EXPECT_EQ(fs::exists(temp_ + "/" + e.name), e.survives) << e.name;
    EXPECT_TRUE(fs::is_directory(temp_ + "/~1z00650002.AVI"));
    // The link fits the pattern and leads to a file with content, yet both the link and its target
    // must stay.
    EXPECT_TRUE(fs::is_symlink(temp_ + "/~1z006A0000.AVI"));
    EXPECT_TRUE(fs::exists(other + "/target.avi"));
}

TEST_F(Pfm, AShortPrefixKeepsItsOwnFilesAtTheScan) {
    ASSERT_EQ(pfmInit(index_.c_str(), "ab"), 1);
    int id = Register("a");
    std::string live = Alloc(id, 10);
    // With two letters the digits begin one place earlier than with the default prefix. The scan
    // has to follow that, or it would misread the slot and record and take a live file for an
    // orphan.
    EXPECT_EQ(fs::path(live).filename(), "ab00650000.AVI");
    WriteFile(temp_ + "/ab00650001.AVI", 10); // no record
    ASSERT_EQ(pfmSaveProject(id), 1);
    ASSERT_EQ(pfmUninit(), 1);
    ASSERT_EQ(pfmInit(index_.c_str(), "ab"), 1);
    EXPECT_TRUE(fs::exists(live));
    EXPECT_FALSE(fs::exists(temp_ + "/ab00650001.AVI"));
}

// Run in a process of its own by the test below: a second manager on the
// index of the first.
TEST_F(Pfm, SecondProcess) {
    const char* index = std::getenv("PFM_SECOND_INDEX");
    const char* folder = std::getenv("PFM_SECOND_FOLDER");
    // In an ordinary run of all tests the variables are not set and this one is skipped; the
    // parent test sets them for the process it starts.
    if (!index || !folder)
        GTEST_SKIP() << "run by AnotherProcessOnTheSameIndexLeavesTheFirstOnesFilesAlone";
    SetIni("PreviewPrefPath2", folder);
    SetIni("PreviewPrefPath2Check", "1");
    ASSERT_EQ(pfmInit(index, ""), 1);
    int id = Register("b");
    int i = 0;
    // Slot 1 and record 0 are the first process's name too: that file stays.
    ASSERT_EQ(pfmAllocPrvFile(id, 0, &i, ""), 1);
    // A single manager removes a leftover file under a new record's name. Here the name of record
    // 0 is passed over and record 1 is used, hence index 2.
    EXPECT_EQ(i, 2);
    ASSERT_EQ(pfmUninit(), 1);
}

TEST_F(Pfm, AnotherProcessOnTheSameIndexLeavesTheFirstOnesFilesAlone) {
    std::string folder = kntest::ScratchFolder("shared");
    SetIni("PreviewPrefPath2", folder);
    SetIni("PreviewPrefPath2Check", "1");
    SetIni("PreviewPrefPath1Check", "0");
    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    int id = Register("a");
    // The project is not saved before the second process starts, so the index alone can't tell
    // that process that the file is owned.
    std::string unsaved = Alloc(id, 100);
    ASSERT_EQ(fs::path(unsaved).parent_path(), fs::path(folder));
    std::string before = kntest::HaveTool("gsf") ? Gsf({"cat", index_, "CzPrvFileMgr"}) : "";

    // The child process inherits these. They are removed right after the start so that they don't
    // reach anything run later.
    setenv("PFM_SECOND_INDEX", index_.c_str(), 1);
    setenv("PFM_SECOND_FOLDER", folder.c_str(), 1);
    int pid = kntest::SpawnProgram({kntest::TestBinFolder() + "/proxycache_tests", "--gtest_filter=Pfm.SecondProcess"});
    unsetenv("PFM_SECOND_INDEX");
    unsetenv("PFM_SECOND_FOLDER");
    ASSERT_GT(pid, 0);
    // The child is a test program too, so an exit code of 0 says that none of its checks failed.
    EXPECT_EQ(kntest::WaitProgram(pid, [] {}, 20), 0);

    EXPECT_TRUE(fs::exists(unsaved));
    EXPECT_EQ(ReadFile(unsaved).size(), 100u);
    if (!before.empty()) {
        EXPECT_EQ(Gsf({"cat", index_, "CzPrvFileMgr"}), before); // the second one wrote nothing
    }
}

TEST_F(Pfm, RenamingOntoAnotherProjectsNameTakesThatProjectsPlace) {
    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    int old = Register("c:\\a.zfb");
    std::string oldFile = Alloc(old, 10);
    SetNow(10, 0, 1);
    int active = Register("c:\\b.zfb");
    std::string activeFile = Alloc(active, 10);
    ASSERT_EQ(pfmSetActiveProject(active), 1);
    SetNow(10, 0, 2);
    int temp = Register("untitled", 1);
    std::string tempFile = Alloc(temp, 10);

    // The name matches a's without regard to case. The project that held it is unregistered with
    // its files, and its id goes stale.
    ASSERT_EQ(pfmRenameProject(temp, "C:\\A.ZFB"), 1);
    EXPECT_FALSE(fs::exists(oldFile));
    EXPECT_EQ(pfmCheckProjectID(old, "c:\\a.zfb"), 0);
    // The active project is never unregistered for a rename.
    ASSERT_EQ(pfmRenameProject(temp, "c:\\b.zfb"), 1);
    EXPECT_TRUE(fs::exists(activeFile));
    // Two projects now carry the name b.zfb, and each is still reached by its own id.
    EXPECT_EQ(pfmCheckProjectID(active, "c:\\b.zfb"), 1);
    // Made permanent: it outlives the shutdown.
    ASSERT_EQ(pfmSaveProject(temp), 1);
    ASSERT_EQ(pfmUninit(), 1);
    EXPECT_TRUE(fs::exists(tempFile));
    ASSERT_EQ(pfmInit(index_.c_str(), ""), 1);
    // The project was registered as temporary; saving it under its new name is what brings it back
    // with the same id.
    EXPECT_EQ(pfmCheckProjectID(temp, "c:\\b.zfb"), 1);
}

TEST_F(Pfm, SettingsPrefixesAndDriveRoots) {
    // All flags 0, and no valid folder 2 to 4: folder 1 comes back in use.
    SetIni("PreviewPrefPath1Check", "0");
    SetIni("PreviewPrefPath2", "\\\\server\\share");
    SetIni("PreviewPrefPath2Check", "1");
    SetIni("PreviewPrefLimit", "0");
    ASSERT_EQ(pfmInit(index_.c_str(), "abcd"), 1);
    char prefix[8] = {0};
    ASSERT_EQ(pfmGetPrefixOfPrvFile(prefix), 1);
    EXPECT_STREQ(prefix, "abc");
    ASSERT_EQ(pfmUninit(), 1);
    // The default of 7 would show up if the key were missing, so this proves that the corrected
    // flag was written to the file.
    EXPECT_EQ(GetPrivateProfileInt("PFM", "PreviewPrefPath1Check", 7, Ini().c_str()), 1u);
    // Folder 2 can't be used, but its flag stays as the user set it.
    EXPECT_EQ(GetPrivateProfileInt("PFM", "PreviewPrefPath2Check", 7, Ini().c_str()), 1u);
    // A limit of 0 is replaced by 1024 and written back.
    EXPECT_EQ(GetPrivateProfileInt("PFM", "PreviewPrefLimit", 7, Ini().c_str()), 1024u);

    for (auto [given, used] : {std::pair<const char*, const char*>{"", "~1z"}, {"ab", "ab"}, {"abcd", "abc"}}) {
        ASSERT_EQ(pfmInit(index_.c_str(), given), 1);
        ASSERT_EQ(pfmGetPrefixOfPrvFile(prefix), 1);
        EXPECT_STREQ(prefix, used);
        ASSERT_EQ(pfmUninit(), 1);
    }
    EXPECT_EQ(pfmGetPrefixOfPrvFile(prefix), 0); // no manager

    struct Root {
        const char* path;
        const char* root;
    } roots[] = {
        {"d:\\video\\clips", "d:\\"},
        {"d:", "d:"},
        {"\\\\server\\share\\dir", "\\\\server\\share\\"},
        {"\\\\server\\share", "\\\\server\\share"},
    };
    g_free = {{"d:\\", 5ull << 40}, {"\\\\server\\share\\", 2048}};
    for (const Root& r : roots) {
        g_asked.clear();
        // The result is ignored, as some of these roots are not in g_free and fail; only the root
        // that was asked for counts.
        pfmGetDiskFreeSpaceKB(r.path);
        ASSERT_EQ(g_asked.size(), 1u);
        EXPECT_EQ(g_asked[0], r.root) << r.path;
    }
    // 5 TB are 5368709120 KB, more than 32 bits hold, so the answer stops at the largest value
    // instead of wrapping round.
    EXPECT_EQ(pfmGetDiskFreeSpaceKB("d:\\x"), 0xFFFFFFFFu); // 5 TB
    EXPECT_EQ(pfmGetDiskFreeSpaceKB("\\\\server\\share\\x"), 2u);
    EXPECT_EQ(pfmGetDiskFreeSpaceKB("e:\\x"), 0u); // the query fails
    // The platform's own figure for a real folder.
    pfmSetProbes(nullptr, Clock);
    EXPECT_GT(pfmGetDiskFreeSpaceKB(kntest::RootFolder().c_str()), 0u);
    EXPECT_GT(pfmGetDiskFreeSpaceKB("C:\\"), 0u);
}

} // namespace
