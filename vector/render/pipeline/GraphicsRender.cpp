// Rendering of a graphic object: its raster planes from its paths and
// style, and the memory estimate of that rendering.

#include "vector/render/CzGraphics.h"

#include "platform/mfc/CException.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/render/pipeline/RasterEstimate.h"
#include "vector/render/pipeline/RasterRender.h"

namespace {

enum { FN_UPDATE_RASTER = 10 };

// The aggregate is filled by position, so this order must match the members of tagRASTERPLANES.
// The pointers lead to the raster's own buffers and offsets, and the pipeline writes straight into
// them.
tagRASTERPLANES PlanesOf(CzRaster& r) {
    return tagRASTERPLANES{&r.m_bufImage,    &r.m_bufImageMask,  &r.m_bufTransMask,   &r.m_ptImageOffset,
                           &r.m_bufShadow,   &r.m_bufShadowMask, &r.m_ptShadowOffset, &r.m_bufLineIndex,
                           &r.m_bufLineMask, &r.m_bufFillMask};
}

} // namespace

// Fills the missing planes of m_Raster; buffers already there are handed on for the pipeline to
// reuse. A failure that RenderRasterPlanes reports has its error record already, while an
// exception gets one here. Both end in the clean-up below, so a failed render leaves the raster
// empty.
int CzGraphics::fnUpdateRaster(int bSubPixel) {
    try {
        const int count = fnGetPathNo();
        tagZPATH** paths = *this;
        // A missing path is a damaged list, not a lack of memory.
        for (int i = 0; i < count; ++i)
            if (!paths[i]) {
                c32SetDLLErrInfo(nullptr, 3200, 2, GRAPHICS_MODULE, FN_UPDATE_RASTER, 1);
                fnClearRaster(RASTER_ALL);
                return 0;
            }
        const tagRASTERSOURCE src{paths, count, fnGetBoundingRect(), &*m_Style, m_nQuality};
        if (RenderRasterPlanes(src, bSubPixel, PlanesOf(m_Raster)))
            return 1;
    } catch (CMemoryException* e) {
        e->Delete();
        c32SetDLLErrInfo(nullptr, 1001, 2, GRAPHICS_MODULE, FN_UPDATE_RASTER, 2);
    } catch (CException* e) {
        e->Delete();
        c32SetDLLErrInfo(nullptr, 3200, 2, GRAPHICS_MODULE, FN_UPDATE_RASTER, 3);
    }
    // Nothing of a failed render survives.
    for (CBuf* b : {&m_Raster.m_bufImage, &m_Raster.m_bufImageMask, &m_Raster.m_bufTransMask,
                    &m_Raster.m_bufShadow, &m_Raster.m_bufShadowMask, &m_Raster.m_bufLineIndex,
                    &m_Raster.m_bufLineMask, &m_Raster.m_bufFillMask})
        while (buf32Unlock(*b))
            ;
    // The loop above has released the locks that a stage cut short by an exception may have left,
    // so the buffers can go now.
    fnClearRaster(RASTER_ALL);
    return 0;
}

// Draws into the existing fill mask, which the caller must have allocated and locked:
// RenderFillBuffer locks just its own copy.
int CzGraphics::fnRenderFillBuffer(tagDPOINT dptOrigin, int bEvenOdd) {
    return RenderFillBuffer(*this, fnGetPathNo(), dptOrigin, bEvenOdd, m_Style->m_bAntiAliasing,
                            m_Raster.m_bufFillMask);
}

// hQ takes the coverage and hR the palette index; hR is used for kind 4 alone, so kind 1 can pass
// null.
int CzGraphics::fnRenderBordBuffer(tagDPOINT dptOrigin, double dHalfWidth, int bSoftEdge, double dSoftWidth,
                                   int bAntiAlias, int bEvenOdd, int nKind, int nApplyMode, void* hQ,
                                   void* hR) {
    return RenderBordBuffer(*this, fnGetPathNo(), dptOrigin, dHalfWidth, bSoftEdge, dSoftWidth, bAntiAlias,
                            bEvenOdd, nKind, nApplyMode, m_Style->m_nLineCap, m_Style->m_nLineJoint,
                            static_cast<HBUF32>(hQ), static_cast<HBUF32>(hR));
}

// One closed path is enough to count the fill. A missing path is passed over here, where
// fnUpdateRaster fails on it.
int CzGraphics::fnEstimateRasterMemorySize() {
    const int count = fnGetPathNo();
    tagZPATH** paths = *this;
    int closed = 0;
    for (int i = 0; i < count; ++i)
        if (paths[i] && paths[i]->bClosed)
            closed = 1;
    return EstimateRasterMemory(*m_Style, fnGetBoundingRect(), closed);
}
