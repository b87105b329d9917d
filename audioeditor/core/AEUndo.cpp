// One level of undo for the whole editor: the record of the last change,
// its menu text, the kept cue lists and undo and redo themselves.

#include <cstdio>

#include "audioeditor/core/AEEditKit.h"
#include "platform/user/User.h"

// One record serves all documents; doc names the slot it belongs to. A command of 0 means there is
// nothing to undo. A direction of 1 means the next step undoes, -1 that it redoes. Depending on
// the command, buffer holds either the whole sound of the other state or just the frames that were
// overwritten.
AEUndoRec AEUndo = {};
void (*AEUndoMenuHook)(const char* text) = nullptr;
char AEUndoMenuText[260] = "";
int (*AEMakeDocWindow)(int slot) = nullptr;
void (*AEOverviewRelayout)() = nullptr;

namespace {

constexpr int kModule = 6008;

struct UndoText {
    int command;
    int text;
};
// These are the texts for undo; the redo text has the same number plus 100. Command 2020 shows
// text 3105 while it can be undone and 3205 while it can be redone.
constexpr UndoText kTexts[] = {
    {1002, 3129}, {2020, 3105}, {2041, 3107}, {2042, 3108}, {2043, 3109}, {2044, 3110}, {2050, 3111},
    {2060, 3103}, {2070, 3104}, {2075, 3118}, {2080, 3119}, {2130, 3101}, {3001, 3114}, {3002, 3130},
    {3003, 3131}, {3004, 3124}, {3005, 3116}, {3006, 3117}, {3007, 3115}, {3008, 3120}, {3009, 3121},
    {3010, 3112}, {3011, 3123}, {3012, 3122}, {3013, 3125}, {3014, 3126}, {3015, 3127}, {3016, 3128},
    {4002, 3102}, {4011, 3132},
};

// The count must be the number of names really allocated, so a half-built array can be released
// too.
void FreeNames(char** names, int count) {
    if (!names)
        return;
    for (int i = 0; i < count; ++i)
        AEFreeLockedBlock(names[i]);
    AEFreeLockedBlock(names);
}

template <typename T> void Exchange(T& a, T& b) {
    T t = a;
    a = b;
    b = t;
}

// Used where undo and redo each need a selection of their own, because the command moved or
// dropped it. RestoreSelection leaves the record as it is, so both directions work on the same
// range.
void ExchangeSelection(AEDocSlot& d) {
    Exchange(d.caret, AEUndo.caret);
    Exchange(d.selStart, AEUndo.selStart);
    Exchange(d.selEnd, AEUndo.selEnd);
}

void RestoreSelection(AEDocSlot& d) {
    d.caret = AEUndo.caret;
    d.selStart = AEUndo.selStart;
    d.selEnd = AEUndo.selEnd;
}

// Makes the name array of a slot hold `capacity` names (new ones empty).
bool GrowNames(AEDocSlot& d, int names, int capacity) {
    if (capacity <= names)
        return true;
    // The old array is released only once the new one is complete, so a failure leaves the
    // document as it was. The existing name blocks move over by pointer and are not copied.
    char** grown = static_cast<char**>(AELockedBlock(static_cast<SIZE_T>(capacity) * sizeof(char*)));
    if (!grown)
        return false;
    for (int i = 0; i < names; ++i)
        grown[i] = d.cueNames[i];
    for (int i = names; i < capacity; ++i) {
        grown[i] = static_cast<char*>(AELockedBlock(AE_CUE_NAME));
        if (!grown[i]) {
            // Only the blocks made here are freed; those below `names` still belong to the
            // document's array.
            for (int j = names; j < i; ++j)
                AEFreeLockedBlock(grown[j]);
            AEFreeLockedBlock(grown);
            return false;
        }
    }
    AEFreeLockedBlock(d.cueNames);
    d.cueNames = grown;
    return true;
}

bool GrowPositions(LONG*& positions, int capacity, int wanted) {
    if (wanted <= capacity)
        return true;
    LONG* grown = static_cast<LONG*>(AELockedBlock(static_cast<SIZE_T>(wanted) * sizeof(LONG)));
    if (!grown)
        return false;
    if (positions)
        std::memcpy(grown, positions, static_cast<size_t>(capacity) * sizeof(LONG));
    AEFreeLockedBlock(positions);
    positions = grown;
    return true;
}

// Redo of a range-kind command runs it again; its fresh undo ends the step.
int RunAgain(int command) {
    int result = 0;
    switch (command) {
    case 2042: result = AEPasteOverwrite(); break;
    case 2043: result = AEPasteReplace(); break;
    case 2044: result = AEPasteMix(0); break;
    default: result = AERunEffect(command); break;
    }
    // Running the command again has moved the record on, so the selection is noted anew, as after
    // the first run. The caller returns this result at once and does not turn the direction round.
    if (result)
        AESaveUndoSelection(command);
    return result;
}

} // namespace

