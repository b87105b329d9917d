/*
 * Turns hand-placed bytes into RIFF files in three steps: Record fills fixed-size blocks at
 * explicit offsets, Chunk, List and their variants arrange the bytes in a Node tree, and Serialize
 * flattens the tree for WriteFile. Integers are split with shifts, so they come out low byte first
 * on any host. Builders for headers, items, cues and tracks sit on top of these steps. Counts and
 * sizes stored inside records are taken from the caller and not compared with the tree.
 */
#include "media/projects/tests/DvpWriter.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace dvptest {

// A record never grows: at() throws std::out_of_range for an offset past its end.
Record& Record::U8(size_t at, uint8_t v) {
    bytes_.at(at) = v;
    return *this;
}

// Checks the last byte first, so a field that crosses the end throws before anything is written.
Record& Record::U16(size_t at, uint16_t v) {
    bytes_.at(at + 1);
    bytes_[at] = static_cast<uint8_t>(v);
    bytes_[at + 1] = static_cast<uint8_t>(v >> 8);
    return *this;
}

// 0x40000 is stored as 00 00 04 00.
Record& Record::U32(size_t at, uint32_t v) {
    bytes_.at(at + 3);
    for (int i = 0; i < 4; ++i)
        bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return *this;
}

// Stores the IEEE bit pattern: 50.0f is 0x42480000, written as 00 00 48 42.
Record& Record::F32(size_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(at, bits);
}

// Fills seven bytes: four for the hours, then one each for minutes, seconds and frames. The byte
// at offset 7 is left as it was.
Record& Record::Time(size_t at, int32_t hours, int minutes, int seconds, int frames) {
    U32(at, static_cast<uint32_t>(hours));
    U8(at + 4, static_cast<uint8_t>(minutes));
    U8(at + 5, static_cast<uint8_t>(seconds));
    U8(at + 6, static_cast<uint8_t>(frames));
    return *this;
}

// Checks the offset of the last character; "intro" at 8 needs byte 12. An empty text still needs a
// valid offset. Text that runs to the record's end has no zero after it.
Record& Record::Text(size_t at, const std::string& text) {
    bytes_.at(at + text.size() - (text.empty() ? 0 : 1));
    std::memcpy(bytes_.data() + at, text.data(), text.size());
    return *this;
}

