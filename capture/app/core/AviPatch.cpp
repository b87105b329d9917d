// AVI header frame-rate patch.

#include "capture/app/core/AviPatch.h"

#include <cstdint>
#include <cstring>
#include <fstream>

#include "capture/app/core/Settings.h"

namespace capdesk {

namespace {

// The bytes are read as unsigned so that values above 127 do not sign-extend into the higher ones.
// The top byte is widened before its shift, which would otherwise reach the sign bit of an int.
uint32_t Le32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void Put32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>(v >> (8 * i));
}

struct Chunk {
    char id[4];
    uint32_t size;
    std::streamoff data;  // offset of the chunk's data
};

// Reads the chunk header at `at`; false past `end`.
bool ReadChunk(std::fstream& f, std::streamoff at, std::streamoff end, Chunk* c) {
    if (at + 8 > end)
        return false;
    char h[8];
    f.seekg(at);
    if (!f.read(h, 8))
        return false;
    std::memcpy(c->id, h, 4);
    // From here on the fields are filled even if the result is false because the data runs past
    // `end`.
    c->size = Le32(h + 4);
    c->data = at + 8;
    return c->data + static_cast<std::streamoff>(c->size) <= end;
}

// RIFF pads odd chunks with a byte that the size does not count: data at 20 with size 5 puts the
// next header at 26.
std::streamoff Next(const Chunk& c) { return c.data + static_cast<std::streamoff>(c.size) + (c.size & 1); }

bool Is(const char* id, const char* want) { return std::memcmp(id, want, 4) == 0; }

// A list's data opens with its four-byte type, so its first child chunk starts at data + 4. The
// test moves the read position.
bool ListType(std::fstream& f, const Chunk& c, const char* type) {
    if (!Is(c.id, "LIST") || c.size < 4)
        return false;
    char t[4];
    f.seekg(c.data);
    return f.read(t, 4) && Is(t, type);
}

}  // namespace

bool PatchAviFrameRate(const std::string& path, int rate, int decimal) {
    CorrectFrameRate(rate, decimal);
    const uint32_t rate100 = static_cast<uint32_t>(rate * 100 + decimal);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!f)
        return false;
    f.seekg(0, std::ios::end);
    const std::streamoff fileEnd = f.tellg();
    Chunk riff;
    if (!ReadChunk(f, 0, fileEnd, &riff)) {
        // A file still being written may have a RIFF size past its end.
        if (fileEnd < 12)
            return false;
        // Everything after the eight header bytes is taken as the RIFF data, so the walk below
        // ends at the bytes the file has now.
        riff.size = static_cast<uint32_t>(fileEnd - 8);
        riff.data = 8;
        f.clear();
        f.seekg(0);
        f.read(riff.id, 4);
    }
    char form[4];
    f.seekg(8);
    if (!Is(riff.id, "RIFF") || !f.read(form, 4) || !Is(form, "AVI "))
        return false;
    const std::streamoff riffEnd = riff.data + riff.size;
    Chunk hdrl;
    bool found = false;
    // The first child follows the id, the size and the form type, twelve bytes in all.
    for (std::streamoff at = 12; ReadChunk(f, at, riffEnd, &hdrl); at = Next(hdrl)) {
        if (ListType(f, hdrl, "hdrl")) {
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    const std::streamoff hdrlEnd = hdrl.data + hdrl.size;
    bool patchedVideo = false;
    Chunk c;
    for (std::streamoff at = hdrl.data + 4; ReadChunk(f, at, hdrlEnd, &c); at = Next(c)) {
        if (Is(c.id, "avih") && c.size >= 56) {
            char avih[56];
            f.seekg(c.data);
            if (f.read(avih, 56)) {
                // Microseconds per frame, rounded down: a rate100 of 2997 gives 33366.
                Put32(avih, 100000000u / rate100);
                // A file stream needs a seek between a read and a write. The whole block goes back
                // with only its first four bytes changed.
                f.seekp(c.data);
                f.write(avih, 56);
            }
        } else if (!patchedVideo && ListType(f, c, "strl")) {
            Chunk s;
            const std::streamoff strlEnd = c.data + c.size;
            for (std::streamoff in = c.data + 4; ReadChunk(f, in, strlEnd, &s); in = Next(s)) {
                if (!Is(s.id, "strh"))
                    continue;
                char strh[64];
                if (s.size < 28)
                    break;
                // At least 28 bytes are present here, which covers the two fields at 20 and 24; a
                // header longer than the buffer keeps its tail untouched in the file.
                size_t n = s.size < 64 ? s.size : 64;
                f.seekg(s.data);
                if (!f.read(strh, static_cast<std::streamsize>(n)))
                    break;
                if (Is(strh, "vids")) {
                    // The stream's rate is the second value divided by the first, so 2997 over 100
                    // keeps 29.97 exact.
                    Put32(strh + 20, 100);
                    Put32(strh + 24, rate100);
                    f.seekp(s.data);
                    f.write(strh, static_cast<std::streamsize>(n));
                    patchedVideo = true;
                }
                break;
            }
        }
        // A failed read would otherwise make the reads for all later chunks fail too.
        f.clear();
    }
    f.flush();
    // The main header alone is not enough for success; a video stream header must have been
    // reached.
    return patchedVideo && static_cast<bool>(f);
}

}  // namespace capdesk
