// Icons and cursors: the standard shapes, resources and files, bitmaps, and
// drawing with the platform's AND/XOR rule.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Errors.h"
#include "platform/user/IconObject.h"
#include "platform/user/Icons.h"
#include "platform/user/Resources.h"
#include "platform/user/ScreenLink.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/WindowManager.h"

using namespace kn::user;

namespace {

// Guards the icon table, the handle counter and both handle caches. It is not recursive, so code
// that holds it must not call CreateIconObject or LookupIcon.
std::mutex g_iconMutex;
std::map<ULONG_PTR, IconImage> g_icons;
// Handles are table keys, not pointers. They start above 0xFFFF, clear of integer resource
// numbers, and only count upwards, so a destroyed handle is not given out again.
ULONG_PTR g_nextIcon = 0x10000;
// Handles already loaded as shared from a module, so that a repeated load returns the same one.
std::map<std::pair<HINSTANCE, ULONG_PTR>, HICON> g_sharedByResource;

// Resource and file data is little-endian and may lie at any address, so values are put together
// byte by byte.
uint16_t Rd16(const BYTE* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Rd32(const BYTE* p) {
    // The top byte is cast before the shift; as a plain int, a value of 128 or more would run into
    // the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// --- The standard shapes, drawn once in code ---

void Disc(IconImage& im, double cx, double cy, double r, uint32_t colour) {
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            // Distances are measured from pixel centres, hence the 0.5. Centre 16 with radius 14
            // covers columns 2 to 29 in the middle rows.
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) {
                im.colour[y * im.width + x] = colour;
                im.mask[y * im.width + x] = 0;
            }
        }
}

// Right and bottom are exclusive, so 15 to 17 paints columns 15 and 16. The box is clipped to the
// image, an empty range paints nothing, and each painted pixel becomes opaque.
void Box(IconImage& im, int l, int t, int r, int b, uint32_t colour) {
    for (int y = std::max(0, t); y < std::min(im.height, b); ++y)
        for (int x = std::max(0, l); x < std::min(im.width, r); ++x) {
            im.colour[y * im.width + x] = colour;
            im.mask[y * im.width + x] = 0;
        }
}

// Starts fully transparent: mask 1 with black leaves the screen as it is. Disc and Box then clear
// the mask where they paint.
IconImage Blank(int w, int h, bool icon) {
    IconImage im;
    im.width = w;
    im.height = h;
    im.isIcon = icon;
    im.colour.assign(static_cast<size_t>(w * h), 0);
    im.mask.assign(static_cast<size_t>(w * h), 1);
    return im;
}

IconImage StandardIcon(WORD id) {
    IconImage im = Blank(32, 32, true);
    switch (id) {
    case 32513: // hand (error): red disc with a white cross
        Disc(im, 16, 16, 14, 0xCC0000);
        // Two strokes, each two pixels wide, mirrored about the centre: row 9 paints columns 9 and
        // 10, and 21 and 22.
        for (int i = 9; i < 23; ++i) {
            Box(im, i, i, i + 2, i + 1, 0xFFFFFF);
            Box(im, 31 - i - 1, i, 31 - i + 1, i + 1, 0xFFFFFF);
        }
        break;
    case 32514: // question: blue disc with a white question mark
        Disc(im, 16, 16, 14, 0x0000CC);
        Box(im, 11, 7, 21, 9, 0xFFFFFF);
        Box(im, 19, 9, 21, 15, 0xFFFFFF);
        Box(im, 15, 14, 21, 16, 0xFFFFFF);
        Box(im, 15, 16, 17, 20, 0xFFFFFF);
        Box(im, 15, 22, 17, 25, 0xFFFFFF);
        break;
    case 32515: // exclamation: yellow triangle with a black mark
        for (int y = 3; y < 30; ++y) {
            // The triangle widens by one pixel on each side every two rows, from columns 15 and 16
            // at row 3 to columns 2 to 29 at row 29.
            int half = (y - 3) / 2 + 1;
            Box(im, 16 - half, y, 16 + half, y + 1, 0xFFCC00);
        }
        Box(im, 15, 10, 17, 22, 0x000000);
        Box(im, 15, 24, 17, 27, 0x000000);
        break;
    case 32516: // asterisk (information): blue disc with a white "i"
        Disc(im, 16, 16, 14, 0x0000CC);
        Box(im, 15, 7, 17, 10, 0xFFFFFF);
        Box(im, 15, 12, 17, 25, 0xFFFFFF);
        break;
    default: // application: a small window
        Box(im, 2, 4, 30, 28, 0x000000);
        Box(im, 3, 5, 29, 27, 0xFFFFFF);
        Box(im, 3, 5, 29, 9, 0x000080);
        break;
    }
    return im;
}

IconImage StandardCursor(WORD id) {
    IconImage im = Blank(32, 32, false);
    switch (id) {
    case 32513: // I-beam
        im.hotspot = {16, 16};
        Box(im, 16, 6, 17, 26, 0x000000);
        Box(im, 13, 6, 20, 7, 0x000000);
        Box(im, 13, 25, 20, 26, 0x000000);
        break;
    case 32515: // cross
        im.hotspot = {16, 16};
        Box(im, 16, 4, 17, 29, 0x000000);
        Box(im, 4, 16, 29, 17, 0x000000);
        break;
    case 32514: // wait
    case 32650:
        im.hotspot = {16, 16};
        for (int y = 4; y < 28; ++y) {
            // Narrowest at row 16 and wider both ways, which makes an hourglass: half is 7 at row
            // 4 and 1 at row 16.
            int half = std::abs(16 - y) / 2 + 1;
            Box(im, 16 - half, y, 16 + half, y + 1, 0x000000);
        }
        break;
    case 32644: // sizing, each a line with its direction
    case 32645:
    case 32642:
    case 32643:
    case 32646:
    case 32640:
        im.hotspot = {16, 16};
        // 32646 and 32640 pass both this test and the next, so their two bars form a cross.
        if (id == 32644 || id == 32646 || id == 32640)
            Box(im, 4, 15, 29, 18, 0x000000);
        if (id == 32645 || id == 32646 || id == 32640)
            Box(im, 15, 4, 18, 29, 0x000000);
        if (id == 32642 || id == 32643)
            for (int i = 6; i < 26; ++i) {
                // 32642 runs from top left to bottom right; 31 - i mirrors it for 32643.
                int x = id == 32642 ? i : 31 - i;
                Box(im, x - 1, i, x + 2, i + 1, 0x000000);
            }
        break;
    default: // arrow
        im.hotspot = {0, 0};
        // The black shape comes first and the white filling is painted over it, one column in from
        // the left and one short of the right. At row 14 black covers columns 0 to 9 and white 1
        // to 8, which leaves the outline.
        for (int y = 0; y < 17; ++y)
            Box(im, 0, y, y * 2 / 3 + 1, y + 1, 0x000000);
        for (int y = 1; y < 15; ++y)
            Box(im, 1, y, y * 2 / 3, y + 1, 0xFFFFFF);
        Box(im, 5, 17, 8, 24, 0x000000);
        break;
    }
    return im;
}

// Draws a standard shape the first time it is asked for and returns the same handle from then on.
HICON SharedStandard(bool icon, WORD id) {
    static std::map<std::pair<bool, WORD>, HICON> cache;
    std::lock_guard<std::mutex> lock(g_iconMutex);
    auto key = std::make_pair(icon, id);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    IconImage im = icon ? StandardIcon(id) : StandardCursor(id);
    // Marked shared so that DestroyIcon leaves it alone; the cached handle would otherwise point
    // at nothing.
    im.shared = true;
    im.standard = id;
    // Entered in the table directly, because CreateIconObject would take the lock already held
    // here.
    HICON h = reinterpret_cast<HICON>(g_nextIcon++);
    g_icons[reinterpret_cast<ULONG_PTR>(h)] = std::move(im);
    cache[key] = h;
    return h;
}

// Numbers in this range without a case of their own in StandardIcon, such as 32512 and 32517, get
// the application shape.
bool IsStandardIcon(WORD id) {
    return id >= 32512 && id <= 32517;
}
// Numbers in these ranges that StandardCursor does not list, such as 32512 or 32649, get the
// arrow.
bool IsStandardCursor(WORD id) {
    return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651);
}

