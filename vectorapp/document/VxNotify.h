#pragma once
// Notification codes the views, tools and dialogs send the main frame's
// bars (CMainFrame::fnNotify).

enum VxNotifyCode : unsigned {
    VXN_BUTTONSIZE = 0,
    VXN_REPAINT = 1,
    VXN_BUTTONCOLOR = 10,
    VXN_TOOLTIPS = 20,
    VXN_SELCHANGE = 30,
    VXN_STYLECHANGE = 50,
    VXN_DEFSTYLECHANGE = 60,
    VXN_VIEWACTIVATE = 70,
    VXN_RESERVED80 = 80,
    VXN_RESERVED90 = 90,
    VXN_ORIGINCHANGE = 92,
    VXN_VIEWMODE = 93,
    VXN_COLORFILTER = 110,
    VXN_TIMECHANGE = 120,
    VXN_FRAMEPROPS = 130,
    VXN_LAST = 130,
};
