#pragma once
// Resource ids of the device manager.
#define IDD_ZDEV_SELECT 100
#define IDC_ZDEV_LIST 1001
#define IDC_ZDEV_OPTIONS 1002
#define IDC_ZDEV_APPLY 1003
#define IDS_ZDEV_NONE 200
