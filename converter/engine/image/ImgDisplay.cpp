/*
 * Draws images on a Windows device context and turns device-independent bitmaps in memory into
 * image records. Drawing goes to the device directly first and falls back to a DIB section when
 * the device takes no lines. On palette devices deeper images are reduced to 8 bits, and the
 * logical palette made by PalPut is kept in one shared slot that later draws of 8-bit images
 * select. An 8-bit image therefore needs PalPut with its own palette before ImgPutEx on such a
 * device.
 */
#include "converter/engine/image/ImgDisplay.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/image/ImgGeometry.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"

namespace framemill {

namespace {

// The logical palette realised last, used to draw 8-bit images on a palette
// device.
HPALETTE& DisplayPalette() {
    // One slot for the whole process, null until PalPut first succeeds. Callers get a reference so
    // that PalPut can replace the handle in place.
    static HPALETTE palette = nullptr;
    return palette;
}

bool IsPaletteDevice(HDC dc) {
    return (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0;
}

// Copies the image's rows bottom row first into rows padded to 4 bytes.
void CopyBottomUp(const Qimg& image, BYTE* out) {
    // Image rows have no gaps, while GDI expects each row to fill a multiple of 4 bytes. A 24-bit
    // row of 5 pixels takes 15 bytes, so the stride is 16 and one zero byte follows.
    size_t rowBytes = static_cast<size_t>(image.Width) * image.BytesPerPixel;
    size_t stride = (rowBytes + 3) & ~size_t(3);
    for (LONG y = 0; y < image.Height; ++y) {
        BYTE* d = out + static_cast<size_t>(image.Height - 1 - y) * stride;
        std::memcpy(d, image.Pixels + y * rowBytes, rowBytes);
        std::memset(d + rowBytes, 0, stride - rowBytes);
    }
}

} // namespace

// Does nothing for a null palette or on a device without a palette. If the palette cannot be
// created, the previous one stays selected and kept.
void PalPut(const BYTE* palette, HDC dc) {
    Monitored("IMGBasic.PalPut", [&] {
        if (!palette || !dc || !IsPaletteDevice(dc))
            return;
        // LOGPALETTE already contains one entry, so only 255 more are added for 256.
        std::vector<BYTE> buffer(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
        LOGPALETTE* logical = reinterpret_cast<LOGPALETTE*>(buffer.data());
        logical->palVersion = 0x300;
        logical->palNumEntries = 256;
        PALETTEENTRY* entries = logical->palPalEntry;
        for (int i = 0; i < 256; ++i) {
            entries[i].peRed = palette[3 * i + 2];
            entries[i].peGreen = palette[3 * i + 1];
            entries[i].peBlue = palette[3 * i];
            // Asks for an unused system palette slot instead of a match with a colour already
            // there.
            entries[i].peFlags = PC_NOCOLLAPSE;
        }
        HPALETTE created = CreatePalette(logical);
        if (!created)
            return;
        // The new palette replaces the old one in the DC before the old
        // one is deleted: a palette still selected cannot be deleted.
        HPALETTE& kept = DisplayPalette();
        SelectPalette(dc, created, TRUE);
        if (kept)
            DeleteObject(kept);
        kept = created;
        SetSystemPaletteUse(dc, SYSPAL_NOSTATIC);
        SetSystemPaletteUse(dc, SYSPAL_STATIC);
        RealizePalette(dc);
    });
}

// rect is both input and output: it returns clipped to the image. When there is nothing to draw,
// it is left as passed. The option is used only when a deeper image is converted for a palette
// device.
void ImgPutEx(const Qimg& image, QimgRect& rect, HDC dc, LONG x, LONG y, LONG option) {
    Monitored("IMGBasic.ImgPutEx", [&] {
        if (!ImgAssigned(image) || !image.Pixels || image.Width <= 0 || image.Height <= 0 || !dc)
            return;
        const bool paletteDevice = IsPaletteDevice(dc);

        // The space after the header serves three layouts: 256 colours, 256 palette indices of 2
        // bytes, or three 4-byte masks.
        BYTE* infoBlock = nullptr;
        _memalloc_(infoBlock, static_cast<LONG>(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)), __LINE__,
                   0, "IMGBasic.ImgPutEx.DIBinfo");
        BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(infoBlock);

        // On a palette device a deep image is shown through its 8-bit
        // conversion and that conversion's palette.
        Qimg img8;
        const Qimg* shown = &image;
        if (paletteDevice && image.BitsPerPixel != 8) {
            _imgalloc_(img8, image.Width, image.Height, "IMGBasic.ImgPutEx.img8", __LINE__, 8);
            ImgConvBppEx(const_cast<Qimg&>(image), img8, 8, option); // another record: the image is only read
            PalPut(img8.Palette, dc);
            shown = &img8;
        }

        BITMAPINFOHEADER& header = info->bmiHeader;
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = shown->Width;
        // A negative height tells GDI that the top row comes first, as it does in Pixels.
        header.biHeight = -shown->Height;
        header.biPlanes = 1;
        // Counted from whole bytes because a 15-bit image must be declared as 16; with BI_RGB, GDI
        // reads such pixels as 5-5-5.
        header.biBitCount = static_cast<WORD>(8 * shown->BytesPerPixel);
        header.biCompression = BI_RGB;
        header.biSizeImage = static_cast<DWORD>(shown->Size);
        UINT usage = DIB_RGB_COLORS;
        if (paletteDevice) {
            usage = DIB_PAL_COLORS;
            // With DIB_PAL_COLORS the table holds 16-bit indices into the selected logical
            // palette, not colours. The identity table makes pixel value n use entry n.
            WORD* indices = reinterpret_cast<WORD*>(info->bmiColors);
            for (WORD i = 0; i < 256; ++i)
                indices[i] = i;
            // A converted image had its palette selected by PalPut above; an original 8-bit image
            // uses whatever palette was kept last.
            if (shown == &image && DisplayPalette())
                SelectPalette(dc, DisplayPalette(), TRUE);
        } else if (shown->BitsPerPixel == 8) {
            for (int i = 0; i < 256; ++i) {
                RGBQUAD& q = info->bmiColors[i];
                q.rgbBlue = shown->Palette[3 * i];
                q.rgbGreen = shown->Palette[3 * i + 1];
                q.rgbRed = shown->Palette[3 * i + 2];
                q.rgbReserved = 0;
            }
        } else if (shown->BitsPerPixel == 16) {
            header.biCompression = BI_BITFIELDS;
            // Without masks GDI would read 16-bit pixels as 5-5-5; these declare six bits of
            // green.
            DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
            std::memcpy(info->bmiColors, masks, sizeof(masks));
        }

        // The rectangle: inside the image, written back for the caller.
        const LONG w = shown->Width, h = shown->Height;
        // An origin outside the image goes back to 0 rather than to the nearest edge, and a size
        // of zero or less means the full extent. Clipping comes last: with w 100, Left 80 and
        // Width 50, the width becomes 20.
        if (rect.Left >= w || rect.Left < 0)
            rect.Left = 0;
        if (rect.Top >= h || rect.Top < 0)
            rect.Top = 0;
        if (rect.Width <= 0)
            rect.Width = w;
        if (rect.Height <= 0)
            rect.Height = h;
        rect.Width = std::min(rect.Width, w - rect.Left);
        rect.Height = std::min(rect.Height, h - rect.Top);

        // Rows that are not a multiple of 4 bytes go through a padded,
        // bottom-up copy.
        const size_t rowBytes = static_cast<size_t>(w) * shown->BytesPerPixel;
        const size_t stride = (rowBytes + 3) & ~size_t(3);
        const BYTE* bits = shown->Pixels;
        BYTE* padded = nullptr;
        if (rowBytes != stride) {
            _memalloc_(padded, static_cast<LONG>(stride * h), __LINE__, 0, "IMGBasic.ImgPutEx.bmpBits");
            CopyBottomUp(*shown, padded);
            header.biHeight = h;
            header.biSizeImage = static_cast<DWORD>(stride * h);
            bits = padded;
        }
        // The source y is the distance from the image's bottom row to the rectangle's lowest row:
        // h 100, Top 10 and Height 20 give 70.
        int lines = SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(rect.Width),
                                      static_cast<DWORD>(rect.Height), rect.Left, h - rect.Height - rect.Top,
                                      0, static_cast<UINT>(h), bits, info, usage);
        if (padded)
            MemFree(padded);
        header.biHeight = -h;

        if (lines == 0) {
            // The device took no lines: draw through a bottom-up DIB section
            // in a memory DC.
            header.biHeight = h;
            header.biSizeImage = static_cast<DWORD>(stride * h);
            HDC memory = CreateCompatibleDC(dc);
            void* sectionBits = nullptr;
            HBITMAP section = CreateDIBSection(dc, info, usage, &sectionBits, nullptr, 0);
            if (memory && section && sectionBits) {
                // The section has a positive height and padded rows, the layout CopyBottomUp
                // writes.
                CopyBottomUp(*shown, static_cast<BYTE*>(sectionBits));
                HGDIOBJ old = SelectObject(memory, section);
                // Memory DC coordinates start at the top left, so rect.Top is used without the
                // flip needed above.
                BitBlt(dc, x, y, rect.Width, rect.Height, memory, rect.Left, rect.Top, SRCCOPY);
                // The old bitmap goes back first, since a bitmap still selected in a DC cannot be
                // deleted.
                SelectObject(memory, old);
            }
            if (section)
                DeleteObject(section);
            if (memory)
                DeleteDC(memory);
        }
        ImgFree(img8);
        MemFree(infoBlock);
    });
}

void ImgPut(const Qimg& image, HDC dc, LONG x, LONG y) {
    // Covers the whole image; option 0 means an optimised palette without error diffusion if a
    // conversion is needed.
    QimgRect rect{0, 0, image.Width, image.Height};
    ImgPutEx(image, rect, dc, x, y, 0);
}

// Expects header, colour table and pixels in one continuous block. A null bitmap is ignored
// silently, while an unsupported one sets an error; both leave the image untouched.
void DibToQimg(Qimg& image, const BITMAPINFOHEADER* bitmap) {
    Monitored("IMGBasic.DibToQimg", [&] {
        if (!bitmap)
            return;
        // Only uncompressed bitmaps of the depths an image holds: any other
        // would have rows of another length than those read here.
        LONG bitCount = bitmap->biBitCount;
        bool known = bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
        bool plain = bitmap->biCompression == BI_RGB ||
                     (bitCount == 16 && bitmap->biCompression == BI_BITFIELDS) ||
                     (bitCount == 32 && bitmap->biCompression == BI_BITFIELDS);
        if (!known || !plain || bitmap->biSize < sizeof(BITMAPINFOHEADER)) {
            ErrSet(kErrFamilyImage, 1, __LINE__);
            return;
        }
        LONG bits = bitCount == 16 ? 15 : bitCount;
        const BYTE* start = reinterpret_cast<const BYTE*>(bitmap) + bitmap->biSize;
        const BYTE* pixels = start + (bits == 8 ? 256 * sizeof(RGBQUAD) : 0);
        // Rounds up to whole bytes, so 15 bits give 22 / 8 = 2.
        LONG bytesPerPixel = (bits + 7) / 8;
        LONG stride = (bitmap->biWidth * bytesPerPixel + 3) & ~3;
        MakeQimg(image, pixels, bitmap->biWidth, bitmap->biHeight, bits, stride, false);
        if (bits == 8) {
            const RGBQUAD* colours = reinterpret_cast<const RGBQUAD*>(start);
            // RGBQUAD is already in blue, green, red order, so only its fourth byte is dropped.
            for (int i = 0; i < 256; ++i) {
                image.Palette[3 * i] = colours[i].rgbBlue;
                image.Palette[3 * i + 1] = colours[i].rgbGreen;
                image.Palette[3 * i + 2] = colours[i].rgbRed;
            }
        }
    });
}

} // namespace framemill
