#pragma once
// Program-wide services the paint program's document code runs on: the
// progress and abort test of long loops, the user-abort flag, the frame
// limit of the settings, and one place where image buffers are allocated.

#include "platform/base/Types.h"
#include "platform/suite/zfcbuf/CBuf.h"

// The progress display of long operations (the status bar in the program).
class IFrbProgress {
public:
    virtual ~IFrbProgress() = default;
    virtual void fnBegin(const char* pszText, int nSteps) = 0;
    virtual void fnEnd() = 0;
    // TRUE when the user aborted; advances the progress to nStep.
    virtual BOOL fnIsAbort(int nStep) = 0;
    virtual void fnShowMessage(const char* pszText) = 0;
    virtual void fnClearMessage() = 0;
};

// The progress in use, null when none (nothing is shown and nothing aborts).
IFrbProgress* FrbProgress();
void FrbSetProgress(IFrbProgress* pProgress);
// fnIsAbort of the progress in use; FALSE without one.
BOOL FrbIsAbort(int nStep);
// Tests: called with the step at every abort test first, where a test
// presses keys as a user would during the operation.
void FrbSetAbortTestProbe(void (*pfnProbe)(int nStep));
void FrbBeginProgress(const char* pszText, int nSteps);
void FrbEndProgress();
void FrbShowStatus(const char* pszText);
void FrbClearStatus();

// Set when the user aborted a long operation (code 5200 recorded).
extern int g_bFrbUserAbort;
// Records the user's abort: the flag and code 5200.
void FrbRecordAbort(int nModule, int nFunction, int nPlace);

// Largest number of frames of a document (the INI setting; 900 by default).
int FrbMaxFrames();
void FrbSetMaxFrames(int nFrames);

// Allocates an image buffer (CBuf::bufAllocCore); every buffer the document
// code makes goes through here.
int FrbAllocBuf(CBuf& buf, int nBits, int nWidth, int nHeight, int nFill, const void* pValue);
// Passes the test failure countdown: 0 when this allocation is to fail.
// Allocations made outside FrbAllocBuf (duplicates) ask it first.
int FrbAllocCheck();
// Tests: the allocation nCount allocations from now fails (0 the next one);
// -1 turns the failure off.
void FrbFailAllocAfter(int nCount);
