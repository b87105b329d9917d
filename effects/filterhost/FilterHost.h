#pragma once
// The filter support library: what every video-filter plug-in has in
// common. Key sequences (copy, free, search), options compared at two
// times, the preview film, a generic filter entry with interpolated
// options, and line rings for filters that read neighbouring rows.

#include "effects/filterhost/VftPlugin.h"
#include "platform/base/Export.h"
#include "platform/kernel/Memory.h"

// A line ring: the source rows around the current row, for filters that
// look at n neighbouring lines. Owned by the calling filter.
typedef struct tagMASKRING {
    BYTE** lines;    // n line pointers, line n / 2 being the current row
    BYTE* target;    // the target row of the current row
    void* block;     // scratch area, then the pointer table
    int scratchSize; // bytes of the scratch area
    int lineCount;   // n
    int row;         // current row, -1 before the first
    int firstLine;   // first non-null line (GetNextLines0 only)
    int endLine;     // one past the last non-null line (GetNextLines0 only)
} MASKRING;

// What differs between single-filter plug-ins beyond their procedures
// (see VftSkeleton.h).
struct VftSkeletonTable {
    int optionSize;
    int helpId;
    const void* firstDefaults; // options of the first key
    const void* lastDefaults;  // options of every other key
};

// Copies src into dst: the header, a new key array and a new option record
// of optionSize bytes per key. 1, or 0 (dst's memory released) on failure.
KN_EXTERN_C int filterhostDupKeySeq(const DSKEYSEQ* src, DSKEYSEQ* dst, int optionSize);
// Frees every option record and the key array; the header is left as it was.
KN_EXTERN_C void filterhostFreeKeySeq(DSKEYSEQ* seq);
// The key to interpolate towards at time (see VftPlugin.h); with fewer
// than 2 frames the first key. Stores it in *out and returns it.
KN_EXTERN_C DSKEY* filterhostFindKey(const DSKEYSEQ* seq, DSKEY** out, unsigned frameCount, unsigned time);

// 1 when the options at time1 and time2 are byte for byte equal, else 0.
KN_EXTERN_C int IsSameOption(const DSKEYSEQ* seq, VftOptionProc proc, unsigned time1, unsigned time2,
                             int optionSize);

// Applies filter to one picture with the options of seq at time (key times
// doubled when fields is non-zero): actions 1, 2 and 3 on one record. The
// filter's result, or 2 when memory is short.
KN_EXTERN_C int PlugInApply(const BITMAPINFOHEADER* srcHeader, void* srcBits, int unused1, void* dstBits,
                            unsigned time, int unused2, DSKEYSEQ* seq, VftOptionProc proc,
                            VftFilterProc filter, int fields);

// Renders one frame of a filter's preview film into film->output. 1 or 0.
KN_EXTERN_C int MakeFilm(VFFILM* film, VftOptionProc proc, VftFilterProc filter, int pictureId);

// Line rings.
KN_EXTERN_C int InitMaskFilter(MASKRING* ring, int n, unsigned scratch);
KN_EXTERN_C void EndMaskFilter(MASKRING* ring);
KN_EXTERN_C int GetNextLines(MASKRING* ring, const VFAPPLY* rec);
KN_EXTERN_C int GetNextLines0(MASKRING* ring, const VFAPPLY* rec);
KN_EXTERN_C int PSBufNLineReadExt(const int* src, int start, int count, int* dst, const VFAPPLY* rec);

// Fills a row-pointer table of a bottom-up DIB: entry height - 1 - i is
// memory row i, so entry 0 is the top row of the picture.
KN_EXTERN_C void filterhostFillRowTable(BYTE** table, void* bits, int height, int stride);

// Bytes of one DIB row of the given width and pixel size, padded to 4.
inline int filterhostStride(int width, int pixelBytes) {
    return (width * pixelBytes + 3) & ~3;
}
