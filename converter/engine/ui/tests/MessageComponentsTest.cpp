// Components that listen to another window's messages, and files dropped
// from the desktop.

#include <string>
#include <vector>

#include "converter/engine/ui/CtlEx.h"
#include "converter/engine/ui/CtlListBox.h"
#include "converter/engine/ui/mdDrop.h"
#include "converter/engine/ui/tests/UiTestSupport.h"
#include "platform/user/Drops.h"
#include "platform/user/Window.h"
#include "platform/vcl/reader/TReader.h"

using namespace framemill;

namespace {

// From WM_USER up, numbers are free for a window's private use, so the meaning is settled here
// alone.
constexpr UINT kTestMessage = WM_USER + 50;
// Shared by the recorders and the plain window, so its order is the order in which they saw a
// message. It is global because a window procedure is a plain function that can't capture the
// fixture.
std::vector<std::string> g_log;

// A component that records the test message with its tag and answers it.
class TRecorder : public TmdMsgComponent {
    VCL_CLASS(TRecorder, TmdMsgComponent)

    TRecorder(TComponent* owner, std::string tag) : TmdMsgComponent(owner), tag_(std::move(tag)) {}

protected:
    // Logs the result it finds before setting its own, which makes the hand-over visible: the
    // first recorder finds 0 and leaves 1, the log's size, and the second then logs 1.
    void WMTest(TMessage& m) {
        g_log.push_back(tag_ + " " + std::to_string(m.Result));
        m.Result = static_cast<LRESULT>(g_log.size());
    }

private:
    std::string tag_;
};

// Ties the message number to the method; without this entry the class would not answer the test
// message.
VCL_DEFINE_CLASS(TRecorder, TmdMsgComponent, {kTestMessage, &TRecorder::WMTest})

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // 77 is far from the small log sizes the recorders leave as results, so getting it back shows
    // that the window had the last word.
    if (msg == kTestMessage) {
        g_log.push_back("window");
        return 77;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Fixture with a visible form that owns the components under test. The log is cleared in SetUp,
// since it outlives a single test.
class MessageComponentsTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        g_log.clear();
        form = TCustomForm::CreateNew<TForm>(Application);
        form->SetBounds(10, 10, 400, 300);
        form->Show();
        driver.PumpUntilIdle();
    }
    TForm* form = nullptr;
};

// Hooks two recorders onto one window and changes the hooks step by step.
TEST_F(MessageComponentsTest, EveryHookSeesEveryMessageInOrderThenTheWindowOnce) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "MdPlainWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "MdPlainWindow", "plain", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    auto* first = new TRecorder(form, "first");
    auto* second = new TRecorder(form, "second");
    EXPECT_EQ(first->Form(), form);
    first->SetMsgWindow(window);
    second->SetMsgWindow(window);
    EXPECT_EQ(second->Window(), window);

    // Each step starts from the hooks the step before left, so their order matters. Hooks run in
    // the order they were set; one that is removed and set again goes to the end, which turns
    // "first, second" into "second, first". A freed component drops its hook by itself.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> log;
    } steps[] = {
        {"both hooked", [] {}, {"first 0", "second 1", "window"}},
        {"the first unhooked", [&] { first->SetMsgWindow(nullptr); }, {"second 0", "window"}},
        {"hooked again, behind the second",
         [&] { first->ChangeWindow(window); },
         {"second 0", "first 1", "window"}},
        {"the second freed", [&] { second->Free(); }, {"first 0", "window"}},
        {"none left", [&] { first->UnregisterWindow(window); }, {"window"}},
    };
    for (const Step& s : steps) {
        s.act();
        // Cleared after the step has acted, so the log holds just the one message sent next, and
        // the first hook finds a result of 0 again.
        g_log.clear();
        EXPECT_EQ(SendMessageA(window, kTestMessage, 0, 0), 77) << "the window's own answer, " << s.what;
        EXPECT_EQ(g_log, s.log) << s.what;
    }
    // Registering a second window leaves the first as it is.
    HWND other = CreateWindowExA(0, "MdPlainWindow", "other", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    first->RegisterWindow(other);
    g_log.clear();
    SendMessageA(other, kTestMessage, 0, 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"first 0", "window"}));
    DestroyWindow(other);
    DestroyWindow(window);
}

// The button sits on the hooked form, so its click and the new client size show that the hook
// passes on what the component doesn't handle itself.
TEST_F(MessageComponentsTest, AHookedFormKeepsWorking) {
    auto* recorder = new TRecorder(form, "form");
    recorder->SetMsgWindow(form->Handle());
    int clicks = 0;
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(10, 10, 80, 24);
    button->OnClick = [&](TObject*) { ++clicks; };
    vcl.Click(button);
    EXPECT_EQ(clicks, 1);
    SendMessageA(form->Handle(), kTestMessage, 0, 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"form 0"}));
    form->SetClientSize(300, 200);
    EXPECT_EQ(form->ClientWidth(), 300);
}

