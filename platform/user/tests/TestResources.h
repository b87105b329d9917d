// Ids of the window layer tests' resources.
#define IDD_SETTINGS 100
#define IDD_SMALL 101
#define IDM_MAIN 200
#define IDA_MAIN 300
#define IDB_SMALL 400
#define IDI_SQUARE 500
#define IDC_SQUARE 501

#define IDC_NAME 1001
#define IDC_NAME_LABEL 1000
#define IDC_LOUD 1011
#define IDC_REPEAT 1012
// Consecutive ids, as a radio group named by its first and last id needs.
#define IDC_RADIO_A 1021
#define IDC_RADIO_B 1022
#define IDC_RADIO_C 1023
#define IDC_COUNT 1031
#define IDC_SECRET 1032
#define IDC_APPLY 1041

#define ID_FILE_OPEN 40001
#define ID_FILE_SAVE 40002
#define ID_FILE_EXIT 40003
#define ID_EDIT_UNDO 40011
#define ID_VIEW_GRID 40021
#define ID_VIEW_RULERS 40022

// String resources are stored in blocks of 16 ids, block = id / 16 + 1, so these three lie in
// different blocks: 1, 2 and 1801.
#define IDS_HELLO 1
#define IDS_WIDE 17
#define IDS_SIZE 28813