namespace aekit {

// The cursor from before is kept for the destructor, so each early return out of a long operation
// brings it back. SetCursor gives null when there was none, and then the arrow is shown.
WaitCursor::WaitCursor() : old_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
WaitCursor::~WaitCursor() {
    SetCursor(old_ ? old_ : LoadCursor(nullptr, IDC_ARROW));
}

// Returns a new buffer that the caller owns, or 0 with nothing left allocated.
int CopyOut(int source, DWORD from, DWORD count, int forceFile) {
    const PCMWAVEFORMAT format = Format(source);
    const int copy = AEAllocBuffer(&format, count, forceFile);
    if (!copy)
        return 0;
    if (!AECopyFrames(copy, 0, source, from, count)) {
        AEFreeBuffer(copy);
        return 0;
    }
    return copy;
}

// For commands that build a whole new buffer: the document's old buffer passes to the record
// without a copy. Whatever buffer the record held is overwritten, so it must have been cleared
// with AESetUndo(0) first. The direction has to be set before AESetUndo, which picks the text by
// it.
void SwapIn(int slot, int newBuffer, int command) {
    AEDocSlot* d = AEDoc(slot);
    AEUndo.buffer = d->buffer;
    d->buffer = newBuffer;
    AEUndo.doc = slot;
    AEUndo.direction = 1;
    d->modified = 1;
    AESetUndo(command);
}

// For commands that change the document's buffer in place: the record takes ownership of a copy of
// the old frames, and AEUndoRedo writes them back. As with SwapIn, the record must be empty
// before.
void KeepCopy(int slot, int copy, int command) {
    AEDocSlot* d = AEDoc(slot);
    AEUndo.buffer = copy;
    AEUndo.doc = slot;
    AEUndo.direction = 1;
    d->modified = 1;
    AESetUndo(command);
}

} // namespace aekit

int AEUndoTextId(int command) {
    for (const UndoText& t : kTexts)
        if (t.command == command)
            return t.text;
    return 0;
}

