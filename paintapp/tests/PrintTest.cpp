// Print and Print Setup: the printer check's answers and a frame printed
// to a PDF file.

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "paintapp/document/FrbPrint.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "platform/suite/z32print/Z32PrintIds.h"

namespace {

// The library's answers, per mode.
struct Fake {
    // The defaults describe a run in which everything succeeds. `check` answers mode 3, `again`
    // the second and later calls of mode 2, and `dialog` the other modes as well as printDB.
    int check = 1, again = 1, options = 0, dialog = 1, print = 1;
    int setups2 = 0, checks = 0, prints = 0;
};
// The replacement calls are lambdas without captures, so they reach the current answers through
// this pointer. It points at a test's local Fake and must be set anew for each one.
Fake* g_fake = nullptr;

// Swaps the print library's calls for ones that return the answers of a Fake and count how often
// they are used. A test that does not call UseFake prints through the library's own calls.
class PrintTest : public FbAppTest {
protected:
    void TearDown() override {
        // The fakes are taken out before g_fake is cleared, because each of them dereferences it
        // without a check.
        FrbPrintLibrary() = FrbPrintCalls{};
        FrbFreePrintSettings();
        g_fake = nullptr;
        FbAppTest::TearDown();
    }
    void UseFake(Fake& f) {
        g_fake = &f;
        FrbPrintCalls& c = FrbPrintLibrary();
        c.printerSetup = [](HWND, int mode, P32PRINTER*) {
            // The first default setup succeeds whatever the Fake says, so a row can let the setup
            // pass and make only the retry fail.
            if (mode == 2)
                return ++g_fake->setups2 == 1 ? 1 : g_fake->again;
            if (mode == 3)
                return ++g_fake->checks, g_fake->check;
            return g_fake->dialog;
        };
        c.optionSetup = [](HWND, int, int, P32SETTINGS*) { return g_fake->options; };
        c.printDB = [](HWND, int, int, P32SETTINGS*) { return g_fake->dialog; };
        c.printBuf = [](HWND, P32SETTINGS*, const P32PRINTBUF*, int, int, int) {
            return ++g_fake->prints, g_fake->print;
        };
    }
};

// An answer of -4 or -2 from the check leads to a second default setup, whose result decides; -3
// ends at once without a message. So check -4 with again 1 succeeds after two setups, and check -2
// with again -2 fails with a box.
TEST_F(PrintTest, EnsurePrinterAnswersTable) {
    ASSERT_TRUE(Start());
    struct Row {
        const char* name;
        int check, again, options;
        bool ok, box;
        int setups2;
    } rows[] = {
        {"found", 1, 1, 0, true, false, 1},
        {"another success value", 5, 1, 0, true, false, 1},
        {"not set up: defaults again", -4, 1, 0, true, false, 2},
        {"printer gone: defaults again", -2, 1, 0, true, false, 2},
        {"gone, and the defaults fail", -2, -2, 0, false, true, 2},
        {"gone, and the print service fails", -4, -3, 0, false, true, 2},
        {"the print service fails: silently", -3, 1, 0, false, false, 1},
        {"the options fail", 1, 1, -1, false, true, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // With no settings left over, each row goes through the whole setup instead of reusing the
        // previous row's printer.
        FrbFreePrintSettings();
        Fake f;
        f.check = r.check, f.again = r.again, f.options = r.options;
        UseFake(f);
        // The driver's list of boxes keeps growing, so the count from before the call marks where
        // this row's boxes begin.
        const size_t boxes = driver.MessageBoxes().size();
        EXPECT_EQ(EnsurePrinter() != FALSE, r.ok);
        EXPECT_TRUE(FbShowedBox(driver, boxes, r.box ? FrbString(21031) : ""));
        EXPECT_EQ(f.setups2, r.setups2);
        // The settings must exist even in the rows where EnsurePrinter fails.
        ASSERT_NE(FrbPrintSettings(), nullptr);
        // The settings' own printer record, reached through its pointers.
        P32SETTINGS* s = FrbPrintSettings();
        P32PRINTER* const printer = s->pPrinter; // packed fields: read by value
        P32PRINTER** const back = s->ppPrinter;
        EXPECT_EQ(printer, &s->printer);
        // Both pointers lead back into the same block, so a plain byte copy of the settings would
        // still point into the original.
        EXPECT_EQ(static_cast<void*>(back), static_cast<void*>(reinterpret_cast<BYTE*>(s) + 548));
        EXPECT_STREQ(s->szCaption, "&f");
    }
    // Existing settings that check out need no option setup.
    Fake f;
    f.options = -1;
    UseFake(f);
    FrbFreePrintSettings();
    f.options = 0;
    ASSERT_TRUE(EnsurePrinter());
    // The settings exist from the call above, so a failing option setup must no longer matter.
    f.options = -1;
    EXPECT_TRUE(EnsurePrinter());
}

TEST_F(PrintTest, PrintDialogFailuresShowOneMessage) {
    const std::string clip = fbtest::MakeFfv1Clip("print.avi", 64, 48, 2);
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(Start(clip));
    // Negative answers show the message; 0 and 7 stay silent. None of the five prints, so a
    // non-negative answer alone is not enough to go ahead.
    for (int answer : {-4, -3, -2, 0, 7}) {
        Fake f;
        f.dialog = answer;
        UseFake(f);
        const size_t boxes = driver.MessageBoxes().size();
        Command(33006);
        EXPECT_TRUE(FbShowedBox(driver, boxes, answer < 0 ? FrbString(21031) : "")) << answer;
        EXPECT_EQ(f.prints, 0) << answer;
    }
    Fake f;
    // The dialog keeps its default answer 1, so printing starts, and its own failure has to show
    // the same message.
    f.print = -9;
    UseFake(f);
    const size_t boxes = driver.MessageBoxes().size();
    Command(33006);
    EXPECT_EQ(f.prints, 1);
    EXPECT_TRUE(FbShowedBox(driver, boxes, FrbString(21031))) << "a failed print";
}

// A file that cannot be opened gives an empty string, which the callers' checks on the content
// then reject.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(PrintTest, TheFramePrintsToAPdfPage) {
    const std::string clip = fbtest::MakeFfv1Clip("print.avi", 64, 48, 2);
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(Start(clip));
    CFrbView* view = FrbActiveView();
    ASSERT_NE(view, nullptr);
    CFrbDoc* doc = view->GetDocument();
    // A painted square over the base frame.
    CFrameLayer* L = doc->fnGetLayer(view->m_nCurFrame);
    std::vector<BYTE> red(16 * 16 * 3), opaque(16 * 16, 255);
    for (size_t i = 0; i < red.size(); i += 3)
        red[i] = 250, red[i + 1] = 10, red[i + 2] = 10;
    // Image and mask get the same 16 x 16 square at (20, 10), with the mask at 255 throughout. It
    // lies wholly inside the 64 x 48 frame.
    buf32MergeMem(L->m_image, 20, 10, red.data(), 16, 16);
    buf32MergeMem(L->m_mask, 20, 10, opaque.data(), 16, 16);
    std::vector<BYTE> composed(64 * 48 * 3);
    ASSERT_TRUE(doc->fnGetFrameImage(view->m_nCurFrame, nullptr, TRUE, composed.data()));

    const std::string folder = kntest::ScratchFolder("print");
    const std::string pdf = folder + "/frame.pdf";
    // Registered before the command, since the dialog runs its own modal loop; the file name has
    // to be in place before OK is clicked.
    driver.OnModal([&](kn::ModalLoop& loop) {
        SetDlgItemTextA(loop.window, IDC_P32_FILE, pdf.c_str());
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    Command(33006);
    const std::string bytes = Slurp(pdf);
    ASSERT_EQ(bytes.compare(0, 5, "%PDF-"), 0) << "no PDF at " << pdf;
    if (!kntest::HaveTool("pdfinfo") || !kntest::HaveTool("pdftoppm"))
        GTEST_SKIP() << "no PDF tools";
    std::string info;
    ASSERT_EQ(kntest::RunTool({"pdfinfo", pdf}, &info), 0);
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    // Rendered at 96 dpi the frame is 64 x 48 pixels: find the red square
    // and the frame around it.
    ASSERT_EQ(kntest::RunTool({"pdftoppm", "-r", "96", pdf, folder + "/page"}), 0);
    const std::string page = Slurp(folder + "/page-1.ppm");
    int pw = 0, ph = 0, max = 0, used = 0;
    // %n is not counted in the result, hence 3. It gives the header's length, and a single
    // whitespace byte follows: for "P6\n816 1056\n255\n" used is 15 and the pixels begin at 16.
    ASSERT_EQ(std::sscanf(page.c_str(), "P6 %d %d %d%n", &pw, &ph, &max, &used), 3);
    const auto* px = reinterpret_cast<const unsigned char*>(page.data()) + used + 1;
    // The frame's top-left: the first row and column of its red square, less
    // the square's place.
    int sx = -1, sy = -1;
    // The inner break leaves only the row; the test of sy ends the outer loop, so the first hit in
    // the topmost row is kept.
    for (int y = 0; y < ph && sy < 0; ++y)
        for (int x = 0; x < pw; ++x) {
            const unsigned char* p = px + (size_t(y) * pw + x) * 3;
            if (p[0] > 200 && p[1] < 60 && p[2] < 60) {
                sx = x, sy = y;
                break;
            }
        }
    ASSERT_GE(sx, 0) << "the painted square shows";
    // A square found at (116, 106) puts the frame's corner at (96, 96).
    const int fx = sx - 20, fy = sy - 10;
    long sum = 0;
    // The outermost ring of pixels is left out, as the frame's edge may blend with the paper. That
    // leaves 46 rows of 62 pixels, or 8556 samples, whose mean difference must stay below 6 of
    // 255.
    for (int y = 1; y < 47; ++y)
        for (int x = 1; x < 63; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(px[(size_t(fy + y) * pw + fx + x) * 3 + c]) - composed[size_t(y * 64 + x) * 3 + c]);
    EXPECT_LT(double(sum) / (46 * 62 * 3), 6.0) << "the page shows the composed frame";
}

} // namespace
