// The string queue and the display queue.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32base/Queue.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"

namespace {

// GetFromQueue has three kinds of result: a positive byte count including the terminator when a
// name was taken, zero when the queue is empty, and the negated size needed when the buffer is too
// small.
TEST(StringQueue, KeepsLongNamesWholeInOrderAndRefusesWhenFull) {
    HQUEUE32 q = CreateQueue(77, 3);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(IsQueueEmpty(q));
    const std::string longName = "/tmp/" + std::string(5000, 'n');
    EXPECT_TRUE(AddQueue(q, "/a one.vx"));
    EXPECT_TRUE(AddQueue(q, longName.c_str()));
    // An empty string is a real entry: it takes the third and last place, and reading it back
    // returns 1 for its terminator, which sets it apart from the 0 of an empty queue.
    EXPECT_TRUE(AddQueue(q, ""));
    EXPECT_FALSE(AddQueue(q, "/fourth")); // full
    EXPECT_FALSE(AddQueue(q, nullptr));

    char small[16];
    EXPECT_EQ(GetFromQueue(q, small, sizeof small), 10);
    EXPECT_STREQ(small, "/a one.vx");
    // Too small a buffer leaves the name waiting and says what it needs.
    EXPECT_EQ(GetFromQueue(q, small, sizeof small), -static_cast<int>(longName.size() + 1));
    // No buffer at all is a way to ask for the size. The name is 5005 characters, so the answer is
    // -5006, and the entry stays at the head for the next call.
    EXPECT_EQ(GetFromQueue(q, nullptr, 0), -static_cast<int>(longName.size() + 1));
    std::vector<char> big(longName.size() + 1);
    EXPECT_EQ(GetFromQueue(q, big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
    EXPECT_EQ(std::string(big.data()), longName);
    EXPECT_EQ(GetFromQueue(q, small, sizeof small), 1);
    EXPECT_STREQ(small, "");
    EXPECT_TRUE(IsQueueEmpty(q));
    EXPECT_EQ(GetFromQueue(q, small, sizeof small), 0);

    AddQueue(q, "x");
    ClearQueue(q);
    EXPECT_TRUE(IsQueueEmpty(q));
    DeleteQueue(q);
    // A null queue counts as empty and takes no names.
    EXPECT_TRUE(IsQueueEmpty(nullptr));
    EXPECT_FALSE(AddQueue(nullptr, "x"));
}

// One callback call as it was received. The rectangle is held by value because the callback is
// handed just a pointer to it.
struct Served {
    std::string who;
    RECT rect;
    int code;
};
// The callbacks are plain functions, so they report through this list, in the order they were
// served. The fixture empties it before and after each test.
std::vector<Served> g_served;

// Returning TRUE lets the window's other tiles stay queued; Refuse below shows what FALSE does.
// The user pointer carries the label that Order joins into a string.
BOOL Record(int code, int, RECT* rect, void* user) {
    g_served.push_back({static_cast<const char*>(user), *rect, code});
    return TRUE;
}

// Two windows that are never shown, used as owners of queued requests. The tests serve the queue
// themselves by calling d32DispatchQueue, with no message loop.
class DisplayQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "QueueTestWindow";
        RegisterClassA(&wc);
        a = CreateWindowExA(0, "QueueTestWindow", "a", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
        b = CreateWindowExA(0, "QueueTestWindow", "b", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
        Clear();
    }
    // The queue is emptied while both windows still exist, so no request is left for a later test
    // to find.
    void TearDown() override {
        Clear();
        DestroyWindow(a);
        DestroyWindow(b);
    }
    // The display queue and its first-served window are shared by the whole process, so both must
    // be reset or one test would see what another left behind.
    void Clear() {
        g_served.clear();
        d32SetFirstService(nullptr);
        for (HWND w : {a, b})
            d32DeleteQueue(w);
    }
    // Queues a rectangle in tiles of 128 x 128. The label has to outlive the request because the
    // pointer itself is handed on; the callers pass string literals.
    void Add(HWND w, const char* who, RECT r) {
        D32QUEUEREQ req;
        req.cb = Record;
        req.user = const_cast<char*>(who);
        req.tileW = req.tileH = 128;
        ASSERT_TRUE(d32AddQueue(w, &r, 0, 1, &req));
    }
    // Joins the labels in the order served, so "bac" means b was served first, then a, then c.
    std::string Order() {
        std::string s;
        for (const Served& v : g_served)
            s += v.who;
        return s;
    }
    HWND a = nullptr;
    HWND b = nullptr;
};

TEST_F(DisplayQueueTest, ServesOneRequestPerDispatchFirstServedWindowFirst) {
    Add(a, "a", {0, 0, 10, 10});
    Add(b, "b", {5, 5, 20, 30});
    Add(a, "c", {200, 2, 203, 4}); // a tile of its own
    // The preference is set after queuing and still moves b ahead of the older a. The two requests
    // of window a then follow in the order they were queued.
    d32SetFirstService(b);
    EXPECT_NE(d32DispatchQueue(), 0);
    ASSERT_EQ(g_served.size(), 1u);
    EXPECT_EQ(g_served[0].who, "b");
    EXPECT_EQ(g_served[0].code, D32_CODE_DRAW);
    // A tile's request covers just the part asked for, here 20 x 30 at its far corner, and not the
    // full 128 x 128 square.
    EXPECT_EQ(g_served[0].rect.right, 20);
    EXPECT_EQ(g_served[0].rect.bottom, 30);
    EXPECT_NE(d32DispatchQueue(), 0);
    EXPECT_NE(d32DispatchQueue(), 0);
    EXPECT_EQ(d32DispatchQueue(), 0);
    EXPECT_EQ(Order(), "bac");
}

TEST_F(DisplayQueueTest, IsInQueueAsksOrDrawsOneWindowsRequestsNow) {
    Add(a, "1", {0, 0, 4, 4});
    Add(b, "x", {0, 0, 4, 4});
    // Starting at x = 130 puts this in the second tile column, so it stays a request of its own
    // and does not merge with "1".
    Add(a, "2", {130, 0, 134, 4});
    EXPECT_TRUE(d32IsInQueue(a, FALSE));
    EXPECT_TRUE(g_served.empty());
    // With TRUE, one call serves both requests of the window before it returns, whereas
    // d32DispatchQueue serves one at a time. The result tells whether anything was waiting, so the
    // same question asked again gives FALSE.
    EXPECT_TRUE(d32IsInQueue(a, TRUE));
    EXPECT_EQ(Order(), "12");
    EXPECT_FALSE(d32IsInQueue(a, TRUE));
    EXPECT_EQ(d32QueueLength(), 1);
    d32DeleteQueue(b);
    EXPECT_EQ(d32DispatchQueue(), 0);
    EXPECT_EQ(Order(), "12");
}

TEST_F(DisplayQueueTest, BadRequestsAreRefusedAndEmptyRectanglesQueueNothing) {
    D32QUEUEREQ good;
    good.cb = Record;
    good.user = const_cast<char*>("g");
    // Each variant starts from the good request and spoils one field, so a refusal can be put down
    // to that field.
    D32QUEUEREQ notOne = good;
    notOne.nOne = 0;
    D32QUEUEREQ noCallback = good;
    noCallback.cb = nullptr;
    const RECT r{0, 0, 8, 8};
    struct Case {
        HWND w;
        const RECT* rect;
        int kind;
        const D32QUEUEREQ* req;
    };
    const Case bad[] = {{nullptr, &r, 0, &good}, {a, nullptr, 0, &good}, {a, &r, 3, &good},
                        {a, &r, -1, &good},     {a, &r, 0, &notOne},    {a, &r, 0, &noCallback},
                        {a, &r, 0, nullptr}};
    for (const Case& c : bad) {
        // Clearing the error first makes sure the 3200 read below was set by this call and not by
        // the case before.
        c32ResetDLLErrInfo();
        EXPECT_FALSE(d32AddQueue(c.w, c.rect, c.kind, 1, c.req));
        EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 3200);
    }
    const RECT empty{5, 5, 5, 9};
    // Left equals right, so there is no area to draw. That counts as success, unlike the cases
    // above, but adds nothing to the queue.
    EXPECT_TRUE(d32AddQueue(a, &empty, 2, -2, &good));
    EXPECT_EQ(d32QueueLength(), 0);
}

// A callback that queues again is served on a later dispatch, not in a loop.
HWND g_requeueWindow = nullptr;
// Queues itself again until it has run three times, using the user pointer as its counter. The new
// request goes in while the dispatcher is still serving the current one.
BOOL Requeue(int, int, RECT* rect, void* user) {
    auto* count = static_cast<int*>(user);
    if (++*count < 3) {
        D32QUEUEREQ again;
        again.cb = Requeue;
        again.user = user;
        d32AddQueue(g_requeueWindow, rect, 0, 1, &again);
    }
    return TRUE;
}

TEST_F(DisplayQueueTest, ACallbackMayQueueAgain) {
    int count = 0;
    g_requeueWindow = a;
    D32QUEUEREQ req;
    req.cb = Requeue;
    req.user = &count;
    const RECT r{0, 0, 2, 2};
    ASSERT_TRUE(d32AddQueue(a, &r, 0, 1, &req));
    EXPECT_NE(d32DispatchQueue(), 0);
    EXPECT_EQ(count, 1);
    // The count is still 1 although a new request waits, so the dispatch did not go on to serve
    // what its own callback had queued.
    EXPECT_TRUE(d32IsInQueue(a, FALSE));
    while (d32DispatchQueue()) {
    }
    EXPECT_EQ(count, 3);
}

// Tiles: the grid is anchored at the client origin (also left of and above
// it), every tile is its own request, and a part queued again while it
// waits is drawn once, as the union of what was asked within the tile.
TEST_F(DisplayQueueTest, RectanglesAreCutIntoTilesOnTheClientGrid) {
    // The expected tiles are listed in serving order, row by row from the top and left to right
    // within a row. In the third case x = 0 and y = -128 are grid lines, so -10 and 5 fall in
    // different tiles. Dividing with truncation towards zero would wrongly put them into one.
    struct Case {
        RECT rect;
        std::vector<RECT> tiles;
    };
    const Case cases[] = {
        {{0, 0, 128, 128}, {{0, 0, 128, 128}}},
        {{100, 10, 300, 20}, {{100, 10, 128, 20}, {128, 10, 256, 20}, {256, 10, 300, 20}}},
        {{-10, -130, 5, -120}, {{-10, -130, 0, -128}, {0, -130, 5, -128}, {-10, -128, 0, -120}, {0, -128, 5, -120}}},
        {{127, 127, 129, 129}, {{127, 127, 128, 128}, {128, 127, 129, 128}, {127, 128, 128, 129}, {128, 128, 129, 129}}},
    };
    for (const Case& c : cases) {
        Clear();
        Add(a, "a", c.rect);
        while (d32DispatchQueue()) {
        }
        ASSERT_EQ(g_served.size(), c.tiles.size()) << c.rect.left << "," << c.rect.top;
        for (size_t i = 0; i < c.tiles.size(); ++i) {
            EXPECT_EQ(g_served[i].code, D32_CODE_DRAW);
            EXPECT_TRUE(EqualRect(&g_served[i].rect, &c.tiles[i])) << i << ": " << g_served[i].rect.left << ","
                                                                   << g_served[i].rect.top << ","
                                                                   << g_served[i].rect.right << ","
                                                                   << g_served[i].rect.bottom;
        }
    }
}

TEST_F(DisplayQueueTest, AnAreaQueuedTwiceIsDrawnOnce) {
    Add(a, "1", {0, 0, 200, 50});
    // Within the first tile this asks for (10, 40)-(128, 100), which joins the waiting (0,
    // 0)-(128, 50) to make (0, 0)-(128, 100). In the second, (128, 40)-(150, 100) joins (128,
    // 0)-(200, 50) to make (128, 0)-(200, 100).
    Add(a, "2", {10, 40, 150, 100});
    Add(b, "b", {0, 0, 200, 50}); // another window's tiles stay its own
    EXPECT_EQ(d32QueueLength(), 4);
    while (d32DispatchQueue()) {
    }
    ASSERT_EQ(g_served.size(), 4u);
    const RECT first{0, 0, 128, 100}, second{128, 0, 200, 100};
    EXPECT_TRUE(EqualRect(&g_served[0].rect, &first));
    EXPECT_TRUE(EqualRect(&g_served[1].rect, &second));
    EXPECT_EQ(Order(), "22bb") << "the later request's callback serves the merged tiles";
}

// Records the call like Record, then returns FALSE, which drops the window's remaining tiles.
BOOL Refuse(int, int, RECT* rect, void* user) {
    g_served.push_back({static_cast<const char*>(user), *rect, 0});
    return FALSE;
}

TEST_F(DisplayQueueTest, ARefusedTileOrADestroyedWindowDropsThatWindowsTiles) {
    D32QUEUEREQ refuse;
    refuse.cb = Refuse;
    refuse.user = const_cast<char*>("r");
    // Tiles of 64 cut the 256-wide rectangle into four, which with the one for b makes the five
    // counted below.
    refuse.tileW = refuse.tileH = 64;
    const RECT wide{0, 0, 256, 10};
    ASSERT_TRUE(d32AddQueue(a, &wide, 0, 1, &refuse));
    Add(b, "b", {0, 0, 10, 10});
    EXPECT_EQ(d32QueueLength(), 5);
    EXPECT_NE(d32DispatchQueue(), 0);
    EXPECT_EQ(d32QueueLength(), 1) << "the other three tiles of the refusing window are gone";
    EXPECT_NE(d32DispatchQueue(), 0);
    EXPECT_EQ(Order(), "rb");

    Add(a, "a", {0, 0, 300, 10});
    Add(b, "b", {0, 0, 10, 10});
    // The three tiles of a are still queued when it goes. The next dispatch must skip them within
    // the same call and serve b, and the one after that finds nothing left.
    DestroyWindow(a);
    g_served.clear();
    EXPECT_NE(d32DispatchQueue(), 0) << "a destroyed window's tiles are passed over";
    EXPECT_EQ(d32DispatchQueue(), 0);
    EXPECT_EQ(Order(), "b");
    EXPECT_EQ(d32QueueLength(), 0);
}

// The window of the deferred-showing test: each paint shows a buffer of
// g_paintColour over the part to paint, for later, and notes that part.
COLORREF g_paintColour = RGB(255, 0, 0);
// The update rectangles in the order painted. The test uses it to tell a repaint from a direct
// showing and to see which part was repainted.
std::vector<RECT> g_painted;

// Shows a solid rectangle as 24-bit rows of w * 3 bytes through the init, data, end sequence. A
// flag of 1 allows the showing to wait if the window defers, and 0 asks for it now.
void ShowColour(HDC dc, const RECT& r, COLORREF c, int flag) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<BYTE> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = GetRValue(c);
        rgb[i + 1] = GetGValue(c);
        rgb[i + 2] = GetBValue(c);
    }
    HDISP32SHOW show = nullptr;
    // A failed assertion leaves this helper at once, so the two calls below do not run without a
    // showing to work on.
    ASSERT_TRUE(disp32ShowInit(&show, dc, 24, &r, 0, 0, flag));
    EXPECT_TRUE(disp32ShowData(show, rgb.data(), 0, 0, h, w * 3));
    EXPECT_TRUE(disp32ShowEnd(show));
}

