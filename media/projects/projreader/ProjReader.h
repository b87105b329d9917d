#pragma once
// The project reader: reads the video editor's project files (RIFF form
// "ZLVE", versions 40 and 35) section by section into the records of
// DvpRecords.h. It only reads; nothing is ever written to a project file.
//
// One project is open at a time. The calling order is zveBegin, then
// zveOpenDSPrj (it reads the header and fixes the version the other
// readers follow), then the other section readers as needed, each at most
// once and in the order their lists stand in the file (the file list alone
// is found wherever it stands), then zveEnd. A reader called while no file
// is open or before zveOpenDSPrj has fixed the version of the open file
// fails with 3200; zveBegin on an open file fails with 3200 and leaves that
// file open.
//
// Every failure records its message code in the suite's error record:
// 4020 a file that is not a readable project, a missing list or chunk, a
// short read or a record that fails a check; 4003 a path query's file that
// cannot be opened; 1001 memory exhausted. The records reached from the
// caller's DVPSECTIONS belong to the reader until zveEnd.

#include "media/projects/projreader/DvpRecords.h"
#include "platform/base/Export.h"

// The largest "pinf" block a file may hold; the caller's "pinf" buffer of
// zveGetDVPInfo must hold this many bytes. A larger block is refused.
constexpr DWORD DVP_MAX_PINF = 4096;

// flags: nonzero leaves out "pref" and "wpos", the format segments and the
// scratch pad. Stores eleven zero-filled section records in sections.
KN_EXTERN_C int zveBegin(const char* path, DWORD flags, DVPSECTIONS* sections);
KN_EXTERN_C int zveOpenDSPrj();
KN_EXTERN_C int zveOpenCue();
KN_EXTERN_C int zveOpenFormat();
KN_EXTERN_C int zveOpenEffect();
KN_EXTERN_C int zveOpenOverlay();
KN_EXTERN_C int zveOpenPath();
KN_EXTERN_C int zveOpenTitle();
KN_EXTERN_C int zveOpenColor();
KN_EXTERN_C int zveOpenScratch();
KN_EXTERN_C int zveOpenFilter();
KN_EXTERN_C int zveOpenFiles();
// Frees every section record and closes the file; does nothing when no file
// is open. The caller's eleven pointers are left as they were.
KN_EXTERN_C void zveEnd();

// 35 or 40; 0 when the file is not a RIFF file of form "ZLVE"; -1 when it
// cannot be opened (4003), has no header or an unknown version word.
KN_EXTERN_C int zveCheckDVPVersion(const char* path);
// The file's size, its 20-byte header, its "pinf" block (a buffer of
// DVP_MAX_PINF bytes), subject (128 bytes) and comment (512 bytes); every
// out pointer but the header may be null. 1 or 0.
KN_EXTERN_C int zveGetDVPInfo(const char* path, DWORD* size, BYTE* header, BYTE* pinf, char* subject,
                              char* comment);
// The preview block ("prev"), or null; the caller releases it with
// delete[].
KN_EXTERN_C BYTE* WINAPI zveGetDVPPrev(const char* path);
