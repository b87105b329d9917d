// The raster cache: rectangles, merging at zoom and at sub-pixel positions,
// the gradient-transparency plane, hit tests, copies and clearing.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/suite/z32base/Z32Base.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/render/CzRaster.h"

namespace {

// A buffer whose pixel (x, y) gets the bytes pixel(x, y) gives.
CBuf MakePlane(int bits, int w, int h, const std::function<std::vector<BYTE>(int, int)>& pixel) {
    CBuf b;
    EXPECT_NE(b.bufAllocCore(bits, w, h, 1, nullptr, nullptr, 0), 0);
    void* mem = nullptr;
    buf32Lock(b, BUF32_LOCK_READWRITE, &mem);
    const int bytes = bits / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::vector<BYTE> v = pixel(x, y);
            for (int c = 0; c < bytes; ++c)
                static_cast<BYTE*>(mem)[(y * w + x) * bytes + c] = v[c];
        }
    buf32Unlock(b);
    return b;
}

CBuf Filled(int bits, int w, int h, BYTE value) {
    return MakePlane(bits, w, h, [value](int, int) { return std::vector<BYTE>{value, value, value}; });
}

// A 24-bit target cell over rcArea, filled with one byte.
struct Cell {
    RECT area;
    std::vector<BYTE> pixels;
    tagOUTLINEMEM mem;
    Cell(RECT rc, double zoom, BYTE fill = 0) : area(rc) {
        pixels.assign(static_cast<size_t>(rc.right - rc.left) * (rc.bottom - rc.top) * 3, fill);
        mem = tagOUTLINEMEM{pixels.data(), rc, zoom, tagDPOINT{0.0, 0.0}};
    }
    const BYTE* At(int x, int y) const {
        return &pixels[(static_cast<size_t>(y - area.top) * (area.right - area.left) + (x - area.left)) * 3];
    }
};

TEST(CzRaster, NothingToMergeAndMissingTargets) {
    CzRaster r;
    Cell cell(RECT{0, 0, 4, 4}, 1.0, 7);
    EXPECT_EQ(r.fnMergeImage(&cell.mem, CPointd(0, 0), 0), 1);
    EXPECT_EQ(r.fnMergeShadowSP(&cell.mem, CPointd(0, 0), 0, 0), 1);
    EXPECT_EQ(*cell.At(1, 1), 7);
    EXPECT_TRUE(r.fnGetRasterRect(CPointd(3, 3)).IsRectEmpty());

    r.m_bufImage = Filled(24, 2, 2, 200);
    r.m_bufImageMask = Filled(8, 2, 2, 255);
    // Far from the cell: nothing to do.
    EXPECT_EQ(r.fnMergeImage(&cell.mem, CPointd(100, 100), 0), 1);
    EXPECT_EQ(*cell.At(0, 0), 7);
    c32ResetDLLErrInfo();
    EXPECT_EQ(r.fnMergeImage(static_cast<tagOUTLINEMEM*>(nullptr), CPointd(0, 0), 0), 0);
    int module = 0, severity = 0;
    EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, &severity, &module, nullptr, nullptr), RASTER_ERR_TARGET);
    EXPECT_EQ(module, RASTER_MODULE);
    EXPECT_EQ(severity, 2);
    tagOUTLINEMEM noBits = cell.mem;
    noBits.pBits = nullptr;
    EXPECT_EQ(r.fnMergeImageSP(&noBits, CPointd(0, 0), 0, 0), 0);
    EXPECT_EQ(r.fnMergeImage(&cell.mem, CPointd(0, 0), 0), 1);
    EXPECT_EQ(*cell.At(1, 1), 200);
}

