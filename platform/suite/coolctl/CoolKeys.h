#pragma once
// Key sequences: the options of one effect over the frames of a clip, as
// option records at key frames. The key-frame ruler edits them; the effect
// plug-ins create, interpolate, copy and free the records through their
// option procedure.
//
// Every key array and option record is movable global memory, allocated and
// locked at once (kn::AllocLocked): only the locked pointer is kept.

#include <cstdint>

#include "platform/base/Types.h"

// Option procedure operations.
#define VFOPT_INTERPOLATE 0
#define VFOPT_ALLOC 1
#define VFOPT_FREE 2
#define VFOPT_COPY 3

// One key of a key sequence: a frame index and its option record.
typedef struct tagDSKEY {
    unsigned time;
    void* options;
} DSKEY;

// VftOptionProc(op, time, out, a, b): creates (out), frees (*out), copies a
// into *out, or writes into *out the options at time between keys a and b.
typedef int(CALLBACK* VftOptionProc)(int op, unsigned time, void** out, DSKEY* a, DSKEY* b);

// The options of one effect over a clip: keys sorted by time, the first at
// 0 and the last at the end position (the clip's frame count - 1).
typedef struct tagDSKEYSEQ {
    int32_t reserved;     // copied along
    unsigned endPosition; // time of the last key
    int keyCount;
    DSKEY* keys;              // keyCount keys, movable global memory
    VftOptionProc optionProc; // the procedure that edits the records
} DSKEYSEQ;
