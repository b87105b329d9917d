#pragma once
// The page "General" (dialog 309) of the suite's Preferences sheet.

#include "platform/user/UserTypes.h"

class CPreferenceConfig;

// The working copy the page edits (one for the program).
CPreferenceConfig& VxPreferencePage();
// The page's dialog procedure: WM_INITDIALOG fills the working copy from
// the program's settings and the controls from it; WM_COMMAND 10 validates
// (message result 0, or the first invalid edit: 1541, 1542, 1543) and 1
// applies the controls to the working copy (result 1, or 0 refused).
INT_PTR CALLBACK VxPreferencePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
