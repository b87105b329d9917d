#pragma once
// The host of the interactive drawing tests: a headless window of 200 x 150
// client pixels, a memory DC of that size holding a document pattern (a
// colour per pixel from its coordinates), and drawers over them that
// repaint the pattern at once or record the rectangles they were asked to
// repaint later, for the test to flush.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/Display.h"
#include "platform/gdi/SurfaceDC.h"
#include "platform/mfc/AfxWin.h"
#include "tests/TestSupport.h"
#include "vector/paths/objects/interactive/CzPathView.h"
#include "vector/paths/objects/tests/PathObjectsSupport.h"

namespace itest {

constexpr int kW = 200;
constexpr int kH = 150;

inline COLORREF Pattern(int x, int y) {
    return RGB((x * 5 + y) & 0xFF, (y * 7 + x * 3) & 0xFF, ((x ^ y) * 3 + 40) & 0xFF);
}

// The window the drawers measure (GetClientRect) and the canvas they draw on.
class Canvas {
public:
    Canvas() {
        EXPECT_TRUE(wnd.CreateEx(0, "STATIC", "interactive", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr));
        screen.Attach(::GetDC(nullptr));
        dc.CreateCompatibleDC(&screen);
        bitmap.CreateCompatibleBitmap(&screen, kW, kH);
        old = dc.SelectObject(&bitmap);
        surface = kn::SurfaceOfDC(dc.m_hDC);
        Reset();
    }
    ~Canvas() {
        dc.SelectObject(old);
        ::ReleaseDC(nullptr, screen.Detach());
        wnd.DestroyWindow();
    }
    // The pattern everywhere.
    void Reset() {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                surface->SetPixel(x, y, kn::PixelFromColorref(Pattern(x, y)));
    }
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> p;
        p.reserve(kW * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                p.push_back(surface->Pixel(x, y));
        return p;
    }
    COLORREF At(int x, int y) const { return kn::ColorrefFromPixel(surface->Pixel(x, y)); }
    bool IsPattern(int x, int y) const { return At(x, y) == Pattern(x, y); }
    // Pixels that differ from the pattern within rc (all when null).
    int Changed(const RECT* rc = nullptr) const {
        const RECT all = {0, 0, kW, kH};
        const RECT& r = rc ? *rc : all;
        int n = 0;
        for (int y = std::max(0L, (long)r.top); y < std::min((long)kH, (long)r.bottom); ++y)
            for (int x = std::max(0L, (long)r.left); x < std::min((long)kW, (long)r.right); ++x)
                n += !IsPattern(x, y);
        return n;
    }
    void Clear(COLORREF colour) { surface->Fill(kn::PixelFromColorref(colour)); }
    // Writes the canvas, three times enlarged, as PNG into the test's
    // scratch folder (and $KINOVIA_SNAPSHOT_DIR) for a person to look at.
    void Save(const std::string& name) const {
        kn::Surface big(kW * 3, kH * 3);
        for (int y = 0; y < kH * 3; ++y)
            for (int x = 0; x < kW * 3; ++x)
                big.SetPixel(x, y, surface->Pixel(x / 3, y / 3));
        const std::string path = kntest::ScratchFolder("snapshots") + "/" + name;
        ASSERT_TRUE(kn::SavePng(big, path));
        std::printf("snapshot: %s\n", path.c_str());
        if (const char* dir = std::getenv("KINOVIA_SNAPSHOT_DIR"); dir && *dir)
            kn::SavePng(big, std::string(dir) + "/" + name);
    }

    CWnd wnd;
    CDC screen;
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    std::shared_ptr<kn::Surface> surface;
};

// The pattern painted under a client rectangle through the DC (so that the
// clip region selected in it holds).
inline void PaintPattern(CDC* pDC, const RECT& rc) {
    for (long y = std::max(0L, (long)rc.top); y < std::min((long)kH, (long)rc.bottom); ++y)
        for (long x = std::max(0L, (long)rc.left); x < std::min((long)kW, (long)rc.right); ++x)
            pDC->SetPixelV(x, y, Pattern(x, y));
}

// A host drawer with the base mappings.
class Host : public CzPathView {
public:
    explicit Host(CWnd* pWnd) : CzPathView(pWnd) {}
    BOOL fnDisplay(CDC* pDC, const RECT* pRect, BOOL bQueue) override {
        if (bQueue) {
            queued.push_back(*pRect);
        } else {
            ++immediate;
            PaintPattern(pDC, *pRect);
        }
        return TRUE;
    }
    // The queued repaints, as the host's queue would do them later.
    void Flush(CDC* pDC) {
        pDC->SelectClipRgn(nullptr);
        for (const CRect& rc : queued)
            PaintPattern(pDC, rc);
        queued.clear();
    }
    std::vector<CRect> queued;
    int immediate = 0;
};

// A host over a white document, for snapshots a person looks at.
class WhiteHost : public Host {
public:
    explicit WhiteHost(CWnd* pWnd) : Host(pWnd) {}
    BOOL fnDisplay(CDC* pDC, const RECT* pRect, BOOL bQueue) override {
        if (!bQueue) {
            for (long y = std::max(0L, (long)pRect->top); y < std::min((long)kH, (long)pRect->bottom); ++y)
                for (long x = std::max(0L, (long)pRect->left); x < std::min((long)kW, (long)pRect->right);
                     ++x)
                    pDC->SetPixelV(x, y, RGB(255, 255, 255));
        }
        return TRUE;
    }
};

// A host with zoom and scrolling: client = (document - scroll) * zoom.
class ZoomHost : public Host {
public:
    ZoomHost(CWnd* pWnd, double dZoom, CPointd scroll) : Host(pWnd), zoom(dZoom), origin(scroll) {}
    CRect fnToClient(const CRectd& rc) override {
        const bool empty = rc.IsRectEmpty();
        const CPoint tl = fnToClient(CPointd(rc.left, rc.top));
        const int w = empty ? 0 : static_cast<int>(std::lround((rc.right - rc.left) * zoom));
        const int h = empty ? 0 : static_cast<int>(std::lround((rc.bottom - rc.top) * zoom));
        return CRect(tl.x, tl.y, tl.x + w + 1, tl.y + h + 1);
    }
    CPoint fnToClient(const CPointd& pt) override {
        return CPoint(static_cast<int>(std::lround((pt.x - origin.x) * zoom)),
                      static_cast<int>(std::lround((pt.y - origin.y) * zoom)));
    }
    CRectd fnToDoc(CRect rc) override {
        return CRectd(rc.left / zoom + origin.x, rc.top / zoom + origin.y, (rc.right - 1) / zoom + origin.x,
                      (rc.bottom - 1) / zoom + origin.y);
    }
    CPointd fnToDoc(CPoint pt) override { return CPointd(pt.x / zoom + origin.x, pt.y / zoom + origin.y); }
    double zoom;
    CPointd origin;
};

// A curved node: controls at the offsets given from the node.
inline CzNode Smooth(double x, double y, double dxPrev, double dyPrev, double dxNext, double dyNext,
                     int nType = NODE_CUSP) {
    const tagDPOINT prev = {x + dxPrev, y + dyPrev}, next = {x + dxNext, y + dyNext};
    CzNode n = pathtest::Curve(x, y, &prev, &next);
    n.nNodeType = nType;
    return n;
}

} // namespace itest
