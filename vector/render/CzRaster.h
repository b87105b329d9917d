#pragma once
// The raster cache of one graphic object: the rendered image with its
// coverage, the shadow with its coverage, the gradient-transparency plane
// and the intermediate fill, line and line-index masks, with where the
// image and the shadow lie relative to the top-left of the object's paths.
// The rendering pipeline fills it; here it is kept and merged onto the
// cells of frame targets at any zoom or at sub-pixel positions.
//
// Colour planes hold 3 bytes a pixel (red first), masks 1 byte of coverage
// (0 none to 255 full). An empty buffer handle means the plane is not
// rendered. The raster owns every buffer it holds: the destructor and
// fnClearRaster free them, and a copy holds copies of its own.
//
// Failures are recorded in the suite's error record (module 19327,
// severity 2): 3200 for a missing target or target plane, 1001 when working
// memory cannot be had. Failed buffer reads and blends return 0 without a
// record.

#include "platform/base/Geometry.h"
#include "platform/suite/zfcbuf/CBuf.h"
#include "vector/paths/CPointd.h"
#include "vector/paths/CRectd.h"
#include "vector/paths/OutlineDraw.h"

// A target cell with a 24-bit colour plane and an 8-bit mask plane, both
// rows of the cell's width packed; the caller owns it and its planes.
struct tagOUTLINEMEM2 {
    BYTE* pImage;
    BYTE* pMask;
    RECT rcArea;      // the cell in target pixels; right and bottom exclusive
    double dZoom;     // n >= 2 enlarges n times, n <= -2 reduces by -n, else 1:1
    tagDPOINT dptOrg; // added to document coordinates before zooming
};

// Error record entries of the raster cache.
constexpr int RASTER_MODULE = 19327;
constexpr int RASTER_ERR_TARGET = 3200;
constexpr int RASTER_ERR_MEMORY = 1001;

class KN_EXPORT CzRaster {
public:
    CzRaster() = default;
    virtual ~CzRaster();
    // Copies hold copies of the buffers; a plane that cannot be copied is
    // left empty in the copy (not rendered).
    CzRaster(const CzRaster& other);
    CzRaster& operator=(const CzRaster& other);

    // Frees every buffer held; the offsets stay.
    void fnClearRaster();

    // What the image (or the shadow) covers when the paths' top-left is at
    // origin, one pixel counted as one document unit; zero when there is no
    // such plane.
    CRectd fnGetImageRect(const CPointd& origin) const;
    CRectd fnGetShadowRect(const CPointd& origin) const;
    // The union of both, an empty one ignored.
    CRectd fnGetRasterRect(const CPointd& origin) const;

    // Merge the image (or the shadow) onto a target cell at the target's
    // zoom, weighted by its coverage, the gradient-transparency plane (image
    // only) and nTransparency percent (0 opaque, 100 invisible). 1 on
    // success or when there is nothing to do, 0 on failure.
    int fnMergeImage(tagOUTLINEMEM* pTarget, const CPointd& origin, int nTransparency) const;
    int fnMergeImage(tagOUTLINEMEM2* pTarget, const CPointd& origin, int nTransparency) const;
    int fnMergeShadow(tagOUTLINEMEM* pTarget, const CPointd& origin, int nTransparency) const;
    int fnMergeShadow(tagOUTLINEMEM2* pTarget, const CPointd& origin, int nTransparency) const;
    // The same at 1:1, placed to a fraction of a pixel; nReserved has no
    // effect (callers pass 0).
    int fnMergeImageSP(tagOUTLINEMEM* pTarget, const CPointd& origin, int nTransparency, int nReserved) const;
    int fnMergeImageSP(tagOUTLINEMEM2* pTarget, const CPointd& origin, int nTransparency,
                       int nReserved) const;
    int fnMergeShadowSP(tagOUTLINEMEM* pTarget, const CPointd& origin, int nTransparency,
                        int nReserved) const;
    int fnMergeShadowSP(tagOUTLINEMEM2* pTarget, const CPointd& origin, int nTransparency,
                        int nReserved) const;

    // 1 when the image or the shadow covers pt: inside its rectangle and,
    // where it has a mask, a coverage above 32 there.
    int fnHitTest(const CPointd& pt, const CPointd& origin) const;

    CBuf m_bufImage;     // 24-bit image: fill, line, extrude shadow
    CBuf m_bufImageMask; // 8-bit coverage of the image
    CBuf m_bufTransMask; // 8-bit gradient-transparency plane
    CPointd m_ptImageOffset;
    CBuf m_bufShadow;     // 24-bit shadow, one colour throughout
    CBuf m_bufShadowMask; // 8-bit coverage of the shadow
    CPointd m_ptShadowOffset;
    CBuf m_bufLineIndex; // 8-bit palette index plane of a palette line
    CBuf m_bufLineMask;  // 8-bit line coverage
    CBuf m_bufFillMask;  // 8-bit fill coverage
};
