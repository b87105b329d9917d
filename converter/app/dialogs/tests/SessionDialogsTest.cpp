// The session options, matrix and about dialogs headless.

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>

#include "converter/app/dialogs/wSessionDialogs.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Common.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/ui/tests/UiTestSupport.h"
#include "platform/user/controls/Button.h"
#include "tests/TestSupport.h"

using namespace framemill;

namespace {

// The dialogs work on process-wide state, so the fixture resets the hooks and preferences before
// each test and puts the output settings back after it. Handlers are registered before the dialog
// call, as the call blocks until the dialog closes.
class SessionDialogsTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AppHooksReset();
        Prefs() = QPrefs{};
        // The matrix tests overwrite the final width and height in OutSet(). This copy lets
        // TearDown restore the whole record.
        savedOut_ = OutSet();
    }
    void TearDown() override {
        OutSet() = savedOut_;
        AppHooksReset();
        UiTest::TearDown();
    }
    void TypeAndLeave(TEdit* edit, const std::string& text) {
        TypeInto(edit, text);
        driver.PressKey(VK_TAB);
    }
    // Returns the texts of the message boxes recorded by the driver, in the order they are stored.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> t;
        for (const auto& b : driver.MessageBoxes())
            t.push_back(b.text);
        return t;
    }
    QOutSet savedOut_;
};

// Flags go in as any nonzero value and come back as -1 or 0. The 7 for effects therefore returns
// as -1 although its box is never clicked, and the one box each case toggles flips from 0 to -1.
TEST_F(SessionDialogsTest, SessionOptionsShowAndReturnTheFlags) {
    struct Case {
        const char* title;
        bool showNew;
        const char* toggle; // a box clicked before OK
        BOOL output, files, effects, newSession;
    } cases[] = {
        {"Which sections to load?", true, "chkNewSession", -1, 0, -1, -1},
        {"Which sections to save?", false, "chkFiles", -1, -1, -1, 0},
    };
    for (const Case& c : cases) {
        BOOL output = 1, files = 0, effects = 7, newSession = 0;
        std::string group;
        bool newVisible = false;
        driver.OnModal([&](kn::ModalLoop&) {
            auto* f = Active<TfrmSesOpt>();
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->Caption(), "Select Session Contents");
            group = f->boxWhat->Caption();
            // Visibility has to be read while the form is up. In the second case the new-session
            // box is hidden and its flag stays 0.
            newVisible = f->chkNewSession->Visible();
            EXPECT_TRUE(f->chkOutput->Checked());
            EXPECT_TRUE(f->chkOptic->Checked());
            vcl.Click(kn::vcltest::FindAs<TCheckBox>(f, c.toggle));
            if (c.showNew)
                Snapshot(f, "session-options");
            vcl.Click(kn::vcltest::FindAs<TButton>(f, "btnOK"));
        });
        ASSERT_TRUE(DlgSessionOptions(c.title, output, files, effects, newSession, c.showNew));
        EXPECT_EQ(group, c.title);
        EXPECT_EQ(newVisible, c.showNew);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(effects, c.effects);
        EXPECT_EQ(newSession, c.newSession);
    }
}

// Too large a count is cut to the largest one allowed: with 640-pixel cells 10 columns become 6,
// or 3,840 pixels, and with 100-pixel cells 33 rows become 32. A typed 0 is raised to 1. Both
// bring the warning, whereas text that is no number silently keeps the old 2.
TEST_F(SessionDialogsTest, MatrixLimitsWarnAndSize) {
    const char* warning = "The number of cells you entered is either invalid or would make the output image too large.";
    struct Case {
        LONG cellWidth, cellHeight;
        const char* columns;
        const char* rows;
        LONG wantColumns, wantRows;
        bool warned;
        const char* size;
    } cases[] = {
        {640, 480, "10", "", 6, 2, true, " 3,840  x  960"},
        {640, 480, "6", "8", 6, 8, false, " 3,840  x  3,840"},
        {640, 480, "", "9", 2, 8, true, " 1,280  x  3,840"},
        {100, 100, "32", "33", 32, 32, true, " 3,200  x  3,200"},
        {640, 480, "", "0", 2, 1, true, " 1,280  x  480"},
        {640, 480, "abc", "", 2, 2, false, " 1,280  x  960"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.columns) + " x " + c.rows);
        OutSet().finalWidth = c.cellWidth;
        OutSet().finalHeight = c.cellHeight;
        QMatrixSettings m;
        m.columns = 2;
        m.rows = 2;
        // The driver keeps the boxes of earlier cases too, so a new warning shows only as growth
        // over this count.
        const size_t before = driver.MessageBoxes().size();
        std::string size;
        driver.OnModal([&](kn::ModalLoop&) {
            auto* f = Active<TfrmCompose>();
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->Caption(), "Create Matrix");
            // An empty string in the table means that the field is not touched, not that it is
            // cleared.
            if (*c.columns)
                TypeInto(f->edNumX, c.columns);
            if (*c.rows)
                TypeInto(f->edNumY, c.rows);
            size = f->panSize->Caption();
            // Cancel: the size is all this case looks at.
            vcl.Click(kn::vcltest::FindAs<TButton>(f, "btnCancel"));
        });
        // Cancel makes DlgMatrix return false, yet the corrected counts are expected in m: they
        // are written while the user types, not on OK.
        EXPECT_FALSE(DlgMatrix(m));
        EXPECT_EQ(m.columns, c.wantColumns);
        EXPECT_EQ(m.rows, c.wantRows);
        EXPECT_EQ(size, c.size);
        const bool warned = driver.MessageBoxes().size() > before;
        EXPECT_EQ(warned, c.warned);
        if (warned) {
            EXPECT_EQ(driver.MessageBoxes().back().text, warning);
        }
    }
}