// With 0 it releases what the record owns. With a command it just names the step and renews the
// menu text; buffer, direction and cue lists must be in the record already.
void AESetUndo(int command) {
    if (command == 0) {
        AEUndo.command = 0;
        if (AEUndo.buffer) {
            AEFreeBuffer(AEUndo.buffer);
            AEUndo.buffer = 0;
        }
        if (AEUndo.cueCapacity) {
            AEFreeLockedBlock(AEUndo.cuePos);
            if (AEUndo.namesSaved)
                FreeNames(AEUndo.cueNames, AEUndo.cueCapacity);
            AEUndo.cuePos = nullptr;
            AEUndo.cueNames = nullptr;
            AEUndo.namesSaved = 0;
            AEUndo.cueCount = 0;
            AEUndo.cueCapacity = 0;
        }
        AEUndo.direction = 0;
        return;
    }
    AEUndo.command = command;
    const int id = AEUndoTextId(command) + (AEUndo.direction == 1 ? 0 : 100);
    char text[260];
    if (!AELoadString(id, text, sizeof text)) {
        AEMsg(5301, MB_ICONEXCLAMATION, kModule, 3, 1);
        return;
    }
    char shortcut[260];
    if (AELoadString(3000, shortcut, sizeof shortcut)) {
        const size_t used = std::strlen(text);
        // The shortcut goes behind the text and is cut off where the 260 bytes end. If it cannot
        // be loaded, the menu still gets the text without it.
        std::snprintf(text + used, sizeof text - used, "%s", shortcut);
    } else {
        AEMsg(5301, MB_ICONEXCLAMATION, kModule, 3, 2);
    }
    std::snprintf(AEUndoMenuText, sizeof AEUndoMenuText, "%s", text);
    if (AEUndoMenuHook)
        AEUndoMenuHook(AEUndoMenuText);
}

// Builds the complete copy first and touches the record only when every allocation has succeeded,
// so a failure returns 0 with the record unchanged. Without names, only the positions are kept.
int AESaveUndoCues(int slot, int withNames) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return 0;
    const int capacity = d->cueCapacity;
    // At least one element is asked for, so a document with no cue capacity does not lead to a
    // request for 0 bytes.
    LONG* positions = static_cast<LONG*>(AELockedBlock(static_cast<SIZE_T>(std::max(capacity, 1)) * sizeof(LONG)));
    if (!positions) {
        AEMsg(2004, MB_ICONEXCLAMATION, kModule, 9, 1);
        return 0;
    }
    if (d->cueCount > 0)
        std::memcpy(positions, d->cuePos, static_cast<size_t>(d->cueCount) * sizeof(LONG));
    char** names = nullptr;
    if (withNames) {
        names = static_cast<char**>(AELockedBlock(static_cast<SIZE_T>(std::max(capacity, 1)) * sizeof(char*)));
        if (!names) {
            AEFreeLockedBlock(positions);
            AEMsg(2004, MB_ICONEXCLAMATION, kModule, 9, 2);
            return 0;
        }
        for (int i = 0; i < capacity; ++i) {
            names[i] = static_cast<char*>(AELockedBlock(AE_CUE_NAME));
            if (!names[i]) {
                // Entry i itself failed, so only the i names before it exist.
                FreeNames(names, i);
                AEFreeLockedBlock(positions);
                AEMsg(2004, MB_ICONEXCLAMATION, kModule, 9, 3);
                return 0;
            }
            if (i < d->cueCount && d->cueNames && d->cueNames[i])
                std::memcpy(names[i], d->cueNames[i], AE_CUE_NAME);
        }
    }
    // A cue copy made before (the record was cleared at the command's start).
    AEFreeLockedBlock(AEUndo.cuePos);
    // This needs the old cueCapacity and must come before the new one is stored below.
    if (AEUndo.namesSaved)
        FreeNames(AEUndo.cueNames, AEUndo.cueCapacity);
    AEUndo.cuePos = positions;
    AEUndo.cueNames = names;
    AEUndo.cueCapacity = capacity;
    AEUndo.namesSaved = withNames ? 1 : 0;
    AEUndo.cueCount = d->cueCount;
    return 1;
}

