#pragma once
// Scan conversion of the filled shapes into regions. Pixels are sampled at
// their centres, so a shape covers [left, right) x [top, bottom) of its
// bounding box: right and bottom edges are excluded, as on the platform.

#include <vector>

#include "platform/base/Geometry.h"
#include "platform/gdi/RegionData.h"

namespace kn {

// Points in pixels (fractions allowed); polygons given one after the other.
struct PointD {
    double x, y;
};
// Only rows in [rowMin, rowMax) are scanned (the caller's clip).
RegionData PolygonRegion(const std::vector<PointD>& points, const std::vector<int>& counts, int fillMode,
                         int rowMin = -100000, int rowMax = 100000);
RegionData PolygonRegion(const std::vector<POINT>& points, int fillMode, int rowMin = -100000,
                         int rowMax = 100000);

// The ellipse inscribed in [left, right) x [top, bottom): it touches all
// four sides of the box.
RegionData EllipseRegion(double left, double top, double right, double bottom, int rowMin = -100000,
                         int rowMax = 100000);
// The pixel span [x0, x1) of that ellipse on row y; false when none.
bool EllipseRowSpan(double left, double top, double right, double bottom, int y, int& x0, int& x1);
// Rows outside [rowMin, rowMax) are not scanned.
RegionData RoundRectRegion(int left, int top, int right, int bottom, int width, int height, int rowMin = -100000,
                           int rowMax = 100000);

// A region holding the given pixels.
RegionData PixelRegion(std::vector<POINT> pixels);

} // namespace kn
