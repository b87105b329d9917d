/*
 * Turns pixels into luma and chroma percentages and draws them as a vectorscope or a waveform
 * monitor with GDI. The pens and the font sit in one file-level record that vtMakeDrawingObjects
 * fills and vtFreeDrawingObjects empties, so drawing belongs between those two calls. A caller
 * gets a row pointer from vtFrameRow, which checks the frame header, and passes it to either
 * instrument. Each instrument draws its frame and graticule first, then measures pixels with
 * vtMeasure and lays the trace on top; with a null row it stops after the graticule.
 */
#include "colour/videotune/Monitors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gdi/Gdi.h"

namespace {

// A null member means the object is not made; vtFreeDrawingObjects skips it, and the instruments
// then keep the font already in the device context.
struct DrawingObjects {
    HFONT font = nullptr;
    HPEN green = nullptr;
    HPEN red = nullptr;
    HPEN grey = nullptr;
    HPEN midGrey = nullptr;
    HPEN darkGrey = nullptr;
    HPEN dotted = nullptr;
};

DrawingObjects g_objects;

// Angles in radians from eighths of a turn, as the instruments form them.
double Angle(double eighths) {
    // atan(1) is an eighth of a turn, so Angle(2) is a quarter turn, about 1.5708.
    return eighths * std::atan(1.0);
}

void Text(HDC dc, int x, int y, const char* text) {
    TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

// LineTo leaves out the end point itself, so joined segments rely on the next one to paint the
// shared pixel.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

} // namespace

void vtMakeDrawingObjects() {
    LOGFONTA lf{};
    lf.lfHeight = 7;
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = FIXED_PITCH;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
    g_objects.font = CreateFontIndirectA(&lf);
    g_objects.green = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    g_objects.red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    g_objects.grey = CreatePen(PS_SOLID, 1, RGB(0xC0, 0xC0, 0xC0));
    g_objects.midGrey = CreatePen(PS_SOLID, 1, RGB(0xA0, 0xA0, 0xA0));
    g_objects.darkGrey = CreatePen(PS_SOLID, 1, RGB(0x5C, 0x5C, 0x5C));
    // A dotted style needs a pen width of 1; GDI draws wider pens of this kind solid.
    g_objects.dotted = CreatePen(PS_DOT, 1, RGB(0xC0, 0xC0, 0xC0));
}

void vtFreeDrawingObjects() {
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(g_objects.font), static_cast<HGDIOBJ>(g_objects.green),
                      static_cast<HGDIOBJ>(g_objects.red), static_cast<HGDIOBJ>(g_objects.grey),
                      static_cast<HGDIOBJ>(g_objects.midGrey), static_cast<HGDIOBJ>(g_objects.darkGrey),
                      static_cast<HGDIOBJ>(g_objects.dotted)})
        if (o)
            DeleteObject(o);
    // Clearing the handles makes a second call harmless and keeps deleted pens from being selected
    // later.
    g_objects = {};
}

// Lends the pen: it stays owned here, must not be deleted by the caller, and is null outside the
// make and free pair.
HPEN vtRedPen() {
    return g_objects.red;
}

// Pure red gives Y 29, I 60, Q 20 and C 63. Pure white sums to just under 255 because of the
// single-precision factors, so it is cut to 254 and Y is 99; other precision or rounding would
// shift such readings.
void vtMeasure(BYTE blue, BYTE green, BYTE red, VTMEASURE* m) {
    // The factors are single-precision constants; the sums are formed in
    // extended precision and truncated.
    const long double b = blue, g = green, r = red;
    const long double y = static_cast<long double>(0.59f) * g + static_cast<long double>(0.11f) * b +
                          static_cast<long double>(0.3f) * r;
    const long double i = static_cast<long double>(0.6f) * r - static_cast<long double>(0.28f) * g -
                          static_cast<long double>(0.32f) * b;
    const long double q = static_cast<long double>(0.21f) * r - static_cast<long double>(0.52f) * g +
                          static_cast<long double>(0.31f) * b;
    m->Y = static_cast<int>(y) * 100 / 255;
    m->I = static_cast<int>(i) * 100 / 255;
    m->Q = static_cast<int>(q) * 100 / 255;
    m->C = static_cast<int>(std::sqrt(static_cast<double>(m->I * m->I + m->Q * m->Q)));
}

