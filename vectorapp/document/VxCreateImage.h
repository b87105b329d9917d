#pragma once
// Create Image File: the document's current frame through the image file
// writer, and the packed bitmaps the production library's thumbnails use.

#include <cstddef>

#include "files/imagefiles/ImageFiles.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/suite/zfcbuf/CBuf.h"

class CVxDoc;
class CView;

// A 40-byte header: size 40, width, height, 1 plane, 24 bits, no
// compression, the rest 0.
void InitDibHeader24(BITMAPINFOHEADER* pHeader, int nWidth, int nHeight);
// The buffer's pixels as bitmap rows: bottom row first, blue, green, red,
// each row padded with zeros to a multiple of 4. 1, or 0 (1001) when memory
// is missing.
int CopyBufToDibBits(HBUF32 hBuf, BYTE* pBits, int nWidth, int nHeight);
// The buffer as a packed bitmap of 40 + ((3w + 3) & ~3) x h bytes: into the
// caller's block when *ppDib is set, else into a new one (new[]) the caller
// then owns. The size, or 0 on failure (a block it made is freed).
int BufToPackedDib(HBUF32 hBuf, BYTE** ppDib);
// The document's frame at the current time, resized to 80 x 60, as a packed
// bitmap (14440 bytes): 1 with its size, 0 on failure.
int MakeLibraryThumbnail(CVxDoc& doc, int* pnSize, BYTE** ppDib);

// What one run of the command holds: the frame, its mask and a thumbnail.
struct VxImageFrameSet {
    CVxDoc* pDoc = nullptr;
    CBuf image;
    CBuf mask;
    BYTE* pThumb = nullptr;
    int nThumbSize = 0;
    int nRenders = 0;
    bool bAborted = false;
    ~VxImageFrameSet();
    // The frame at the document's size and current frame when none is held.
    int Render(bool bWithMask);
};

// The writer's record followed by the run's frame set, which the callback
// finds behind the record it is handed.
struct VxImageRun {
    IMGHOST host{};
    VxImageFrameSet* pFrames = nullptr;
};

int CALLBACK ImageHostProc(int nCode, void* pRecord);
// The command: 1 when a file was written.
int VxCreateImage(CVxDoc& doc);
