#pragma once
// The converter's image record and the procedures every image operation
// shares: allocation and copying, conversion between the five pixel depths
// (8, 15, 16, 24 and 32 bits), colour counting, and the framework through
// which an operation declares the depths it accepts and gets its source and
// destination prepared (ImgInfo, ImgInitEx, ImgDone).
//
// Pixel layout: rows top first without gaps; 8 bits a palette index;
// 15 bits a little-endian word with red in bits 10-14, green 5-9, blue 0-4;
// 16 bits red 11-15, green 5-10, blue 0-4; 24 bits blue, green, red; 32 bits
// blue, green, red and a fourth byte (0 when written by a conversion).
// Palettes hold 256 entries of blue, green, red.
//
// Every procedure that can fail runs in a monitored block (Errors.h): an
// error inside it frees the block's tracked memory and travels on to the
// caller's block.

#include <string>

#include "platform/base/Types.h"

namespace framemill {

struct Qimg {
    BYTE* Pixels = nullptr;
    LONG Size = 0; // bytes of pixel data
    LONG Width = 0;
    LONG Height = 0;
    LONG BytesPerPixel = 0;
    LONG BitsPerPixel = 0;
    BYTE Palette[256 * 3] = {};
    BOOL Attached = 0; // the pixels belong to someone else
};

// Operation codes below 32 are the video effects; these are the geometry
// operations.
constexpr LONG kImgOpFlipH = 12;
constexpr LONG kImgOpFlipV = 13;
constexpr LONG kImgOpSwapRB = 30;
constexpr LONG kImgOpSprite = 35;
constexpr LONG kImgOpResize = 36;
constexpr LONG kImgOpResample = 37;
constexpr LONG kImgOpCrop = 38;
constexpr LONG kImgOpRotate = 39;
constexpr LONG kImgOpInsert = 40;

constexpr int kImgMaxParams = 16;

// What an operation accepts: the depth it works in for each source depth,
// whether it may write into its own source, whether it works on the palette
// of 8-bit images, how the destination's depth is treated, and its
// parameters (minimum, maximum, default).
struct QimgOpInfo {
    LONG Code = 0;
    LONG Depth8 = 0;
    LONG Depth15 = 0;
    LONG Depth16 = 0;
    LONG Depth24 = 0;
    LONG Depth32 = 0;
    LONG DepthOther = 0;
    BOOL InPlace = 0;
    BOOL PaletteOp = 0;
    BOOL MatchDest = 0;
    BOOL RaiseDest = 0;
    LONG ParamCount = 0;
    double Params[kImgMaxParams][3] = {};
};

// One run of an operation: it walks SrcCount units of SrcData into DstData.
struct QimgOpState {
    BOOL FreeTemp = 0;
    BOOL CopyData = 0;
    BOOL CopyPalette = 0;
    BOOL Exchange = 0;
    LONG SrcRowBytes = 0;
    LONG DstRowBytes = 0;
    LONG SrcBytes = 0;
    LONG DstBytes = 0;
    LONG SrcCount = 0;
    LONG DstCount = 0;
    LONG SrcPixels = 0;
    LONG DstPixels = 0;
    LONG SrcDataBytes = 0;
    LONG DstDataBytes = 0;
    LONG DstWidth = 0;
    LONG DstHeight = 0;
    Qimg* Src = nullptr;
    Qimg* Dst = nullptr;
    Qimg Temp;
    BYTE* SrcData = nullptr;
    BYTE* DstData = nullptr;
};

// Allocation and copying.
void _imgalloc_(Qimg& image, LONG width, LONG height, const std::string& tag, int line, LONG bitsPerPixel);
void ImgAlloc(Qimg& image, LONG width, LONG height, LONG bitsPerPixel);
void ImgFree(Qimg& image);
bool ImgAssigned(const Qimg& image);
void ImgSetSize(Qimg& image, LONG width, LONG height, LONG bitsPerPixel);
void ImgCopyInfo(const Qimg& source, Qimg& destination);
void ImgCopyPalette(const Qimg& source, Qimg& destination);
void ImgCopyData(const Qimg& source, Qimg& destination);
void ImgCopy(const Qimg& source, Qimg& destination);
// Exchanges two records; each pixel block stays registered under the record
// that holds it afterwards.
void ImgXchg(Qimg& a, Qimg& b);

// Depth conversion. Source and destination may be the same record. The
// option matters for conversion to 8 bits only: 1 optimised palette with
// error diffusion, 2 or 4 grey, anything else optimised palette without
// error diffusion.
void ImgConvBppEx(Qimg& source, Qimg& destination, LONG bits, LONG option);
void ImgConvBpp(Qimg& source, Qimg& destination, LONG bits);

// Pixel helpers of the format readers and the effects.
// Writes count 3-byte pixels from 3-byte (copied, first and third byte
// exchanged when swap is set) or 2-byte 15-bit source pixels (expanded into
// red, green, blue order, or blue, green, red when swap is set).
void ImgExpandTo24(bool swap, LONG sourceBytesPerPixel, LONG count, BYTE* destination, const BYTE* source);
// Maps count 24-bit pixels through three 256-byte tables held one after
// another: red, green, blue.
void ImgApplyLUT(LONG count, const BYTE* tables, BYTE* destination, const BYTE* source);
void PalGreyRamp(BYTE* palette);
void PalGreyInverse(BYTE* palette);

// Colour counting over any number of images.
void ImgColorsCount(const Qimg& image);
LONG ImgColorsDone();

// Operations.
void ImgInitInfo(QimgOpInfo& info);
void ImgInfo(QimgOpInfo& info, LONG code);
void ImgInitEx(const QimgOpInfo& info, QimgOpState& state, Qimg* source, Qimg* destination,
               LONG destinationWidth, LONG destinationHeight);
void ImgInit(const QimgOpInfo& info, QimgOpState& state, Qimg* source, Qimg* destination);
void ImgDone(QimgOpState& state);

} // namespace framemill
