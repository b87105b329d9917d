#pragma once
// A graphic object: a list of paths (it is a CzPaths), the style that says
// how to paint them and the raster cache that holds the painted result. The
// object owns its paths and every raster buffer; its style record may be
// shared with copies of it until either changes its style (CzStyleRef.h). A
// change that
// makes cached planes stale frees exactly those planes, and moving the
// paths keeps the cache, whose positions are relative to the top-left of
// the paths' bounding rectangle.
//
// Archived as the path list followed by the raw style record; the raster is
// never stored.

#include "vector/paths/objects/CzPaths.h"
#include "vector/render/CzRaster.h"
#include "vector/render/CzStyleRef.h"

// Bits of CzGraphics::fnClearRaster: the raster planes they free.
constexpr int RASTER_IMAGE = 0x1;
constexpr int RASTER_IMAGE_MASK = 0x2;
constexpr int RASTER_TRANS_MASK = 0x4;
constexpr int RASTER_SHADOW = 0x10;
constexpr int RASTER_SHADOW_MASK = 0x20;
constexpr int RASTER_FILL_MASK = 0x100;
constexpr int RASTER_LINE_INDEX = 0x200;
constexpr int RASTER_LINE_MASK = 0x400;
constexpr int RASTER_ALL = 0xFFFF;

class KN_EXPORT CzGraphics : public CzPaths {
public:
    // No paths, the default style (draws nothing), an empty raster.
    CzGraphics();
    ~CzGraphics() override;

    // The render quality flag of every graphic object of the process.
    static void fnSetQuality(int nQuality) { m_nQuality = nQuality; }
    static int fnGetQuality() { return m_nQuality; }

    CzRaster* fnGetRaster() { return &m_Raster; }
    const CzStyle* fnGetStyle() const { return &*m_Style; }
    const CzShadowStyle* fnGetShadowStyle() const { return &m_Style->m_ShadowStyle; }
    int fnHaveShadow() const { return m_Style->m_ShadowStyle.m_nType != 0 ? 1 : 0; }

    // Frees every raster plane and marks the paint rectangle stale.
    void fnClearRaster() { fnClearRaster(RASTER_ALL); }
    // Marks the paint rectangle stale.
    void fnInvalidateRasterPaintRect() { m_bPaintRectStale = 1; }

    // Copies the chosen parts of a style (STYLE_* bits), first freeing the
    // planes the change makes stale (and always marking the paint rectangle
    // stale). A changed drop-shadow offset alone moves the cached shadow. A
    // null style raises the class library's memory exception.
    void fnSetStyle(const CzStyle* pStyle, int parts);
    // The whole style of another holder, sharing its record; the planes the
    // change makes stale are freed as by fnSetStyle.
    void fnShareStyle(const CzStyleRef& style);
    // Style (shared) and paths of another object; the raster is kept when
    // the paths are equal. 1, or 0 when the paths cannot be copied.
    int fnCopyGraphics(const CzGraphics* pSrc);

    // Moves the paths, and a valid paint rectangle with them.
    void fnMove(const CPointd& offset);
    CPointd fnMoveTo(const CPointd& point, AlignScheme alignX, AlignScheme alignY);
    // Moves the shadow: the drop or extrude offsets, or the glow's reach by
    // d.x.
    void fnMoveShadow(const CPointd& d);

    // Scales the paths about the document origin, then the style by the
    // smaller factor. 1, or 0 when the paths cannot be resized.
    int fnRenderingResize(double sx, double sy, int bClamp);
    // Scales the style by the smaller factor (a shrink below 1). Returns 1.
    int fnRenderingRemap(double sx, double sy, int bClamp);
    // Frees the raster and remaps the style (CzStyle::fnRemapStyle).
    void fnRemapStyle(double r, int bClamp);

