/*
 * Does the pixel work of a dab for the brushes that change or copy existing pixels, while
 * CzPaintBase runs the stroke. Both fnPaintDab overrides take the same path: fnDabRect clips the
 * dab, the source pixels are copied into a work buffer, and a second pass mixes the new values in
 * by strength and selection. Reading from the copy keeps a dab from feeding on its own results.
 * Smudge also carries colours from dab to dab within a stroke, and the clone anchors are static,
 * so a change to them reaches every clone tool.
 */
#include "platform/suite/zfcpntbp/CzRetouchBase.h"

#include <algorithm>
#include <cstring>

#include "platform/suite/zfcpntbs/PntDab.h"

CzRetouchBase::CzRetouchBase(int nToolId, const char* pszName, int nKind)
    : CzPaintBase(nToolId, pszName, 1, 0, 0), m_nKind(nKind) {}

int CzRetouchBase::fnSetWithMask(int bWithMask) {
    m_bWithMask = bWithMask ? 1 : 0;
    return 1;
}

// Drops the colours carried from the stroke before, so that the first smudge dab picks up what
// lies under it.
int CzRetouchBase::fnBeginStroke(int, int) {
    m_bCarry = false;
    return 1;
}

void CzRetouchBase::fnPaintDab(int x, int y, int d, const BYTE* shape, const BYTE* lut) {
    RECT r;
    if (!fnDabRect(x, y, d, &r))
        return;
    const int x0 = x - d / 2, y0 = y - d / 2;
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The buffer is one pixel wider on each side than the clipped dab, so src(-1, -1) and src(w,
    // h) are valid for the 3 x 3 sum.
    const int sw = w + 2;
    m_src.resize(size_t(sw) * size_t(h + 2) * 3);
    fnFetchSource(r, 1, m_src.data());
    auto src = [&](int i, int j) { return m_src.data() + (size_t(j + 1) * size_t(sw) + size_t(i + 1)) * 3; };

    // A new diameter, as pressure can cause, also restarts the carry, because its layout depends
    // on d.
    if (m_nKind == PNT_SMUDGE && (!m_bCarry || m_nCarryD != d)) {
        // The carried colour starts as what lies under the dab.
        m_carry.assign(size_t(d) * size_t(d) * 3, 0);
        // The carry is indexed from the corner of the whole dab, not of the clipped one, so a
        // pixel keeps its place in the brush when the clipping changes.
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                std::memcpy(&m_carry[(size_t(r.top - y0 + j) * size_t(d) + size_t(r.left - x0 + i)) * 3],
                            src(i, j), 3);
        m_nCarryD = d;
        m_bCarry = true;
    }
    for (int j = 0; j < h; ++j) {
        const int yy = r.top + j;
        BYTE* img = m_pImage + size_t(yy) * size_t(m_nW) * 3;
        BYTE* msk = m_pMask + size_t(yy) * size_t(m_nW);
        for (int i = 0; i < w; ++i) {
            const int xx = r.left + i;
            const unsigned a = fnSelWeight(xx, yy, lut[shape[size_t(yy - y0) * size_t(d) + size_t(xx - x0)]]);
            if (!a)
                continue;
            const BYTE* c = src(i, j);
            BYTE v[3];
            for (int k = 0; k < 3; ++k) {
                int blur = 0;
                if (m_nKind == PNT_BLUR || m_nKind == PNT_SHARPEN) {
                    for (int dj = -1; dj <= 1; ++dj)
                        for (int di = -1; di <= 1; ++di)
                            blur += src(i + di, j + dj)[k];
                    // Adding 4 rounds to nearest: one 255 among eight zeros gives 259 / 9 = 28.
                    blur = (blur + 4) / 9;
                }
                switch (m_nKind) {
                case PNT_BLUR:
                    v[k] = BYTE(blur);
                    break;
                case PNT_SHARPEN:
                    // The difference can leave the byte range: c = 200 with a blur value of 100
                    // gives 300, stored as 255.
                    v[k] = BYTE(std::clamp(2 * c[k] - blur, 0, 255));
                    break;
                case PNT_LIGHTEN:
                    // Stays in range without a clamp. 100 becomes 138, and from 252 upwards the
                    // quarter is 0, so the value stops rising.
                    v[k] = BYTE(c[k] + (255 - c[k]) / 4);
                    break;
                case PNT_DARKEN:
                    v[k] = BYTE(c[k] - c[k] / 4);
                    break;
                default:
                    v[k] = m_carry[(size_t(yy - y0) * size_t(d) + size_t(xx - x0)) * 3 + k];
                    break;
                }
            }
            if (m_bWithMask)
                PntMixImage(img + size_t(xx) * 3, v, a);
            else
                PntOver(img + size_t(xx) * 3, msk + xx, v, a);
        }
    }
    // Runs after the painting, so the dab used the old carry. It mixes in the pixels fetched
    // before the dab, also where the strength was 0: carried 100 and source 51 give 76.
    if (m_nKind == PNT_SMUDGE)
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                BYTE* cv = &m_carry[(size_t(r.top - y0 + j) * size_t(d) + size_t(r.left - x0 + i)) * 3];
                const BYTE* s = src(i, j);
                for (int k = 0; k < 3; ++k)
                    cv[k] = BYTE((cv[k] + s[k] + 1) / 2);
            }
}

