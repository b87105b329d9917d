// The sample on X servers the tests start themselves, once without a window
// manager and once under openbox: what it shows and logs on a real screen
// equals what the test driver gives for the same input, and it speaks with
// other X clients (the helper, xclip, xdotool, a second sample).

#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/display/Display.h"
#include "platform/display/X11Keys.h"
#include "platform/display/tests/SampleDriver.h"
#include "platform/display/tests/SampleIds.h"
#include "platform/display/tests/XvfbSession.h"
#include "platform/user/ClipboardExchange.h"
#include "tests/TestSupport.h"

namespace {

using xtest::XvfbSession;

#define KN_NEED_X11_TOOLS()                                                                                  \
    do {                                                                                                     \
        std::string missing;                                                                                 \
        if (!xtest::HaveTools(&missing))                                                                     \
            GTEST_SKIP() << "the X11 tests need " << missing;                                                \
    } while (0)

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r'))
        s.pop_back();
    return s;
}

std::vector<std::string> Words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

std::string FirstLine(const std::string& s) {
    return Trim(s.substr(0, s.find('\n')));
}

// One sample program on the session's server.
class Sample {
public:
    Sample(XvfbSession& x, const std::string& name, const std::vector<std::string>& env = {},
           const std::vector<std::string>& args = {})
        : x_(x) {
        std::string folder = kntest::ScratchFolder(name);
        log_ = folder + "/log.txt";
        std::vector<std::string> argv = {KN_X11_SAMPLE, "--log", log_};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> all = {"KINOVIA_DISPLAY=x11",
                                        "KINOVIA_ROOT=" + kntest::ScratchFolder(name + "-root")};
        all.insert(all.end(), env.begin(), env.end());
        pid_ = x.Spawn(argv, all);
        if (xtest::WaitForLine(log_, "ready", 20000))
            window_ = Find("Kinovia X11 sample");
    }
    ~Sample() { Stop(); }
    void Stop() {
        if (pid_)
            x_.Stop(pid_);
        pid_ = 0;
    }
    bool Ok() const { return !window_.empty(); }
    const std::string& Window() const { return window_; }
    pid_t Pid() const { return pid_; }
    // A window of the sample by its title.
    std::string Find(const std::string& title, int seconds = 10) const {
        return FirstLine(x_.Run("xdotool search --sync --all --pid " + std::to_string(pid_) + " --name \"^" +
                                    title + "$\"",
                                seconds));
    }
    size_t Mark() const { return xtest::ReadLines(log_).size(); }
    std::vector<std::string> Since(size_t mark) const {
        std::vector<std::string> lines = xtest::ReadLines(log_);
        return mark < lines.size()
                   ? std::vector<std::string>(lines.begin() + static_cast<long>(mark), lines.end())
                   : std::vector<std::string>{};
    }
    bool Wait(const std::string& text, size_t from, int ms = 10000) const {
        return xtest::WaitForLine(log_, text, ms, from);
    }
    // The lines since `mark`, for a failure's message.
    std::string Dump(size_t mark) const {
        std::string out;
        for (const std::string& l : Since(mark))
            out += l + "\n";
        return out;
    }
    // The last line since `mark` that starts with `prefix` (waiting for one).
    std::string Line(const std::string& prefix, size_t mark, int ms = 10000) const {
        std::string found;
        xtest::WaitFor(
            [&] {
                for (const std::string& l : Since(mark))
                    if (l.compare(0, prefix.size(), prefix) == 0)
                        found = l;
                return !found.empty();
            },
            ms);
        return found;
    }

private:
    XvfbSession& x_;
    std::string log_;
    std::string window_;
    pid_t pid_ = 0;
};

// Waits until what the log says stops changing: only ever after waiting for
// what the test needs, to catch what comes late.
void Settle(const Sample& s, int quietMs = 250, int maxMs = 3000) {
    size_t n = s.Mark();
    auto last = std::chrono::steady_clock::now();
    auto end = last + std::chrono::milliseconds(maxMs);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        size_t m = s.Mark();
        if (m != n) {
            n = m;
            last = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(quietMs)) {
            return;
        }
    }
}

using Lines = std::vector<std::string>;

// The lines the sample logs since `mark`, picked by `pick`, once there are at
// least `count` of them (or the time is up), and the log has been quiet a
// moment for any that come late.
Lines WaitForLines(const Sample& s, size_t mark, size_t count, const std::function<Lines(const Lines&)>& pick,
                   int ms = 20000) {
    xtest::WaitFor([&] { return pick(s.Since(mark)).size() >= count; }, ms);
    Settle(s);
    return pick(s.Since(mark));
}

// The windows of a program the screen shows without managing them.
std::vector<std::string> Popups(XvfbSession& x, pid_t pid);

// Opens a menu of the program's main window from the keyboard ("alt+e") and
// waits until it is on the screen, so that the next key goes to it.
bool OpenMenu(XvfbSession& x, pid_t pid, const std::string& keys) {
    // A menu that has just closed may still be on its way off the screen.
    xtest::WaitFor([&] { return Popups(x, pid).empty(); }, 10000);
    x.Run("xdotool key " + keys);
    return xtest::WaitFor([&] { return !Popups(x, pid).empty(); }, 15000);
}

std::string Move(const POINT& p) {
    return " mousemove " + std::to_string(p.x) + " " + std::to_string(p.y);
}
std::string MoveIn(const std::string& window, const POINT& p) {
    return " mousemove --window " + window + " " + std::to_string(p.x) + " " + std::to_string(p.y);
}

// --- Pixels ---

kn::Surface Screenshot(XvfbSession& x, const std::string& window, const std::string& path) {
    x.Run("import -window " + window + " png24:" + path, 15);
    kn::Surface s;
    kn::LoadPng(path, s);
    return s;
}

// Pixels that differ between a screenshot and a snapshot (scaled up by
// `scale`, its colours reduced to 5-6-5 when `reduce`).
long Differing(const kn::Surface& shot, const kn::Surface& snap, int scale, bool reduce) {
    if (shot.Width() != snap.Width() * scale || shot.Height() != snap.Height() * scale)
        return -1;
    long n = 0;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x) {
            uint32_t a = shot.Pixel(x, y), b = snap.Pixel(x / scale, y / scale);
            if (reduce) {
                a &= 0xF8FCF8;
                b &= 0xF8FCF8;
            }
            n += a != b;
        }
    return n;
}

