#pragma once
// Resource ids of the image-file library.
#define IDD_ZF_JPEGOPTIONS 100
#define IDD_ZF_PREFERENCES 101
#define IDC_ZF_PREFPAGE 1010
#define IDC_ZF_PREFTITLE 1011
#define IDC_ZF_QUALITY 1001
#define IDS_ZF_QUALITYRANGE 100
