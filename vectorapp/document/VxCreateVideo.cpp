// Create Video File: the command, the save dialog's callback and the host
// callback through which the chosen format pulls frames and alpha masks.

#include "vectorapp/document/VxCreateVideo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Memory.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"
#include "platform/mm/MciWnd.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfccomm/ZlMciWnd.h"
#include "platform/user/Menus.h"
#include "platform/user/Messages.h"
#include "platform/user/PropertySheet.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSaveMonitor.h"
#include "vectorapp/document/VxSelectPreview.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/document/VxThumbnail.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/resources/VxVideoRes.h"

namespace {

constexpr int kModuleDoc = 16002;
constexpr int kModuleHost = 16040;
// The run in progress, null outside one. VxVideoRun sets it, and the library callbacks find their
// host through it rather than through an argument.
VxVideoHost* g_host = nullptr;
// Static because its address is handed to the format. The next temporary name overwrites it, which
// is why TempNames keeps copies.
char g_tempName[MAX_PATH] = "";

// The files message 4 named during a run; removed when the run ends.
std::vector<std::string>& TempNames() {
    // Allocated and not destroyed, so the list stays usable while other static objects are being
    // torn down at exit.
    static auto* names = new std::vector<std::string>;
    return *names;
}

// Bytes per row rounded up to a multiple of 4: a width of 5 takes 16 bytes at 24 bits and 8 bytes
// at 8 bits.
size_t Stride(int w, int bits) {
    return (static_cast<size_t>(w) * bits / 8 + 3) & ~size_t{3};
}

// The background at the output size: drawn at the document's frame size
// and resized when the output differs.
bool Background(CVxDoc& doc, int docFrame, int w, int h, CBuf& out) {
    if (!doc.m_background.fnGetFrameImage(out, doc.m_nFrameWidth, doc.m_nFrameHeight, docFrame))
        return false;
    if (w == doc.m_nFrameWidth && h == doc.m_nFrameHeight)
        return true;
    CBuf resized;
    const bool ok = VxResizeBuf(out, w, h, resized);
    // The picture at document size is released before out takes over the resized one, so resized
    // itself is not freed here. This happens after a failed resize too.
    out.bufFree();
    out = resized;
    return ok;
}

} // namespace

// ------------------------------------------------------------------ bitmaps

BITMAPINFOHEADER* CVxDib::Make(int w, int h, int bits) {
    // With the same size and depth the old block is kept, so a header pointer handed out earlier
    // stays valid while its pixels are overwritten by the next picture.
    if (m_pHeader && m_pHeader->biWidth == w && m_pHeader->biHeight == h && m_pHeader->biBitCount == bits)
        return m_pHeader;
    Free();
    // An 8-bit bitmap carries 256 palette entries of 4 bytes, 1024 bytes between header and
    // pixels; at 24 bits the pixels follow the header directly.
    const size_t colours = bits == 8 ? 256 : 0;
    const size_t bytes = sizeof(BITMAPINFOHEADER) + colours * 4 + Stride(w, bits) * h;
    m_hMem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!m_hMem)
        return nullptr;
    m_pHeader = static_cast<BITMAPINFOHEADER*>(GlobalLock(m_hMem));
    if (!m_pHeader) {
        Free();
        return nullptr;
    }
    m_pHeader->biSize = sizeof(BITMAPINFOHEADER);
    m_pHeader->biWidth = w;
    m_pHeader->biHeight = h;
    m_pHeader->biPlanes = 1;
    m_pHeader->biBitCount = static_cast<WORD>(bits);
    m_pHeader->biSizeImage = static_cast<DWORD>(Stride(w, bits) * h);
    m_pHeader->biClrUsed = static_cast<DWORD>(colours);
    auto* palette = reinterpret_cast<BYTE*>(m_pHeader + 1);
    // Entry i becomes the grey i, i, i, so a mask byte is shown as its own brightness. The fourth
    // byte stays 0 from the zeroed allocation.
    for (size_t i = 0; i < colours; ++i)
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<BYTE>(i);
    return m_pHeader;
}

