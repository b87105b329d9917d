// Named mutexes shared by the user's programs: a second process (the kernel
// test helper) holds, waits for or releases the mutex this process uses.

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/tests/helpers/RunHelper.h"
#include "tests/TestSupport.h"

namespace {

// The helper holding a mutex until the test lets it go (or kills it).
struct Holder {
    // Start fills this and End closes it. No destructor does so, which means a started holder
    // needs its End.
    HANDLE process = nullptr;
    // Marker files: the test waits for ready to appear and writes stop to ask for the release.
    std::string ready, stop;

    // Returns after the ready file has appeared, so a caller can count on the mutex being held. A
    // helper that did not start gives false at once, without the wait for the file.
    bool Start(const std::string& name) {
        // Counts over the whole test program: the first holder uses holder1, the next holder2. A
        // ready or stop file of an earlier holder can then not be taken for this one's.
        static int serial = 0;
        std::string folder = kntest::ScratchFolder("holder" + std::to_string(++serial));
        ready = folder + "/ready";
        stop = folder + "/stop";
        process = kntest::StartHelper({"hold-mutex", name, ready, stop});
        return process && kntest::WaitForFile(ready);
    }
    // The temporary stream is closed at the end of the statement, so the file is complete when
    // this returns.
    void LetGo() { std::ofstream(stop) << "stop"; }
    DWORD End() {
        // Stays in place when the helper has not ended within ten seconds, so a comparison with 0
        // fails.
        DWORD code = 1001;
        if (WaitForSingleObject(process, 10000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process, &code);
        CloseHandle(process);
        process = nullptr;
        return code;
    }
};

// Names as the gallery forms them from paths, with "|" for the backslash and "/".
const char* const kNames[] = {"kn.test.mutex", "|home|user|data|library.gal", "/tmp/a b/x.gal"};

// One behaviour, run once under each of the names: 3 names and 5 scenarios make 15 runs. As the
// name is used again by the next scenario, a scenario has to end with the mutex released and its
// handles closed.
struct Scenario {
    const char* what;
    std::function<void(const std::string& name)> run;
};

const Scenario kScenarios[] = {
    {"held elsewhere: a wait times out",
     [](const std::string& name) {
         // The helper goes first here, so that CreateMutex below meets an existing mutex. It
         // returns a good handle in either case; the last error tells the two apart.
         Holder holder;
         ASSERT_TRUE(holder.Start(name));
         HANDLE m = CreateMutex(nullptr, FALSE, name.c_str());
         ASSERT_NE(m, nullptr);
         EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS)) << "the other program made it";
         auto start = std::chrono::steady_clock::now();
         EXPECT_EQ(WaitForSingleObject(m, 120), WAIT_TIMEOUT);
         // The bound lies 10 ms under the 120 ms asked for, which leaves room for clock rounding.
         EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(110)) << "the wait waited";
         EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
         holder.LetGo();
         // End waits for the helper to exit, so the wait with no timeout below cannot run ahead of
         // the release.
         EXPECT_EQ(holder.End(), 0u);
         EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "free once released";
         EXPECT_TRUE(ReleaseMutex(m));
         CloseHandle(m);
     }},
    {"an infinite wait returns once the other releases",
     [](const std::string& name) {
         // Here this process creates the mutex first and the helper finds it, which the helper
         // reports as "existed" in its ready file.
         HANDLE m = CreateMutex(nullptr, FALSE, name.c_str());
         ASSERT_NE(m, nullptr);
         Holder holder;
         ASSERT_TRUE(holder.Start(name));
         EXPECT_EQ(kntest::ReadWholeFile(holder.ready), "existed") << "this process made it";
         // The release has to be triggered from a second thread, as this one is blocked in the
         // infinite wait. Its 100 ms may begin slightly before the clock below is read, hence the
         // bound of 90.
         std::thread release([&] {
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             holder.LetGo();
         });
         auto start = std::chrono::steady_clock::now();
         EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
         EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
         release.join();
         // The helper's exit code is 1 when it could not get the mutex within the given time and 0
         // when it could.
         EXPECT_EQ(kntest::RunHelper({"wait-mutex", name, "50"}), 1u) << "now held here";
         EXPECT_TRUE(ReleaseMutex(m));
         EXPECT_EQ(holder.End(), 0u);
         CloseHandle(m);
     }},
    {"a holder killed with SIGKILL leaves the mutex abandoned",
     [](const std::string& name) {
         HANDLE m = CreateMutex(nullptr, FALSE, name.c_str());
         ASSERT_NE(m, nullptr);
         Holder holder;
         ASSERT_TRUE(holder.Start(name));
         TerminateProcess(holder.process, 9);
         // The exit code does not matter here; the call makes sure the process is gone and closes
         // its handle.
         holder.End();
         // An abandoned result still hands over ownership, so a release is due as after an
         // ordinary wait. The notice comes once: the later wait gives WAIT_OBJECT_0.
         EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_ABANDONED);
         EXPECT_EQ(kntest::RunHelper({"wait-mutex", name, "0"}), 1u) << "the waiter owns it now";
         EXPECT_TRUE(ReleaseMutex(m));
         EXPECT_EQ(kntest::RunHelper({"wait-mutex", name, "0"}), 0u) << "and it works as before";
         EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
         EXPECT_TRUE(ReleaseMutex(m));
         CloseHandle(m);
     }},
    {"recursion needs as many releases as waits",
     [](const std::string& name) {
         // TRUE takes the mutex at creation, so the count starts at 1. Two waits raise it to 3,
         // two releases bring it back to 1, the third frees it and the fourth is refused.
         HANDLE m = CreateMutex(nullptr, TRUE, name.c_str());
         ASSERT_NE(m, nullptr);
         EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "the owner takes it again";
         EXPECT_EQ(WaitForSingleObject(m, 100), WAIT_OBJECT_0);
         EXPECT_TRUE(ReleaseMutex(m));
         EXPECT_TRUE(ReleaseMutex(m));
         EXPECT_EQ(kntest::RunHelper({"wait-mutex", name, "0"}), 1u) << "still held once";
         EXPECT_TRUE(ReleaseMutex(m));
         EXPECT_FALSE(ReleaseMutex(m)) << "released more often than taken";
         EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
         EXPECT_EQ(kntest::RunHelper({"wait-mutex", name, "0"}), 0u);
         CloseHandle(m);
     }},
    {"a non-owner's release fails",
     [](const std::string& name) {
         HANDLE m = CreateMutex(nullptr, FALSE, name.c_str());
         ASSERT_NE(m, nullptr);
         EXPECT_FALSE(ReleaseMutex(m)) << "nobody holds it";
         EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
         Holder holder;
         ASSERT_TRUE(holder.Start(name));
         EXPECT_FALSE(ReleaseMutex(m)) << "another program holds it";
         EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
         holder.LetGo();
         EXPECT_EQ(holder.End(), 0u);
         ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
         // The helper returns 0 when its release was refused. That ownership really stayed here is
         // shown by the release at the end, which must still succeed.
         EXPECT_EQ(kntest::RunHelper({"release-mutex", name}), 0u) << "the other program may not release ours";
         // Ownership belongs to a thread, not to the process or the handle. The last error is kept
         // per thread too, so it is read inside this one.
         std::thread other([&] {
             EXPECT_FALSE(ReleaseMutex(m)) << "nor may another thread";
             EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
             EXPECT_EQ(WaitForSingleObject(m, 20), WAIT_TIMEOUT);
         });
         other.join();
         EXPECT_TRUE(ReleaseMutex(m));
         CloseHandle(m);
     }},
};

