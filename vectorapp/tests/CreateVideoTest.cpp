// Create Video File in the running program, through a scripted writer: the
// messages a writer sends and what the program answers, a stop from the
// status bar, a writer that fails, and the main window's Close greyed only
// while the file is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/Modules.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/Menus.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tests/VxAppFixture.h"

namespace {

struct Heard {
    int message, index, answer;
    bool closeGreyed;
    bool operator==(const Heard& o) const {
        return message == o.message && index == o.index && answer == o.answer && closeGreyed == o.closeGreyed;
    }
};

std::vector<Heard> g_heard;
HWND g_main = nullptr;
int g_stopAt = -1;

bool CloseGreyed() {
    return (GetMenuState(GetSystemMenu(g_main, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

void Observe(int message, int index, int answer) {
    g_heard.push_back({message, index, answer, CloseGreyed()});
    // The user presses Esc while frame g_stopAt is written.
    if (message == VIO_MSG_GETALPHA && index == g_stopAt)
        PostMessageA(g_main, WM_KEYDOWN, VK_ESCAPE, 1);
}

using ScriptProc = void (*)(int, void (*)(int, int, int));

class CreateVideoTest : public VxAppTest {
protected:
    void SetUp() override {
        // The video library finds the scripted writer in the folder the
        // test gives it.
        const std::string folder = kntest::ScratchFolder("video-library");
        std::filesystem::create_directories(folder + "/vio_plug");
        plugin = folder + "/vio_plug/scripted.vio";
        std::filesystem::copy_file(KN_VX_SCRIPTED_VIO, plugin);
        kn::SetModuleFolderForTests(Library(), folder.c_str());
        VxAppTest::SetUp();
        ASSERT_TRUE(Start());
        g_main = frame->m_hWnd;
        module = LoadLibrary(plugin.c_str());
        ASSERT_NE(module, nullptr);
        script = reinterpret_cast<ScriptProc>(GetProcAddress(module, "vxsSetScript"));
        ASSERT_NE(script, nullptr);
        VxVideoConfig().m_nFieldBased = 0;
        VxVideoConfig().m_bPlayAfterSaved = 0;
        VxUIConfig().m_bVideoEnableSaveToLib = 0;
    }
    void TearDown() override {
        if (script)
            script(-1, nullptr);
        if (module)
            FreeLibrary(module);
        g_heard.clear();
        g_stopAt = -1;
        g_main = nullptr;
        VxAppTest::TearDown();
        kn::SetModuleFolderForTests(Library(), nullptr);
    }
    static HMODULE Library() { return kn::ModuleFromAddress(reinterpret_cast<const void*>(&zVideoInit)); }
    // Create Video File with the scripted format and a name typed in the
    // save dialog.
    void CreateVideo(const std::string& name) {
        driver.OnModal([&, name](kn::ModalLoop& loop) {
            HWND combo = GetDlgItem(loop.window, 0x0470);
            const LRESULT at = SendMessageA(combo, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>("Scripted test movies"));
            ASSERT_GE(at, 0);
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
            SendMessageA(loop.window, WM_COMMAND, MAKEWPARAM(0x0470, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
            SetDlgItemTextA(loop.window, 0x0480, (kntest::ScratchFolder("out") + "/" + name).c_str());
            driver.Click(GetDlgItem(loop.window, IDOK));
        });
        Command(ID_VX_CREATE_VIDEO);
    }
    std::string plugin;
    HMODULE module = nullptr;
    ScriptProc script = nullptr;
};

// What a writer of four frames hears: the frames, masks and "done" in
// order, a temporary name, nothing for the audio messages; up to frame k
// when the user stops at frame k, up to frame 3 when the writer fails there.
TEST_F(CreateVideoTest, TheWriterHearsTheProgramsAnswersAndItsEnding) {
    CVxDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    doc->m_nFrameCount = 4;
    auto frames = [](int upTo, bool stoppedAtLast) {
        std::vector<Heard> out = {{VIO_MSG_BEGIN, 0, 1, true}, {VIO_MSG_VIDEOFORMAT, 0, 1, true}};
        for (int i = 0; i < upTo; ++i) {
            const bool stop = stoppedAtLast && i == upTo - 1;
            out.insert(out.end(), {{VIO_MSG_GETFRAME, i, 1, true},
                                   {VIO_MSG_GETALPHA, i, 1, true},
                                   {VIO_MSG_FRAMEDONE, i, stop ? 0 : 1, true}});
        }
        return out;
    };
    std::vector<Heard> written = frames(4, false);
    written.insert(written.end(), {{VIO_MSG_TEMPNAME, 0, 1, true},
                                   {VIO_MSG_GETAUDIO, 0, 0, true},
                                   {VIO_MSG_AUDIOFORMAT, 0, 0, true},
                                   {VIO_MSG_AUDIODONE, 0, 0, true},
                                   {VIO_MSG_FINISHED, 0, 1, true},
                                   {VIO_MSG_END, 0, 1, true}});
    std::vector<Heard> stopped = frames(3, true);
    stopped.push_back({VIO_MSG_END, 0, 1, true});
    std::vector<Heard> failed = frames(3, false);
    failed.push_back({VIO_MSG_END, 0, 1, true});
    struct Case {
        const char* what;
        int failAt, stopAt;
        std::vector<Heard> heard;
        const char* message; // the message shown, or none
        int code;            // the error recorded
    } cases[] = {
        {"written", -1, -1, written, nullptr, 0},
        {"stopped by Esc at frame 2", -1, 2, stopped, nullptr, 5200},
        {"the writer fails at frame 3", 3, -1, failed, VxString(IDS_NO_VIDEO_FILE), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_heard.clear();
        g_stopAt = c.stopAt;
        script(c.failAt, Observe);
        c32ResetDLLErrInfo();
        const size_t boxes = driver.MessageBoxes().size();
        CreateVideo(std::string(c.what).substr(0, 4) + ".vxs");
        for (size_t i = 0; i < g_heard.size() && i < c.heard.size(); ++i)
            EXPECT_TRUE(g_heard[i] == c.heard[i]) << i << ": message " << g_heard[i].message << " index "
                                                  << g_heard[i].index << " answer " << g_heard[i].answer;
        EXPECT_EQ(g_heard.size(), c.heard.size());
        if (c.message) {
            ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(driver.MessageBoxes().back().text, c.message);
        } else {
            EXPECT_EQ(driver.MessageBoxes().size(), boxes) << driver.MessageBoxes().back().text;
        }
        if (c.code >= 0) {
            int code = 0;
            c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
            EXPECT_EQ(code, c.code);
        }
        EXPECT_FALSE(CloseGreyed()) << "Close is back after the writing";
        EXPECT_FALSE(doc->m_nLockFlags);
    }
}

// Esc while the copy for the preview is made ends the command before the
// save dialog, silently; without it the dialog comes.
TEST_F(CreateVideoTest, EscWhileThePreviewIsMadeEndsTheCommandSilently) {
    CVxDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    script(-1, Observe);
    int dialogs = 0;
    driver.OnModal([&](kn::ModalLoop& loop) {
        ++dialogs;
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    const size_t boxes = driver.MessageBoxes().size();
    frame->PostMessage(WM_COMMAND, MAKEWPARAM(ID_VX_CREATE_VIDEO, 0), 0);
    frame->PostMessage(WM_KEYDOWN, VK_ESCAPE, 1);
    driver.PumpUntilIdle();
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(g_heard.empty());
    EXPECT_EQ(driver.MessageBoxes().size(), boxes);
    EXPECT_FALSE(CloseGreyed());

    Command(ID_VX_CREATE_VIDEO);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(g_heard.empty()) << "cancelled in the dialog";
    EXPECT_EQ(driver.MessageBoxes().size(), boxes);
}

} // namespace
