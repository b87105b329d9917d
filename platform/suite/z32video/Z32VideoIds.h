#pragma once
// Resource ids of the video file library's dialogs: the panels it adds to
// the file dialogs and the preview options.

#define IDD_ZV_OPENPANEL 200
#define IDD_ZV_SAVEPANEL 201
#define IDD_ZV_PREVIEWOPTIONS 202

// The open panel.
#define IDC_ZV_INFO 0x8590
// The save panel.
#define IDC_ZV_FORMATINFO 0x8591
#define IDC_ZV_OPTIONS 0x8592
#define IDC_ZV_SUBJECT 0x8593
#define IDC_ZV_DESCRIPTION 0x8594
#define IDC_ZV_PICTURE 0x8595
#define IDC_ZV_PREVIEW 0x8596
#define IDC_ZV_ADDTOLIBRARY 0x8597
#define IDC_ZV_LIBRARY 0x8598
#define IDC_ZV_PREVIEWPOS 0x8599
// The preview options.
#define IDC_ZV_RATE 0x85A0
#define IDC_ZV_WIDTH 0x85A1
#define IDC_ZV_HEIGHT 0x85A2
#define IDC_ZV_SAMPLERATE 0x85A3
#define IDC_ZV_CHANNELS 0x85A4
#define IDC_ZV_BITS 0x85A5
