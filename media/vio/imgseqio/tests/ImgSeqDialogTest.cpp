// The plug-in's dialogs driven as a user would: Define Image Sequence with
// Select Image Sequence (images of ImageMagick become sequences), Relink,
// and the save page in a property sheet.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/vio/imgseqio/ImgSeqIds.h"
#include "media/vio/imgseqio/tests/ImgSeqTestSupport.h"
#include "platform/kernel/Profile.h"
#include "platform/suite/z32video/Z32VideoIds.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace zistest;

// The host of the library's save dialog: it refuses the first name it is
// told and notes the dialog's requests.
std::vector<std::string> g_names;
// A global like g_names because the callback is a plain function with no access to the fixture;
// the test clears both before it starts.
std::vector<int> g_requests;
// Refusing takes both steps: the answer 1 goes into DWLP_MSGRESULT, and returning 1 marks the
// message as handled. The second name and the other messages go on to the library's own hook.
UINT_PTR CALLBACK NameCheckHook(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == ZVDLG_NOTIFY_ID && HIWORD(wParam) == ZVDLG_NAMEOK) {
        g_names.push_back(reinterpret_cast<const char*>(lParam));
        if (g_names.size() == 1) {
            SetWindowLongPtrA(panel, DWLP_MSGRESULT, 1);
            return 1;
        }
    }
    return zVideoFileSaveHookProc(panel, message, wParam, lParam);
}
int CALLBACK SaveCallback(HWND, void*, int request, INT_PTR*) {
    g_requests.push_back(request);
    return 1;
}

// Shared set-up for tests that work real dialogs. A dialog call blocks, so its user is scripted
// beforehand: driver.OnModal registers what to do, and the call or click that opens the dialog
// comes after it. Each test gets a scratch folder and an owner window.
class ImgSeqDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(zVideoInit(), 1);
        folder = kntest::ScratchFolder("define");
        owner = viotest::OwnerWindow();
    }
    void TearDown() override {
        // The window goes first, while the library is still initialised.
        DestroyWindow(owner);
        zVideoExit();
    }
    void SetText(HWND dialog, int id, const std::string& text) { SetDlgItemTextA(dialog, id, text.c_str()); }
    // In the open dialog of Select: types the first image and presses OK.
    void ChooseImage(HWND open, const std::string& path) {
        // The name arrives as typed text does, in one change.
        SetDlgItemTextA(open, 0x0480, path.c_str());
        // Lets the dialog react to the typed name, since the file facts and the image count read
        // below depend on it.
        driver.PumpUntilIdle();
        // The plug-in's panel is one of several child windows, so it is recognised by the control
        // that only it is expected to have.
        HWND child = GetWindow(open, GW_CHILD);
        while (child && !GetDlgItem(child, IDC_FILEINFO))
            child = GetWindow(child, GW_HWNDNEXT);
        // An ASSERT leaves only this helper, without pressing OK; the test itself runs on.
        ASSERT_NE(child, nullptr);
        char info[128] = {0};
        GetDlgItemTextA(child, IDC_FILEINFO, info, sizeof info);
        // Read before OK is pressed, because the controls are gone once the dialog closes.
        counted = GetDlgItemInt(child, IDC_COLLECT, nullptr, FALSE);
        infoText = info;
        // Only a test that sets a snapshot path gets a picture.
        if (!snapshot.empty())
            driver.SaveSnapshot(open, snapshot);
        driver.Click(GetDlgItem(open, IDOK));
    }
    // Runs Define: Select the image, then the rate and file fields, OK.
    int Define(const std::string& image, const std::string& rate, const std::string& file,
               std::function<void(HWND)> more = nullptr) {
        // The texts are captured by copy and the fixture by reference. This handler runs inside
        // the zvShowOpenOption call at the end, which returns when the dialog has closed.
        driver.OnModal([&, image, rate, file, more](kn::ModalLoop& loop) {
            HWND dialog = loop.window;
            defineDialog = dialog;
            // Must be registered before the click on Select: the click returns only after the
            // inner dialog is done, so the suggested file name can be read right after it.
            driver.OnModal([&, image](kn::ModalLoop& open) { ChooseImage(open.window, image); });
            driver.Click(GetDlgItem(dialog, IDC_SELECTBUTTON));
            char seq[260] = {0};
            GetDlgItemTextA(dialog, IDC_SEQUENCEFILE, seq, sizeof seq);
            suggested = seq;
            // An empty rate or file leaves what the dialog itself put into the field.
            if (!rate.empty())
                SetText(dialog, IDC_RATE, rate);
            if (!file.empty())
                SetText(dialog, IDC_SEQUENCEFILE, file);
            // The last chance before OK, used to script the message boxes that OK will bring up.
            if (more)
                more(dialog);
            driver.Click(GetDlgItem(dialog, IDOK));
            // A refused OK leaves the dialog open, and Cancel then ends it; without this the modal
            // loop would never finish. Define returns 0 in that case.
            if (IsWindow(dialog) && IsWindowVisible(dialog))
                driver.Click(GetDlgItem(dialog, IDCANCEL));
        });
        return Get<ZVSHOWOPENOPTIONPROC>("zvShowOpenOption")(owner, 0);
    }
    // Makes count images through ImageMagick, named by using pattern as a printf format with the
    // index. The image at index oddOne is 20 x 10 instead of 21 x 13; the default -1 matches none.
    void MakeImages(const std::string& pattern, int count, const std::vector<std::string>& extra,
                    int oddOne = -1) {
        for (int i = 0; i < count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, pattern.c_str(), i);
            // The index changes the first colour of the gradient, red 0, 40, 80 and so on, so that
            // a frame read from the wrong file shows up in the pixels.
            std::vector<std::string> args = {"convert", "-size", i == oddOne ? "20x10" : "21x13",
                                             "gradient:rgb(" + std::to_string(i * 40) + ",0,0)-blue"};
            std::string prefix; // an option ending in ':' goes in front of the name
            for (const std::string& e : extra) {
                if (e.back() == ':')
                    prefix = e;
                else
                    args.push_back(e);
            }
            // The prefix picks ImageMagick's output format, as in PNG24:/folder/img0000.png.
            args.push_back(prefix + folder + "/" + name);
            ASSERT_EQ(kntest::RunTool(args), 0);
        }
    }

    kn::TestDriver driver;
    HWND owner = nullptr;
    HWND defineDialog = nullptr;
    // Left behind by Define and ChooseImage, so they are meaningful only after Define has returned
    // and hold the values of its last run.
    std::string folder, suggested, infoText, snapshot;
    UINT counted = 0;
};

