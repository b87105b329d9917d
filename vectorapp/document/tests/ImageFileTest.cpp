// Create Image File: the packed bitmaps, the writer's callback codes and
// whole runs through the writer's dialog into files `identify` reads, with
// the pixels and alpha of the document's frame.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/imagefiles/CreateImageIds.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/Dialogs.h"
#include "tests/TestSupport.h"
#include "vector/objects/tests/ZvxTestSupport.h"
#include "vectorapp/document/VxCreateImage.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/tests/VxTestApp.h"

using namespace zvxtest;

namespace {

// Each test fills a document with one animated object over a plain background and compares what
// the export code hands out with pixels rendered straight from the same document. The dialog
// answers are queued through driver.OnModal before VxCreateImage is called, because that call runs
// the dialog itself and returns only once it has closed. Written files are then read back, by
// ImageMagick or byte by byte for TGA, and compared with the frame at which Fill left the
// document.
struct Doc : CVxDoc {
    Doc() { m_bAutoDelete = FALSE; }
};

// The object's geometry is derived from w and h, so it keeps its place at any frame size. A failed
// ASSERT leaves only this helper; the calling test carries on.
void Fill(CVxDoc& doc, int w, int h) {
    doc.m_nFrameWidth = w;
    doc.m_nFrameHeight = h;
    doc.m_nFrameCount = 11;
    // release() gives up the smart pointer's ownership, because the list deletes its objects when
    // the document goes.
    ASSERT_TRUE(doc.m_objs.fnAddObj(MakeObj(Obj({Blob(-w / 6.0, 0, h / 4.0)}, FilledBordered(0x2040C0, 0x000000, 3.0), 0,
                                                  Route(-w / 4.0, 0, w / 4.0, 0),
                                                  {KeySpec{0, 0, 1, 1, 0, 0, Filled(0x00C000)},
                                                   KeySpec{1, 1, 1.5, 1.5, 0.7, 0, Filled(0xC00000)}}))
                                            .release(),
                                        nullptr));
    doc.m_background.m_crColor = 0x303040;
    // With 11 frames the positions run from 0 to 10, so 0.4 is frame 4, the index the format test
    // passes when it renders its expected pixels.
    ASSERT_TRUE(doc.m_objs.fnGoTo(0.4));
}

// Bytes a tool prints for a file.
std::vector<BYTE> ToolBytes(const std::vector<std::string>& args) {
    std::string out;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. After a failure the output caught so far is still returned.
    EXPECT_EQ(kntest::RunTool(args, &out), 0);
    return std::vector<BYTE>(out.begin(), out.end());
}

// The pixels of an uncompressed 24-bit TGA file, top row first, RGB.
std::vector<BYTE> TgaPixels(const std::string& path, int w, int h) {
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), {});
    std::vector<BYTE> out;
    // Byte 2 is the image type, 2 for uncompressed true colour, and byte 16 the bits per pixel.
    // Any other file gives an empty vector, which then fails the comparison with the expected
    // pixels.
    if (file.size() < 18 || file[2] != 2 || file[16] != 24)
        return out;
    // The pixels follow the 18-byte header and an optional ID field whose length is in byte 0.
    const size_t at = 18 + file[0];
    const bool topDown = (file[17] & 0x20) != 0;
    if (file.size() < at + static_cast<size_t>(w) * h * 3)
        return out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows of a bottom-up file are read from the end: at 120 x 90 with no ID field, y = 0
            // takes row 89, which starts at 18 + 89 * 120 * 3 = 32058.
            const BYTE* p = &file[at + (static_cast<size_t>(topDown ? y : h - 1 - y) * w + x) * 3];
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
    return out;
}