TEST(NamedMutex, SharedBetweenPrograms) {
    for (const char* name : kNames)
        for (const Scenario& s : kScenarios) {
            SCOPED_TRACE(std::string(s.what) + " [" + name + "]");
            // An ASSERT that fails inside a scenario leaves that function alone; the loop goes on
            // with the next one.
            s.run(name);
        }
}

TEST(NamedMutex, ThreadThatEndsHoldingAbandonsIt) {
    HANDLE m = CreateMutex(nullptr, FALSE, "kn.test.thread-ends");
    ASSERT_NE(m, nullptr);
    // Joined in the same statement, so the owner has ended before the wait below, while the handle
    // stays open.
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); }).join();
    EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST(NamedMutex, NameLivesWhileAHandleIsOpen) {
    HANDLE a = CreateMutex(nullptr, TRUE, "Global\\kn.test.life");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    // The request for ownership has no effect on an existing mutex. The count stays at 1, so the
    // release through b uses it up and the one through a fails.
    HANDLE b = CreateMutex(nullptr, TRUE, "kn.test.life");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS)) << "the namespace prefix names the same mutex";
    EXPECT_TRUE(ReleaseMutex(b)) << "one object: either handle releases";
    EXPECT_FALSE(ReleaseMutex(a)) << "taken once only: an existing mutex is not taken by CreateMutex";
    HANDLE pair[] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, 0), WAIT_FAILED) << "waited on alone";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    // This wait takes the mutex, and no release follows before both handles are closed.
    EXPECT_EQ(WaitForMultipleObjects(1, pair, TRUE, 0), WAIT_OBJECT_0);
    CloseHandle(a);
    CloseHandle(b);
    // Closed while held: the last handle gives the mutex up.
    HANDLE c = CreateMutex(nullptr, FALSE, "kn.test.life");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS)) << "the name went away with its last handle";
    // An exit code of 0 means the helper got the mutex at once: the ownership taken above did not
    // outlive the old object.
    EXPECT_EQ(kntest::RunHelper({"wait-mutex", "kn.test.life", "0"}), 0u);
    CloseHandle(c);
}

} // namespace
