#pragma once
// Frames of a document at thumbnail size: the scale that fits a frame into
// 80 x 60 and the frame rendered there over its background.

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
