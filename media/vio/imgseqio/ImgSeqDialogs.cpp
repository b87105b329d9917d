// The Define Image Sequence dialog (also Relink Image Sequence) and the
// Select Image Sequence dialog that picks and counts the first image.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "media/vio/imgseqio/ImgSeq.h"
#include "media/vio/imgseqio/ImgSeqIds.h"
#include "platform/base/Strings.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/DrawDib.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Paths.h"
#include "platform/suite/z32brows/Z32Brows.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/suite/z32comm/PathText.h"
#include "platform/user/User.h"

namespace imgseq {
namespace {

namespace fs = std::filesystem;

// Ceiling of the loop in Count, with the first image included. A longer run is reported as 10000
// images, and that number also becomes the top of the spin range.
constexpr int kMaxImages = 10000;

// Works byte by byte on its own copy. The cast to unsigned char is needed because tolower has no
// defined result for a negative char, which bytes above 127 can be.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads at most `limit` characters and cuts longer text there. The buffer has one byte more for
// the terminator that GetDlgItemTextA writes, and the string is then shrunk to the number of
// characters copied, so no padding zeros remain.
std::string ItemText(HWND dialog, int id, int limit = 260) {
    std::string text(static_cast<size_t>(limit) + 1, '\0');
    const UINT n = GetDlgItemTextA(dialog, id, text.data(), limit + 1);
    text.resize(n);
    return text;
}

// The extension rule: the wanted extension is appended to a path with none,
// with one of four or more characters, or with another of up to three;
// one that already ends in it stays. Nothing is appended that would reach
// 260 characters.
std::string WithExtension(const std::string& path, const std::string& wanted) {
    // An empty `wanted` comes from a filter entry without a format of its own; the name is then
    // taken as typed.
    if (wanted.empty())
        return path;
    // The comparison ignores case: with "bmp" wanted, "shot.BMP" stays as it is, while "shot.v01"
    // becomes "shot.v01.bmp" because the old ending is kept and not replaced.
    const std::string ext = ExtensionOf(path);
    if (!ext.empty() && _stricmp(ext.c_str(), wanted.c_str()) == 0)
        return path;
    const std::string longer = path + "." + wanted;
    return longer.size() >= MAX_PATH ? path : longer;
}

// Turns a rate in thousandths into text that ParseRate can read back. 29970 gives "29.970" and
// then "29.97"; 30000 gives "30.000", then "30." and finally "30". The point stops the first loop,
// so zeros of the whole part are never stripped.
std::string RateText(DWORD rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%03u", rate / 1000, rate % 1000);
    std::string s = text;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// Reads the rate field: a whole number of 1 to 30 with up to three
// decimals (30 with none). 0 and the failing place when it is refused.
DWORD ParseRate(const std::string& text, int* point) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // `digits` records that at least one digit was read, so that ".5" or an empty field is refused
    // and not taken as a zero.
    long whole = 0;
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // The cap keeps a long row of digits from overflowing; any value that large is refused by
        // the range test below anyway.
        whole = std::min<long>(whole * 10 + (text[i] - '0'), 1000000);
        digits = true;
        ++i;
    }
    long decimals = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // The weight runs 100, 10, 1 and then 0, so "29.97" adds 900 and 70 for a result of 29970.
        // Digits after the third are read but add nothing.
        int weight = 100;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            decimals += weight * (text[i] - '0');
            weight /= 10;
            ++i;
        }
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    *point = 301;
    // After the trailing blanks the whole text must be used up, so "25 fps" is refused. `point`
    // holds 301 even on success; the caller reads it only when the result is 0.
    if (!digits || i != text.size() || whole < 1 || whole > 30)
        return 0;
    // The upper bound is exactly 30, so "30.5" passes the range test on its whole part and must be
    // caught here. "30.000" has no decimals in value and is accepted.
    if (whole == 30 && decimals > 0) {
        *point = 302;
        return 0;
    }
    // The result is in thousandths of a frame per second. Since the whole part is at least 1, an
    // accepted rate is never 0, which leaves 0 free to mean refusal.
    return static_cast<DWORD>(whole * 1000 + decimals);
}

