#pragma once
// Resource ids of the image-file library.
#define IDD_ZF_JPEGOPTIONS 100
#define IDC_ZF_QUALITY 1001
#define IDS_ZF_QUALITYRANGE 100
