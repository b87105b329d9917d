// Windows metafiles: vector data, recognised by their header and read whole
// into a metafile handle; they have no pixels of their own.

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32file/Codecs.h"

namespace z32file {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// The placeable header comes in front of the ordinary metafile header and is not part of the
// metafile proper.
constexpr size_t kPlaceableSize = 22;

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Tests for an ordinary metafile header: memory or disk type, a header length of 9 words (18
// bytes) and one of the two known version numbers. The caller must supply at least 6 bytes.
bool PlainHeader(const uint8_t* p) {
    uint16_t type = Word(p), words = Word(p + 2), version = Word(p + 4);
    return (type == 1 || type == 2) && words == 9 && (version == 0x100 || version == 0x300);
}

// Appends the file to bytes, so callers pass an empty vector. The limit of 0x7FFFFFFF bytes is
// tested before each chunk is added, and the file is closed on that path as well.
bool ReadAll(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return Fail(4004, 901);
    uint8_t chunk[65536];
    size_t got;
    bool ok = true;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (bytes.size() + got > 0x7FFFFFFF) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(f);
    return ok ? true : Fail(4020, 902);
}

class Wmf : public Codec {
public:
    bool Sniff(const uint8_t* head, size_t size) const override {
        // Eighteen bytes are the length of the plain header, which is more than either test below
        // reads.
        if (size < 18)
            return false;
        uint32_t key;
        std::memcpy(&key, head, 4);
        return key == kPlaceableKey || PlainHeader(head);
    }
    bool ReadInfo(const std::string& path, ImageInfo& info) const override {
        std::vector<uint8_t> bytes;
        if (!ReadAll(path, bytes))
            return false;
        if (bytes.size() < 18)
            return Fail(4020, 903);
        // Starts from defaults, which is all that a metafile without a placeable header reports,
        // as it carries no bounds.
        info = ImageInfo{};
        uint32_t key;
        std::memcpy(&key, bytes.data(), 4);
        if (key == kPlaceableKey && bytes.size() >= kPlaceableSize) {
            // The bounds and units per inch of the placeable header.
            auto s16 = [&](size_t at) { return static_cast<int16_t>(Word(bytes.data() + at)); };
            // The bounds are signed and may be reversed, so the size is the absolute difference:
            // left -100 and right 500 give 600. The result is in metafile units, and the units per
            // inch serve as the resolution.
            int w = s16(10) - s16(6), h = s16(12) - s16(8), inch = Word(bytes.data() + 14);
            info.width = w < 0 ? -w : w;
            info.height = h < 0 ? -h : h;
            if (inch > 0)
                info.xdpi = info.ydpi = inch;
        }
        return true;
    }
    bool Read(const std::string&, Image&) const override { return Fail(4030, 904); }
    bool Write(const std::string&, const Image&, const WriteOptions&) const override { return Fail(4030, 905); }
    bool Vector() const override { return true; }
};

} // namespace

const Codec& WmfCodec() {
    static const Wmf codec;
    return codec;
}

} // namespace z32file

using namespace z32file;

// Loads the vector file described by the ZFFILEDATA block in hData and returns 1 with a metafile
// handle, or 0 with the output cleared once the arguments have passed. The caller owns the handle
// and has to release it with DeleteMetaFile.
int zfFileReadVector(HGLOBAL hData, HMETAFILE* phMetaFile) {
    if (!hData || !phMetaFile)
        return Fail(3200, 910), 0;
    *phMetaFile = nullptr;
    const ZFFILEDATA* d = static_cast<const ZFFILEDATA*>(GlobalLock(hData));
    if (!d)
        return Fail(1004, 911), 0;
    // The length is bounded by the array, so a path without a terminator is not read past its end.
    // The path is copied because d must not be used after GlobalUnlock.
    std::string path(d->szPath, strnlen(d->szPath, sizeof d->szPath));
    // dwFormat counts from 1, so the range test has to come before the index dwFormat - 1; the
    // format's codec must also report vector data.
    bool vector = d->wKind == ZF_KIND_VECTOR && d->dwFormat >= 1 && d->dwFormat <= Formats().size() &&
                  Formats()[d->dwFormat - 1].codec->Vector();
    GlobalUnlock(hData);
    if (!vector)
        return Fail(4005, 912), 0;
    std::vector<uint8_t> bytes;
    if (!ReadAll(path, bytes))
        return 0;
    size_t skip = 0;
    uint32_t key = 0;
    if (bytes.size() >= 4)
        std::memcpy(&key, bytes.data(), 4);
    // SetMetaFileBitsEx expects the bits to begin with the ordinary header, so the 22 placeable
    // bytes are stepped over and at least 18 more must follow.
    if (key == kPlaceableKey)
        skip = kPlaceableSize;
    if (bytes.size() < skip + 18)
        return Fail(4020, 913), 0;
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size() - skip), bytes.data() + skip);
    if (!mf)
        return Fail(4020, 914), 0;
    *phMetaFile = mf;
    return 1;
}
