#pragma once
// Test-only writer of the other editor's project files. The archive is
// laid out byte by byte (text prefixes, DWORDs, doubles, times, clip
// records, the coloured-text record, packed GETEFFs and packed save
// settings), so a test can lie about lengths, counts and versions. Path
// lists come from the path classes' own archive record. The result is
// stored as the stream "Contents" of a compound file, or left plain.

#include <cstdint>
#include <string>
#include <vector>

namespace nktest {

using Bytes = std::vector<uint8_t>;

class Archive {
public:
    Archive& U8(uint8_t v);
    Archive& U16(uint16_t v);
    Archive& U32(uint32_t v);
    Archive& F64(double v);
    // A text with its length prefix (1, 3 or 7 bytes).
    Archive& Text(const std::string& text);
    Archive& Raw(const Bytes& bytes);
    Archive& Zero(size_t count);
    Bytes bytes;
};

// The video file library's packed save record ("ZVSD", version 1, total
// size, format identifier, the 444-byte record image, the format's own
// block), with the audio fields at +56, +58 and +60 of the image.
Bytes PackedSettings(uint32_t formatId, uint16_t channels = 2, uint16_t bits = 16, uint32_t rate = 44100);
// A save settings block: the DWORD length and the bytes (none: length 0).
Bytes SettingsBlock(const Bytes& packed);

// A packed GETEFF: the 120-byte fixed part, the curve (steps, count, a
// reserved word, the keys) and the option bytes.
struct Geteff {
    std::string module = "XFADE.VFX";
    std::string name = "Cross Fade";
    uint32_t caps = 0, identity = 0, flags = 0;
    uint32_t direction = 0;
    std::vector<std::pair<uint32_t, float>> keys{{0, 0.0f}, {14, 1.0f}};
    Bytes options;
};
Bytes PackedGeteff(const Geteff& effect);

// The coloured-text record: layout (kerning, align, word, line spacing),
// one font, the characters in that font.
Bytes ClrText(const std::string& text, int align, const std::string& face = "Serif", double points = 24.0);
// A path list of `paths` ellipses, through the path classes.
Bytes PathList(int paths);

// Clip records, each starting with its kind.
struct Base {
    uint32_t start = 0, offset = 0, duration = 1000;
    uint32_t storedKind = 0; // the base record's own kind word; 0: the clip's kind
};
Bytes VideoClip(const Base& base, const std::string& path, uint32_t fadeIn, uint32_t fadeOut, double volume,
                uint32_t fileTime = 1000000000);
Bytes AudioClip(const Base& base, const std::string& path, uint32_t fadeIn, uint32_t fadeOut, double volume,
                uint32_t rate);
Bytes ImageClip(const Base& base, const std::string& path);
Bytes ColorClip(const Base& base, uint32_t colour);
// With a style below 100, one path list per character follows.
Bytes TitleClip(const Base& base, const std::string& text, int align, uint32_t style);
Bytes EffectClip(const Base& base, const Bytes& packed);
// A clip of any kind with only the base record after it.
Bytes BareClip(uint32_t kind, const Base& base);

struct Track {
    uint32_t type = 0;
    std::vector<Bytes> clips;
    int64_t count = -1; // a count that lies
};

struct Doc {
    std::string version = "4.00";
    std::string text1 = "Holiday", text2 = "Edited", text3 = "unused";
    Bytes settings1 = SettingsBlock({});
    uint32_t valueA = 11, valueB = 22, valueC = 33, relative = 0;
    Track tracks[4] = {{0, {}}, {1, {}}, {2, {}}, {3, {}}};
    Bytes settings2 = SettingsBlock({});
};
Bytes Serialize(const Doc& doc);

// A project with a clip of every kind on its tracks: media paths that need
// not exist, and a transition of "XFADE.VFX" with 16 option bytes.
Doc SampleProject();

// The stream "Contents" of a new compound file; false when it could not
// be made.
bool WriteCompound(const std::string& path, const Bytes& contents, const std::string& stream = "Contents");
void WritePlain(const std::string& path, const Bytes& bytes);
Bytes ReadAll(const std::string& path);

} // namespace nktest
