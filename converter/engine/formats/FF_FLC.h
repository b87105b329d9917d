#pragma once
// FLIC animations of 8-bit frames: the FLI variant (magic 0xAF11, 320 x 200,
// 64-level palette, speed in 1/70 second) and the FLC variant (magic 0xAF12,
// any size, 256-level palette, speed in milliseconds). Reading decodes every
// chunk that carries pixels or colours; writing makes a key frame, delta
// frames against the frame before, and the closing ring frame that leads
// from the last frame back to the first.

#include <string>
#include <vector>

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"
#include "converter/engine/formats/UniFile.h"

namespace framemill {

constexpr WORD kFliMagic = 0xAF11;
constexpr WORD kFlcMagic = 0xAF12;
constexpr WORD kFlcFrameType = 0xF1FA;
constexpr LONG kFlcHeaderBytes = 128;
constexpr LONG kFlcFrameHeaderBytes = 16;
constexpr LONG kFlcChunkHeaderBytes = 6;
// The frame count is a 16-bit field.
constexpr LONG kFlcMaxFrames = 65535;

// Sub-chunk types.
constexpr WORD kFlcColour256 = 4;
constexpr WORD kFlcWordDelta = 7;
constexpr WORD kFlcColour64 = 11;
constexpr WORD kFlcByteDelta = 12;
constexpr WORD kFlcBlack = 13;
constexpr WORD kFlcByteRun = 15;
constexpr WORD kFlcCopy = 16;

// The 128-byte file header, field by field.
struct QFlcHeader {
    DWORD Size = 0;
    WORD Magic = 0;
    WORD Frames = 0; // the ring frame is not counted
    WORD Width = 0;
    WORD Height = 0;
    WORD Depth = 0;
    WORD Flags = 0;
    DWORD Speed = 0;
    WORD AspectX = 0;
    WORD AspectY = 0;
    DWORD FirstFrame = 0;  // offset of the first frame
    DWORD SecondFrame = 0; // offset of the second frame
};

void FlcHeaderFromBytes(const BYTE* bytes, QFlcHeader& header);
void FlcHeaderToBytes(const QFlcHeader& header, BYTE* bytes);

// One open FLIC file.
struct QFlcFile {
    QFlcHeader Header;
    LONG Width = 0;
    LONG Height = 0;
    LONG BytesPerPixel = 1;
    LONG BitsPerPixel = 8;
    LONG FrameCount = 0;
    std::string FileName; // writing: without extension until the first frame
    LONG Handle = 0;
    LONG FramesHandled = 0; // reading: frames loaded since the start; writing: frames written
    LONG PixelCount = 0;
    LONGLONG FileSize = 0;
    BOOL IsFli = 0;
    BOOL Writing = 0;
    BOOL HeaderWritten = 0;
    BOOL KeyFrame = 0; // a palette came with the frame last loaded
    double FrameRate = 0;
    // Reading: the frame decoded last and its palette, on which the next
    // delta builds. Writing: the frame written last and its palette, and the
    // first frame, written again as the ring frame.
    std::vector<BYTE> Previous;
    BYTE PreviousPalette[768] = {};
    std::vector<BYTE> First;
    BYTE FirstPalette[768] = {};
    // A save that failed left the file without a whole frame: no ring frame
    // is added at close.
    BOOL Broken = 0;
};

// Opens and reads the header: a magic other than 0xAF11 or 0xAF12 records
// (7, 2). The frame rate follows from the speed in the unit of the variant
// the magic names.
void FLCOpen(QFlcFile& file, const std::string& fileName);
// Reads the next frame into the image (8 bits); reading past the last frame
// records (17, 1), damaged chunks (7, 2) or (12, 3). With skip set the frame
// is decoded but the image is left alone.
void FLCLoadNext(QFlcFile& file, Qimg& image, bool skip);
// Reads frame number (from 1; 0 is the next one); numbers outside the movie
// record (12, 1). Flags bit 0: when the number is the frame read last, the
// call returns at once.
void FLCLoad(QFlcFile& file, Qimg& image, LONG frame, LONG flags);
void FLCRewind(QFlcFile& file);
// A frame rate that is not positive records (12, 1).
void FLCCreate(QFlcFile& file, const std::string& fileName, double frameRate);
// Appends an 8-bit frame of the first frame's size (else (7, 2)); the
// 65,536th frame records (12, 2).
void FLCSave(QFlcFile& file, Qimg& image);
// Writing: adds the ring frame and writes the final header. Closes the file.
void FLCClose(QFlcFile& file);

// The decoders of the pixel sub-chunks, on the body of a chunk: they stay
// inside the body and the frame (width x height bytes).
void FLCunCmps_(WORD type, const BYTE* body, LONG bodyBytes, BYTE* frame, LONG width, LONG height);
// A palette sub-chunk into a palette of blue, green, red entries.
void FLCGetPal_(WORD type, const BYTE* body, LONG bodyBytes, BYTE* palette);

// The encoders: they append the body to out and return its type, the
// uncompressed copy (type 16) when the encoding would pass the threshold.
WORD FLCCmpsRLE_(const BYTE* frame, LONG width, LONG height, std::vector<BYTE>& out);
WORD FLCCmpsDiff_(const BYTE* frame, const BYTE* previous, LONG width, LONG height, std::vector<BYTE>& out);
WORD FLICmpsDiff_(const BYTE* frame, const BYTE* previous, LONG width, LONG height, std::vector<BYTE>& out);

void FLCInfo(const std::string& fileName, QffInfo& info);
// The movie operations of the format table.
const QMviFormat* FLCMviFormat();

} // namespace framemill
