#include "vector/objects/text/CzChar.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "vector/objects/text/CFontPool.h"
#include "vector/objects/text/TextInternal.h"
#include "vector/paths/Transform.h"

IMPLEMENT_DYNAMIC(CzChar, CObject)

namespace {

enum Function {
    kInit = 0,
    kPlainPath = 1,
    kPathEx = 2,
    kInformation = 4,
    kDesignFont = 5,
};

int CharFail(int nCode, int nFunction, int nPoint) {
    return vectext::Fail(nCode, vectext::kModuleChar, nFunction, nPoint);
}

bool Negligible(const CPointd& d) {
    return std::fabs(d.x) <= 1e-6 && std::fabs(d.y) <= 1e-6;
}

// The character's native outline for the font selected into the DC: the
// platform's result for the size query, and the bytes when there are any.
DWORD FetchOutline(CDC* pDC, UINT nCode, GLYPHMETRICS* pMetrics, std::vector<BYTE>& data) {
    data.clear();
    const UINT ch = vectext::LookupCode(nCode);
    const DWORD size =
        GetGlyphOutlineA(pDC->GetSafeHdc(), ch, GGO_NATIVE, pMetrics, 0, nullptr, vectext::IdentityMat2());
    if (size == GDI_ERROR || size == 0)
        return size;
    data.resize(size);
    return GetGlyphOutlineA(pDC->GetSafeHdc(), ch, GGO_NATIVE, pMetrics, size, data.data(),
                            vectext::IdentityMat2());
}

// Makes dst a copy of src moved by d. The nodes are moved as they are
// copied, without a call per node; an offset within 1e-6 on both axes
// leaves them where they are, as a path's own move does.
bool CopyPathsMoved(CzPaths& dst, const CzPaths& src, const CPointd& d) {
    if (!dst.fnCopyPaths(&src))
        return false;
    if (Negligible(d))
        return true;
    for (int i = 0; i < dst.fnGetPathNo(); ++i) {
        // The copy's cached bounds are stale until asked for again.
        tagZPATH* path = *dst.fnGetPath(i);
        tagZNODE* node = path->pNode;
        for (int j = 0; j < path->nNodeNo; ++j, ++node)
            for (tagDPOINT* p : {&node->dptNode, &node->dptCtlPrev, &node->dptCtlNext}) {
                p->x += d.x;
                p->y += d.y;
            }
    }
    return true;
}

} // namespace

CzChar::CzChar()
    : code(0), basePoint(), glyphMetrics{}, ascent(0.0), descent(0.0), font(nullptr), pathsBuilt(0),
      kernBefore(0), kernAfter(0), fontMissing(0), advance(0.0) {}

CzChar::CzChar(UINT nCode, const CzFont& desc, CDC* pDC) : CzChar() {
    code = nCode;
    if (!fnNewNodeInit(pDC, desc)) {
        ReleaseFont();
        AfxThrowMemoryException();
    }
}

CzChar::~CzChar() {
    ReleaseFont();
    glyphPaths.fnDeleteAll();
}

void CzChar::ReleaseFont() {
    if (font)
        gfnUnregisterFont1(font);
    font = nullptr;
}

double CzChar::fnGetScale() const {
    if (!font)
        return 0.0;
    return static_cast<double>(font->fnGetHeight()) / font->fnGetOrgDesignHeight();
}

void CzChar::fnGetFont(CzFont* pFont) const {
    if (font && pFont)
        *pFont = *font->fnGetCzFont();
}

CharType CzChar::fnGetCharType() const {
    switch (code) {
    case 9:
        return CHAR_TAB;
    case 13:
        return CHAR_CR;
    case 32:
        return CHAR_SPACE;
    default:
        return CHAR_OTHER;
    }
}

