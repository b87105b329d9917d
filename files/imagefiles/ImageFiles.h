#pragma once
// The image file writer: one picture that a host holds in memory saved as an
// image file in any format the image-file library writes, at a chosen depth
// and size, with an alpha channel and a thumbnail where the format keeps
// them. The host keeps the pixels and hands them over through its callback.
//
// A host calls imgInitImageData, imgShowCreatDlg (the "Create Image File"
// dialog fills the block with the path, format, size, depth and
// resolution), then imgWriteImageFile when the dialog was confirmed, and
// always imgFreeImageFile at the end. A file already at the path is kept beside it
// as the backup (its extension, or a new one, "$#$") while the new one is
// written; imgFreeImageFile brings the backup back when no new file came,
// else deletes it.
//
// Failures are recorded in the suite's error record with module 19462:
// 4010 the image could not be written, 1001 out of memory.

#include "platform/base/Export.h"
#include "platform/base/Types.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32file/Z32File.h"

// The host's file-data block is the image-file library's.
typedef ZFFILEDATA IMGDATA;

// Host callback codes.
#define IMG_CB_PALETTE 1   // a palette for the picture in the slot
#define IMG_CB_THUMBNAIL 2 // a thumbnail block in the slot, its size in nThumbSize
#define IMG_CB_BEGIN 3     // begin a progress of nSteps steps
#define IMG_CB_PROGRESS 4  // pRecord points at the strip index; 1 on, -1 aborted, 0 failed
#define IMG_CB_END 5       // end the progress
#define IMG_CB_IMAGE 6     // show szFolder as status text, the 24-bit image buffer in the slot
#define IMG_CB_MASK 7      // the 8-bit mask buffer in the slot; the answer says whether there is one
#define IMG_CB_HELP 8      // help for the dialog

// pRecord is the host record, or for IMG_CB_PROGRESS a pointer to the
// 32-bit index of the strip.
typedef int(CALLBACK* IMGHOSTPROC)(int nCode, void* pRecord);

typedef struct tagIMGHOST {
    IMGHOSTPROC pfnCallback;
    int nHostValue;      // the host's own
    char szFolder[4096]; // library folder below the library root ("\..."); the status text during callback 6
    void* pItem;         // the library item being prepared
    int bAddToLibrary;   // add the written file to the production library
    int nThumbSize;      // bytes of the thumbnail block of callback 2
    int bConvert;        // convert to the block's depth
    int bResize;         // resize to the block's width and height
    int bSaveAlpha;      // save the mask as alpha channel
    void* hSlot;         // exchange slot: HBUF32 image or mask, HPALETTE, HGLOBAL thumbnail block
    BYTE reserved[264];
    int nSteps; // progress steps, set before callback 3
    BYTE reserved2[4];
} IMGHOST, *LPIMGHOST;
static_assert(sizeof(IMGHOST) >= 4408, "IMGHOST holds at least 4408 bytes");

// Sets width, height and bits of the block, the thumbnail description from
// the image's, no palette, the screen's dots per inch as both resolutions
// (72 without a display), the data type for 8, 16 or 24 bits. 1.
KN_EXTERN_C int imgInitImageData(HGLOBAL hData, int nWidth, int nHeight, int nBits);
// Runs the "Create Image File" dialog over the active window. 1 on OK (the
// block holds path, format, size, depth and resolution; the host record the
// convert, resize, alpha and library choices; an existing file has become
// its backup), 0 on Cancel (bAddToLibrary cleared). The "Save to Production
// Library" box starts from, and is written back to, the program's profile
// value "Img_SaveLib" in section "UI".
KN_EXTERN_C int imgShowCreatDlg(HGLOBAL hData, LPIMGHOST pHost);
// Writes the file, and when bAddToLibrary is set adds it to the production
// library with the prepared item. Above 0 on success, 0 on failure (error recorded),
// below 0 when the user aborted; a failed or aborted file is deleted.
KN_EXTERN_C int imgWriteImageFile(HGLOBAL hData, LPIMGHOST pHost);
// Releases what the export holds (a prepared library item too) and settles
// the backup. 1.
KN_EXTERN_C int imgFreeImageFile(HGLOBAL hData, LPIMGHOST pHost);
// Resizes *phBuf to the block's size when bResize is set, then converts it to
// the block's data type (an 8-bit conversion makes the block's palette). A
// new buffer replaces the handle; the old one is left to the caller. 1 or 0.
KN_EXTERN_C int imgCvtResizeBuf(HGLOBAL hData, HBUF32* phBuf, int bResize);

// For tests: the writer imgWriteImageFile calls in place of zfFileWrite
// (null restores it).
typedef int (*IMGFILEWRITER)(HGLOBAL hData, LPZFWRITEPARAM param, ZFWRITEPROC proc);
KN_EXTERN_C void imgSetFileWriter(IMGFILEWRITER pfnWriter);