BITMAPINFOHEADER* CVxDib::FromBuf(HBUF32 image) {
    int w = 0, h = 0, bpp = 0;
    // The buffer reports bytes per pixel: 3 is a colour picture, 1 a mask. Multiplied by 8 it
    // gives the bitmap's bit depth.
    if (!image || !buf32GetWHU(image, &w, &h, &bpp) || (bpp != 3 && bpp != 1))
        return nullptr;
    BITMAPINFOHEADER* dib = Make(w, h, bpp * 8);
    if (!dib)
        return nullptr;
    const size_t stride = Stride(w, bpp * 8);
    BYTE* bits = reinterpret_cast<BYTE*>(dib + 1) + dib->biClrUsed * 4;
    std::vector<BYTE> row(static_cast<size_t>(w) * bpp);
    for (int y = 0; y < h; ++y) {
        if (!buf32GetMem(image, 0, y, w, 1, row.data()))
            return nullptr;
        // Bitmap rows run bottom-up: with h = 4, source row 0 lands in the last row, 3.
        BYTE* dst = bits + stride * (h - 1 - y);
        if (bpp == 1) {
            std::memcpy(dst, row.data(), row.size());
            continue;
        }
        for (int x = 0; x < w; ++x) {
            // The first and third bytes change places, because a 24-bit bitmap stores blue first.
            dst[3 * x] = row[3 * x + 2];
            dst[3 * x + 1] = row[3 * x + 1];
            dst[3 * x + 2] = row[3 * x];
        }
    }
    return dib;
}

// Clearing both members makes a second call do nothing. Make also relies on this when the block
// was allocated but could not be locked.
void CVxDib::Free() {
    if (m_hMem) {
        GlobalUnlock(m_hMem);
        GlobalFree(m_hMem);
    }
    m_hMem = nullptr;
    m_pHeader = nullptr;
}

// ------------------------------------------------------------------ frames

int VxVideoHost::ToPreviewScale() {
    // One copy of the objects serves both the preview and the output, and bPreviewScale records
    // which scale it has. Preparing it again is skipped when the scale already fits.
    if (bPreviewScale)
        return 1;
    if (!copy.fnRenderingPrepare(&pDoc->m_objs, CSized(dPreviewScale, dPreviewScale)))
        return 0;
    bPreviewScale = true;
    return 1;
}

// Prepares the copy from the document's objects at scale 1. Fitting it to a different output size
// is left to the VIO_MSG_VIDEOFORMAT message.
int VxVideoHost::ToFullSize() {
    if (!bPreviewScale)
        return 1;
    bPreviewScale = false;
    return copy.fnRenderingPrepare(&pDoc->m_objs, CSized(1.0, 1.0));
}

