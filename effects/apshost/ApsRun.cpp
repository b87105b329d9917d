// Running photo-filter plug-ins: binding the library, the selector
// sequences of filter, import and export modules, the data buffers, and the
// callback suites and procedures offered to plug-ins.

#include <algorithm>
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <map>

#include "effects/apshost/ApsContext.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/SystemInfo.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32base/Colorspace.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32comm/ColorPick.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/Keys.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"

// Loads a plug-in library, fills a record with requests, buffers and procedure tables, and drives
// it through a fixed order of selector calls. aps32Action is the common entry: it sets up the one
// shared g_run, then picks the filter, import or export sequence, and each of these binds the
// library before its first call. Plug-ins call back in through the tables, and those callbacks
// find the current run through g_run because they receive no context. Parameter handles live in a
// registry keyed by address, which decides whether a handle may be read or freed.
struct ApsHandleRec {
    void* data;
    uint32_t signature; // 'FOTO'
    // Mirrors the registry's size for the plug-in's benefit; GetHandleSize and the copying code go
    // by the registry, so both must change together.
    uint32_t size;
};

namespace apsh {

namespace {

// Stored little-endian, the bytes 46 4F 54 4F read F, O, T, O in memory.
constexpr uint32_t kFoto = 0x4F544F46u;

// Every handle made here, with where its data lives.
enum class Form { Suite, InBlock, Plain };
// The form fixes how a handle is read and freed. Suite has record and data in two allocations,
// InBlock has the data right behind the record in one, and Plain starts with a bare data pointer
// and has no ApsHandleRec at all.
struct HandleInfo {
    Form form;
    uint32_t size;
};
// Shared by all contexts, so a handle can be looked up and freed without knowing which host
// context it was made for.
std::map<const void*, HandleInfo>& Handles() {
    static std::map<const void*, HandleInfo> handles;
    return handles;
}
// Compares addresses only and never reads through the handle, so null or a foreign pointer simply
// gives null. The returned pointer is good until that entry is erased.
const HandleInfo* Known(const void* h) {
    auto it = Handles().find(h);
    return it == Handles().end() ? nullptr : &it->second;
}

const char* const kPlainCategories[] = {"Artistic", "Brush Strokes", "Test8BF", "Distort",
                                        "Stylize",  "Sketch",        "Texture"};

// Handle suite.
Handle NewHandle(int32_t size) {
    // Zero and negative sizes give no handle, which is why callers with nothing to store ask for
    // one byte.
    if (size <= 0)
        return nullptr;
    void* data = std::calloc(1, size_t(size));
    auto* h = static_cast<ApsHandleRec*>(std::malloc(sizeof(ApsHandleRec)));
    // Both allocations are tested together; whichever one succeeded is released, and freeing the
    // null one does nothing.
    if (!data || !h) {
        std::free(data);
        std::free(h);
        return nullptr;
    }
    *h = ApsHandleRec{data, kFoto, uint32_t(size)};
    Handles()[h] = {Form::Suite, uint32_t(size)};
    return h;
}

// Ignores null and any handle missing from the registry, so it can be given whatever a plug-in
// left behind. The info pointer must be used up before the erase further down, which destroys what
// it points to.
void FreeHandle(const void* handle) {
    const HandleInfo* info = Known(handle);
    if (!info)
        return;
    auto* h = const_cast<void*>(handle);
    // Separately allocated data goes first, while the record that points to it still exists. Data
    // lying inside the block, as in Plain and in an InBlock handle never resized, goes with the
    // block itself.
    if (info->form == Form::Suite)
        std::free(static_cast<ApsHandleRec*>(h)->data);
    else if (info->form == Form::InBlock &&
             static_cast<ApsHandleRec*>(h)->data != static_cast<BYTE*>(h) + sizeof(ApsHandleRec))
        std::free(static_cast<ApsHandleRec*>(h)->data); // moved out by a size change
    // Without the erase, a second free of this address would be taken for a live handle, as would
    // a foreign block later allocated at the same address.
    Handles().erase(handle);
    std::free(h);
}

void DisposeHandle(Handle h) {
    FreeHandle(h);
}

int32_t GetHandleSize(Handle h) {
    const HandleInfo* info = Known(h);
    return info ? int32_t(info->size) : 0;
}

// The one place that hides the layouts: a Plain handle is a pointer to its data pointer, the other
// two forms carry the pointer in the record. Unknown handles give null.
void* HandleData(const void* h) {
    const HandleInfo* info = Known(h);
    if (!info)
        return nullptr;
    if (info->form == Form::Plain)
        return *static_cast<void* const*>(h);
    return static_cast<const ApsHandleRec*>(h)->data;
}

// Moves the data to a new block while the handle's own address stays the same, so data pointers
// taken earlier go stale after a successful call.
OSErr SetHandleSize(Handle h, int32_t size) {
    if (!h)
        return nilHandleErr;
    if (size < 1)
        return -111;
    auto it = Handles().find(h);
    // A Plain handle has no record whose data and size could be updated, so it cannot be resized.
    if (it == Handles().end() || it->second.form == Form::Plain)
        return nilHandleErr;
    // The new block is obtained before the old one is touched, so a failed allocation leaves the
    // handle and its contents as they were.
    void* grown = std::calloc(1, size_t(size));
    if (!grown)
        return nilHandleErr;
    // Copies the smaller of the two sizes: growing from 10 to 16 bytes copies 10 and leaves 6
    // zeros, shrinking from 16 to 10 copies 10.
    std::memcpy(grown, h->data, std::min<size_t>(it->second.size, size_t(size)));
    // Data still behind its InBlock record is part of that allocation and must not be freed alone.
    // Once moved out, it is a separate block and is freed on the next resize or by FreeHandle.
    if (it->second.form == Form::Suite || h->data != reinterpret_cast<BYTE*>(h) + sizeof(ApsHandleRec))
        std::free(h->data);
    h->data = grown;
    h->size = uint32_t(size);
    it->second.size = uint32_t(size);
    return noErr;
}

// Data moves only in SetHandleSize, so locking needs no bookkeeping and just hands out the
// pointer; unlocking has nothing to undo.
Ptr LockHandle(Handle h, uint8_t) {
    return HandleData(h);
}
void UnlockHandle(Handle) {}
void RecoverSpace(int32_t) {}

// Buffer suite: movable zeroed blocks.
OSErr AllocateBuffer(int32_t size, BufferID* buffer) {
    *buffer = size > 0 ? kn::AllocLocked(size_t(size)) : nullptr;
    return *buffer ? noErr : memFullErr;
}
Ptr LockBuffer(BufferID buffer, uint8_t) {
    return buffer;
}
void UnlockBuffer(BufferID) {}
void FreeBuffer(BufferID buffer) {
    kn::FreeLocked(buffer);
}
// Adds free physical memory and free swap, then caps the sum at the largest int32_t. With 8 GB
// free the plug-in is told 2147483647 rather than a wrapped value. The totals are fetched only
// because the calls deliver them.
int32_t BufferSpace() {
    ULONGLONG total = 0, physical = 0, swap = 0;
    kn::PhysicalMemory(&total, &physical);
    kn::SwapMemory(&total, &swap);
    ULONGLONG space = physical + swap;
    return space > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(space);
}

// Image services: one- and two-dimensional sampling at 16.16 coordinates.
OSErr Interpolate1D(const PSImagePlane* src, PSImagePlane* dst, const Rect16* area, const Fixed* coords,
                    int16_t method) {
    if (!src || !dst || !area || !coords)
        return paramErr;
    // The area gives only the extent here. Source rows, destination pixels and coordinates are all
    // counted from zero, not from the area's top-left corner.
    int width = area->right - area->left, height = area->bottom - area->top;
    int srcWidth = src->bounds.right - src->bounds.left;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Fixed c = coords[y * width + x];
            // The high 16 bits are the column and the low 16 the fraction, so 0x00028000 is column
            // 2.5. The right-hand neighbour is held at the last column, so the blend at the edge
            // stays within the row.
            int whole = c >> 16, next = std::min(whole + 1, srcWidth - 1);
            // A coordinate outside the source leaves the destination pixel as it was. Negative
            // coordinates shift down to a negative column and are caught here too.
            if (whole < 0 || whole >= srcWidth)
                continue;
            const BYTE* row = static_cast<const BYTE*>(src->data) + size_t(y) * size_t(src->rowBytes);
            int a = row[whole * src->colBytes], b = row[next * src->colBytes];
            // Method 0 takes the left sample; other methods blend linearly. With a = 100, b = 200
            // and fraction 0x8000 the step is (100 * 32768) >> 16 = 50, giving 150.
            int v = method == 0 ? a : a + (((b - a) * (c & 0xFFFF)) >> 16);
            static_cast<BYTE*>(
                dst->data)[size_t(y) * size_t(dst->rowBytes) + size_t(x) * size_t(dst->colBytes)] = BYTE(v);
        }
    return noErr;
}

OSErr Interpolate2D(const PSImagePlane* src, PSImagePlane* dst, const Rect16* area, const Fixed* coords,
                    int16_t method) {
    if (!src || !dst || !area || !coords)
        return paramErr;
    int width = area->right - area->left, height = area->bottom - area->top;
    int srcWidth = src->bounds.right - src->bounds.left, srcHeight = src->bounds.bottom - src->bounds.top;
    auto at = [&](int x, int y) {
        return int(static_cast<const BYTE*>(
            src->data)[size_t(y) * size_t(src->rowBytes) + size_t(x) * size_t(src->colBytes)]);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Coordinates come in pairs for each pixel, vertical first and horizontal second, in
            // row order.
            Fixed cv = coords[2 * (y * width + x)], ch = coords[2 * (y * width + x) + 1];
            int v0 = cv >> 16, h0 = ch >> 16;
            if (v0 < 0 || h0 < 0 || v0 >= srcHeight || h0 >= srcWidth)
                continue;
            int v1 = std::min(v0 + 1, srcHeight - 1), h1 = std::min(h0 + 1, srcWidth - 1);
            int value = at(h0, v0);
            if (method != 0) {
                int fv = cv & 0xFFFF, fh = ch & 0xFFFF;
                // Blends along the upper and lower rows first, then between the two results.
                // Samples 0 and 100 above 100 and 200, with both fractions one half, give top 50,
                // bottom 150 and value 100.
                int top = at(h0, v0) + (((at(h1, v0) - at(h0, v0)) * fh) >> 16);
                int bottom = at(h0, v1) + (((at(h1, v1) - at(h0, v1)) * fh) >> 16);
                value = top + (((bottom - top) * fv) >> 16);
            }
            static_cast<BYTE*>(
                dst->data)[size_t(y) * size_t(dst->rowBytes) + size_t(x) * size_t(dst->colBytes)] =
                BYTE(value);
        }
    return noErr;
}

// In this table and the three others, the second number equals the count of procedures that
// follow. The procedures are matched by position, so their order must follow the structure.
HandleProcs g_handleProcs = {
    1, 7, NewHandle, DisposeHandle, GetHandleSize, SetHandleSize, LockHandle, UnlockHandle, RecoverSpace};
BufferProcs g_bufferProcs = {2, 5, AllocateBuffer, LockBuffer, UnlockBuffer, FreeBuffer, BufferSpace};
ImageServicesProcs g_imageProcs = {1, 2, Interpolate1D, Interpolate2D};

// The state of the run in progress (runs never overlap).
struct Run {
    // AdvanceState reaches the record through this pointer, because the plug-in passes no argument
    // when it calls.
    FilterRecord* filter = nullptr;
    // The plane count the plug-in sees, which is 1 when a single plane of a larger image is
    // filtered. Fill checks plane requests against it, while bytesPerPixel describes the real
    // pixels.
    int planes = 0;
    int channelMode = 0; // image mode for 'nmch'
    bool progressEnabled = false;
    ApsCallbackRecord progress{};
    bool progressStarted = false;
    // Set when the host's progress callback returns zero or when the filter loop sees Esc. It
    // stays set until aps32Action starts the next run.
    bool cancelled = false;
    HBUF32 source = nullptr;
    HBUF32 result = nullptr;
    HBUF32 mask = nullptr;
    // Negative means the plug-in's planes are the image's planes; otherwise it is the one image
    // plane that stands in for plane 0.
    int singlePlane = -1;
    int bytesPerPixel = 0;
    int width = 0, height = 0;
    // The plug-in works through raw pointers into these vectors, so they may be resized only when
    // a request is being served or after the record's pointers have been cleared.
    std::vector<BYTE> in, out, maskData;
    // The output request the out buffer was filled for.
    Rect16 outRect{};
    // A high plane below the low one means that no output has been requested yet, and WriteBack
    // then does nothing.
    int outLo = 0, outHi = -1;
    int32_t outRowBytes = 0;
    Rect16 lastIn{}, lastMask{};
    int lastInLo = -1, lastInHi = -1;
    int error = 0;
    // Export runs: the channel names of the host's list, and the mask.
    bool exporting = false;
    bool exportMask = false;
    const ApsExportItem* items = nullptr;
    int itemCount = 0;
};
Run g_run;

// Esc counts as an abort only when the host enabled progress; otherwise the plug-in is always told
// to go on.
int16_t TestAbort() {
    return g_run.progressEnabled && z32IsEscPressed() ? 1 : 0;
}

void Progress(int32_t done, int32_t total) {
    // Rejects a total of zero before the division below, and any done value beyond the total,
    // which would run past the end of the host's range.
    if (total <= 0 || total < done || !g_run.progress.proc)
        return;
    // The host gets an opening call before the first value. aps32Action looks at the same flag to
    // decide whether a closing call is due.
    if (!g_run.progressStarted) {
        g_run.progressStarted = true;
        g_run.progress.proc(1, 0, 0, g_run.progress.user);
    }
    // Maps the plug-in's own scale onto the range the host set aside. With start 20 and end 80, 1
    // of 4 done gives 20 + 60 / 4 = 35. The 64-bit product keeps large counts from overflowing.
    int value =
        g_run.progress.start + int(int64_t(done) * (g_run.progress.end - g_run.progress.start) / total);
    // A zero answer only sets the flag. The plug-in is not interrupted here; RunFilter reads the
    // flag once the selector call returns.
    if (!g_run.progress.proc(2, value, 0, g_run.progress.user))
        g_run.cancelled = true;
}

void ProcessEvent(void*) {}
void Spare() {}

// Draws a rectangle of the plug-in's pixel map into a device context, its
// top-left at (dstCol, dstRow): grey at 8 bits, RGB at 24, CMYK turned to RGB.
OSErr DisplayPixels(const PSPixelMap* map, const Rect16* area, int32_t dstRow, int32_t dstCol,
                    void* platformContext) {
    if (!map || !area || !platformContext || !map->baseAddr)
        return paramErr;
    const Rect16& b = map->bounds;
    // The area uses the same coordinates as the map's bounds, and those need not start at zero. It
    // must lie wholly inside them, since the pixel address below is computed from the difference.
    if (area->top < b.top || area->left < b.left || area->bottom > b.bottom || area->right > b.right)
        return paramErr;
    const int w = area->right - area->left, h = area->bottom - area->top;
    if (w <= 0 || h <= 0)
        return noErr;
    // Other image modes give 0 planes and are refused, which also keeps values[4] large enough.
    const int planes = map->imageMode == plugInModeGrayScale ? 1
                       : map->imageMode == plugInModeRGBColor ? 3
                       : map->imageMode == plugInModeCMYKColor ? 4
                                                                : 0;
    if (!planes)
        return paramErr;
    const int outBytes = planes == 1 ? 1 : 3;
    std::vector<BYTE> rows(size_t(w) * size_t(h) * size_t(outBytes));
    const BYTE* base = static_cast<const BYTE*>(map->baseAddr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Separate steps for row, column and plane serve both interleaved and planar maps.
            // Interleaved RGB has a column step of 3 and a plane step of 1, while planar data has
            // a column step of 1 and a plane step as large as a whole plane.
            const BYTE* pixel = base + ptrdiff_t(area->top - b.top + y) * map->rowBytes +
                                ptrdiff_t(area->left - b.left + x) * map->colBytes;
            BYTE values[4];
            for (int p = 0; p < planes; ++p)
                values[p] = pixel[ptrdiff_t(p) * map->planeBytes];
            BYTE* out = &rows[(size_t(y) * size_t(w) + size_t(x)) * size_t(outBytes)];
            if (planes == 4)
                zfdClrCmykToRgb(values, out);
            else
                std::memcpy(out, values, size_t(outBytes));
        }
    // A RECT runs left, top, right, bottom, so the column comes first although the parameters give
    // the row first.
    RECT target = {dstCol, dstRow, dstCol + w, dstRow + h};
    HDISP32SHOW show = nullptr;
    if (!disp32ShowInit(&show, static_cast<HDC>(platformContext), outBytes * 8, &target, 0, 0, 1))
        return paramErr;
    // The outcome is kept so that the show can be ended on success and failure alike before
    // returning.
    BOOL shown = disp32ShowData(show, rows.data(), 0, 0, h, w * outBytes);
    disp32ShowEnd(show);
    return shown ? noErr : OSErr(paramErr);
}

// A colour of a space as red, green, blue bytes; false for a space the host
// does not know.
bool ToRgb(int space, const int16_t* c, BYTE* rgb) {
    // Components are 16-bit and may lie outside a byte: 300 becomes 255 and -5 becomes 0 instead
    // of wrapping.
    auto clamp = [](int v) { return BYTE(std::clamp(v, 0, 255)); };
    switch (space) {
    case plugIncolorServicesRGBSpace:
        for (int i = 0; i < 3; ++i)
            rgb[i] = clamp(c[i]);
        return true;
    case plugIncolorServicesHSBSpace: {
        // The conversion works on ints, so the 16-bit components are widened first. FromRgb makes
        // the reverse conversion with the same routine and a different last argument.
        int hsv[3] = {c[0], c[1], c[2]};
        return i32ColorspaceConvert(rgb, hsv, 1, 3) != 0;
    }
    case plugIncolorServicesCMYKSpace: {
        BYTE cmyk[4] = {clamp(c[0]), clamp(c[1]), clamp(c[2]), clamp(c[3])};
        zfdClrCmykToRgb(cmyk, rgb);
        return true;
    }
    case plugIncolorServicesGraySpace:
        rgb[0] = rgb[1] = rgb[2] = clamp(c[0]);
        return true;
    }
    return false;
}

bool FromRgb(int space, const BYTE* rgb, int16_t* c) {
    // Clears all four components first, so spaces with fewer than four leave zeros in the rest.
    // The incoming colour must therefore have been read before this call.
    std::fill(c, c + 4, int16_t(0));
    switch (space) {
    case plugIncolorServicesRGBSpace:
        for (int i = 0; i < 3; ++i)
            c[i] = rgb[i];
        return true;
    case plugIncolorServicesHSBSpace: {
        int hsv[3] = {};
        if (!i32ColorspaceConvert(hsv, rgb, 1, 2))
            return false;
        // A grey has no hue, and the converter's marker for that is replaced by 0 so the plug-in
        // gets an ordinary number.
        c[0] = int16_t(hsv[0] == I32_HUE_UNDEFINED ? 0 : hsv[0]);
        c[1] = int16_t(hsv[1]);
        c[2] = int16_t(hsv[2]);
        return true;
    }
    case plugIncolorServicesCMYKSpace: {
        BYTE cmyk[4];
        zfdClrRgbToCmyk(rgb, cmyk);
        for (int i = 0; i < 4; ++i)
            c[i] = cmyk[i];
        return true;
    }
    case plugIncolorServicesGraySpace:
        // The weights add up to 100 and the 50 rounds to nearest. Pure red gives (7650 + 50) / 100
        // = 77, and white stays at 255.
        c[0] = int16_t((rgb[0] * 30 + rgb[1] * 59 + rgb[2] * 11 + 50) / 100);
        return true;
    }
    return false;
}

// Choose (the colour dialog), convert, or sample a screen pixel; the result
// in the result space (the space the user chose is RGB).
OSErr ColorServices(ColorServicesInfo* info) {
    if (!info)
        return paramErr;
    // The static flag makes the preparation run once, on the first request and ahead of any
    // conversion below.
    static bool curve = false;
    if (!curve) {
        zfdCalcBGCurve();
        curve = true;
    }
    // The chosen-space request is settled as RGB here, and the space really used is written back
    // at the end so the plug-in can interpret the components.
    int resultSpace =
        info->resultSpace == plugIncolorServicesChosenSpace ? plugIncolorServicesRGBSpace : info->resultSpace;
    BYTE rgb[3] = {};
    switch (info->selector) {
    case plugIncolorServicesChooseColor: {
        // A starting colour in an unknown space is no error here: the dialog opens on black. The
        // convert request below refuses the same input.
        if (!ToRgb(info->sourceSpace, info->colorComponents, rgb))
            std::fill(rgb, rgb + 3, BYTE(0));
        COLORREF colour = RGB(rgb[0], rgb[1], rgb[2]);
        HWND owner = GetForegroundWindow();
        int chosen = info->pickerPrompt ? z32ChooseColorEx(owner, &colour, info->pickerPrompt)
                                        : z32ChooseColor(owner, &colour);
        // Cancelling is kept apart from a dialog that failed, so the plug-in can tell the user's
        // choice from a host problem.
        if (chosen == Z32_COLOR_CANCELLED)
            return userCanceledErr;
        if (chosen != 1)
            return errPlugInHostInsufficient;
        rgb[0] = GetRValue(colour);
        rgb[1] = GetGValue(colour);
        rgb[2] = GetBValue(colour);
        break;
    }
    case plugIncolorServicesConvertColor:
        if (!ToRgb(info->sourceSpace, info->colorComponents, rgb))
            return paramErr;
        break;
    case plugIncolorServicesSamplePoint: {
        HDC screen = GetDC(nullptr);
        // The null window gives the device context of the whole screen, so the sample point is in
        // screen coordinates. A point without a readable pixel yields CLR_INVALID, tested after
        // the context has been released.
        COLORREF pixel = screen ? GetPixel(screen, info->samplePoint.h, info->samplePoint.v) : CLR_INVALID;
        if (screen)
            ReleaseDC(nullptr, screen);
        if (pixel == CLR_INVALID)
            return paramErr;
        rgb[0] = GetRValue(pixel);
        rgb[1] = GetGValue(pixel);
        rgb[2] = GetBValue(pixel);
        break;
    }
    default:
        return paramErr;
    }
    // colorComponents serves as both input and output, and the source colour is overwritten only
    // at this point.
    if (!FromRgb(resultSpace, rgb, info->colorComponents))
        return paramErr;
    info->resultSpace = int16_t(resultSpace);
    info->resultGamutInfoValid = 1;
    info->resultInGamut = 1;
    return noErr;
}

OSErr GetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t* simple, Handle* complex) {
    // Two signatures are answered alike; properties under any other are reported as undefined.
    if (signature != ApsCode("8BIM") && signature != ApsCode("ZLHS"))
        return errPlugInPropertyUndefined;
    if (key == ApsCode("intp")) {
        if (!simple)
            return nilHandleErr;
        *simple = 2;
        return noErr;
    }
    if (key == ApsCode("nuch")) {
        if (!simple)
            return nilHandleErr;
        *simple = g_run.planes;
        return noErr;
    }
    if (key == ApsCode("nmch")) {
        if (!complex)
            return nilHandleErr;
        static const char* const rgb[] = {"Red", "Green", "Blue"};
        static const char* const cmyk[] = {"Cyan", "Magenta", "Yellow", "Black"};
        const char* name = "";
        // Larger than the names it is meant for and zero-filled, so a name that uses its whole
        // field is still terminated as long as the field is shorter than 65 bytes.
        char itemName[65] = {};
        if (g_run.exporting) {
            // The mask follows the image's channels; the others are named by
            // the host's list.
            if (g_run.exportMask && index == g_run.planes) {
                name = "Selection";
            } else if (index >= 0 && index < g_run.itemCount && g_run.items) {
                std::memcpy(itemName, g_run.items[index].name, sizeof g_run.items[index].name);
                name = itemName;
            } else {
                *complex = nullptr;
                return errPlugInPropertyUndefined;
            }
        } else if (g_run.channelMode == plugInModeRGBColor && index >= 0 && index < 3)
            name = rgb[index];
        else if (g_run.channelMode == plugInModeCMYKColor && index >= 0 && index < 4)
            name = cmyk[index];
        else if (g_run.channelMode == plugInModeGrayScale && index == 0)
            name = "Gray";
        int32_t length = int32_t(std::strlen(name));
        // A handle passed in is reused if it is host-made and resizable; otherwise a new one is
        // made. The plug-in's variable is thus read as well as written, though an unknown handle
        // value is only looked up, never followed.
        Handle h = *complex && Known(*complex) && Known(*complex)->form != Form::Plain ? *complex : nullptr;
        if (h) {
            // A handle cannot have size zero, so an empty name gets one byte. Names are stored
            // without a terminator: "Red" takes 3 bytes, and the handle's size is the only record
            // of its length.
            if (SetHandleSize(h, length ? length : 1) != noErr)
                return memFullErr;
        } else {
            h = NewHandle(length ? length : 1);
            if (!h)
                return memFullErr;
        }
        std::memcpy(h->data, name, size_t(length));
        *complex = h;
        return noErr;
    }
    // Both outputs are cleared for an unknown key, so a plug-in that ignores the error does not
    // pick up stale values.
    if (simple)
        *simple = 0;
    if (complex)
        *complex = nullptr;
    return errPlugInPropertyUndefined;
}

