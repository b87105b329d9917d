/*
 * Numbers the print dialog, its controls and its strings, so that resources, code and tests agree
 * on them.
 */
#pragma once
// Resource ids of the print library.

#define IDD_P32_PRINT 100
#define IDC_P32_DEST 1001
#define IDC_P32_FILE 1002
#define IDC_P32_A4 1003
#define IDC_P32_LETTER 1004
#define IDC_P32_LANDSCAPE 1005
#define IDC_P32_COPIES 1006
#define IDC_P32_COPIESLABEL 1007
#define IDS_P32_PDF 2001
#define IDS_P32_COPIESRANGE 2002
#define IDS_P32_SETUP 2003
