#pragma once
// The instruments of the calibration dialogs: the colour measure of a
// pixel, the checked row access of a frame, and the drawing of the
// vectorscope, the waveform monitor and the frames around them.

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"

// Luma and the colour-difference values of a pixel, each as a percentage
// of full scale, and the chroma amplitude of I and Q.
struct VTMEASURE {
    int Y;
    int I;
    int Q;
    int C;
};
KN_EXPORT void vtMeasure(BYTE blue, BYTE green, BYTE red, VTMEASURE* measure);

// Row `line` (0 the top) of a frame in a block of blockSize bytes: its
// first pixel, or null unless the header is that of a 24-bit bottom-up
// frame of width x lines and the block holds all its rows.
KN_EXPORT const BYTE* vtFrameRow(const BITMAPINFOHEADER* header, SIZE_T blockSize, int width, int lines,
                                 int line);

// Waveform views.
enum { VT_COMPOSITE = 0, VT_CHROMA = 1, VT_LUMA = 2, VT_PARADE = 3 };

// A one-pixel frame just outside the rectangle, raised (white top-left) or
// sunken (grey top-left).
KN_EXPORT void vtFrameArea(HDC dc, const RECT& area, bool raised);
// The vectorscope of the area with the trace of a row of `width` pixels
// (blue, green, red), or its graticule alone for a null row.
KN_EXPORT void vtDrawVectorscope(HDC dc, const RECT& area, const BYTE* row, int width);
// The waveform monitor in one of the four views.
KN_EXPORT void vtDrawWaveform(HDC dc, const RECT& area, const BYTE* row, int width, int view);
// The y of graticule level k (0 .. 18, level -40 + 10 k) of the waveform.
KN_EXPORT int vtWaveformLevelY(const RECT& area, int k);

// The drawing objects the instruments use, made at library load.
void vtMakeDrawingObjects();
void vtFreeDrawingObjects();
