#pragma once
// The records of the video editor's project files, as the project reader
// hands them to the editor.
//
// Every record that is stored in a file keeps its stored bytes in a fixed
// array of exactly the stored size; the named fields are read and written
// through typed accessors (little-endian, as stored). A field that the file
// uses as a pointer slot holds 0 in those bytes: the block it names is a
// real pointer member beside the bytes. Everything the pointers reach
// belongs to the reader until zveEnd.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/base/Types.h"

// Little-endian access to a record's stored bytes.
template <size_t N> struct DvpStored {
    static constexpr size_t kSize = N;
    BYTE bytes[N];

    WORD U16(size_t at) const { return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8)); }
    SHORT I16(size_t at) const { return static_cast<SHORT>(U16(at)); }
    DWORD U32(size_t at) const {
        return static_cast<DWORD>(bytes[at]) | (static_cast<DWORD>(bytes[at + 1]) << 8) |
               (static_cast<DWORD>(bytes[at + 2]) << 16) | (static_cast<DWORD>(bytes[at + 3]) << 24);
    }
    LONG I32(size_t at) const { return static_cast<LONG>(U32(at)); }
    float F32(size_t at) const {
        const DWORD v = U32(at);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    void SetU16(size_t at, WORD v) {
        bytes[at] = static_cast<BYTE>(v);
        bytes[at + 1] = static_cast<BYTE>(v >> 8);
    }
    void SetU32(size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<BYTE>(v >> (8 * i));
    }
    void SetF32(size_t at, float f) {
        DWORD v;
        std::memcpy(&v, &f, 4);
        SetU32(at, v);
    }
};

// A time code: signed hours (negative: no time), then minutes, seconds and
// frames of one byte each and one unused byte.
struct DVPTIMECODE : DvpStored<8> {
    LONG Hours() const { return I32(0); }
    BYTE Minutes() const { return bytes[4]; }
    BYTE Seconds() const { return bytes[5]; }
    BYTE Frames() const { return bytes[6]; }
    // The frame number at a whole frame rate, -1 when the hours are
    // negative. The arithmetic wraps at 32 bits.
    LONG FrameNumber(LONG fps) const;
    // Negative minutes, seconds and frames are stored as 0; each keeps its
    // low byte.
    void Set(LONG hours, LONG minutes, LONG seconds, LONG frames);
    void SetFrameNumber(DWORD frame, LONG fps);
    // a - b on the frame numbers taken as unsigned values, 0 when b is the
    // later one.
    static DWORD Difference(const DVPTIMECODE& a, const DVPTIMECODE& b, LONG fps);
};
static_assert(sizeof(DVPTIMECODE::bytes) == 8);

// The file header ("head"): the version word at byte 4.
struct DVPHEADER : DvpStored<20> {
    DWORD Version() const { return U32(4); }
};
static_assert(sizeof(DVPHEADER::bytes) == 20);

// Descriptive texts: three pointers left empty, the subject (a 128-byte
// block) and the comment (a 512-byte block).
constexpr int DVP_SUBJECT_SIZE = 128;
constexpr int DVP_COMMENT_SIZE = 512;
struct DVPINFO {
    char* unused[3];
    char* subject;
    char* comment;
};

// The editor's preferences ("pref"), handed over uninterpreted.
struct DVPPREF : DvpStored<544> {};
static_assert(sizeof(DVPPREF::bytes) == 544);

// One window position record of "wpos": four values not interpreted.
struct DVPWINPOS : DvpStored<16> {};

struct DVPLEVELPOINT : DvpStored<12> {
    const DVPTIMECODE& Time() const { return *reinterpret_cast<const DVPTIMECODE*>(bytes); }
    LONG Level() const { return I32(8); }
};
static_assert(sizeof(DVPLEVELPOINT::bytes) == 12);

// A cue: its time and a zero-terminated name of 64 bytes.
struct DVPCUE : DvpStored<72> {
    const DVPTIMECODE& Time() const { return *reinterpret_cast<const DVPTIMECODE*>(bytes); }
    const char* Name() const { return reinterpret_cast<const char*>(bytes + 8); }
};
static_assert(sizeof(DVPCUE::bytes) == 72);

constexpr int DVP_NOTE_SIZE = 256;
constexpr int DVP_MAX_LEVELPOINTS = 99;

