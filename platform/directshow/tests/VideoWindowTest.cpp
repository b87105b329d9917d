// The video renderer's window: as a child of a program's window, its
// message drain, full screen and AutoShow.

#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/directshow/tests/DShowTestSupport.h"
#include "platform/directshow/tests/Media.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

using namespace dstest;

namespace {

// Tests the video renderer through IVideoWindow on a real filter graph, with small popup windows
// as owner and message drain. Each test builds a graph with PausedWindow(), sets owner, style,
// position or drain while it has not yet been paused, then calls Pause() to bring up the first
// frame before looking at the result. DrainProc and the test bodies share this list of input
// messages, so it must be emptied before a test sends its own input.
std::vector<UINT> g_drained;

// Keeps only the two "down" messages, so the matching button-up and key-up never reach the list.
// Every message still goes on to default handling.
LRESULT CALLBACK DrainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN || message == WM_KEYDOWN)
        g_drained.push_back(message);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The members are destroyed in reverse order, so com outlives the graph pointer.
class VideoWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from here, so a skipped test has no class registered and no windows;
        // TearDown() then finds an empty graph and list.
        if (!HaveFfmpeg())
            GTEST_SKIP() << "ffmpeg is not installed";
        WNDCLASSA wc{};
        wc.lpfnWndProc = &DrainProc;
        wc.lpszClassName = "VideoOwner";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        // Runs again for each test. The result is not checked, so a class still registered from an
        // earlier test does not stop this one.
        RegisterClassA(&wc);
        g_drained.clear();
    }
    HWND MakeWindow(int w, int h) {
        // A bare popup has no border or caption, so its client area is the full w by h.
        HWND hwnd = CreateWindowExA(0, "VideoOwner", "owner", WS_POPUP | WS_VISIBLE, 10, 10, w, h, nullptr, nullptr,
                                    nullptr, nullptr);
        windows.push_back(hwnd);
        return hwnd;
    }
    void TearDown() override {
        // The graph goes first: the renderer's window may be a child of one of these windows, and
        // destroying the parent would destroy it while the renderer still exists.
        graph.Reset();
        for (HWND w : windows)
            DestroyWindow(w);
    }
    // The file rendered with the system's video renderer, paused on its first frame.
    ComPtr<IVideoWindow> PausedWindow() {
        // Replaces any earlier graph, so a second call in one test starts with fresh window
        // settings. No state change is requested here; that is left to Pause().
        graph = NewGraph();
        EXPECT_EQ(graph->RenderFile(W(SmallVideo()).c_str(), nullptr), S_OK);
        EXPECT_TRUE(HasFilter(graph.Get(), CLSID_VideoRenderer));
        return graph.As<IVideoWindow>(IID_IVideoWindow);
    }
    void Pause() {
        auto control = graph.As<IMediaControl>(IID_IMediaControl);
        // Pause() may return S_FALSE while the change is still under way, hence SUCCEEDED here and
        // the wait of up to 5000 ms for S_OK below. Pumping afterwards lets the window handle its
        // pending messages before a test inspects it.
        ASSERT_TRUE(SUCCEEDED(control->Pause()));
        OAFilterState state;
        ASSERT_EQ(control->GetState(5000, &state), S_OK);
        driver.PumpUntilIdle();
    }

    ComScope com;
    kn::TestDriver driver;
    ComPtr<IGraphBuilder> graph;
    std::vector<HWND> windows;
};

TEST_F(VideoWindowTest, AnOwnedChildShowsTheFrameScaledToItsPlace) {
    const int W = 160, H = 120;
    HWND owner = MakeWindow(W, H);
    ComPtr<IVideoWindow> window = PausedWindow();
    ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(owner)), S_OK);
    ASSERT_EQ(window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS), S_OK);
    RECT client;
    GetClientRect(owner, &client);
    ASSERT_EQ(window->SetWindowPosition(0, 0, client.right, client.bottom), S_OK);
    Pause();
    HWND child = GetWindow(owner, GW_CHILD);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(IsWindowVisible(child)) << "AutoShow shows it on Pause";
    LONG left, top, width, height;
    ASSERT_EQ(window->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(width, W);
    EXPECT_EQ(height, H);

    // The first frame through the same scaling the renderer names.
    std::vector<BYTE> frames = FfmpegDecode(SmallVideo(), {"-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt",
                                                           "yuv420p"});
    // One 64x48 yuv420p frame takes 3072 bytes of Y and 768 each of U and V, 4608 in all. More
    // frames may follow; only the first is used.
    ASSERT_GE(frames.size(), size_t(64 * 48 * 3 / 2));
    SwsContext* scale = sws_getContext(64, 48, AV_PIX_FMT_YUV420P, W, H, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                       nullptr, nullptr);
    std::vector<uint32_t> expected(static_cast<size_t>(W) * H);
    // Y starts at 0, U at 3072 and V at 3840. The chroma planes are 32 bytes a row, half the luma
    // width.
    const uint8_t* planes[3] = {frames.data(), frames.data() + 64 * 48, frames.data() + 64 * 48 + 32 * 24};
    int strides[3] = {64, 32, 32};
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(expected.data())};
    int outStrides[1] = {W * 4};
    sws_scale(scale, planes, strides, 0, 48, out, outStrides);
    sws_freeContext(scale);

    kn::Surface shot = driver.Snapshot(owner);
    driver.SaveSnapshot(owner, kntest::ScratchFolder("shots") + "/video-child.png");
    ASSERT_EQ(shot.Width(), W);
    ASSERT_EQ(shot.Height(), H);
    int differ = 0;
    // Counts differing pixels instead of stopping at the first, so a failure shows how far off the
    // picture is. The mask drops the top byte, leaving only colour to compare, and the match must
    // be exact.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            differ += (shot.Pixel(x, y) & 0xFFFFFF) != (expected[static_cast<size_t>(y) * W + x] & 0xFFFFFF);
    EXPECT_EQ(differ, 0);
    graph.As<IMediaControl>(IID_IMediaControl)->Stop();
}