int CzChar::fnNewNodeInit(CDC* pDC, const CzFont& desc) {
    if (desc.fnIsAmbiguous())
        return CharFail(vectext::kErrArgument, kInit, 0);
    vectext::DCOrDesktop dc(pDC);
    if (!dc.Get())
        return vectext::Fail(vectext::kErrMemory, vectext::kModuleFont, 6, 0);
    ReleaseFont();
    CFontPool* pool = vectext::Pool();
    if (!pool)
        return CharFail(vectext::kErrMemory, kInit, 0);
    CFontObj* obj = nullptr;
    const int registered = pool->fnRegister(desc, obj, dc.Get());
    font = obj;
    if (registered != 1)
        return 0;
    // A character whose outline the font holds already is measured from it
    // without the design font.
    const CharType type = fnGetCharType();
    if (type == CHAR_CR || type == CHAR_TAB || font->fnHasGlyphOutline(code)) {
        ComputeInformation(dc.Get());
        return 1;
    }

    // The font at design height: the batch's when it is this font's, else
    // one made for this call (or for the batch).
    vectext::FontBatch& batch = vectext::Batch();
    HFONT design = nullptr;
    bool own = false;
    if (batch.bActive) {
        if (batch.pFont != font || !batch.hFont) {
            if (batch.hFont)
                DeleteObject(batch.hFont);
            batch.hFont = vectext::CreateDesignFont(font);
            batch.pFont = batch.hFont ? font : nullptr;
        }
        design = batch.hFont;
        if (!design)
            return CharFail(vectext::kErrMemory, kDesignFont, 1);
    } else {
        design = vectext::CreateDesignFont(font);
        if (!design)
            return CharFail(vectext::kErrMemory, kDesignFont, 0);
        own = true;
    }
    {
        vectext::SelectedFont selected(dc.Get(), design);
        ComputeInformation(dc.Get());
    }
    if (own)
        DeleteObject(design);
    return 1;
}

int CzChar::fnOldNodeInit(CDC* pDC, const CzFont& desc) {
    if (!desc.fnIsAmbiguous() || !font)
        return fnNewNodeInit(pDC, desc);
    CzFont complete = desc;
    complete.fnResolveAmbiguous(*font->fnGetCzFont());
    return fnNewNodeInit(pDC, complete);
}

int CzChar::fnSetFont(CDC* pDC, const CzFont& desc) {
    if (font && *font->fnGetCzFont() == desc)
        return 1;
    const int ok = fnOldNodeInit(pDC, desc);
    fnRemovePaths();
    return ok && font ? 1 : 0;
}

void CzChar::SetCell() {
    cellRect = CRectd(basePoint.x, basePoint.y - ascent, basePoint.x + advance, basePoint.y + descent);
}

void CzChar::ComputeInformation(CDC* pDC) {
    const OUTLINETEXTMETRICA* otm = font ? font->fnGetOutlineMetrics() : nullptr;
    if (!otm)
        return;
    const TEXTMETRICA& tm = otm->otmTextMetrics;
    const double scale = fnGetScale();
    ascent = scale * tm.tmAscent;
    descent = scale * tm.tmDescent;
    switch (fnGetCharType()) {
    case CHAR_CR:
        glyphMetrics.gmptGlyphOrigin.x = 0;
        advance = scale * tm.tmAveCharWidth;
        break;
    case CHAR_TAB:
        advance = 4.0 * scale * tm.tmAveCharWidth;
        break;
    default: {
        const CFontObj::GlyphOutline* outline = font->fnGetGlyphOutline(pDC, code);
        GLYPHMETRICS gm{};
        if (outline && outline->size != GDI_ERROR)
            gm = outline->metrics;
        else if (!outline && GetGlyphOutlineA(pDC->GetSafeHdc(), vectext::LookupCode(code), GGO_NATIVE, &gm,
                                              0, nullptr, vectext::IdentityMat2()) == GDI_ERROR)
            gm = GLYPHMETRICS{};
        glyphMetrics = gm;
        advance = scale * gm.gmCellIncX;
        break;
    }
    }
    SetCell();
}

int CzChar::fnSetCharInformation(CDC* pDC) {
    if (!pDC || !font)
        return CharFail(vectext::kErrArgument, kInformation, 0);
    if (!font->fnGetOutlineMetrics())
        return CharFail(vectext::kErrException, kInformation, 0);
    HFONT design = vectext::CreateDesignFont(font);
    if (!design)
        return CharFail(vectext::kErrMemory, kDesignFont, 0);
    {
        vectext::SelectedFont selected(pDC, design);
        ComputeInformation(pDC);
    }
    DeleteObject(design);
    return 1;
}

void CzChar::fnMoveTo(const CPointd& pt) {
    fnMove(pt - basePoint);
}