const BYTE* vtFrameRow(const BITMAPINFOHEADER* h, SIZE_T blockSize, int width, int lines, int line) {
    // The block size is tested before any header field is read.
    if (!h || blockSize < sizeof(BITMAPINFOHEADER) || width <= 0 || lines <= 0 || line < 0 || line >= lines)
        return nullptr;
    // The height must equal the positive line count, so a top-down frame with a negative biHeight
    // is refused. A header longer than the basic one is accepted.
    if (h->biSize < sizeof(BITMAPINFOHEADER) || h->biBitCount != 24 || h->biCompression != BI_RGB ||
        h->biWidth != width || h->biHeight != lines)
        return nullptr;
    // Rows are padded to four bytes: width 3 takes 12 bytes, width 2 takes 8.
    const SIZE_T stride = (static_cast<SIZE_T>(width) * 3 + 3) & ~SIZE_T(3);
    // The first test keeps the subtraction from wrapping, and dividing instead of multiplying
    // avoids an overflow for huge sizes.
    if (h->biSize > blockSize || (blockSize - h->biSize) / stride < static_cast<SIZE_T>(lines))
        return nullptr;
    return reinterpret_cast<const BYTE*>(h) + h->biSize + stride * static_cast<SIZE_T>(lines - line - 1);
}

// The four strips overlap at the corners. The bottom and right ones are filled last, so the
// top-right and bottom-left corners take the second colour.
void vtFrameArea(HDC dc, const RECT& a, bool raised) {
    HBRUSH light = static_cast<HBRUSH>(GetStockObject(raised ? WHITE_BRUSH : GRAY_BRUSH));
    HBRUSH dark = static_cast<HBRUSH>(GetStockObject(raised ? GRAY_BRUSH : WHITE_BRUSH));
    RECT top{a.left - 1, a.top - 1, a.right + 1, a.top};
    RECT left{a.left - 1, a.top - 1, a.left, a.bottom + 1};
    RECT bottom{a.left - 1, a.bottom, a.right + 1, a.bottom + 1};
    RECT right{a.right, a.top - 1, a.right + 1, a.bottom + 1};
    FillRect(dc, &top, light);
    FillRect(dc, &left, light);
    FillRect(dc, &bottom, dark);
    FillRect(dc, &right, dark);
}

