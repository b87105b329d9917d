/*
 * Checks the table of running programs, grouped by family and window class, and the hand-over of
 * data blocks between programs. The table tests register this process and a spawned child under
 * chosen classes and families, then ask whether another program of the family is found. The data
 * test sends a block to a window, takes the family message from its queue and reads the block back
 * with the token from lParam. The table outlives a single test, so each test unregisters this
 * process before it ends and kills and reaps any child it spawned.
 */
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/suite/z32fido/Z32Fido.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

// The record starts zeroed and at most size - 1 characters are copied, so the class name stays
// terminated even when it has to be cut.
ZFDREGISTER Record(DWORD pid, const char* className, DWORD family) {
    ZFDREGISTER r{};
    r.dwProcessId = pid;
    std::strncpy(r.szClassName, className, sizeof r.szClassName - 1);
    r.dwFamily = family;
    return r;
}

TEST(Z32Fido, OtherProgramsOfTheFamilyCountWhileTheyRun) {
    const DWORD self = static_cast<DWORD>(getpid());
    // The cast chooses between the overloads for the short and the long record; a bare nullptr
    // would fit both. A null record is refused with 0.
    ASSERT_EQ(zfdRegister(static_cast<const ZFDREGISTER*>(nullptr), 1), 0);
    ZFDREGISTER own = Record(self, "AEClass", 77);
    ASSERT_EQ(zfdRegister(&own, 1), 1);
    EXPECT_EQ(zfdIsOtherFamilyIsFound("AEClass", 77), 0) << "the caller itself does not count";

    // The second record needs a real process behind it, because dead ones drop out of the table.
    // The sleep outlasts the checks and ends by itself if the test aborts.
    const int child = kntest::SpawnProgram({"/bin/sleep", "30"});
    ASSERT_GT(child, 0);
    ZFDREGISTER other = Record(static_cast<DWORD>(child), "VXClass", 77);
    ASSERT_EQ(zfdRegister(&other, 1), 1);
    EXPECT_EQ(zfdIsOtherFamilyIsFound("AEClass", 77), 1);
    EXPECT_EQ(zfdIsOtherFamilyIsFound("AEClass", 78), 0) << "another family";
    EXPECT_EQ(zfdIsOtherFamilyIsFound("VXClass", 77), 0) << "a program of the caller's own class";

    // A program killed without unregistering drops out of the table.
    kill(child, SIGKILL);
    // Until it is reaped, a killed child stays a zombie and its process id still exists, so the
    // wait has to come before the next lookup.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(zfdIsOtherFamilyIsFound("AEClass", 77), 0);
    EXPECT_EQ(zfdUnregister(static_cast<DWORD>(child)), 0) << "its record is gone";

    EXPECT_EQ(zfdUnregister(self), 1);
    EXPECT_EQ(zfdUnregister(self), 0);
}

TEST(Z32Fido, ARegistrationReplacesTheProcesssOldOne) {
    const DWORD self = static_cast<DWORD>(getpid());
    ZFDREGISTER first = Record(self, "AEClass", 5);
    // Same process and class, another family. If both records were kept, the second unregister
    // below would still find one and return 1.
    ZFDREGISTER second = Record(self, "AEClass", 6);
    ASSERT_EQ(zfdRegister(&first, 1), 1);
    ASSERT_EQ(zfdRegister(&second, 1), 1);
    EXPECT_EQ(zfdUnregister(self), 1);
    EXPECT_EQ(zfdUnregister(self), 0) << "one record per process";
}

TEST(Z32Fido, TheLongRecordRegistersItsHeadAndAnswersTheFamilyMessage) {
    ZFDREGISTEREX record{};
    record.dwProcessId = static_cast<DWORD>(getpid());
    std::strcpy(record.szClassName, "VX_CLASS");
    record.dwFamily = 91;
    // For the long record the result is a message number rather than 1, and 0 means refused.
    EXPECT_EQ(zfdRegister(&record, 1), 0u) << "no module path";
    std::strcpy(record.szModulePath, "/opt/kinovia/VX");
    const UINT message = zfdRegister(&record, 1);
    EXPECT_EQ(message, RegisterWindowMessageA(ZFD_FAMILY_MESSAGE));
    // Registered window messages lie in the range 0xC000 to 0xFFFF.
    EXPECT_GE(message, 0xC000u);

    // Another program of the family sees it.
    const int child = kntest::SpawnProgram({"/bin/sleep", "30"});
    ASSERT_GT(child, 0);
    ZFDREGISTER other = Record(static_cast<DWORD>(child), "FRB_CLASS", 91);
    ASSERT_EQ(zfdRegister(&other, 1), 1);
    EXPECT_EQ(zfdIsOtherFamilyIsFound("VX_CLASS", 91), 1);
    // The child is still alive here, so its disappearance from the next lookup comes from the
    // unregister and not from its death.
    EXPECT_EQ(zfdUnregister(static_cast<DWORD>(child)), 1);
    EXPECT_EQ(zfdIsOtherFamilyIsFound("VX_CLASS", 91), 0);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(zfdUnregister(record.dwProcessId), 1);
}

