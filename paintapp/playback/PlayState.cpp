/*
 * Turns a saved block into a header and segment list by copying bytes out, rejecting bad blocks
 * before any output is written.
 */
#include <cstring>

#include "paintapp/playback/PlayPreview.h"

bool FrbParsePlayState(const BYTE* pBlock, int nSize, FrbPlayStateHeader& header,
                       std::vector<FrbPlaySegment>& segments) {
    const int head = int(sizeof(FrbPlayStateHeader));
    const int record = int(sizeof(FrbPlaySegment));
    // The remainder test alone would pass 56 bytes, as -20 % 20 is 0; 116 bytes give two records.
    if (!pBlock || nSize < head + record || (nSize - head) % record != 0 || std::memcmp(pBlock, "ZFOX", 4) != 0)
        return false;
    const int records = (nSize - head) / record;
    std::memcpy(&header, pBlock, size_t(head));
    segments.assign(1, FrbPlaySegment{});
    std::memcpy(&segments[0], pBlock + head, size_t(record));
    // Emptied, not removed, so index 0 stays the whole range.
    if (segments[0].nId < 0 || segments[0].nFirst > segments[0].nLast)
        segments[0] = FrbPlaySegment{};
    for (int i = 1; i < records; ++i) {
        FrbPlaySegment s;
        std::memcpy(&s, pBlock + head + size_t(i) * size_t(record), size_t(record));
        // Dropped records shift later ones down.
        if (s.nId > 0 && s.nFirst <= s.nLast)
            segments.push_back(s);
    }
    return true;
}
