#pragma once
// The reference background of a document: what lies under the objects in
// every frame. A plain colour, one frame of a video file (document frame k
// shows the video's frame start + k) or a still image; the picture is read
// once into the background's buffer and drawn cell by cell at any zoom.
// Messages go to the program's message boxes with module 16051.

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "platform/suite/zfcbuf/CBuf.h"
#include "vector/paths/OutlineDraw.h"

class CVxBackground : public CObject {
public:
    enum Kind { KIND_COLOR = 0, KIND_VIDEO = 1, KIND_IMAGE = 2 };

    CVxBackground() = default;
    ~CVxBackground() override;
    CVxBackground(const CVxBackground&) = delete;
    // Copies kind, colour, paths, start frame, frame offset, fit, centre and
    // the placement rectangle; neither the picture nor the document folder.
    CVxBackground& operator=(const CVxBackground& other);

    // 0: colour (1, nothing loaded); 1: the video at the path from its frame
    // 0; 2: the image at the path. Either loads (fnLoadImage's answer). Any
    // other kind: 0, nothing changed.
    int fnSetKind(int nKind, LPCSTR pszPath, int nFlag);
    // Keeps the folder part of the document's path (the second place files
    // are looked for); 1.
    int fnSetDocPath(const char* pszPath);
    // The document folder and the file's name; the path itself without a
    // document folder.
    CString fnGetPathInDocFolder(const CString& path) const;
    // The placement rectangle: the frame in document units. Stored only when
    // a side moves by more than 1e-6.
    void fnSetRect(double left, double top, double right, double bottom);
    // Loads the picture of the kind: 1 (a colour needs none), 0 when the file
    // is found neither at its path nor in the document folder, -1 when it
    // cannot be read (shown: 21017 for a video, 21027 for an image; a failed
    // resize shows the recorded error), 2 when the image reader declines it
    // (the picture unchanged). A file found in the document folder becomes
    // the stored path. With fit the picture is resized to the rectangle.
    int fnLoadImage(int nFlag);
    // Moves the picture into the caller's buffer (whose own is freed); 1.
    int fnDetachImage(CBuf& image);
    // Adopts an image buffer (freeing the one held); 1.
    int fnSetImage(CBuf& image);
    // Draws the background into the target's rectangle (24-bit, packed
    // rows) at its zoom: the colour, or white with the picture over it. A
    // video background loads document frame nFrame first; when that fails
    // the background becomes a colour (a missing file shows 30005). 1, 0
    // when the target is unusable or memory runs out (1001).
    int fnDrawCell(tagOUTLINEMEM* pTarget, int nFrame);
    // A 24-bit frame of nWidth x nHeight holding the background, document
    // (0, 0) at its centre; the buffer's old picture is freed. 1 or 0.
    int fnGetFrameImage(CBuf& image, int nWidth, int nHeight, int nFrame);
    // The record inside the document file: int32 kind, uint32 colour, the
    // video path, int32 start frame, the image path, int32 fit and int32
    // centre. Loading sets the frame offset to 0 and refuses a kind outside
    // 0..2 (the archive's badClass) before reading further; the rectangle,
    // the image and the document folder are not stored.
    void Serialize(CArchive& ar) override;
    // The path shown when the file is missing: the video path for a video
    // frame, else the image path.
    const CString& fnGetMissingPath() const { return m_nKind == KIND_VIDEO ? m_strVideoPath : m_strImagePath; }

    int m_nKind = KIND_COLOR;
    DWORD m_crColor = 0xFFFFFF;
    CString m_strVideoPath;
    int m_nStartFrame = 0;
    int m_nFrameOffset = 0;
    CString m_strImagePath;
    BOOL m_bFit = TRUE;
    BOOL m_bCenter = TRUE;
    double m_rect[4] = {0, 0, 0, 0}; // left, top, right, bottom
    CBuf m_image;
    CString m_strDocFolder;
};

// One frame of a video file as a 24-bit buffer (frame numbers past the end
// give the last frame); empty when the path is empty, the file or frame
// cannot be read, or the file has no frames.
CBuf VxReadVideoFrame(LPCSTR pszPath, int nFrame);

// The 24-bit source resized into a new buffer of w x h (the mean of the
// area when reducing, interpolation when enlarging); false on failure.
bool VxResizeBuf(HBUF32 src, int w, int h, CBuf& out);
