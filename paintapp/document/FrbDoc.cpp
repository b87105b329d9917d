/*
 * Carries a paint document from creation or opening through saving, cropping and packaging to
 * closing, and holds the template that makes it and an iterator over the documents of the
 * templates. Opening tries the readers the request names; a video or image then gets its frames
 * from fnSetUp, while a work file has its own loader. The save commands choose a mode and a path
 * and meet in OnSaveDocument, which turns the document into a work file. Crop and package first
 * need existing files and a saved state. An empty save-as, crop or package hook counts as a
 * cancelled dialog.
 */
#include "paintapp/document/FrbDoc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "files/framestore/ZCFPackage.h"
#include "files/framestore/ZCFile.h"
#include "files/proxycache/Pfm.h"
#include "paintapp/dialogs/FileNewDlg.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbLibrary.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/OpenRequest.h"
#include "paintapp/document/Settings.h"
#include "platform/kernel/Files.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CWinApp.h"
#include "paintapp/tools/FrbView.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"

namespace {
constexpr int kModule = 14021;

int OutOfMemory(int nFunction, int nPlace) {
    c32SetDLLErrInfo(nullptr, 1001, 2, kModule, nFunction, nPlace);
    return 0;
}
} // namespace

int CFrbDoc::s_nProjectsRegistered = 0;
int CFrbDoc::s_nProjectsFreed = 0;

IMPLEMENT_DYNCREATE(CFrbDoc, CDocument)

BEGIN_MESSAGE_MAP(CFrbDoc, CDocument)
ON_COMMAND(33008, OnPackage)
ON_COMMAND(33007, OnCropToRange)
ON_UPDATE_COMMAND_UI(33007, OnUpdateCropToRange)
ON_COMMAND(33003, OnCreateVideoFile)
ON_COMMAND(33010, OnSaveImage)
ON_COMMAND(33006, OnFilePrint)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_UPDATE_COMMAND_UI(33008, OnUpdatePackage)
END_MESSAGE_MAP()

CFrbDoc::CFrbDoc() {
    m_crBack = FrbNewDocBackground();
}

CFrbDoc::~CFrbDoc() = default;

// Empty because the content is read and written by path, through fnLoadWorkFile and
// OnSaveDocument, and not through an MFC archive.
void CFrbDoc::Serialize(CArchive&) {}

// A playing view is stopped first and the same command posted to the main window, so the real
// close starts from the message loop once this handler has returned.
void CFrbDoc::OnFileClose() {
    CFrbView* view = FrbActiveView();
    if (view && (view->fnIsPlaying() || view->fnIsAreaPlaying())) {
        if (view->fnIsPlaying())
            view->fnStopPlaying(FALSE);
        else
            view->fnStopAreaPlay();
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_COMMAND, ID_FILE_CLOSE, 0);
        return;
    }
    CDocument::OnFileClose();
}

// Two independent records count as a change: the bits in m_nChangeFlags and the plain MFC flag.
// Either one alone makes the document modified.
BOOL CFrbDoc::IsModified() {
    return m_nChangeFlags != 0 || m_bModified;
}

// Leaves m_nChangeFlags alone. With a bit still set there, IsModified stays TRUE even after
// SetModifiedFlag(FALSE).
void CFrbDoc::SetModifiedFlag(BOOL bModified) {
    m_bModified = bModified;
}

// The macro question comes before the save question. Refusing it returns FALSE, which MFC takes as
// a cancelled close.
BOOL CFrbDoc::SaveModified() {
    if (!ConfirmStopMacro())
        return FALSE;
    return CDocument::SaveModified();
}

std::function<BOOL(CFrbDoc&, std::string&)>& FrbSaveAsHook() {
    static std::function<BOOL(CFrbDoc&, std::string&)> s_hook;
    return s_hook;
}
std::function<int(CFrbDoc&)>& FrbMissingFileHook() {
    static std::function<int(CFrbDoc&)> s_hook;
    return s_hook;
}