// Picks the group entry closest to the wanted size, then with the most colours.
int PickFromDirectory(const BYTE* dir, size_t size, bool icon, int cx, int cy, bool fileForm, size_t* offset,
                      size_t* length) {
    // The header is three 16-bit values: zero, the type (1 for icons, 2 for cursors) and the
    // number of entries.
    if (size < 6 || Rd16(dir) != 0 || Rd16(dir + 2) != (icon ? 1 : 2))
        return -1;
    int count = Rd16(dir + 4);
    // Entries take 16 bytes in a file, ending in a 32-bit offset, and 14 in a resource, ending in
    // a 16-bit resource number.
    size_t entry = fileForm ? 16 : 14;
    // The whole entry table must fit, so the loop below can read each entry without further
    // checks.
    if (count == 0 || 6 + count * entry > size)
        return -1;
    int best = -1;
    long bestScore = 0;
    for (int i = 0; i < count; ++i) {
        const BYTE* e = dir + 6 + i * entry;
        int w, h, bpp;
        // Cursor groups in resources hold 16-bit sizes, and their height counts the colour and
        // mask halves together, so 64 means 32 rows.
        if (!icon && !fileForm) {
            w = Rd16(e);
            h = Rd16(e + 2) / 2;
            bpp = Rd16(e + 6);
        } else {
            // The size is a single byte here, and 0 stands for 256.
            w = e[0] ? e[0] : 256;
            h = e[1] ? e[1] : 256;
            // In a cursor file these two bytes hold the vertical hotspot and not a colour depth,
            // so cursors there are compared by size alone.
            bpp = icon ? Rd16(e + 6) : 1;
        }
        // One pixel of difference outweighs any colour depth. For a wanted 32x32, an exact match
        // scores -8 with 8 bits and -32 with 32 bits, so the latter wins, while a 48x48 entry with
        // 32 bits scores 31968. On a tie the earlier entry stays.
        long score = std::abs(w - cx) * 1000L + std::abs(h - cy) * 1000L - bpp;
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    const BYTE* e = dir + 6 + best * entry;
    if (fileForm) {
        *length = Rd32(e + 8);
        *offset = Rd32(e + 12);
        return best;
    }
    // For a resource the result is the number of the RT_ICON or RT_CURSOR holding the image; for a
    // file it is the index, with offset and length filled in.
    return Rd16(e + 12);
}

HICON LoadFromModule(HINSTANCE instance, LPCSTR name, bool icon, int cx, int cy, bool shared) {
    auto key = std::make_pair(instance,
                              IS_INTRESOURCE(name)
                                  ? reinterpret_cast<ULONG_PTR>(name)
                                  : static_cast<ULONG_PTR>(std::hash<std::string>()(name)) | (icon ? 0 : 1));
    if (shared) {
        std::lock_guard<std::mutex> lock(g_iconMutex);
        auto it = g_sharedByResource.find(key);
        // A remembered handle counts only while its icon is still in the table.
        if (it != g_sharedByResource.end() && g_icons.count(reinterpret_cast<ULONG_PTR>(it->second)))
            return it->second;
    }
    // Loading takes two steps: the group lists the sizes on offer, and the number picked from it
    // names the resource with the pixels.
    HRSRC group = FindResourceA(instance, name, icon ? RT_GROUP_ICON : RT_GROUP_CURSOR);
    if (!group)
        return nullptr;
    auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(instance, group)));
    DWORD dirSize = SizeofResource(instance, group);
    size_t unused1, unused2;
    int id = PickFromDirectory(dir, dirSize, icon, cx, cy, false, &unused1, &unused2);
    // Covers both the -1 of a damaged directory and a resource number of 0, which cannot be looked
    // up.
    if (id <= 0) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    HRSRC image = FindResourceA(instance, MAKEINTRESOURCE(id), icon ? RT_ICON : RT_CURSOR);
    if (!image)
        return nullptr;
    auto* bits = static_cast<const BYTE*>(LockResource(LoadResource(instance, image)));
    IconImage im;
    if (!DecodeIconImage(bits, SizeofResource(instance, image), !icon, &im)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    im.shared = shared;
    HICON h = CreateIconObject(std::move(im));
    // The lock is taken only now, since CreateIconObject has just taken and released it for
    // itself.
    if (shared) {
        std::lock_guard<std::mutex> lock(g_iconMutex);
        g_sharedByResource[key] = h;
    }
    return h;
}

