#pragma once
// The converter's lowest layer: every memory block and file that the engine
// allocates or opens is registered here, so that the error monitor can
// release what a failed operation acquired and the program end can report
// (and release) what was left. Failures are (family, code) pairs recorded
// through the monitor (Errors.h): family 5 for memory, 6 for files. Inside a
// monitored block a failure raises EMon at once; outside one the procedure
// returns the code and the error stays recorded.
//
// Also: the unset mark, the stopwatch and the small memory, number and text
// helpers the whole converter uses.

#include <cstdint>
#include <string>

#include "platform/base/Types.h"

namespace framemill {

// The unset mark: not set, not found or unknown. Real fields use the same
// number.
constexpr LONG kUnsetMark = static_cast<LONG>(0xAF100D7Cu);
constexpr double kUnsetMarkFloat = -1357902468.0;

// Flags of _memalloc_: a zero-terminated string buffer, or a block that is
// always new even when its variable already holds a registered block.
constexpr int kMemString = 1;
constexpr int kMemNew = 2;

// Match kinds of MemFind.
constexpr int kMemMatchBlock = 1;
constexpr int kMemMatchOwner = 2;
constexpr int kMemMatchBoth = 3;

constexpr int kMemTableSize = 10240;
constexpr int kFileTableSize = 64;

// Mode flags of FOpen and TXTOpen, tested one by one.
constexpr int kFileRead = 1;
constexpr int kFileWrite = 2;
constexpr int kFileCreate = 4;
constexpr int kFileAppend = 8;

// A stopwatch: elapsed time of the last TimerElapsed and its parts, the
// clock time (days since 1899-12-30) and tick count at TimerStart.
struct QStopwatch {
    double elapsed = 0;
    WORD hours = 0;
    WORD minutes = 0;
    WORD seconds = 0;
    WORD milliseconds = 0;
    double startTime = 0;
    DWORD startTicks = 0;
};

namespace detail {
// Stores a new block into the variable at owner (which has the caller's
// pointer type).
using MemStoreProc = void (*)(void* owner, void* block);
int MemAlloc(void* current, void* owner, MemStoreProc store, LONG size, int line, int flag,
             const std::string& tag);
bool MemFreeBlock(void* block);
LONG MemFindEntry(const void* block, const void* owner, int kind);
int MemXchgBlocks(const void* a, const void* b, int line);
} // namespace detail

// Allocates (or reallocates) the block held by var and registers it with a
// tag "<kind>:<tag>:<line>". The size is enlarged by 5 % and rounded up to a
// multiple of 4. Returns 0 or a memory error code: 1 allocation failed,
// 3 reallocation failed, 5 size <= 0, 6 table full (the block is then in var
// but not registered).
template <typename T>
int _memalloc_(T*& var, LONG size, int line, int flag = 0, const std::string& tag = std::string()) {
    return detail::MemAlloc(
        var, &var, [](void* owner, void* block) { *static_cast<T**>(owner) = static_cast<T*>(block); }, size,
        line, flag, tag);
}

// Frees the registered block that var holds and sets var to null; a block
// that is not registered is left alone.
template <typename T> void MemFree(T*& var) {
    if (detail::MemFreeBlock(const_cast<void*>(static_cast<const void*>(var))))
        var = nullptr;
}

// Exchanges the blocks and sizes recorded for two registered blocks; the
// caller exchanges the variables. Either one not registered: memory error 2.
template <typename T> int MemXchg(T*& a, T*& b, int line = __builtin_LINE()) {
    return detail::MemXchgBlocks(a, b, line);
}

// Index of the first entry matching the variable's block, its address or
// both, or the unset mark.
template <typename T> LONG MemFind(T*& var, int kind) {
    return detail::MemFindEntry(var, &var, kind);
}

bool MemIsTracked(const void* block);
LONG MemCount();
// Frees every entry registered after the mark, newest first.
void MemFreeAbove(LONG mark);

// Files. Handles are serial numbers that keep rising for the whole run; at
// most 64 files are open at once. Binary files: mode bit 1 read-only, else
// bit 2 write-only, else read and write; bit 4 creates or truncates, else
// bit 8 opens the existing file at its end, else opens the existing file.
// Text files: bit 4 creates for writing, else bit 8 appends, else reads.
// Open errors: 1 cannot open, 2 cannot create, 5 cannot seek to the end,
// 7 cannot append, 11 table full (the handle is then the unset mark).
int FOpen(LONG& handle, const std::string& name, int mode, int line = __builtin_LINE());
// 0, or 3 when fewer bytes than asked were read; a count <= 0 or an unknown
// handle reads nothing and returns 0.
int FRead(LONG handle, void* buffer, LONG count, int line = __builtin_LINE());
// Reads up to count bytes and reports how many came; records nothing.
void FReadPart(LONG handle, void* buffer, LONG count, LONG& bytesRead);
// 0, or 4 when fewer bytes were written (or the handle is unknown).
int FWrite(LONG handle, const void* buffer, LONG count, int line = __builtin_LINE());
// 0, or 5 when the seek to the absolute position fails.
int FSeek(LONG handle, LONGLONG position, int line = __builtin_LINE());
// Size and position in bytes, or the unset mark for an unknown handle.
LONGLONG FSize(LONG handle);
LONGLONG FPos(LONG handle);
// Closes and unregisters; a failing close is warning (6, 8).
void FClose(LONG handle, int line = __builtin_LINE());
// 0 or 6; a missing file is no error. Read-only files are deleted too.
int FDelete(const std::string& name, int line = __builtin_LINE());
// 0 or 10: the old name does not exist, the new one does, or the rename fails.
int FRename(const std::string& oldName, const std::string& newName, int line = __builtin_LINE());
LONG FCount();
// Closes every file opened after the mark, newest first.
void FCloseAbove(LONG mark);

int TXTOpen(LONG& handle, const std::string& name, int mode, int line = __builtin_LINE());
// Writes the text and CR LF; 0, or 4 on failure.
int TXTWrite(LONG handle, const std::string& text, int line = __builtin_LINE());
// Reads the next line of a text file opened for reading (a line ends at
// LF or CR LF); false at the end of the file. A read failure is file
// error 3.
bool TXTReadLn(LONG handle, std::string& text, int line = __builtin_LINE());
void TXTClose(LONG handle, int line = __builtin_LINE());

// The name given to the latest open, delete or rename; the file error
// texts name it.
const std::string& FGetLastName();
void FSetLastName(const std::string& name);

// Memory helpers. Counts are bytes.
void MemFill(BYTE value, LONG count, void* address);
void MemMove(LONG count, void* destination, const void* source);
void MemSwap(LONG count, void* first, void* second);
// 0 when equal; at the first differing byte 1 when the first range's byte is
// lower, 2 when it is higher.
int MemCompare(LONG count, const void* first, const void* second);
// Offset / step + 1 of the first match at offsets 0, step, 2 step ...; 0 when
// there is none.
LONG MemSearch(LONG step, LONG bufferLength, LONG patternLength, const void* buffer, const void* pattern);

bool TestBits(LONG a, LONG b);
void Swap16(WORD& value);
void Swap16(SHORT& value);
void Swap32(DWORD& value);
void Swap32(LONG& value);
WORD Swap16Val(WORD value);
DWORD Swap32Val(DWORD value);

// The unsigned value in decimal: code 0 the digits alone; 1 to 99
// right-aligned in that width; 100 to 199 grouped in threes by "," and
// right-aligned in (code - 100); 200 and above zero-padded to (code - 200).
std::string IntToStrEx(int widthCode, DWORD value);
// The value in fixed notation with that many decimals, right-aligned in the
// field width; the point is "." whatever the locale.
std::string FloatToStrEx(int width, int decimals, double value);
// The decimal value of the leading characters, unchecked and unsigned.
LONG DigitsToInt(const char* text);

LONG ClampInt(LONG value, LONG minimum, LONG maximum);
double ClampFloat(double value, double minimum, double maximum);
LONG MinInt(LONG a, LONG b);
LONG MaxInt(LONG a, LONG b);
double MaxFloat(double a, double b);
bool FloatEqual(double a, double b);
// 0 when |b - a| <= tolerance, else 1 when b > a and -1 when b < a.
int FloatCompare(double tolerance, double a, double b);

void TimerStart(QStopwatch& watch);
double TimerElapsed(QStopwatch& watch);

// The local clock time in days since 1899-12-30 with the time of day as the
// fraction.
double NowDateTime();

// Program end: writes the leak report (blocks still registered, files still
// open) to the execution log and releases them. Returns the report text.
// Called before ErrorsFinalize.
std::string BasicFinalize();

} // namespace framemill
