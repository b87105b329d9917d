/*
 * Records what is asked of the preview-file manager by defining functions with the manager's own
 * names and looking up the real ones at run time. One mutex guards the three records, and it is
 * not held while a call is forwarded. The prtest functions return copies, so a test can go through
 * a result while other threads keep calling.
 */
#include "media/render/samplehost/tests/PreviewFileLog.h"

#include <dlfcn.h>

#include <mutex>
#include <set>

#include "files/proxycache/Pfm.h"

namespace {

std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::vector<prtest::Allocation>& Allocs() {
    static std::vector<prtest::Allocation> a;
    return a;
}
std::set<std::pair<int, int>>& Locked() {
    static std::set<std::pair<int, int>> l;
    return l;
}

int g_registered = 0;

// RTLD_NEXT starts the search after the object that holds this code. An ordinary lookup could
// return the wrapper itself and recurse without end.
template <class Fn> Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

// These stand in front of the manager's exports for every caller in the
// test program, the preview side included, and pass each call on.
int pfmRegProject(const char* pszFileName, int* pnID, int bTemporary) {
    static auto next = Next<int (*)(const char*, int*, int)>("pfmRegProject");
    {
        std::lock_guard<std::mutex> hold(Lock());
        // Counts the attempt before the manager answers, so a refused registration is included.
        ++g_registered;
    }
    return next(pszFileName, pnID, bTemporary);
}

int pfmAllocPrvFile(int nID, int nSizeKB, int* pnIndex, const char* pszExtension) {
    static auto next = Next<int (*)(int, int, int*, const char*)>("pfmAllocPrvFile");
    const int ok = next(nID, nSizeKB, pnIndex, pszExtension);
    std::lock_guard<std::mutex> hold(Lock());
    // Logged whatever the result. A null extension is stored as empty, because std::string cannot
    // be built from null.
    Allocs().push_back({nID, nSizeKB, pszExtension ? pszExtension : ""});
    return ok;
}

int pfmLockPrvFile(int nID, int nIndex, char* pszPath) {
    static auto next = Next<int (*)(int, int, char*)>("pfmLockPrvFile");
    const int ok = next(nID, nIndex, pszPath);
    std::lock_guard<std::mutex> hold(Lock());
    if (ok)
        Locked().insert({nID, nIndex});
    return ok;
}

int pfmUnlockPrvFile(int nID, int nIndex) {
    static auto next = Next<int (*)(int, int)>("pfmUnlockPrvFile");
    const int ok = next(nID, nIndex);
    std::lock_guard<std::mutex> hold(Lock());
    if (ok)
        Locked().erase({nID, nIndex}); // a lock is a flag, not a count
    return ok;
}

namespace prtest {

void ClearAllocations() {
    std::lock_guard<std::mutex> hold(Lock());
    Allocs().clear();
}

std::vector<Allocation> Allocations() {
    std::lock_guard<std::mutex> hold(Lock());
    return Allocs();
}

int ProjectsRegistered() {
    std::lock_guard<std::mutex> hold(Lock());
    return g_registered;
}

std::vector<std::pair<int, int>> LockedFiles() {
    std::lock_guard<std::mutex> hold(Lock());
    return {Locked().begin(), Locked().end()};
}

} // namespace prtest
