/*
 * Checks the registration counts, the call log and the forced failure. The tests share the
 * library's process-wide state, so each uses instance values of its own and undoes the
 * registrations it makes.
 */
#include <gtest/gtest.h>

#include "platform/suite/vuza32/Vuza32.h"

namespace {

// The made-up handles are never dereferenced; the library uses them only as map keys and log
// values.
HINSTANCE Instance(uintptr_t n) {
    return reinterpret_cast<HINSTANCE>(n);
}

TEST(Vuza32, RegistrationsNestAndEveryCallIsRecorded) {
    // Drops entries left by earlier calls, since the log is compared from its first entry below.
    kn::vuza32::ClearCalls();
    const HINSTANCE a = Instance(0x1000), b = Instance(0x2000);
    EXPECT_FALSE(Vuza32Register(nullptr));
    EXPECT_TRUE(Vuza32Register(a));
    EXPECT_TRUE(Vuza32Register(a));
    EXPECT_TRUE(Vuza32Register(b));
    EXPECT_TRUE(Vuza32Unregister(a));
    EXPECT_TRUE(Vuza32IsRegistered(a)) << "one registration is left";
    EXPECT_TRUE(Vuza32Unregister(a));
    EXPECT_FALSE(Vuza32IsRegistered(a));
    EXPECT_FALSE(Vuza32Unregister(a)) << "nothing left to undo";
    EXPECT_TRUE(Vuza32IsRegistered(b)) << "another program's registration stays";
    EXPECT_TRUE(Vuza32Unregister(b));

    const std::vector<kn::vuza32::Call> calls = kn::vuza32::Calls();
    struct Want {
        bool registering;
        HINSTANCE instance;
        BOOL result;
    };
    // The expected log follows the calls above, including the two refused ones; the
    // Vuza32IsRegistered queries leave no entry.
    const Want want[] = {{true, nullptr, FALSE}, {true, a, TRUE},   {true, a, TRUE},  {true, b, TRUE},
                         {false, a, TRUE},       {false, a, TRUE},  {false, a, FALSE}, {false, b, TRUE}};
    // Stops the test on a length mismatch, so the loop cannot index past the end of want.
    ASSERT_EQ(calls.size(), std::size(want));
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].registering, want[i].registering) << i;
        EXPECT_EQ(calls[i].instance, want[i].instance) << i;
        EXPECT_EQ(calls[i].result, want[i].result) << i;
    }
}

TEST(Vuza32, AFailedRegistrationLeavesNothingToUndo) {
    const HINSTANCE a = Instance(0x3000);
    kn::vuza32::FailNextRegister();
    EXPECT_FALSE(Vuza32Register(a));
    EXPECT_FALSE(Vuza32IsRegistered(a));
    // The refused registration created no count, so there is nothing to release.
    EXPECT_FALSE(Vuza32Unregister(a));
    EXPECT_TRUE(Vuza32Register(a)) << "only the next registration fails";
    EXPECT_TRUE(Vuza32Unregister(a));
}

} // namespace
