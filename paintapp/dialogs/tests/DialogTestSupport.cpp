/*
 * Gives dialog tests a main window and scripted input. SetUp builds the surroundings, Run opens a
 * dialog and calls the test's handler from inside its modal loop, and the handler uses the other
 * helpers to drive the controls. TearDown undoes the window setup.
 */
#include "paintapp/dialogs/tests/DialogTestSupport.h"

#include "paintapp/document/FrbCore.h"
#include "paintapp/document/Settings.h"
#include "platform/mfc/CDialog.h"
#include "platform/user/User.h"
#include "platform/user/controls/Edit.h"

void DialogTest::SetUp() {
    // The settings are global, so changes made by an earlier test would otherwise carry over.
    FrbSettingsValues() = FrbSettings{};
    FrbSetMaxFrames(900);
    HWND window = ::CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 200, 700, 500,
                                    nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    main.Attach(window);
    app.m_pMainWnd = &main;
}

void DialogTest::TearDown() {
    app.m_pMainWnd = nullptr;
    ::DestroyWindow(main.Detach());
}

INT_PTR DialogTest::Run(CDialog& dialog, const std::function<void(HWND)>& inside) {
    // The handler is registered first because DoModal returns only once the dialog has closed.
    driver.OnModal([&](kn::ModalLoop& loop) { inside(loop.window); });
    return dialog.DoModal();
}

std::string DialogTest::Text(HWND dialog, int id) {
    char text[512] = {0};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

void DialogTest::Press(HWND dialog, int id) {
    driver.Click(::GetDlgItem(dialog, id));
}

void DialogTest::TypeInto(HWND dialog, int id, const std::string& text) {
    HWND control = ::GetDlgItem(dialog, id);
    ::SetFocus(control);
    ::SendMessageA(::GetFocus(), EM_SETSEL, 0, -1);
    // The old text is selected, so the first typed character replaces it.
    driver.Type(text);
}

::testing::AssertionResult DialogTest::RefusesOk(HWND dialog, size_t boxes) {
    // Earlier boxes stay in the driver's list, so only the increase counts.
    const size_t before = driver.MessageBoxes().size();
    Press(dialog, IDOK);
    if (!::IsWindow(dialog) || !::IsWindowVisible(dialog))
        return ::testing::AssertionFailure() << "the dialog closed";
    if (driver.MessageBoxes().size() != before + boxes)
        return ::testing::AssertionFailure() << driver.MessageBoxes().size() - before << " message boxes";
    return ::testing::AssertionSuccess();
}