    // Renders the raster planes that are missing (pipeline/GraphicsRender.cpp).
    // bSubPixel places the bounds' top-left corner at its exact sub-pixel
    // position (every caller passes 1). 1 when the raster is complete, also
    // when the object draws nothing; 0 on failure with the raster freed.
    int fnUpdateRaster(int bSubPixel);
    // Bytes of buffers fnUpdateRaster will need; 0 when nothing is drawn.
    int fnEstimateRasterMemorySize();

    // Composition, image output, paint rectangle and hit test
    // (pipeline/GraphicsCompose.cpp). 1 when the cache is complete; else,
    // with bUpdate, the result of rendering it.
    int fnVerifyRaster(int bUpdate);
    // The shadow, then the image, merged onto the target cell at the
    // target's zoom (or, SP, at 1:1 placed to a fraction of a pixel); nFade
    // 0 fully visible to 100 invisible combines with each transparency in
    // opacity. nReserved has no effect.
    int fnMergeRaster(tagOUTLINEMEM* pTarget, int nFade);
    int fnMergeRaster(tagOUTLINEMEM2* pTarget, int nFade);
    int fnMergeRasterSP(tagOUTLINEMEM* pTarget, int nFade, int nReserved);
    int fnMergeRasterSP(tagOUTLINEMEM2* pTarget, int nFade, int nReserved);
    // The object rendered into a 24-bit image (white where nothing is
    // drawn), and an 8-bit coverage mask: empty buffers are made the size of
    // the union of image and shadow; pOrigin, when given, is the document
    // point of the top-left pixel, else an existing buffer of another size
    // centres the object. 1, or 0 with the buffers made here freed again.
    int fnGetImage(CBuf& image, CPointd* pOrigin);
    int fnGetImage(CBuf& image, CBuf& mask, CPointd* pOrigin);
    // What the cached image (shadow) covers in document coordinates, the
    // raster rendered first when missing; zero without the plane.
    CRectd fnGetImageRect();
    CRectd fnGetShadowRect();
    CRectd fnGetRasterRect();
    // The rectangle the object paints, cached at ratio 1; at another ratio
    // (n > 1 enlarges, n < -1 reduces) relative to the object's top-left in
    // zoomed units, computed without rendering.
    CRectd fnGetRasterPaintRect(int bSubPixel, double dRatio);
    CRectd fnCalcRasterPaintRect(int bSubPixel, double dRatio);
    // 1 when pt hits a control point, node or outline of the paths (handle
    // sizes and dTolerance in pixels of a view at zoom nZoom), or the
    // rendered object (coverage above 32).
    int fnHitTestRaster(tagHITINFO* pHit, const CPointd& pt, int nZoom, double dTolerance);

protected:
    // The fill and line coverage of an object with layer paths, into the
    // fill mask, or into the caller's locked coverage (and index) buffers.
    int fnRenderFillBuffer(tagDPOINT dptOrigin, int bEvenOdd);
    int fnRenderBordBuffer(tagDPOINT dptOrigin, double dHalfWidth, int bSoftEdge, double dSoftWidth,
                           int bAntiAlias, int bEvenOdd, int nKind, int nApplyMode, void* hCoverage,
                           void* hIndex);
    // Marks the paint rectangle stale and frees the planes of the set
    // RASTER_* bits.
    void fnClearRaster(int nBits);

public:
    CzStyleRef m_Style;
    CzRaster m_Raster;
    int m_bPaintRectStale;
    CRectd m_rcPaintRect; // at ratio 1; meaningful while m_bPaintRectStale is 0

    static int m_nQuality;

private:
    // The planes a new style (or the given parts of it) makes stale.
    int StaleBits(const CzStyle& style, int parts);
    int ShadowBits(const CzStyle& style, int bits);
    // Moves a valid paint rectangle with the paths.
    void ShiftPaintRect(const CPointd& offset);
};

// The path list, then the 8728-byte style record.
KN_EXPORT CArchive& operator<<(CArchive& ar, const CzGraphics& graphics);
// Reads both and leaves the raster empty. The archive's exceptions pass.
KN_EXPORT CArchive& operator>>(CArchive& ar, CzGraphics& graphics);
