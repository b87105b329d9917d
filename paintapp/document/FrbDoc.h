#pragma once
// The paint program's document: a video or image being painted, as one
// paint layer per frame over its base, with its template that opens and
// titles documents.

#include "paintapp/document/DocFrames.h"
#include "paintapp/document/FrbOnion.h"
#include "paintapp/document/FrbUndo.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CDocument.h"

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

    BOOL fnGetModifiedFlag() const { return m_bModified; }
    void fnSetChangeFlags(int nBits) { m_nChangeFlags = nBits ? (m_nChangeFlags | nBits) : 0; }
    void fnSetNumberedTitle(int n);
    void fnRegisterPreviewProject();
    // Common set-up of new and opened documents.
    BOOL fnSetUp();

    int m_nPlayIn = -1;
    int m_nPlayOut = -1;
    int m_nPrevFrame = -1;
    RECT m_rcSafe{};
    int m_bShowSafe = 0;
    COnionSkin m_onion;
    CPlayAroundRange m_areaPlay;
    int m_nRateThousandths = 0;
    int m_nPreviewProject = 0;
    int m_nSourceKind = 0;
    int m_nChangeFlags = 0;
    int m_nSaveMode = 0;
    CFrbUndoMgr m_undo;

    // Tests: counts of preview projects registered and freed.
    static int s_nProjectsRegistered;
    static int s_nProjectsFreed;
};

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
