/*
 * Paints a two-colour gradient into an 8-bit or 24-bit buffer and keeps, checks and interpolates
 * the record that describes it. fnFillBuf maps the reference points to pixels on a copy of the
 * record and gives that copy to a GradEngine, which lives for one fill. Run locks the buffer,
 * Setup derives extents, repeat limits, key colours and lookup tables, and Pixel then colours the
 * cells from that state. Setup has to succeed before Pixel runs, because it rules out the zero
 * extents that the rectangular and elliptical kinds divide by.
 */
#include "vector/render/CzGradFill.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/suite/z32base/Z32Base.h"
#include "vector/render/CzColors.h"
#include "vector/render/StyleMath.h"

// The values satisfy fnVerify, which fnGetInBetween relies on when it starts from a default
// record.
void CzGradFill::fnSetDefault() {
    m_crStart = 0xFFFFFF;
    m_crEnd = 0;
    m_ptStart = POINT{0, 0};
    m_ptEnd = POINT{1000, 1000};
    m_nKind = 0;
    m_nColorSpace = 0;
    m_nColors = 2;
    m_nStartPos = 0;
    m_nMidPos = 50;
    m_nEndPos = 100;
    m_nRepeat = 1;
    m_bExtend = 1;
    m_bMirror = 0;
    m_bStep = 0;
}

RECT CzGradFill::fnGetDefRect() const {
    return RECT{0, 0, 1000, 1000};
}

// Flags are compared as raw ints, so mirror flags of 1 and 2 make two records unequal although
// both draw mirrored.
bool CzGradFill::operator==(const CzGradFill& other) const {
    // Sixteen 32-bit fields and no padding: the bytes are the fields.
    return std::memcmp(this, &other, sizeof(CzGradFill)) == 0;
}

// Restricts what a style may hold, not what can be drawn: fnFillBuf does not call it and also
// handles the other kinds, HSV and hard steps. Points, colours and the mirror flag are not
// checked.
int CzGradFill::fnVerify() const {
    return (m_nKind == 0 && m_nColorSpace == 0 && m_nColors == 2 && m_nStartPos == 0 && m_nMidPos == 50 &&
            m_nEndPos == 100 && m_nRepeat >= 1 && m_nRepeat <= 99 && m_bExtend == 1 && m_bStep == 0)
               ? 1
               : 0;
}

int CzGradFill::fnGetInBetween(double t, const CzGradFill* p, const CzGradFill* q) {
    // The copy is made even when the end fails verification, so a result of 0 does not mean that
    // this record is unchanged.
    if (t <= 0.0) {
        *this = *p;
        return fnVerify();
    }
    if (t >= 1.0) {
        *this = *q;
        return fnVerify();
    }
    // Built in a local record so that p or q may be this object. Fields not set below keep their
    // defaults, so the closing fnVerify can fail only on a repeat count outside 1 to 99.
    CzGradFill r;
    r.m_bMirror = p->m_bMirror;
    r.m_nRepeat = vecrender::InBetweenInt(p->m_nRepeat, q->m_nRepeat, t);
    r.m_ptStart.x = vecrender::InBetweenInt(p->m_ptStart.x, q->m_ptStart.x, t);
    r.m_ptStart.y = vecrender::InBetweenInt(p->m_ptStart.y, q->m_ptStart.y, t);
    r.m_ptEnd.x = vecrender::InBetweenInt(p->m_ptEnd.x, q->m_ptEnd.x, t);
    r.m_ptEnd.y = vecrender::InBetweenInt(p->m_ptEnd.y, q->m_ptEnd.y, t);
    CzPureColor start, end;
    const CzPureColor ps(p->m_crStart), qs(q->m_crStart), pe(p->m_crEnd), qe(q->m_crEnd);
    start.fnGetInBetween(t, &ps, &qs);
    end.fnGetInBetween(t, &pe, &qe);
    r.m_crStart = start;
    r.m_crEnd = end;
    *this = r;
    return fnVerify();
}