// A 32-bit top-down DIB section holding `pixels`.
HBITMAP MakeBitmap(int w, int h, const uint32_t* pixels) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top, the order IconImage uses.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bm && bits)
        std::memcpy(bits, pixels, static_cast<size_t>(w * h) * 4);
    return bm;
}

// Converts a bitmap of any depth to 32-bit pixels from the top row down. False for a null or
// unreadable bitmap or one outside the size limits.
bool ReadBitmap32(HBITMAP bm, int* w, int* h, std::vector<uint32_t>* out) {
    BITMAP info{};
    if (!bm || !GetObjectA(bm, sizeof(info), &info))
        return false;
    *w = info.bmWidth;
    *h = info.bmHeight;
    // Twice as many rows as columns are allowed, because a monochrome icon's mask stacks two
    // images in one bitmap.
    if (*w <= 0 || *h <= 0 || *w > 1024 || *h > 2048)
        return false;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = *w;
    // The negative height asks GetDIBits for the top row first, whatever the bitmap's own order.
    bi.bmiHeader.biHeight = -*h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    out->assign(static_cast<size_t>(*w * *h), 0);
    HDC dc = CreateCompatibleDC(nullptr);
    int lines = GetDIBits(dc, bm, 0, static_cast<UINT>(*h), out->data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    return lines > 0;
}

} // namespace

