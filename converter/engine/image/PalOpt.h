#pragma once
// The palette optimiser: turns 15-, 16-, 24- and 32-bit images (and 8-bit
// images with another palette) into 8-bit images with one palette chosen for
// their content. Colours are counted into a histogram of 6 bits a channel
// over any number of images, the colour space is cut into boxes by a median
// cut, each box gives one palette entry, and images are then mapped to that
// palette with or without Floyd-Steinberg error diffusion.
//
// One working record exists at a time: PalInit, PalCountColors for every
// image, PalReduce, PalRemap for every image, PalDone. ConvTo8bit does the
// whole sequence for one image.

#include "converter/engine/image/IMGBasic.h"

namespace framemill {

void PalInit();
// Empties the histogram.
void PalClearVars();
void PalCountColors(const Qimg& image);
// Builds a palette of at most colours entries (2 to 256).
void PalReduce(LONG colours);
// Maps the source into an 8-bit destination with the optimised palette. The
// source is left unchanged, also by error diffusion.
void PalRemap(const Qimg& source, Qimg& destination, bool dither);
void PalDone();
void ConvTo8bit(const Qimg& source, Qimg& destination, bool dither);

} // namespace framemill