TEST(CzRaster, MergeAtZoomThree) {
    // Source pixel (x, y) holds red x, green y.
    CzRaster r;
    r.m_bufImage = MakePlane(24, 10, 10, [](int x, int y) {
        return std::vector<BYTE>{BYTE(x), BYTE(y), 99};
    });
    r.m_bufImageMask = Filled(8, 10, 10, 255);
    Cell cell(RECT{20, 0, 40, 30}, 3.0);
    // At document x 4.2 the image starts at pixel R(12.6) = 13 and covers
    // 30 pixels; the cell's columns 20 to 39 take source columns 2 to 8.
    ASSERT_EQ(r.fnMergeImage(&cell.mem, CPointd(4.2, 0.0), 0), 1);
    for (int x = 20; x < 40; ++x)
        for (int y = 0; y < 30; ++y) {
            ASSERT_EQ(cell.At(x, y)[0], (x - 13) / 3) << x;
            ASSERT_EQ(cell.At(x, y)[1], y / 3) << y;
        }
    EXPECT_EQ(cell.At(20, 0)[0], 2);
    EXPECT_EQ(cell.At(39, 0)[0], 8);
}

TEST(CzRaster, MergeAtZoomMinusTwoCoversHalfTheCount) {
    CzRaster r;
    r.m_bufImage = Filled(24, 11, 2, 200);
    r.m_bufImageMask = Filled(8, 11, 2, 255);
    Cell cell(RECT{0, 0, 20, 1}, -2.0, 0);
    ASSERT_EQ(r.fnMergeImage(&cell.mem, CPointd(0, 0), 0), 1);
    // 11 pixels reduce to 6: five whole ones; the sixth is half covered and
    // its colour the mean of the last pixel and the uncovered one beyond.
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(cell.At(x, 0)[0], 200) << x;
    EXPECT_EQ(cell.At(5, 0)[0], 50);
    EXPECT_EQ(cell.At(6, 0)[0], 0);
}

