// The time code and reel name of a capture in its file, read for misc data
// 114 and 115 and written again by a save.

#include "platform/suite/z32video/TakeTags.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/suite/sepa/Sepa.h"

namespace z32video {
namespace {

// Enough for the longest text TextOfTimeCodeRecord makes: six digits of hours, three separators
// and three pairs of digits are 15 characters, plus a terminator.
constexpr size_t kTimeCodeText = 16;

DWORD Le32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

void PutLe32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

// Stops at the first zero or at the end of the field, so a text that fills its field needs no
// terminator.
std::string TextOf(const BYTE* p, size_t size) {
    const char* text = reinterpret_cast<const char*>(p);
    return std::string(text, strnlen(text, size));
}

// The last RIFF of a file: "AVI " first, then any "AVIX". What follows the
// last one that holds together is not part of the movie.
struct LastRiff {
    long long at = -1;  // of its header
    long long end = 0;  // after its content
};
// Steps from one RIFF header to the next and keeps the last that is complete. A wrong signature or
// a size beyond the file ends the walk without undoing what was found. If the first already fails,
// or the file size is -1, at stays -1.
LastRiff FindLastRiff(FILE* f, long long fileSize) {
    LastRiff last;
    long long pos = 0;
    for (int riffs = 0; pos + 12 <= fileSize; ++riffs) {
        BYTE head[12];
        if (std::fseek(f, static_cast<long>(pos), SEEK_SET) != 0 || std::fread(head, 1, 12, f) != 12 ||
            std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, riffs == 0 ? "AVI " : "AVIX", 4) != 0)
            break;
        const DWORD size = Le32(head + 4);
        // The size leaves out the 8 header bytes and the pad byte after odd content: at position
        // 0, a size of 1001 puts the next header at 1010.
        const long long next = pos + 8 + size + (size & 1);
        if (size < 4 || next > fileSize)
            break;
        last = {pos, next};
        pos = next;
    }
    return last;
}

// Leaves the file position at the end, so callers seek before they read.
long long SizeOf(FILE* f) {
    return std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
}

} // namespace

// True only when a tag was found; the old contents of tags are cleared in every case. If a chunk
// occurs twice, the later one wins.
bool ReadAviTags(const std::string& path, TakeTags& tags) {
    tags = TakeTags{};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const long long fileSize = SizeOf(f);
    const LastRiff riff = FindLastRiff(f, fileSize);
    // The tags are the RIFF's last chunks: walk its chunks from the start
    // of its content (the list chunks are skipped whole).
    long long pos = riff.at + 12;
    while (riff.at >= 0 && pos + 8 <= riff.end) {
        BYTE head[8];
        if (std::fseek(f, static_cast<long>(pos), SEEK_SET) != 0 || std::fread(head, 1, 8, f) != 8)
            break;
        const DWORD size = Le32(head + 4);
        const long long next = pos + 8 + size + (size & 1);
        // The allowance lets the last chunk lack its pad byte.
        if (next > riff.end + (size & 1))
            break;
        const bool ismp = std::memcmp(head, "ISMP", 4) == 0, rlnm = std::memcmp(head, "RLNM", 4) == 0;
        // The limit keeps a damaged size from asking for a huge buffer; a longer chunk is skipped.
        if ((ismp || rlnm) && size <= 256) {
            std::vector<BYTE> text(size);
            if (std::fread(text.data(), 1, size, f) != size)
                break;
            (ismp ? tags.timeCode : tags.reel) = TextOf(text.data(), std::min<size_t>(size, ismp ? kTimeCodeText : kReelNameBytes));
        }
        pos = next;
    }
    std::fclose(f);
    return !tags.Empty();
}

// Adds the chunks behind the last RIFF and enlarges its size field to take them in. Without tags
// it succeeds and does not open the file.
bool AppendAviTags(const std::string& path, const TakeTags& tags) {
    std::vector<BYTE> chunks;
    auto add = [&chunks](const char* id, const std::string& text, size_t size) {
        const size_t at = chunks.size();
        // The zero fill pads a short text; a long one is cut to the field. A time code takes 8 +
        // 16 = 24 bytes.
        chunks.resize(at + 8 + size, 0);
        std::memcpy(chunks.data() + at, id, 4);
        PutLe32(chunks.data() + at + 4, static_cast<DWORD>(size));
        std::memcpy(chunks.data() + at + 8, text.data(), std::min(text.size(), size));
    };
    if (!tags.timeCode.empty())
        add("ISMP", tags.timeCode, kTimeCodeText);
    if (!tags.reel.empty())
        add("RLNM", tags.reel, kReelNameBytes);
    if (chunks.empty())
        return true;
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f)
        return false;
    const long long fileSize = SizeOf(f);
    const LastRiff riff = FindLastRiff(f, fileSize);
    BYTE sizeField[4];
    // The RIFF must reach the very end of the file, or the new chunks would not follow directly on
    // its content.
    bool ok = riff.at >= 0 && riff.end == fileSize && std::fseek(f, static_cast<long>(riff.at + 4), SEEK_SET) == 0 &&
              std::fread(sizeField, 1, 4, f) == 4;
    const unsigned long long grown = ok ? Le32(sizeField) + static_cast<unsigned long long>(chunks.size()) : 0;
    // At this limit the size plus the 8 header bytes is 0xFFFFFFFF, the most that 32 bits hold.
    ok = ok && grown <= 0xFFFFFFF7ull;
    if (ok) {
        PutLe32(sizeField, static_cast<DWORD>(grown));
        // The size field is written last. If writing the chunks fails, the header still gives the
        // old length and FindLastRiff stops before the leftover bytes.
        ok = std::fseek(f, static_cast<long>(riff.end), SEEK_SET) == 0 &&
             std::fwrite(chunks.data(), 1, chunks.size(), f) == chunks.size() &&
             std::fseek(f, static_cast<long>(riff.at + 4), SEEK_SET) == 0 && std::fwrite(sizeField, 1, 4, f) == 4;
    }
    // fclose comes first so that the file is closed even after a failure; its result counts
    // because buffered data may fail to be written only then.
    return std::fclose(f) == 0 && ok;
}