// Accepts every property and stores nothing, so a later GetProperty is unaffected.
OSErr SetProperty(uint32_t, uint32_t, int32_t, intptr_t, Handle) {
    return noErr;
}

PropertyProcs g_propertyProcs = {1, 2, GetProperty, SetProperty};

// A rectangle with no area is how a plug-in says it wants nothing, and inverted edges count the
// same. The selector loops use this to end.
bool Empty(const Rect16& r) {
    return r.bottom <= r.top || r.right <= r.left;
}
bool Same(const Rect16& a, const Rect16& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
// Right and bottom edges are exclusive, so they may equal the width and height. Inverted
// rectangles are not caught here, which is why callers test Empty first.
bool Inside(const Rect16& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}

// The image plane of a requested plane.
int ImagePlane(int p) {
    // With singlePlane at 2, the plug-in's plane 0 is byte 2 of each pixel.
    return g_run.singlePlane >= 0 ? g_run.singlePlane : p;
}

// Fills a data buffer with the requested rectangle and planes of a buffer;
// with a rate of n above 1 every n-th row and every n-th pixel of it, rows
// still the request's width apart.
int Fill(HBUF32 buffer, const Rect16& r, int lo, int hi, int rate, std::vector<BYTE>& data, void** address,
         int32_t* rowBytes) {
    // The request comes straight from the plug-in, so rectangle and planes are checked before any
    // size is computed from them.
    if (!Inside(r, g_run.width, g_run.height) || lo < 0 || hi < lo || hi >= g_run.planes)
        return filterBadParameters;
    int w = r.right - r.left, h = r.bottom - r.top, n = hi - lo + 1, bpp = g_run.bytesPerPixel;
    // The buffer delivers whole pixels, so all planes are fetched first and the requested ones
    // picked out below.
    std::vector<BYTE> pixels(size_t(w) * size_t(h) * size_t(bpp));
    if (!buf32GetMem(buffer, r.left, r.top, w, h, pixels.data()))
        return -1;
    size_t needed = size_t(w) * size_t(h) * size_t(n) + 32;
    // The vector grows but does not shrink, so its address stays put while later requests fit. The
    // size includes 32 bytes beyond the pixels.
    if (data.size() < needed) {
        try {
            data.assign(needed, 0);
        } catch (const std::bad_alloc&) {
            return memFullErr;
        }
    }
    // With a rate of 2 and a width of 5, outputs 0, 1 and 2 take columns 0, 2 and 4; the rest of
    // that row is not written.
    const int step = rate > 1 ? rate : 1;
    for (int y = 0; y * step < h; ++y)
        for (int x = 0; x * step < w; ++x)
            for (int p = 0; p < n; ++p)
                data[(size_t(y) * size_t(w) + size_t(x)) * size_t(n) + size_t(p)] =
                    pixels[(size_t(y * step) * size_t(w) + size_t(x * step)) * size_t(bpp) +
                           size_t(ImagePlane(lo + p))];
    *address = data.data();
    *rowBytes = w * n;
    return noErr;
}

// Writes the output buffer back into the result; planes not requested keep
// their values.
int WriteBack(const FilterRecord& fr) {
    // Uses the rectangle remembered by Advance, because by the time this runs the plug-in may
    // already have put its next request into the record.
    const Rect16& r = g_run.outRect;
    if (Empty(r) || !fr.outData || g_run.outHi < g_run.outLo)
        return noErr;
    int w = r.right - r.left, h = r.bottom - r.top, lo = g_run.outLo, n = g_run.outHi - lo + 1;
    int bpp = g_run.bytesPerPixel;
    std::vector<BYTE> pixels(size_t(w) * size_t(h) * size_t(bpp));
    // Reads the present pixels first, since a request may cover only some planes and the merge
    // below writes whole pixels.
    if (!buf32GetMem(g_run.result, r.left, r.top, w, h, pixels.data()))
        return -1;
    const BYTE* data = static_cast<const BYTE*>(fr.outData);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int p = 0; p < n; ++p)
                pixels[(size_t(y) * size_t(w) + size_t(x)) * size_t(bpp) + size_t(ImagePlane(lo + p))] =
                    data[size_t(y) * size_t(g_run.outRowBytes) + size_t(x) * size_t(n) + size_t(p)];
    return buf32MergeMem(g_run.result, r.left, r.top, pixels.data(), w, h) ? noErr : -1;
}

