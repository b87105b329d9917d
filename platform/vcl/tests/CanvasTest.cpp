// The canvas on a form's pixels: clipped text, focus rectangles that undo
// themselves, 3-D frames, fonts and their metrics, pictures.

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/Text.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"
#include "platform/vcl/tests/VclTest.h"

namespace {

// A form that paints what the test asks, and the snapshot of its client area.
class CanvasTest : public VclTest {
protected:
    // Paint and the tests depend on this setup: its loops cover exactly 200 by 120 client pixels,
    // and white is the colour expected wherever nothing was drawn.
    void SetUp() override {
        form = TCustomForm::CreateNew<TForm>(Application);
        form->SetClientSize(200, 120);
        form->SetColor(clWhite);
        form->Show();
        driver.PumpUntilIdle();
    }
    // Paints on the form and returns its client pixels as COLORREFs.
    std::vector<std::vector<COLORREF>> Paint(const std::function<void(TCanvas*)>& paint) {
        // The handler holds its own copy of paint because it stays on the form after this method
        // returns, until the next call replaces it.
        form->OnPaint = [paint, this](TObject*) { paint(form->Canvas()); };
        form->Invalidate();
        kn::Surface shot = driver.Snapshot(form->Handle());
        RECT wr;
        GetWindowRect(form->Handle(), &wr);
        POINT origin{0, 0};
        ClientToScreen(form->Handle(), &origin);
        // The snapshot starts at the window's corner, not at the client area's. With a border of 4
        // and a top of 23 pixels, client pixel (0, 0) is column 4 of row 23.
        int ox = origin.x - wr.left, oy = origin.y - wr.top;
        std::vector<std::vector<COLORREF>> px(120, std::vector<COLORREF>(200));
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x) {
                uint32_t p = shot.Row(oy + y)[ox + x];
                // The surface keeps red in bits 16 to 23, a COLORREF keeps it in the low byte:
                // 0xFF8000 becomes RGB(255, 128, 0), which is 0x0080FF.
                px[static_cast<size_t>(y)][static_cast<size_t>(x)] = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            }
        return px;
    }
    // Right and bottom are exclusive, as in any RECT, and an empty rectangle gives false. Nothing
    // is clamped, so r must lie within the 200 by 120 pixels.
    static bool AnyOf(const std::vector<std::vector<COLORREF>>& px, COLORREF c, RECT r) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (px[static_cast<size_t>(y)][static_cast<size_t>(x)] == c)
                    return true;
        return false;
    }
    TForm* form = nullptr;
};

TEST_F(CanvasTest, TextRectIsCutToItsRectangle) {
    // The text gives three edges something to cut: it starts at y 16, above the top at 20, its
    // height of 20 takes it past the bottom at 34, and ten wide letters run beyond the right edge
    // at 60.
    RECT box{20, 20, 60, 34};
    auto px = Paint([&](TCanvas* c) {
        c->Font()->SetColor(clBlack);
        c->Font()->SetHeight(-20);
        c->Brush()->SetColor(clYellow);
        c->TextRect(box, 22, 16, "WWWWWWWWWW");
    });
    EXPECT_TRUE(AnyOf(px, RGB(0, 0, 0), box)) << "text inside";
    EXPECT_TRUE(AnyOf(px, RGB(255, 255, 0), box)) << "the brush fills the rectangle";
    EXPECT_FALSE(AnyOf(px, RGB(0, 0, 0), {60, 0, 200, 120})) << "nothing right of it";
    EXPECT_FALSE(AnyOf(px, RGB(0, 0, 0), {0, 34, 200, 120})) << "nothing below it";
    EXPECT_FALSE(AnyOf(px, RGB(0, 0, 0), {0, 0, 200, 20})) << "nothing above it";
}

// The focus rectangle is drawn by XOR, so a second pass restores the pixels. It lies partly on
// navy and partly on white, which tests the undo over both colours.
TEST_F(CanvasTest, AFocusRectangleDrawnTwiceLeavesNothing) {
    auto plain = Paint([](TCanvas* c) {
        c->Brush()->SetColor(clNavy);
        c->FillRect({10, 10, 100, 60});
    });
    auto once = Paint([](TCanvas* c) {
        c->Brush()->SetColor(clNavy);
        c->FillRect({10, 10, 100, 60});
        c->DrawFocusRect({5, 5, 80, 50});
    });
    auto twice = Paint([](TCanvas* c) {
        c->Brush()->SetColor(clNavy);
        c->FillRect({10, 10, 100, 60});
        c->DrawFocusRect({5, 5, 80, 50});
        c->DrawFocusRect({5, 5, 80, 50});
    });
    // Without this check, a DrawFocusRect that drew nothing would pass the next one.
    EXPECT_NE(once, plain);
    EXPECT_EQ(twice, plain);
}

