// The work file's information sheet and its pages.

#include "files/framestore/ZCFInfoSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "files/framestore/ZCFile.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Profile.h"
#include "platform/mfc/CWnd.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zfccomm/TimeCode.h"
#include "platform/user/User.h"

namespace {

// Shows a modal property sheet with one page on a work file and one on its base. zcfShowFileInfoEx
// gathers the figures from the file into a sheet record, and zcfShowFileInfoSheet puts copies of
// that record into two Page objects and hands their addresses to the pages. PageProc receives its
// Page in WM_INITDIALOG, keeps it in DWLP_USER and fills the controls from it once. A base that
// cannot be read leaves some controls unfilled but does not stop the sheet.
enum : int {
    kcPATH = 1941,
    kcPATHLABEL = 1951,
    kcSIZELABEL = 1952,
    kcDURATION = 1881,
    kcFRAMES = 1882,
    kcRATE = 1883,
    kcWIDTH = 1884,
    kcHEIGHT = 1885,
    kcSIZE = 1886,
    kcFILMCOLOR = 1887,
    // 1887 and 1888 each stand for two controls. The film colour is set on the Project page, the
    // marks on the video page and the format on the image page, so the shared numbers do not meet
    // in one dialog.
    kcMARKIN = 1887,
    kcMARKOUT = 1888,
    kcFORMAT = 1888,
    kcDATATYPE = 1889,
    kcBITS = 1890,
    kcCOMPRESSION = 1891,
    kcBASERATE = 1892,
    kcBASEDURATION = 1893,
    kcBASEFRAMES = 1894,
    kcFIRSTLABEL = 1895,
    kcLASTLABEL = 1896,
    kcFIRST = 1897,
    kcLAST = 1898,
    kcAUDIOLABEL = 1900,
    kcAUDIO = 1901,
    kcPARTGROUP = 1921,
};

// What one property page works from. Both pages carry the same kind, so kind alone does not tell
// which page is at hand; video is null unless the base is a video whose information could be read.
struct Page {
    tagZCFSHEETINFO info {};
    int kind = 0;
    int partial = 0;
    VIOFILEINFO* video = nullptr; // the base video's information, shared by the pages
};

// Strings and dialog templates are taken from the module that holds zcfShowFileInfo, found by that
// function's address, and not from whichever program is running.
HINSTANCE Module() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&zcfShowFileInfo));
}

// The zeroed buffer makes an id without a string come back as empty text; longer strings are cut
// at 511 characters.
std::string Text(int id) {
    char text[512] = {0};
    LoadString(Module(), static_cast<UINT>(id), text, sizeof text);
    return text;
}

std::string Grouped(unsigned long long n) {
    char separator[8] = {0};
    GetProfileString("intl", "sThousand", ",", separator, sizeof separator);
    std::string digits = std::to_string(n);
    // The first group takes the odd digits, or three when the length divides evenly, so no
    // separator leads the number: 1234567 gives "1,234,567" and 123456 gives "123,456".
    size_t lead = digits.size() % 3 ? digits.size() % 3 : 3;
    std::string out = digits.substr(0, lead);
    for (size_t i = lead; i < digits.size(); i += 3)
        out += separator + digits.substr(i, 3);
    return out;
}

// The magnitude is grouped by itself and the minus put in front, since Grouped would count a sign
// as a digit: -1234 gives "-1,234" and the unit.
std::string Count(long long n, int unit) {
    return (n < 0 ? "-" : "") + Grouped(static_cast<unsigned long long>(n < 0 ? -n : n)) + " " + Text(unit);
}

std::string RateText(float rate) {
    char text[32];
    // Exact comparison works for a rate rounded from the same decimal value: 2997/100 gives
    // "29.97", whereas 30000/1001 is a slightly larger float and comes out as "29.970" below.
    if (rate == 29.97f)
        return "29.97";
    if (rate == 23.976f)
        return "23.976";
    // Fractional rates get three decimals and whole ones none: 12.5 gives "12.500", 25 gives "25".
    if (rate != std::floor(rate))
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(rate));
    else
        std::snprintf(text, sizeof text, "%.f", static_cast<double>(rate));
    return text;
}

