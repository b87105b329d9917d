#pragma once
// What the vector object fuzz targets do with a list that reads: the
// limits within which they move it through time and render it.

#include <cmath>

#include "vector/objects/CvxObjs.h"

namespace zvxfuzz {

// Every route's nodes and control points within +-1e6. Moving an object
// measures its route, and the length of a curve far larger than that is
// halved to the limit of the measurement (about a million pieces a
// segment): bounded, but too slow for fuzzing, and a matter of the path
// engine's sampling rather than of the records read here.
inline bool ModerateRoutes(CvxObjs& list) {
    for (int i = 0; i < list.fnGetObjNo(); ++i) {
        const CzPath* route = list.fnGetObj(i)->fnGetMotion()->fnGetPath();
        for (int k = 0; k < route->fnGetNodeNo(); ++k) {
            const CzNode* n = route->fnGetNode(k);
            for (const tagDPOINT& p : {n->dptNode, n->dptCtlPrev, n->dptCtlNext})
                if (!(std::fabs(p.x) <= 1e6 && std::fabs(p.y) <= 1e6))
                    return false;
        }
    }
    return true;
}

// Rasters the renderer would make within 64 MiB: a damaged style can ask
// for planes of hundreds of megabytes, which the renderer allows.
inline bool ModerateRasters(CvxObjs& list) {
    return list.fnEstimateRasterMemorySize() <= (64 << 20);
}

} // namespace zvxfuzz
