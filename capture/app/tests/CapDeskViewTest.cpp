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
