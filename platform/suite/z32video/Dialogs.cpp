// The library's dialogs: open, save and relink over the platform's file
// dialogs with the library's panel below them, the options sheet of the
// save formats, the preview options and the file facts box.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/suite/z32video/Format.h"
#include "platform/suite/z32video/Z32VideoIds.h"
#include "platform/user/User.h"

using namespace z32video;

namespace {

// Looks up the module by the address of this very function, so strings, templates and dialogs come
// from the library's own resources even when the host program is a different module.
HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

// Loads a string from the library's resources. The buffer starts zeroed, so an id that isn't there
// gives an empty string; a text longer than 255 characters is cut.
std::string Text(UINT id) {
    char buffer[256] = {0};
    LoadStringA(Self(), id, buffer, sizeof buffer);
    return buffer;
}

// A missing control reads as empty text, which lets the callers query panels that lack the field.
// The buffer has one byte more than the reported length for the closing zero.
std::string ItemText(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return {};
    std::vector<char> buffer(static_cast<size_t>(GetWindowTextLengthA(item)) + 1, 0);
    GetWindowTextA(item, buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

// True only for an existing regular file; a folder, an empty path or a failing stat gives false.
bool IsFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Joins the patterns the way a file dialog filter wants them, with semicolons between: "*.a" and
// "*.b" become "*.a;*.b".
std::string Patterns(const Format& f) {
    std::string out;
    for (const std::string& p : f.Patterns())
        out += (out.empty() ? "" : ";") + p;
    return out;
}

// What the library knows of a file, in lines.
std::string Facts(const VIOFILEINFO& info) {
    std::string out;
    char line[256];
    // A format number the library doesn't know gives null here and is shown as "Unknown format"
    // below.
    const Format* f = FormatAt(static_cast<int>(info.dwFormat));
    const double megabytes = info.dwFileSize / (1024.0 * 1024.0);
    std::snprintf(line, sizeof line, "%s, %.2f MB", f ? f->info.szDesc : "Unknown format", megabytes);
    out += line;
    if (info.wHasVideo) {
        // Four bytes are copied into five zeroed ones, so the code always ends in a zero. Bytes
        // outside printable ASCII turn into '?', while zero bytes stay and end the text early. A
        // code that starts with a zero is left out together with its brackets.
        char code[5] = {0};
        std::memcpy(code, &info.dwCompression, 4);
        for (char& c : code)
            if (c && (c < 32 || c > 126))
                c = '?';
        // The rate is kept in thousandths of a frame per second. With three significant digits
        // 12500 shows as 12.5, and 29970 is rounded to 30.
        const double fps = info.dwRate / 1000.0;
        std::snprintf(line, sizeof line, "\nVideo: %u x %u, %u bits, %u frames at %.3g fps%s%s%s",
                      info.wWidth, info.wHeight, info.wBitCount, info.dwFrames, fps, code[0] ? " (" : "",
                      code, code[0] ? ")" : "");
        out += line;
    }
    if (info.wHasAudio) {
        // A sample rate of zero would divide by zero, so the length is then given as 0. Otherwise
        // 441000 frames at 44100 Hz make 10.0 s.
        const double seconds =
            info.dwSamplesPerSec ? static_cast<double>(info.dwAudioFrames) / info.dwSamplesPerSec : 0;
        std::snprintf(line, sizeof line, "\nSound: %u Hz, %u bits, %s, %.1f s", info.dwSamplesPerSec,
                      info.wBitsPerSample,
                      info.wChannels == 1   ? "mono"
                      : info.wChannels == 2 ? "stereo"
                                            : "channels",
                      seconds);
        out += line;
    }
    return out;
}

// One running file dialog.
struct Run {
    // Borrowed from the caller of the dialog, who must keep it alive while the dialog runs.
    LPZVFILEDLG request = nullptr;
    enum Kind { kOpen, kSave, kRelink } kind = kOpen;
    // Runs parallel to the filter list. The dialog counts its entries from 1, so entry n belongs
    // to formats[n - 1].
    std::vector<int> formats; // per filter entry the format, -1 for all
    // Kept in the run because the dialog's structure points into this string for as long as the
    // dialog is up.
    std::string filter;
    OPENFILENAMEA* ofn = nullptr;
    // Null until the library's hook procedure has seen its first message; TellPanel checks for
    // that.
    HWND panel = nullptr;
    // Open: the selection's information.
    VIOFILEINFO selection{};
    // True only while the selection holds the result of a successful zVideoGetFileInfo, which has
    // to be given back with zVideoFreeFileInfo.
    bool selected = false;
    // Save: the format shown, the one the record came with, the panel's texts.
    int format = -1;
    // Lets RunDialog put the record back to its first format when the user cancels.
    DWORD originalFormat = 0;
    // Read from the controls when the name is accepted, since the panel is gone by the time
    // RunDialog stores them in the record.
    std::string subject, description;
    // Save: the output frame the preview's scroll bar shows (empty: the picture).
    std::vector<BYTE> outputFrame;

    // Valid only for a save run; for the other kinds pRecord points to a VIOFILEINFO or is null.
    LPVIOSAVEINFO Save() const { return static_cast<LPVIOSAVEINFO>(request->pRecord); }
    // Without a host callback the answer is 0, which the callers take as "nothing supplied". The
    // inout value carries an argument in and an answer out, and is null for plain notifications.
    int Callback(int code, INT_PTR* inout) {
        if (!request->pfnCallback)
            return 0;
        return request->pfnCallback(panel, request->pRecord, code, inout);
    }
    // Frees only what was really read and then resets the record, so calling it twice in a row
    // does no harm.
    void ForgetSelection() {
        if (selected)
            zVideoFreeFileInfo(&selection);
        selected = false;
        selection = VIOFILEINFO{};
    }
};

// A stack, because a dialog may be opened on the same thread while another is still running.
// RunScope pushes and pops; the hook procedures look at the top.
thread_local std::vector<Run*> t_runs;
// Backs the pszFiles handed to the caller. That pointer holds until the next dialog on this thread
// in which files are chosen, so a caller who needs the names longer must copy them.
thread_local std::string t_files;

// The run a panel belongs to: the innermost dialog of the thread.
Run* RunOf(HWND) {
    return t_runs.empty() ? nullptr : t_runs.back();
}

// Tells the panel's procedure; true when it refused.
bool TellPanel(Run& run, WORD code, LPARAM value) {
    // With no panel there is nobody to object, so the answer is "not refused".
    if (!run.panel)
        return false;
    // A dialog answers SendMessage through this slot, and Refuse leaves a 1 in it. Without the
    // reset that old 1 could be read as a new refusal.
    SetWindowLongPtrA(run.panel, DWLP_MSGRESULT, 0);
    const LRESULT answer = SendMessageA(run.panel, WM_COMMAND, MAKEWPARAM(ZVDLG_NOTIFY_ID, code), value);
    // Only the question whether the name is all right can be refused, and only by an answer of
    // exactly 1; answers to other codes are ignored.
    return code == ZVDLG_NAMEOK && answer == 1;
}

// The path the dialog's name field gives now.
std::string CurrentPath(HWND panel) {
    // The panel is a child of the file dialog, so the request goes to its parent. An error or an
    // empty result gives an empty path.
    char path[1024] = {0};
    if (SendMessageA(GetParent(panel), CDM_GETFILEPATH, sizeof path, reinterpret_cast<LPARAM>(path)) <= 0)
        return {};
    return path;
}

std::string CurrentFolder(HWND panel) {
    char path[1024] = {0};
    SendMessageA(GetParent(panel), CDM_GETFOLDERPATH, sizeof path, reinterpret_cast<LPARAM>(path));
    return path;
}

// The dot must lie after the last slash and have something behind it: "clip.avi" counts,
// "/a.b/clip" and "clip." don't.
bool HasExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < path.size();
}

// For a file dialog's CDN_FILEOK both parts are needed: the nonzero message result says the name
// is rejected, and TRUE says the result is to be used. The dialog then stays open.
int Refuse(HWND panel) {
    SetWindowLongPtrA(panel, DWLP_MSGRESULT, 1);
    return TRUE;
}

// ---- the open side ---------------------------------------------------------------

void ShowSelection(Run& run, const std::string& path) {
    // The earlier selection is released first, before its record is filled again for the new path.
    run.ForgetSelection();
    // Folders and half-typed names end here: the panel shows the neutral text and is told that
    // nothing is selected.
    if (!IsFile(path)) {
        SetDlgItemTextA(run.panel, IDC_ZV_INFO, Text(8).c_str());
        TellPanel(run, ZVDLG_CLEARED, 0);
        return;
    }
    run.selection.dwSize = sizeof run.selection;
    std::snprintf(run.selection.szFileName, sizeof run.selection.szFileName, "%s", path.c_str());
    // The copy above cuts a path that is too long, and the cut name could belong to another file,
    // so the length is checked before the file is read.
    if (path.size() < sizeof run.selection.szFileName && zVideoGetFileInfo(&run.selection) > 0) {
        run.selected = true;
        SetDlgItemTextA(run.panel, IDC_ZV_INFO, Facts(run.selection).c_str());
    } else {
        // An unreadable file is still announced to the panel, marked by this kind. The selected
        // flag stays false, so the record is not freed later.
        run.selection.dwFileKind = ZVDLG_UNREADABLE;
        char text[400];
        // String 3 serves as the format itself and gets the path as its one argument, so a
        // translation must keep a single %s in it.
        std::snprintf(text, sizeof text, Text(3).c_str(), path.c_str());
        SetDlgItemTextA(run.panel, IDC_ZV_INFO, text);
    }
    // The panel gets a pointer to the run's own record, good only until the selection changes or
    // the dialog ends.
    TellPanel(run, ZVDLG_SELECTED, reinterpret_cast<LPARAM>(&run.selection));
}

// The names of the name field, as full paths.
std::vector<std::string> ChosenPaths(HWND panel, bool multi) {
    const std::string typed = ItemText(GetParent(panel), 0x0480);
    const std::string folder = CurrentFolder(panel);
    std::vector<std::string> names;
    // Several names stand in quotes, such as "a.avi" "b.avi": each pass takes the text between a
    // pair and goes on behind the closing quote. An empty pair is skipped and an unpaired quote
    // ends the list. A single name is left to the dialog to resolve.
    if (multi && typed.find('"') != std::string::npos) {
        for (size_t i = typed.find('"'); i != std::string::npos; i = typed.find('"', i)) {
            const size_t j = typed.find('"', i + 1);
            if (j == std::string::npos)
                break;
            if (j > i + 1)
                names.push_back(typed.substr(i + 1, j - i - 1));
            i = j + 1;
        }
    } else {
        names.push_back(CurrentPath(panel));
    }
    // Names that don't start at the root are put under the current folder; the slash is added only
    // if the folder doesn't end in one, so "/" and "a.avi" give "/a.avi".
    for (std::string& n : names)
        if (n.empty() || n[0] != '/')
            n = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + n;
    return names;
}

// Answers the OK button of the open dialog. Each chosen file is probed in turn, and the first one
// that can't be read keeps the dialog open with a message. Only then is the panel asked, with the
// information of the first file.
UINT_PTR OpenFileOk(Run& run, HWND panel) {
    const std::vector<std::string> paths = ChosenPaths(panel, run.request->dwMultiSelect != 0);
    VIOFILEINFO first{};
    for (size_t i = 0; i < paths.size(); ++i) {
        VIOFILEINFO probe{};
        probe.dwSize = sizeof probe;
        std::snprintf(probe.szFileName, sizeof probe.szFileName, "%s", paths[i].c_str());
        // Checked before the probe, since a name cut to fit the record could lead to a different
        // file.
        if (paths[i].size() >= sizeof probe.szFileName) {
            MessageBoxA(GetParent(panel), Text(4).c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
            return Refuse(panel);
        }
        if (zVideoGetFileInfo(&probe) <= 0) {
            char text[400];
            std::snprintf(text, sizeof text, Text(3).c_str(), paths[i].c_str());
            MessageBoxA(GetParent(panel), text, nullptr, MB_OK | MB_ICONEXCLAMATION);
            return Refuse(panel);
        }
        // The first file's information is kept for the panel's question below; the others were
        // read only to see that they can be.
        if (i == 0)
            first = probe;
        else
            zVideoFreeFileInfo(&probe);
    }
    // The panel may look at this record only during the call, as it is released right after. FALSE
    // lets the dialog close.
    const bool refused = TellPanel(run, ZVDLG_NAMEOK, reinterpret_cast<LPARAM>(&first));
    zVideoFreeFileInfo(&first);
    return refused ? Refuse(panel) : FALSE;
}

// ---- the save side ---------------------------------------------------------------

Format* SaveFormat(const Run& run) {
    // Goes by the record's format number, so ShowFormat and the options follow the record once
    // ChangeFormat has updated it.
    return FormatAt(static_cast<int>(run.Save()->dwFormat));
}

// Asks the format for its page into a scratch structure that is then dropped. A host page function
// counts by its mere presence and is not called here.
bool HasOptions(Run& run) {
    LPVIOSAVEINFO info = run.Save();
    Format* f = SaveFormat(run);
    PROPSHEETPAGEA page{};
    return (f && f->GetExtraSavePSPG(info, &page, 0) > 0) || info->pfnHostPage;
}

void ShowFormat(Run& run) {
    Format* f = SaveFormat(run);
    std::string text;
    if (f) {
        text = f->info.szDesc;
        // Two independent capability bits choose the wording; a format without the video bit is
        // described as sound only.
        const bool video = f->info.dwSaveCaps & VIO_CAP_VIDEO, audio = f->info.dwSaveCaps & VIO_SAVE_AUDIO;
        text += video && audio ? ": holds video and sound."
                : video        ? ": holds video only."
                               : ": holds sound only.";
    }
    SetDlgItemTextA(run.panel, IDC_ZV_FORMATINFO, text.c_str());
    EnableWindow(GetDlgItem(run.panel, IDC_ZV_OPTIONS), HasOptions(run));
}

// A negative number or the format already shown is ignored, so a repeated type change costs
// nothing. The record gets the new number before it is refreshed, and the panel and the host are
// told last, so both see the new format's settings.
void ChangeFormat(Run& run, int format) {
    if (format < 0 || format == run.format)
        return;
    run.format = format;
    run.Save()->dwFormat = static_cast<DWORD>(format);
    zVideoGetSaveFileInfo(run.Save());
    ShowFormat(run);
    run.Callback(ZVDLG_SETTINGS, nullptr);
}

// Builds a sheet from at most two pages, the format's first and then the host's, and shows nothing
// when neither supplies one.
void RunOptions(Run& run) {
    LPVIOSAVEINFO info = run.Save();
    Format* f = SaveFormat(run);
    PROPSHEETPAGEA pages[2]{};
    UINT n = 0;
    if (f && f->GetExtraSavePSPG(info, &pages[n], 0) > 0)
        ++n;
    if (info->pfnHostPage) {
        // The slot is cleared because a format that returned no page may still have written into
        // it.
        pages[n] = PROPSHEETPAGEA{};
        pages[n].dwSize = sizeof pages[n];
        if (info->pfnHostPage(&pages[n], info) > 0)
            ++n;
    }
    if (n == 0)
        return;
    // Fields the suppliers left at zero are filled in: the size the sheet needs, and the save
    // record, through which a page's procedure finds the settings. Values they set themselves are
    // kept.
    for (UINT i = 0; i < n; ++i) {
        if (!pages[i].dwSize)
            pages[i].dwSize = sizeof pages[i];
        if (!pages[i].lParam)
            pages[i].lParam = reinterpret_cast<LPARAM>(info);
    }
    std::string caption = std::string(f ? f->info.szDesc : "") + " Options";
    PROPSHEETHEADERA sheet{};
    sheet.dwSize = sizeof sheet;
    // Says that ppsp is an array of page structures; without it the sheet would expect page
    // handles.
    sheet.dwFlags = PSH_PROPSHEETPAGE;
    sheet.hwndParent = GetParent(run.panel);
    sheet.pszCaption = caption.c_str();
    sheet.nPages = n;
    sheet.ppsp = pages;
    // Only a positive result means the user confirmed. The format line and the host are then
    // brought up to date; a cancelled sheet reports nothing.
    if (PropertySheetA(&sheet) > 0) {
        ShowFormat(run);
        run.Callback(ZVDLG_SETTINGS, nullptr);
    }
}

// Bytes of a bitmap held in one block: header, colour table, bits. Gives 0 for a missing or short
// header and for sides of zero or beyond 16384; a negative height, meaning rows from the top down,
// is accepted. An 8-bit picture of 101 x 50 has rows of 104 bytes, so 40 + 256 * 4 + 5200 = 6264.
size_t PackedBitmapBytes(const BITMAPINFOHEADER* h) {
    if (!h || h->biSize < sizeof(BITMAPINFOHEADER) || h->biWidth <= 0 || h->biWidth > 16384 ||
        h->biHeight == 0 || std::abs(h->biHeight) > 16384)
        return 0;
    // Zero colours used means a full table for depths up to 8 bits, and no table above that.
    size_t colours = h->biClrUsed;
    if (colours == 0 && h->biBitCount <= 8)
        colours = size_t{1} << h->biBitCount;
    // Rows are padded to whole 32-bit units: 101 pixels of 8 bits are 808 bits, which take 26
    // units or 104 bytes.
    const size_t stride = ((static_cast<size_t>(h->biWidth) * h->biBitCount + 31) / 32) * 4;
    size_t bits = stride * static_cast<size_t>(std::abs(h->biHeight));
    // The size of compressed bits doesn't follow from width and height, so the header's own figure
    // is taken.
    if (h->biCompression != BI_RGB)
        bits = h->biSizeImage;
    return h->biSize + colours * 4 + bits;
}

// The host's result decides: below 0 leaves the picture as it was, 0 removes it, and above 0 takes
// the packed bitmap whose address came back in the answer.
void PickPicture(Run& run) {
    INT_PTR answer = 0;
    const int result = run.Callback(ZVDLG_PICTURE, &answer);
    LPVIOSAVEINFO info = run.Save();
    if (result < 0)
        return;
    FreeLocked(info->pPreview);
    info->pPreview = nullptr;
    // A frame left from the scroll bar would be drawn in place of the picture, so it is dropped.
    run.outputFrame.clear();
    const auto* picture = reinterpret_cast<const BITMAPINFOHEADER*>(answer);
    if (result > 0 && picture)
        if (const size_t bytes = PackedBitmapBytes(picture))
            info->pPreview = LockedCopy(picture, bytes);
    InvalidateRect(GetDlgItem(run.panel, IDC_ZV_PREVIEW), nullptr, TRUE);
}

void DrawPreview(Run& run, const DRAWITEMSTRUCT* item) {
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNSHADOW));
    // A frame fetched by the scroll bar goes before the record's picture.
    const auto* h = run.outputFrame.empty() ? static_cast<const BITMAPINFOHEADER*>(run.Save()->pPreview)
                                            : reinterpret_cast<const BITMAPINFOHEADER*>(run.outputFrame.data());
    if (!h || !PackedBitmapBytes(h))
        return;
    const int w = item->rcItem.right - item->rcItem.left, hgt = item->rcItem.bottom - item->rcItem.top;
    const int pw = h->biWidth, ph = std::abs(h->biHeight);
    // Fitted into the box, its shape kept.
    int dw = w, dh = ph * w / pw;
    // The width is fitted first, and the height decides if that is too tall. In a 100 x 100 box a
    // 320 x 240 picture becomes 100 x 75; a 240 x 320 one would be 133 high and so becomes 75 x
    // 100. The rest is split evenly on both sides.
    if (dh > hgt)
        dh = hgt, dw = pw * hgt / ph;
    // Must count the colours just as PackedBitmapBytes does, or the bits would be looked for in
    // the wrong place.
    size_t colours = h->biClrUsed;
    if (colours == 0 && h->biBitCount <= 8)
        colours = size_t{1} << h->biBitCount;
    const BYTE* bits = reinterpret_cast<const BYTE*>(h) + h->biSize + colours * 4;
    StretchDIBits(item->hDC, item->rcItem.left + (w - dw) / 2, item->rcItem.top + (hgt - dh) / 2, dw, dh, 0,
                  0, pw, ph, bits, reinterpret_cast<const BITMAPINFO*>(h), DIB_RGB_COLORS, SRCCOPY);
}

// The preview's scroll bar runs over the frames the save writes; the host
// draws them, so it needs a callback.
void SetUpPreviewScroll(Run& run) {
    HWND bar = GetDlgItem(run.panel, IDC_ZV_PREVIEWPOS);
    const long frames = static_cast<long>(run.Save()->dwFrames);
    // Positions are frame numbers from 0, so 250 frames give 0 to 249. With no frames the range
    // shrinks to 0 and the bar is disabled below.
    SetScrollRange(bar, SB_CTL, 0, std::max(0L, frames - 1), FALSE);
    SetScrollPos(bar, SB_CTL, 0, TRUE);
    EnableWindow(bar, run.request->pfnCallback != nullptr && frames > 0);
}

// A move of the preview's scroll bar: the host's picture of that output
// frame is shown (nothing when it has none).
void ScrollPreview(Run& run, WPARAM wParam, HWND bar) {
    int at = GetScrollPos(bar, SB_CTL), low = 0, high = 0;
    GetScrollRange(bar, SB_CTL, &low, &high);
    switch (LOWORD(wParam)) {
    case SB_LINELEFT: --at; break;
    case SB_LINERIGHT: ++at; break;
    case SB_PAGELEFT: at -= 10; break;
    case SB_PAGERIGHT: at += 10; break;
    case SB_LEFT: at = low; break;
    case SB_RIGHT: at = high; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: at = static_cast<short>(HIWORD(wParam)); break;
    // Other codes, such as the end of a scroll, don't move the bar, so the host isn't asked to
    // draw the same frame again.
    default: return;
    }
    // Steps may run past the ends: a page left from 4 gives -6, which becomes 0.
    at = std::clamp(at, low, high);
    SetScrollPos(bar, SB_CTL, at, TRUE);
    // Goes in as the frame number and comes back as the address of a packed bitmap. A host that
    // returns more than 0 must therefore have replaced the number.
    INT_PTR inout = at;
    // Emptied before asking, so when the host has no frame DrawPreview falls back to the record's
    // picture.
    run.outputFrame.clear();
    if (run.Callback(ZVDLG_PREVIEW, &inout) > 0 && inout) {
        const auto* frame = reinterpret_cast<const BITMAPINFOHEADER*>(inout);
        if (const size_t bytes = PackedBitmapBytes(frame)) {
            // The whole bitmap is copied, so later redraws don't depend on how long the host keeps
            // its block.
            const auto* first = reinterpret_cast<const BYTE*>(frame);
            run.outputFrame.assign(first, first + bytes);
        }
    }
    InvalidateRect(GetDlgItem(run.panel, IDC_ZV_PREVIEW), nullptr, TRUE);
}

// Reads the block as zero-terminated text; a null block is an empty text.
std::string LockedText(const void* block) {
    return block ? std::string(static_cast<const char*>(block)) : std::string();
}

// Replaces a text of the record only if it changed, so an untouched field keeps its block and
// pointer. An empty text is stored as null, which LockedText reads back as empty.
void PutText(void** slot, const std::string& text) {
    if (LockedText(*slot) == text)
        return;
    FreeLocked(*slot);
    *slot = text.empty() ? nullptr : LockedCopy(text.c_str(), text.size() + 2);
}

UINT_PTR SaveFileOk(Run& run, HWND panel) {
    std::string path = CurrentPath(panel);
    // A bare name gets the extension of the format's first pattern: "*.avi" without its star turns
    // "clip" into "clip.avi". Patterns of two characters or fewer have no extension to give. The
    // length check and the panel see the extended path.
    if (!HasExtension(path) && run.format >= 0) {
        const std::vector<std::string> patterns = FormatAt(run.format)->Patterns();
        if (!patterns.empty() && patterns[0].size() > 2)
            path += patterns[0].substr(1);
    }
    if (path.size() >= sizeof run.Save()->szFileName) {
        MessageBoxA(GetParent(panel), Text(4).c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
        return Refuse(panel);
    }
    // The panel has the last word, after the length check; here the value is the path's text, not
    // a file record as on the open side.
    if (TellPanel(run, ZVDLG_NAMEOK, reinterpret_cast<LPARAM>(path.c_str())))
        return Refuse(panel);
    // Taken now while the controls still exist; RunDialog writes them to the record after the
    // dialog has closed.
    run.subject = ItemText(panel, IDC_ZV_SUBJECT);
    run.description = ItemText(panel, IDC_ZV_DESCRIPTION);
    return FALSE;
}

// ---- running ---------------------------------------------------------------------

// The filter list and its formats.
void BuildFilter(Run& run) {
    std::vector<int> list;
    const LPVIOSAVEINFO save = run.kind == Run::kSave ? run.Save() : nullptr;
    for (int i = 0; i < FormatCount(); ++i) {
        const Format* f = FormatAt(i);
        // Saving needs a format that can be written and that holds the record's main content:
        // video if the record has any, otherwise sound. Opening needs only a readable format.
        if (save ? !f->CanSave() || !(f->info.dwSaveCaps & (save->wHasVideo ? VIO_CAP_VIDEO : VIO_SAVE_AUDIO))
                 : !f->CanRead())
            continue;
        if (f->Patterns().empty())
            continue;
        list.push_back(i);
    }
    std::string filter;
    run.formats.clear();
    // The entry for all formats makes sense only for opening and with more than one format. Its -1
    // keeps the format list in step with the filter entries.
    if (!save && list.size() > 1) {
        std::string all;
        for (int i : list)
            all += (all.empty() ? "" : ";") + Patterns(*FormatAt(i));
        // Each entry is a pair of zero-terminated texts, the name and the patterns. The zeros are
        // added as characters, because a "\0" literal would add nothing to the string.
        filter += Text(1) + " (" + all + ")" + '\0' + all + '\0';
        run.formats.push_back(-1);
    }
    for (int i : list) {
        const Format* f = FormatAt(i);
        filter += std::string(f->info.szDesc) + " (" + Patterns(*f) + ")" + '\0' + Patterns(*f) + '\0';
        run.formats.push_back(i);
    }
    // A further zero after the last pair marks the end of the list.
    filter += '\0';
    run.filter = filter;
}

// Keeps a run on the thread's stack for exactly as long as its dialog is up, however the block is
// left.
struct RunScope {
    explicit RunScope(Run* run) { t_runs.push_back(run); }
    ~RunScope() { t_runs.pop_back(); }
};

// The common path of the open, save and relink dialogs: check the request, build the filter, run
// the dialog with a panel and write the result back. Returns 1 for a chosen file that could be
// read or is to be saved, 0 for a cancel or a failed read, and Fail's value for an unusable
// request.
int RunDialog(HWND owner, LPZVFILEDLG request, Run::Kind kind) {
    if (!request)
        return Fail(3200, 1301);
    if (kind == Run::kSave) {
        const auto* save = static_cast<const VIOSAVEINFO*>(request->pRecord);
        // The size field is compared before anything else in the save record is used, so a record
        // of another layout or one not set up is turned away.
        if (!save || save->dwSize != sizeof(VIOSAVEINFO))
            return Fail(3200, 1302);
    }
    Run run;
    run.request = request;
    run.kind = kind;
    BuildFilter(run);
    if (run.formats.empty())
        return Fail(4029, 1303);
    LPVIOSAVEINFO save = kind == Run::kSave ? run.Save() : nullptr;
    // The entry shown first: the request's format, else the save record's.
    auto entryOf = [&run](int format) {
        // Gives the entry counted from 1, or 0 if there is none. With formats {-1, 2, 5}, format 5
        // is entry 3. Negative numbers never match, so a request of -1 falls through to entry 1.
        for (size_t i = 0; i < run.formats.size(); ++i)
            if (format >= 0 && run.formats[i] == format)
                return static_cast<int>(i) + 1;
        return 0;
    };
    int filterIndex = entryOf(request->nFormat);
    if (!filterIndex && save)
        filterIndex = entryOf(static_cast<int>(save->dwFormat));
    if (!filterIndex)
        filterIndex = 1;
    // A multiple selection returns the folder and all names in this one buffer, hence the larger
    // size.
    std::vector<char> file(kind == Run::kOpen && request->dwMultiSelect ? 32768 : 1024, 0);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = run.filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = request->pszInitialDir;
    // Held in a local string because the dialog's structure points to it until the dialog returns.
    const std::string title = request->pszTitle ? request->pszTitle
                                                : Text(kind == Run::kSave     ? 10
                                                       : kind == Run::kRelink ? 2
                                                                              : 9);
    ofn.lpstrTitle = title.c_str();
    // Of the caller's flags only these three are let through, so a request can't switch off the
    // hook or the template the panel depends on.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                (request->dwOfnFlags & (OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_SHOWHELP));
    // The Help button is of use only with a callback, since the hook procedures pass its click on
    // to the host.
    if (request->pfnCallback)
        ofn.Flags |= OFN_SHOWHELP;
    // A host panel needs both the module and the template; with only one of them the library's own
    // panel is used.
    const bool hostPanel = request->hInstance && request->lpTemplate;
    ofn.hInstance = hostPanel ? request->hInstance : Self();
    ofn.lpTemplateName = hostPanel
                             ? request->lpTemplate
                             : MAKEINTRESOURCEA(kind == Run::kSave ? IDD_ZV_SAVEPANEL : IDD_ZV_OPENPANEL);
    // A host's hook takes the place of the library's. The run's panel is then known only if that
    // hook passes messages on to the library's procedure.
    ofn.lpfnHook = request->pfnHook     ? request->pfnHook
                   : kind == Run::kSave ? zVideoFileSaveHookProc
                                        : zVideoFileOpenHookProc;
    ofn.lCustData = reinterpret_cast<LPARAM>(&run);
    run.ofn = &ofn;
    if (save) {
        // Saving replaces a file only when the user agreed.
        ofn.Flags |= OFN_OVERWRITEPROMPT;
        run.originalFormat = save->dwFormat;
        // A save filter has no entry for all formats, so this is always a real format. Setting it
        // before the dialog opens also makes a type change to the same entry a no-op.
        run.format = run.formats[static_cast<size_t>(filterIndex - 1)];
        save->dwFormat = static_cast<DWORD>(run.format);
        if (zVideoGetSaveFileInfo(save) <= 0)
            return 0;
        ofn.lpstrDefExt = "";
        std::snprintf(file.data(), file.size(), "%s", save->szFileName);
    } else {
        ofn.Flags |= OFN_FILEMUSTEXIST;
        if (kind == Run::kOpen && request->dwMultiSelect)
            ofn.Flags |= OFN_ALLOWMULTISELECT;
    }
    ofn.nFilterIndex = static_cast<DWORD>(filterIndex);
    BOOL chosen;
    {
        RunScope scope(&run);
        chosen = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
        // Releases the last selection, which the hook leaves behind whether the user confirmed or
        // cancelled.
        run.ForgetSelection();
    }
    if (!chosen) {
        // On a cancel the record goes back to the format it came with and is refreshed for it,
        // provided that number names a known format.
        if (save && run.format != static_cast<int>(run.originalFormat) && FormatAt(run.originalFormat)) {
            save->dwFormat = run.originalFormat;
            zVideoGetSaveFileInfo(save);
        }
        return 0;
    }
    if (save) {
        std::snprintf(save->szFileName, sizeof save->szFileName, "%s", file.data());
        // A host panel need not have the subject and description fields; storing the empty texts
        // would wipe those already in the record.
        if (!hostPanel) {
            PutText(&save->pText101, run.subject);
            PutText(&save->pText102, run.description);
        }
        request->nFormat = run.format;
        request->nFiles = 1;
        // The length includes the path's own zero, and a second one ends the list, the same form
        // as for opened files.
        t_files.assign(file.data(), std::strlen(file.data()) + 1);
        t_files.push_back('\0');
        request->pszFiles = t_files.c_str();
        return 1;
    }
    // The names: one path, or the folder and the names after it.
    std::vector<std::string> paths;
    const char* p = file.data();
    const std::string head = p;
    p += head.size() + 1;
    // A zero right after the first text means it is a single full path. Otherwise it is the
    // folder: "/v", "a.avi", "b.avi" become "/v/a.avi" and "/v/b.avi". The buffer starts zeroed,
    // so the end is found.
    if (!*p) {
        paths.push_back(head);
    } else {
        for (; *p; p += std::strlen(p) + 1)
            paths.push_back(p[0] == '/' ? std::string(p) : head + (head.back() == '/' ? "" : "/") + p);
    }
    t_files.clear();
    if (paths.size() == 1) {
        t_files = paths[0];
        t_files.push_back('\0');
    } else {
        // Several paths each get a leading quote and a closing zero, while a single one stands
        // without a quote. Readers of pszFiles must allow for both forms.
        for (const std::string& path : paths) {
            t_files += '"' + path;
            t_files.push_back('\0');
        }
    }
    t_files.push_back('\0');
    request->nFiles = static_cast<DWORD>(paths.size());
    request->pszFiles = t_files.c_str();
    VIOFILEINFO probe{};
    probe.dwSize = sizeof probe;
    std::snprintf(probe.szFileName, sizeof probe.szFileName, "%s", paths[0].c_str());
    auto* record = static_cast<LPVIOFILEINFO>(request->pRecord);
    LPVIOFILEINFO target = record ? record : &probe;
    // The caller's record is overwritten whole, so it needs no preparation, not even its size
    // field.
    if (record) {
        *record = probe;
    }
    if (zVideoGetFileInfo(target) <= 0)
        return 0;
    // The format found in the file, not the filter entry the user had chosen.
    request->nFormat = static_cast<int>(target->dwFormat);
    // Without a caller's record the information was read only for its format and is released here.
    // With one it stays filled, and the caller has to free it.
    if (!record)
        zVideoFreeFileInfo(&probe);
    return 1;
}

// ---- the preview options ---------------------------------------------------------

void SetNumber(HWND dialog, int id, long value) {
    // Negative values show as an empty field, the counterpart of ReadNumber's -1.
    SetDlgItemTextA(dialog, id, value < 0 ? "" : std::to_string(value).c_str());
}

// An empty field is -1; false for a value outside [low, high].
bool ReadNumber(HWND dialog, int id, double low, double high, double* value) {
    const std::string text = ItemText(dialog, id);
    if (text.find_first_not_of(' ') == std::string::npos) {
        *value = -1;
        return true;
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Blanks behind the number are allowed, but anything else, as in "12x", makes it invalid.
    while (end && *end == ' ')
        ++end;
    // Written as a negated range test so that "nan", which strtod accepts, is refused as well.
    if (!end || *end || !(v >= low && v <= high))
        return false;
    *value = v;
    return true;
}

INT_PTR CALLBACK PreviewOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the record; the branches that use it run after that.
    auto* info = reinterpret_cast<LPVIOSAVEINFO>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        info = reinterpret_cast<LPVIOSAVEINFO>(lParam);
        // All bits set stands for "as the source" and leaves the field empty; the 16-bit fields
        // use 0xFFFF in the same way.
        if (info->dwRate != 0xFFFFFFFFu) {
            char rate[32];
            std::snprintf(rate, sizeof rate, "%g", info->dwRate / 1000.0);
            SetDlgItemTextA(dialog, IDC_ZV_RATE, rate);
        }
        SetNumber(dialog, IDC_ZV_WIDTH, info->wWidth == 0xFFFF ? -1 : info->wWidth);
        SetNumber(dialog, IDC_ZV_HEIGHT, info->wHeight == 0xFFFF ? -1 : info->wHeight);
        SetNumber(dialog, IDC_ZV_SAMPLERATE,
                  info->dwOutSamplesPerSec == 0xFFFFFFFFu ? -1 : static_cast<long>(info->dwOutSamplesPerSec));
        // The order matters: the list positions 0, 1 and 2 are what the selection below and the OK
        // branch translate to and from.
        const char* channels[] = {"As source", "Mono", "Stereo"};
        const char* bits[] = {"As source", "8 bits", "16 bits"};
        for (const char* c : channels)
            SendDlgItemMessageA(dialog, IDC_ZV_CHANNELS, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c));
        for (const char* b : bits)
            SendDlgItemMessageA(dialog, IDC_ZV_BITS, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(b));
        const WORD ch = info->wOutChannels, bt = info->wOutBitsPerSample;
        SendDlgItemMessageA(dialog, IDC_ZV_CHANNELS, CB_SETCURSEL, ch == 1 ? 1 : ch == 2 ? 2 : 0, 0);
        SendDlgItemMessageA(dialog, IDC_ZV_BITS, CB_SETCURSEL, bt == 8 ? 1 : bt == 16 ? 2 : 0, 0);
        z32MoveWindow(dialog, GetWindow(dialog, GW_OWNER), 1);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            double rate, width, height, samples;
            // Everything is checked before anything is written, so a wrong entry leaves the record
            // untouched. An empty field reads as -1 and also passes the test for whole numbers,
            // while a width of 320.5 doesn't.
            int bad = 0;
            if (!ReadNumber(dialog, IDC_ZV_RATE, 0.1, 1000, &rate))
                bad = IDC_ZV_RATE;
            else if (!ReadNumber(dialog, IDC_ZV_WIDTH, 1, 16384, &width) || std::floor(width) != width)
                bad = IDC_ZV_WIDTH;
            else if (!ReadNumber(dialog, IDC_ZV_HEIGHT, 1, 16384, &height) || std::floor(height) != height)
                bad = IDC_ZV_HEIGHT;
            else if (!ReadNumber(dialog, IDC_ZV_SAMPLERATE, 1000, 192000, &samples) ||
                     std::floor(samples) != samples)
                bad = IDC_ZV_SAMPLERATE;
            if (bad) {
                // Width and height share one message; the focus then goes to the field that failed
                // and the dialog stays open.
                const UINT text = bad == IDC_ZV_RATE ? 5 : bad == IDC_ZV_SAMPLERATE ? 7 : 6;
                MessageBoxA(dialog, Text(text).c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
                SetFocus(GetDlgItem(dialog, bad));
                return TRUE;
            }
            // Rounded rather than cut, because a product such as 29.97 * 1000 may land just below
            // 29970.
            info->dwRate = rate < 0 ? 0xFFFFFFFFu : static_cast<DWORD>(std::lround(rate * 1000));
            info->wWidth = width < 0 ? 0xFFFF : static_cast<WORD>(width);
            info->wHeight = height < 0 ? 0xFFFF : static_cast<WORD>(height);
            info->dwOutSamplesPerSec = samples < 0 ? 0xFFFFFFFFu : static_cast<DWORD>(samples);
            const LRESULT ch = SendDlgItemMessageA(dialog, IDC_ZV_CHANNELS, CB_GETCURSEL, 0, 0);
            const LRESULT bt = SendDlgItemMessageA(dialog, IDC_ZV_BITS, CB_GETCURSEL, 0, 0);
            // Position 0, or no selection at all, is stored as 0xFFFF, meaning as the source.
            info->wOutChannels = ch == 1 ? 1 : ch == 2 ? 2 : 0xFFFF;
            info->wOutBitsPerSample = bt == 1 ? 8 : bt == 2 ? 16 : 0xFFFF;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

// The panel procedure of the open and relink dialogs. It finds its run on the thread's stack and
// does nothing when there is none or when the innermost one is a save.
UINT_PTR CALLBACK zVideoFileOpenHookProc(HWND panel, UINT message, WPARAM, LPARAM lParam) {
    Run* run = RunOf(panel);
    if (!run || run->kind == Run::kSave)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        run->panel = panel;
        SetDlgItemTextA(panel, IDC_ZV_INFO, Text(8).c_str());
        return TRUE;
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const OFNOTIFYA*>(lParam);
        // Covers a host hook that passes on only the notifications and not WM_INITDIALOG.
        if (!run->panel)
            run->panel = panel;
        switch (n->hdr.code) {
        case CDN_SELCHANGE:
            ShowSelection(*run, CurrentPath(panel));
            return FALSE;
        // The old selection belongs to the folder just left, so it is released and the panel is
        // told before a new one is made.
        case CDN_FOLDERCHANGE:
            run->ForgetSelection();
            SetDlgItemTextA(panel, IDC_ZV_INFO, Text(8).c_str());
            TellPanel(*run, ZVDLG_CLEARED, 0);
            return FALSE;
        case CDN_FILEOK:
            return OpenFileOk(*run, panel);
        case CDN_HELP:
            run->Callback(ZVDLG_OPENHELP, nullptr);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

// The panel procedure of the save dialog. It works directly on the caller's save record, so
// settings changed here, apart from the format, stay changed even after a cancel.
UINT_PTR CALLBACK zVideoFileSaveHookProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    Run* run = RunOf(panel);
    if (!run || run->kind != Run::kSave)
        return FALSE;
    LPVIOSAVEINFO info = run->Save();
    switch (message) {
    case WM_INITDIALOG: {
        run->panel = panel;
        SetDlgItemTextA(panel, IDC_ZV_SUBJECT, LockedText(info->pText101).c_str());
        SetDlgItemTextA(panel, IDC_ZV_DESCRIPTION, LockedText(info->pText102).c_str());
        // The library controls appear only when the record names a library folder.
        const bool library = info->pLibraryFolder != nullptr;
        ShowWindow(GetDlgItem(panel, IDC_ZV_ADDTOLIBRARY), library ? SW_SHOW : SW_HIDE);
        ShowWindow(GetDlgItem(panel, IDC_ZV_LIBRARY), library ? SW_SHOW : SW_HIDE);
        CheckDlgButton(panel, IDC_ZV_ADDTOLIBRARY, info->dwAddToLibrary ? BST_CHECKED : BST_UNCHECKED);
        EnableWindow(GetDlgItem(panel, IDC_ZV_PICTURE), run->request->pfnCallback != nullptr);
        ShowFormat(*run);
        // The host is told before the scroll bar is set up, so a frame count it fills in at this
        // point is taken into account.
        run->Callback(ZVDLG_BEGIN, nullptr);
        SetUpPreviewScroll(*run);
        return TRUE;
    }
    case WM_HSCROLL:
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(panel, IDC_ZV_PREVIEWPOS)) {
            ScrollPreview(*run, wParam, reinterpret_cast<HWND>(lParam));
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // The counterpart of ZVDLG_BEGIN. It comes on a cancel too, and before RunDialog has
        // written the chosen name to the record.
        run->Callback(ZVDLG_END, nullptr);
        return FALSE;
    case WM_DRAWITEM:
        if (wParam == IDC_ZV_PREVIEW) {
            DrawPreview(*run, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_ZV_OPTIONS:
            RunOptions(*run);
            return TRUE;
        case IDC_ZV_PICTURE:
            PickPicture(*run);
            return TRUE;
        case IDC_ZV_LIBRARY:
            run->Callback(ZVDLG_LIBRARY, nullptr);
            // The host may have changed the flag during the callback, so the check box is set from
            // the record again.
            CheckDlgButton(panel, IDC_ZV_ADDTOLIBRARY, info->dwAddToLibrary ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        case IDC_ZV_ADDTOLIBRARY:
            info->dwAddToLibrary = IsDlgButtonChecked(panel, IDC_ZV_ADDTOLIBRARY) == BST_CHECKED;
            return TRUE;
        default:
            return FALSE;
        }
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const OFNOTIFYA*>(lParam);
        if (!run->panel)
            run->panel = panel;
        switch (n->hdr.code) {
        case CDN_TYPECHANGE: {
            const DWORD index = n->lpOFN ? n->lpOFN->nFilterIndex : 0;
            // The dialog counts from 1; an index of 0 or past the list is ignored.
            if (index >= 1 && index <= run->formats.size())
                ChangeFormat(*run, run->formats[index - 1]);
            return FALSE;
        }
        case CDN_FILEOK:
            return SaveFileOk(*run, panel);
        case CDN_HELP:
            run->Callback(ZVDLG_SAVEHELP, nullptr);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

// The request's pRecord may be null; otherwise it must be a VIOFILEINFO, which is filled for the
// first chosen file.
int zVideoGetOpenFileName(HWND owner, LPZVFILEDLG request) {
    return RunDialog(owner, request, Run::kOpen);
}

int zVideoGetOpenFileNameA(HWND owner, LPZVFILEDLG request) {
    return RunDialog(owner, request, Run::kOpen);
}

// Here pRecord is required and must be a VIOSAVEINFO with its dwSize set.
int zVideoGetSaveFileName(HWND owner, LPZVFILEDLG request) {
    return RunDialog(owner, request, Run::kSave);
}

int zVideoGetSaveFileNameA(HWND owner, LPZVFILEDLG request) {
    return RunDialog(owner, request, Run::kSave);
}

// An open dialog with its own title that never sets the flag for multiple selection.
int zVideoGetRelinkFileName(HWND owner, LPZVFILEDLG request) {
    return RunDialog(owner, request, Run::kRelink);
}

// Returns 1 only after OK. A cancel, or a dialog that couldn't be created, gives 0 and leaves the
// record as it was.
int zVideoShowPreviewOption(HWND owner, LPVIOSAVEINFO info) {
    if (!info || info->dwSize != sizeof(VIOSAVEINFO))
        return Fail(3200, 1311);
    return DialogBoxParamA(Self(), MAKEINTRESOURCEA(IDD_ZV_PREVIEWOPTIONS), owner, PreviewOptionsProc,
                           reinterpret_cast<LPARAM>(info)) == IDOK
               ? 1
               : 0;
}

// Shows facts already in the record; it doesn't read the file again or free the record. A record
// whose format isn't found is refused.
int zVideoShowFileInfo(HWND owner, LPVIOFILEINFO info) {
    if (!info || !FormatOf(info))
        return Fail(3200, 1321);
    const std::string text = std::string(info->szFileName) + "\n\n" + Facts(*info);
    MessageBoxA(owner, text.c_str(), "File Information", MB_OK | MB_ICONINFORMATION);
    return 1;
}