// Covers two rules in one run. The finish choice is enabled only after the second file order is
// picked, and OK on a 1280 x 960 result asks first and closes the dialog only after Yes.
TEST_F(SessionDialogsTest, MatrixStartAsksAboutLargePicturesAndSerialDisablesFinish) {
    OutSet().finalWidth = 640;
    OutSet().finalHeight = 480;
    QMatrixSettings m;
    m.columns = 2;
    m.rows = 2;
    m.parallel = 0;
    bool finishEnabledSerial = true, finishEnabledParallel = false, stayedOpen = false;
    std::string size;
    driver.OnModal([&](kn::ModalLoop&) {
        auto* f = Active<TfrmCompose>();
        finishEnabledSerial = f->radFinish->Enabled();
        vcl.Click(f->radFileOrder->Buttons(1));
        finishEnabledParallel = f->radFinish->Enabled();
        vcl.Click(f->radFinish->Buttons(1));
        size = f->panSize->Caption();
        Snapshot(f, "matrix");
        // The question's default is No: Enter answers it, the dialog stays.
        vcl.Click(f->btnOK);
        // Taken between the two OK clicks, so it proves that answering No left the dialog open.
        stayedOpen = IsWindowVisible(f->Handle()) != FALSE;
        // This handler is for the second question only. Set any earlier, it would have caught the
        // first one, which has to fall to its default answer.
        driver.OnModal([&](kn::ModalLoop& loop) {
            EXPECT_EQ(loop.kind, kn::ModalKind::MessageBox);
            // The click is posted to the Yes button's queue, and the pump on the next line is what
            // delivers it before the handler returns.
            PostMessageA(GetDlgItem(loop.window, IDYES), BM_CLICK, 0, 0);
            driver.PumpUntilIdle();
        });
        vcl.Click(f->btnOK);
    });
    ASSERT_TRUE(DlgMatrix(m));
    EXPECT_FALSE(finishEnabledSerial);
    EXPECT_TRUE(finishEnabledParallel);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(size, " 1,280  x  960");
    EXPECT_NE(m.parallel, 0);
    EXPECT_NE(m.quitAfterShortest, 0);
    EXPECT_EQ(m.outputWidth, 1280);
    EXPECT_EQ(m.outputHeight, 960);
    // One box for each OK click: the first was answered No by default and the second Yes by the
    // handler.
    const auto boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0],
              "The output picture will be pretty large, can cause disk swapping and overall performance decrease "
              "(find more in help under Tools/Matrix about this issue). \r\n\r\nAre you really sure you need the "
              "output size of 1280 x 960 pixels?");
    EXPECT_EQ(driver.MessageBoxes()[0].answer, IDNO);
    EXPECT_EQ(driver.MessageBoxes()[1].answer, IDYES);
}

