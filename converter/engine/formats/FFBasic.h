#pragma once
// Helpers every format unit shares: the image prepared for saving (its
// size padded to a block and its depth brought to what the format writes),
// four-character codes, and conversions between counts, seconds and bytes.

#include <string>

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"

namespace framemill {

// The image a saver writes: the caller's image, or the temporary when it
// had to be padded or converted.
struct QffImg {
    Qimg* Image = nullptr;
    Qimg Temp;
    BOOL TempUsed = 0;
};

// Accepts an assigned image of 4 to 4096 pixels either way for a format that
// writes images; anything else records (14, 1). Success records code 0.
void FFInit(LONG formatId, QffImg& ffi, Qimg& image, LONG block);
void FFDone(QffImg& ffi);
// The depth a save format writes for a source depth (0 for sound-only
// formats), or the unset mark for a format that saves no images.
LONG FFSaveBpp(LONG formatId, LONG bitsPerPixel);

DWORD MakeFourCC(char a, char b, char c, char d);
// The four characters, low byte first.
std::string FourCCToStr(DWORD code);

// The conversions compute in extended precision and truncate toward zero;
// a non-positive argument gives 0, a result beyond 32 bits the nearest
// 32-bit value.
double CountToSec(LONG count, double rate);
LONG CountToBytes(LONG count, LONG unit);
LONG SecToCount(double seconds, double rate);
LONG SecToBytes(LONG unit, double seconds, double rate);
LONG CountConvert(LONG count, double rateFrom, double rateTo);

} // namespace framemill
