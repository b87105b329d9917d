// Message boxes: buttons of each style, default buttons, Escape, icons,
// the owner's state and the record the test driver keeps.

#include <gtest/gtest.h>

#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"

using namespace usertest;

namespace {

// Opens message boxes over an owner window and checks their controls, their answers and what the
// driver records. MessageBox returns only when the box is closed, so a test that wants to act on
// the box gives driver.OnModal a handler first; it gets the box as loop.window and ends it with a
// key or a click. Without a handler the box answers with its default button. SetUp makes a new
// owner for each test and TearDown destroys it.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { owner = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480); }
    void TearDown() override { DestroyAllWindows(); }
    kn::TestDriver driver;
    HWND owner = nullptr;
};

TEST_F(MessageBoxTest, EachStyleHasItsButtonsAndDefault) {
    struct Case {
        UINT style;
        std::vector<int> buttons;
        int defaultAnswer;
        int escapeAnswer; // 0: Escape does nothing
    } cases[] = {
        {MB_OK, {IDOK}, IDOK, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_YESNO, {IDYES, IDNO}, IDYES, 0},
        {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, 0},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY, 0},
    };
    // Each style is shown twice, first answered with Return and then with Escape.
    for (const Case& c : cases) {
        std::vector<int> present;
        bool ownerEnabled = true;
        // The controls exist only while the box is open, so the handler copies what it finds into
        // locals that are compared after MessageBox returns.
        driver.OnModal([&](kn::ModalLoop& loop) {
            for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO})
                if (GetDlgItem(loop.window, id))
                    present.push_back(id);
            ownerEnabled = IsWindowEnabled(owner) != FALSE;
            // The default button must have the focus before Return is pressed: MB_YESNO with
            // MB_DEFBUTTON2 starts on IDNO.
            EXPECT_EQ(GetFocus(), GetDlgItem(loop.window, c.defaultAnswer));
            driver.PressKey(VK_RETURN);
        });
        EXPECT_EQ(MessageBox(owner, "Question", "Caption", c.style), c.defaultAnswer) << c.style;
        std::sort(present.begin(), present.end());
        // A copy is sorted, because c.buttons.back() below needs the order of the table. Sorting
        // both sides is needed as the handler looks for IDs in an order of its own.
        std::vector<int> want = c.buttons;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(present, want) << c.style;
        EXPECT_FALSE(ownerEnabled);
        EXPECT_TRUE(IsWindowEnabled(owner));

        int answer = 0;
        driver.OnModal([&](kn::ModalLoop& loop) {
            driver.PressKey(VK_ESCAPE);
            // A style without an Escape answer needs this click, or nothing in the handler would
            // close the box.
            if (!c.escapeAnswer) {
                // Still open: answer with the last button.
                EXPECT_TRUE(IsWindowVisible(loop.window));
                driver.Click(GetDlgItem(loop.window, c.buttons.back()));
            }
        });
        answer = MessageBox(owner, "Question", "Caption", c.style);
        // For MB_ABORTRETRYIGNORE the expected answer is IDIGNORE, the last button, while its
        // default is IDRETRY, so the click and not the default must have answered.
        EXPECT_EQ(answer, c.escapeAnswer ? c.escapeAnswer : c.buttons.back()) << c.style;
    }
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

TEST_F(MessageBoxTest, BoxesAreRecordedAndAnswerTheirDefaultWithoutAHandler) {
    // The second button of MB_RETRYCANCEL is Cancel, so MB_DEFBUTTON2 makes the unattended answer
    // IDCANCEL.
    EXPECT_EQ(MessageBox(owner, "Disk full", "Saving", MB_RETRYCANCEL | MB_ICONHAND | MB_DEFBUTTON2),
              IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, "No owner", nullptr, MB_OK | MB_TASKMODAL), IDOK);
    ASSERT_EQ(driver.MessageBoxes().size(), 2u);
    const kn::MessageBoxRecord& first = driver.MessageBoxes()[0];
    EXPECT_EQ(first.text, "Disk full");
    EXPECT_EQ(first.caption, "Saving");
    EXPECT_EQ(first.style, static_cast<UINT>(MB_RETRYCANCEL | MB_ICONHAND | MB_DEFBUTTON2));
    EXPECT_EQ(first.answer, IDCANCEL);
    EXPECT_EQ(first.owner, owner);
    EXPECT_EQ(driver.MessageBoxes()[1].caption, "Error"); // the platform's caption when none is given
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(MessageBoxTest, TextAndIconAreShown) {
    driver.OnModal([&](kn::ModalLoop& loop) {
        bool sawText = false, sawIcon = false;
        // Text, icon and button are all children of the box, so the walk looks at each one and
        // does not rely on their order.
        for (HWND c = GetWindow(loop.window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            char cls[32], text[64];
            GetClassName(c, cls, sizeof(cls));
            GetWindowText(c, text, sizeof(text));
            LONG style = GetWindowLong(c, GWL_STYLE);
            // The style also holds window flags such as WS_CHILD, so the static type is masked out
            // before it is compared.
            if (std::string(cls) == "Static" && (style & SS_TYPEMASK) == SS_ICON)
                sawIcon = SendMessage(c, STM_GETICON, 0, 0) != 0;
            if (std::string(text) == "Line one\nLine two")
                sawText = true;
        }
        EXPECT_TRUE(sawText);
        EXPECT_TRUE(sawIcon);
        char caption[32];
        GetWindowText(loop.window, caption, sizeof(caption));
        EXPECT_STREQ(caption, "About");
        driver.PressKey(VK_RETURN);
    });
    EXPECT_EQ(MessageBox(owner, "Line one\nLine two", "About", MB_OK | MB_ICONINFORMATION), IDOK);
}

} // namespace
