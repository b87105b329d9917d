// The clipboard viewer chain: viewers hear of changes along the chain, and
// the chain mends itself when a viewer leaves.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/kernel/Memory.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"

namespace {

std::map<HWND, HWND> g_next;                // each viewer's next window
std::vector<std::pair<HWND, UINT>> g_heard; // WM_DRAWCLIPBOARD and WM_CHANGECBCHAIN, in order

LRESULT CALLBACK ViewerProc(HWND hwnd, UINT m, WPARAM wParam, LPARAM lParam) {
    switch (m) {
    case WM_DRAWCLIPBOARD:
        g_heard.push_back({hwnd, m});
        if (g_next[hwnd])
            SendMessageA(g_next[hwnd], m, wParam, lParam);
        return 0;
    case WM_CHANGECBCHAIN:
        g_heard.push_back({hwnd, m});
        if (reinterpret_cast<HWND>(wParam) == g_next[hwnd])
            g_next[hwnd] = reinterpret_cast<HWND>(lParam);
        else if (g_next[hwnd])
            SendMessageA(g_next[hwnd], m, wParam, lParam);
        return 0;
    default:
        return DefWindowProcA(hwnd, m, wParam, lParam);
    }
}

HWND Viewer(const char* name) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ViewerProc;
        wc.lpszClassName = "KnClipboardViewer";
        RegisterClassA(&wc);
        registered = true;
    }
    HWND w = CreateWindowExA(0, "KnClipboardViewer", name, WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                             nullptr, nullptr);
    g_next[w] = SetClipboardViewer(w);
    return w;
}

void CopyText(HWND owner, const char* text) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    size_t n = std::strlen(text) + 1;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(mem), text, n);
    GlobalUnlock(mem);
    SetClipboardData(CF_TEXT, mem);
    CloseClipboard();
}

TEST(ClipboardViewer, ChainMendsWhenAMiddleViewerLeaves) {
    kn::TestDriver driver;
    g_next.clear();
    g_heard.clear();
    // Joined A, then B, then C: C is first, then B, then A.
    HWND a = Viewer("a");
    HWND b = Viewer("b");
    HWND c = Viewer("c");
    EXPECT_EQ(GetClipboardViewer(), c);
    // Each new viewer draws at once (before it knows its next, so it alone).
    EXPECT_EQ(g_heard, (std::vector<std::pair<HWND, UINT>>{
                           {a, WM_DRAWCLIPBOARD}, {b, WM_DRAWCLIPBOARD}, {c, WM_DRAWCLIPBOARD}}));
    g_heard.clear();
    CopyText(a, "one");
    EXPECT_EQ(g_heard, (std::vector<std::pair<HWND, UINT>>{
                           {c, WM_DRAWCLIPBOARD}, {b, WM_DRAWCLIPBOARD}, {a, WM_DRAWCLIPBOARD}}));

    // B leaves: the news goes down the chain until the viewer before it.
    g_heard.clear();
    ChangeClipboardChain(b, g_next[b]);
    EXPECT_EQ(g_heard, (std::vector<std::pair<HWND, UINT>>{{c, WM_CHANGECBCHAIN}}));
    EXPECT_EQ(g_next[c], a);
    g_heard.clear();
    CopyText(a, "two");
    EXPECT_EQ(g_heard, (std::vector<std::pair<HWND, UINT>>{{c, WM_DRAWCLIPBOARD}, {a, WM_DRAWCLIPBOARD}}));

    // The first viewer leaves: the chain starts at its next.
    ChangeClipboardChain(c, g_next[c]);
    EXPECT_EQ(GetClipboardViewer(), a);
    g_heard.clear();
    CopyText(a, "three");
    EXPECT_EQ(g_heard, (std::vector<std::pair<HWND, UINT>>{{a, WM_DRAWCLIPBOARD}}));
    // Opening and closing without a change tells no one.
    g_heard.clear();
    ASSERT_TRUE(OpenClipboard(a));
    CloseClipboard();
    EXPECT_TRUE(g_heard.empty());
    ChangeClipboardChain(a, nullptr);
    EXPECT_EQ(GetClipboardViewer(), nullptr);
    for (HWND w : {a, b, c})
        DestroyWindow(w);
}

} // namespace
