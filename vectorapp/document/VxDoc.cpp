// The vector program's document.

#include "vectorapp/document/VxDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/Errors.h"
#include "platform/mfc/AfxDlgs.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CView.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Input.h"
#include "vectorapp/document/ViewUpdateHint.h"
#include "vectorapp/document/VxCreateVideo.h"
#include "vectorapp/document/VxFileDlgs.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/resources/VxRes.h"

// Set when a load was cancelled rather than failed, so the code that asked for the open can tell
// the two apart.
int g_vxOpenCancelled = 0;
int CVxDoc::s_nNewWidth = 320;
int CVxDoc::s_nNewHeight = 240;

namespace {
constexpr int kModuleDoc = 16002;

// "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".", so the result can always be joined
// with a file name or passed to stat.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat st;
    // Read-only: no write permission is set on it, or this user may not write it.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0);
}

void ShowUnableToSave(const char* reason) {
    std::string text = "Unable to save file.\n";
    text += reason;
    VxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

std::string SuiteText(int code) {
    char text[256] = {0};
    c32GetString(code, text, sizeof text);
    return text;
}
} // namespace

IMPLEMENT_DYNCREATE(CVxDoc, CDocument)

BEGIN_MESSAGE_MAP(CVxDoc, CDocument)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
ON_COMMAND(ID_VX_CREATE_VIDEO, OnFileCreateVideo)
ON_COMMAND(ID_VX_CREATE_IMAGE, OnFileCreateImage)
END_MESSAGE_MAP()

CVxDoc::CVxDoc() {
    m_nLogPixelsY = VxScreenLogPixelsY();
    m_undoMgr.fnInit(this);
    // Level 0 is passed when undo is switched off in the settings.
    m_undoMgr.fnSetUndoLevel(IsUndoEnabled() ? VxPreferences().m_nUndoLevel : 0);
}

CVxDoc::~CVxDoc() {
    delete m_pSaveAnswer;
    m_undoMgr.fnClearUndo();
    if (m_pTextUndoMgr)
        m_pTextUndoMgr->fnClearUndo();
    // The document owns its objects; the list only holds them.
    m_objs.fnDeleteAll();
}

BOOL CVxDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument())
        return FALSE;
    // The frame count and rate come from the last format used, while the size comes from the two
    // statics, which must be set before the document is created.
    const CLastNewFrameFmt& last = VxLastNewFrameFmt();
    m_nFrameWidth = s_nNewWidth;
    m_nFrameHeight = s_nNewHeight;
    m_nFrameCount = last.m_nFrameCount;
    m_dFrameRate = last.m_dFrameRate;
    m_dPasteboard = 1.5;
    m_bLoadCancelled = 0;
    return TRUE;
}

BOOL VxRectOverlaps(const CRectd& obj, const CRectd& ref) {
    auto improper = [](const CRectd& r) {
        return r.left > r.right || r.top > r.bottom || (r.left == r.right && r.top == r.bottom);
    };
    if (improper(obj))
        return !improper(ref) && obj.left >= ref.left && obj.left <= ref.right && obj.top >= ref.top &&
               obj.top <= ref.bottom;
    const double l = std::max(obj.left, ref.left), t = std::max(obj.top, ref.top);
    const double r = std::min(obj.right, ref.right), b = std::min(obj.bottom, ref.bottom);
    return l <= r && t <= b && !(l == r && t == b);
}

namespace {

// The rectangle an object stands for, or FALSE when it is a group member
// other than the first (the group's first member stands for the group).
BOOL PlacedRect(CvxObj* obj, CRectd* rect) {
    if (!obj)
        return FALSE;
    if (obj->fnHaveParent()) {
        if (obj->fnGetGroupRecord().nUpLevel != -1)
            return FALSE;
        *rect = obj->fnGetStartGroupRect();
        return TRUE;
    }
    *rect = obj->fnGetObjRect();
    return TRUE;
}

// The topmost qualifying object of the list (selected ones only when asked).
BOOL TopPlaced(const CvxObjs& objs, bool selectedOnly, CRectd* rect) {
    // Walks down from the end of the list, passing over group members that do not stand for their
    // group, until one object yields a rectangle.
    for (int i = objs.fnGetObjNo() - 1; i >= 0; --i) {
        CvxObj* obj = objs.fnGetObj(i);
        if (selectedOnly && !obj->fnIsSelected())
            continue;
        if (PlacedRect(obj, rect))
            return TRUE;
    }
    return FALSE;
}

CRectd Moved(CRectd r, const CPointd& offset) {
    r.left += offset.x;
    r.right += offset.x;
    r.top += offset.y;
    r.bottom += offset.y;
    return r;
}

bool Tiny(const CPointd& offset) {
    return std::fabs(offset.x) <= 1e-6 && std::fabs(offset.y) <= 1e-6;
}

} // namespace

