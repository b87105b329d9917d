#pragma once
// Resource ids of the vector program: menus, dialogs, controls and strings.
// The resource script and the code share them.

// Menus and document template.
#define IDR_MAINFRAME 101
#define IDR_VXTYPE 102
#define IDR_BARS_POPUP 103

// Zoom list and the default style sample's menu.
#define IDR_ZOOM_LIST 104
#define IDR_STYLE_SAMPLE_POPUP 105

// Pictures: the standard toolbar (large and small, colour and grey) and
// the tool panel (tools and zoom buttons); the pipette cursor.
#define IDB_STD_LARGE 4
#define IDB_STD_SMALL 5
#define IDB_STD_LARGE_GREY 6
#define IDB_STD_SMALL_GREY 7
#define IDB_TOOLS_LARGE 12
#define IDB_TOOLS_SMALL 13
#define IDB_TOOLS_LARGE_GREY 14
#define IDB_TOOLS_SMALL_GREY 15
#define IDC_VX_PIPETTE 204
// The corner box's and the Global Viewer's cursor.
#define IDC_VX_OVERVIEW 201
// The cursor over the style pages' colour and image cells.
#define IDC_VX_CELL 215

// The drawing view's context menus: on an object, on the empty canvas.
#define IDR_VX_OBJECT_MENU 106
#define IDR_VX_CANVAS_MENU 107

// Dialogs.
#define IDD_NEW 304
#define IDD_FRAMEPROPS 308
#define IDD_DELAYTIMER_WARN 337
#define IDD_GLOBAL_VIEWER 311
#define IDD_GRID_GUIDE 318
#define IDD_BARS_PANELS 306
#define IDD_PREFERENCES 309
#define IDD_HORZ_RULER 324
#define IDD_VERT_RULER 325

// Controls of the Grid & Guide Options dialog.
#define IDC_GG_SPACING_X 1541
#define IDC_GG_SPACING_Y 1542
#define IDC_GG_SNAP 1543
#define IDC_GG_GRID_COLOR 1621
#define IDC_GG_GUIDE_COLOR 1622
#define IDC_GG_SPIN_X 1741
#define IDC_GG_SPIN_Y 1742
#define IDC_GG_SPIN_SNAP 1743

// Controls of the New and Properties dialogs.
#define IDC_STANDARD 1501
#define IDC_USERDEF 1502
#define IDC_KEEPRATIO 1521
#define IDC_WIDTH 1541
#define IDC_HEIGHT 1542
#define IDC_TC_MIN 1543
#define IDC_TC_SEC 1544
#define IDC_TC_FRAME 1545
#define IDC_PASTEBOARD 1546
#define IDC_SIZECOMBO 1561
#define IDC_RATECOMBO 1562
#define IDC_TC_HOURS 1622
#define IDC_TOTAL 1626
#define IDC_CONTENTS 1627
#define IDC_PIXELS 1628
#define IDC_WIDTH_LABEL 1629
#define IDC_WIDTH_UNIT 1630
#define IDC_HEIGHT_LABEL 1631
#define IDC_HEIGHT_UNIT 1632
#define IDC_TC_SPIN 1745
#define IDC_PASTEBOARD_SPIN 1746
#define IDC_WARN_ICON 1621
#define IDC_WARN_AGAIN 1521

// Controls of the tool panel: the button group, the style sample and the
// zoom buttons.
#define IDC_VX_TOOL_GROUP 523
#define IDC_VX_STYLE_SAMPLE 540
#define IDC_VX_ACTUAL_BTN 526
#define IDC_VX_ZOOM_IN_BTN 527
#define IDC_VX_ZOOM_OUT_BTN 528

// Controls of the Toolbars & Panels dialog: 1521..1527 the bar table's
// bars, then large buttons, tool tips and colour buttons.
#define IDC_BARS_FIRST 1521
#define IDC_BARS_LARGE 1528
#define IDC_BARS_TOOLTIPS 1529
#define IDC_BARS_COLOR 1530
#define IDC_BARS_SEPARATOR 1621
#define IDC_BARS_HELP 1038

// Bars.
#define IDW_STDTOOL 520
#define IDW_OPTTOOL 521
#define IDW_EDITTOOL 522
#define IDW_TIMECTL 529
#define IDW_OBJSTYLE 530

