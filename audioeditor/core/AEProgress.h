#pragma once
// The progress protocol of long operations (loading, saving, edits and
// effects). The progress window (the status bar) receives WM_COMMAND
// 0x7F00 (begin, lParam the request), 0x7F01 (step: the start percentage in
// the low word of lParam, the added percentage in the high word) and 0x7F02
// (end), and answers 1. Without a progress window the calls only count and
// watch for Escape.

#include "audioeditor/core/AEState.h"

#define AE_PROGRESS_BEGIN 0x7F00
#define AE_PROGRESS_STEP 0x7F01
#define AE_PROGRESS_END 0x7F02

struct AEProgressRequest {
    int cancellable; // 1: Escape may cancel
    int instance;    // not used by the bar
    WORD textId;     // 0: use the text
    char text[128];
};

// Status 1 sets the progress window and its total (the bar registers with
// 100); any other status is returned unchanged.
int AEProgressAttach(HINSTANCE instance, int status, HWND window, int total);
// A run of count stages (1 to 16), shares[i] the percentage of stage i for
// i < count - 1, the last stage the rest.
int AEProgressStages(HINSTANCE instance, int count, const int* shares, const AEProgressRequest* request);
int AEProgressStagesEnd(HINSTANCE instance);
// Starts a run (or the next stage of a staged run) over `units`.
int AEProgressBegin(HINSTANCE instance, LONGLONG units, const AEProgressRequest* request);
// 1: cancel requested (Escape was waiting); -1: go on; 0: the bar refused.
int AEProgressStep(HINSTANCE instance, LONGLONG done);
int AEProgressEnd(HINSTANCE instance);
