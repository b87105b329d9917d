// capdesk's view: the workspace background (a colour, or a picture tiled
// behind the live picture, falling back to the colour once when the picture
// is gone) and its window classes.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "capture/app/tests/CapDeskFixture.h"
#include "platform/gdi/Surface.h"
#include "platform/mfc/CRecentFileList.h"
#include "platform/user/CommonDialogs.h"

using namespace capdesk;
using namespace capdesktest;

namespace {

// A 2 x 2 24-bit BMP: red and green on top, blue and white below.
void WriteTwoByTwo(const std::string& path) {
    std::vector<uint8_t> f = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                              40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                              16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              255, 0, 0, 255, 255, 255, 0, 0,  // bottom row: blue, white
                              0, 0, 255, 0, 255, 0, 0, 0};     // top row: red, green
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()),
                                               static_cast<std::streamsize>(f.size()));
}

class CapDeskViewTest : public CapDeskTest {
public:
    HWND View() const { return Cap().view ? Cap().view->m_hWnd : nullptr; }
    // The colour of the view's client pixel (x, y).
    COLORREF At(int x, int y) {
        HWND view = View();
        const kn::Surface shot = driver.Snapshot(view);
        RECT window{};
        GetWindowRect(view, &window);
        POINT origin{0, 0};
        ClientToScreen(view, &origin);
        return kn::ColorrefFromPixel(shot.Pixel(origin.x - window.left + x, origin.y - window.top + y));
    }
};

}  // namespace

TEST_F(CapDeskViewTest, ThePictureIsTiledBehindTheLivePicture) {
    const std::string picture = out + "/Tile.bmp";
    WriteTwoByTwo(picture);
    Preset(kSecPref, "BackgroundColor", kBackBitmap);
    {
        CVCapApp setter;
        UseTheProgramsProfile(setter);
        setter.WriteProfileString(kSecPref, "BmpFile", picture.c_str());
    }
    ASSERT_TRUE(Start());
    ASSERT_NE(View(), nullptr);
    driver.PumpUntilIdle();
    struct Pixel {
        int x, y;
        COLORREF colour;
    } pixels[] = {
        {0, 0, RGB(255, 0, 0)}, {1, 0, RGB(0, 255, 0)},   {0, 1, RGB(0, 0, 255)},
        {1, 1, RGB(255, 255, 255)}, {2, 0, RGB(255, 0, 0)}, {3, 3, RGB(255, 255, 255)},
    };
    for (const Pixel& p : pixels)
        EXPECT_EQ(At(p.x, p.y), p.colour) << p.x << "," << p.y;
    EXPECT_TRUE(driver.MessageBoxes().empty());
    EXPECT_EQ(Cap().program.prefs.backgroundColor, kBackBitmap);
    Snapshot("view-tiled-background");
}

TEST_F(CapDeskViewTest, AMissingPictureFallsBackToTheColourOnce) {
    Preset(kSecPref, "BackgroundColor", kBackBitmap);
    Preset(kSecPref, "CustomColor", static_cast<int>(RGB(10, 120, 30)));
    {
        CVCapApp setter;
        UseTheProgramsProfile(setter);
        setter.WriteProfileString(kSecPref, "BmpFile", (out + "/gone.bmp").c_str());
    }
    ASSERT_TRUE(Start());
    driver.PumpUntilIdle();
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Background file does not exist or cannot be opened.");
    EXPECT_EQ(Cap().program.prefs.backgroundColor, kBackCustomColour);
    EXPECT_EQ(AfxGetApp()->GetProfileInt(kSecPref, "BackgroundColor", 0), static_cast<UINT>(kBackCustomColour));
    EXPECT_EQ(At(0, 0), RGB(10, 120, 30));
    InvalidateRect(View(), nullptr, TRUE);
    driver.PumpUntilIdle();
    EXPECT_EQ(driver.MessageBoxes().size(), 1u) << "said once";
}