void vtDrawVectorscope(HDC dc, const RECT& a, const BYTE* row, int width) {
    const int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
    // Half the width of the ellipse drawn below. Only the width counts, so the area should be
    // about square for trace and targets to fit the circle.
    const int radius = (a.right - a.left - 4) / 2;
    vtFrameArea(dc, a, true);
    // Restoring this state also deselects the shared pens, which could not be deleted properly
    // while selected.
    const int saved = SaveDC(dc);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    if (g_objects.font)
        SelectObject(dc, g_objects.font);
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, RGB(0xE0, 0xE0, 0xE0));
    Ellipse(dc, a.left + 2, a.top + 2, a.right - 2, a.bottom - 2);

    SelectObject(dc, g_objects.grey);
    const float reach = static_cast<float>((a.right - a.left) / 2 - 10);
    // Draws from 30 pixels off the centre out to reach, leaving the middle free. Adding the sine
    // makes angles run clockwise on screen, while targets and trace subtract it and run
    // anticlockwise.
    auto spoke = [&](double angle, POINT* end) {
        const double c = std::cos(angle), s = std::sin(angle);
        end->x = cx + static_cast<int>(reach * c);
        end->y = cy + static_cast<int>(reach * s);
        Line(dc, cx - static_cast<int>(-30 * c), cy - static_cast<int>(-30 * s), end->x, end->y);
    };
    for (int k = 0; k < 4; ++k) {
        POINT end;
        spoke(Angle(2.0 * k), &end);
        if (k == 0)
            Text(dc, end.x - 10, end.y + 2, "R-Y");
        if (k == 3)
            Text(dc, end.x + 2, end.y + 6, "B-Y");
    }
    const struct {
        const char* label;
        int dx, dy;
    } axes[4] = {{"-I", 2, -10}, {"-Q", -4, -14}, {"I", -3, 6}, {"Q", -2, 6}};
    for (int k = 0; k < 4; ++k) {
        POINT end;
        spoke(Angle(2.0 * k + 1.2666666666666666), &end);
        Text(dc, end.x + axes[k].dx, end.y + axes[k].dy, axes[k].label);
    }

    SelectObject(dc, GetStockObject(WHITE_PEN));
    const struct {
        const char* label;
        double eighths;
        int m, dx, dy;
    } targets[6] = {{"MG", 1.3555555555555556, 42, 6, 0},    {"R", 2.2888888888888888, 46, -12, 0},
                    {"YL", 3.7111111111111112, 32, -16, -2}, {"G", 5.3555555555555556, 42, 6, 0},
                    {"CY", 6.2888888888888888, 46, 8, -8},   {"B", 7.7111111111111112, 32, 6, 0}};
    // m is a distance in the trace's units, 63 being the full radius. For R at 103 degrees and
    // radius 100 the box centre is 16 pixels left of and 70 above the middle.
    for (const auto& t : targets) {
        const double angle = Angle(t.eighths);
        const int x = cx + static_cast<int>(radius * std::cos(angle)) * t.m / 63;
        const int y = cy - static_cast<int>(radius * std::sin(angle)) * t.m / 63;
        Rectangle(dc, x - 4, y - 4, x + 4, y + 4);
        Text(dc, x + t.dx, y + t.dy, t.label);
    }
    RestoreDC(dc, saved);

    if (!row || width <= 0)
        return;
    const int saved2 = SaveDC(dc);
    POINT oldOrigin;
    SetViewportOrgEx(dc, cx, cy, &oldOrigin);
    SelectObject(dc, g_objects.green);
    // The trace starts at the centre, so the first segment leads from there to the first pixel's
    // point.
    MoveToEx(dc, 0, 0, nullptr);
    const double k = 1.0 / 63.0;
    const double rotation = Angle(0.7333333333333333);
    for (int i = 0; i < width; ++i) {
        VTMEASURE m;
        vtMeasure(row[3 * i], row[3 * i + 1], row[3 * i + 2], &m);
        const double t = (m.I == 0 && m.Q == 0) ? rotation : std::atan2(m.I, m.Q) + rotation;
        LineTo(dc, static_cast<int>(std::cos(t) * radius * m.C * k),
               -static_cast<int>(std::sin(t) * radius * m.C * k));
    }
    SetViewportOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
    RestoreDC(dc, saved2);
}

// For a height of 190 the step is 10: level 0 (k = 4) lies 50 above the bottom and level 50 (k =
// 9) lies 100 above. The trace offsets in vtDrawWaveform depend on this spacing.
int vtWaveformLevelY(const RECT& a, int k) {
    const int step = (a.bottom - a.top) / 19;
    return a.bottom - step * (k + 1);
}

