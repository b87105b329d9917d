// Two programs of the same user: the second finds the first's window by
// class, hands it its command line with WM_COPYDATA on the first's own
// queue, and a registered message broadcast reaches both.

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/kernel/Process.h"
#include "platform/kernel/Root.h"
#include "platform/kernel/Threads.h"
#include "platform/user/User.h"

// Exercises window messaging between processes, with the test itself acting as one program. Three
// of the tests spawn the KN_TEST_PEER program, tell it a window class to look for, and judge it by
// its exit code while PumpUntilExit keeps dispatching on the test's own thread. The window
// procedures note what arrives in globals, which the test reads once the child has ended. The last
// test spawns nothing and checks what a window search does to a leftover socket file.
extern char** environ;

namespace {

// What FirstProc has seen. The object lives on the test's stack and is reached through g_first;
// message stays 0 until the broadcast message has been registered.
struct FirstProgram {
    std::string received;
    DWORD receivedOnThread = 0;
    int copies = 0;
    int broadcasts = 0;
    LPARAM broadcastFrom = 0;
    UINT message = 0;
};
// FirstProc uses this without a null check, so it must be set before the window is created and
// cleared only after the window is destroyed.
FirstProgram* g_first = nullptr;

LRESULT CALLBACK FirstProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lParam);
        g_first->copies++;
        g_first->receivedOnThread = GetCurrentThreadId();
        // The sender counts the terminating zero in cbData, so one byte is dropped: "ab" arrives
        // as 3 bytes and is stored as 2. The test for more than 0 also keeps the unsigned
        // subtraction from wrapping round to a huge length.
        if (cds && cds->cbData > 0 && cds->lpData)
            g_first->received.assign(static_cast<const char*>(cds->lpData), cds->cbData - 1);
        return 1234;
    }
    // The first check keeps message number 0 from matching while nothing is registered.
    if (g_first->message && message == g_first->message && wParam == 42) {
        g_first->broadcasts++;
        g_first->broadcastFrom = lParam;
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Starts args[0] as a path, without a search of PATH, and returns -1 on failure. The pointers in
// argv borrow the strings in args, which live until the call has returned.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Handles messages until the child ends (10 s at most).
int PumpUntilExit(pid_t pid) {
    // A steady clock keeps the limit at 10 seconds even if the system time is changed meanwhile.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        MSG msg;
        // The peer's messages are handled on this thread, so a blocking wait here could leave the
        // child waiting for an answer that never comes.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        int status = 0;
        // With WNOHANG the call returns 0 while the child still runs. A normal end gives its exit
        // code, death by a signal gives -1.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() > deadline) {
            // The killed child still has to be reaped, or it would stay behind as a zombie. The -2
            // tells a timeout from a crash.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(CrossProcessTest, SecondProgramFindsTheFirstAndHandsOverItsCommandLine) {
    FirstProgram first;
    g_first = &first;
    // The peer is given this name in capitals, so the broadcast only arrives if registered names
    // are matched without regard to case.
    first.message = RegisterWindowMessage("Kinovia Test Broadcast");
    WNDCLASSA wc{};
    wc.lpfnWndProc = FirstProc;
    wc.lpszClassName = "KnFirstProgram";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND w = CreateWindowA("KnFirstProgram", "First", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(w, nullptr);

    // The socket is private to the user.
    struct stat st {};
    std::string run = kn::RootFolder() + "/run";
    ASSERT_EQ(stat(run.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::string sock = run + "/" + std::to_string(GetCurrentProcessId()) + ".sock";
    ASSERT_EQ(stat(sock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Quotes, spaces and backslashes travel as a single argument and must come out unsplit and
    // unchanged.
    std::string commandLine = "\"C:\\My Files\\clip one.vx\" /n second.vx";
    pid_t child = Spawn({KN_TEST_PEER, "KnFirstProgram", commandLine, "KINOVIA TEST BROADCAST"});
    ASSERT_GT(child, 0);
    EXPECT_EQ(PumpUntilExit(child), 0);
    EXPECT_EQ(first.copies, 1);
    EXPECT_EQ(first.received, commandLine);
    EXPECT_EQ(first.receivedOnThread, GetCurrentThreadId());
    EXPECT_EQ(first.broadcasts, 1);
    // The broadcast's lParam carries the sender's process id, which shows that it came from the
    // child.
    EXPECT_EQ(first.broadcastFrom, static_cast<LPARAM>(child));
    char title[16];
    GetWindowText(w, title, sizeof(title));
    EXPECT_STREQ(title, "First");
    DestroyWindow(w);
    UnregisterClassA("KnFirstProgram", nullptr);
    g_first = nullptr;
}

int g_refusedSeen = 0, g_ownSeen = 0;

// Counts both messages, but answers only WM_USER + 7 itself; 0x046F goes on to DefWindowProc after
// it is counted.
LRESULT CALLBACK RefusingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == 0x046F)
        ++g_refusedSeen;
    if (message == WM_USER + 7) {
        ++g_ownSeen;
        return 77;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(CrossProcessTest, AProgramRefusesItsPointerMessagesFromOthers) {
    // Must come before the child is started, so that the refusal is in force when the peer's first
    // message arrives.
    kn::RefuseFromOtherPrograms(0x046F);
    WNDCLASSA wc{};
    wc.lpfnWndProc = RefusingProc;
    wc.lpszClassName = "KnRefusingProgram";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND w = CreateWindowA("KnRefusingProgram", "Refusing", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    pid_t child = Spawn({KN_TEST_PEER, "KnRefusingProgram"});
    ASSERT_GT(child, 0);
    EXPECT_EQ(PumpUntilExit(child), 0);
    // Within the program the message still arrives.
    SendMessage(w, 0x046F, 0, 0);
    // The one arrival is the SendMessage just above, so nothing the child sent under this number
    // got through.
    EXPECT_EQ(g_refusedSeen, 1);
    // This test sends no WM_USER + 7 itself, so both came from the peer: other messages still
    // pass.
    EXPECT_EQ(g_ownSeen, 2);
    DestroyWindow(w);
    UnregisterClassA("KnRefusingProgram", nullptr);
}

TEST(CrossProcessTest, WithoutTheFirstProgramNothingIsFound) {
    // A fresh root: no other program of this "machine" is running.
    EXPECT_EQ(FindWindow("KnFirstProgram", nullptr), nullptr);
    pid_t child = Spawn({KN_TEST_PEER, "KnFirstProgram", "x", "KINOVIA TEST BROADCAST"});
    ASSERT_GT(child, 0);
    EXPECT_EQ(PumpUntilExit(child), 11); // the peer did not find a window
}

TEST(CrossProcessTest, ForeignSocketsAreIgnoredAndStaleOnesRemoved) {
    std::string run = kn::RootFolder() + "/run";
    // mkdir makes one level at a time, so the root comes first. The results are ignored because
    // the folders may already exist.
    mkdir(kn::RootFolder().c_str(), 0700);
    mkdir(run.c_str(), 0700);
    // A socket file left by a program that is gone.
    std::string stale = run + "/999999.sock";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", stale.c_str());
    // Binding is what creates the socket file; closing the descriptor does not remove it.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    close(fd); // bound but never listening: connections are refused
    // The search has two effects to check: it finds no window, and on its way it clears the dead
    // socket file.
    EXPECT_EQ(FindWindow("Anything", nullptr), nullptr);
    struct stat st {};
    EXPECT_NE(stat(stale.c_str(), &st), 0); // removed
}

} // namespace
