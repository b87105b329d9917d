// The open dialog: palette files and images give their palettes, a damaged
// palette file is an error, Cancel is 0, and Help opens the caller's topic.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Files.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32file/OpenDialog.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

using Bytes = std::vector<BYTE>;

// Emits the low byte first whatever the host's byte order, as RIFF and BMP fields need: 2835
// (0x0B13) goes out as 13 0B 00 00.
void Put32(Bytes& b, DWORD v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// Here n is the entry count the headers claim and held the number of entries that really follow.
// With 16 and 3 the data chunk claims 68 bytes but has 16.
Bytes PaletteFile(int n, int held) {
    Bytes b = {'R', 'I', 'F', 'F'};
    // The RIFF size follows held, 4 for the form type, 8 for the chunk header, 4 for version and
    // count, then the entries. A short file therefore disagrees with its headers only from the
    // data chunk inwards.
    Put32(b, 16 + 4 * held);
    b.insert(b.end(), {'P', 'A', 'L', ' ', 'd', 'a', 't', 'a'});
    Put32(b, 4 + 4 * n);
    b.insert(b.end(), {0x00, 0x03, static_cast<BYTE>(n), static_cast<BYTE>(n >> 8)});
    // Red carries the entry's own index, so a test can tell from one colour that it fetched the
    // right entry.
    for (int i = 0; i < held; ++i)
        b.insert(b.end(), {static_cast<BYTE>(i), 7, 8, 0});
    return b;
}

// Builds an uncompressed 4 by 2 bitmap with 8 bits a pixel and n colours. Rows of 4 bytes already
// meet the 4-byte alignment of BMP, so the 8 pixel bytes need no padding.
Bytes IndexedBmp(int n) {
    Bytes b = {'B', 'M'};
    // File header, info header, then 4 bytes a colour: with 64 colours the pixels start at 310 and
    // the file is 318 bytes long.
    const DWORD offset = 14 + 40 + 4 * n;
    Put32(b, offset + 8);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, 4);
    Put32(b, 2);
    b.insert(b.end(), {1, 0, 8, 0});
    Put32(b, 0);
    Put32(b, 8);
    Put32(b, 2835);
    Put32(b, 2835);
    // The colours-used field must be set, since 0 would mean the full 256 entries for 8 bits and
    // the pixel offset would no longer agree.
    Put32(b, n);
    Put32(b, 0);
    // Colour table entries are stored blue, green, red, reserved, so the index lands in red here
    // too.
    for (int i = 0; i < n; ++i)
        b.insert(b.end(), {1, 2, static_cast<BYTE>(i), 0});
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<BYTE>(i % n));
    return b;
}

class OpenDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = kntest::ScratchFolder();
        // The old directory has to be saved before the switch; the switch lets tests type bare
        // file names into the dialog.
        GetCurrentDirectory(sizeof cwd, cwd);
        SetCurrentDirectory(folder.c_str());
        Write("sixteen.pal", PaletteFile(16, 16));
        Write("short.pal", PaletteFile(16, 3));
        Write("colours.bmp", IndexedBmp(64));
    }
    // Without this, later tests in the process would go on running in this test's scratch folder.
    void TearDown() override { SetCurrentDirectory(cwd); }
    void Write(const std::string& name, const Bytes& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    int Open(const std::string& typed, ZFOPENRESULT* result, const ZFHELPINFO* help = nullptr) {
        // The handler is registered before the dialog call because that call returns only once the
        // dialog has closed. It takes typed by copy and the rest by reference.
        driver.OnModal([&, typed](kn::ModalLoop& loop) {
            HWND edit = GetDlgItem(loop.window, edt1);
            SetFocus(edit);
            // Selecting the whole text makes the typing replace whatever the field already held.
            SendMessageA(edit, EM_SETSEL, 0, -1);
            driver.Type(typed);
            driver.Click(GetDlgItem(loop.window, IDOK));
        });
        return z32FileShowOpenDlg(nullptr, kFilter, result, name, sizeof name, help);
    }
    static constexpr const char* kFilter = "Palette Files (*.PAL)|*.PAL|All Files (*.*)|*.*||PAL|";
    kn::TestDriver driver;
    std::string folder;
    char cwd[1024] = {0};
    char name[512] = {0};
};

TEST_F(OpenDialogTest, PaletteFilesAndImagesGiveTheirPalettes) {
    ZFOPENRESULT result{};
    ASSERT_EQ(Open("sixteen.pal", &result), 1);
    // A bare name was typed, but the caller gets the full path.
    EXPECT_EQ(std::string(name), folder + "/sixteen.pal");
    // A palette file has no image format number and reports 0; the bitmap below reports 2.
    EXPECT_EQ(result.dwFormat, 0u);
    EXPECT_EQ(result.dwPaletteCount, 16u);
    ASSERT_NE(result.hPalette, nullptr);
    PALETTEENTRY e{};
    GetPaletteEntries(result.hPalette, 5, 1, &e);
    EXPECT_EQ(e.peRed, 5);
    // The returned palette belongs to the caller, who must delete it before result is reused.
    DeleteObject(result.hPalette);

    ASSERT_EQ(Open("colours.bmp", &result), 1);
    EXPECT_EQ(result.dwFormat, 2u);
    EXPECT_EQ(result.dwPaletteCount, 64u);
    ASSERT_NE(result.hPalette, nullptr);
    GetPaletteEntries(result.hPalette, 9, 1, &e);
    EXPECT_EQ(e.peRed, 9);
    DeleteObject(result.hPalette);
}

TEST_F(OpenDialogTest, ADamagedPaletteFileIsAnErrorAndCancelIsNothing) {
    ZFOPENRESULT result{};
    // Clearing the error record first ensures that the 4005 read below stems from this open.
    c32ResetDLLErrInfo();
    EXPECT_EQ(Open("short.pal", &result), -1);
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, 4005);
    EXPECT_EQ(result.hPalette, nullptr);
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDCANCEL)); });
    EXPECT_EQ(z32FileShowOpenDlg(nullptr, kFilter, &result, name, sizeof name, nullptr), 0);
    // A missing filter gives -1 like a failure, not the 0 of Cancel.
    EXPECT_EQ(z32FileShowOpenDlg(nullptr, nullptr, &result, name, sizeof name, nullptr), -1);
}

TEST_F(OpenDialogTest, HelpOpensTheCallersTopic) {
    const ZFHELPINFO help{nullptr, 1008, "swatchbar.hlp", 3264};
    ZFOPENRESULT result{};
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND button = GetDlgItem(loop.window, pshHelp);
        EXPECT_TRUE(IsWindowVisible(button));
        // Help leaves the dialog open, so a second click on Cancel is needed to end it, and the
        // result is 0.
        driver.Click(button);
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(z32FileShowOpenDlg(nullptr, kFilter, &result, name, sizeof name, &help), 0);
    ASSERT_EQ(driver.HelpRequests().size(), 1u);
    EXPECT_NE(driver.HelpRequests()[0].file.find("swatchbar.hlp"), std::string::npos);
    // The last member of the help record arrives unchanged as the data of the help request.
    EXPECT_EQ(driver.HelpRequests()[0].data, 3264u);
}

} // namespace