// The screenshot equals the snapshot, once the sample has shown everything.
void ExpectScreenshot(XvfbSession& x, const std::string& window, const kn::Surface& snap,
                      const std::string& name, int scale = 1, bool reduce = false) {
    std::string path = kntest::ScratchFolder() + "/" + name + ".png";
    long diff = -2;
    kn::Surface shot;
    xtest::WaitFor(
        [&] {
            shot = Screenshot(x, window, path);
            diff = Differing(shot, snap, scale, reduce);
            return diff == 0;
        },
        15000);
    if (diff != 0) {
        kn::SavePng(snap, kntest::ScratchFolder() + "/" + name + "-driver.png");
        ADD_FAILURE() << name << ": " << diff << " pixels differ (" << shot.Width() << "x" << shot.Height()
                      << " against " << snap.Width() * scale << "x" << snap.Height() * scale << "), see "
                      << path;
    } else {
        std::printf("screenshot: %s\n", path.c_str());
    }
    // Kept for looking at where the test run asks for it.
    if (const char* dir = std::getenv("KINOVIA_SNAPSHOT_DIR"); dir && *dir) {
        std::filesystem::create_directories(dir);
        std::error_code ec;
        std::filesystem::copy_file(path, std::filesystem::path(dir) / (name + ".png"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
}

// --- Keys as xdotool gives them ---

struct KeyEvent {
    bool down;
    unsigned keycode;
    unsigned long sym, base;
    std::string text;
};

// What an xdotool key command sends, as a window of the helper sees it:
// one list of key events for each command.
std::vector<std::vector<KeyEvent>> RecordKeys(XvfbSession& x, const std::vector<std::string>& commands) {
    std::string out = kntest::ScratchFolder("keys") + "/recorded.txt";
    pid_t pid = x.Spawn({KN_X11_HELPER, "record", "120"}, {}, out);
    std::vector<std::vector<KeyEvent>> steps;
    if (!xtest::WaitForLine(out, "ready", 20000)) {
        x.Stop(pid);
        return steps;
    }
    std::vector<std::string> ready = Words(xtest::ReadLines(out).front());
    const std::string helper = ready.size() == 2 ? ready[1] : "";
    size_t seen = 1;
    for (size_t step = 0; step < commands.size(); ++step) {
        // The helper is renamed after the command: once it tells the new
        // name, it has printed every key event of the command.
        const std::string mark = "step" + std::to_string(step);
        x.Run("xdotool " + commands[step] + " && xdotool set_window --name " + mark + " " + helper);
        if (!xtest::WaitForLine(out, "mark " + mark, 20000, seen))
            break;
        std::vector<std::string> lines = xtest::ReadLines(out);
        std::vector<KeyEvent> events;
        for (size_t i = seen; i < lines.size(); ++i) {
            if (lines[i] == "mark " + mark) {
                seen = i + 1;
                break;
            }
            std::vector<std::string> w = Words(lines[i]);
            if (w.size() != 5)
                continue;
            KeyEvent e{w[0] == "press", static_cast<unsigned>(std::stoul(w[1])),
                       std::stoul(w[2], nullptr, 16), std::stoul(w[3], nullptr, 16), ""};
            for (size_t k = 0; w[4] != "-" && k + 1 < w[4].size(); k += 2)
                e.text += static_cast<char>(std::stoi(w[4].substr(k, 2), nullptr, 16));
            events.push_back(e);
        }
        steps.push_back(events);
    }
    x.Stop(pid);
    return steps;
}

void Replay(kn::TestDriver& driver, kn::X11Keyboard& keyboard, const std::vector<KeyEvent>& events) {
    for (const KeyEvent& e : events)
        for (const kn::DisplayInput& in :
             keyboard.Translate(e.down, e.keycode, e.sym, e.base, e.text.data(), e.text.size(), false))
            driver.Key(in.key, in.down);
}

// The input lines of the pattern child, without pointer moves.
std::vector<std::string> PatternInput(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.compare(0, 8, "pattern ") == 0 && l.find("MOUSEMOVE") == std::string::npos &&
            l.find("WM_PAINT") == std::string::npos)
            out.push_back(l);
    return out;
}

std::string FileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// --- The tests ---

class X11 : public ::testing::TestWithParam<bool> {
protected:
    bool Up(XvfbSession& x, const std::string& screen = "1280x1024x24",
            const std::vector<std::string>& extra = {}) {
        std::string why;
        if (!x.Start(screen, extra, &why)) {
            ADD_FAILURE() << why;
            return false;
        }
        if (!GetParam())
            return true;
        std::string log = kntest::ScratchFolder("openbox") + "/openbox.txt";
        if (!x.StartWindowManager(&why, log)) {
            ADD_FAILURE() << why << ": " << FileText(log);
            return false;
        }
        // Ready once it maps a new window: while it starts up it may lose a
        // window that asks to be mapped, so a lost probe is tried again.
        bool mapped = false;
        for (int attempt = 0; attempt < 5 && !mapped; ++attempt) {
            std::string probe = kntest::ScratchFolder("probe") + "/probe" + std::to_string(attempt) + ".txt";
            pid_t pid = x.Spawn({KN_X11_HELPER, "record", "0"}, {}, probe);
            mapped = xtest::WaitForLine(probe, "ready", 6000);
            x.Stop(pid);
        }
        if (!mapped)
            ADD_FAILURE() << "openbox maps no windows: " << FileText(log);
        return mapped;
    }
};

INSTANTIATE_TEST_SUITE_P(WindowManager, X11, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Openbox" : "Bare";
                         });

// A click on the check box and on the list's second item, on the screen (at
// the places the driver's windows have) and under the driver.
void ClickControls(XvfbSession& x, const Sample& s, xtest::DriverSample& d, bool driver = true) {
    POINT check = d.InMain(d.Windows().check, 8, 10), item = d.InMain(d.Windows().list, 30, 24);
    x.Run("xdotool" + MoveIn(s.Window(), check) + " click 1" + MoveIn(s.Window(), item) + " click 1");
    if (!driver)
        return;
    d.Driver().Click(d.Windows().check, 8, 10);
    d.Driver().Click(d.Windows().list, 30, 24);
}

TEST_P(X11, ScreenshotEqualsTheDriversSnapshot) {
    KN_NEED_X11_TOOLS();
    xtest::DriverSample d;
    XvfbSession x;
    ASSERT_TRUE(Up(x));
    {
        Sample s(x, "shot");
        ASSERT_TRUE(s.Ok());
        ClickControls(x, s, d);
        ExpectScreenshot(x, s.Window(), d.Driver().Snapshot(d.Windows().main),
                         GetParam() ? "x11-openbox" : "x11-shm");
    }
    if (GetParam())
        return;
    kn::Surface snap = d.Driver().Snapshot(d.Windows().main);
    {
        // Without shared memory: the surface rows go straight to the server.
        Sample s(x, "noshm", {"KINOVIA_X11_SHM=0"});
        ASSERT_TRUE(s.Ok());
        ClickControls(x, s, d, false);
        ExpectScreenshot(x, s.Window(), snap, "x11-noshm");
    }
    {
        XvfbSession plain;
        ASSERT_TRUE(Up(plain, "1280x1024x24", {"-extension", "MIT-SHM"}));
        Sample s(plain, "noext");
        ASSERT_TRUE(s.Ok());
        ClickControls(plain, s, d, false);
        ExpectScreenshot(plain, s.Window(), snap, "x11-no-mit-shm");
    }
    {
        XvfbSession deep16;
        ASSERT_TRUE(Up(deep16, "1280x1024x16"));
        Sample s(deep16, "depth16");
        ASSERT_TRUE(s.Ok());
        ClickControls(deep16, s, d, false);
        ExpectScreenshot(deep16, s.Window(), snap, "x11-depth16", 1, true);
    }
}

TEST_P(X11, InputGivesTheDriversMessages) {
    KN_NEED_X11_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(Up(x));
    // What xdotool sends for each key step, as another client sees it.
    // Characters the layout has not are typed on a key xdotool maps for them
    // a moment: the delay lets a busy client read the map in that moment.
    const std::vector<std::string> keySteps = {"type --delay 120 \"Grüße 1!\"",
                                               "key ctrl+c",
                                               "key alt+f",
                                               "key F10",
                                               "key Escape",
                                               "key Tab",
                                               "key shift+Tab",
                                               "key KP_Enter",
                                               "key Control_R"};
    std::vector<std::vector<KeyEvent>> keys = RecordKeys(x, keySteps);
    ASSERT_EQ(keys.size(), keySteps.size());
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_FALSE(keys[i].empty()) << keySteps[i];

    xtest::DriverSample d;
    const sample::Windows& w = d.Windows();
    Sample s(x, "input");
    ASSERT_TRUE(s.Ok());
    std::string W = s.Window();
    POINT outside{10, 300}; // left of the main window
    POINT outsideClient = outside;
    ScreenToClient(w.pattern, &outsideClient);
    auto at = [&](int cx, int cy) { return MoveIn(W, d.InMain(w.pattern, cx, cy)); };

    // The pattern child takes the focus first.
    x.Run("xdotool" + at(10, 10) + " click 1");
    d.Driver().Click(w.pattern, 10, 10);
    ASSERT_TRUE(s.Wait("pattern WM_CAPTURECHANGED", 0));
    WaitForLines(s, 0, PatternInput(d.Log()).size(), PatternInput);
    size_t mark = s.Mark();
    d.Log().clear();

    x.Run("xdotool" + at(30, 30) + " click 1");
    x.Run("xdotool" + at(40, 40) + " click 3");
    x.Run("xdotool" + at(50, 50) + " click 2");
    x.Run("xdotool" + at(60, 60) + " click --repeat 2 --delay 80 1");
    x.Run("xdotool" + at(70, 70) + " click 4 click 5");
    x.Run("xdotool" + at(20, 20) + " mousedown 1" + Move({100, 200}) + Move(outside) + " mouseup 1");
    d.Driver().Click(w.pattern, 30, 30);
    d.Driver().Click(w.pattern, 40, 40, kn::TestDriver::RightButton);
    d.Driver().Click(w.pattern, 50, 50, kn::TestDriver::MiddleButton);
    d.Driver().DoubleClick(w.pattern, 60, 60);
    d.Driver().Wheel(w.pattern, 70, 70, 120);
    d.Driver().Wheel(w.pattern, 70, 70, -120);
    d.Driver().MouseDown(w.pattern, 20, 20);
    d.Driver().MouseMove(w.pattern, outsideClient.x, outsideClient.y);
    d.Driver().MouseUp(w.pattern, outsideClient.x, outsideClient.y);

    kn::X11Keyboard keyboard;
    for (size_t i = 0; i < keySteps.size(); ++i) {
        x.Run("xdotool " + keySteps[i]);
        if (keySteps[i] != "key alt+f") {
            Replay(d.Driver(), keyboard, keys[i]);
            continue;
        }
        // Alt+F opens the File menu: the releases, F10 and Escape go to its
        // loop, which Escape ends.
        x.Run("xdotool " + keySteps[i + 1]);
        x.Run("xdotool " + keySteps[i + 2]);
        std::vector<KeyEvent> opening(keys[i].begin(), keys[i].begin() + 2);
        std::vector<KeyEvent> inside(keys[i].begin() + 2, keys[i].end());
        inside.insert(inside.end(), keys[i + 1].begin(), keys[i + 1].end());
        inside.insert(inside.end(), keys[i + 2].begin(), keys[i + 2].end());
        d.Driver().OnModal([&, inside](kn::ModalLoop&) { Replay(d.Driver(), keyboard, inside); });
        Replay(d.Driver(), keyboard, opening);
        i += 2;
    }
    // A loaded machine may hand the last events over late: every line the
    // driver gave is waited for.
    std::vector<std::string> driven = PatternInput(d.Log());
    std::vector<std::string> real = WaitForLines(s, mark, driven.size(), PatternInput);
    EXPECT_EQ(real, driven);
    EXPECT_GT(driven.size(), 40u);

    // A held key repeats: presses with bit 30, no releases between them.
    x.Run("xset r rate 200 30");
    mark = s.Mark();
    x.Run("xdotool keydown a sleep 1 keyup a", 5);
    EXPECT_TRUE(s.Wait("pattern WM_KEYUP 41", mark, 20000));
    std::vector<std::string> held = WaitForLines(s, mark, 0, PatternInput);
    std::vector<std::string> keyLines;
    for (const std::string& l : held)
        if (l.find("WM_KEY") != std::string::npos)
            keyLines.push_back(l);
    ASSERT_GE(keyLines.size(), 6u);
    EXPECT_EQ(keyLines.front(), "pattern WM_KEYDOWN 41 1e0001");
    for (size_t i = 1; i + 1 < keyLines.size(); ++i)
        EXPECT_EQ(keyLines[i], "pattern WM_KEYDOWN 41 401e0001");
    EXPECT_EQ(keyLines.back(), "pattern WM_KEYUP 41 c01e0001");

    // Covered and uncovered, the window is shown again from its surface: no WM_PAINT.
    std::string before = kntest::ScratchFolder() + "/before-cover.png";
    kn::Surface shown = Screenshot(x, W, before);
    mark = s.Mark();
    x.Run(std::string(KN_X11_HELPER) + " cover 20 20 300 200 300");
    ExpectScreenshot(x, W, shown, GetParam() ? "uncovered-openbox" : "uncovered");
    // A pointer move that comes after the exposures marks where to stop looking.
    POINT marker = d.InMain(w.pattern, 33, 35);
    x.Run("xdotool" + MoveIn(W, marker));
    char moved[64];
    std::snprintf(moved, sizeof moved, "pattern WM_MOUSEMOVE 0 %x", 35 << 16 | 33);
    EXPECT_TRUE(s.Wait(moved, mark, 20000)) << s.Dump(mark);
    for (const std::string& l : s.Since(mark))
        EXPECT_EQ(l.find("WM_PAINT"), std::string::npos) << l;
}

// --- Windows, focus, the pointer and geometry ---

// The windows of a program the screen shows without managing them.
std::vector<std::string> Popups(XvfbSession& x, pid_t pid) {
    std::vector<std::string> out;
    for (const std::string& id : Words(x.Run("xdotool search --pid " + std::to_string(pid)))) {
        std::string info = x.Run("xwininfo -id " + id);
        if (info.find("IsViewable") != std::string::npos &&
            info.find("Override Redirect State: yes") != std::string::npos)
            out.push_back(id);
    }
    return out;
}

std::string Hex(const std::string& decimal) {
    char b[32];
    std::snprintf(b, sizeof b, "0x%lx", std::stoul(decimal));
    return b;
}

POINT MouseLocation(XvfbSession& x) {
    std::vector<std::string> w = Words(x.Run("xdotool getmouselocation"));
    POINT p{-1, -1};
    for (const std::string& v : w) {
        if (v.compare(0, 2, "x:") == 0)
            p.x = std::stoi(v.substr(2));
        if (v.compare(0, 2, "y:") == 0)
            p.y = std::stoi(v.substr(2));
    }
    return p;
}

// The activation and focus messages of a log, by window and message.
std::vector<std::string> Activation(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        std::vector<std::string> w = Words(l);
        if (w.size() >= 2 && (w[1] == "WM_ACTIVATEAPP" || w[1] == "WM_NCACTIVATE" || w[1] == "WM_ACTIVATE" ||
                              w[1] == "WM_SETFOCUS" || w[1] == "WM_KILLFOCUS"))
            out.push_back(w[0] + " " + w[1]);
    }
    return out;
}

