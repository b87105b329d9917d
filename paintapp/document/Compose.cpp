/*
 * Builds the pixels a frame shows: the base picture or the background colour, with the layer's
 * image and floating selection blended over it through the mask. fnBaseInto supplies the lower
 * part and fnLayerPixels the upper, packed over just the rectangle the layer covers, which the
 * composing methods then place back into the requested one. Layers go through fnEnsureLoaded
 * before their pixels are read. Scratch memory comes from the caller, from a fresh allocation or,
 * between FrbBeginPass and FrbEndPass, from two file-level buffers that all documents share.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "paintapp/document/DocFrames.h"
#include "paintapp/document/FrbCore.h"
#include "platform/suite/z32base/Merge.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Merge2.h"

namespace {

constexpr int kModule = 14024;

// A flag, not a counter: passes do not nest, and the first FrbEndPass ends the mode whatever the
// number of begins.
bool s_bPass = false;
int s_nScratchAllocs = 0;
std::vector<BYTE> s_passImage, s_passMask;

int W(const RECT& r) {
    return int(r.right - r.left);
}
int H(const RECT& r) {
    return int(r.bottom - r.top);
}
// Right and bottom are exclusive, so equal edges already mean empty, and so do reversed ones.
bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet would give negative sizes; all zeros makes W and H return 0.
    if (Empty(r))
        r = RECT{0, 0, 0, 0};
    return r;
}
RECT Union(const RECT& a, const RECT& b) {
    // An empty side is left out, or its zeros would stretch the result: {0,0,0,0} with
    // {50,50,60,60} gives the second, not {0,0,60,60}.
    if (Empty(a))
        return b;
    if (Empty(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}
RECT Offset(RECT r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void FillColor(BYTE* out, size_t count, COLORREF c) {
    BYTE rgb[3];
    FrbColorBytes(c, rgb);
    for (size_t i = 0; i < count; ++i)
        std::memcpy(out + i * 3, rgb, 3);
}

// Scratch memory of composing: the caller's, the pass's kept one, or new.
class Scratch {
public:
    // Kept memory still holds the last use's bytes, so write before reading. Two live objects on
    // the same kept vector would share memory, and growth by one would invalidate the other's
    // pointer; image and mask therefore have a vector each.
    Scratch(BYTE* given, size_t bytes, std::vector<BYTE>& kept) {
        if (given) {
            p_ = given;
        } else if (s_bPass) {
            // The buffer only grows during a pass: after a request for 300 bytes, one for 200
            // reuses it and the counter stays.
            if (kept.size() < bytes) {
                kept.resize(bytes);
                ++s_nScratchAllocs;
            }
            p_ = kept.data();
        } else {
            own_.resize(bytes);
            ++s_nScratchAllocs;
            p_ = own_.data();
        }
    }
    BYTE* get() const { return p_; }

private:
    BYTE* p_ = nullptr;
    std::vector<BYTE> own_;
};

} // namespace

void FrbBeginPass() {
    s_bPass = true;
}
void FrbEndPass() {
    s_bPass = false;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<BYTE>().swap(s_passImage);
    std::vector<BYTE>().swap(s_passMask);
}
BOOL FrbInPass() {
    return s_bPass;
}
int FrbScratchAllocations() {
    return s_nScratchAllocs;
}

// pOut is written without being read, so it needs no earlier content. With m = 128, image 200 and
// colour 100, a byte becomes (25600 + 12700) / 255 = 150; a transparency of 50 turns a mask of 255
// into 127.
void FrbBlendOverColor(BYTE* pOut, const BYTE* pImage, const BYTE* pMask, int nCount, int nTransparency,
                       COLORREF crColor) {
    BYTE c[3];
    FrbColorBytes(crColor, c);
    for (int i = 0; i < nCount; ++i) {
        int m = pMask[i];
        if (nTransparency != 0)
            m = m * (100 - nTransparency) / 100;
        BYTE* o = pOut + size_t(i) * 3;
        const BYTE* s = pImage + size_t(i) * 3;
        if (m == 0) {
            std::memcpy(o, c, 3);
        } else if (m == 255) {
            std::memcpy(o, s, 3);
        } else {
            for (int k = 0; k < 3; ++k)
                o[k] = BYTE((m * s[k] + (255 - m) * c[k]) / 255);
        }
    }
}

CFrbDocFrames::CFrbDocFrames() = default;

CFrbDocFrames::~CFrbDocFrames() {
    // The document owns its frame table and base, which is why the class cannot be copied.
    delete m_pFrames;
    delete m_pBase;
    m_bgFrame.bufFree();
}

// Returns null for a missing table or a frame the table does not give. Callers may hand that null
// straight to fnEnsureLoaded, which fails on it without recording an error.
CFrameLayer* CFrbDocFrames::fnGetLayer(int nFrame) const {
    CFrameLayer* layer = nullptr;
    if (!m_pFrames || !m_pFrames->fnGetAt(nFrame, &layer))
        return nullptr;
    return layer;
}

int CFrbDocFrames::fnEnsureLoaded(CFrameLayer* pLayer) {
    if (!pLayer)
        return 0;
    if (pLayer->m_nPendingLoad == 0)
        return 1;
    c32SetDLLErrInfo(nullptr, 4005, 2, kModule, 9, 1);
    return 0;
}

// The layer's pixels for r (frame coordinates) with its floating selection
// merged in: image and mask packed over the covered rectangle, which is
// empty when the layer shows nothing there.
int CFrbDocFrames::fnLayerPixels(CFrameLayer& layer, const RECT& r, int nFloatTransparency, BYTE* pImage,
                                 BYTE* pMask, RECT& covered) {
    covered = RECT{0, 0, 0, 0};
    bool floating = layer.fnHasFloating();
    if (!floating && layer.fnIsBlank())
        return 1;
    // The layer's area moves by its offset into frame coordinates before clipping. A 100 x 80
    // layer at offset (10, 0) asked for {0,0,50,50} covers {10,0,50,50}, so the packed rows are 40
    // pixels wide, not 50.
    RECT c = Intersect(Offset(RECT{0, 0, layer.m_nWidth, layer.m_nHeight}, layer.m_nOffsetX, layer.m_nOffsetY), r);
    RECT f{0, 0, 0, 0};
    if (floating) {
        RECT fr;
        layer.m_pSel->fnGetImageRect(&fr);
        f = Intersect(Offset(fr, layer.m_nOffsetX, layer.m_nOffsetY), r);
    }
    bool grew = false;
    if (!Empty(f)) {
        RECT u = Union(c, f);
        // True when the floating selection reaches beyond the layer's own area. The rectangle then
        // runs past the layer's buffers, which the WithBC reads below are there for; otherwise it
        // lies inside them.
        grew = !Same(u, c);
        c = u;
    }
    if (Empty(c))
        return 1;
    RECT lc = Offset(c, -layer.m_nOffsetX, -layer.m_nOffsetY);
    int ok = grew ? buf32GetMemWithBC(layer.m_image, lc.left, lc.top, W(c), H(c), pImage, 0) &&
                        buf32GetMemWithBC(layer.m_mask, lc.left, lc.top, W(c), H(c), pMask, 0)
                  : buf32GetMem(layer.m_image, lc.left, lc.top, W(c), H(c), pImage) &&
                        buf32GetMem(layer.m_mask, lc.left, lc.top, W(c), H(c), pMask);
    if (!ok)
        return 0;
    if (!Empty(f)) {
        CSelection& s = *layer.m_pSel;
        // Frame to floating-buffer coordinates takes off both the layer's offset and the
        // selection's position: frame x 120 with offset 10 and position 30 reads column 80.
        RECT lf = Offset(f, -layer.m_nOffsetX - s.m_nFloatX, -layer.m_nOffsetY - s.m_nFloatY);
        // The mask starts at 255, so a selection without a mask of its own is merged as fully
        // opaque.
        std::vector<BYTE> img(size_t(W(f)) * size_t(H(f)) * 3), msk(size_t(W(f)) * size_t(H(f)), 255);
        if (!buf32GetMem(s.m_floatImage, lf.left, lf.top, W(f), H(f), img.data()))
            return 0;
        if (s.m_info.hMask && !buf32GetMemWithBC(s.m_info.hMask, lf.left, lf.top, W(f), H(f), msk.data(), 0))
            return 0;
        // The merge target is the packed buffer, whose origin is the corner of c, not of the
        // frame.
        RECT at = Offset(f, -c.left, -c.top);
        int t = nFloatTransparency >= 0 ? nFloatTransparency : s.m_nFloatTransparency;
        if (!zlMerge2Ex(pImage, pMask, W(c), H(c), img.data(), &at, msk.data(), &at, 3, t))
            return 0;
    }
    covered = c;
    return 1;
}

// Without a background colour pOut must already hold the lower picture, as the layer is blended
// into it; with one, the old content is not needed. A negative transparency selects the layer's or
// selection's own value, and zero or more overrides it.
int CFrbDocFrames::fnCompositeLayer(BYTE* pOut, const RECT* pRect, int nFrame, BYTE* pImageScratch,
                                    BYTE* pMaskScratch, int nLayerTransparency, int nFloatTransparency,
                                    const COLORREF* pBackground) {
    CFrameLayer* layer = fnGetLayer(nFrame);
    if (!fnEnsureLoaded(layer))
        return 0;
    RECT r = pRect ? *pRect : RECT{0, 0, m_nWidth, m_nHeight};
    // Reversed rectangles are held at 0 before the cast, since a negative size would wrap to a
    // huge size_t.
    size_t count = size_t(std::max(0, W(r))) * size_t(std::max(0, H(r)));
    Scratch image(pImageScratch, count * 3, s_passImage);
    Scratch mask(pMaskScratch, count, s_passMask);
    RECT c;
    if (!fnLayerPixels(*layer, r, nFloatTransparency, image.get(), mask.get(), c))
        return 0;
    int t = nLayerTransparency >= 0 ? nLayerTransparency : layer->m_nTransparency;
    if (Empty(c)) {
        if (pBackground)
            FillColor(pOut, count, *pBackground);
        return 1;
    }
    // When the layer covers all of r, the packed pixels line up with pOut one to one and can be
    // blended as a single run; a part needs the placed merge below.
    if (Same(c, r)) {
        if (pBackground)
            FrbBlendOverColor(pOut, image.get(), mask.get(), int(count), t, *pBackground);
        else
            i32Merge(pOut, pOut, mask.get(), image.get(), 3, int(count), 1, t);
        return 1;
    }
    // The fill comes first: the merge blends over it, and pixels outside the covered part keep the
    // plain colour.
    if (pBackground)
        FillColor(pOut, count, *pBackground);
    RECT at = Offset(c, -r.left, -r.top);
    return i32MergeEx(pOut, W(r), H(r), mask.get(), &at, image.get(), &at, 3, 1, t);
}

// r must not be empty, because its sides are cast to size_t unchecked; the callers test that
// first.
int CFrbDocFrames::fnBaseInto(CFrameLayer& layer, const RECT& r, BYTE* pOut) {
    size_t count = size_t(W(r)) * size_t(H(r));
    if (layer.m_nBaseIndex == FRB_NO_BASE) {
        FillColor(pOut, count, m_crBack);
        return 1;
    }
    CBuf* base = nullptr;
    if (!m_pBase || !m_pBase->fnGetFrame(layer.m_nBaseIndex, &base) || !base)
        return 0;
    return buf32GetMem(*base, r.left, r.top, W(r), H(r), pOut);
}

int CFrbDocFrames::fnGetFrameImage(int nFrame, const RECT* pRect, BOOL bMerge, BYTE* pOut) {
    RECT r = pRect ? *pRect : RECT{0, 0, m_nWidth, m_nHeight};
    // The size query answers before the frame is looked up, so it works for a frame that does not
    // exist: 640 x 480 gives 921600.
    if (!pOut)
        return std::max(0, W(r)) * std::max(0, H(r)) * 3;
    if (Empty(r))
        return 0;
    // An empty range such as the initial 0 to -1 would hand clamp a lower bound above the upper
    // one, which is undefined; the inner max prevents it.
    nFrame = std::clamp(nFrame, m_nFirst, std::max(m_nFirst, m_nLast));
    CFrameLayer* layer = fnGetLayer(nFrame);
    if (!layer)
        return 0;
    // Taken before fnEnsureLoaded, as an override that loads the layer may clear the mark that the
    // end of this method has to put back.
    int pending = layer->m_nPendingLoad;
    if (!fnEnsureLoaded(layer))
        return 0;
    int ok = fnBaseInto(*layer, r, pOut);
    if (ok && bMerge) {
        bool noBase = layer->m_nBaseIndex == FRB_NO_BASE;
        // An offset or floating selection needs the general path. Otherwise layer and frame
        // coordinates agree and the buffers are read at r directly. Only one branch runs, so the
        // two never hold the shared scratch buffers together.
        if (layer->fnHasFloating() || layer->m_nOffsetX || layer->m_nOffsetY) {
            ok = fnCompositeLayer(pOut, &r, nFrame, nullptr, nullptr, -1, -1, noBase ? &m_crBack : nullptr);
        } else if (!(m_bThumbnail && layer->fnIsBlank())) {
            size_t count = size_t(W(r)) * size_t(H(r));
            Scratch image(nullptr, count * 3, s_passImage);
            Scratch mask(nullptr, count, s_passMask);
            ok = buf32GetMem(layer->m_image, r.left, r.top, W(r), H(r), image.get()) &&
                 buf32GetMem(layer->m_mask, r.left, r.top, W(r), H(r), mask.get());
            if (ok) {
                if (noBase)
                    FrbBlendOverColor(pOut, image.get(), mask.get(), int(count), layer->m_nTransparency, m_crBack);
                else
                    ok = i32Merge(pOut, pOut, mask.get(), image.get(), 3, int(count), 1, layer->m_nTransparency);
            }
        }
    }
    if (s_bPass && pending) {
        // Read only for this compose: back to its pending state.
        int base = layer->m_nBaseIndex;
        // Also done when composing failed. The base index is carried over so the emptied layer
        // keeps its base frame, and restoring the mark makes the next fnEnsureLoaded see the layer
        // as pending.
        layer->fnFreeContent();
        layer->fnAllocate(m_nWidth, m_nHeight, base);
        layer->m_nPendingLoad = pending;
    }
    return ok;
}

int CFrbDocFrames::fnGetFrameBuf(int nFrame, const RECT* pRect, BOOL bMerge, CBuf& buf) {
    RECT r = pRect ? *pRect : RECT{0, 0, m_nWidth, m_nHeight};
    if (Empty(r))
        return 0;
    // An empty buffer is allocated here to fit; one that is passed in must already have three
    // bytes per pixel and exactly the size of r.
    bool fresh = !buf;
    if (fresh) {
        if (!FrbAllocBuf(buf, 24, W(r), H(r), 0, nullptr)) {
            c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 2, 1);
            return 0;
        }
    } else {
        int w = 0, h = 0, bpp = 0;
        buf32GetWHU(buf, &w, &h, &bpp);
        if (bpp != 3 || w != W(r) || h != H(r))
            return 0;
    }
    std::vector<BYTE> mem(size_t(W(r)) * size_t(H(r)) * 3);
    // Composed in separate memory first, so a failed compose leaves the caller's pixels untouched.
    int ok = fnGetFrameImage(nFrame, &r, bMerge, mem.data()) && buf32MergeMem(buf, 0, 0, mem.data(), W(r), H(r));
    // Only a buffer allocated by this call is freed on failure; the caller's own stays.
    if (!ok && fresh)
        buf.bufFree();
    return ok;
}

int CFrbDocFrames::fnGetLayerOverColor(int nFrame, const RECT* pRect, BYTE* pOut, COLORREF crColor) {
    return fnCompositeLayer(pOut, pRect, nFrame, nullptr, nullptr, -1, -1, &crColor);
}

// Shows the base picture, not the layer's image, tinted where the mask is low. The image buffer is
// filled only because fnLayerPixels delivers image and mask together.
int CFrbDocFrames::fnGetMaskedPixels(int nFrame, const RECT* pRect, BYTE* pOut, COLORREF crTint) {
    RECT r = pRect ? *pRect : RECT{0, 0, m_nWidth, m_nHeight};
    if (Empty(r))
        return 0;
    nFrame = std::clamp(nFrame, m_nFirst, std::max(m_nFirst, m_nLast));
    CFrameLayer* layer = fnGetLayer(nFrame);
    if (!fnEnsureLoaded(layer) || !fnBaseInto(*layer, r, pOut))
        return 0;
    size_t count = size_t(W(r)) * size_t(H(r));
    std::vector<BYTE> image(count * 3), mask(count, 0), cover(count, 0);
    RECT c;
    if (!fnLayerPixels(*layer, r, -1, image.data(), cover.data(), c))
        return 0;
    // The covered part's mask at its place in r; zero elsewhere.
    for (int y = 0; y < H(c); ++y)
        std::memcpy(&mask[size_t(y + c.top - r.top) * size_t(W(r)) + size_t(c.left - r.left)],
                    &cover[size_t(y) * size_t(W(c))], size_t(W(c)));
    BYTE tint[3];
    FrbColorBytes(crTint, tint);
    for (size_t i = 0; i < count; ++i) {
        // The tint is at most about half: mask 0 gives d = 127, mask 255 gives 0. Integer division
        // makes 254 give 0 too, so that pixel stays as it is.
        int d = (255 - mask[i]) * 50 / 100;
        if (d == 0)
            continue;
        BYTE* o = pOut + i * 3;
        for (int k = 0; k < 3; ++k)
            o[k] = BYTE((d * tint[k] + (255 - d) * o[k]) / 255);
    }
    return 1;
}

// Adds one layer on top of a running stack and fades what was there to nPercent, so over repeated
// calls the earliest layers fade most. The stack must be initialised by the caller. The layer's
// own transparency is not applied here; fnMergeOverBase applies one when it blends its image and
// mask over the base.
int CFrbDocFrames::fnMergeLayerInto(int nFrame, const RECT* pRect, int nPercent, BYTE* pStackImage,
                                    BYTE* pStackMask, BYTE* pImageScratch, BYTE* pMaskScratch) {
    CFrameLayer* layer = fnGetLayer(nFrame);
    if (!fnEnsureLoaded(layer))
        return 0;
    RECT r = pRect ? *pRect : RECT{0, 0, m_nWidth, m_nHeight};
    size_t count = size_t(std::max(0, W(r))) * size_t(std::max(0, H(r)));
    Scratch image(pImageScratch, count * 3, s_passImage);
    Scratch mask(pMaskScratch, count, s_passMask);
    RECT c;
    if (!fnLayerPixels(*layer, r, -1, image.get(), mask.get(), c))
        return 0;
    const int p = nPercent;
    for (int y = int(r.top); y < int(r.bottom); ++y) {
        for (int x = int(r.left); x < int(r.right); ++x) {
            size_t si = size_t(y - r.top) * size_t(W(r)) + size_t(x - r.left);
            int cm = pStackMask[si];
            bool in = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
            // Where the layer has nothing, the stack's mask still fades (200 at 50 percent becomes
            // 100) while its colour stays.
            if (!in) {
                pStackMask[si] = BYTE(p * cm / 100);
                continue;
            }
            size_t li = size_t(y - c.top) * size_t(W(c)) + size_t(x - c.left);
            int b = mask.get()[li];
            BYTE* st = pStackImage + si * 3;
            const BYTE* nw = image.get() + li * 3;
            if (b == 0) {
                pStackMask[si] = BYTE(p * cm / 100);
            } else if (b < 255 && cm != 0) {
                // The faded stack shows through what the new pixel leaves open. With b = 100, cm =
                // 200 and p = 50, d is 31000, e is 60 and the mask becomes 100 + 60 = 160; stack
                // byte 80 under new byte 240 gives (4800 + 24000) / 160 = 180. As b is above 0
                // here, the divisor cannot be zero.
                int d = (255 - b) * cm;
                int e = p * d / 25500;
                pStackMask[si] = BYTE(std::min(255, b + p * (d / 255) / 100));
                for (int k = 0; k < 3; ++k)
                    st[k] = BYTE((e * st[k] + nw[k] * b) / (b + e));
            } else {
                // An opaque pixel hides the stack and an empty stack has nothing to mix in, so the
                // new pixel is taken over unchanged.
                pStackMask[si] = BYTE(b);
                std::memcpy(st, nw, 3);
            }
        }
    }
    return 1;
}

// pImage and pMask are packed over the same rectangle. pOut needs room for all of it whatever
// nCount is, since the base is written in full first.
int CFrbDocFrames::fnMergeOverBase(int nFrame, const RECT* pRect, BYTE* pOut, const BYTE* pImage,
                                   const BYTE* pMask, int nCount) {
    CFrameLayer* layer = fnGetLayer(nFrame);
    RECT r = pRect ? *pRect : RECT{0, 0, m_nWidth, m_nHeight};
    if (!fnEnsureLoaded(layer) || Empty(r) || !fnBaseInto(*layer, r, pOut))
        return 0;
    return i32Merge(pOut, pOut, pMask, pImage, 3, nCount, 1, layer->m_nTransparency);
}

int CFrbDocFrames::fnGetPixel(int nFrame, POINT* pPoint, BYTE* pOut) {
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return 0;
    // The caller's point is changed, so it afterwards holds the position really read. The size
    // test above keeps the upper bounds from falling below 0.
    pPoint->x = std::clamp(int(pPoint->x), 0, m_nWidth - 1);
    pPoint->y = std::clamp(int(pPoint->y), 0, m_nHeight - 1);
    RECT r{pPoint->x, pPoint->y, pPoint->x + 1, pPoint->y + 1};
    return fnGetFrameImage(nFrame, &r, TRUE, pOut);
}

int CFrbDocFrames::fnGetMaskValue(int nFrame, POINT pt, int* pnValue, int* pbInside) {
    CFrameLayer* layer = fnGetLayer(nFrame);
    if (!fnEnsureLoaded(layer))
        return 0;
    POINT p = layer->fnFrameToLayer(pt);
    // A point outside the layer is a success, not an error: only pbInside tells, and pnValue keeps
    // its old value.
    if (p.x < 0 || p.y < 0 || p.x >= layer->m_nWidth || p.y >= layer->m_nHeight) {
        if (pbInside)
            *pbInside = 0;
        return 1;
    }
    BYTE v = 0;
    CSelection* s = layer->m_pSel;
    RECT sr{};
    if (s)
        s->fnGetRect(&sr);
    // Inside the selection's rectangle its own mask replaces the layer's. That mask has its origin
    // at the selection's position, hence the subtraction.
    if (s && s->m_info.hMask && p.x >= sr.left && p.x < sr.right && p.y >= sr.top && p.y < sr.bottom) {
        if (!buf32GetMem(s->m_info.hMask, p.x - s->m_info.x, p.y - s->m_info.y, 1, 1, &v))
            return 0;
    } else if (!buf32GetMem(layer->m_mask, p.x, p.y, 1, 1, &v)) {
        return 0;
    }
    if (pnValue)
        *pnValue = v;
    if (pbInside)
        *pbInside = 1;
    return 1;
}
