// Preparing images for the savers, four-character codes and count/time
// conversions.

#include "converter/engine/formats/FFBasic.h"

#include <cmath>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/image/ImgGeometry.h"

namespace framemill {

namespace {

// Per save format: the depth written for a source of 8, 15, 16, 24, 32 and
// any other bits.
struct SaveDepth {
    LONG id;
    // Indexed by position, not by bit count: entry 0 is for 8-bit sources, entry 5 for depths not
    // named.
    LONG depth[6];
};

// The rows are in no order and are searched by id. A 16-bit source stays at 16 in format 7 but
// becomes 24 in format 6.
const SaveDepth kSaveDepths[] = {
    {6, {8, 15, 24, 24, 24, 24}},   {3, {8, 15, 24, 24, 24, 24}},   {5, {8, 8, 8, 8, 8, 8}},
    {7, {8, 16, 16, 24, 24, 24}},   {8, {24, 24, 24, 24, 24, 24}},  {2, {8, 24, 24, 24, 24, 24}},
    {9, {8, 24, 24, 24, 24, 24}},   {1, {8, 15, 24, 24, 24, 24}},   {11, {24, 24, 24, 24, 24, 24}},
    {12, {0, 0, 0, 0, 0, 0}},       {13, {24, 24, 24, 24, 24, 24}}, {14, {8, 24, 24, 24, 24, 24}},
    {15, {24, 24, 24, 24, 24, 24}}, {10, {8, 24, 24, 24, 24, 24}},  {17, {24, 24, 24, 24, 24, 24}},
    {18, {0, 0, 0, 0, 0, 0}},       {19, {0, 0, 0, 0, 0, 0}},
};

// Limits are tested before the cast, because casting a floating-point value outside the integer
// range is undefined in C++.
LONG Saturate(long double value) {
    value = std::trunc(value);
    if (value >= 2147483647.0L)
        return 2147483647;
    if (value <= -2147483648.0L)
        return static_cast<LONG>(-2147483647 - 1);
    return static_cast<LONG>(value);
}

constexpr LONG kErrFamilyFFInit = kErrFamilyMovie2;

} // namespace

LONG FFSaveBpp(LONG formatId, LONG bitsPerPixel) {
    for (const SaveDepth& row : kSaveDepths) {
        if (row.id != formatId)
            continue;
        switch (bitsPerPixel) {
        case 8:
            return row.depth[0];
        case 15:
            return row.depth[1];
        case 16:
            return row.depth[2];
        case 24:
            return row.depth[3];
        case 32:
            return row.depth[4];
        default:
            return row.depth[5];
        }
    }
    // Distinct from the 0 of sound-only formats; FFInit refuses both.
    return kUnsetMark;
}

void FFInit(LONG formatId, QffImg& ffi, Qimg& image, LONG block) {
    Monitored("FFBasic.FFInit", [&] {
        ffi = QffImg{};
        const LONG bits = FFSaveBpp(formatId, image.BitsPerPixel);
        if (!ImgAssigned(image) || image.Width < 4 || image.Width > 4096 || image.Height < 4 ||
            image.Height > 4096 || bits == kUnsetMark || bits <= 0 || block < 1) {
            ErrSet(kErrFamilyFFInit, 1);
            return;
        }
        if (image.Width % block != 0 || image.Height % block != 0) {
            // Rounds up to the next multiple of the block: 101 pixels with block 16 become 112.
            const LONG width = (image.Width + block - 1) / block * block;
            const LONG height = (image.Height + block - 1) / block * block;
            // The temporary first takes the source's depth, so the picture can be inserted
            // unchanged together with its palette; a depth change follows on the padded copy.
            _imgalloc_(ffi.Temp, width, height, "FFBasic.FFInit.ffi.temp_img", __LINE__, image.BitsPerPixel);
            // Zeroed first, because the inserted picture does not cover the padding.
            MemFill(0, ffi.Temp.Size, ffi.Temp.Pixels);
            ImgCopyPalette(image, ffi.Temp);
            ImgInsert(image, ffi.Temp, 0, 0);
            ffi.TempUsed = -1;
        }
        if (bits != image.BitsPerPixel) {
            if (ffi.TempUsed)
                ImgConvBpp(ffi.Temp, ffi.Temp, bits);
            else
                ImgConvBpp(image, ffi.Temp, bits);
            ffi.TempUsed = -1;
        }
        // This points either into ffi itself or at the caller's image. So ffi must not be copied
        // while in use, and the caller's image must outlive it.
        ffi.Image = ffi.TempUsed ? &ffi.Temp : &image;
        ErrSet(kErrFamilyFFInit, 0);
    });
}

// Frees only the temporary, never the caller's image. The reset also drops the pointer into the
// temporary, so a second call finds nothing to free.
void FFDone(QffImg& ffi) {
    TraceScope trace("FFBasic.FFDone");
    if (ffi.TempUsed)
        ImgFree(ffi.Temp);
    ffi = QffImg{};
}

// Each char goes through BYTE first, since a negative char would otherwise disturb the higher
// bytes. The characters A, B, C, D give 0x44434241, which FourCCToStr turns back into ABCD.
DWORD MakeFourCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) + 256u * static_cast<BYTE>(b) +
           65536u * static_cast<BYTE>(c) + 16777216u * static_cast<BYTE>(d);
}

std::string FourCCToStr(DWORD code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
    return text;
}

double CountToSec(LONG count, double rate) {
    if (count <= 0 || rate <= 0)
        return 0;
    return static_cast<double>(static_cast<long double>(count) / rate);
}

// The product is formed in floating point, so it cannot overflow before it is limited: 3000000
// units of 1024 bytes give 2147483647.
LONG CountToBytes(LONG count, LONG unit) {
    if (count <= 0 || unit <= 0)
        return 0;
    return Saturate(static_cast<long double>(count) * unit);
}

// A part of a unit is dropped: 1.5 seconds at 25 per second give 37.
LONG SecToCount(double seconds, double rate) {
    if (seconds <= 0 || rate <= 0)
        return 0;
    return Saturate(static_cast<long double>(seconds) * rate);
}

LONG SecToBytes(LONG unit, double seconds, double rate) {
    if (unit <= 0 || seconds <= 0 || rate <= 0)
        return 0;
    return Saturate(static_cast<long double>(seconds) * rate * unit);
}

// Converts directly between rates without rounding to seconds: 100 frames at 25 become 120 at 30.
LONG CountConvert(LONG count, double rateFrom, double rateTo) {
    if (count <= 0 || rateFrom <= 0 || rateTo <= 0)
        return 0;
    return Saturate(static_cast<long double>(count) * rateTo / rateFrom);
}

} // namespace framemill
