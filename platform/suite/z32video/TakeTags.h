#pragma once
// Inside the video file library: the time code and reel name a capture
// leaves in its file ("ISMP" and "RLNM" chunks at the end of an AVI file's
// last RIFF, the private packet of an MPEG file), given as misc data 114
// (an 8-byte time code record) and 115 (the 50-byte reel name), and handed
// by a saving host to the file it writes.

#include <string>

#include "platform/suite/z32video/Format.h"

namespace z32video {

struct TakeTags {
    std::string timeCode; // "hh:mm:ss:ff", '.' or ';' before the frames for drop frame
    std::string reel;
    bool Empty() const { return timeCode.empty() && reel.empty(); }
};

constexpr int kTimeCodeRecordBytes = 8;
constexpr int kReelNameBytes = 50;

// Reads the chunks that follow the last RIFF's own content; false when
// the file cannot be read or holds neither.
bool ReadAviTags(const std::string& path, TakeTags& tags);
// Appends the chunks that have text to the last RIFF, which grows by them.
bool AppendAviTags(const std::string& path, const TakeTags& tags);
bool ReadMpegTags(const std::string& path, TakeTags& tags);

// Misc data 114 and 115 of a file with these tags; 0 for other items and
// for a tag the file lacks.
int TagMiscData(const TakeTags& tags, int item, void* buffer, int size);
// The tags a saving host gives for the file it writes (messages 114 and
// 115, each into a buffer of its size).
TakeTags AskTags(LPVIOSAVEINFO info, VIOSAVEPROC proc);

// The 8-byte record: hours 32-bit little-endian, minutes, seconds and
// frames a byte each, then 1 for drop frame. False for a text that is no
// time code.
bool TimeCodeRecordOfText(const std::string& text, BYTE record[kTimeCodeRecordBytes]);
std::string TextOfTimeCodeRecord(const BYTE record[kTimeCodeRecordBytes]);

} // namespace z32video
