/*
 * Keeps tables of allocated blocks and open files, and adds byte, number, text and timing helpers
 * that need no table. An allocation or open enters a record in one shared state object, a free or
 * close takes it out, and BasicFinalize reports and releases what is left at program end. Callers
 * hold a file as a running number, not as the Windows handle, and a block through an owner that
 * learns a new address from a store callback. Table positions are not stable: freeing or closing
 * one entry moves the last one into its place. Failures that have a code go to ErrSet or WarnSet
 * with the caller's line.
 */
#include "converter/engine/base/Basic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "converter/engine/base/Errors.h"
#include "platform/base/Time.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Threads.h"

namespace framemill {

namespace {

// One block from MemAlloc. The size is the enlarged one, not the one asked for, and the owner is
// only compared here, never dereferenced.
struct MemEntry {
    void* block = nullptr;
    const void* owner = nullptr;
    LONG size = 0;
    std::string tag;
};

struct FileEntry {
    LONG handle = 0;
    BOOL text = 0;
    std::string name;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Read-ahead of a text file read by lines.
    std::string pending;
    size_t pendingPos = 0;
    bool atEnd = false;
};

struct BasicState {
    std::vector<MemEntry> memory;
    LONG memoryMax = 0;
    std::vector<FileEntry> files;
    // Only goes up, so the number of a closed file is not given to a later one and a stale handle
    // finds nothing.
    LONG nextHandle = 1;
    std::string lastName;
};

// The unit's tables live for the whole run; they are made on first use so
// that no other unit's start-up finds them unconstructed.
BasicState& State() {
    static BasicState* state = [] {
        auto* s = new BasicState;
        // MemAlloc and OpenTracked refuse to grow the tables past these sizes, so push_back does
        // not reallocate and references to entries stay valid while others are added.
        s->memory.reserve(kMemTableSize);
        s->files.reserve(kFileTableSize);
        return s;
    }();
    return *state;
}

constexpr const char* kLineEnd = "\r\n";

std::string ShortText(std::string s) {
    if (s.size() > 255)
        s.resize(255);
    return s;
}

int FindFile(LONG handle) {
    auto& files = State().files;
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].handle == handle)
            return static_cast<int>(i);
    return -1;
}

// Fills the gap with the last entry instead of shifting the rest, so the order of opening is not
// kept and positions from FindFile no longer hold. The test avoids moving the last entry onto
// itself.
void RemoveFileEntry(int index) {
    auto& files = State().files;
    if (index != static_cast<int>(files.size()) - 1)
        files[index] = std::move(files.back());
    files.pop_back();
}

bool SeekTo(HANDLE file, LONGLONG position, DWORD method) {
    LARGE_INTEGER distance;
    distance.QuadPart = position;
    return SetFilePointerEx(file, distance, nullptr, method) != 0;
}

