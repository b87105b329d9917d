#pragma once
// The window part of the class library in one include: message maps and
// command targets, the application and threads, windows, dialogs and data
// exchange, the common dialogs, controls and common controls, menus,
// device contexts and drawing objects, drag and drop, synchronisation
// objects and module states. Afx.h has the non-window core.

#include "platform/mfc/Afx.h"
#include "platform/mfc/AfxDlgs.h"
#include "platform/mfc/AfxModuleState.h"
#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/AfxMt.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/AfxOle.h"
#include "platform/mfc/CDataExchange.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWinThread.h"
#include "platform/mfc/CWnd.h"
#include "platform/mfc/CommonCtrls.h"
#include "platform/mfc/Controls.h"
