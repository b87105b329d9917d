#include "paintapp/document/FrameModel.h"

#include <algorithm>
#include <cstring>

#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbStrings.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Merge2.h"

namespace {

constexpr int kModule = 14022;

int OutOfMemory(int nFunction, int nPlace) {
    c32SetDLLErrInfo(nullptr, 1001, 2, kModule, nFunction, nPlace);
    return 0;
}

// A duplicate of src into dst (empty when src is); 0 on failure.
int DupInto(HBUF32 src, CBuf& dst) {
    dst.m_hBuf = nullptr;
    if (!src)
        return 1;
    if (!FrbAllocCheck())
        return 0;
    HBUF32 copy = nullptr;
    if (!buf32DupBuf(src, &copy))
        return 0;
    dst.m_hBuf = copy;
    return 1;
}

RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT Moved(RECT r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

} // namespace

// ---- CSelection ---------------------------------------------------------------

CSelection::~CSelection() {
    fnFree();
}

void CSelection::fnFree() {
    sel32FreeMarquee(&m_marquee);
    if (m_info.hMask)
        buf32Free(m_info.hMask);
    m_info.hMask = nullptr;
    m_floatImage.bufFree();
}

int CSelection::fnCopy(const CSelection& source) {
    CBuf image, mask;
    if (!DupInto(source.m_floatImage, image))
        return OutOfMemory(10, 1);
    if (!DupInto(source.m_info.hMask, mask)) {
        image.bufFree();
        return OutOfMemory(10, 2);
    }
    m_floatImage.bufFree();
    m_floatImage = image;
    if (m_info.hMask)
        buf32Free(m_info.hMask);
    m_info = source.m_info;
    m_info.hMask = mask;
    sel32FreeMarquee(&m_marquee);
    if (m_info.hMask && !sel32CreateMarquee(&m_info, &m_marquee, 1, 0))
        return 0;
    m_nFloatX = source.m_nFloatX;
    m_nFloatY = source.m_nFloatY;
    m_bFloating = source.m_bFloating;
    m_nFloatTransparency = source.m_nFloatTransparency;
    return 1;
}

void CSelection::fnGetRect(RECT* pOut) const {
    *pOut = RECT{m_info.x, m_info.y, m_info.x + m_info.nWidth, m_info.y + m_info.nHeight};
}

void CSelection::fnGetImageRect(RECT* pOut) const {
    int w = 0, h = 0;
    if (m_floatImage)
        buf32GetWHU(m_floatImage, &w, &h, nullptr);
    *pOut = RECT{m_nFloatX, m_nFloatY, m_nFloatX + w, m_nFloatY + h};
}

// ---- CPntLayer ----------------------------------------------------------------

CPntLayer::~CPntLayer() {
    fnFree();
}

void CPntLayer::fnFree() {
    m_image.bufFree();
    m_mask.bufFree();
    m_nMode = 0;
    m_bCommitted = 0;
}

int CPntLayer::fnCopyFromSelection(const CSelection& sel) {
    CBuf image, mask;
    if (!DupInto(sel.m_floatImage, image))
        return OutOfMemory(11, 1);
    if (!DupInto(sel.m_info.hMask, mask)) {
        image.bufFree();
        return OutOfMemory(11, 2);
    }
    m_image.bufFree();
    m_mask.bufFree();
    m_image = image;
    m_mask = mask;
    return 1;
}

int CPntLayer::fnCopy(const CPntLayer& source) {
    CBuf image, mask;
    if (!DupInto(source.m_image, image))
        return OutOfMemory(12, 1);
    if (!DupInto(source.m_mask, mask)) {
        image.bufFree();
        return OutOfMemory(12, 2);
    }
    m_image.bufFree();
    m_mask.bufFree();
    m_image = image;
    m_mask = mask;
    m_nMode = source.m_nMode;
    std::memcpy(m_savedPoints, source.m_savedPoints, sizeof m_savedPoints);
    std::memcpy(m_points, source.m_points, sizeof m_points);
    m_rcStart = source.m_rcStart;
    return 1;
}

// ---- CFrameLayer --------------------------------------------------------------

CFrameLayer::~CFrameLayer() {
    fnFreeContent();
}

void CFrameLayer::fnFreeContent() {
    m_image.bufFree();
    m_mask.bufFree();
    delete m_pSel;
    m_pSel = nullptr;
    delete m_pPntLayer;
    m_pPntLayer = nullptr;
}

int CFrameLayer::fnAllocate(int nWidth, int nHeight, int nBaseIndex) {
    CBuf image, mask;
    if (!FrbAllocBuf(image, 24, nWidth, nHeight, 0, nullptr))
        return OutOfMemory(1, 1);
    if (!FrbAllocBuf(mask, 8, nWidth, nHeight, 0, nullptr)) {
        image.bufFree();
        return OutOfMemory(1, 2);
    }
    m_image.bufFree();
    m_mask.bufFree();
    m_image = image;
    m_mask = mask;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nBaseIndex = nBaseIndex;
    return 1;
}

int CFrameLayer::fnCopy(const CFrameLayer& source) {
    CBuf image, mask;
    CSelection* pSel = nullptr;
    CPntLayer* pPnt = nullptr;
    auto fail = [&](int place) {
        image.bufFree();
        mask.bufFree();
        delete pSel;
        delete pPnt;
        return OutOfMemory(2, place);
    };
    if (!DupInto(source.m_image, image))
        return fail(1);
    if (!DupInto(source.m_mask, mask))
        return fail(2);
    if (source.m_pSel) {
        pSel = new CSelection;
        if (!pSel->fnCopy(*source.m_pSel))
            return fail(3);
    }
    if (source.m_pPntLayer) {
        pPnt = new CPntLayer;
        if (!pPnt->fnCopy(*source.m_pPntLayer))
            return fail(4);
    }
    m_image.bufFree();
    m_mask.bufFree();
    m_image = image;
    m_mask = mask;
    m_nWidth = source.m_nWidth;
    m_nHeight = source.m_nHeight;
    m_nTransparency = source.m_nTransparency;
    m_nOffsetX = source.m_nOffsetX;
    m_nOffsetY = source.m_nOffsetY;
    m_nBaseIndex = source.m_nBaseIndex;
    delete m_pSel;
    m_pSel = pSel;
    delete m_pPntLayer;
    m_pPntLayer = pPnt;
    return 1;
}

namespace {
int GetBits(HBUF32 hBuf, int nBytes, int nWidth, int nHeight, const RECT* pRect, void* pOut) {
    RECT r = pRect ? *pRect : RECT{0, 0, nWidth, nHeight};
    int w = std::max(0L, long(r.right - r.left)), h = std::max(0L, long(r.bottom - r.top));
    if (!pOut)
        return w * h * nBytes;
    if (!hBuf || w == 0 || h == 0)
        return 0;
    return buf32GetMem(hBuf, r.left, r.top, w, h, pOut);
}
} // namespace

int CFrameLayer::fnGetImageBits(const RECT* pRect, void* pOut) const {
    return GetBits(m_image, 3, m_nWidth, m_nHeight, pRect, pOut);
}

int CFrameLayer::fnGetMaskBits(const RECT* pRect, void* pOut) const {
    return GetBits(m_mask, 1, m_nWidth, m_nHeight, pRect, pOut);
}

BOOL CFrameLayer::fnIsBlank() const {
    if (!m_mask)
        return TRUE;
    // Blank when every mask byte is 0.
    void* mem = nullptr;
    int w = 0, h = 0;
    if (!buf32GetWHU(m_mask, &w, &h, nullptr) || !buf32Lock(m_mask, BUF32_LOCK_READ, &mem))
        return FALSE;
    const BYTE* p = static_cast<const BYTE*>(mem);
    size_t n = size_t(w) * size_t(h);
    BOOL blank = std::all_of(p, p + n, [](BYTE b) { return b == 0; });
    buf32Unlock(m_mask);
    return blank;
}

void CFrameLayer::fnMarkChanged(int nBits) {
    m_nChangeFlags |= nBits;
    ++m_nChangeCount;
}

void CFrameLayer::fnUnmarkChanged(int nDirection) {
    if (nDirection == -1) {
        if (m_nChangeCount > 0)
            --m_nChangeCount;
        if (m_nChangeCount == 0)
            m_nChangeFlags = 0;
        return;
    }
    if (m_nChangeFlags == 0)
        m_nChangeFlags = FRB_CHANGED_ALL;
    ++m_nChangeCount;
}

RECT CFrameLayer::fnMoveSelection(int dx, int dy, BOOL bIncludeOld, BOOL bIncludeNew) {
    if (!m_pSel)
        return RECT{};
    CSelection& s = *m_pSel;
    RECT old;
    s.fnGetRect(&old);
    if (s.m_bFloating && s.m_floatImage) {
        RECT fr;
        s.fnGetImageRect(&fr);
        old = Union(old, fr);
    }
    s.m_info.x += dx;
    s.m_info.y += dy;
    s.m_info.rcBounds = Moved(s.m_info.rcBounds, dx, dy);
    s.m_info.rcSecond = Moved(s.m_info.rcSecond, dx, dy);
    s.m_nFloatX += dx;
    s.m_nFloatY += dy;
    RECT moved = Moved(old, dx, dy);
    RECT result = old;
    if (bIncludeOld && bIncludeNew)
        result = Union(old, moved);
    else if (bIncludeNew)
        result = moved;
    return Moved(result, m_nOffsetX, m_nOffsetY);
}

int CFrameLayer::fnPasteSelection() {
    if (!m_pSel || !m_pSel->m_floatImage || !m_image || !m_mask)
        return 0;
    CSelection& s = *m_pSel;
    return zlBufPTMerge(m_image, m_mask, s.m_floatImage, s.m_info.hMask, s.m_nFloatX, s.m_nFloatY,
                        s.m_nFloatTransparency);
}

// ---- CFrameArray --------------------------------------------------------------

CFrameArray::~CFrameArray() {
    fnDestroyAll();
}

void CFrameArray::fnDestroyAll() {
    for (CFrameLayer* p : m_layers)
        delete p;
    m_layers.clear();
}

int CFrameArray::fnBuild(int nWidth, int nHeight, int nFirst, int nLast) {
    fnDestroyAll();
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nFirst = nFirst;
    m_nLast = nLast;
    m_nBase = nFirst;
    int count = std::max(0, nLast - nFirst + 1);
    m_layers.assign(size_t(count), nullptr);
    int block = 0;
    for (int i = 0; i < count; ++i) {
        if (i % 30 == 1) {
            if (FrbIsAbort(++block)) {
                FrbRecordAbort(kModule, 3, 1);
                return 0;
            }
        }
        auto* layer = new CFrameLayer;
        if (!layer->fnAllocate(nWidth, nHeight, FRB_NO_BASE)) {
            delete layer;
            return OutOfMemory(3, 2);
        }
        m_layers[size_t(i)] = layer;
    }
    return 1;
}

int CFrameArray::fnGetAt(int nFrame, CFrameLayer** ppOut) const {
    if (nFrame < m_nFirst || nFrame > m_nLast)
        return 0;
    size_t slot = size_t(nFrame - m_nBase);
    if (slot >= m_layers.size())
        return 0;
    *ppOut = m_layers[slot];
    return 1;
}

int CFrameArray::fnSetAt(int nFrame, CFrameLayer* pLayer) {
    if (nFrame < m_nFirst || nFrame > m_nLast)
        return 0;
    size_t slot = size_t(nFrame - m_nBase);
    if (slot >= m_layers.size())
        return 0;
    m_layers[slot] = pLayer;
    return 1;
}

int CFrameArray::fnInsertFrames(int nAt, int nCount, std::vector<CFrameLayer*>* pLayers) {
    if (nCount <= 0 || nAt < m_nFirst || nAt > m_nLast + 1)
        return 0;
    std::vector<CFrameLayer*> fresh;
    if (pLayers) {
        if (pLayers->size() < size_t(nCount))
            return 0;
        fresh.assign(pLayers->begin(), pLayers->begin() + nCount);
        std::fill(pLayers->begin(), pLayers->begin() + nCount, nullptr);
    } else {
        for (int i = 0; i < nCount; ++i) {
            auto* layer = new CFrameLayer;
            if (!layer->fnAllocate(m_nWidth, m_nHeight, FRB_NO_BASE)) {
                delete layer;
                for (CFrameLayer* p : fresh)
                    delete p;
                return OutOfMemory(4, 1);
            }
            fresh.push_back(layer);
        }
    }
    m_layers.insert(m_layers.begin() + (nAt - m_nBase), fresh.begin(), fresh.end());
    m_nLast += nCount;
    return 1;
}

int CFrameArray::fnDuplicateFrame(int nFrame, int nCount) {
    CFrameLayer* source = nullptr;
    if (!fnGetAt(nFrame, &source))
        return 0;
    if (!source)
        return OutOfMemory(5, 1);
    std::vector<CFrameLayer*> copies;
    auto drop = [&]() {
        for (CFrameLayer* p : copies)
            delete p;
        return 0;
    };
    for (int i = 0; i < nCount; ++i) {
        if (FrbIsAbort(i)) {
            FrbRecordAbort(kModule, 5, 2);
            return drop();
        }
        auto* layer = new CFrameLayer;
        copies.push_back(layer);
        if (!layer->fnAllocate(m_nWidth, m_nHeight, FRB_NO_BASE) || !layer->fnCopy(*source))
            return drop();
    }
    return fnInsertFrames(nFrame + 1, nCount, &copies) ? 1 : drop();
}

int CFrameArray::fnRemoveFrames(int nAt, int nCount, std::vector<CFrameLayer*>* pKeep) {
    if (nCount <= 0)
        return 1;
    int from = std::max(nAt, m_nFirst), to = std::min(nAt + nCount - 1, m_nLast);
    if (from > to)
        return 1;
    auto b = m_layers.begin() + (from - m_nBase), e = m_layers.begin() + (to - m_nBase + 1);
    for (auto it = b; it != e; ++it) {
        if (pKeep)
            pKeep->push_back(*it);
        else
            delete *it;
    }
    m_layers.erase(b, e);
    m_nLast -= to - from + 1;
    return 1;
}

int CFrameArray::fnClear() {
    bool notice = m_nLast - m_nFirst > 300;
    if (notice)
        FrbShowStatus(FrbString(24062).c_str());
    fnDestroyAll();
    m_nFirst = 0;
    m_nLast = -1;
    m_nBase = 0;
    if (notice)
        FrbClearStatus();
    return 1;
}

int CFrameArray::fnCrop(int nStart, int nEnd) {
    if (m_nFirst <= nStart && nEnd <= m_nLast && nStart <= nEnd) {
        size_t keepFrom = size_t(nStart - m_nBase), keepTo = size_t(nEnd - m_nBase);
        for (size_t i = 0; i < m_layers.size(); ++i)
            if (i < keepFrom || i > keepTo)
                delete m_layers[i];
        std::vector<CFrameLayer*> kept(m_layers.begin() + long(keepFrom), m_layers.begin() + long(keepTo) + 1);
        m_layers.swap(kept);
        m_nBase = m_nFirst = nStart;
        m_nLast = nEnd;
        return 1;
    }
    int w = m_nWidth, h = m_nHeight;
    fnClear();
    return fnBuild(w, h, nStart, nEnd);
}
