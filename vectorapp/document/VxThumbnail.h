#pragma once
// Frames of a document at full and at thumbnail size: the scale that fits
// a frame into 80 x 60, the frame rendered over its background, and the
// rectangle arithmetic of the frame viewers.

#include "platform/gdi/GdiTypes.h"
#include "platform/mfc/Geometry.h"
#include "platform/suite/zfcbuf/CBuf.h"

class CVxDoc;
class CvxObjs;

// min(80 / width, 60 / height); 1 when either is 0.
double ThumbnailScale(double dWidth, double dHeight);
// (max(1, width x s), max(1, height x s)) truncated; when either is 0 both
// rounded half away from zero, unscaled.
CSize ThumbnailSize(double dWidth, double dHeight);
// Frame n of N of a list prepared at the thumbnail scale, at ThumbnailSize
// of the document's frame, over the document's background; the caller's old
// buffer is freed first. 1, or 0 with the buffer empty.
int GetFrameBufThumb(CvxObjs& objs, CVxDoc* pDoc, int n, int N, CBuf& image, int nType);
// The same frame as a packed 24-bit bitmap in locked movable memory. When
// *ppDib holds such a bitmap its block is reused (resized as needed), else a
// new block is locked and returned there. 1, or 0 with *ppDib unchanged.
int GetFrameDibThumb(CvxObjs& objs, CVxDoc* pDoc, int n, int N, BITMAPINFOHEADER** ppDib, int nType);
// Frame n of N at the document's frame size: the background at its frame
// (VxBackgroundFrame), the objects of a list prepared at full size over it;
// the bitmap as GetFrameDibThumb gives it.
int GetFrameDib(CvxObjs& objs, CVxDoc* pDoc, int n, int N, BITMAPINFOHEADER** ppDib, int nType);
// The document frame under frame n of N: t x (frame count - 1), rounded
// half away from zero, t = n / (N - 1) and 0 when n is below 1.
int VxBackgroundFrame(const CVxDoc& doc, int n, int N);
// A 24-bit buffer as a bottom-up bitmap in locked movable memory, into
// *ppDib's block when it holds one; 1 or 0 (nothing changed).
int VxBufToLockedDib(HBUF32 image, BITMAPINFOHEADER** ppDib);
// Unlocks and frees a bitmap of locked movable memory; null is ignored.
void VxFreeLockedDib(void* pDib);

// length x n for n of 2 or more, length / -n for n of -2 or less, else the
// length.
int ZoomScaleInt(int nLength, int nZoom);
// The source's size shrunk (never enlarged) to fit the box, each side at
// least 1, at the box's top-left corner.
CRect FitRectInto(const CRect& source, const CRect& box);
// The rectangle (at the box's left and top) moved to the box's centre.
CRect CenterRectIn(const CRect& box, const CRect& rect);