LRESULT CALLBACK PaintLater(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Claiming the erase as done leaves the old pixels in place, so the test can tell painted
    // areas from untouched ones.
    if (msg == WM_ERASEBKGND)
        return 1;
    if (msg != WM_PAINT)
        return DefWindowProcA(hwnd, msg, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    g_painted.push_back(ps.rcPaint);
    // disp32ShowInit refuses an empty rectangle, so an empty update is noted but not shown.
    // BeginPaint and EndPaint still run, since they are what marks the window as painted.
    if (ps.rcPaint.right > ps.rcPaint.left && ps.rcPaint.bottom > ps.rcPaint.top)
        ShowColour(dc, ps.rcPaint, g_paintColour, 1);
    EndPaint(hwnd, &ps);
    return 0;
}

// A window that defers its showings: one for later waits as a single
// request covering all its parts (in client pixels), and serving it has the
// window repaint that part, drawn then; a showing for now, one on a window
// that does not defer, and any after the deferral ends are drawn at once.
TEST_F(DisplayQueueTest, ADeferringWindowsLaterShowingsWaitUntilServed) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PaintLater;
    wc.lpszClassName = "QueueTestPaintLater";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "QueueTestPaintLater", "w", WS_POPUP | WS_VISIBLE, 0, 0, 64, 64, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // Gets the first paint over with before anything is measured; the record and the queue are
    // then cleared of its traces.
    UpdateWindow(w);
    g_painted.clear();
    d32DeleteQueue(w);
    // The showings ask for blue while the repaint draws red, so red in a deferred area proves that
    // the window painted it and that the blue buffer was not kept and drawn later.
    const COLORREF blue = RGB(0, 0, 255), green = RGB(0, 200, 0), red = RGB(255, 0, 0);
    HDC dc = GetDC(w);
    auto at = [&](int x, int y) { return GetPixel(dc, x, y) & 0xFFFFFF; };
    ShowColour(dc, RECT{0, 0, 64, 64}, RGB(0, 0, 0), 0);

    d32DeferShowings(w, TRUE);
    ShowColour(dc, RECT{0, 0, 4, 4}, blue, 1);
    SetViewportOrgEx(dc, 5, 6, nullptr);
    ShowColour(dc, RECT{5, 4, 7, 6}, blue, 1); // client (10, 10) - (12, 12)
    // The origin is put back before the request is served, so the area must have been turned into
    // client pixels at the time of the showing.
    SetViewportOrgEx(dc, 0, 0, nullptr);
    ShowColour(dc, RECT{20, 0, 22, 2}, green, 0);
    EXPECT_EQ(at(1, 1), 0u);
    EXPECT_EQ(at(11, 11), 0u);
    EXPECT_EQ(at(20, 0), green) << "a showing for now";
    // The two deferred showings share one request, and the green one drawn at once added none.
    EXPECT_EQ(d32QueueLength(), 1);
    EXPECT_TRUE(d32IsInQueue(w, FALSE));
    EXPECT_TRUE(g_painted.empty());

    EXPECT_NE(d32DispatchQueue(), 0);
    ASSERT_EQ(g_painted.size(), 1u);
    EXPECT_EQ(g_painted[0].left, 0);
    EXPECT_EQ(g_painted[0].top, 0);
    // The repaint covers the box around both parts: (0, 0)-(4, 4) and (10, 10)-(12, 12) give (0,
    // 0)-(12, 12).
    EXPECT_EQ(g_painted[0].right, 12);
    EXPECT_EQ(g_painted[0].bottom, 12);
    EXPECT_EQ(at(1, 1), red) << "drawn by the repaint";
    EXPECT_EQ(at(11, 11), red);
    EXPECT_EQ(at(13, 13), 0u);
    EXPECT_EQ(d32QueueLength(), 0);

    // Dropped with the window's queue: never drawn.
    ShowColour(dc, RECT{30, 30, 32, 32}, blue, 1);
    EXPECT_EQ(d32QueueLength(), 1);
    d32DeleteQueue(w);
    EXPECT_EQ(d32DispatchQueue(), 0);
    EXPECT_EQ(g_painted.size(), 1u);
    EXPECT_EQ(at(30, 30), 0u);

    // Served through the window's own question too.
    ShowColour(dc, RECT{40, 40, 42, 42}, blue, 1);
    // Asking with TRUE serves the request on the spot, so the repaint has happened by the time the
    // pixel is read.
    EXPECT_TRUE(d32IsInQueue(w, TRUE));
    EXPECT_EQ(at(40, 40), red);
    EXPECT_FALSE(d32IsInQueue(w, FALSE));

    // No longer deferring, and a window that never deferred: at once.
    d32DeferShowings(w, FALSE);
    ShowColour(dc, RECT{50, 50, 52, 52}, blue, 1);
    // Blue, not red: the flag still allowed waiting, but with the deferral over the buffer itself
    // was drawn without a repaint.
    EXPECT_EQ(at(50, 50), blue);
    EXPECT_EQ(d32QueueLength(), 0);

    HDC memory = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = 8;
    // A negative height makes the bitmap top-down, with row 0 first in memory.
    bmi.bmiHeader.biHeight = -8;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(memory, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    HGDIOBJ old = SelectObject(memory, bmp);
    // A memory DC belongs to no window, so a deferral on w must not hold its showing back.
    d32DeferShowings(w, TRUE); // another window's deferral
    ShowColour(memory, RECT{0, 0, 2, 2}, blue, 1);
    EXPECT_EQ(GetPixel(memory, 1, 1) & 0xFFFFFF, blue) << "not a window's";
    d32DeferShowings(w, FALSE);
    EXPECT_EQ(d32QueueLength(), 0);
    // The bitmap has to be out of the DC before it is deleted, so the former one is selected back
    // first.
    SelectObject(memory, old);
    DeleteObject(bmp);
    DeleteDC(memory);
}

// The display functions blit unpadded top-down buffers: 24-bit RGB bytes,
// or 8-bit grey levels; a part of the buffer lands at the rectangle.
TEST(DisplayShow, BuffersAreBlitAtTheRectangle) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = 8;
    bmi.bmiHeader.biHeight = -6;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    std::memset(bits, 0, 8 * 6 * 4);
    // Reads a pixel straight from the bitmap memory as 0xRRGGBB, without the unused top byte. Rows
    // are 8 pixels long.
    auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(bits)[y * 8 + x] & 0xFFFFFFu; };

    // A 4 x 3 RGB buffer; its part from (1, 1) goes to (2, 2)-(5, 4).
    BYTE rgb[4 * 3 * 3];
    // The pixels differ in all three channels, so a wrong offset, row length or channel order
    // changes the result.
    for (int i = 0; i < 12; ++i) {
        rgb[3 * i] = static_cast<BYTE>(10 * i);
        rgb[3 * i + 1] = static_cast<BYTE>(100 + i);
        rgb[3 * i + 2] = static_cast<BYTE>(200 + i);
    }
    HDISP32SHOW show = nullptr;
    const RECT at{2, 2, 5, 4};
    ASSERT_TRUE(disp32ShowInitEx(&show, dc, 24, &at, 0, 1, 1, 77, 88));
    // Takes two rows starting at column 1, row 1 of the buffer, whose rows are 4 * 3 = 12 bytes
    // apart.
    EXPECT_TRUE(disp32ShowData(show, rgb, 1, 1, 2, 4 * 3));
    EXPECT_TRUE(disp32ShowEnd(show));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            uint32_t expected = 0;
            if (x >= 2 && x < 5 && y >= 2 && y < 4) {
                // Target pixel (2, 2) comes from buffer pixel (1, 1), number 1 * 4 + 1 = 5, so its
                // colour is (50, 105, 205). Pixels outside the rectangle must still be zero.
                const int i = (y - 1) * 4 + (x - 1);
                expected = (static_cast<uint32_t>(10 * i) << 16) | ((100u + i) << 8) | (200u + i);
            }
            EXPECT_EQ(pixel(x, y), expected) << x << "," << y;
        }

    BYTE grey[3] = {63, 99, 255};
    const RECT row{0, 5, 3, 6};
    ASSERT_TRUE(disp32ShowInit(&show, dc, 8, &row, 0, 0, 0));
    EXPECT_TRUE(disp32ShowData(show, grey, 0, 0, 1, 3));
    disp32ShowEnd(show);
    // A grey level is repeated in the three channels: 63 is 0x3F, which gives 0x3F3F3F.
    EXPECT_EQ(pixel(0, 5), 0x3F3F3Fu);
    EXPECT_EQ(pixel(1, 5), 0x636363u);
    EXPECT_EQ(pixel(2, 5), 0xFFFFFFu);

    // Refused: another depth, an empty rectangle, no DC, a row too short.
    EXPECT_FALSE(disp32ShowInit(&show, dc, 16, &row, 0, 0, 0));
    // A refused start sets the handle to null, replacing the one left over from the showing that
    // has just ended.
    EXPECT_EQ(show, nullptr);
    const RECT empty{1, 1, 1, 4};
    EXPECT_FALSE(disp32ShowInit(&show, dc, 24, &empty, 0, 0, 0));
    EXPECT_FALSE(disp32ShowInit(&show, nullptr, 24, &row, 0, 0, 0));
    ASSERT_TRUE(disp32ShowInit(&show, dc, 24, &row, 0, 0, 0));
    // The rectangle is 3 pixels wide, so starting at column 2 needs 5 pixels while a 12-byte row
    // holds 4. The showing itself was opened, so it still has to be ended.
    EXPECT_FALSE(disp32ShowData(show, rgb, 2, 0, 1, 4 * 3));
    disp32ShowEnd(show);

    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

