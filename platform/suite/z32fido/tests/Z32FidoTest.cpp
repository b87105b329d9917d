#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/suite/z32fido/Z32Fido.h"
#include "tests/TestSupport.h"

namespace {

ZFDREGISTER Record(DWORD pid, const char* className, DWORD family) {
    ZFDREGISTER r{};
    r.dwProcessId = pid;
    std::strncpy(r.szClassName, className, sizeof r.szClassName - 1);
    r.dwFamily = family;
    return r;
}

TEST(Z32Fido, OtherProgramsOfTheFamilyCountWhileTheyRun) {
    const DWORD self = static_cast<DWORD>(getpid());
    ASSERT_EQ(zfdRegister(nullptr, 1), 0);
    ZFDREGISTER own = Record(self, "AEClass", 77);
    ASSERT_EQ(zfdRegister(&own, 1), 1);
    EXPECT_EQ(zfdIsOtherFamilyIsFound("AEClass", 77), 0) << "the caller itself does not count";

    const int child = kntest::SpawnProgram({"/bin/sleep", "30"});
    ASSERT_GT(child, 0);
    ZFDREGISTER other = Record(static_cast<DWORD>(child), "VXClass", 77);
    ASSERT_EQ(zfdRegister(&other, 1), 1);
    EXPECT_EQ(zfdIsOtherFamilyIsFound("AEClass", 77), 1);
    EXPECT_EQ(zfdIsOtherFamilyIsFound("AEClass", 78), 0) << "another family";
    EXPECT_EQ(zfdIsOtherFamilyIsFound("VXClass", 77), 0) << "a program of the caller's own class";

    // A program killed without unregistering drops out of the table.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(zfdIsOtherFamilyIsFound("AEClass", 77), 0);
    EXPECT_EQ(zfdUnregister(static_cast<DWORD>(child)), 0) << "its record is gone";

    EXPECT_EQ(zfdUnregister(self), 1);
    EXPECT_EQ(zfdUnregister(self), 0);
}

TEST(Z32Fido, ARegistrationReplacesTheProcesssOldOne) {
    const DWORD self = static_cast<DWORD>(getpid());
    ZFDREGISTER first = Record(self, "AEClass", 5);
    ZFDREGISTER second = Record(self, "AEClass", 6);
    ASSERT_EQ(zfdRegister(&first, 1), 1);
    ASSERT_EQ(zfdRegister(&second, 1), 1);
    EXPECT_EQ(zfdUnregister(self), 1);
    EXPECT_EQ(zfdUnregister(self), 0) << "one record per process";
}

} // namespace
