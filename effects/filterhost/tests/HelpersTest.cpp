// The filter support library's pictures and helpers: the built-in sample
// pictures of preview films, time-code labels, colours read from pictures
// and drawn on a memory DC, and pictures put on the clipboard.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects/filterhost/FilterHost.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/Clipboard.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"

namespace {

// Options of one int, copied whole; a filter that inverts every byte.
int CALLBACK CopyOptions(int op, unsigned, void** out, DSKEY* a, DSKEY*) {
    switch (op) {
    case VFOPT_ALLOC:
        *out = kn::AllocLocked(sizeof(int));
        return *out ? 1 : 0;
    case VFOPT_FREE:
        kn::FreeLocked(*out);
        *out = nullptr;
        return 1;
    default:
        *static_cast<int*>(*out) = *static_cast<int*>(a->options);
        return 1;
    }
}

int CALLBACK Invert(VFAPPLY* rec) {
    if (rec->action != VFACTION_FILTER)
        return 1;
    const size_t bytes = size_t(filterhostStride(rec->width, 3)) * rec->height;
    for (size_t i = 0; i < bytes; ++i)
        static_cast<BYTE*>(rec->dstBits)[i] = BYTE(255 - static_cast<BYTE*>(rec->srcBits)[i]);
    return 1;
}

TEST(FilterHostFilm, WithoutAPictureTheLibrarysSamplesAreFilmed) {
    int options[2] = {0, 0};
    DSKEY keys[2] = {{0, &options[0]}, {9, &options[1]}};
    DSKEYSEQ seq{0, 9, 2, keys, CopyOptions};
    struct Case {
        int frame, pictureId;
        int width, height;
        bool filtered;
    } cases[] = {
        {-1, -1, 160, 120, false}, // the untouched picture: the large sample
        {3, -1, 80, 60, true},     // film frames: the small one
        {3, 410, 160, 120, true},  // a picture named by the caller
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const size_t bytes = 40 + size_t(filterhostStride(c.width, 3)) * c.height;
        std::vector<BYTE> out(bytes, 0);
        VFFILM film{nullptr, reinterpret_cast<BITMAPINFOHEADER*>(out.data()), &seq, c.frame, 15};
        ASSERT_EQ(MakeFilm(&film, CopyOptions, Invert, c.pictureId), 1);
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(out.data());
        EXPECT_EQ(header->biWidth, c.width);
        EXPECT_EQ(header->biHeight, c.height);
        EXPECT_EQ(header->biBitCount, 24);
        // The sample's sky is blue over red: inverted, red over blue.
        const BYTE* top = out.data() + 40 + size_t(filterhostStride(c.width, 3)) * (c.height - 1);
        if (c.filtered)
            EXPECT_GT(top[2], top[0]);
        else
            EXPECT_GT(top[0], top[2]);
    }
    // A bitmap the library does not have.
    std::vector<BYTE> out(40 + 240 * 60);
    VFFILM film{nullptr, reinterpret_cast<BITMAPINFOHEADER*>(out.data()), &seq, 3, 15};
    EXPECT_EQ(MakeFilm(&film, CopyOptions, Invert, 999), 0);
}

TEST(FilterHostTimeCode, RatesAndDropFrameLabels) {
    struct Case {
        int rateCode;
        unsigned frame;
        const char* label;
    } cases[] = {
        {1, 0, "00:00:00:00"},       {1, 29, "00:00:00:29"},       {1, 1799, "00:00:59:29"},
        {1, 1800, "00:01:00:00"},    {1, 17981, "00:09:59:11"},    {1, 17982, "00:09:59:12"},
        {1, 107892, "00:59:56:12"},  {1, 108000, "01:00:00:00"},   {2, 29, "00:00:01:04"},
        {2, 1800, "00:01:12:00"},    {2, 107892, "01:11:55:17"},   {3, 1799, "00:01:14:23"},
        {3, 17982, "00:12:29:06"},   {25000, 1799, "00:01:11:24"}, {25000, 107892, "01:11:55:17"},
        {29970, 29, "00:00:01:00"},  // a rate of 29.97 counts 29 frames a second
        // Drop-frame: frames 0 and 1 of each minute but every tenth are skipped.
        {4, 0, "00:00:00:00"},       {4, 29, "00:00:00:29"},       {4, 1799, "00:00:59:29"},
        {4, 1800, "00:01:00:02"},    {4, 17981, "00:09:59:29"},    {4, 17982, "00:10:00:00"},
        {4, 107892, "01:00:00:00"},  {4, 107891, "00:59:59:29"},
        // No rate: the frame number itself.
        {0, 1799, "1799"},           {7, 17982, "17982"},          {999, 5, "5"},
        {-3, 5, "5"},
    };
    for (const Case& c : cases) {
        char label[32] = {0};
        filterhostTimeCode(c.frame, c.rateCode, label, sizeof label);
        EXPECT_STREQ(label, c.label) << "rate " << c.rateCode << " frame " << c.frame;
    }
    char tiny[4] = {'x', 'x', 'x', 'x'};
    filterhostTimeCode(1800, 1, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "00:") << "cut to the buffer";
}

TEST(FilterHostColours, PixelsOfAPicture) {
    // A 3 x 2 picture: the top row (memory row 1) red, green, blue.
    std::vector<BYTE> dib(40 + 2 * 12, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    h->biSize = 40;
    h->biWidth = 3;
    h->biHeight = 2;
    h->biPlanes = 1;
    h->biBitCount = 24;
    BYTE* top = dib.data() + 40 + 12;
    const BYTE bgr[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
    for (int x = 0; x < 3; ++x)
        std::memcpy(top + 3 * x, bgr[x], 3);
    struct Case {
        int x, y, ok;
        COLORREF colour;
    } cases[] = {
        {0, 0, 1, RGB(255, 0, 0)}, {1, 0, 1, RGB(0, 255, 0)}, {2, 0, 1, RGB(0, 0, 255)}, {0, 1, 1, 0},
        {3, 0, 0, 0},              {0, 2, 0, 0},              {-1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        COLORREF colour = 0x123456;
        EXPECT_EQ(GetPixelColor(&colour, c.x, c.y, h), c.ok) << c.x << "," << c.y;
        if (c.ok)
            EXPECT_EQ(colour, c.colour) << c.x << "," << c.y;
    }
    h->biBitCount = 32;
    COLORREF colour = 0;
    EXPECT_EQ(GetPixelColor(&colour, 0, 0, h), 0) << "only 24-bit pictures";
}

// A 64 x 64 memory DC cleared to black, with its pixels readable.
struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    Canvas() {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, 64, 64);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, 64, 64};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

TEST(FilterHostColours, CrossAndColourCellOnAMemoryDc) {
    kn::TestDriver driver;
    {
        // A cross at 400/800 of a 64 x 64 pane: the point (32, 32).
        Canvas c;
        VFPANE pane{};
        pane.width = 64;
        pane.height = 64;
        DrawCross(c.dc, 400, 400, &pane, RGB(255, 0, 0));
        const COLORREF red = RGB(255, 0, 0), white = RGB(255, 255, 255), black = 0;
        EXPECT_EQ(c.At(32, 32), black) << "the point itself stays";
        EXPECT_EQ(c.At(33, 32), black) << "arms begin 2 pixels away";
        for (int d : {2, 6, 10}) {
            EXPECT_EQ(c.At(32 + d, 32), red) << d;
            EXPECT_EQ(c.At(32 - d, 32), red) << d;
            EXPECT_EQ(c.At(32, 32 + d), red) << d;
            EXPECT_EQ(c.At(32, 32 - d), red) << d;
            EXPECT_EQ(c.At(32 + d, 31), white) << d;
            EXPECT_EQ(c.At(32 + d, 33), white) << d;
            EXPECT_EQ(c.At(31, 32 - d), white) << d;
        }
        EXPECT_EQ(c.At(32 + 11, 32), black) << "arms end 10 pixels away";
        for (int dx : {-1, 1})
            for (int dy : {-1, 1})
                EXPECT_EQ(c.At(32 + dx, 32 + dy), red);
    }
    {
        // The colour cell of a control at (10, 10) to (30, 20) of a dialog:
        // filled inside, a sunken frame one pixel outside its area.
        HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 64, 64, nullptr, nullptr,
                                      nullptr, nullptr);
        CreateWindowExA(0, "STATIC", "", WS_CHILD, 10, 10, 20, 10, dialog, reinterpret_cast<HMENU>(281), nullptr,
                        nullptr);
        RECT area;
        GetSampleArea(dialog, 281, &area);
        EXPECT_EQ(area.left, 11);
        EXPECT_EQ(area.top, 11);
        EXPECT_EQ(area.right, 29);
        EXPECT_EQ(area.bottom, 19);
        Canvas c;
        DrawColorCell(c.dc, dialog, 281, RGB(0, 0, 255), 1);
        EXPECT_EQ(c.At(11, 11), RGB(0, 0, 255));
        EXPECT_EQ(c.At(28, 18), RGB(0, 0, 255));
        EXPECT_EQ(c.At(10, 15), COLORREF(GetSysColor(COLOR_BTNSHADOW))) << "left: shadow";
        EXPECT_EQ(c.At(20, 10), COLORREF(GetSysColor(COLOR_BTNSHADOW))) << "top: shadow";
        EXPECT_EQ(c.At(29, 15), COLORREF(GetSysColor(COLOR_BTNHIGHLIGHT))) << "right: highlight";
        EXPECT_EQ(c.At(20, 19), COLORREF(GetSysColor(COLOR_BTNHIGHLIGHT))) << "bottom: highlight";
        // Not filled: an ellipse, the corners of the area left as they were.
        Canvas e;
        DrawColorCell(e.dc, dialog, 281, RGB(0, 0, 255), 0);
        EXPECT_EQ(e.At(20, 15), RGB(0, 0, 255));
        EXPECT_EQ(e.At(11, 11), 0u);
        DestroyWindow(dialog);
    }
}

TEST(FilterHostClipboard, APictureGoesOnTheClipboardAsADib) {
    kn::TestDriver driver;
    // 3 x 2 rows of 12 bytes (9 of pixels, 3 of padding).
    std::vector<BYTE> rows(24);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = BYTE(i + 1);
    filterhostSneakDib(rows.data(), 3, 2);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_DIB);
    ASSERT_NE(data, nullptr);
    const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, 3);
    EXPECT_EQ(h->biHeight, 2);
    EXPECT_EQ(h->biPlanes, 1);
    EXPECT_EQ(h->biBitCount, 24);
    EXPECT_EQ(h->biCompression, DWORD(BI_RGB));
    EXPECT_EQ(GlobalSize(data), 40u + 24u);
    EXPECT_EQ(std::memcmp(h + 1, rows.data(), 24), 0);
    GlobalUnlock(data);
    // Sizes that are not positive put nothing there.
    EmptyClipboard();
    CloseClipboard();
    filterhostSneakDib(rows.data(), 0, 2);
    filterhostSneakDib(rows.data(), 3, -1);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
    CloseClipboard();
}

} // namespace