namespace kn::user {

// Takes over the image and returns a new handle for it. The lock is taken here, so callers must
// not hold it.
HICON CreateIconObject(IconImage image) {
    std::lock_guard<std::mutex> lock(g_iconMutex);
    HICON h = reinterpret_cast<HICON>(g_nextIcon++);
    g_icons[reinterpret_cast<ULONG_PTR>(h)] = std::move(image);
    return h;
}

// The pointer leads into the table. Adding other icons does not move it, but it ends when this
// icon is destroyed, so don't keep it.
const IconImage* LookupIcon(HICON icon) {
    std::lock_guard<std::mutex> lock(g_iconMutex);
    auto it = g_icons.find(reinterpret_cast<ULONG_PTR>(icon));
    return it == g_icons.end() ? nullptr : &it->second;
}

// Reads the DIB form used inside icon and cursor resources: header, palette, colour rows, then
// one-bit mask rows. *out is written only on success.
bool DecodeIconImage(const BYTE* data, size_t size, bool cursor, IconImage* out) {
    if (!data)
        return false;
    POINT hotspot{};
    // Cursor data begins with the hotspot, two 16-bit values, ahead of the DIB header.
    if (cursor) {
        if (size < 4)
            return false;
        hotspot = {Rd16(data), Rd16(data + 2)};
        data += 4;
        size -= 4;
    }
    if (size < 40)
        return false;
    uint32_t headerSize = Rd32(data);
    int32_t width = static_cast<int32_t>(Rd32(data + 4));
    int32_t height2 = static_cast<int32_t>(Rd32(data + 8));
    int bpp = Rd16(data + 14);
    uint32_t compression = Rd32(data + 16);
    uint32_t used = Rd32(data + 32);
    // The height counts colour and mask rows together, so a limit of 512 allows images of 256
    // rows. These limits also keep the size sums below small.
    if (headerSize < 40 || headerSize > size || width <= 0 || width > 256 || height2 <= 0 || height2 > 512 ||
        compression != BI_RGB)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return false;
    int height = height2 / 2;
    if (height <= 0)
        return false;
    // Only depths up to 8 bits have a palette. A colour count of 0, or one too large for the
    // depth, means the full table: 16 entries for 4 bits.
    size_t colours = bpp <= 8 ? (used && used <= (1u << bpp) ? used : (1u << bpp)) : 0;
    // DIB rows are padded to 4 bytes. A 32x32 image with 4 bits has 16-byte colour rows and 4-byte
    // mask rows, so it needs 40 + 64 + 512 + 128 = 744 bytes.
    size_t xorStride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    size_t andStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    size_t need = headerSize + colours * 4 + xorStride * height + andStride * height;
    // This single check covers the palette and pixel reads below, which do no checking of their
    // own.
    if (need > size)
        return false;
    const BYTE* palette = data + headerSize;
    const BYTE* xorBits = palette + colours * 4;
    const BYTE* andBits = xorBits + xorStride * height;
    IconImage im;
    im.width = width;
    im.height = height;
    im.isIcon = !cursor;
    im.hotspot = hotspot;
    im.colour.resize(static_cast<size_t>(width * height));
    im.mask.resize(static_cast<size_t>(width * height));
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        // The DIB stores its bottom row first, so the rows are read backwards to give a top-down
        // image.
        const BYTE* row = xorBits + xorStride * (height - 1 - y);
        const BYTE* mrow = andBits + andStride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            uint32_t c = 0;
            if (bpp <= 8) {
                int index;
                if (bpp == 8)
                    index = row[x];
                else if (bpp == 4)
                    index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
                else
                    index = (row[x / 8] >> (7 - (x & 7))) & 1;
                // An index beyond a shortened palette stays black instead of reading into the
                // pixel data.
                if (static_cast<size_t>(index) < colours) {
                    const BYTE* q = palette + index * 4;
                    // Palette entries and pixels are stored blue, green, red; the result is
                    // 0x00RRGGBB.
                    c = (static_cast<uint32_t>(q[2]) << 16) | (q[1] << 8) | q[0];
                }
            } else if (bpp == 24) {
                const BYTE* q = row + x * 3;
                c = (static_cast<uint32_t>(q[2]) << 16) | (q[1] << 8) | q[0];
            } else {
                const BYTE* q = row + x * 4;
                c = (static_cast<uint32_t>(q[3]) << 24) | (static_cast<uint32_t>(q[2]) << 16) | (q[1] << 8) |
                    q[0];
                // Some 32-bit images leave the fourth byte at zero throughout. Alpha is used only
                // if at least one pixel has it; otherwise the AND mask decides.
                if (q[3])
                    anyAlpha = true;
            }
            im.colour[y * width + x] = c;
            im.mask[y * width + x] = (mrow[x / 8] >> (7 - (x & 7))) & 1;
        }
    }
    for (size_t i = 0; i < im.colour.size(); ++i) {
        if (bpp == 32 && anyAlpha)
            im.mask[i] = (im.colour[i] >> 24) < 128 ? 1 : 0;
        im.colour[i] &= 0x00FFFFFF;
        // Transparent pixels are set to black, because any other colour under mask 1 would invert
        // the screen.
        if (im.mask[i] && bpp == 32 && anyAlpha)
            im.colour[i] = 0;
    }
    *out = std::move(im);
    return true;
}

} // namespace kn::user

