/*
 * Exercises the editor's sound buffers with real memory, files and registry entries: where a
 * buffer is stored, how records are reused, copying, access by position, and what happens when
 * disk, memory or the work folder fails. Each test allocates buffers by format and frame count and
 * addresses them by index, where 0 means failure. Reads and writes at a position need the buffer
 * locked, while copying needs it unlocked. Several tests also check which messages were shown,
 * since some refusals must stay silent.
 */
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "audioeditor/core/tests/AECoreTestEnv.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Registry.h"
#include "tests/TestSupport.h"

namespace {

using namespace aetest;

class BufferStore : public CoreTest {};

// A storeKind of 1 is memory and 2 is a temporary file. The first case is 1,572,864 frames of 4
// bytes, exactly 6,291,456 bytes.
TEST_F(BufferStore, SmallBuffersLiveInMemoryAndLargeOrEmptyOnesInFiles) {
    struct Case {
        PCMWAVEFORMAT format;
        DWORD frames;
        int force;
        BYTE kind;
    };
    const PCMWAVEFORMAT stereo16 = Pcm(44100, 2, 16), mono8 = Pcm(8000, 1, 8);
    const Case cases[] = {
        {stereo16, 0x600000 / 4, 0, 1},     // exactly 6 MiB still counts as small
        {mono8, 0x600000 + 1, 0, 2},        // one byte more
        {stereo16, 10, 1, 2},               // asked for a file
        {mono8, 0, 0, 2},                   // no frames: an empty file
        {mono8, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const int index = AEAllocBuffer(&c.format, c.frames, c.force);
        ASSERT_GT(index, 0);
        const AEBufferRec* b = AEBuffer(index);
        EXPECT_EQ(b->storeKind, c.kind);
        EXPECT_EQ(b->frames, c.frames);
        if (c.kind == 2) {
            EXPECT_EQ(std::filesystem::file_size(b->tempPath), AEFrameBytes(c.frames, c.format))
                << "the file has its full size from the start";
        }
        EXPECT_EQ(AEFreeBuffer(index), 1);
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(BufferStore, ThePoolGrowsByTwentyRecords) {
    const PCMWAVEFORMAT f = Pcm(8000, 1, 8);
    // Index 0 is not handed out, so a pool of 20 records serves 19 buffers and the twentieth
    // request makes it grow.
    for (int i = 1; i <= 19; ++i)
        ASSERT_EQ(AEAllocBuffer(&f, 4, 0), i);
    EXPECT_EQ(AEBufferPoolSize, 20);
    EXPECT_EQ(AEAllocBuffer(&f, 4, 0), 20);
    EXPECT_EQ(AEBufferPoolSize, 40);
    // A freed record is the next one handed out.
    ASSERT_EQ(AEFreeBuffer(7), 1);
    EXPECT_EQ(AEFreeBuffer(7), 0) << "a record not in use";
    EXPECT_EQ(AEAllocBuffer(&f, 4, 0), 7);
}

TEST_F(BufferStore, CopiesBetweenEveryKindOfBufferAcrossChunkBorders) {
    // 8-bit mono: a frame is a byte, so the lengths are the file copy's
    // 16,384-byte chunk less one, equal and plus one.
    const PCMWAVEFORMAT f = Pcm(8000, 1, 8);
    for (DWORD bytes : {16383u, 16384u, 16385u})
        for (int sourceFile : {0, 1})
            for (int targetFile : {0, 1}) {
                SCOPED_TRACE(testing::Message() << bytes << " bytes, file " << sourceFile << " -> " << targetFile);
                // The copy reads from frame 7 and writes to frame 11, so mixed-up offsets would
                // show. The target is 20 bytes longer than the copy, which leaves 11 bytes before
                // it and 9 behind it that must keep 0x55.
                const std::vector<BYTE> source = Noise(bytes + 7, bytes + sourceFile);
                const int s = BufferWith(f, source, sourceFile);
                const int t = BufferWith(f, std::vector<BYTE>(bytes + 20, 0x55), targetFile);
                ASSERT_GT(s, 0);
                ASSERT_GT(t, 0);
                ASSERT_EQ(AEBuffer(s)->storeKind, sourceFile ? 2 : 1);
                ASSERT_EQ(AECopyFrames(t, 11, s, 7, bytes), 1);
                const std::vector<BYTE> out = BufferBytes(t);
                ASSERT_EQ(out.size(), bytes + 20u);
                EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + 11), std::vector<BYTE>(11, 0x55));
                EXPECT_TRUE(std::equal(out.begin() + 11, out.begin() + 11 + bytes, source.begin() + 7));
                EXPECT_EQ(std::vector<BYTE>(out.begin() + 11 + bytes, out.end()), std::vector<BYTE>(9, 0x55));
                AEFreeBuffer(s);
                AEFreeBuffer(t);
            }
    // A duplicate holds the same frames in a buffer of its own.
    const std::vector<BYTE> sound = Noise(5000, 1);
    const int original = BufferWith(f, sound, 1);
    const int copy = AEDuplicateBuffer(original);
    ASSERT_GT(copy, 0);
    EXPECT_NE(copy, original);
    EXPECT_EQ(BufferBytes(copy), sound);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(BufferStore, ALockedBufferIsNotCopiedAndNothingIsShown) {
    const PCMWAVEFORMAT f = Pcm(8000, 1, 8);
    const int a = BufferWith(f, Noise(100, 2), 0), b = BufferWith(f, Noise(100, 3), 1);
    ASSERT_EQ(AELockBuffer(b), 1);
    // Only b is locked, so the two calls cover a locked source and a locked target.
    EXPECT_EQ(AECopyFrames(a, 0, b, 0, 10), 0);
    EXPECT_EQ(AECopyFrames(b, 0, a, 0, 10), 0);
    ASSERT_EQ(AEUnlockBuffer(b), 1);
    EXPECT_EQ(AEUnlockBuffer(b), 0) << "not locked any more";
    EXPECT_EQ(AECopyFrames(a, 0, b, 0, 0), 1) << "no frames: nothing moves";
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(BufferStore, SequentialAndPositionedCallsStayInsideTheBuffer) {
    for (int file : {0, 1}) {
        SCOPED_TRACE(file);
        const PCMWAVEFORMAT f = Pcm(22050, 2, 16);
        // A frame has 4 bytes, so this is 100 frames; frame 10 starts at byte 40 and frame 20 at
        // byte 80.
        const std::vector<BYTE> sound = Noise(400, 9);
        const int b = BufferWith(f, sound, file);
        ASSERT_EQ(AELockBuffer(b), 1);
        std::vector<BYTE> part(40);
        ASSERT_EQ(AESeekFrame(b, 10), 1);
        // Reading no frames must leave the position at frame 10, which the next read proves.
        ASSERT_EQ(AEReadNext(b, 0, part.data()), 1) << "0 frames read";
        ASSERT_EQ(AEReadNext(b, 10, part.data()), 1);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), sound.begin() + 40));
        ASSERT_EQ(AEReadNext(b, 10, part.data()), 1) << "the position moved on by the frames read";
        EXPECT_TRUE(std::equal(part.begin(), part.end(), sound.begin() + 80));
        // Frame 99 is the last one and covers bytes 396 to 399.
        ASSERT_EQ(AEWriteAt(b, 99, 1, "\1\2\3\4"), 1);
        if (!file) {
            EXPECT_EQ(AEReadAt(b, 95, 10, part.data()), 0);
            EXPECT_EQ(LastPlace(), "6031.10.0");
            // The sequential reads ended at frame 30, so this refusal shows that a positioned call
            // moves the same position.
            EXPECT_EQ(AEWriteNext(b, 1, part.data()), 0) << "the position is at the end";
            EXPECT_EQ(LastPlace(), "6031.11.0");
        }
        ASSERT_EQ(AEUnlockBuffer(b), 1);
        EXPECT_EQ(BufferBytes(b)[396], 1);
    }
}

TEST_F(BufferStore, NoTemporaryFileOutlivesItsBuffer) {
    const PCMWAVEFORMAT f = Pcm(8000, 1, 8);
    const int a = AEAllocBuffer(&f, 100, 1);
    AEAllocBuffer(&f, 0, 0);
    AEAllocBuffer(&f, 10, 1);
    // The empty buffer has a file as well, though it was not asked for.
    ASSERT_EQ(FilesWithPrefix(AEWorkFolder, "WBF").size(), 3u);
    ASSERT_EQ(AELockBuffer(a), 1);
    // Freeing must remove the file even while the buffer is locked.
    AEFreeBuffer(a);
    EXPECT_EQ(FilesWithPrefix(AEWorkFolder, "WBF").size(), 2u);
    AEFreeBufferPool();
    EXPECT_TRUE(FilesWithPrefix(AEWorkFolder, "WBF").empty());
    // The pool itself is gone after AEFreeBufferPool and has to be made again before buffers can
    // be used.
    ASSERT_EQ(AEInitBufferPool(), 1);
}

TEST_F(BufferStore, AFullWorkDiskRefusesFileBuffers) {
    // At 8-bit mono a frame is one byte, so the frame counts below compare directly with these
    // 1000 free bytes.
    AEFreeSpaceProbe = [](const char*) -> ULONGLONG { return 1000; };
    const PCMWAVEFORMAT f = Pcm(8000, 1, 8);
    EXPECT_EQ(AEAllocBuffer(&f, 1000, 1), 1) << "exactly what is free";
    EXPECT_EQ(AEAllocBuffer(&f, 1001, 1), 0);
    EXPECT_EQ(LastPlace(), "6031.3.2");
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_GT(AEAllocBuffer(&f, 1001, 0), 0) << "memory still serves";
}

TEST_F(BufferStore, TheWorkFolderComesFromTheRegistryWhenFilesCanBeMadeThere) {
    const std::string key = AEString(1210) + "\\" + AEString(1211);
    auto setFolder = [&](const std::string& folder) {
        HKEY hkey = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hkey,
                                 nullptr),
                  ERROR_SUCCESS);
        // The length of a REG_SZ value includes the terminating null, hence the plus one.
        RegSetValueEx(hkey, AEString(1212).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                      static_cast<DWORD>(folder.size() + 1));
        RegCloseKey(hkey);
    };
    char temp[AE_MAX_PATH];
    GetTempPath(sizeof temp, temp);
    std::string tempFolder = temp;
    // GetTempPath ends its result with a separator, which the work folder is expected not to have.
    tempFolder.pop_back();

    const std::string chosen = kntest::ScratchFolder("work");
    setFolder(chosen);
    AEDetermineWorkFolder();
    EXPECT_EQ(std::string(AEWorkFolder), chosen);

    // One folder does not exist and the other exists but takes no new files; both must lead to the
    // temporary folder.
    for (const std::string& unusable : {chosen + "/missing", std::string("/proc")}) {
        SCOPED_TRACE(unusable);
        setFolder(unusable);
        AEDetermineWorkFolder();
        EXPECT_EQ(std::string(AEWorkFolder), tempFolder);
    }
    // Permission bits do not stop root from creating files, so the check would fail there.
    if (geteuid() != 0) {
        const std::string locked = kntest::ScratchFolder("locked");
        chmod(locked.c_str(), 0555);
        setFolder(locked);
        AEDetermineWorkFolder();
        EXPECT_EQ(std::string(AEWorkFolder), tempFolder);
        // Made writable again so that the folder can be cleaned up.
        chmod(locked.c_str(), 0755);
    }

    // A work folder that goes away is replaced before the next file is made.
    const std::string passing = kntest::ScratchFolder("passing");
    setFolder(passing);
    // The folder is accepted while it exists and deleted afterwards, so the allocation itself has
    // to notice the loss.
    AEDetermineWorkFolder();
    std::filesystem::remove_all(passing);
    const PCMWAVEFORMAT f = Pcm(8000, 1, 8);
    const int b = AEAllocBuffer(&f, 10, 1);
    ASSERT_GT(b, 0);
    EXPECT_EQ(std::filesystem::path(AEBuffer(b)->tempPath).parent_path().string(), tempFolder);
}

