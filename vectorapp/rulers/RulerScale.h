#pragma once
// The ruler settings a drawing view hands its rulers, and the scale worked
// out from them: the step between labels, the subdivisions of a label
// interval and the walk along a ruler that places labels and ticks.

#include <functional>

#include "platform/base/Geometry.h"
#include "platform/base/Types.h"

struct tagRULERSET {
    int nCanvasWidth = 0;       // at actual size
    int nCanvasHeight = 0;
    int nZoomedCanvasWidth = 0; // at the view's zoom
    int nZoomedCanvasHeight = 0;
    RECT rcCanvas{};            // screen coordinates
    int nFirstVisibleX = 0;     // zoomed frame pixels
    int nFirstVisibleY = 0;
    int nOriginX = 0;           // zoomed frame pixels
    int nOriginY = 0;
    int nZoom = 1;
    int nUnitKind = 0;          // 0 pixels; 1, 4 and 5 are known to the scale
    double dUnitSize = 1.0;     // frame pixels per unit
    int nLabelStep = 0;         // units between labels: 1, 2 or 5 times a power of 10
    int nDivisors[6] = {};      // subdivisions, coarse to fine; then running quotients
    int nLevels = 0;            // subdivision levels used
    double dLabelSpacing = 0;   // between labels, along the ruler's positions
    double dTickSpacing = 0;    // between the finest ticks
};

// Works the label step, the subdivisions and the spacings into the settings
// for digits of the given size (pixels). FALSE for zooms -1 and 0, a zoom
// beyond +-8 or digits without a size.
BOOL RulerComputeScale(tagRULERSET* pSet, int cxDigit, int cyDigit);

// The length in pixels of the tick with the index within its label
// interval: 4 for the finest ticks, 2 more for each coarser level it
// belongs to.
int RulerTickLength(const tagRULERSET& set, int nIndex);

// Walks a ruler whose scale is nExtent bar pixels long, starting at the
// zoomed frame pixel nStart, with the origin at the zoomed frame pixel
// nOrigin. Labels go to label(bar offset from the scale start, value) with
// the value's magnitude; unlabelled ticks to tick(bar offset, index within
// the label interval). The label that follows the last one inside is also
// given, at its own offset beyond the end.
void RulerWalkScale(const tagRULERSET& set, int nStart, int nOrigin, int nExtent,
                    const std::function<void(int, int)>& label, const std::function<void(int, int)>& tick);