// Only the topmost selected object decides, not the union of the selection. With a pasteboard
// reaching x = 240, an object at 0..10 moved by 400 lands at 400..410 and the answer is FALSE. An
// empty selection gives TRUE, so there is nothing to hold the move back.
BOOL CVxDoc::fnIsSelMoveInside(const CPointd& offset, const CRectd* pRef) {
    // A move of no visible size is accepted even when the object already lies outside.
    if (Tiny(offset))
        return TRUE;
    CRectd rect;
    if (!TopPlaced(m_objs, true, &rect))
        return TRUE;
    return VxRectOverlaps(Moved(rect, offset), pRef ? *pRef : fnGetPasteboardRect());
}

// Same test for a list of the caller's choosing, where selection plays no part; an empty list
// passes.
BOOL CVxDoc::fnIsMoveInside(CvxObjs& objs, const CPointd& offset, const CRectd* pRef) {
    if (Tiny(offset))
        return TRUE;
    CRectd rect;
    if (!TopPlaced(objs, false, &rect))
        return TRUE;
    return VxRectOverlaps(Moved(rect, offset), pRef ? *pRef : fnGetPasteboardRect());
}

// The answer for an empty selection is FALSE: nothing selected means nothing is outside.
BOOL CVxDoc::fnIsSelOutside(const CRectd* pRef) {
    CRectd rect;
    if (!TopPlaced(m_objs, true, &rect))
        return FALSE;
    return !VxRectOverlaps(rect, pRef ? *pRef : fnGetPasteboardRect());
}

BOOL CVxDoc::fnIsObjsOutside(const CRectd* pRef) {
    CRectd rect;
    if (!TopPlaced(m_objs, false, &rect))
        return FALSE;
    return !VxRectOverlaps(rect, pRef ? *pRef : fnGetPasteboardRect());
}

// A null object, or a group member other than the first, reports FALSE, so a caller going through
// a group sees at most one member outside.
BOOL CVxDoc::fnIsObjOutside(CvxObj* pObj, const CRectd* pRef) {
    CRectd rect;
    if (!PlacedRect(pObj, &rect))
        return FALSE;
    return !VxRectOverlaps(rect, pRef ? *pRef : fnGetPasteboardRect());
}

BOOL CVxDoc::OnOpenDocument(LPCSTR lpszPathName) {
    m_bLoadCancelled = 0;
    const BOOL ok = CDocument::OnOpenDocument(lpszPathName);
    // The base class reported success, yet the user stopped the load. Last error 0 together with
    // the global marks this case, while a real failure below leaves -1; both return FALSE, so the
    // caller needs these to tell them apart.
    if (ok && m_bLoadCancelled) {
        m_bLoadCancelled = 0;
        g_vxOpenCancelled = 1;
        ::SetLastError(0);
        return FALSE;
    }
    if (!ok) {
        if (CVxStatusBar* bar = VxStatusBar())
            bar->fnEndProgress();
        ::SetLastError(static_cast<DWORD>(-1));
        m_bLoadCancelled = 0;
        return FALSE;
    }
    return TRUE;
}

BOOL CVxDoc::CanCloseFrame(CFrameWnd* pFrame) {
    // A video being written from the document keeps it and its windows open.
    if (VxIsWritingVideo(this)) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return FALSE;
    }
    POSITION pos = GetFirstViewPosition();
    int views = 0;
    while (pos) {
        GetNextView(pos);
        ++views;
    }
    // With another view still open the document survives this window, so the question about
    // unsaved changes waits for the last one.
    if (views > 1)
        return TRUE;
    (void)pFrame;
    return SaveModified();
}