void CzChar::fnMove(const CPointd& d) {
    if (!Negligible(d))
        Shift(d);
}

void CzChar::Shift(const CPointd& d) {
    for (CRectd* r : {&cellRect, &glyphRect}) {
        r->left += d.x;
        r->right += d.x;
        r->top += d.y;
        r->bottom += d.y;
    }
    basePoint += d;
    for (int i = 0; i < glyphPaths.fnGetPathNo(); ++i)
        glyphPaths.fnGetPath(i)->fnMove(d);
}

double CzChar::fnGetWidth(int bWithKerning) const {
    if (!font)
        return 0.0;
    double w = advance;
    if (bWithKerning)
        w += (kernBefore + kernAfter) * fnGetScale();
    return w;
}

int CzChar::fnGetPathEx(CDC* pDC) {
    if (glyphPaths.fnGetPathNo() > 0 || pathsBuilt)
        return 1;
    const CharType type = fnGetCharType();
    const CzFont* desc = font ? font->fnGetCzFont() : nullptr;
    const bool barredSpace = type == CHAR_SPACE && desc && (desc->underline || desc->strikeOut);
    if (type != CHAR_OTHER && !barredSpace)
        return 1;
    if (!pDC)
        return CharFail(vectext::kErrArgument, kPathEx, 0);
    const OUTLINETEXTMETRICA* otm = font ? font->fnGetOutlineMetrics() : nullptr;
    if (!otm) {
        // A font that is not here draws nothing, but the rest of the text does.
        pathsBuilt = 1;
        glyphRect = CRectd();
        return 1;
    }
    // Every character of a font and code shares the outline the platform
    // gave the first of them.
    const CFontObj::GlyphOutline* outline = font->fnGetGlyphOutline(pDC, code);
    if (!outline)
        return CharFail(vectext::kErrMemory, kPathEx, 1);
    const std::vector<BYTE>& data = outline->data;
    const DWORD size = outline->size;
    if (size == GDI_ERROR) {
        // The platform has no outline for it: a glyph without paths.
        glyphRect = CRectd();
        pathsBuilt = 1;
        return 1;
    }
    if (size == 0 && !data.empty()) {
        glyphRect = CRectd();
        return 0;
    }
    if (size == 0 && type != CHAR_SPACE) {
        pathsBuilt = 1;
        return 1;
    }
    tagGLYPHINFO info{};
    info.pOutlineMetrics = const_cast<OUTLINETEXTMETRICA*>(otm);
    info.pGlyphMetrics = &glyphMetrics;
    info.dSize = -static_cast<double>(font->fnGetHeight());
    info.dwDecoration = (desc->underline ? GLYPH_UNDERLINE : 0) | (desc->strikeOut ? GLYPH_STRIKEOUT : 0);
    info.nLeftExtent = kernBefore;
    info.nRightExtent = kernAfter;
    // The paths are made once per font, code and kerning at the origin and
    // copied to each character's base point.
    const CzPaths* shaped = font->fnFindGlyphPaths(code, kernBefore, kernAfter);
    std::unique_ptr<CzPaths> made;
    if (!shaped) {
        try {
            made = std::make_unique<CzPaths>();
        } catch (CMemoryException* e) {
            e->Delete();
            return CharFail(vectext::kErrMemory, kPathEx, 1);
        }
        if (!made->fnGlyphToPathsEx(CPointd(0.0, 0.0), size ? data.data() : nullptr, size, &info)) {
            glyphRect = CRectd();
            return 0;
        }
        shaped = made.get();
    }
    if (!CopyPathsMoved(glyphPaths, *shaped, basePoint)) {
        glyphPaths.fnDeleteAll();
        glyphRect = CRectd();
        return 0;
    }
    // The bounds of the shared paths, measured once, at the base point.
    glyphRect = shaped->fnGetBoundingRect();
    glyphRect.left += basePoint.x;
    glyphRect.right += basePoint.x;
    glyphRect.top += basePoint.y;
    glyphRect.bottom += basePoint.y;
    if (made)
        font->fnKeepGlyphPaths(code, kernBefore, kernAfter, std::move(made));
    pathsBuilt = 1;
    return 1;
}