TEST_F(VideoWindowTest, MouseAndKeysGoToTheMessageDrain) {
    HWND owner = MakeWindow(120, 90);
    HWND drain = MakeWindow(20, 20);
    ComPtr<IVideoWindow> window = PausedWindow();
    window->put_Owner(reinterpret_cast<OAHWND>(owner));
    window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
    window->SetWindowPosition(0, 0, 120, 90);
    ASSERT_EQ(window->put_MessageDrain(reinterpret_cast<OAHWND>(drain)), S_OK);
    Pause();
    HWND child = GetWindow(owner, GW_CHILD);
    // Drops anything recorded during setup, so the list holds only the input sent below.
    g_drained.clear();
    driver.Click(child, 30, 30);
    // Keyboard input goes to the focused window, so the child needs focus before the key press.
    SetFocus(child);
    driver.KeyDown(VK_SPACE);
    driver.KeyUp(VK_SPACE);
    driver.PumpUntilIdle();
    std::vector<UINT> both{WM_LBUTTONDOWN, WM_KEYDOWN};
    // Compares the whole list: the click must come before the key, and neither may arrive twice.
    EXPECT_EQ(g_drained, both);
    graph.As<IMediaControl>(IID_IMediaControl)->Stop();
}

TEST_F(VideoWindowTest, FullScreenCoversTheScreenAndComesBack) {
    HWND owner = MakeWindow(120, 90);
    ComPtr<IVideoWindow> window = PausedWindow();
    window->put_Owner(reinterpret_cast<OAHWND>(owner));
    window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
    window->SetWindowPosition(5, 6, 100, 80);
    Pause();
    // Fetched before going full screen, because the window then has no parent and could not be
    // found through the owner.
    HWND child = GetWindow(owner, GW_CHILD);
    ASSERT_EQ(window->put_FullScreenMode(OATRUE), S_OK);
    LONG mode = 0;
    window->get_FullScreenMode(&mode);
    EXPECT_EQ(mode, OATRUE);
    RECT r;
    GetWindowRect(child, &r);
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(GetParent(child), nullptr);
    EXPECT_TRUE(IsWindowVisible(child));
    ASSERT_EQ(window->put_FullScreenMode(OAFALSE), S_OK);
    EXPECT_EQ(GetParent(child), owner);
    // Four different values, so a swapped or lost coordinate shows up once the old placement is
    // restored.
    LONG left, top, width, height;
    window->GetWindowPosition(&left, &top, &width, &height);
    EXPECT_EQ(left, 5);
    EXPECT_EQ(top, 6);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 80);
    graph.As<IMediaControl>(IID_IMediaControl)->Stop();
}

TEST_F(VideoWindowTest, WithoutAutoShowTheWindowStaysHidden) {
    ComPtr<IVideoWindow> window = PausedWindow();
    ASSERT_EQ(window->put_AutoShow(OAFALSE), S_OK);
    Pause();
    // Starts as the opposite of the expected answer, so a call that leaves it untouched fails the
    // test.
    LONG visible = OATRUE;
    window->get_Visible(&visible);
    EXPECT_EQ(visible, OAFALSE);
    graph.As<IMediaControl>(IID_IMediaControl)->Stop();

    // The same steps with AutoShow left at its default and no owner set, to show that the hidden
    // window above came from the setting.
    window = PausedWindow();
    Pause();
    window->get_Visible(&visible);
    EXPECT_EQ(visible, OATRUE) << "the popup shows itself with AutoShow";
    graph.As<IMediaControl>(IID_IMediaControl)->Stop();
}

} // namespace
