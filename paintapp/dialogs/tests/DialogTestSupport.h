#pragma once
// The paint program's dialogs run headless through the test driver, with
// no program and no document: a main window of their own, the settings'
// defaults, the fresh root of the test.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/mfc/CDialog.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"
#include "platform/user/TestDriver.h"

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs the dialog with the handler inside its modal loop; its result.
    INT_PTR Run(CDialog& dialog, const std::function<void(HWND)>& inside);
    // A control's text; a click on a control; text put into an edit as the
    // user types it (the old text selected first).
    static std::string Text(HWND dialog, int id);
    void Press(HWND dialog, int id);
    void TypeInto(HWND dialog, int id, const std::string& text);
    // Success when the dialog is still open after its OK was pressed and
    // exactly `boxes` message boxes came.
    ::testing::AssertionResult RefusesOk(HWND dialog, size_t boxes = 1);

    kn::TestDriver driver;
    CWinApp app{"fbdialogs"};
    CWnd main;
};
