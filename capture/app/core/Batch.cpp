// The batch capture list and its file.

#include "capture/app/core/Batch.h"

#include <algorithm>
#include <cstring>

#include "capture/app/core/TimeCode.h"

namespace capdesk {

namespace {

uint32_t Get16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

uint32_t Get32(const uint8_t* p) {
    return Get16(p) | (Get16(p + 2) << 16);
}

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// A NUL-terminated field of `size` bytes; one without its NUL ends at the
// field's end.
std::string Field(const uint8_t* p, size_t size) {
    const void* nul = std::memchr(p, 0, size);
    return std::string(reinterpret_cast<const char*>(p), nul ? static_cast<const uint8_t*>(nul) - p : size);
}

// Writes no NUL itself: it leaves at least the last byte of the field alone and relies on the
// caller's buffer being zeroed, as WriteBatchFile's is.
void PutField(uint8_t* p, size_t size, const std::string& text) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(p, text.data(), n);
}

struct Layout {
    size_t header = 0, task = 0, path = 0;
    bool timeCodes = false, reel = false;
};

// Gives the record sizes ReadBatchFile checks and steps by. Versions above 8696 are refused before
// this is asked, so the default serves the older ones.
Layout LayoutOf(int version) {
    switch (version) {
    case 8696:
        return {kBatchHeaderSize, kBatchTaskSize, 260, true, true};
    case 8695:
        return {kBatchHeaderSize, 320, 260, true, true};
    case 8694:
        return {kBatchOldHeaderSize, 268, 260, false, false};
    case 8693:
        return {kBatchOldHeaderSize, 136, 128, false, false};
    default:
        return {kBatchOldHeaderSize, kBatchTaskSize, 260, false, false};
    }
}

}  // namespace

bool ReadBatchFile(const std::vector<uint8_t>& bytes, int rate, int timeFormat, BatchFile* out) {
    if (bytes.size() < kBatchOldHeaderSize)
        return false;
    const uint8_t* p = bytes.data();
    const int version = static_cast<int>(Get16(p + 2));
    if (version > kBatchVersion)
        return false;
    const Layout l = LayoutOf(version);
    // The count is signed: a stored word above 32767 turns negative and is refused below.
    const auto count = static_cast<int16_t>(Get16(p + 4));
    // This exact match is what keeps every later read inside the buffer. A version 8696 file of
    // two tasks must have 664 + 2 * 356 = 1376 bytes.
    if (Get16(p) != l.header || count < 0 || bytes.size() != l.header + static_cast<size_t>(count) * l.task)
        return false;
    BatchFile f;
    f.version = version;
    f.normalSpeed = Get16(p + 6) == 1;
    f.subject = Field(p + 8, 130);
    f.description = Field(p + 138, 510);
    // The limit is applied while the word is still unsigned, so a huge value becomes 99 and not a
    // negative number. The shorter header ends where this field would start.
    f.safeFrames = l.header == kBatchHeaderSize ? static_cast<int>(std::min<uint32_t>(Get32(p + 650), 99)) : 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t* t = p + l.header + static_cast<size_t>(i) * l.task;
        BatchTask task;
        // Newer files hold time code words already; older ones hold frame counts, whose meaning
        // depends on the caller's rate and format.
        if (l.timeCodes) {
            task.markIn = Get32(t);
            task.markOut = Get32(t + 4);
        } else {
            task.markIn = FramesToTimeCode(static_cast<int32_t>(Get32(t)), rate, timeFormat);
            task.markOut = FramesToTimeCode(static_cast<int32_t>(Get32(t + 4)), rate, timeFormat);
        }
        task.file = Field(t + 8, l.path);
        // The reel starts right behind the 260-byte path, and only the layouts with a reel have
        // records long enough for it.
        task.reel = l.reel ? Field(t + 268, 52) : std::string(kBatchOldReel);
        f.tasks.push_back(std::move(task));
    }
    *out = std::move(f);
    return true;
}

std::vector<uint8_t> WriteBatchFile(const BatchFile& file) {
    // The zero fill supplies the NUL after each text and the reserved bytes, neither of which is
    // written below.
    std::vector<uint8_t> bytes(kBatchHeaderSize + file.tasks.size() * kBatchTaskSize, 0);
    uint8_t* p = bytes.data();
    Put16(p, kBatchHeaderSize);
    Put16(p + 2, kBatchVersion);
    Put16(p + 4, static_cast<uint32_t>(file.tasks.size()));
    Put16(p + 6, file.normalSpeed ? 1 : 0);
    PutField(p + 8, 130, file.subject);
    PutField(p + 138, 510, file.description);
    Put32(p + 650, static_cast<uint32_t>(std::clamp(file.safeFrames, 0, 99)));
    for (size_t i = 0; i < file.tasks.size(); ++i) {
        uint8_t* t = p + kBatchHeaderSize + i * kBatchTaskSize;
        const BatchTask& task = file.tasks[i];
        Put32(t, task.markIn);
        Put32(t + 4, task.markOut);
        PutField(t + 8, 260, task.file);
        PutField(t + 268, 52, task.reel);
        // ReadBatchFile does not take this flag back, so a reloaded list starts with it cleared.
        Put32(t + 320, task.recapture ? 1 : 0);
    }
    return bytes;
}

