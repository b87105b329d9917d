// Line rings: the source rows around the current row for filters with an
// n-line neighbourhood.
#include <algorithm>

#include "effects/filterhost/FilterHost.h"

// Prepares a ring for one pass: GetNextLines or GetNextLines0 then steps it a row per call, and
// EndMaskFilter releases it. Scratch bytes and pointer table share one block, so a single free
// covers both. A failed call leaves the ring's fields untouched.
int InitMaskFilter(MASKRING* ring, int n, unsigned scratch) {
    if (!ring || n < 0)
        return 0;
    // The scratch area always keeps at least 4 spare bytes.
    const size_t area = (static_cast<size_t>(scratch) + 4) & ~static_cast<size_t>(3);
    // The pointer table follows it at the next pointer boundary.
    const size_t tableAt = (area + alignof(BYTE*) - 1) & ~(alignof(BYTE*) - 1);
    const size_t table = (static_cast<size_t>(n) + n / 2 + 1) * sizeof(BYTE*);
    BYTE* block = static_cast<BYTE*>(kn::AllocLocked(tableAt + table, true));
    if (!block)
        return IDS_VFT_NOMEMORY;
    ring->block = block;
    ring->scratchSize = static_cast<int>(area);
    ring->lines = reinterpret_cast<BYTE**>(block + tableAt);
    ring->target = nullptr;
    ring->lineCount = n;
    // The fetch functions increment before use, so -1 makes the first call deliver row 0.
    ring->row = -1;
    ring->firstLine = 0;
    ring->endLine = 0;
    return 1;
}

void EndMaskFilter(MASKRING* ring) {
    if (!ring)
        return;
    kn::FreeLocked(ring->block);
    ring->block = nullptr;
    // With the table pointer null, a later fetch returns 0 instead of reading freed memory.
    ring->lines = nullptr;
}

// Returns 0 once the rows run out; the row counter is not rewound, so another pass needs
// InitMaskFilter again.
int GetNextLines(MASKRING* ring, const VFAPPLY* rec) {
    if (!ring || !ring->lines || !rec)
        return 0;
    if (++ring->row >= rec->height)
        return 0;
    const int c = ring->lineCount / 2;
    for (int i = 0; i < ring->lineCount; ++i) {
        int offset = i - c;
        // In a field the neighbouring lines of the picture are two rows away.
        if (rec->fieldCode)
            offset = i > c ? (i - c + 1) / 2 : (i - c) / 2;
        // Edge rows are repeated, so no entry is null: with 5 lines on whole frames, row 0 of a
        // tall picture gets rows 0, 0, 0, 1, 2.
        const int r = std::clamp(ring->row + offset, 0, rec->height - 1);
        ring->lines[i] = rec->srcRows[r];
    }
    ring->target = rec->dstRows[ring->row];
    return 1;
}

// Unlike GetNextLines, rows outside the picture become null, and the filter must stay within
// firstLine up to but excluding endLine.
int GetNextLines0(MASKRING* ring, const VFAPPLY* rec) {
    if (!ring || !ring->lines || !rec)
        return 0;
    if (++ring->row >= rec->height)
        return 0;
    const int c = ring->lineCount / 2;
    // Starts as an empty range that the loop widens. For 5 lines at row 0 of a tall whole frame it
    // ends as 2 to 5.
    ring->firstLine = ring->lineCount;
    ring->endLine = 0;
    for (int i = 0; i < ring->lineCount; ++i) {
        int offset = i - c;
        if (rec->fieldCode)
            offset = (i - c) / 2 + (i > c ? 1 : 0);
        const int r = ring->row + offset;
        if (r < 0 || r >= rec->height) {
            ring->lines[i] = nullptr;
            continue;
        }
        ring->lines[i] = rec->srcRows[r];
        ring->firstLine = std::min(ring->firstLine, i);
        ring->endLine = i + 1;
    }
    ring->target = rec->dstRows[ring->row];
    return 1;
}

// Copies count entries of a per-row array, repeating the end values: height 10, start -2 and count
// 5 read indexes 0, 0, 0, 1, 2.
int PSBufNLineReadExt(const int* src, int start, int count, int* dst, const VFAPPLY* rec) {
    if (!src || !dst || !rec || rec->height <= 0)
        return 0;
    for (int k = 0; k < count; ++k)
        dst[k] = src[std::clamp(start + k, 0, rec->height - 1)];
    return count;
}
