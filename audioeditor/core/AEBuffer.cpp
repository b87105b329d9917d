/*
 * Keeps sound frames in numbered buffers, each stored in a global memory block or in a temporary
 * file, and gives both the same calls for reading, writing and seeking. The records lie in one
 * pool that grows on demand, and callers hold indices, with 0 meaning no buffer or failure. A
 * buffer is allocated, locked, accessed and unlocked; locking sets the position that the
 * sequential calls advance and the positioned calls move. AECopyFrames and AEDuplicateBuffer do
 * their own locking and choose a route by the two kinds of store. Temporary files go to a work
 * folder that is checked again before use.
 */
#include "audioeditor/core/AEBuffer.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "audioeditor/core/AEMessage.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Process.h"
#include "platform/user/User.h"
#include "platform/kernel/Registry.h"

// Points into the locked gPoolBlock. Growing the pool can move it, so a record pointer must not be
// kept across AEAllocBuffer; keep the index instead.
AEBufferRec* AEBufferPool = nullptr;
// Counts records, including record 0, which is never handed out: 20 records hold 19 buffers.
int AEBufferPoolSize = 0;
char AEWorkFolder[AE_MAX_PATH] = "";
// When set, it answers AEWorkDriveFreeBytes in place of the system's disk query.
ULONGLONG (*AEFreeSpaceProbe)(const char* folder) = nullptr;

namespace {

constexpr int kModule = 6031;
constexpr int kGrowth = 20;
constexpr DWORD kCopyChunk = 16384;
// Stays locked for the pool's whole life, except for the moment in AEAllocBuffer when it is
// resized.
HGLOBAL gPoolBlock = nullptr;

// Shows the message and returns 0, so a caller can report and fail in one statement. The place and
// code numbers tell which function and which step gave up.
int Fail(int text, int place, int code, LPCSTR insert = nullptr) {
    AEMsg(text, MB_ICONEXCLAMATION, kModule, place, code, insert);
    return 0;
}

bool SeekFile(HANDLE file, ULONGLONG offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != FALSE;
}

// Reads or writes straight between the caller's memory and the file, in
// pieces the platform's calls can count.
bool ReadFully(HANDLE file, void* destination, ULONGLONG bytes) {
    // A request of 2.5 GiB goes as two pieces of 1 GiB and one of half a GiB, because the
    // platform's call takes a 32-bit count. A short read, as at the end of the file, counts as
    // failure; zero bytes succeed without a call.
    BYTE* at = static_cast<BYTE*>(destination);
    while (bytes > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<ULONGLONG>(bytes, 1u << 30));
        DWORD done = 0;
        if (!ReadFile(file, at, piece, &done, nullptr) || done != piece)
            return false;
        at += piece;
        bytes -= piece;
    }
    return true;
}

// As in ReadFully, a piece written only in part is a failure. Pieces already written stay in the
// file.
bool WriteFully(HANDLE file, const void* source, ULONGLONG bytes) {
    const BYTE* at = static_cast<const BYTE*>(source);
    while (bytes > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<ULONGLONG>(bytes, 1u << 30));
        DWORD done = 0;
        if (!WriteFile(file, at, piece, &done, nullptr) || done != piece)
            return false;
        at += piece;
        bytes -= piece;
    }
    return true;
}

// A folder that exists and in which a file can be made.
bool UsableFolder(const std::string& folder) {
    // The attributes rule out missing paths, plain files and read-only folders. They can't prove
    // that a file may be created, so the code below really makes one.
    const DWORD attributes = GetFileAttributes(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    char probe[AE_MAX_PATH];
    // The process id keeps two running copies of the program from using the same probe file.
    std::snprintf(probe, sizeof probe, "%s/.wbf-probe-%lu", folder.c_str(),
                  static_cast<unsigned long>(GetCurrentProcessId()));
    HANDLE file = CreateFile(probe, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    DeleteFile(probe);
    return true;
}

// Tests the folder on each call, so one that has vanished or become unwritable since the last use
// is replaced.
void EnsureWorkFolder() {
    if (!AEWorkFolder[0] || !UsableFolder(AEWorkFolder))
        AEDetermineWorkFolder();
}

} // namespace

// The one gate from an index to a record: null for 0, negative or too large indices, for free
// records and before the pool exists. The public calls rely on it to reject bad indices.
AEBufferRec* AEBuffer(int index) {
    if (!AEBufferPool || index <= 0 || index >= AEBufferPoolSize || !AEBufferPool[index].inUse)
        return nullptr;
    return &AEBufferPool[index];
}

// Takes the folder named in the registry if it is a string and usable, otherwise the system's
// temporary folder. The fallback isn't probed, so a failure there shows up later when a file is
// made.
void AEDetermineWorkFolder() {
    std::string folder;
    const std::string key = AEString(1210) + "\\" + AEString(1211);
    HKEY hkey = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &hkey) == ERROR_SUCCESS) {
        char value[AE_MAX_PATH] = {0};
        // One byte less than the zeroed array, so the text stays terminated even if the stored
        // value fills the space without a terminator.
        DWORD size = sizeof value - 1;
        DWORD type = 0;
        if (RegQueryValueEx(hkey, AEString(1212).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            folder = value;
        RegCloseKey(hkey);
    }
    // File names are joined with a slash of their own, so "/tmp//" becomes "/tmp". The size test
    // keeps a lone "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty() || !UsableFolder(folder)) {
        char temp[AE_MAX_PATH] = {0};
        GetTempPath(sizeof temp, temp);
        folder = temp;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
    }
    std::snprintf(AEWorkFolder, sizeof AEWorkFolder, "%s", folder.c_str());
}