// Gives a test a window of its own to receive the family message. If the window cannot be made,
// the ASSERT in SetUp keeps the test body from running.
class PeerData : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "FidoPeerTest";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "FidoPeerTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_TRUE(window_);
    }
    void TearDown() override { DestroyWindow(window_); }

    // The family message posted to the window: its wParam and lParam.
    bool Posted(WPARAM* wParam, LPARAM* lParam) {
        MSG msg{};
        // The same number as lower and upper bound lets only the family message through, and
        // PM_REMOVE takes it off the queue so that the next call sees the next send. On false the
        // outputs are left as they were.
        if (!PeekMessageA(&msg, window_, RegisterWindowMessageA(ZFD_FAMILY_MESSAGE),
                          RegisterWindowMessageA(ZFD_FAMILY_MESSAGE), PM_REMOVE))
            return false;
        *wParam = msg.wParam;
        *lParam = msg.lParam;
        return true;
    }

    HWND window_ = nullptr;
};

TEST_F(PeerData, ComesOnceForItsKindAndNeverFromAPlantedFile) {
    const double gamma[3] = {1.0, 2.2, 0.5};
    ASSERT_EQ(zfdSendToPeer(window_, ZFD_PEER_GAMMA, gamma, sizeof gamma), 1);
    WPARAM wParam = 0;
    LPARAM token = 0;
    ASSERT_TRUE(Posted(&wParam, &token));
    EXPECT_EQ(wParam, static_cast<WPARAM>(ZFD_PEER_GAMMA));
    // Asking for the wrong kind does not use up the data, as the read that follows still gets it.
    EXPECT_EQ(zfdReceiveFromPeer(token, 33, nullptr, 0), -1) << "another kind";
    double got[3] = {};
    // The result is the full length, 3 doubles or 24 bytes, although only 8 bytes are copied;
    // got[1] therefore stays 0. This short read also uses up the data.
    EXPECT_EQ(zfdReceiveFromPeer(token, ZFD_PEER_GAMMA, got, 8), 24) << "a short buffer gets what fits";
    EXPECT_EQ(got[0], 1.0);
    EXPECT_EQ(got[1], 0.0);
    EXPECT_EQ(zfdReceiveFromPeer(token, ZFD_PEER_GAMMA, got, sizeof got), -1) << "read once";

    // A symbolic link where the next token's data would be is not followed.
    ASSERT_EQ(zfdSendToPeer(window_, ZFD_PEER_GAMMA, gamma, sizeof gamma), 1);
    ASSERT_TRUE(Posted(&wParam, &token));
    // Tokens are expected to count up by one, so the last token plus 1 names the next send. The
    // file name holds its upper and lower 32 bits in decimal: 0x100000005 gives peer-1-5-32.dat.
    const unsigned long long t = static_cast<unsigned long long>(token) + 1;
    const std::string planted = kntest::RootFolder() + "/run/peer-" + std::to_string(t >> 32) + "-" +
                                std::to_string(t & 0xFFFFFFFFu) + "-32.dat";
    const std::string target = kntest::RootFolder() + "/secret";
    { FILE* f = std::fopen(target.c_str(), "w"); ASSERT_TRUE(f); std::fputs("secret", f); std::fclose(f); }
    ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
    EXPECT_EQ(zfdReceiveFromPeer(static_cast<LPARAM>(t), ZFD_PEER_GAMMA, got, sizeof got), -1);
    // This send would take the token whose file name is already occupied by the link, and must
    // fail.
    EXPECT_EQ(zfdSendToPeer(window_, ZFD_PEER_GAMMA, gamma, sizeof gamma), 0)
        << "the sender does not write through the link either";
    struct stat st {};
    EXPECT_EQ(stat(target.c_str(), &st), 0);
    // Still the six characters of "secret", so nothing was written through the link.
    EXPECT_EQ(st.st_size, 6);

    // Too much data is neither sent nor received.
    std::vector<char> big(64 * 1024 + 1);
    // 65537 bytes, one more than 64 KiB.
    EXPECT_EQ(zfdSendToPeer(window_, ZFD_PEER_GAMMA, big.data(), static_cast<int>(big.size())), 0);
    EXPECT_EQ(zfdSendToPeer(nullptr, ZFD_PEER_GAMMA, gamma, sizeof gamma), 0);
    EXPECT_EQ(zfdReceiveFromPeer(0, ZFD_PEER_GAMMA, got, sizeof got), -1);
}

} // namespace
