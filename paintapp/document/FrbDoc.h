#pragma once
// The paint program's document: a video or image being painted, as one
// paint layer per frame over its base, with its template that opens and
// titles documents.

#include "paintapp/document/DocFrames.h"
#include "paintapp/document/FrbOnion.h"
#include "paintapp/document/FrbUndo.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/mfc/CDocument.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CZCFile;
class CPlayPreview;
struct VideoSaveSource;
struct tagVIOSAVEINFO;

// A cue point of the document.
struct FrbCue {
    int nFrame = 0;
    char szName[64] = {};
};

class CFrbDoc : public CDocument, public CFrbDocFrames {
    DECLARE_DYNCREATE(CFrbDoc)
public:
    CFrbDoc();
    ~CFrbDoc() override;

    void Serialize(CArchive& ar) override;
    BOOL IsModified() override;
    void SetModifiedFlag(BOOL bModified = TRUE) override;
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    void OnCloseDocument() override;
    BOOL SaveModified() override;
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;
    BOOL DoSave(LPCSTR lpszPathName, BOOL bReplace = TRUE) override;
    BOOL DoFileSave() override;
    // Save As: the path comes from the work-file dialog (FrbSaveAsHook);
    // FALSE when there is none or the save failed.
    BOOL fnSaveAs(int nMode);
    // TRUE when the work file and the base are where the document names
    // them; otherwise 24053 names the missing one.
    BOOL fnCheckFilesExist();
    // Package (33008): the work file and its base copied or moved into the
    // folder of FrbPackageHook. A move first lists the files it will take
    // away; a base in a folder the user may not write is copied instead.
    afx_msg void OnPackage();
    // Crop to Range (33007): frames first..last of the range dialog
    // (FrbCropRangeHook) are kept, the others leave the document.
    afx_msg void OnCropToRange();
    afx_msg void OnUpdateCropToRange(CCmdUI* pCmdUI);
    // The file commands' first step: a document that is no work file yet
    // is saved as one (question 24004), one with changes (the change flags
    // of nFlags, or modified) is saved (24003); FALSE when the user cancels
    // or the save fails.
    BOOL fnSaveFirst(int nFlags);
    // Close (57602): a play in the active view is stopped first and the
    // command comes again, then the document closes.
    afx_msg void OnFileClose();
    afx_msg void OnUpdatePackage(CCmdUI* pCmdUI);
    // The document's path names its work file.
    BOOL m_bWorkFile = FALSE;

    BOOL fnGetModifiedFlag() const { return m_bModified; }
    void fnSetChangeFlags(int nBits) { m_nChangeFlags = nBits ? (m_nChangeFlags | nBits) : 0; }
    void fnSetNumberedTitle(int n);
    void fnRegisterPreviewProject();
    // Common set-up of new and opened documents.
    BOOL fnSetUp();

    int m_nPlayIn = -1;
    int m_nPlayOut = -1;
    // The first frame the frame strip showed when this document's view was
    // last active.
    int m_nStripPos = 0;
    int m_nPrevFrame = -1;
    // The newest undo step pushed was a selection move.
    int m_bLastMove = 0;
    RECT m_rcSafe{};
    int m_bShowSafe = 0;
    COnionSkin m_onion;
    CPlayAroundRange m_areaPlay;
    int m_nRateThousandths = 0;
    int m_nPreviewProject = 0;
    int m_nSourceKind = 0;
    // The base: 1 video, 2 image, 0 none (the background colour).
    int m_nBaseKind = 0;
    int m_nChangeFlags = 0;
    int m_nSaveMode = 0;
    CFrbUndoMgr m_undo;
    // The playback engine, made on first use (PlayPreview.h).
    std::shared_ptr<CPlayPreview> m_pPlay;
    // The document's copy of the play loop flag.
    int m_bPlayLoop = 0;
    // Records of the play state in the work file (segments + 1).
    uint16_t m_wPlayRecords = 0;
    // The preview project belongs to a work file: its preview files stay
    // when the document closes.
    int m_bPreviewKept = 0;
    // The frame whose grabber move is not yet pixels; -1 none, 0 every frame.
    int m_nGrabPending = -1;
    CPlayPreview* fnGetPlay();
    // Renders first..last for playing: into one file (bWholeFile) or into
    // preview files of the stale runs. 1/0 (24068 when the codec cannot
    // take the frame size).
    int fnPlay(int nFirst, int nLast, int bWholeFile);
    // Cue points, sorted by frame, then name.
    std::vector<FrbCue> m_cues;
    void fnAddCue(const FrbCue& cue);