// Commands.
#define ID_VX_PREFERENCES 33001
#define ID_VX_FRAME_PROPS 33002
#define ID_VX_RESTORE 33003
#define ID_VX_CREATE_VIDEO 33004
#define ID_VX_CREATE_IMAGE 33005
#define ID_VX_IMPORT_TEXT 33006
#define ID_VX_BAR_FIRST 35001 // 35001..35007: the bar table's bars
#define ID_VX_BAR_STD 35001
#define ID_VX_BAR_OPT 35002
#define ID_VX_BAR_PALETTE 35003
#define ID_VX_BAR_LIBRARY 35004
#define ID_VX_BAR_TOOLPANEL 35005
#define ID_VX_BAR_STYLE 35006
#define ID_VX_BAR_STATUS 35007
#define ID_VX_BAR_DIALOG 35008
#define ID_VX_BARS_DIALOG_VIEW 33207
#define ID_VX_MEDIA_PLAYER 33007
#define ID_VX_CLOSE_ALL 33402
#define ID_VX_FULL_SCREEN 33204
#define ID_VX_REMOVE_MENU 33205
#define ID_VX_WEB_MAKER 33504
#define ID_VX_WEB_SUITE 33505
#define ID_VX_WEB_SUPPORT 33506
#define ID_VX_BAR_TIMECTL 35009
#define ID_VX_ACTUAL_VIEW 33201
#define ID_VX_FIT_WINDOW 33202
#define ID_VX_WIREFRAME 33206
#define ID_VX_RULERS 33208
#define ID_VX_GUIDES 33209
#define ID_VX_GRID 33210
#define ID_VX_PREVIEW_BUTTON 33214
#define ID_VX_TITLE_SAFE 33217
#define ID_VX_ZOOM_IN 33301     // 33302..33308: x2 .. x8
#define ID_VX_ZOOM_OUT 33321    // 33322..33328: x1/2 .. x1/8
// The standard toolbar's panel buttons: production library, object style
// panel, time control panel.
#define ID_VX_BTN_LIBRARY 35180
#define ID_VX_BTN_STYLE 35181
#define ID_VX_BTN_TIMECTL 35182
#define ID_VX_ZOOM_FIRST 33341 // 33341..33355: 1/8x .. 1/2x, 1x .. 8x
#define ID_VX_ZOOM_LAST 33355
#define ID_VX_SAMPLE_APPLY 35061
#define ID_VX_SAMPLE_PROPERTIES 35062

// The Edit menu's dialogs.
#define IDD_VX_BACKGROUND 310
#define IDD_VX_ALIGN 316
#define IDD_VX_PASTE_STYLE 326
#define IDD_VX_PASTE_MOTION 335

// Strings.
#define IDS_APPNAME 20000
#define IDS_UNDO_NAMED 20075
#define IDS_REDO_NAMED 20076
#define IDS_UNDO_PLAIN 20077
#define IDS_REDO_PLAIN 20079
#define IDS_NO_FILE_SELECTED 21020
#define IDS_CMDLIST_APPEND 21023
#define IDS_OPEN 26033
#define IDS_READ_VECTOR_DATA 26070
#define IDS_BG_FILE_MISSING 30005
#define IDS_NO_VECTOR_DATA 30012
#define IDS_REGKEY 20001
#define IDS_REGKEY_GALLERY 20002
#define IDS_STDTOOL_TITLE 20010
#define IDS_OPTTOOL_TITLE 20011
#define IDS_EDITTOOL_TITLE 20012
#define IDS_TIMECTL_TITLE 20013
#define IDS_SAVE_CHANGES 20016
#define IDS_QUARRO_INI 20018
#define IDS_POS_FORMAT 20020
#define IDS_RANGE_FORMAT 20021
#define IDS_SIZE_FORMAT 20022
#define IDS_INS 20023
#define IDS_ZOOM_FORMAT 20070
#define IDS_ZOOM_FORMAT_REDUCED 20071
#define IDS_INI_SECTION 20091
#define IDS_INI_FRAMESIZE_KEY 20092
#define IDS_RATE_RANGE 21003
#define IDS_REGISTRY_WRITE 21005
#define IDS_CFG_READ 21014
#define IDS_CFG_WRITE 21015
#define IDS_NO_GFILL 21032
#define IDS_SAVE_DEST 21040
#define IDS_OBJECT_FORMAT 24001
#define IDS_LIBRARY_TITLE 24401
#define IDS_OBJSTYLE_TITLE 26001
#define IDS_TOTAL_FORMAT 26032
#define IDS_CONTENTS_FORMAT 26040
#define IDS_FOLDER_MISSING 30011
#define IDS_NO_VIO_FORMAT 21016
#define IDS_NO_MDI_CHILD 21012
#define IDS_RULER_ORIGIN 21019
#define IDS_MRU_COUNT 21026
#define IDS_IMPORT_TITLE 24004
#define IDS_IMPORT_FILTER 20004
#define IDS_NO_PLAYER 21036
#define IDS_NO_BROWSER 21045
#define IDS_OBJECTS_OUTSIDE 30003
#define IDS_RESTORE_ASK 30001
#define IDS_FEWER_FRAMES 30006
#define IDS_BG_FIND_ASK 30010
#define IDS_CANNOT_RESTORE 21010
#define IDS_SAVING_FILE 20014
#define IDS_READING_FILE 20015
#define IDS_NO_THUMBNAIL 21018
#define IDS_EXPANDING_FILE 26050
#define IDS_COMPRESSING 26051
#define IDS_CREATE_PREVIEW 26052
#define IDS_CREATE_VIDEO 24005
#define IDS_CREATE_VIDEO_PROGRESS 24006
#define IDS_NO_VIDEO_FILE 21024
#define IDS_CANNOT_PLAY_VIDEO 30008
#define IDS_LIBRARY_FILE_NAME 26061
#define IDS_OVR 59140
