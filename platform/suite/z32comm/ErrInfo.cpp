/*
 * Keeps one error record for the whole process: a failing function overwrites it, a caller reads
 * it, and a reset clears it. Only the latest failure is kept, and each access holds the same lock,
 * so a reader never sees fields of two failures mixed.
 */
#include "platform/suite/z32comm/ErrInfo.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct ErrorRecord {
    std::string text;
    int code = 0;
    int severity = 0;
    int module = 0;
    int function = 0;
    int place = 0;
};

// The record is process-wide: a worker thread's failure is read by the
// thread that started the work.
std::mutex& RecordLock() {
    // A function-local static is built on first use, so the lock is ready even for calls made
    // during static initialisation.
    static std::mutex lock;
    return lock;
}

ErrorRecord& Record() {
    static ErrorRecord record;
    return record;
}

} // namespace

int c32SetDLLErrInfo(const char* pszText, int nCode, int nSeverity, int nModule, int nFunction, int nPlace) {
    std::lock_guard<std::mutex> guard(RecordLock());
    ErrorRecord& r = Record();
    r.text = pszText ? pszText : "";
    r.code = nCode;
    r.severity = nSeverity;
    r.module = nModule;
    r.function = nFunction;
    r.place = nPlace;
    return 1;
}

int c32GetDLLErrorInfo(char* pszText, int* pnCode, int* pnSeverity, int* pnModule, int* pnFunction,
                       int* pnPlace) {
    std::lock_guard<std::mutex> guard(RecordLock());
    const ErrorRecord& r = Record();
    if (pszText) {
        // Longer text is cut, so pszText must have room for C32_ERRTEXT_SIZE bytes.
        const size_t n = std::min(r.text.size(), static_cast<size_t>(C32_ERRTEXT_SIZE - 1));
        std::memcpy(pszText, r.text.data(), n);
        pszText[n] = '\0';
    }
    if (pnCode)
        *pnCode = r.code;
    if (pnSeverity)
        *pnSeverity = r.severity;
    if (pnModule)
        *pnModule = r.module;
    if (pnFunction)
        *pnFunction = r.function;
    if (pnPlace)
        *pnPlace = r.place;
    // Returned even when every pointer is null, which lets a caller test for an error alone.
    return r.code;
}

void c32ResetDLLErrInfo() {
    std::lock_guard<std::mutex> guard(RecordLock());
    Record() = ErrorRecord();
}
