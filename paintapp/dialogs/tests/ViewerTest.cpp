// The frame viewers: the DIBs they copy from the video library, the range
// bar, and a viewer over a clip whose pixels tell the frame shown.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/viewers/FrameViewers.h"
#include "platform/gdi/SysColors.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zcimg/ZcImg.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

BITMAPINFOHEADER Header(int w, int h, int bits, DWORD used = 0) {
    BITMAPINFOHEADER b{};
    b.biSize = sizeof b;
    b.biWidth = w;
    b.biHeight = h;
    b.biPlanes = 1;
    b.biBitCount = static_cast<WORD>(bits);
    b.biClrUsed = used;
    return b;
}

TEST(FrameViewerDib, LibraryFramesAreSizedByDepthPaletteAndPaddedRows) {
    struct Case {
        BITMAPINFOHEADER header;
        size_t bytes;
    } cases[] = {
        {Header(33, 2, 1), 40 + 2 * 4 + 8 * 2},  // rows of 8 bytes
        {Header(4, 1, 8), 40 + 1024 + 4},        // a colour count of 0 means 256
        {Header(4, 1, 8, 16), 40 + 64 + 4},      // the colours it names
        {Header(4, 1, 8, 5000), 40 + 1024 + 4},  // never more than the depth holds
        {Header(5, 3, 24), 40 + 16 * 3},         // rows of 16 bytes
        {Header(5, 3, 24, 0x12345678), 40 + 48}, // no palette above 8 bits
        {Header(9, 1, 4), 40 + 64 + 8},          // nine nibbles take 5 bytes, padded to 8
        {Header(5, -3, 32), 40 + 60},            // top-down
        {Header(5, 3, 7), 0},
        {Header(0, 3, 24), 0},
        {Header(60000, 60000, 24), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrbLibraryDibSize(&c.header), c.bytes)
            << c.header.biWidth << "x" << c.header.biHeight << "x" << c.header.biBitCount;
}

TEST(FrameViewerDib, ACopyNeverReadsPastTheLibrarysBlock) {
    // A block that holds the header and one row of a frame whose header
    // names three.
    HGLOBAL block = ::GlobalAlloc(GPTR, 40 + 16);
    auto* header = static_cast<BITMAPINFOHEADER*>(::GlobalLock(block));
    *header = Header(5, 3, 24);
    std::memset(reinterpret_cast<BYTE*>(header) + 40, 0xAB, 16);
    HGLOBAL copy = FrbCopyLibraryDib(header);
    ASSERT_TRUE(copy);
    ASSERT_EQ(::GlobalSize(copy), 40u + 48u);
    const auto* bytes = static_cast<const BYTE*>(::GlobalLock(copy));
    EXPECT_EQ(bytes[40], 0xAB);
    EXPECT_EQ(bytes[55], 0xAB);
    EXPECT_EQ(bytes[56], 0) << "what the block lacks stays zero";
    EXPECT_EQ(bytes[87], 0);
    ::GlobalUnlock(copy);
    ::GlobalFree(copy);
    ::GlobalFree(block);
}

TEST(FrameViewerDib, TheRangeBarFillsTheColumnsOfItsMarks) {
    struct Case {
        int width, first, count, in, out;
        BOOL filled;
        int left, right;
    } cases[] = {{100, 1, 10, 3, 5, TRUE, 20, 50}, {100, 1, 10, 1, 10, TRUE, 0, 100},
                 {100, 5, 4, 6, 6, TRUE, 25, 50},  {100, 1, 10, 5, 3, FALSE, 0, 0},
                 {100, 1, 10, 0, 5, FALSE, 0, 0},  {100, 0, 10, 2, 5, FALSE, 0, 0},
                 {7, 1, 3, 2, 2, TRUE, 2, 4}};
    for (const Case& c : cases) {
        int left = 0, right = 0;
        EXPECT_EQ(CRangeBar::fnMarkedColumns(c.width, c.first, c.count, c.in, c.out, &left, &right), c.filled)
            << c.in << ".." << c.out;
        if (c.filled) {
            EXPECT_EQ(left, c.left) << c.in << ".." << c.out;
            EXPECT_EQ(right, c.right) << c.in << ".." << c.out;
        }
    }
}

// A parent that keeps what its viewer tells it.
class CNoticeHost : public CWnd {
public:
    std::vector<std::pair<UINT, int>> notices;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NOTIFY && wParam == 1901) {
            const auto* n = reinterpret_cast<const FRBVIEWNOTIFY*>(lParam);
            notices.push_back({n->hdr.code, n->nFrame});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class ViewerTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        zVideoInit();
        host.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 400, 400}, &main, 100);
    }
    void TearDown() override {
        host.DestroyWindow();
        zVideoExit();
        DialogTest::TearDown();
    }
    // The red of the frame the display holds (the clip's frame index).
    int Shown(CViewerPF& viewer) {
        ::UpdateWindow(viewer.m_display.m_hWnd);
        HGLOBAL dib = viewer.m_display.fnGetDIB();
        if (!dib)
            return -1;
        const auto* h = static_cast<const BITMAPINFOHEADER*>(::GlobalLock(dib));
        std::vector<BYTE> rgb(size_t(h->biWidth) * size_t(std::abs(h->biHeight)) * 3);
        imgCvtDIBToMem(h, rgb.data(), h->biWidth, std::abs(h->biHeight));
        ::GlobalUnlock(dib);
        return rgb[0];
    }
    CNoticeHost host;
};

