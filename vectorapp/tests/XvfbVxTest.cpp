// VX on an X server of the test's own: File New from the keyboard, a second
// start that brings the first forward, the colour palette dragged off its
// dock, and Alt+F4 with the layout kept for the next start; Create Video
// File through the menu and the save dialog.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tests/VxAppFixture.h"
#include "vectorapp/view/VxView.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// The sections of a registry file whose name contains `part`.
std::vector<std::string> Sections(const std::string& registry, const std::string& part) {
    std::vector<std::string> found;
    for (size_t at = registry.find('['); at != std::string::npos;) {
        const size_t next = registry.find("\n[", at);
        const std::string section =
            registry.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (section.substr(0, section.find('\n')).find(part) != std::string::npos)
            found.push_back(section);
        at = next == std::string::npos ? next : next + 1;
    }
    return found;
}

// True when the saved bar state holds the bar of that id as floating.
bool SavedFloating(const std::string& registry, int barId, std::string* state) {
    char id[64];
    std::snprintf(id, sizeof id, "\"BarID\"=dword:%08x", barId);
    for (const std::string& section : Sections(registry, "VX_UI_PALPOS-Bar"))
        if (section.find(id) != std::string::npos) {
            *state = section;
            return section.find("\"Floating\"=dword:00000001") != std::string::npos;
        }
    *state = "no saved state of bar " + std::to_string(barId);
    return false;
}

class VxOnX : public VxAppTest {};

// VX on an X server of the test's own, with a root of its own: started
// with "/n", its main window found and made active on demand.
struct VxOnServer {
    xtest::XvfbSession x;
    std::string root, window;
    pid_t pid = -1;
    // Empty once the program's main window is there; else why not (the
    // server or its window manager could not start: the test is skipped).
    std::string Start(const std::string& screen, const std::string& folder) {
        std::string why;
        if (!x.Start(screen, {}, &why) || !x.StartWindowManager(&why))
            return why.empty() ? "no X server" : why;
        root = kntest::ScratchFolder(folder);
        std::ofstream(root + "/lsan.supp") << "leak:libfontconfig.so\n";
        const std::vector<std::string> env = {"KINOVIA_DISPLAY=x11", "KINOVIA_ROOT=" + root, "KINOVIA_AUDIO=null",
                                              "LSAN_OPTIONS=suppressions=" + root + "/lsan.supp"};
        pid = x.Spawn({KN_VX_PROGRAM, "/n"}, env, root + "/out.txt", root + "/err.txt");
        window = FirstLine(x.Run("timeout 20 xdotool search --sync --name '^Vectoria' | head -1", 25));
        return "";
    }
    void Activate(const std::string& id) {
        char hexId[32];
        std::snprintf(hexId, sizeof hexId, "0x%lx", std::strtoul(id.c_str(), nullptr, 10));
        EXPECT_TRUE(xtest::WaitFor(
            [&] {
                x.Run("xdotool windowactivate --sync " + id, 5);
                return x.Run("xprop -root _NET_ACTIVE_WINDOW", 5).find(hexId) != std::string::npos;
            },
            10000))
            << x.Run("xprop -root _NET_ACTIVE_WINDOW", 5);
    }
    // Ctrl+N and Enter: a new document of the New dialog's format.
    bool NewDocument() {
        Activate(window);
        x.Run("xdotool key ctrl+n", 10);
        const std::string dialog =
            FirstLine(x.Run("timeout 10 xdotool search --sync --name '^New$' | head -1", 15));
        if (dialog.empty())
            return false;
        x.Run("xdotool windowactivate --sync " + dialog + " key Return", 10);
        return xtest::WaitFor(
            [&] { return x.Run("xdotool getwindowname " + window, 5).find("Vector1") != std::string::npos; }, 10000);
    }
    // One picture of the screen, kept in KINOVIA_SNAPSHOT_DIR when set.
    bool Shot(const std::string& name) {
        const std::string shot = root + "/" + name;
        x.Run("import -window root '" + shot + "'", 15);
        if (const char* keep = std::getenv("KINOVIA_SNAPSHOT_DIR"))
            std::filesystem::copy_file(shot, std::string(keep) + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
        return std::filesystem::exists(shot);
    }
    // Alt+F4 to the main window: the program's exit status.
    int Close() {
        Activate(window);
        x.Run("xdotool key alt+F4", 5);
        return x.Wait(pid, 15000);
    }
};


TEST_F(VxOnX, NewFromTheKeyboardASecondStartAndTheFloatingPaletteKept) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;

