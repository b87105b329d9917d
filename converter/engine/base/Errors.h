#pragma once
// The error monitor of the converter. A failure is a pair (family, code)
// with an optional message text. Procedures run inside monitored blocks:
// an error recorded inside a block frees the tracked memory and closes the
// tracked files that the block acquired (Basic.h), runs the block's clean-up
// procedure and leaves the block by raising EMon; a passing block hands the
// error to the enclosing block, a catching block keeps it for its caller.
//
// Every monitored procedure has this shape (Monitored() below writes it):
//
//     TraceEnter("Unit.Proc");
//     MonEnter();              // or MonEnterCatch()
//     try {
//         ... body ...
//     } catch (...) {
//         MonExcept();
//     }
//     MonLeave();              // raises EMon again for a passing block
//     TraceLeave();
//
// A caller that wants to inspect a callee's failure instead of receiving it
// calls MonCatchNext() first and tests ErrNone() afterwards.
//
// Beside the monitor: warnings (recorded and logged, never raised), the
// stack of procedure names and the execution log.

#include <exception>
#include <string>

#include "platform/base/Types.h"

namespace framemill {

// Code used with families 1 to 3: the message text says what happened.
constexpr LONG kErrMsgCode = 2147483647;

// The families of the converter's errors.
constexpr LONG kErrFamilyMessage = 1;
constexpr LONG kErrFamilyMessage2 = 2;
constexpr LONG kErrFamilyException = 3;
constexpr LONG kErrFamilyGeneral = 4;
constexpr LONG kErrFamilyMemory = 5;
constexpr LONG kErrFamilyFile = 6;
constexpr LONG kErrFamilyImage = 7;
constexpr LONG kErrFamilyAudio = 8;
constexpr LONG kErrFamilyAvi = 9;
constexpr LONG kErrFamilyAviFile = 10;
constexpr LONG kErrFamilyVideoCompression = 11;
constexpr LONG kErrFamilyMovie = 12;
constexpr LONG kErrFamilyWav = 13;
constexpr LONG kErrFamilyMovie2 = 14;
constexpr LONG kErrFamilyHav = 15;
constexpr LONG kErrFamilyUni = 16;
constexpr LONG kErrFamilyFlic = 17;
constexpr LONG kErrFamilyAcm = 19;
constexpr LONG kErrFamilyWinMM = 20;

// At most this many monitored blocks are open at once, and this many
// procedure names are kept on the trace stack.
constexpr int kMonMaxDepth = 256;
constexpr int kTraceMaxDepth = 256;

// The monitor's exception: its message is the error text, or empty when a
// block is left by MonAbort.
class EMon : public std::exception {
public:
    explicit EMon(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const { return message_; }

private:
    std::string message_;
};

// Errors. line is the caller's source line, written to the log.
void ErrSetEx(LONG family, LONG code, const std::string& message, int line = __builtin_LINE());
void ErrSet(LONG family, LONG code, int line = __builtin_LINE());
void ErrSetMsg(LONG family, const std::string& message, int line = __builtin_LINE());
void ErrClear();
LONG ErrGetFamily();
LONG ErrGetCode();
bool ErrNone();
std::string ErrToStr(LONG family, LONG code);
std::string ErrGetText();

// Warnings: stored and logged, never raised.
void WarnSetEx(LONG family, LONG code, const std::string& message, int line = __builtin_LINE());
void WarnSet(LONG family, LONG code, int line = __builtin_LINE());
void WarnSetMsg(LONG family, const std::string& message, int line = __builtin_LINE());
void WarnClear();
bool WarnNone();

// Monitored blocks.
using MonCleanupProc = void (*)();
void MonEnter();
void MonEnterCatch();
void MonCatchNext();
void MonSetCleanup(MonCleanupProc cleanup);
// Leaves the innermost block at once without an error (raises EMon with an
// empty message, which the block's MonExcept and MonLeave absorb).
void MonAbort();
// The exception branch of every monitored block; call it inside the catch.
void MonExcept();
void MonLeave();

// The execution log. The file is opened for each line and never held open.
void TraceSetFile(const std::string& path);
// The log file in use: the one set, else "trace.txt" in the program's folder
// (or in the user's state folder when the program's folder is not writable).
std::string TraceGetFile();
void TraceStart(const std::string& header);
bool TraceActive();
void TraceReset();
void TraceWrite(const std::string& line);
// Each line of the text (split at CR LF) prefixed with "#".
void TraceWriteMsg(const std::string& text);
void TraceWriteMemory();
void TraceWriteDiskSpace(const std::string& root);
void TraceEnter(const char* name);
void TraceLeave();
// The names from the outermost to the innermost joined by ":".
std::string TraceGetStack();
void TraceLogError(LONG family, LONG code, int line);
void TraceLogWarning(LONG family, LONG code, int line);

// Program end, after BasicFinalize: reports blocks still open to the log and
// resets the monitor.
void ErrorsFinalize();

// Pushes a procedure name for the lifetime of the object; when the procedure
// is left by an exception the name is not popped (the error event that the
// exception carries has emptied the stack already).
class TraceScope {
public:
    explicit TraceScope(const char* name) : uncaught_(std::uncaught_exceptions()) { TraceEnter(name); }
    ~TraceScope() {
        if (std::uncaught_exceptions() == uncaught_)
            TraceLeave();
    }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    int uncaught_;
};

// Runs body as the monitored block of the procedure traceName: a passing
// block (Monitored) or a catching one (MonitoredCatch).
template <typename Body> void Monitored(const char* traceName, Body&& body) {
    TraceEnter(traceName);
    MonEnter();
    try {
        body();
    } catch (...) {
        MonExcept();
    }
    MonLeave();
    TraceLeave();
}

template <typename Body> void MonitoredCatch(const char* traceName, Body&& body) {
    TraceEnter(traceName);
    MonEnterCatch();
    try {
        body();
    } catch (...) {
        MonExcept();
    }
    MonLeave();
    TraceLeave();
}

} // namespace framemill