TEST_F(CanvasTest, Frame3DRingsAndTheRectangleThatIsLeft) {
    RECT inner{};
    auto px = Paint([&](TCanvas* c) {
        RECT r{10, 10, 50, 40};
        // Frame3D changes r itself, moving each side in by the width of 2: 10 becomes 12, 50
        // becomes 48 and 40 becomes 38.
        Frame3D(c, r, clRed, clBlue, 2);
        inner = r;
    });
    EXPECT_EQ(inner.left, 12);
    EXPECT_EQ(inner.top, 12);
    EXPECT_EQ(inner.right, 48);
    EXPECT_EQ(inner.bottom, 38);
    COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y)][static_cast<size_t>(x)]; };
    for (int ring = 0; ring < 2; ++ring) {
        // Right and bottom are exclusive, so the outer ring's last column is 49 and its last row
        // 39; the inner ring runs from 11 to 48 and from 11 to 38.
        int l = 10 + ring, t = 10 + ring, r = 49 - ring, b = 39 - ring;
        EXPECT_EQ(at(l, t), red) << ring;
        EXPECT_EQ(at(l + 5, t), red) << "top edge " << ring;
        // The red top edge stops one pixel short, because the top-right corner belongs to the blue
        // side, as does the bottom-left one.
        EXPECT_EQ(at(r - 1, t), red) << ring;
        EXPECT_EQ(at(l, t + 5), red) << "left edge " << ring;
        EXPECT_EQ(at(r, t), blue) << "top-right corner " << ring;
        EXPECT_EQ(at(r, t + 5), blue) << "right edge " << ring;
        EXPECT_EQ(at(l + 5, b), blue) << "bottom edge " << ring;
        EXPECT_EQ(at(l, b), blue) << "bottom-left corner " << ring;
    }
    EXPECT_EQ(at(30, 25), RGB(255, 255, 255)) << "inside is left alone";
    EXPECT_EQ(at(9, 9), RGB(255, 255, 255)) << "outside too";
    EXPECT_EQ(at(50, 40), RGB(255, 255, 255));
}

TEST_F(CanvasTest, FontsHaveTheirFaceSizeAndMetrics) {
    TFont font;
    // Heights and sizes convert at 96 pixels to 72 points, rounded: size 8 is 10.67, so -11, and
    // size 10 is 13.33, so -13. Back again, 13 pixels are 9.75 points, so 10.
    EXPECT_EQ(font.Name(), "MS Sans Serif");
    EXPECT_EQ(font.Height(), -11);
    EXPECT_EQ(font.Size(), 8);
    font.SetSize(10);
    EXPECT_EQ(font.Height(), -13);
    font.SetHeight(-13);
    EXPECT_EQ(font.Size(), 10);
    font.SetHeight(-11);
    form->Canvas()->SetFont(&font);
    HDC screen = GetDC(form->Handle());
    form->Canvas()->SetHandle(screen);
    char face[64] = {};
    GetTextFaceA(form->Canvas()->Handle(), sizeof face, face);
    EXPECT_STREQ(face, "MS Sans Serif");
    SIZE platform{};
    // A font made directly through GDI gives the reference extents, so the canvas is measured
    // against the platform and not against fixed numbers.
    HFONT f = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, f);
    GetTextExtentPoint32A(dc, "Wg", 2, &platform);
    // The font must leave the device context before it is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(f);
    EXPECT_EQ(form->Canvas()->TextHeight("Wg"), platform.cy);
    EXPECT_EQ(form->Canvas()->TextWidth("Wg"), platform.cx);
    // The canvas has to let go of the device context before it is released.
    form->Canvas()->SetHandle(nullptr);
    ReleaseDC(form->Handle(), screen);
    // Bold is a heavier face of the same size.
    font.SetStyle({fsBold});
    form->Canvas()->SetFont(&font);
    EXPECT_TRUE(form->Canvas()->Font()->Style().Contains(fsBold));
}

TEST_F(CanvasTest, AnImagesCanvasMakesItsBitmapOnFirstUse) {
    auto* image = new TImage(form);
    image->SetParent(form);
    // The bounds come before the first use of Canvas, since the new bitmap takes its 40 by 30 size
    // from the control.
    image->SetBounds(20, 20, 40, 30);
    EXPECT_TRUE(image->Picture()->Bitmap()->Empty());
    image->Canvas()->Brush()->SetColor(clGreen);
    image->Canvas()->FillRect({0, 0, 40, 30});
    EXPECT_EQ(image->Picture()->Width(), 40);
    EXPECT_EQ(image->Picture()->Height(), 30);
    // The form paints nothing itself, so the green at (30, 30) can only come from the image, while
    // (10, 10) lies outside it.
    auto px = Paint([](TCanvas*) {});
    EXPECT_EQ(px[30][30], RGB(0, 128, 0));
    EXPECT_EQ(px[10][10], RGB(255, 255, 255));
}

TEST_F(CanvasTest, ColoursAndTheirNames) {
    // The high byte 0x80 marks a system colour and the low byte is its GetSysColor index:
    // COLOR_BTNFACE is 15, hence 0x8000000F.
    EXPECT_EQ(static_cast<uint32_t>(clBtnFace), 0x8000000Fu);
    EXPECT_EQ(static_cast<uint32_t>(clWindow), 0x80000005u);
    EXPECT_EQ(static_cast<uint32_t>(clWindowText), 0x80000008u);
    EXPECT_EQ(static_cast<uint32_t>(clBtnShadow), 0x80000010u);
    EXPECT_EQ(static_cast<uint32_t>(clBtnHighlight), 0x80000014u);
    EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ColorToRGB(clNavy), RGB(0, 0, 128));
    TColor c = 0;
    EXPECT_TRUE(IdentToColor("clbtnface", c));
    EXPECT_EQ(c, clBtnFace);
    EXPECT_FALSE(IdentToColor("clPlum", c));
    EXPECT_EQ(ColorToString(clMaroon), "clMaroon");
}

} // namespace