// Follows one component through its drop windows: first a panel, then the form once the panel is
// gone. The event count is checked after each drop, so a second event for the same drop would
// show.
TEST_F(MessageComponentsTest, DroppedFilesArriveLastFirstInOneEvent) {
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(20, 20, 200, 150);
    auto* drop = new TmdDropFiles(form);
    EXPECT_TRUE(drop->Accept());
    int events = 0;
    std::vector<std::string> names;
    drop->OnFilesDroped = [&](TObject* sender) {
        ++events;
        EXPECT_EQ(sender, drop);
        // The list is taken afresh for each event, so names of an earlier drop can't fill in for
        // missing ones.
        names.clear();
        for (int i = 0; i < drop->Files()->Count(); ++i)
            names.push_back(drop->Files()->Get(i));
    };
    drop->SetDropWindow(panel);
    drop->SetAccept(true);
    EXPECT_EQ(drop->Window(), panel->Handle());

    ASSERT_TRUE(driver.DropFiles(panel->Handle(), 30, 40, {"/a/A.avi", "/a/B.wav", "/a/C.hav"}));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(names, (std::vector<std::string>{"/a/C.hav", "/a/B.wav", "/a/A.avi"}));
    EXPECT_EQ(drop->DropPoint().x, 30);
    EXPECT_EQ(drop->DropPoint().y, 40);

    // A long path arrives whole.
    std::string longName = "/tmp";
    // Grows past 300 characters, beyond the 260 of MAX_PATH, so a buffer of that usual size would
    // cut the name.
    while (longName.size() < 300)
        longName += "/folder-with-a-long-name";
    longName += "/clip.avi";
    ASSERT_TRUE(driver.DropFiles(panel->Handle(), 5, 5, {longName}));
    EXPECT_EQ(events, 2);
    EXPECT_EQ(names, (std::vector<std::string>{longName}));

    // The same drop window again changes nothing.
    drop->SetDropWindow(panel);
    EXPECT_TRUE(driver.DropFiles(panel->Handle(), 5, 5, {"/x"}));
    EXPECT_EQ(events, 3);

    // Switched off, nothing takes the drop.
    drop->SetAccept(false);
    EXPECT_FALSE(driver.DropFiles(panel->Handle(), 5, 5, {"/y"}));
    EXPECT_EQ(events, 3);
    // A drop message that arrives anyway is left alone.
    SendMessageA(panel->Handle(), WM_DROPFILES, 0, 0);
    EXPECT_EQ(events, 3);
    drop->SetAccept(true);
    EXPECT_TRUE(driver.DropFiles(panel->Handle(), 5, 5, {"/z"}));
    EXPECT_EQ(events, 4);

    // The drop window goes: the component listens to its form again.
    panel->Free();
    EXPECT_EQ(drop->DropWindow(), nullptr);
    EXPECT_EQ(drop->Window(), form->Handle());
    // Without a drop window it takes the form.
    drop->SetAccept(true);
    EXPECT_TRUE(driver.DropFiles(form->Handle(), 50, 60, {"/f/one", "/f/two"}));
    EXPECT_EQ(events, 5);
    EXPECT_EQ(names, (std::vector<std::string>{"/f/two", "/f/one"}));

    // Freed, it stops accepting.
    drop->Free();
    EXPECT_FALSE(driver.DropFiles(form->Handle(), 50, 60, {"/g"}));
    EXPECT_EQ(events, 5);
}

// Builds a form from its text description, which works only if the reader can find the converter's
// classes by name.
TEST_F(MessageComponentsTest, FormDescriptionsNameTheConvertersControls) {
    struct Case {
        const char* accept;
        bool dropped;
    } cases[] = {{"True", true}, {"False", false}};
    for (const Case& c : cases) {
        auto* root = TCustomForm::CreateNew<TForm>(Application);
        root->SetBounds(10, 10, 400, 300);
        // DropWindow is given by name and has to end up as the panel object. Accept is put in last
        // from the row, so both settings run through the same text.
        const std::string text =
            std::string("object frmDrop: TForm\n"
                        "  object lstFiles: QListBox2\n"
                        "    Left = 8\n    Top = 8\n    Width = 200\n    Height = 100\n"
                        "  end\n"
                        "  object panDrop: TPanel\n"
                        "    Left = 220\n    Top = 8\n    Width = 150\n    Height = 100\n"
                        "  end\n"
                        "  object barPos: QTrackBar2\n"
                        "    Left = 8\n    Top = 120\n    Max = 50\n"
                        "  end\n"
                        "  object dropFiles: TmdDropFiles\n"
                        "    DropWindow = panDrop\n    Accept = ") +
            c.accept + "\n  end\nend\n";
        kn::vcl::ReadComponentText(root, text, "frmDrop", nullptr);
        auto* list = kn::vcltest::FindAs<QListBox2>(root, "lstFiles");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Width(), 200);
        auto* bar = kn::vcltest::FindAs<QTrackBar2>(root, "barPos");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->Max(), 50);
        auto* drop = kn::vcltest::FindAs<TmdDropFiles>(root, "dropFiles");
        ASSERT_NE(drop, nullptr);
        root->Show();
        driver.PumpUntilIdle();
        auto* panel = kn::vcltest::FindAs<TPanel>(root, "panDrop");
        EXPECT_EQ(drop->DropWindow(), panel);
        EXPECT_EQ(driver.DropFiles(panel->Handle(), 5, 5, {"/d/clip.avi"}), c.dropped) << c.accept;
        // A refused drop must also leave the file list empty.
        EXPECT_EQ(drop->Files()->Count(), c.dropped ? 1 : 0);
        // Frees the form with its components, so the next pass reads the same names into a new
        // one.
        root->Free();
        driver.PumpUntilIdle();
    }
}

} // namespace
