// The print library: record checks, the dialog, and a picture printed to a
// PDF file read back by the PDF tools.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/suite/z32print/Z32Print.h"
#include "platform/suite/z32print/Z32PrintIds.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

// A file that cannot be opened gives an empty string, so a missing PDF shows up as a failed
// comparison in the calling test.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

class Z32PrintTest : public ::testing::Test {
protected:
    // Runs before each test and leaves a record that prints to out.pdf in the scratch folder. The
    // file and destination are set after p32PrinterSetup, because that call works on the same
    // printer record and the tests need their own values to stand.
    void SetUp() override {
        folder = kntest::ScratchFolder("print");
        std::memset(&settings, 0, sizeof settings);
        settings.nVersion = 1;
        // The record points into itself: pPrinter at its own printer and ppPrinter at its own
        // pPrinter field. A copy of the whole record would still point at this one, so the tests
        // copy only the printer part.
        settings.pPrinter = &settings.printer;
        settings.ppPrinter = reinterpret_cast<P32PRINTER**>(reinterpret_cast<BYTE*>(&settings) + offsetof(P32SETTINGS, pPrinter));
        ASSERT_EQ(p32PrinterSetup(nullptr, 2, &settings.printer), 1);
        // No print service in the tests: a PDF file in the scratch folder.
        settings.printer.nDestination = P32_DEST_PDF;
        std::strcpy(settings.printer.szFile, (folder + "/out.pdf").c_str());
    }
    void TearDown() override {
        // Picture hands its buffers to this list, so a test must not free the handle it gets.
        for (HBUF32 b : buffers)
            buf32Free(b);
    }
    // A w x h picture: a red-green gradient with blue 77.
    P32PRINTBUF Picture(int w, int h, std::vector<BYTE>* pixels = nullptr) {
        // Both sides must be at least 2, since the gradient divides by w - 1 and h - 1. With w =
        // 40, column 0 gives red 0, column 13 gives 13 x 255 / 39 = 85 and column 39 gives 255, so
        // a shifted or mirrored picture shows in the values.
        std::vector<BYTE> px(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                BYTE* p = &px[size_t(y * w + x) * 3];
                p[0] = BYTE(x * 255 / (w - 1));
                p[1] = BYTE(y * 255 / (h - 1));
                p[2] = 77;
            }
        HBUF32 b = nullptr;
        EXPECT_TRUE(buf32Alloc(&b, 24, w, h, 0, nullptr));
        EXPECT_TRUE(buf32MergeMem(b, 0, 0, px.data(), w, h));
        buffers.push_back(b);
        if (pixels)
            *pixels = px;
        P32PRINTBUF r{};
        r.nVersion = 1;
        r.nWidth = w;
        r.nHeight = h;
        // At 96 dots per inch a pixel is 72 / 96 = 0.75 point, the factor the page test uses to
        // find the picture.
        r.nDpiX = r.nDpiY = 96;
        r.nKind = 2;
        r.hImage = b;
        return r;
    }

    std::string folder;
    P32SETTINGS settings;
    std::vector<HBUF32> buffers;
    kn::TestDriver driver;
};

TEST_F(Z32PrintTest, ChecksTheRecordsAndTheirDestinations) {
    P32PRINTER p = settings.printer;
    EXPECT_EQ(p32PrinterSetup(nullptr, 3, &p), 1);
    struct Case {
        const char* name;
        void (*edit)(P32PRINTER&);
        int want;
    } cases[] = {
        {"never set up", [](P32PRINTER& r) { r.nSize = 0; }, -4},
        {"a destination kind that does not exist", [](P32PRINTER& r) { r.nDestination = 7; }, -4},
        {"a PDF into a missing folder", [](P32PRINTER& r) { std::strcpy(r.szFile, "/nonexistent/k/out.pdf"); }, -2},
#if KN_TEST_CUPS
        {"a printer that is not there", [](P32PRINTER& r) {
             r.nDestination = P32_DEST_PRINTER;
             std::strcpy(r.szPrinter, "no-such-printer-here");
         }, -2},
#endif
    };
    for (const Case& c : cases) {
        // Every case edits a fresh copy, so one broken field cannot cause the next case's result.
        P32PRINTER q = settings.printer;
        c.edit(q);
        EXPECT_EQ(p32PrinterSetup(nullptr, 3, &q), c.want) << c.name;
    }
    EXPECT_EQ(p32OptionSetup(nullptr, 0, 2, &settings), 0);
    EXPECT_LT(p32PrintDB(nullptr, 0, 7, &settings), 0) << "an unknown dialog mode";
}