    // ---- the work file
    // Save mode 1: a new file at the path; 2: the document's own file in
    // place; 3: another name. 1 on success, else 0 with the error recorded.
    int fnSaveNewWorkFile(const char* pszPath);
    int fnSaveWorkFile(const char* pszPath);
    // Opens a work file, frames start..end of it (start < 1 or end < start:
    // its own range). Only the first frames are read; the rest on demand.
    int fnLoadWorkFile(const char* pszPath, int nStart, int nEnd);
    // Reads frames first..last again from the document's own work file.
    int fnReloadFrames(int nFirst, int nLast);
    int fnEnsureLoaded(CFrameLayer* pLayer) override;

    // ---- the frame table, cue points, thumbnails and change notices
    // (FrameEdits.cpp). Frames are the document's numbers.
    int fnGetFrameLayer(int nFrame, CFrameLayer** ppOut) const;
    int fnSetFrameLayer(int nFrame, CFrameLayer* pLayer);
    // Blank layers (or the given ones, taken over) before nAt.
    int fnInsertFrames(int nAt, int nCount, std::vector<CFrameLayer*>* pLayers);
    // nCount copies after nFrame.
    int fnDuplicateFrame(int nFrame, int nCount);
    // Removes nAt..nAt + nCount - 1 (their layers into pKeep when given).
    int fnDeleteFrames(int nAt, int nCount, std::vector<CFrameLayer*>* pKeep);
    // Keeps only nStart..nEnd; a range reaching outside the frames held is
    // read again from the work file. Clears the undo history.
    int fnCropFrames(int nStart, int nEnd);
    int fnMarkFrameChanged(int nFrame, int nBits);
    // Ends the transform tool's floating paint layers on every frame.
    void fnDropPaintLayers();
    // The cue list stays sorted by frame, then by name; a returned cue is
    // valid until the list changes next.
    FrbCue* fnAddCuePoint(int nFrame, const char* pszName);
    int fnRemoveCuePoint(int nFrame, const char* pszName);
    int fnHasCuePoint(int nFrame, const char* pszName) const;
    FrbCue* fnFindCuePoint(int nFrame);
    FrbCue* fnGetCuePointAt(int nIndex);
    void fnRemoveAllCuePoints();
    void fnShiftCues(int nFrom, int nDelta);
    void fnRemoveCuesIn(int nFrom, int nCount);
    // Thumbnails: 24-bit bottom-up rows padded to 4 bytes, as m_thumbHeader
    // describes them.
    int fnSetThumbnailSize(int nMaxWidth, int nMaxHeight);
    int fnGetThumbnail(int nFrame, const BYTE** ppBits);
    void fnDropThumb(int nFrame);
    void fnInitThumbs(int nStart, int nEnd);
    void fnFreeThumbs();
    void fnCropThumbs(int nStart, int nEnd);
    void fnInsertThumbs(int nAt, int nCount);
    void fnRemoveThumbs(int nAt, int nCount);
    // After pixels of frames changed (flags 0x100: not a modification; 2:
    // the frame strip hears of it after the notice delay).
    void fnFramesChanged(int nFrame, int nCount, int nFlags);
    // After frames were inserted (1), duplicated (2) or removed (3).
    void fnRangeChanged(int nKind, int nAt, int nCount);
    void fnFlushFrameNotify(BOOL bForce);
    // Idle time: a delayed frames-changed notice that is due goes out.
    void OnIdle() override;
    // Updates the views showing nFrame but the sender (every view with -1).
    int fnUpdateFrameViews(CView* pSender, int nFrame, LPARAM lHint, CObject* pHint);

