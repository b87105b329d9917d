// Copies of VX as programs of their own: two started at the same moment end
// as one running copy that opens the names of both, and a copy killed
// outright leaves nothing behind that keeps the next start from running.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/user/User.h"
#include "tests/TestSupport.h"
#include "vectorapp/tests/VxAppFixture.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What a copy plays once it runs: the boxes of the names it cannot open are
// answered (their texts printed), then it ends.
void UseScript(const std::string& root, int boxes) {
    // The boxes may come before the script's first step: nothing before them.
    std::string script;
    for (int i = 0; i < boxes; ++i)
        script += "answer OK\n";
    // The frame need not be the active window once a box is gone.
    script += "menu File>Exit\n";
    const std::string path = root + "/instance.script";
    std::ofstream(path) << script;
    setenv("KINOVIA_INPUT_SCRIPT", path.c_str(), 1);
    VxChildLeakSuppressions();
}

// VX with a name, started the moment the file `go` appears; its output and
// errors go to `out`.
int SpawnWhenGo(const std::string& go, const std::string& name, const std::string& out) {
    const std::string line = "until [ -e '" + go + "' ]; do sleep 0.002; done; exec '" KN_VX_PROGRAM "' '" +
                             name + "' > '" + out + "' 2>&1";
    return kntest::SpawnProgram({"/bin/sh", "-c", line});
}

int Wait(int pid) {
    return kntest::WaitProgram(pid, nullptr, 30);
}

TEST(InstanceTest, TwoStartsAtTheSameMomentGiveOneCopyWithBothNames) {
    const std::string root = kntest::RootFolder();
    const std::string files = kntest::ScratchFolder("files");
    const std::string names[2] = {files + "/from-a.zvx", files + "/from-b.zvx"};
    const std::string outs[2] = {root + "/a.out", root + "/b.out"};
    const std::string go = root + "/go";
    UseScript(root, 2);
    const int a = SpawnWhenGo(go, names[0], outs[0]);
    const int b = SpawnWhenGo(go, names[1], outs[1]);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    std::ofstream(go) << "";
    const int codes[2] = {Wait(a), Wait(b)};
    unsetenv("KINOVIA_INPUT_SCRIPT");
    unsetenv("LSAN_OPTIONS");
    const std::string out[2] = {ReadAll(outs[0]), ReadAll(outs[1])};
    EXPECT_EQ(codes[0], 0) << out[0];
    EXPECT_EQ(codes[1], 0) << out[1];
    // The copy that ran told of both names (neither file exists); the other
    // handed its name over and ended without a word.
    int running = -1;
    for (int i = 0; i < 2; ++i)
        if (out[i].find(names[0]) != std::string::npos || out[i].find(names[1]) != std::string::npos)
            running = running == -1 ? i : 2;
    ASSERT_TRUE(running == 0 || running == 1) << "A:\n" << out[0] << "\nB:\n" << out[1];
    EXPECT_NE(out[running].find(names[0]), std::string::npos) << out[running];
    EXPECT_NE(out[running].find(names[1]), std::string::npos) << out[running];
    EXPECT_EQ(out[1 - running], "");
}

TEST(InstanceTest, ACopyKilledOutrightLetsTheNextStartRun) {
    const std::string root = kntest::RootFolder();
    unsetenv("KINOVIA_INPUT_SCRIPT");
    unsetenv("LSAN_OPTIONS");
    const int first = kntest::SpawnProgram({KN_VX_PROGRAM});
    ASSERT_GT(first, 0);
    // The first copy runs once its window is there.
    HWND window = nullptr;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !window && std::chrono::steady_clock::now() < until;) {
        window = FindWindowA("VX_CLASS", nullptr);
        if (!window)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(window, nullptr) << "the first copy did not come up";
    ASSERT_EQ(kill(first, SIGKILL), 0);
    EXPECT_EQ(Wait(first), -1) << "ended by the signal";

    // The next start is the running copy: it opens its own name.
    const std::string name = kntest::ScratchFolder("files") + "/after-kill.zvx";
    UseScript(root, 1);
    std::string output;
    const int code = kntest::RunTool({KN_VX_PROGRAM, name}, &output);
    unsetenv("KINOVIA_INPUT_SCRIPT");
    unsetenv("LSAN_OPTIONS");
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find(name), std::string::npos) << output;
}

} // namespace
