#pragma once
// The state of a device context: what it draws on, its selected objects,
// its attributes and its coordinate mapping; and the clip it draws through.

#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/GdiObject.h"

namespace kn {

enum class DCKind { Surface, Memory, Screen };

struct DCAttributes {
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ bitmap = nullptr;
    HGDIOBJ palette = nullptr;
    std::shared_ptr<PenObject> penObj;
    std::shared_ptr<BrushObject> brushObj;
    std::shared_ptr<FontObject> fontObj;
    std::shared_ptr<BitmapObject> bitmapObj;
    std::shared_ptr<PaletteObject> paletteObj;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int charExtra = 0;
    int arcDirection = AD_COUNTERCLOCKWISE;
    POINT brushOrg{0, 0};
    COLORREF dcBrushColour = RGB(255, 255, 255);
    COLORREF dcPenColour = RGB(0, 0, 0);
    int mapMode = MM_TEXT;
    POINT viewportOrg{0, 0};
    POINT windowOrg{0, 0};
    SIZE viewportExt{1, 1};
    SIZE windowExt{1, 1};
    POINT position{0, 0};
    // Logical to page units (GM_ADVANCED), and the page to device mapping
    // a metafile being played adds after the viewport (the picture's frame
    // onto the target rectangle).
    int graphicsMode = GM_COMPATIBLE;
    XFORM world{1, 0, 0, 1, 0, 0};
    XFORM playback{1, 0, 0, 1, 0, 0};
    bool Transformed() const;
    // The application clip region, in device pixels.
    std::optional<RegionData> clip;
};

class DeviceContextObject : public GdiObject {
public:
    DWORD Type() const override { return kind == DCKind::Memory ? OBJ_MEMDC : OBJ_DC; }

    DCKind kind = DCKind::Surface;
    std::shared_ptr<Surface> surface;   // surface and screen DCs
    POINT origin{0, 0};                 // device (0, 0) in surface pixels
    std::optional<RegionData> baseClip; // in surface pixels
    DCAttributes attr;
    std::vector<DCAttributes> saved;
    // The path bracket: figures in surface pixels, open between BeginPath
    // and EndPath, kept for the path operations after.
    struct PathFigure {
        std::vector<POINT> points;
        bool closed = false;
    };
    std::vector<PathFigure> path;
    bool pathOpen = false;
    bool pathReady = false;
    bool figureOpen = false; // the last figure takes the next line
    // While a metafile plays: the saved states below it, which its records
    // cannot restore.
    size_t playbackBase = 0;

    // The pixels drawn on (the selected bitmap of a memory DC), or null.
    Surface* Target() const;
    std::shared_ptr<Surface> TargetShared() const;
    bool Mono() const { return kind == DCKind::Memory && attr.bitmapObj && attr.bitmapObj->Mono(); }
    int Width() const;
    int Height() const;

    // Everything may be drawn through this, in surface pixels.
    const RegionData& Clip();
    void ClipChanged() { clipValid_ = false; }

    // Logical to device and device to surface coordinates.
    POINT ToDevice(POINT p) const;
    POINT ToDevice(double x, double y) const;
    POINT ToLogical(POINT p) const;
    POINT ToSurface(POINT p) const { return POINT{ToDevice(p).x + origin.x, ToDevice(p).y + origin.y}; }
    // Device pixels per logical unit along x and y (signed).
    double ScaleX() const;
    double ScaleY() const;
    // Logical rectangle to a normalised surface rectangle.
    RECT RectToSurface(int left, int top, int right, int bottom) const;

    // A region in logical units, in surface pixels.
    RegionData LogicalToSurface(const RegionData& logical) const;
    // The whole device in device pixels (where a new clip region starts).
    RegionData DeviceArea() const;

    // Brings a shadowed DIB section up to date before drawing, and writes
    // the drawn area back after.
    void BeginDraw();
    void EndDraw(const RECT& surfaceArea);

private:
    RegionData clip_;
    bool clipValid_ = false;
    int clipWidth_ = 0, clipHeight_ = 0;
};

std::shared_ptr<DeviceContextObject> LookupDC(HDC dc);
// Selects the defaults of a new DC (stock pen, brush, font, palette).
void InitDCDefaults(DeviceContextObject& dc);

// Colours as 0x00RRGGBB pixels for a target; on a monochrome target every
// colour becomes black or white.
uint32_t TargetPixel(const DeviceContextObject& dc, COLORREF colour);
COLORREF ResolveColour(COLORREF colour);

} // namespace kn
