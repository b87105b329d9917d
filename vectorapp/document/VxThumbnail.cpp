#include "vectorapp/document/VxThumbnail.h"

#include <algorithm>
#include <cmath>

#include "vectorapp/document/VxDoc.h"

namespace {
constexpr double kThumbWidth = 80.0;
constexpr double kThumbHeight = 60.0;

long RoundAway(double v) {
    return v >= 0 ? static_cast<long>(v + 0.5) : static_cast<long>(v - 0.5);
}
} // namespace

double ThumbnailScale(double dWidth, double dHeight) {
    if (dWidth == 0 || dHeight == 0)
        return 1.0;
    return std::min(kThumbWidth / dWidth, kThumbHeight / dHeight);
}

CSize ThumbnailSize(double dWidth, double dHeight) {
    if (dWidth == 0 || dHeight == 0)
        return CSize(RoundAway(dWidth), RoundAway(dHeight));
    const double s = ThumbnailScale(dWidth, dHeight);
    return CSize(static_cast<LONG>(std::max(1.0, dWidth * s)), static_cast<LONG>(std::max(1.0, dHeight * s)));
}

int GetFrameBufThumb(CvxObjs& objs, CVxDoc* pDoc, int n, int N, CBuf& image, int nType) {
    if (static_cast<HBUF32>(image))
        image.bufFree();
    if (!pDoc)
        return 0;
    const CSize size = ThumbnailSize(pDoc->m_nFrameWidth, pDoc->m_nFrameHeight);
    // The background at the document's frame size, resized to the thumbnail.
    CBuf full;
    if (!pDoc->m_background.fnGetFrameImage(full, pDoc->m_nFrameWidth, pDoc->m_nFrameHeight, n))
        return 0;
    const bool resized = VxResizeBuf(full, size.cx, size.cy, image);
    full.bufFree();
    if (!resized)
        return 0;
    if (!objs.fnGetFrameImage(image, size, n, N, nType)) {
        image.bufFree();
        return 0;
    }
    return 1;
}