// The requests of the filter record into its data buffers.
int Advance(FilterRecord& fr, bool refreshInput) {
    int e = noErr;
    // The input is refilled only on demand; otherwise the plug-in keeps the buffer from the
    // previous round. The rate is 16.16, so the shift leaves its whole part.
    if (!Empty(fr.inRect) && refreshInput)
        e = Fill(g_run.source, fr.inRect, fr.inLoPlane, fr.inHiPlane, fr.inputRate >> 16, g_run.in, &fr.inData,
                 &fr.inRowBytes);
    if (e == noErr && !Empty(fr.outRect)) {
        // Output comes from the result, not the source, so a plug-in that returns to an area finds
        // what was written there earlier. It is always at full resolution, whatever the input
        // rate.
        e = Fill(g_run.result, fr.outRect, fr.outLoPlane, fr.outHiPlane, 1, g_run.out, &fr.outData,
                 &fr.outRowBytes);
        if (e == noErr) {
            // Remembered only after a successful fill, so WriteBack's rectangle, planes and row
            // width match the buffer in hand.
            g_run.outRect = fr.outRect;
            g_run.outLo = fr.outLoPlane;
            g_run.outHi = fr.outHiPlane;
            g_run.outRowBytes = fr.outRowBytes;
        }
    }
    // Without a mask the request is passed over. The mask is handled as one byte per pixel, so its
    // row width equals the rectangle's width.
    if (e == noErr && g_run.mask && !Empty(fr.maskRect)) {
        const Rect16& r = fr.maskRect;
        if (!Inside(r, g_run.width, g_run.height))
            return filterBadParameters;
        int w = r.right - r.left, h = r.bottom - r.top;
        g_run.maskData.assign(size_t(w) * size_t(h) + 32, 0);
        if (!buf32GetMem(g_run.mask, r.left, r.top, w, h, g_run.maskData.data()))
            return -1;
        fr.maskData = g_run.maskData.data();
        fr.maskRowBytes = w;
    }
    return e;
}

