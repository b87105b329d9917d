/*
 * Checks the handle table, the wait calls and the mapping of errno values, using an object whose
 * state the tests set by hand. A registered object is found through its handle until CloseHandle;
 * a wait asks whether it is signalled and acquires it on success. Threads that change the state do
 * so under WaitLock and then call NotifyStateChange.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Handles.h"

namespace {

// A counting object: signalled while its count is above zero.
class Counter : public kn::KernelObject {
public:
    explicit Counter(int n) : count(n) {}
    bool IsWaitable() const override { return true; }
    bool IsSignaled() const override { return count > 0; }
    // Each successful wait uses up one count, so a count of 1 satisfies a single wait.
    void Acquire() override { --count; }
    int count;
};

TEST(Handles, CloseRemovesTheObjectOnce) {
    auto obj = std::make_shared<Counter>(0);
    HANDLE h = kn::RegisterHandle(obj);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(kn::LookupHandleAs<Counter>(h), obj);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(kn::LookupHandle(h), nullptr);
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Handles, WaitsAcquireAndTimeOut) {
    auto a = std::make_shared<Counter>(1), b = std::make_shared<Counter>(0);
    HANDLE ha = kn::RegisterHandle(a), hb = kn::RegisterHandle(b);
    EXPECT_EQ(WaitForSingleObject(ha, 0), WAIT_OBJECT_0);
    EXPECT_EQ(a->count, 0);
    EXPECT_EQ(WaitForSingleObject(ha, 10), WAIT_TIMEOUT);
    HANDLE both[2] = {ha, hb};
    b->count = 1;
    // The count of a is spent, so b at index 1 answers and is used up too.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);

    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        {
            // Setting both counts under the lock keeps the waiter from seeing only one. The
            // notification must follow, since the wait below has no time limit.
            std::lock_guard<std::mutex> g(kn::WaitLock());
            a->count = 1;
            b->count = 1;
        }
        kn::NotifyStateChange();
    });
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, INFINITE), WAIT_OBJECT_0);
    later.join();
    EXPECT_EQ(a->count, 0);
    EXPECT_EQ(b->count, 0);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x7), 0), WAIT_FAILED);
    CloseHandle(ha);
    CloseHandle(hb);
}

TEST(Errors, ErrnoMapsToTheSuiteErrors) {
    EXPECT_EQ(kn::ErrorFromErrno(ENOENT), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(kn::ErrorFromErrno(EACCES), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(kn::ErrorFromErrno(ENOSPC), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(kn::ErrorFromErrno(EEXIST), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

} // namespace
