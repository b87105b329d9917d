#pragma once
// The application's documents: its templates, File New and File Open, the
// open and save dialogs with the templates' filters, the saving of every
// modified document and closing them all, and the shell file types.
//
// A path opened a second time activates the document that has it open;
// paths are compared in their canonical full form and exactly, so that two
// files whose names differ only in case stay two documents.

#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/Lists.h"

class CDocTemplate;
class CDocument;

class KN_EXPORT CDocManager : public CObject {
    DECLARE_DYNAMIC(CDocManager)
public:
    CDocManager();
    ~CDocManager() override;

    virtual void AddDocTemplate(CDocTemplate* pTemplate);
    virtual POSITION GetFirstDocTemplatePosition() const;
    virtual CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    virtual int GetDocumentCount();
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual CDocument* OpenDocumentFile(LPCSTR lpszFileName);
    virtual void OnFileNew();
    virtual void OnFileOpen();
    // The open or save dialog with the filters of the templates (pTemplate's
    // first); FALSE when cancelled.
    virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                  CDocTemplate* pTemplate);
    // Writes each template's extension, type, open command and icon into
    // HKEY_CLASSES_ROOT of the platform's registry.
    virtual void RegisterShellFileTypes(BOOL bCompat);
    void UnregisterShellFileTypes();
    virtual void OnIdle();

    CPtrList m_templateList;
    BOOL m_bShellOpen = FALSE; // EnableShellOpen: recorded only
};
