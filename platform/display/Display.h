#pragma once
// The screen the windows are shown on. KINOVIA_DISPLAY chooses the backend
// when the display is first used; "headless" (the default) keeps every
// top-level window as a surface in memory, which can be saved as PNG.
//
// The window layer creates one surface per top-level window through the
// display, draws on it through surface DCs, and presents the changed part
// after painting. The screen itself is a surface too (GetDC(NULL)); its
// size is 1280 x 1024 unless KINOVIA_SCREEN_SIZE says "<width>x<height>".

#include <memory>
#include <string>

#include "platform/base/Geometry.h"
#include "platform/base/Types.h"
#include "platform/gdi/Surface.h"

namespace kn {

class KN_EXPORT DisplayBackend {
public:
    virtual ~DisplayBackend();
    virtual std::string Name() const = 0;

    // A new surface for a top-level window (white), replacing any it had.
    virtual std::shared_ptr<Surface> CreateWindowSurface(HWND window, int width, int height) = 0;
    // Resizes the window's surface in place (its DCs keep drawing on it);
    // the overlapping pixels stay. Null when the window has none.
    virtual std::shared_ptr<Surface> ResizeWindowSurface(HWND window, int width, int height) = 0;
    virtual void DestroyWindowSurface(HWND window) = 0;
    virtual std::shared_ptr<Surface> WindowSurface(HWND window) const = 0;
    // Shows the changed part of a window's surface (nothing to do headless).
    virtual void PresentWindow(HWND window, const RECT& dirty) = 0;
    // Where a top-level window is on the screen and whether it is shown;
    // a real display places its window there, headless only records it.
    virtual void PlaceWindow(HWND window, POINT screenPosition, bool visible) = 0;
    virtual void SetWindowTitle(HWND window, const std::string& title) = 0;

    virtual SIZE ScreenSize() const = 0;
    virtual std::shared_ptr<Surface> ScreenSurface() = 0;
};

// The display of this process, made on first use.
KN_EXPORT DisplayBackend& Display();

// Writes a surface as an 8-bit RGB PNG file; false (with the reason in
// GetLastError) when the file cannot be written.
KN_EXPORT bool SavePng(const Surface& surface, const std::string& path);
// Reads a PNG file written by SavePng (or any 8-bit RGB or RGBA PNG) back
// into a surface; false when it is not one.
KN_EXPORT bool LoadPng(const std::string& path, Surface& surface);

} // namespace kn