OSErr AdvanceState() {
    // Always refills the input, since the previous request is known only to RunFilter's loop.
    return g_run.filter ? OSErr(Advance(*g_run.filter, true)) : OSErr(paramErr);
}

// Binds the plug-in of a record: the library stays loaded between runs of
// plug-ins of one file.
int Bind(Context& ctx, int index) {
    const Plugin& p = ctx.plugins[size_t(index)];
    std::string path = std::string(ctx.Text(p.folderOffset)) + ctx.Text(p.fileOffset);
    // A different file or a forced reload lets the old library go. The entry pointer is cleared
    // with it because it points into that library.
    if (ctx.module && (path != ctx.modulePath || ctx.forceReload)) {
        FreeLibrary(ctx.module);
        ctx.module = nullptr;
        ctx.entry = nullptr;
    }
    ctx.forceReload = false;
    if (!ctx.module) {
        ctx.module = LoadLibrary(path.c_str());
        if (!ctx.module)
            return APS_ERR_ENTRY;
        ctx.modulePath = path;
        ctx.entryName.clear();
    }
    // One file can hold several plug-ins with different entry names, so the lookup is repeated
    // when only the name changes.
    if (!ctx.entry || ctx.entryName != p.entryName) {
        ctx.entry = reinterpret_cast<ApsEntryProc>(GetProcAddress(ctx.module, p.entryName));
        ctx.entryName = p.entryName;
    }
    // Unloading on failure keeps the rule that a bound module comes with a usable entry; the next
    // Bind starts again from the load.
    if (!ctx.entry) {
        FreeLibrary(ctx.module);
        ctx.module = nullptr;
        return APS_ERR_ENTRY;
    }
    ctx.lastIndex = index;
    return noErr;
}

