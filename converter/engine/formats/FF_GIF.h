#pragma once
// GIF files (87a and 89a) read as 8-bit images: a still load takes the
// first frame; a movie load composes every frame onto a screen-sized canvas,
// honouring frame windows, local colour tables, transparency, interlacing
// and the disposal of the frame before. There is no GIF writer.

#include <string>
#include <vector>

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"
#include "converter/engine/formats/UniFile.h"

namespace framemill {

// The graphic control extension and the image descriptor of a frame.
struct QGifControl {
    BYTE Packed = 0; // disposal in bits 2..4, transparency flag in bit 0
    WORD Delay = 0;  // hundredths of a second
    BYTE Transparent = 0;
};

struct QGifDescriptor {
    WORD Left = 0;
    WORD Top = 0;
    WORD Width = 0;
    WORD Height = 0;
    BYTE Packed = 0; // bit 7 local colour table, bit 6 interlaced, bits 0..2 its size
};

// One open GIF file.
struct QGifFile {
    LONG ScreenWidth = 0;
    LONG ScreenHeight = 0;
    LONG BytesPerPixel = 1;
    LONG BitsPerPixel = 8;
    LONG FrameCount = 0;
    LONG FramesLoaded = 0; // the index (from 0) of the frame the next load decodes
    double FrameRate = 0;
    LONGLONG FileSize = 0;
    LONG Background = -1; // -1 without a global colour table
    LONG PrevLeft = 0;
    LONG PrevTop = 0;
    LONG PrevWidth = 0;
    LONG PrevHeight = 0;
    std::vector<BYTE> Restore; // the canvas under the frame before, for disposal 3
    LONG PrevDisposal = 0;
    BOOL KeyFrame = 0;
    BOOL PrevLocalTable = 0;
    // Some frame after the first covers less than the screen or lets earlier
    // frames show through: frames must be decoded in order.
    BOOL PartialFrames = 0;
    BYTE GlobalPalette[768] = {}; // blue, green, red
    LONG Handle = 0;
    // Where each frame begins: its control extension, or its descriptor when
    // it has none.
    std::vector<LONGLONG> Positions;
    // The canvas the frames are composed on, and its palette.
    std::vector<BYTE> Canvas;
    BYTE CanvasPalette[768] = {};
};

// Checks the signature ((7, 2) otherwise), reads the global colour table and
// finds the frames: all of them, or the first one only.
void GIFOpen(QGifFile& file, const std::string& fileName, bool firstFrameOnly);
// Composes the next frame and delivers the canvas into the image (8 bits).
// Past the last frame: (12, 7); damaged data (7, 3) or (7, 9).
void GIFLoadNext(QGifFile& file, Qimg& image);
// Loads frame number (from 1; 0 the next); numbers outside the movie record
// (12, 1). Flags bit 0: when the number is the frame read last, the call
// returns at once.
void GIFLoad(QGifFile& file, Qimg& image, LONG frame, LONG flags);
void GIFClose(QGifFile& file);
// The first frame of the file, as a still image.
void GIFLoadFirst(const std::string& fileName, Qimg& image);

// Decodes GIF LZW data (the sub-block lengths already removed) into at most
// count pixels. Returns the pixels written; a code that cannot occur records
// (7, 3).
LONG GIFDecodeLZW(const BYTE* data, LONG bytes, LONG minimumCodeSize, BYTE* out, LONG count);
// Reorders the rows of an interlaced window (passes from rows 0, 4, 2, 1
// with steps 8, 8, 4, 2).
void GIFunInterlace_(const BYTE* source, BYTE* destination, LONG width, LONG height);

void GIFInfo(const std::string& fileName, QffInfo& info);
// The movie operations of the format table.
const QMviFormat* GIFMviFormat();

} // namespace framemill