// Asks for a path through the hook, saves there and finishes the library offer. nMode is in
// m_nSaveMode while the dialog runs, and a cancelled dialog puts the old mode back. Returns FALSE
// for cancel and for a failed save alike.
BOOL CFrbDoc::fnSaveAs(int nMode) {
    std::string path;
    const int oldMode = m_nSaveMode;
    m_nSaveMode = nMode;
    // The dialog's library offer, with the choice and folder it remembers.
    CConfig& config = FrbConfig();
    LibrarySaveRecord library;
    library.pfnCallback = PrepareLibraryItem;
    library.bSaveToLibrary = config.fnGetInt(FRB_SEC_TOOLS, "SaveAs_SaveLib", 0);
    config.fnGetString(FRB_SEC_TOOLS, "SaveAs_HW_Path", "", library.szLibraryFolder);
    // The record lives on this stack frame, so the shared pointer is set for the length of the
    // hook call and cleared right after it.
    FrbLibrarySaveRecord() = &library;
    const bool chosen = FrbSaveAsHook() && FrbSaveAsHook()(*this, path) && !path.empty();
    FrbLibrarySaveRecord() = nullptr;
    BOOL saved = FALSE;
    if (!chosen) {
        m_nSaveMode = oldMode;
    } else {
        // Written before the save, so the user's choice is remembered even when the save fails.
        config.fnWriteInt(FRB_SEC_TOOLS, "SaveAs_SaveLib", library.bSaveToLibrary);
        config.fnWriteString(FRB_SEC_TOOLS, "SaveAs_HW_Path", library.szLibraryFolder);
        saved = OnSaveDocument(path.c_str());
        if (saved) {
            SetPathName(path.c_str(), TRUE);
            AddLibraryItemAfterSave(&library, path.c_str());
        }
    }
    // Reached on each path, whether cancelled, failed or saved, so a prepared library item is not
    // left behind.
    DiscardLibraryItem(&library);
    return saved;
}

BOOL CFrbDoc::DoFileSave() {
    // A work file or base that went missing is asked about first: OK
    // stops the save, Cancel keeps the document open and modified. Either
    // way nothing is reported as saved.
    if (FrbMissingFileHook()) {
        const int answer = FrbMissingFileHook()(*this);
        if (answer != 0)
            return FALSE;
    }
    const CString& path = GetPathName();
    // Only a work file with a path can be written in place. Anything else has to be given a name
    // first.
    if (!m_bWorkFile || path.IsEmpty())
        return fnSaveAs(m_bWorkFile ? 3 : 1);
    struct stat st {};
    // A file counts as read-only when no write bit is set in its mode or when access refuses
    // writing. The bits matter on their own because access grants a superuser writing regardless
    // of them. A missing file fails stat and is not read-only, so the save goes on.
    const bool readOnly = ::stat(path, &st) == 0 &&
                          (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) || ::access(path, W_OK) != 0);
    if (readOnly) {
        if (zlShowMessageText(nullptr, MB_YESNO | MB_ICONQUESTION,
                              FrbFormat(24005, (const char*)path).c_str()) != IDYES)
            return FALSE;
        return fnSaveAs(3);
    }
    m_nSaveMode = 2;
    return OnSaveDocument(path);
}

namespace {

// "/a/b.x" gives "/a", "/b.x" gives "/" and a bare "b.x" gives ".", so the result can be passed to
// stat in each case.
std::string FolderOf(const std::string& file) {
    const size_t cut = file.find_last_of('/');
    return cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : file.substr(0, cut);
}

std::string NameOf(const std::string& file) {
    const size_t cut = file.find_last_of('/');
    return cut == std::string::npos ? file : file.substr(cut + 1);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Whether the user may delete the file: its folder is writable by the mode
// bits and by access (tests run with every right, so the bits count too).
bool Deletable(const std::string& file) {
    // Removing a file changes its directory, so the folder's rights are tested and not those of
    // the file.
    const std::string folder = FolderOf(file);
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) &&
           ::access(folder.c_str(), W_OK) == 0;
}

bool AskOk(const std::string& text) {
    return zlShowMessageText(nullptr, MB_OKCANCEL | MB_ICONQUESTION, text.c_str()) == IDOK;
}

} // namespace

std::function<BOOL(CFrbDoc&, std::string&, int&)>& FrbPackageHook() {
    static std::function<BOOL(CFrbDoc&, std::string&, int&)> s_hook;
    return s_hook;
}

