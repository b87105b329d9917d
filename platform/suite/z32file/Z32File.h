#pragma once
// The image-file library: still images read and written in a few formats
// through one set of records.
//
// Formats are numbered from 1 (zfFileGetFileFmtNum of them):
//   1 TGA  Targa (8-bit colour-mapped, 16-, 24- and 32-bit, grey, RLE);
//          writes 8, 16 and 24 bits, an alpha channel with 24 bits
//   2 BMP  Windows bitmap (1, 4, 8 bits with palette, 16, 24, 32 bits,
//          RLE4 and RLE8); writes 8, 16 and 24 bits
//   3 PNG  Portable Network Graphics (grey, palette, RGB, with alpha);
//          writes 8 and 24 bits, an alpha channel with 24 bits
//   4 TIF  TIFF (grey, palette, RGB, any compression libtiff reads);
//          writes 8 and 24 bits, an alpha channel with 24 bits, LZW
//          compressed, with a thumbnail as a reduced-resolution second image
//   5 JPG  JPEG (grey and colour); writes 24 bits at a quality chosen in
//          its save options
//   6 WMF  Windows metafile (plain or with the placeable header): vector
//          data, read only with zfFileReadVector
//
// Images are described by a file-data block (ZFFILEDATA), a movable memory
// block that zfFileGetFileData fills from a file and that a writer fills
// for a file to make; its palette objects belong to it and go with
// z32FileFreeFileData. Pixels travel in strips of rows, top row first:
// zfFileRead hands the rows of a file to the caller's procedure, zfFileWrite
// asks the caller's procedure for the rows it writes. Rows are in the
// image's data type: 24-bit rows red, green, blue; 16-bit rows 5-5-5 words
// (red in the high bits); 8-bit rows palette indices or grey values; 4-bit
// rows two indices a byte, the left one in the high half. Alpha rows hold
// one opacity byte a pixel (255 opaque).
//
// Failures are recorded in the suite's error record (module 17900) with
// the codes 1001 out of memory, 2003 writing failed, 4004 cannot open,
// 4005 not a file of a known format, 4008 cannot create, 4020 damaged or
// short, 4030 a depth or size the format cannot take.

#include "platform/base/Export.h"
#include "platform/base/Types.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

// Data type codes of an image description.
#define ZF_TYPE_RGB24 2
#define ZF_TYPE_INDEX8 4
#define ZF_TYPE_INDEX4 8
#define ZF_TYPE_RGB16 16
#define ZF_TYPE_GRAY8 32

// Type mask bits of a format record.
#define ZF_MASK_INDEX4 0x02
#define ZF_MASK_INDEX8 0x04
#define ZF_MASK_RGB16 0x10
#define ZF_MASK_RGB24 0x20
#define ZF_MASK_DISPLAYDEPTH 0x80 // reading mask: the format adopts the display's depth

// The format record, 112 bytes (zfFileGetFormatInfo).
typedef struct tagZFFORMATINFO {
    WORD wReadMask; // types the format reads
    WORD wSaveMask; // types the format writes
    DWORD dwReserved4;
    DWORD bSaveOptions; // has a save-options dialog
    DWORD bOpenOptions; // has an open-options dialog
    DWORD bAlpha;       // can store an alpha channel
    DWORD bThumbnail;   // stores a thumbnail
    DWORD dwReserved24;
    char szExt[4];   // extension without the dot, also the short name ("PNG")
    char szDesc[60]; // description
    WORD wAlphaMask; // types that can carry an alpha channel
    BYTE reserved94[18];
} ZFFORMATINFO, *LPZFFORMATINFO;
static_assert(sizeof(ZFFORMATINFO) == 112, "ZFFORMATINFO is 112 bytes");
static_assert(offsetof(ZFFORMATINFO, bSaveOptions) == 8 && offsetof(ZFFORMATINFO, bOpenOptions) == 12 &&
                  offsetof(ZFFORMATINFO, bAlpha) == 16 && offsetof(ZFFORMATINFO, bThumbnail) == 20 &&
                  offsetof(ZFFORMATINFO, szExt) == 28 && offsetof(ZFFORMATINFO, szDesc) == 32 &&
                  offsetof(ZFFORMATINFO, wAlphaMask) == 92,
              "ZFFORMATINFO layout");