bool ReadBatchHeaderStrings(const std::vector<uint8_t>& bytes, std::string* subject, std::string* description) {
    if (bytes.size() < kBatchOldHeaderSize)
        return false;
    const int version = static_cast<int>(Get16(bytes.data() + 2));
    // Either a complete new header with its size word, or one of the two old versions, is
    // accepted. The task count and the total length play no part, so the header bytes alone are
    // enough.
    const bool current = bytes.size() >= kBatchHeaderSize && Get16(bytes.data()) == kBatchHeaderSize;
    if (!current && version != 8693 && version != 8694)
        return false;
    *subject = Field(bytes.data() + 8, 130);
    *description = Field(bytes.data() + 138, 510);
    return true;
}

BatchLog::~BatchLog() {
    Close();
}

bool BatchLog::Open(const std::string& path) {
    // A log still open is closed first, or its handle would be lost.
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

void BatchLog::Close() {
    if (file_)
        std::fclose(file_);
    // The null marks the log as closed, so a second Close, such as the destructor's, does nothing
    // and Line returns at once.
    file_ = nullptr;
}

void BatchLog::Line(const std::string& text, const std::string& prefix) {
    if (!file_)
        return;
    const std::string line = prefix + text + "\r\n";
    // Each line is flushed so that it leaves the program's buffer before the run goes on, and so
    // that a failing write shows up at this line.
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

std::string LowerText(std::string text) {
    // Only the 26 ASCII capitals change, whatever the locale; bytes of other characters pass
    // through.
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return text;
}

TaskCheckResult CheckTaskFields(const TaskFields& f, const std::vector<BatchTask>& tasks, int edited,
                                const TaskCheckContext& c) {
    // Both marks become frame counts because order and length are judged in frames, not in time
    // code words.
    const long in = TimeCodeToFrames(f.markIn, c.rate, c.timeFormat);
    const long out = TimeCodeToFrames(f.markOut, c.rate, c.timeFormat);
    if (in >= out)
        return {5042, 5000, 0};
    const int64_t rate = static_cast<int64_t>(c.frameRate) * 100 + c.frameRateDecimal;
    // Compares the range's length with one captured frame, multiplied out to avoid division. At 15
    // frames a second from a 30-frame deck, one tape frame gives 1500 < 3000 and is refused, while
    // two give 3000 and pass.
    if (static_cast<int64_t>(out - in) * rate < static_cast<int64_t>(c.deckFrameRate ? c.deckFrameRate : 30) * 100)
        return {5045, 6623, -328};
    if (c.deck && c.endOfMedia >= 0) {
        const long end = TimeCodeToFrames(static_cast<uint32_t>(c.endOfMedia), c.rate, c.timeFormat);
        // The mark in is tested first so that the focus goes to it when both marks lie past the
        // end. A mark equal to the end is already too far.
        if (in >= end)
            return {5048, 6622, 0};
        if (out >= end)
            return {5049, 6623, 0};
    }
    for (size_t i = 0; i < tasks.size(); ++i) {
        if (static_cast<int>(i) == edited)
            continue;
        // Both words must match; tasks that share one mark or merely overlap are allowed.
        if (tasks[i].markIn == f.markIn && tasks[i].markOut == f.markOut)
            return {6513, 5000, 0};
    }
    // A second pass, so that duplicate marks anywhere in the list are reported before a duplicate
    // file.
    for (size_t i = 0; i < tasks.size(); ++i) {
        if (static_cast<int>(i) != edited && LowerText(tasks[i].file) == LowerText(f.file))
            return {6514, 6620, 0};
    }
    return {};
}

bool IsProjectFile(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory, so "a.dvp/clip" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    return LowerText(path.substr(dot + 1)) == "dvp";
}

BatchTask TaskOfProjectClip(const std::string& file, uint32_t hours, uint32_t msf, long frames,
                            const std::string& reel, int rate, int timeFormat) {
    const long minutes = msf & 0xFF, seconds = (msf >> 8) & 0xFF, f = (msf >> 16) & 0xFF;
    // An msf of 0x00050203 means 3 minutes, 2 seconds and 5 frames. With 1 hour at rate 30 that is
    // 5 + 30 * (2 + 60 * (3 + 60)) = 113465 frames.
    const long start = f + rate * (seconds + 60 * (minutes + 60 * static_cast<long>(hours)));
    BatchTask t;
    t.file = file;
    t.reel = reel.substr(0, 49);
    t.markIn = FramesToTimeCode(start, rate, timeFormat);
    // A negative length counts as 0, which puts the mark out on the mark in.
    t.markOut = FramesToTimeCode(start + std::max(frames, 0L), rate, timeFormat);
    return t;
}

void SortTasks(std::vector<BatchTask>& tasks, int column) {
    auto text = [](const std::string& a, const std::string& b) {
        const std::string la = LowerText(a), lb = LowerText(b);
        return la < lb ? -1 : la > lb ? 1 : 0;
    };
    auto number = [](uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; };
    // The switch enters at the chosen column and falls through to the later ones, each of which
    // decides only while order is still 0. Column 2 thus never looks at the reel or the mark in.
    auto less = [&](const BatchTask& a, const BatchTask& b) {
        int order = 0;
        switch (column) {
        case 0:
            order = text(a.reel, b.reel);
            [[fallthrough]];
        case 1:
            if (!order)
                order = number(a.markIn, b.markIn);
            [[fallthrough]];
        case 2:
            if (!order)
                order = number(a.markOut, b.markOut);
            [[fallthrough]];
        default:
            if (!order)
                order = text(a.file, b.file);
        }
        // Full ties must give false, since the sort needs a strict ordering.
        return order < 0;
    };
    // Tasks equal in all compared keys keep their list order.
    std::stable_sort(tasks.begin(), tasks.end(), less);
}

}  // namespace capdesk
