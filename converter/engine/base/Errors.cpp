/*
 * Keeps the current error and warning, the stack of monitored blocks and the execution log in one
 * shared state. Recording an error logs it and, inside a block, runs the block's clean-up,
 * releases what it acquired and throws EMon. The handler calls MonExcept, which turns foreign
 * exceptions into recorded errors, and then MonLeave closes the block and throws again into the
 * enclosing one unless the block catches. Two suspend flags keep clean-up and log writing from
 * recording or raising errors of their own. Every MonEnter therefore needs its MonLeave, also on
 * the exception path.
 */
#include "converter/engine/base/Errors.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Environment.h"
#include "converter/engine/base/WinUtils.h"
#include "platform/base/Time.h"
#include "platform/user/Dialogs.h"

namespace framemill {

namespace {

// One open monitored block. The marks are the table counts when it was opened, so whatever is
// registered above them later belongs to this block or to one inside it.
struct Frame {
    LONG memoryMark = 0;
    LONG fileMark = 0;
    // Set to -1 once the block's error has been thrown or handed to it, or the block was aborted;
    // a raised block does not raise again.
    BOOL raised = 0;
    BOOL catching = 0;
    // The error the block will end with. It is kept apart from the current error, which later
    // failures in the handler may overwrite.
    LONG family = 0;
    LONG code = 0;
    MonCleanupProc cleanup = nullptr;
};

struct MonitorState {
    LONG family = 0;
    LONG code = 0;
    std::string message;
    LONG warnFamily = 0;
    LONG warnCode = 0;
    std::string warnMessage;

    std::array<Frame, kMonMaxDepth> frames;
    int depth = 0;
    // Turns the next block opened into a catching one; OpenBlock clears it again.
    bool catchNext = false;
    // Calls of MonExcept since a block was last closed. More than one tells MonLeave that inner
    // blocks were left open.
    int exceptCount = 0;
    // While set, blocks are neither opened nor closed and nothing is raised, so enter and leave
    // calls stay balanced.
    bool monitorSuspended = false;
    // While set, new errors and warnings are dropped and the current ones can be neither replaced
    // nor cleared.
    bool recordingSuspended = false;

