#include "audioeditor/core/AEDoc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEVideoLib.h"
#include "platform/user/User.h"

AEDocSlot* AEDocSlots = nullptr;
int AEDocOrder[AE_MAX_DOCS] = {};
int AEDocCount = 0;
int AECurDoc = 0;
int AEUntitledCounter = 1;

namespace {

constexpr int kModule = 6004;
HGLOBAL gSlotBlock = nullptr;

void FreeBlockOf(void* pointer) {
    AEFreeLockedBlock(pointer);
}

void* LockedBlock(SIZE_T bytes) {
    return AELockedBlock(bytes);
}

} // namespace

void AEFreeLockedBlock(void* pointer) {
    if (HGLOBAL h = pointer ? GlobalHandle(pointer) : nullptr) {
        GlobalUnlock(h);
        GlobalFree(h);
    }
}

void* AELockedBlock(SIZE_T bytes) {
    HGLOBAL h = AEGlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!h)
        return nullptr;
    void* p = GlobalLock(h);
    if (!p)
        GlobalFree(h);
    return p;
}

int AEInitDocSlots() {
    gSlotBlock = AEGlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (AE_MAX_DOCS + 1) * sizeof(AEDocSlot));
    if (!gSlotBlock)
        return 0;
    AEDocSlots = static_cast<AEDocSlot*>(GlobalLock(gSlotBlock));
    AEDocCount = 0;
    AECurDoc = 0;
    AEUntitledCounter = 1;
    return AEDocSlots ? 1 : 0;
}

void AEFreeDocSlots() {
    if (AEDocSlots)
        for (int slot = 1; slot <= AE_MAX_DOCS; ++slot)
            if (AEDocSlots[slot].inUse)
                AEFreeDocSlot(slot);
    if (gSlotBlock) {
        GlobalUnlock(gSlotBlock);
        GlobalFree(gSlotBlock);
    }
    gSlotBlock = nullptr;
    AEDocSlots = nullptr;
    AEDocCount = 0;
    AECurDoc = 0;
}

AEDocSlot* AEDoc(int slot) {
    if (!AEDocSlots || slot <= 0 || slot > AE_MAX_DOCS || !AEDocSlots[slot].inUse)
        return nullptr;
    return &AEDocSlots[slot];
}

int AEAllocCues(int slot, int capacity) {
    AEDocSlot& d = AEDocSlots[slot];
    d.cuePos = static_cast<LONG*>(LockedBlock(static_cast<SIZE_T>(capacity) * sizeof(LONG)));
    if (!d.cuePos) {
        AEMsg(2004, MB_ICONEXCLAMATION, kModule, 9, 15);
        return 0;
    }
    d.cueNames = static_cast<char**>(LockedBlock(static_cast<SIZE_T>(capacity) * sizeof(char*)));
    if (!d.cueNames) {
        FreeBlockOf(d.cuePos);
        d.cuePos = nullptr;
        AEMsg(2004, MB_ICONEXCLAMATION, kModule, 9, 16);
        return 0;
    }
    for (int i = 0; i < capacity; ++i) {
        d.cueNames[i] = static_cast<char*>(LockedBlock(AE_CUE_NAME));
        if (!d.cueNames[i]) {
            d.cueCapacity = i;
            AEFreeCues(slot);
            AEMsg(2004, MB_ICONEXCLAMATION, kModule, 9, 17);
            return 0;
        }
    }
    d.cueCapacity = capacity;
    d.cueCount = 0;
    return 1;
}

void AEFreeCues(int slot) {
    AEDocSlot& d = AEDocSlots[slot];
    if (d.cueNames)
        for (int i = 0; i < d.cueCapacity; ++i)
            FreeBlockOf(d.cueNames[i]);
    FreeBlockOf(d.cueNames);
    FreeBlockOf(d.cuePos);
    d.cueNames = nullptr;
    d.cuePos = nullptr;
    d.cueCount = 0;
    d.cueCapacity = 0;
}

int AEGrowCues(int slot, int needed) {
    AEDocSlot& d = AEDocSlots[slot];
    if (needed <= d.cueCapacity)
        return 1;
    const int capacity = (needed + 63) / 64 * 64;
    auto refuse = [&]() {
        if (AEHooks.stopPlayAndRecord)
            AEHooks.stopPlayAndRecord();
        AEMsg(2004, MB_ICONEXCLAMATION, kModule, 9, 18);
        return 0;
    };
    // The new names first, so that a failure leaves both arrays as they were.
    std::vector<char*> names;
    for (int i = d.cueCapacity; i < capacity; ++i) {
        char* name = static_cast<char*>(LockedBlock(AE_CUE_NAME));
        if (!name) {
            for (char* n : names)
                FreeBlockOf(n);
            return refuse();
        }
        names.push_back(name);
    }
    LONG* positions = static_cast<LONG*>(LockedBlock(static_cast<SIZE_T>(capacity) * sizeof(LONG)));
    char** pointers = static_cast<char**>(LockedBlock(static_cast<SIZE_T>(capacity) * sizeof(char*)));
    if (!positions || !pointers) {
        FreeBlockOf(positions);
        FreeBlockOf(pointers);
        for (char* n : names)
            FreeBlockOf(n);
        return refuse();
    }
    std::memcpy(positions, d.cuePos, static_cast<size_t>(d.cueCapacity) * sizeof(LONG));
    std::memcpy(pointers, d.cueNames, static_cast<size_t>(d.cueCapacity) * sizeof(char*));
    for (size_t i = 0; i < names.size(); ++i)
        pointers[d.cueCapacity + static_cast<int>(i)] = names[i];
    FreeBlockOf(d.cuePos);
    FreeBlockOf(d.cueNames);
    d.cuePos = positions;
    d.cueNames = pointers;
    d.cueCapacity = capacity;
    return 1;
}