TEST(CzRaster, SubPixelPlacement) {
    // One white pixel over a black row: where it lands tells the fraction.
    struct Case {
        double x;
        int first;                 // first target column touched
        std::vector<int> expected; // from there on
    };
    const Case cases[] = {
        {5.0000004, 4, {0, 255, 0}},                              // within 1e-6 of 5: no fraction
        {4.9999996, 4, {0, 255, 0}},  {5.25, 4, {0, 191, 64, 0}}, // the extent grows by one, dx 0.25
        {-0.25, -2, {0, 64, 191, 0}},                             // i = -1, dx 0.75
        {-2.0, -3, {0, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        CzRaster r;
        r.m_bufImage = Filled(24, 1, 1, 255);
        r.m_bufImageMask = Filled(8, 1, 1, 255);
        Cell cell(RECT{-5, 0, 20, 1}, 1.0, 0);
        ASSERT_EQ(r.fnMergeImageSP(&cell.mem, CPointd(c.x, 0.0), 0, 0), 1);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(cell.At(c.first + static_cast<int>(i), 0)[0], c.expected[i]) << i;
    }
}

TEST(CzRaster, SubPixelResampleWeighsOnlyCoveredColours) {
    // Covered orange then an uncovered blue pixel, a quarter pixel right:
    // the second target pixel has coverage R(0.25 x 255 + 0.75 x 0) = 64 and
    // the orange alone as its colour.
    CzRaster r;
    r.m_bufImage = MakePlane(24, 2, 1, [](int x, int) {
        return x == 0 ? std::vector<BYTE>{255, 128, 0} : std::vector<BYTE>{0, 0, 255};
    });
    r.m_bufImageMask =
        MakePlane(8, 2, 1, [](int x, int) { return std::vector<BYTE>{BYTE(x == 0 ? 255 : 0)}; });
    Cell cell(RECT{0, 0, 4, 1}, 1.0, 0);
    ASSERT_EQ(r.fnMergeImageSP(&cell.mem, CPointd(0.25, 0.0), 0, 0), 1);
    EXPECT_EQ(cell.At(0, 0)[0], 191); // 0.75 of the orange pixel
    EXPECT_EQ(cell.At(1, 0)[0], 64);
    EXPECT_EQ(cell.At(1, 0)[1], 32);
    EXPECT_EQ(cell.At(1, 0)[2], 0);
    EXPECT_EQ(cell.At(2, 0)[2], 0);
}

TEST(CzRaster, ShadowSubPixelKeepsItsOneColour) {
    CzRaster r;
    r.m_bufShadow = MakePlane(24, 3, 2, [](int, int) { return std::vector<BYTE>{10, 200, 30}; });
    r.m_bufShadowMask = Filled(8, 3, 2, 255);
    r.m_ptShadowOffset = CPointd(1.0, 0.0);
    Cell cell(RECT{0, 0, 8, 3}, 1.0, 0);
    ASSERT_EQ(r.fnMergeShadowSP(&cell.mem, CPointd(0.5, 0.5), 0, 0), 1);
    // Fully covered inside, the colour exact; half covered at the edges.
    EXPECT_EQ(cell.At(2, 1)[1], 200);
    EXPECT_EQ(cell.At(2, 1)[0], 10);
    EXPECT_EQ(cell.At(1, 1)[1], 100);
    EXPECT_EQ(cell.At(1, 1)[0], 5);
    EXPECT_EQ(cell.At(1, 0)[1], 50);
    EXPECT_EQ(cell.At(5, 1)[1], 0);
}

TEST(CzRaster, TransparencyPlaneAndPercentWeighTheImage) {
    CzRaster r;
    r.m_bufImage = Filled(24, 2, 1, 255);
    r.m_bufImageMask = Filled(8, 2, 1, 255);
    r.m_bufTransMask =
        MakePlane(8, 2, 1, [](int x, int) { return std::vector<BYTE>{BYTE(x == 0 ? 255 : 102)}; });
    for (bool sub : {false, true}) {
        Cell cell(RECT{0, 0, 2, 1}, 1.0, 0);
        ASSERT_EQ(sub ? r.fnMergeImageSP(&cell.mem, CPointd(0, 0), 50, 0)
                      : r.fnMergeImage(&cell.mem, CPointd(0, 0), 50),
                  1);
        EXPECT_EQ(cell.At(0, 0)[0], 128); // half transparent
        EXPECT_EQ(cell.At(1, 0)[0], 51);  // and the plane's 102 / 255 on top
    }
}

TEST(CzRaster, TwoPlaneTargetsCollectCoverage) {
    CzRaster r;
    r.m_bufImage = Filled(24, 2, 2, 240);
    r.m_bufImageMask =
        MakePlane(8, 2, 2, [](int x, int) { return std::vector<BYTE>{BYTE(x == 0 ? 255 : 100)}; });
    r.m_bufShadow = Filled(24, 2, 2, 0);
    r.m_bufShadowMask = Filled(8, 2, 2, 200);
    r.m_ptShadowOffset = CPointd(1, 0);
    for (bool sub : {false, true}) {
        SCOPED_TRACE(sub);
        std::vector<BYTE> image(4 * 2 * 3, 0), mask(4 * 2, 0);
        tagOUTLINEMEM2 target{image.data(), mask.data(), RECT{0, 0, 4, 2}, 1.0, tagDPOINT{0.0, 0.0}};
        ASSERT_EQ(sub ? r.fnMergeShadowSP(&target, CPointd(0, 0), 0, 0)
                      : r.fnMergeShadow(&target, CPointd(0, 0), 0),
                  1);
        ASSERT_EQ(sub ? r.fnMergeImageSP(&target, CPointd(0, 0), 0, 0)
                      : r.fnMergeImage(&target, CPointd(0, 0), 0),
                  1);
        // The target mask keeps the larger coverage of shadow and image.
        EXPECT_EQ(mask[0], 255);
        EXPECT_EQ(mask[1], 200);
        EXPECT_EQ(mask[2], 200);
        EXPECT_EQ(mask[3], 0);
        EXPECT_EQ(image[0], 240);
        EXPECT_EQ(image[3], 94); // 240 x 100 / 255 over the black shadow
    }
    std::vector<BYTE> image(3, 0);
    tagOUTLINEMEM2 noMask{image.data(), nullptr, RECT{0, 0, 1, 1}, 1.0, tagDPOINT{0.0, 0.0}};
    c32ResetDLLErrInfo();
    EXPECT_EQ(r.fnMergeImage(&noMask, CPointd(0, 0), 0), 0);
    EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), RASTER_ERR_TARGET);
    EXPECT_EQ(r.fnMergeShadowSP(&noMask, CPointd(0, 0), 0, 0), 0);
}