// ---- Select Image Sequence ----------------------------------------------------

struct SelectState {
    // Only the first image's name, size, depth and scalable mark are filled in here. RunSelect
    // copies them to the caller's header once the dialog is accepted.
    ZisHeader header{};
    // Filled by ReadingFilter in the order of the dialog's filter entries. Each value is an index
    // from 0 into Plugin().formats, or negative for an entry that stands for no single format.
    std::vector<int> filterFormats;
    int filter = 0; // entry from 0
    // The full name that was last examined. NameChanged compares against it so that repeated
    // notifications for the same name do not load the whole run again.
    std::string last;
    // Images found by Count, 0 while no valid first image is named. On OK it is lowered to the
    // number the user entered.
    int count = 0;
    bool scalable = false;
    std::vector<BYTE> preview; // a packed bitmap shown in the reserved area
    // Opened at the first painting of a preview and closed in WM_DESTROY.
    HDRAWDIB drawdib = nullptr;
    // The file dialog's own window procedure, saved while ParentProc stands in its place. It must
    // be put back before the template goes away.
    WNDPROC parentProc = nullptr;
    HWND child = nullptr;
};

// Gives null until WM_INITDIALOG has stored the pointer, so messages that arrive earlier have to
// be handled without a state.
SelectState* SelectOf(HWND child) {
    return reinterpret_cast<SelectState*>(GetWindowLongPtrA(child, DWLP_USER));
}

// Maps the chosen filter entry to a format and then to its extension. An entry out of range or
// without a format gives an empty string, which makes WithExtension leave the name alone.
std::string FilterExtension(const SelectState& s) {
    if (s.filter < 0 || s.filter >= static_cast<int>(s.filterFormats.size()))
        return "";
    const int format = s.filterFormats[static_cast<size_t>(s.filter)];
    return format < 0 ? "" : Plugin().formats[static_cast<size_t>(format)].szExt;
}

// The button is enabled only when the filter names one particular format and that format has open
// options, so it has to be called again whenever the filter changes.
void EnableOpenOptions(HWND child, const SelectState& s) {
    bool enabled = false;
    if (s.filter >= 0 && s.filter < static_cast<int>(s.filterFormats.size())) {
        const int format = s.filterFormats[static_cast<size_t>(s.filter)];
        enabled = format >= 0 && Plugin().formats[static_cast<size_t>(format)].bOpenOptions;
    }
    EnableWindow(GetDlgItem(child, IDC_OPTIONSBUTTON), enabled);
}

// Returns the dialog to the state with no valid image: count 0, no preview, count fields disabled.
// It leaves `last` alone; NameChanged sets or clears that itself.
void Reset(HWND child, SelectState& s) {
    s.count = 0;
    s.preview.clear();
    s.header.szFirstImage[0] = '\0';
    // ShowPreview hides this button once a picture is shown, so it has to be made visible again as
    // well as disabled.
    ShowWindow(GetDlgItem(child, IDC_PREVIEWBUTTON), SW_SHOW);
    EnableWindow(GetDlgItem(child, IDC_PREVIEWBUTTON), FALSE);
    SetDlgItemTextA(child, IDC_COLLECT, "");
    SetDlgItemTextA(child, IDC_FILEINFO, "");
    EnableWindow(GetDlgItem(child, IDC_COLLECT), FALSE);
    EnableWindow(GetDlgItem(child, IDC_COLLECTSPIN), FALSE);
    InvalidateRect(child, nullptr, TRUE);
}

std::string TypeText(DWORD type) {
    switch (type) {
    case ZF_TYPE_RGB24:
        return Text(IDS_TYPE_RGB24);
    case ZF_TYPE_INDEX8:
        return Text(IDS_TYPE_INDEX8);
    case ZF_TYPE_INDEX4:
        return Text(IDS_TYPE_INDEX4);
    case ZF_TYPE_RGB16:
        return Text(IDS_TYPE_RGB16);
    default:
        return Text(IDS_TYPE_GRAY8);
    }
}