namespace {

// Mapped points are held to this many pixels from the buffer's origin, so
// that every product of the engine fits in 64 bits whatever a record holds.
constexpr long long kCoordLimit = 1LL << 24;

// Largest table block of the rectangular and elliptical kinds, in bytes.
constexpr long long kTableLimit = 64000;

// Clamps before the cast, because converting a double beyond the range of int is undefined. The
// fraction is dropped toward zero: -12.9 gives -12.
int TruncCoord(double v) {
    v = std::clamp(v, -static_cast<double>(kCoordLimit), static_cast<double>(kCoordLimit));
    return static_cast<int>(v);
}

// Integer division by 2 toward zero.
long long Half(long long v) {
    return v / 2;
}

// The square root approximation of the elliptical kind.
long long SqrtApprox(long long v) {
    if (v <= 0)
        return 0;
    // Newton steps on b, which settles one above the root: for v = 100 it runs 1, 50, 27, 16, 12,
    // 11 and the result is 10. A step of 0 ends the loop early.
    long long b = 1;
    for (int i = 0; i < 30; ++i) {
        // From 65536 up the step is computed with b already divided out, which avoids squaring a
        // large b.
        long long c;
        if (b < 65536)
            c = 1 - ((b + 1) * b - (v - 1)) / (2 * b);
        else
            c = Half((v - 1) / b) - Half(b) + 1;
        if (c == 0)
            break;
        b += c;
    }
    return b - 1;
}

// Offsets and half lengths of one axis (or of the linear projection).
struct Span {
    long long extent = 0; // span of the projection, or |dx| / |dy|
    long long half = 0;
    long long offStart = 0, offMid = 0, offEnd = 0;
    long long len1 = 0, len2 = 0;
    // An offset for the two axes, but an absolute projection that includes m_p1 for the linear
    // kind. GradEngine::Setup assigns it after Span::Setup.
    long long limit = 0;

    // Positions are percentages of half, rounded to the nearest unit. With e = 101, mirroring and
    // positions 0, 50 and 100, half is 51, the offsets are 0, 26 and 51, and the lengths are 26
    // and 25.
    void Setup(long long e, bool mirror, const CzGradFill& g) {
        extent = e;
        half = mirror ? (e + 1) / 2 : e;
        offStart = (half * g.m_nStartPos + 50) / 100;
        offMid = (half * g.m_nMidPos + 50) / 100;
        offEnd = (half * g.m_nEndPos + 50) / 100;
        len1 = offMid - offStart;
        len2 = offEnd - offMid;
    }
};

// One colour: its pixel bytes (one for gray) and, in HSV, its three ints.
struct KeyColor {
    BYTE bytes[3] = {};
    int hsv[3] = {};
};

// Working state of one fill. The record passed in must already hold pixel coordinates, not
// reference ones.
class GradEngine {
public:
    explicit GradEngine(const CzGradFill& g) : m_g(g) {}

    int Run(HBUF32 hBuf);

private:
    bool Setup(int bytesPerPixel, int w, int h);
    void Blend(long long pos, long long len, const KeyColor& a, const KeyColor& b, BYTE* out) const;
    void ColorAtOffset(long long d, long long e, BYTE* out) const;
    void Copy(const KeyColor& k, BYTE* out) const { std::memcpy(out, k.bytes, m_nBytes); }
    // Writes pixel (x, y) at out, or leaves it.
    void Pixel(long long x, long long y, BYTE* out) const;
    void Outside(bool beforeLimit, BYTE* out) const;