int AENewDocSlot(int, int untitled, LPCSTR path) {
    if (!AEDocSlots)
        return 0;
    // A cyclic search from the slot after the active one, skipping slot 0.
    int slot = 0;
    for (int step = 1; step <= AE_MAX_DOCS && !slot; ++step) {
        const int candidate = (AECurDoc + step) % (AE_MAX_DOCS + 1);
        if (candidate != 0 && !AEDocSlots[candidate].inUse)
            slot = candidate;
    }
    if (!slot) {
        AEMsg(2024, MB_ICONEXCLAMATION, kModule, 9, 14);
        return 0;
    }
    AEDocSlot& d = AEDocSlots[slot];
    std::memset(&d, 0, sizeof d);
    d.caret = 0;
    d.selStart = -1;
    d.selEnd = 0;
    d.untitled = untitled;
    if (!AEAllocCues(slot, 64))
        return 0;
    d.inUse = 1;
    d.ovChangedFrom = d.viewChangedFrom = d.caretColumn = -1;
    d.ovDirty = d.viewDirty = 1;
    d.scrollUnit = 1;
    d.peaksWholeFile = 1;
    if (path) {
        std::snprintf(d.path, sizeof d.path, "%s", path);
    } else {
        std::snprintf(d.path, sizeof d.path, "%s - %d", AEString(1002).c_str(), AEUntitledCounter);
        ++AEUntitledCounter;
    }
    AEDocOrder[AEDocCount++] = slot;
    d.fileInfo.dwFormat = static_cast<DWORD>(-1);
    if (AEHooks.docCountChanged)
        AEHooks.docCountChanged(AEDocCount);
    return slot;
}

void AEFreeDocSlot(int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return;
    d->inUse = 0;
    if (d->fileInfoValid) {
        AEVideo->FreeFileInfo(&d->fileInfo);
        std::memset(&d->fileInfo, 0, sizeof d->fileInfo);
        d->fileInfoValid = 0;
    }
    for (HGLOBAL* h : {&d->preview, &d->ovPeaks, &d->viewPeaks})
        if (*h) {
            while (GlobalFlags(*h) & GMEM_LOCKCOUNT)
                GlobalUnlock(*h);
            GlobalFree(*h);
            *h = nullptr;
        }
    AEFreeCues(slot);
    const int position = AEFindOrder(slot);
    if (position < AEDocCount) {
        std::memmove(&AEDocOrder[position], &AEDocOrder[position + 1],
                     static_cast<size_t>(AEDocCount - position - 1) * sizeof(int));
        --AEDocCount;
    }
    if (AEDocCount == 0) {
        AECurDoc = 0;
        if (AEHooks.showDocStatus)
            AEHooks.showDocStatus(-1);
    } else if (slot == AECurDoc) {
        // The nearest slot in use below, wrapping from 1 to 32.
        int next = slot;
        do {
            next = next > 1 ? next - 1 : AE_MAX_DOCS;
        } while (!AEDocSlots[next].inUse && next != slot);
        AECurDoc = next;
    }
    if (AEHooks.docCountChanged)
        AEHooks.docCountChanged(AEDocCount);
    if (AEHooks.updateMenus)
        AEHooks.updateMenus();
}

void AEDiscardDoc(int slot) {
    if (AEDocCount <= 0)
        return;
    if (AEDocSlot* d = AEDoc(slot)) {
        if (d->buffer)
            AEFreeBuffer(d->buffer);
        d->buffer = 0;
        AEFreeDocSlot(slot);
    }
}

int AEFindOrder(int slot) {
    for (int i = 0; i < AEDocCount; ++i)
        if (AEDocOrder[i] == slot)
            return i;
    return AEDocCount;
}

int AEFindOpenDoc(LPCSTR path, int* position) {
    if (!path)
        return 0;
    for (int i = 0; i < AEDocCount; ++i) {
        const AEDocSlot* d = AEDoc(AEDocOrder[i]);
        if (d && std::strcmp(d->path, path) == 0) {
            if (position)
                *position = i;
            return 1;
        }
    }
    return 0;
}

void AEMarkChanged(int slot, int first, int last) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return;
    // A range still waiting for its rebuild is widened, not replaced.
    auto merge = [&](int& dirty, int& from, int& to) {
        if (dirty && from < 0) {
            // the whole sound is to be rebuilt already
        } else if (dirty && first >= 0) {
            from = std::min(from, first);
            to = std::max(to, last);
        } else {
            from = first;
            to = last;
        }
        dirty = 1;
    };
    merge(d->ovDirty, d->ovChangedFrom, d->ovChangedTo);
    merge(d->viewDirty, d->viewChangedFrom, d->viewChangedTo);
}

DWORD AEDocRate(int slot) {
    const AEDocSlot* d = AEDoc(slot);
    const AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    return b ? b->format.wf.nSamplesPerSec : 0;
}

DWORD AEDocFrames(int slot) {
    const AEDocSlot* d = AEDoc(slot);
    const AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    return b ? b->frames : 0;
}