// Counts the images from the first: they must exist and have its size (and
// depth, for images that are not scalable).
void Count(HWND child, SelectState& s, const std::string& path) {
    int point = 0;
    // A first image that does not load leaves everything as Reset left it, with a count of 0, and
    // CDN_FILEOK will then refuse to close the dialog.
    HGLOBAL first = LoadImage(path.c_str(), &point);
    if (!first)
        return;
    // The values are copied out while the block is locked, since the image is freed before the
    // loop starts. At most one image of the run is held beside the first one's numbers.
    const ZFFILEDATA* d = static_cast<const ZFFILEDATA*>(GlobalLock(first));
    const LONG width = d->image.lWidth, height = d->image.lHeight;
    const DWORD bits = d->image.dwBits, type = d->image.dwDataType, format = d->dwFormat;
    s.scalable = d->wKind == ZF_KIND_SCALABLE;
    GlobalUnlock(first);
    z32FileFreeFileData(first);
    std::snprintf(s.header.szFirstImage, sizeof s.header.szFirstImage, "%s", path.c_str());
    s.header.wWidth = static_cast<WORD>(width);
    s.header.wHeight = static_cast<WORD>(height);
    s.header.wBits = static_cast<WORD>(bits);
    s.header.wScalable = s.scalable ? ZF_KIND_SCALABLE : 0;
    int count = 1;
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "%s", path.c_str());
    // NextName advances `name` in place, so each pass checks the following image. The run ends at
    // the first name that is missing, does not load or does not match: with images 1, 2, 3 and 5
    // present the count is 3.
    while (count < kMaxImages && NextName(name, false) && zfIsFileExist(name)) {
        HGLOBAL next = LoadImage(name, &point);
        if (!next)
            break;
        const ZFFILEDATA* n = static_cast<const ZFFILEDATA*>(GlobalLock(next));
        // Width and height must match for every image. Depth is compared only when the first image
        // is not scalable, so a 24-bit run of that kind stops at an 8-bit image of the same size.
        const bool same =
            n->image.lWidth == width && n->image.lHeight == height && (s.scalable || n->image.dwBits == bits);
        GlobalUnlock(next);
        z32FileFreeFileData(next);
        if (!same)
            break;
        ++count;
    }
    // This is also reached when the loop ended on an image that failed to load, which here is just
    // the end of the run and not an error to report.
    c32ResetDLLErrInfo();
    s.count = count;
    EnableWindow(GetDlgItem(child, IDC_PREVIEWBUTTON), TRUE);
    // The format number in the file data counts from 1, so it is checked against both ends and
    // lowered by one before it indexes the table. An unknown number gives an empty description.
    const std::string desc =
        format >= 1 && format <= Plugin().formats.size() ? Plugin().formats[format - 1].szDesc : "";
    char size[96];
    std::snprintf(size, sizeof size, Text(IDS_SIZE).c_str(), static_cast<int>(width),
                  static_cast<int>(height));
    SetDlgItemTextA(child, IDC_FILEINFO, (desc + ",  " + TypeText(type) + ",  " + size).c_str());
    SendDlgItemMessageA(child, IDC_COLLECT, EM_LIMITTEXT, 4, 0);
    // In MAKELPARAM the low word is the upper limit and the high word the lower one, so the range
    // is 1 to `count`. The position starts at the top, which offers the whole run.
    SendDlgItemMessageA(child, IDC_COLLECTSPIN, UDM_SETRANGE, 0, MAKELPARAM(count, 1));
    SendDlgItemMessageA(child, IDC_COLLECTSPIN, UDM_SETPOS, 0, MAKELPARAM(count, 0));
    SetDlgItemInt(child, IDC_COLLECT, static_cast<UINT>(count), FALSE);
    EnableWindow(GetDlgItem(child, IDC_COLLECT), TRUE);
    EnableWindow(GetDlgItem(child, IDC_COLLECTSPIN), TRUE);
}

