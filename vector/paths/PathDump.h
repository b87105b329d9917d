#pragma once
// A plain-text dump of an array of paths, for inspection and exchange:
//
//   nPathNo <count>
//   nPathIndex <i>            per path
//   nNodeNo <count>
//   bClosed <0 or 1>
//                             an empty line
//     dptNode <x> <y>         per node, six decimals
//     dptCtlPrev <x> <y>
//     dptCtlNext <x> <y>
//     nNodeType <type>
//     bCtlPrev <0 or 1>
//     bCtlNext <0 or 1>
//                             an empty line
//
// Numbers are written and read with a decimal point whatever the process
// locale. The reader goes by position: each value follows one word of at
// most 79 characters that is not compared with the keyword. Failures record
// module 71003: 4026 for a bad argument or a malformed file, 4004 for a file
// that cannot be opened or written, 1001 when memory runs out.

#include "platform/base/Export.h"
#include "vector/paths/PathRecords.h"

// Writes the paths (nCount > 0, every path valid). The file is replaced only
// once the new dump is complete.
KN_EXTERN_C int zpathSaveFile(tagZPATH** ppPaths, int nCount, const char* pszFile);

// Reads a dump: an array of *pnCount paths in global memory, each with its
// node array (none for a path of no nodes), with bSelected, nHitDetail,
// nFreeNodeNo and bLayer 0. Null on failure, with nothing left allocated.
// Only zpathRelease frees the result.
KN_EXTERN_C tagZPATH** zpathLoadFile(int* pnCount, const char* pszFile);

// Frees an array from zpathLoadFile. Always 1.
KN_EXTERN_C int zpathRelease(tagZPATH** ppPaths, int nCount);