// A track item ("item"). Pointer slots: the note at 112, the level points
// at 120 and the cue block at 132.
struct DVPITEM : DvpStored<196> {
    BYTE* note = nullptr;                 // DVP_NOTE_SIZE bytes
    DVPLEVELPOINT* levelPoints = nullptr; // LevelPointCount() points
    DVPCUE* cues = nullptr;               // the "ccue" chunk's data
    DWORD cueBlockSize = 0;               // bytes of the cue block

    const DVPTIMECODE& InPoint() const { return *reinterpret_cast<const DVPTIMECODE*>(bytes + 8); }
    const DVPTIMECODE& OutPoint() const { return *reinterpret_cast<const DVPTIMECODE*>(bytes + 16); }
    LONG Kind() const { return I32(24); }
    WORD FileId() const { return U16(28); }
    void SetFileId(WORD id) { SetU16(28, id); }
    const DVPTIMECODE& ColourLength() const { return *reinterpret_cast<const DVPTIMECODE*>(bytes + 32); }
    WORD OverlayKind() const { return U16(60); }
    DWORD Colour() const { return U32(64); }
    const DVPTIMECODE& Start() const { return *reinterpret_cast<const DVPTIMECODE*>(bytes + 68); }
    DWORD LevelPointCount() const { return U32(116); }
    DWORD CueCount() const { return U32(128); }
};
static_assert(sizeof(DVPITEM::bytes) == 196);

// Item kinds.
constexpr LONG DVPITEM_ANIMATION = 5;
constexpr LONG DVPITEM_MOVIE_FIRST = 6;
constexpr LONG DVPITEM_MOVIE_LAST = 8;
constexpr LONG DVPITEM_TITLE = 11;
constexpr LONG DVPITEM_COLOUR = 12;

// A track entry of the project: two words handed over, the item count at 8
// and the item array's pointer slot at 12.
struct DVPTRACK : DvpStored<16> {
    DWORD ItemCount() const { return U32(8); }
};
static_assert(sizeof(DVPTRACK::bytes) == 16);

constexpr int DVP_TRACKS = 203;
constexpr int DVP_OVERLAY_TRACKS = 102;

// The project record ("proj"): the track table at 268, frames per second
// at 3892. The item arrays of the tracks stand beside the bytes.
struct DVPPROJ : DvpStored<3916> {
    DVPITEM* items[DVP_TRACKS] = {};

    DVPTRACK& Track(int i) { return *reinterpret_cast<DVPTRACK*>(bytes + 268 + 16 * i); }
    const DVPTRACK& Track(int i) const { return *reinterpret_cast<const DVPTRACK*>(bytes + 268 + 16 * i); }
    LONG FramesPerSecond() const { return I32(3892); }
};
static_assert(sizeof(DVPPROJ::bytes) == 3916);

// Slot 0: the project.
struct DVPPROJECT {
    DVPHEADER* header;
    DVPINFO* info;
    DVPPREF* pref;
    DVPPROJ* proj;
    DVPWINPOS windows[3];
};

// Slot 1: the project's cue points.
struct DVPCUES {
    DWORD count;
    DVPCUE* cues;
};

// The format records.
struct DVPSVOP : DvpStored<584> {};
struct DVPPVOP : DvpStored<84> {
    WORD SegmentCount() const { return U16(72); }
};
// A segment; the caller may hang blocks at 56 and 60 of the first one.
struct DVPSEGMENT : DvpStored<112> {
    BYTE* block56 = nullptr;
    BYTE* block60 = nullptr;
};
// The reuse record; the caller may hang a block at 508.
struct DVPRUSE : DvpStored<564> {
    BYTE* block508 = nullptr;
};
static_assert(sizeof(DVPSVOP::bytes) == 584);
static_assert(sizeof(DVPPVOP::bytes) == 84);
static_assert(sizeof(DVPSEGMENT::bytes) == 112);
static_assert(sizeof(DVPRUSE::bytes) == 564);

// Slot 2: the formats.
struct DVPFORMAT {
    DVPSVOP* svop;
    DVPPVOP* pvop;
    DVPSEGMENT* segments; // SegmentCount() of pvop
    DVPRUSE* ruse;
};

// An overlay key ("orec").
struct DVPOVERLAYKEY : DvpStored<112> {};
static_assert(sizeof(DVPOVERLAYKEY::bytes) == 112);