// Called for each edit of the name field, for a selection in the list and once more on OK. It
// builds a full name from the field, the folder and the filter's extension, and examines the
// images only if that name differs from the last one.
void NameChanged(HWND child, SelectState& s) {
    HWND parent = GetParent(child);
    std::string name = ItemText(parent, 0x0480);
    // The blanks are removed inside the string's own buffer, so its length has to be taken again
    // from the terminator.
    zfdRemoveBlanks(name.data());
    name.resize(std::strlen(name.c_str()));
    if (name.empty()) {
        // Forgetting the last name lets the same name be examined again when it is typed after the
        // field was emptied.
        s.last.clear();
        Reset(child, s);
        return;
    }
    // A name that does not start with a slash is relative to the folder the dialog shows, so that
    // folder is put in front of it.
    if (name[0] != '/') {
        char folder[MAX_PATH] = {0};
        SendMessageA(parent, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
        name = kn::JoinPath(folder, name);
    }
    if (name.size() >= MAX_PATH)
        return;
    name = WithExtension(name, FilterExtension(s));
    // The comparison comes after the extension is added, so "shot01" and "shot01.bmp" count as one
    // name under a "bmp" filter.
    if (_stricmp(name.c_str(), s.last.c_str()) == 0)
        return;
    // Reset must come before Count: Count returns early when loading fails, and the fields of the
    // previous image would otherwise stay on show.
    Reset(child, s);
    s.last = name;
    Count(child, s, name);
}

// The reserved area less 2 pixels each side: the picture keeps its aspect
// ratio, centred, on the area's bottom, with a 2-pixel frame.
void PaintPreview(HWND child, HDC dc, SelectState& s) {
    if (s.preview.empty())
        return;
    RECT area{};
    // The control is hidden and serves only to mark the place; its rectangle is still valid. It is
    // read in screen coordinates and mapped to the child's.
    GetWindowRect(GetDlgItem(child, IDC_PREVIEWAREA), &area);
    MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&area), 2);
    // Of the 4 pixels taken from each side, 2 are for the frame that is drawn around the picture
    // and 2 stay clear.
    InflateRect(&area, -4, -4);
    const BITMAPINFOHEADER* b = reinterpret_cast<const BITMAPINFOHEADER*>(s.preview.data());
    const int bw = b->biWidth, bh = std::abs(b->biHeight);
    const int aw = area.right - area.left, ah = area.bottom - area.top;
    if (aw <= 0 || ah <= 0 || bw <= 0 || bh <= 0)
        return;
    // The full width is tried first, and the full height if that is too tall. In an area of 100 by
    // 80, a picture of 640 by 480 gets 100 by 75. One of 480 by 640 would need a height of 133, so
    // it gets 60 by 80 and starts 20 pixels from the left.
    int w = aw, h = MulDiv(bh, aw, bw);
    if (h > ah)
        h = ah, w = MulDiv(bw, ah, bh);
    RECT pic{area.left + (aw - w) / 2, area.bottom - h, area.left + (aw - w) / 2 + w, area.bottom};
    RECT frame = pic;
    InflateRect(&frame, 2, 2);
    DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
    if (!s.drawdib)
        s.drawdib = DrawDibOpen();
    // The pixels follow the header and the colour table, so the table's length is needed to find
    // them. Up to 8 bits it is biClrUsed entries, or the full table if that is 0: 256 entries of 4
    // bytes, or 1024 bytes, for 8 bits.
    const int colours = b->biBitCount <= 8 ? (b->biClrUsed ? b->biClrUsed : (1 << b->biBitCount)) : 0;
    DrawDibDraw(s.drawdib, dc, pic.left, pic.top, w, h, const_cast<BITMAPINFOHEADER*>(b),
                const_cast<BYTE*>(s.preview.data() + b->biSize + 4 * colours), 0, 0, bw, bh, 0);
}

void ShowPreview(HWND child, SelectState& s) {
    int point = 0;
    // Count freed its copy of the first image, so it is loaded again here. On failure the button
    // stays and the user may try once more.
    HGLOBAL data = LoadImage(s.header.szFirstImage, &point);
    if (!data)
        return;
    // Room for the header, a colour table of 256 entries of 4 bytes (1024 bytes) and the pixel
    // rows. The depth is taken as at least 8 bits, so images of lower depth get a buffer sized for
    // 8.
    s.preview.assign(sizeof(BITMAPINFOHEADER) + 1024 +
                         static_cast<size_t>(Stride(s.header.wWidth, std::max<int>(s.header.wBits, 8))) *
                             s.header.wHeight,
                     0);
    if (!ReadColour(data, reinterpret_cast<BITMAPINFOHEADER*>(s.preview.data())))
        s.preview.clear();
    z32FileFreeFileData(data);
    if (!s.preview.empty())
        ShowWindow(GetDlgItem(child, IDC_PREVIEWBUTTON), SW_HIDE);
    InvalidateRect(child, nullptr, TRUE);
}