// A second run in the same process finds the classes of the first and
// registers nothing again.
TEST_F(CapDeskViewTest, EachClassIsRegisteredOnce) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(Start());
        for (const char* name : {"VCFrame", "VC_View", "VC_Movie"}) {
            WNDCLASSA wc{};
            EXPECT_TRUE(GetClassInfoA(AfxGetInstanceHandle(), name, &wc)) << name;
        }
        EXPECT_EQ(Caption().rfind("Video Capture", 0), 0u);
        AfxGetMainWnd()->SendMessage(WM_CLOSE);
        driver.PumpUntilIdle();
        this->run.reset();
        app.reset();
    }
    EXPECT_EQ(driver.MessageBoxes().size(), 0u) << "no \"Fail to register WindowClass\"";
}

// A highlighted menu item's help turns the status bar into one pane; when
// the menu closes the panes come back with their texts.
TEST_F(CapDeskViewTest, MenuHelpTakesTheStatusBarAndGivesItBack) {
    ASSERT_TRUE(Start());
    CVCapStatusBar& bar = Frame()->m_wndStatusBar;
    const int layout = bar.Layout();
    ASSERT_EQ(layout, 4) << "the preview's layout";
    bar.SetStatusText("a note");
    HMENU menu = ::GetMenu(Frame()->m_hWnd);
    Frame()->SendMessage(WM_MENUSELECT, MAKEWPARAM(kCmdPreview, MF_HILITE), reinterpret_cast<LPARAM>(menu));
    EXPECT_EQ(bar.Layout(), 3);
    EXPECT_EQ(bar.PaneText(0), "Show the preview of the video source");
    Frame()->SendMessage(WM_MENUSELECT, MAKEWPARAM(kCmdPlayback, MF_HILITE), reinterpret_cast<LPARAM>(menu));
    EXPECT_EQ(bar.Layout(), 3);
    Frame()->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(bar.Layout(), layout);
    EXPECT_EQ(bar.PaneText(kPaneMode), "Preview");
    EXPECT_EQ(bar.PaneText(kPaneText), "a note");
    // A new view's layout replaces the one kept for after the menu.
    Frame()->SendMessage(WM_MENUSELECT, MAKEWPARAM(kCmdPreview, MF_HILITE), reinterpret_cast<LPARAM>(menu));
    bar.SetStatusMode(kCmdCaptureVideo);
    Frame()->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(bar.Layout(), 0);
}

namespace {

// The colours of a window's client area, as a set.
std::set<COLORREF> ColoursOf(kn::TestDriver& driver, HWND window) {
    const kn::Surface shot = driver.Snapshot(window);
    RECT frame{}, client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::set<COLORREF> colours;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x)
            colours.insert(kn::ColorrefFromPixel(shot.Pixel(origin.x - frame.left + x, origin.y - frame.top + y)));
    return colours;
}

}  // namespace