// One selector call, with the floating-point environment saved and every
// exception masked.
int Call(Context& ctx, int index, int16_t selector, void* record) {
    // Requires a successful Bind, as it calls through ctx.entry. Restoring the saved environment
    // also undoes any rounding or exception settings the plug-in changed.
    fenv_t saved;
    std::feholdexcept(&saved);
    // Starts at zero, so a plug-in that never writes its result counts as successful.
    int16_t result = 0;
    // The data slot belongs to the plug-in's entry in the context, so whatever the plug-in stores
    // there is still present at later selector calls and runs.
    ctx.entry(selector, record, &ctx.plugins[size_t(index)].data, &result);
    std::fesetenv(&saved);
    return result;
}

void FillCommon(FilterRecord& fr) {
    fr.abortProc = TestAbort;
    fr.progressProc = Progress;
    fr.hostSig = ApsCode("8BIM");
    fr.bufferProcs = &g_bufferProcs;
    fr.handleProcs = &g_handleProcs;
    fr.processEvent = ProcessEvent;
    fr.displayPixels = DisplayPixels;
    fr.advanceState = AdvanceState;
    fr.colorServices = ColorServices;
    fr.imageServicesProcs = &g_imageProcs;
    fr.propertyProcs = &g_propertyProcs;
    fr.spare = Spare;
}

// Converts to 16.16: 100.0 becomes 6553600 and 72.5 becomes 4751360.
Fixed ToFixed(float value) {
    return Fixed(value * 65536.0f);
}

// The settings of one run, copied by aps32Action from the caller's block so the three sequences
// share one argument.
struct Block {
    int mode = 2, option = 2;
    HBUF32* result = nullptr;
    HBUF32 source = nullptr, mask = nullptr;
    int width = 0, height = 0, bytesPerPixel = 0;
    // Any negative value means all planes; RunFilter treats zero and above as a single plane.
    int plane = -2;
    float hres = 100.0f, vres = 100.0f;
    COLORREF background = 0, foreground = 0xFFFFFF;
    HWND window = nullptr;
    const ApsCallbackRecord* callback = nullptr;
    const ApsExportItem* items = nullptr;
    int itemCount = 0;
    const ApsExportWork* work = nullptr;
};

