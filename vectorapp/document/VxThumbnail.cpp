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
    const CVxBackground& bg = pDoc->m_background;
    const DWORD c = bg.m_nKind == CVxBackground::KIND_COLOR ? bg.m_crColor : 0xFFFFFF;
    const BYTE fill[3] = {static_cast<BYTE>(c & 0xFF), static_cast<BYTE>((c >> 8) & 0xFF),
                          static_cast<BYTE>((c >> 16) & 0xFF)};
    if (!image.bufAllocCore(24, size.cx, size.cy, 1, fill, nullptr, 0))
        return 0;
    if (!objs.fnGetFrameImage(image, size, n, N, nType)) {
        image.bufFree();
        return 0;
    }
    return 1;
}
