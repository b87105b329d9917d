// capdesk's control bar as the user sees it: every button draws the row of
// its bitmap strip that its state asks for, in the look Toolbars & Panels
// chooses (the bar's picture is compared with the golden one of each look);
// a push button sends its command only when let go over it; the bars' menu
// opens on a right click on a button.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "capture/app/capdeskres/CapDeskRes.h"
#include "capture/app/tests/CapDeskFixture.h"
#include "platform/display/Display.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Surface.h"
#include "platform/user/Resources.h"

using namespace capdesk;
using namespace capdesktest;

namespace {

namespace fs = std::filesystem;

// Bitmaps of a button by look: small grey, small colour, large grey, large colour.
struct ButtonBitmaps {
    int id;
    int bitmaps[4];
};
constexpr ButtonBitmaps kStop{kCmdStop, {287, 286, 358, 357}};
constexpr ButtonBitmaps kPlay{kCmdPlay, {273, 265, 283, 276}};
constexpr ButtonBitmaps kEnd{kCmdEnd, {295, 296, 328, 327}};
constexpr ButtonBitmaps kRepeat{kCmdRepeat, {319, 318, 352, 351}};

int Look(bool large, bool colour) { return (large ? 2 : 0) + (colour ? 1 : 0); }

// Row `row` (of `rows`) of a bitmap of the resource library, as COLORREFs.
std::vector<COLORREF> BitmapRow(int id, int rows, int row, SIZE* size) {
    HBITMAP bitmap = LoadBitmapA(CapDeskResModule(), MAKEINTRESOURCEA(id));
    BITMAP info{};
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) {
        ADD_FAILURE() << "no bitmap " << id;
        return {};
    }
    BITMAPINFO want{};
    want.bmiHeader.biSize = sizeof want.bmiHeader;
    want.bmiHeader.biWidth = info.bmWidth;
    want.bmiHeader.biHeight = -info.bmHeight;
    want.bmiHeader.biPlanes = 1;
    want.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> bits(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), bits.data(), &want, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(bitmap);
    const int h = info.bmHeight / rows;
    *size = SIZE{info.bmWidth, h};
    std::vector<COLORREF> out;
    for (int y = row * h; y < (row + 1) * h; ++y)
        for (int x = 0; x < info.bmWidth; ++x) {
            const uint32_t p = bits[static_cast<size_t>(y) * info.bmWidth + x];
            out.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        }
    return out;
}

class CapDeskBarsTest : public CapDeskTest {
public:
    HWND Button(int id) const { return GetDlgItem(Frame()->m_wndControlBar.m_hWnd, id); }
    // The button shows exactly row `row` of its bitmap.
    void ExpectRow(int id, int bitmap, int rows, int row, const char* what) {
        SCOPED_TRACE(what);
        HWND button = Button(id);
        ASSERT_NE(button, nullptr);
        SIZE size{};
        const std::vector<COLORREF> want = BitmapRow(bitmap, rows, row, &size);
        RECT r{};
        GetWindowRect(button, &r);
        ASSERT_EQ(r.right - r.left, size.cx) << "sized to its bitmap";
        ASSERT_EQ(r.bottom - r.top, size.cy);
        const kn::Surface shot = driver.Snapshot(button);
        int wrong = 0;
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                if (kn::ColorrefFromPixel(shot.Pixel(x, y)) != want[static_cast<size_t>(y) * size.cx + x])
                    ++wrong;
        EXPECT_EQ(wrong, 0) << "pixels that differ from row " << row << " of bitmap " << bitmap;
    }
    // The bar's buttons, from the first one's left edge to the last one's right.
    kn::Surface ButtonStrip() {
        CVCapControlBar& bar = Frame()->m_wndControlBar;
        RECT first{}, last{}, window{};
        GetWindowRect(Button(kCmdStop), &first);
        GetWindowRect(Button(kCmdMarkOut), &last);
        GetWindowRect(bar.m_hWnd, &window);
        const kn::Surface shot = driver.Snapshot(bar.m_hWnd);
        kn::Surface strip(last.right - first.left, first.bottom - first.top);
        for (int y = 0; y < strip.Height(); ++y)
            for (int x = 0; x < strip.Width(); ++x)
                strip.SetPixel(x, y, shot.Pixel(first.left - window.left + x, first.top - window.top + y));
        return strip;
    }
    // The strip equals testdata/<name>.png (KINOVIA_WRITE_GOLDEN=1 writes it
    // anew from what is shown; the test then fails so that it is looked at).
    void ExpectGolden(const std::string& name) {
        const kn::Surface strip = ButtonStrip();
        const std::string golden = std::string(KN_CAPDESK_TESTDATA) + "/" + name + ".png";
        const std::string shown = kntest::ScratchFolder("shots") + "/" + name + ".png";
        ASSERT_TRUE(kn::SavePng(strip, shown));
        if (std::getenv("KINOVIA_WRITE_GOLDEN")) {
            ASSERT_TRUE(kn::SavePng(strip, golden));
            ADD_FAILURE() << "wrote " << golden << ": look at it";
            return;
        }
        kn::Surface want;
        ASSERT_TRUE(kn::LoadPng(golden, want)) << golden;
        ASSERT_EQ(want.Width(), strip.Width()) << name << " (shown: " << shown << ")";
        ASSERT_EQ(want.Height(), strip.Height()) << name;
        int wrong = 0;
        for (int y = 0; y < want.Height(); ++y)
            for (int x = 0; x < want.Width(); ++x)
                if ((want.Pixel(x, y) & 0xFFFFFF) != (strip.Pixel(x, y) & 0xFFFFFF))
                    ++wrong;
        EXPECT_EQ(wrong, 0) << name << " differs from its golden picture (shown: " << shown << ")";
    }
};

}  // namespace