    // Where a first start docks the palette: the same program here, without
    // a screen, on a screen of the server's size, gives the place in the
    // main window (its top left corner) where a press drags the palette.
    ASSERT_TRUE(Start());
    CRect frameRect;
    frame->GetWindowRect(&frameRect);
    CControlBar& bar = frame->m_wndColorPal;
    ASSERT_FALSE(bar.IsFloating());
    // A point of the palette where no control is (the bar or the shown
    // page's background, which hands its presses to the bar), with some
    // room around it, so that a few pixels of the window manager's placement
    // do not matter.
    CRect client;
    bar.GetClientRect(&client);
    auto own = [&](int px, int py) {
        POINT p{px, py};
        if (!client.PtInRect(p))
            return false;
        HWND at = bar.m_hWnd;
        for (;;) {
            HWND inner = ::ChildWindowFromPointEx(at, p, CWP_SKIPINVISIBLE);
            if (!inner || inner == at)
                break;
            ::MapWindowPoints(at, inner, &p, 1);
            at = inner;
        }
        char cls[16] = {0};
        ::GetClassNameA(at, cls, sizeof cls);
        return at == bar.m_hWnd || (::GetParent(at) == bar.m_hWnd && std::string(cls) == "#32770");
    };
    POINT grip{-1, -1};
    for (int room = 6; room >= 0 && grip.x < 0; --room)
        for (int y = room; y < client.Height() - room && grip.x < 0; ++y)
            for (int x = room; x < client.Width() - room && grip.x < 0; ++x)
                if (own(x, y) && own(x - room, y) && own(x + room, y) && own(x, y - room) && own(x, y + room))
                    grip = POINT{x, y};
    ASSERT_GE(grip.x, 0) << "no place of the palette's own";
    const int barId = bar.GetDlgCtrlID();
    POINT inFrame = grip;
    ::ClientToScreen(bar.m_hWnd, &inFrame);
    inFrame.x -= frameRect.left;
    inFrame.y -= frameRect.top;

    xtest::XvfbSession x;
    std::string why;
    if (!x.Start(std::to_string(::GetSystemMetrics(SM_CXSCREEN)) + "x" +
                     std::to_string(::GetSystemMetrics(SM_CYSCREEN)) + "x24",
                 {}, &why))
        GTEST_SKIP() << why;
    if (!x.StartWindowManager(&why))
        GTEST_SKIP() << why;
    // A root of the program's own on the server.
    const std::string root = kntest::ScratchFolder("x");
    std::ofstream(root + "/lsan.supp") << "leak:libfontconfig.so\n";
    const std::vector<std::string> env = {"KINOVIA_DISPLAY=x11", "KINOVIA_ROOT=" + root, "KINOVIA_AUDIO=null",
                                          "LSAN_OPTIONS=suppressions=" + root + "/lsan.supp"};
    const pid_t first = x.Spawn({KN_VX_PROGRAM, "/n"}, env, root + "/out.txt", root + "/err.txt");
    const std::string window =
        FirstLine(x.Run("timeout 20 xdotool search --sync --name '^Vectoria' | head -1", 25));
    ASSERT_FALSE(window.empty()) << ReadAll(root + "/err.txt");
    auto tree = [&] { return x.Run("xwininfo -root -tree", 5); };
    // Keys go to the frame once it is the active window (after a drag the
    // floating palette may have the focus).
    auto activate = [&](const std::string& id) {
        char hexId[32];
        std::snprintf(hexId, sizeof hexId, "0x%lx", std::strtoul(id.c_str(), nullptr, 10));
        EXPECT_TRUE(xtest::WaitFor(
            [&] {
                x.Run("xdotool windowactivate --sync " + id, 5);
                return x.Run("xprop -root _NET_ACTIVE_WINDOW", 5).find(hexId) != std::string::npos;
            },
            10000))
            << x.Run("xprop -root _NET_ACTIVE_WINDOW", 5);
    };
    auto closeFrame = [&](const std::string& id) {
        activate(id);
        x.Run("xdotool key alt+F4", 5);
    };
    EXPECT_TRUE(
        xtest::WaitFor([&] { return tree().find("\"Production Library\"") != std::string::npos; }, 10000))
        << tree();
    // The library window and the floating style panel stand above the
    // maximised frame, which has the focus, without anybody's help.
    auto hexOf = [](const std::string& decimal) {
        char hexId[32];
        std::snprintf(hexId, sizeof hexId, "0x%lx", std::strtoul(decimal.c_str(), nullptr, 10));
        return std::string(hexId);
    };
    auto expectStacked = [&](const std::string& frameId) {
        const std::string frameHex = hexOf(frameId);
        std::vector<std::string> owned;
        for (const char* title : {"Production Library", "Object Style Panel"})
            owned.push_back(hexOf(FirstLine(
                x.Run(std::string("timeout 10 xdotool search --sync --name '^") + title + "$' | head -1", 15))));
        auto stacking = [&] {
            std::vector<std::string> ids;
            std::istringstream words(x.Run("xprop -root _NET_CLIENT_LIST_STACKING", 5));
            for (std::string w; words >> w;)
                if (w.rfind("0x", 0) == 0)
                    ids.push_back(w.back() == ',' ? w.substr(0, w.size() - 1) : w);
            return ids;
        };
        auto ready = [&] {
            const std::vector<std::string> ids = stacking();
            auto frameAt = std::find(ids.begin(), ids.end(), frameHex);
            if (frameAt == ids.end() || x.Run("xprop -root _NET_ACTIVE_WINDOW", 5).find(frameHex) == std::string::npos)
                return false;
            for (const std::string& id : owned)
                if (std::find(frameAt, ids.end(), id) == ids.end())
                    return false;
            return true;
        };
        EXPECT_TRUE(xtest::WaitFor(ready, 10000))
            << "frame " << frameHex << ", library and panel " << owned[0] << " " << owned[1] << "; "
            << x.Run("xprop -root _NET_ACTIVE_WINDOW _NET_CLIENT_LIST_STACKING", 5);
        for (const std::string& id : owned)
            EXPECT_NE(x.Run("xprop -id " + id + " WM_TRANSIENT_FOR", 5).find(frameHex), std::string::npos) << id;
        // A moment later the frame still has the focus.
        x.Run("sleep 0.5", 5);
        EXPECT_NE(x.Run("xprop -root _NET_ACTIVE_WINDOW", 5).find(frameHex), std::string::npos)
            << x.Run("xprop -root _NET_ACTIVE_WINDOW", 5);
    };
    expectStacked(window);

