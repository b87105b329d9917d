#pragma once
// The paint program started in a test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "paintapp/document/FrbApp.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/MainFrm.h"
#include "platform/mfc/AfxTestRun.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

class CFrbDoc;
class CFrbView;

class FbAppTest : public ::testing::Test {
public:
    void SetUp() override {
        app = std::make_unique<CFrbApp>();
        run = std::make_unique<kn::AppTestRun>(driver, *app);
    }
    void TearDown() override {
        CFrbApp::s_nFailStep = 0;
        CMainFrame::s_nFailStep = -1;
        run.reset();
        app.reset();
    }
    BOOL Start(const std::string& commandLine = "") {
        const BOOL started = run->Start(commandLine.c_str());
        frame = started ? FrbMainFrame() : nullptr;
        driver.PumpUntilIdle();
        return started;
    }
    // Starts the program and opens a work file as "/W" on its command line
    // does; the only document then, or null.
    CFrbDoc* OpenWork(const std::string& path);
    // Starts the program on a generated lossless clip of w x h pixels; its
    // view, or null when the clip cannot be made (no ffmpeg).
    CFrbView* OpenClip(const std::string& name, int w, int h, int frames);
    void Command(UINT id) {
        frame->PostMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        driver.PumpUntilIdle();
    }

    kn::TestDriver driver;
    std::unique_ptr<CFrbApp> app;
    std::unique_ptr<kn::AppTestRun> run;
    CMainFrame* frame = nullptr;
};

// The pixels of a buffer of `bytes` bytes a pixel, packed rows.
std::vector<BYTE> FbPixels(HBUF32 b, int bytes);
// Whether the target (a view) enables the command, as a menu would ask it.
BOOL FbOffered(CCmdTarget* target, UINT id);
// Documents of the program's template, in their order.
std::vector<CFrbDoc*> FbDocuments(CFrbApp& app);
// The number of values in the program's own sections of its registry key
// (not the libraries' such as the colour palette bar's); their names in `names` when given.
int FbProfileValueCount(std::vector<std::string>* names = nullptr);
// The text of every message box the driver saw, in order.
std::vector<std::string> FbBoxTexts(const kn::TestDriver& driver);
// Runs the program with its arguments and an input script (the steps
// written to a file of the test's root); its exit code, its standard output
// in `output`.
int FbRunScripted(const std::string& script, const std::vector<std::string>& args, std::string* output);
// Success when, of the boxes after the first `before`, there is exactly one
// and it holds `part`, or (with `part` empty) there is none.
::testing::AssertionResult FbShowedBox(const kn::TestDriver& driver, size_t before, const std::string& part);