// Names one missing file at a time: the work file is looked at first, the base only when the work
// file is there. A document without a stored path for its base passes.
BOOL CFrbDoc::fnCheckFilesExist() {
    std::string missing;
    if (m_bWorkFile && !Exists((const char*)GetPathName()))
        missing = (const char*)GetPathName();
    else if (m_pBase && m_pBase->m_szPath[0] && !Exists(m_pBase->m_szPath))
        missing = m_pBase->m_szPath;
    if (missing.empty())
        return TRUE;
    zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbFormat(24053, missing.c_str()).c_str());
    return FALSE;
}

// Makes sure the file on disk matches the document before a command works on that file. A document
// that is no work file yet must be saved; a work file is asked about only when a change bit inside
// nFlags or m_bModified is set. Crop passes ~0, so any bit counts. Package passes ~1, so a value
// of 1 alone gives 1 & ~1 = 0 and asks nothing.
BOOL CFrbDoc::fnSaveFirst(int nFlags) {
    if (!m_bWorkFile)
        return AskOk(FrbString(24004)) && DoFileSave();
    if ((m_nChangeFlags & nFlags) || m_bModified)
        return AskOk(FrbString(24003)) && DoFileSave();
    return TRUE;
}

std::function<BOOL(CFrbDoc&, int&, int&)>& FrbCropRangeHook() {
    static std::function<BOOL(CFrbDoc&, int&, int&)> s_hook;
    return s_hook;
}

void CFrbDoc::OnUpdateCropToRange(CCmdUI* pCmdUI) {
    pCmdUI->Enable(FrbCropRangeHook() != nullptr);
}

void CFrbDoc::OnCropToRange() {
    c32ResetDLLErrInfo();
    CFrbView* view = FrbActiveView();
    // Pending work in the active view is finished before the checks, and only if that view shows
    // this document. If it cannot be finished, the command ends without a message.
    if (view && view->GetDocument() == this && !view->fnFinishPending(FALSE))
        return;
    if (!fnCheckFilesExist() || !zlCheckMinMemory(1, 0x80000) || !fnSaveFirst(~0))
        return;
    int first = m_nFirst, last = m_nLast;
    if (!FrbCropRangeHook() || !FrbCropRangeHook()(*this, first, last))
        return;
    // The hook can change both ends freely, so the range is checked again. With 100 base frames, 1
    // to 100 is accepted, while 0 to 50, 20 to 101 and 30 to 20 are refused with code 3200.
    if (first < 1 || last > m_nBaseCount || first > last) {
        c32SetDLLErrInfo(nullptr, 3200, 2, 14025, 5, 1);
        zlShowErrMessage(nullptr);
        return;
    }
    if (fnCropFrames(first, last))
        fnSetChangeFlags(16);
    else
        zlShowErrMessage(nullptr);
}

void CFrbDoc::OnUpdatePackage(CCmdUI* pCmdUI) {
    pCmdUI->Enable(FrbPackageHook() != nullptr);
}