// Goes all the way from loose images to decoded frames: Define writes the sequence, the library
// opens it, and the pixels are compared with ImageMagick's own decoding of the same files.
TEST_F(ImgSeqDialogs, ImagesOfImageMagickBecomeASequenceAndReadBack) {
    if (!kntest::HaveTool("convert")) {
        GTEST_SKIP() << "ImageMagick not installed";
    }
    // Six images are made but the one at index 4 has another size, so a sequence of the indexes 0
    // to 3 is expected.
    MakeImages("img%04d.png", 6, {"PNG24:"}, 4);
    snapshot = kntest::ScratchFolder("snapshots") + "/select.png";
    // With no file name given, the sequence goes to the suggested name, which is the one opened
    // below.
    ASSERT_EQ(Define(folder + "/img0000.png", "29.97", ""), 1);
    // Counting stopped at the image of another size.
    EXPECT_EQ(counted, 4u);
    EXPECT_EQ(infoText, "Portable Network Graphics Files,  RGB True Color (24-bit),  (21 x 13) Pixels");
    EXPECT_EQ(suggested, folder + "/img0000.zis");
    VIOFILEINFO info = Open(folder + "/img0000.zis");
    EXPECT_EQ(info.dwFrames, 4u);
    // The rate is kept in thousandths of a frame per second: 29.97 becomes 29970.
    EXPECT_EQ(info.dwRate, 29970u);
    void* reader = nullptr;
    int flags = 1;
    ASSERT_EQ(zVideoReadVideoBegin(&info, &flags, &reader, 0), 1);
    for (int f = 0; f < 4; ++f) {
        LPBITMAPINFOHEADER dib = nullptr;
        ASSERT_EQ(zVideoReadVideo(&info, f, &dib, nullptr, reader), 1);
        char name[64];
        std::snprintf(name, sizeof name, "/img%04d.png", f);
        std::string rgb;
        // The rgb: output is bare pixels, three bytes each, top row first. Pixel x = 2, y = 1
        // therefore starts at (21 + 2) * 3 = 69.
        ASSERT_EQ(kntest::RunTool({"convert", folder + name, "-depth", "8", "rgb:-"}, &rgb), 0);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 21; ++x) {
                BYTE got[3];
                viotest::DibPixel(dib, x, y, got);
                ASSERT_EQ(std::memcmp(got, &rgb[(y * 21 + x) * 3], 3), 0) << f << " " << x << "," << y;
            }
    }
    // The reader belongs to the open file, so it is ended before the file info is freed.
    zVideoReadVideoEnd(&info, reader);
    zVideoFreeFileInfo(&info);
}