// A null instance with a number in the standard range gets a shape drawn in code; everything else
// is looked up as a resource at the system icon size. Either way the handle is shared, so
// DestroyIcon does not remove it.
HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (!instance && IS_INTRESOURCE(name) &&
        IsStandardIcon(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name))))
        return SharedStandard(true, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
    return LoadFromModule(instance, name, true, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                          true);
}

// Works like LoadIconA with the cursor numbers and sizes. The same number can mean different
// shapes: 32513 is the error icon there and the I-beam here.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (!instance && IS_INTRESOURCE(name) &&
        IsStandardCursor(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name))))
        return SharedStandard(false, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
    return LoadFromModule(instance, name, false, GetSystemMetrics(SM_CXCURSOR), GetSystemMetrics(SM_CYCURSOR),
                          true);
}

namespace kn::user {
// LoadImage of icons and cursors (the image unit calls this).
HANDLE LoadIconImage(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    bool icon = type == IMAGE_ICON;
    // A size of 0 means the system size with LR_DEFAULTSIZE and 32 without it. The size only
    // guides the choice of entry; the image is not scaled.
    if (cx == 0)
        cx = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(icon ? SM_CXICON : SM_CXCURSOR) : 32;
    if (cy == 0)
        cy = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(icon ? SM_CYICON : SM_CYCURSOR) : 32;
    if (flags & LR_LOADFROMFILE) {
        std::ifstream in(name ? name : "", std::ios::binary);
        if (!in) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t offset = 0, length = 0;
        if (PickFromDirectory(file.data(), file.size(), icon, cx, cy, true, &offset, &length) < 0 ||
            offset > file.size() || length > file.size() - offset) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        std::vector<BYTE> image;
        const BYTE* e = file.data() + 6;
        int count = Rd16(file.data() + 4);
        // Looks the chosen entry up again by its data offset.
        for (int i = 0; i < count; ++i, e += 16)
            if (Rd32(e + 12) == offset) {
                if (!icon) {
                    // A cursor file keeps the hotspot in the directory entry.
                    image.push_back(e[4]);
                    // These four bytes go ahead of the DIB, which gives the layout DecodeIconImage
                    // expects of a cursor resource.
                    image.push_back(e[5]);
                    image.push_back(e[6]);
                    image.push_back(e[7]);
                }
                break;
            }
        image.insert(image.end(), file.begin() + static_cast<long>(offset),
                     file.begin() + static_cast<long>(offset + length));
        IconImage im;
        if (!DecodeIconImage(image.data(), image.size(), !icon, &im)) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        im.shared = (flags & LR_SHARED) != 0;
        return CreateIconObject(std::move(im));
    }
    // Standard shapes have one fixed size, so cx and cy play no part here.
    if (!instance && IS_INTRESOURCE(name)) {
        WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
        if (icon ? IsStandardIcon(id) : IsStandardCursor(id))
            return SharedStandard(icon, id);
    }
    return LoadFromModule(instance, name, icon, cx, cy, (flags & LR_SHARED) != 0);
}
} // namespace kn::user