// Opens a file as the mode says and registers it. Returns the file error code.
int OpenTracked(LONG& handle, const std::string& name, int mode, bool text) {
    auto& st = State();
    st.lastName = name;
    // The caller's handle stays unset on every failing path; a real number is written only after
    // the entry is in the table.
    handle = kUnsetMark;
    if (static_cast<int>(st.files.size()) >= kFileTableSize)
        return 11;

    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE file = INVALID_HANDLE_VALUE;
    int failure = 0;
    if (!text) {
        // The read flag wins over the write flag; with neither the file opens for both.
        DWORD access = (mode & kFileRead)    ? GENERIC_READ
                       : (mode & kFileWrite) ? GENERIC_WRITE
                                             : GENERIC_READ | GENERIC_WRITE;
        if (mode & kFileCreate) {
            file = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
            failure = 2;
        } else if (mode & kFileAppend) {
            // Append needs an existing file: a missing one gives 7 and is not created.
            file = CreateFile(name.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
            failure = 7;
            if (file != INVALID_HANDLE_VALUE && !SeekTo(file, 0, FILE_END)) {
                CloseHandle(file);
                return 5;
            }
        } else {
            file = CreateFile(name.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
            failure = 1;
        }
    } else {
        if (mode & kFileCreate) {
            file = CreateFile(name.c_str(), GENERIC_WRITE, share, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
            failure = 2;
        } else if (mode & kFileAppend) {
            file = CreateFile(name.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
            failure = 7;
            if (file != INVALID_HANDLE_VALUE && !SeekTo(file, 0, FILE_END)) {
                CloseHandle(file);
                return 7;
            }
        } else {
            file = CreateFile(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
            failure = 1;
        }
    }
    if (file == INVALID_HANDLE_VALUE)
        return failure;

    FileEntry entry;
    entry.handle = st.nextHandle++;
    entry.text = text ? -1 : 0;
    entry.name = ShortText(name);
    entry.file = file;
    st.files.push_back(std::move(entry));
    handle = st.files.back().handle;
    return 0;
}

// Closes and unregisters a file; false when the close failed.
bool CloseTracked(LONG handle, bool& found) {
    int index = FindFile(handle);
    found = index >= 0;
    if (!found)
        return true;
    bool ok = CloseHandle(State().files[index].file) != 0;
    // The entry goes even when CloseHandle failed, so the same file is not tried again.
    RemoveFileEntry(index);
    return ok;
}

char KindLetter(int flag) {
    return flag == kMemString ? 'S' : flag == kMemNew ? 'N' : 'C';
}

} // namespace

// ---------------------------------------------------------------------------
// Memory

namespace detail {

// Makes or resizes a block and hands its address to the owner through store. If the table holds
// current and owner together, that block is resized; otherwise a fresh zeroed one is made, and
// kMemNew forces the fresh path. A null current matches nothing, since entries hold real blocks.
// The codes are 5 for a size that is not positive, 1 for too big or out of memory, 3 for a failed
// resize and 6 for a full table.
int MemAlloc(void* current, void* owner, MemStoreProc store, LONG size, int line, int flag,
             const std::string& tag) {
    TraceEnter("Basic._memalloc_");
    auto& st = State();
    // 5 % more than asked, rounded half to even, then up to a multiple of 4.
    long long enlarged = static_cast<long long>(std::nearbyint(static_cast<double>(size) * 1.05));
    // 100 asked gives 105 and then 108; 1 asked gives 4. Zero and negative sizes stay at or below
    // zero and are refused next.
    enlarged = (enlarged + 3) & ~3ll;

    int result = 0;
    if (enlarged <= 0) {
        result = 5;
    } else if (enlarged > 0x7ffffffcll) {
        result = 1;
    } else {
        LONG index = MemFindEntry(current, owner, kMemMatchBoth);
        auto makeTag = [&](LONG entryIndex) {
            std::string text = tag.empty() ? "Handle #" + IntToStrEx(0, static_cast<DWORD>(entryIndex)) : tag;
            return ShortText(std::string(1, KindLetter(flag)) + ":" + text + ":" +
                             IntToStrEx(100, static_cast<DWORD>(line)));
        };
        if (index == kUnsetMark || flag == kMemNew) {
            void* block = std::calloc(1, static_cast<size_t>(enlarged));
            if (!block) {
                result = 1;
            } else {
                store(owner, block);
                if (static_cast<int>(st.memory.size()) >= kMemTableSize) {
                    result = 6;
                } else {
                    LONG entryIndex = static_cast<LONG>(st.memory.size());
                    st.memory.push_back(
                        MemEntry{block, owner, static_cast<LONG>(enlarged), makeTag(entryIndex)});
                    st.memoryMax = std::max(st.memoryMax, static_cast<LONG>(st.memory.size()));
                }
            }
        } else {
            MemEntry& entry = st.memory[index];
            // On failure realloc leaves the old block alone, so entry and owner still agree on the
            // old address.
            void* block = std::realloc(entry.block, static_cast<size_t>(enlarged));
            if (!block) {
                result = 3;
            } else {
                // realloc leaves added bytes undefined; clearing them makes grown memory zero like
                // a fresh block. Growing from 108 to 212 clears 104 bytes.
                if (enlarged > entry.size)
                    std::memset(static_cast<BYTE*>(block) + entry.size, 0,
                                static_cast<size_t>(enlarged - entry.size));
                store(owner, block);
                entry.block = block;
                entry.owner = owner;
                entry.size = static_cast<LONG>(enlarged);
                entry.tag = makeTag(index);
            }
        }
    }
    ErrSet(kErrFamilyMemory, result, line);
    TraceLeave();
    return result;
}

// Releases the block and its entry; a block not in the table is left alone and gives false. The
// owner is not told, so its pointer is stale afterwards.
bool MemFreeBlock(void* block) {
    TraceEnter("Basic.MemFree");
    WarnClear();
    auto& st = State();
    LONG index = MemFindEntry(block, nullptr, kMemMatchBlock);
    bool found = index != kUnsetMark;
    if (found) {
        std::free(st.memory[index].block);
        if (index != static_cast<LONG>(st.memory.size()) - 1)
            st.memory[index] = std::move(st.memory.back());
        st.memory.pop_back();
    }
    TraceLeave();
    return found;
}

// Returns the first match from the front, which matters for kMemMatchOwner, as one owner can have
// several entries. An unknown kind matches nothing.
LONG MemFindEntry(const void* block, const void* owner, int kind) {
    const auto& memory = State().memory;
    for (size_t i = 0; i < memory.size(); ++i) {
        const MemEntry& e = memory[i];
        bool match = kind == kMemMatchBlock   ? e.block == block
                     : kind == kMemMatchOwner ? e.owner == owner
                     : kind == kMemMatchBoth  ? e.block == block && e.owner == owner
                                              : false;
        if (match)
            return static_cast<LONG>(i);
    }
    return kUnsetMark;
}

// Swaps block and size between two entries while owner and tag stay where they are. The owners'
// own pointers are not touched here: the caller has to swap them as well, or MemAlloc will no
// longer find block and owner together. A null or untracked block gives 2 and changes nothing.
int MemXchgBlocks(const void* a, const void* b, int line) {
    TraceEnter("Basic.MemXchg");
    auto& memory = State().memory;
    LONG ia = a ? MemFindEntry(a, nullptr, kMemMatchBlock) : kUnsetMark;
    LONG ib = b ? MemFindEntry(b, nullptr, kMemMatchBlock) : kUnsetMark;
    int result = 0;
    if (ia == kUnsetMark || ib == kUnsetMark) {
        result = 2;
    } else {
        std::swap(memory[ia].block, memory[ib].block);
        std::swap(memory[ia].size, memory[ib].size);
    }
    ErrSet(kErrFamilyMemory, result, line);
    TraceLeave();
    return result;
}

} // namespace detail

bool MemIsTracked(const void* block) {
    return block && detail::MemFindEntry(block, nullptr, kMemMatchBlock) != kUnsetMark;
}

LONG MemCount() {
    return static_cast<LONG>(State().memory.size());
}

// Takes an earlier MemCount value and frees from the back until that many entries are left; a
// negative mark means all. Owners are not told.
void MemFreeAbove(LONG mark) {
    auto& memory = State().memory;
    if (mark < 0)
        mark = 0;
    while (static_cast<LONG>(memory.size()) > mark) {
        std::free(memory.back().block);
        memory.pop_back();
    }
}

// ---------------------------------------------------------------------------
// Files

int FOpen(LONG& handle, const std::string& name, int mode, int line) {
    TraceEnter("Basic.FOpen");
    int result = OpenTracked(handle, name, mode, false);
    ErrSet(kErrFamilyFile, result, line);
    TraceLeave();
    return result;
}

int TXTOpen(LONG& handle, const std::string& name, int mode, int line) {
    TraceEnter("Basic.TXTOpen");
    int result = OpenTracked(handle, name, mode, true);
    ErrSet(kErrFamilyFile, result, line);
    TraceLeave();
    return result;
}

namespace {
// Reads as many bytes as come, up to count.
DWORD ReadUpTo(HANDLE file, void* buffer, DWORD count) {
    DWORD total = 0;
    // ReadFile may deliver less than asked without failing, so the loop goes on until the count is
    // full or a call brings nothing.
    while (total < count) {
        DWORD got = 0;
        if (!ReadFile(file, static_cast<BYTE*>(buffer) + total, count - total, &got, nullptr) || got == 0)
            break;
        total += got;
    }
    return total;
}
} // namespace

// A short read is error 3, though the bytes that did come are in the buffer. FReadPart reports the
// number of bytes instead and sets no error.
int FRead(LONG handle, void* buffer, LONG count, int line) {
    TraceEnter("Basic.FRead");
    int result = 0;
    int index = FindFile(handle);
    if (count > 0 && index >= 0) {
        DWORD got = ReadUpTo(State().files[index].file, buffer, static_cast<DWORD>(count));
        if (got < static_cast<DWORD>(count))
            result = 3;
    }
    ErrSet(kErrFamilyFile, result, line);
    TraceLeave();
    return result;
}

void FReadPart(LONG handle, void* buffer, LONG count, LONG& bytesRead) {
    TraceEnter("Basic.FReadPart");
    bytesRead = 0;
    int index = FindFile(handle);
    if (count > 0 && index >= 0)
        bytesRead = static_cast<LONG>(ReadUpTo(State().files[index].file, buffer, static_cast<DWORD>(count)));
    TraceLeave();
}

int FWrite(LONG handle, const void* buffer, LONG count, int line) {
    TraceEnter("Basic.FWrite");
    int result = 0;
    if (count > 0) {
        int index = FindFile(handle);
        DWORD written = 0;
        if (index < 0 ||
            !WriteFile(State().files[index].file, buffer, static_cast<DWORD>(count), &written, nullptr) ||
            written < static_cast<DWORD>(count))
            result = 4;
    }
    ErrSet(kErrFamilyFile, result, line);
    TraceLeave();
    return result;
}

int FSeek(LONG handle, LONGLONG position, int line) {
    TraceEnter("Basic.FSeek");
    int index = FindFile(handle);
    int result = 0;
    if (index < 0 || position < 0 || !SeekTo(State().files[index].file, position, FILE_BEGIN)) {
        result = 5;
    } else {
        FileEntry& e = State().files[index];
        // The read-ahead belongs to the old position. Kept, it would feed TXTReadLn old text and
        // make FPos wrong, and atEnd left set would stop reading after a jump back.
        e.pending.clear();
        e.pendingPos = 0;
        e.atEnd = false;
    }
    ErrSet(kErrFamilyFile, result, line);
    TraceLeave();
    return result;
}

LONGLONG FSize(LONG handle) {
    int index = FindFile(handle);
    if (index < 0)
        return kUnsetMark;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(State().files[index].file, &size))
        return kUnsetMark;
    return size.QuadPart;
}

LONGLONG FPos(LONG handle) {
    int index = FindFile(handle);
    if (index < 0)
        return kUnsetMark;
    LARGE_INTEGER zero, position;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(State().files[index].file, zero, &position, FILE_CURRENT))
        return kUnsetMark;
    // After one chunk of 4096 bytes with 100 handed out, 4096 - 3996 gives 100.
    const FileEntry& e = State().files[index];
    // Bytes read ahead by the line reader are not yet consumed.
    return position.QuadPart - static_cast<LONGLONG>(e.pending.size() - e.pendingPos);
}

void FClose(LONG handle, int line) {
    TraceEnter("Basic.FClose");
    WarnClear();
    bool found = false;
    if (!CloseTracked(handle, found))
        WarnSet(kErrFamilyFile, 8, line);
    TraceLeave();
}

void TXTClose(LONG handle, int line) {
    TraceEnter("Basic.TXTClose");
    WarnClear();
    bool found = false;
    if (!CloseTracked(handle, found))
        WarnSet(kErrFamilyFile, 8, line);
    TraceLeave();
}

int TXTWrite(LONG handle, const std::string& text, int line) {
    TraceEnter("Basic.TXTWrite");
    int result = 0;
    int index = FindFile(handle);
    std::string data = text + kLineEnd;
    DWORD written = 0;
    if (index < 0 ||
        !WriteFile(State().files[index].file, data.data(), static_cast<DWORD>(data.size()), &written,
                   nullptr) ||
        written < data.size())
        result = 4;
    ErrSet(kErrFamilyFile, result, line);
    TraceLeave();
    return result;
}

// Gives the next line without its line end. A line may span several chunks, so text grows piece by
// piece until a line feed or the end of the file turns up. An empty line gives true and an empty
// text; false without an error means the end, false with code 3 a failed read or an unknown
// handle.
bool TXTReadLn(LONG handle, std::string& text, int line) {
    TraceEnter("Basic.TXTReadLn");
    text.clear();
    int index = FindFile(handle);
    int result = 0;
    bool got = false;
    if (index < 0) {
        result = 3;
    } else {
        FileEntry& e = State().files[index];
        for (;;) {
            if (e.pendingPos >= e.pending.size()) {
                if (e.atEnd)
                    break;
                char chunk[4096];
                DWORD n = 0;
                if (!ReadFile(e.file, chunk, sizeof chunk, &n, nullptr)) {
                    result = 3;
                    break;
                }
                e.pending.assign(chunk, n);
                e.pendingPos = 0;
                if (n == 0) {
                    e.atEnd = true;
                    break;
                }
            }
            size_t lf = e.pending.find('\n', e.pendingPos);
            if (lf == std::string::npos) {
                text.append(e.pending, e.pendingPos, std::string::npos);
                e.pendingPos = e.pending.size();
                got = true;
                continue;
            }
            text.append(e.pending, e.pendingPos, lf - e.pendingPos);
            e.pendingPos = lf + 1;
            got = true;
            // Checked on the assembled text and not on the chunk, so a CR that ends one chunk is
            // still removed when its LF starts the next. A bare LF ends a line too.
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            ErrSet(kErrFamilyFile, 0, line);
            TraceLeave();
            return true;
        }
        // The last line of a file that does not end with a line end.
        if (got && result == 0 && !text.empty() && text.back() == '\r')
            text.pop_back();
    }
    ErrSet(kErrFamilyFile, result, line);
    TraceLeave();
    return got && result == 0;
}

int FDelete(const std::string& name, int line) {
    TraceEnter("Basic.FDelete");
    State().lastName = name;
    int result = 0;
    if (GetFileAttributes(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
        // DeleteFile refuses a read-only file; setting only the archive attribute drops that flag
        // first. A file that is not there counts as deleted.
        SetFileAttributes(name.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        if (!DeleteFile(name.c_str()))
            result = 6;
    }
    ErrSet(kErrFamilyFile, result, line);
    TraceLeave();
    return result;
}

// Gives 10 when the old name is missing, the new name is taken or the move fails; an existing file
// is not replaced.
int FRename(const std::string& oldName, const std::string& newName, int line) {
    TraceEnter("Basic.FRename");
    State().lastName = oldName;
    int result = 0;
    if (GetFileAttributes(oldName.c_str()) == INVALID_FILE_ATTRIBUTES ||
        GetFileAttributes(newName.c_str()) != INVALID_FILE_ATTRIBUTES ||
        !MoveFile(oldName.c_str(), newName.c_str()))
        result = 10;
    ErrSet(kErrFamilyFile, result, line);
    TraceLeave();
    return result;
}

LONG FCount() {
    return static_cast<LONG>(State().files.size());
}

void FCloseAbove(LONG mark) {
    auto& files = State().files;
    if (mark < 0)
        mark = 0;
    while (static_cast<LONG>(files.size()) > mark) {
        const FileEntry& e = files.back();
        size_t before = files.size();
        if (e.text)
            TXTClose(e.handle);
        else
            FClose(e.handle);
        if (files.size() == before) // never loop on an entry that would not go
            files.pop_back();
    }
}

// The reference follows the state: the next open, delete or rename changes the text behind it.
// Copy it to keep it.
const std::string& FGetLastName() {
    return State().lastName;
}
void FSetLastName(const std::string& name) {
    State().lastName = name;
}

// ---------------------------------------------------------------------------
// Memory, number and text helpers

void MemFill(BYTE value, LONG count, void* address) {
    if (count > 0)
        std::memset(address, value, static_cast<size_t>(count));
}

void MemMove(LONG count, void* destination, const void* source) {
    if (count >= 1 && destination != source)
        std::memmove(destination, source, static_cast<size_t>(count));
}

void MemSwap(LONG count, void* first, void* second) {
    auto* a = static_cast<BYTE*>(first);
    auto* b = static_cast<BYTE*>(second);
    for (LONG i = 0; i < count; ++i)
        std::swap(a[i], b[i]);
}

// 0 means equal, 1 that the first differing byte is smaller in first, 2 that it is larger. This is
// not the sign convention of memcmp.
int MemCompare(LONG count, const void* first, const void* second) {
    const auto* a = static_cast<const BYTE*>(first);
    const auto* b = static_cast<const BYTE*>(second);
    for (LONG i = 0; i < count; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? 1 : 2;
    }
    return 0;
}

// Compares at offsets that are multiples of step and returns the hit counted in steps from 1,
// which leaves 0 for not found: with step 2, a hit at byte 4 returns 3. An empty pattern in a
// non-empty buffer returns 1.
LONG MemSearch(LONG step, LONG bufferLength, LONG patternLength, const void* buffer, const void* pattern) {
    if (step < 1 || bufferLength <= 0 || bufferLength < patternLength)
        return 0;
    const auto* buf = static_cast<const BYTE*>(buffer);
    for (LONG offset = 0; offset <= bufferLength - patternLength; offset += step) {
        if (MemCompare(patternLength, buf + offset, pattern) == 0)
            return offset / step + 1;
        if (offset > bufferLength - step) // the next step would overflow
            break;
    }
    return 0;
}

bool TestBits(LONG a, LONG b) {
    return (a & b) != 0;
}

WORD Swap16Val(WORD value) {
    return static_cast<WORD>((value >> 8) | (value << 8));
}
DWORD Swap32Val(DWORD value) {
    return (value >> 24) | ((value >> 8) & 0xff00u) | ((value << 8) & 0xff0000u) | (value << 24);
}
void Swap16(WORD& value) {
    value = Swap16Val(value);
}
void Swap16(SHORT& value) {
    value = static_cast<SHORT>(Swap16Val(static_cast<WORD>(value)));
}
void Swap32(DWORD& value) {
    value = Swap32Val(value);
}
void Swap32(LONG& value) {
    value = static_cast<LONG>(Swap32Val(static_cast<DWORD>(value)));
}

// The code carries both style and width. 1 to 99 pads with spaces, 100 to 199 adds thousands
// commas and pads to the code less 100, 200 and up pads with zeros to the code less 200, and 0 or
// less gives bare digits. So 1234567 with 100 gives 1,234,567 and 42 with 205 gives 00042. A
// number longer than the width is not cut to it.
std::string IntToStrEx(int widthCode, DWORD value) {
    std::string digits = std::to_string(value);
    std::string result;
    if (widthCode >= 200) {
        size_t width = static_cast<size_t>(widthCode - 200);
        result = digits.size() < width ? std::string(width - digits.size(), '0') + digits : digits;
    } else if (widthCode >= 100) {
        std::string grouped;
        for (size_t i = 0; i < digits.size(); ++i) {
            // Counts the digits still to come: in 1234567 six remain from the 2 and three from the
            // 5, and a comma goes in before both.
            if (i > 0 && (digits.size() - i) % 3 == 0)
                grouped += ',';
            grouped += digits[i];
        }
        size_t width = static_cast<size_t>(widthCode - 100);
        result = grouped.size() < width ? std::string(width - grouped.size(), ' ') + grouped : grouped;
    } else if (widthCode >= 1) {
        size_t width = static_cast<size_t>(widthCode);
        result = digits.size() < width ? std::string(width - digits.size(), ' ') + digits : digits;
    } else {
        result = digits;
    }
    return ShortText(std::move(result));
}

std::string FloatToStrEx(int width, int decimals, double value) {
    if (decimals < 0)
        decimals = 0;
    // With at most 30 decimals the longest double in fixed form, 309 digits before the point, fits
    // the 400-byte buffer.
    if (decimals > 30)
        decimals = 30;
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string();
    if (width > 255)
        width = 255;
    if (width > 0 && text.size() < static_cast<size_t>(width))
        text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return text;
}

// Expects digits only: characters are not checked, so 12a gives 12 * 10 + 49 = 169. Unsigned
// arithmetic makes a too large number wrap. Null and empty text give 0.
LONG DigitsToInt(const char* text) {
    DWORD value = 0;
    if (text)
        for (const char* p = text; *p; ++p)
            value = value * 10u + static_cast<DWORD>(static_cast<int>(static_cast<unsigned char>(*p)) - '0');
    return static_cast<LONG>(value);
}

// The minimum is applied last, so it wins if the limits are crossed: 5 with minimum 10 and maximum
// 3 gives 10.
LONG ClampInt(LONG value, LONG minimum, LONG maximum) {
    if (value > maximum)
        value = maximum;
    if (value < minimum)
        value = minimum;
    return value;
}

double ClampFloat(double value, double minimum, double maximum) {
    if (value > maximum)
        value = maximum;
    if (value < minimum)
        value = minimum;
    return value;
}

LONG MinInt(LONG a, LONG b) {
    return a < b ? a : b;
}
LONG MaxInt(LONG a, LONG b) {
    return a > b ? a : b;
}
double MaxFloat(double a, double b) {
    return a > b ? a : b;
}
bool FloatEqual(double a, double b) {
    return std::fabs(a - b) <= 0.0001;
}

// The sign goes from a to b: 1 when b is larger, -1 when a is larger. A gap of exactly the
// tolerance counts as equal.
int FloatCompare(double tolerance, double a, double b) {
    if (std::fabs(b - a) <= tolerance)
        return 0;
    return b > a ? 1 : -1;
}

// Local time as days since 1899-12-30 with the time of day as the fraction, so 06:00 adds 0.25. It
// follows the wall clock and jumps when that is set or daylight saving changes. A failed
// conversion gives 0.
double NowDateTime() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    FILETIME ft;
    SYSTEMTIME day = st;
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    if (!SystemTimeToFileTime(&day, &ft))
        return 0;
    // 1899-12-30 is 109205 days after 1601-01-01.
    double days = static_cast<double>(FileTimeToUInt64(ft) / (10000000ull * 86400ull)) - 109205.0;
    double ms = ((st.wHour * 60.0 + st.wMinute) * 60.0 + st.wSecond) * 1000.0 + st.wMilliseconds;
    return days + ms / 86400000.0;
}

void TimerStart(QStopwatch& watch) {
    watch.startTime = NowDateTime();
    watch.startTicks = GetTickCount();
}

// Measures by two clocks. The tick count is used unless it is ahead of the wall clock by a second
// or more: 5000 ticks against 4.2 s differ by 800, so 5.0 s is returned; against 3.5 s the gap is
// 1500 and 3.5 s is returned. The start values stay, so the call can be repeated on a running
// watch.
double TimerElapsed(QStopwatch& watch) {
    double diff = NowDateTime() - watch.startTime;
    // The clock difference decoded into a time of day.
    double fraction = std::fabs(diff - std::trunc(diff));
    long long ms = std::llround(fraction * 86400000.0);
    // Rounding can reach a full day, which would decode as hour 24.
    if (ms >= 86400000)
        ms = 86399999;
    WORD h = static_cast<WORD>(ms / 3600000);
    WORD m = static_cast<WORD>(ms / 60000 % 60);
    WORD s = static_cast<WORD>(ms / 1000 % 60);
    WORD milli = static_cast<WORD>(ms % 1000);
    double clockSeconds = h * 3600.0 + m * 60.0 + s + milli * 0.001;

    // Unsigned subtraction stays right when the tick counter wraps once, after about 49.7 days.
    DWORD ticks = GetTickCount() - watch.startTicks;
    if (static_cast<double>(ticks) - clockSeconds * 1000.0 < 1000.0) {
        watch.elapsed = ticks * 0.001;
        watch.milliseconds = static_cast<WORD>(ticks % 1000);
        watch.seconds = static_cast<WORD>(ticks / 1000 % 60);
        watch.minutes = static_cast<WORD>(ticks / 60000 % 60);
        watch.hours = static_cast<WORD>(ticks / 3600000);
    } else {
        watch.elapsed = clockSeconds;
        watch.hours = h;
        watch.minutes = m;
        watch.seconds = s;
        watch.milliseconds = milli;
    }
    return watch.elapsed;
}

// ---------------------------------------------------------------------------
// Program end

std::string BasicFinalize() {
    // Leftovers are listed before they are released, because releasing removes the tags, sizes and
    // names being listed. Empty text means nothing was left over, and then no trace message is
    // written.
    auto& st = State();
    std::string text;
    if (!st.memory.empty()) {
        text +=
            "Max. allocated memory handles: " + IntToStrEx(100, static_cast<DWORD>(st.memoryMax)) + kLineEnd;
        text += std::string("Memory handles not freed:") + kLineEnd;
        for (size_t i = st.memory.size(); i-- > 0;)
            text += "  " + st.memory[i].tag + ":" + IntToStrEx(100, static_cast<DWORD>(st.memory[i].size)) +
                    " bytes" + kLineEnd;
        MemFreeAbove(0);
    }
    if (!st.files.empty()) {
        text += "Files not closed: " + IntToStrEx(100, static_cast<DWORD>(st.files.size())) + kLineEnd;
        for (size_t i = st.files.size(); i-- > 0;)
            text += "  " + st.files[i].name + kLineEnd;
        FCloseAbove(0);
    }
    st.memoryMax = 0;
    if (!text.empty())
        TraceWriteMsg(text);
    return text;
}

} // namespace framemill
