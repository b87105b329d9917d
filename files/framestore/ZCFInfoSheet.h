#pragma once
// The work file's information sheet: a "Properties" sheet with the Project
// page and a Source Video page for the kind of base (video, image or none).

#include <cstdint>

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

class CWnd;

// The sheet record (824 bytes), copied into every page.
struct tagZCFSHEETINFO {
    int32_t nFrames;
    float fRate; // frames per second
    int32_t nWidth;
    int32_t nHeight;
    int32_t nFileSize; // bytes of the work file
    int32_t nFirstFrame; // the document's frame range
    int32_t nLastFrame;
    int32_t nMarkIn; // of the base
    int32_t nMarkOut;
    int32_t nKind;     // ZCF_BASE_* (1 video, 2 image, -999 none)
    int32_t nFilmColor;
    char szPath[260];     // the work file
    char szBasePath[260];
    char szTitle[260];    // the work file's name as shown
};
static_assert(sizeof(tagZCFSHEETINFO) == 824, "tagZCFSHEETINFO is 824 bytes");

// Fills the record for a work file and shows the sheet; 0 for an empty path,
// an empty file or one that does not open read-only. bPartial: the document
// edits a part of the file (the Project page then shows the range).
KN_EXTERN_C int zcfShowFileInfoEx(const char* pszPath, int bPartial);
// Shows the sheet of a record modally over pParent (null: the main window); 1.
KN_EXPORT int zcfShowFileInfoSheet(const tagZCFSHEETINFO* pInfo, int nKind, CWnd* pParent, int bPartial);
// Does nothing; 1.
KN_EXTERN_C int zcfShowFileInfo();