// With at and count both 0, the checked offset wraps to the largest size_t and at() throws.
Record& Record::Fill(size_t at, size_t count, uint8_t v) {
    bytes_.at(at + count - 1);
    std::memset(bytes_.data() + at, v, count);
    return *this;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Le16(uint16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

Bytes Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

Bytes Repeat(const Bytes& piece, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

Node Chunk(const std::string& id, const Bytes& data) {
    Node node;
    node.id = id;
    node.data = data;
    return node;
}

Node List(const std::string& type, std::vector<Node> children) {
    Node node;
    node.id = "LIST";
    node.type = type;
    node.children = std::move(children);
    return node;
}

// Built as a list and then renamed, since "RIFF" and "LIST" nodes share one layout.
Node Form(std::vector<Node> children) {
    Node node = List("ZLVE", std::move(children));
    node.id = "RIFF";
    return node;
}

// Works because Serialize writes a list's own data after its children, and here there are none.
Node RawList(const std::string& type, const Bytes& content) {
    Node node = List(type, {});
    node.data = content;
    return node;
}

// Changes only the size word. The bytes written and the padding still follow the real body.
Node Sized(Node node, uint32_t size) {
    node.size = size;
    return node;
}

Node Unpadded(Node node) {
    node.pad = false;
    return node;
}

namespace {

void PutId(Bytes& out, const std::string& id) {
    if (id.size() != 4)
        throw std::invalid_argument("a chunk id has four characters: " + id);
    out.insert(out.end(), id.begin(), id.end());
}

} // namespace

// Builds the body first, because its length is stored ahead of it. Three data bytes give 4 + 4 + 3
// + 1 = 12 bytes with a stored size of 3; the enclosing list counts all 12. An empty list has size
// 4, for its type.
Bytes Serialize(const Node& node) {
    Bytes body;
    // Any other id makes the node a plain chunk, whose type and children are ignored.
    const bool list = node.id == "LIST" || node.id == "RIFF";
    if (list) {
        PutId(body, node.type);
        for (const Node& child : node.children) {
            const Bytes inner = Serialize(child);
            body.insert(body.end(), inner.begin(), inner.end());
        }
        body.insert(body.end(), node.data.begin(), node.data.end());
    } else {
        body = node.data;
    }
    Bytes out;
    PutId(out, node.id);
    const Bytes size = Le32(node.size ? *node.size : static_cast<uint32_t>(body.size()));
    out.insert(out.end(), size.begin(), size.end());
    out.insert(out.end(), body.begin(), body.end());
    // RIFF aligns chunks to even offsets; the pad byte is not part of the chunk's own size.
    if ((body.size() & 1) && node.pad)
        out.push_back(0);
    return out;
}

// Creates the file even when there are no bytes; throws if it cannot be opened.
void WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// An unset optional writes no chunk, while an empty one writes a chunk of length zero.
Node Header(uint32_t version, const std::optional<Bytes>& pinf, const std::optional<Bytes>& prev) {
    std::vector<Node> chunks{Chunk("head", Record(20).U32(4, version))};
    if (pinf)
        chunks.push_back(Chunk("pinf", *pinf));
    if (prev)
        chunks.push_back(Chunk("prev", *prev));
    return List("vehd", chunks);
}

namespace {

Bytes Terminated(const std::string& text) {
    Bytes out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

} // namespace

Node Info(const std::optional<std::string>& subject, const std::optional<std::string>& comment) {
    std::vector<Node> chunks;
    if (subject)
        chunks.push_back(Chunk("ISBJ", Terminated(*subject)));
    if (comment)
        chunks.push_back(Chunk("ICMT", Terminated(*comment)));
    return List("INFO", chunks);
}

// Kind and file id sit at 24 and 28 in both layouts, so only the size differs.
Record ItemRecord(size_t size, int32_t kind, uint16_t fileId) {
    Record r(size);
    r.U32(24, static_cast<uint32_t>(kind)).U16(28, fileId);
    return r;
}

Bytes LevelPoint(int32_t hours, int minutes, int seconds, int frames, int32_t level) {
    return Record(12).Time(0, hours, minutes, seconds, frames).U32(8, static_cast<uint32_t>(level));
}

// The name has 64 bytes from offset 8; a longer one throws.
Bytes Cue(int32_t hours, int minutes, int seconds, int frames, const std::string& name) {
    return Record(72).Time(0, hours, minutes, seconds, frames).Text(8, name);
}

// Leaving out "item" is possible too, which gives a list without its main record.
Node TrackItem(const Item& item) {
    std::vector<Node> chunks;
    if (item.item)
        chunks.push_back(Chunk("item", *item.item));
    if (item.note)
        chunks.push_back(Chunk("anot", *item.note));
    if (item.levelPoints)
        chunks.push_back(Chunk("vmpt", *item.levelPoints));
    if (item.cues)
        chunks.push_back(Chunk("ccue", *item.cues));
    return List("tkit", chunks);
}

// Each track has a 16-byte slot from 268 with the count 8 bytes in, so track 1 is at 292. Any
// version but 35 gets the layout of 40.
Record ProjectRecord(int version, const std::vector<std::pair<int, uint32_t>>& counts, uint32_t fps) {
    Record r(version == 35 ? 3636 : 3916);
    for (const auto& [track, count] : counts)
        r.U32(268 + 16 * track + 8, count);
    r.U32(version == 35 ? 3628 : 3892, fps);
    return r;
}

// A track without items still gets an empty "trak" list, which keeps the later tracks at their
// index.
Node Tracks(const std::vector<std::vector<Item>>& tracks) {
    std::vector<Node> lists;
    for (const std::vector<Item>& items : tracks) {
        std::vector<Node> kits;
        for (const Item& item : items)
            kits.push_back(TrackItem(item));
        lists.push_back(List("trak", kits));
    }
    return List("zltk", lists);
}

} // namespace dvptest