BOOL CVxDoc::SaveModified() {
    if (VxIsWritingVideo(this)) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (!IsModified())
        return TRUE;
    // A document that was never saved has no path, so the prompt shows its title.
    const CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    CString prompt;
    prompt.Format(VxString(IDS_SAVE_CHANGES), static_cast<LPCSTR>(name));
    switch (VxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        OnFileSave();
        // OnFileSave returns nothing, so the modified flag tells the outcome: it is cleared only
        // by a completed save. A cancelled Save As or a failed write leaves it set and keeps the
        // document open.
        return !IsModified();
    default:
        return TRUE;
    }
}

// Views are told only after the objects have accepted the time, first of the change and then that
// the update is complete.
int CVxDoc::fnGoTo(double t) {
    if (!m_objs.fnGoTo(t))
        return 0;
    UpdateAllViews(nullptr, VUH_TIME_CHANGED);
    UpdateAllViews(nullptr, VUH_UPDATE_DONE);
    return 1;
}

long CVxDoc::fnGetCurFrame() const {
    // Time runs from 0 to 1 over the gaps between frames, hence count minus one. With 30 frames,
    // time 1 gives 29 and time 0.5 gives 14.5, which lround takes to 15; zero or one frame gives
    // 0.
    const int n = m_nFrameCount > 1 ? m_nFrameCount - 1 : 0;
    return std::lround(m_objs.fnGetCurTime() * n);
}

int CVxDoc::fnGetFrameImage(CBuf& image, int n, int N, int nType) {
    // The background of the document frame, then the objects over it.
    if (!m_background.fnGetFrameImage(image, m_nFrameWidth, m_nFrameHeight, n))
        return 0;
    return m_objs.fnGetFrameImage(image, CSize(m_nFrameWidth, m_nFrameHeight), n, N, nType);
}

// Centres the frame on the origin and adds an equal margin on opposite sides. A 320 x 240 frame at
// 1.5 gets margins of 80 and 60, giving -240..240 by -180..180. The far edges are built from the
// full width and height, so an odd size loses nothing to the halving: width 321 gives -240..241.
CRectd CVxDoc::fnGetPasteboardRect() const {
    const int w = m_nFrameWidth, h = m_nFrameHeight;
    long mw = 0, mh = 0;
    if (m_dPasteboard > 1.0) {
        mw = std::lround(w * (m_dPasteboard - 1.0) * 0.5);
        mh = std::lround(h * (m_dPasteboard - 1.0) * 0.5);
    }
    const double left = -(w / 2 + mw), top = -(h / 2 + mh);
    return CRectd(left, top, left + w + 2 * mw, top + h + 2 * mh);
}

void CVxDoc::fnSetFrameFormat(int nWidth, int nHeight, double dPasteboard) {
    m_nFrameWidth = nWidth;
    m_nFrameHeight = nHeight;
    m_dPasteboard = dPasteboard;
    UpdateAllViews(nullptr, VUH_SIZE_CHANGED);
    UpdateAllViews(nullptr, VUH_UPDATE_DONE);
}