    // Ctrl+N opens the New dialog; Enter takes its defaults and the child appears.
    activate(window);
    x.Run("xdotool key ctrl+n", 10);
    const std::string dialog = FirstLine(x.Run("timeout 10 xdotool search --sync --name '^New$' | head -1", 15));
    ASSERT_FALSE(dialog.empty()) << "the New dialog";
    x.Run("xdotool windowactivate --sync " + dialog + " key Return", 10);
    EXPECT_TRUE(xtest::WaitFor(
        [&] { return x.Run("xdotool getwindowname " + window, 5).find("Vector1") != std::string::npos; }, 10000))
        << x.Run("xdotool getwindowname " + window, 5);

    // A second start ends at once and brings the minimised first forward.
    x.Run("xdotool windowminimize --sync " + window, 10);
    const pid_t second = x.Spawn({KN_VX_PROGRAM}, env, root + "/out2.txt", root + "/err2.txt");
    EXPECT_EQ(x.Wait(second, 15000), 0) << ReadAll(root + "/err2.txt");
    const unsigned long id = std::strtoul(window.c_str(), nullptr, 10);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", id);
    EXPECT_TRUE(xtest::WaitFor(
        [&] { return x.Run("xprop -root _NET_ACTIVE_WINDOW", 5).find(hex) != std::string::npos; }, 10000))
        << x.Run("xprop -root _NET_ACTIVE_WINDOW", 5) << " is not " << hex;

