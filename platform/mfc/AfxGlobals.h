#pragma once
// What the class library reports of the system's look, and its process-wide
// locks (a splitter's cached cursor is replaced under CRIT_SPLITTERWND).

#include "platform/mfc/AfxDefs.h"

struct KN_EXPORT AUX_DATA {
    // The system draws flat 3-D frames and bars ("Windows 4" style); it
    // always does here.
    BOOL bWin4 = TRUE;
};
extern KN_EXPORT AUX_DATA afxData;

#define CRIT_DYNLINKLIST 0
#define CRIT_RUNTIMECLASSLIST 1
#define CRIT_OBJECTFACTORYLIST 2
#define CRIT_LOCKSHARED 3
#define CRIT_REGCLASSLIST 4
#define CRIT_WAITCURSOR 5
#define CRIT_DROPSOURCE 6
#define CRIT_DROPTARGET 7
#define CRIT_RECTTRACKER 8
#define CRIT_EDITVIEW 9
#define CRIT_WINMSGCACHE 10
#define CRIT_HALFTONEBRUSH 11
#define CRIT_SPLITTERWND 12
#define CRIT_MINIFRAMEWND 13
#define CRIT_CTLLOCKLIST 14
#define CRIT_DYNDLLLOAD 15
#define CRIT_TYPELIBCACHE 16
#define CRIT_STOCKMASK 17
#define CRIT_ODBC 18
#define CRIT_PROCESSLOCAL 19
#define CRIT_MAX 20

// Recursive: the thread holding a lock may take it again.
KN_EXPORT void AFXAPI AfxLockGlobals(int nLockType);
KN_EXPORT void AFXAPI AfxUnlockGlobals(int nLockType);