TEST_F(Z32PrintTest, APictureBecomesOnePdfPageThatShowsIt) {
    std::vector<BYTE> source;
    const int w = 40, h = 30;
    const P32PRINTBUF pic = Picture(w, h, &source);
    std::strcpy(settings.szJobName, "Frame (1) of clip");
    std::strcpy(settings.szCaption, "&f");
    ASSERT_EQ(p32PrintBuf(nullptr, &settings, &pic, 0, 0, 0), 1);
    const std::string pdf = folder + "/out.pdf";
    const std::string bytes = Slurp(pdf);
    ASSERT_EQ(bytes.compare(0, 8, "%PDF-1.4"), 0);
    // PDF strings stand in round brackets, so brackets inside the text need a backslash. The text
    // is the job's name although the caption was set to &f, which shows that the code was
    // replaced.
    EXPECT_NE(bytes.find("(Frame \\(1\\) of clip) Tj"), std::string::npos) << "the caption, its brackets escaped";
    // The skip comes after the checks on the raw bytes, so those run on a machine without the
    // tools too.
    if (!kntest::HaveTool("pdfinfo") || !kntest::HaveTool("pdftoppm"))
        GTEST_SKIP() << "no PDF tools";
    std::string info;
    ASSERT_EQ(kntest::RunTool({"pdfinfo", pdf}, &info), 0) << info;
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_NE(info.find("595.28 x 841.89"), std::string::npos) << "A4 by default: " << info;
    // At 96 dpi the picture is drawn at its own size, centred inside the
    // half-inch margins below the caption's line.
    ASSERT_EQ(kntest::RunTool({"pdftoppm", "-r", "96", pdf, folder + "/page"}), 0);
    const std::string page = Slurp(folder + "/page-1.ppm");
    int pw = 0, ph = 0, max = 0, used = 0;
    // The %n stores how many characters were read and does not count in the result, hence 3. One
    // white-space byte follows the largest value in a P6 header, so the pixels start at used + 1.
    ASSERT_EQ(std::sscanf(page.c_str(), "P6 %d %d %d%n", &pw, &ph, &max, &used), 3);
    const unsigned char* px = reinterpret_cast<const unsigned char*>(page.data()) + used + 1;
    // In points: 40 x 0.75 = 30 wide, (595.28 - 72 - 30) / 2 + 36 = 282.64 from the left, which is
    // about 376.85 pixels at 96 dpi and is rounded to 377 below.
    const double x0 = (36 + (595.28 - 72 - w * 0.75) / 2) * 96 / 72;
    const double top = 841.89 - 36 - 18; // the picture's box ends here, from the bottom
    // PDF measures from the bottom and the image from the top, so the picture's upper edge,
    // 423.195 points up, becomes 841.89 - 423.195 = 418.695 points down, about pixel 558.26.
    const double y0 = (841.89 - (36 + (top - 36 - h * 0.75) / 2 + h * 0.75)) * 96 / 72;
    int worst = 0;
    // The outermost pixels are left out: the picture starts at a fraction of a page pixel, so its
    // rim can mix with the paper.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
            for (int c = 0; c < 3; ++c) {
                const int got = px[(size_t(int(y0 + 0.5) + y) * pw + size_t(int(x0 + 0.5) + x)) * 3 + c];
                worst = std::max(worst, std::abs(got - source[size_t(y * w + x) * 3 + c]));
            }
    EXPECT_LE(worst, 12) << "the picture at " << x0 << "," << y0;
}

