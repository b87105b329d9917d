#pragma once
// The program's part of the video library's open dialog (template 324):
// Help, and Range, which chooses the frames of the video to open; OK
// refuses a video longer than MaxFrames unless a range within it was
// chosen.

#include <string>

#include "platform/user/UserTypes.h"

struct FrbVideoOpenState {
    int nIn = 0;   // the range chosen, 1-based; 0: none
    int nOut = -1; // -1: none
    int nFrames = 0;
    int nRate = 0; // frames per second x 1000
    // The file these facts are of; choosing it again keeps its range.
    std::string strFile;
    // The range the document opens, 0-based; 0 and -1: the whole file.
    int nOpenFirst = 0;
    int nOpenLast = -1;
};
FrbVideoOpenState& FrbVideoOpen();

UINT_PTR CALLBACK FrbVideoOpenHook(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the dialog; TRUE with the path and the open range in the request.
BOOL FrbRunVideoOpen(HWND hOwner, char* pszPath, int nSize);
