// The gradient and texture engine: default records, verification,
// derivation, fills, colour tables and tile images.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zur/Zur.h"
#include "platform/suite/zur/ZurInternal.h"

namespace {

// Owns one engine buffer for the length of a test; the destructor frees the handle.
struct Buffer {
    HBUF32 h = nullptr;
    int w, height;
    Buffer(int width, int hgt, int bits = 24) : w(width), height(hgt) {
        // A non-fatal check is used because the ASSERT macros return from the function and cannot
        // stand in a constructor.
        EXPECT_NE(buf32Alloc(&h, bits, width, hgt, 0, nullptr), 0);
    }
    ~Buffer() { buf32Free(h); }
    // The request keeps the pointer to the option, not a copy, so a test can change the record and
    // run the same request again. The record must outlive the request. Stride and pixel size are
    // always those of a packed 24-bit buffer, even when the buffer was allocated with other bits.
    ZurFillRequest Request(const void* option) const {
        ZurFillRequest r;
        r.hBuf = h;
        r.pOption = option;
        r.nWidth = w;
        r.nStride = 3 * w;
        r.nBytesPerPixel = 3;
        r.nHeight = height;
        r.nOne = 1;
        return r;
    }
    // Reads a 1 x 1 rectangle through the buffer interface, so the checks do not depend on the
    // memory layout the engine writes to.
    COLORREF At(int x, int y) const {
        BYTE px[3];
        buf32GetMem(h, x, y, 1, 1, px);
        return RGB(px[0], px[1], px[2]);
    }
};

bool IsZero(const void* p, size_t n) {
    const auto* b = static_cast<const BYTE*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i])
            return false;
    return true;
}

// Takes red for the gray level, which holds only where the three channels are equal; the gradient
// test checks that separately.
int Gray(COLORREF c) {
    return GetRValue(c);
}

TEST(ZurGradient, ZeroRecordIsValidAndRendersAVisibleWhiteToBlackGradient) {
    GradOption o;
    // The default record must be zero in every byte, so that a zero-filled block and a constructed
    // record mean the same.
    ASSERT_TRUE(IsZero(&o, sizeof o));
    EXPECT_EQ(zurVerifyGradOption(&o), 1);
    EXPECT_TRUE(IsZero(&o, sizeof o)); // verification leaves a default record alone

    Buffer buf(64, 8);
    const ZurFillRequest r = buf.Request(&o);
    ASSERT_EQ(zurGradEngine(&r), 1);
    // Linear left to right: white at the left, black at the right, grays
    // falling in between, the same down every column.
    EXPECT_GE(Gray(buf.At(0, 4)), 250);
    EXPECT_LE(Gray(buf.At(63, 4)), 5);
    // Starts above the largest channel value, so the first column also passes the strict
    // comparison.
    int previous = 256;
    for (int x = 0; x < 64; ++x) {
        const COLORREF c = buf.At(x, 3);
        EXPECT_EQ(GetRValue(c), GetGValue(c));
        EXPECT_EQ(GetRValue(c), GetBValue(c));
        // 255 levels over 64 columns are about 4 a column, enough for each column to be strictly
        // darker than the one before.
        EXPECT_LT(Gray(c), previous) << x;
        previous = Gray(c);
        EXPECT_EQ(buf.At(x, 0), buf.At(x, 7));
    }
    // The middle of column 32 lies at 32.5 / 64 of the way, so the expected gray is 255 - 129.5,
    // about 126.
    EXPECT_NEAR(Gray(buf.At(32, 0)), 126, 4);
}