std::string SizeText(long long bytes) {
    // Up to 101376 bytes, which is 99 * 1024, the exact count is shown; above that the size is
    // rounded to the nearest 1024 bytes, so 102000 becomes (102000 + 512) / 1024 = 100.
    std::string pattern = Text(bytes < 101377 ? 41902 : 41901);
    std::string number = Grouped(static_cast<unsigned long long>(bytes < 101377 ? bytes : (bytes + 512) / 1024));
    char text[128];
    // The loaded string is itself the format, so it may take one %s and no other argument.
    std::snprintf(text, sizeof text, pattern.c_str(), number.c_str());
    return text;
}

std::string TimeCode(long long frames, double rate) {
    char text[32] = {0};
    zlTimeCodeGetString(static_cast<LONG>(frames), rate, 0, text);
    return text;
}

void Set(HWND page, int id, const std::string& text) {
    SetDlgItemTextA(page, id, text.c_str());
}

void InitProject(HWND page, Page& p) {
    const tagZCFSHEETINFO& in = p.info;
    Set(page, kcPATH, in.szPath);
    // An empty selection at position 0 leaves the path unmarked with the caret at its start.
    SendDlgItemMessage(page, kcPATH, EM_SETSEL, 0, 0);
    // zcfShowFileInfoEx turns empty files away, so a size of 0 arrives here only in a record given
    // straight to zcfShowFileInfoSheet.
    if (in.nFileSize == 0) {
        EnableWindow(GetDlgItem(page, kcPATHLABEL), FALSE);
        EnableWindow(GetDlgItem(page, kcPATH), FALSE);
        ShowWindow(GetDlgItem(page, kcPATH), SW_HIDE);
        EnableWindow(GetDlgItem(page, kcSIZELABEL), FALSE);
    }
    Set(page, kcDURATION, TimeCode(in.nFrames, in.fRate));
    Set(page, kcFRAMES, Count(in.nFrames, 41904));
    Set(page, kcRATE, RateText(in.fRate) + " " + Text(41903));
    Set(page, kcWIDTH, Count(in.nWidth, 41907));
    Set(page, kcHEIGHT, Count(in.nHeight, 41907));
    Set(page, kcSIZE, SizeText(in.nFileSize));
    char colour[64];
    // The colour is unpacked from the low byte up: 0x00FF8040 passes 64, 128 and 255 to the format
    // string, in that order.
    std::snprintf(colour, sizeof colour, Text(41912).c_str(), in.nFilmColor & 0xFF, (in.nFilmColor >> 8) & 0xFF,
                  (in.nFilmColor >> 16) & 0xFF);
    Set(page, kcFILMCOLOR, colour);
    // The frame range counts from 1 and includes its last frame, so in a file of 100 frames 1 to
    // 100 is the whole and the range controls stay hidden even when partial is set.
    const bool whole = in.nFirstFrame == 1 && in.nLastFrame == in.nFrames;
    const bool show = p.partial && !whole;
    for (int id : {kcPARTGROUP, kcFIRSTLABEL, kcLASTLABEL, kcFIRST, kcLAST})
        ShowWindow(GetDlgItem(page, id), show ? SW_SHOW : SW_HIDE);
    if (show) {
        // Timecodes count from 0, hence the step down: first frame 1 is shown as the timecode of
        // frame 0.
        Set(page, kcFIRST, TimeCode(in.nFirstFrame - 1, in.fRate));
        Set(page, kcLAST, TimeCode(in.nLastFrame - 1, in.fRate));
    }
}