// The text must be strictly narrower than the cell less 6 pixels. A side of 127 leaves 121, so 12
// points (120) fit and 13 do not.
TEST(MatrixFont, BisectionFindsTheLargestSizeThatFits) {
    // A text 10 pixels wide per point: in a 106-pixel cell 9 points fit
    // (90 < 100) and 10 do not.
    for (int side : {106, 111, 127, 40, 400}) {
        auto measure = [](int points) { return SIZE{10 * points, 2 * points}; };
        const int size = MatrixFontSize(side, measure);
        const int room = side - 6;
        // Five points is the floor. A side of 40 leaves 34 pixels, too few even for the 50 that 5
        // points need, and 5 is still the answer.
        if (measure(5).cx >= room) {
            EXPECT_EQ(size, 5) << side;
            continue;
        }
        EXPECT_LT(measure(size).cx, room) << side;
        // Below 24 points the next size up must no longer fit. At 24 the check stops, because a
        // side of 400 has room for more than the size limit gives.
        if (size < 24) {
            EXPECT_GE(measure(size + 1).cx, room) << side;
        }
    }
}

// Here height counts as well as width, measured with a real font on a bitmap's canvas. The
// measurer sets the canvas font on each call, so every result belongs to the size just asked for.
TEST_F(SessionDialogsTest, MatrixFontWithTheRealMeasurer) {
    TBitmap bitmap;
    bitmap.SetSize(8, 8);
    TCanvas* c = bitmap.Canvas();
    c->Font()->SetName("Arial");
    auto measure = [&](int points) {
        c->Font()->SetSize(points);
        return SIZE{c->TextWidth("frame 4"), c->TextHeight("0")};
    };
    const int side = 80;
    const int size = MatrixFontSize(side, measure);
    const SIZE at = measure(size), next = measure(size + 1);
    EXPECT_TRUE(at.cx < side - 6 && at.cy < side - 6) << size;
    // One point more has to break at least one of the two limits, not necessarily both.
    EXPECT_FALSE(next.cx < side - 6 && next.cy < side - 6) << size;
}

TEST_F(SessionDialogsTest, AboutShowsTheProgramAndItsLinkOpensTheBrowser) {
    // A stand-in for the desktop's opener records what it was asked to open.
    const std::string bin = kntest::RootFolder() + "/bin/";
    std::filesystem::create_directories(bin);
    const std::string record = kntest::RootFolder() + "/opened.txt";
    {
        std::ofstream stub(bin + "xdg-open");
        // The script writes its first argument and a newline to the record file. That newline
        // later tells the test that the record is complete.
        stub << "#!/bin/sh\necho \"$1\" > '" << record << "'\n";
    }
    // Without execute permission the search along PATH would pass over the script.
    std::filesystem::permissions(bin + "xdg-open", std::filesystem::perms::owner_all);
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The folder goes in front so that this script is found before any installed xdg-open, while
    // the old entries stay reachable.
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    std::string title, date, link;
    TColor panel = clNone;
    int linkCursor = 0;
    bool centred = false;
    driver.OnModal([&](kn::ModalLoop&) {
        auto* f = Active<TfrmAbout>();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Caption(), "About...");
        EXPECT_EQ(f->FormStyle(), fsStayOnTop);
        title = f->labTitle->Caption();
        date = f->labDate->Caption();
        link = f->labLink->Caption();
        panel = f->Panel1->Color();
        linkCursor = f->labLink->Cursor();
        // Twice the left edge plus the width equals the client width for a centred label. The
        // tolerance of 1 covers an odd remainder: a label 100 wide at 100 in a panel of 301 gives
        // 300.
        centred = std::abs(f->labLink->Left() * 2 + f->labLink->Width() - f->Panel1->ClientWidth()) <= 1;
        Snapshot(f, "about");
        vcl.Click(f->labLink);
        vcl.Click(kn::vcltest::FindAs<TButton>(f, "btnOK"));
    });
    DlgAbout();
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(title, "Movimill 2.3.4");
    // rfind with position 0 tests only the beginning, so the date itself may be anything.
    EXPECT_EQ(date.rfind("Release date: ", 0), 0u);
    EXPECT_EQ(link, "Click here to visit Movimill home page");
    EXPECT_EQ(panel, static_cast<TColor>(RGB(64, 0, 0)));
    EXPECT_EQ(linkCursor, crHandPoint);
    EXPECT_TRUE(centred);
    // The opener runs on its own; wait for its record.
    std::string opened;
    // Waits at most about 20 seconds, in steps of 10 ms. The shell creates the file before echo
    // fills it, so the loop looks for the newline and not just for the file.
    for (int i = 0; i < 2000 && opened.find('\n') == std::string::npos; ++i) {
        opened = apptest::ReadBytes(record);
        if (opened.find('\n') == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(opened, std::string(kHomePage) + "\n");
}

} // namespace
