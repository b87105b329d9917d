// The vector program started in a test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/Registry.h"
#include "platform/mfc/AfxTestRun.h"
#include "platform/mfc/CView.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/VxApp.h"
#include "platform/mfc/CDocTemplate.h"
#include "vectorapp/document/VxDoc.h"

// In sanitizer builds the leak check of the programs a test starts passes
// over fontconfig, as the test program's own does.
inline void VxChildLeakSuppressions() {
    const std::string file = kntest::RootFolder() + "/lsan.supp";
    std::ofstream(file) << "leak:libfontconfig.so\n";
    setenv("LSAN_OPTIONS", ("suppressions=" + file).c_str(), 1);
}

// A view without a window that notes the hints its document sends; it
// leaves its document when it goes.
class HintRecorder : public CView {
public:
    ~HintRecorder() override {
        if (CDocument* doc = GetDocument())
            doc->RemoveView(this);
    }
    void OnDraw(CDC*) override {}
    void OnUpdate(CView*, LPARAM lHint, CObject*) override { hints.push_back(static_cast<int>(lHint)); }
    bool Heard(int hint) const { return std::find(hints.begin(), hints.end(), hint) != hints.end(); }
    std::vector<int> hints;
};

// The application with the steps a test makes fail and a program folder
// of its own.
class TestVxApp : public CVxApp {
public:
    int fnGetConfig(void* pBlock) override { return configFails ? 0 : CVxApp::fnGetConfig(pBlock); }
    int fnVideoInit() override { return videoFails ? 0 : CVxApp::fnVideoInit(); }
    std::string fnProgramFolder() override { return programFolder; }
    UINT fnFrameHelpHitTest(UINT) override { return frameHitTest; }
    UINT fnStylePanelHelpId() override { return styleHelpId; }
    int fnSetRecentFileCount(int nCount) override {
        recentCounts.push_back(nCount);
        return recentFails ? 0 : CVxApp::fnSetRecentFileCount(nCount);
    }
    std::vector<int> recentCounts;
    bool recentFails = false;
    UINT frameHitTest = 0;
    UINT styleHelpId = 0;
    bool configFails = false;
    bool videoFails = false;
    std::string programFolder;
};

class VxAppTest : public ::testing::Test {
public:
    void SetUp() override {
        programFolder = kntest::ScratchFolder("program");
        PlaceGradientPlugin(true);
        app = std::make_unique<TestVxApp>();
        app->programFolder = programFolder;
        run = std::make_unique<kn::AppTestRun>(driver, *app);
        // On an X server the screen's pixels are read: the production library
        // window, which a first start shows over the right of the frame,
        // starts hidden there.
        const char* display = std::getenv("KINOVIA_DISPLAY");
        if (display && std::string(display) == "x11")
            PresetInt("HoardWindowUI", "Visible", 0);
    }
    void TearDown() override {
        CMainFrame::s_nFailBar = -1;
        CToolBtnGroup::s_nFailButton = -1;
        zlInjectMemAvailable(-1);
        run.reset();
        app.reset();
    }
    // GFILL.ZPL in the "vft_plug" folder beside the program, or only beside it.
    void PlaceGradientPlugin(bool inPluginFolder) {
        const std::string folder = inPluginFolder ? programFolder + "/vft_plug" : programFolder;
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/GFILL.ZPL") << "";
    }
    BOOL Start(const char* commandLine = "") {
        const BOOL started = run->Start(commandLine);
        if (started)
            frame = app->m_pFrame;
        driver.PumpUntilIdle();
        return started;
    }
    // A new document of 320 x 240, its window made and shown.
    CVxDoc* NewDoc() {
        CVxDoc::s_nNewWidth = 320;
        CVxDoc::s_nNewHeight = 240;
        auto* doc = dynamic_cast<CVxDoc*>(app->m_pTemplate->OpenDocumentFile(nullptr));
        driver.PumpUntilIdle();
        return doc;
    }
    void Command(UINT id) {
        frame->PostMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        driver.PumpUntilIdle();
    }
    // Closes the program as the user does and starts it again.
    BOOL Restart() {
        frame->PostMessage(WM_CLOSE);
        driver.PumpUntilIdle();
        run->Stop();
        run.reset();
        app.reset();
        frame = nullptr;
        app = std::make_unique<TestVxApp>();
        app->programFolder = programFolder;
        run = std::make_unique<kn::AppTestRun>(driver, *app);
        return Start();
    }
    // The program's settings key, and a value stored there before it starts.
    static constexpr const char* kSettingsKey = "Software\\Quarro Systems\\Quarro Kinovia Pro\\6.0\\Vectoria";
    static void PresetInt(const std::string& section, const char* name, DWORD value) {
        HKEY key = nullptr;
        const std::string path = std::string(kSettingsKey) + "\\" + section;
        ASSERT_EQ(
            RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }

    kn::TestDriver driver;
    std::unique_ptr<TestVxApp> app;
    std::unique_ptr<kn::AppTestRun> run;
    CMainFrame* frame = nullptr;
    std::string programFolder;
};