// Without a window manager only, and under one only.
class X11Bare : public X11 {};
INSTANTIATE_TEST_SUITE_P(WindowManager, X11Bare, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "Bare"; });
class X11Managed : public X11 {};
INSTANTIATE_TEST_SUITE_P(WindowManager, X11Managed, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return "Openbox"; });

// An input script's pointer steps at pixels of the pattern child, played by
// the sample itself on the screen: the child gets what the steps say, with
// the wParam key bits and the client coordinates in lParam.
TEST_P(X11Bare, InputScriptPointerStepsReachTheWindow) {
    KN_NEED_X11_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(Up(x));
    // The server's own pointer stays clear of the sample.
    x.Run("xdotool mousemove 1270 1010");
    const std::string folder = kntest::ScratchFolder("script");
    const std::string script = folder + "/pointer.script";
    std::ofstream(script) << "timeout 20\n"
                             "wait Kinovia X11 sample\n"
                             "click #1005 5 5\n"
                             "keydown C\n"
                             "click+Shift #1005 20 30\n"
                             "keyup C\n"
                             "dblclick #1005 40 30\n"
                             "drag+Ctrl #1005 10 10 50 30 2\n"
                             "press #1005 60 60\n"
                             "move 70 65\n"
                             "release+Alt 80 70\n"
                             "menu File>Exit\n";
    Sample s(x, "script", {"KINOVIA_INPUT_SCRIPT=" + script});
    ASSERT_TRUE(s.Ok());
    EXPECT_EQ(x.Wait(s.Pid(), 30000), 0);
    std::vector<std::string> got;
    bool first = true; // the click that makes the child active and focused
    for (const std::string& l : s.Since(0)) {
        if (l.compare(0, 8, "pattern ") != 0 ||
            (l.find("WM_MOUSEMOVE") == std::string::npos && l.find("WM_LBUTTON") == std::string::npos &&
             l.find("KEY") == std::string::npos))
            continue;
        if (!first)
            got.push_back(l.substr(8));
        if (l.find("WM_LBUTTONUP") != std::string::npos)
            first = false;
    }
    // wParam: MK_LBUTTON 1, MK_SHIFT 4, MK_CONTROL 8; lParam: y << 16 | x.
    const std::vector<std::string> expected = {
        "WM_KEYDOWN 43 2e0001",          "WM_KEYDOWN 10 2a0001",      "WM_MOUSEMOVE 4 1e0014",
        "WM_LBUTTONDOWN 5 1e0014",       "WM_LBUTTONUP 4 1e0014",     "WM_KEYUP 10 c02a0001",
        "WM_KEYUP 43 c02e0001",          "WM_MOUSEMOVE 0 1e0028",     "WM_LBUTTONDOWN 1 1e0028",
        "WM_LBUTTONUP 0 1e0028",         "WM_LBUTTONDBLCLK 1 1e0028", "WM_LBUTTONUP 0 1e0028",
        "WM_KEYDOWN 11 1d0001",          "WM_MOUSEMOVE 8 a000a",      "WM_LBUTTONDOWN 9 a000a",
        "WM_MOUSEMOVE 9 14001e",         "WM_MOUSEMOVE 9 1e0032",     "WM_LBUTTONUP 8 1e0032",
        "WM_KEYUP 11 c01d0001",          "WM_MOUSEMOVE 0 3c003c",     "WM_LBUTTONDOWN 1 3c003c",
        "WM_MOUSEMOVE 1 410046",         "WM_SYSKEYDOWN 12 20380001", "WM_MOUSEMOVE 1 460050",
        "WM_LBUTTONUP 0 460050",         "WM_SYSKEYUP 12 c0380001",
    };
    std::string dump;
    for (const std::string& l : got)
        dump += "  " + l + "\n";
    EXPECT_EQ(got, expected) << dump << "log:\n" << s.Dump(0);
}

