#pragma once
// A document writer for the tests, independent of the library: it lays out
// vector document files byte by byte from a description of their content,
// with its own little-endian builder and its own encoding of archive counts,
// strings and class tags (classes and objects numbered from 1, a new class
// as 0xFFFF with its record, a known one as 0x8000 | its number). It writes
// versions 85 to 89, bodies plain or in stored or deflated blocks cut
// anywhere, and every field it writes has a name by which a test can
// replace its bytes.
//
// Field names: "signature", "version", "reserved", "header.objects",
// "header.width", "header.height", "header.pasteboard", "header.frames",
// "header.rate", "header.first", "header.second", "header.preview",
// "preview.width", "preview.height", "preview.pixels", "blocks.count",
// "block[i].flag", "block[i].length", "block[i].data", "trailer"; in the
// body "list.count", "font", and per object "obj[i]." followed by "tag",
// "class", "type" (85, 86), "time" (85, 86), "paths.count",
// "path[j].count", "path[j].node[k]", "path[j].closed", "path[j].tail",
// "style", "hidden", "route.count", "route.node[k]", "route.closed",
// "route.tail", "keys.count", "key[k].tag", "key[k].class",
// "key[k].time" ... "key[k].fade", "key[k].style", "reserved.route",
// "reserved.keys", "group.up", "group.level", "group.next" (87 to 89),
// "start.count", "start.path[j]..." (85, 86); a text object's tail after
// them: "text.record", "text.flag", "text.base", "cmds.count" and per
// command "cmd[c].type", "cmd[c].size", "cmd[c].data". The vector
// program's records after the list (DocSpec::tail): "guides.colour",
// "guides.horz.count", "guides.horz[i]" (position and count),
// "guides.vert.count", "guides.vert[i]", "guides.reserved", "guides.snap";
// "grid.reserved1", "grid.colour", "grid.spacing" (x and y),
// "grid.reserved2", "grid.snap"; "bg.kind", "bg.colour", "bg.video",
// "bg.start", "bg.image", "bg.fit", "bg.centre"; from version 86
// "fonts.count" and per font "fonts[i].no" and "fonts[i].face".

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vector/paths/PathRecords.h"

namespace zvxtest {

using Bytes = std::vector<uint8_t>;
using StyleBytes = std::array<uint8_t, 8728>;

struct PathSpec {
    std::vector<tagZNODE> nodes;
    int32_t closed = 1;
    bool layer = false;
};

struct KeySpec {
    double time = 0.0;
    double len = 0.0;
    double cx = 1.0;
    double cy = 1.0;
    double angle = 0.0;
    uint32_t fade = 0;
    StyleBytes style{};
};

// What a text object adds to a vector object: the text record as it is
// stored, the flag, the base point and the command list.
struct TextCmdSpec {
    uint32_t type = 0;
    Bytes data;
};

struct TextSpec {
    Bytes record;
    uint32_t flag = 1;
    double baseX = 0.0, baseY = 0.0;
    std::vector<TextCmdSpec> commands;
};

struct ObjSpec {
    std::vector<PathSpec> paths;
    StyleBytes style{};
    uint32_t hidden = 0;
    PathSpec route{{}, 0, false};
    std::vector<KeySpec> keys;
    // Group record of versions 87 to 89.
    int32_t upLevel = 0, level = 0, next = 0;
    // Full record of versions 85 and 86.
    int32_t type = 0;
    double time = 0.0;
    std::vector<PathSpec> startPaths;
    // The first key written as a null object (tag 0) instead.
    bool nullKey = false;
    // A text object (class CObjText, type 1 in the full record).
    std::optional<TextSpec> text;
};

// The vector program's records after the object list: guides and grid
// options, the reference background and the font table, with the values of
// a new document.
struct GuideSpec {
    double pos = 0.0;
    int32_t count = 1;
};

struct FontEntrySpec {
    uint32_t no = 0;
    std::string face;
};

struct TailSpec {
    uint32_t guideColour = 0xFF0000;
    std::vector<GuideSpec> horz, vert;
    int32_t guideReserved = 0;
    double guideSnap = 5.0;
    int32_t gridReserved1 = 0;
    uint32_t gridColour = 0x0000FF;
    double spacingX = 20.0, spacingY = 20.0;
    int32_t gridReserved2 = 0;
    double gridSnap = 5.0;
    int32_t bgKind = 0;
    uint32_t bgColour = 0xFFFFFF;
    std::string bgVideo;
    int32_t bgStart = 0;
    std::string bgImage;
    int32_t bgFit = 1, bgCentre = 1;
    std::vector<FontEntrySpec> fonts;
};

struct PreviewSpec {
    int32_t width = 0;
    int32_t height = 0;
    Bytes pixels;
};

struct DocSpec {
    uint32_t version = 89;
    int32_t width = 320;
    int32_t height = 240;
    double pasteboard = 1.5;
    int32_t frames = 50;
    double rate = 25.0;
    std::string first, second;
    bool preview = false;
    PreviewSpec previewImage;
    std::vector<ObjSpec> objects;
    // The vector program's records after the object list (none when
    // empty), then further bytes.
    std::optional<TailSpec> tail;
    Bytes font;
    // The zlib level of deflated blocks (the suite's compression library
    // uses zlib's default, -1).
    int deflateLevel = 9;
    // Versions 88 and 89: the body offsets at which blocks end (the last
    // block takes the rest) and which blocks are deflated (the last entry
    // holds for the blocks after it; none: all deflated).
    std::vector<size_t> cuts;
    std::vector<bool> deflate;
    // The body written as it is, without blocks, whatever the version (the
    // form the library's own writers give, for golden bytes).
    bool plainBody = false;
    int32_t trailer = 0;
};

// A field's place in the bytes it was written into.
struct Field {
    size_t offset;
    size_t size;
};

// Bytes that replace a field when it is written, by name.
using Patches = std::map<std::string, Bytes>;

struct Written {
    Bytes bytes;
    std::map<std::string, Field> fields;
};

// The body: the object list in the version's form, then the font data.
Written WriteBody(const DocSpec& spec, const Patches& patches = {});
// The whole file; body fields are patched before blocks are made.
Written WriteDoc(const DocSpec& spec, const Patches& patches = {});

// Field values as bytes, for patches.
Bytes I32(int32_t v);
Bytes U32(uint32_t v);
Bytes U16(uint16_t v);
Bytes F64(double v);
Bytes Str(const std::string& s);

} // namespace zvxtest