int RunFilter(Context& ctx, int index, HANDLE parameters, const Block& b) {
    Plugin& plugin = ctx.plugins[size_t(index)];
    FilterRecord fr{};
    FillCommon(fr);
    g_run.filter = &fr;
    // A single plane makes the plug-in see a one-plane greyscale image, even when the buffer holds
    // three or four bytes per pixel.
    int planes = b.plane >= 0 ? 1 : b.bytesPerPixel;
    g_run.planes = planes;
    g_run.singlePlane = b.plane >= 0 && b.plane < b.bytesPerPixel ? b.plane : -1;
    fr.planes = int16_t(planes);
    fr.imageMode = planes == 3 ? plugInModeRGBColor : planes == 4 ? plugInModeCMYKColor : plugInModeGrayScale;
    g_run.channelMode = fr.imageMode;
    fr.imageSize = Point16{int16_t(b.height), int16_t(b.width)};
    fr.wholeSize = fr.imageSize;
    fr.filterRect = Rect16{0, 0, int16_t(b.height), int16_t(b.width)};
    for (int k = 0; k < 3; ++k) {
        // A COLORREF holds red in its lowest byte, so k runs red, green, blue: 0x00FF8040 gives
        // 0x40, 0x80, 0xFF. In greyscale the lowest byte serves all three.
        BYTE bg = BYTE(b.background >> (8 * k)), fg = BYTE(b.foreground >> (8 * k));
        fr.background[k] = fr.backColor[k] = fr.imageMode == plugInModeGrayScale ? BYTE(b.background) : bg;
        fr.foreground[k] = fr.foreColor[k] = fr.imageMode == plugInModeGrayScale ? BYTE(b.foreground) : fg;
    }
    fr.imageHRes = ToFixed(b.hres);
    fr.imageVRes = ToFixed(b.vres);
    fr.haveMask = b.mask ? 1 : 0;
    fr.filterCase = b.option == 8 ? 2 : 0;
    // This is 1.0 in 16.16, meaning every pixel; the plug-in may raise it for a coarser input.
    fr.inputRate = 1 << 16;
    fr.maskRate = 1 << 16;
    fr.inColumnBytes = fr.outColumnBytes = planes;
    fr.inNonLayerPlanes = fr.outNonLayerPlanes = int16_t(planes);
    fr.supportsAbsolute = 1;
    fr.samplingSupport = 1;
    fr.platformData = b.window;
    fr.parameters = static_cast<Handle>(parameters);
    g_run.source = b.source;
    g_run.mask = b.mask;
    g_run.width = b.width;
    g_run.height = b.height;
    g_run.bytesPerPixel = b.bytesPerPixel;
    // The buffers and the remembered output request outlive a run, so they are reset here to keep
    // WriteBack from using an earlier run's rectangle.
    g_run.in.clear();
    g_run.out.clear();
    g_run.maskData.clear();
    g_run.outRect = Rect16{};
    g_run.outHi = -1;

    // The result starts as a copy of the source, so areas the filter never asks for keep their
    // pixels and the source is not written to. The caller's pointer is set straight away, so it
    // holds this buffer even if a later step fails.
    if (!buf32DupBuf(b.source, &g_run.result))
        return -1;
    *b.result = g_run.result;
    // Whatever the run ends with, the parameters handle the filter left in
    // its record is the plug-in's from now on (one it dropped is freed).
    auto finish = [&](int e) {
        // The old handle is freed only if the record no longer holds it and it is not the one the
        // caller passed in. FreeHandle then skips it if the host did not make it.
        if (plugin.parameters != fr.parameters && plugin.parameters != parameters)
            FreeHandle(plugin.parameters);
        plugin.parameters = fr.parameters;
        // The record is a local of this function, so the pointer must not outlast it.
        g_run.filter = nullptr;
        return e;
    };
    // Mode 2 repeats the filter with the given parameters and skips the Parameters selector; other
    // modes send it first.
    if (b.mode != 2) {
        if (plugin.categoryMarker == 39320)
            ctx.forceReload = true;
        if (int e = Bind(ctx, index))
            return finish(e);
        if (int e = Call(ctx, index, filterSelectorParameters, &fr))
            return finish(e);
    } else if (plugin.categoryMarker == 39321) {
        // With the Parameters step skipped, the reload is asked for here and takes effect in the
        // Bind below.
        ctx.forceReload = true;
    }
    // After the Parameters step this finds the same library and entry and changes nothing; in mode
    // 2 it is the real bind.
    if (int e = Bind(ctx, index))
        return finish(e);
    fr.maxSpace = BufferSpace();
    if (int e = Call(ctx, index, filterSelectorPrepare, &fr))
        return finish(e);
    if (int e = Call(ctx, index, filterSelectorStart, &fr))
        return finish(e);
    int result = noErr;
    Rect16 prevIn{}, prevMask{};
    int prevLo = -1, prevHi = -1;
    bool first = true;
    // Each round serves the rectangles the plug-in left in the record during Start or its last
    // Continue, then sends Continue, which sets the next ones.
    for (;;) {
        if (g_run.progressEnabled && z32IsEscPressed()) {
            g_run.cancelled = true;
            result = userCanceledErr;
            break;
        }
        // Taken before the call, because Continue overwrites the rectangles and the write-back
        // below needs to know whether this round had output.
        bool inEmpty = Empty(fr.inRect), outEmpty = Empty(fr.outRect), maskEmpty = Empty(fr.maskRect);
        bool inSame = !first && Same(fr.inRect, prevIn) && fr.inLoPlane == prevLo && fr.inHiPlane == prevHi;
        bool maskSame = !first && Same(fr.maskRect, prevMask);
        // An unchanged mask rectangle counts as no request. A plug-in that empties its input and
        // output but leaves the mask rectangle set would otherwise keep the loop going for ever.
        if (inEmpty && outEmpty && (maskEmpty || maskSame || !b.mask))
            break;
        result = Advance(fr, !inSame);
        if (result != noErr)
            break;
        // Saved before Continue changes the record, so the next round compares against what the
        // buffers really hold.
        prevIn = fr.inRect;
        prevLo = fr.inLoPlane;
        prevHi = fr.inHiPlane;
        prevMask = fr.maskRect;
        first = false;
        result = Call(ctx, index, filterSelectorContinue, &fr);
        // Output is written only if this round asked for some and the input rate is below 2.0,
        // which is 2 << 16.
        if (result == noErr && !outEmpty && fr.inputRate < (2 << 16))
            result = WriteBack(fr);
        if (result != noErr || g_run.cancelled)
            break;
    }
    // Works from the last remembered output request, so a buffer passed over by the rate test
    // above is written now; after an ordinary round it writes the same pixels again.
    if (result == noErr && fr.outData)
        result = WriteBack(fr);
    // The pointers are cleared before the vectors, so the plug-in does not see stale buffer
    // addresses during Finish.
    fr.inData = fr.outData = fr.maskData = nullptr;
    g_run.in.clear();
    g_run.out.clear();
    g_run.maskData.clear();
    // Once Start has succeeded, Finish is sent even after an error or a cancel, so the plug-in can
    // release what it holds. Its own result is ignored.
    Call(ctx, index, filterSelectorFinish, &fr);
    // A 1 from the loop counts as a cancel. A 1 from Parameters, Prepare or Start has already left
    // through finish unchanged, and aps32Action may still translate it.
    if (g_run.cancelled || result == 1)
        result = userCanceledErr;
    return finish(result);
}

int RunImport(Context& ctx, int index, const Block& b) {
    AcquireRecord ar{};
    ar.abortProc = TestAbort;
    ar.progressProc = Progress;
    ar.bufferProcs = &g_bufferProcs;
    ar.handleProcs = &g_handleProcs;
    ar.propertyProcs = &g_propertyProcs;
    ar.platformData = b.window;
    // Copies the three letters and the terminating zero, which makes four bytes.
    std::strncpy(ar.hostSig, "ZLH", 4);
    // Starts as the identity map, each plane standing for itself.
    for (int i = 0; i < 16; ++i)
        ar.planeMap[i] = uint8_t(i);
    ar.canTranspose = 1;
    if (int e = Bind(ctx, index))
        return e;
    ar.maxData = BufferSpace();
    if (int e = Call(ctx, index, acquireSelectorPrepare, &ar))
        return e;
    int result = noErr;
    bool again = true;
    while (again && result == noErr) {
        // Cleared before each Start, so another image follows only if the plug-in asks for it
        // during this one.
        ar.acquireAgain = 0;
        if ((result = Call(ctx, index, acquireSelectorStart, &ar)) != noErr)
            break;
        // One-bit bitmaps, greyscale and indexed images are collected at one byte per pixel; a
        // mode not listed gives 0 and is refused below.
        int bits = ar.imageMode == plugInModeBitmap && ar.depth == 1                               ? 8
                   : ar.imageMode == plugInModeGrayScale || ar.imageMode == plugInModeIndexedColor ? 8
                   : ar.imageMode == plugInModeRGBColor || ar.imageMode == plugInModeCMYKColor     ? 24
                                                                                                   : 0;
        int width = ar.imageSize.h, height = ar.imageSize.v;
        if (!bits || width <= 0 || height <= 0) {
            result = APS_ERR_IMPORT;
            break;
        }
        HBUF32 image = nullptr;
        if (!buf32Alloc(&image, bits, width, height, 0, nullptr)) {
            result = memFullErr;
            break;
        }
        const int bpp = bits / 8;
        for (;;) {
            // Reset before each Continue, because a null pointer afterwards is the plug-in's sign
            // that the image is complete.
            ar.data = nullptr;
            if ((result = Call(ctx, index, acquireSelectorContinue, &ar)) != noErr)
                break;
            if (!ar.data) {
                // Every rectangle is in: the host's callback may refuse the image.
                if (b.callback && b.callback->proc &&
                    !b.callback->proc(APS_CB_IMPORTED, reinterpret_cast<intptr_t>(image), 0, b.callback->user)) {
                    result = APS_ERR_IMPORT_REFUSED;
                    break;
                }
                // The finished image passes to the caller. The local pointer is then cleared so
                // that the cleanup after the loop, which frees refused and broken-off images,
                // leaves it alone.
                if (b.result)
                    *b.result = image;
                image = nullptr;
                break;
            }
            const Rect16& r = ar.theRect;
            if (Empty(r) || !Inside(r, width, height) || ar.loPlane < 0 || ar.hiPlane < ar.loPlane ||
                ar.hiPlane >= bpp) {
                result = APS_ERR_IMPORT;
                break;
            }
            int w = r.right - r.left, h = r.bottom - r.top, n = ar.hiPlane - ar.loPlane + 1;
            // Without a column step of its own, the data is taken as tightly packed, one byte for
            // each delivered plane.
            int colBytes = ar.colBytes > 0 ? ar.colBytes : n;
            std::vector<BYTE> pixels(size_t(w) * size_t(h) * size_t(bpp));
            // The pixels gathered so far are read back first, so a plug-in may deliver plane 0,
            // then 1, then 2 of the same rectangle without wiping the earlier ones.
            buf32GetMem(image, r.left, r.top, w, h, pixels.data());
            const BYTE* data = static_cast<const BYTE*>(ar.data);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int p = 0; p < n; ++p)
                        pixels[(size_t(y) * size_t(w) + size_t(x)) * size_t(bpp) + size_t(ar.loPlane + p)] =
                            data[size_t(y) * size_t(ar.rowBytes) + size_t(x) * size_t(colBytes) + size_t(p)];
            buf32MergeMem(image, r.left, r.top, pixels.data(), w, h);
        }
        if (image)
            buf32Free(image);
        // Pairs with each successful Start, whatever became of the image; a failed Start leaves
        // the loop before reaching it.
        Call(ctx, index, acquireSelectorFinish, &ar);
        again = ar.acquireAgain && result == noErr;
    }
    // Sent once after the last image if the plug-in asked for it, including after an error.
    if (ar.wantFinalize)
        Call(ctx, index, acquireSelectorFinalize, &ar);
    return result;
}

