// Image lists. Each image is kept as 32-bit pixels with a transparency
// mask; drawing goes through the device context's raster operations (the
// mask with SRCAND, then the image with SRCPAINT), so clipping, origins and
// every kind of surface work as for any other drawing.

#include "platform/user/controls/ImageList.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/kernel/Errors.h"
#include "platform/user/Resources.h"

// Keeps lists of equally sized images in memory and draws them by index. Bitmaps and icons are
// read into flat pixel arrays by ReadBitmap, cut to the list's size by AddStrip and stored, so a
// list holds on to no GDI object. Drawing goes the other way: ImageList_DrawEx turns the stored
// pixels and mask into temporary arrays and hands them to Blit. Handles are checked by Live
// against one shared set, guarded by g_liveLock, which a list enters in ImageList_Create and
// leaves in ImageList_Destroy.
struct _IMAGELIST {
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
    // Used when a draw asks for CLR_DEFAULT; CLR_NONE, the initial value, makes such a draw
    // transparent.
    COLORREF background = CLR_NONE;
    // Both arrays hold cx * cy entries in the same order, so one index serves for a pixel and its
    // mask.
    struct Image {
        std::vector<uint32_t> pixels; // 0x00RRGGBB, top row first
        std::vector<uint8_t> clear;   // 1 where the image is transparent
    };
    std::vector<Image> images;
    // Image index for each overlay number, -1 for none. Slot 0 stays unused, because overlay
    // number 0 in a draw style means no overlay.
    int overlays[16]{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

namespace {

constexpr int kMaxSide = 4096;
constexpr size_t kMaxImages = 1 << 16;

// The lists made and not yet destroyed. A handle is looked up here rather
// than by reading the list itself: a control may still hold a list its
// owner has destroyed, and asks about it when it goes.
std::mutex g_liveLock;
// Callers hold g_liveLock. The set is allocated once and never freed, so it can still be used
// while static objects are being destroyed at exit.
std::unordered_set<const _IMAGELIST*>& LiveLists() {
    static auto* lists = new std::unordered_set<const _IMAGELIST*>;
    return *lists;
}

// Returns the list itself if it is live, otherwise null with ERROR_INVALID_HANDLE set. Only the
// pointer's value is looked up, so a stale handle is never dereferenced.
_IMAGELIST* Live(HIMAGELIST list) {
    bool live = false;
    if (list) {
        std::lock_guard<std::mutex> lock(g_liveLock);
        live = LiveLists().count(list) != 0;
    }
    if (!live) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return list;
}

// A COLORREF has red in its low byte, the stored pixels have it in the third: RGB(255, 128, 0) is
// 0x000080FF and becomes 0xFF8000.
uint32_t FromColorRef(COLORREF c) {
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
           GetBValue(c);
}

BITMAPINFO TopDown32(int width, int height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    // A negative height means the top row comes first, matching the order of the pixel arrays.
    // Rows of 32-bit pixels need no padding, so the arrays can be passed as they are.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

// The pixels of a bitmap, top row first; false for no bitmap or a size
// beyond reason.
bool ReadBitmap(HBITMAP bitmap, int* width, int* height, std::vector<uint32_t>* pixels) {
    BITMAP bm{};
    if (!bitmap || !GetObjectA(bitmap, sizeof(bm), &bm) || bm.bmWidth <= 0 || bm.bmHeight == 0)
        return false;
    int w = bm.bmWidth, h = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    // The width may be 64 times the largest image side, since a strip holds many images next to
    // each other; the height is that of one image.
    if (w > kMaxSide * 64 || h > kMaxSide)
        return false;
    pixels->assign(static_cast<size_t>(w) * h, 0);
    BITMAPINFO bi = TopDown32(w, h);
    HDC dc = CreateCompatibleDC(nullptr);
    int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(h), pixels->data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines <= 0)
        return false;
    // Drops the unused top byte, so that comparing with a colour key or testing a mask pixel
    // against 0 looks at the colour alone.
    for (uint32_t& p : *pixels)
        p &= 0xFFFFFF;
    *width = w;
    *height = h;
    return true;
}

// Cuts a strip into images; `clearOf` tells the transparent pixels.
template <typename ClearOf>
int AddStrip(_IMAGELIST* l, const std::vector<uint32_t>& pixels, int width, int height, ClearOf clearOf,
             int replaceAt = -1) {
    // Whole images only, but at least one. With cx 16, a strip 50 wide gives 3 images and its last
    // 2 columns are dropped; a strip 10 wide gives one image whose columns 10 to 15 keep their
    // initial fill.
    int count = std::max(1, width / l->cx);
    // Checked before anything is added, so a strip that would pass the limit leaves the list
    // unchanged.
    if (replaceAt < 0 && l->images.size() + static_cast<size_t>(count) > kMaxImages)
        return -1;
    int first = replaceAt >= 0 ? replaceAt : static_cast<int>(l->images.size());
    for (int k = 0; k < count; ++k) {
        _IMAGELIST::Image im;
        im.pixels.assign(static_cast<size_t>(l->cx) * l->cy, 0);
        // What the strip does not cover stays transparent in a masked list and black in one
        // without a mask.
        im.clear.assign(im.pixels.size(), (l->flags & ILC_MASK) ? 1 : 0);
        for (int y = 0; y < l->cy && y < height; ++y)
            for (int x = 0; x < l->cx && k * l->cx + x < width; ++x) {
                // For example, with a strip 50 wide and cx 16, pixel (3, 1) of image 2 is read
                // from 50 + 32 + 3 = 85 and stored at 16 + 3 = 19. `clearOf` is given the strip
                // index, not the index in the image.
                size_t from = static_cast<size_t>(y) * width + k * l->cx + x;
                size_t to = static_cast<size_t>(y) * l->cx + x;
                im.pixels[to] = pixels[from];
                im.clear[to] = (l->flags & ILC_MASK) ? (clearOf(from) ? 1 : 0) : 0;
            }
        // A replacement takes only the first image of the strip. The caller must have checked
        // `replaceAt` against the image count.
        if (replaceAt >= 0) {
            l->images[static_cast<size_t>(replaceAt)] = std::move(im);
            break;
        }
        l->images.push_back(std::move(im));
    }
    return first;
}

// Mixes the three colour channels separately, `percent` being the share of `with`: a channel of
// 200 blended 25 percent with 100 gives (200 * 75 + 100 * 25) / 100 = 175.
uint32_t Blend(uint32_t pixel, uint32_t with, int percent) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t a = (pixel >> shift) & 0xFF, b = (with >> shift) & 0xFF;
        out |= ((a * (100 - percent) + b * percent) / 100) << shift;
    }
    return out;
}

// Draws the top-left w by h pixels at their own size. `stride` is the length of a row in `px`,
// which may be more than `w` when only part of the image is drawn.
void Blit(HDC dc, int x, int y, int w, int h, const std::vector<uint32_t>& px, int stride, DWORD rop) {
    BITMAPINFO bi = TopDown32(stride, h);
    StretchDIBits(dc, x, y, w, h, 0, 0, w, h, px.data(), &bi, DIB_RGB_COLORS, rop);
}

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* l = new _IMAGELIST;
    l->cx = cx;
    l->cy = cy;
    l->flags = flags;
    // The list is filled in before it enters the set, so a handle found there has its size and
    // flags.
    std::lock_guard<std::mutex> lock(g_liveLock);
    LiveLists().insert(l);
    return l;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    {
        std::lock_guard<std::mutex> lock(g_liveLock);
        // Taking the handle out of the set decides who deletes the list: a second call finds
        // nothing to erase and fails without touching the memory.
        if (!list || !LiveLists().erase(list)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    delete list;
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    _IMAGELIST* l = Live(list);
    return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count) {
    _IMAGELIST* l = Live(list);
    if (!l || count > kMaxImages)
        return FALSE;
    // Growing appends copies of this blank image, wholly transparent in a masked list; shrinking
    // drops images from the end.
    _IMAGELIST::Image blank;
    blank.pixels.assign(static_cast<size_t>(l->cx) * l->cy, 0);
    blank.clear.assign(blank.pixels.size(), (l->flags & ILC_MASK) ? 1 : 0);
    l->images.resize(count, blank);
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    _IMAGELIST* l = Live(list);
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    if (!l || !ReadBitmap(image, &w, &h, &px))
        return -1;
    std::vector<uint32_t> mp;
    int mw = 0, mh = 0;
    // A mask that cannot be read counts as no mask, and the images are then added opaque.
    bool haveMask = mask && ReadBitmap(mask, &mw, &mh, &mp);
    return AddStrip(l, px, w, h, [&](size_t i) {
        if (!haveMask)
            return false;
        // The mask may differ in size from the image, so the strip index is turned back into a
        // point: with w 32, index 70 is x 6, y 2. Points outside the mask are opaque.
        size_t x = i % static_cast<size_t>(w), y = i / static_cast<size_t>(w);
        return x < static_cast<size_t>(mw) && y < static_cast<size_t>(mh) &&
               mp[y * static_cast<size_t>(mw) + x] != 0;
    });
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour) {
    _IMAGELIST* l = Live(list);
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    if (!l || !ReadBitmap(image, &w, &h, &px))
        return -1;
    uint32_t key = FromColorRef(maskColour);
    // The matches are recorded before any pixel is changed, because blackened pixels could no
    // longer be told by their colour.
    std::vector<uint8_t> clear(px.size());
    for (size_t i = 0; i < px.size(); ++i)
        clear[i] = px[i] == key;
    // The masked pixels are kept black, as the platform leaves them.
    if (l->flags & ILC_MASK)
        for (size_t i = 0; i < px.size(); ++i)
            if (clear[i])
                px[i] = 0;
    return AddStrip(l, px, w, h, [&](size_t i) { return clear[i] != 0; });
}

// Only the first image's width of a wider bitmap is used, and one too small leaves the rest of the
// image at its initial fill. The old image stays if the new one cannot be read.
BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask) {
    _IMAGELIST* l = Live(list);
    if (!l || index < 0 || static_cast<size_t>(index) >= l->images.size())
        return FALSE;
    int w = 0, h = 0, mw = 0, mh = 0;
    std::vector<uint32_t> px, mp;
    if (!ReadBitmap(image, &w, &h, &px))
        return FALSE;
    bool haveMask = mask && ReadBitmap(mask, &mw, &mh, &mp);
    AddStrip(
        l, px, w, h,
        [&](size_t i) {
            size_t x = i % static_cast<size_t>(w), y = i / static_cast<size_t>(w);
            return haveMask && x < static_cast<size_t>(mw) && y < static_cast<size_t>(mh) &&
                   mp[y * static_cast<size_t>(mw) + x] != 0;
        },
        index);
    return TRUE;
}

// Returns the index where the icon ended up, or -1. The icon needs both a colour and a mask
// bitmap, since failing to read either one fails the call.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
    _IMAGELIST* l = Live(list);
    if (!l || index < -1 || (index >= 0 && static_cast<size_t>(index) >= l->images.size()))
        return -1;
    ICONINFO ii{};
    if (!GetIconInfo(icon, &ii))
        return -1;
    int w = 0, h = 0, mw = 0, mh = 0;
    std::vector<uint32_t> px, mp;
    bool ok = ReadBitmap(ii.hbmColor, &w, &h, &px) && ReadBitmap(ii.hbmMask, &mw, &mh, &mp);
    // GetIconInfo makes these bitmaps for the caller, so they are deleted here whether or not they
    // could be read.
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    if (!ok)
        return -1;
    // Icons of another size are scaled to the list's (nearest pixel).
    std::vector<uint32_t> spx(static_cast<size_t>(l->cx) * l->cy), smp(spx.size());
    for (int y = 0; y < l->cy; ++y)
        for (int x = 0; x < l->cx; ++x) {
            // With a 32 pixel icon and a 16 pixel list, column 5 is taken from column 5 * 32 / 16
            // = 10.
            int sx = x * w / l->cx, sy = y * h / l->cy;
            spx[static_cast<size_t>(y) * l->cx + x] = px[static_cast<size_t>(sy) * w + sx];
            // The point was worked out from the colour bitmap's size; the clamp keeps it inside a
            // smaller mask.
            int mx = std::min(mw - 1, sx), my = std::min(mh - 1, sy);
            smp[static_cast<size_t>(y) * l->cx + x] = mp[static_cast<size_t>(my) * mw + mx];
        }
    UINT keep = l->flags;
    // AddStrip asks for transparency only when ILC_MASK is set, so the flag is turned on for this
    // call to record the icon's mask in any list, then put back.
    l->flags |= ILC_MASK;
    int at = AddStrip(
        l, spx, l->cx, l->cy, [&](size_t i) { return smp[i] != 0; }, index);
    l->flags = keep;
    return at;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
    _IMAGELIST* l = Live(list);
    if (!l)
        return FALSE;
    if (index == -1) {
        l->images.clear();
        return TRUE;
    }
    if (index < 0 || static_cast<size_t>(index) >= l->images.size())
        return FALSE;
    // The images after this one move down by one index.
    l->images.erase(l->images.begin() + index);
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour) {
    _IMAGELIST* l = Live(list);
    if (!l)
        return CLR_NONE;
    COLORREF old = l->background;
    // A return of CLR_NONE can mean either a bad handle or a list that had no background.
    l->background = colour;
    return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
    _IMAGELIST* l = Live(list);
    return l ? l->background : CLR_NONE;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay) {
    _IMAGELIST* l = Live(list);
    if (!l || overlay < 1 || overlay > 15)
        return FALSE;
    // The image index is stored unchecked; ImageList_DrawEx checks it against the images present
    // when the overlay is drawn.
    l->overlays[overlay] = image;
    return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    _IMAGELIST* l = Live(list);
    if (!l || !cx || !cy)
        return FALSE;
    *cx = l->cx;
    *cy = l->cy;
    return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy) {
    _IMAGELIST* l = Live(list);
    if (!l || cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide)
        return FALSE;
    l->cx = cx;
    l->cy = cy;
    // The stored arrays were sized for the old cx and cy, and drawing indexes them by the current
    // size, so they cannot be kept.
    l->images.clear();
    return TRUE;
}

BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info) {
    _IMAGELIST* l = Live(list);
    if (!l || !info || index < 0 || static_cast<size_t>(index) >= l->images.size())
        return FALSE;
    // The list keeps no bitmaps of its own: the caller gets copies, which it deletes.
    const _IMAGELIST::Image& im = l->images[static_cast<size_t>(index)];
    *info = IMAGEINFO{};
    info->hbmImage = CreateBitmap(l->cx, l->cy, 1, 32, im.pixels.data());
    // Without a mask hbmMask stays null, which ImageList_GetIcon relies on to tell the two cases
    // apart.
    if (l->flags & ILC_MASK) {
        std::vector<uint32_t> m(im.clear.size());
        for (size_t i = 0; i < m.size(); ++i)
            m[i] = im.clear[i] ? 0xFFFFFF : 0;
        info->hbmMask = CreateBitmap(l->cx, l->cy, 1, 32, m.data());
    }
    // Each bitmap holds just this one image, so the rectangle starts at the origin whatever the
    // index.
    info->rcImage = {0, 0, l->cx, l->cy};
    return TRUE;
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT) {
    IMAGEINFO info{};
    if (!ImageList_GetImageInfo(list, index, &info))
        return nullptr;
    if (!info.hbmMask) {
        // An icon needs a mask bitmap even when nothing is transparent; all zeros marks every
        // pixel opaque.
        std::vector<uint32_t> zero(static_cast<size_t>(list->cx) * list->cy, 0);
        info.hbmMask = CreateBitmap(list->cx, list->cy, 1, 32, zero.data());
    }
    ICONINFO ii{TRUE, 0, 0, info.hbmMask, info.hbmImage};
    HICON icon = CreateIconIndirect(&ii);
    // CreateIconIndirect copies the bitmaps, so these two are still ours to delete, even if it
    // failed.
    DeleteObject(info.hbmImage);
    DeleteObject(info.hbmMask);
    return icon;
}

BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF foreground, UINT style) {
    _IMAGELIST* l = Live(list);
    if (!l || !dc || index < 0 || static_cast<size_t>(index) >= l->images.size())
        return FALSE;
    const _IMAGELIST::Image& im = l->images[static_cast<size_t>(index)];
    // A size of 0 or less means the whole image, and a larger one than the list's is cut to it:
    // images are cropped, never stretched.
    int w = dx > 0 ? std::min(dx, l->cx) : l->cx;
    int h = dy > 0 ? std::min(dy, l->cy) : l->cy;
    size_t n = im.pixels.size();
    if (style & ILD_MASK) {
        // The mask alone: black where the image is, white where it is clear.
        std::vector<uint32_t> m(n);
        for (size_t i = 0; i < n; ++i)
            m[i] = im.clear[i] ? 0xFFFFFF : 0;
        Blit(dc, x, y, w, h, m, l->cx, SRCCOPY);
        return TRUE;
    }
    // Blending and filling change this copy, so the stored image stays as it was.
    std::vector<uint32_t> px = im.pixels;
    // When both blend bits are set, the 50 percent one wins.
    int percent = (style & ILD_BLEND50) ? 50 : (style & ILD_BLEND25) ? 25 : 0;
    if (percent) {
        uint32_t with = FromColorRef(
            foreground == CLR_DEFAULT || foreground == CLR_NONE ? GetSysColor(COLOR_HIGHLIGHT) : foreground);
        for (size_t i = 0; i < n; ++i)
            if (!im.clear[i])
                px[i] = Blend(px[i], with, percent);
    }
    COLORREF back = background == CLR_DEFAULT ? l->background : background;
    // ILD_TRANSPARENT overrides a background colour, whether it came from the caller or the list.
    bool transparent = (style & ILD_TRANSPARENT) || back == CLR_NONE;
    bool anyClear = std::any_of(im.clear.begin(), im.clear.end(), [](uint8_t c) { return c != 0; });
    // With nothing transparent, or in a list without ILC_MASK, one plain copy is enough. A solid
    // background also needs just one, with the colour put into the clear pixels first; only real
    // transparency takes two passes.
    if (!anyClear || !(l->flags & ILC_MASK)) {
        Blit(dc, x, y, w, h, px, l->cx, SRCCOPY);
    } else if (!transparent) {
        uint32_t fill = FromColorRef(back);
        for (size_t i = 0; i < n; ++i)
            if (im.clear[i])
                px[i] = fill;
        Blit(dc, x, y, w, h, px, l->cx, SRCCOPY);
    } else {
        std::vector<uint32_t> m(n);
        for (size_t i = 0; i < n; ++i) {
            m[i] = im.clear[i] ? 0xFFFFFF : 0;
            // Clear pixels must be black for the second pass. Over a surface pixel 0x123456, a
            // clear one gives 0x123456 & 0xFFFFFF | 0, unchanged; an opaque 0xFF8000 gives
            // 0x123456 & 0 | 0xFF8000, the image's colour.
            if (im.clear[i])
                px[i] = 0;
        }
        Blit(dc, x, y, w, h, m, l->cx, SRCAND);
        Blit(dc, x, y, w, h, px, l->cx, SRCPAINT);
    }
    // An overlay image drawn over it, always transparent.
    int overlay = static_cast<int>((style & ILD_OVERLAYMASK) >> 8);
    // A style of 0x200 picks overlay 2. The overlay bits are removed for the nested call, so it
    // goes no deeper than one level.
    if (overlay > 0 && l->overlays[overlay] >= 0 && l->overlays[overlay] != index)
        ImageList_DrawEx(list, l->overlays[overlay], dc, x, y, dx, dy, CLR_NONE, foreground,
                         (style & ~ILD_OVERLAYMASK) | ILD_TRANSPARENT);
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
    return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

HIMAGELIST ImageList_LoadImageA(HINSTANCE instance, LPCSTR name, int cx, int, COLORREF maskColour, UINT type,
                                UINT flags) {
    if (type != IMAGE_BITMAP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = static_cast<HBITMAP>(LoadImageA(instance, name, IMAGE_BITMAP, 0, 0, flags));
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    if (!ReadBitmap(bitmap, &w, &h, &px)) {
        if (bitmap)
            DeleteObject(bitmap);
        return nullptr;
    }
    // The bitmap's full height is the image height, and without a given width the images are
    // square: a strip 64 by 16 becomes four images.
    HIMAGELIST list =
        ImageList_Create(cx > 0 ? cx : h, h, ILC_COLOR32 | (maskColour != CLR_NONE ? ILC_MASK : 0), 0, 0);
    if (list) {
        if (maskColour == CLR_NONE)
            ImageList_Add(list, bitmap, nullptr);
        else
            ImageList_AddMasked(list, bitmap,
                                maskColour == CLR_DEFAULT
                                    ? RGB((px[0] >> 16) & 0xFF, (px[0] >> 8) & 0xFF, px[0] & 0xFF)
                                    : maskColour);
    }
    // The list has its own copy of the pixels by now, so the bitmap goes whether or not a list was
    // made.
    DeleteObject(bitmap);
    return list;
}