// The same round trip for palette images, which have to stay at 8 bits instead of being widened to
// 24.
TEST_F(ImgSeqDialogs, EightBitBitmapsWithPalettesBecomeASequence) {
    if (!kntest::HaveTool("convert")) {
        GTEST_SKIP() << "ImageMagick not installed";
    }
    // A picture of more than 16 colours, kept as 8 bits with a palette.
    MakeImages("pal%04d.bmp", 2,
               {"(", "-size", "21x13", "gradient:white-black", "-rotate", "90", "-resize", "21x13!", ")",
                "-compose", "multiply", "-composite", "-colors", "200", "-type", "palette", "BMP3:"});
    // (The prefix sits in front of the name.)
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(fs::exists(folder + "/pal000" + std::to_string(i) + ".bmp"));
    // The name is given without an extension, and the file is then opened as palette.zis.
    ASSERT_EQ(Define(folder + "/pal0000.bmp", "25", folder + "/palette"), 1);
    VIOFILEINFO info = Open(folder + "/palette.zis");
    EXPECT_EQ(info.dwFrames, 2u);
    EXPECT_EQ(info.wBitCount, 8);
    void* reader = nullptr;
    int flags = 1;
    ASSERT_EQ(zVideoReadVideoBegin(&info, &flags, &reader, 0), 1);
    LPBITMAPINFOHEADER dib = nullptr;
    // Frame 1 rather than 0, so the second file's name has to be worked out from the first.
    ASSERT_EQ(zVideoReadVideo(&info, 1, &dib, nullptr, reader), 1);
    EXPECT_EQ(dib->biBitCount, 8);
    std::string rgb;
    ASSERT_EQ(kntest::RunTool({"convert", folder + "/pal0001.bmp", "-depth", "8", "rgb:-"}, &rgb), 0);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 21; ++x) {
            BYTE got[3];
            viotest::DibPixel(dib, x, y, got);
            // The bitmap holds indexes while ImageMagick gives colours, so a match proves the
            // palette as well as the rows.
            ASSERT_EQ(std::memcmp(got, &rgb[(y * 21 + x) * 3], 3), 0) << x << "," << y;
        }
    zVideoReadVideoEnd(&info, reader);
    zVideoFreeFileInfo(&info);
}

