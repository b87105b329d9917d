// The reel name and time code of a range capture, as two chunks at the end
// of the captured AVI file: "ISMP" (the time code text, 16 bytes) and
// "RLNM" (the reel name, 50 bytes), each written only when its text was
// given, inside the file's last RIFF, whose size grows by what was written.

#include "capture/plugins/dshowcap/AviChunks.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/mm/Mmio.h"

namespace dshowcap {

namespace {

DWORD Le32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

void PutLe32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

// A chunk header and its text, cut or padded with zero bytes to `size`.
std::vector<BYTE> TextChunk(const char* id, const char* text, size_t size) {
    std::vector<BYTE> chunk(8 + size, 0);
    std::memcpy(chunk.data(), id, 4);
    PutLe32(chunk.data() + 4, static_cast<DWORD>(size));
    size_t n = strnlen(text, size);
    std::memcpy(chunk.data() + 8, text, n);
    return chunk;
}

} // namespace

bool AppendAviChunks(const char* path, const char* reelName, const char* timeCode) {
    if (!path)
        return false;
    std::error_code ec;
    uintmax_t fileSize = std::filesystem::file_size(path, ec);
    if (ec || fileSize < 12 || fileSize > 0xFFFFFFFFull)
        return false;
    HMMIO file = mmioOpen(const_cast<LPSTR>(path), nullptr, MMIO_READWRITE);
    if (!file)
        return false;
    // Walk the file's RIFFs: "AVI " first, then any "AVIX" of an OpenDML
    // file. What follows the last one (the rest of a pre-allocated file) is
    // not part of the movie.
    bool ok = true;
    DWORD pos = 0, lastRiff = 0, end = 0;
    int riffs = 0;
    while (pos + 12 <= fileSize) {
        BYTE head[12];
        if (mmioSeek(file, static_cast<LONG>(pos), SEEK_SET) != static_cast<LONG>(pos) ||
            mmioRead(file, reinterpret_cast<LPSTR>(head), 12) != 12)
            break;
        if (std::memcmp(head, "RIFF", 4) != 0)
            break;
        // A RIFF that does not hold together is damage, not free space.
        DWORD size = Le32(head + 4);
        uint64_t next = static_cast<uint64_t>(pos) + 8 + size + (size & 1);
        const char* form = riffs == 0 ? "AVI " : "AVIX";
        if (std::memcmp(head + 8, form, 4) != 0 || size < 4 || next > fileSize) {
            ok = false;
            break;
        }
        lastRiff = pos;
        end = static_cast<DWORD>(next);
        ++riffs;
        pos = end;
    }
    if (!ok || riffs == 0) {
        mmioClose(file, 0);
        return false;
    }
    std::vector<BYTE> chunks;
    if (timeCode) {
        std::vector<BYTE> c = TextChunk("ISMP", timeCode, 16);
        chunks.insert(chunks.end(), c.begin(), c.end());
    }
    if (reelName) {
        std::vector<BYTE> c = TextChunk("RLNM", reelName, 50);
        chunks.insert(chunks.end(), c.begin(), c.end());
    }
    BYTE sizeField[4];
    ok = mmioSeek(file, static_cast<LONG>(lastRiff + 4), SEEK_SET) == static_cast<LONG>(lastRiff + 4) &&
         mmioRead(file, reinterpret_cast<LPSTR>(sizeField), 4) == 4;
    uint64_t newSize = static_cast<uint64_t>(Le32(sizeField)) + chunks.size();
    ok = ok && newSize <= 0xFFFFFFFFull - 8;
    if (ok && !chunks.empty()) {
        PutLe32(sizeField, static_cast<DWORD>(newSize));
        ok = mmioSeek(file, static_cast<LONG>(end), SEEK_SET) == static_cast<LONG>(end) &&
             mmioWrite(file, reinterpret_cast<const char*>(chunks.data()), static_cast<LONG>(chunks.size())) ==
                 static_cast<LONG>(chunks.size()) &&
             mmioSeek(file, static_cast<LONG>(lastRiff + 4), SEEK_SET) == static_cast<LONG>(lastRiff + 4) &&
             mmioWrite(file, reinterpret_cast<const char*>(sizeField), 4) == 4;
    }
    ok = mmioClose(file, 0) == MMSYSERR_NOERROR && ok;
    if (!ok)
        return false;
    // The rest of a pre-allocated file goes.
    uintmax_t movieEnd = static_cast<uintmax_t>(end) + chunks.size();
    if (fileSize > movieEnd)
        std::filesystem::resize_file(path, movieEnd, ec);
    return !ec;
}

} // namespace dshowcap
