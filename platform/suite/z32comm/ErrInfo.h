#pragma once
// The suite's error record: one per process, holding the last failure that a
// library recorded (an optional text, the message code, the severity and the
// module, function and place numbers that locate it). Libraries record and
// return 0; the caller that reports the failure reads the record and clears
// it. Recording never clears: the newest failure replaces the record.

#include "platform/base/Export.h"

// Size of the text buffer that c32GetDLLErrorInfo fills, terminator included.
constexpr int C32_ERRTEXT_SIZE = 260;

// Records a failure. pszText may be null (no text). Returns 1.
KN_EXTERN_C int c32SetDLLErrInfo(const char* pszText, int nCode, int nSeverity, int nModule, int nFunction,
                                 int nPlace);

// Returns the recorded message code, 0 when nothing is recorded. Each out
// pointer may be null; pszText receives at most C32_ERRTEXT_SIZE bytes (the
// recorded text, cut to fit, or an empty string).
KN_EXTERN_C int c32GetDLLErrorInfo(char* pszText, int* pnCode, int* pnSeverity, int* pnModule,
                                   int* pnFunction, int* pnPlace);

// Clears the record; c32GetDLLErrorInfo then answers 0.
KN_EXTERN_C void c32ResetDLLErrInfo();