ULONGLONG AEWorkDriveFreeBytes() {
    EnsureWorkFolder();
    if (AEFreeSpaceProbe)
        return AEFreeSpaceProbe(AEWorkFolder);
    ULARGE_INTEGER free{};
    // A failed query returns 0, which AEAllocBuffer takes as no room for any file that isn't
    // empty.
    if (!GetDiskFreeSpaceEx(AEWorkFolder, &free, nullptr, nullptr))
        return 0;
    return free.QuadPart;
}

// Makes a file of the given size and returns 1, with its name in path, which needs room for
// AE_MAX_PATH characters. On failure path is left untouched and no file remains. The file is
// closed again; AELockBuffer reopens it by name.
int AECreateTempFile(char* path, ULONGLONG bytes, const char* prefix) {
    EnsureWorkFolder();
    static std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[AE_MAX_PATH + 32];
        const int length = std::snprintf(name, sizeof name, "%s/%s%08X.TMP", AEWorkFolder, prefix,
                                         static_cast<unsigned>(random()));
        // The length leaves out the terminator, so AE_MAX_PATH - 1 is the longest name that fits
        // the caller's array.
        if (length <= 0 || length >= AE_MAX_PATH)
            return 0;
        // CREATE_NEW fails if the name is taken, so checking and claiming the name are one step
        // and no other file is overwritten.
        HANDLE file = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // Only a name collision is worth another random number. Other errors, such as a
            // refused folder, would repeat a hundred times.
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return 0;
        }
        // The file has its full size from the start, so later positioned
        // writes never extend it.
        const bool sized = SeekFile(file, bytes) && SetEndOfFile(file);
        CloseHandle(file);
        // Setting the size can fail, for instance on a full disk; the file is then removed so that
        // it isn't left behind without an owner.
        if (!sized) {
            DeleteFile(name);
            return 0;
        }
        std::memcpy(path, name, static_cast<size_t>(length) + 1);
        return 1;
    }
    return 0;
}

int AEInitBufferPool() {
    // Zeroed memory makes each record start as not in use.
    gPoolBlock = AEGlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kGrowth * sizeof(AEBufferRec));
    if (!gPoolBlock)
        return Fail(2004, 1, 1);
    AEBufferPool = static_cast<AEBufferRec*>(GlobalLock(gPoolBlock));
    AEBufferPoolSize = kGrowth;
    return 1;
}

void AEFreeBufferPool() {
    // Frees each buffer still in use before the pool goes, because only the records know the
    // memory handles and the names of the temporary files. Calling it without a pool does nothing.
    for (int i = 1; i < AEBufferPoolSize; ++i)
        if (AEBufferPool[i].inUse) {
            if (AEBufferPool[i].locked)
                AEUnlockBuffer(i);
            AEFreeBuffer(i);
        }
    if (gPoolBlock) {
        GlobalUnlock(gPoolBlock);
        GlobalFree(gPoolBlock);
    }
    gPoolBlock = nullptr;
    AEBufferPool = nullptr;
    AEBufferPoolSize = 0;
}

