#pragma once
// Multimedia file functions: buffered access to a file and navigation of
// its RIFF chunks. A file is opened by name for reading, writing or both;
// chunks are found by identifier, by form type of a "RIFF" or "LIST"
// chunk, or taken one after the other, and new chunks are made with their
// sizes completed when the writer ascends out of them.
//
// Results are MMSYSERR_NOERROR or an MMIOERR code; a search that finds no
// chunk is MMIOERR_CHUNKNOTFOUND (265) and leaves the position at the end
// of the parent (or of the file). Positions are 32-bit offsets.

#include "platform/mm/MmSystem.h"

DECLARE_HANDLE(HMMIO);

#define MMIOERR_BASE 256
#define MMIOERR_FILENOTFOUND (MMIOERR_BASE + 1)
#define MMIOERR_OUTOFMEMORY (MMIOERR_BASE + 2)
#define MMIOERR_CANNOTOPEN (MMIOERR_BASE + 3)
#define MMIOERR_CANNOTCLOSE (MMIOERR_BASE + 4)
#define MMIOERR_CANNOTREAD (MMIOERR_BASE + 5)
#define MMIOERR_CANNOTWRITE (MMIOERR_BASE + 6)
#define MMIOERR_CANNOTSEEK (MMIOERR_BASE + 7)
#define MMIOERR_CANNOTEXPAND (MMIOERR_BASE + 8)
#define MMIOERR_CHUNKNOTFOUND (MMIOERR_BASE + 9)
#define MMIOERR_UNBUFFERED (MMIOERR_BASE + 10)
#define MMIOERR_PATHNOTFOUND (MMIOERR_BASE + 11)
#define MMIOERR_ACCESSDENIED (MMIOERR_BASE + 12)
#define MMIOERR_SHARINGVIOLATION (MMIOERR_BASE + 13)

#define MMIO_READ 0x00000000
#define MMIO_WRITE 0x00000001
#define MMIO_READWRITE 0x00000002
#define MMIO_RWMODE 0x00000003
#define MMIO_COMPAT 0x00000000
#define MMIO_EXCLUSIVE 0x00000010
#define MMIO_DENYWRITE 0x00000020
#define MMIO_DENYREAD 0x00000030
#define MMIO_DENYNONE 0x00000040
#define MMIO_SHAREMODE 0x00000070
#define MMIO_CREATE 0x00001000
#define MMIO_PARSE 0x00000100
#define MMIO_DELETE 0x00000200
#define MMIO_EXIST 0x00004000
#define MMIO_ALLOCBUF 0x00010000
#define MMIO_GETTEMP 0x00020000
#define MMIO_DIRTY 0x10000000

#define MMIO_FINDCHUNK 0x0010
#define MMIO_FINDRIFF 0x0020
#define MMIO_FINDLIST 0x0040
#define MMIO_CREATERIFF 0x0020
#define MMIO_CREATELIST 0x0040

#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_MEM mmioFOURCC('M', 'E', 'M', ' ')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')

#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif

typedef struct _MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
} MMCKINFO, *LPMMCKINFO;
static_assert(sizeof(MMCKINFO) == 20, "MMCKINFO is 20 bytes");
typedef const MMCKINFO* LPCMMCKINFO;

// wErrorRet receives the reason a mmioOpen failed. A memory file is
// opened with fccIOProc FOURCC_MEM, no name, pchBuffer the caller's block
// and cchBuffer its size (adwInfo[0], the growth increment, is accepted:
// a caller's block cannot grow, so reads and writes stay inside it). The
// other fields are accepted and ignored (there are no custom I/O
// procedures and a file's buffer is the layer's own).
typedef struct _MMIOINFO {
    DWORD dwFlags;
    FOURCC fccIOProc;
    LPVOID pIOProc;
    UINT wErrorRet;
    HANDLE htask;
    LONG cchBuffer;
    LPSTR pchBuffer;
    LPSTR pchNext;
    LPSTR pchEndRead;
    LPSTR pchEndWrite;
    LONG lBufOffset;
    LONG lDiskOffset;
    DWORD adwInfo[3];
    DWORD dwReserved1;
    DWORD dwReserved2;
    HMMIO hmmio;
} MMIOINFO, *LPMMIOINFO;

// With MMIO_CREATE an existing file is emptied. MMIO_EXIST opens nothing:
// the result is a nonzero value when the file exists and can be opened with
// the access asked for, null otherwise. The share modes (MMIO_DENYNONE ...)
// are accepted; a file opened for reading never keeps others from reading
// or writing it. MMIO_PARSE and MMIO_DELETE are not offered: they fail with
// MMIOERR_CANNOTOPEN.
KN_EXPORT HMMIO mmioOpen(LPSTR name, LPMMIOINFO info, DWORD flags);
// The same, under its spelling for narrow-character names.
KN_EXPORT HMMIO mmioOpenA(LPSTR name, LPMMIOINFO info, DWORD flags);
KN_EXPORT MMRESULT mmioClose(HMMIO hmmio, UINT flags);
// Bytes read (0 at the end) or -1.
KN_EXPORT LONG mmioRead(HMMIO hmmio, LPSTR buffer, LONG count);
// Bytes written or -1.
KN_EXPORT LONG mmioWrite(HMMIO hmmio, const char* buffer, LONG count);
// The new position or -1.
KN_EXPORT LONG mmioSeek(HMMIO hmmio, LONG offset, int origin);
KN_EXPORT MMRESULT mmioFlush(HMMIO hmmio, UINT flags);
// A chunk found by a search is reported with the size stored in its header,
// even when that size runs past its parent or the end of the file: readers
// bound their reads by what the parent and the file hold.
KN_EXPORT MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO chunk, LPCMMCKINFO parent, UINT flags);
KN_EXPORT MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO chunk, UINT flags);
KN_EXPORT MMRESULT mmioCreateChunk(HMMIO hmmio, LPMMCKINFO chunk, UINT flags);
