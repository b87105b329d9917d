#pragma once
// The host's table as the render source calls it, and the error record.

#include "media/playback/rendersource/Frames.h"
#include "media/render/renderhost/RenderApi.h"

namespace rs {

constexpr int kModule = 19241;

// Records the failure (module 19241) and returns 0.
int Fail(int code, int function, int place = 0);

// The copy of the host's table.
DSAPIENTRYFORRENDER& Api();
bool HaveApi();

// The host callback with the request's context.
int HostProc(int operation, void* record, void* answer, void* context);
// An int property of an item (operation 2); false when the query fails.
bool Property(void* context, int item, int property, int argument, int* value);
// Operation 7 with two values; false when it fails.
bool TimeOp(void* context, int subOperation, int first, int second, int* value);
// Operation 1: the item of a track (kind 1) or the whole-frame item (kind 2).
bool ItemAt(void* context, int project, int kind, int time, int track, int* item);
// A blank frame of the host (operation 12); null when it gives none.
BITMAPINFOHEADER* Blank(void* context, int width, int height, int bits);

// Converts an uncompressed frame into `out`'s bit count (24 from any depth
// the converter takes; 16 and 32 from 24); false when it cannot.
bool ConvertBits(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out);

template <typename Proc> Proc Entry(int cell) {
    return reinterpret_cast<Proc>(Api().pEntry[cell]);
}

} // namespace rs