// On failure the user has been told, the modified flag is put back and the old target is still in
// place. The document's path is left alone even on success; Save As sets it afterwards.
BOOL CVxDoc::fnSaveTo(LPCSTR pszPath) {
    const std::string target = pszPath ? pszPath : "";
    const BOOL wasModified = IsModified();
    // The new file is made in the target's own folder, exclusively, and is
    // renamed over the target only once it is whole and on the disk.
    std::string temp = FolderOf(target) + "/.vxtmpXXXXXX";
    // mkstemp writes the chosen name over the X's in the string itself, so from here on temp names
    // the real file.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        c32SetDLLErrInfo(nullptr, 4010, 2, kModuleDoc, 1, 1);
        ShowLastError();
        return FALSE;
    }
    ::close(fd);
    bool written = false;
    CFile file;
    CFileException fe;
    if (file.Open(temp.c_str(), CFile::modeWrite | CFile::shareExclusive, &fe)) {
        try {
            // Without bNoFlushOnDelete the archive's destructor would try to write out its buffer
            // while an exception is unwinding.
            CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
            ar.m_pDocument = this;
            // The archive carries the target's name, so code that asks it for the file name does
            // not see the temporary one.
            ar.m_strFileName = target.c_str();
            g_vxMakePreview = 1;
            // Its destructor clears the preview flag on every way out of the block, including an
            // exception thrown by Serialize.
            struct Reset {
                ~Reset() { g_vxMakePreview = 0; }
            } reset;
            Serialize(ar);
            // The order matters: closing the archive empties its buffer into the file, and only
            // then can the file be flushed and closed. The flag is set last, so an exception in
            // any step counts as not written.
            ar.Close();
            file.Flush();
            file.Close();
            written = true;
        } catch (CException* e) {
            // Abort closes the file without throwing, which is needed inside a handler.
            file.Abort();
            ReportSaveLoadException(target.c_str(), e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
            e->Delete();
        }
    } else {
        ShowUnableToSave(VxString(IDS_SAVE_DEST));
    }
    if (!written) {
        ::unlink(temp.c_str());
        SetModifiedFlag(wasModified);
        m_bLoadCancelled = 0;
        return FALSE;
    }
    // mkstemp creates a file only its owner can read and write, so the permissions of the file
    // being replaced are carried over, or 0644 used for a new one.
    struct stat st;
    ::chmod(temp.c_str(), ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        ShowUnableToSave(VxString(IDS_SAVE_DEST));
        c32ResetDLLErrInfo();
        SetModifiedFlag(wasModified);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    // Saved edits cannot be undone; a text session keeps its own steps.
    m_undoMgr.fnClearUndo();
    return TRUE;
}

void CVxDoc::OnFileSave() {
    if (m_strPathName.IsEmpty()) {
        OnFileSaveAs();
        return;
    }
    const std::string path = static_cast<LPCSTR>(m_strPathName);
    const std::string folder = FolderOf(path);
    // The folder may have gone since the document was opened, so the user is told and offered
    // another place.
    if (!IsFolder(folder)) {
        CString text;
        text.Format(VxString(IDS_FOLDER_MISSING), folder.c_str());
        VxMessageBox(text, MB_OK);
        OnFileSaveAs();
        return;
    }
    // Checked up front because a rename needs write permission on the folder, not on the file, and
    // would replace a read-only file without complaint.
    if (IsReadOnlyFile(path)) {
        ShowUnableToSave(SuiteText(4022).c_str());
        return;
    }
    fnSaveTo(m_strPathName);
}

// Empty means cancelled or no dialog installed, and the document's subject and description then
// stay as they were. After OK the whole answer is parked in m_pSaveAnswer for OnFileSaveAs to pick
// up.
CString CVxDoc::fnAskSavePath() {
    if (!g_vxSaveDialog)
        return CString();
    auto* answer = new VxSaveAnswer;
    answer->subject = m_strSubject;
    answer->description = m_strDescription;
    if (g_vxSaveDialog(this, *answer) != IDOK) {
        delete answer;
        return CString();
    }
    m_strSubject = answer->subject;
    m_strDescription = answer->description;
    delete m_pSaveAnswer;
    m_pSaveAnswer = answer;
    return answer->path;
}

void CVxDoc::OnFileSaveAs() {
    // The dialog has added the extension when its filter asked for it.
    CString path = fnAskSavePath();
    // Ownership is taken at once, so each early return below frees the answer.
    std::unique_ptr<VxSaveAnswer> answer(m_pSaveAnswer);
    m_pSaveAnswer = nullptr;
    if (path.IsEmpty())
        return;
    if (IsReadOnlyFile(static_cast<LPCSTR>(path))) {
        ShowUnableToSave(SuiteText(4022).c_str());
        return;
    }
    // The preview the dialog holds is the one stored.
    if (answer && static_cast<HBUF32>(answer->preview)) {
        // The old shared preview is released before the dialog's copy is duplicated into it, ahead
        // of fnSaveTo, which does the storing.
        VxPreviewImageBuf().bufFree();
        answer->preview.bufDupBuf(VxPreviewImageBuf());
    }
    if (!fnSaveTo(path)) {
        // Dropped after a failed save so that this preview does not linger in the shared buffer.
        VxPreviewImageBuf().bufFree();
        return;
    }
    if (answer && answer->bToLibrary) {
        // Taken out of the answer before the call, so the answer no longer holds the item when it
        // is destroyed.
        CZItem* item = answer->pLibraryItem;
        answer->pLibraryItem = nullptr;
        VxAddDocToLibrary(*this, item, path, answer->libraryFolder);
    }
    // Done only once the file exists, so a failed Save As leaves the document under its former
    // name; TRUE also puts the path in the recent file list.
    SetPathName(path, TRUE);
}