TEST_F(ViewerTest, AFileRangeViewerStepsMarksAndTellsItsParent) {
    const std::string clip = fbtest::MakeFfv1Clip("steps.avi", 32, 24, 30);
    ASSERT_FALSE(clip.empty());
    CFileRangeViewer viewer;
    ASSERT_TRUE(viewer.fnCreate(&host, 1901, RECT{10, 10, 250, 240}, 1, 30, clip));
    EXPECT_EQ(Shown(viewer), 0) << "frame 1 first";
    ::SendMessageA(viewer.m_hWnd, FRB_VM_SETFRAME, 12, 0);
    EXPECT_EQ(Shown(viewer), 11);
    Press(viewer.m_hWnd, 1678); // mark in at 12
    ::SendMessageA(viewer.m_hWnd, FRB_VM_SETFRAME, 20, 0);
    Press(viewer.m_hWnd, 1679); // mark out at 20
    EXPECT_EQ(viewer.m_rangeBar.m_nIn, 12);
    EXPECT_EQ(viewer.m_rangeBar.m_nOut, 20);
    // The end and start buttons stop at the marks first, then at the ends;
    // the frame buttons stop at the ends.
    struct Step {
        int button, frame;
    } steps[] = {{1674, 12}, {1674, 1}, {1675, 1}, {1677, 20}, {1677, 30}, {1676, 30}, {1675, 29}};
    host.notices.clear();
    for (const Step& s : steps) {
        Press(viewer.m_hWnd, s.button);
        EXPECT_EQ(viewer.fnGetPos(), s.frame) << s.button;
    }
    EXPECT_EQ(Shown(viewer), 28);
    const std::vector<std::pair<UINT, int>> expected = {{3, 12}, {3, 1},  {3, 1}, {3, 20},
                                                        {3, 30}, {3, 30}, {3, 29}};
    EXPECT_EQ(host.notices, expected);
    host.notices.clear();
    Press(viewer.m_hWnd, 1678);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0], std::make_pair(1u, 29));

    // The bar's pixels: the marked columns in the shadow colour.
    ::SendMessageA(viewer.m_hWnd, FRB_VM_MARKIN, 11, 0);
    ::SendMessageA(viewer.m_hWnd, FRB_VM_MARKOUT, 20, 0);
    const kn::Surface bar = driver.Snapshot(viewer.m_rangeBar.m_hWnd);
    const int inner = bar.Width() - 4;
    int left = 0, right = 0;
    ASSERT_TRUE(CRangeBar::fnMarkedColumns(inner, 1, 30, 11, 20, &left, &right));
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    for (int x = 2; x < bar.Width() - 2; ++x) {
        const bool marked = x >= 2 + left && x < 2 + right;
        EXPECT_EQ(kn::ColorrefFromPixel(bar.Pixel(x, bar.Height() / 2)) == shadow, marked) << "column " << x;
    }
    driver.SaveSnapshot(host.m_hWnd, kntest::ScratchFolder() + "/range-viewer.png");
}

TEST_F(ViewerTest, AMissingVideoMakesNoViewer) {
    CFileRangeViewer viewer;
    EXPECT_FALSE(
        viewer.fnCreate(&host, 1901, RECT{10, 10, 250, 240}, 1, 30, kntest::RootFolder() + "/none.avi"));
    EXPECT_FALSE(viewer.m_video.fnIsOpen());
}

} // namespace