TEST_F(Z32PrintTest, BadPicturesAndFoldersFailWithoutAFile) {
    P32PRINTBUF pic = Picture(8, 6);
    struct Case {
        const char* name;
        void (*edit)(P32PRINTBUF&);
    } cases[] = {
        {"not a 24-bit buffer kind", [](P32PRINTBUF& b) { b.nKind = 1; }},
        {"a size other than the buffer's", [](P32PRINTBUF& b) { b.nWidth = 4000; }},
        {"no dots per inch", [](P32PRINTBUF& b) { b.nDpiX = 0; }},
        {"no buffer", [](P32PRINTBUF& b) { b.hImage = nullptr; }},
    };
    for (const Case& c : cases) {
        P32PRINTBUF b = pic;
        c.edit(b);
        EXPECT_EQ(p32PrintBuf(nullptr, &settings, &b, 0, 0, 0), -4) << c.name;
    }
    // The records above must be refused before the output is opened; even an empty file left
    // behind fails here.
    EXPECT_FALSE(Exists(folder + "/out.pdf"));
    std::strcpy(settings.printer.szFile, "/nonexistent/k/out.pdf");
    EXPECT_EQ(p32PrintBuf(nullptr, &settings, &pic, 0, 0, 0), -2);
    // Without a file the job's name makes one in the home folder, never a
    // path of its own.
    settings.printer.szFile[0] = 0;
    // The slashes are expected to become underscores, so the name stays one file in the folder and
    // does not climb out of it.
    std::strcpy(settings.szJobName, "../up/frame");
    const char* home = std::getenv("HOME");
    const std::string saved = home ? home : "";
    ::setenv("HOME", folder.c_str(), 1);
    EXPECT_EQ(p32PrintBuf(nullptr, &settings, &pic, 0, 0, 0), 1);
    ::setenv("HOME", saved.c_str(), 1);
    EXPECT_TRUE(Exists(folder + "/.._up_frame.pdf"));
}

TEST_F(Z32PrintTest, TheDialogSetsFileCopiesAndPaper) {
    // The handler is registered first because p32PrintDB returns only after the dialog has closed.
    // The refused OK must leave the dialog open, or the second round of input would have no window
    // to act on.
    driver.OnModal([&](kn::ModalLoop& loop) {
        SetDlgItemTextA(loop.window, IDC_P32_FILE, (folder + "/chosen.pdf").c_str());
        SetDlgItemTextA(loop.window, IDC_P32_COPIES, "0");
        driver.Click(GetDlgItem(loop.window, IDOK)); // refused: copies 1..99
        SetDlgItemTextA(loop.window, IDC_P32_COPIES, "3");
        driver.Click(GetDlgItem(loop.window, IDC_P32_LETTER));
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    EXPECT_EQ(p32PrintDB(nullptr, 0, 19, &settings), 1);
    // One box in all: the copies value 0 was reported once and the value 3 passed.
    EXPECT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_STREQ(settings.printer.szFile, (folder + "/chosen.pdf").c_str());
    EXPECT_EQ(settings.printer.nCopies, 3);
    EXPECT_EQ(settings.printer.nPaper, P32_PAPER_LETTER);
    EXPECT_EQ(settings.printer.nDestination, P32_DEST_PDF);
    // Cancel keeps the record.
    const P32PRINTER before = settings.printer;
    driver.OnModal([&](kn::ModalLoop& loop) {
        SetDlgItemTextA(loop.window, IDC_P32_FILE, "/elsewhere.pdf");
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(p32PrinterSetup(nullptr, 19, &settings.printer), 0);
    // The whole record is compared, so an edit that reached any field before Cancel is found.
    EXPECT_EQ(std::memcmp(&before, &settings.printer, sizeof before), 0);
}

} // namespace