void AESwapUndoCues(int slot, int withNames) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return;
    // With names on both sides the arrays and their capacities change places as a whole, and
    // nothing has to grow.
    if (withNames && AEUndo.namesSaved) {
        Exchange(d->cueCount, AEUndo.cueCount);
        Exchange(d->cueCapacity, AEUndo.cueCapacity);
        Exchange(d->cuePos, AEUndo.cuePos);
        Exchange(d->cueNames, AEUndo.cueNames);
        return;
    }
    // The positions change hands; the names stay with the document. Both
    // sides keep arrays of the capacity they state: a document receiving
    // a larger capacity gets empty names added, one receiving a smaller
    // one gets its positions widened to the names it has.
    const int docCapacity = d->cueCapacity;
    const int keptCapacity = AEUndo.cueCapacity;
    // With 20 places in the document and 40 in the record, the names grow to 40 and the capacities
    // change places: 40 and 20. With 40 and 20, the record's positions are widened to 40 and both
    // sides end at 40. The growing comes before any exchange, so a failure leaves both lists
    // unchanged.
    int newCapacity = keptCapacity;
    if (keptCapacity > docCapacity) {
        if (!GrowNames(*d, docCapacity, keptCapacity))
            return;
    } else if (keptCapacity < docCapacity) {
        if (!GrowPositions(AEUndo.cuePos, keptCapacity, docCapacity))
            return;
        newCapacity = docCapacity;
    }
    Exchange(d->cueCount, AEUndo.cueCount);
    Exchange(d->cuePos, AEUndo.cuePos);
    d->cueCapacity = newCapacity;
    AEUndo.cueCapacity = docCapacity;
}

// Stores the caret and selection from before the command, then moves the document's own to fit the
// changed sound. It has to run after the command has filled the record, since two cases below read
// AEUndo.buffer.
void AESaveUndoSelection(int command) {
    if (command == 3009)
        return;
    AEDocSlot* d = AEDoc(AECurDoc);
    if (!d)
        return;
    const int c = d->caret;
    const int s = d->selStart;
    const int e = d->selEnd;
    AEUndo.selStart = s;
    AEUndo.selEnd = e;
    AEUndo.caret = c;
    AEUndo.doc = AECurDoc;
    switch (command) {
    case 2020:
    case 2050:
        // The selection's frames are gone, and its end is inclusive. With 100 to 199 selected, a
        // caret at 250 moves to 150, one at 150 goes to 0 and one at 50 stays.
        if (c > e)
            d->caret = c - (e - s + 1);
        else if (c >= s)
            d->caret = 0;
        d->selStart = -1;
        break;
    case 2041: {
        // The number of frames inserted, as new length less old. With 100 to 199 selected and 50
        // frames inserted, a caret at 150 stretches the selection to 100 to 249, and a caret at 80
        // shifts it to 150 to 249. Behind the selection, nothing moves.
        const long long n = static_cast<long long>(AEDocFrames(AECurDoc)) - aekit::Frames(AEUndo.buffer);
        if (s >= 0 && c <= e) {
            d->selEnd = static_cast<int>(e + n);
            if (c <= s)
                d->selStart = static_cast<int>(s + n);
        }
        break;
    }
    case 2070:
        // Only the selection is left, so positions count from its start: with 100 to 199 selected,
        // a caret at 150 becomes 50.
        d->caret = (s <= c && c < e) ? c - s : 0;
        d->selStart = -1;
        break;
    case 2075:
        d->caret = 0;
        d->selStart = -1;
        break;
    case 2130:
        // The record holds the sound from before. At another rate the old frame numbers would mean
        // other times, so caret and selection are dropped.
        if (aekit::Format(AEUndo.buffer).wf.nSamplesPerSec != AEDocRate(AECurDoc)) {
            d->caret = 0;
            d->selStart = -1;
        }
        break;
    default:
        break;
    }
    // No selection is written as selStart -1 with selEnd 0.
    if (d->selStart < 0)
        d->selEnd = 0;
}