// The block is laid out in 4-byte units, as hosts address it: the image's
// description starts at byte 588 and its palette handle lies at 612.
#pragma pack(push, 4)

// One image: the full image or its thumbnail.
typedef struct tagZFIMAGEDESC {
    DWORD dwBits; // bits per pixel
    LONG lWidth;  // -1: not set yet (a thumbnail to be fitted)
    LONG lHeight;
    DWORD dwXRes; // resolution in pixels per inch x 10000
    DWORD dwYRes;
    DWORD dwDataType;  // ZF_TYPE_*
    HPALETTE hPalette; // indexed types: the colours (owned by the block), else null
} ZFIMAGEDESC, *LPZFIMAGEDESC;

// Kinds of the wKind field.
#define ZF_KIND_RASTER 0
#define ZF_KIND_SCALABLE 2 // an image whose size can be chosen before reading
#define ZF_KIND_VECTOR 2   // vector data: a metafile, read with zfFileReadVector

// The file-data block.
typedef struct tagZFFILEDATA {
    DWORD dwFormat;    // format number, 1-based
    char szPath[260];  // the file
    BYTE reserved264[324];
    ZFIMAGEDESC image; // the full image
    DWORD bThumbnail;  // the file has (or is to get) a thumbnail
    ZFIMAGEDESC thumb; // the thumbnail
    WORD wKind;        // ZF_KIND_*
    WORD wReserved;
    LONG lReserved692;    // -1 in blocks made for writing
    DWORD bAlpha;         // the image has (or is to get) an alpha channel
    DWORD dwQuality;      // JPEG: quality 1..100 (0: the default, 85)
    DWORD dwPaletteCount; // indexed types: entries of the palette
    BYTE reserved[60];
} ZFFILEDATA, *LPZFFILEDATA;
#pragma pack(pop)
static_assert(sizeof(ZFFILEDATA) == 736, "ZFFILEDATA is 736 bytes");
static_assert(offsetof(ZFFILEDATA, szPath) == 4 && offsetof(ZFFILEDATA, image) == 588 &&
                  offsetof(ZFFILEDATA, image.lWidth) == 592 && offsetof(ZFFILEDATA, image.lHeight) == 596 &&
                  offsetof(ZFFILEDATA, image.dwXRes) == 600 && offsetof(ZFFILEDATA, image.dwYRes) == 604 &&
                  offsetof(ZFFILEDATA, image.dwDataType) == 608 && offsetof(ZFFILEDATA, image.hPalette) == 612,
              "ZFFILEDATA layout up to the first handle");

// Read request of zfFileRead.
#define ZF_READ_COLOUR 7
#define ZF_READ_ALPHA 0x80000000u
typedef struct tagZFREADREQ {
    HGLOBAL hData;    // the file-data block of the image
    DWORD bThumbnail; // read the thumbnail instead of the full image
    DWORD dwMode;     // ZF_READ_COLOUR or ZF_READ_ALPHA
    LPARAM lUser;     // the caller's own
} ZFREADREQ, *LPZFREADREQ;
// Receives a strip: rows nRows of nWidth pixels from column x, the first of
// them row y of the image (top row 0). Above 0 goes on; 0 or below stops
// the read, which then fails (error 5200).
typedef int(CALLBACK* ZFREADPROC)(LPZFREADREQ request, int x, int y, int nWidth, int nRows, BYTE** rows);

// Write request of zfFileWrite. dwMode: 7 colour, 0x80000007 colour with
// alpha (the alpha channel is written when the format can store it for the
// image's type). Fields not named are zero.
#define ZF_WRITE_COLOUR 7
#define ZF_WRITE_ALPHA 0x80000000u
typedef struct tagZFWRITEPARAM {
    DWORD dwOne; // 1
    DWORD dwReserved4[4];
    DWORD dwMode;     // for the full image
    DWORD bThumbnail; // write a thumbnail when the format stores one
    DWORD dwReserved28[2];
    DWORD dwThumbWidth; // size of the thumbnail (also in the block's thumb)
    DWORD dwThumbHeight;
    DWORD dwThumbMode; // for the thumbnail: 7, or 0
    DWORD dwPixelWord; // bits per pixel << 16 | height (informative)
    LPARAM lUser;      // the caller's own
} ZFWRITEPARAM, *LPZFWRITEPARAM;
static_assert(offsetof(ZFWRITEPARAM, dwMode) == 20 && offsetof(ZFWRITEPARAM, bThumbnail) == 24 &&
                  offsetof(ZFWRITEPARAM, dwThumbMode) == 44 && offsetof(ZFWRITEPARAM, dwPixelWord) == 48,
              "ZFWRITEPARAM layout");