// Draws one output frame into the member bitmap frame, whose contents last until the next
// rendering. Width, height and frame count come from the save record, so changes made in the
// dialog take effect here.
int VxVideoHost::RenderFrame(int index) {
    ++nRenders;
    const int total = static_cast<int>(pInfo->dwFrames) > 0 ? static_cast<int>(pInfo->dwFrames) : 1;
    const int w = pInfo->wWidth, h = pInfo->wHeight;
    // The background needs a frame number of the document, while the objects work from index and
    // total directly.
    const int docFrame = VxBackgroundFrame(*pDoc, index, total);
    CBuf image;
    if (!Background(*pDoc, docFrame, w, h, image))
        return 0;
    int ok = 0;
    if (nFrameType == FRAME_WHOLE) {
        ok = copy.fnGetFrameImage(image, CSize(w, h), index, total, FRAME_WHOLE);
    } else {
        // Two fields at half steps, each over the background, line by line:
        // order A takes the even lines from the later field, order B the odd.
        CBuf later;
        // A run of total frames has 2 * total fields, numbered from 0, and the last one must fall
        // on 1.0. With 25 frames there are 49 steps: frame 0 takes 0 and 1/49, frame 24 takes
        // 48/49 and 49/49.
        const double steps = 2.0 * total - 1.0;
        ok = Background(*pDoc, docFrame, w, h, later) &&
             copy.fnGetFrameImage(image, CSize(w, h), 2 * index < 1 ? 0.0 : 2 * index / steps) &&
             copy.fnGetFrameImage(later, CSize(w, h), (2 * index + 1) / steps);
        // Rows 0, 2, 4 and so on are replaced from the later field for FRAME_FIELDS_SECOND_EVEN,
        // otherwise rows 1, 3, 5. The remaining rows keep the earlier field.
        const int parity = nFrameType == FRAME_FIELDS_SECOND_EVEN ? 0 : 1;
        std::vector<BYTE> row(static_cast<size_t>(w) * 3);
        for (int y = parity; ok && y < h; y += 2)
            ok = buf32GetMem(later, 0, y, w, 1, row.data()) && buf32MergeMem(image, 0, y, row.data(), w, 1);
        later.bufFree();
    }
    ok = ok && frame.FromBuf(image) != nullptr;
    image.bufFree();
    return ok;
}

// Draws the objects without a background and keeps only their mask, as a bitmap in the member
// alpha. The colour picture that comes with it is thrown away.
int VxVideoHost::RenderAlpha(int index) {
    const int total = static_cast<int>(pInfo->dwFrames);
    CBuf image, mask;
    const int ok = copy.fnGetFrameImage(image, mask, CSize(pInfo->wWidth, pInfo->wHeight), index,
                                        total > 0 ? total : 1, nFrameType) &&
                   alpha.FromBuf(mask) != nullptr;
    image.bufFree();
    mask.bufFree();
    return ok;
}

VxVideoHost* VxCurrentVideoHost() {
    return g_host;
}

bool VxIsWritingVideo(const CVxDoc* pDoc) {
    return pDoc && g_host && g_host->pDoc == pDoc;
}

VxVideoRun::VxVideoRun(VxVideoHost* host) {
    g_host = host;
}

// The host pointer is cleared first, so a callback arriving after this finds no run. Then the
// monitor is stopped and the temporary files are removed; a name whose file is already gone is
// ignored.
VxVideoRun::~VxVideoRun() {
    g_host = nullptr;
    CVideoSaveMonitor::Instance().fnStop();
    for (const std::string& name : TempNames())
        ::unlink(name.c_str());
    TempNames().clear();
}