// Peak signal-to-noise ratio in decibels, higher meaning closer. An error of 8 in each byte gives
// about 30.1 and an error of 9 about 29.1, so the limit of 30 used below lies between them.
double Psnr(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    // Empty or unequal data scores 0, so an unreadable file cannot pass a minimum.
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    // Identical data would divide by zero, so it gets a fixed high score.
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

// The values are one-based places in the dialog's type list; Answer subtracts 1 to get the combo
// box index.
enum Format { TGA = 1, BMP = 2, PNG = 3, TIF = 4, JPG = 5 };
const char* const kTrue = "RGB True Color (24-bit)";
const char* const kIndexed = "Indexed 256-Color (8-bit)";

class ImageFileTest : public VxLibraryTest {
protected:
    // CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand. Pumping
    // afterwards lets the dialog finish reacting before the next step looks at it.
    void Pick(HWND dlg, int combo, int index) {
        HWND box = ::GetDlgItem(dlg, combo);
        ::SendMessage(box, CB_SETCURSEL, index, 0);
        ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
        driver.PumpUntilIdle();
    }
    // Selecting the whole text first makes the typed text replace the old value instead of adding
    // to it.
    void Type(HWND dlg, int field, const std::string& text) {
        HWND edit = ::GetDlgItem(dlg, field);
        ::SetFocus(edit);
        ::SendMessage(edit, EM_SETSEL, 0, -1);
        driver.Type(text);
    }
    // GetDlgItem searches immediate children only, so the panel with the image options is found by
    // asking each child window of the dialog for the data type box. The result is null when none
    // has it.
    static HWND Panel(HWND explorer) {
        for (HWND child = ::GetWindow(explorer, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            if (::GetDlgItem(child, IDC_IMG_DATATYPE))
                return child;
        return nullptr;
    }
    // Answers the writer's dialog: type, depth, size, alpha and the name.
    void Answer(Format format, const char* depth, bool alpha, const std::string& path, const char* width = nullptr,
                const char* height = nullptr) {
        // The handler runs after Answer has returned, so it captures by copy. For depth, width and
        // height only the pointers are copied, and their text must outlive the dialog; the callers
        // pass literals and constants.
        driver.OnModal([=, this](kn::ModalLoop& loop) {
            HWND explorer = loop.window;
            Pick(explorer, cmb1, format - 1);
            HWND panel = Panel(explorer);
            ASSERT_NE(panel, nullptr);
            // Starting at -1 searches the whole list. A depth missing for the chosen type gives
            // CB_ERR, which is negative and fails the check below.
            const int at = static_cast<int>(::SendMessageA(::GetDlgItem(panel, IDC_IMG_DATATYPE), CB_FINDSTRINGEXACT,
                                                           static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(depth)));
            ASSERT_GE(at, 0) << depth;
            Pick(panel, IDC_IMG_DATATYPE, at);
            // A null width or height leaves the value the dialog already shows.
            if (width)
                Type(panel, IDC_IMG_WIDTH, width);
            if (height)
                Type(panel, IDC_IMG_HEIGHT, height);
            ::SendMessage(::GetDlgItem(panel, IDC_IMG_ALPHA), BM_SETCHECK, alpha ? BST_CHECKED : BST_UNCHECKED, 0);
            ::SendMessage(panel, WM_COMMAND, MAKEWPARAM(IDC_IMG_ALPHA, BN_CLICKED),
                          reinterpret_cast<LPARAM>(::GetDlgItem(panel, IDC_IMG_ALPHA)));
            Type(explorer, edt1, path);
            driver.Click(::GetDlgItem(explorer, IDOK));
        });
    }
    void SetUp() override {
        VxLibraryTest::SetUp();
        folder = kntest::ScratchFolder("images");
        c32ResetDLLErrInfo();
    }
    std::string folder;
};

} // namespace

TEST_F(ImageFileTest, PackedBitmapsAreBottomUpBgrWithPaddedRows) {
    // No two bytes are equal, so a swapped channel, pixel or row shows up in the comparison.
    const BYTE px[6 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    HBUF32 h = nullptr;
    ASSERT_TRUE(buf32Alloc(&h, 24, 3, 2, 0, nullptr));
    ASSERT_TRUE(buf32MergeMem(h, 0, 0, px, 3, 2));
    BYTE* dib = nullptr;
    // Three pixels take 9 bytes, padded to 12 to reach a multiple of 4; two such rows and the
    // 40-byte header make 64.
    ASSERT_EQ(BufToPackedDib(h, &dib), 64);
    const auto* bih = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    EXPECT_EQ(bih->biSize, 40u);
    EXPECT_EQ(bih->biWidth, 3);
    EXPECT_EQ(bih->biHeight, 2);
    EXPECT_EQ(bih->biPlanes, 1);
    EXPECT_EQ(bih->biBitCount, 24);
    EXPECT_EQ(bih->biCompression, 0u);
    EXPECT_EQ(bih->biSizeImage, 0u);
    // The bottom row (10..18) first, blue first, three padding zeros.
    const std::vector<BYTE> bits(dib + 40, dib + 64);
    EXPECT_EQ(bits, (std::vector<BYTE>{12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0, 3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}));
    // The packed bitmap belongs to the caller, who frees it with delete[].
    delete[] dib;
    buf32Free(h);

    Doc doc;
    Fill(doc, 320, 240);
    int size = 0;
    BYTE* thumb = nullptr;
    ASSERT_EQ(MakeLibraryThumbnail(doc, &size, &thumb), 1);
    // 320 x 240 shrinks to 80 x 60: 80 * 60 * 3 = 14400 bytes of pixels, needing no row padding,
    // plus the 40-byte header.
    EXPECT_EQ(size, 14440);
    EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(thumb)->biWidth, 80);
    delete[] thumb;
}

TEST_F(ImageFileTest, TheCallbackAnswersTheWritersCodes) {
    Doc doc;
    Fill(doc, 64, 48);
    VxImageFrameSet frames;
    frames.pDoc = &doc;
    VxImageRun run;
    // ImageHostProc receives only the host member, yet its renders are counted in frames, so the
    // run has to be tied to the frame set before the first call.
    run.pFrames = &frames;
    struct Case {
        int code;
        int answer;
        bool slot;
    } cases[] = {{IMG_CB_PALETTE, 1, true}, {IMG_CB_THUMBNAIL, 1, true}, {IMG_CB_IMAGE, 1, true},
                 {IMG_CB_THUMBNAIL, 1, true}, {IMG_CB_BEGIN, 1, false}, {IMG_CB_END, 1, false}, {99, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Cleared for each code, so that a handle left by the previous case cannot pass for an
        // answer.
        run.host.hSlot = nullptr;
        EXPECT_EQ(ImageHostProc(c.code, &run.host), c.answer);
        EXPECT_EQ(run.host.hSlot != nullptr, c.slot);
        // Palette and thumbnail are handed over to the receiver, each with its own way of freeing:
        // DeleteObject here, GlobalFree below.
        if (c.code == IMG_CB_PALETTE)
            DeleteObject(static_cast<HPALETTE>(run.host.hSlot));
        if (c.code == IMG_CB_THUMBNAIL) {
            EXPECT_EQ(run.host.nThumbSize, 14440);
            GlobalFree(static_cast<HGLOBAL>(run.host.hSlot));
        }
        if (c.code == IMG_CB_IMAGE) {
            // The image slot is the very buffer frames holds, so it is not freed here.
            EXPECT_EQ(run.host.hSlot, static_cast<HBUF32>(frames.image));
        }
    }
    // One frame served the palette, both thumbnails and the image.
    EXPECT_EQ(frames.nRenders, 1);
}

// The current tool's action ends before the writer's dialog; Cancel there
// writes nothing and says nothing.
TEST_F(ImageFileTest, TheToolActionEndsBeforeTheDialogAndCancelWritesNothing) {
    Doc doc;
    Fill(doc, 40, 30);
    FinishToolRecorder recorder;
    // A reference, so the handler sees the calls recorded up to the moment the dialog opens.
    const std::vector<BOOL>& finished = FinishToolRecorder::Calls();
    bool asked = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        asked = true;
        EXPECT_EQ(finished, std::vector<BOOL>{FALSE}) << "ended before the dialog";
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    const size_t boxes = driver.MessageBoxes().size();
    VxCreateImage(doc);
    // Without this check the test would also pass if no dialog ever opened.
    EXPECT_TRUE(asked);
    EXPECT_EQ(finished, std::vector<BOOL>{FALSE});
    EXPECT_EQ(driver.MessageBoxes().size(), boxes);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(ImageFileTest, TheCurrentFrameIsWrittenInEveryFormat) {
    if (!kntest::HaveTool("identify") || !kntest::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick not installed";
    Doc doc;
    Fill(doc, 120, 90);
    // The frame with its mask, and without one: the writer gets the first
    // when alpha is asked for.
    OwnedBuf frame, mask, plain;
    // The background is drawn first and the objects over it in the same buffer, with their
    // coverage going to mask.
    ASSERT_TRUE(doc.m_background.fnGetFrameImage(frame, 120, 90, 4));
    ASSERT_TRUE(doc.m_objs.fnGetFrameImage(frame, mask, CSize(120, 90), 4, 11, 0));
    ASSERT_TRUE(doc.fnGetFrameImage(plain, 4, 11, 0));
    const Bytes withMask = Pixels(frame), alpha = Pixels(mask), withoutMask = Pixels(plain);
    struct Case {
        const char* name;
        Format format;
        const char* depth;
        bool alpha;
        const char* magick;
        // True when the pixels must match byte for byte. The JPEG is held to a minimum likeness
        // instead, and the 256-colour PNG is checked only for size and type.
        bool exact;
    } cases[] = {
        {"shot.png", PNG, kTrue, true, "PNG", true},   {"shot.bmp", BMP, kTrue, false, "BMP3", true},
        {"shot.jpg", JPG, kTrue, false, "JPEG", false}, {"shot.tif", TIF, kTrue, false, "TIFF", true},
        {"shot.tga", TGA, kTrue, false, "TGA", true},   {"eight.png", PNG, kIndexed, false, "PNG", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        Answer(c.format, c.depth, c.alpha, path);
        ASSERT_EQ(VxCreateImage(doc), 1) << LastError();
        std::string out;
        // The suffix [0] picks the first image in the file, so one holding several still prints a
        // single line.
        ASSERT_EQ(kntest::RunTool({"identify", "-format", "%w %h %m", path + "[0]"}, &out), 0);
        EXPECT_EQ(out, std::string("120 90 ") + c.magick);
        const Bytes& want = c.alpha ? withMask : withoutMask;
        // ImageMagick rounds a few colours of uncompressed TGA files, so
        // those pixels are read from the file itself (bottom-up BGR).
        const std::vector<BYTE> rgb = c.format == TGA ? TgaPixels(path, 120, 90)
                                                      : ToolBytes({"convert", path + "[0]", "-alpha", "off", "-depth", "8", "rgb:-"});
        if (c.exact) {
            EXPECT_TRUE(rgb == std::vector<BYTE>(want.begin(), want.end()));
        } else if (c.format == JPG) {
            EXPECT_GT(Psnr(rgb, std::vector<BYTE>(want.begin(), want.end())), 30.0);
        }
        if (c.alpha) {
            const std::vector<BYTE> a = ToolBytes({"convert", path, "-alpha", "extract", "-depth", "8", "gray:-"});
            EXPECT_TRUE(a == std::vector<BYTE>(alpha.begin(), alpha.end()));
        }
    }

    // Another size: the objects drawn at that size over the resized background.
    const std::string path = folder + "/big.png";
    Answer(PNG, kTrue, false, path, "360", "288");
    ASSERT_EQ(VxCreateImage(doc), 1) << LastError();
    OwnedBuf bg, big;
    ASSERT_TRUE(doc.m_background.fnGetFrameImage(bg, 120, 90, 4));
    ASSERT_TRUE(VxResizeBuf(bg, 360, 288, big));
    CvxObjs copy;
    // The factors are 360 / 120 = 3.0 and 288 / 90 = 3.2; as they differ, exchanged axes would
    // show.
    ASSERT_TRUE(copy.fnRenderingPrepare(&doc.m_objs, CSized(3.0, 3.2)));
    ASSERT_TRUE(copy.fnGetFrameImage(big, CSize(360, 288), 4, 11, 0));
    copy.fnDeleteAll();
    const Bytes bigWant = Pixels(big);
    EXPECT_TRUE(ToolBytes({"convert", path, "-depth", "8", "rgb:-"}) == std::vector<BYTE>(bigWant.begin(), bigWant.end()));
}