// Replaces the file dialog's window procedure while the template lives. It finds its state through
// the window property, acts on the messages of interest and then passes every one on to the saved
// procedure.
LRESULT CALLBACK ParentProc(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
    SelectState* s = reinterpret_cast<SelectState*>(GetPropA(parent, "ZisSelect"));
    if (!s)
        return DefWindowProcA(parent, message, wParam, lParam);
    // Typing in the name field reaches the template as well.
    if (message == WM_COMMAND && LOWORD(wParam) == 0x0480 && HIWORD(wParam) == EN_CHANGE && s->child)
        NameChanged(s->child, *s);
    // The preview may have to be drawn with other colours after a palette change; the background
    // need not be erased for that.
    if (message == WM_PALETTECHANGED || message == WM_QUERYNEWPALETTE)
        InvalidateRect(s->child, nullptr, FALSE);
    return CallWindowProcA(s->parentProc, parent, message, wParam, lParam);
}

UINT_PTR CALLBACK SelectHook(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    SelectState* s = SelectOf(child);
    switch (message) {
    case WM_INITDIALOG: {
        const OPENFILENAMEA* ofn = reinterpret_cast<const OPENFILENAMEA*>(lParam);
        // At WM_INITDIALOG lParam points to the OPENFILENAME, whose lCustData carries the address
        // of RunSelect's state. It is stored in the window so that SelectOf finds it from then on.
        s = reinterpret_cast<SelectState*>(ofn->lCustData);
        SetWindowLongPtrA(child, DWLP_USER, ofn->lCustData);
        s->child = child;
        HWND parent = GetParent(child);
        // The property is set before the procedure is replaced, because ParentProc looks for its
        // state there from its first message on.
        SetPropA(parent, "ZisSelect", s);
        s->parentProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ParentProc)));
        z32MoveWindow(parent, GetWindow(parent, GW_OWNER), 1);
        // These controls only hold positions in the template; the preview is drawn by WM_PAINT on
        // the child itself.
        ShowWindow(GetDlgItem(child, IDC_PREVIEWPICTURE), SW_HIDE);
        ShowWindow(GetDlgItem(child, IDC_PREVIEWFRAME), SW_HIDE);
        ShowWindow(GetDlgItem(child, IDC_PREVIEWAREA), SW_HIDE);
        Reset(child, *s);
        EnableOpenOptions(child, *s);
        return TRUE;
    }
    case WM_DESTROY:
        if (s) {
            HWND parent = GetParent(child);
            // The procedure goes back before the property is removed. In the other order
            // ParentProc could run without a state and pass a message to the default procedure
            // instead of the dialog's own.
            SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s->parentProc));
            RemovePropA(parent, "ZisSelect");
            if (s->drawdib)
                DrawDibClose(s->drawdib);
            s->drawdib = nullptr;
            WinHelpA(child, Plugin().helpPath.c_str(), HELP_QUIT, 0);
        }
        break;
    case WM_PAINT:
        if (s) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(child, &ps);
            PaintPreview(child, dc, *s);
            EndPaint(child, &ps);
            return TRUE;
        }
        break;
    case WM_NOTIFY: {
        const NMHDR* h = reinterpret_cast<const NMHDR*>(lParam);
        if (!s)
            break;
        switch (h->code) {
        case CDN_SELCHANGE:
            NameChanged(child, *s);
            return TRUE;
        case CDN_FOLDERCHANGE:
            // The name belonged to the folder just left. Emptying the field raises a change
            // notification, by which NameChanged clears the old count and preview.
            SetDlgItemTextA(GetParent(child), 0x0480, "");
            return TRUE;
        case CDN_TYPECHANGE: {
            const OFNOTIFYA* n = reinterpret_cast<const OFNOTIFYA*>(lParam);
            // nFilterIndex counts from 1, while `filter` and `filterFormats` count from 0. The
            // name is not examined again here; the new extension takes effect at the next
            // NameChanged.
            s->filter = static_cast<int>(n->lpOFN->nFilterIndex) - 1;
            EnableOpenOptions(child, *s);
            return TRUE;
        }
        case CDN_FILEOK: {
            // Brings the count up to date first, for instance when the filter and with it the
            // extension changed since the name was examined.
            NameChanged(child, *s);
            LONG_PTR refuse = 0;
            if (s->count > 0) {
                BOOL ok = FALSE;
                const UINT n = GetDlgItemInt(child, IDC_COLLECT, &ok, FALSE);
                // The user may take fewer images than were found but not more: with 50 found, 1 to
                // 50 is accepted and 0, 51 or an empty field is refused.
                if (!ok || n < 1 || static_cast<int>(n) > s->count) {
                    MessageId(child, MB_OK, IDS_BADFRAMES, MOD_DEFINE, 102);
                    refuse = 1;
                } else {
                    s->count = static_cast<int>(n);
                }
            } else {
                Message(child, MB_OK, Text(IDS_INVALIDFILE), MOD_DEFINE, 101, true);
                refuse = 1;
            }
            // A dialog procedure hands over its answer to a notification through DWLP_MSGRESULT
            // and returns TRUE. A value other than 0 keeps the file dialog open.
            SetWindowLongPtrA(child, DWLP_MSGRESULT, refuse);
            return TRUE;
        }
        }
        break;
    }
    case WM_COMMAND:
        if (!s)
            break;
        switch (LOWORD(wParam)) {
        case IDC_PREVIEWBUTTON:
            ShowPreview(child, *s);
            return TRUE;
        case IDC_OPTIONSBUTTON: {
            const int format = s->filter >= 0 && s->filter < static_cast<int>(s->filterFormats.size())
                                   ? s->filterFormats[static_cast<size_t>(s->filter)]
                                   : -1;
            if (format >= 0)
                zfFileShowDlgOpenOption(Plugin().instance, child, format + 1, 0);
            return TRUE;
        }
        case IDC_SELBROWSE: {
            const std::string ext = FilterExtension(*s);
            char buffer[MAX_PATH];
            // The buffer goes in as a search mask, such as "*.bmp", and comes back as the chosen
            // file.
            std::snprintf(buffer, sizeof buffer, "%s", ext.empty() ? "*.*" : ("*." + ext).c_str());
            if (zbBrowseFile(Plugin().instance, Plugin().instance, child, buffer, 0) > 0)
                SetDlgItemTextA(GetParent(child), 0x0480, Lower(buffer).c_str());
            return TRUE;
        }
        case IDC_SELHELP:
            WinHelpA(child, Plugin().helpPath.c_str(), HELP_CONTEXT, HELP_OPENDIALOG);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Runs the Select dialog; true with the first image, its size and the
// count in the header.
bool RunSelect(HWND owner, ZisHeader& header) {
    SelectState s;
    // Also fills `filterFormats`, in step with the entries of the filter string. The string must
    // live until the dialog closes, since the structure only points to it.
    const std::string filter = ReadingFilter(s.filterFormats);
    char file[MAX_PATH] = {0};
    const std::string title = Text(IDS_SELECT_TITLE);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.hInstance = Plugin().instance;
    ofn.lpstrFilter = filter.c_str();
    // The first entry, counted from 1; it matches the state's initial `filter` of 0.
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE |
                OFN_NOCHANGEDIR;
    ofn.lCustData = reinterpret_cast<LPARAM>(&s);
    ofn.lpfnHook = SelectHook;
    ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_SELECT);
    // The caller's header is written only after this test, so cancelling leaves an earlier choice
    // intact.
    if (!GetOpenFileNameA(&ofn) || s.count < 1)
        return false;
    std::memcpy(header.szFirstImage, s.header.szFirstImage, sizeof header.szFirstImage);
    header.dwFrames = static_cast<DWORD>(s.count);
    header.wWidth = s.header.wWidth;
    header.wHeight = s.header.wHeight;
    header.wBits = s.header.wBits;
    header.wScalable = s.header.wScalable;
    return true;
}