    std::array<std::string, kTraceMaxDepth> trace;
    int traceDepth = 0;
    bool logActive = false;
    std::string logFile;
};

MonitorState& M() {
    // Allocated once and never deleted, so the state can still be used by destructors that run at
    // program end.
    static MonitorState* state = new MonitorState;
    return *state;
}

// Sets a flag for the lifetime of the object and restores it afterwards.
class Suspend {
public:
    // The old value is saved rather than assumed false, so a nested Suspend does not lift the
    // outer one when it ends.
    explicit Suspend(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~Suspend() { flag_ = saved_; }
    Suspend(const Suspend&) = delete;
    Suspend& operator=(const Suspend&) = delete;

private:
    bool& flag_;
    bool saved_;
};

std::string Num(LONG value) {
    // The cast prints negative codes as unsigned numbers: -1 gives 4294967295.
    return IntToStrEx(0, static_cast<DWORD>(value));
}

// Runs the frame's clean-up procedure once; nothing it does is monitored or
// recorded, and its exceptions are ignored.
void RunCleanup(Frame& frame) {
    MonCleanupProc cleanup = frame.cleanup;
    if (!cleanup)
        return;
    // Cleared before the call, so a later pass through MonLeave finds nothing to run.
    frame.cleanup = nullptr;
    Suspend monitor(M().monitorSuspended);
    Suspend recording(M().recordingSuspended);
    try {
        cleanup();
    } catch (...) {
    }
}

// Frees the memory blocks and closes the files that the block acquired.
void ReleaseAcquired(const Frame& frame) {
    Suspend monitor(M().monitorSuspended);
    Suspend recording(M().recordingSuspended);
    // Memory and files have separate try blocks, so a failure while freeing memory does not keep
    // the files from being closed.
    try {
        MemFreeAbove(frame.memoryMark);
    } catch (...) {
    }
    try {
        FCloseAbove(frame.fileMark);
    } catch (...) {
    }
}

// Raises the current error in the innermost block, once.
void RaiseInBlock() {
    MonitorState& m = M();
    if (m.monitorSuspended || m.depth == 0 || m.family == 0 || m.code == 0)
        return;
    Frame& top = m.frames[m.depth - 1];
    // A second error in a block that has already raised does not throw; the calling procedure goes
    // on with its return code. This lets handlers call procedures that may fail.
    if (top.raised)
        return;
    top.family = m.family;
    top.code = m.code;
    RunCleanup(top);
    ReleaseAcquired(top);
    top.raised = -1;
    // The text is still that of the original error, because recording was suspended while the
    // clean-up ran.
    throw EMon(ErrGetText());
}

// More blocks open than the monitor can hold: a procedure has left its
// block without closing it, and nothing the monitor records can be trusted
// any more. The user is told and the program ends at once. When no box can
// be shown the message goes to the standard error stream instead.
[[noreturn]] void MonitorOverflow() {
    const char* text = "Fatal error: internal monitoring overflow.";
    if (MessageBox(GetWindowHandle(), text, "Error", MB_OK | MB_ICONERROR) == 0) {
        std::fprintf(stderr, "Error: %s\n", text);
        std::fflush(stderr);
    }
    // Ends the process without running destructors or exit handlers, which might use the monitor
    // again. That is also why the stream is flushed by hand above.
    std::_Exit(1);
}

std::string Demangle(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && readable ? readable : name;
    // The demangler returns a malloc buffer that the caller owns; it is null on failure, which
    // free accepts, and the raw name is then used.
    std::free(readable);
    return result;
}

// The run time's description of the exception being handled: its class,
// the procedure it left and its message.
std::string DescribeCurrentException(bool& isMonitor) {
    isMonitor = false;
    std::string cls = "unknown exception";
    std::string message;
    std::exception_ptr current = std::current_exception();
    if (current) {
        try {
            // Throwing the exception again inside this function is how its type is found. The
            // final branch covers thrown values that are not std::exception, such as an int, and
            // asks the C++ run time for their type name.
            std::rethrow_exception(current);
        } catch (const EMon& e) {
            isMonitor = true;
            cls = "EMon";
            message = e.Message();
        } catch (const std::exception& e) {
            cls = Demangle(typeid(e).name());
            message = e.what();
        } catch (...) {
            if (const std::type_info* type = abi::__cxa_current_exception_type())
                cls = Demangle(type->name());
        }
    }
    std::string text = "Exception " + cls;
    MonitorState& m = M();
    // Names the innermost procedure on the trace stack; MonExcept must therefore ask for the text
    // before it empties that stack.
    if (m.logActive && m.traceDepth > 0)
        text += " in " + m.trace[m.traceDepth - 1];
    text += message.empty() ? "." : ": " + message;
    if (text.size() > 1024)
        text.resize(1024);
    return text;
}

void WriteEvent(char mark, LONG family, LONG code, const std::string& text, int line) {
    if (!M().logActive)
        return;
    // An event starts with two lines, for example !5:1;"Memory allocation fault." and then
    // @Outer:Inner;120 with the stack and the source line. The memory and disk figures follow as
    // "#" lines.
    TraceWrite(std::string(1, mark) + Num(family) + ":" + Num(code) + ";\"" + text + "\"");
    TraceWrite("@" + TraceGetStack() + ";" + Num(line));
    TraceWriteMemory();
    TraceWriteDiskSpace(AppFolder());
}

} // namespace

// ---------------------------------------------------------------------------
// Errors and warnings

void ErrSetEx(LONG family, LONG code, const std::string& message, int line) {
    MonitorState& m = M();
    if (m.recordingSuspended)
        return;
    {
        // Failures while the log is written must not replace the error being reported.
        Suspend recording(m.recordingSuspended);
        // A zero family or code clears the current error, and RaiseInBlock then does nothing. The
        // fields are set before logging because ErrToStr takes the text of families 1 to 3 from
        // the stored message. An empty message leaves the previous one in place.
        if (family != 0 && code != 0) {
            m.family = family;
            m.code = code;
            if (!message.empty())
                m.message = message;
            TraceLogError(family, code, line);
            // The names are in the event; the procedures on the stack are
            // left by the exception without popping.
            m.traceDepth = 0;
        } else {
            m.family = 0;
            m.code = 0;
        }
    }
    RaiseInBlock();
}

void ErrSet(LONG family, LONG code, int line) {
    ErrSetEx(family, code, std::string(), line);
}
void ErrSetMsg(LONG family, const std::string& message, int line) {
    ErrSetEx(family, kErrMsgCode, message, line);
}

void ErrClear() {
    MonitorState& m = M();
    if (m.recordingSuspended)
        return;
    m.family = 0;
    m.code = 0;
}

LONG ErrGetFamily() {
    return M().family;
}
LONG ErrGetCode() {
    return M().code;
}
bool ErrNone() {
    return M().family == 0 && M().code == 0;
}

// Families 1 to 3 carry free text, so the result is the latest stored error message whatever the
// code. The texts that name a file use the name at the time of this call, not at the time of the
// failure, so they should be fetched before another file is opened, deleted or renamed.
std::string ErrToStr(LONG family, LONG code) {
    if (family == 0 || code == 0)
        return "No errors.";
    switch (family) {
    case 1:
    case 2:
    case 3:
        return M().message;
    case 4:
        switch (code) {
        case 1:
            return "Out of range.";
        case 2:
            return "Not supported.";
        case 3:
            return "Invalid variable type.";
        default:
            return "General \"GEN\" error.";
        }
    case 5:
        switch (code) {
        case 1:
            return "Memory allocation fault.";
        case 2:
            return "Memory manager fault.";
        case 3:
            return "Memory reallocation fault.";
        case 4:
            return "Memory could not be deallocated.";
        case 5:
            return "Invalid memory request.";
        case 6:
            return "Fatal memory manager error.";
        default:
            return "General memory fault.";
        }
    case 6:
        switch (code) {
        case 1:
            return "Cannot open file: " + FGetLastName();
        case 2:
            return "Cannot create file: " + FGetLastName();
        case 3:
            return "Cannot read from file.";
        case 4:
            return "Cannot write to file.";
        case 5:
            return "Cannot seek in file.";
        case 6:
            return "Cannot delete file: " + FGetLastName();
        case 7:
            return "Cannot append to file: " + FGetLastName();
        case 8:
            return "Cannot close file.";
        case 9:
            return "File not exist.";
        case 10:
            return "File name change failed.";
        case 11:
            return "Fatal file manager fault.";
        default:
            return "General file handling fault.";
        }
    case 7:
        switch (code) {
        case 1:
            return "Image format not supported.";
        case 2:
            return "Invalid image format.";
        case 3:
            return "Cannot decompress image data.";
        case 4:
            return "Image header invalid.";
        case 5:
            return "Cannot compress image data.";
        case 6:
            return "Cannot initialize image function.";
        case 7:
            return "Cannot initialize image compression data.";
        case 8:
            return "Cannot open image file.";
        case 9:
            return "Image data corrupted.";
        case 10:
            return "Cannot realize palette.";
        case 11:
            return "Cannot create image file.";
        default:
            return "General image handling fault.";
        }
    case 8:
        switch (code) {
        case 1:
            return "Audio conversion error.";
        case 2:
            return "Audio conversion error (ACM).";
        case 3:
            return "Audio conversion error (WAVE).";
        case 4:
            return "Invalid audio format.";
        default:
            return "General audio handling fault.";
        }
    case 9:
        switch (code) {
        case 1:
            return "Cannot read from AVI file.";
        case 2:
            return "Cannot write to AVI file.";
        case 3:
            return "Cannot read audio data from AVI file.";
        case 4:
            return "Cannot write audio data to AVI file.";
        case 5:
            return "Cannot open AVI file.";
        case 6:
            return "Cannot create AVI file.";
        case 7:
            return "Cannot initialize AVI codec.";
        case 8:
            return "AVI audio stream not valid (decompressor not found?), ignoring audio";
        default:
            return "General AVI handling fault.";
        }
    case 10:
        return "AVI subsystem malfunction: " + Num(code);
    case 11:
        return "Video For Windows malfunction: " + Num(code);
    case 12:
    case 14:
        switch (code) {
        case 1:
            return "Invalid movie format.";
        case 2:
            return "Cannot write to movie file.";
        case 3:
            return "Cannot decompress movie image data.";
        case 4:
            return "Cannot compress movie image data.";
        case 5:
            return "Movie format not supported.";
        case 6:
            return "Cannot open movie file.";
        case 7:
            return "End of movie reached.";
        case 8:
            return "Cannot create movie file.";
        default:
            return "General \"MVI\" handling fault.";
        }
    case 13:
        switch (code) {
        case 1:
            return "Cannot open WAV file.";
        case 2:
            return "Cannot create WAV file.";
        case 3:
            return "Cannot read from WAV file.";
        case 4:
            return "Cannot write to WAV file.";
        case 5:
            return "Cannot seek in WAV file.";
        default:
            return "general \"WAV\" handling fault.";
        }
    case 15:
        return code == 1 ? "End of HAV movie reached." : "General \"HAV\" handling fault.";
    case 16:
        return code == 1 ? "UNI protocol fault." : "General \"UNI\" handling fault.";
    case 17:
        return code == 1 ? "End of FLIC movie reached." : "General \"FLIC\" handling fault.";
    case 19:
        return "Fatal error in Audio Compression Manager: " + Num(code);
    case 20:
        return "Fatal error in Win-MM: " + Num(code);
    default:
        return "Undefined error: " + Num(family) + ":" + Num(code);
    }
}

std::string ErrGetText() {
    return ErrToStr(M().family, M().code);
}

// Warnings never raise. The latest one replaces the one before, and opening a block clears it.
// Recording is suspended only after the fields are set, to cover the log writing.
void WarnSetEx(LONG family, LONG code, const std::string& message, int line) {
    MonitorState& m = M();
    // The monitor's own frees and closes record no warnings either.
    if (m.recordingSuspended)
        return;
    if (family != 0 && code != 0) {
        m.warnFamily = family;
        m.warnCode = code;
        if (!message.empty())
            m.warnMessage = message;
        Suspend recording(m.recordingSuspended);
        TraceLogWarning(family, code, line);
    } else {
        m.warnFamily = 0;
        m.warnCode = 0;
    }
}

void WarnSet(LONG family, LONG code, int line) {
    WarnSetEx(family, code, std::string(), line);
}
void WarnSetMsg(LONG family, const std::string& message, int line) {
    WarnSetEx(family, kErrMsgCode, message, line);
}

void WarnClear() {
    MonitorState& m = M();
    if (m.recordingSuspended)
        return;
    m.warnFamily = 0;
    m.warnCode = 0;
}

bool WarnNone() {
    return M().warnFamily == 0 || M().warnCode == 0;
}

// ---------------------------------------------------------------------------
// Monitored blocks

namespace {
// Takes the next frame and wipes what an earlier block left in it. The current error and warning
// are cleared too, so a caller that still needs an earlier error must read it before opening a
// block.
void OpenBlock(bool catching) {
    MonitorState& m = M();
    if (m.monitorSuspended)
        return;
    if (m.depth >= kMonMaxDepth)
        MonitorOverflow();
    Frame& frame = m.frames[m.depth];
    frame = Frame();
    frame.memoryMark = MemCount();
    frame.fileMark = FCount();
    frame.catching = catching || m.catchNext ? -1 : 0;
    if (m.depth == 0)
        m.exceptCount = 0;
    ++m.depth;
    m.family = 0;
    m.code = 0;
    m.warnFamily = 0;
    m.warnCode = 0;
    m.catchNext = false;
}
} // namespace

void MonEnter() {
    OpenBlock(false);
}
void MonEnterCatch() {
    OpenBlock(true);
}
void MonCatchNext() {
    // Works through a flag, so it can affect a block opened inside a procedure that the caller
    // calls.
    M().catchNext = true;
}

void MonSetCleanup(MonCleanupProc cleanup) {
    MonitorState& m = M();
    // Belongs to the innermost open block and replaces any procedure set before; without an open
    // block the call has no effect.
    if (m.depth > 0)
        m.frames[m.depth - 1].cleanup = cleanup;
}

// Leaves the block by exception without recording an error. The frame is marked raised, so
// MonExcept adds nothing, and its family stays 0, so MonLeave neither runs the clean-up nor
// releases anything nor throws again.
void MonAbort() {
    MonitorState& m = M();
    if (m.monitorSuspended)
        return;
    if (m.depth > 0)
        m.frames[m.depth - 1].raised = -1;
    throw EMon(std::string());
}

// To be called from the handler, while the exception is still being handled. It records and
// releases but does not throw; MonLeave passes the error on.
void MonExcept() {
    MonitorState& m = M();
    if (m.monitorSuspended)
        return;
    ++m.exceptCount;
    if (m.depth == 0)
        return;
    Frame& top = m.frames[m.depth - 1];
    // The error was raised in this block, or an inner MonLeave handed it over, so it is recorded
    // already. The counter above is raised all the same, because MonLeave needs it to detect
    // blocks left open.
    if (top.raised)
        return;
    bool isMonitor = false;
    std::string text = DescribeCurrentException(isMonitor);
    // A monitor exception for the error that is current is the monitor's
    // own. Anything else is a fault of the run time or of a library, also
    // when an earlier error was caught and is still current.
    if (isMonitor && m.family != 0 && m.code != 0)
        return;
    RunCleanup(top);
    ReleaseAcquired(top);
    m.family = kErrFamilyException;
    m.code = kErrMsgCode;
    m.message = text;
    top.family = m.family;
    top.code = m.code;
    top.raised = -1;
    Suspend recording(m.recordingSuspended);
    TraceLogError(m.family, m.code, 0);
    m.traceDepth = 0;
}

void MonLeave() {
    MonitorState& m = M();
    if (m.monitorSuspended || m.depth == 0)
        return;
    // More than one exception branch since the last block ended: blocks were
    // left without closing. The innermost error goes to the block that is
    // closing now, and the frames above it are dropped.
    if (m.exceptCount > 1) {
        // With three blocks open and two exception branches, target is 3 - 1 - 1 = 1: the error of
        // frame 2 moves to frame 1 and the depth becomes 2. The clamp keeps the index in range
        // when there were more branches than blocks.
        int target = m.depth - 1 - (m.exceptCount - 1);
        if (target < 0)
            target = 0;
        m.frames[target].family = m.frames[m.depth - 1].family;
        m.frames[target].code = m.frames[m.depth - 1].code;
        m.depth = target + 1;
    }
    Frame& top = m.frames[m.depth - 1];
    // For an error handed over by an inner block this is where the enclosing block's clean-up and
    // release happen, since its raised mark made MonExcept return early. For an error raised here
    // the clean-up has already run, and the release takes what the handler has acquired since. A
    // block without an error keeps its memory and files.
    if (top.family != 0 && top.code != 0) {
        RunCleanup(top);
        ReleaseAcquired(top);
    }
    Frame popped = top;
    --m.depth;
    m.exceptCount = 0;
    // The block's own first error becomes current again, even if the handler recorded others.
    // After a catching block the caller reads it through ErrGetFamily and ErrGetCode; after a
    // block that went well both are 0.
    m.family = popped.family;
    m.code = popped.code;
    if (popped.catching)
        return;
    if (popped.family == 0 || popped.code == 0)
        return; // a block that went well (or was aborted) hands nothing on
    if (m.depth > 0) {
        Frame& enclosing = m.frames[m.depth - 1];
        enclosing.family = popped.family;
        enclosing.code = popped.code;
        // Marks the enclosing block as raised before the throw below reaches its handler, so that
        // the same error is not recorded twice.
        enclosing.raised = popped.raised;
    }
    if (popped.raised)
        throw EMon(ErrGetText());
}

// ---------------------------------------------------------------------------
// Execution log

void TraceSetFile(const std::string& path) {
    M().logFile = path;
}

std::string TraceGetFile() {
    if (!M().logFile.empty())
        return M().logFile;
    // The default is worked out but not stored here; TraceStart stores it, so an active log keeps
    // its path.
    return DefaultTraceFile();
}

bool TraceActive() {
    return M().logActive;
}

void TraceReset() {
    M().logActive = false;
    M().traceDepth = 0;
}

// The file is opened and closed for each line, so lines already written survive a sudden end of
// the program. A line that cannot be written is dropped, and the log stays active.
void TraceWrite(const std::string& line) {
    MonitorState& m = M();
    if (!m.logActive)
        return;
    Suspend recording(m.recordingSuspended);
    // Error texts name the last file used, and opening the log would change that name; it is put
    // back below.
    std::string savedName = FGetLastName();
    // Switched off while writing, so that nothing called from here can write to the log in turn.
    m.logActive = false;
    try {
        LONG handle = kUnsetMark;
        if (TXTOpen(handle, TraceGetFile(), kFileAppend) == 0) {
            TXTWrite(handle, line);
            TXTClose(handle);
        }
    } catch (...) {
    }
    FSetLastName(savedName);
    m.logActive = true;
}

// Writes each CR LF separated line with a "#" in front: "a\r\nb" gives "#a" and "#b". Empty text
// writes nothing.
void TraceWriteMsg(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        TraceWrite("#" + text.substr(pos, end - pos));
        pos = end + 2;
    }
}

void TraceWriteMemory() {
    MemoryFigures figures;
    if (!GetMemoryFigures(figures))
        return;
    // Whole kilobytes, rounded down: 1048576 bytes give "1,024".
    auto k = [](ULONGLONG bytes) { return GroupedNumber(bytes / 1024); };
    TraceWriteMsg(
        "Physical memory:\r\n  total: " + k(figures.totalPhysical) + "k, free: " + k(figures.freePhysical) +
        "k\r\nSwap memory:\r\n  total: " + k(figures.totalSwap) + "k, free: " + k(figures.freeSwap) + "k");
}

void TraceWriteDiskSpace(const std::string& root) {
    ULONGLONG total = 0, freeSpace = 0;
    if (!GetDiskFigures(root, total, freeSpace))
        return;
    TraceWriteMsg("Drive " + root + "\r\n  total: " + GroupedNumber(total / 1024) +
                  "k, free: " + GroupedNumber(freeSpace / 1024) + "k");
}

// Starts a new, empty log. If the old file cannot be deleted or the new one created, the log stays
// inactive and later trace calls write nothing; no error is recorded.
void TraceStart(const std::string& header) {
    MonitorState& m = M();
    Suspend recording(m.recordingSuspended);
    m.logActive = false;
    m.traceDepth = 0;
    if (m.logFile.empty())
        m.logFile = DefaultTraceFile();
    std::string file = m.logFile;
    if (FDelete(file) != 0)
        return;
    LONG handle = kUnsetMark;
    if (TXTOpen(handle, file, kFileCreate) != 0)
        return;
    TXTClose(handle);
    // Must come before the first TraceWrite, which ignores lines while the log is inactive.
    m.logActive = true;

    TraceWrite(header);
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Codes above 200 pad with zeros, so month 3 is written as "03".
    TraceWrite("Trace started at " + IntToStrEx(204, now.wYear) + "-" + IntToStrEx(202, now.wMonth) + "-" +
               IntToStrEx(202, now.wDay) + ", " + IntToStrEx(202, now.wHour) + ":" +
               IntToStrEx(202, now.wMinute));
    // An exception while reading the machine's facts costs just these lines; the log goes on.
    try {
        std::string osLine, cpuLine;
        if (GetEnvironmentLines(osLine, cpuLine)) {
            TraceWrite(osLine);
            TraceWrite(cpuLine);
        }
    } catch (...) {
    }
    TraceWrite(std::string(40, '-'));
}

void TraceEnter(const char* name) {
    MonitorState& m = M();
    // The name is copied, so the caller's text need not outlive the call.
    if (m.logActive && m.traceDepth < kTraceMaxDepth)
        m.trace[m.traceDepth++] = name;
}

void TraceLeave() {
    MonitorState& m = M();
    // The depth can already be 0 here, because recording an error empties the stack before the
    // procedures on it have left.
    if (m.logActive && m.traceDepth > 0)
        --m.traceDepth;
}

std::string TraceGetStack() {
    MonitorState& m = M();
    std::string stack;
    if (!m.logActive)
        return stack;
    // Outermost procedure first, joined by colons.
    for (int i = 0; i < m.traceDepth; ++i) {
        if (i > 0)
            stack += ':';
        stack += m.trace[i];
    }
    return stack;
}

void TraceLogError(LONG family, LONG code, int line) {
    WriteEvent('!', family, code, ErrToStr(family, code), line);
}

void TraceLogWarning(LONG family, LONG code, int line) {
    // Families 1 to 3 take the warning's own message, because ErrToStr would return that of the
    // latest error.
    std::string text = family >= 1 && family <= 3 && code != 0 ? M().warnMessage : ErrToStr(family, code);
    WriteEvent('?', family, code, text, line);
}

void ErrorsFinalize() {
    MonitorState& m = M();
    // Reported before the depth is reset. Blocks still open are simply dropped: their clean-up
    // procedures do not run and nothing is released here.
    if (m.depth > 0)
        TraceWriteMsg("Monitoring failure: " + Num(m.depth) + " hanging processes.");
    m.depth = 0;
    m.catchNext = false;
    m.exceptCount = 0;
    m.family = m.code = 0;
    m.warnFamily = m.warnCode = 0;
}

} // namespace framemill