// Copies the pixels out of the given bitmaps, which stay with the caller. The mask is required;
// the colour bitmap is optional.
HICON CreateIconIndirect(PICONINFO info) {
    if (!info || !info->hbmMask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int mw = 0, mh = 0;
    std::vector<uint32_t> mask;
    if (!ReadBitmap32(info->hbmMask, &mw, &mh, &mask))
        return nullptr;
    IconImage im;
    im.isIcon = info->fIcon != FALSE;
    im.hotspot = {static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)};
    if (info->hbmColor) {
        int cw = 0, ch = 0;
        std::vector<uint32_t> colour;
        // The two bitmaps must have the same size, since one index is used for both.
        if (!ReadBitmap32(info->hbmColor, &cw, &ch, &colour) || cw != mw || ch != mh)
            return nullptr;
        im.width = cw;
        im.height = ch;
        im.colour.resize(colour.size());
        im.mask.resize(colour.size());
        for (size_t i = 0; i < colour.size(); ++i) {
            // The top byte is dropped, so transparency comes from the mask bitmap alone.
            im.colour[i] = colour[i] & 0x00FFFFFF;
            im.mask[i] = (mask[i] & 0x00FFFFFF) ? 1 : 0;
        }
    } else {
        // A monochrome icon: AND half on top of the XOR half.
        im.width = mw;
        im.height = mh / 2;
        // n is the number of pixels in one half. A 32x64 mask gives a 32x32 icon with n = 1024,
        // where pixel i has its AND bit at i and its XOR bit at i + 1024.
        size_t n = static_cast<size_t>(im.width * im.height);
        im.colour.resize(n);
        im.mask.resize(n);
        for (size_t i = 0; i < n; ++i) {
            im.mask[i] = (mask[i] & 0x00FFFFFF) ? 1 : 0;
            im.colour[i] = (mask[i + n] & 0x00FFFFFF) ? 0xFFFFFF : 0;
        }
    }
    // The given hotspot counts only for cursors; an icon's is its centre.
    if (im.isIcon)
        im.hotspot = {im.width / 2, im.height / 2};
    return CreateIconObject(std::move(im));
}