// ---- Define Image Sequence ----------------------------------------------------

struct DefineState {
    ZisHeader header{};
    // Set when an existing sequence is being relinked: the title changes and the proposed sequence
    // name is not overwritten by the chosen image's.
    bool relink = false;
    // Becomes true with the first accepted selection and stays so; OK is refused without it.
    bool chosen = false;
};

DefineState* DefineOf(HWND dialog) {
    return reinterpret_cast<DefineState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Writes the sequence file; 1, 7 (the dialog stays) or an error.
int CreateSequence(HWND dialog, DefineState& d) {
    std::string path = ItemText(dialog, IDC_SEQUENCEFILE);
    char folder[MAX_PATH] = {0}, name[MAX_PATH] = {0};
    // The blanks are taken off the file name alone, so the folder part is kept as typed. If the
    // split fails, `name` stays empty and the path is refused below.
    if (path.size() < MAX_PATH && zfdSplitPathname(path.c_str(), folder, name)) {
        zfdRemoveBlanks(name);
        path = std::string(folder) + name;
    }
    path = WithExtension(path, "zis");
    // The test of `name` is needed because an empty field has already become ".zis" here, so
    // `path` alone would not show that no name was given.
    if (path.empty() || path.size() >= MAX_PATH || !name[0])
        return Error(-998, MOD_DEFINE, 700);
    std::snprintf(d.header.szSequence, sizeof d.header.szSequence, "%s", path.c_str());
    // An existing file is replaced only after a yes. Any other answer gives 7, which leaves the
    // dialog open so that another name can be entered.
    if (zfIsFileExist(path.c_str()) &&
        MessageIdText(dialog, MB_YESNO, IDS_REPLACESEQUENCE, Cut(path, 50), MOD_DEFINE, 702) != IDYES)
        return 7;
    int point = 0;
    // The rate is checked before anything is written. A refusal shows the limits, then puts the
    // focus in the field with its text selected for retyping.
    const DWORD rate = ParseRate(ItemText(dialog, IDC_RATE, 15), &point);
    if (!rate) {
        MessageIdInts(dialog, MB_OK, IDS_RATERANGE, 1, 30, MOD_DEFINE, point);
        HWND field = GetDlgItem(dialog, IDC_RATE);
        SetFocus(field);
        SendMessageA(field, EM_SETSEL, 0, -1);
        return 7;
    }
    d.header.dwRate = rate;
    SequenceTexts texts;
    texts.subject = ItemText(dialog, IDC_SUBJECT, 127);
    texts.description = ItemText(dialog, IDC_DESCRIPTION, 511);
    return WriteSequenceFile(path, d.header, texts);
}

INT_PTR CALLBACK DefineProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DefineState* d = DefineOf(dialog);
    switch (message) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<DefineState*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        z32MoveWindow(dialog, GetWindow(dialog, GW_OWNER), 1);
        if (d->relink) {
            SetWindowTextA(dialog, Text(IDS_RELINKTITLE).c_str());
            // For a relink, RunDefineDialog passes the sequence's own name in szFirstImage. It is
            // moved to the sequence field and then cleared, so that it cannot be taken for an
            // image.
            SetDlgItemTextA(dialog, IDC_SEQUENCEFILE, d->header.szFirstImage);
            d->header.szFirstImage[0] = '\0';
        }
        SetDlgItemTextA(dialog, IDC_RATE, RateText(d->header.dwRate).c_str());
        SendDlgItemMessageA(dialog, IDC_RATESPIN, UDM_SETRANGE, 0, MAKELPARAM(30, 1));
        // The spin button knows whole numbers only, so 29970 sets it to 29 while the field still
        // shows "29.97".
        SendDlgItemMessageA(dialog, IDC_RATESPIN, UDM_SETPOS, 0,
                            MAKELPARAM(std::clamp<int>(d->header.dwRate / 1000, 1, 30), 0));
        SendDlgItemMessageA(dialog, IDC_SUBJECT, EM_LIMITTEXT, 127, 0);
        SendDlgItemMessageA(dialog, IDC_DESCRIPTION, EM_LIMITTEXT, 511, 0);
        EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
        return TRUE;
    }
    case WM_VSCROLL:
        if (d && reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, IDC_RATESPIN)) {
            // An arrow click replaces the field by the spin's whole number, so decimals typed
            // before are dropped.
            const int pos = LOWORD(SendDlgItemMessageA(dialog, IDC_RATESPIN, UDM_GETPOS, 0, 0));
            SetDlgItemInt(dialog, IDC_RATE, static_cast<UINT>(pos), FALSE);
            return TRUE;
        }
        break;
    case WM_COMMAND:
        if (!d)
            break;
        switch (LOWORD(wParam)) {
        case IDC_SELECTBUTTON:
            if (RunSelect(dialog, d->header)) {
                d->chosen = true;
                SetDlgItemTextA(dialog, IDC_FIRSTIMAGE, d->header.szFirstImage);
                SetDlgItemInt(dialog, IDC_TOTALFRAMES, d->header.dwFrames, FALSE);
                // A new sequence is offered under the first image's name, while a relinked one
                // keeps the name already in the field.
                if (!d->relink) {
                    std::string first = d->header.szFirstImage;
                    const size_t dot = first.rfind('.');
                    const size_t slash = first.find_last_of('/');
                    // The dot counts only if it comes after the last slash. "/film/a.b/shot01.bmp"
                    // loses ".bmp", but "/film/a.b/shot01" has its only dot in a folder name and
                    // stays whole.
                    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                        first.resize(dot);
                    SetDlgItemTextA(dialog, IDC_SEQUENCEFILE, (first + ".zis").c_str());
                }
                EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
            }
            return TRUE;
        case IDC_BROWSE: {
            char buffer[MAX_PATH] = "*.zis";
            if (zbBrowseFile(Plugin().instance, Plugin().instance, dialog, buffer, 0) > 0)
                SetDlgItemTextA(dialog, IDC_SEQUENCEFILE, Lower(buffer).c_str());
            return TRUE;
        }
        case IDOK: {
            if (!d->chosen || !d->header.szFirstImage[0]) {
                MessageId(dialog, MB_OK, IDS_NOFILE, MOD_DEFINE, 101);
                return TRUE;
            }
            const int result = CreateSequence(dialog, *d);
            // An error and a result of 7 both leave the dialog open with its entries, so the user
            // can correct them and press OK again.
            if (result < 0) {
                Message(dialog, MB_OK, "", MOD_DEFINE, 102, true);
                return TRUE;
            }
            if (result == 7)
                return TRUE;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case IDC_HELPBUTTON:
            WinHelpA(dialog, Plugin().helpPath.c_str(), HELP_CONTEXT, HELP_DEFINEDIALOG);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        WinHelpA(dialog, Plugin().helpPath.c_str(), HELP_QUIT, 0);
        break;
    }
    return FALSE;
}

} // namespace

// Returns 1 for a new sequence, 2 for a relinked one and 0 otherwise. The state lives on this
// stack frame, which is enough because DialogBoxParamA returns only after the dialog has closed.
int RunDefineDialog(HWND owner, LPVIOFILEINFO relink) {
    DefineState d;
    // The rate is kept in thousandths, so the dialog starts at 30 frames per second.
    d.header.dwRate = 30000;
    if (relink) {
        d.relink = true;
        d.header.dwRelinked = 1;
        std::snprintf(d.header.szFirstImage, sizeof d.header.szFirstImage, "%s", relink->szFileName);
    }
    const INT_PTR result = DialogBoxParamA(Plugin().instance, MAKEINTRESOURCEA(IDD_DEFINE), owner, DefineProc,
                                           reinterpret_cast<LPARAM>(&d));
    if (relink && result == IDOK) {
        // The user may have changed the name in the dialog, so the caller gets back the file that
        // was really written.
        std::snprintf(relink->szFileName, sizeof relink->szFileName, "%s", d.header.szSequence);
        return 2;
    }
    return result == IDOK ? 1 : 0;
}

} // namespace imgseq