int CzCloneBase::m_nAlignMode = 0;
POINT CzCloneBase::m_ptAlignSrc{};
POINT CzCloneBase::m_ptAlignTarget{};
int CzCloneBase::m_nXoffSrc = 0;
int CzCloneBase::m_nYoffSrc = 0;

CzCloneBase::CzCloneBase(int nToolId, const char* pszName) : CzPaintBase(nToolId, pszName, 2, 0, 0) {}

int CzCloneBase::fnSetClnSrcImgCallBack(SourceProc pfnSource) {
    m_pfnCloneSource = pfnSource;
    return 1;
}

int CzCloneBase::fnSetWithMask(int bSourceMask, int bTargetMask) {
    m_bSourceMask = bSourceMask ? 1 : 0;
    m_bTargetMask = bTargetMask ? 1 : 0;
    return 1;
}

// Runs when options are set or the tool is switched on, so the clone tool that did so last decides
// the shared mode.
void CzCloneBase::fnOptionsChanged() {
    m_nAlignMode = m_opt.nAlign;
}

void CzCloneBase::fnPaintDab(int x, int y, int d, const BYTE* shape, const BYTE* lut) {
    RECT r;
    if (!fnDabRect(x, y, d, &r))
        return;
    const int x0 = x - d / 2, y0 = y - d / 2;
    const int w = r.right - r.left, h = r.bottom - r.top;
    m_src.assign(size_t(w) * size_t(h) * 3, 0);
    // Starting at 255 gives full weight wherever the source leaves the mask alone.
    m_srcMask.assign(size_t(w) * size_t(h), 255);
    // The dab's rectangle in frame coordinates, and the part the source serves.
    const RECT want{r.left + m_nPosX, r.top + m_nPosY, r.right + m_nPosX, r.bottom + m_nPosY};
    RECT got = want;
    const int dx = m_ptAlignSrc.x - m_ptAlignTarget.x, dy = m_ptAlignSrc.y - m_ptAlignTarget.y;
    if (m_pfnCloneSource) {
        if (!m_pfnCloneSource(&got, m_src.data(), m_bSourceMask ? m_srcMask.data() : nullptr, 0, 0))
            return;
        // The work buffers cover only the wanted rectangle, so a larger answer is cut back before
        // it is used for indexing.
        got.left = std::max(got.left, want.left);
        got.top = std::max(got.top, want.top);
        got.right = std::min(got.right, want.right);
        got.bottom = std::min(got.bottom, want.bottom);
    } else {
        // The painted image, in its own coordinates, moved by d.
        got = RECT{std::max<LONG>(r.left + dx, 0), std::max<LONG>(r.top + dy, 0),
                   std::min<LONG>(r.right + dx, m_nW), std::min<LONG>(r.bottom + dy, m_nH)};
        // With dx = -15, a dab over columns 10 to 20 reads columns -5 to 5, clipped to 0 to 5.
        // These land in buffer columns 5 to 10, which are target columns 15 to 20.
        for (LONG sy = got.top; sy < got.bottom; ++sy)
            for (LONG sx = got.left; sx < got.right; ++sx) {
                const size_t at = size_t(sy - dy - r.top) * size_t(w) + size_t(sx - dx - r.left);
                std::memcpy(&m_src[at * 3], m_pImage + (size_t(sy) * size_t(m_nW) + size_t(sx)) * 3, 3);
                if (m_bSourceMask)
                    m_srcMask[at] = m_pMask[size_t(sy) * size_t(m_nW) + size_t(sx)];
            }
        // Moves the clipped part back to the target place in frame coordinates, the form the
        // callback branch also leaves, so one loop serves both.
        got = RECT{got.left - dx + m_nPosX, got.top - dy + m_nPosY, got.right - dx + m_nPosX,
                   got.bottom - dy + m_nPosY};
    }
    for (LONG fy = got.top; fy < got.bottom; ++fy) {
        const int yy = int(fy) - m_nPosY;
        BYTE* img = m_pImage + size_t(yy) * size_t(m_nW) * 3;
        BYTE* msk = m_pMask + size_t(yy) * size_t(m_nW);
        for (LONG fx = got.left; fx < got.right; ++fx) {
            const int xx = int(fx) - m_nPosX;
            // The shape is indexed from the whole dab's corner, the source buffers from the
            // clipped rectangle's corner.
            unsigned a = fnSelWeight(xx, yy, lut[shape[size_t(yy - y0) * size_t(d) + size_t(xx - x0)]]);
            const size_t at = size_t(yy - r.top) * size_t(w) + size_t(xx - r.left);
            if (m_bSourceMask)
                a = (a * m_srcMask[at] + 127) / 255;
            if (!a)
                continue;
            if (m_bTargetMask)
                PntOver(img + size_t(xx) * 3, msk + xx, &m_src[at * 3], a);
            else
                PntMixImage(img + size_t(xx) * 3, &m_src[at * 3], a);
        }
    }
}
