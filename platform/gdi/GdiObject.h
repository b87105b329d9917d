#pragma once
// The objects behind GDI handles (pens, brushes, fonts, bitmaps, regions,
// palettes and device contexts) and the one process-wide table that maps
// handles to them. A deleted object stays alive while a device context
// still has it selected.

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/RegionData.h"
#include "platform/gdi/Surface.h"

namespace kn {

class GdiObject {
public:
    virtual ~GdiObject();
    virtual DWORD Type() const = 0;
    bool stock = false;
    HGDIOBJ handle = nullptr;
};

// Adds an object to the table and returns its new handle.
HGDIOBJ RegisterGdiObject(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> LookupGdiObject(HGDIOBJ handle);
template <class T> std::shared_ptr<T> LookupGdiAs(HGDIOBJ handle) {
    return std::dynamic_pointer_cast<T>(LookupGdiObject(handle));
}
// Removes a handle; false when it was not in the table.
bool UnregisterGdiObject(HGDIOBJ handle);

class PenObject : public GdiObject {
public:
    DWORD Type() const override { return extended ? OBJ_EXTPEN : OBJ_PEN; }
    UINT style = PS_SOLID; // full style word (type, caps, joins, style)
    int width = 1;
    // The width asked for, as GetObject reports it (0 for a one-pixel
    // cosmetic pen); -1 when it is `width`.
    int askedWidth = -1;
    COLORREF colour = 0;
    bool extended = false;
    UINT brushStyle = BS_SOLID;
    ULONG_PTR hatch = 0;
    std::vector<DWORD> userStyle;
    bool dcPen = false; // the DC_PEN stock object: colour from the DC
    UINT Style() const { return style & PS_STYLE_MASK; }
};

class BrushObject : public GdiObject {
public:
    DWORD Type() const override { return OBJ_BRUSH; }
    UINT style = BS_SOLID;
    COLORREF colour = 0;
    int hatch = 0;
    // BS_PATTERN and BS_DIBPATTERN: the pattern's pixels; a monochrome
    // pattern takes the text and background colours when painted.
    std::shared_ptr<Surface> pattern;
    bool monoPattern = false;
    HBITMAP patternBitmap = nullptr;
    bool dcBrush = false; // the DC_BRUSH stock object
};

class FontObject : public GdiObject {
public:
    DWORD Type() const override { return OBJ_FONT; }
    LOGFONTA log{};
};

// The layout of the pixels of a DIB.
struct DibLayout {
    int width = 0;
    int height = 0; // always positive
    int bitCount = 0;
    bool topDown = false;
    size_t stride = 0;     // bytes per row, padded to 4
    size_t tableBytes = 0; // bytes between the header and the bits in a packed DIB
    DWORD masks[3] = {0, 0, 0};
    int shifts[3] = {0, 0, 0};
    int widths[3] = {0, 0, 0};
    std::vector<uint32_t> colours; // colour table as 0x00RRGGBB pixels

    // The row that is `y` from the top of the picture.
    const uint8_t* Row(const uint8_t* bits, int y) const {
        return bits + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
    }
    uint8_t* Row(uint8_t* bits, int y) const {
        return bits + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
    }
    size_t ImageBytes() const { return stride * static_cast<size_t>(height); }
};

// A DIB section keeps the caller's bits; 32-bit sections are drawn on
// directly, other depths through the shadow surface, converted on demand.
struct DibSectionData {
    BITMAPINFOHEADER header{};
    DibLayout layout;
    std::vector<uint8_t> storage;
    uint8_t* bits = nullptr;
};

class BitmapObject : public GdiObject {
public:
    DWORD Type() const override { return OBJ_BITMAP; }
    int width = 0;
    int height = 0;
    int bitsPixel = 32; // 1 for monochrome bitmaps, else the depth asked for
    int planes = 1;
    std::shared_ptr<Surface> surface; // 32-bit pixels (0 or 0xFFFFFF when monochrome)
    std::unique_ptr<DibSectionData> dib;
    SIZE dimension{0, 0};
    HDC selectedInto = nullptr;
    // Monochrome bitmaps take the DC's text and background colours in
    // transfers; a 1-bit DIB section has a colour table of its own instead.
    bool Mono() const { return bitsPixel == 1 && !dib; }
    // Shadow surfaces of DIB sections of other depths follow their bits:
    // LoadFromBits before reading or drawing, StoreToBits after drawing.
    void LoadFromBits();
    void StoreToBits(const RECT* area = nullptr);
    bool Shadowed() const {
        return dib && !(dib->layout.bitCount == 32 && dib->layout.masks[0] == 0xFF0000 &&
                        dib->layout.masks[1] == 0xFF00 && dib->layout.masks[2] == 0xFF);
    }
};

class RegionObject : public GdiObject {
public:
    DWORD Type() const override { return OBJ_REGION; }
    RegionData data;
};

class PaletteObject : public GdiObject {
public:
    DWORD Type() const override { return OBJ_PAL; }
    std::vector<PALETTEENTRY> entries;
};

// Helpers shared by the drawing units.
std::shared_ptr<RegionObject> LookupRegion(HRGN region);

} // namespace kn
