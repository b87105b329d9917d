// Import text file: an RTF or plain-text file becomes one text object on
// top of the active document, at the visible canvas's centre, selected, in
// the default object style.

#include "platform/mfc/AfxDlgs.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vector/objects/CObjText.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tools/TextTool.h"
#include "vectorapp/view/VxClipboard.h"
#include "vectorapp/view/VxView.h"

namespace {

// The size the Text tool's current font is drawn at, in points.
constexpr double kTextToolSize = 24.0;

} // namespace

// The font of an RTF font-table entry: the entry's own LOGFONT when it has
// one, else the Text tool's current font.
void CALLBACK RtfFontCallback(CzFont* pFont, LOGFONTA* pLogFont, CDC* pDC) {
    if (!pFont)
        return;
    if (pLogFont && pLogFont->lfFaceName[0]) {
        *pFont = CzFont(*pLogFont);
        pFont->fnTerminateFaceName();
        return;
    }
    CTextTool::fnCalcLogFont(pFont, pDC, kTextToolSize);
}

CString& VxImportTextName() {
    static CString name;
    return name;
}

int& VxImportTextFilter() {
    static int index = 1;
    return index;
}

BOOL VxImportTextFile(CVxView* pView, const CString& path) {
    CVxDoc* doc = pView ? pView->GetDocument() : nullptr;
    if (!doc)
        return FALSE;
    CObjText* text = nullptr;
    try {
        text = new CObjText();
    } catch (...) {
        text = nullptr;
    }
    if (!text) {
        c32SetDLLErrInfo(nullptr, 1001, 2, VXMOD_DOCUMENT, 20, 0);
        ShowLastError(pView->m_hWnd);
        return FALSE;
    }
    pView->fnHideToolMarks(nullptr, TRUE);
    doc->m_objs.fnDeselectAll();
    int result = 0;
    {
        CWaitCursor wait;
        if (gfnIfRTFFile(path)) {
            result = text->fnRTFFileToObject(path, pView, RtfFontCallback);
        } else {
            CClientDC dc(pView);
            CzFont font;
            CTextTool::fnCalcLogFont(&font, &dc, kTextToolSize);
            result = text->fnTextFileToObject(path, font, pView);
        }
    }
    if (result == 0) {
        delete text;
        ShowLastError(pView->m_hWnd);
        pView->fnShowToolMarks(nullptr, TRUE);
        return FALSE;
    }
    if (result == 2)
        ShowLastError(pView->m_hWnd); // a warning: what was read is kept
    MoveObjToViewCenter(pView, text);
    if (!doc->m_objs.fnAddObj(text, &VxDefaultStyle())) {
        delete text;
        ShowLastError(pView->m_hWnd);
        pView->fnShowToolMarks(nullptr, TRUE);
        return FALSE;
    }
    doc->m_objs.fnSelectObj(text, FALSE, FALSE);
    pView->fnShowToolMarks(nullptr, TRUE);
    doc->UpdateAllViews(nullptr, 9, text);
    pView->fnInvalidateSel(FALSE);
    doc->UpdateAllViews(pView, 4, nullptr);
    doc->SetModifiedFlag(TRUE);
    return TRUE;
}

void CMainFrame::OnImportText() {
    CVxView* view = VxCurrentView();
    if (!view)
        return;
    CFileDialog dialog(TRUE, nullptr, VxImportTextName(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                       VxString(IDS_IMPORT_FILTER), this);
    const CString title = VxString(IDS_IMPORT_TITLE);
    dialog.m_ofn.lpstrTitle = title;
    dialog.m_ofn.nFilterIndex = static_cast<DWORD>(VxImportTextFilter());
    if (dialog.DoModal() != IDOK)
        return;
    VxImportTextName() = dialog.GetPathName();
    VxImportTextFilter() = static_cast<int>(dialog.m_ofn.nFilterIndex);
    VxImportTextFile(view, dialog.GetPathName());
}
