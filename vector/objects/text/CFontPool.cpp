#include "vector/objects/text/CFontPool.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/kernel/Memory.h"
#include "platform/mfc/CArchive.h"
#include "vector/objects/text/TextInternal.h"

IMPLEMENT_DYNAMIC(CFontPool, CPtrArray)

namespace {

enum Function {
    kRegister = 0,
    kRelease = 2,
    kOutlineMetrics = 4,
    kDesktopDC = 6,
};

int FontFail(int nCode, int nFunction, int nPoint) {
    return vectext::Fail(nCode, vectext::kModuleFont, nFunction, nPoint);
}

// The outline text metrics of the font selected into the DC, in a
// zero-filled block: 1 with the block in *ppOut, -1 for a font without them
// (the caller takes it as a font without metrics), 0 on failure.
int ReadOutlineMetrics(CDC* pDC, OUTLINETEXTMETRICA** ppOut) {
    *ppOut = nullptr;
    if (!pDC)
        return FontFail(vectext::kErrArgument, kOutlineMetrics, 0);
    const UINT size = GetOutlineTextMetricsA(pDC->GetSafeHdc(), 0, nullptr);
    if (size == 0) {
        FontFail(vectext::kErrNoOutline, kOutlineMetrics, 1);
        return -1;
    }
    auto* block = static_cast<OUTLINETEXTMETRICA*>(GlobalAlloc(GPTR, size));
    if (!block)
        return FontFail(vectext::kErrMemory, kOutlineMetrics, 2);
    if (GetOutlineTextMetricsA(pDC->GetSafeHdc(), size, block) != size) {
        GlobalFree(block);
        return FontFail(vectext::kErrMemory, kOutlineMetrics, 3);
    }
    *ppOut = block;
    return 1;
}

// A metrics block that frees itself unless it is handed on.
struct MetricsBlock {
    OUTLINETEXTMETRICA* p = nullptr;
    ~MetricsBlock() {
        if (p)
            GlobalFree(p);
    }
};

// A GDI font that deletes itself.
struct OwnedFont {
    HFONT h = nullptr;
    ~OwnedFont() {
        if (h)
            DeleteObject(h);
    }
};

} // namespace

CFontPool::~CFontPool() {
    for (INT_PTR i = 0; i < GetSize(); ++i)
        delete static_cast<CFontObj*>(GetAt(i));
    RemoveAll();
}

CFontObj* CFontPool::fnGetFontObj(int i) const {
    return static_cast<CFontObj*>(GetAt(i));
}

CFontObj* CFontPool::fnIsRegister(const CzFont& font) const {
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        auto* obj = static_cast<CFontObj*>(GetAt(i));
        if (obj->m_Font == font)
            return obj;
    }
    return nullptr;
}

CFontObj* CFontPool::fnRegister(CFontObj* pObj) {
    if (pObj)
        ++pObj->m_nRefCount;
    return pObj;
}