namespace {

// Whether every frame must be drawn: a video background or animation.
bool Changes(VxVideoHost& host) {
    // When neither holds, all frames look alike and the callback delivers the first rendering
    // again for each of them.
    return host.pDoc->m_background.m_nKind == CVxBackground::KIND_VIDEO || host.copy.fnHaveAnimation();
}

// Lets the main window be minimised while writing: its system commands
// only, other messages stay queued.
void PumpSystemCommands() {
    CWnd* main = AfxGetMainWnd();
    HWND hwnd = main ? main->GetSafeHwnd() : nullptr;
    // A null window would make PeekMessage take these messages from every window of the thread.
    if (!hwnd)
        return;
    MSG msg;
    while (::PeekMessage(&msg, hwnd, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

// Returns 1 with the name in *out2, or -1 with error 4010 recorded. The name joins the removal
// list only after the file exists, so the end of the run deletes only files created here.
int MakeTempName(void** out2) {
    char folder[MAX_PATH] = "";
    if (!GetTempPath(sizeof folder, folder) || folder[0] == '\0')
        std::strcpy(folder, ".");
    // The file is created here, exclusively; the format writes it.
    if (!GetTempFileName(folder, "vxtmp", 0, g_tempName)) {
        c32SetDLLErrInfo(nullptr, 4010, 2, kModuleHost, 4, 0);
        return -1;
    }
    *out2 = g_tempName;
    TempNames().push_back(g_tempName);
    return 1;
}

} // namespace

// Serves the format while it writes. VIO_MSG_VIDEOFORMAT has to come before the first frame
// request, since it fits the objects to the output size. Missing run data or a failed rendering is
// answered with -1.
int CALLBACK VxSaveVideoProc(LPVIOSAVEINFO info, int message, int index, int, void*, void** out1,
                             void** out2) {
    VxVideoHost* host = g_host;
    switch (message) {
    case VIO_MSG_BEGIN:
        if (host)
            host->bFailed = false;
        return 1;
    case VIO_MSG_VIDEOFORMAT: {
        if (!host || !host->pDoc)
            return -1;
        if (host->pBar)
            host->pBar->fnBeginProgress(VxString(IDS_CREATE_VIDEO_PROGRESS), static_cast<int>(info->dwFrames),
                                        TRUE);
        // A monitor that does not start is noted but does not stop the writing; VxCreateVideo
        // looks at the flag only when the result is 0.
        if (!CVideoSaveMonitor::Instance().fnStart(info))
            host->bFailed = true;
        const int w = info->wWidth, h = info->wHeight;
        // VxCreateVideo has put the copy at scale 1, so these factors relate to the document's
        // frame: 640 x 480 written as 320 x 240 gives 0.5 and 0.5.
        if (w != host->pDoc->m_nFrameWidth || h != host->pDoc->m_nFrameHeight) {
            if (!host->copy.fnRenderingPrepare(nullptr,
                                               CSized(static_cast<double>(w) / host->pDoc->m_nFrameWidth,
                                                      static_cast<double>(h) / host->pDoc->m_nFrameHeight)))
                return -1;
            host->bResized = true;
        }
        return 1;
    }
    case VIO_MSG_GETFRAME: {
        if (!host || !out2)
            return -1;
        // An unchanging picture is rendered once and its bitmap delivered again; a moving one is
        // rendered at each request.
        if (!host->bHaveFrame || Changes(*host)) {
            if (!host->RenderFrame(index)) {
                host->bFailed = true;
                return -1;
            }
            host->bHaveFrame = true;
        }
        // Repeated deliveries count as well, because the progress step below shows this number.
        ++host->nDelivered;
        // Monitor and format receive the same bitmap, which still belongs to the host and is
        // overwritten by the next rendering.
        CVideoSaveMonitor::Instance().fnShowFrame(info, index, host->frame.Header());
        *out2 = host->frame.Header();
        if (out1)
            *out1 = host->frame.Header();
        PumpSystemCommands();
        return 1;
    }
    case VIO_MSG_GETALPHA:
        if (!host || !out2)
            return -1;
        // The mask has its own flag, so it is drawn only when the format asks for alpha, and
        // independently of the frame.
        if (!host->bHaveAlpha || Changes(*host)) {
            if (!host->RenderAlpha(index)) {
                host->bFailed = true;
                return -1;
            }
            host->bHaveAlpha = true;
        }
        *out2 = host->alpha.Header();
        return 1;
    case VIO_MSG_FRAMEDONE:
        // A stop by the user records 5200 and leaves bFailed clear, which lets VxCreateVideo tell
        // it from a failure and show no message.
        if (host && host->pBar && !host->pBar->fnStepProgress(host->nDelivered)) {
            c32SetDLLErrInfo(nullptr, 5200, 2, kModuleHost, 7, 0);
            return 0;
        }
        return 1;
    case VIO_MSG_TEMPNAME:
        if (!out2)
            return -1;
        if (MakeTempName(out2) != 1) {
            if (host)
                host->bFailed = true;
            return -1;
        }
        return 1;
    case VIO_MSG_FINISHED:
        // The run's destructor stops the monitor again, which covers a run that ends without this
        // message.
        CVideoSaveMonitor::Instance().fnStop();
        return 1;
    case VIO_MSG_END:
        if (host && host->pBar) {
            host->pBar->fnEndProgress();
            host->pBar->fnClearMessage();
        }
        return 1;
    default:
        return 0;
    }
}

// Answers the save dialog. Where inout is used it carries a value both ways: for request 1 a frame
// index comes in and a bitmap address goes out.
int CALLBACK VxSaveDlgHook(HWND dialog, void*, int nRequest, INT_PTR* inout) {
    VxVideoHost* host = g_host;
    // A second name for the window, because the picture case declares a local called dialog that
    // hides the parameter.
    HWND dialog_ = dialog;
    switch (nRequest) {
    case 1: {
        // The picture is rendered at full size, not preview scale, and a null inout means frame 0.
        if (!host || !host->ToFullSize() || !host->RenderFrame(inout ? static_cast<int>(*inout) : 0))
            return -1;
        host->bHaveFrame = false; // the next delivery renders its own
        if (inout)
            *inout = reinterpret_cast<INT_PTR>(host->frame.Header());
        return 1;
    }
    case ZVDLG_PICTURE: {
        if (!host || !host->ToPreviewScale())
            return -1;
        CSelectPreviewDlg dialog(host->pDoc, &host->copy, FALSE, CWnd::FromHandle(dialog_));
        if (dialog.DoModal() != IDOK)
            return -1;
        // The library copies the picture; the run keeps it until its end.
        VxFreeLockedDib(host->pPicked);
        // Detaching moves the bitmap from the dialog to the host, after the picture chosen earlier
        // has been freed. Cancelling returns before that and keeps the earlier one.
        host->pPicked = dialog.fnDetachDib();
        if (!host->pPicked)
            return 0;
        if (inout)
            *inout = reinterpret_cast<INT_PTR>(host->pPicked);
        return 1;
    }
    case ZVDLG_SAVEHELP:
        ShowHelpTopic(350);
        return 1;
    case ZVDLG_LIBRARY:
        if (host)
            VxPickVideoLibraryFolder(*host, dialog);
        return 1;
    case ZVDLG_END:
        // The next rendering allocates a new bitmap, so freeing it here costs nothing later in the
        // run.
        if (host)
            host->frame.Free();
        return 1;
    case 201:
        return 0;
    case 202:
        return -1;
    default:
        return 1;
    }
}

// ------------------------------------------------------------------ options

namespace {

INT_PTR CALLBACK VideoOptionsProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        HWND combo = ::GetDlgItem(page, IDC_VIDEO_FRAMETYPE);
        // The order of these entries matters: the selected index is stored as m_nFieldBased and
        // later used as the host's frame type. A stored value outside 0 to 2 is clamped for the
        // selection.
        for (UINT id : {IDS_FRAME_BASED, IDS_FIELD_ORDER_A, IDS_FIELD_ORDER_B})
            ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(VxString(id)));
        ::SendMessageA(combo, CB_SETCURSEL,
                       static_cast<WPARAM>(std::clamp(VxVideoConfig().m_nFieldBased, 0, 2)), 0);
        ::CheckDlgButton(page, IDC_VIDEO_PLAYAFTER,
                         VxVideoConfig().m_bPlayAfterSaved ? BST_CHECKED : BST_UNCHECKED);
        HWND sheet = ::GetParent(page);
        z32MoveWindow(sheet, ::GetParent(sheet), 1);
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        // Settings are written only when the sheet is applied, so cancelling leaves them alone. A
        // combo without a selection reports a negative index and the old value stays.
        if (n->code == PSN_APPLY) {
            const LRESULT sel = ::SendDlgItemMessageA(page, IDC_VIDEO_FRAMETYPE, CB_GETCURSEL, 0, 0);
            if (sel >= 0)
                VxVideoConfig().m_nFieldBased = static_cast<int>(sel);
            VxVideoConfig().m_bPlayAfterSaved =
                ::IsDlgButtonChecked(page, IDC_VIDEO_PLAYAFTER) == BST_CHECKED;
            ::SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        if (n->code == PSN_HELP) {
            ShowHelpTopic(340);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace

int CALLBACK VxFillOptionsPage(LPPROPSHEETPAGEA page, LPVIOSAVEINFO) {
    if (!page)
        return 0;
    *page = PROPSHEETPAGEA{};
    page->dwSize = sizeof *page;
    // This flag enables the sheet's Help button for the page, which the dialog procedure answers
    // at PSN_HELP.
    page->dwFlags = PSP_HASHELP;
    page->hInstance = VxRcGetModule();
    page->pszTemplate = MAKEINTRESOURCEA(IDD_VIDEO_OPTIONS);
    page->pfnDlgProc = VideoOptionsProc;
    return 1;
}

// Tests the chosen path before the long run starts. An existing file is opened without truncation,
// so its contents survive the test; for a new file the folder is tested instead.
int VxCheckWritable(LPCSTR pszPath) {
    const std::string path = pszPath ? pszPath : "";
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        // Opened for writing as the format will open it: a file marked
        // read-only is refused whoever runs the program.
        HANDLE file = CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return 1;
        }
        c32SetDLLErrInfo(nullptr, 4021, 2, kModuleDoc, 0, 0);
        return 0;
    }
    const size_t slash = path.find_last_of('/');
    // "a.avi" gives ".", "/a.avi" gives "/" and "/x/a.avi" gives "/x".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // Creating a file in a folder takes both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) == 0)
        return 1;
    c32SetDLLErrInfo(nullptr, 4022, 2, kModuleDoc, 0, 1);
    return 0;
}

// ------------------------------------------------------------------ command

namespace {

// The media-player window of the last play after creating.
HWND g_player = nullptr;

// An earlier play is stopped and closed, its window destroyed when shown.
void CloseLastPlayer() {
    if (!g_player)
        return;
    // The user may have closed the player meanwhile, so the stored handle is tested before it is
    // used.
    if (::IsWindow(g_player)) {
        MCIWndStop(g_player);
        zlMCIWndClose(g_player);
        if (::IsWindowVisible(g_player))
            zlMCIWndDestroy(g_player);
    }
    // A player window that was hidden is closed but not destroyed, so its handle is kept for
    // PlayWritten to destroy.
    if (!::IsWindow(g_player))
        g_player = nullptr;
}

// The written file played in a player window of its own; 30008 when it
// cannot be.
void PlayWritten(HWND owner, const char* path) {
    if (g_player && ::IsWindow(g_player))
        zlMCIWndDestroy(g_player);
    // The player's own error boxes are switched off, leaving the message at the end as the one
    // report.
    g_player = VxVideoPlayerMaker()(owner, WS_OVERLAPPEDWINDOW | MCIWNDF_SHOWNAME | MCIWNDF_NOERRORDLG, path);
    if (g_player && MCIWndCanPlay(g_player)) {
        ::ShowWindow(g_player, SW_SHOW);
        // MCIWndPlay returns 0 on success; any other result falls through to the clean-up and the
        // message.
        if (MCIWndPlay(g_player) == 0)
            return;
    }
    // A player that cannot play is not left behind.
    if (g_player && ::IsWindow(g_player))
        zlMCIWndDestroy(g_player);
    g_player = nullptr;
    ShowMessageById(nullptr, IDS_CANNOT_PLAY_VIDEO, MB_OK | MB_ICONEXCLAMATION, kModuleDoc, 0, 3);
}

// PumpSystemCommands still dispatches system commands during the run, so Close is greyed to keep
// the main window from being closed under the writer.
void EnableClose(BOOL bEnable) {
    CWnd* main = AfxGetMainWnd();
    if (HWND hwnd = main ? main->GetSafeHwnd() : nullptr)
        if (HMENU menu = ::GetSystemMenu(hwnd, FALSE))
            ::EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (bEnable ? MF_ENABLED : MF_GRAYED));
}

} // namespace

void VxFillSaveRecord(const CVxDoc& doc, VIOSAVEINFO& save) {
    save = VIOSAVEINFO{};
    save.dwSize = sizeof save;
    save.wHasVideo = 1;
    save.dwHostCaps = VIO_HOST_ALPHA;
    save.dwHost12 = 1;
    // The rate is stored in thousandths of a frame per second: 25 becomes 25000 and 29.97 about
    // 29970.
    save.dwRate = static_cast<DWORD>(doc.m_dFrameRate * 1000.0);
    save.wWidth = static_cast<WORD>(doc.m_nFrameWidth);
    save.wHeight = static_cast<WORD>(doc.m_nFrameHeight);
    save.w36 = 0xFFFF;
    save.dwFrames = static_cast<DWORD>(doc.m_nFrameCount);
    save.wBitCount = 24;
    save.dwCompression = 0xFFFFFFFFu;
    save.dwKeepPartial = 1;
}

// Works in two stages: the save dialog with the objects at preview scale, then the writing with
// the same copy at full size. Returns 1 once the file is written, even if adding it to the library
// fails.
int VxCreateVideo(CVxDoc& doc) {
    EndToolAction(FALSE);
    if (zVideoInit() <= 0 || VxVideoFormatCount()() < 1) {
        // The Exit guard is declared only after this test, so the library is closed by hand here.
        zVideoExit();
        ShowMessageById(nullptr, IDS_NO_VIO_FORMAT, MB_OK | MB_ICONEXCLAMATION, kModuleDoc, 0, 0);
        return 0;
    }
    struct Exit {
        ~Exit() { zVideoExit(); }
    } exit;
    VIOSAVEINFO save{};
    VxFillSaveRecord(doc, save);
    save.dwAddToLibrary = static_cast<DWORD>(VxUIConfig().m_bVideoEnableSaveToLib);
    save.pfnHostPage = VxFillOptionsPage;
    char libraryFolder[kVideoLibraryFolderSize];
    VxVideoLibraryFolder(libraryFolder, sizeof libraryFolder);
    // The record points into a local array, so it must not be used after this function returns.
    save.pLibraryFolder = libraryFolder;
    ZVFILEDLG request{};
    request.dwKind = 5;
    request.dwFlags = 0x10;
    const CString title = VxString(IDS_CREATE_VIDEO);
    request.pszTitle = title;
    request.pRecord = &save;
    request.pfnCallback = VxSaveDlgHook;
    request.nFormat = -1;
    request.dwOfnFlags = OFN_OVERWRITEPROMPT;

    VxVideoHost host;
    host.pInfo = &save;
    host.pDoc = &doc;
    host.pBar = VxStatusBar();
    host.nFrameType = VxVideoConfig().m_nFieldBased;
    // Declared after host and so destroyed before it. It must exist before the dialog opens,
    // because the dialog hook finds the host through it.
    VxVideoRun run(&host);

    // The copy of the objects at the preview's scale, and the preview.
    host.dPreviewScale = ThumbnailScale(doc.m_nFrameWidth, doc.m_nFrameHeight);
    {
        CWaitCursor wait;
        const int count = std::max(doc.m_objs.fnGetObjNo(), 1);
        CVxStatusBar* bar = host.pBar;
        const bool progress = bar && bar->fnBeginProgress(VxString(IDS_CREATE_PREVIEW), count, TRUE);
        const int prepared = host.copy.fnRenderingPrepare(&doc.m_objs, CSized(host.dPreviewScale, host.dPreviewScale));
        // A step that returns 0 is a stop by the user, which ends the command without a message,
        // unlike a failed preparation.
        const bool stopped = prepared && progress && !bar->fnStepProgress(count);
        if (progress)
            bar->fnEndProgress();
        if (!prepared) {
            ShowLastError();
            return 0;
        }
        if (stopped)
            return 0;
        // The copy was prepared directly and not through ToPreviewScale, so the flag is set by
        // hand; otherwise ToFullSize would do nothing.
        host.bPreviewScale = true;
    }
    CBuf thumb;
    CVxDib preview;
    if (!GetFrameBufThumb(host.copy, &doc, static_cast<int>(doc.fnGetCurFrame()), doc.m_nFrameCount, thumb,
                          0) ||
        !preview.FromBuf(thumb)) {
        thumb.bufFree();
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleDoc, 0, 1);
        ShowLastError();
        return 0;
    }
    thumb.bufFree();
    // The library frees the preview with the record.
    save.pPreview = preview.Detach();

    CWnd* main = AfxGetMainWnd();
    HWND owner = main ? main->GetSafeHwnd() : nullptr;
    if (zVideoGetSaveFileName(owner, &request) < 1) {
        // The guard that frees the record is set up only after the dialog, so a cancelled dialog
        // frees it here.
        zVideoFreeSaveFileInfo(&save);
        return 0;
    }
    struct Free {
        VIOSAVEINFO* p;
        ~Free() { zVideoFreeSaveFileInfo(p); }
    } free{&save};
    if (!VxCheckWritable(save.szFileName)) {
        ShowLastError();
        return 0;
    }
    // The library choice is remembered only after the dialog was accepted and the path proved
    // writable.
    VxUIConfig().m_bVideoEnableSaveToLib = save.dwAddToLibrary ? 1 : 0;
    // Too little memory for the run: the suite says so.
    if (!zlCheckMinMemory(1, 1048576))
        return 0;
    // The options page may have chosen another frame type.
    host.nFrameType = VxVideoConfig().m_nFieldBased;
    CloseLastPlayer();
    // The windows are redrawn before the long run.
    MSG msg;
    // Only paint messages are taken, for all windows of the thread, so no command or key press is
    // handled between the dialog and the writing.
    while (::PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    // The dialog may have left the copy at preview scale, and the output scaling starts from full
    // size.
    if (!host.ToFullSize()) {
        ShowLastError();
        return 0;
    }
    // Renderings from before the run must not be delivered as its first frame or mask.
    host.bHaveFrame = host.bHaveAlpha = false;
    int result = 0;
    {
        CWaitCursor wait;
        EnableClose(FALSE);
        result = zVideoSaveVideo(owner, &save, VxSaveVideoProc);
        EnableClose(TRUE);
    }
    doc.m_nLockFlags = 0;
    // A result of 0 is a failure only if a callback set bFailed; otherwise the user stopped, and
    // the command ends silently with 0.
    if (result < 0 || (result == 0 && host.bFailed)) {
        ShowMessageById(nullptr, IDS_NO_VIDEO_FILE, MB_OK | MB_ICONEXCLAMATION, kModuleDoc, 0, 2);
        return 0;
    }
    // A stop by the user keeps its record (5200); a written file starts
    // the steps after it with none.
    if (result > 0)
        c32ResetDLLErrInfo();
    // The file itself exists at this point, so a library failure is shown but the command still
    // returns 1, without playing the file.
    if (result > 0 && save.dwAddToLibrary && !VxAddVideoToLibrary(host, save)) {
        ShowLastError();
        return 1;
    }
    if (result > 0 && VxVideoConfig().m_bPlayAfterSaved)
        PlayWritten(owner, save.szFileName);
    return result > 0 ? 1 : 0;
}

// Returns a reference, so the function that counts the formats can be replaced; VxCreateVideo
// calls it through here each time.
std::function<int()>& VxVideoFormatCount() {
    static std::function<int()> count = zVideoGetFileFmtNum;
    return count;
}

// Replaceable in the same way; PlayWritten creates its window through it.
std::function<HWND(HWND, DWORD, LPCSTR)>& VxVideoPlayerMaker() {
    static std::function<HWND(HWND, DWORD, LPCSTR)> maker = zlMCIWndCreate;
    return maker;
}

// The window may have been closed since the last play, so a stale handle is reported as null.
HWND VxLastVideoPlayer() {
    return g_player && ::IsWindow(g_player) ? g_player : nullptr;
}

void CVxDoc::OnFileCreateVideo() {
    VxCreateVideo(*this);
}