// Copies or moves the work file and its base into one folder. keep nonzero copies; 0 moves, and
// the document then follows its files to the new place. The checks, the save and the questions all
// come before zcfPackage touches a file.
void CFrbDoc::OnPackage() {
    c32ResetDLLErrInfo();
    CFrbView* view = FrbActiveView();
    if (view && view->GetDocument() == this && !view->fnFinishPending(FALSE))
        return;
    if (!fnCheckFilesExist() || !zlCheckMinMemory(1, 0x80000))
        return;
    if (!fnSaveFirst(~1))
        return;
    std::string folder;
    int keep = 1;
    if (!FrbPackageHook() || !FrbPackageHook()(*this, folder, keep) || folder.empty())
        return;
    // "/a/b//" becomes "/a/b", while a lone "/" stays because the size must be above 1.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // Read only after fnSaveFirst, since a first save is what gives the document its work file
    // path.
    const std::string work = (const char*)GetPathName();
    const std::string target = folder + "/" + NameOf(work);
    // An existing file of the same name ends the command, so packaging does not write over it.
    if (Exists(target)) {
        zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbFormat(24050, target.c_str()).c_str());
        return;
    }
    // The base the document uses (also one relinked and not yet saved).
    const std::string base = m_pBase ? m_pBase->m_szPath : "";
    // A move deletes what it takes: the user sees exactly which files, and
    // a base the user may not write is copied, never deleted.
    const bool baseStays = !keep && !base.empty() && !Deletable(base);
    if (!keep) {
        std::string list = work + "\n";
        if (!base.empty() && !baseStays)
            list += base + "\n";
        if (!AskOk(FrbFormat(24070, folder.c_str(), list.c_str())))
            return;
    }
    char packaged[260] = "";
    int ok = 0;
    {
        CWaitCursor wait;
        // The base the document uses is the one named to the packager:
        // the work file's stored path may name another file.
        ok = zcfPackage(work.c_str(), folder.c_str(), keep || baseStays ? 1 : 0, packaged,
                        base.empty() ? nullptr : base.c_str());
    }
    // With the base kept, the work file was copied; the move ends by
    // deleting the old work file.
    const bool moved = ok && !keep && packaged[0] && (!baseStays || ::unlink(work.c_str()) == 0);
    if (!ok) {
        zlShowErrMessage(nullptr);
        return;
    }
    if (moved) {
        // The base now lies in the folder under the name the work file
        // stores (the one the packager gave it).
        CZCFile f;
        tagZCFBVINFO bv{};
        if (m_pBase && m_pBase->m_szPath[0] && f.fnOpenZCFile(packaged, 1)) {
            f.fnLoadBVInfo(&bv, sizeof bv);
            f.fnCloseZCFile(0);
            // The path comes from a file, so it is terminated by hand before it is used as a
            // string.
            bv.szPath[sizeof bv.szPath - 1] = 0;
            const std::string newBase = folder + "/" + NameOf(bv.szPath);
            std::snprintf(m_pBase->m_szPath, sizeof m_pBase->m_szPath, "%s", newBase.c_str());
            if (m_pBase->m_pInfo)
                std::snprintf(m_pBase->m_pInfo->szFileName, sizeof m_pBase->m_pInfo->szFileName, "%s",
                              newBase.c_str());
        }
        // FALSE keeps the new path out of the recent file list.
        SetPathName(packaged, FALSE);
        if (m_nPreviewProject) {
            // The preview project goes by the work file's path, so it has to be renamed along with
            // it and then saved.
            pfmRenameProject(m_nPreviewProject, packaged);
            pfmSaveProject(m_nPreviewProject);
        }
    }
    zlShowMessageText(nullptr, MB_OK | MB_ICONINFORMATION, FrbFormat(24058, folder.c_str()).c_str());
}

// A given path is used without asking: mode 2 when it is the work file's own path, 3 otherwise. A
// null or empty path goes to the dialog.
BOOL CFrbDoc::DoSave(LPCSTR lpszPathName, BOOL) {
    if (lpszPathName && *lpszPathName) {
        m_nSaveMode = m_bWorkFile && GetPathName() == lpszPathName ? 2 : 3;
        return OnSaveDocument(lpszPathName);
    }
    return fnSaveAs(m_bWorkFile ? 3 : 1);
}

// Writes the document in one of three ways: an update of its own file, a whole new work file, or a
// copy that is then updated. Only success changes the document's path, kind and undo list.
// FrbBeginPass and FrbEndPass must stay paired, so nothing may return between them.
BOOL CFrbDoc::OnSaveDocument(LPCSTR lpszPathName) {
    c32ResetDLLErrInfo();
    FrbBeginPass();
    int ok = 0;
    const bool own = m_bWorkFile && GetPathName() == lpszPathName;
    if (own) {
        // A new file is written whole when the document holds everything: stored frames 1 to 100
        // of 100, all of them loaded. If only 20 to 40 are loaded, the other frames exist nowhere
        // but in the old file, which is why that case copies it first.
        ok = fnSaveWorkFile(lpszPathName);
    } else if (!m_bWorkFile || (m_nSavedFirst == 1 && m_nSavedLast == m_nBaseCount && m_nFirst == 1 &&
                                m_nLast == m_nBaseCount)) {
        ok = fnSaveNewWorkFile(lpszPathName);
    } else {
        // Part of a stored sequence: the file is copied, then updated.
        const std::string from = (const char*)GetPathName();
        ok = ::CopyFile(from.c_str(), lpszPathName, FALSE) && fnSaveWorkFile(lpszPathName);
    }
    FrbEndPass();
    if (!ok) {
        zlShowErrMessage(nullptr);
        return FALSE;
    }
    m_bWorkFile = TRUE;
    m_nSourceKind = 3;
    m_strPathName = lpszPathName;
    // The undo steps end at a successful save; nothing from before it can be undone afterwards.
    m_undo.fnClear();
    // The preview files now belong to the work file.
    if (m_nPreviewProject) {
        // Saving in place leaves the project's name valid. m_bPreviewKept then stops
        // OnCloseDocument from freeing the preview files.
        if (!own)
            pfmRenameProject(m_nPreviewProject, lpszPathName);
        pfmSaveProject(m_nPreviewProject);
        m_bPreviewKept = 1;
    }
    return TRUE;
}

