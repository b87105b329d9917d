#pragma once
// The reference background of a document: what lies under the objects in
// every frame. A plain colour here; an image file that was loaded into the
// background's buffer is drawn too.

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
    CVxBackground& operator=(const CVxBackground&) = delete;

    // Keeps the folder part of the document's path (the second place files
    // are looked for); 1.
    int fnSetDocPath(const char* pszPath);
    // The placement rectangle: the frame in document units. Stored only when
    // a side moves by more than 1e-6.
    void fnSetRect(double left, double top, double right, double bottom);
    // Loads the image of the kind: 1 (a colour needs none; an image already
    // loaded stays), 0 when the file is found neither at its path nor in the
    // document folder. The flag is handed to the image reader.
    int fnLoadImage(int nFlag);
    // The record inside the document file: int32 kind, uint32 colour, the
    // video path, int32 start frame, the image path, int32 fit and int32
    // centre. Loading sets the frame offset to 0 and refuses a kind outside
    // 0..2 (the archive's badClass) before reading further; the rectangle,
    // the image and the document folder are not stored.
    void Serialize(CArchive& ar) override;
    // Adopts an image buffer (freeing the one held); 1.
    int fnSetImage(CBuf& image);
    // Draws the background into the target's rectangle (24-bit, packed
    // rows); 1, 0 when the target is unusable.
    int fnDrawCell(tagOUTLINEMEM* pTarget, int nFrame);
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
