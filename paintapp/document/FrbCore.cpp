/*
 * Keeps the progress display, the frame limit and the test hooks in module variables and forwards
 * calls to them. Without a display the progress and status calls do nothing and the abort test
 * answers FALSE. The display is a borrowed pointer that is not deleted here, so its owner must set
 * null before destroying it.
 */
#include "paintapp/document/FrbCore.h"

#include "platform/suite/z32comm/ErrInfo.h"

namespace {
IFrbProgress* s_pProgress = nullptr;
int s_nMaxFrames = 900;
int s_nFailAfter = -1;
} // namespace

int g_bFrbUserAbort = 0;

IFrbProgress* FrbProgress() {
    return s_pProgress;
}

void FrbSetProgress(IFrbProgress* pProgress) {
    s_pProgress = pProgress;
}

namespace {
void (*s_pfnAbortProbe)(int) = nullptr;
} // namespace

void FrbSetAbortTestProbe(void (*pfnProbe)(int nStep)) {
    s_pfnAbortProbe = pfnProbe;
}

BOOL FrbIsAbort(int nStep) {
    if (s_pfnAbortProbe)
        s_pfnAbortProbe(nStep);
    return s_pProgress ? s_pProgress->fnIsAbort(nStep) : FALSE;
}

void FrbBeginProgress(const char* pszText, int nSteps) {
    if (s_pProgress)
        s_pProgress->fnBegin(pszText, nSteps);
}

void FrbEndProgress() {
    if (s_pProgress)
        s_pProgress->fnEnd();
}

void FrbShowStatus(const char* pszText) {
    if (s_pProgress)
        s_pProgress->fnShowMessage(pszText);
}

void FrbClearStatus() {
    if (s_pProgress)
        s_pProgress->fnClearMessage();
}

void FrbRecordAbort(int nModule, int nFunction, int nPlace) {
    g_bFrbUserAbort = 1;
    c32SetDLLErrInfo(nullptr, 5200, 2, nModule, nFunction, nPlace);
}

int FrbMaxFrames() {
    return s_nMaxFrames;
}

void FrbSetMaxFrames(int nFrames) {
    s_nMaxFrames = nFrames;
}

int FrbAllocCheck() {
    // After FrbFailAllocAfter(2) two calls return 1 and the third returns 0. The counter then goes
    // back to -1, so one setting fails one allocation.
    if (s_nFailAfter >= 0) {
        if (s_nFailAfter == 0) {
            s_nFailAfter = -1;
            return 0;
        }
        --s_nFailAfter;
    }
    return 1;
}

int FrbAllocBuf(CBuf& buf, int nBits, int nWidth, int nHeight, int nFill, const void* pValue) {
    if (!FrbAllocCheck())
        return 0;
    return buf.bufAllocCore(nBits, nWidth, nHeight, nFill, pValue, nullptr, 0);
}

void FrbFailAllocAfter(int nCount) {
    s_nFailAfter = nCount;
}