// Undoes or redoes the recorded step, but only while its document is the current one. A command is
// taken back by exchanging whole buffers, by copying the kept frames into place, or is redone by
// running it again. The first two ways go on to the end, where the direction turns round; running
// again returns early. The result is 0 when nothing could be done.
int AEUndoRedo() {
    const int slot = AEUndo.doc;
    AEDocSlot* d = AEDoc(slot);
    if (!d || !AEUndo.command || slot != AECurDoc)
        return 0;
    aekit::WaitCursor wait;
    const int command = AEUndo.command;
    const bool undoing = AEUndo.direction == 1;
    // These stay at -1 and 0 unless a single range of the document's buffer was rewritten.
    int first = -1;
    int last = 0;
    switch (command) {
    case 1002:
        Exchange(d->buffer, AEUndo.buffer);
        ExchangeSelection(*d);
        AESwapUndoCues(slot, 1);
        // Undoing a revert brings the edited sound back, so the document counts as changed again.
        if (undoing)
            d->modified = 1;
        break;
    case 2020:
    case 2041:
    case 2050:
    case 2070:
    case 2075:
    case 2080:
    case 2130:
        ExchangeSelection(*d);
        Exchange(d->buffer, AEUndo.buffer);
        AESwapUndoCues(slot, 0);
        break;
    case 2042:
    case 2043:
    case 2044:
    case 2060: {
        // This comes first because the positions below are read from the document.
        RestoreSelection(*d);
        if (!undoing) {
            if (command != 2060)
                return RunAgain(command);
            // The silence is as long as the kept copy. That copy still holds the old sound, so the
            // redo can be undone in turn.
            const DWORD n = aekit::Frames(AEUndo.buffer);
            if (!AEWriteSilence(d->buffer, static_cast<DWORD>(d->selStart), n))
                return 0;
            first = d->selStart;
            last = static_cast<int>(d->selStart + n - 1);
            break;
        }
        // Commands 2042 and 2044 wrote from the caret, the other two from the start of the
        // selection. For 50 frames at 100 the changed range is 100 to 149.
        const DWORD at = static_cast<DWORD>(command == 2042 || command == 2044 ? d->caret : d->selStart);
        const DWORD n = aekit::Frames(AEUndo.buffer);
        // A failed copy leaves the record as it was, undo still pending.
        if (!AECopyFrames(d->buffer, at, AEUndo.buffer, 0, n))
            return 0;
        first = static_cast<int>(at);
        last = static_cast<int>(at + n - 1);
        break;
    }
    case 3001: case 3002: case 3003: case 3004: case 3005: case 3006: case 3007: case 3008:
    case 3010: case 3011:
        RestoreSelection(*d);
        // Without a selection the effect replaced the whole buffer; with one, only the selected
        // frames were kept.
        if (d->selStart < 0) {
            Exchange(d->buffer, AEUndo.buffer);
            break;
        }
        if (!undoing)
            return RunAgain(command);
        {
            const DWORD n = static_cast<DWORD>(d->selEnd - d->selStart + 1);
            if (!AECopyFrames(d->buffer, static_cast<DWORD>(d->selStart), AEUndo.buffer, 0, n))
                return 0;
            first = d->selStart;
            last = d->selEnd;
        }
        break;
    case 3009:
        RestoreSelection(*d);
        // A negative step is a shortening. Within a selection it was done in the document's own
        // buffer, so undo has to open the gap again; in the other cases the whole buffer is
        // exchanged.
        if (AEEffects.speedStep < 0) {
            if (d->selStart < 0) {
                Exchange(d->buffer, AEUndo.buffer);
            } else if (undoing) {
                if (!AEUndoSpeedRestore())
                    return 0;
            } else {
                // The shortening again: it records itself afresh.
                const int result = AESpeedUp(AEEffects.speedA);
                return result;
            }
        } else {
            Exchange(d->buffer, AEUndo.buffer);
        }
        AESwapUndoCues(slot, 0);
        break;
    case 3012: case 3013: case 3014: case 3015: case 3016:
        RestoreSelection(*d);
        Exchange(d->buffer, AEUndo.buffer);
        break;
    case 4002:
        ExchangeSelection(*d);
        Exchange(d->buffer, AEUndo.buffer);
        // Zoom and scroll position change places with their previous values, so the view follows
        // the sound.
        Exchange(d->framesPerPixel, d->prevFramesPerPixel);
        Exchange(d->scrollPos, d->prevScrollPos);
        AESwapUndoCues(slot, 0);
        break;
    case 4011:
        AESwapUndoCues(slot, 1);
        break;
    default:
        return 0;
    }
    // Command 4011 exchanges only the cue lists and leaves the sound alone.
    if (command != 4011)
        AEMarkChanged(slot, first, last);
    // The direction turns before AESetUndo, so that the menu offers the opposite step.
    AEUndo.direction = -AEUndo.direction;
    AESetUndo(command);
    // After an exchange the record holds the other state, so unequal lengths mean the document's
    // length has changed. A kept range is usually shorter than the document and leads here as
    // well.
    if (AEDocFrames(slot) != aekit::Frames(AEUndo.buffer) && AEOverviewRelayout)
        AEOverviewRelayout();
    return 1;
}

