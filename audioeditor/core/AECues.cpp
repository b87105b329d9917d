#include "audioeditor/core/AECues.h"

#include <cstdlib>
#include <cstring>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AETime.h"
#include "platform/user/User.h"

int AECueSilenceOnly = 0;

namespace {

constexpr int kModule = 6049;

bool SameName(const char* a, const char* b) {
    return std::strncmp(a, b, AE_CUE_NAME) == 0;
}

bool IsToken(const char* name) {
    return std::strncmp(name, AECueTimeToken, AE_CUE_NAME) == 0;
}

void Redraw(int slot) {
    if (AEHooks.showDocStatus && slot == AECurDoc)
        AEHooks.showDocStatus(slot);
    if (AEHooks.refreshOverview)
        AEHooks.refreshOverview();
}

} // namespace

bool AECueNameTooLong(const char* name) {
    return AECueTimeToken[0] && std::strstr(name, AECueTimeToken) && std::strlen(name) > 53;
}

int AECreateCueAt(int slot, bool playing, int (*askName)(char* name)) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return 0;
    if (d->cueCount >= AE_MAX_CUES) {
        if (playing && AEHooks.stopPlayAndRecord)
            AEHooks.stopPlayAndRecord();
        AEMessage(AEhInstance, 2074, 2080, AEhwndFrame, AECaption, MB_ICONEXCLAMATION, kModule, 1, 1);
        return 0;
    }
    const DWORD frames = AEDocFrames(slot);
    if (frames == 0) {
        AEMessage(AEhInstance, 2074, 2075, AEhwndFrame, AECaption, MB_ICONEXCLAMATION, kModule, 1, 2);
        return 0;
    }
    if (d->cueCount == d->cueCapacity && !AEGrowCues(slot, d->cueCount + 1))
        return 0;
    char* name = d->cueNames[d->cueCount];
    char edited[AE_CUE_NAME] = {0};
    std::snprintf(edited, sizeof edited, "%s", AECueTimeToken);
    if (!playing && askName && !askName(edited))
        return 0;
    std::memcpy(name, edited, AE_CUE_NAME);
    name[AE_CUE_NAME - 1] = 0;
    AESetUndo(0);
    // The caret may lie anywhere a command put it; a cue stays on a frame.
    LONG at = d->caret;
    if (at < 0)
        at = 0;
    if (static_cast<DWORD>(at) >= frames)
        at = static_cast<LONG>(frames - 1);
    d->cuePos[d->cueCount] = at;
    d->modified = 1;
    ++d->cueCount;
    Redraw(slot);
    if (!IsToken(name))
        for (int i = d->cueCount - 2; i >= 0; --i)
            if (SameName(d->cueNames[i], name)) {
                AEMessage(AEhInstance, 2116, 0, AEhwndFrame, AECaption, MB_ICONEXCLAMATION, kModule, 1, 3);
                break;
            }
    return 1;
}

int AENearestCueBefore(int slot, LONG frame) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d)
        return -1;
    int best = -1;
    for (int i = d->cueCount - 1; i >= 0; --i) {
        const LONG p = d->cuePos[i];
        if (p >= frame)
            continue;
        if (best < 0 || frame - p < frame - d->cuePos[best])
            best = i;
    }
    return best;
}

int AENearestCueAfter(int slot, LONG frame) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d)
        return -1;
    int best = -1;
    for (int i = d->cueCount - 1; i >= 0; --i) {
        const LONG p = d->cuePos[i];
        if (p <= frame)
            continue;
        if (best < 0 || p - frame < d->cuePos[best] - frame)
            best = i;
    }
    return best;
}

int AEDeleteAllCuesRun(int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d || d->cueCount <= 0)
        return 0;
    if (AEMessage(AEhInstance, 2078, 0, AEhwndFrame, AECaption, MB_YESNO | MB_ICONQUESTION, kModule, 5, 1) != IDYES)
        return 0;
    AESetUndo(0);
    AEUndo.cueCount = d->cueCount;
    AEUndo.cueCapacity = d->cueCapacity;
    AEUndo.cuePos = d->cuePos;
    AEUndo.cueNames = d->cueNames;
    AEUndo.namesSaved = 1;
    AEUndo.direction = 1;
    AEUndo.doc = slot;
    d->cuePos = nullptr;
    d->cueNames = nullptr;
    d->cueCapacity = 0;
    d->cueCount = 0;
    if (!AEAllocCues(slot, 64)) {
        d->cueCount = AEUndo.cueCount;
        d->cueCapacity = AEUndo.cueCapacity;
        d->cuePos = AEUndo.cuePos;
        d->cueNames = AEUndo.cueNames;
        AEUndo.cuePos = nullptr;
        AEUndo.cueNames = nullptr;
        AEUndo.cueCount = AEUndo.cueCapacity = 0;
        AEUndo.namesSaved = 0;
        AEUndo.direction = 0;
        return 0;
    }
    d->cueCount = 0;
    d->modified = 1;
    AESetUndo(4011);
    Redraw(slot);
    if (AEHooks.updateMenus)
        AEHooks.updateMenus();
    return 1;
}