// Covers what Define accepts and refuses: the rate's range and form, the extension it adds, the
// question before replacing, and OK with no image chosen.
TEST_F(ImgSeqDialogs, TheRateAndTheFileNameFollowTheirRules) {
    WriteTarga(folder + "/R0000.TGA", 4, 4, 1);
    WriteTarga(folder + "/R0001.TGA", 4, 4, 2);
    struct Case {
        // The stored value is cut to three decimals, not rounded: 12.3456 gives 12345. A leading
        // blank is accepted, while a trailing letter is refused.
        std::string rate;
        DWORD stored; // 0: refused with message 8001
    } rates[] = {{"29.97", 29970}, {" 30", 30000}, {"1.5", 1500}, {"12.3456", 12345},
                 {"30.5", 0},      {"0", 0},       {"31", 0},     {"2x", 0}};
    for (const Case& c : rates) {
        // The driver keeps its list of boxes across the cases, so the count before the run shows
        // that the refusal brought exactly one more.
        const size_t boxes = driver.MessageBoxes().size();
        // Only a refused rate brings a box, so the handler for it is registered only then, just
        // before Define presses OK.
        const int result = Define(folder + "/R0000.TGA", c.rate, folder + "/rate.zis", [&](HWND) {
            if (!c.stored)
                driver.OnModal([&](kn::ModalLoop& box) { driver.Click(GetDlgItem(box.window, IDOK)); });
        });
        if (c.stored) {
            ASSERT_EQ(result, 1) << c.rate;
            VIOFILEINFO info = Open(folder + "/rate.zis");
            EXPECT_EQ(info.dwRate, c.stored) << c.rate;
            zVideoFreeFileInfo(&info);
            // Otherwise the next case would be asked about replacing the file.
            fs::remove(folder + "/rate.zis");
        } else {
            EXPECT_EQ(result, 0) << c.rate;
            ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1) << c.rate;
            EXPECT_EQ(driver.MessageBoxes().back().text, "The value must be between 1 and 30.");
            EXPECT_FALSE(fs::exists(folder + "/rate.zis"));
        }
    }
    // The extension rule and blanks around the name.
    for (const auto& [typed, made] :
         std::vector<std::pair<std::string, std::string>>{{"movie", "movie.zis"},
                                                          {"movie.avi", "movie.avi.zis"},
                                                          {"Movie.ZIS", "Movie.ZIS"},
                                                          {"  spaced  ", "spaced.zis"}}) {
        // Only .zis counts as the extension, in upper or lower case, so movie.avi gets a second
        // one. The blanks of the last case stand after the slash, so the file name itself has to
        // be trimmed and not just the whole text.
        ASSERT_EQ(Define(folder + "/R0000.TGA", "", folder + "/" + typed), 1) << typed;
        EXPECT_TRUE(fs::exists(folder + "/" + made)) << made;
    }
    // Replacing an existing sequence is asked first; No keeps it.
    const std::vector<BYTE> before = ReadBytes(folder + "/movie.zis");
    // Answering No leaves Define open, so the helper cancels it and 0 comes back; the bytes are
    // compared to show that nothing was written.
    EXPECT_EQ(Define(folder + "/R0000.TGA", "10", folder + "/movie",
                     [&](HWND) {
                         driver.OnModal(
                             [&](kn::ModalLoop& box) { driver.Click(GetDlgItem(box.window, IDNO)); });
                     }),
              0);
    EXPECT_NE(driver.MessageBoxes().back().text.find("already exists. Replace the existing file?"),
              std::string::npos);
    EXPECT_EQ(ReadBytes(folder + "/movie.zis"), before);
    // OK without an image chosen is refused.
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.OnModal([&](kn::ModalLoop& box) { driver.Click(GetDlgItem(box.window, IDOK)); });
        // Forces the button on, so that the click reaches the handler's own check for a missing
        // image whatever state the dialog gave it.
        EnableWindow(GetDlgItem(loop.window, IDOK), TRUE);
        driver.Click(GetDlgItem(loop.window, IDOK));
        // The refusal keeps the dialog open, so it has to be cancelled for the call below to
        // return.
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(Get<ZVSHOWOPENOPTIONPROC>("zvShowOpenOption")(owner, 0), 0);
    EXPECT_EQ(driver.MessageBoxes().back().text, "No file is selected.");
}

