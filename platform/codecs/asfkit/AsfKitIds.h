#pragma once
// Resource ids of the ASF encoder kit.
#define IDD_ASF_TEMPLATE 162
#define IDC_ASF_LIST 1601
#define IDC_ASF_DESCRIPTION 1602
#define IDC_ASF_DETAILS 1603
#define IDC_ASF_TITLE 1604
#define IDC_ASF_AUTHOR 1605
#define IDC_ASF_COPYRIGHT 1606
#define IDC_ASF_RATING 1607
#define IDC_ASF_COMMENT 1608
