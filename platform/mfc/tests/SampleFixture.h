// A test with the sample program started in it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/mfc/AfxTestRun.h"
#include "platform/mfc/tests/sample/SampleApp.h"
#include "platform/user/TestDriver.h"

class SampleTest : public ::testing::Test {
public:
    void SetUp() override {
        SampleLog().clear();
        app = std::make_unique<CSampleApp>();
        run = std::make_unique<kn::AppTestRun>(driver, *app);
        ASSERT_TRUE(run->Start());
        frame = app->m_pFrame;
        ASSERT_NE(frame, nullptr);
        SampleLog().clear();
    }
    void TearDown() override {
        run.reset();
        app.reset();
    }
    // Sends a menu or accelerator command to the main window.
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    kn::TestDriver driver;
    std::unique_ptr<CSampleApp> app;
    std::unique_ptr<kn::AppTestRun> run;
    CSampleFrame* frame = nullptr;
};
