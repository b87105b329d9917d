// The MPEG type sets of "CapMPTyp.ini": read with every value the plug-in
// indexes or divides with brought into its range (the file is the user's
// to edit), the default set written into a file without any, and the
// modifiable sets written back.

#include "capture/plugins/dshowcap/TypeSets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/kernel/Profile.h"

namespace dshowcap {

namespace {

// Sets live in sections numbered from 0, so set 2 is "MPEG_TYPE_SETTING_2". The index of the last
// chosen set is kept in a section of its own.
constexpr const char* kSelectSection = "TYPE_SELECT_SEC";
constexpr const char* kSetSection = "MPEG_TYPE_SETTING_";
constexpr int kMaxSets = 256;

// The two frame counts must agree with the 3 P and 2 B frames ReadTypeSets gives the default set:
// 2 + 1 = 3 per subgroup, and 3 * (3 + 1) = 12 per group.
MPEGENCPARAMS DefaultBlock() {
    MPEGENCPARAMS b{};
    b.frames_in_group = 12;
    b.frames_in_subgroup = 3;
    b.mpeg_type = 0;
    b.frame_rate_code = 5;
    b.bit_rate = 2097152;
    b.me_performance = 3;
    b.DS_profile = 4;
    b.DS_level = 8;
    b.pixel_aspect_ratio = 2;
    b.video_format = 2;
    b.hD1_mode = 0;
    b.audio_mode = 1;
    b.audio_bitrate_index = 5;
    b.audio_frequency = 44100;
    return b;
}

int ReadInt(const std::string& section, const char* key, int fallback, const std::string& file) {
    return static_cast<int>(GetPrivateProfileInt(section.c_str(), key, fallback, file.c_str()));
}

bool WriteInt(const std::string& section, const char* key, long value, const std::string& file) {
    // 24 characters hold a 64-bit long: at most 19 digits, a sign and the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    return WritePrivateProfileString(section.c_str(), key, text, file.c_str()) != 0;
}

// Unlike std::clamp, a value outside the range becomes the fallback and not the nearest end.
int InRange(int value, int low, int high, int fallback) { return value >= low && value <= high ? value : fallback; }

std::string SetName(int n) { return kSetSection + std::to_string(n); }

// False when the file cannot be written.
bool WriteSet(const MpegTypeSet& t, int n, const std::string& file, TypeSetKeys keys) {
    const std::string section = SetName(n);
    // The name is what ReadTypeSets counts sets by, so a section without one is not seen as a set.
    const bool ok = WritePrivateProfileString(section.c_str(), "SpecialTypeName", t.name, file.c_str()) != 0;
    WriteInt(section, "nWidth", t.width, file);
    WriteInt(section, "nHeight", t.height, file);
    WriteInt(section, "bAllowModify", t.allowModify, file);
    WriteInt(section, "bFixedFrameSize", t.fixedSize, file);
    const MPEGENCPARAMS& b = t.block;
    WriteInt(section, "frames_in_group", b.frames_in_group, file);
    WriteInt(section, "frames_in_subgroup", b.frames_in_subgroup, file);
    WriteInt(section, "mpeg_type", b.mpeg_type, file);
    WriteInt(section, "bit_rate", b.bit_rate, file);
    WriteInt(section, "frame_rate_code", b.frame_rate_code, file);
    WriteInt(section, "me_performance", b.me_performance, file);
    WriteInt(section, "pixel_aspect_ratio", b.pixel_aspect_ratio, file);
    WriteInt(section, "video_format", b.video_format, file);
    WriteInt(section, "hD1_mode", b.hD1_mode, file);
    WriteInt(section, "audio_mode", b.audio_mode, file);
    WriteInt(section, "audio_bitrate_index", b.audio_bitrate_index, file);
    WriteInt(section, "audio_frequency", b.audio_frequency, file);
    // The two key families exclude each other, and ReadSet branches the same way; a key added to
    // one side here needs its counterpart there.
    if (keys == TypeSetKeys::Vfw) {
        WriteInt(section, "n_closed_gop_count", t.closedGops, file);
        WriteInt(section, "bit_rate_mode", t.bitRateMode, file);
    } else {
        WriteInt(section, "DS_profile", b.DS_profile, file);
        WriteInt(section, "DS_level", b.DS_level, file);
    }
    WriteInt(section, "I_Frame_Only", t.iFrameOnly, file);
    WriteInt(section, "number_of_P_frame", t.pFrames, file);
    // The write stands before "&& ok" so that the last key is still written when the name failed.
    return WriteInt(section, "number_of_B_frame", t.bFrames, file) && ok;
}

// One set as the file has it; the values the plug-in indexes or divides
// with are brought into their ranges, since the file is the user's to edit.
MpegTypeSet ReadSet(int n, const std::string& file, TypeSetKeys keys) {
    const std::string section = SetName(n);
    // Zeroing first matters for fields that are not read on every path, such as closedGops when
    // the keys are not Vfw.
    MpegTypeSet t{};
    GetPrivateProfileString(section.c_str(), "SpecialTypeName", "", t.name, sizeof t.name, file.c_str());
    t.name[sizeof t.name - 1] = 0;
    t.width = ReadInt(section, "nWidth", 320, file);
    t.height = ReadInt(section, "nHeight", 240, file);
    t.allowModify = static_cast<short>(ReadInt(section, "bAllowModify", 0, file) != 0);
    t.fixedSize = static_cast<short>(ReadInt(section, "bFixedFrameSize", 1, file) != 0);
    // An unusable fixed size drops only the flag: a width of 5000 stays in t.width, but fixedSize
    // becomes 0.
    if (t.fixedSize && (t.width <= 0 || t.height <= 0 || t.width > 4096 || t.height > 4096))
        t.fixedSize = 0;
    MPEGENCPARAMS& b = t.block;
    b.mpeg_type = std::clamp(ReadInt(section, "mpeg_type", 0, file), 0, 1);
    b.bit_rate = ReadInt(section, "bit_rate", 2097152, file);
    b.frame_rate_code = std::clamp(ReadInt(section, "frame_rate_code", 5, file), 1, 5);
    b.me_performance = std::clamp(ReadInt(section, "me_performance", 3, file), 1, 15);
    // An out-of-range code goes back to the default, so 0 or 16 gives 2, where a clamp would give
    // 1 or 15.
    b.pixel_aspect_ratio = InRange(ReadInt(section, "pixel_aspect_ratio", 2, file), 1, 15, 2);
    b.video_format = ReadInt(section, "video_format", 2, file);
    b.hD1_mode = ReadInt(section, "hD1_mode", 0, file) != 0;
    b.audio_mode = std::clamp(ReadInt(section, "audio_mode", 1, file), 0, 3);
    b.audio_bitrate_index = InRange(ReadInt(section, "audio_bitrate_index", 5, file), 0, 9, 5);
    // Only two rates can come out: 48000 is kept, and anything else, 32000 for example, becomes
    // 44100.
    b.audio_frequency = ReadInt(section, "audio_frequency", 44100, file) == 48000 ? 48000 : 44100;
    if (keys == TypeSetKeys::Vfw) {
        // With Vfw keys these two are not looked up in the file; they get the same values as
        // DefaultBlock.
        b.DS_profile = 4;
        b.DS_level = 8;
        t.closedGops = std::clamp(ReadInt(section, "n_closed_gop_count", 0, file), 0, 25);
        t.bitRateMode = ReadInt(section, "bit_rate_mode", 1, file) == 2 ? 2 : 1;
    } else {
        b.DS_profile = ReadInt(section, "DS_profile", 4, file);
        b.DS_level = ReadInt(section, "DS_level", 8, file);
        t.bitRateMode = 1;
    }
    t.iFrameOnly = static_cast<short>(ReadInt(section, "I_Frame_Only", 0, file) != 0);
    t.pFrames = static_cast<short>(std::clamp(ReadInt(section, "number_of_P_frame", 3, file), 0, 4));
    t.bFrames = static_cast<short>(std::clamp(ReadInt(section, "number_of_B_frame", 2, file), 0, 6));
    // Both counts are derived from the P and B numbers, and the file's own frames_in_group and
    // frames_in_subgroup are ignored. The clamps above keep the subgroup within 1 to 7 and the
    // group within 1 to 35, so neither can be zero.
    b.frames_in_subgroup = t.bFrames + 1;
    b.frames_in_group = (t.bFrames + 1) * (t.pFrames + 1);
    return t;
}

} // namespace

// Works on a copy, so the overrides for I-frame-only and mpeg_type 1 never reach the stored set,
// and its own frame counts return once iFrameOnly is cleared.
MPEGENCPARAMS CurrentBlock(const MpegTypeSet& t) {
    MPEGENCPARAMS b = t.block;
    if (t.iFrameOnly) {
        b.frames_in_group = 1;
        b.frames_in_subgroup = 1;
    }
    if (b.mpeg_type == 1)
        b.hD1_mode = 0;
    std::memset(b.reserved, 0, sizeof b.reserved);
    return b;
}

bool ReadTypeSets(const std::string& file, const std::string& defaultName, std::vector<MpegTypeSet>* sets,
                  int* selected, TypeSetKeys keys) {
    sets->clear();
    int count = 0;
    char name[64];
    // Counting stops at the first missing or empty name: with sections 0, 1 and 3 the count is 2,
    // and section 3 is not loaded.
    while (count < kMaxSets &&
           GetPrivateProfileString(SetName(count).c_str(), "SpecialTypeName", "", name, sizeof name, file.c_str()) > 0)
        ++count;
    if (count == 0) {
        // The error code keeps create_directories from throwing on a file system error; a failure
        // shows up in the read-back below.
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
        MpegTypeSet t{};
        std::snprintf(t.name, sizeof t.name, "%s", defaultName.c_str());
        t.allowModify = 1;
        t.block = DefaultBlock();
        t.pFrames = 3;
        t.bFrames = 2;
        t.bitRateMode = 1;
        WriteSet(t, 0, file, keys);
        // Reading the name back decides success, not WriteSet's result. An empty defaultName
        // therefore also returns false, with sets empty and *selected untouched.
        if (GetPrivateProfileString(SetName(0).c_str(), "SpecialTypeName", "", name, sizeof name, file.c_str()) == 0)
            return false;
        // The new set now goes through ReadSet like any other, so the caller gets it as the file
        // holds it.
        count = 1;
    }
    // The stored index may point past the sets found; with 2 sets, a value of 2 or -1 selects 0.
    int last = ReadInt(kSelectSection, "LastSelectType", 0, file);
    for (int n = 0; n < count; ++n)
        sets->push_back(ReadSet(n, file, keys));
    *selected = last >= 0 && last < count ? last : 0;
    return true;
}

bool WriteTypeSets(const std::string& file, const std::vector<MpegTypeSet>& sets, int selected, TypeSetKeys keys) {
    bool ok = WriteInt(kSelectSection, "LastSelectType", selected, file);
    // The position in the vector is the section number, so callers must keep the order
    // ReadTypeSets gave. A set that is not modifiable is skipped but keeps its number. Sections
    // beyond the end of the vector are not removed.
    for (size_t n = 0; n < sets.size(); ++n)
        if (sets[n].allowModify)
            ok = WriteSet(sets[n], static_cast<int>(n), file, keys) && ok;
    return ok;
}


} // namespace dshowcap