int RunExport(Context& ctx, int index, const Block& b) {
    ExportRecord er{};
    er.abortProc = TestAbort;
    er.progressProc = Progress;
    er.bufferProcs = &g_bufferProcs;
    er.handleProcs = &g_handleProcs;
    er.propertyProcs = &g_propertyProcs;
    er.platformData = b.window;
    std::strncpy(er.hostSig, "ZLH", 4);
    int bpp = b.bytesPerPixel;
    er.imageMode = bpp == 3   ? plugInModeRGBColor
                   : bpp == 4 ? plugInModeCMYKColor
                   : bpp == 1 ? plugInModeGrayScale
                              : -1;
    if (er.imageMode < 0)
        return -1;
    er.imageSize = Point16{int16_t(b.height), int16_t(b.width)};
    er.depth = 8;
    er.planes = int16_t(bpp);
    er.imageHRes = ToFixed(b.hres);
    er.imageVRes = ToFixed(b.vres);
    er.haveMask = b.mask ? 1 : 0;
    // The last byte is left alone, and as the record starts zeroed, the name is always terminated.
    if (b.work)
        std::memcpy(er.filename, b.work->fileName, sizeof er.filename - 1);
    g_run.planes = bpp;
    g_run.channelMode = er.imageMode;
    // Switches GetProperty to the host's channel names for the length of this run.
    g_run.exporting = true;
    g_run.exportMask = b.mask != nullptr;
    g_run.items = b.items;
    g_run.itemCount = b.items ? b.itemCount : 0;
    // The destructor runs on every way out, including failed binds and selectors. That matters
    // because z32Action frees the item list after the run, and the global state must not go on
    // pointing to it.
    struct Done {
        ~Done() {
            g_run.exporting = false;
            g_run.items = nullptr;
            g_run.itemCount = 0;
        }
    } done;
    if (int e = Bind(ctx, index))
        return e;
    er.maxData = BufferSpace();
    if (int e = Call(ctx, index, exportSelectorPrepare, &er))
        return e;
    if (int e = Call(ctx, index, exportSelectorStart, &er))
        return e;
    int result = noErr;
    // The plug-in sets the rectangle during Start and each Continue, and an empty one ends the
    // export.
    while (!Empty(er.theRect)) {
        const Rect16& r = er.theRect;
        if (!Inside(r, b.width, b.height) || er.loPlane < 0 || er.hiPlane < er.loPlane || er.hiPlane >= bpp) {
            result = APS_ERR_EXPORT;
            break;
        }
        int w = r.right - r.left, h = r.bottom - r.top, n = er.hiPlane - er.loPlane + 1;
        std::vector<BYTE> pixels(size_t(w) * size_t(h) * size_t(bpp)),
            data(size_t(w) * size_t(h) * size_t(n));
        buf32GetMem(b.source, r.left, r.top, w, h, pixels.data());
        // Packs the requested planes side by side. With four bytes per pixel and planes 1 to 2,
        // the data takes pixel bytes 1 and 2, then 5 and 6.
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
            for (int p = 0; p < n; ++p)
                data[i * size_t(n) + size_t(p)] = pixels[i * size_t(bpp) + size_t(er.loPlane + p)];
        er.data = data.data();
        er.rowBytes = w * n;
        result = Call(ctx, index, exportSelectorContinue, &er);
        // The vector behind this pointer ends with the round, so the record must not keep its
        // address.
        er.data = nullptr;
        if (result != noErr)
            break;
    }
    // Sent after errors in the loop too, but not when Prepare or Start failed, since those return
    // earlier.
    Call(ctx, index, exportSelectorFinish, &er);
    return result;
}

} // namespace

} // namespace apsh

using namespace apsh;

void aps32PluginEnd(ApsHost context) {
    Context* ctx = Ctx(context);
    if (!ctx)
        return;
    if (ctx->module)
        FreeLibrary(ctx->module);
    // Covers handles that plug-ins left as well as the host's own, as FreeHandle skips unknown
    // ones. Handle memory comes from the host's heap, so it can still be freed after the library
    // has gone.
    for (Plugin& p : ctx->plugins)
        FreeHandle(p.parameters);
    delete ctx;
}

HANDLE aps32NewHandle(ApsHost context, int index, const void* data, int size) {
    Context* ctx = Ctx(context);
    if (!ctx || size <= 0 || index < 0 || index >= int(ctx->plugins.size()))
        return nullptr;
    const char* category = ctx->Text(ctx->plugins[size_t(index)].categoryOffset);
    // The category text selects the layout: a plug-in listed under "Sketch" gets a bare pointer
    // block, and one under an unlisted category gets a full handle record.
    bool plain = std::any_of(std::begin(kPlainCategories), std::end(kPlainCategories),
                             [&](const char* c) { return std::strcmp(c, category) == 0; });
    if (plain) {
        // One allocation holds the pointer and the data, the pointer aimed just past itself, so
        // freeing the block releases both.
        auto* block = static_cast<BYTE*>(std::malloc(sizeof(void*) + size_t(size)));
        if (!block)
            return nullptr;
        *reinterpret_cast<void**>(block) = block + sizeof(void*);
        if (data)
            std::memcpy(block + sizeof(void*), data, size_t(size));
        Handles()[block] = {Form::Plain, uint32_t(size)};
        return block;
    }
    auto* block = static_cast<BYTE*>(std::malloc(sizeof(ApsHandleRec) + size_t(size)));
    if (!block)
        return nullptr;
    auto* h = reinterpret_cast<ApsHandleRec*>(block);
    *h = ApsHandleRec{block + sizeof(ApsHandleRec), kFoto, uint32_t(size)};
    if (data)
        std::memcpy(h->data, data, size_t(size));
    // Registered as InBlock so that FreeHandle and SetHandleSize know the data is not a separate
    // allocation.
    Handles()[block] = {Form::InBlock, uint32_t(size)};
    return block;
}

// Copies the data, not the handle, and returns its length: 0 when there is nothing to copy and -1
// for a bad index.
int aps32CopyHandle(ApsHost context, int index, void** dst) {
    Context* ctx = Ctx(context);
    if (!ctx || !dst)
        return 0;
    if (index < 0 || index >= int(ctx->plugins.size()))
        return -1;
    HANDLE h = ctx->plugins[size_t(index)].parameters;
    const HandleInfo* info = Known(h);
    if (!info)
        return 0; // a handle the host did not make is never read
    size_t size = info->size;
    // With a null destination a block is allocated and becomes the caller's. Otherwise the
    // caller's block must already hold the whole data, since its size is not passed in.
    if (!*dst) {
        *dst = kn::AllocLocked(size);
        if (!*dst) {
            c32SetDLLErrInfo(nullptr, memFullErr, 2, 0, 0, 0);
            return 0;
        }
    }
    std::memcpy(*dst, HandleData(h), size);
    return int(size);
}

void aps32DisposeHandle(HANDLE handle) {
    FreeHandle(handle);
}

int aps32KillRecord(ApsHost context, int index) {
    Context* ctx = Ctx(context);
    if (!ctx || index < 0 || index >= int(ctx->plugins.size()))
        return 0;
    FreeHandle(ctx->plugins[size_t(index)].parameters);
    // Cleared so that later runs and aps32PluginEnd do not go back to a freed address.
    ctx->plugins[size_t(index)].parameters = nullptr;
    return 1;
}