void InitVideo(HWND page, Page& p) {
    const tagZCFSHEETINFO& in = p.info;
    Set(page, kcPATH, in.szBasePath);
    SendDlgItemMessage(page, kcPATH, EM_SETSEL, 0, 0);
    // The marks are passed on unshifted, unlike the frame range on the Project page, because they
    // already count from 0.
    Set(page, kcMARKIN, TimeCode(in.nMarkIn, in.fRate));
    Set(page, kcMARKOUT, TimeCode(in.nMarkOut, in.fRate));
    VIOFILEINFO* v = p.video;
    // Path and marks come from the record and are in place by now; the rest needs the base's own
    // information, so those controls keep their template state.
    if (!v)
        return;
    Set(page, kcBITS, std::to_string(v->wBitCount) + " " + Text(41906));
    char text[512] = {0};
    zVideoGetMiscData(v, VIO_MISC_COMPRESSION, text, sizeof text);
    Set(page, kcCOMPRESSION, text[0] ? std::string(text) : Text(41911));
    // dwRate is in thousandths of a frame per second, so 25000 gives 25. The two named rates use
    // the very literals RateText compares with, which makes its exact match hold.
    const float baseRate = v->dwRate == 29970 ? 29.97f : v->dwRate == 23976 ? 23.976f : v->dwRate / 1000.0f;
    Set(page, kcBASERATE, RateText(baseRate) + " " + Text(41903));
    // The base's length is turned into timecode at the work file's rate, the same rate as the
    // marks above, and not at baseRate.
    Set(page, kcBASEDURATION, TimeCode(v->dwFrames, in.fRate));
    Set(page, kcBASEFRAMES, Count(v->dwFrames, 41904));
    char audio[512] = {0};
    if (v->wHasAudio)
        zVideoGetMiscData(v, VIO_MISC_AUDIOTEXT, audio, sizeof audio);
    if (audio[0])
        Set(page, kcAUDIO, audio);
    else
        EnableWindow(GetDlgItem(page, kcAUDIOLABEL), FALSE);
}

void InitImage(HWND page, Page& p) {
    Set(page, kcPATH, p.info.szBasePath);
    SendDlgItemMessage(page, kcPATH, EM_SETSEL, 0, 0);
    HGLOBAL data = zfFileGetFileData(p.info.szBasePath, nullptr);
    if (!data) {
        // A picture that cannot be read is no failure of the sheet, so the recorded error is
        // dropped and the page shows the path alone.
        c32ResetDLLErrInfo();
        return;
    }
    const ZFFILEDATA* d = static_cast<const ZFFILEDATA*>(GlobalLock(data));
    std::string type;
    // A data type outside the listed values falls back to the bit depth, for example "24" followed
    // by string 41906.
    switch (d->image.dwDataType) {
    case 2: type = Text(41935); break;
    case 4: type = Text(41931); break;
    case 8: type = Text(41932); break;
    case 16: type = Text(41934); break;
    case 32: type = Text(41933); break;
    case 64: type = Text(41936); break;
    default: type = std::to_string(d->image.dwBits) + " " + Text(41906);
    }
    Set(page, kcDATATYPE, type);
    // The format description is a second global block with its own lock and is freed here; data
    // must stay locked until after this because d points into it.
    if (HGLOBAL format = zfFileGetFormatInfo(static_cast<int>(d->dwFormat))) {
        if (const ZFFORMATINFO* f = static_cast<const ZFFORMATINFO*>(GlobalLock(format))) {
            Set(page, kcFORMAT, f->szDesc);
            GlobalUnlock(format);
        }
        GlobalFree(format);
    }
    GlobalUnlock(data);
    z32FileFreeFileData(data);
}