    // The palette dragged by its own place off the dock into the frame.
    int wx = 0, wy = 0;
    std::istringstream geometry(x.Run("xdotool getwindowgeometry --shell " + window, 5));
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("X=", 0) == 0)
            wx = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0)
            wy = std::stoi(line.substr(2));
    }
    const int gx = wx + inFrame.x, gy = wy + inFrame.y;
    x.Run("xdotool mousemove " + std::to_string(gx) + " " + std::to_string(gy) +
              " sleep 0.2 mousedown 1 sleep 0.2",
          5);
    for (int step = 1; step <= 5; ++step)
        x.Run("xdotool mousemove " + std::to_string(gx + 60 * step) + " " + std::to_string(gy + 40 * step) +
                  " sleep 0.1",
              5);
    x.Run("xdotool mouseup 1", 5);
    EXPECT_TRUE(xtest::WaitFor([&] { return tree().find("\"Color Palette\"") != std::string::npos; }, 10000))
        << "no floating palette at " << gx << "," << gy << "\n"
        << tree();

    // One picture of the screen is kept.
    const std::string shot = root + "/vx-on-x.png";
    x.Run("import -window root '" + shot + "'", 15);
    EXPECT_TRUE(std::filesystem::exists(shot));
    if (const char* keep = std::getenv("KINOVIA_SNAPSHOT_DIR"))
        std::filesystem::copy_file(shot, std::string(keep) + "/vx-on-x.png",
                                   std::filesystem::copy_options::overwrite_existing);

    closeFrame(window);
    EXPECT_EQ(x.Wait(first, 15000), 0) << ReadAll(root + "/err.txt");
    const std::string registry = ReadAll(root + "/registry.reg");
    EXPECT_NE(registry.find("MainWindowUI"), std::string::npos);
    std::string state;
    EXPECT_TRUE(SavedFloating(registry, barId, &state)) << state;

    // The next start shows the palette floating again.
    const pid_t again = x.Spawn({KN_VX_PROGRAM, "/n"}, env, root + "/out3.txt", root + "/err3.txt");
    const std::string next =
        FirstLine(x.Run("timeout 20 xdotool search --sync --name '^Vectoria' | head -1", 25));
    ASSERT_FALSE(next.empty()) << ReadAll(root + "/err3.txt");
    expectStacked(next);
    EXPECT_TRUE(xtest::WaitFor([&] { return tree().find("\"Color Palette\"") != std::string::npos; }, 10000))
        << tree();
    closeFrame(next);
    EXPECT_EQ(x.Wait(again, 15000), 0) << ReadAll(root + "/err3.txt");
}

// The frame commands on an X server: Preferences from F6 with the number
// of recent files changed, the rulers from the View menu and a guide
// dragged out of them, Alt+Enter with a new width, and Ctrl+S through the
// save dialog; the saved document holds the guide and the width.
TEST_F(VxOnX, PreferencesRulersAGuideFramePropertiesAndSave) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    // Where the horizontal ruler of a first new document lies in the main
    // window, from the same program without a screen at the server's size.
    ASSERT_TRUE(Start());
    ASSERT_NE(NewDoc(), nullptr);
    Command(ID_VX_RULERS);
    CVxView* view = VxCurrentView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->m_rulers.m_horz.m_hWnd, nullptr);
    CRect frameRect, ruler, client;
    frame->GetWindowRect(&frameRect);
    view->m_rulers.m_horz.GetWindowRect(&ruler);
    view->GetWindowRect(&client);
    const POINT press{ruler.left + 60 - frameRect.left, (ruler.top + ruler.bottom) / 2 - frameRect.top};
    const POINT drop{press.x, client.top + 90 - frameRect.top};
    ASSERT_LT(client.top + 90, client.bottom);

    VxOnServer vx;
    const std::string why = vx.Start(std::to_string(::GetSystemMetrics(SM_CXSCREEN)) + "x" +
                                         std::to_string(::GetSystemMetrics(SM_CYSCREEN)) + "x24",
                                     "x-frame");
    if (!why.empty())
        GTEST_SKIP() << why;
    xtest::XvfbSession& x = vx.x;
    const std::string& root = vx.root;
    const std::string& window = vx.window;
    ASSERT_FALSE(window.empty()) << ReadAll(root + "/err.txt");
    auto activate = [&](const std::string& id) { vx.Activate(id); };
    // A dialog of that title, its keys typed once it is active; empty when
    // it did not come.
    auto dialog = [&](const std::string& title, const std::string& keys) {
        const std::string id = FirstLine(
            x.Run("timeout 10 xdotool search --sync --name '^" + title + "$' | head -1", 15));
        if (!id.empty()) {
            activate(id);
            x.Run("xdotool " + keys, 15);
        }
        return id;
    };
    auto gone = [&](const std::string& title) {
        return xtest::WaitFor([&] { return x.Run("xdotool search --name '^" + title + "$'", 5).empty(); }, 10000);
    };

    ASSERT_TRUE(vx.NewDocument()) << "a new document";

    // F6: five recent files.
    activate(window);
    x.Run("xdotool key F6", 10);
    ASSERT_FALSE(dialog("Preferences", "key alt+b key End shift+Home type 5").empty()) << "Preferences";
    x.Run("xdotool key Return", 5);
    EXPECT_TRUE(gone("Preferences"));

    // The rulers from the View menu, a guide out of the upper one.
    activate(window);
    x.Run("xdotool key alt+v sleep 0.3 key r", 10);
    int wx = 0, wy = 0;
    std::istringstream geometry(x.Run("xdotool getwindowgeometry --shell " + window, 5));
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("X=", 0) == 0)
            wx = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0)
            wy = std::stoi(line.substr(2));
    }
    const std::string from = std::to_string(wx + press.x) + " " + std::to_string(wy + press.y);
    x.Run("xdotool mousemove " + from + " sleep 0.2 mousedown 1 sleep 0.2", 5);
    for (int step = 1; step <= 4; ++step)
        x.Run("xdotool mousemove " + std::to_string(wx + drop.x) + " " +
                  std::to_string(wy + press.y + (drop.y - press.y) * step / 4) + " sleep 0.1",
              5);
    x.Run("xdotool mouseup 1", 5);

    // Alt+Enter: a frame 400 pixels wide.
    activate(window);
    x.Run("xdotool key alt+Return", 10);
    ASSERT_FALSE(dialog("Properties", "key alt+u key alt+w key End shift+Home type 400").empty()) << "Properties";
    x.Run("xdotool key Return", 5);
    EXPECT_TRUE(gone("Properties"));

    // Ctrl+S asks for a name: the save dialog.
    activate(window);
    x.Run("xdotool key ctrl+s", 10);
    const std::string saved = root + "/framed.ZVX";
    ASSERT_FALSE(dialog("Save As", "type --delay 20 '" + root + "/framed'").empty()) << "Save As";
    x.Run("xdotool key Return", 5);
    EXPECT_TRUE(gone("Save As"));
    EXPECT_TRUE(xtest::WaitFor([&] { return std::filesystem::exists(saved); }, 10000));

    EXPECT_TRUE(vx.Shot("vx-frame-on-x.png"));
    EXPECT_EQ(vx.Close(), 0) << ReadAll(root + "/err.txt");

    EXPECT_NE(ReadAll(root + "/registry.reg").find("\"MRU\"=dword:00000005"), std::string::npos);
    // Read back by the program here: the width and the guide.
    auto* back = dynamic_cast<CVxDoc*>(app->OpenDocumentFile(saved.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_nFrameWidth, 400);
    EXPECT_EQ(back->m_guides.fnGetHorzCount(), 1);
}