TEST(CzRaster, HitTest) {
    CzRaster r;
    r.m_bufImage = Filled(24, 4, 4, 0);
    r.m_bufImageMask = MakePlane(8, 4, 4, [](int x, int y) {
        return std::vector<BYTE>{BYTE(x == 1 && y == 1 ? 32 : (x == 2 && y == 1 ? 33 : 255))};
    });
    const CPointd origin(10, 10);
    EXPECT_EQ(r.fnHitTest(CPointd(11, 11), origin), 0); // 32 is not a hit
    EXPECT_EQ(r.fnHitTest(CPointd(12, 11), origin), 1); // 33 is
    EXPECT_EQ(r.fnHitTest(CPointd(13.4, 12), origin), 1);
    // On the right and bottom edges the position rounds past the mask.
    EXPECT_EQ(r.fnHitTest(CPointd(14, 12), origin), 0);
    EXPECT_EQ(r.fnHitTest(CPointd(12, 14), origin), 0);
    EXPECT_EQ(r.fnHitTest(CPointd(14.01, 12), origin), 0);
    // A shadow under the image answers where the image does not.
    r.m_bufShadow = Filled(24, 10, 10, 0);
    r.m_ptShadowOffset = CPointd(-3, -3);
    EXPECT_EQ(r.fnHitTest(CPointd(11, 11), origin), 1); // no shadow mask: its rectangle counts
    r.m_bufShadowMask = Filled(8, 10, 10, 20);
    EXPECT_EQ(r.fnHitTest(CPointd(11, 11), origin), 0);
    // Without an image mask the rectangle counts, edges included.
    r.m_bufImageMask.bufFree();
    EXPECT_EQ(r.fnHitTest(CPointd(14, 14), origin), 1);
    EXPECT_EQ(r.fnHitTest(CPointd(14.5, 14), origin), 0);
}

TEST(CzRaster, RectanglesCopiesAndClearing) {
    CzRaster r;
    r.m_bufImage = Filled(24, 10, 5, 1);
    r.m_bufImageMask = Filled(8, 10, 5, 2);
    r.m_ptImageOffset = CPointd(-2, -3);
    const CRectd image = r.fnGetImageRect(CPointd(100, 50));
    EXPECT_EQ(image, CRectd(98, 47, 108, 52));
    EXPECT_EQ(r.fnGetRasterRect(CPointd(100, 50)), image);
    r.m_bufShadow = Filled(24, 4, 4, 3);
    r.m_ptShadowOffset = CPointd(8, 2);
    EXPECT_EQ(r.fnGetShadowRect(CPointd(100, 50)), CRectd(108, 52, 112, 56));
    EXPECT_EQ(r.fnGetRasterRect(CPointd(100, 50)), CRectd(98, 47, 112, 56));

    // Copies own buffers of their own with the same pixels.
    CzRaster copy(r);
    EXPECT_NE(static_cast<HBUF32>(copy.m_bufImage), static_cast<HBUF32>(r.m_bufImage));
    EXPECT_EQ(copy.fnGetRasterRect(CPointd(100, 50)), r.fnGetRasterRect(CPointd(100, 50)));
    BYTE px[3] = {};
    copy.m_bufImage.bufGetMem(3, 3, 1, 1, px);
    EXPECT_EQ(px[0], 1);
    EXPECT_FALSE(static_cast<HBUF32>(copy.m_bufFillMask));
    {
        CzRaster assigned;
        assigned.m_bufFillMask = Filled(8, 2, 2, 0);
        assigned = copy;
        EXPECT_FALSE(static_cast<HBUF32>(assigned.m_bufFillMask));
        EXPECT_NE(static_cast<HBUF32>(assigned.m_bufShadow), static_cast<HBUF32>(copy.m_bufShadow));
    }
    r.fnClearRaster();
    EXPECT_FALSE(static_cast<HBUF32>(r.m_bufImage));
    EXPECT_FALSE(static_cast<HBUF32>(r.m_bufShadow));
    EXPECT_EQ(r.m_ptShadowOffset, CPointd(8, 2));
    EXPECT_TRUE(r.fnGetRasterRect(CPointd(0, 0)).IsRectEmpty());
    // The copy still holds its own pixels.
    copy.m_bufShadow.bufGetMem(0, 0, 1, 1, px);
    EXPECT_EQ(px[0], 3);
}

} // namespace
