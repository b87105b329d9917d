#pragma once
// Select Preview Image (template 344): the user steps through a document's
// frames at thumbnail size and picks the one that becomes a saved file's
// preview.

#include "platform/suite/zfcbuf/CBuf.h"
#include "platform/suite/zfccomm/CzDialog.h"
#include "vectorapp/document/VxFrameViewer.h"

class CVxDoc;
class CvxObjs;

class CSelectPreviewDlg : public CzDialog {
public:
    // The list is prepared at the thumbnail scale of the document's frame.
    // With bBuffer the result is a 24-bit buffer (m_image), else a packed
    // bitmap in locked movable memory (m_pDib); the caller takes either.
    CSelectPreviewDlg(CVxDoc* pDoc, CvxObjs* pObjs, BOOL bBuffer, CWnd* pParent = nullptr);
    ~CSelectPreviewDlg() override;

    int fnGetSelectedFrame() const { return m_nSelected; }
    CDocFrameViewer& fnViewer() { return m_viewer; }
    // The result, handed over: the caller frees it.
    BITMAPINFOHEADER* fnDetachDib() {
        BITMAPINFOHEADER* p = m_pDib;
        m_pDib = nullptr;
        return p;
    }
    CBuf fnDetachImage() {
        CBuf b = m_image;
        m_image = CBuf();
        return b;
    }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()

protected:
    CVxDoc* m_pDoc;
    CvxObjs* m_pObjs;
    BOOL m_bBuffer;
    BITMAPINFOHEADER* m_pDib = nullptr;
    CBuf m_image;
    BOOL m_bInitialised = FALSE;
    CDocFrameViewer m_viewer;
    int m_nSelected = 0;
};
