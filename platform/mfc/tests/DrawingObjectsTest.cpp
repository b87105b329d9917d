// Device-context and drawing-object classes: XOR feedback that undoes
// itself, selecting objects back, the class library's own drawing.

#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/AfxWin.h"

namespace {

// Checks the drawing classes by the pixels they leave and by the handles selected into a device
// context. For drawing that should undo itself, a test takes a snapshot of the canvas, draws, and
// counts the differing pixels, zero meaning the ground is back. The pattern depends on position
// alone, so a second canvas can serve as the reference for the first. Pens and brushes are
// selected out again before they go out of scope, because GDI objects must not be deleted while a
// device context holds them.
constexpr int kW = 120;
constexpr int kH = 90;

// A memory DC over a bitmap filled with a pattern, so that XOR results
// differ from the ground everywhere.
class MemoryCanvas {
public:
    MemoryCanvas() {
        screen.Attach(::GetDC(nullptr));
        dc.CreateCompatibleDC(&screen);
        // Made compatible with the screen and not with the new memory DC, which starts with a
        // monochrome bitmap and would give another one.
        bitmap.CreateCompatibleBitmap(&screen, kW, kH);
        old = dc.SelectObject(&bitmap);
        // The masks keep each colour part within a byte: at x = 40 red is 280 & 0xFF = 24. The
        // bitmap has to be selected by now, or these pixels would have nowhere to go.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                dc.SetPixelV(x, y, RGB((x * 7) & 0xFF, (y * 5) & 0xFF, ((x + y) * 3) & 0xFF));
    }
    // The first bitmap goes back in before the members are destroyed, since bitmap is deleted
    // while dc still exists. The screen DC came from GetDC, so it is detached and released here;
    // the wrapper's own destructor would delete it instead.
    ~MemoryCanvas() {
        dc.SelectObject(old);
        ::ReleaseDC(nullptr, screen.Detach());
    }
    // Goes row by row, so pixel (x, y) is at index y * kW + x and two snapshots can be compared
    // entry by entry.
    std::vector<COLORREF> Pixels() {
        std::vector<COLORREF> p;
        p.reserve(kW * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                p.push_back(dc.GetPixel(x, y));
        return p;
    }
    CDC screen;
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
};

// Adds 1 for each unequal pair. Entries beyond the shorter list are not counted, which does not
// matter for snapshots of equal size.
size_t Differences(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}

} // namespace

TEST(DrawingObjectsTest, XorRectangleAndBezierDrawnTwiceLeaveTheSurfaceAsItWas) {
    MemoryCanvas canvas;
    std::vector<COLORREF> before = canvas.Pixels();
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    CPen* pOldPen = canvas.dc.SelectObject(&pen);
    // With no brush the rectangle is only an outline, and its inside is left out of the XOR.
    CGdiObject* pOldBrush = canvas.dc.SelectStockObject(NULL_BRUSH);
    // XOR with white flips every colour bit: a ground pixel of (70, 20, 42) becomes (185, 235,
    // 213), and the same drawing again turns it back.
    int oldRop = canvas.dc.SetROP2(R2_XORPEN);
    const POINT bezier[4] = {{10, 80}, {40, 5}, {80, 120}, {110, 10}};
    auto draw = [&] {
        canvas.dc.Rectangle(15, 12, 95, 70);
        canvas.dc.PolyBezier(bezier, 4);
    };
    draw();
    std::vector<COLORREF> once = canvas.Pixels();
    // The outline alone has 2 * 80 + 2 * 58 - 4 = 272 pixels. Those crossed by the curve are
    // flipped back, so the limit is set lower.
    EXPECT_GT(Differences(before, once), 200u) << "the feedback is visible";
    draw();
    EXPECT_EQ(Differences(before, canvas.Pixels()), 0u);
    canvas.dc.SetROP2(oldRop);
    canvas.dc.SelectObject(pOldBrush);
    canvas.dc.SelectObject(pOldPen);
}

TEST(DrawingObjectsTest, SelectObjectGivesBackThePreviousObjectAsAWrapperOfItsClass) {
    MemoryCanvas canvas;
    // The raw handles are noted first, so the wrappers returned later are compared with what GDI
    // itself reports.
    HGDIOBJ stockPen = ::GetCurrentObject(canvas.dc, OBJ_PEN);
    HGDIOBJ stockBrush = ::GetCurrentObject(canvas.dc, OBJ_BRUSH);
    CPen red(PS_SOLID, 3, RGB(255, 0, 0));
    CBrush blue(RGB(0, 0, 255));

    CPen* pOldPen = canvas.dc.SelectObject(&red);
    ASSERT_NE(pOldPen, nullptr);
    EXPECT_EQ(pOldPen->m_hObject, stockPen);
    EXPECT_TRUE(pOldPen->IsKindOf(RUNTIME_CLASS(CPen)));
    CBrush* pOldBrush = canvas.dc.SelectObject(&blue);
    EXPECT_EQ(pOldBrush->m_hObject, stockBrush);
    EXPECT_TRUE(pOldBrush->IsKindOf(RUNTIME_CLASS(CBrush)));
    EXPECT_EQ(canvas.dc.GetCurrentPen()->m_hObject, red.m_hObject);

    // Selecting the old ones back gives our objects, not wrappers of them.
    EXPECT_EQ(canvas.dc.SelectObject(pOldPen), &red);
    EXPECT_EQ(canvas.dc.SelectObject(pOldBrush), &blue);
    EXPECT_EQ(::GetCurrentObject(canvas.dc, OBJ_PEN), stockPen);

    // SaveDC/RestoreDC bring back what was selected at the save.
    int saved = canvas.dc.SaveDC();
    canvas.dc.SelectObject(&red);
    canvas.dc.SetTextColor(RGB(1, 2, 3));
    // Restoring brings back the pen and the text colour together, and it also frees the red pen
    // from the DC before the pen is destroyed.
    EXPECT_TRUE(canvas.dc.RestoreDC(saved));
    EXPECT_EQ(::GetCurrentObject(canvas.dc, OBJ_PEN), stockPen);
    EXPECT_NE(canvas.dc.GetTextColor(), RGB(1, 2, 3));
}

TEST(DrawingObjectsTest, DrawDragRectErasesThePreviousRectangleAndItself) {
    MemoryCanvas canvas;
    std::vector<COLORREF> before = canvas.Pixels();
    CRect first(10, 10, 60, 50);
    CRect second(30, 25, 100, 80);
    CSize size(3, 3);
    // A null previous rectangle means there is nothing to erase yet.
    canvas.dc.DrawDragRect(&first, size, nullptr, size);
    std::vector<COLORREF> withFirst = canvas.Pixels();
    // A frame 3 pixels thick around 50 by 40 covers 2000 - 44 * 34 = 504 pixels, so 100 is passed
    // even if a dithered brush leaves half of them alone.
    EXPECT_GT(Differences(before, withFirst), 100u);

    // Moving it: the first goes, the second comes.
    canvas.dc.DrawDragRect(&second, size, &first, size);
    std::vector<COLORREF> moved = canvas.Pixels();
    MemoryCanvas fresh;
    fresh.dc.DrawDragRect(&second, size, nullptr, size);
    EXPECT_EQ(Differences(moved, fresh.Pixels()), 0u) << "only the second rectangle is there";

    // An empty frame in its place erases it.
    canvas.dc.DrawDragRect(&second, CSize(0, 0), &second, size);
    EXPECT_EQ(Differences(before, canvas.Pixels()), 0u);
}

TEST(DrawingObjectsTest, FillSolidRectAndDraw3dRectPaintTheirColours) {
    MemoryCanvas canvas;
    canvas.dc.FillSolidRect(CRect(5, 5, 25, 15), RGB(10, 20, 30));
    EXPECT_EQ(canvas.dc.GetPixel(5, 5), RGB(10, 20, 30));
    // The rectangle runs from 5 up to but not including 25 and 15, so (24, 14) is its last pixel.
    EXPECT_EQ(canvas.dc.GetPixel(24, 14), RGB(10, 20, 30));
    EXPECT_NE(canvas.dc.GetPixel(25, 15), RGB(10, 20, 30)) << "right and bottom edges excluded";
    canvas.dc.Draw3dRect(CRect(40, 40, 60, 55), RGB(255, 255, 255), RGB(0, 0, 0));
    EXPECT_EQ(canvas.dc.GetPixel(40, 40), RGB(255, 255, 255));
    EXPECT_EQ(canvas.dc.GetPixel(58, 40), RGB(255, 255, 255));
    // The first colour stops one pixel short on the top and left sides, so the top right and
    // bottom left corners belong to the second colour.
    EXPECT_EQ(canvas.dc.GetPixel(59, 40), RGB(0, 0, 0));
    EXPECT_EQ(canvas.dc.GetPixel(40, 54), RGB(0, 0, 0));
    EXPECT_EQ(canvas.dc.GetPixel(59, 54), RGB(0, 0, 0));
    EXPECT_NE(canvas.dc.GetPixel(50, 47), RGB(0, 0, 0)) << "the inside stays";
}

TEST(DrawingObjectsTest, RegionsAndTheHalftoneBrush) {
    CRgn a, b, both;
    ASSERT_TRUE(a.CreateRectRgn(0, 0, 10, 10));
    ASSERT_TRUE(b.CreateRectRgn(5, 5, 20, 20));
    // CombineRgn needs a destination region that already exists; its contents are replaced, so an
    // empty one will do.
    ASSERT_TRUE(both.CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(both.CombineRgn(&a, &b, RGN_AND), SIMPLEREGION);
    CRect box;
    both.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(5, 5, 10, 10));
    EXPECT_TRUE(both.PtInRegion(7, 7));
    EXPECT_FALSE(both.PtInRegion(3, 3));

    CBrush* halftone = AfxGetHalftoneBrush();
    ASSERT_NE(halftone->m_hObject, nullptr);
    // Asking again gives the same object, so the brush is shared and a caller must not delete it.
    EXPECT_EQ(AfxGetHalftoneBrush(), halftone);
    EXPECT_EQ(CDC::GetHalftoneBrush(), halftone);
    MemoryCanvas canvas;
    canvas.dc.FillRect(CRect(0, 0, 8, 8), halftone);
    // A checkerboard: neighbours differ, diagonal neighbours agree.
    EXPECT_NE(canvas.dc.GetPixel(0, 0), canvas.dc.GetPixel(1, 0));
    EXPECT_EQ(canvas.dc.GetPixel(0, 0), canvas.dc.GetPixel(1, 1));
}

TEST(DrawingObjectsTest, ObjectsThatCannotBeMadeRaiseTheResourceException) {
    bool thrown = false;
    try {
        // A constructor cannot return a failure, so it throws. LoadBitmap below reports its
        // failure with FALSE and leaves the handle null.
        CBrush brush(static_cast<CBitmap*>(nullptr));
    } catch (CResourceException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(4321));
    EXPECT_EQ(missing.m_hObject, nullptr);
}