// Returns the index of a new buffer with undefined contents, or 0. The lowest free record is
// taken, so an index can be used again after AEFreeBuffer.
int AEAllocBuffer(const PCMWAVEFORMAT* format, DWORD frames, int forceFile) {
    if (!AEBufferPool || !format)
        return 0;
    int index = 1;
    while (index < AEBufferPoolSize && AEBufferPool[index].inUse)
        ++index;
    if (index >= AEBufferPoolSize) {
        // The pool grows by 20 records; when that fails it stays as it was.
        GlobalUnlock(gPoolBlock);
        // The block was unlocked so that it may move. With 20 records full, the pool grows to 40
        // and the new buffer gets index 20.
        HGLOBAL grown = GlobalReAlloc(gPoolBlock, (AEBufferPoolSize + kGrowth) * sizeof(AEBufferRec),
                                      GMEM_MOVEABLE | GMEM_ZEROINIT);
        // A failed resize leaves the old block valid, so that one is locked again and the existing
        // buffers stay usable.
        AEBufferPool = static_cast<AEBufferRec*>(GlobalLock(grown ? grown : gPoolBlock));
        if (!grown)
            return Fail(2004, 3, 1);
        gPoolBlock = grown;
        index = AEBufferPoolSize;
        AEBufferPoolSize += kGrowth;
    }
    AEBufferRec& b = AEBufferPool[index];
    // Clears whatever an earlier owner left in the record. inUse is set only once the store
    // exists, so each failure below leaves the record free.
    b = AEBufferRec{};
    const ULONGLONG bytes = AEFrameBytes(frames, *format);
    // Empty buffers skip memory and get an empty file, so a zero-size block is never requested.
    if (bytes > 0 && bytes <= AE_MEMORY_LIMIT && !forceFile) {
        b.hMem = AEGlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes));
        if (b.hMem) {
            b.storeKind = 1;
            b.format = *format;
            b.frames = frames;
            b.inUse = 1;
            return index;
        }
    }
    // Large, forced, empty, or memory refused: a temporary file.
    if (AEWorkDriveFreeBytes() < bytes)
        return Fail(2018, 3, 2);
    if (!AECreateTempFile(b.tempPath, bytes))
        return Fail(2018, 3, 3);
    b.storeKind = 2;
    b.format = *format;
    b.dataOffset = 0;
    b.frames = frames;
    b.inUse = 1;
    return index;
}

// Also accepts a locked buffer: the memory is unlocked or the file closed first, then the store is
// released. Clearing the record is what makes the index free again.
int AEFreeBuffer(int index) {
    AEBufferRec* b = AEBuffer(index);
    if (!b)
        return 0;
    if (b->storeKind == 1 && b->hMem) {
        if (b->locked)
            GlobalUnlock(b->hMem);
        GlobalFree(b->hMem);
    } else if (b->storeKind == 2) {
        if (b->locked && b->hFile)
            CloseHandle(b->hFile);
        DeleteFile(b->tempPath);
    }
    *b = AEBufferRec{};
    return 1;
}