namespace {

// The record's plug-in index: -1 without the tag, -2 without the valid bit.
int RecordIndex(const ApsRecord* record) {
    // The two negative answers matter: some callers treat -1 as a different kind of argument, and
    // -2 as a failure.
    if (!record || std::memcmp(record->tag, APS_RECORD_TAG, 8) != 0)
        return -1;
    if (!(record->valid & APS_RECORD_VALID))
        return -2;
    return record->index;
}

} // namespace

HANDLE z32NewHandle(ApsHost context, const ApsRecord* record, const void* data, int size) {
    int index = RecordIndex(record);
    // A pointer without the tag is taken to be a host context itself, used with plug-in 0, and the
    // context argument is ignored. z32CopyHandle does the same; z32KillRecord does not.
    if (index == -1)
        return aps32NewHandle(const_cast<ApsRecord*>(record), 0, data, size);
    return index < 0 ? nullptr : aps32NewHandle(context, index, data, size);
}

int z32CopyHandle(ApsHost context, const ApsRecord* record, void** dst) {
    int index = RecordIndex(record);
    if (index == -1)
        return aps32CopyHandle(const_cast<ApsRecord*>(record), 0, dst);
    return index < 0 ? 0 : aps32CopyHandle(context, index, dst);
}

int z32KillRecord(ApsHost context, const ApsRecord* record) {
    int index = RecordIndex(record);
    return index < 0 ? 0 : aps32KillRecord(context, index);
}

int aps32Action(ApsHost context, unsigned index, HANDLE parameters, ApsActionBlock* block) {
    Context* ctx = Ctx(context);
    if (!ctx || !block)
        return filterBadParameters;
    // The index is unsigned, so a negative value converted by a caller becomes very large and
    // fails here.
    if (index >= ctx->plugins.size())
        return APS_ERR_INDEX;
    if (!block->source || !block->result)
        return filterBadParameters;
    // Every floating-point exception masked for the whole run.
    fenv_t saved;
    std::feholdexcept(&saved);
    Block b;
    b.mode = block->mode;
    b.option = block->option;
    b.result = reinterpret_cast<HBUF32*>(block->result);
    b.source = static_cast<HBUF32>(block->source);
    b.mask = static_cast<HBUF32>(block->mask);
    b.width = block->width;
    b.height = block->height;
    b.bytesPerPixel = block->bytesPerPixel;
    b.plane = block->plane;
    b.hres = block->hres;
    b.vres = block->vres;
    b.background = block->background;
    b.foreground = block->foreground;
    b.window = block->window;
    b.callback = block->callback;
    // A list without a positive count is dropped, so the export code sees either a usable list or
    // null.
    b.items = block->itemCount > 0 ? block->items : nullptr;
    b.itemCount = block->itemCount;
    b.work = block->work;
    // A run without a callback record reports no progress: the record of an
    // earlier run may be gone by now.
    g_run.progress = block->callback ? *block->callback : ApsCallbackRecord{};
    // Also turns on the Esc check in TestAbort and in the filter loop.
    g_run.progressEnabled = block->callback && block->callback->enabled != 0;
    g_run.cancelled = false;
    g_run.progressStarted = false;
    const Plugin& p = ctx->plugins[index];
    const int kind = p.kind;
    // Kind 0 is a filter and 1 an import; any other value runs as an export.
    int e = kind == 0   ? RunFilter(*ctx, int(index), parameters, b)
            : kind == 1 ? RunImport(*ctx, int(index), b)
                        : RunExport(*ctx, int(index), b);
    // Sent only when an opening call was made, so the host sees opening and closing calls in
    // pairs.
    if (g_run.progressStarted && g_run.progress.proc)
        g_run.progress.proc(APS_CB_PROGRESS_END, 100, 0, g_run.progress.user);
    // Plug-in result codes of the markers.
    if (kind == 0 && e == 1 && p.categoryMarker == 39320)
        e = APS_ERR_PROCS;
    else if (kind == 0 && e == 5)
        e = p.nameMarker == 39319 ? APS_ERR_PROCS : 1;
    // Every path after the environment was saved comes through here; the early returns above
    // happen before that.
    std::fesetenv(&saved);
    return e;
}

namespace {

// One of the export's lists from the host callback: the count, then a zeroed
// block of that many items for the callback to fill. Null when there is none.
template <class T> T* AskList(const ApsCallbackRecord* callback, int countCode, int fillCode, int32_t* count) {
    *count = 0;
    // The count is already zero at this point, so each null return goes with an empty list.
    if (!callback || !callback->proc)
        return nullptr;
    int n = callback->proc(countCode, 0, 0, callback->user);
    // Caps the count at 65535 before it is used as an allocation size.
    if (n <= 0 || n > 0xFFFF)
        return nullptr;
    T* items = static_cast<T*>(std::calloc(size_t(n), sizeof(T)));
    if (!items)
        return nullptr;
    // The callback gets only the address and must fill no more than the count it gave. The caller
    // frees the block with std::free.
    callback->proc(fillCode, reinterpret_cast<intptr_t>(items), 0, callback->user);
    *count = n;
    return items;
}

} // namespace

int z32Action(ApsHost context, const ApsRecord* record, HWND window, int mode, HANDLE parameters, int option,
              void* source, void* mask, void** result, const ApsCallbackRecord* callback) {
    int index = RecordIndex(record);
    // Both kinds of unusable record end here without error information being set.
    if (index < 0)
        return 0;
    Context* ctx = Ctx(context);
    if (!ctx) {
        c32SetDLLErrInfo(nullptr, 16001, 0, kModule, 2401, 408);
        return 0;
    }
    ApsActionBlock block{};
    block.mode = mode;
    block.option = option;
    block.result = result;
    block.source = source;
    block.mask = mask;
    // Without a source the sizes stay zero, and aps32Action then refuses the block.
    if (source)
        buf32GetWHU(static_cast<HBUF32>(source), &block.width, &block.height, &block.bytesPerPixel);
    block.one = 1;
    block.plane = -2;
    block.hres = block.vres = 100.0f;
    block.background = 0x000000;
    block.foreground = 0xFFFFFF;
    block.window = window;
    block.callback = callback;
    // The host sees the block after the defaults are in and before anything runs, so it can still
    // change fields such as the plane, resolution or colours.
    if (callback && callback->proc)
        callback->proc(APS_CB_ACTION, reinterpret_cast<intptr_t>(&block), 0, callback->user);
    ApsExportWork* work = nullptr;
    // Only exports need the lists and the work block. The index is checked here because
    // aps32Action makes its own check later.
    if (index < int(ctx->plugins.size()) && ctx->plugins[size_t(index)].kind == 2) {
        block.items = AskList<ApsExportItem>(callback, APS_CB_ITEM_COUNT, APS_CB_ITEMS, &block.itemCount);
        block.entries = AskList<ApsExportEntry>(callback, APS_CB_ENTRY_COUNT, APS_CB_ENTRIES, &block.entryCount);
        work = static_cast<ApsExportWork*>(std::calloc(1, sizeof(ApsExportWork)));
        block.work = work;
    }
    int e = aps32Action(context, unsigned(index), parameters, &block);
    // Released only after the run, which reads the lists throughout; for other kinds of plug-in
    // the work pointer is null.
    std::free(block.items);
    std::free(block.entries);
    std::free(work);
    if (e == 0)
        return 1;
    // This value goes back without error information being set, unlike the codes below.
    if (e == -1)
        return -1;
    // Maps the result to the library's error numbers: both cancel results share 5200, and results
    // without an entry of their own become 16018. The caller still receives the original result.
    int code = e == 1 || e == userCanceledErr ? 5200
               : e == APS_ERR_ENTRY           ? 16000
               : e == memFullErr              ? 16001
               : e == APS_ERR_INDEX           ? 16002
                                              : 16018;
    c32SetDLLErrInfo(nullptr, code, 0, kModule, 2401, 408);
    return e;
}