TEST(ZurGradient, KindsRepeatAndMirror) {
    GradOption o;
    o.nStopNo = 2;
    o.stops[0] = {RGB(0, 0, 0), 0};
    o.stops[1] = {RGB(255, 0, 0), 1000};
    // An odd size gives a true centre pixel at (50, 50), which the symmetry checks below count on.
    Buffer buf(101, 101);
    // Radial: black at the centre, red at the corners.
    o.nKind = ZUR_GRAD_RADIAL;
    // One request serves all the kinds, as it points to o and sees each change made to it.
    ZurFillRequest r = buf.Request(&o);
    ASSERT_EQ(zurGradEngine(&r), 1);
    EXPECT_LE(GetRValue(buf.At(50, 50)), 3);
    EXPECT_GE(GetRValue(buf.At(0, 0)), 250);
    // Both pixels are 40 away from the centre column.
    EXPECT_EQ(buf.At(10, 50), buf.At(90, 50));
    // Square: equal along the edges of a square around the centre.
    o.nKind = ZUR_GRAD_SQUARE;
    ASSERT_EQ(zurGradEngine(&r), 1);
    // The larger of the horizontal and vertical distances decides: it is 30 for (20, 50), (20, 20)
    // and (50, 80) alike.
    EXPECT_EQ(buf.At(20, 50), buf.At(20, 20));
    EXPECT_EQ(buf.At(20, 50), buf.At(50, 80));
    // Conical: the ramp once round the centre, starting to the right.
    o.nKind = ZUR_GRAD_CONICAL;
    ASSERT_EQ(zurGradEngine(&r), 1);
    // y grows downwards, so (90, 51) lies just past the start of the turn. The next points are a
    // quarter, a half and three quarters of the way round, at the bottom, left and top, and red
    // rises with each.
    EXPECT_LT(GetRValue(buf.At(90, 51)), GetRValue(buf.At(50, 90)));
    EXPECT_LT(GetRValue(buf.At(50, 90)), GetRValue(buf.At(10, 50)));
    EXPECT_LT(GetRValue(buf.At(10, 50)), GetRValue(buf.At(50, 10)));
    // Linear, two repetitions, mirrored: red in the middle, black at both sides.
    o.nKind = ZUR_GRAD_LINEAR;
    o.nRepeat = 2;
    o.nFlags = ZUR_GRAD_MIRROR;
    ASSERT_EQ(zurGradEngine(&r), 1);
    EXPECT_LE(GetRValue(buf.At(0, 5)), 5);
    // Two mirrored repetitions over 101 columns run the ramp up to column 50 and back down to
    // column 100.
    EXPECT_GE(GetRValue(buf.At(50, 5)), 250);
    EXPECT_LE(GetRValue(buf.At(100, 5)), 5);
    // Columns 25 and 75 sit halfway up and halfway down the ramp; the tolerance allows for
    // rounding.
    EXPECT_NEAR(GetRValue(buf.At(25, 5)), GetRValue(buf.At(75, 5)), 3);
    // Angle 90 degrees: top to bottom.
    o.nRepeat = 0;
    o.nFlags = 0;
    // The angle is counted in tenths of a degree. Repeat and flags are reset first so that a
    // single plain ramp runs down the buffer.
    o.nAngle = 900;
    ASSERT_EQ(zurGradEngine(&r), 1);
    EXPECT_EQ(buf.At(0, 10), buf.At(100, 10));
    EXPECT_LT(GetRValue(buf.At(0, 10)), GetRValue(buf.At(0, 90)));
}