    CzGradFill m_g;
    int m_nBytes = 1; // bytes written per pixel
    int m_nSpace = 0; // colour space, 24-bit buffers only
    long long m_x1 = 0, m_y1 = 0;
    long long m_dx = 0, m_dy = 0;
    int m_nRepeat = 1;
    bool m_bMirror = false;
    // The linear kind.
    long long m_p1 = 0;
    Span m_lin;
    // The other kinds.
    bool m_bWide = true;
    long long m_adx = 0, m_ady = 0, m_max = 0, m_min = 0;
    Span m_axis[2]; // x, y
    // In HSV the end and middle hues may lie outside one turn, so that the blend runs the wanted
    // way round.
    KeyColor m_start, m_mid, m_end;
    // For each offset along the longer axis, the offset along the shorter one where the diagonal
    // passes, over all repetitions.
    std::vector<long long> m_T;
    // Colours by longer-axis offset, by shorter-axis offset and by elliptical distance, each
    // covering one repetition.
    std::vector<BYTE> m_tab1, m_tab2, m_ellipse;
};

// Weights a by the distance left and b by the distance covered: pos 25 of len 100 between 0 and
// 200 gives (0 * 75 + 200 * 25) / 100 = 50. Positions outside the range take the nearer colour,
// and a len of 0 takes a before any division.
void GradEngine::Blend(long long pos, long long len, const KeyColor& a, const KeyColor& b, BYTE* out) const {
    if (len <= 0 || pos <= 0) {
        Copy(a, out);
        return;
    }
    if (len - pos <= 0) {
        Copy(b, out);
        return;
    }
    const long long c = len - pos;
    if (m_nBytes == 1 || m_nSpace == 0) {
        for (int i = 0; i < m_nBytes; ++i)
            out[i] =
                static_cast<BYTE>(std::clamp<long long>((a.bytes[i] * c + b.bytes[i] * pos) / len, 0, 255));
        return;
    }
    // The hue stays unclamped because Setup may have moved the end hue by a full turn.
    int hsv[3];
    hsv[0] = static_cast<int>((a.hsv[0] * c + b.hsv[0] * pos) / len);
    for (int i = 1; i < 3; ++i)
        hsv[i] = static_cast<int>(std::clamp<long long>((a.hsv[i] * c + b.hsv[i] * pos) / len, 0, 255));
    i32ColorspaceConvert(out, hsv, 1, 3);
}

// Folds the longer-axis offset into one repetition and, when mirrored, back from the middle: with
// extent 100, 130 becomes 30, and 80 becomes 20 if mirrored. Blend's own limits give the plain key
// colours before the start position and after the end position.
void GradEngine::ColorAtOffset(long long d, long long e, BYTE* out) const {
    if (d >= m_axis[0].limit || e >= m_axis[1].limit) {
        Copy(m_bMirror ? m_start : m_end, out);
        return;
    }
    const Span& s = m_axis[m_bWide ? 0 : 1];
    long long r = (m_bWide ? d : e) % s.extent;
    if (m_bMirror && r > s.half)
        r = s.extent - r;
    if (r <= s.offMid)
        Blend(r - s.offStart, s.len1, m_start, m_mid, out);
    else
        Blend(r - s.offMid, s.len2, m_mid, m_end, out);
}

bool GradEngine::Setup(int bytesPerPixel, int w, int h) {
    m_x1 = m_g.m_ptStart.x;
    m_y1 = m_g.m_ptStart.y;
    m_dx = static_cast<long long>(m_g.m_ptEnd.x) - m_x1;
    m_dy = static_cast<long long>(m_g.m_ptEnd.y) - m_y1;
    m_bMirror = m_g.m_bMirror != 0;
    m_adx = std::llabs(m_dx);
    m_ady = std::llabs(m_dy);
    const bool tabled = m_g.m_nKind == 1 || m_g.m_nKind == 2;
    // Later steps divide by both extents for these kinds. The linear kind may have either or both
    // at zero.
    if (tabled && (m_adx == 0 || m_ady == 0))
        return false;
    m_max = std::max(m_adx, m_ady);
    m_min = std::min(m_adx, m_ady);

    // Repetitions that could ever show in the buffer.
    const long long reach = std::min<long long>(2LL * std::max(w, h), 5460);
    const long long minor = m_min <= 0 ? 1 : m_min;
    // A 200 by 100 buffer has a reach of 400; a shorter extent of 50 then allows 400 / 50 + 2 = 10
    // repetitions. A count of 0 or less passes through and puts every pixel outside.
    m_nRepeat = static_cast<int>(std::min<long long>(m_g.m_nRepeat, reach / minor + 2));

    if (!tabled) {
        // Projections in 64 bits: any buffer size and point placement fits.
        m_p1 = m_x1 * m_dx + m_y1 * m_dy;
        const long long p2 =
            static_cast<long long>(m_g.m_ptEnd.x) * m_dx + static_cast<long long>(m_g.m_ptEnd.y) * m_dy;
        // The extent is the squared length of the gradient, as projections are not normalised:
        // from (0, 0) to (100, 0) it is 10000, and x = 25 projects to 2500. Equal points give a
        // limit equal to m_p1, so Pixel never reaches its modulo by zero.
        m_lin.Setup(p2 - m_p1, m_bMirror, m_g);
        m_lin.limit = m_p1 + m_nRepeat * m_lin.extent;
    } else {
        m_bWide = m_adx >= m_ady;
        m_axis[0].Setup(m_adx, m_bMirror, m_g);
        m_axis[0].limit = m_nRepeat * m_adx;
        m_axis[1].Setup(m_ady, m_bMirror, m_g);
        m_axis[1].limit = m_nRepeat * m_ady;
    }

    // Key colours.
    m_nBytes = bytesPerPixel == 3 ? 3 : 1;
    m_nSpace = m_nBytes == 3 ? m_g.m_nColorSpace : 0;
    auto bytesOf = [](COLORREF c, KeyColor& k) {
        k.bytes[0] = GetRValue(c);
        k.bytes[1] = GetGValue(c);
        k.bytes[2] = GetBValue(c);
    };
    if (m_nBytes == 1) {
        // The weights add up to 1000, so white stays 255; pure red gives 299 * 255 / 1000 = 76.
        auto gray = [](COLORREF c) {
            return static_cast<BYTE>((299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000);
        };
        m_start.bytes[0] = gray(m_g.m_crStart);
        m_end.bytes[0] = gray(m_g.m_crEnd);
        m_mid.bytes[0] = static_cast<BYTE>((m_start.bytes[0] + m_end.bytes[0] + 1) / 2);
    } else {
        bytesOf(m_g.m_crStart, m_start);
        bytesOf(m_g.m_crEnd, m_end);
        if (m_nSpace == 0) {
            for (int i = 0; i < 3; ++i)
                m_mid.bytes[i] = static_cast<BYTE>((m_start.bytes[i] + m_end.bytes[i] + 1) / 2);
        } else {
            for (KeyColor* k : {&m_start, &m_end}) {
                i32ColorspaceConvert(k->hsv, k->bytes, 1, 2);
                if (k->hsv[0] == I32_HUE_UNDEFINED)
                    k->hsv[0] = 0;
            }
            // Makes the hue rise from start to end: 300 to 60 becomes 300 to 420, with the middle
            // at 360. Equal hues give a full turn.
            if (m_nSpace == 1 && m_start.hsv[0] >= m_end.hsv[0])
                m_end.hsv[0] += 360;
            // Makes the hue fall: 60 to 300 becomes 60 to -60, with the middle at 0.
            if (m_nSpace == 2 && m_end.hsv[0] >= m_start.hsv[0])
                m_end.hsv[0] -= 360;
            for (int i = 0; i < 3; ++i)
                m_mid.hsv[i] = (m_start.hsv[i] + m_end.hsv[i] + 1) / 2;
            i32ColorspaceConvert(m_mid.bytes, m_mid.hsv, 1, 3);
        }
    }

    // Tables come last because ColorAtOffset reads the axes, limits and key colours set above.
    if (m_g.m_nKind == 1) {
        // Extents of 2000 and 1000 in 24 bits need 17015 with one repetition, which passes, and
        // 65039 with seven, which is refused.
        const long long need = (m_max + 1) * m_nRepeat * 4 + 2 + (m_adx + m_ady + 3) * m_nBytes;
        if (need >= kTableLimit)
            return false;
        // Tables for at least one repetition: with none every pixel is outside.
        const long long rep = std::max(1, m_nRepeat);
        try {
            m_T.assign(static_cast<size_t>((m_max + 1) * rep), 0);
            m_tab1.assign(static_cast<size_t>((m_max + 1) * m_nBytes), 0);
            m_tab2.assign(static_cast<size_t>((m_max + 1) * m_nBytes), 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        const long long major = m_bWide ? m_adx : m_ady, minorExt = m_bWide ? m_ady : m_adx;
        const long long last = m_bWide ? major - 1 : major;
        for (long long i = 0; i <= last; ++i) {
            // Rounded height of the diagonal: with extents 100 and 50, i = 3 gives (50 + 150) /
            // 100 = 2. Each further repetition adds the shorter extent, so entry 103 is 52.
            m_T[i] = (major / 2 + i * minorExt) / major;
            for (long long j = 1; j < rep && i + j * major < static_cast<long long>(m_T.size()); ++j)
                m_T[i + j * major] = m_T[i] + j * minorExt;
        }
        BYTE c[3];
        for (long long i = 0; i <= last; ++i) {
            if (m_bWide)
                ColorAtOffset(i, 0, c);
            else
                ColorAtOffset(0, i, c);
            std::memcpy(&m_tab1[i * m_nBytes], c, m_nBytes);
            const long long t = m_T[i];
            // Stores the same colour under the matching shorter-axis offset, so that both sides of
            // a rectangle meet in one colour at the diagonal. Where several i share a t, the last
            // one stays.
            if (t >= 0 && t <= m_max)
                std::memcpy(&m_tab2[t * m_nBytes], c, m_nBytes);
        }
    } else if (m_g.m_nKind == 2) {
        const long long k = m_nBytes == 3 ? 7 : 5;
        // Holds the longer extent to 9142 pixels in 24 bits and 12799 in 8 bits.
        if (m_max * k >= kTableLimit)
            return false;
        try {
            m_ellipse.assign(static_cast<size_t>((m_max + 1) * m_nBytes), 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (long long i = 0; i <= m_max; ++i) {
            if (m_bWide)
                ColorAtOffset(i, 0, &m_ellipse[i * m_nBytes]);
            else
                ColorAtOffset(0, i, &m_ellipse[i * m_nBytes]);
        }
    }
    return true;
}

// Without extension the pixel keeps its old content. A mirrored gradient ends each repetition on
// the start colour, so that colour continues outside. The rectangular and elliptical kinds have no
// side before the start and continue with the end colour.
void GradEngine::Outside(bool beforeLimit, BYTE* out) const {
    if (!m_g.m_bExtend)
        return;
    if (m_bMirror)
        Copy(m_start, out);
    else if (m_g.m_nKind != 1 && m_g.m_nKind != 2)
        Copy(beforeLimit ? m_start : m_end, out);
    else
        Copy(m_end, out);
}

void GradEngine::Pixel(long long x, long long y, BYTE* out) const {
    switch (m_g.m_nKind) {
    case 0: {
        const long long proj = m_dx * x + m_dy * y;
        // Both comparisons are strict, so a pixel exactly on the starting line is handled by
        // Outside.
        if (m_p1 < proj && proj < m_lin.limit) {
            long long q = (proj - m_p1) % m_lin.extent;
            if (m_bMirror && q >= m_lin.half)
                q = m_lin.extent - q;
            if (q <= m_lin.offStart)
                Copy(m_start, out);
            else if (q >= m_lin.offEnd)
                Copy(m_end, out);
            else if (m_g.m_bStep)
                Copy(q <= m_lin.offMid ? m_start : m_end, out);
            else if (q <= m_lin.offMid)
                Blend(q - m_lin.offStart, m_lin.len1, m_start, m_mid, out);
            else
                Blend(q - m_lin.offMid, m_lin.len2, m_mid, m_end, out);
        } else {
            Outside(proj < m_lin.limit, out);
        }
        return;
    }
    case 1:
    case 2: {
        const long long ax = std::llabs(x - m_x1), ay = std::llabs(y - m_y1);
        if (ax >= m_axis[0].limit || ay >= m_axis[1].limit) {
            Outside(false, out);
            return;
        }
        if (m_g.m_nKind == 1) {
            const long long rx = m_nRepeat > 1 ? ax % m_adx : ax;
            const long long ry = m_nRepeat > 1 ? ay % m_ady : ay;
            // The diagonal decides which axis sets the colour. With extents 100 and 50, pixel
            // offset (40, 10) lies below m_T[40] = 20 and takes m_tab1[40]; offset (10, 30) lies
            // above m_T[10] = 5 and takes m_tab2[30].
            const BYTE* c = m_bWide ? (ay < m_T[ax] ? &m_tab1[rx * m_nBytes] : &m_tab2[ry * m_nBytes])
                                    : (ax < m_T[ay] ? &m_tab1[ry * m_nBytes] : &m_tab2[rx * m_nBytes]);
            std::memcpy(out, c, m_nBytes);
            return;
        }
        const long long minorOff = m_bWide ? ay : ax, majorOff = m_bWide ? ax : ay;
        // Stretches the shorter axis to the longer one, so that the ellipse becomes a circle. With
        // extents 100 and 50, a shorter offset of 25 gives 13 * 100 * 100 / 50 = 2600, whose root
        // is 51, about half of 100.
        const long long v =
            ((minorOff * minorOff + m_min / 2) / m_min) * m_max * m_max / m_min + majorOff * majorOff;
        const long long d = SqrtApprox(v);
        // Catches the corners that lie within both axis limits but beyond the ellipse.
        if (d >= m_axis[m_bWide ? 0 : 1].limit) {
            Outside(false, out);
            return;
        }
        std::memcpy(out, &m_ellipse[(d % m_max) * m_nBytes], m_nBytes);
        return;
    }
    default:
        return; // an unknown kind writes nothing
    }
}

// Each exit after the first lock releases it again. When a later cell cannot be locked, the cells
// before it are already painted.
int GradEngine::Run(HBUF32 hBuf) {
    tagBUF32INFO info{};
    if (!buf32Lock(hBuf, BUF32_LOCK_READWRITE, nullptr))
        return 0;
    if (!buf32GetInfo(hBuf, &info) || (info.nBytesPerPixel != 1 && info.nBytesPerPixel != 3) ||
        !Setup(info.nBytesPerPixel, info.nWidth, info.nHeight)) {
        buf32Unlock(hBuf);
        return 0;
    }
    for (int cell = 0; cell < info.nCellNo; ++cell) {
        void* mem = nullptr;
        int cx = 0, cy = 0, cw = 0, ch = 0;
        if (!buf32CellLock(hBuf, cell, &mem, &cx, &cy, &cw, &ch)) {
            buf32Unlock(hBuf);
            return 0;
        }
        // Pixels are taken as packed row after row with no gap. m_nBytes is also the pixel size,
        // since sizes other than 1 and 3 were refused above.
        BYTE* p = static_cast<BYTE*>(mem);
        for (int y = cy; y < cy + ch; ++y)
            for (int x = cx; x < cx + cw; ++x, p += m_nBytes)
                Pixel(x, y, p);
        buf32CellUnlock(hBuf, cell);
    }
    buf32Unlock(hBuf);
    return 1;
}

} // namespace

int CzGradFill::fnFillBuf(CBuf buf) const {
    int w = 0, h = 0;
    if (!buf32GetWHU(buf, &w, &h, nullptr))
        return 0;
    CzGradFill g = *this;
    const RECT ref = fnGetDefRect();
    const double rw = ref.right - ref.left, rh = ref.bottom - ref.top;
    // In a 200 by 100 buffer the reference point (500, 500) becomes (100, 50). The product is
    // formed in double, so large coordinates do not overflow an int.
    g.m_ptStart.x = TruncCoord(m_ptStart.x * static_cast<double>(w) / rw);
    g.m_ptStart.y = TruncCoord(m_ptStart.y * static_cast<double>(h) / rh);
    g.m_ptEnd.x = TruncCoord(m_ptEnd.x * static_cast<double>(w) / rw);
    g.m_ptEnd.y = TruncCoord(m_ptEnd.y * static_cast<double>(h) / rh);

    // Keep a minimal extent where the reference points differ.
    const int m = m_bMirror ? 3 : 2;
    // On a width of 200, reference x values 0 and 1 both map to 0, so the end moves to 2, or 3
    // when mirrored, but not past the buffer's edge. Reference values that are equal keep their
    // zero extent.
    if (m_ptStart.x != m_ptEnd.x && std::abs(g.m_ptEnd.x - g.m_ptStart.x) < m)
        g.m_ptEnd.x =
            m_ptStart.x < m_ptEnd.x ? std::min(g.m_ptStart.x + m, w) : std::max(g.m_ptStart.x - m, 0);
    if (m_ptStart.y != m_ptEnd.y && std::abs(g.m_ptEnd.y - g.m_ptStart.y) < m)
        g.m_ptEnd.y =
            m_ptStart.y < m_ptEnd.y ? std::min(g.m_ptStart.y + m, h) : std::max(g.m_ptStart.y - m, 0);

    GradEngine engine(g);
    return engine.Run(buf);
}
