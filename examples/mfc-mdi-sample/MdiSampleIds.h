#pragma once
// Resource ids of the MDI sample (its own and the class library's).

#include "platform/mfc/AfxRes.h"

#define IDR_MAINFRAME 128
#define IDR_TEXTTYPE 129

// Dialog templates.
#define IDD_MAIN_BAR 200
#define IDD_CHILD_BAR 201
#define IDD_FLOAT_BAR 202
#define IDD_OPTIONS_GENERAL 210
#define IDD_OPTIONS_VIEW 211
#define IDD_WIZARD_NAME 220
#define IDD_WIZARD_SIZE 221

// Controls.
#define IDC_ZOOM 1000
#define IDC_CHILD_LABEL 1001
#define IDC_AUTHOR 1010
#define IDC_AUTOSAVE 1011
#define IDC_LINE_WIDTH 1012
#define IDC_WIZ_NAME 1020
#define IDC_WIZ_LINES 1021
#define IDC_FLOAT_LABEL 1030

// Bars (ids among the control bars' 0xE800-0xE8FF).
#define IDW_MAIN_DIALOGBAR 0xE810
#define IDW_CHILD_DIALOGBAR 0xE811
#define IDW_FLOAT_BAR 0xE812

// Commands, each handled at one place of the route (ID_TEST_SHARED at
// every place that is switched on); their strings hold "prompt\ntip".
#define ID_TEST_VIEW 32771
#define ID_TEST_DOC 32772
#define ID_TEST_CHILD 32773
#define ID_TEST_FRAME 32774
#define ID_TEST_APP 32775
#define ID_TEST_NOBODY 32776
#define ID_TEST_CHECK 32777
#define ID_TEST_ADD_LINE 32778
#define ID_TEST_SHARED 32779
// The bar commands are the bars' ids (the frame's bar check and update).
#define ID_VIEW_DIALOGBAR IDW_MAIN_DIALOGBAR
#define ID_VIEW_FLOATBAR IDW_FLOAT_BAR
#define ID_VIEW_OUTLINE 32782
#define ID_TOOLS_OPTIONS 32790
#define ID_TOOLS_WIZARD 32791

// Strings.
#define IDS_TOOLBAR_TITLE 300
#define IDS_FLOATBAR_TITLE 301
#define IDS_OPTIONS_TITLE 302
