#pragma once
// The large-file edit of the audio editor without its windows, shared by
// the large-file test and its benchmark: a 16-bit stereo wave file whose
// every frame holds its own number (left the low, right the high 16 bits),
// opened as the editor opens a file, a 10-second range amplified by 50 %,
// one minute near the end deleted, undone and redone, a cue added and the
// result saved as a new wave file; and the streamed check of that file.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AECues.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/AEFileIO.h"
#include "audioeditor/core/AEVideoLib.h"
#include "platform/suite/z32video/Z32Video.h"

namespace aelarge {

constexpr unsigned kRate = 44100;
constexpr unsigned kAmplifyFrames = 10 * kRate; // 10 s
constexpr unsigned kDeleteFrames = 60 * kRate;  // one minute
constexpr unsigned kTailFrames = 4000;          // left after the deleted minute
constexpr const char* kCueName = "far";

// Where the edits of a sound of `frames` frames go.
struct Plan {
    unsigned frames = 0;
    unsigned amplifyFrom = 0, amplifyTo = 0; // inclusive
    unsigned deleteFrom = 0, deleteTo = 0;   // inclusive
    unsigned cue = 0;
    unsigned Kept() const { return frames - kDeleteFrames; }
};

// The amplified range starts at `amplifyFrom` (past the 2^31-byte mark for
// the 2 GB sound); the deleted minute ends kTailFrames before the end.
inline Plan PlanFor(unsigned frames, unsigned amplifyFrom, unsigned cue) {
    Plan p;
    p.frames = frames;
    p.amplifyFrom = amplifyFrom;
    p.amplifyTo = amplifyFrom + kAmplifyFrames - 1;
    p.deleteTo = frames - kTailFrames - 1;
    p.deleteFrom = p.deleteTo - kDeleteFrames + 1;
    p.cue = cue;
    return p;
}

inline void PatternFrame(unsigned f, short out[2]) {
    out[0] = static_cast<short>(f & 0xFFFF);
    out[1] = static_cast<short>(f >> 16);
}

inline void Put32(unsigned char* p, unsigned v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Writes the pattern file in 4 MiB pieces; false when it cannot.
inline bool WritePattern(const std::string& path, unsigned frames) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const unsigned long long data = 4ull * frames;
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a'};
    Put32(header + 4, static_cast<unsigned>(36 + data));
    Put32(header + 24, kRate);
    Put32(header + 28, kRate * 4);
    Put32(header + 40, static_cast<unsigned>(data));
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    std::vector<short> piece(2u << 20);
    for (unsigned at = 0; ok && at < frames;) {
        const unsigned n = std::min<unsigned>(frames - at, static_cast<unsigned>(piece.size() / 2));
        for (unsigned i = 0; i < n; ++i)
            PatternFrame(at + i, &piece[2 * i]);
        ok = std::fwrite(piece.data(), 4, n, f) == n;
        at += n;
    }
    return std::fclose(f) == 0 && ok;
}

inline int NameCue(char* name) {
    std::snprintf(name, AE_CUE_NAME, "%s", kCueName);
    return 1;
}

// Runs the whole edit; the first step that failed, or "" when all did.
inline std::string Edit(const std::string& input, const std::string& output, const Plan& p) {
    const int slot = AENewDocSlot(0, 0, input.c_str());
    if (!slot)
        return "no document slot";
    AEDocSlot& d = AEDocSlots[slot];
    d.fileInfo = VIOFILEINFO{};
    d.fileInfo.dwSize = sizeof d.fileInfo;
    std::snprintf(d.fileInfo.szFileName, sizeof d.fileInfo.szFileName, "%s", input.c_str());
    if (AEVideo->GetFileInfo(&d.fileInfo) < 1 || !d.fileInfo.wHasAudio)
        return "the library does not read the file";
    d.fileInfoValid = 1;
    if (d.fileInfo.dwAudioFrames != p.frames)
        return "the library reports " + std::to_string(d.fileInfo.dwAudioFrames) + " frames";
    d.buffer = AELoadAudio(slot);
    if (!d.buffer)
        return "the sound was not read";
    AECurDoc = slot;
    d.selStart = static_cast<LONG>(p.amplifyFrom);
    d.selEnd = static_cast<LONG>(p.amplifyTo);
    if (AEAmplify(50) != 1)
        return "amplify failed";
    d.selStart = static_cast<LONG>(p.deleteFrom);
    d.selEnd = static_cast<LONG>(p.deleteTo);
    if (AEDoEdit(2050) != 1 || AEDocFrames(slot) != p.Kept())
        return "delete failed";
    if (AEDoEdit(2010) != 1 || AEDocFrames(slot) != p.frames)
        return "undoing the delete failed";
    if (AEDoEdit(2010) != 1 || AEDocFrames(slot) != p.Kept())
        return "redoing the delete failed";
    d.selStart = -1;
    d.caret = static_cast<LONG>(p.cue);
    if (AECreateCueAt(slot, false, NameCue) != 1)
        return "the cue was not made";
    VIOSAVEINFO info{};
    AEFillSaveRecord(slot, &info, 0);
    info.dwFormat = static_cast<DWORD>(zVideoGetFormatIndex(0, AE_FORMAT_WAVE));
    if (zVideoGetSaveFileInfo(&info) <= 0)
        return "no save record";
    AEFillSaveRecord(slot, &info, 1);
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", output.c_str());
    info.wHasVideo = 0;
    AESetSaveSlot(slot);
    const int saved = AERunSave(&info);
    zVideoFreeSaveFileInfo(&info);
    if (saved != 1)
        return "Save As failed";
    AEDiscardDoc(slot);
    return "";
}

// Streams the saved file against the pattern with the edits applied; the
// first difference found, or "".
inline std::string CheckSaved(const std::string& path, const Plan& p) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "the saved file does not open";
    unsigned char head[12];
    if (std::fread(head, 1, 12, f) != 12 || std::memcmp(head, "RIFF", 4) || std::memcmp(head + 8, "WAVE", 4)) {
        std::fclose(f);
        return "not a wave file";
    }
    unsigned long long dataBytes = 0;
    for (;;) {
        unsigned char chunk[8];
        if (std::fread(chunk, 1, 8, f) != 8) {
            std::fclose(f);
            return "no data chunk";
        }
        const unsigned size = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<unsigned>(chunk[7]) << 24;
        if (!std::memcmp(chunk, "data", 4)) {
            dataBytes = size;
            break;
        }
        fseeko(f, static_cast<off_t>(size + (size & 1)), SEEK_CUR);
    }
    if (dataBytes != 4ull * p.Kept()) {
        std::fclose(f);
        return "data holds " + std::to_string(dataBytes) + " bytes";
    }
    std::vector<short> piece(2u << 20);
    std::string problem;
    for (unsigned k = 0; k < p.Kept() && problem.empty();) {
        const unsigned n = std::min<unsigned>(p.Kept() - k, static_cast<unsigned>(piece.size() / 2));
        if (std::fread(piece.data(), 4, n, f) != n) {
            problem = "the data ends early at frame " + std::to_string(k);
            break;
        }
        for (unsigned i = 0; i < n; ++i) {
            const unsigned out = k + i;
            const unsigned source = out < p.deleteFrom ? out : out + kDeleteFrames;
            short want[2];
            PatternFrame(source, want);
            if (source >= p.amplifyFrom && source <= p.amplifyTo)
                for (short& v : want)
                    v = static_cast<short>(50 * v / 100);
            if (piece[2 * i] != want[0] || piece[2 * i + 1] != want[1]) {
                problem = "frame " + std::to_string(out) + " (source " + std::to_string(source) + ") holds " +
                          std::to_string(piece[2 * i]) + "," + std::to_string(piece[2 * i + 1]) + ", not " +
                          std::to_string(want[0]) + "," + std::to_string(want[1]);
                break;
            }
        }
        k += n;
    }
    std::fclose(f);
    return problem;
}

} // namespace aelarge
