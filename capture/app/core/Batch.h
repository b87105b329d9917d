#pragma once
// The batch capture list: the tasks a device-controlled capture runs, each
// a range of the deck's tape with its target file and reel, and the batch
// file (.bcf) that keeps a list.
//
// A batch file is little-endian: a header, then the tasks in list order.
// Versions 8695 and 8696 have a 664-byte header (size word 664, version,
// task count, method word, subject[130], description[510], a reserved
// word, safe frames at the unaligned offset 650, ten reserved bytes) and
// time code words; 8696's task is 356 bytes (in, out, path[260], reel[52],
// re-capture flag, 32 reserved), 8695's its first 320. Older files have a
// 650-byte header without safe frames and frame counts for times: 8694
// tasks are in, out, path[260]; 8693 in, out, path[128]; lower versions use
// 356-byte records. Versions above 8696 are refused.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace capdesk {

struct BatchTask {
    uint32_t markIn = 0, markOut = 0;  // time code words
    std::string file;
    std::string reel;
    bool recapture = false;  // the last run failed it
};

inline constexpr int kBatchVersion = 8696;
inline constexpr int kBatchHeaderSize = 664;
inline constexpr int kBatchOldHeaderSize = 650;
inline constexpr int kBatchTaskSize = 356;
inline constexpr const char* kBatchOldReel = "Reel?";

struct BatchFile {
    int version = kBatchVersion;
    bool normalSpeed = true;  // the method word: 1 normal speed, 0 step by step
    std::string subject;      // at most 129 characters are kept
    std::string description;  // at most 509
    int safeFrames = 0;       // 0 to 99
    std::vector<BatchTask> tasks;
};

// Reads a batch file's bytes. The header's size word, version and task
// count must describe exactly the bytes there are; anything else (a short
// file, an oversized count, a wrong header size, a newer version) gives
// false and leaves *out as it was. The frame counts of old versions become
// time codes at `rate` in `timeFormat`; re-capture flags are cleared.
bool ReadBatchFile(const std::vector<uint8_t>& bytes, int rate, int timeFormat, BatchFile* out);
// The bytes of a version 8696 file of `file`'s tasks.
std::vector<uint8_t> WriteBatchFile(const BatchFile& file);
// The subject and description a batch file's header shows in the open
// dialog; false when the header is not one.
bool ReadBatchHeaderStrings(const std::vector<uint8_t>& bytes, std::string* subject, std::string* description);

// The batch run's log: lines ending in CR LF. A write that fails closes
// the log for the rest of the run, silently.
class BatchLog {
public:
    BatchLog() = default;
    ~BatchLog();
    BatchLog(const BatchLog&) = delete;
    BatchLog& operator=(const BatchLog&) = delete;
    // Creates the file anew (empty); false when it cannot.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    // The text with "Message: " before it when `prefix` is given.
    void Line(const std::string& text, const std::string& prefix = std::string());
    void BlankLine() { Line(std::string()); }

private:
    std::FILE* file_ = nullptr;
};

// Text in lower case (ASCII letters only).
std::string LowerText(std::string text);
// The fields of a task being added or edited in Batch Settings.
struct TaskFields {
    std::string reel, file;
    uint32_t markIn = 0, markOut = 0;
};
// What the task check needs of its surroundings.
struct TaskCheckContext {
    int rate = 30, timeFormat = 0;           // the deck's (time code counting)
    int frameRate = 15, frameRateDecimal = 0; // the capture's rate, whole and hundredths
    int deckFrameRate = 30;
    bool deck = false;                      // a deck is selected
    int32_t endOfMedia = -1;                // its media length (time code), -1 unknown
};
// The first rule a task breaks: the message, the control to focus, the
// error code (-328 for a task shorter than one captured frame); message 0
// when it passes. `edited` is the row being updated (-1 when adding): the
// duplicate rules skip it. The mark order, the length, the media's end, the
// duplicate marks and the duplicate file (case ignored) are checked in turn.
struct TaskCheckResult {
    int message = 0, focus = 0, error = 0;
};
TaskCheckResult CheckTaskFields(const TaskFields& fields, const std::vector<BatchTask>& tasks, int edited,
                                const TaskCheckContext& context);

// Whether a path names an editor's project: its last extension is "dvp"
// (case ignored), so "my.clip.dvp" is one and "a.dvp.bcf" is not.
bool IsProjectFile(const std::string& path);
// The task of a project's clip: its start on the tape (hours, then
// minutes, seconds and frames in the low three bytes of `msf`) counted at
// `rate` frames a second, and its length in frames.
BatchTask TaskOfProjectClip(const std::string& file, uint32_t hours, uint32_t msf, long frames,
                            const std::string& reel, int rate, int timeFormat);

// Sorts tasks by a column of the task list (0 reel, 1 mark in, 2 mark out,
// 3 file), ascending, texts without regard to case; ties go to the next
// columns (reel: then mark in, mark out and file; mark in: then mark out
// and file; mark out: then file). The sort is stable.
void SortTasks(std::vector<BatchTask>& tasks, int column);

}  // namespace capdesk
