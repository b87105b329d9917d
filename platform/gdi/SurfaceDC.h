#pragma once
// Device contexts over surfaces: the window layer builds its window and
// paint DCs on these. The DC draws onto `surface` with its logical (0, 0)
// at `origin` (surface pixels), clipped to `clip`, a region in surface
// pixels (copied; NULL means the whole surface). An application clip region
// selected into the DC is further intersected with it.

#include <memory>

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Surface.h"

namespace kn {

KN_EXPORT HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, HRGN clip);
KN_EXPORT BOOL DeleteSurfaceDC(HDC dc);
// For a window that moved or whose visible area changed; the application
// clip region is kept (it is relative to the origin).
KN_EXPORT void SetSurfaceDCOrigin(HDC dc, POINT origin, HRGN clip);
// The surface a DC draws on (a window's surface or a memory DC's bitmap),
// or null.
KN_EXPORT std::shared_ptr<Surface> SurfaceOfDC(HDC dc);
// What GdiFlush does beyond the drawing layer: the window layer shows the
// drawing the calling thread has waiting.
KN_EXPORT void SetGdiFlushHook(void (*hook)());

} // namespace kn

namespace kn {

// The screen: one surface for the process, 1280 x 1024 unless
// KINOVIA_SCREEN_SIZE gives another size as "<width>x<height>". Screen DCs
// (CreateDC("DISPLAY"), the window layer's GetDC(NULL)) draw on it, and
// GetDeviceCaps reports its size.
KN_EXPORT std::shared_ptr<Surface> ScreenSurface();
// The screen changed size: screen DCs made from now on draw on a new, black
// surface of that size; those made before keep the surface they have.
KN_EXPORT void ResizeScreenSurface(int width, int height);
// The bits per pixel GetDeviceCaps(BITSPIXEL) answers for the screen: 32
// unless KINOVIA_SCREEN_DEPTH gives another number from 1 to 32 (so that a
// program's low-colour handling can be seen). The surfaces stay 32-bit.
KN_EXPORT int ScreenBitsPerPixel();

} // namespace kn