// The playback window shows the program's picture while no file is open;
// with only the sound of a movie playing it still shows the movie's frame
// when it is painted.
TEST_F(CapDeskViewTest, ThePlaybackWindowAlwaysShowsAPicture) {
    const std::string movie = Movie("both.avi", 10, 0.4);
    if (movie.empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(Start());
    Command(kCmdPlayback);
    ASSERT_NE(Cap().movie, nullptr);
    HWND window = Cap().movie->m_hWnd;
    EXPECT_GT(ColoursOf(driver, window).size(), 2u) << "the picture for no file, not a plain grey";
    Snapshot("playback-without-a-file");

    ASSERT_NE(app->OpenDocumentFile(movie.c_str()), nullptr);
    driver.PumpUntilIdle();
    Command(kCmdAudioOnly);
    ASSERT_EQ(Cap().avChoice, kCmdAudioOnly);
    HDC dc = GetDC(window);
    RECT r{};
    GetClientRect(window, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(window, dc);
    ASSERT_EQ(ColoursOf(driver, window), std::set<COLORREF>{RGB(0, 0, 0)});
    InvalidateRect(window, nullptr, FALSE);
    driver.PumpUntilIdle();
    EXPECT_GT(ColoursOf(driver, window).size(), 2u) << "the frame painted with the sound only";
}

namespace {

// The colour box of Preferences, in the dialog's client pixels.
RECT PreferencesColourBox(HWND dialog) {
    RECT box{88, 130, 128, 144};
    MapDialogRect(dialog, &box);
    return box;
}

COLORREF DialogPixel(kn::TestDriver& driver, HWND dialog, int x, int y) {
    const kn::Surface shot = driver.Snapshot(dialog);
    RECT window{};
    GetWindowRect(dialog, &window);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    return kn::ColorrefFromPixel(shot.Pixel(origin.x - window.left + x, origin.y - window.top + y));
}

}  // namespace

// Preferences sets the workspace background: the picker's colour shows in
// the dialog's box and, after OK, behind the live picture; then a picture
// chosen with Select... is tiled there. A file that is no picture is refused
// and the one chosen before is kept.
TEST_F(CapDeskViewTest, PreferencesChooseTheColourOrThePictureBehindTheLivePicture) {
    const std::string picture = out + "/Tile.bmp";
    WriteTwoByTwo(picture);
    const std::string notPicture = out + "/notes.bmp";
    std::ofstream(notPicture) << "not a picture";
    ASSERT_TRUE(Start());
    ASSERT_NE(View(), nullptr);
    const COLORREF chosen = RGB(10, 120, 30);
    COLORREF inBox = 0;
    bool selectEnabled = true;
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        selectEnabled = IsWindowEnabled(GetDlgItem(loop.window, 613)) != FALSE;
        const RECT box = PreferencesColourBox(loop.window);
        driver.OnModal([&](kn::ModalLoop& colour) {
            SetDlgItemInt(colour.window, COLOR_RED, 10, FALSE);
            SetDlgItemInt(colour.window, COLOR_GREEN, 120, FALSE);
            SetDlgItemInt(colour.window, COLOR_BLUE, 30, FALSE);
            driver.Click(GetDlgItem(colour.window, IDOK));
        });
        driver.Click(loop.window, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
        driver.PumpUntilIdle();
        inBox = DialogPixel(driver, loop.window, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
        Snapshot("preferences", loop.window);
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    Command(kCmdPreferences);
    EXPECT_FALSE(selectEnabled) << "Select... only for a picture";
    EXPECT_EQ(inBox, chosen);
    EXPECT_EQ(Cap().program.prefs.customColor, chosen);
    driver.PumpUntilIdle();
    EXPECT_EQ(At(0, 0), chosen);
    EXPECT_EQ(AfxGetApp()->GetProfileInt(kSecPref, "CustomColor", 0), static_cast<UINT>(chosen));

    // The picture, and then a file that is none.
    for (const std::string& file : {picture, notPicture}) {
        SCOPED_TRACE(file);
        COLORREF boxAfterBitmap = 0;
        driver.OnModal([&](kn::ModalLoop& loop) {
            driver.PumpUntilIdle();
            driver.Click(GetDlgItem(loop.window, 609));
            selectEnabled = IsWindowEnabled(GetDlgItem(loop.window, 613)) != FALSE;
            // The box no longer opens the picker: no dialog is expected.
            const RECT box = PreferencesColourBox(loop.window);
            driver.Click(loop.window, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
            boxAfterBitmap = DialogPixel(driver, loop.window, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
            driver.OnModal([&](kn::ModalLoop& open) {
                SetDlgItemTextA(open.window, edt1, file.c_str());
                driver.Click(GetDlgItem(open.window, IDOK));
            });
            driver.Click(GetDlgItem(loop.window, 613));
            driver.Click(GetDlgItem(loop.window, IDOK));
        });
        Command(kCmdPreferences);
        EXPECT_TRUE(selectEnabled);
        EXPECT_EQ(boxAfterBitmap, chosen);
        EXPECT_EQ(driver.UnhandledDialogs(), 0) << "no picker over an inactive box";
        driver.PumpUntilIdle();
        EXPECT_EQ(Cap().program.prefs.bmpFile, picture);
        EXPECT_EQ(Cap().program.prefs.backgroundColor, kBackBitmap);
        EXPECT_EQ(At(0, 0), RGB(255, 0, 0));
        EXPECT_EQ(At(1, 1), RGB(255, 255, 255));
        EXPECT_EQ(std::string(AfxGetApp()->GetProfileString(kSecPref, "BmpFile", "").GetString()), picture);
    }
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Background file does not exist or cannot be opened.");
}

// The rest of Preferences: the shuttle speeds, the recent-file count checked
// at OK (the dialog stays on a wrong one) and given to the File menu's list,
// the check boxes, Bitmap without a picture falling back to the colour, and
// Cancel keeping everything.
TEST_F(CapDeskViewTest, PreferencesCheckTheRecentFileCountAndCancelKeepsTheBlock) {
    ASSERT_TRUE(Start());
    std::vector<std::string> speeds;
    int speed = -1, focus = 0;
    bool framesEnabled = false, stayed = false;
    std::string refused;
    int focusAfter = 0;
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        HWND combo = GetDlgItem(loop.window, 603);
        for (int i = 0; i < static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0)); ++i) {
            char text[16] = {0};
            SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            speeds.push_back(text);
        }
        speed = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
        focus = GetDlgCtrlID(GetFocus());
        framesEnabled = IsWindowEnabled(GetDlgItem(loop.window, 601)) != FALSE;
        SetDlgItemTextA(loop.window, 607, "12");
        driver.OnModal([&](kn::ModalLoop& box) {
            refused = box.text;
            driver.Click(GetDlgItem(box.window, IDOK));
        });
        driver.Click(GetDlgItem(loop.window, IDOK));
        stayed = IsWindowVisible(loop.window) != FALSE;
        focusAfter = GetDlgCtrlID(GetFocus());
        SetDlgItemTextA(loop.window, 607, "7");
        for (int id : {600, 604, 605})
            driver.Click(GetDlgItem(loop.window, id));
        SendMessageA(combo, CB_SETCURSEL, 3, 0);
        driver.Click(GetDlgItem(loop.window, 609));
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    Command(kCmdPreferences);
    EXPECT_EQ(speeds, (std::vector<std::string>{"1x", "2x", "5x", "10x"}));
    EXPECT_EQ(speed, 2);
    EXPECT_EQ(focus, 600);
    EXPECT_TRUE(framesEnabled) << "the status bar shows";
    EXPECT_EQ(refused, "Invalid number or outside the value range. (1..9)");
    EXPECT_TRUE(stayed);
    EXPECT_EQ(focusAfter, 607);
    const Preferences& f = Cap().program.prefs;
    EXPECT_EQ(f.autoPlay, 1);
    EXPECT_EQ(f.back, 1);
    EXPECT_EQ(f.setting, 0);
    EXPECT_EQ(f.fileNames, 7);
    EXPECT_EQ(f.jogControlSpeed, 3);
    EXPECT_EQ(f.backgroundColor, kBackCustomColour) << "Bitmap without a picture";
    ASSERT_NE(app->m_pRecentFileList, nullptr);
    EXPECT_EQ(app->m_pRecentFileList->GetSize(), 7);
    CWinApp* a = AfxGetApp();
    EXPECT_EQ(a->GetProfileInt(kSecPref, "AutoPlay", 0), 1u);
    EXPECT_EQ(a->GetProfileInt(kSecPref, "Setting", 1), 0u);
    EXPECT_EQ(a->GetProfileInt(kSecPref, "FileNames", 0), 7u);
    EXPECT_EQ(a->GetProfileInt(kSecPref, "BackgroundColor", 0), static_cast<UINT>(kBackCustomColour));

    // Cancel: nothing changes; without the status bar there are no frame
    // numbers to show.
    Frame()->ShowControlBar(&Frame()->m_wndStatusBar, FALSE, FALSE);
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        framesEnabled = IsWindowEnabled(GetDlgItem(loop.window, 601)) != FALSE;
        driver.Click(GetDlgItem(loop.window, 600));
        SetDlgItemTextA(loop.window, 607, "3");
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    Command(kCmdPreferences);
    EXPECT_FALSE(framesEnabled);
    EXPECT_EQ(Cap().program.prefs.autoPlay, 1);
    EXPECT_EQ(Cap().program.prefs.fileNames, 7);
    EXPECT_EQ(app->m_pRecentFileList->GetSize(), 7);
}