    int m_nThumbWidth = 0;
    int m_nThumbHeight = 0;
    int m_nThumbStepX = 1;
    int m_nThumbStepY = 1;
    BITMAPINFOHEADER m_thumbHeader{};
    int m_nThumbBase = 0;
    std::vector<std::vector<BYTE>> m_thumbs; // empty: not made
    DWORD m_dwNoticeTime = 0;
    int m_nNoticeFrame = 0;

    // ---- save as video (SaveVideo.cpp)
    // The program's save record learns whether the base has sound.
    int fnPrepareVideoOptions();
    // Fills the source and the save record; purpose 1 a save (with the
    // range page), 2 playback.
    void fnFillSaveInfo(VideoSaveSource& source, struct tagVIOSAVEINFO& info, int nPurpose);
    // Writes the video; flags 1 a save (rate question, range), any flags
    // test the target, 2 deletes an existing one. 1 written, else 0.
    int fnSaveAsVideo(VideoSaveSource& source, struct tagVIOSAVEINFO& info, int nFlags);
    // Create Video File (33003): the library's save dialog, the save, the
    // library entry and playing when asked.
    afx_msg void OnCreateVideoFile();
    // Save Frame as Image (33010): the active view's frame through the
    // image writer (ImageExport.cpp).
    afx_msg void OnSaveImage();
    afx_msg void OnFilePrint();

    // Frames whose streams were read from a work file (tests).
    static int s_nFrameReads;

    // Tests: counts of preview projects registered and freed.
    static int s_nProjectsRegistered;
    static int s_nProjectsFreed;

    DECLARE_MESSAGE_MAP()
};

// The play state of a work file (PlayPreview's block): written when the
// document has a preview project; read when the stored project is still
// this path's, else a project is registered for the path.
int FrbWritePlayState(CZCFile& f, CFrbDoc& d);
void FrbReadPlayState(CZCFile& f, CFrbDoc& d, int nProjectId, int nRecords, const char* pszPath);

// The work-file dialog of Save As: fills the path, FALSE when cancelled.
std::function<BOOL(CFrbDoc&, std::string&)>& FrbSaveAsHook();
// The question shown when the work file or the base went missing before a
// save: 0 when nothing is missing, 1 OK (stop), 2 Cancel.
std::function<int(CFrbDoc&)>& FrbMissingFileHook();
// The frame range dialog of Crop to Range (bounds 1..base frame count,
// starting at the document's range): FALSE when cancelled. Without it
// Crop to Range is not offered.
std::function<BOOL(CFrbDoc&, int&, int&)>& FrbCropRangeHook();
// The package dialog: the target folder and the keep flag (1 copy, 0
// move); FALSE when cancelled. Without it Package is not offered.
std::function<BOOL(CFrbDoc&, std::string&, int&)>& FrbPackageHook();

// The record of WM_FRB_FRAMES: kind 1 pixels changed, 2 frames inserted,
// 3 duplicated, 4 removed; from nFrame, nCount frames.
struct FrbFramesNotice {
    CFrbDoc* pDoc;
    int nKind;
    int nFrame;
    int nCount;
};
// The delay of the frame strip's frames-changed notice for a setting in
// seconds, clamped to 0..12, in milliseconds; the program's value is set
// once from the settings.
int FrbNoticeDelayFor(int nSeconds);
void FrbSetNoticeDelay(int nSeconds);

class CFRBDocTemplate : public CMultiDocTemplate {
    DECLARE_DYNAMIC(CFRBDocTemplate)
public:
    CFRBDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                    CRuntimeClass* pViewClass);
    CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* pDocument) override;
    // The template's untitled counter.
    UINT fnGetUntitledCount() const { return m_nUntitledCount; }
};

// Documents of every template, in order.
class CDocIterator {
public:
    CDocIterator();
    CDocument* fnGetNext();

private:
    POSITION m_templatePos = nullptr;
    CDocTemplate* m_pTemplate = nullptr;
    POSITION m_docPos = nullptr;
};
