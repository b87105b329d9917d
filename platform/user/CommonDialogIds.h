// Internal: the ids of the window layer's own resources (the common
// dialogs' templates), shared by its resource script and its sources.
#define IDD_KN_FILEOPEN 1536
#define IDD_KN_FILECHILD 1537
#define IDD_KN_COLOR 10
#define IDD_KN_PROPSHEET 1538
#define IDD_KN_FILEOLD 1539
#define IDD_KN_FONT 1540
#define IDD_KN_FIND 1541
#define IDD_KN_MDIWINDOWS 1542
#define IDC_KN_MDIWINDOWLIST 100