TEST_P(X11, WindowsFocusPointerAndGeometry) {
    KN_NEED_X11_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(Up(x));
    xtest::DriverSample d;
    const sample::Windows& w = d.Windows();
    Sample s(x, "windows");
    ASSERT_TRUE(s.Ok());
    const std::string W = s.Window();
    const std::string tool = s.Find("Sample tools");
    ASSERT_FALSE(tool.empty());

    // What the window manager is told of each window.
    std::string toolProps = x.Run("xprop -id " + tool + " WM_TRANSIENT_FOR _NET_WM_WINDOW_TYPE");
    EXPECT_NE(toolProps.find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << toolProps;
    EXPECT_NE(toolProps.find(Hex(W)), std::string::npos) << toolProps;
    std::string mainProps =
        x.Run("xprop -id " + W + " _NET_WM_WINDOW_TYPE _NET_WM_PID WM_CLASS _NET_WM_NAME");
    EXPECT_NE(mainProps.find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos) << mainProps;
    EXPECT_NE(mainProps.find("= " + std::to_string(s.Pid())), std::string::npos) << mainProps;
    EXPECT_NE(mainProps.find("\"x11sample\""), std::string::npos) << mainProps;
    EXPECT_NE(mainProps.find("\"Kinovia X11 sample\""), std::string::npos) << mainProps;

    // Focus between two top-level windows: the messages come in the driver's order.
    x.Run("xdotool" + MoveIn(W, d.InMain(w.pattern, 10, 10)) + " click 1");
    d.Driver().Click(w.pattern, 10, 10);
    EXPECT_TRUE(s.Wait("pattern WM_LBUTTONUP", 0, 20000));
    Settle(s);
    size_t mark = s.Mark();
    d.Log().clear();
    x.Run("xdotool" + MoveIn(tool, {60, 70}) + " click 1");
    RECT toolRect{};
    GetWindowRect(w.tool, &toolRect);
    POINT inTool{toolRect.left + 60, toolRect.top + 70};
    ScreenToClient(w.tool, &inTool);
    d.Driver().Click(w.tool, inTool.x, inTool.y);
    std::vector<std::string> driven = Activation(d.Log());
    EXPECT_EQ(WaitForLines(s, mark, driven.size(), Activation), driven);
    EXPECT_FALSE(driven.empty());

    // Menus and combo lists are not managed and close on a click outside them.
    RECT fileItem{};
    GetMenuItemRect(w.main, GetMenu(w.main), 0, &fileItem);
    RECT mainRect{};
    GetWindowRect(w.main, &mainRect);
    POINT file{(fileItem.left + fileItem.right) / 2 - mainRect.left,
               (fileItem.top + fileItem.bottom) / 2 - mainRect.top};
    struct Opener {
        const char* what;
        POINT at;
    };
    for (const Opener& o : {Opener{"menu", file}, Opener{"combo list", d.InMain(w.combo, 140, 10)}}) {
        SCOPED_TRACE(o.what);
        size_t before = s.Mark();
        x.Run("xdotool" + MoveIn(W, o.at) + " click 1");
        std::vector<std::string> open;
        // A loaded machine running the sample under the sanitizers can take seconds.
        ASSERT_TRUE(xtest::WaitFor([&] { return !(open = Popups(x, s.Pid())).empty(); }, 15000))
            << s.Dump(before);
        x.Run("xdotool mousemove 1100 900 click 1");
        EXPECT_TRUE(xtest::WaitFor([&] { return Popups(x, s.Pid()).empty(); }, 15000));
    }

    // A modal dialog: the owner gets no input, and a click on it leaves the dialog active.
    x.Run("xdotool" + MoveIn(W, d.InMain(w.pattern, 10, 10)) + " click 1");
    ASSERT_TRUE(OpenMenu(x, s.Pid(), "alt+f"));
    x.Run("xdotool key d");
    std::string dialog = s.Find("Sample dialog");
    ASSERT_FALSE(dialog.empty());
    std::string dialogProps =
        x.Run("xprop -id " + dialog + " WM_TRANSIENT_FOR _NET_WM_WINDOW_TYPE _NET_WM_STATE");
    EXPECT_NE(dialogProps.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << dialogProps;
    EXPECT_NE(dialogProps.find("_NET_WM_STATE_MODAL"), std::string::npos) << dialogProps;
    EXPECT_NE(dialogProps.find(Hex(W)), std::string::npos) << dialogProps;
    EXPECT_TRUE(xtest::WaitFor([&] { return FirstLine(x.Run("xdotool getwindowfocus")) == dialog; }, 10000));
    Settle(s);
    mark = s.Mark();
    x.Run("xdotool" + MoveIn(W, d.InMain(w.pattern, 40, 40)) + " click 1");
    EXPECT_TRUE(xtest::WaitFor([&] { return FirstLine(x.Run("xdotool getwindowfocus")) == dialog; }, 10000));
    x.Run("xdotool type Hello");
    x.Run("xdotool key Return");
    EXPECT_TRUE(s.Wait("dialog ok Hello", mark, 20000));
    // Up to the dialog's answer, which came after the click, the owner heard nothing.
    for (const std::string& l : s.Since(mark)) {
        if (l == "dialog ok Hello")
            break;
        EXPECT_TRUE(l.compare(0, 8, "pattern ") != 0 && l.compare(0, 5, "main ") != 0) << l;
    }

    // The pattern child's resource cursor with its hot spot.
    x.Run("xdotool" + MoveIn(W, d.InMain(w.pattern, 50, 50)));
    std::string cursor;
    EXPECT_TRUE(xtest::WaitFor(
        [&] {
            return (cursor = FirstLine(x.Run(std::string(KN_X11_HELPER) + " cursor"))) ==
                   "16 16 3 5 ffff0000 00000000";
        },
        10000))
        << cursor;
    // ClipCursor holds the pointer in the child; SetCursorPos moves it.
    mark = s.Mark();
    ASSERT_TRUE(OpenMenu(x, s.Pid(), "alt+e"));
    x.Run("xdotool key c");
    std::vector<std::string> clip = Words(s.Line("clip ", mark));
    ASSERT_EQ(clip.size(), 5u) << s.Dump(mark);
    x.Run("xdotool mousemove 1200 1000");
    POINT held{};
    EXPECT_TRUE(xtest::WaitFor(
        [&] {
            held = MouseLocation(x);
            return held.x == std::stoi(clip[3]) - 1 && held.y == std::stoi(clip[4]) - 1;
        },
        10000))
        << held.x << "," << held.y;
    ASSERT_TRUE(OpenMenu(x, s.Pid(), "alt+e"));
    x.Run("xdotool key m");
    std::vector<std::string> moved = Words(s.Line("cursor ", mark));
    ASSERT_EQ(moved.size(), 3u);
    POINT now{};
    EXPECT_TRUE(xtest::WaitFor(
        [&] {
            now = MouseLocation(x);
            return now.x == std::stoi(moved[1]) && now.y == std::stoi(moved[2]);
        },
        10000))
        << now.x << "," << now.y;

    // Geometry: a size below the minimum is handed back; a move is told.
    // The round trip through the window manager is slow on a loaded machine.
    x.Run("xdotool windowsize " + W + " 100 80");
    std::string geometry;
    EXPECT_TRUE(xtest::WaitFor(
        [&] {
            geometry = x.Run("xdotool getwindowgeometry " + W);
            return geometry.find("Geometry: 320x240") != std::string::npos;
        },
        20000))
        << geometry << s.Dump(0);
    mark = s.Mark();
    x.Run("xdotool windowmove " + W + " 100 120");
    EXPECT_NE(s.Line("main WM_MOVE 0 a20068", mark), "") << s.Dump(mark);
    // WM_DELETE_WINDOW is SC_CLOSE, then WM_CLOSE.
    mark = s.Mark();
    x.Run(std::string(KN_X11_HELPER) + " delete " + W);
    EXPECT_TRUE(s.Wait("quit", mark, 20000)) << s.Dump(0);
    std::vector<std::string> closing;
    for (const std::string& l : s.Since(mark))
        if (l.compare(0, 5, "main ") == 0 &&
            (l.find("WM_SYSCOMMAND") != std::string::npos || l.find("WM_CLOSE") != std::string::npos))
            closing.push_back(l);
    EXPECT_EQ(closing, (std::vector<std::string>{"main WM_SYSCOMMAND f060 0", "main WM_CLOSE 0 0"}));
}

// --- The clipboard ---

std::string HexOf(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// What the sample copies as its big text: numbered lines with CR LF, up to 4 MiB.
std::string BigText() {
    std::string crlf;
    for (int i = 0; crlf.size() + 64 <= (4u << 20); ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%08d abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRS\r\n", i);
        crlf += line;
    }
    return crlf;
}

// A command of the Edit menu, from the keyboard.
void Edit(XvfbSession& x, const Sample& s, const char* key) {
    EXPECT_TRUE(OpenMenu(x, s.Pid(), "alt+e")) << "the Edit menu did not open for " << key;
    x.Run(std::string("xdotool key ") + key);
}

std::string Hash(const std::string& bytes) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", sample::Hash(bytes.data(), bytes.size()));
    return b;
}


// A tool window shown before its owner (a program's panels at its start):
// once the owner is on the screen the tool names it as WM_TRANSIENT_FOR,
// stands above it, and the owner keeps the focus it was given last; the
// same on the program's next start.
TEST_P(X11Managed, AToolShownBeforeItsOwnerStaysAboveItAndTheOwnerKeepsTheFocus) {
    KN_NEED_X11_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(Up(x));
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        Sample s(x, "owned" + std::to_string(start), {}, {"--tool-first", "1"});
        ASSERT_TRUE(s.Ok());
        const std::string main = Hex(s.Window()), tool = Hex(s.Find("Sample tools"));
        auto active = [&] { return Words(x.Run("xprop -root _NET_ACTIVE_WINDOW", 5)).back(); };
        // The stacking order, bottom first.
        auto stacking = [&] {
            std::vector<std::string> ids;
            for (std::string w : Words(x.Run("xprop -root _NET_CLIENT_LIST_STACKING", 5)))
                if (w.rfind("0x", 0) == 0) {
                    if (w.back() == ',')
                        w.pop_back();
                    ids.push_back(w);
                }
            return ids;
        };
        auto above = [&] {
            const std::vector<std::string> ids = stacking();
            auto m = std::find(ids.begin(), ids.end(), main), t = std::find(ids.begin(), ids.end(), tool);
            return m != ids.end() && t != ids.end() && t > m;
        };
        EXPECT_TRUE(xtest::WaitFor([&] { return active() == main && above(); }, 10000))
            << "active " << active() << ", main " << main << ", tool " << tool << ", stacking bottom first: "
            << x.Run("xprop -root _NET_CLIENT_LIST_STACKING", 5);
        EXPECT_NE(x.Run("xprop -id " + tool + " WM_TRANSIENT_FOR", 5).find(main), std::string::npos);
        // Nothing takes the focus later: the window manager's and the program's own view agree.
        Settle(s);
        EXPECT_EQ(active(), main);
        std::string last;
        for (const std::string& l : s.Since(0))
            if (l.find(" WM_ACTIVATE ") != std::string::npos && l.find(" WM_ACTIVATE 0 ") == std::string::npos)
                last = l;
        EXPECT_EQ(last.substr(0, last.find(' ')), "main") << s.Dump(0);
        if (start == 2) {
            // Minimised, the owner takes its tool off the screen; restored, it
            // brings it back, and neither is minimised or restored by itself.
            const size_t mark = s.Mark();
            x.Run("xdotool windowminimize --sync " + s.Window(), 10);
            x.Run("xdotool windowactivate --sync " + s.Window(), 10);
            EXPECT_TRUE(xtest::WaitFor([&] { return active() == main && above(); }, 10000))
                << "active " << active() << "; " << x.Run("xprop -root _NET_CLIENT_LIST_STACKING", 5);
            Settle(s);
            EXPECT_EQ(active(), main);
            std::vector<std::string> commands;
            for (const std::string& l : s.Since(mark))
                if (l.rfind("tool WM_SYSCOMMAND", 0) == 0)
                    commands.push_back(l);
            EXPECT_TRUE(commands.empty()) << s.Dump(mark);
        }
        s.Stop();
    }
}

TEST_P(X11, ClipboardIsSharedWithOtherPrograms) {
    KN_NEED_X11_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(Up(x));
    Sample a(x, "clip-a");
    ASSERT_TRUE(a.Ok());
    std::string folder = kntest::ScratchFolder("clip");

    // Copied text leaves as LF in UTF-8.
    size_t mark = a.Mark();
    Edit(x, a, "t");
    ASSERT_TRUE(a.Wait("copied text", mark));
    EXPECT_EQ(x.Run("xclip -selection clipboard -o"), "Zeile eins\nZeile zwei \xc3\xa4\nEnde");
    EXPECT_EQ(x.Run("xclip -selection clipboard -o -t STRING"), "Zeile eins\nZeile zwei \xe4\nEnde");

    // Another program's copy is drawn by the viewers, and its LF pastes as CR LF.
    mark = a.Mark();
    x.Run("printf \"eins\\nzwei\" | xclip -selection clipboard -i");
    EXPECT_TRUE(a.Wait("main WM_DRAWCLIPBOARD", mark));
    Edit(x, a, "x");
    EXPECT_EQ(a.Line("paste text", mark),
              "paste text 10 " + Hash("eins\r\nzwei") + " " + HexOf("eins\r\nzwei"));

    // 4 MiB both ways.
    mark = a.Mark();
    Edit(x, a, "b");
    ASSERT_TRUE(a.Wait("copied big", mark));
    std::string crlf = BigText(), big = kn::user::ToLf(crlf);
    x.Run("xclip -selection clipboard -o > " + folder + "/big-out.txt", 20);
    std::string gotBig = FileText(folder + "/big-out.txt");
    EXPECT_TRUE(gotBig == big) << gotBig.size() << " bytes, " << big.size() << " expected";
    WriteFile(folder + "/big-in.txt", big);
    x.Run("xclip -selection clipboard -i " + folder + "/big-in.txt");
    mark = a.Mark();
    Edit(x, a, "x");
    std::vector<std::string> pasted = Words(a.Line("paste text", mark, 10000));
    ASSERT_GE(pasted.size(), 4u);
    EXPECT_EQ(pasted[2], std::to_string(crlf.size()));
    EXPECT_EQ(pasted[3], Hash(crlf));

    // A picture leaves as a PNG with its pixels, and a PNG pastes as a DIB.
    mark = a.Mark();
    Edit(x, a, "p");
    ASSERT_TRUE(a.Wait("copied picture", mark));
    x.Run("xclip -selection clipboard -t image/png -o > " + folder + "/out.png");
    kn::Surface out;
    ASSERT_TRUE(kn::LoadPng(folder + "/out.png", out));
    std::vector<uint8_t> dib = sample::SamplePicture();
    ASSERT_EQ(out.Width(), 64);
    ASSERT_EQ(out.Height(), 48);
    long wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int xx = 0; xx < 64; ++xx) {
            const uint8_t* p = dib.data() + 40 + static_cast<size_t>(47 - y) * 192 + xx * 3;
            wrong += out.Pixel(xx, y) != (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    EXPECT_EQ(wrong, 0);
    kn::Surface in(37, 23, 0);
    std::string rows;
    for (int y = 0; y < 23; ++y)
        for (int xx = 0; xx < 37; ++xx)
            in.SetPixel(xx, y, static_cast<uint32_t>((xx * 7) << 16 | (y * 11) << 8 | (xx ^ y)));
    for (int y = 22; y >= 0; --y) {
        for (int xx = 0; xx < 37; ++xx) {
            uint32_t p = in.Pixel(xx, y);
            rows += static_cast<char>(p);
            rows += static_cast<char>(p >> 8);
            rows += static_cast<char>(p >> 16);
        }
        rows += std::string(112 - 111, '\0'); // each row padded to 112 bytes
    }
    std::vector<uint8_t> png;
    ASSERT_TRUE(kn::EncodePng(in, &png));
    WriteFile(folder + "/in.png", std::string(png.begin(), png.end()));
    x.Run("xclip -selection clipboard -t image/png -i " + folder + "/in.png");
    mark = a.Mark();
    Edit(x, a, "i");
    EXPECT_EQ(a.Line("paste picture", mark), "paste picture 37x23 24 " + Hash(rows));

    // A wave block between two programs, byte for byte.
    Sample b(x, "clip-b", {}, {"--origin", "560", "500"});
    ASSERT_TRUE(b.Ok());
    x.Run("xdotool windowfocus --sync " + a.Window());
    mark = a.Mark();
    Edit(x, a, "s");
    std::vector<std::string> copied = Words(a.Line("copied sound", mark));
    ASSERT_EQ(copied.size(), 3u);
    x.Run("xdotool windowfocus --sync " + b.Window());
    size_t markB = b.Mark();
    Edit(x, b, "u");
    std::vector<uint8_t> wave = sample::SampleSound();
    EXPECT_EQ(b.Line("paste sound", markB), "paste sound " + std::to_string(wave.size()) + " " + copied[2]);
    b.Stop();

    // An owner that never answers, and one that stalls in the middle: nothing, in time.
    for (const char* owner : {"silent", "stall"}) {
        SCOPED_TRACE(owner);
        std::string ready = folder + "/" + owner + ".txt";
        pid_t pid = x.Spawn({KN_X11_HELPER, owner, "8"}, {}, ready);
        ASSERT_TRUE(xtest::WaitForLine(ready, "owner", 10000));
        x.Run("xdotool windowfocus --sync " + a.Window());
        mark = a.Mark();
        auto start = std::chrono::steady_clock::now();
        Edit(x, a, "x");
        EXPECT_EQ(a.Line("paste text", mark, 8000), "paste text none");
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(6500));
        x.Stop(pid);
    }
    // One that gives its text in pieces, slower in all than the time an
    // answer may take, but never still for that long: all of it comes.
    {
        std::string ready = folder + "/slow.txt";
        pid_t pid = x.Spawn({KN_X11_HELPER, "slow", "30"}, {}, ready);
        ASSERT_TRUE(xtest::WaitForLine(ready, "owner", 10000));
        x.Run("xdotool windowfocus --sync " + a.Window());
        mark = a.Mark();
        Edit(x, a, "x");
        std::string text = "piece1piece2piece3piece4piece5";
        EXPECT_EQ(a.Line("paste text", mark, 20000),
                  "paste text " + std::to_string(text.size()) + " " + Hash(text) + " " + HexOf(text));
        x.Stop(pid);
    }
}

// --- Drops ---

TEST_P(X11, FilesDropOnWindowsThatAcceptThem) {
    KN_NEED_X11_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(Up(x));
    xtest::DriverSample d;
    const sample::Windows& w = d.Windows();
    std::string folder = kntest::ScratchFolder("drops");
    std::string one = folder + "/one.txt", two = folder + "/file two \xc3\xbc.txt";
    WriteFile(one, "1");
    WriteFile(two, "2");
    Sample s(x, "drops", {}, {"--drag", one});
    ASSERT_TRUE(s.Ok());
    const std::string W = s.Window();
    auto drop = [&](const std::string& how, POINT at, const std::string& what) {
        return FirstLine(x.Run(std::string(KN_X11_HELPER) + " " + how + " " + W + " " + std::to_string(at.x) +
                               " " + std::to_string(at.y) + " " + what));
    };

    // Two files, one with a space and a u-umlaut, at client coordinates of the child.
    size_t mark = s.Mark();
    EXPECT_EQ(drop("drop", d.InMain(w.pattern, 30, 40), "\"" + one + "\" \"" + two + "\""),
              "status 1 accepted 1 finished 1 1");
    EXPECT_EQ(s.Line("drop ", mark), "drop 2 30 40 client |" + one + " |" + two);
    // A child that does not accept files refuses them.
    mark = s.Mark();
    EXPECT_EQ(drop("drop", d.InMain(w.refuse, 10, 10), "\"" + one + "\""), "status 1 accepted 0");

    // A hostile list gives only its valid names.
    std::string list =
        "file:///tmp/ok1\r\nfile://elsewhere/tmp/bad\r\nfile:///tmp/nul%00x\r\nfile:///tmp/bad%zz\r\n"
        "file:///" +
        std::string(1 << 20, 'a') + "\r\nhttp://example.com/x\r\nfile:///tmp/ok2";
    WriteFile(folder + "/hostile.txt", list);
    EXPECT_EQ(drop("droplist", d.InMain(w.pattern, 5, 6), folder + "/hostile.txt"),
              "status 1 accepted 1 finished 1 1");
    EXPECT_NE(s.Line("drop ", mark), "");
    // The refused drop logged nothing before the hostile list's.
    std::vector<std::string> drops;
    for (const std::string& l : s.Since(mark))
        if (l.compare(0, 5, "drop ") == 0)
            drops.push_back(l);
    EXPECT_EQ(drops, (std::vector<std::string>{"drop 2 5 6 client |/tmp/ok1 |/tmp/ok2"}));
    // XDND without XdndEnter, or of a version above 5, is not answered.
    EXPECT_EQ(drop("dndbad", d.InMain(w.pattern, 10, 10), ""), "answers 0");

    // A file dragged from one sample to another.
    Sample b(x, "drops-b", {}, {"--origin", "600", "460"});
    ASSERT_TRUE(b.Ok());
    POINT from = d.InMain(w.drag, 40, 30);
    POINT into = d.InMain(w.pattern, 50, 50);
    into.x += 600;
    into.y += 460;
    mark = s.Mark();
    size_t markB = b.Mark();
    x.Run("xdotool" + MoveIn(W, from) + " mousedown 1 sleep 0.3" + Move({into.x - 20, into.y - 20}) +
              " sleep 0.3" + Move(into) + " sleep 0.5 mouseup 1",
          10);
    EXPECT_EQ(b.Line("drop ", markB), "drop 1 50 50 client |" + one);
    EXPECT_EQ(s.Line("drag ", mark), "drag copy");
}

// --- Metrics, scale and the file dialog ---

TEST_P(X11, ScreenMetricsScaleAndFileDialog) {
    KN_NEED_X11_TOOLS();
    XvfbSession x;
    ASSERT_TRUE(Up(x, "1600x1200x24"));
    {
        Sample s(x, "metrics");
        ASSERT_TRUE(s.Ok());
        std::string screen = xtest::ReadLines(kntest::ScratchFolder("metrics") + "/log.txt").front();
        EXPECT_EQ(screen.substr(0, 16), "screen 1600 1200") << screen;
        // The file dialog opens from the menu and returns a typed name.
        size_t mark = s.Mark();
        ASSERT_TRUE(OpenMenu(x, s.Pid(), "alt+f"));
        x.Run("xdotool key o");
        std::string dialog = s.Find("Open");
        ASSERT_FALSE(dialog.empty());
        EXPECT_TRUE(
            xtest::WaitFor([&] { return FirstLine(x.Run("xdotool getwindowfocus")) == dialog; }, 10000));
        x.Run("xdotool type --delay 20 typed-name.txt");
        x.Run("xdotool key Return");
        std::string opened = s.Line("open ", mark);
        EXPECT_NE(opened, "");
        EXPECT_EQ(opened.rfind("/typed-name.txt"), opened.size() - 15) << opened;
    }
    // Twice the pixels: the suite sees half the screen, half the pointer's
    // place, and its pictures doubled.
    xtest::DriverSample d(0, 0);
    Sample s(x, "scaled", {"KINOVIA_X11_SCALE=2"}, {"--origin", "0", "0"});
    ASSERT_TRUE(s.Ok());
    EXPECT_EQ(xtest::ReadLines(kntest::ScratchFolder("scaled") + "/log.txt").front().substr(0, 14), "screen 800 600");
    size_t mark = s.Mark();
    x.Run("xdotool mousemove 200 200 click 1");
    POINT client{100, 100};
    ScreenToClient(d.Windows().main, &client);
    d.Driver().Click(d.Windows().main, client.x, client.y);
    char expected[64];
    std::snprintf(expected, sizeof expected, "main WM_LBUTTONDOWN 1 %lx",
                  static_cast<unsigned long>(MAKELPARAM(client.x, client.y)));
    EXPECT_EQ(s.Line("main WM_LBUTTONDOWN", mark), expected);
    ExpectScreenshot(x, s.Window(), d.Driver().Snapshot(d.Windows().main),
                     GetParam() ? "x11-scaled-openbox" : "x11-scaled", 2);
}

// --- Starting and ending ---

// A user who asked for windows never gets an invisible program: a display
// that cannot be had ends it with a message naming the variable and the display.
TEST(X11Start, ADisplayThatCannotBeHadEndsTheProgram) {
    KN_NEED_X11_TOOLS();
    XvfbSession x;
    std::string why;
    ASSERT_TRUE(x.Start("640x480x8", {}, &why)) << why; // PseudoColor
    std::string folder = kntest::ScratchFolder("start");
    struct Case {
        const char* name;
        std::vector<std::string> env;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {"an unknown display", {"KINOVIA_DISPLAY=bogus"}, {"KINOVIA_DISPLAY=bogus"}},
        {"no server", {"KINOVIA_DISPLAY=x11", "DISPLAY=:9876"}, {"KINOVIA_DISPLAY=x11", "DISPLAY=:9876"}},
        {"an 8-bit screen", {"KINOVIA_DISPLAY=x11"}, {"KINOVIA_DISPLAY=x11", "TrueColor", "DISPLAY=" + x.Display()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err = folder + "/err.txt";
        std::vector<std::string> env = c.env;
        env.push_back("KINOVIA_ROOT=" + kntest::ScratchFolder("start-root"));
        pid_t pid = x.Spawn({KN_X11_SAMPLE, "--log", folder + "/log.txt"}, env, "", err);
        EXPECT_EQ(x.Wait(pid, 20000), 1);
        std::string said = FileText(err);
        for (const std::string& text : c.says)
            EXPECT_NE(said.find(text), std::string::npos) << said;
    }
}

// Without KINOVIA_X11_SCALE the scale is the server's Xft.dpi over 96, at
// least 1 and at most 8 whatever another client has put there; a bad
// KINOVIA_X11_SCALE is said and the resource's scale kept.
TEST(X11Start, ScaleFollowsTheServersDpi) {
    KN_NEED_X11_TOOLS();
    XvfbSession x;
    std::string why;
    ASSERT_TRUE(x.Start("1280x1024x24", {}, &why)) << why;
    std::string folder = kntest::ScratchFolder("dpi");
    struct Case {
        const char* dpi;
        const char* scaleVariable;
        const char* screen;
        const char* says;
    };
    const Case cases[] = {
        {"96", nullptr, "screen 1280 1024", nullptr},
        {"200", nullptr, "screen 640 512", nullptr},
        {"9600", nullptr, "screen 160 128", nullptr},
        {"1e20", nullptr, "screen 160 128", nullptr},
        {"-400", nullptr, "screen 1280 1024", nullptr},
        {"nan", nullptr, "screen 1280 1024", nullptr},
        {"288", "two", "screen 426 341", "KINOVIA_X11_SCALE=two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        x.Run(std::string("echo \"Xft.dpi: ") + c.dpi + "\" | xrdb -nocpp -load -");
        std::string log = folder + "/log-" + c.dpi + ".txt", err = folder + "/err-" + c.dpi + ".txt";
        std::vector<std::string> env = {"KINOVIA_DISPLAY=x11", "KINOVIA_ROOT=" + kntest::ScratchFolder("dpi-root")};
        if (c.scaleVariable)
            env.push_back(std::string("KINOVIA_X11_SCALE=") + c.scaleVariable);
        pid_t pid = x.Spawn({KN_X11_SAMPLE, "--log", log, "--origin", "0", "0"}, env, "", err);
        ASSERT_TRUE(xtest::WaitForLine(log, "ready", 20000)) << FileText(err);
        std::string screen = xtest::ReadLines(log).front();
        EXPECT_EQ(screen.substr(0, std::strlen(c.screen)), c.screen) << screen;
        if (c.says) {
            EXPECT_NE(FileText(err).find(c.says), std::string::npos) << FileText(err);
        }
        x.Stop(pid);
    }
}

TEST(X11Start, WorkAreaLostConnectionAndVanishingRequestor) {
    KN_NEED_X11_TOOLS();
    XvfbSession x;
    std::string why;
    ASSERT_TRUE(x.Start("1280x1024x24", {}, &why)) << why;
    // A work area of fewer than four values is no work area.
    x.Run("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA \"0, 0, 100\"");
    {
        Sample s(x, "work3");
        ASSERT_TRUE(s.Ok());
        EXPECT_EQ(xtest::ReadLines(kntest::ScratchFolder("work3") + "/log.txt").front(),
                  "screen 1280 1024 work 0 0 1280 1024");
    }
    x.Run("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA \"0, 30, 1280, 960\"");
    std::string err = kntest::ScratchFolder("lost") + "/err.txt";
    std::string log = kntest::ScratchFolder("lost") + "/log.txt";
    pid_t pid = x.Spawn({KN_X11_SAMPLE, "--log", log},
                        {"KINOVIA_DISPLAY=x11", "KINOVIA_ROOT=" + kntest::ScratchFolder("lost-root")}, "", err);
    ASSERT_TRUE(xtest::WaitForLine(log, "ready", 20000));
    EXPECT_EQ(xtest::ReadLines(log).front(), "screen 1280 1024 work 0 30 1280 990");

    // A requestor that goes away in the middle of a transfer in pieces.
    ASSERT_TRUE(OpenMenu(x, pid, "alt+e"));
    x.Run("xdotool key b");
    ASSERT_TRUE(xtest::WaitForLine(log, "copied big", 20000));
    EXPECT_EQ(FirstLine(x.Run(std::string(KN_X11_HELPER) + " vanish")), "incr");
    std::string again = x.Run("xclip -selection clipboard -o | wc -c", 15);
    EXPECT_EQ(Trim(again), std::to_string(kn::user::ToLf(BigText()).size()));

    // Drawing on the screen's DC is put over the screen with exclusive-or: the
    // same drawing twice leaves it as it was.
    std::string folder = kntest::ScratchFolder("xor");
    auto root = [&](const char* name) {
        x.Run("import -window root -crop 120x120+690+590 png24:" + folder + "/" + name + ".png");
        kn::Surface s;
        kn::LoadPng(folder + "/" + name + ".png", s);
        return s;
    };
    kn::Surface before = root("before");
    size_t mark = xtest::ReadLines(log).size();
    ASSERT_TRUE(OpenMenu(x, pid, "alt+e"));
    x.Run("xdotool key f");
    ASSERT_TRUE(xtest::WaitForLine(log, "xor frame", 20000, mark));
    kn::Surface framed;
    long changed = 0;
    xtest::WaitFor(
        [&] {
            framed = root("framed");
            changed = Differing(framed, before, 1, false);
            return changed > 0;
        },
        10000);
    // A dotted frame of 100 x 100: half of its 396 pixels change.
    EXPECT_EQ(changed, 198);
    EXPECT_EQ(framed.Pixel(10, 10), before.Pixel(10, 10) ^ 0xFFFFFF);
    ASSERT_TRUE(OpenMenu(x, pid, "alt+e"));
    x.Run("xdotool key f");
    EXPECT_TRUE(xtest::WaitFor([&] { return Differing(root("erased"), before, 1, false) == 0; }, 10000));

    // Another program takes the keyboard: the program loses its activation,
    // its modes are cancelled first.
    mark = xtest::ReadLines(log).size();
    pid_t other = x.Spawn({KN_X11_HELPER, "record", "2"}, {}, folder + "/other.txt");
    // The last of the messages it is told is waited for.
    EXPECT_TRUE(xtest::WaitForLine(log, "main WM_KILLFOCUS", 20000, mark));
    std::vector<std::string> lines = xtest::ReadLines(log);
    std::vector<std::string> lost;
    for (size_t i = mark; i < lines.size(); ++i)
        if (lines[i].compare(0, 5, "main ") == 0)
            lost.push_back(Words(lines[i])[1]);
    EXPECT_EQ(lost, (std::vector<std::string>{"WM_CANCELMODE", "WM_NCACTIVATE", "WM_ACTIVATE", "WM_ACTIVATEAPP",
                                              "WM_KILLFOCUS"}));
    x.Stop(other);

    // The screen made smaller: the program is told, and its metrics follow;
    // the work area set for the larger screen no longer fits and is dropped.
    mark = xtest::ReadLines(log).size();
    x.Run("xrandr --fb 1024x768");
    EXPECT_TRUE(xtest::WaitForLine(log, "main WM_DISPLAYCHANGE 20 3000400", 20000, mark));
    EXPECT_TRUE(xtest::WaitForLine(log, "screen 1024 768 work 0 0 1024 768", 20000, mark)) << FileText(log);

    // The server goes: the session ends, the program says so and ends with 1.
    x.KillServer();
    EXPECT_EQ(x.Wait(pid, 10000), 1);
    EXPECT_TRUE(xtest::WaitForLine(log, "main WM_QUERYENDSESSION", 1000));
    EXPECT_TRUE(xtest::WaitForLine(log, "main WM_ENDSESSION 1", 1000));
    EXPECT_NE(FileText(err).find("connection to the X server"), std::string::npos) << FileText(err);
}

} // namespace