TEST(ZurGradient, VerifyNormalisesOutOfRangeFields) {
    // One entry damages a default record and checks the outcome. The members are plain function
    // pointers, so the lambdas must not capture anything.
    struct Case {
        const char* name;
        void (*spoil)(GradOption&);
        void (*check)(const GradOption&);
    };
    // The fields are repaired in different ways: an angle wraps, so -900 becomes -900 + 3600 =
    // 2700, a repeat of 1000 is cut to 99, and an unknown kind falls back to 0.
    const Case cases[] = {
        {"unknown version", [](GradOption& o) { o.dwVersion = 7, o.nKind = 2; },
         [](const GradOption& o) { EXPECT_TRUE(IsZero(&o, sizeof o)); }},
        {"reserved words", [](GradOption& o) { o.dwReserved1 = 5, o.dwReserved2 = 9, o.byTail[3] = 1; },
         [](const GradOption& o) { EXPECT_TRUE(IsZero(&o, sizeof o)); }},
        {"kind", [](GradOption& o) { o.nKind = 9; }, [](const GradOption& o) { EXPECT_EQ(o.nKind, 0); }},
        {"angle", [](GradOption& o) { o.nAngle = -900; },
         [](const GradOption& o) { EXPECT_EQ(o.nAngle, 2700); }},
        {"centre", [](GradOption& o) { o.nCenterX = 5000, o.nCenterY = -1001; },
         [](const GradOption& o) {
             EXPECT_EQ(o.nCenterX, 1000);
             EXPECT_EQ(o.nCenterY, -1000);
         }},
        {"repeat", [](GradOption& o) { o.nRepeat = 1000; },
         [](const GradOption& o) { EXPECT_EQ(o.nRepeat, 99); }},
        {"flags", [](GradOption& o) { o.nFlags = 0xF0 | ZUR_GRAD_MIRROR; },
         [](const GradOption& o) { EXPECT_EQ(o.nFlags, ZUR_GRAD_MIRROR); }},
        {"stops",
         [](GradOption& o) {
             o.nStopNo = 3;
             o.stops[0] = {0xFF0000FFu, -5};
             o.stops[1] = {0x00FF00, 700};
             o.stops[2] = {0x0000FF, 300};
             o.stops[3] = {0x123456, 800}; // beyond the count
         },
         [](const GradOption& o) {
             // Only the low 24 bits of a colour survive, so 0xFF0000FF becomes 0xFF.
             EXPECT_EQ(o.stops[0].crColor, 0xFFu);
             EXPECT_EQ(o.stops[0].nPos, 0);
             EXPECT_EQ(o.stops[1].nPos, 700);
             // Position 300 after 700 is raised to 700; the stops are not sorted.
             EXPECT_EQ(o.stops[2].nPos, 700); // never decreasing
             // Entries past nStopNo are cleared, so that equal ramps also compare equal byte by
             // byte.
             EXPECT_TRUE(IsZero(&o.stops[3], sizeof o.stops[3]));
         }},
        {"stop count", [](GradOption& o) { o.nStopNo = 100000; },
         [](const GradOption& o) { EXPECT_EQ(o.nStopNo, ZUR_MAX_STOPS); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GradOption o;
        c.spoil(o);
        // 0 reports that something was corrected, not that the record was rejected.
        EXPECT_EQ(zurVerifyGradOption(&o), 0);
        c.check(o);
        EXPECT_EQ(zurVerifyGradOption(&o), 1); // normalised records stay as they are
    }
}

TEST(ZurGradient, DeriveGivesTheEndsAndAMidwayRecord) {
    GradOption a, b;
    a.nAngle = 3500;
    a.nCenterX = -200;
    a.nStopNo = 2;
    a.stops[0] = {RGB(0, 0, 0), 0};
    a.stops[1] = {RGB(200, 100, 0), 1000};
    b.nKind = ZUR_GRAD_RADIAL;
    b.nAngle = 100;
    b.nCenterX = 400;
    b.nRepeat = 5;
    b.nStopNo = 2;
    b.stops[0] = {RGB(100, 50, 10), 200};
    b.stops[1] = {RGB(0, 0, 255), 800};

    GradOption r;
    // At both ends of the range the result must match the record byte for byte. That works only
    // because a and b are already normal, as derived records are normalised.
    ASSERT_EQ(zurDeriveGradOption(&a, &b, &r, 0, 999999999, 0), 1);
    EXPECT_EQ(std::memcmp(&r, &a, sizeof r), 0);
    ASSERT_EQ(zurDeriveGradOption(&a, &b, &r, 0, 999999999, 999999999), 1);
    EXPECT_EQ(std::memcmp(&r, &b, sizeof r), 0);
    ASSERT_EQ(zurDeriveGradOption(&a, &b, &r, 0, 1000, 500), 1);
    EXPECT_EQ(r.nKind, ZUR_GRAD_LINEAR); // the kind stays the first record's
    // 100 counts as 3700 on the short way from 3500; the middle is 3600, which wraps to 0.
    EXPECT_EQ(r.nAngle, 0);              // the shorter way round: 350 to 10 passes 0
    EXPECT_EQ(r.nCenterX, 100);
    EXPECT_EQ(r.nRepeat, 3);
    EXPECT_EQ(r.nStopNo, 2);
    EXPECT_EQ(r.stops[0].crColor, RGB(50, 25, 5));
    EXPECT_EQ(r.stops[0].nPos, 100);
    // Blue runs from 0 to 255, and its half, 127.5, rounds away from zero to 128.
    EXPECT_EQ(r.stops[1].crColor, RGB(100, 50, 128));
    EXPECT_EQ(r.stops[1].nPos, 900);

    // The destination may be one of the ends.
    GradOption c = a;
    // Here c is both first record and destination, so the result is right only if the inputs are
    // read before the destination is written.
    ASSERT_EQ(zurDeriveGradOption(&c, &b, &c, 0, 1000, 500), 1);
    EXPECT_EQ(std::memcmp(&c, &r, sizeof r), 0);

    // Ramps of different lengths meet at the longer one's positions.
    GradOption three;
    three.nStopNo = 3;
    three.stops[0] = {RGB(0, 0, 0), 0};
    three.stops[1] = {RGB(0, 0, 0), 500};
    three.stops[2] = {RGB(0, 0, 0), 1000};
    GradOption plain; // the default ramp: white to black
    // k = 1 in the range 0..2 is the halfway point. plain has no stops of its own and takes part
    // as the white to black ramp.
    ASSERT_EQ(zurDeriveGradOption(&plain, &three, &r, 0, 2, 1), 1);
    EXPECT_EQ(r.nStopNo, 3);
    // The step from 255 to 0 is -127.5, rounded away from zero to -128, which leaves 127.
    EXPECT_EQ(r.stops[0].crColor, RGB(127, 127, 127));
    // The second halving goes the same way: 127 - 64 = 63.
    EXPECT_EQ(r.stops[1].crColor, RGB(63, 63, 63)); // the plain ramp's 127 there, halfway to 0
    EXPECT_EQ(r.stops[1].nPos, 500);
    EXPECT_EQ(r.stops[2].crColor, RGB(0, 0, 0));
}

TEST(ZurGradient, ColorTableLayout) {
    GradOption o;
    o.nStopNo = 2;
    o.stops[0] = {RGB(10, 20, 30), 0};
    o.stops[1] = {RGB(250, 240, 230), 1000};
    // The filler differs from every value checked below, so bytes the call did not write would
    // show up.
    std::vector<BYTE> table(ZUR_COLOR_TABLE_SIZE, 0xEE);
    ASSERT_EQ(zurDeriveColorTable(&o, table.data()), 1);
    // The table opens with a 4-byte count; the entries follow at 4 bytes each, a zero byte and
    // then red, green and blue.
    DWORD count;
    std::memcpy(&count, table.data(), 4);
    EXPECT_EQ(count, 256u);
    const BYTE* colours = table.data() + 4; // what the painters are handed
    EXPECT_EQ(colours[0], 0);
    EXPECT_EQ(colours[1], 10);
    EXPECT_EQ(colours[2], 20);
    EXPECT_EQ(colours[3], 30);
    // Entry 255 must hit the last stop exactly, not stop one step short of it.
    EXPECT_EQ(colours[4 * 255 + 1], 250);
    EXPECT_EQ(colours[4 * 255 + 2], 240);
    EXPECT_EQ(colours[4 * 255 + 3], 230);
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(colours[4 * i + 1], colours[4 * (i - 1) + 1]);
    EXPECT_EQ(zurDeriveColorTable(nullptr, table.data()), 0);
}

TEST(ZurGradient, BadRequestsFailWithTheErrorRecord) {
    GradOption o;
    // The buffer has 8 bits a pixel while the request claims 3 bytes, so the two disagree.
    Buffer gray(8, 8, 8);
    ZurFillRequest r = gray.Request(&o);
    // Clears any earlier error, so the code read below can only come from this call.
    c32ResetDLLErrInfo();
    EXPECT_EQ(zurGradEngine(&r), 0); // not a 24-bit buffer
    int module = 0;
    EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, &module, nullptr, nullptr), ZUR_ERR_ARGUMENT);
    EXPECT_EQ(module, ZUR_MODULE);
    Buffer colour(8, 8);
    r = colour.Request(&o);
    r.nWidth = 9; // does not match the buffer
    EXPECT_EQ(zurGradEngine(&r), 0);
    r = colour.Request(nullptr);
    EXPECT_EQ(zurGradEngine(&r), 0);
    EXPECT_EQ(zurGradEngine(nullptr), 0);
    tagBUF32INFO info{};
    buf32GetInfo(colour.h, &info);
    // The refused requests on this buffer must not leave it locked.
    EXPECT_EQ(info.nLockCount, 0);
}

