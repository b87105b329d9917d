// A test with the MDI sample started in it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "examples/mfc-mdi-sample/MdiSampleApp.h"
#include "platform/mfc/AfxTestRun.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

// Runs the sample inside each test and turns test steps into window messages. SetUp resets the
// state that outlives a test (log, handler set, throw limit), starts the application and drops
// what the start logged. TearDown clears the modified flags, then ends the run before the
// application it refers to. The accessors go from active child to view to document and give null
// when no child is open.
class MdiSampleTest : public ::testing::Test {
public:
    void SetUp() override {
        MdiLog().clear();
        SharedHandlers() = {"view", "doc", "template", "child", "frame", "app"};
        CTextDoc::s_throwAfterLines = -1;
        app = std::make_unique<CMdiSampleApp>();
        run = std::make_unique<kn::AppTestRun>(driver, *app);
        ASSERT_TRUE(run->Start());
        frame = app->m_pFrame;
        ASSERT_NE(frame, nullptr);
        driver.PumpUntilIdle();
        MdiLog().clear();
    }
    void TearDown() override {
        // Nothing left to ask about at the end.
        if (app && app->m_pDocManager)
            for (POSITION pos = app->GetFirstDocTemplatePosition(); pos;) {
                CDocTemplate* pTemplate = app->GetNextDocTemplate(pos);
                for (POSITION d = pTemplate->GetFirstDocPosition(); d;)
                    pTemplate->GetNextDoc(d)->SetModifiedFlag(FALSE);
            }
        run.reset();
        app.reset();
    }

    // A command as a menu or an accelerator posts it to the main frame.
    void Command(UINT id) {
        // Posted, so the command passes through the message loop; pumping until idle also finishes
        // dialogs it opens and idle-time updates.
        frame->PostMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        driver.PumpUntilIdle();
    }
    CChildFrame* ActiveChild() const { return static_cast<CChildFrame*>(frame->MDIGetActive()); }
    CTextView* ActiveView() const {
        CChildFrame* child = ActiveChild();
        return child ? static_cast<CTextView*>(child->GetActiveView()) : nullptr;
    }
    CTextDoc* ActiveDoc() const {
        CTextView* view = ActiveView();
        return view ? view->GetDocument() : nullptr;
    }
    static std::string Text(const CWnd* pWnd) {
        char text[256] = {0};
        ::GetWindowTextA(pWnd->m_hWnd, text, sizeof text);
        // Titles longer than 255 characters come back cut.
        return text;
    }
    // The File dialog's answer: the name typed into its field, then OK.
    void AnswerFileDialog(const std::string& path) {
        // The path is copied into the handler, which runs only when a later command opens the
        // dialog.
        driver.OnModal([this, path](kn::ModalLoop& loop) {
            HWND dlg = loop.window;
            ::SetDlgItemTextA(dlg, 0x480 /* edt1 */, path.c_str());
            driver.Click(::GetDlgItem(dlg, IDOK));
        });
    }
    int ChildCount() const {
        int n = 0;
        // The MDI client also holds the title windows of minimized children. Those have an owner
        // and are not counted.
        for (HWND h = ::GetWindow(frame->m_hWndMDIClient, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
            if (::GetWindow(h, GW_OWNER) == nullptr)
                ++n;
        return n;
    }

    kn::TestDriver driver;
    std::unique_ptr<CMdiSampleApp> app;
    std::unique_ptr<kn::AppTestRun> run;
    CMainFrame* frame = nullptr;
};