// A key header ("emkf", "omkf"): first word, key count, key array slot.
// Effect keys are 8 bytes each, as stored; overlay keys are DVPOVERLAYKEY.
struct DVPKEYHEADER : DvpStored<12> {
    BYTE* effectKeys = nullptr;           // 8 x KeyCount() bytes
    DVPOVERLAYKEY* overlayKeys = nullptr; // KeyCount() keys
    DWORD Length() const { return U32(0); }
    DWORD KeyCount() const { return U32(4); }
};
static_assert(sizeof(DVPKEYHEADER::bytes) == 12);

constexpr DWORD DVPEFFECT_HASOPTIONS = 0x100;

// An effect ("evfx"): flags at 28, key header slot at 100, option size at
// 104 and option data slot at 108.
struct DVPEFFECT : DvpStored<148> {
    DVPKEYHEADER* keyHeader = nullptr;
    BYTE* optionData = nullptr;
    DWORD Flags() const { return U32(28); }
    DWORD OptionSize() const { return U32(104); }
};
static_assert(sizeof(DVPEFFECT::bytes) == 148);

// Slot 3: the effects.
struct DVPEFFECTS {
    DWORD count;
    DVPEFFECT* effects;
};

// An overlay ("oitm"): kind at 0, key header slot at 84.
struct DVPOVERLAY : DvpStored<108> {
    DVPKEYHEADER* keyHeader = nullptr;
    WORD Kind() const { return U16(0); }
};
static_assert(sizeof(DVPOVERLAY::bytes) == 108);

// Slot 4: the overlays, one per item with an overlay kind on the first 102
// tracks.
struct DVPOVERLAYS {
    DWORD count;
    DVPOVERLAY* overlays;
};

// The path header ("vpfh") and one path ("dtvp").
struct DVPPATHHEADER : DvpStored<12> {
    DWORD HeaderSize() const { return U32(4); }
    WORD Version() const { return U16(8); }
    WORD Count() const { return U16(10); }
};
struct DVPPATH : DvpStored<852> {};
static_assert(sizeof(DVPPATHHEADER::bytes) == 12);
static_assert(sizeof(DVPPATH::bytes) == 852);

// Slot 5: the paths.
struct DVPPATHS {
    DVPPATHHEADER header;
    WORD* ids;
    WORD* sizes;
    DVPPATH* paths;
};

// A title: text length at 20, text slot at 28 (a block of length + 32
// bytes, zero-terminated), range flag at 136 with the range at 148..152.
struct DVPTITLE : DvpStored<160> {
    char* text = nullptr;
    DWORD TextLength() const { return U32(20); }
    DWORD Flags() const { return U32(24); }
};
static_assert(sizeof(DVPTITLE::bytes) == 160);

constexpr DWORD DVPTITLES_VERSION = 0x40000;

// Slot 6: the titles; the stored 12-byte header keeps its array slot at 8.
struct DVPTITLES : DvpStored<12> {
    DVPTITLE* titles = nullptr;
    DWORD Version() const { return U32(0); }
    WORD Count() const { return U16(4); }
};

// A colour key: the key word and a block holding the key's value.
struct DVPCOLOURKEY {
    DWORD word;
    DWORD* value;
};

// A colour ("dscc"): record size at 0, key count at 24, key list slot at 28.
struct DVPCOLOUR : DvpStored<36> {
    DVPCOLOURKEY* keys = nullptr;
    DWORD KeyCount() const { return U32(24); }
};
static_assert(sizeof(DVPCOLOUR::bytes) == 36);

// Slot 7: the colours.
struct DVPCOLOURS {
    DWORD size; // of the stored colour header, 8 + 4 x count
    LONG count;
    DVPCOLOUR* colours;
};

// The scratch pad's header; its signed 16-bit entry count at 30.
struct DVPSCRATCHHEADER : DvpStored<32> {
    SHORT Count() const { return I16(30); }
};
static_assert(sizeof(DVPSCRATCHHEADER::bytes) == 32);
constexpr int DVP_SCRATCH_ENTRY = 14;

// Slot 8: the scratch pad.
struct DVPSCRATCH {
    DVPSCRATCHHEADER* header;
    BYTE* entries; // Count() entries of DVP_SCRATCH_ENTRY bytes
};