// Opens the buffer for access and puts the position at frame 0. A memory store gets its base,
// cursor and end pointers; a file store gets an open handle whose file pointer serves as the
// cursor.
int AELockBuffer(int index) {
    AEBufferRec* b = AEBuffer(index);
    if (!b)
        return 0;
    if (b->storeKind == 1) {
        b->base = static_cast<BYTE*>(GlobalLock(b->hMem));
        if (!b->base)
            return 0;
        b->cursor = b->base;
        // The end follows the frame count at the time of locking and is the limit that the calls
        // below check against.
        b->end = b->base + AEFrameBytes(b->frames, b->format);
    } else {
        HANDLE file = CreateFile(b->tempPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return Fail(2001, 6, 1, b->tempPath);
        if (!SeekFile(file, b->dataOffset)) {
            CloseHandle(file);
            return Fail(2001, 6, 1, b->tempPath);
        }
        b->hFile = file;
    }
    b->locked = 1;
    return 1;
}

// Ends access and drops the position. Pointers into a memory store are void from here on, since
// the unlocked block may move.
int AEUnlockBuffer(int index) {
    AEBufferRec* b = AEBuffer(index);
    if (!b || !b->locked)
        return 0;
    if (b->storeKind == 1) {
        GlobalUnlock(b->hMem);
        b->base = b->cursor = b->end = nullptr;
    } else {
        CloseHandle(b->hFile);
        b->hFile = nullptr;
    }
    b->locked = 0;
    return 1;
}

int AEReadNext(int index, DWORD frames, void* destination) {
    AEBufferRec* b = AEBuffer(index);
    if (!b || !b->locked)
        return 0;
    const ULONGLONG bytes = AEFrameBytes(frames, b->format);
    if (bytes == 0)
        return 1;
    if (b->storeKind == 1) {
        // With 40 bytes left and 4 bytes per frame, 10 frames pass and 11 are refused, and the
        // cursor doesn't move. A file store has no such check; there a short read fails instead.
        if (bytes > static_cast<ULONGLONG>(b->end - b->cursor))
            return Fail(2027, 9, 0);
        std::memcpy(destination, b->cursor, static_cast<size_t>(bytes));
        b->cursor += bytes;
        return 1;
    }
    if (!ReadFully(b->hFile, destination, bytes))
        return Fail(2005, 9, 3);
    return 1;
}

// Writes at the current position and moves it on. Only a memory store is checked against its end;
// a file store writes wherever its file pointer stands.
int AEWriteNext(int index, DWORD frames, const void* source) {
    AEBufferRec* b = AEBuffer(index);
    if (!b || !b->locked)
        return 0;
    const ULONGLONG bytes = AEFrameBytes(frames, b->format);
    if (bytes == 0)
        return 1;
    if (b->storeKind == 1) {
        if (bytes > static_cast<ULONGLONG>(b->end - b->cursor))
            return Fail(2027, 11, 0);
        std::memcpy(b->cursor, source, static_cast<size_t>(bytes));
        b->cursor += bytes;
        return 1;
    }
    if (!WriteFully(b->hFile, source, bytes))
        return Fail(2015, 11, 3);
    return 1;
}

// Reads from a given frame whatever the position was, and leaves the position just after the
// frames read, so AEReadNext can carry on from there.
int AEReadAt(int index, DWORD first, DWORD frames, void* destination) {
    AEBufferRec* b = AEBuffer(index);
    if (!b || !b->locked)
        return 0;
    const ULONGLONG offset = AEFrameBytes(first, b->format);
    const ULONGLONG bytes = AEFrameBytes(frames, b->format);
    if (b->storeKind == 1) {
        const ULONGLONG size = static_cast<ULONGLONG>(b->end - b->base);
        // The offset is tested first so that size - offset can't wrap below zero. With a size of
        // 400 and an offset of 360, 40 bytes pass and 44 are refused.
        if (offset > size || bytes > size - offset)
            return Fail(2027, 10, 0);
        std::memcpy(destination, b->base + offset, static_cast<size_t>(bytes));
        b->cursor = b->base + offset + bytes;
        return 1;
    }
    if (!SeekFile(b->hFile, b->dataOffset + offset))
        return Fail(2005, 10, 1);
    if (!ReadFully(b->hFile, destination, bytes))
        return Fail(2005, 10, 4);
    return 1;
}

// The writing twin of AEReadAt, with the same bounds test for memory; AEWriteNext can continue
// after it.
int AEWriteAt(int index, DWORD first, DWORD frames, const void* source) {
    AEBufferRec* b = AEBuffer(index);
    if (!b || !b->locked)
        return 0;
    const ULONGLONG offset = AEFrameBytes(first, b->format);
    const ULONGLONG bytes = AEFrameBytes(frames, b->format);
    if (b->storeKind == 1) {
        const ULONGLONG size = static_cast<ULONGLONG>(b->end - b->base);
        if (offset > size || bytes > size - offset)
            return Fail(2027, 12, 0);
        std::memcpy(b->base + offset, source, static_cast<size_t>(bytes));
        b->cursor = b->base + offset + bytes;
        return 1;
    }
    if (!SeekFile(b->hFile, b->dataOffset + offset))
        return Fail(2015, 12, 0);
    if (!WriteFully(b->hFile, source, bytes))
        return Fail(2015, 12, 3);
    return 1;
}

int AESeekFrame(int index, DWORD frame) {
    AEBufferRec* b = AEBuffer(index);
    if (!b || !b->locked)
        return 0;
    const ULONGLONG offset = AEFrameBytes(frame, b->format);
    if (b->storeKind == 1) {
        // An offset equal to the size is allowed: it is the position after the last frame, where
        // only a request for zero frames succeeds in a memory store.
        if (offset > static_cast<ULONGLONG>(b->end - b->base))
            return Fail(2027, 14, 0);
        b->cursor = b->base + offset;
        return 1;
    }
    if (!SeekFile(b->hFile, b->dataOffset + offset))
        return Fail(2005, 14, 1);
    return 1;
}

// Copies frames between two buffers, whatever their stores. Both must be unlocked on entry,
// because this function locks them itself and unlocks them at the end, failed or not.
int AECopyFrames(int destination, DWORD destinationFirst, int source, DWORD sourceFirst, DWORD frames) {
    AEBufferRec* d = AEBuffer(destination);
    AEBufferRec* s = AEBuffer(source);
    if (!d || !s || d->locked || s->locked)
        return 0;
    if (frames == 0)
        return 1;
    if (!AELockBuffer(destination))
        return 0;
    // If the source can't be locked, the destination is unlocked again, so a failed call leaves
    // neither of them open.
    if (!AELockBuffer(source)) {
        AEUnlockBuffer(destination);
        return 0;
    }
    // The pool may not move while both are locked: the records stay valid.
    d = AEBuffer(destination);
    s = AEBuffer(source);
    // The byte count comes from the destination's format, while each offset uses its own buffer's
    // format. The two must therefore have the same frame size.
    const ULONGLONG bytes = AEFrameBytes(frames, d->format);
    int ok = 1;
    if (d->storeKind == 1 && s->storeKind == 1) {
        const ULONGLONG dOffset = AEFrameBytes(destinationFirst, d->format);
        const ULONGLONG sOffset = AEFrameBytes(sourceFirst, s->format);
        if (dOffset + bytes > static_cast<ULONGLONG>(d->end - d->base) ||
            sOffset + bytes > static_cast<ULONGLONG>(s->end - s->base))
            ok = Fail(2027, 12, 0);
        else
            std::memmove(d->base + dOffset, s->base + sOffset, static_cast<size_t>(bytes));
    } else if (s->storeKind == 1) {
        // Memory to file needs no buffer in between: AEWriteAt takes the frames straight from the
        // source block, once the range is known to lie inside it.
        const ULONGLONG sOffset = AEFrameBytes(sourceFirst, s->format);
        if (sOffset + bytes > static_cast<ULONGLONG>(s->end - s->base))
            ok = Fail(2027, 10, 0);
        else
            ok = AEWriteAt(destination, destinationFirst, frames, s->base + sOffset);
    } else if (d->storeKind == 1) {
        // File to memory reads straight into the destination block. AEReadAt knows nothing of that
        // block's end, so the range is checked here.
        const ULONGLONG dOffset = AEFrameBytes(destinationFirst, d->format);
        if (dOffset + bytes > static_cast<ULONGLONG>(d->end - d->base))
            ok = Fail(2027, 12, 0);
        else
            ok = AEReadAt(source, sourceFirst, frames, d->base + dOffset);
    } else {
        // File to file goes through a small block. Each file has its own handle, so after one seek
        // apiece both advance by themselves: 40000 bytes move as 16384, 16384 and 7232.
        HGLOBAL chunk = AEGlobalAlloc(GMEM_MOVEABLE, kCopyChunk);
        BYTE* buffer = chunk ? static_cast<BYTE*>(GlobalLock(chunk)) : nullptr;
        if (!buffer) {
            ok = Fail(2004, 13, 0);
        } else if (!SeekFile(s->hFile, s->dataOffset + AEFrameBytes(sourceFirst, s->format))) {
            ok = Fail(2005, 10, 1);
        } else if (!SeekFile(d->hFile, d->dataOffset + AEFrameBytes(destinationFirst, d->format))) {
            ok = Fail(2015, 12, 0);
        } else {
            ULONGLONG left = bytes;
            while (ok && left > 0) {
                const DWORD piece = static_cast<DWORD>(std::min<ULONGLONG>(left, kCopyChunk));
                if (!ReadFully(s->hFile, buffer, piece))
                    ok = Fail(2005, 10, 4);
                else if (!WriteFully(d->hFile, buffer, piece))
                    ok = Fail(2015, 12, 3);
                left -= piece;
            }
        }
        if (chunk) {
            GlobalUnlock(chunk);
            GlobalFree(chunk);
        }
    }
    AEUnlockBuffer(source);
    AEUnlockBuffer(destination);
    return ok;
}

int AEDuplicateBuffer(int index) {
    AEBufferRec* b = AEBuffer(index);
    if (!b)
        return 0;
    // The format is copied out of the record because AEAllocBuffer may move the pool, which would
    // leave b pointing at old memory.
    const PCMWAVEFORMAT format = b->format;
    const DWORD frames = b->frames;
    // The copy's store is chosen anew by size, so a small buffer that was forced into a file can
    // get a copy in memory.
    const int copy = AEAllocBuffer(&format, frames, 0);
    if (!copy)
        return 0;
    if (!AECopyFrames(copy, 0, index, 0, frames)) {
        AEFreeBuffer(copy);
        return 0;
    }
    return copy;
}

// Changes only the count and doesn't resize the store. A memory buffer that is already locked
// keeps its old end until it is locked again.
int AESetFrames(int index, DWORD frames) {
    AEBufferRec* b = AEBuffer(index);
    if (!b)
        return 0;
    b->frames = frames;
    return 1;
}