// Create Video File on an X server: the menu taken with the keyboard, a
// name typed into the save dialog and Enter; the video written is one that
// ffprobe reads, and one picture of the screen is kept.
TEST(VxVideoOnX, TheMenuAndTheSaveDialogWriteAVideo) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    if (!kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe not installed";
    VxOnServer vx;
    const std::string why = vx.Start("1024x768x24", "x-video");
    if (!why.empty())
        GTEST_SKIP() << why;
    xtest::XvfbSession& x = vx.x;
    const std::string& root = vx.root;
    const std::string& window = vx.window;
    ASSERT_FALSE(window.empty()) << ReadAll(root + "/err.txt");
    auto activate = [&](const std::string& id) { vx.Activate(id); };

    // A new document of the default format, then File > Create Video File.
    ASSERT_TRUE(vx.NewDocument()) << "a new document";
    activate(window);
    x.Run("xdotool key alt+f sleep 0.3 key v", 10);
    const std::string save =
        FirstLine(x.Run("timeout 10 xdotool search --sync --name '^Create Video File$' | head -1", 15));
    ASSERT_FALSE(save.empty()) << "the save dialog";
    const std::string clip = root + "/clip.avi";
    x.Run("xdotool windowactivate --sync " + save + " type --delay 20 '" + clip + "'", 15);
    x.Run("xdotool key Return", 5);

    // Written once ffprobe counts every frame of the document.
    std::string probe;
    EXPECT_TRUE(xtest::WaitFor(
        [&] {
            probe = x.Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=width,height,nb_read_frames -of csv=p=0 '" +
                              clip + "' 2>&1",
                          10);
            return probe == "320,240,30\n";
        },
        20000))
        << probe;
    EXPECT_TRUE(xtest::WaitFor([&] { return x.Run("xdotool search --name '^Create Video File$'", 5).empty(); }, 5000));

    EXPECT_TRUE(vx.Shot("vx-video-on-x.png"));
    EXPECT_EQ(vx.Close(), 0) << ReadAll(root + "/err.txt");
}

} // namespace