TEST(DisplayDevice, TrueColourAndGammaInRangeOnly) {
    int kind = 0, bits = 0;
    EXPECT_EQ(disp32GetDevInfo(&kind, &bits), DISP32_TRUECOLOR);
    EXPECT_EQ(kind, DISP32_TRUECOLOR);
    EXPECT_EQ(bits, 24);
    // Neither an invalid type nor a request for a palette device changes the answer.
    EXPECT_EQ(disp32SetDevType(-1), DISP32_TRUECOLOR);
    EXPECT_EQ(disp32SetDevType(DISP32_PALETTE), DISP32_TRUECOLOR);

    ASSERT_TRUE(disp32NewScreenGamma(1.8, 2.2, 0.1));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Just the middle value is bad, yet the whole call must be refused. The values read back below
    // are still the earlier three, with no part of 2.0 taken over. The accepted 0.1 above and the
    // refused 0.0999 mark the lower limit.
    for (double badValue : {nan, inf, -1.0, 0.0999, 10.01})
        EXPECT_FALSE(disp32NewScreenGamma(2.0, badValue, 2.0)) << badValue;
    double r = 0, g = 0, b = 0;
    disp32GetScreenGamma(&r, &g, &b);
    EXPECT_DOUBLE_EQ(r, 1.8);
    EXPECT_DOUBLE_EQ(g, 2.2);
    EXPECT_DOUBLE_EQ(b, 0.1);
    // The gamma outlives the test, so it is set back to 1.0 for whatever runs next.
    disp32NewScreenGamma(1.0, 1.0, 1.0);
}

} // namespace
