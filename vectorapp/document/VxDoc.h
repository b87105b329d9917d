#pragma once
// The vector program's document: a frame format (size, frame count, rate,
// pasteboard), the object list and the undo history. Its file (VxDocFile.cpp)
// is written as version 89 and read in versions 85 to 89.

#include "platform/mfc/CDocument.h"
#include "platform/mfc/CString.h"
#include "platform/suite/zfcbuf/CBuf.h"
#include "platform/suite/zfcundo/UndoBase.h"
#include "vector/objects/CvxObjs.h"
#include "vector/paths/CRectd.h"
#include "vectorapp/background/VxBackground.h"
#include "vectorapp/view/GuideList.h"
#include "vectorapp/view/VxUndo.h"

class CVxDoc : public CDocument {
    DECLARE_DYNCREATE(CVxDoc)
public:
    CVxDoc();
    ~CVxDoc() override;

    // Stores version 89 (with a preview when the make-preview flag is set)
    // or loads versions 85 to 89. A signature other than "ZLVX", a version
    // outside 85..89, a negative object count or no body blocks raise the
    // archive's badSchema; a cancelled load sets m_bLoadCancelled.
    void Serialize(CArchive& ar) override;
    // The compressed body: a block count, then pieces of at most 64000 bytes
    // of the body, each deflated when that makes it fit, else stored raw.
    // The body is staged in a temporary file of this user's own, removed on
    // every way out. 1; failures are shown and end in the user exception.
    int fnWriteBody(CArchive& ar);
    int fnReadBody(CArchive& ar);
    // The block reader's progress: stage 0 begins it over *pData blocks,
    // stage 1 asks for a cancel (0) before block *pData, stage 2 ends it.
    static int CALLBACK fnDecompressProgress(int nStage, void* pData);
    // The preview of the current frame at thumbnail size, as 24-bit rows
    // (new[]): 1; 0 after a failure (shown) or a cancel (silent).
    int fnMakePreview(unsigned char*& pPixels, CSize& size);
    BOOL IsModified() override { return m_bModified; }
    void SetModifiedFlag(BOOL bModified = TRUE) override { m_bModified = bModified; }
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    BOOL CanCloseFrame(CFrameWnd* pFrame) override;
    BOOL SaveModified() override;

    CSize fnGetFrameSize() const { return CSize(m_nFrameWidth, m_nFrameHeight); }
    int fnGoTo(double t);
    // Frame n of N into a new 24-bit buffer at frame size (the buffer's old
    // picture is freed): the background of frame n, then the objects.
    int fnGetFrameImage(CBuf& image, int n, int N, int nType);
    CRectd fnGetPasteboardRect() const;
    // New size and pasteboard: the views get hint 6, then 17.
    void fnSetFrameFormat(int nWidth, int nHeight, double dPasteboard);
    // The manager in force: a text session's while one runs.
    CVxUndoMgr* fnGetUndoMgr() { return m_pTextUndoMgr ? m_pTextUndoMgr : &m_undoMgr; }
    // Placement tests against a reference rectangle (the pasteboard when
    // none is given), each of the topmost qualifying object only: a group
    // stands as its first member with the group's rectangle at time 0.
    // TRUE when the topmost selected object, moved, still overlaps (and when
    // nothing is selected or the offset is below 1e-6 both ways).
    BOOL fnIsSelMoveInside(const CPointd& offset, const CRectd* pRef = nullptr);
    BOOL fnIsMoveInside(CvxObjs& objs, const CPointd& offset, const CRectd* pRef = nullptr);
    // TRUE when the topmost selected object (of the list; the object) does
    // not overlap; FALSE when there is none.
    BOOL fnIsSelOutside(const CRectd* pRef = nullptr);
    BOOL fnIsObjsOutside(const CRectd* pRef = nullptr);
    BOOL fnIsObjOutside(CvxObj* pObj, const CRectd* pRef = nullptr);
    // The current frame: round(time x (count - 1)).
    long fnGetCurFrame() const;

    // Saving: Save goes to the path (Save As without one); both write a new
    // file beside the target and put it in the target's place only whole.
    afx_msg void OnFileSave();
    // Create Video File (33004).
    afx_msg void OnFileCreateVideo();
    // Create Image File (33005): the current frame through the image writer.
    afx_msg void OnFileCreateImage();
    afx_msg void OnFileSaveAs();
    // Writes the document to the path: FALSE with the message shown when
    // it cannot; the target is then as it was.
    BOOL fnSaveTo(LPCSTR pszPath);
    // The path Save As asks for; empty when cancelled. Tests replace it.
    // The program's dialog leaves the rest of its answer (preview, library
    // choice) in m_pSaveAnswer for the save that follows.
    virtual CString fnAskSavePath();
    struct VxSaveAnswer* m_pSaveAnswer = nullptr;

    int m_nFrameWidth = 320;
    int m_nFrameHeight = 200;
    double m_dPasteboard = 2.0;
    int m_nFrameCount = 30;
    double m_dFrameRate = 30.0;
    CvxObjs m_objs;
    CString m_strSubject;
    CString m_strDescription;
    int m_nLogPixelsY = 96;
    int m_nLockFlags = 0;
    CVxUndoMgr m_undoMgr;
    CVxUndoMgr* m_pTextUndoMgr = nullptr;
    int m_bLoadCancelled = 0;

    // The reference background, the guides and the grid options.
    CVxBackground m_background;
    CGuideList m_guides;
    CGridInfo m_grid;
    // Redraw suspension: while bit 0 is set the views draw nothing and set
    // bit 1 to record that a redraw was skipped.
    int m_nRedrawSuspend = 0;
    // The guide under a document point (horizontal index, vertical index).
    std::pair<int, int> fnSnapToGuides(const CPointd& pt) const { return m_guides.fnFindGuide(pt.x, pt.y, 2.0); }

    // The New size of the next new document (File New sets it).
    static int s_nNewWidth;
    static int s_nNewHeight;

protected:
    DECLARE_MESSAGE_MAP()
};

// Whether an object's rectangle overlaps the reference: their intersection
// is not empty and not a single point; an inverted or single-point object
// rectangle overlaps when its top-left corner lies in a proper reference.
BOOL VxRectOverlaps(const CRectd& obj, const CRectd& ref);

// Saving: set while Save or Save As writes a document, so that a preview
// goes into the file; the preview picked in the Save As dialog waits in
// the buffer (24-bit) until the next save writes it.
extern int g_vxMakePreview;
CBuf& VxPreviewImageBuf();

// The program-wide flag a cancelled load sets (the queue drops the rest).
extern int g_vxOpenCancelled;