// The sequence names images in one folder while they lie in another, which is what moving them
// leaves behind.
TEST_F(ImgSeqDialogs, AMovedSequenceIsRelinked) {
    const std::string old = kntest::ScratchFolder("define/old");
    const std::string moved = kntest::ScratchFolder("define/moved");
    for (int i = 0; i < 3; ++i)
        WriteTarga(moved + "/M000" + std::to_string(i) + ".TGA", 5, 3, i);
    // The header fits the images, three frames of 5 x 3 at 24 bits, so only the folder in the
    // first image's name is wrong.
    WriteSequence(folder + "/moved.zis", Header(old + "/M0000.TGA", 3, 30000, 5, 3, 24));
    VIOFILEINFO info = Open(folder + "/moved.zis");
    // With 0 as the last argument the check only reports; no handler is registered yet because no
    // dialog is expected.
    EXPECT_EQ(zVideoCheckAndLink(owner, &info, 0), 0);
    std::string caption;
    // Handlers are used in the order in which the dialogs come: first the message about missing
    // images, then the Relink dialog.
    driver.OnModal([&](kn::ModalLoop& box) { driver.Click(GetDlgItem(box.window, IDOK)); });
    driver.OnModal([&](kn::ModalLoop& loop) {
        char text[64] = {0};
        GetWindowTextA(loop.window, text, sizeof text);
        caption = text;
        char seq[260] = {0};
        GetDlgItemTextA(loop.window, IDC_SEQUENCEFILE, seq, sizeof seq);
        EXPECT_EQ(std::string(seq), folder + "/moved.zis");
        driver.SaveSnapshot(loop.window, kntest::ScratchFolder("snapshots") + "/relink.png");
        driver.OnModal([&](kn::ModalLoop& open) { ChooseImage(open.window, moved + "/M0000.TGA"); });
        driver.Click(GetDlgItem(loop.window, IDC_SELECTBUTTON));
        // Relinking writes over the existing sequence, so the question about replacing it is
        // answered with Yes.
        driver.OnModal([&](kn::ModalLoop& box) { driver.Click(GetDlgItem(box.window, IDYES)); });
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    // 2 tells that the sequence was relinked, unlike the 1 expected below when the images are
    // found at once.
    EXPECT_EQ(zVideoCheckAndLink(owner, &info, 1), 2);
    EXPECT_EQ(caption, "Relink Image Sequence");
    EXPECT_STREQ(info.szFileName, (folder + "/moved.zis").c_str());
    ASSERT_GE(driver.MessageBoxes().size(), 1u);
    EXPECT_NE(driver.MessageBoxes()[0].text.find("cannot find some of the linked image files"),
              std::string::npos);
    zVideoFreeFileInfo(&info);
    // Opened afresh to prove that the file itself was rewritten, not just the record in memory.
    VIOFILEINFO again = Open(folder + "/moved.zis");
    EXPECT_EQ(zVideoCheckAndLink(owner, &again, 0), 1);
    zVideoFreeFileInfo(&again);
}

// Follows one save record through the options page: lists that depend on each other, Apply, more
// changes, then Cancel. What Apply wrote to the ini file stays, while the record goes back to its
// state before the page.
TEST_F(ImgSeqDialogs, TheSavePageRefillsTypesAppliesToTheIniAndCancelRestores) {
    viotest::HostMovie host;
    host.hostCaps = VIO_HOST_ALPHA;
    VIOSAVEINFO save = host.Record(SequenceFormat());
    // Copies the three letters and the closing zero into the dword, which selects PNG as the
    // starting format.
    std::memcpy(&save.dwCompression, "PNG", 4);
    ASSERT_EQ(zVideoGetSaveFileInfo(&save), 1);
    PROPSHEETPAGEA page{};
    ASSERT_EQ(Get<ZVGETEXTRASAVEPSPGPROC>("zvGetExtraSavePSPG")(&save, &page, 0), 1);
    EXPECT_EQ(page.dwFlags, static_cast<DWORD>(PSP_HASHELP));
    // The page finds the record it edits through lParam, and the host has to set it after the page
    // has been filled in.
    page.lParam = reinterpret_cast<LPARAM>(&save);
    PROPSHEETHEADERA sheet{};
    sheet.dwSize = sizeof sheet;
    sheet.dwFlags = PSH_PROPSHEETPAGE;
    sheet.hwndParent = owner;
    sheet.pszCaption = "Save Options";
    sheet.nPages = 1;
    sheet.ppsp = &page;
    // CB_SETCURSEL sends no notification, so CBN_SELCHANGE is sent by hand as a user's choice
    // would; without it the page would not refill its type list.
    auto select = [&](HWND p, int id, int index) {
        SendDlgItemMessageA(p, id, CB_SETCURSEL, index, 0);
        SendMessageA(p, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(p, id)));
    };
    auto count = [](HWND p, int id) {
        return static_cast<int>(SendDlgItemMessageA(p, id, CB_GETCOUNT, 0, 0));
    };
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND p = PropSheet_GetCurrentPageHwnd(loop.window);
        EXPECT_EQ(count(p, IDC_FORMATLIST), 5);
        EXPECT_EQ(SendDlgItemMessageA(p, IDC_FORMATLIST, CB_GETCURSEL, 0, 0), 2); // PNG
        EXPECT_EQ(count(p, IDC_TYPELIST), 2);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(p, IDC_SAVEALPHA)));
        select(p, IDC_FORMATLIST, 1); // BMP: three types, no alpha
        EXPECT_EQ(count(p, IDC_TYPELIST), 3);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p, IDC_SAVEALPHA)));
        select(p, IDC_TYPELIST, 1);   // 16 bits
        // The type at index 1 was chosen just before, and JPG has only index 0, so the page must
        // cope with a choice that no longer exists.
        select(p, IDC_FORMATLIST, 4); // JPG: 24 bits only, with options
        EXPECT_EQ(count(p, IDC_TYPELIST), 1);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(p, IDC_IMAGEOPTIONS)));
        select(p, IDC_FORMATLIST, 0); // TGA, 24 bits, with alpha
        select(p, IDC_TYPELIST, 2);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(p, IDC_SAVEALPHA)));
        CheckDlgButton(p, IDC_SAVEALPHA, BST_CHECKED);
        driver.SaveSnapshot(loop.window, kntest::ScratchFolder("snapshots") + "/savepage.png");
        driver.Click(GetDlgItem(loop.window, IDC_PS_APPLYNOW));
        // Checked while the sheet is still open: Apply has to reach the record at once.
        EXPECT_EQ(save.wBitCount, 24);
        // Changes after Apply go when the sheet is cancelled.
        select(p, IDC_FORMATLIST, 1);
        select(p, IDC_TYPELIST, 0);
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    // 1 is expected although the sheet ends with Cancel, as changes had been applied before.
    EXPECT_EQ(PropertySheetA(&sheet), 1);
    char value[16] = {0};
    GetPrivateProfileString("ZIS_SaveOpt", "FileFormat", "", value, sizeof value, "QUARRO32.INI");
    EXPECT_STREQ(value, "TGA");
    // What is stored is the position in the type list, here 2, and not the number of bits, 24.
    EXPECT_EQ(GetPrivateProfileInt("ZIS_SaveOpt", "OutBits", -1, "QUARRO32.INI"), 2u);
    EXPECT_EQ(GetPrivateProfileInt("ZIS_SaveOpt", "AlphaChannel_Save", -1, "QUARRO32.INI"), 1u);
    // Cancel put back the copy taken for the page: PNG, 24 bits.
    std::vector<BYTE> packed(660);
    int size = 660;
    // The packed form is a way to look into the private block from outside.
    ASSERT_EQ(Get<ZVPACKSAVEDATAPROC>("zvPackSaveData")(&save, packed.data(), &size), 1);
    // 2 is the list position that PNG had when the page opened.
    EXPECT_EQ(packed[636], 2);
    EXPECT_EQ(save.wBitCount, 8);
    zVideoFreeSaveFileInfo(&save);
}