int CFontPool::fnRegister(const CzFont& fontIn, CFontObj*& pOut, CDC* pDC) {
    pOut = nullptr;
    CzFont font = fontIn;
    font.fnTerminateFaceName();
    if (CFontObj* pooled = fnIsRegister(font)) {
        ++pooled->m_nRefCount;
        pOut = pooled;
        if (pooled->m_pOutlineMetrics)
            return 1;
        FontFail(vectext::kErrNoOutline, kRegister, 0);
        return 2;
    }

    std::unique_ptr<CFontObj> obj(new (std::nothrow) CFontObj(font));
    if (!obj)
        return FontFail(vectext::kErrMemory, kRegister, 1);
    vectext::DCOrDesktop dcHolder(pDC);
    CDC* dc = dcHolder.Get();
    if (!dc)
        return FontFail(vectext::kErrMemory, kDesktopDC, 0);
    obj->m_Font.fnCalcLogfont(dc);

    OwnedFont asked;
    asked.h = CreateFontIndirectA(&obj->m_Font.logFont);
    if (!asked.h)
        return FontFail(vectext::kErrMemory, kRegister, 2);
    int result = 1;
    MetricsBlock first;
    {
        vectext::SelectedFont selected(dc, asked.h);
        const int read = ReadOutlineMetrics(dc, &first.p);
        if (read == 0)
            return 0;
        if (read < 0) {
            result = 2;
        } else {
            // The face the system really used: another face standing in for
            // the one asked for has other metrics.
            char face[256] = "";
            GetTextFaceA(dc->GetSafeHdc(), sizeof face, face);
            if (std::strcmp(face, obj->m_Font.logFont.lfFaceName) != 0) {
                FontFail(vectext::kErrNoOutline, kRegister, 3);
                result = 2;
            }
        }
    }
    if (result == 1) {
        // Metrics and kerning pairs again at design height: one font unit
        // per device unit.
        LOGFONTA lf = obj->m_Font.logFont;
        lf.lfHeight = -static_cast<LONG>(first.p->otmEMSquare);
        OwnedFont design;
        design.h = CreateFontIndirectA(&lf);
        if (!design.h)
            return FontFail(vectext::kErrMemory, kRegister, 4);
        vectext::SelectedFont selected(dc, design.h);
        MetricsBlock metrics;
        if (ReadOutlineMetrics(dc, &metrics.p) != 1)
            return 0;
        obj->SetMetrics(metrics.p);
        metrics.p = nullptr;
        const DWORD n = GetKerningPairsA(dc->GetSafeHdc(), 0, nullptr);
        if (n > 0) {
            auto* pairs = static_cast<KERNINGPAIR*>(GlobalAlloc(GPTR, n * sizeof(KERNINGPAIR)));
            if (!pairs)
                return FontFail(vectext::kErrMemory, kRegister, 5);
            if (GetKerningPairsA(dc->GetSafeHdc(), n, pairs) != n) {
                GlobalFree(pairs);
                return FontFail(vectext::kErrMemory, kRegister, 5);
            }
            obj->SetKerningPairs(pairs, static_cast<int>(n));
        }
    }
    try {
        Add(obj.get());
    } catch (CMemoryException* e) {
        e->Delete();
        return FontFail(vectext::kErrMemory, kRegister, 6);
    }
    pOut = obj.release();
    return result;
}

void CFontPool::Release(int i) {
    auto* obj = static_cast<CFontObj*>(GetAt(i));
    if (obj->m_nRefCount < 2) {
        RemoveAt(i);
        delete obj;
    } else {
        --obj->m_nRefCount;
    }
}

int CFontPool::fnUnregister(CFontObj* pObj) {
    if (!pObj)
        return FontFail(vectext::kErrArgument, kRelease, 0);
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (GetAt(i) == pObj) {
            Release(static_cast<int>(i));
            return 1;
        }
    return 0;
}

int CFontPool::fnUnregister(const CzFont& fontIn) {
    CzFont font = fontIn;
    font.fnTerminateFaceName();
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (static_cast<CFontObj*>(GetAt(i))->m_Font == font) {
            Release(static_cast<int>(i));
            return 1;
        }
    return 0;
}

CFontPool* gfnGetFontPool() {
    return vectext::Pool();
}

CFontObj* gfnRegisterFont(CFontObj* pObj) {
    CFontPool* pool = vectext::Pool();
    return pool ? pool->fnRegister(pObj) : pObj;
}

int gfnUnregisterFont1(CFontObj* pObj) {
    CFontPool* pool = vectext::Pool();
    return pool ? pool->fnUnregister(pObj) : 0;
}

int gfnUnregisterFont2(const CzFont& font) {
    CFontPool* pool = vectext::Pool();
    return pool ? pool->fnUnregister(font) : 0;
}

int gfnOutputFontTbl(CArchive& ar) {
    CFontPool* pool = vectext::Pool();
    const int n = pool ? pool->fnGetFontNo() : 0;
    ar << static_cast<DWORD>(n);
    for (int i = 0; i < n; ++i) {
        const CzFont* f = pool->fnGetFontObj(i)->fnGetCzFont();
        char face[LF_FACESIZE] = "";
        std::memcpy(face, f->logFont.lfFaceName, LF_FACESIZE - 1);
        ar << static_cast<DWORD>(f->fontNo) << CString(face);
    }
    return 1;
}
