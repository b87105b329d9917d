#pragma once
// The colour and tone effects: each pixel's new colour depends on that pixel
// alone (the two mirrors aside, which move whole rows or columns). Every
// routine is an image operation (IMGBasic.h) under its effect number: the
// operation table decides the working depth, whether it runs in place and
// whether an 8-bit image is processed through its palette (then the 256
// palette entries change and the indices are copied, so the image stays
// 8-bit). A unit walked is three bytes blue, green, red: a 24-bit pixel or a
// palette entry. Source and destination may be the same record.
//
// Most of them are channel-table effects (AutoTune_): three 256-entry tables,
// one per channel, built by a table builder and applied to every unit.

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"

namespace framemill {

// Top half reflected onto the bottom half (every depth kept).
void ImgMirrorV(Qimg& source, Qimg& destination);
// Left half reflected onto the right half (8 bits kept, else 24).
void ImgMirrorH(Qimg& source, Qimg& destination);
// Every byte complemented: the palette at 8 bits, each 5-6-5 field at 16.
void ImgNegative(Qimg& source, Qimg& destination);
// (blue + green + red) div 3 in all three bytes.
void ImgGray(Qimg& source, Qimg& destination);
// amount -100 ... 100: less colour (toward grey) or more (spread between the
// lowest and highest channel widened).
void ImgSaturation(Qimg& source, Qimg& destination, LONG amount);
void ImgBrightness(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue);
void ImgContrast(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue);
void ImgAdjustRGB(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue);
// Values 0.01 ... 5: above 1 brightens, below 1 darkens.
void ImgGamma(Qimg& source, Qimg& destination, double red, double green, double blue);
// Values 1 ... 255: value + 1 levels per channel.
void ImgPosterize(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue);
// Values 1 ... 255: channel values from the threshold up are inverted.
void ImgSolarize(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue);
// Every channel through the cumulative luminance histogram.
void ImgEqualize(Qimg& source, Qimg& destination);
// angle -180 ... 180 degrees around the colour wheel.
void ImgHue(Qimg& source, Qimg& destination, LONG angle);

// A table builder fills a 256-byte channel table from one value.
using QTuneCalcProc = void (*)(double value, BYTE* table);
void BrightnessCalc_(double value, BYTE* table);
void ContrastCalc_(double value, BYTE* table);
void AdjustRGBCalc_(double value, BYTE* table);
void GammaCalc_(double value, BYTE* table);
void PosterizeCalc_(double value, BYTE* table);
void SolarizeCalc_(double value, BYTE* table);

// The channel-table effect: all three values 0 copies the source; otherwise
// each value is limited to its parameter's range, the builder makes table R
// from red (applied to byte 2), G from green (byte 1) and B from blue
// (byte 0).
void AutoTune_(LONG number, Qimg& source, Qimg& destination, double red, double green, double blue,
               QTuneCalcProc calc);
// The equalisation curve of an image, three equal thirds of 256 bytes; the
// table is left as it was for an image without pixels.
void EqualizeCalc_(const Qimg& image, BYTE* table);

} // namespace framemill
