#pragma once
// The effects whose output pixel depends on its neighbours or on chance: the
// seven 3 x 3 convolution filters and "Despeckle" (the filter engine
// AutoFilter_), "Chaos", the three noises, "Pixelize", "Deinterlace" and
// "Oil painting". Each is an image operation (IMGBasic.h) under its effect
// number and works on 24-bit pixels, except "Chaos", which keeps 8-bit
// images at 8 bits, and "Deinterlace" in duplicate mode, which keeps every
// depth. The filters, "Despeckle", "Chaos" and "Oil painting" may not write
// into their own source: given the source as its own destination they work
// into a temporary image and hand the result back in the source record.
//
// Small images: a pixel whose row has no pixel beside it (an image one pixel
// wide) has no horizontal neighbours, so the filters and "Despeckle" leave
// it unchanged; on the first and last row the row itself stands in for the
// missing row above or below. "Deinterlace" leaves a one-row image as it is.
//
// The noises and "Chaos" draw from the generator of ImpressRandom.h; the
// noises leave it re-seeded, "Chaos" restores its state.

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"

namespace framemill {

// A 3 x 3 kernel: nine weights row by row from the top-left neighbour, then
// a right shift, then an offset.
constexpr int kKernelSize = 11;

void ImgSoften(Qimg& source, Qimg& destination);
void ImgBlur(Qimg& source, Qimg& destination);
void ImgSharpen(Qimg& source, Qimg& destination);
void ImgEmboss(Qimg& source, Qimg& destination);
void ImgFindEdges(Qimg& source, Qimg& destination);
void ImgEdgeEnhance(Qimg& source, Qimg& destination);
void ImgTraceContour(Qimg& source, Qimg& destination);
// Tolerance 1 ... 254: a channel value differing from the mean of its
// neighbours by the tolerance or more becomes that mean.
void ImgDespeckle(Qimg& source, Qimg& destination, LONG tolerance);
// Tolerance 0: the kernel; above 0: despeckle with that tolerance.
void AutoFilter_(LONG number, Qimg& source, Qimg& destination, LONG tolerance, const SHORT* kernel);

// Every pixel thrown to a random place at most radius (1 ... 10) away.
void ImgChaos(Qimg& source, Qimg& destination, LONG radius);

// Amounts 1 ... 100 per channel; all three 0 copies the source.
void ImgNoiseUniform(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue);
void ImgNoiseGaussian(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue);
// A noise draw: -2, -1, 1 and 2 move a channel by that many amounts, other
// values leave it.
using QNoiseDrawProc = LONG (*)();
void AutoNoise_(LONG number, Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue,
                QNoiseDrawProc draw);
// Horizontal streaks of grey; amount 1 ... 100.
void ImgNoiseInterference(Qimg& source, Qimg& destination, LONG amount);

// Blocks (at least 2 x 2, at most the image) filled with their mean colour.
void ImgPixelize(Qimg& source, Qimg& destination, LONG blockWidth, LONG blockHeight);
// linesRemoved 0: rows 0, 2, 4 ... are rebuilt from rows 1, 3, 5 ...;
// otherwise rows 1, 3, 5 ... from rows 0, 2, 4 .... duplicate 0: a rebuilt
// row is the mean of the kept rows around it; otherwise a copy of the kept
// row above it.
void ImgDeinterlace(Qimg& source, Qimg& destination, LONG linesRemoved, LONG duplicate);
// Each channel becomes its most frequent value in the square window of the
// radius (1 ... 7, at most what the image holds).
void ImgOilPainting(Qimg& source, Qimg& destination, LONG radius);

} // namespace framemill