// The sheet shows OK alone, where Help stands (the last button of the row
// when the sheet laid out no Help button).
void OnlyOk(HWND sheet) {
    HWND ok = GetDlgItem(sheet, IDOK);
    // Cancel's visibility doubles as the mark that this has run: the code below hides it, so later
    // page changes stop here and do not move OK again.
    if (!(GetWindowLongA(GetDlgItem(sheet, IDCANCEL), GWL_STYLE) & WS_VISIBLE))
        return; // done already
    RECT place {};
    // Each visible button overwrites place, so the last one in this list wins: 9 if shown, else
    // 0x3021, else Cancel.
    for (int id : {IDCANCEL, 0x3021, 9}) {
        HWND button = GetDlgItem(sheet, id);
        RECT r {};
        if (button && (GetWindowLongA(button, GWL_STYLE) & WS_VISIBLE) && GetWindowRect(button, &r) && r.right > r.left)
            place = r;
    }
    for (int id : {IDCANCEL, 0x3021, 9}) {
        // Cancel is hidden but stays enabled, because the dialog manager ignores Esc and the close
        // box while the IDCANCEL button is disabled.
        EnableWindow(GetDlgItem(sheet, id), id == IDCANCEL);
        ShowWindow(GetDlgItem(sheet, id), SW_HIDE);
    }
    if (ok && place.right > place.left) {
        // GetWindowRect gives screen coordinates, while MoveWindow expects a child's place in its
        // parent's client area.
        MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&place), 2);
        MoveWindow(ok, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
    }
}