TEST_F(BufferStore, SizesAndOffsetsPastFourGibibytesDoNotWrap) {
    // 700 M frames of 16-bit stereo are 2.8 GB: a sparse file, written and
    // read at its last frame.
    AEFreeSpaceProbe = [](const char*) -> ULONGLONG { return 1ull << 40; };
    const PCMWAVEFORMAT f = Pcm(44100, 2, 16);
    // At 4 bytes a frame the last one starts at byte 2,799,999,996, beyond what a signed 32-bit
    // offset can hold. The size past 4 GiB is only calculated: 4,294,967,295 frames make
    // 17,179,869,180 bytes.
    const DWORD frames = 700000000;
    EXPECT_EQ(AEFrameBytes(frames, f), 2800000000ull);
    EXPECT_EQ(AEFrameBytes(0xFFFFFFFFu, f), 0xFFFFFFFFull * 4) << "beyond 4 GiB";
    const int b = AEAllocBuffer(&f, frames, 0);
    if (!b)
        GTEST_SKIP() << "the work folder's file system cannot hold a sparse 2.8 GB file";
    EXPECT_EQ(std::filesystem::file_size(AEBuffer(b)->tempPath), 2800000000ull);
    ASSERT_EQ(AELockBuffer(b), 1);
    const BYTE last[4] = {1, 2, 3, 4};
    ASSERT_EQ(AEWriteAt(b, frames - 1, 1, last), 1);
    BYTE back[4] = {};
    ASSERT_EQ(AEReadAt(b, frames - 1, 1, back), 1);
    EXPECT_EQ(std::memcmp(back, last, 4), 0);
    ASSERT_EQ(AESeekFrame(b, frames - 1), 1);
    // Cleared so that the bytes of the positioned read cannot pass for those of the sequential
    // one.
    std::memset(back, 0, 4);
    ASSERT_EQ(AEReadNext(b, 1, back), 1);
    EXPECT_EQ(std::memcmp(back, last, 4), 0);
    ASSERT_EQ(AEUnlockBuffer(b), 1);
    EXPECT_EQ(std::filesystem::file_size(AEBuffer(b)->tempPath), 2800000000ull) << "never extended";
}

TEST_F(BufferStore, AMemoryBufferFallsBackToAFileWhenMemoryIsRefused) {
    AEGlobalAlloc = [](UINT, SIZE_T) -> HGLOBAL { return nullptr; };
    const PCMWAVEFORMAT f = Pcm(8000, 1, 8);
    // At 100 bytes and without asking for a file, this would normally be a memory buffer.
    const int b = AEAllocBuffer(&f, 100, 0);
    // Put back before the checks, because a failing ASSERT leaves the test at once and would keep
    // the refusing function in place.
    AEGlobalAlloc = GlobalAlloc;
    ASSERT_GT(b, 0);
    EXPECT_EQ(AEBuffer(b)->storeKind, 2);
}

} // namespace