// A key of a filter record's key sequence: the key word and its record
// (4 bytes for the head's keys, the slot's option size for a slot's keys;
// none when that size is 0).
struct DVPFILTERKEY {
    DWORD word;
    BYTE* record;
};

// An option slot of a filter record: option size at 4, key count at 32,
// key array slot at 36.
struct DVPFILTERSLOT : DvpStored<44> {
    DVPFILTERKEY* keys = nullptr;
    DWORD OptionSize() const { return U32(4); }
    DWORD KeyCount() const { return U32(32); }
};
static_assert(sizeof(DVPFILTERSLOT::bytes) == 44);

// A filter record, 56 + 44 x N bytes as stored: the head (record size at 0,
// end position at 32, key count at 36, key array slot at 40, slot count at
// 52) and its N option slots.
struct DVPFILTERREC : DvpStored<56> {
    DVPFILTERKEY* keys = nullptr;
    DVPFILTERSLOT* slots = nullptr; // SlotCount() slots
    DWORD EndPosition() const { return U32(32); }
    DWORD KeyCount() const { return U32(36); }
    DWORD SlotCount() const { return U32(52); }
};
static_assert(sizeof(DVPFILTERREC::bytes) == 56);

// The filter bodies: size 8 + 4 x count, the count and the records.
struct DVPFILTERBODIES {
    DWORD size;
    DWORD count;
    DVPFILTERREC** records;
};

// Slot 9: the filters. The list is one block of 532 + 344 x n bytes in the
// filter catalog's layout.
struct DVPFILTERS {
    BYTE* list;
    DVPFILTERBODIES* bodies;
};

// The file list's header ("vioh").
struct DVPFILEHEADER : DvpStored<28> {
    DWORD HeaderSize() const { return U32(0); }
    WORD Version() const { return U16(4); }
    WORD VideoCount() const { return U16(6); }
    WORD AudioCount() const { return U16(8); }
    WORD ImageCount() const { return U16(10); }
};
static_assert(sizeof(DVPFILEHEADER::bytes) == 28);

constexpr DWORD DVP_PROXY_NAME = 128;
constexpr DWORD DVP_MIN_WAVEFORMAT = 16;
constexpr DWORD DVP_MAX_WAVEFORMAT = 4096;

// A video file: 452 bytes stored in "dtav" and 20 of calibration at 452.
// Pointer slots: video format 312, audio format 316, proxy 360, reel 376.
struct DVPAVFILE : DvpStored<472> {
    BYTE* videoFormat = nullptr; // VideoFormatSize() bytes
    BYTE* audioFormat = nullptr;
    DWORD audioFormatSize = 0;
    char* proxy = nullptr; // DVP_PROXY_NAME bytes
    char* reel = nullptr;  // DVP_PROXY_NAME bytes
    DWORD HasVideo() const { return U32(268); }
    DWORD HasAudio() const { return U32(272); }
    DWORD VideoFormatSize() const { return U32(332); }
    WORD Calibrated() const { return U16(396); }
};
static_assert(sizeof(DVPAVFILE::bytes) == 472);

// An audio file ("dtwv"): the audio format slot at 272.
struct DVPWAVEFILE : DvpStored<396> {
    BYTE* audioFormat = nullptr;
    DWORD audioFormatSize = 0;
};
static_assert(sizeof(DVPWAVEFILE::bytes) == 396);

// An image file ("dtim"): the proxy slot at 316.
struct DVPIMAGEFILE : DvpStored<412> {
    char* proxy = nullptr;
};
static_assert(sizeof(DVPIMAGEFILE::bytes) == 412);

// Slot 10: the files.
struct DVPFILES {
    DVPFILEHEADER header;
    WORD* videoIds;
    WORD* videoSizes;
    DVPAVFILE* videoFiles;
    WORD* audioIds;
    WORD* audioSizes;
    DVPWAVEFILE* audioFiles;
    WORD* imageIds;
    WORD* imageSizes;
    DVPIMAGEFILE* imageFiles;
};

// The caller's record of the eleven section records.
struct DVPSECTIONS {
    DVPPROJECT* project;
    DVPCUES* cues;
    DVPFORMAT* format;
    DVPEFFECTS* effects;
    DVPOVERLAYS* overlays;
    DVPPATHS* paths;
    DVPTITLES* titles;
    DVPCOLOURS* colours;
    DVPSCRATCH* scratch;
    DVPFILTERS* filters;
    DVPFILES* files;
};
