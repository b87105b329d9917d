#pragma once
// The non-window core of the class library in one include: objects and
// run-time classes, extension modules, exceptions, strings, collections,
// files, archives, times and the point, size and rectangle classes.

#include "platform/mfc/AfxDefs.h"
#include "platform/mfc/Arrays.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CDumpContext.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CFileFind.h"
#include "platform/mfc/CMemFile.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CSharedFile.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CTime.h"
#include "platform/mfc/Geometry.h"
#include "platform/mfc/Lists.h"
#include "platform/mfc/Maps.h"
#include "platform/mfc/Templates.h"