void vtDrawWaveform(HDC dc, const RECT& a, const BYTE* row, int width, int view) {
    const int step = (a.bottom - a.top) / 19;
    vtFrameArea(dc, a, true);
    const int saved = SaveDC(dc);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, a.left + 2, a.top + 2, a.right - 2, a.bottom - 2);
    if (g_objects.font)
        SelectObject(dc, g_objects.font);
    SetTextAlign(dc, TA_BASELINE);
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, RGB(0xE0, 0xE0, 0xE0));
    for (int k = 0; k <= 18; ++k) {
        const int level = -40 + 10 * k;
        const int y = vtWaveformLevelY(a, k);
        // Every second level is labelled, and its line starts further right to leave room for the
        // number.
        if (level % 20 == 0) {
            char label[8];
            std::snprintf(label, sizeof label, "%d", level);
            Text(dc, a.left + 4, y + 2, label);
            SelectObject(dc, level == 0 ? g_objects.dotted : g_objects.midGrey);
            Line(dc, a.left + 20, y, a.right - 4, y);
        } else {
            SelectObject(dc, level == 50 ? g_objects.dotted : g_objects.darkGrey);
            Line(dc, a.left + 4, y, a.right - 4, y);
        }
    }
    if (row && width > 0) {
        POINT oldOrigin;
        // The origin moves to level 0, five steps above the bottom, so a percentage p is plotted
        // at -(step * p / 10).
        SetViewportOrgEx(dc, a.left + 20, a.bottom - 5 * step, &oldOrigin);
        const int traceWidth = view == VT_PARADE ? (a.right - a.left - 28) / 3 : a.right - a.left - 68;
        // An area too narrow gives n of zero or less; the n > 0 tests below then skip the trace
        // and the division by n in pixel.
        const int n = std::min(width, traceWidth);
        // Five steps above level 0 is the level 50 line, the centre for signed values.
        const int e = -5 * step;
        auto pixel = [&](int j) {
            // Spreads the columns over the row: with 640 pixels in 200 columns, column 199 reads
            // pixel 636. The index stays below width, and long long keeps the product from
            // overflowing.
            return row + 3 * static_cast<size_t>(static_cast<long long>(j) * width / n);
        };
        HPEN white = static_cast<HPEN>(GetStockObject(WHITE_PEN));
        if (n > 0 && view == VT_PARADE) {
            SelectObject(dc, white);
            Line(dc, 0, 0, 4, 0);
            // Three panels of n columns side by side: luma from level 0, then blue minus luma and
            // red minus luma around level 50.
            POINT luma{4, 0}, blue{n + 4, e}, red{2 * n + 4, e};
            for (int j = 0; j < n; ++j) {
                const BYTE* p = pixel(j);
                VTMEASURE m;
                vtMeasure(p[0], p[1], p[2], &m);
                // Pure blue gives 100 - 10 = 90, plotted at level 140; pure yellow gives 0 - 88,
                // plotted at level -38. Both stay on the scale.
                const int bp = p[0] * 100 / 255, rp = p[2] * 100 / 255;
                POINT nl{4 + j, -(step * m.Y / 10)};
                POINT nb{n + 4 + j, e - step * (bp - m.Y) / 10};
                POINT nr{2 * n + 4 + j, e - step * (rp - m.Y) / 10};
                Line(dc, luma.x, luma.y, nl.x, nl.y);
                Line(dc, blue.x, blue.y, nb.x, nb.y);
                Line(dc, red.x, red.y, nr.x, nr.y);
                luma = nl;
                blue = nb;
                red = nr;
            }
        } else if (n > 0) {
            POINT previous{24, 0};
            if (view == VT_COMPOSITE || view == VT_LUMA) {
                SelectObject(dc, white);
                Line(dc, 0, 0, 24, 0);
            }
            int x = 24;
            for (int j = 0; j < n; ++j) {
                x = 24 + j;
                const BYTE* p = pixel(j);
                VTMEASURE m;
                vtMeasure(p[0], p[1], p[2], &m);
                if (view == VT_COMPOSITE) {
                    SelectObject(dc, g_objects.green);
                    // The bar spans Y - C to Y + C: for pure red, levels -34 to 92. The luma line
                    // is drawn after it and stays visible.
                    Line(dc, x, -(step * (m.C + m.Y) / 10), x, step * (m.C - m.Y) / 10);
                } else if (view == VT_CHROMA) {
                    SelectObject(dc, g_objects.green);
                    Line(dc, x, e - step * m.C / 10, x, e + step * m.C / 10);
                }
                if (view == VT_COMPOSITE || view == VT_LUMA) {
                    SelectObject(dc, white);
                    const POINT next{x, -(step * m.Y / 10)};
                    Line(dc, previous.x, previous.y, next.x, next.y);
                    previous = next;
                }
            }
            // Brings the luma line back to level 0 and adds a short tail, mirroring the lead-in on
            // the left.
            if (view == VT_COMPOSITE || view == VT_LUMA) {
                SelectObject(dc, white);
                MoveToEx(dc, previous.x, previous.y, nullptr);
                LineTo(dc, x, 0);
                LineTo(dc, x + 12, 0);
            }
        }
        SetViewportOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
    }
    RestoreDC(dc, saved);
}
