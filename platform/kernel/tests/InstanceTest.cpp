/*
 * Tests named locks and named semaphores, both inside one process and between processes. Helper
 * programs are started to try a name or to hold it, and they answer by exit code: 1 when the name
 * is already taken or exists, 0 when it is free. Files named ready and stop, not fixed delays,
 * tell when a holder has its lock and when it should end.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Instance.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/tests/helpers/RunHelper.h"
#include "tests/TestSupport.h"

namespace {

TEST(Instance, OneHolderPerNameInTheProcess) {
    kn::SingleInstanceLock a, b, c;
    EXPECT_TRUE(a.TryAcquire("VX_CLASS"));
    EXPECT_TRUE(a.IsHeld());
    SetLastError(0);
    EXPECT_FALSE(b.TryAcquire("VX_CLASS"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(b.TryAcquire("Local\\VX_CLASS")) << "the namespace prefix names the same lock";
    EXPECT_TRUE(c.TryAcquire("vx_class")) << "names keep their case";
    a.Release();
    EXPECT_FALSE(a.IsHeld());
    EXPECT_TRUE(b.TryAcquire("VX_CLASS"));
    // An empty name is refused even though a holds nothing at this point.
    EXPECT_FALSE(a.TryAcquire(""));
}

// A second process started while the first holds the lock sees it held; when
// the first ends, normally or killed, the lock is free.
TEST(Instance, SecondProcessSeesTheLockUntilTheFirstEnds) {
    std::string folder = kntest::ScratchFolder();
    for (bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "holder killed" : "holder ends");
        // Each round has its own file names, so the ready file of the first round cannot be
        // mistaken for the second holder's signal.
        std::string ready = folder + (crash ? "/ready2" : "/ready1"),
                    stop = folder + (crash ? "/stop2" : "/stop1");
        HANDLE holder = kntest::StartHelper({"hold-instance", "AE Single", ready, stop});
        ASSERT_NE(holder, nullptr);
        // Trying the name before the holder has it could succeed by chance, so the test waits for
        // the signal first.
        ASSERT_TRUE(kntest::WaitForFile(ready));

        EXPECT_EQ(kntest::RunHelper({"try-instance", "AE Single"}), 1u) << "held by the first process";
        kn::SingleInstanceLock mine;
        EXPECT_FALSE(mine.TryAcquire("AE Single"));
        EXPECT_EQ(kntest::RunHelper({"try-instance", "Another Name"}), 0u);

        // The killed holder gets no chance to release anything itself, so the lock has to lapse
        // with the process.
        if (crash)
            TerminateProcess(holder, 9);
        else
            std::ofstream(stop) << "stop";
        ASSERT_EQ(WaitForSingleObject(holder, 10000), WAIT_OBJECT_0);
        CloseHandle(holder);
        EXPECT_EQ(kntest::RunHelper({"try-instance", "AE Single"}), 0u) << "free after the first ended";
        // The next round starts a new holder for the same name, so this lock must be given up when
        // mine goes out of scope.
        EXPECT_TRUE(mine.TryAcquire("AE Single"));
    }
}

TEST(Instance, LocksAreNotPassedToStartedPrograms) {
    kn::SingleInstanceLock lock;
    ASSERT_TRUE(lock.TryAcquire("Parent Lock"));
    // Started while the lock is held. If the child had inherited it, the name would stay taken
    // after Release as long as the child runs.
    HANDLE child = kntest::StartHelper({"sleep", "2000"});
    ASSERT_NE(child, nullptr);
    lock.Release();
    EXPECT_EQ(kntest::RunHelper({"try-instance", "Parent Lock"}), 0u) << "the sleeping child holds nothing";
    TerminateProcess(child, 0);
    WaitForSingleObject(child, 5000);
    CloseHandle(child);
}

TEST(Instance, NamedSemaphoreExistsWhileAHandleIsOpen) {
    HANDLE first = CreateSemaphore(nullptr, 1, 1, "WavEditSem");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(kntest::RunHelper({"semaphore", "WavEditSem"}), 1u) << "another program sees it exist";
    EXPECT_EQ(kntest::RunHelper({"semaphore", "Global\\WavEditSem"}), 1u);

    HANDLE second = CreateSemaphore(nullptr, 1, 1, "WavEditSem");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    // Waiting through second took the only count, so first finds none; releasing through first
    // gives it back.
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT) << "one count, shared in the process";
    EXPECT_TRUE(ReleaseSemaphore(first, 1, nullptr));

    HANDLE opened = OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, "WavEditSem");
    EXPECT_NE(opened, nullptr);
    CloseHandle(opened);
    CloseHandle(first);
    CloseHandle(second);

    // The name lasts until all three handles are closed; one left open would still keep it.
    EXPECT_EQ(kntest::RunHelper({"semaphore", "WavEditSem"}), 0u) << "gone with the last handle";
    SetLastError(0);
    EXPECT_EQ(OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, "WavEditSem"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    HANDLE again = CreateSemaphore(nullptr, 1, 1, "WavEditSem");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    CloseHandle(again);
}

TEST(Instance, AnyNameMakesAFileInsideTheLocksFolder) {
    std::string locks = kntest::RootFolder() + "/locks";
    // Parent steps, separators and excessive length must all turn into one plain file name
    // directly inside the locks folder.
    for (std::string name : {std::string("../../escape"), std::string("a/b\\c:d*e"), std::string(600, 'x'),
                             std::string(300, '/')}) {
        std::string path = kn::NamedLockPath(name, "instance");
        std::filesystem::path p(path);
        EXPECT_EQ(p.parent_path().string(), locks) << name;
        // 255 bytes is the usual limit for a file name on Linux, so the 600-character name has to
        // be shortened, yet remain distinct from similar ones.
        EXPECT_LE(p.filename().string().size(), 255u) << name;
        kn::SingleInstanceLock a, b;
        EXPECT_TRUE(a.TryAcquire(name));
        EXPECT_FALSE(b.TryAcquire(name));
    }
    EXPECT_NE(kn::NamedLockPath(std::string(600, 'x'), "instance"),
              kn::NamedLockPath(std::string(599, 'x') + "y", "instance"))
        << "long names that differ late still differ";
}

} // namespace