// Flags of a strip request.
#define ZF_STRIP_FULL 1 // the full image (clear: the thumbnail)
// Kind of a strip request: 0 colour rows, ZF_WRITE_ALPHA alpha rows.
// Returns nRows row pointers (the strip rows nRows from row y, each from
// column x), null to fail the write, or ZF_STRIP_ABORT to abort it.
#define ZF_STRIP_ABORT (reinterpret_cast<BYTE**>(static_cast<intptr_t>(-1)))
typedef BYTE**(CALLBACK* ZFWRITEPROC)(LPZFWRITEPARAM param, int x, int y, int nWidth, int nRows,
                                      DWORD dwFlags, DWORD dwReserved, DWORD dwKind);

// The number of formats.
KN_EXTERN_C int zfFileGetFileFmtNum();
// Format record n (1-based) in a new movable block that the caller frees,
// or null.
KN_EXTERN_C HGLOBAL zfFileGetFormatInfo(int nFormat);
// Describes an image file in a new movable block, or null with the error
// recorded. pszExt names the format by extension when the file's contents
// do not tell (TGA has no signature); null or "" takes the path's own.
KN_EXTERN_C HGLOBAL zfFileGetFileData(LPCSTR pszPath, LPCSTR pszExt);
// Frees a file-data block with its palette objects. Returns 1, 0 for null.
KN_EXTERN_C int z32FileFreeFileData(HGLOBAL hData);
// Reads the image of a block through the procedure. Above 0 on success;
// 0 with the error recorded.
KN_EXTERN_C int zfFileRead(LPZFREADREQ request, ZFREADPROC proc);
// Writes the image a block describes (format, path, full-image description,
// thumbnail fields) with the rows the procedure gives. For a format that
// stores a thumbnail, when the block's bThumbnail and the request's are set,
// the thumbnail's rows (of the block's thumb size, at most the image's) are
// asked for as well, without ZF_STRIP_FULL. The new file
// replaces an existing one only when it is complete. Above 0 on success, 0
// with the error recorded, below 0 when the procedure aborted.
KN_EXTERN_C int zfFileWrite(HGLOBAL hData, LPZFWRITEPARAM param, ZFWRITEPROC proc);
// The save options of the block's format for the block (JPEG: quality).
// 1 after OK, 0 after Cancel or for a format without options, -1 when the
// dialog cannot run.
KN_EXTERN_C int zfFileShowDlgSaveOption(HINSTANCE hInstance, HWND hOwner, HGLOBAL hData, int nHelp);
// The open options of a format: no format here has any; 0.
KN_EXTERN_C int zfFileShowDlgOpenOption(HINSTANCE hInstance, HWND hOwner, int nFormat, int nHelp);
// The vector data of a block whose wKind is ZF_KIND_VECTOR, as a Windows
// metafile in *phMetaFile (the caller deletes it): 1, or 0 with the error
// recorded (not a vector block, a damaged file).
KN_EXTERN_C int zfFileReadVector(HGLOBAL hData, HMETAFILE* phMetaFile);
// TRUE when the path names an existing file (not a folder).
KN_EXTERN_C BOOL zfIsFileExist(LPCSTR pszPath);

// A size in bytes as text for a person, with thousands separated by commas:
// format 1 in kilobytes ("1,234 KB", rounded to the nearest), format 2 in
// megabytes ("2,048 MB", the same) for sizes from a few gigabytes up. The
// text and its zero go into pszOut (nSize bytes); answers the characters
// written, 0 for another format or a buffer too small.
KN_EXTERN_C int z32FileSizeToAscii(ULONGLONG qwBytes, int nFormat, char* pszOut, int nSize);