INT_PTR CALLBACK PageProc(HWND page, UINT msg, WPARAM, LPARAM lParam) {
    // Null for messages that arrive before WM_INITDIALOG has stored the pointer.
    Page* p = reinterpret_cast<Page*>(GetWindowLongPtr(page, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        // For a property page, lParam points to its PROPSHEETPAGE, whose own lParam carries the
        // Page.
        const PROPSHEETPAGEA* psp = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
        p = reinterpret_cast<Page*>(psp->lParam);
        SetWindowLongPtr(page, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
        // pszTemplate holds a number put there by MAKEINTRESOURCE, and 5805 is the Project page.
        // It is tested first because both pages have the same kind.
        if (reinterpret_cast<uintptr_t>(psp->pszTemplate) == 5805) {
            InitProject(page, *p);
        } else if (p->kind == ZCF_BASE_VIDEO) {
            InitVideo(page, *p);
        } else if (p->kind == ZCF_BASE_IMAGE) {
            InitImage(page, *p);
        }
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // The sheet has laid out its buttons by the time a page is shown.
        if (hdr->code == PSN_SETACTIVE)
            OnlyOk(GetParent(page));
        // kind is the same on both pages, so the presence of a control that InitVideo fills picks
        // out the video page.
        if (hdr->code == PSN_SETACTIVE && p && p->kind == ZCF_BASE_VIDEO &&
            GetDlgItem(page, kcBASEFRAMES) != nullptr)
            SetFocus(GetDlgItem(GetParent(page), IDOK));
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace

// Module uses this function's address to find the module, so it has to stay in the one that holds
// the resources.
int zcfShowFileInfo() {
    return 1;
}

// nKind overrides the kind stored in the record. Given a record the result is 1, whatever became
// of the base or the sheet.
int zcfShowFileInfoSheet(const tagZCFSHEETINFO* pInfo, int nKind, CWnd* pParent, int bPartial) {
    if (!pInfo)
        return 0;
    // Each page works on a copy of the record; the base video's information
    // is read once for both.
    Page project, source;
    project.info = source.info = *pInfo;
    project.info.nKind = source.info.nKind = nKind;
    project.kind = source.kind = nKind;
    project.partial = source.partial = bPartial;
    VIOFILEINFO video {};
    bool haveVideo = false;
    if (nKind == ZCF_BASE_VIDEO) {
        video.dwSize = sizeof video;
        std::snprintf(video.szFileName, sizeof video.szFileName, "%s", pInfo->szBasePath);
        haveVideo = zVideoGetFileInfo(&video) == 1;
        // An unreadable video is tolerated: the error is cleared, video stays null and InitVideo
        // shows just the path and the marks.
        if (!haveVideo)
            c32ResetDLLErrInfo();
    }
    source.video = project.video = haveVideo ? &video : nullptr;
    const int sourceTemplate = nKind == ZCF_BASE_VIDEO ? 5802 : nKind == ZCF_BASE_IMAGE ? 5803 : 5804;
    PROPSHEETPAGEA pages[2] {};
    for (int i = 0; i < 2; ++i) {
        pages[i].dwSize = sizeof pages[i];
        pages[i].hInstance = Module();
        pages[i].pszTemplate = MAKEINTRESOURCE(i == 0 ? 5805 : sourceTemplate);
        pages[i].pfnDlgProc = PageProc;
        pages[i].lParam = reinterpret_cast<LPARAM>(i == 0 ? &project : &source);
    }
    std::string caption = Text(41910);
    PROPSHEETHEADERA header {};
    header.dwSize = sizeof header;
    // Without PSH_MODELESS the call returns once the sheet is closed, which keeps project, source,
    // video and caption alive for as long as the pages use them.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    CWnd* parent = pParent ? pParent : AfxGetMainWnd();
    header.hwndParent = parent ? parent->GetSafeHwnd() : nullptr;
    header.hInstance = Module();
    header.pszCaption = caption.c_str();
    header.nPages = 2;
    header.ppsp = pages;
    PropertySheetA(&header);
    if (haveVideo)
        zVideoFreeFileInfo(&video);
    return 1;
}

int zcfShowFileInfoEx(const char* pszPath, int bPartial) {
    if (!pszPath || !*pszPath)
        return 0;
    struct stat st {};
    if (stat(pszPath, &st) != 0 || st.st_size == 0)
        return 0;
    CZCFile file;
    if (file.fnOpenZCFile(pszPath, 1) != 1)
        return 0;
    tagZCFHEADER h {};
    tagZCFBVINFO bv {};
    if (file.fnLoadHeader(&h, sizeof h) != 1 || file.fnLoadBVInfo(&bv, sizeof bv) != 1) {
        file.fnCloseZCFile(0);
        return 0;
    }
    // A base moved beside the work file is shown where it is now.
    char found[260] = {0};
    // For a work file without a base the search succeeds but leaves found untouched, hence the
    // second test. When the base is nowhere to be found, the stored path is shown.
    if (file.fnFindBaseVideo(pszPath, found) == 1 && found[0])
        std::snprintf(bv.szPath, sizeof bv.szPath, "%s", found);
    file.fnCloseZCFile(0);
    tagZCFSHEETINFO info {};
    info.nFrames = h.nFrames;
    info.fRate = h.wRateDen ? static_cast<float>(h.wRateNum) / h.wRateDen : 0.0f;
    info.nWidth = h.nWidth;
    info.nHeight = h.nHeight;
    // The record holds the size in 32 bits, so larger files are shown as 2147483647 bytes, that is
    // 2,097,152 after SizeText's rounding.
    info.nFileSize = static_cast<int32_t>(std::min<long long>(st.st_size, INT32_MAX));
    info.nFirstFrame = h.nFirstFrame;
    info.nLastFrame = h.nLastFrame;
    info.nMarkIn = bv.nMarkIn;
    info.nMarkOut = bv.nMarkOut;
    info.nFilmColor = h.nFilmColor;
    std::snprintf(info.szPath, sizeof info.szPath, "%s", pszPath);
    // The precision stops the copy at 259 characters, which leaves room in szBasePath for the
    // terminating zero.
    std::snprintf(info.szBasePath, sizeof info.szBasePath, "%.*s", 259, bv.szPath);
    std::string title = kn::PathFileName(pszPath);
    if (title.empty())
        return 0;
    std::snprintf(info.szTitle, sizeof info.szTitle, "%s", title.c_str());
    return zcfShowFileInfoSheet(&info, bv.nKind, nullptr, bPartial);
}
