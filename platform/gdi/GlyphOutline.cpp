// Glyph outlines and glyph bitmaps in the platform's record layouts:
// TTPOLYGONHEADER per contour followed by TTPOLYCURVE records with 16.16
// fixed-point points, glyph space with y growing upwards.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gdi/Text.h"
#include "platform/gdi/TextRender.h"

using namespace kn;

namespace {

struct Pt {
    double x, y; // pixels
};

FIXED ToFixed(double v) {
    long fixed = std::lround(v * 65536.0);
    FIXED f;
    f.value = static_cast<short>(fixed >> 16);
    f.fract = static_cast<WORD>(fixed & 0xFFFF);
    return f;
}

double FixedValue(const FIXED& f) {
    return f.value + f.fract / 65536.0;
}

// Writes contours as records: each contour a start point and a list of
// (type, points) pieces that end back at the start.
class RecordWriter {
public:
    void BeginContour(Pt start) {
        contourStart_ = bytes_.size();
        bytes_.resize(bytes_.size() + sizeof(TTPOLYGONHEADER));
        TTPOLYGONHEADER h{};
        h.dwType = TT_POLYGON_TYPE;
        h.pfxStart = Fix(start);
        std::memcpy(bytes_.data() + contourStart_, &h, sizeof h);
        curveType_ = 0;
    }
    // Adds points of a piece; pieces of the same type join one record,
    // except quadratic splines, which have to end each on a curve point of
    // their own when `separate` is set.
    void Add(WORD type, const std::vector<Pt>& points, bool separate = false) {
        if (points.empty())
            return;
        if (type != curveType_ || separate) {
            curveStart_ = bytes_.size();
            bytes_.resize(bytes_.size() + 4);
            curveType_ = type;
        }
        for (const Pt& p : points) {
            POINTFX f = Fix(p);
            size_t at = bytes_.size();
            bytes_.resize(at + sizeof f);
            std::memcpy(bytes_.data() + at, &f, sizeof f);
        }
        WORD count = static_cast<WORD>((bytes_.size() - curveStart_ - 4) / sizeof(POINTFX));
        std::memcpy(bytes_.data() + curveStart_, &type, 2);
        std::memcpy(bytes_.data() + curveStart_ + 2, &count, 2);
    }
    void EndContour() {
        DWORD cb = static_cast<DWORD>(bytes_.size() - contourStart_);
        std::memcpy(bytes_.data() + contourStart_, &cb, 4);
        curveType_ = 0;
    }
    void SetMatrix(const MAT2* m) {
        if (!m)
            return;
        m11_ = FixedValue(m->eM11);
        m12_ = FixedValue(m->eM12);
        m21_ = FixedValue(m->eM21);
        m22_ = FixedValue(m->eM22);
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    POINTFX Fix(Pt p) const {
        POINTFX f;
        f.x = ToFixed(p.x * m11_ + p.y * m21_);
        f.y = ToFixed(p.x * m12_ + p.y * m22_);
        return f;
    }
    std::vector<uint8_t> bytes_;
    size_t contourStart_ = 0, curveStart_ = 0;
    WORD curveType_ = 0;
    double m11_ = 1, m12_ = 0, m21_ = 0, m22_ = 1;
};

Pt Mid(Pt a, Pt b) {
    return Pt{(a.x + b.x) / 2, (a.y + b.y) / 2};
}
Pt Lerp(Pt a, Pt b, double t) {
    return Pt{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// A cubic as quadratic pieces: split in halves until each half is close to
// one quadratic (within 1/64 pixel), each piece (control, end).
void CubicToQuadratics(Pt p0, Pt c1, Pt c2, Pt p3, std::vector<std::pair<Pt, Pt>>& out, int depth = 0) {
    // The quadratic control both ends agree on, and how far they disagree.
    Pt qa{(3 * c1.x - p0.x) / 2, (3 * c1.y - p0.y) / 2};
    Pt qb{(3 * c2.x - p3.x) / 2, (3 * c2.y - p3.y) / 2};
    double error = std::hypot(qa.x - qb.x, qa.y - qb.y) * std::sqrt(3.0) / 18;
    if (error <= 1.0 / 64 || depth >= 8) {
        out.push_back({Mid(qa, qb), p3});
        return;
    }
    Pt a = Mid(p0, c1), b = Mid(c1, c2), c = Mid(c2, p3), ab = Mid(a, b), bc = Mid(b, c), m = Mid(ab, bc);
    CubicToQuadratics(p0, a, ab, m, out, depth + 1);
    CubicToQuadratics(m, bc, c, p3, out, depth + 1);
}

// Walks the outline of a loaded glyph and writes it as lines and quadratic
// splines, or as lines and cubics (GGO_BEZIER, and GGO_NATIVE of a font
// with cubic outlines, whose native form they are).
std::vector<uint8_t> OutlineRecords(const FT_Outline& o, bool bezier, const MAT2* matrix) {
    RecordWriter w;
    w.SetMatrix(matrix);
    int first = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        int last = o.contours[c];
        int n = last - first + 1;
        if (n < 1 || last >= o.n_points) {
            first = last + 1;
            continue;
        }
        auto P = [&](int i) {
            const FT_Vector& v = o.points[first + ((i % n) + n) % n];
            return Pt{v.x / 64.0, v.y / 64.0};
        };
        auto Tag = [&](int i) { return FT_CURVE_TAG(o.tags[first + ((i % n) + n) % n]); };
        // The contour as one walk from a point on the curve back to itself:
        // it starts on the first such point, or between the first two
        // quadratic controls when it has none.
        std::vector<std::pair<Pt, int>> walk;
        int s = -1;
        for (int i = 0; i < n; ++i)
            if (Tag(i) == FT_CURVE_TAG_ON) {
                s = i;
                break;
            }
        if (s >= 0) {
            for (int i = 0; i < n; ++i)
                walk.push_back({P(s + i), Tag(s + i)});
        } else {
            walk.push_back({Mid(P(0), P(1)), FT_CURVE_TAG_ON});
            for (int i = 1; i <= n; ++i)
                walk.push_back({P(i), Tag(i)});
        }
        walk.push_back(walk.front());
        Pt start = walk.front().first;
        w.BeginContour(start);
        Pt current = start;
        size_t i = 1;
        std::vector<Pt> controls;
        while (i < walk.size()) {
            int tag = walk[i].second;
            if (tag == FT_CURVE_TAG_ON) {
                w.Add(TT_PRIM_LINE, {walk[i].first});
                current = walk[i].first;
                ++i;
            } else if (tag == FT_CURVE_TAG_CONIC) {
                // A run of quadratic controls up to the next curve point.
                controls.clear();
                while (i < walk.size()) {
                    controls.push_back(walk[i].first);
                    bool on = walk[i].second == FT_CURVE_TAG_ON;
                    ++i;
                    if (on)
                        break;
                }
                if (!bezier) {
                    w.Add(TT_PRIM_QSPLINE, controls, true);
                } else {
                    // Each implied piece raised to a cubic.
                    std::vector<Pt> cubic;
                    Pt from = current;
                    for (size_t k = 0; k + 1 < controls.size(); ++k) {
                        Pt ctl = controls[k];
                        Pt to = k + 2 < controls.size() ? Mid(controls[k], controls[k + 1]) : controls[k + 1];
                        cubic.push_back(Lerp(from, ctl, 2.0 / 3));
                        cubic.push_back(Lerp(to, ctl, 2.0 / 3));
                        cubic.push_back(to);
                        from = to;
                    }
                    w.Add(TT_PRIM_CSPLINE, cubic);
                }
                current = controls.back();
            } else {
                // A cubic: two controls and a curve point.
                if (i + 2 >= walk.size())
                    break; // a damaged contour
                Pt c1 = walk[i].first, c2 = walk[i + 1].first, p3 = walk[i + 2].first;
                i += 3;
                if (bezier) {
                    w.Add(TT_PRIM_CSPLINE, {c1, c2, p3});
                } else {
                    std::vector<std::pair<Pt, Pt>> quads;
                    CubicToQuadratics(current, c1, c2, p3, quads);
                    for (auto& q : quads)
                        w.Add(TT_PRIM_QSPLINE, {q.first, q.second}, true);
                }
                current = p3;
            }
        }
        w.EndContour();
        first = last + 1;
    }
    return w.Bytes();
}

} // namespace

DWORD GetGlyphOutlineA(HDC handle, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD size, LPVOID buffer,
                       const MAT2* matrix) {
    auto dc = LookupDC(handle);
    if (!dc || !metrics || !matrix)
        return GDI_ERROR;
    auto font = FontOf(*dc);
    if (!font)
        return GDI_ERROR;
    std::lock_guard<std::recursive_mutex> guard(FontEngine::Get().Lock());
    FT_Face face = static_cast<FT_Face>(font->face);
    UINT kind = format & ~(GGO_GLYPH_INDEX | GGO_UNHINTED);
    FT_UInt index = (format & GGO_GLYPH_INDEX) ? ch : FT_Get_Char_Index(face, ch);
    if ((format & GGO_GLYPH_INDEX) && index >= static_cast<FT_UInt>(face->num_glyphs))
        return GDI_ERROR;
    // Outlines and metrics in glyph space: the caller's matrix only, not the
    // rotation of the font's escapement.
    FT_Matrix m;
    m.xx = static_cast<FT_Fixed>(std::lround(FixedValue(matrix->eM11) * 65536));
    m.xy = static_cast<FT_Fixed>(std::lround(FixedValue(matrix->eM21) * 65536));
    m.yx = static_cast<FT_Fixed>(std::lround(FixedValue(matrix->eM12) * 65536));
    m.yy = static_cast<FT_Fixed>(std::lround(FixedValue(matrix->eM22) * 65536));
    bool outline = kind == GGO_NATIVE || kind == GGO_BEZIER;
    FT_Set_Transform(face, outline ? nullptr : &m, nullptr);
    FT_Int32 flags =
        FT_LOAD_NO_BITMAP | (outline || (format & GGO_UNHINTED) ? FT_LOAD_NO_HINTING : FT_LOAD_TARGET_LIGHT);
    FT_Error err = FT_Load_Glyph(face, index, flags);
    // Put the font's own transform back for text output.
    auto restore = [&] {
        if (font->log.lfEscapement % 3600 != 0) {
            FT_Matrix r;
            r.xx = static_cast<FT_Fixed>(std::lround(std::cos(font->angle) * 65536));
            r.xy = static_cast<FT_Fixed>(std::lround(-std::sin(font->angle) * 65536));
            r.yx = -r.xy;
            r.yy = r.xx;
            FT_Set_Transform(face, &r, nullptr);
        } else {
            FT_Set_Transform(face, nullptr, nullptr);
        }
    };
    if (err || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        restore();
        return GDI_ERROR;
    }
    FT_GlyphSlot slot = face->glyph;
    if (outline) {
        FT_Outline_Transform(&slot->outline, &m);
    }
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    long x0 = box.xMin >> 6, y0 = box.yMin >> 6, x1 = (box.xMax + 63) >> 6, y1 = (box.yMax + 63) >> 6;
    GLYPHMETRICS gm{};
    gm.gmBlackBoxX = static_cast<UINT>(std::max(1L, x1 - x0));
    gm.gmBlackBoxY = static_cast<UINT>(std::max(1L, y1 - y0));
    gm.gmptGlyphOrigin = POINT{static_cast<LONG>(x0), static_cast<LONG>(y1)};
    double advance = std::lround(slot->linearHoriAdvance / 65536.0);
    gm.gmCellIncX = static_cast<short>(std::lround(advance * FixedValue(matrix->eM11)));
    gm.gmCellIncY = static_cast<short>(std::lround(advance * FixedValue(matrix->eM12)));

    std::vector<uint8_t> data;
    if (outline) {
        data = OutlineRecords(slot->outline, kind == GGO_BEZIER || font->cubic, nullptr);
    } else if (kind == GGO_BITMAP || kind == GGO_GRAY2_BITMAP || kind == GGO_GRAY4_BITMAP ||
               kind == GGO_GRAY8_BITMAP) {
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
            restore();
            return GDI_ERROR;
        }
        const FT_Bitmap& bm = slot->bitmap;
        if (bm.width && bm.rows) {
            gm.gmBlackBoxX = bm.width;
            gm.gmBlackBoxY = bm.rows;
            gm.gmptGlyphOrigin = POINT{slot->bitmap_left, slot->bitmap_top};
        }
        int levels = kind == GGO_GRAY2_BITMAP ? 4 : kind == GGO_GRAY4_BITMAP ? 16 : 64;
        size_t pitch = kind == GGO_BITMAP ? ((gm.gmBlackBoxX + 31) / 32) * 4 : (gm.gmBlackBoxX + 3) & ~3u;
        data.assign(pitch * gm.gmBlackBoxY, 0);
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x) {
                unsigned v = bm.buffer[static_cast<ptrdiff_t>(y) * bm.pitch + x];
                if (kind == GGO_BITMAP) {
                    if (v >= 128)
                        data[y * pitch + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
                } else {
                    data[y * pitch + x] = static_cast<uint8_t>((v * levels + 127) / 255);
                }
            }
    } else if (kind != GGO_METRICS) {
        restore();
        return GDI_ERROR;
    }
    restore();
    *metrics = gm;
    if (kind == GGO_METRICS)
        return 1;
    DWORD need = static_cast<DWORD>(data.size());
    if (!buffer || size == 0)
        return need;
    if (size < need)
        return GDI_ERROR;
    std::memcpy(buffer, data.data(), need);
    return need;
}