// The library's save dialog with the sequence format chosen: its options
// sheet holds the plug-in's page, the host's hook checks the name, and the
// record it leaves saves the movie.
TEST_F(ImgSeqDialogs, TheLibrarysSaveDialogHostsTheSequencePageAndLeavesARecordThatSaves) {
    g_names.clear();
    g_requests.clear();
    // Three frames here must become three image files at the end.
    viotest::HostMovie host;
    host.frames = 3;
    VIOSAVEINFO save = host.Record(0);
    ZVFILEDLG request{};
    request.dwKind = 5;
    request.pszInitialDir = folder.c_str();
    request.pRecord = &save;
    request.pfnHook = NameCheckHook;
    request.pfnCallback = SaveCallback;
    // No format is given at the start; the dialog is expected to put the chosen one here.
    request.nFormat = -1;
    std::string formatText;
    // Starts as true so that the check for false below cannot pass if the handler never got that
    // far.
    bool optionsFirst = true;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dialog = loop.window;
        HWND panel = GetWindow(dialog, GW_CHILD);
        // The library's panel is found by its options button among the dialog's child windows.
        while (panel && !GetDlgItem(panel, IDC_ZV_OPTIONS))
            panel = GetWindow(panel, GW_HWNDNEXT);
        ASSERT_NE(panel, nullptr);
        // Taken before the format is changed, so it tells about the format the dialog opened with.
        optionsFirst = IsWindowEnabled(GetDlgItem(panel, IDC_ZV_OPTIONS));
        // The sequence format from the list of types.
        HWND types = GetDlgItem(dialog, 0x0470);
        int sequence = -1;
        for (int i = 0; i < SendMessageA(types, CB_GETCOUNT, 0, 0); ++i) {
            char text[256] = {0};
            SendMessageA(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            // The position depends on which formats are installed, so the entry is looked up by
            // its file pattern.
            if (std::strstr(text, "*.zis"))
                sequence = i;
        }
        ASSERT_GE(sequence, 0);
        SendMessageA(types, CB_SETCURSEL, sequence, 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(0x0470, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
        // The record follows the list at once, without waiting for OK; the options button relies
        // on this format for its page.
        EXPECT_EQ(static_cast<int>(save.dwFormat), SequenceFormat());
        char facts[256] = {0};
        GetDlgItemTextA(panel, IDC_ZV_FORMATINFO, facts, sizeof facts);
        formatText = facts;
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(panel, IDC_ZV_OPTIONS)));
        // Registered before the click on the options button, which returns only when the sheet has
        // closed.
        driver.OnModal([&](kn::ModalLoop& sheet) {
            HWND page = PropSheet_GetCurrentPageHwnd(sheet.window);
            SendDlgItemMessageA(page, IDC_FORMATLIST, CB_SETCURSEL, 2, 0); // PNG
            SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_FORMATLIST, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_FORMATLIST)));
            driver.SaveSnapshot(sheet.window, kntest::ScratchFolder("snapshots") + "/saveoptions.png");
            driver.Click(GetDlgItem(sheet.window, IDOK));
        });
        driver.Click(GetDlgItem(panel, IDC_ZV_OPTIONS));
        driver.SaveSnapshot(dialog, kntest::ScratchFolder("snapshots") + "/savedialog.png");
        SetText(dialog, 0x0480, "clip");
        driver.Click(GetDlgItem(dialog, IDOK)); // refused by the host
        EXPECT_TRUE(IsWindowVisible(dialog));
        // The same name again: the hook refuses only the first, so this one closes the dialog.
        driver.Click(GetDlgItem(dialog, IDOK));
    });
    ASSERT_EQ(zVideoGetSaveFileName(owner, &request), 1);
    EXPECT_FALSE(optionsFirst); // AVI has no page of its own
    EXPECT_NE(formatText.find("holds video only"), std::string::npos) << formatText;
    const std::string path = folder + "/clip.zis";
    // Only clip was typed, so the host is shown the name already completed with the folder and the
    // extension, both times.
    EXPECT_EQ(g_names, (std::vector<std::string>{path, path}));
    EXPECT_EQ(std::string(save.szFileName), path);
    EXPECT_EQ(request.nFormat, SequenceFormat());
    // Begin, the format change, the options, end.
    EXPECT_EQ(g_requests, (std::vector<int>{ZVDLG_BEGIN, ZVDLG_SETTINGS, ZVDLG_SETTINGS, ZVDLG_END}));
    char value[16] = {0};
    GetPrivateProfileString("ZIS_SaveOpt", "FileFormat", "", value, sizeof value, "QUARRO32.INI");
    // OK in the options sheet stores the chosen format as Apply does.
    EXPECT_STREQ(value, "PNG");
    // The record goes to the save as the dialog left it, which shows that nothing else has to be
    // filled in.
    ASSERT_EQ(zVideoSaveVideo(owner, &save, host.Proc()), 1);
    zVideoFreeSaveFileInfo(&save);
    // The images take their name from the sequence, in capitals with a four-digit number, and lie
    // beside it; PNG is the format chosen on the page.
    EXPECT_EQ(Files(folder),
              (std::vector<std::string>{"CLIP0000.PNG", "CLIP0001.PNG", "CLIP0002.PNG", "clip.zis"}));
}

} // namespace