// Takes the part after the last slash, backslash or colon, so "C:\clips\a.avi" is shown as "a.avi"
// together with the number.
void CFrbDoc::fnSetNumberedTitle(int n) {
    const CString& path = GetPathName();
    const char* name = path;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == ':' || *p == '\\')
            name = p + 1;
    SetTitle(FrbFormat(24051, n, name).c_str());
}

// Registers under the current title, so the title must be set before this is called.
// OpenDocumentFile keeps that order for new documents and for opened videos and images.
void CFrbDoc::fnRegisterPreviewProject() {
    if (pfmRegProject(GetTitle(), &m_nPreviewProject, 1))
        ++s_nProjectsRegistered;
}

// Builds what depends on the size and the frame range, so those fields must be set first. Returns
// FALSE when the frame array or the background picture cannot be made; the undo list and the play
// defaults are set up even then.
BOOL CFrbDoc::fnSetUp() {
    // One progress step for every 30 frames and one more: 90 frames give 90 / 30 + 1 = 4.
    FrbBeginProgress(nullptr, (m_nLast - m_nFirst + 1) / 30 + 1);
    BOOL ok = FALSE;
    do {
        if (!m_pFrames)
            m_pFrames = new CFrameArray;
        if (!m_pFrames->fnBuild(m_nWidth, m_nHeight, m_nFirst, m_nLast))
            break;
        fnSetThumbnailSize(60, 45);
        fnInitThumbs(m_nFirst, m_nLast);
        m_bgFrame.bufFree();
        BYTE bg[3];
        FrbColorBytes(m_crBack, bg);
        if (!FrbAllocBuf(m_bgFrame, 24, m_nWidth, m_nHeight, 1, bg)) {
            OutOfMemory(4, 4);
            break;
        }
        ok = TRUE;
    } while (false);
    m_undo.fnSetUp(this);
    // Zero means no exact rate is known yet. It is then derived from m_fRate, 25 giving 25000,
    // with further decimals cut off.
    if (m_nRateThousandths == 0)
        m_nRateThousandths = int(m_fRate * 1000);
    // Both counts at zero are read as not set yet. The defaults are two frames before and two
    // after over the whole picture; if either count is nonzero, the values already there stay.
    if (m_areaPlay.m_nBefore == 0 && m_areaPlay.m_nAfter == 0) {
        m_areaPlay.m_nBefore = 2;
        m_areaPlay.m_nAfter = 2;
        m_areaPlay.m_nMode = 2;
        m_areaPlay.m_rcPlay[0] = 0;
        m_areaPlay.m_rcPlay[1] = 0;
        m_areaPlay.m_rcPlay[2] = m_nWidth;
        m_areaPlay.m_rcPlay[3] = m_nHeight;
        m_areaPlay.m_nOption1 = m_areaPlay.m_nOption2 = m_areaPlay.m_nFollowing = 0;
    }
    FrbEndProgress();
    return ok;
}

BOOL CFrbDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument())
        return FALSE;
    const FrbSettings& s = FrbSettingsValues();
    // The size File New accepted, else the one its settings name.
    SIZE size = FrbNewDocumentSize();
    // A standard size replaces the typed one only when its index lies inside the table, because
    // the index comes from the settings.
    if (size.cx <= 0 || size.cy <= 0) {
        size = {s.nFileNewWidth, s.nFileNewHeight};
        if (s.bFileNewUseStdSize && s.nFileNewStdSize >= 0 &&
            s.nFileNewStdSize < int(std::size(CFileNewDlg::s_stdSizes)))
            size = CFileNewDlg::s_stdSizes[s.nFileNewStdSize];
    }
    m_fRate = float(s.dFileNewRate);
    m_nWidth = size.cx;
    m_nHeight = size.cy;
    m_nFirst = 1;
    // At least one frame, so that the range from m_nFirst to m_nLast is never empty.
    m_nLast = std::max(1, s.nFileNewFrames);
    m_nBaseCount = m_nLast;
    m_nSavedFirst = 1;
    m_nSavedLast = m_nLast;
    // No video or image lies under a new document, so its base range is zero.
    m_nBaseFirst = m_nBaseLast = 0;
    if (!m_pBase) {
        m_pBase = new CBaseVideo;
        m_pBase->m_pOwner = this;
    }
    if (!fnSetUp()) {
        zlShowErrMessage(nullptr);
        return FALSE;
    }
    fnRegisterPreviewProject();
    return TRUE;
}