// Builds an image from raw planes given from the top row down, with one bit or 32 bits of colour
// per pixel.
HICON CreateIcon(HINSTANCE, int width, int height, BYTE planes, BYTE bitsPixel, const BYTE* andBits,
                 const BYTE* xorBits) {
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || !andBits || !xorBits || planes != 1 ||
        (bitsPixel != 1 && bitsPixel != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    IconImage im;
    im.width = width;
    im.height = height;
    im.hotspot = {width / 2, height / 2};
    // Rows of these planes are padded to 2 bytes, unlike the 4 of a DIB: a width of 16 takes 2
    // bytes and 17 takes 4.
    size_t andStride = ((static_cast<size_t>(width) + 15) / 16) * 2;
    // Rows with 32 bits per pixel need no padding.
    size_t xorStride = bitsPixel == 1 ? andStride : static_cast<size_t>(width) * 4;
    im.colour.resize(static_cast<size_t>(width * height));
    im.mask.resize(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            im.mask[y * width + x] = (andBits[y * andStride + x / 8] >> (7 - (x & 7))) & 1;
            if (bitsPixel == 1)
                im.colour[y * width + x] =
                    ((xorBits[y * xorStride + x / 8] >> (7 - (x & 7))) & 1) ? 0xFFFFFF : 0;
            else
                im.colour[y * width + x] = Rd32(xorBits + y * xorStride + x * 4) & 0x00FFFFFF;
        }
    return CreateIconObject(std::move(im));
}

HCURSOR CreateCursor(HINSTANCE instance, int xHotspot, int yHotspot, int width, int height,
                     const void* andPlane, const void* xorPlane) {
    // Reuses CreateIcon for the checks and pixels, then turns the result into a cursor with its
    // own hotspot.
    HICON h = CreateIcon(instance, width, height, 1, 1, static_cast<const BYTE*>(andPlane),
                         static_cast<const BYTE*>(xorPlane));
    if (h) {
        // Taken only after CreateIcon has returned, because that call locks the same mutex.
        std::lock_guard<std::mutex> lock(g_iconMutex);
        IconImage& im = g_icons[reinterpret_cast<ULONG_PTR>(h)];
        im.isIcon = false;
        im.hotspot = {xHotspot, yHotspot};
    }
    return h;
}

// The version, wanted size and flags are ignored, so the image keeps the size stored in the data.
// For a cursor the data must start with the hotspot.
HICON CreateIconFromResourceEx(PBYTE bits, DWORD size, BOOL icon, DWORD, int, int, UINT) {
    IconImage im;
    if (!DecodeIconImage(bits, size, !icon, &im)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return CreateIconObject(std::move(im));
}

HICON CreateIconFromResource(PBYTE bits, DWORD size, BOOL icon, DWORD version) {
    return CreateIconFromResourceEx(bits, size, icon, version, 0, 0, 0);
}

int LookupIconIdFromDirectoryEx(PBYTE directory, BOOL icon, int width, int height, UINT) {
    size_t a, b;
    // The directory's own size is not passed; its count bounds the read.
    if (!directory)
        return 0;
    // The length follows from the entry count: three entries make 6 + 3 * 14 = 48 bytes. The
    // caller must pass a directory that really holds that many.
    size_t size = 6 + static_cast<size_t>(Rd16(directory + 4)) * 14;
    int id = PickFromDirectory(directory, size, icon != FALSE, width ? width : 32, height ? height : 32,
                               false, &a, &b);
    // Callers are told of failure by 0, not by the -1 used internally.
    return id < 0 ? 0 : id;
}

int LookupIconIdFromDirectory(PBYTE directory, BOOL icon) {
    return LookupIconIdFromDirectoryEx(directory, icon, 0, 0, 0);
}

HICON CopyIcon(HICON icon) {
    const IconImage* im = LookupIcon(icon);
    if (!im) {
        SetLastError(ERROR_INVALID_ICON_HANDLE);
        return nullptr;
    }
    IconImage copy = *im;
    // The copy belongs to the caller, so DestroyIcon must be able to remove it even if the
    // original is shared.
    copy.shared = false;
    return CreateIconObject(std::move(copy));
}

BOOL DestroyIcon(HICON icon) {
    std::lock_guard<std::mutex> lock(g_iconMutex);
    auto it = g_icons.find(reinterpret_cast<ULONG_PTR>(icon));
    if (it == g_icons.end()) {
        SetLastError(ERROR_INVALID_ICON_HANDLE);
        return FALSE;
    }
    // A shared icon stays in the table and the call still succeeds, so callers may destroy what
    // LoadIconA gave them without harm to other users.
    if (!it->second.shared)
        g_icons.erase(it);
    return TRUE;
}

BOOL DestroyCursor(HCURSOR cursor) {
    return DestroyIcon(cursor);
}

// Creates two new bitmaps at each call, which the caller must delete. A colour bitmap is made even
// for a black and white image, so the mask has the height of the image, not twice that.
BOOL GetIconInfo(HICON icon, PICONINFO info) {
    const IconImage* im = LookupIcon(icon);
    if (!im || !info) {
        SetLastError(ERROR_INVALID_ICON_HANDLE);
        return FALSE;
    }
    std::vector<uint32_t> mask(im->mask.size());
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = im->mask[i] ? 0xFFFFFF : 0;
    info->fIcon = im->isIcon;
    info->xHotspot = static_cast<DWORD>(im->hotspot.x);
    info->yHotspot = static_cast<DWORD>(im->hotspot.y);
    info->hbmMask = MakeBitmap(im->width, im->height, mask.data());
    info->hbmColor = MakeBitmap(im->width, im->height, im->colour.data());
    return TRUE;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
    const IconImage* found = LookupIcon(icon);
    if (!found || !dc) {
        SetLastError(ERROR_INVALID_ICON_HANDLE);
        return FALSE;
    }
    // Works on a copy, so the drawing below does not read the icon table.
    IconImage im = *found;
    if (width == 0)
        width = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : im.width;
    if (height == 0)
        height = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : im.height;
    // With neither pass requested, both are done.
    if (!(flags & (DI_MASK | DI_IMAGE)))
        flags |= DI_NORMAL;
    // The AND pass keeps the screen where the mask is set and clears it
    // elsewhere; the XOR pass then adds the colours.
    std::vector<uint32_t> andPix(im.mask.size()), xorPix(im.colour.size());
    for (size_t i = 0; i < andPix.size(); ++i) {
        andPix[i] = im.mask[i] ? 0xFFFFFF : 0;
        xorPix[i] = im.colour[i];
    }
    HDC mem = CreateCompatibleDC(dc);
    if (!mem)
        return FALSE;
    if (flags & DI_MASK) {
        HBITMAP bm = MakeBitmap(im.width, im.height, andPix.data());
        HGDIOBJ old = SelectObject(mem, bm);
        // Alone, the mask is copied as a picture. With the image pass to follow it is ANDed: mask
        // 0 turns the screen black, and mask 1 keeps it.
        StretchBlt(dc, x, y, width, height, mem, 0, 0, im.width, im.height,
                   (flags & DI_IMAGE) ? SRCAND : SRCCOPY);
        // The old bitmap goes back in first, because one that is still selected into a device
        // context cannot be deleted.
        SelectObject(mem, old);
        DeleteObject(bm);
    }
    if (flags & DI_IMAGE) {
        HBITMAP bm = MakeBitmap(im.width, im.height, xorPix.data());
        HGDIOBJ old = SelectObject(mem, bm);
        // XOR onto black gives the colour itself. Where the mask kept the screen, black changes
        // nothing and white inverts it. This works only after the AND pass, so the order matters.
        StretchBlt(dc, x, y, width, height, mem, 0, 0, im.width, im.height,
                   (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
        SelectObject(mem, old);
        DeleteObject(bm);
    }
    DeleteDC(mem);
    return TRUE;
}

// Draws at the system icon size, since width and height 0 with DI_DEFAULTSIZE select it.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

HCURSOR SetCursor(HCURSOR cursor) {
    UserState& s = State();
    // Swaps in one step, so the handle returned is exactly the one replaced. CursorChanged
    // follows, once the new value is in place.
    HCURSOR old = s.cursor.exchange(cursor);
    CursorChanged();
    return old;
}

HCURSOR GetCursor() {
    return State().cursor;
}

// Show and hide calls are counted, not switched: two hides need two shows to undo them. The count
// may go below zero, and the new value is returned.
int ShowCursor(BOOL show) {
    UserState& s = State();
    int count = show ? ++s.cursorShowCount : --s.cursorShowCount;
    CursorChanged();
    return count;
}
