#pragma once
// Resource ids of the paint engine's bar.
#define IDD_ZPM_BAR 100
#define IDW_ZPM_BAR 0xE840

// The bar's controls: the line naming the active tool, a slider and its
// value for each option, the label that reads "Opacity" or "Strength", and
// the two pressure switches.
#define IDC_ZPM_TOOL 101
#define IDC_ZPM_SIZE 110
#define IDC_ZPM_HARDNESS 111
#define IDC_ZPM_OPACITY 112
#define IDC_ZPM_SPACING 113
#define IDC_ZPM_SIZE_VALUE 120
#define IDC_ZPM_HARDNESS_VALUE 121
#define IDC_ZPM_OPACITY_VALUE 122
#define IDC_ZPM_SPACING_VALUE 123
#define IDC_ZPM_PRESSURE_SIZE 130
#define IDC_ZPM_PRESSURE_OPACITY 131
#define IDC_ZPM_OPACITY_LABEL 140
// The clone tools' alignment (a list of three).
#define IDC_ZPM_ALIGN 150
#define IDC_ZPM_ALIGN_LABEL 151