int CzChar::fnGetPath(CDC* pDC) {
    if (fnGetCharType() != CHAR_OTHER || glyphPaths.fnGetPathNo() > 0)
        return 1;
    if (!pDC)
        return CharFail(vectext::kErrArgument, kPlainPath, 0);
    std::vector<BYTE> data;
    GLYPHMETRICS gm{};
    DWORD size = 0;
    try {
        size = FetchOutline(pDC, code, &gm, data);
    } catch (const std::bad_alloc&) {
        return CharFail(vectext::kErrMemory, kPlainPath, 1);
    }
    if (size != GDI_ERROR && size > 0) {
        if (glyphPaths.fnGlyphToPaths(basePoint, &gm, data.data(), size))
            glyphRect = glyphPaths.fnGetBoundingRect();
        else
            glyphRect = CRectd();
    }
    pathsBuilt = 1;
    return 1;
}

void CzChar::fnRemovePaths() {
    glyphPaths.fnDeleteAll();
    pathsBuilt = 0;
}

int CzChar::fnHitTestOutline(tagHITINFO* pHit, const CPointd& pt, double tol) {
    const CRectd grown(cellRect.left - tol, cellRect.top - tol, cellRect.right + tol, cellRect.bottom + tol);
    if (grown.IsRectEmpty() || pt.x < grown.left || pt.x > grown.right || pt.y < grown.top ||
        pt.y > grown.bottom)
        return 0;
    return glyphPaths.fnHitTestCtl(pHit, pt, 1.0) || glyphPaths.fnHitTestNode(pHit, pt, 1.0) ||
                   glyphPaths.fnHitTestOutline(pHit, pt, 1.0, tol)
               ? 1
               : 0;
}

int CzChar::fnCopy(const CzChar* pSrc) {
    if (!pSrc)
        return 0;
    if (!glyphPaths.fnCopyPaths(&pSrc->glyphPaths))
        return 0;
    code = pSrc->code;
    cellRect = pSrc->cellRect;
    glyphRect = pSrc->glyphRect;
    basePoint = pSrc->basePoint;
    glyphMetrics = pSrc->glyphMetrics;
    advance = pSrc->advance;
    kernBefore = pSrc->kernBefore;
    kernAfter = pSrc->kernAfter;
    ascent = pSrc->ascent;
    descent = pSrc->descent;
    pathsBuilt = pSrc->pathsBuilt;
    fontMissing = pSrc->fontMissing;
    ReleaseFont();
    if (pSrc->font && vectext::Pool())
        font = vectext::Pool()->fnRegister(pSrc->font);
    return 1;
}

int CzChar::fnFakeResize(double sx, double sy) {
    ascent *= sy;
    descent *= sy;
    advance *= sx;
    basePoint.x *= sx;
    basePoint.y *= sy;
    SetCell();
    glyphRect.left *= sx;
    glyphRect.right *= sx;
    glyphRect.top *= sy;
    glyphRect.bottom *= sy;
    if (glyphPaths.fnGetPathNo() == 0)
        return 1;
    const tagRSXFORM2 xf{sx, sy, {0.0, 0.0}};
    tagAEMATRIX3 m;
    if (!zpathGetResizeMat2(&xf, &m))
        return 0;
    return glyphPaths.fnApplyMatrix(&m, nullptr) ? 1 : 0;
}

CArchive& operator<<(CArchive& ar, const CzChar& ch) {
    CzFont desc;
    ch.fnGetFont(&desc);
    ar << static_cast<WORD>(ch.code);
    ar.Write(&desc, sizeof desc);
    ar << ch.basePoint.x << ch.basePoint.y;
    return ar;
}

CArchive& operator>>(CArchive& ar, CzChar& ch) {
    WORD code = 0;
    CzFont desc;
    double x = 0.0, y = 0.0;
    ar >> code;
    if (ar.Read(&desc, sizeof desc) != sizeof desc)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    ar >> x >> y;
    if (desc.fontNo < 0)
        desc.fontNo = 0;
    desc.fnTerminateFaceName();
    ch.code = code;
    const int ok = ch.fnNewNodeInit(nullptr, desc);
    // Exactly where it was stored, however close to where it starts.
    ch.Shift(CPointd(x, y) - ch.basePoint);
    ch.basePoint = CPointd(x, y);
    ch.pathsBuilt = 0;
    if (!ok)
        AfxThrowMemoryException();
    return ar;
}