void AECueRenamed(int slot, int index) {
    AEDocSlot* d = AEDoc(slot);
    if (!d || index < 0 || index >= d->cueCount)
        return;
    if (AEUndo.command == 4011)
        AESetUndo(0);
    d->modified = 1;
    const char* name = d->cueNames[index];
    if (IsToken(name))
        return;
    for (int i = 0; i < d->cueCount; ++i)
        if (i != index && SameName(d->cueNames[i], name)) {
            AEMessage(AEhInstance, 2116, 0, AEhwndFrame, AECaption, MB_ICONEXCLAMATION, kModule, 12, 1);
            return;
        }
}

int AECueAtSilence(int slot, int index) {
    const AEDocSlot* d = AEDoc(slot);
    AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    if (!b || index < 0 || index >= d->cueCount)
        return 0;
    const LONGLONG frames = b->frames;
    const LONGLONG n = std::max<LONGLONG>(1, b->format.wf.nSamplesPerSec / 100);
    const LONGLONG p = d->cuePos[index];
    const WORD bits = b->format.wBitsPerSample;
    const size_t samples = static_cast<size_t>(n) * b->format.wf.nChannels;
    std::vector<BYTE> work(static_cast<size_t>(AEFrameBytes(static_cast<DWORD>(n), b->format)));
    if (!AELockBuffer(d->buffer))
        return 0;
    auto silentAt = [&](LONGLONG first) {
        if (!AEReadAt(d->buffer, static_cast<DWORD>(first), static_cast<DWORD>(n), work.data()))
            return false;
        if (bits == 8) {
            for (size_t i = 0; i < samples; ++i)
                if (work[i] != 128)
                    return false;
        } else {
            for (size_t i = 0; i < samples * 2; ++i)
                if (work[i] != 0)
                    return false;
        }
        return true;
    };
    int result = 0;
    if (p >= 0 && p <= frames - n && silentAt(p))
        result = 1;
    else if (p >= n - 1 && p < frames && silentAt(p - n + 1))
        result = 1;
    AEUnlockBuffer(d->buffer);
    return result;
}

std::string AELowerAscii(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void AECueListInit(AECueList& list, int slot) {
    list = AECueList{};
    list.slot = slot;
    const AEDocSlot* d = AEDoc(slot);
    if (!d)
        return;
    for (int i = 0; i < d->cueCount; ++i) {
        list.texts.emplace_back(AECueDisplayText(slot, i));
        list.lower.push_back(AELowerAscii(list.texts.back()));
    }
}

void AECueListFill(AECueList& list, bool silenceOnly) {
    list.entries.clear();
    list.searchPos = 0;
    const int count = static_cast<int>(list.texts.size());
    if (silenceOnly && !list.silentKnown) {
        list.silent.assign(static_cast<size_t>(count), 0);
        for (int i = 0; i < count; ++i)
            list.silent[static_cast<size_t>(i)] = static_cast<char>(AECueAtSilence(list.slot, i));
        list.silentKnown = true;
    }
    for (int i = 0; i < count; ++i)
        if (!silenceOnly || list.silent[static_cast<size_t>(i)])
            list.entries.push_back(i);
}

int AECueListFind(AECueList& list, const std::string& search) {
    const int count = static_cast<int>(list.entries.size());
    if (count == 0)
        return -1;
    const std::string needle = AELowerAscii(search);
    int at = list.searchPos % count;
    for (int tried = 0; tried < count; ++tried, at = (at + 1) % count) {
        const std::string& text = list.lower[static_cast<size_t>(list.entries[static_cast<size_t>(at)])];
        if (text.find(needle) != std::string::npos) {
            list.searchPos = (at + 1) % count;
            return at;
        }
    }
    return -1;
}
