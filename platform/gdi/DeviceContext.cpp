/*
 * Implements the life and state of device contexts: creating and deleting them, saving and
 * restoring, selecting objects, describing objects and the device, and the drawing attributes and
 * coordinate mappings. A handle is looked up on each call, and an unknown one gives the function's
 * failure value. The state sits in the DC's attr, which SaveDC and RestoreDC copy as a whole.
 * Stock objects and the screen surface are made on first use and shared by the process. A bitmap
 * notes the memory DC it is selected into, and SelectBitmap, DeleteDC and DeleteObject depend on
 * that note.
 */
#include "platform/gdi/DeviceContext.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/base/Macros.h"
#include "platform/base/Strings.h"
#include "platform/gdi/DeviceContextData.h"
#include "platform/gdi/Regions.h"
#include "platform/gdi/SurfaceDC.h"

namespace kn {

namespace {

constexpr int kStockCount = 20;
// Lies just past the stock indices, so GetStockObject refuses it and only DefaultBitmap hands it
// out.
constexpr int kDefaultBitmap = 20; // the 1 x 1 monochrome bitmap of new memory DCs

struct Stock {
    // One slot more than kStockCount, for the default bitmap; a slot that nothing fills stays
    // null, and GetStockObject then returns null.
    HGDIOBJ objects[kStockCount + 1] = {};
};

// As usual in GDI, a positive height is that of the character cell and a negative one that of the
// characters alone; lstrcpyn cuts the face name to fit its field.
LOGFONTA StockFont(int height, int weight, BYTE pitchAndFamily, const char* face) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfPitchAndFamily = pitchAndFamily;
    lstrcpyn(lf.lfFaceName, face, LF_FACESIZE);
    return lf;
}

// call_once makes the first caller build the table while other threads wait. The table lives on
// the heap and is not freed here, so the end of the program does not destroy it under a late user.
Stock& TheStock() {
    static Stock* stock = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        stock = new Stock;
        auto add = [](int index, std::shared_ptr<GdiObject> object) {
            // The mark is set before the object gets a handle; DeleteObject relies on it to leave
            // stock objects in place.
            object->stock = true;
            stock->objects[index] = RegisterGdiObject(std::move(object));
        };
        auto brush = [&](int index, COLORREF colour, UINT style) {
            auto b = std::make_shared<BrushObject>();
            b->colour = colour;
            b->style = style;
            add(index, b);
        };
        brush(WHITE_BRUSH, RGB(255, 255, 255), BS_SOLID);
        brush(LTGRAY_BRUSH, RGB(192, 192, 192), BS_SOLID);
        brush(GRAY_BRUSH, RGB(128, 128, 128), BS_SOLID);
        brush(DKGRAY_BRUSH, RGB(64, 64, 64), BS_SOLID);
        brush(BLACK_BRUSH, RGB(0, 0, 0), BS_SOLID);
        brush(NULL_BRUSH, 0, BS_NULL);
        {
            auto b = std::make_shared<BrushObject>();
            b->colour = RGB(255, 255, 255);
            // One object serves all DCs, so its colour cannot live in it: SetDCBrushColor keeps
            // that in each DC's attributes.
            b->dcBrush = true;
            add(DC_BRUSH, b);
        }
        auto pen = [&](int index, COLORREF colour, UINT style) {
            auto p = std::make_shared<PenObject>();
            p->colour = colour;
            p->style = style;
            p->width = 1;
            add(index, p);
        };
        pen(WHITE_PEN, RGB(255, 255, 255), PS_SOLID);
        pen(BLACK_PEN, RGB(0, 0, 0), PS_SOLID);
        pen(NULL_PEN, 0, PS_NULL);
        {
            auto p = std::make_shared<PenObject>();
            p->dcPen = true;
            add(DC_PEN, p);
        }
        auto font = [&](int index, const LOGFONTA& lf) {
            auto f = std::make_shared<FontObject>();
            f->log = lf;
            add(index, f);
        };
        font(SYSTEM_FONT, StockFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System"));
        font(DEVICE_DEFAULT_FONT, StockFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System"));
        font(DEFAULT_GUI_FONT, StockFont(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg"));
        font(ANSI_VAR_FONT, StockFont(13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"));
        font(ANSI_FIXED_FONT, StockFont(13, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier"));
        font(OEM_FIXED_FONT, StockFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Terminal"));
        font(SYSTEM_FIXED_FONT, StockFont(15, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Fixedsys"));
        {
            // The default palette: the 20 static colours of a palette device.
            static const BYTE colours[20][3] = {
                {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
                {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
                {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
            auto p = std::make_shared<PaletteObject>();
            for (auto& c : colours)
                p->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
            add(DEFAULT_PALETTE, p);
        }
        {
            // As a stock object this bitmap can be in many memory DCs at the same time;
            // SelectBitmap does not note an owner for it.
            auto b = std::make_shared<BitmapObject>();
            b->width = 1;
            b->height = 1;
            b->bitsPixel = 1;
            b->surface = std::make_shared<Surface>(1, 1, 0);
            add(kDefaultBitmap, b);
        }
    });
    return *stock;
}

HGDIOBJ DefaultBitmap() {
    return TheStock().objects[kDefaultBitmap];
}

// Gives back a DC without a handle, so callers can fill in its fields before they register it.
std::shared_ptr<DeviceContextObject> NewDC(DCKind kind) {
    auto dc = std::make_shared<DeviceContextObject>();
    dc->kind = kind;
    InitDCDefaults(*dc);
    return dc;
}

// Selects a bitmap into a memory DC; false when it is selected elsewhere.
bool SelectBitmap(DeviceContextObject& dc, HGDIOBJ handle, const std::shared_ptr<BitmapObject>& bitmap) {
    // An ordinary bitmap belongs to one DC at a time. Selecting it again into the DC that already
    // has it is allowed.
    if (!bitmap->stock && bitmap->selectedInto && bitmap->selectedInto != dc.handle)
        return false;
    // The old bitmap is released before the new one is marked. When both are the same bitmap, the
    // other order would leave it selected but unmarked, and DeleteObject would let it go.
    if (dc.attr.bitmapObj && dc.attr.bitmapObj->selectedInto == dc.handle)
        dc.attr.bitmapObj->selectedInto = nullptr;
    dc.attr.bitmap = handle;
    dc.attr.bitmapObj = bitmap;
    if (!bitmap->stock)
        bitmap->selectedInto = reinterpret_cast<HDC>(dc.handle);
    // The new bitmap may have another size, so a clip worked out for the old one no longer holds.
    dc.ClipChanged();
    return true;
}

} // namespace

namespace {

// Guards the shared pointer to the screen surface, not the pixels of the surface.
std::mutex g_screenMutex;

// The screen's surface, made on first use; guarded by g_screenMutex.
std::shared_ptr<Surface>& Screen() {
    // Returned by reference, so that ResizeScreenSurface can put another surface in its place.
    static std::shared_ptr<Surface> screen;
    if (!screen) {
        int w = 1280, h = 1024;
        if (const char* env = std::getenv("KINOVIA_SCREEN_SIZE")) {
            int ew = 0, eh = 0;
            // "1920x1080" is taken; text that does not parse, or a side outside 1 to 16384, leaves
            // 1280 x 1024.
            if (std::sscanf(env, "%dx%d", &ew, &eh) == 2 && ew > 0 && eh > 0 && ew <= 16384 && eh <= 16384) {
                w = ew;
                h = eh;
            }
        }
        screen = std::make_shared<Surface>(w, h, 0);
    }
    return screen;
}

} // namespace

std::shared_ptr<Surface> ScreenSurface() {
    // The pointer is copied under the lock, and the caller's copy keeps its surface alive after a
    // resize.
    std::lock_guard<std::mutex> lock(g_screenMutex);
    return Screen();
}

void ResizeScreenSurface(int width, int height) {
    std::lock_guard<std::mutex> lock(g_screenMutex);
    std::shared_ptr<Surface>& screen = Screen();
    // The same size keeps the surface and what is drawn on it; another size starts with a new one.
    if (screen->Width() == width && screen->Height() == height)
        return;
    // A new surface, not the old one resized: a DC that draws on the screen
    // meanwhile (on another thread) keeps the pixels it holds.
    screen = std::make_shared<Surface>(std::max(1, width), std::max(1, height), 0);
}

int ScreenBitsPerPixel() {
    // Read on every call: a program asks once, a test may change it between two.
    if (const char* env = std::getenv("KINOVIA_SCREEN_DEPTH")) {
        int bits = 0;
        // A number from 1 to 32 is passed on as it is, so "16" gives 16; other values and plain
        // text give 32.
        if (std::sscanf(env, "%d", &bits) == 1 && bits >= 1 && bits <= 32)
            return bits;
    }
    return 32;
}

HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, HRGN clip) {
    if (!surface)
        return nullptr;
    auto dc = NewDC(DCKind::Surface);
    dc->surface = std::move(surface);
    dc->origin = origin;
    if (clip) {
        auto r = LookupRegion(clip);
        // An unknown clip fails before the DC is registered, so no handle is left behind.
        if (!r)
            return nullptr;
        dc->baseClip = r->data;
    }
    return reinterpret_cast<HDC>(RegisterGdiObject(dc));
}

BOOL DeleteSurfaceDC(HDC dc) {
    return DeleteDC(dc);
}

void SetSurfaceDCOrigin(HDC handle, POINT origin, HRGN clip) {
    auto dc = LookupDC(handle);
    if (!dc)
        return;
    dc->origin = origin;
    // The old clip goes first, so a null or unknown region leaves the DC without a base clip,
    // where CreateSurfaceDC would fail on an unknown one.
    dc->baseClip.reset();
    if (clip)
        if (auto r = LookupRegion(clip))
            dc->baseClip = r->data;
    // Comes after both changes, since the clip depends on the origin as well as on the base
    // region.
    dc->ClipChanged();
}

std::shared_ptr<Surface> SurfaceOfDC(HDC handle) {
    auto dc = LookupDC(handle);
    // The caller shares ownership, so the surface outlives the DC if need be.
    return dc ? dc->TargetShared() : nullptr;
}

} // namespace kn

using namespace kn;

HGDIOBJ GetStockObject(int index) {
    // Tested before TheStock is touched, so a bad index does not build the table.
    if (index < 0 || index >= kStockCount)
        return nullptr;
    return TheStock().objects[index];
}

HDC CreateCompatibleDC(HDC source) {
    // The source DC is just checked: the new DC takes over nothing from it. Null is accepted.
    if (source && !LookupDC(source))
        return nullptr;
    auto dc = NewDC(DCKind::Memory);
    HDC handle = reinterpret_cast<HDC>(RegisterGdiObject(dc));
    // Follows the registration because SelectBitmap works with the DC's handle. Until a program
    // selects its own bitmap, the DC draws on this single monochrome pixel.
    SelectBitmap(*dc, DefaultBitmap(), LookupGdiAs<BitmapObject>(DefaultBitmap()));
    return handle;
}

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const void*) {
    // The screen is meant when both names are null, when the driver is "DISPLAY" in any case of
    // letters, or when the device is and no driver is named. A different driver name rules it out,
    // whatever the device.
    bool display = (!driver && !device) || (driver && _stricmp(driver, "DISPLAY") == 0) ||
                   (!driver && device && _stricmp(device, "DISPLAY") == 0);
    if (!display)
        return nullptr; // no printers or other devices here
    auto dc = NewDC(DCKind::Screen);
    // The DC holds the surface that is the screen now; ResizeScreenSurface does not give it the
    // new one.
    dc->surface = ScreenSurface();
    return reinterpret_cast<HDC>(RegisterGdiObject(dc));
}

BOOL DeleteDC(HDC handle) {
    auto dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    // Clears the bitmap's note, or the bitmap could be neither deleted nor selected into another
    // DC once this one is gone.
    if (dc->attr.bitmapObj && dc->attr.bitmapObj->selectedInto == handle)
        dc->attr.bitmapObj->selectedInto = nullptr;
    // Saved states hold bitmaps too. The comparison with the handle leaves alone a bitmap that has
    // since gone to another DC.
    for (auto& s : dc->saved)
        if (s.bitmapObj && s.bitmapObj->selectedInto == handle)
            s.bitmapObj->selectedInto = nullptr;
    return UnregisterGdiObject(handle) ? TRUE : FALSE;
}

int SaveDC(HDC handle) {
    auto dc = LookupDC(handle);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->attr);
    // The new depth is the level to give to RestoreDC: the first save returns 1.
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC handle, int level) {
    auto dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    int count = static_cast<int>(dc->saved.size());
    // A negative level counts back from the newest: with 3 saved states, -1 becomes 3 and -3
    // becomes 1, while -4 becomes 0 and is refused.
    if (level < 0)
        level = count + 1 + level;
    if (level <= 0 || level > count)
        return FALSE;
    // Copied out first, because the resize destroys this state and the newer ones: restoring level
    // 2 of 3 leaves one.
    DCAttributes restored = dc->saved[level - 1];
    dc->saved.resize(level - 1);
    // Done while attr still holds the current bitmap, because SelectBitmap has to find that one to
    // release it; the assignment below would lose it.
    if (restored.bitmapObj != dc->attr.bitmapObj && restored.bitmapObj)
        SelectBitmap(*dc, restored.bitmap, restored.bitmapObj);
    dc->attr = std::move(restored);
    dc->ClipChanged();
    return TRUE;
}

int GetDeviceCaps(HDC handle, int index) {
    auto dc = LookupDC(handle);
    if (!dc)
        return 0;
    // The answers describe the screen whatever the kind of DC, a memory DC included.
    auto screen = ScreenSurface();
    int w = screen->Width(), h = screen->Height();
    switch (index) {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZSIZE:
        // Millimetres at 96 pixels an inch: 25.4 / 96 is 254 / 960, so 1280 pixels give 339 and
        // 1024 give 271, rounded by MulDiv.
        return MulDiv(w, 254, 960);
    case VERTSIZE:
        return MulDiv(h, 254, 960);
    case HORZRES:
    case DESKTOPHORZRES:
        return w;
    case VERTRES:
    case DESKTOPVERTRES:
        return h;
    case BITSPIXEL:
        return ScreenBitsPerPixel();
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
        return -1;
    case NUMFONTS:
    case NUMMARKERS:
        return 0;
    case PDEVICESIZE:
        return 0;
    case CURVECAPS:
        return 0x1FF;
    case LINECAPS:
        return 0xFE;
    case POLYGONALCAPS:
        return 0xFF;
    case TEXTCAPS:
        return 0;
    case CLIPCAPS:
        return CP_RECTANGLE;
    case RASTERCAPS:
        // No palette bit is among these, which agrees with the palette size of 0 below.
        return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT |
               RC_STRETCHBLT | RC_FLOODFILL | RC_STRETCHDIB | RC_DEVBITS;
    case ASPECTX:
    case ASPECTY:
        return 36;
    case ASPECTXY:
        // The diagonal of a 36 by 36 pixel: 36 times the root of 2 is 50.9.
        return 51;
    case LOGPIXELSX:
    case LOGPIXELSY:
        // The millimetre sizes above and the fixed modes in SetMapMode count on the same 96;
        // change them together.
        return 96;
    case SIZEPALETTE:
    case NUMRESERVED:
        return 0;
    case COLORRES:
        return 24;
    case VREFRESH:
        return 60;
    default:
        return 0;
    }
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
    auto dc = LookupDC(handle);
    auto obj = LookupGdiObject(object);
    if (!dc || !obj)
        return nullptr;
    // The attributes keep a handle and a shared pointer for each object: the handle is what the
    // next selection returns, the pointer keeps the object alive after DeleteObject.
    DCAttributes& a = dc->attr;
    HGDIOBJ previous = nullptr;
    switch (obj->Type()) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
        previous = a.pen;
        a.pen = object;
        a.penObj = std::static_pointer_cast<PenObject>(obj);
        return previous;
    case OBJ_BRUSH:
        previous = a.brush;
        a.brush = object;
        a.brushObj = std::static_pointer_cast<BrushObject>(obj);
        return previous;
    case OBJ_FONT:
        previous = a.font;
        a.font = object;
        a.fontObj = std::static_pointer_cast<FontObject>(obj);
        return previous;
    case OBJ_BITMAP:
        // Other kinds of DC draw on a surface they were given, so a bitmap cannot be put in its
        // place.
        if (dc->kind != DCKind::Memory)
            return nullptr;
        // Read before SelectBitmap overwrites it.
        previous = a.bitmap;
        if (!SelectBitmap(*dc, object, std::static_pointer_cast<BitmapObject>(obj)))
            return nullptr;
        return previous;
    case OBJ_REGION: {
        // A region becomes the clip, and the result is the kind of region, not a handle to select
        // back later.
        int kind = SelectClipRgn(handle, reinterpret_cast<HRGN>(object));
        return kind == ERROR ? HGDI_ERROR : reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
    }
    default:
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ object) {
    auto obj = LookupGdiObject(object);
    if (!obj)
        return FALSE;
    // Reported as done, though the object stays usable for the rest of the process.
    if (obj->stock)
        return TRUE;
    DWORD type = obj->Type();
    // A DC has to go through DeleteDC, which first releases its bitmaps.
    if (type == OBJ_DC || type == OBJ_MEMDC)
        return FALSE;
    if (type == OBJ_BITMAP && std::static_pointer_cast<BitmapObject>(obj)->selectedInto)
        return FALSE; // still selected into a memory DC
    // Pens, brushes and fonts still selected somewhere live on with the DC.
    return UnregisterGdiObject(object) ? TRUE : FALSE;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
    auto obj = LookupGdiObject(object);
    if (!obj)
        return 0;
    // Without a buffer the answer is the size needed; otherwise at most size bytes are copied and
    // their number returned, so a short buffer gets the front part of the structure.
    auto give = [&](const void* data, int bytes) -> int {
        if (!buffer)
            return bytes;
        int n = std::min(size, bytes);
        if (n <= 0)
            return 0;
        std::memcpy(buffer, data, n);
        return n;
    };
    switch (obj->Type()) {
    case OBJ_PEN: {
        auto p = std::static_pointer_cast<PenObject>(obj);
        // Reports askedWidth unless it is negative, in which case width stands in for it.
        LOGPEN lp{p->style, POINT{p->askedWidth >= 0 ? p->askedWidth : p->width, 0}, p->colour};
        return give(&lp, sizeof lp);
    }
    case OBJ_EXTPEN: {
        auto p = std::static_pointer_cast<PenObject>(obj);
        size_t entries = p->userStyle.size();
        // Has room for at least one style entry even when the pen has none; the size reported
        // below counts the real entries, so three of them add 12 bytes to the fixed part.
        std::vector<uint8_t> bytes(offsetof(EXTLOGPEN, elpStyleEntry) + std::max<size_t>(entries, 1) * 4);
        EXTLOGPEN* e = reinterpret_cast<EXTLOGPEN*>(bytes.data());
        e->elpPenStyle = p->style;
        e->elpWidth = p->width;
        e->elpBrushStyle = p->brushStyle;
        e->elpColor = p->colour;
        e->elpHatch = p->hatch;
        e->elpNumEntries = static_cast<DWORD>(entries);
        for (size_t i = 0; i < entries; ++i)
            e->elpStyleEntry[i] = p->userStyle[i];
        int need = static_cast<int>(offsetof(EXTLOGPEN, elpStyleEntry) + entries * 4);
        return give(bytes.data(), need);
    }
    case OBJ_BRUSH: {
        auto b = std::static_pointer_cast<BrushObject>(obj);
        // The last field depends on the style: the hatch number, the handle of the pattern bitmap,
        // or 0.
        LOGBRUSH lb{b->style, b->colour, 0};
        if (b->style == BS_HATCHED)
            lb.lbHatch = static_cast<ULONG_PTR>(b->hatch);
        else if (b->style == BS_PATTERN)
            lb.lbHatch = reinterpret_cast<ULONG_PTR>(b->patternBitmap);
        return give(&lb, sizeof lb);
    }
    case OBJ_FONT: {
        auto f = std::static_pointer_cast<FontObject>(obj);
        return give(&f->log, sizeof f->log);
    }
    case OBJ_PAL: {
        auto p = std::static_pointer_cast<PaletteObject>(obj);
        // A palette gives the number of its entries, not the entries themselves.
        WORD count = static_cast<WORD>(p->entries.size());
        return give(&count, sizeof count);
    }
    case OBJ_BITMAP: {
        auto b = std::static_pointer_cast<BitmapObject>(obj);
        BITMAP bm{};
        bm.bmWidth = b->width;
        bm.bmHeight = b->height;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(b->bitsPixel);
        // A DIB section can answer in two forms: a buffer with room for a DIBSECTION gets the
        // whole, a smaller one just the BITMAP part. A size query names the larger form.
        if (b->dib) {
            bm.bmWidthBytes = static_cast<LONG>(b->dib->layout.stride);
            bm.bmBits = b->dib->bits;
            if (!buffer)
                return static_cast<int>(sizeof(DIBSECTION));
            if (size >= static_cast<int>(sizeof(DIBSECTION))) {
                DIBSECTION ds{};
                ds.dsBm = bm;
                ds.dsBmih = b->dib->header;
                ds.dsBmih.biSizeImage = static_cast<DWORD>(b->dib->layout.stride * b->height);
                for (int i = 0; i < 3; ++i)
                    ds.dsBitfields[i] = b->dib->layout.masks[i];
                return give(&ds, sizeof ds);
            }
        } else {
            // Rows are rounded up to 16 bits: 10 pixels of 1 bit take 2 bytes, 5 pixels of 24 bits
            // take 16. The bits pointer stays null, as there is no DIB memory to show.
            bm.bmWidthBytes = ((b->width * b->bitsPixel + 15) / 16) * 2;
        }
        return give(&bm, sizeof bm);
    }
    default:
        return 0;
    }
}

DWORD GetObjectType(HGDIOBJ object) {
    auto obj = LookupGdiObject(object);
    return obj ? obj->Type() : 0;
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
    auto dc = LookupDC(handle);
    if (!dc)
        return nullptr;
    switch (type) {
    // Both kinds of pen share one place in the DC, so either type returns the pen in use.
    case OBJ_PEN:
    case OBJ_EXTPEN:
        return dc->attr.pen;
    case OBJ_BRUSH:
        return dc->attr.brush;
    case OBJ_FONT:
        return dc->attr.font;
    case OBJ_BITMAP:
        return dc->attr.bitmap;
    case OBJ_PAL:
        return dc->attr.palette;
    default:
        return nullptr;
    }
}

BOOL UnrealizeObject(HGDIOBJ object) {
    // Changes nothing; the result just tells whether the handle is known.
    return LookupGdiObject(object) ? TRUE : FALSE;
}
namespace {
// Null until a hook is set; GdiFlush then does nothing and still returns TRUE.
void (*g_flushHook)() = nullptr;
} // namespace

namespace kn {
void SetGdiFlushHook(void (*hook)()) {
    // There is room for one hook: a later call replaces the earlier one, and null removes it.
    g_flushHook = hook;
}
} // namespace kn

BOOL GdiFlush() {
    if (g_flushHook)
        g_flushHook();
    return TRUE;
}

// ---- attributes -------------------------------------------------------------

#define KN_DC_OR(value)                                                                                      \
    auto dc = LookupDC(handle);                                                                              \
    if (!dc)                                                                                                 \
        return value;

// KN_DC_OR declares dc for the rest of the function and returns its argument when the handle is
// unknown, so the failure value of each function below is the one in the macro's brackets.
COLORREF SetTextColor(HDC handle, COLORREF colour) {
    KN_DC_OR(CLR_INVALID)
    COLORREF old = dc->attr.textColour;
    dc->attr.textColour = colour;
    return old;
}
COLORREF GetTextColor(HDC handle) {
    KN_DC_OR(CLR_INVALID)
    return dc->attr.textColour;
}
COLORREF SetBkColor(HDC handle, COLORREF colour) {
    KN_DC_OR(CLR_INVALID)
    COLORREF old = dc->attr.bkColour;
    dc->attr.bkColour = colour;
    return old;
}
COLORREF GetBkColor(HDC handle) {
    KN_DC_OR(CLR_INVALID)
    return dc->attr.bkColour;
}
// A mode other than the two known ones returns 0 and leaves the DC as it was; 0 is not a mode
// itself, so callers can tell.
int SetBkMode(HDC handle, int mode) {
    KN_DC_OR(0)
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    int old = dc->attr.bkMode;
    dc->attr.bkMode = mode;
    return old;
}
int GetBkMode(HDC handle) {
    KN_DC_OR(0)
    return dc->attr.bkMode;
}
int SetROP2(HDC handle, int rop2) {
    KN_DC_OR(0)
    if (rop2 < R2_BLACK || rop2 > R2_WHITE)
        return 0;
    // The codes from R2_BLACK to R2_WHITE run without gaps, so the range test above is enough.
    int old = dc->attr.rop2;
    dc->attr.rop2 = rop2;
    return old;
}
int GetROP2(HDC handle) {
    KN_DC_OR(0)
    return dc->attr.rop2;
}
int SetPolyFillMode(HDC handle, int mode) {
    KN_DC_OR(0)
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    int old = dc->attr.polyFillMode;
    dc->attr.polyFillMode = mode;
    return old;
}
int GetPolyFillMode(HDC handle) {
    KN_DC_OR(0)
    return dc->attr.polyFillMode;
}
int SetStretchBltMode(HDC handle, int mode) {
    KN_DC_OR(0)
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    // The mode decides in StretchBlt whether a shrunk picture is averaged, which happens for
    // HALFTONE, or takes the nearest pixels.
    int old = dc->attr.stretchMode;
    dc->attr.stretchMode = mode;
    return old;
}
int GetStretchBltMode(HDC handle) {
    KN_DC_OR(0)
    return dc->attr.stretchMode;
}
// Fails with GDI_ERROR and not 0, because 0 is a real alignment, left and top.
UINT SetTextAlign(HDC handle, UINT align) {
    KN_DC_OR(GDI_ERROR)
    UINT old = dc->attr.textAlign;
    // Bits outside the mask are dropped without an error, so GetTextAlign can return less than was
    // set.
    dc->attr.textAlign = align & TA_MASK;
    return old;
}
UINT GetTextAlign(HDC handle) {
    KN_DC_OR(GDI_ERROR)
    return dc->attr.textAlign;
}
// Zero and negative spacings are valid, so failure needs a value outside ordinary use, the lowest
// int.
int SetTextCharacterExtra(HDC handle, int extra) {
    KN_DC_OR(static_cast<int>(0x80000000))
    int old = dc->attr.charExtra;
    dc->attr.charExtra = extra;
    return old;
}
int GetTextCharacterExtra(HDC handle) {
    KN_DC_OR(static_cast<int>(0x80000000))
    return dc->attr.charExtra;
}
int SetArcDirection(HDC handle, int direction) {
    KN_DC_OR(0)
    if (direction != AD_CLOCKWISE && direction != AD_COUNTERCLOCKWISE)
        return 0;
    int old = dc->attr.arcDirection;
    dc->attr.arcDirection = direction;
    return old;
}
int GetArcDirection(HDC handle) {
    KN_DC_OR(0)
    return dc->attr.arcDirection;
}
BOOL SetBrushOrgEx(HDC handle, int x, int y, POINT* previous) {
    KN_DC_OR(FALSE)
    if (previous)
        *previous = dc->attr.brushOrg;
    // The previous origin has to be handed out before this line; a null pointer means the caller
    // does not want it.
    dc->attr.brushOrg = POINT{x, y};
    return TRUE;
}
BOOL GetBrushOrgEx(HDC handle, POINT* origin) {
    KN_DC_OR(FALSE)
    if (origin)
        *origin = dc->attr.brushOrg;
    return TRUE;
}
COLORREF SetDCBrushColor(HDC handle, COLORREF colour) {
    KN_DC_OR(CLR_INVALID)
    COLORREF old = dc->attr.dcBrushColour;
    // Kept in the DC whichever brush is selected, so it can be set before DC_BRUSH is.
    dc->attr.dcBrushColour = colour;
    return old;
}
COLORREF GetDCBrushColor(HDC handle) {
    KN_DC_OR(CLR_INVALID)
    return dc->attr.dcBrushColour;
}
COLORREF SetDCPenColor(HDC handle, COLORREF colour) {
    KN_DC_OR(CLR_INVALID)
    COLORREF old = dc->attr.dcPenColour;
    dc->attr.dcPenColour = colour;
    return old;
}
COLORREF GetDCPenColor(HDC handle) {
    KN_DC_OR(CLR_INVALID)
    return dc->attr.dcPenColour;
}

// ---- coordinates ------------------------------------------------------------

int SetMapMode(HDC handle, int mode) {
    // Changes the mode together with the window and viewport extents that give its scale; the
    // origins stay as they are.
    KN_DC_OR(0)
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    int old = dc->attr.mapMode;
    DCAttributes& a = dc->attr;
    a.mapMode = mode;
    // Logical units per inch for the fixed modes; 96 device pixels an inch,
    // y growing upwards.
    int perInch = 0;
    switch (mode) {
    case MM_TEXT:
        // One logical unit is one pixel, with y growing downwards.
        a.windowExt = SIZE{1, 1};
        a.viewportExt = SIZE{1, 1};
        break;
    case MM_LOMETRIC:
        perInch = 254;
        break;
    case MM_HIMETRIC:
        perInch = 2540;
        break;
    case MM_LOENGLISH:
        perInch = 100;
        break;
    case MM_HIENGLISH:
        perInch = 1000;
        break;
    case MM_TWIPS:
        perInch = 1440;
        break;
    case MM_ISOTROPIC:
        // Coming from MM_TEXT the scale starts at one to one, and from the two free modes the
        // extents are kept. From a fixed mode it becomes 254 units to 96 pixels, the scale of
        // MM_LOMETRIC.
        if (old == MM_TEXT || old == MM_ANISOTROPIC || old == MM_ISOTROPIC) {
            if (old == MM_TEXT) {
                a.windowExt = SIZE{1, 1};
                a.viewportExt = SIZE{1, 1};
            }
        } else {
            a.windowExt = SIZE{254, 254};
            a.viewportExt = SIZE{96, -96};
        }
        break;
    // Keeps the extents of the mode before, until the program sets its own.
    case MM_ANISOTROPIC:
        break;
    }
    if (perInch) {
        // An inch of logical units goes on 96 pixels: in MM_TWIPS 1440 units do, so 15 units make
        // a pixel. The minus sign turns the y axis upwards.
        a.windowExt = SIZE{perInch, perInch};
        a.viewportExt = SIZE{96, -96};
    }
    return old;
}
int GetMapMode(HDC handle) {
    KN_DC_OR(0)
    return dc->attr.mapMode;
}
BOOL SetViewportOrgEx(HDC handle, int x, int y, POINT* previous) {
    KN_DC_OR(FALSE)
    if (previous)
        *previous = dc->attr.viewportOrg;
    // The viewport origin is in device units, the window origin further down in logical units; the
    // mapping brings the two points together.
    dc->attr.viewportOrg = POINT{x, y};
    return TRUE;
}
BOOL GetViewportOrgEx(HDC handle, POINT* origin) {
    KN_DC_OR(FALSE)
    if (origin)
        *origin = dc->attr.viewportOrg;
    return TRUE;
}
BOOL OffsetViewportOrgEx(HDC handle, int dx, int dy, POINT* previous) {
    KN_DC_OR(FALSE)
    if (previous)
        *previous = dc->attr.viewportOrg;
    // Moves the origin from where it is, so repeated calls add up.
    dc->attr.viewportOrg.x += dx;
    dc->attr.viewportOrg.y += dy;
    return TRUE;
}
BOOL SetWindowOrgEx(HDC handle, int x, int y, POINT* previous) {
    KN_DC_OR(FALSE)
    if (previous)
        *previous = dc->attr.windowOrg;
    dc->attr.windowOrg = POINT{x, y};
    return TRUE;
}
BOOL GetWindowOrgEx(HDC handle, POINT* origin) {
    KN_DC_OR(FALSE)
    if (origin)
        *origin = dc->attr.windowOrg;
    return TRUE;
}
BOOL OffsetWindowOrgEx(HDC handle, int dx, int dy, POINT* previous) {
    KN_DC_OR(FALSE)
    if (previous)
        *previous = dc->attr.windowOrg;
    dc->attr.windowOrg.x += dx;
    dc->attr.windowOrg.y += dy;
    return TRUE;
}

namespace {
// Isotropic mapping keeps one unit the same size in x and y by shrinking the
// larger viewport extent.
void FixIsotropic(DCAttributes& a) {
    // The window extents are divisors below, so a zero one ends the work here.
    if (a.mapMode != MM_ISOTROPIC || a.windowExt.cx == 0 || a.windowExt.cy == 0)
        return;
    double sx = std::abs(static_cast<double>(a.viewportExt.cx) / a.windowExt.cx);
    double sy = std::abs(static_cast<double>(a.viewportExt.cy) / a.windowExt.cy);
    // The axis with the larger scale is cut to the other: a window of 100 x 100 on a viewport of
    // 200 x 50 has scales 2 and 0.5, and the viewport width becomes 50. The window extents are not
    // touched.
    if (sx > sy)
        a.viewportExt.cx =
            static_cast<LONG>((a.viewportExt.cx < 0 ? -1 : 1) * sy * std::abs(a.windowExt.cx) + 0.5);
    else if (sy > sx)
        a.viewportExt.cy =
            static_cast<LONG>((a.viewportExt.cy < 0 ? -1 : 1) * sx * std::abs(a.windowExt.cy) + 0.5);
}
} // namespace

BOOL SetViewportExtEx(HDC handle, int x, int y, SIZE* previous) {
    KN_DC_OR(FALSE)
    if (previous)
        *previous = dc->attr.viewportExt;
    // In the other modes the extents belong to the mode: the call succeeds, reports the current
    // ones and changes nothing.
    if (dc->attr.mapMode != MM_ISOTROPIC && dc->attr.mapMode != MM_ANISOTROPIC)
        return TRUE;
    // A zero extent would leave a scale that cannot be undone or divided by.
    if (x == 0 || y == 0)
        return FALSE;
    dc->attr.viewportExt = SIZE{x, y};
    // In isotropic mode this can shrink what was just set, so GetViewportExtEx may return less
    // than was asked for.
    FixIsotropic(dc->attr);
    return TRUE;
}
BOOL GetViewportExtEx(HDC handle, SIZE* extent) {
    KN_DC_OR(FALSE)
    if (extent)
        *extent = dc->attr.viewportExt;
    return TRUE;
}
BOOL SetWindowExtEx(HDC handle, int x, int y, SIZE* previous) {
    KN_DC_OR(FALSE)
    if (previous)
        *previous = dc->attr.windowExt;
    if (dc->attr.mapMode != MM_ISOTROPIC && dc->attr.mapMode != MM_ANISOTROPIC)
        return TRUE;
    if (x == 0 || y == 0)
        return FALSE;
    dc->attr.windowExt = SIZE{x, y};
    // The cut falls on the viewport here too, so in isotropic mode the window goes first. Starting
    // at a 1 x 1 window, setting a viewport of 200 x 100 and then a window of 200 x 100 ends with
    // a viewport of 100 x 50.
    FixIsotropic(dc->attr);
    return TRUE;
}
BOOL GetWindowExtEx(HDC handle, SIZE* extent) {
    KN_DC_OR(FALSE)
    if (extent)
        *extent = dc->attr.windowExt;
    return TRUE;
}
BOOL DPtoLP(HDC handle, POINT* points, int count) {
    KN_DC_OR(FALSE)
    if (!points && count > 0)
        return FALSE;
    // The points are converted in place; with a count of 0 the array may be null.
    for (int i = 0; i < count; ++i)
        points[i] = dc->ToLogical(points[i]);
    return TRUE;
}
BOOL LPtoDP(HDC handle, POINT* points, int count) {
    KN_DC_OR(FALSE)
    if (!points && count > 0)
        return FALSE;
    for (int i = 0; i < count; ++i)
        points[i] = dc->ToDevice(points[i]);
    return TRUE;
}
BOOL GetCurrentPositionEx(HDC handle, POINT* position) {
    KN_DC_OR(FALSE)
    if (position)
        *position = dc->attr.position;
    return TRUE;
}
int SetGraphicsMode(HDC handle, int mode) {
    KN_DC_OR(0)
    if (mode != GM_COMPATIBLE && mode != GM_ADVANCED)
        return 0;
    // The compatible mode has no world transform, so a DC can go back to it once the transform is
    // the identity again; until then the call returns 0.
    const XFORM& w = dc->attr.world;
    if (mode == GM_COMPATIBLE &&
        !(w.eM11 == 1 && w.eM12 == 0 && w.eM21 == 0 && w.eM22 == 1 && w.eDx == 0 && w.eDy == 0))
        return 0;
    int old = dc->attr.graphicsMode;
    dc->attr.graphicsMode = mode;
    return old;
}
int GetGraphicsMode(HDC handle) {
    KN_DC_OR(0)
    return dc->attr.graphicsMode;
}
BOOL CombineTransform(XFORM* out, const XFORM* a, const XFORM* b) {
    if (!out || !a || !b)
        return FALSE;
    // Built in a local, so that out may be the same matrix as a or b.
    XFORM r;
    r.eM11 = a->eM11 * b->eM11 + a->eM12 * b->eM21;
    r.eM12 = a->eM11 * b->eM12 + a->eM12 * b->eM22;
    r.eM21 = a->eM21 * b->eM11 + a->eM22 * b->eM21;
    r.eM22 = a->eM21 * b->eM12 + a->eM22 * b->eM22;
    // The result applies a first and then b. If a moves by 10 in x and b doubles, eDx is 20, and
    // the point 1 lands on 22, the same as (1 + 10) * 2.
    r.eDx = a->eDx * b->eM11 + a->eDy * b->eM21 + b->eDx;
    r.eDy = a->eDx * b->eM12 + a->eDy * b->eM22 + b->eDy;
    *out = r;
    return TRUE;
}
BOOL SetWorldTransform(HDC handle, const XFORM* xform) {
    KN_DC_OR(FALSE)
    if (!xform || dc->attr.graphicsMode != GM_ADVANCED)
        return FALSE;
    // A determinant of 0 flattens the plane to a line or a point and has no inverse, so device
    // points could not be turned back. The products are taken in double to keep float rounding out
    // of the test.
    if (static_cast<double>(xform->eM11) * xform->eM22 - static_cast<double>(xform->eM12) * xform->eM21 == 0)
        return FALSE;
    dc->attr.world = *xform;
    return TRUE;
}
BOOL GetWorldTransform(HDC handle, XFORM* xform) {
    KN_DC_OR(FALSE)
    if (!xform)
        return FALSE;
    *xform = dc->attr.world;
    return TRUE;
}
BOOL ModifyWorldTransform(HDC handle, const XFORM* xform, DWORD mode) {
    KN_DC_OR(FALSE)
    if (dc->attr.graphicsMode != GM_ADVANCED)
        return FALSE;
    XFORM r;
    switch (mode) {
    case MWT_IDENTITY:
        // The xform argument is not looked at here and may be null.
        dc->attr.world = XFORM{1, 0, 0, 1, 0, 0};
        return TRUE;
    case MWT_LEFTMULTIPLY:
        if (!xform)
            return FALSE;
        // The new transform acts before the one in the DC; in the right-hand case below it acts
        // after it.
        CombineTransform(&r, xform, &dc->attr.world);
        break;
    case MWT_RIGHTMULTIPLY:
        if (!xform)
            return FALSE;
        CombineTransform(&r, &dc->attr.world, xform);
        break;
    default:
        return FALSE;
    }
    // Tested on the product before it is stored, so a refused call leaves the DC's transform as it
    // was.
    if (static_cast<double>(r.eM11) * r.eM22 - static_cast<double>(r.eM12) * r.eM21 == 0)
        return FALSE;
    dc->attr.world = r;
    return TRUE;
}
BOOL GetDCOrgEx(HDC handle, POINT* origin) {
    KN_DC_OR(FALSE)
    if (origin)
        *origin = dc->origin;
    return TRUE;
}