// Puts back the r frames that a shortening removed from the selection. Example: of 1000 frames,
// 200 to 599 were selected and r is 100, so the buffer now states 900 and the shortened part ends
// at 499. The length goes back to 1000, frames 500 to 799 move to 600 to 899, and the kept copy is
// written from 200.
int AEUndoSpeedRestore() {
    AEDocSlot* d = AEDoc(AEUndo.doc);
    if (!d)
        return 0;
    const int buffer = d->buffer;
    const PCMWAVEFORMAT format = aekit::Format(buffer);
    const DWORD r = AEEffects.speedRemoved;
    const DWORD count = aekit::Frames(buffer);
    // The storage still has the old length; its last r frames are in place.
    AESetFrames(buffer, count + r);
    const DWORD s = static_cast<DWORD>(AEUndo.selStart);
    const DWORD shortenedEnd = static_cast<DWORD>(AEUndo.selEnd) - r; // inclusive
    const DWORD behind = count - (shortenedEnd + 1);
    // If no more than r frames follow the shortened part, all of them are still at their old
    // places at the end, and nothing has to move.
    if (behind > r) {
        const DWORD toMove = behind - r;
        const DWORD chunk = aekit::Chunk(AE_TRANSFER_BYTES, format);
        std::vector<BYTE> area(static_cast<size_t>(chunk) * format.wf.nBlockAlign);
        // The lock belongs to this block and must not reach the AECopyFrames below, which refuses
        // a locked buffer.
        aekit::Locked lock(buffer);
        if (!lock)
            return 0;
        DWORD left = toMove;
        // Source and target overlap, with the target r frames higher, so the pieces are taken from
        // the back. Going forwards would overwrite frames not yet read.
        while (left > 0) {
            const DWORD piece = std::min(left, chunk);
            const DWORD from = shortenedEnd + 1 + left - piece;
            if (!AEReadAt(buffer, from, piece, area.data()) || !AEWriteAt(buffer, from + r, piece, area.data()))
                return 0;
            left -= piece;
        }
    }
    return AECopyFrames(buffer, s, AEUndo.buffer, 0, aekit::Frames(AEUndo.buffer));
}

// To be called before a revert touches the document, while its cue list is still the old one. A
// result of 0 means the cues could not be kept.
int AEUndoBeginRevert(int slot) {
    AESetUndo(0);
    return AESaveUndoCues(slot, 1);
}

// Completes the record begun by AEUndoBeginRevert, whose cue lists stay in it. The record takes
// over oldBuffer; caret and selection are those from before the revert.
void AEUndoEndRevert(int slot, int oldBuffer, int caret, int selStart, int selEnd) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return;
    AEUndo.buffer = oldBuffer;
    AEUndo.doc = slot;
    AEUndo.direction = 1;
    AEUndo.caret = caret;
    AEUndo.selStart = selStart;
    AEUndo.selEnd = selEnd;
    AESetUndo(1002);
}