TEST(ZurGradient, GetOptionGivesTheDefaultRecord) {
    GradOption o;
    o.nKind = 3;
    o.dwReserved1 = 4;
    // The path names no real plugin, yet the default record is still delivered.
    EXPECT_EQ(zurGetGradOption("/nowhere/plugin", &o, ZUR_OPTION_DEFAULT), 1);
    EXPECT_TRUE(IsZero(&o, sizeof o));
    o.nKind = 3;
    // An unknown code returns 0 and must leave the record as the caller had it, which the next
    // check confirms through nKind.
    EXPECT_EQ(zurGetGradOption(nullptr, &o, 5), 0);
    EXPECT_EQ(o.nKind, 3);
    TextureOption t;
    t.nScale = 50;
    EXPECT_EQ(zurGetTextureOption(nullptr, &t, ZUR_OPTION_DEFAULT), 1);
    EXPECT_TRUE(IsZero(&t, sizeof t));
}

// Writes the bytes unchanged under KINOVIA_ROOT, or /tmp if that is not set, and returns the full
// path. An existing file of that name is overwritten. The length comes from the string object, so
// pixel data may contain zero bytes.
std::string WriteFile(const std::string& name, const std::string& bytes) {
    const char* root = std::getenv("KINOVIA_ROOT");
    const std::string path = std::string(root ? root : "/tmp") + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

TEST(ZurTexture, ZeroRecordIsValidAndTilesTheBuiltInCheckerboard) {
    TextureOption o;
    EXPECT_EQ(zurVerifyTextureOption(&o), 1);
    EXPECT_TRUE(IsZero(&o, sizeof o));
    Buffer buf(40, 20);
    const ZurFillRequest r = buf.Request(&o);
    ASSERT_EQ(zurTextureEngine(&r), 1);
    EXPECT_EQ(buf.At(0, 0), RGB(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(buf.At(8, 0), RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(buf.At(8, 8), RGB(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(buf.At(16, 0), buf.At(0, 0));
    // The tile repeats every 16 pixels both ways: 39 - 32 = 7 and 19 - 16 = 3.
    EXPECT_EQ(buf.At(39, 19), buf.At(7, 3));
}

TEST(ZurTexture, TileFileScaleOffsetAndBlend) {
    // A 2 x 1 tile: red, then blue.
    const std::string path = WriteFile("tile.ppm", std::string("P6\n# tile\n2 1\n255\n") +
                                                       std::string("\xFF\x00\x00\x00\x00\xFF", 6));
    TextureOption o;
    std::snprintf(o.szTile, sizeof o.szTile, "%s", path.c_str());
    o.nScale = 200; // each tile pixel covers 2 x 2
    o.nOffsetX = 1;
    Buffer buf(8, 2);
    ZurFillRequest r = buf.Request(&o);
    ASSERT_EQ(zurTextureEngine(&r), 1);
    // Offset -1 at 200 percent rounds down to tile pixel -1, which wraps to 1, the blue one.
    EXPECT_EQ(buf.At(0, 0), RGB(0, 0, 255)); // left of the offset: the grid goes on
    EXPECT_EQ(buf.At(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(buf.At(2, 1), RGB(255, 0, 0));
    // Two pixels right of the offset, 2 * 100 / 200 = 1 reaches the blue pixel. At x = 5 the
    // result is 2, which wraps to red again.
    EXPECT_EQ(buf.At(3, 0), RGB(0, 0, 255));
    EXPECT_EQ(buf.At(5, 0), RGB(255, 0, 0));

    o.nBlendMode = ZUR_BLEND_MIX;
    o.nBlendPercent = 50;
    o.crTint = RGB(0, 255, 0);
    ASSERT_EQ(zurTextureEngine(&r), 1);
    // Halfway from 255 to 0 is 255 - 128 = 127, and from 0 to 255 it is 128, since halves round
    // away from zero.
    EXPECT_EQ(buf.At(1, 0), RGB(127, 128, 0));
    o.nBlendMode = ZUR_BLEND_MULTIPLY;
    o.nBlendPercent = 100;
    o.crTint = RGB(128, 255, 255);
    ASSERT_EQ(zurTextureEngine(&r), 1);
    // Red is 255 * 128 / 255 = 128 and is taken over in full at 100 percent; the other channels of
    // the tile pixel are 0 and stay 0.
    EXPECT_EQ(buf.At(1, 0), RGB(128, 0, 0));

    // A missing or damaged tile fails with the error record.
    std::snprintf(o.szTile, sizeof o.szTile, "%s", (path + ".missing").c_str());
    c32ResetDLLErrInfo();
    EXPECT_EQ(zurTextureEngine(&r), 0);
    EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), ZUR_ERR_TILE);
}

TEST(ZurTexture, DecodeRefusesDamagedTiles) {
    // The pixel bytes are given with an explicit length, and the one blank after 255 separates
    // them from the header.
    const std::string good = std::string("P5 2 2 255 ") + std::string("\x01\x02\x03\x04", 4);
    zur::Tile tile;
    ASSERT_TRUE(zur::DecodeTile(reinterpret_cast<const BYTE*>(good.data()), good.size(), tile));
    EXPECT_EQ(tile.nWidth, 2);
    // Pixel 3 begins at byte 3 * 3 = 9.
    EXPECT_EQ(tile.pixels[9], 4); // gray spread over the three channels
    EXPECT_EQ(tile.pixels[11], 4);
    // The entries fail at different points, among them a missing width, an unsupported type, a
    // depth that parses but is not 255, a number of more than 5 digits, 3 bytes where 12 are
    // needed, no byte after the depth and a comment that runs to the end.
    const std::string bad[] = {
        "",
        "P6",
        "P3 1 1 255 \x01\x02\x03",
        "P6 1 1 65535 \x01\x02\x03",
        "P6 0 1 255 ",
        "P6 4097 1 255 ",
        "P6 99999999 99999999 255 ",
        "P6 2 2 255 \x01\x02\x03",
        "P5 2 2 255",
        "P6 # no end",
    };
    for (const std::string& b : bad)
        EXPECT_FALSE(zur::DecodeTile(reinterpret_cast<const BYTE*>(b.data()), b.size(), tile)) << b;
}

TEST(ZurTexture, VerifyAndDerive) {
    TextureOption o;
    o.nScale = 5;
    o.nBlendMode = 8;
    o.nBlendPercent = 150;
    o.crTint = 0x7F123456;
    // With no terminator in the whole array, the last byte has to be given up for one, leaving a
    // path one character shorter than the array.
    std::memset(o.szTile, 'x', sizeof o.szTile); // no terminator
    EXPECT_EQ(zurVerifyTextureOption(&o), 0);
    EXPECT_EQ(o.nScale, 10);
    EXPECT_EQ(o.nBlendMode, ZUR_BLEND_NONE);
    EXPECT_EQ(o.nBlendPercent, 100);
    EXPECT_EQ(o.crTint, 0x123456u);
    EXPECT_EQ(o.szTile[ZUR_TILE_PATH_SIZE - 1], 0);
    EXPECT_EQ(std::strlen(o.szTile), size_t(ZUR_TILE_PATH_SIZE - 1));

    TextureOption a, b, r;
    // Only the first record names a tile, which lets the checks below tell whose path was taken.
    std::snprintf(a.szTile, sizeof a.szTile, "a.ppm");
    b.nScale = 300;
    b.nOffsetX = 10;
    b.nBlendPercent = 40;
    b.crTint = RGB(200, 0, 100);
    ASSERT_EQ(zurDeriveTextureOption(&a, &b, &r, 0, 10, 0), 1);
    EXPECT_EQ(std::memcmp(&r, &a, sizeof r), 0);
    // At the far end everything comes from b, its empty path included.
    ASSERT_EQ(zurDeriveTextureOption(&a, &b, &r, 0, 10, 10), 1);
    EXPECT_EQ(std::memcmp(&r, &b, sizeof r), 0);
    ASSERT_EQ(zurDeriveTextureOption(&a, &b, &r, 0, 10, 5), 1);
    // Halfway from 100 to 300; blending from a plain 0 would give 150.
    EXPECT_EQ(r.nScale, 200); // a's 0 counts as 100
    EXPECT_EQ(r.nOffsetX, 5);
    EXPECT_EQ(r.nBlendPercent, 20);
    EXPECT_EQ(r.crTint, RGB(100, 0, 50));
    // A path cannot be blended, so between the ends it stays that of the first record.
    EXPECT_STREQ(r.szTile, "a.ppm");
}

} // namespace
