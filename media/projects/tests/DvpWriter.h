#pragma once
// Test-only writer of the video editor's project files. Records are laid
// out byte by byte at the offsets of the stored layouts (never through the
// reader's structs), and the RIFF tree is written by hand so that a test can
// lie about sizes, counts, order and padding.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dvptest {

using Bytes = std::vector<uint8_t>;

// A stored record of a fixed size, filled at offsets.
class Record {
public:
    explicit Record(size_t size) : bytes_(size, 0) {}
    Record& U8(size_t at, uint8_t v);
    Record& U16(size_t at, uint16_t v);
    Record& U32(size_t at, uint32_t v);
    Record& F32(size_t at, float v);
    // A time code: hours, minutes, seconds, frames.
    Record& Time(size_t at, int32_t hours, int minutes, int seconds, int frames);
    // Text without its terminator (the record is zero-filled).
    Record& Text(size_t at, const std::string& text);
    Record& Fill(size_t at, size_t count, uint8_t v);
    const Bytes& bytes() const { return bytes_; }
    operator const Bytes&() const { return bytes_; }

private:
    Bytes bytes_;
};

Bytes Cat(std::initializer_list<Bytes> parts);
Bytes Le16(uint16_t v);
Bytes Le32(uint32_t v);
Bytes Repeat(const Bytes& piece, size_t times);

// A chunk or a list of the RIFF tree.
struct Node {
    std::string id;   // four characters; "LIST" or "RIFF" for lists
    std::string type; // list type
    Bytes data;       // a chunk's data; a list's content after its children
    std::vector<Node> children;
    std::optional<uint32_t> size; // a stored size that lies
    bool pad = true;              // odd sizes get their pad byte
};

Node Chunk(const std::string& id, const Bytes& data);
Node List(const std::string& type, std::vector<Node> children);
Node Form(std::vector<Node> children); // "RIFF" ... "ZLVE"
// A list whose content is bytes, not chunks.
Node RawList(const std::string& type, const Bytes& content);
Node Sized(Node node, uint32_t size);
Node Unpadded(Node node);
Bytes Serialize(const Node& node);
void WriteFile(const std::string& path, const Bytes& bytes);

// The header list: "head" with its version word, and optional "pinf" and
// "prev" blocks.
Node Header(uint32_t version, const std::optional<Bytes>& pinf = {}, const std::optional<Bytes>& prev = {});
// The INFO list with optional subject and comment (stored terminated).
Node Info(const std::optional<std::string>& subject, const std::optional<std::string>& comment);

// A track item with its optional chunks; the chunks are written in the
// order "item", "anot", "vmpt", "ccue".
struct Item {
    std::optional<Bytes> item = std::nullopt;
    std::optional<Bytes> note = std::nullopt;
    std::optional<Bytes> levelPoints = std::nullopt;
    std::optional<Bytes> cues = std::nullopt;
};
// An item record of size bytes (196, or 172 in version 35) with its kind
// and file id.
Record ItemRecord(size_t size, int32_t kind, uint16_t fileId = 0);
Bytes LevelPoint(int32_t hours, int minutes, int seconds, int frames, int32_t level);
Bytes Cue(int32_t hours, int minutes, int seconds, int frames, const std::string& name);
Node TrackItem(const Item& item);

// The project record with item counts per track (version 40: 3916 bytes and
// the frame rate at 3892; version 35: 3636 bytes and the rate at 3628).
Record ProjectRecord(int version, const std::vector<std::pair<int, uint32_t>>& counts, uint32_t fps);

// A list "zltk" of one "trak" per listed track.
Node Tracks(const std::vector<std::vector<Item>>& tracks);

} // namespace dvptest