// Large and Color buttons of Toolbars & Panels change every button's
// picture at once, and the bar takes the buttons' height; each look is the
// golden one. Over the live picture without a deck the transport is
// disabled (its grey row) and the play button offers Freeze.
TEST_F(CapDeskBarsTest, LargeAndColorButtonsChangeWhatTheControlBarShows) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Cap().modeFlags & kModePreview);
    CVCapControlBar& bar = Frame()->m_wndControlBar;
    struct Step {
        int click;  // the Toolbars & Panels box clicked before (0 none)
        bool large, colour;
        const char* golden;
    } steps[] = {
        {0, true, true, "controlbar-large-colour"},
        {1011, false, true, "controlbar-small-colour"},
        {1012, false, false, "controlbar-small-grey"},
        {1011, true, false, "controlbar-large-grey"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.golden);
        if (s.click) {
            driver.OnModal([&](kn::ModalLoop& loop) {
                driver.Click(GetDlgItem(loop.window, s.click));
                driver.Click(GetDlgItem(loop.window, IDOK));
            });
            Command(kCmdToolbars);
        }
        driver.PumpUntilIdle();
        const int look = Look(s.large, s.colour);
        ExpectRow(kStop.id, kStop.bitmaps[look], 3, 2, "Stop disabled");
        ExpectRow(kCmdFreeze, kPlay.bitmaps[look], 12, 6, "Freeze: group 2, normal");
        ExpectRow(kRepeat.id, kRepeat.bitmaps[look], 5, 4, "Repeat disabled");
        RECT button{}, window{};
        GetWindowRect(Button(kCmdStop), &button);
        bar.GetWindowRect(&window);
        EXPECT_GE(window.bottom - window.top, button.bottom - button.top) << "the bar holds its buttons";
        EXPECT_LE(window.bottom - window.top, button.bottom - button.top + 3 * GetSystemMetrics(SM_CYFRAME) + 4);
        ExpectGolden(s.golden);
        Snapshot(std::string("main-") + s.golden);
    }
}

// Over a file: a push button draws its pressed row while held with the
// cursor on it and its normal row off it; let go off it, it sends nothing;
// let go on it, its command. The play button shows Play and Pause from
// their groups; Repeat shows its down row while the file repeats. A right
// click on a button opens the bars' menu with the shown bars checked.
TEST_F(CapDeskBarsTest, ButtonsDrawTheirStateAndSendOnlyWhenLetGoOverThem) {
    const std::string movie = Movie("bars.avi", 20, 0, "16x16");
    if (movie.empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(Start());
    ASSERT_NE(app->OpenDocumentFile(movie.c_str()), nullptr);
    driver.PumpUntilIdle();
    const int look = Look(true, true);
    const long& current = Cap().marks.current;
    ASSERT_EQ(current, 0);
    HWND end = Button(kCmdEnd);
    RECT r{};
    GetClientRect(end, &r);
    const int x = r.right / 2, y = r.bottom / 2;
    ExpectRow(kEnd.id, kEnd.bitmaps[look], 3, 0, "End, enabled");
    driver.MouseDown(end, x, y);
    ExpectRow(kEnd.id, kEnd.bitmaps[look], 3, 1, "End held");
    driver.MouseMove(end, x, y - 80);
    ExpectRow(kEnd.id, kEnd.bitmaps[look], 3, 0, "End held, the cursor off it");
    driver.MouseUp(end, x, y - 80);
    driver.PumpUntilIdle();
    EXPECT_EQ(current, 0) << "let go off the button: nothing sent";
    driver.Click(end, x, y);
    driver.PumpUntilIdle();
    EXPECT_EQ(current, 19) << "let go on it: End";
    ExpectRow(kEnd.id, kEnd.bitmaps[look], 3, 0, "End after the click");

    ExpectRow(kCmdPlay, kPlay.bitmaps[look], 12, 0, "Play: group 0");
    Command(kCmdBegin);
    Command(kCmdPlay);
    ASSERT_EQ(Cap().transportState, kCmdPlay);
    ExpectRow(kCmdPause, kPlay.bitmaps[look], 12, 3, "Pause: group 1");
    Command(kCmdPause);

    ExpectRow(kRepeat.id, kRepeat.bitmaps[look], 5, 0, "Repeat up");
    driver.Click(Button(kCmdRepeat));
    driver.PumpUntilIdle();
    EXPECT_TRUE(Cap().repeat);
    ExpectRow(kRepeat.id, kRepeat.bitmaps[look], 5, 2, "Repeat down");

    // The bars' menu: the shown bars checked; its Shuttle Bar hides the bar.
    CMainFrame* f = Frame();
    ASSERT_TRUE(f->m_wndShuttleBar.IsVisible());
    UINT shuttleState = 0;
    const long before = current;
    driver.OnModal([&](kn::ModalLoop& loop) {
        ASSERT_EQ(loop.kind, kn::ModalKind::PopupMenu);
        shuttleState = GetMenuState(loop.menu, kCmdBarShuttle, MF_BYCOMMAND);
        EXPECT_TRUE(driver.ChooseMenuItem(kCmdBarShuttle));
    });
    driver.Click(end, x, y, kn::TestDriver::RightButton);
    driver.PumpUntilIdle();
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
    EXPECT_TRUE(shuttleState & MF_CHECKED);
    EXPECT_FALSE(shuttleState & MF_GRAYED);
    EXPECT_FALSE(f->m_wndShuttleBar.IsVisible());
    EXPECT_EQ(current, before) << "the right click sent no End";
}
