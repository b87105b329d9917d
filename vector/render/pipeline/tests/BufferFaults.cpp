/*
 * Stands in front of four buffer functions and forwards to the real ones. An allocation first
 * passes Allowed, then runs the real function with the depth raised, and Made records the
 * resulting handle; buf32Free takes it out again. FailAt starts a new count, which Allocations and
 * Live then report on.
 */
#include "vector/render/pipeline/tests/BufferFaults.h"

#include <dlfcn.h>

#include <set>

#include "platform/suite/z32base/Buf32.h"

namespace {

int g_failAt = -1;
int g_count = 0;
// Created on first use, so it also works for calls made while other files' statics are
// initialised.
std::set<HBUF32>* g_live = nullptr;
// Nested calls (buf32Alloc going on to buf32AllocEx) count once.
thread_local int t_depth = 0;

// RTLD_NEXT skips this definition; calling the function by its plain name would recurse.
template <class Fn> Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

std::set<HBUF32>& LiveSet() {
    if (!g_live)
        g_live = new std::set<HBUF32>;
    return *g_live;
}

// One allocation: nonzero when it may go ahead.
bool Allowed() {
    if (t_depth > 0)
        return true;
    // The refused call is counted too: after FailAt(2), calls 0 and 1 pass, the third fails and
    // later ones pass.
    return g_count++ != g_failAt;
}

void Made(int ok, HBUF32* ph) {
    if (ok && t_depth == 0 && ph)
        LiveSet().insert(*ph);
}

struct Depth {
    Depth() { ++t_depth; }
    ~Depth() { --t_depth; }
};

} // namespace

namespace bufferfaults {

// Buffers made earlier are forgotten, so freeing them later leaves Live unchanged.
void FailAt(int nAllocation) {
    g_failAt = nAllocation;
    g_count = 0;
    LiveSet().clear();
}

int Allocations() {
    return g_count;
}

size_t Live() {
    return LiveSet().size();
}

} // namespace bufferfaults

KN_EXTERN_C int buf32AllocEx(HBUF32* phBuf, int nBits, int nWidth, int nHeight, int nFill, const void* pValue,
                             int nCellWidth, int nCellHeight) {
    static auto next = Next<int (*)(HBUF32*, int, int, int, int, const void*, int, int)>("buf32AllocEx");
    if (!Allowed())
        return 0;
    int ok;
    {
        // The block ends before Made, which records nothing while the depth is above zero.
        Depth d;
        ok = next(phBuf, nBits, nWidth, nHeight, nFill, pValue, nCellWidth, nCellHeight);
    }
    Made(ok, phBuf);
    return ok;
}

KN_EXTERN_C int buf32Alloc(HBUF32* phBuf, int nBits, int nWidth, int nHeight, int nFill, const void* pValue) {
    static auto next = Next<int (*)(HBUF32*, int, int, int, int, const void*)>("buf32Alloc");
    if (!Allowed())
        return 0;
    int ok;
    {
        Depth d;
        ok = next(phBuf, nBits, nWidth, nHeight, nFill, pValue);
    }
    Made(ok, phBuf);
    return ok;
}

KN_EXTERN_C int buf32DupBuf(HBUF32 hSrc, HBUF32* phDst) {
    static auto next = Next<int (*)(HBUF32, HBUF32*)>("buf32DupBuf");
    if (!Allowed())
        return 0;
    int ok;
    {
        Depth d;
        ok = next(hSrc, phDst);
    }
    Made(ok, phDst);
    return ok;
}

KN_EXTERN_C int buf32Free(HBUF32 hBuf) {
    static auto next = Next<int (*)(HBUF32)>("buf32Free");
    if (hBuf)
        LiveSet().erase(hBuf);
    return next(hBuf);
}