// Opens a video, an image or a work file as the shared request asks. The request is input and is
// reset on the way out, so its fields must be read before that. Only a work file sets m_bWorkFile;
// a video or image gets its frames built here and has to be saved as a new work file later.
BOOL CFrbDoc::OnOpenDocument(LPCSTR lpszPathName) {
    OpenRequest& request = FrbOpenRequest();
    if (!m_pBase) {
        m_pBase = new CBaseVideo;
        m_pBase->m_pOwner = this;
    }
    FrbBeginProgress(FrbFormat(24010, lpszPathName).c_str(), 1);
    g_bFrbUserAbort = 0;
    c32ResetDLLErrInfo();
    auto fail = [&]() {
        // Every exit resets the request, so that the next open starts clean.
        request.Reset(0);
        FrbEndProgress();
        FrbClearStatus();
        zlShowErrMessage(nullptr);
        return FALSE;
    };
    int kind = request.nKind;
    int result = -1;
    if (kind == FRB_OPEN_UNSET || kind == FRB_OPEN_WORKFILE) {
        m_nSourceKind = 3;
    } else if (kind == FRB_OPEN_VIDEO || kind == FRB_OPEN_ANY) {
        m_nSourceKind = 1;
        result = fnOpenVideo(lpszPathName, request.nVideoFirst, request.nVideoLast);
        // Only -1 passes the file on to the next reader: video, then image, then work file. Any
        // other result but 1 ends the open in failure below.
        if (result == -1 && kind == FRB_OPEN_ANY) {
            m_nSourceKind = 2;
            result = fnOpenImage(lpszPathName, request.Rate(), request.nImageCount);
            if (result == -1)
                m_nSourceKind = 3;
        }
    } else if (kind == FRB_OPEN_IMAGE) {
        m_nSourceKind = 2;
        result = fnOpenImage(lpszPathName, request.Rate(), request.nImageCount);
    } else {
        request.Reset(0);
        FrbEndProgress();
        return FALSE;
    }
    if (m_nSourceKind == 3) {
        // Drops what the readers tried before have recorded, so that a failure reports the work
        // file's own error.
        c32ResetDLLErrInfo();
        m_strPathName = lpszPathName;
        if (!fnLoadWorkFile(lpszPathName, request.nWorkFirst, request.nWorkLast)) {
            m_strPathName.Empty();
            // The general code 4005 is recorded only when the loader left no error of its own.
            if (!c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
                c32SetDLLErrInfo(FrbString(4005).c_str(), 4005, 2, kModule, 3, 1);
            return fail();
        }
        m_bWorkFile = TRUE;
        SetModifiedFlag(FALSE);
        fnSetChangeFlags(0);
        request.Reset(0);
        FrbEndProgress();
        FrbClearStatus();
        return TRUE;
    }
    if (result != 1) {
        if (result == -1 && !c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            c32SetDLLErrInfo(FrbString(4005).c_str(), 4005, 2, kModule, 3, 2);
        return fail();
    }
    if (!m_pBase->fnOpen(lpszPathName, m_nSourceKind, m_nBaseFirst, m_nBaseLast))
        return fail();
    m_nBaseKind = m_nSourceKind;
    if (!fnSetUp())
        return fail();
    if (!CDocument::OnOpenDocument(lpszPathName))
        return fail();
    // Ties each frame to its base picture. For a video starting at base frame 10 with m_nFirst 1,
    // frame 4 gets 10 + 3 = 13; for an image every frame gets the same index.
    for (int f = m_nFirst; f <= m_nLast; ++f)
        if (CFrameLayer* layer = fnGetLayer(f))
            layer->m_nBaseIndex = m_nSourceKind == 1 ? m_nBaseFirst + (f - m_nFirst) : m_nBaseFirst;
    if (!fnCheckBaseFrames())
        return fail();
    fnSetChangeFlags(0x02);
    request.Reset(0);
    FrbEndProgress();
    FrbClearStatus();
    return TRUE;
}

void CFrbDoc::OnCloseDocument() {
    // Both values are copied first because the MFC base normally deletes the document, after which
    // its members must not be read.
    int project = m_nPreviewProject;
    const int kept = m_bPreviewKept;
    CDocument::OnCloseDocument();
    // Preview files of a document that was not saved as a work file have no further use and are
    // freed.
    if (project && !kept) {
        pfmFreePrvFile(project, -2, 1);
        ++s_nProjectsFreed;
    }
}

// ---- the template -----------------------------------------------------------

IMPLEMENT_DYNAMIC(CFRBDocTemplate, CMultiDocTemplate)

CFRBDocTemplate::CFRBDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                 CRuntimeClass* pViewClass)
    : CMultiDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

// Makes the document and its frame, then loads the file or starts a new document. Returns null on
// failure with nothing left open.
CDocument* CFRBDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible) {
    CDocument* pDoc = CreateNewDocument();
    if (!pDoc) {
        AfxMessageBox(61700);
        return nullptr;
    }
    BOOL bAutoDelete = pDoc->m_bAutoDelete;
    // Automatic deletion is off while the frame is made. A frame that fails could otherwise take
    // the document with it, and the delete below would be a second one.
    pDoc->m_bAutoDelete = FALSE;
    CFrameWnd* pFrame = CreateNewFrame(pDoc, nullptr);
    pDoc->m_bAutoDelete = bAutoDelete;
    if (!pFrame) {
        AfxMessageBox(61700);
        delete pDoc;
        return nullptr;
    }
    auto* doc = static_cast<CFrbDoc*>(pDoc);
    if (lpszPathName) {
        CWaitCursor wait;
        if (!pDoc->OnOpenDocument(lpszPathName)) {
            // Closing the frame also removes the document, since automatic deletion is back in
            // force; it must not be deleted here.
            pFrame->DestroyWindow();
            return nullptr;
        }
        // A work file keeps its path as its title and enters the recent list. A video or image is
        // only a source, so it gets a numbered title and stays out of the list.
        if (doc->m_nSourceKind != 1 && doc->m_nSourceKind != 2) {
            pDoc->SetPathName(lpszPathName, TRUE);
        } else {
            pDoc->SetPathName(lpszPathName, FALSE);
            ++m_nUntitledCount;
            doc->fnSetNumberedTitle(m_nUntitledCount);
            doc->fnRegisterPreviewProject();
        }
    } else {
        // Must come before OnNewDocument, which registers the preview project under this title.
        SetDefaultTitle(pDoc);
        if (!bMakeVisible)
            pDoc->m_bEmbedded = TRUE;
        if (!pDoc->OnNewDocument()) {
            pFrame->DestroyWindow();
            return nullptr;
        }
        // Counted only after success, so a failed attempt does not use up a number.
        ++m_nUntitledCount;
    }
    InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
    return pDoc;
}

// Uses the next number without taking it: with two untitled documents counted, the title ends in
// 3.
void CFRBDocTemplate::SetDefaultTitle(CDocument* pDocument) {
    CString title;
    if (GetDocString(title, docName) && !title.IsEmpty()) {
        CString number;
        number.Format("%d", m_nUntitledCount + 1);
        title += number;
    } else {
        title = FrbString(61443).c_str();
    }
    pDocument->SetTitle(title);
}

CDocIterator::CDocIterator() {
    if (CWinApp* app = AfxGetApp())
        m_templatePos = app->GetFirstDocTemplatePosition();
}

// Walks the documents template by template and returns null at the end. GetNextDoc moves m_docPos
// on by reference; when it becomes null the loop goes to the next template, and templates without
// documents are passed over.
CDocument* CDocIterator::fnGetNext() {
    CWinApp* app = AfxGetApp();
    while (app) {
        if (m_pTemplate && m_docPos)
            return m_pTemplate->GetNextDoc(m_docPos);
        if (!m_templatePos)
            return nullptr;
        m_pTemplate = app->GetNextDocTemplate(m_templatePos);
        m_docPos = m_pTemplate ? m_pTemplate->GetFirstDocPosition() : nullptr;
    }
    return nullptr;
}
