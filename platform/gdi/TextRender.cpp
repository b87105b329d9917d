/*
 * Turns 8-bit text into anti-aliased glyph pixels on a DC's surface, in two stages. MeasureText
 * decodes the bytes into code points with a pixel advance for each, and DrawTextRun places that
 * run by the DC's alignment and the font's angle, so both need the same font. FontOf supplies it
 * but can return null, while the other two take a reference, so a caller has to check first.
 * DrawTextRun paints back to front: opaque rectangle, text background, glyphs, then underline and
 * strikeout. With TA_UPDATECP it also reads and moves the DC's current position, which lets
 * successive runs follow on.
 */
#include "platform/gdi/TextRender.h"

#include <cmath>

#include "platform/gdi/Raster.h"
#include "platform/gdi/Scan.h"

namespace kn {

std::shared_ptr<ResolvedFont> FontOf(DeviceContextObject& dc) {
    if (!dc.attr.fontObj)
        return nullptr;
    // The scale is passed as a magnitude, so a mapping with y pointing up resolves the same font
    // as one with y pointing down.
    return FontEngine::Get().Resolve(dc.attr.fontObj->log, std::abs(dc.ScaleY()));
}

int TextRun::Width() const {
    int w = 0;
    for (int a : advances)
        w += a;
    return w;
}

TextRun MeasureText(DeviceContextObject& dc, ResolvedFont& font, const char* text, int count, const int* dx) {
    TextRun run;
    if (!text || count <= 0)
        return run;
    DecodeText(text, count, run.codePoints, run.lengths);
    int byte = 0;
    for (size_t i = 0; i < run.codePoints.size(); ++i) {
        int a = 0;
        // dx is indexed by byte, not by character: a two-byte character with entries 6 and 6
        // advances 12. These values replace both the font's advance and charExtra.
        if (dx) {
            for (int k = 0; k < run.lengths[i]; ++k)
                a += dx[byte + k];
        } else {
            a = font.Advance(run.codePoints[i]) + dc.attr.charExtra;
        }
        byte += run.lengths[i];
        run.advances.push_back(a);
    }
    return run;
}

namespace {

// A rotated rectangle along the baseline: `from` to `to` along it, `above`
// to `below` across it (pixels, below positive), as a region.
RegionData BaselineBox(double ox, double oy, double c, double s, double from, double to, double above,
                       double below) {
    // Direction along the baseline (c, -s) and down across it (s, c), y down.
    auto at = [&](double along, double across) {
        // At angle zero this is (ox + along, oy + across); at 90 degrees c is 0 and s is 1, so
        // moving along the baseline goes up the surface.
        return PointD{ox + along * c + across * s, oy - along * s + across * c};
    };
    std::vector<PointD> p{at(from, above), at(to, above), at(to, below), at(from, below)};
    return PolygonRegion(p, {4}, ALTERNATE);
}

// Mixes each 8-bit channel by coverage `a`. Adding 127 before the division rounds to nearest: 255
// over 0 at coverage 128 gives 32767 / 255 = 128.
inline uint32_t Blend(uint32_t d, uint32_t s, unsigned a) {
    if (a >= 255)
        return s;
    unsigned na = 255 - a;
    unsigned r = (((s >> 16) & 0xFF) * a + ((d >> 16) & 0xFF) * na + 127) / 255;
    unsigned g = (((s >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * na + 127) / 255;
    unsigned b = ((s & 0xFF) * a + (d & 0xFF) * na + 127) / 255;
    return (r << 16) | (g << 8) | b;
}

} // namespace

bool DrawTextRun(DeviceContextObject& dc, int x, int y, UINT options, const RECT* rect, const TextRun& run,
                 ResolvedFont& font) {
    Surface* s = dc.Target();
    if (!s)
        return false;
    UINT align = dc.attr.textAlign;
    POINT ref = (align & TA_UPDATECP) ? dc.attr.position : POINT{x, y};
    POINT refS = dc.ToSurface(ref);
    double c = std::cos(font.angle), sn = std::sin(font.angle);
    int total = run.Width();
    double along = 0;
    switch (align & (TA_CENTER | TA_RIGHT)) {
    case TA_CENTER:
        along = -total / 2;
        break;
    case TA_RIGHT:
        along = -total;
        break;
    default:
        break;
    }
    const TEXTMETRICA& tm = font.metrics;
    double across = 0; // from the reference point down to the baseline
    switch (align & TA_BASELINE) {
    case TA_BASELINE:
        across = 0;
        break;
    case TA_BOTTOM:
        across = -tm.tmDescent;
        break;
    default:
        across = tm.tmAscent;
        break;
    }
    // Start of the baseline on the surface. For unrotated TA_BOTTOM text with a descent of 4,
    // across is -4 and the baseline lies 4 pixels above the reference point.
    double ox = refS.x + along * c + across * sn, oy = refS.y - along * sn + across * c;

    RegionData clip = dc.Clip();
    RECT surfaceRect{};
    if (rect) {
        surfaceRect = dc.RectToSurface(rect->left, rect->top, rect->right, rect->bottom);
        if (options & ETO_CLIPPED)
            clip = clip.IntersectRect(surfaceRect);
    }
    dc.BeginDraw();
    // UnionRect ignores empty rectangles, so starting from zeros does not stretch the dirty area
    // to the surface's corner.
    RECT dirty{0, 0, 0, 0};
    auto grow = [&](const RECT& r) { UnionRect(&dirty, &dirty, &r); };
    if ((options & ETO_OPAQUE) && rect) {
        RegionData area = dc.Clip().IntersectRect(surfaceRect);
        PaintSolid(*s, area, TargetPixel(dc, dc.attr.bkColour), R2_COPYPEN);
        grow(area.Box());
    }
    if (dc.attr.bkMode == OPAQUE && total > 0) {
        RegionData cell = BaselineBox(ox, oy, c, sn, 0, total, -tm.tmAscent, tm.tmDescent).Intersect(clip);
        PaintSolid(*s, cell, TargetPixel(dc, dc.attr.bkColour), R2_COPYPEN);
        grow(cell.Box());
    }
    uint32_t fg = TargetPixel(dc, dc.attr.textColour);
    bool mono = dc.Mono();
    RECT box = clip.Box();
    double pen = 0;
    for (size_t i = 0; i < run.codePoints.size(); ++i) {
        const GlyphImage& g = font.Glyph(run.codePoints[i]);
        // The pen itself stays unrounded; rounding per glyph keeps errors from adding up along a
        // rotated run.
        int gx = static_cast<int>(std::lround(ox + pen * c)) + g.left;
        int gy = static_cast<int>(std::lround(oy - pen * sn)) - g.top;
        // Advanced before the skip below, so a blank or clipped glyph still moves the ones after
        // it.
        pen += run.advances[i];
        if (g.width == 0 || gx >= box.right || gy >= box.bottom || gx + g.width <= box.left ||
            gy + g.rows <= box.top)
            continue;
        RegionData area = clip.IntersectRect(RECT{gx, gy, gx + g.width, gy + g.rows});
        for (const auto& band : area.Bands())
            for (int yy = band.top; yy < band.bottom; ++yy) {
                uint32_t* row = s->Row(yy);
                // The area lies within the glyph's rectangle, which keeps yy - gy and xx - gx
                // inside the coverage rows of g.width bytes.
                const uint8_t* cov = g.coverage.data() + static_cast<size_t>(yy - gy) * g.width;
                for (size_t k = 0; k + 1 < band.xs.size(); k += 2)
                    for (int xx = band.xs[k]; xx < band.xs[k + 1]; ++xx) {
                        unsigned a = cov[xx - gx];
                        if (!a)
                            continue;
                        // A mono target gets no blended shades: coverage of 128 or more sets the
                        // text colour, less leaves the pixel as it was.
                        row[xx] = mono ? (a >= 128 ? fg : row[xx]) : Blend(row[xx] & 0xFFFFFF, fg, a);
                    }
            }
        grow(area.Box());
    }
    if (total > 0 && (font.log.lfUnderline || font.log.lfStrikeOut)) {
        RegionData lines;
        if (font.log.lfUnderline)
            lines = lines.Unite(BaselineBox(ox, oy, c, sn, 0, total, font.underlinePos,
                                            font.underlinePos + font.underlineSize));
        if (font.log.lfStrikeOut)
            lines = lines.Unite(
                BaselineBox(ox, oy, c, sn, 0, total, -font.strikePos, -font.strikePos + font.strikeSize));
        lines = lines.Intersect(clip);
        PaintSolid(*s, lines, fg, R2_COPYPEN);
        grow(lines.Box());
    }
    dc.EndDraw(dirty);
    if (align & TA_UPDATECP) {
        int move = (align & (TA_CENTER | TA_RIGHT)) == TA_CENTER  ? 0
                   : (align & (TA_CENTER | TA_RIGHT)) == TA_RIGHT ? -total
                                                                  : total;
        // Advances are pixels, so the move is made in device space and converted back. A
        // left-aligned run 40 wide at 90 degrees moves the position up by 40; a centred run leaves
        // it in place.
        POINT dev = dc.ToDevice(ref);
        dev.x += static_cast<LONG>(std::lround(move * c));
        dev.y -= static_cast<LONG>(std::lround(move * sn));
        dc.attr.position = dc.ToLogical(dev);
    }
    return true;
}

} // namespace kn