bool ReadMpegTags(const std::string& path, TakeTags& tags) {
    char code[kTimeCodeText + 1], reel[kReelNameBytes + 1];
    tags = TakeTags{};
    if (!fnGetMPEGPrivateData(path.c_str(), code, reel))
        return false;
    tags.timeCode = code;
    tags.reel = reel;
    return !tags.Empty();
}

bool TimeCodeRecordOfText(const std::string& text, BYTE record[kTimeCodeRecordBytes]) {
    std::memset(record, 0, kTimeCodeRecordBytes);
    unsigned h = 0, m = 0, s = 0, fr = 0;
    char a = 0, b = 0, c = 0, extra = 0;
    // Exactly 7 conversions means that nothing but blanks follows the frames, since extra would
    // make it 8. "01:02:03;04" gives the bytes 1 0 0 0 2 3 4 1. Hours have no upper limit here.
    if (std::sscanf(text.c_str(), " %u%c%u%c%u%c%u %c", &h, &a, &m, &b, &s, &c, &fr, &extra) != 7 || a != ':' ||
        b != ':' || (c != ':' && c != '.' && c != ';') || m > 59 || s > 59 || fr > 99)
        return false;
    PutLe32(record, h);
    record[4] = static_cast<BYTE>(m), record[5] = static_cast<BYTE>(s), record[6] = static_cast<BYTE>(fr);
    // A point or semicolon before the frames is kept as 1. TextOfTimeCodeRecord writes both back
    // as a point.
    record[7] = c == ':' ? 0 : 1;
    return true;
}

std::string TextOfTimeCodeRecord(const BYTE record[kTimeCodeRecordBytes]) {
    char text[40];
    // The remainders keep the width bounded even when a host fills the record with odd values.
    std::snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", static_cast<unsigned>(Le32(record) % 1000000u),
                  record[4] % 100u, record[5] % 100u, record[7] ? '.' : ':', record[6] % 100u);
    return text;
}

int TagMiscData(const TakeTags& tags, int item, void* buffer, int size) {
    if (item == VIO_MISC_TIMECODE) {
        BYTE record[kTimeCodeRecordBytes];
        // An empty or malformed time code does not parse and gives 0, as a missing reel name does.
        return TimeCodeRecordOfText(tags.timeCode, record) ? CopyBytes(record, sizeof record, buffer, size) : 0;
    }
    if (item == VIO_MISC_REELNAME) {
        if (tags.reel.empty())
            return 0;
        BYTE name[kReelNameBytes] = {};
        // A name that fills the field has no terminator in the result.
        std::memcpy(name, tags.reel.data(), std::min<size_t>(tags.reel.size(), kReelNameBytes));
        return CopyBytes(name, sizeof name, buffer, size);
    }
    return 0;
}

// Asks the host for both tags; one it does not answer with 1 stays empty, and AppendAviTags then
// leaves its chunk out.
TakeTags AskTags(LPVIOSAVEINFO info, VIOSAVEPROC proc) {
    TakeTags tags;
    BYTE record[kTimeCodeRecordBytes] = {};
    void* o1 = nullptr;
    void* o2 = nullptr;
    const BYTE none[kTimeCodeRecordBytes] = {};
    if (proc(info, VIO_MSG_TIMECODE, 0, kTimeCodeRecordBytes, record, &o1, &o2) == 1 &&
        std::memcmp(record, none, sizeof record) != 0)
        tags.timeCode = TextOfTimeCodeRecord(record);
    BYTE name[kReelNameBytes] = {};
    o1 = o2 = nullptr;
    if (proc(info, VIO_MSG_REELNAME, 0, kReelNameBytes, name, &o1, &o2) == 1)
        tags.reel = TextOf(name, sizeof name);
    return tags;
}

} // namespace z32video
