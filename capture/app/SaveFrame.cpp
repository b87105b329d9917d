// Saving one frame (a grab of the live picture or the playback's frame) as
// an image file in a format of the image-file library, with a thumbnail
// when the format keeps one.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/app/CapDesk.h"
#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "capture/app/core/Messages.h"
#include "capture/app/core/SaveAs.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/windows/GalleryDialogs.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32brows/Z32Brows.h"
#include "platform/suite/z32fido/Z32Fido.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/CommonDialogs.h"

using namespace capdesk;

namespace {

// This profile section holds the last save's folder and format id. The library choices are kept
// under kSecCapture instead.
constexpr const char* kSecSaveImage = "VCAP2_SAVEIMAGE";

// The list is built on first use and shared: ImageFormats fills it and FreeFormatTables clears it,
// after which the next ImageFormats call reads it again.
std::vector<ImageFormat>& Formats() {
    static std::vector<ImageFormat> list;
    return list;
}

// The format list, read once.
const std::vector<ImageFormat>& ImageFormats() {
    std::vector<ImageFormat>& list = Formats();
    // An empty list stands for "not read yet", so a result without formats is not remembered and
    // the library is asked again on the next call.
    if (!list.empty())
        return list;
    std::vector<ImageFormatInput> input;
    // Library ids start at 1, so the entry for an id lands at input[id - 1].
    for (int id = 1; id <= zfFileGetFileFmtNum(); ++id) {
        HGLOBAL block = zfFileGetFormatInfo(id);
        ImageFormatInput f;
        if (block) {
            const auto* info = static_cast<const ZFFORMATINFO*>(GlobalLock(block));
            f.caps = info->wSaveMask;
            // strnlen stops at the array's end, so a text that fills its field without a
            // terminator is still read within bounds.
            f.shortName.assign(info->szExt, strnlen(info->szExt, sizeof info->szExt));
            f.longName.assign(info->szDesc, strnlen(info->szDesc, sizeof info->szDesc));
            GlobalUnlock(block);
            GlobalFree(block);
        }
        // An id that gave no block still adds a blank entry, which keeps position and id in step:
        // if id 3 fails, id 4 is still at input[3].
        input.push_back(f);
    }
    list = BuildImageFormats(input, LoadText(8060));
    return list;
}

// Copies the format's facts into the caller's record and frees the library's block. On false the
// record is left untouched, so callers zero it beforehand.
bool FormatFacts(int id, ZFFORMATINFO* out) {
    HGLOBAL block = zfFileGetFormatInfo(id);
    if (!block)
        return false;
    std::memcpy(out, GlobalLock(block), sizeof *out);
    GlobalUnlock(block);
    GlobalFree(block);
    return true;
}

// Bytes in one DIB row, rounded up to a multiple of four. A row 5 pixels wide at 24 bits gives
// (120 + 31) / 32 * 4 = 16, which is 15 bytes of pixels and one of padding.
int StrideOf(int width, int bits) {
    return (width * bits + 31) / 32 * 4;
}

// What one write hands the library's row requests.
struct RowSource {
    // Borrowed from the caller of WriteFrameImage, so it must stay valid until the write returns.
    const FrameImage* frame = nullptr;
    std::vector<int> columns, rows;  // sample tables of the thumbnail (empty: the image itself)
    // These own the rows that the returned pointers lead to, so they must outlive the callback
    // that filled them. The next strip replaces them.
    std::vector<std::vector<BYTE>> buffers;
    std::vector<BYTE*> pointers;
};

// Row r of the image from the top, as the file takes it.
void ImageRow(const FrameImage& f, int r, int x, int width, BYTE* out) {
    const int bytes = f.bitCount / 8;
    // DIB rows are stored bottom up, so the count is turned round: with a height of 60, row 0 from
    // the top is stored row 59.
    const BYTE* row = f.bits + static_cast<size_t>(StrideOf(f.width, f.bitCount)) * (f.height - 1 - r);
    std::memcpy(out, row + static_cast<size_t>(x) * bytes, static_cast<size_t>(width) * bytes);
    if (f.bitCount == 24)
        for (int i = 0; i < width; ++i)
            std::swap(out[3 * i], out[3 * i + 2]);  // the file takes red first
}

// Called by zfFileWrite for a strip of nRows rows starting y rows from the top. It finds its
// RowSource through lUser, fills one buffer for each row and returns the row pointers. Null
// refuses a request that is empty, of another kind or outside the picture.
BYTE** CALLBACK FrameRows(LPZFWRITEPARAM param, int x, int y, int nWidth, int nRows, DWORD flags, DWORD,
                          DWORD kind) {
    auto* src = reinterpret_cast<RowSource*>(param->lUser);
    if (!src || kind != 0 || nRows <= 0 || nWidth <= 0)
        return nullptr;
    const FrameImage& f = *src->frame;
    const int bytes = f.bitCount / 8;
    // Tells a strip of the image from a strip of the thumbnail. Without sample tables the image's
    // own rows serve for both.
    const bool full = (flags & ZF_STRIP_FULL) != 0;
    src->buffers.assign(static_cast<size_t>(nRows), std::vector<BYTE>(static_cast<size_t>(nWidth) * bytes + 4));
    src->pointers.resize(static_cast<size_t>(nRows));
    std::vector<BYTE> wide(static_cast<size_t>(f.width) * bytes + 4);
    for (int i = 0; i < nRows; ++i) {
        BYTE* out = src->buffers[static_cast<size_t>(i)].data();
        const int r = y + i;
        if (full || src->rows.empty()) {
            if (r >= f.height || x + nWidth > f.width)
                return nullptr;
            ImageRow(f, r, x, nWidth, out);
        } else {
            // Here x, y and nWidth count thumbnail pixels, so they are checked against the sample
            // tables and not against the frame's size.
            if (r >= static_cast<int>(src->rows.size()) || x + nWidth > static_cast<int>(src->columns.size()))
                return nullptr;
            // The whole source row is fetched because the column table may point anywhere in it.
            // ImageRow has already put red first, so the shrunken row needs no further swap.
            ImageRow(f, src->rows[static_cast<size_t>(r)], 0, f.width, wide.data());
            if (!zfdShrinkImage(wide.data(), out, src->columns.data() + x, nWidth, bytes))
                return nullptr;
        }
        src->pointers[static_cast<size_t>(i)] = out;
    }
    MSG msg;
    // Looks for Escape once per strip, which lets the user stop a long write. Only key presses are
    // taken from the queue, and one that is not Escape is dropped.
    if (PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE) && msg.wParam == VK_ESCAPE)
        return ZF_STRIP_ABORT;
    return src->pointers.data();
}

// The save options a format's Options... dialog keeps (its quality and the
// like) live in one record kept until exit; each write starts from them.
HGLOBAL& OptionsRecord() {
    // Returned by reference so that FreeFormatTables can reset it. The handle is null when the
    // allocation fails, and a new record is all zero, so its dwFormat matches no format until
    // Options... is used.
    static HGLOBAL record = nullptr;
    if (!record)
        record = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ZFFILEDATA));
    return record;
}

// The hook of the save dialog: the chosen name completed and checked, the
// format's options, the file browser and the library folder.
struct FrameDialog {
    // Points at SaveFrameToFile's own record. The Explorer style reads the chosen type from its
    // nFilterIndex.
    const OPENFILENAMEA* ofn = nullptr;
    bool oldStyle = false;
    // The format ids in the order of the dialog's type list, so a list position leads straight to
    // a format.
    std::vector<int> ids;
    const FrameImage* frame = nullptr;
    int format = 0;
    // Set together with format, and only by AcceptFrameName. An empty path after the dialog means
    // that no name was accepted.
    std::string path;
    bool addToLibrary = false;
    std::string libraryFolder;
    // Stays empty until MakeThumbnail succeeds, and without it nothing is filed in the library.
    std::vector<BYTE> thumbnail;
};
// The hooks get no pointer of their own, so they reach the state through this. It is set only
// while GetSaveFileNameA runs, and the hooks do nothing when it is null.
FrameDialog* g_dialog = nullptr;

constexpr int kNameField = 0x0480;
constexpr int kOptions = 101, kBrowse = 103, kAddToLibrary = 216, kLibraryFolder = 217, kLibrary = 218;

// Turns the common dialog's filter index, which counts from 1, into a format id: index 1 gives
// ids[0]. Index 0 or one past the end gives 0, meaning no format.
int FormatAtIndex(DWORD index) {
    return index >= 1 && index <= g_dialog->ids.size() ? g_dialog->ids[index - 1] : 0;
}

// The type chosen: the old style's list shows it at once, the Explorer
// style keeps it in the record.
int SelectedFormat(HWND child) {
    if (g_dialog->oldStyle) {
        const LRESULT sel = SendDlgItemMessageA(child, cmb1, CB_GETCURSEL, 0, 0);
        // The list box counts from 0 and returns -1 without a selection, hence the added 1 and the
        // test for a negative value.
        return sel >= 0 ? FormatAtIndex(static_cast<DWORD>(sel) + 1) : 0;
    }
    return FormatAtIndex(g_dialog->ofn ? g_dialog->ofn->nFilterIndex : 1);
}

void EnableOptions(HWND child) {
    ZFFORMATINFO facts{};
    const int format = SelectedFormat(child);
    // The order of the tests matters: facts may be read only after a format was found and
    // FormatFacts filled the record.
    EnableWindow(GetDlgItem(child, kOptions), format && FormatFacts(format, &facts) && facts.bSaveOptions);
}

// The frame's 80 x 60 thumbnail for its library item, made once.
void MakeThumbnail(FrameDialog& d) {
    // A thumbnail made for the Library button is used again when OK is pressed.
    if (!d.thumbnail.empty() || !d.frame)
        return;
    const FrameImage& f = *d.frame;
    const size_t colours = f.colours.size();
    // Room for a packed DIB: header, colour table, then padded rows. A 320 x 240 frame at 24 bits
    // takes 40 + 0 + 960 * 240 = 230440 bytes.
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + colours * 4 +
                          static_cast<size_t>(StrideOf(f.width, f.bitCount)) * f.height);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    h->biSize = sizeof *h;
    h->biWidth = f.width;
    h->biHeight = f.height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(f.bitCount);
    h->biClrUsed = static_cast<DWORD>(colours);
    if (colours)
        std::memcpy(dib.data() + sizeof *h, f.colours.data(), colours * 4);
    // What is left after the header and the colours is exactly the pixel data. The rows are copied
    // unchanged because the frame already has the DIB's order and padding.
    std::memcpy(dib.data() + sizeof *h + colours * 4, f.bits, dib.size() - sizeof *h - colours * 4);
    size_t size = 0;
    if (BYTE* thumb = ThumbnailOfDib(h, 4, &size)) {
        d.thumbnail.assign(thumb, thumb + size);
        // The bytes now live in the vector, so the block from ThumbnailOfDib is released here.
        std::free(thumb);
    }
}

void FrameDialogCommand(HWND child, int id) {
    FrameDialog& d = *g_dialog;
    // The old-style hook is given the dialog itself. The Explorer style gives a child window
    // holding the template's controls, so the name field and OK are found in its parent.
    HWND dialog = d.oldStyle ? child : GetParent(child);
    const int format = SelectedFormat(child);
    if (id == kOptions && format) {
        HGLOBAL record = OptionsRecord();
        if (auto* data = record ? static_cast<ZFFILEDATA*>(GlobalLock(record)) : nullptr) {
            // Marks which format the options belong to. WriteFrameImage compares this mark before
            // it takes over the quality.
            data->dwFormat = static_cast<DWORD>(format);
            GlobalUnlock(record);
        }
        if (!record || zfFileShowDlgSaveOption(CapDeskResModule(), dialog, record, 1007) == -1)
            ShowMessageId(dialog, 5043);
    } else if (id == kBrowse) {
        char name[MAX_PATH] = {0};
        GetDlgItemTextA(dialog, kNameField, name, sizeof name);
        // With nothing typed, the browser starts from the pattern of the chosen type, and a typed
        // name is passed on as it stands.
        if (!name[0])
            for (const ImageFormat& f : ImageFormats())
                if (f.id == format) {
                    std::string pattern = f.pattern;  // "*." and the extension in lower case
                    std::transform(pattern.begin(), pattern.end(), pattern.begin(),
                                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
                    std::snprintf(name, sizeof name, "%s", pattern.c_str());
                }
        if (zbBrowseFile(AfxGetInstanceHandle(), CapDeskResModule(), dialog, name, 1007) > 0) {
            SetDlgItemTextA(dialog, kNameField, name);
            SendDlgItemMessageA(dialog, kNameField, EM_SETSEL, 0, -1);
            EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
            EnableWindow(GetDlgItem(child, kBrowse), TRUE);
        }
    } else if (id == kLibrary) {
        // The gallery chooses the folder the item is to go to.
        MakeThumbnail(d);
        // A temporary item that exists only to show GetTargetPath what is to be filed. It is
        // deleted below whether or not a folder was chosen.
        auto* item = new CZItem();
        item->SetModified(1);
        item->SetItemType(8192);
        if (!d.thumbnail.empty()) {
            // The item gets its own copy, so d.thumbnail remains for the entry made after the file
            // is written.
            auto* copy = static_cast<BYTE*>(std::malloc(d.thumbnail.size()));
            if (copy) {
                std::memcpy(copy, d.thumbnail.data(), d.thumbnail.size());
                item->ChangeCache(copy, static_cast<UINT>(d.thumbnail.size()));
            }
        }
        const std::string root = GetLibraryFolderName().GetString();
        // GetTargetPath is handed a writable buffer, so the root is copied with its terminator and
        // the string itself is left alone.
        std::vector<char> rootText(root.begin(), root.end());
        rootText.push_back('\0');
        CString chosen;
        if (GetTargetPath(0, item, rootText.data(), chosen) > 0 && !chosen.IsEmpty()) {
            // The chosen part is relative to the library's root and is appended to it with no
            // separator added.
            d.libraryFolder = root + chosen.GetString();
            SetDlgItemTextA(child, kLibraryFolder, d.libraryFolder.c_str());
            // Choosing a folder also ticks the box, so the user need not ask for the library
            // twice.
            CheckDlgButton(child, kAddToLibrary, BST_CHECKED);
        }
        delete item;
    }
}

int FormatOfExtension(const std::string& path) {
    // Only the last part of the path is searched, so a dot in a folder's name is not taken for an
    // extension.
    const std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return 0;
    // The text after the last dot counts: "shot.old.BMP" gives "BMP", which matches the pattern
    // "*.bmp" because case is ignored and substr(2) drops the "*.".
    const std::string ext = name.substr(dot + 1);
    for (const ImageFormat& f : ImageFormats())
        if (f.id && _stricmp(f.pattern.substr(2).c_str(), ext.c_str()) == 0)
            return f.id;
    return 0;
}

// The name chosen in either style: completed with the type's extension,
// checked (a known type, the replace question, writable) and kept; false
// refuses it and the dialog stays.
bool AcceptFrameName(HWND dialog, std::string path, int format) {
    if (path.empty())
        return false;
    const std::string name = std::filesystem::path(path).filename().string();
    // Any dot in the name counts as an extension, so "shot" is completed but "shot.1" is kept as
    // typed.
    if (name.find('.') == std::string::npos && format) {
        for (const ImageFormat& f : ImageFormats())
            if (f.id == format) {
                std::string ext = f.pattern.substr(1);  // the extension in lower case
                std::transform(ext.begin(), ext.end(), ext.begin(),
                               [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
                path += ext;
            }
    }
    // The type chosen in the list wins. The extension decides only when the dialog gave no format.
    if (!format)
        format = FormatOfExtension(path);
    if (!format) {
        ShowMessageId(dialog, 9674);
        return false;
    }
    std::error_code ec;
    // Asked before the probe below, which itself creates the file when there is none.
    const bool exists = std::filesystem::exists(path, ec);
    if (!ConfirmReplace(dialog, path))
        return false;
    // Tests whether the path can be written. "r+b" opens an existing file without emptying it, and
    // "wb" creates a new one.
    FILE* probe = std::fopen(path.c_str(), exists ? "r+b" : "wb");
    if (!probe) {
        ShowMessageId(dialog, 8990);
        return false;
    }
    // The probe has to be closed first, since Windows does not delete a file that is still open
    // this way.
    std::fclose(probe);
    std::remove(path.c_str());  // the library writes it anew
    g_dialog->format = format;
    g_dialog->path = path;
    return true;
}

// Hook of the Explorer-style dialog, where child is the window of the template's own controls. It
// sets them up, passes clicks to FrameDialogCommand, follows type changes, and on OK has
// AcceptFrameName decide whether the dialog may close.
UINT_PTR CALLBACK FrameDialogHook(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND dialog = nullptr;
    std::string path;
    if (!g_dialog)
        return 0;
    if (message == WM_INITDIALOG) {
        EnableOptions(child);
        CheckDlgButton(child, kAddToLibrary, g_dialog->addToLibrary ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextA(child, kLibraryFolder, g_dialog->libraryFolder.c_str());
        return 0;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        FrameDialogCommand(child, LOWORD(wParam));
        return 0;
    }
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_TYPECHANGE) {
        EnableOptions(child);
        return 0;
    }
    // Everything except the OK notice ends here. For that notice the call supplies the dialog's
    // window and the chosen path.
    if (!FileOkNotice(child, message, lParam, &dialog, &path))
        return 0;
    const auto* n = reinterpret_cast<const OFNOTIFYA*>(lParam);
    if (!AcceptFrameName(dialog, path, FormatAtIndex(n->lpOFN ? n->lpOFN->nFilterIndex : 1)))
        return KeepFileDialog(child);
    // Read now because the check box goes away with the dialog, while SaveFrameToFile needs the
    // answer afterwards.
    g_dialog->addToLibrary = IsDlgButtonChecked(child, kAddToLibrary) == BST_CHECKED;
    if (g_dialog->addToLibrary)
        MakeThumbnail(*g_dialog);
    return 0;
}

void EnableOkForName(HWND dialog) {
    EnableWindow(GetDlgItem(dialog, IDOK), GetWindowTextLengthA(GetDlgItem(dialog, kNameField)) > 0);
}

// The old-style dialog's hook, which sees the dialog's own messages: OK
// only with a name, Help, Options... and Browse...; no library.
UINT_PTR CALLBACK OldFrameDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The old style announces OK with a registered message whose number is known only at run time,
    // so it is looked up once and cannot be a case label.
    static UINT fileOk = RegisterWindowMessageA(FILEOKSTRINGA);
    if (!g_dialog)
        return 0;
    if (message == WM_INITDIALOG) {
        PlaceDialogWindow(dialog, 6);
        EnableOptions(dialog);
        EnableOkForName(dialog);
        return 0;
    }
    if (message == fileOk) {
        const auto* ofn = reinterpret_cast<const OPENFILENAMEA*>(lParam);
        const std::string chosen = ofn && ofn->lpstrFile ? ofn->lpstrFile : "";
        // For this message 0 lets the dialog close and a nonzero value keeps it open.
        return AcceptFrameName(dialog, chosen, SelectedFormat(dialog)) ? 0 : 1;
    }
    if (message != WM_COMMAND)
        return 0;
    switch (LOWORD(wParam)) {
    // Returning 0 for the name field and the type list lets the common dialog do its own work on
    // them too. Help, Options... and Browse... return 1 because they are handled completely here.
    case kNameField:
        if (HIWORD(wParam) == EN_CHANGE)
            EnableOkForName(dialog);
        return 0;
    case cmb1:
        if (HIWORD(wParam) == CBN_SELCHANGE)
            EnableOptions(dialog);
        return 0;
    case pshHelp:
        OpenHelpContext(dialog, 5502);
        return 1;
    case kOptions:
    case kBrowse:
        if (HIWORD(wParam) == BN_CLICKED)
            FrameDialogCommand(dialog, LOWORD(wParam));
        return 1;
    default:
        return 0;
    }
}

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "/" : folder;
}

}  // namespace

// Releases the format list and the kept options. Both are created again on demand, so a later save
// still works but starts without the earlier options.
void FreeFormatTables() {
    Formats().clear();
    if (HGLOBAL& record = OptionsRecord()) {
        GlobalFree(record);
        record = nullptr;
    }
}

// Fills a file record and a write record, then lets zfFileWrite pull the pixels through FrameRows.
// Returns 1 on success, or 0 with the last error code set and no message shown, which is left to
// the caller.
int WriteFrameImage(const FrameImage& frame, int format, const std::string& path) {
    const std::vector<ImageFormat>& formats = ImageFormats();
    auto it = std::find_if(formats.begin(), formats.end(), [&](const ImageFormat& f) { return f.id == format; });
    if (it == formats.end() || !FormatWritesDepth(it->caps, frame.bitCount)) {
        SetLastErrorCode(-326);
        return 0;
    }
    ZFFORMATINFO facts{};
    // If this fails, facts stays zero and the file is written without a thumbnail.
    FormatFacts(format, &facts);
    HGLOBAL record = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ZFFILEDATA));
    if (!record) {
        SetLastErrorCode(-1);
        return 0;
    }
    auto* data = static_cast<ZFFILEDATA*>(GlobalLock(record));
    data->dwFormat = static_cast<DWORD>(format);
    std::snprintf(data->szPath, sizeof data->szPath, "%s", path.c_str());
    data->image.dwBits = static_cast<DWORD>(frame.bitCount);
    data->image.lWidth = frame.width;
    data->image.lHeight = frame.height;
    // Used when no screen device context can be had.
    int dpiX = 72, dpiY = 72;
    if (HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr)) {
        dpiX = GetDeviceCaps(dc, LOGPIXELSX);
        dpiY = GetDeviceCaps(dc, LOGPIXELSY);
        DeleteDC(dc);
    }
    // The resolution is stored in ten-thousandths of a dot per inch: 96 becomes 960000.
    data->image.dwXRes = static_cast<DWORD>(dpiX) * 10000;
    data->image.dwYRes = static_cast<DWORD>(dpiY) * 10000;
    data->image.dwDataType = static_cast<DWORD>(ColourKindOf(frame.bitCount));
    HPALETTE palette = nullptr;
    if (frame.bitCount == 8) {
        // LOGPALETTE ends in an array declared with one entry, so the room for the remaining
        // entries is allocated behind it.
        std::vector<BYTE> logical(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
        auto* lp = reinterpret_cast<LOGPALETTE*>(logical.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = static_cast<WORD>(frame.colours.size());
        for (size_t i = 0; i < frame.colours.size(); ++i)
            lp->palPalEntry[i] = PALETTEENTRY{frame.colours[i].rgbRed, frame.colours[i].rgbGreen,
                                              frame.colours[i].rgbBlue, 0};
        palette = CreatePalette(lp);
        data->image.hPalette = palette;
        data->dwPaletteCount = static_cast<DWORD>(frame.colours.size());
    }
    data->wKind = 0;
    data->lReserved692 = -1;
    if (HGLOBAL kept = OptionsRecord()) {
        // What the format's Options... set for this format.
        const auto* options = static_cast<const ZFFILEDATA*>(GlobalLock(kept));
        // Options set for another format are ignored, and the quality then stays at zero.
        if (options->dwFormat == static_cast<DWORD>(format))
            data->dwQuality = options->dwQuality;
        GlobalUnlock(kept);
    }
    RowSource rows;
    rows.frame = &frame;
    ZFWRITEPARAM param{};
    param.dwOne = 1;
    param.dwMode = ZF_WRITE_COLOUR;
    if (facts.bThumbnail) {
        const ThumbSize t = ThumbnailSizeFor(frame.width, frame.height);
        // Without sampling the tables stay empty, and FrameRows then serves the thumbnail from the
        // image's rows.
        if (t.sampled) {
            rows.columns = SampleTable(frame.width, t.width);
            rows.rows = SampleTable(frame.height, t.height);
        }
        data->bThumbnail = 1;
        // The thumbnail takes over the image's depth, resolution and palette, so this copy must
        // come after those are filled in. Only the size differs.
        data->thumb = data->image;
        data->thumb.lWidth = t.width;
        data->thumb.lHeight = t.height;
        param.bThumbnail = 1;
        param.dwThumbWidth = static_cast<DWORD>(t.width);
        param.dwThumbHeight = static_cast<DWORD>(t.height);
        param.dwThumbMode = ZF_WRITE_COLOUR;
    }
    // Gives FrameRows its way back to the frame. rows is a local, which is enough because the
    // write ends before this function returns.
    param.lUser = reinterpret_cast<LPARAM>(&rows);
    GlobalUnlock(record);
    if (CMainFrame* main = MainFrame())
        main->m_wndStatusBar.SetStatusText(LoadText(8061));
    HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    const int result = zfFileWrite(record, &param, FrameRows);
    SetCursor(old);
    if (CMainFrame* main = MainFrame())
        main->m_wndStatusBar.SetStatusText(std::string());
    GlobalFree(record);
    // The record refers to the palette, so it is deleted only after the write.
    if (palette)
        DeleteObject(palette);
    if (result > 0)
        return 1;
    SetLastErrorCode(-315);
    return 0;
}

// Describes a packed DIB without copying its pixels: out->bits points into dib, which must outlive
// the FrameImage. Compressed pictures, other depths and top-down ones (negative height) are
// refused, because ImageRow counts uncompressed rows from the bottom.
bool FrameImageOfDib(const BITMAPINFOHEADER* dib, FrameImage* out) {
    if (!dib || dib->biCompression != BI_RGB || dib->biWidth <= 0 || dib->biHeight <= 0)
        return false;
    if (dib->biBitCount != 8 && dib->biBitCount != 16 && dib->biBitCount != 24)
        return false;
    out->bitCount = dib->biBitCount;
    out->width = dib->biWidth;
    out->height = dib->biHeight;
    // Zero in biClrUsed means the full 256 colours at 8 bits. The pixels then begin at 40 + 256 *
    // 4 = 1064 with a 40-byte header, while at 16 and 24 bits they follow the header directly.
    const size_t colours = dib->biBitCount == 8 ? (dib->biClrUsed ? dib->biClrUsed : 256) : 0;
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib) + dib->biSize);
    out->colours.assign(table, table + colours);
    out->bits = reinterpret_cast<const BYTE*>(table + colours);
    return true;
}

// Asks for a name and type, remembers the choices, writes the file and, if wanted, files it in the
// library. Returns 1 once the image is written, and 0 on cancel or failure.
int SaveFrameToFile(HWND owner, const FrameImage& frame) {
    const std::vector<ImageFormat>& formats = ImageFormats();
    const ImageFilter filter = FilterForClass(formats, ClassBitOf(ColourKindOf(frame.bitCount)));
    if (formats.empty() || filter.ids.empty()) {
        SetLastErrorCode(-325);
        ShowErrorMessage(owner, 5029);
        return 0;
    }
    CWinApp* app = AfxGetApp();
    const int saved = app->GetProfileInt(kSecSaveImage, "Filter", 0);
    auto at = std::find(filter.ids.begin(), filter.ids.end(), saved);
    std::string folder = app->GetProfileString(kSecSaveImage, "SaveImageInitDir", "").GetString();
    std::string filterText = filter.filter;
    // The common dialog separates its filter texts with NULs. A std::string can hold them inside,
    // and filterText must live until the dialog closes because only its pointer is passed.
    std::replace(filterText.begin(), filterText.end(), '|', '\0');
    char file[260] = {0};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filterText.c_str();
    // The profile keeps a format id, not a list position, so it is looked up in this depth's list:
    // found at position 2 it gives index 3. An id that is not offered for this depth falls back to
    // the first type.
    ofn.nFilterIndex = at == filter.ids.end() ? 1 : static_cast<DWORD>(at - filter.ids.begin() + 1);
    ofn.lpstrFile = file;
    ofn.nMaxFile = 256;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.hInstance = CapDeskResModule();
    // The Explorer style, or on the systems that lack it the old style.
    const bool oldStyle = !ExplorerStyleDialogs();
    ofn.lpTemplateName = oldStyle ? "FILESAVE" : "FILESAVE95";
    ofn.Flags = OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                (oldStyle ? OFN_SHOWHELP : OFN_EXPLORER);
    ofn.lpfnHook = oldStyle ? OldFrameDialogHook : FrameDialogHook;
    FrameDialog dialog;
    dialog.ofn = &ofn;
    dialog.oldStyle = oldStyle;
    dialog.ids = filter.ids;
    dialog.frame = &frame;
    dialog.addToLibrary = app->GetProfileInt(kSecCapture, "SingleSaveLib", 0) != 0;
    {
        const std::string root = GetLibraryFolderName().GetString();
        dialog.libraryFolder = app->GetProfileString(kSecCapture, "SingleTwPath", "").GetString();
        // A lone backslash counts as no folder, like an empty text, and the library's root is
        // used.
        if (dialog.libraryFolder.empty() || dialog.libraryFolder == "\\")
            dialog.libraryFolder = root;
    }
    g_dialog = &dialog;
    CapDeskState& c = Cap();
    // The earlier value is put back instead of false, so a save begun while another dialog is up
    // does not end that dialog's modal state.
    const bool wasModal = c.modal;
    c.modal = true;
    const BOOL chosen = GetSaveFileNameA(&ofn);
    c.modal = wasModal;
    g_dialog = nullptr;
    if (!chosen || dialog.path.empty()) {
        // Cancel also returns FALSE but reports no extended error, so only a real failure of the
        // dialog sets the code.
        if (CommDlgExtendedError())
            SetLastErrorCode(-320);
        return 0;
    }
    // The choices are stored before the write, so they are offered again even if writing fails.
    app->WriteProfileString(kSecSaveImage, "SaveImageInitDir", FolderOf(dialog.path).c_str());
    app->WriteProfileInt(kSecSaveImage, "Filter", dialog.format);
    app->WriteProfileInt(kSecCapture, "SingleSaveLib", dialog.addToLibrary ? 1 : 0);
    app->WriteProfileString(kSecCapture, "SingleTwPath", dialog.libraryFolder.c_str());
    // Repaints what the dialog covered before the write keeps the program busy.
    if (CWnd* main = AfxGetMainWnd())
        main->UpdateWindow();
    if (!WriteFrameImage(frame, dialog.format, dialog.path)) {
        ShowErrorMessage(owner, 5029);
        return 0;
    }
    if (dialog.addToLibrary && !dialog.thumbnail.empty()) {
        auto* thumb = static_cast<BYTE*>(std::malloc(dialog.thumbnail.size()));
        // The image is already on disk here, so a failed allocation only skips the library entry
        // and the result is still 1.
        if (thumb) {
            std::memcpy(thumb, dialog.thumbnail.data(), dialog.thumbnail.size());
            FileInLibrary(dialog.path, thumb, dialog.thumbnail.size(), std::string(), std::string(),
                          dialog.libraryFolder);
        }
    }
    return 1;
}

// Gets the current picture as a packed DIB, from a grab in overlay or preview mode and otherwise
// from the open video file. It is copied into a local buffer so that its source can be released
// before the save dialog opens.
void FrameToFileCommand(CMainFrame* frame) {
    CapDeskState& c = Cap();
    FrameImage image;
    std::vector<BYTE> copy;
    if (c.modeFlags & (kModeOverlay | kModePreview)) {
        // A frozen picture is already in the grab buffer and is used as it is. Otherwise a new
        // grab is made here and freed again below.
        if (!c.frozen && (!GrabFrame(0) || !GrabBuffer())) {
            ShowErrorMessage(frame->m_hWnd, 5029);
            return;
        }
        HGLOBAL grab = GrabBuffer();
        const auto* p = static_cast<const BYTE*>(GlobalLock(grab));
        // GlobalSize may report a little more than was asked for. The extra bytes do no harm,
        // since the header tells how much is picture.
        copy.assign(p, p + GlobalSize(grab));
        GlobalUnlock(grab);
        if (!c.frozen)
            FreeGrab();
    } else if (c.fileInfoHeld && c.fileHasVideo) {
        VIOFILEINFO info{};
        info.dwSize = sizeof info;
        std::snprintf(info.szFileName, sizeof info.szFileName, "%s", c.fileInfo.szFileName);
        if (zVideoGetFileInfo(&info) >= 1) {
            if (zVideoReadVideoBegin(&info, nullptr, nullptr, 0) > 0) {
                LPBITMAPINFOHEADER f = nullptr;
                // Keeps the position within the file: with 100 frames, a mark at 100 reads frame
                // 99. The inner max keeps the upper bound at 0 when there are no frames, as clamp
                // needs bounds in order.
                const long at = std::clamp(c.marks.current, 0L, std::max(0L, c.marks.frameCount - 1));
                if (zVideoReadVideo(&info, static_cast<int>(at), &f, nullptr, nullptr) > 0 && f) {
                    const auto* p = reinterpret_cast<const BYTE*>(f);
                    const size_t colours = f->biBitCount <= 8 ? (f->biClrUsed ? f->biClrUsed : 1u << f->biBitCount) : 0;
                    // Header, colour table and padded rows make up the size. The copy has to be
                    // made before the reading is ended below.
                    copy.assign(p, p + f->biSize + colours * 4 +
                                       static_cast<size_t>(StrideOf(f->biWidth, f->biBitCount)) * std::abs(f->biHeight));
                }
                zVideoReadVideoEnd(&info, nullptr);
            }
            zVideoFreeFileInfo(&info);
        }
    }
    // Every failed step above leaves copy empty, so one test covers them all. image points into
    // copy, which therefore has to stay until SaveFrameToFile returns.
    if (copy.empty() || !FrameImageOfDib(reinterpret_cast<const BITMAPINFOHEADER*>(copy.data()), &image)) {
        ShowErrorMessage(frame->m_hWnd, 5029);
        return;
    }
    SaveFrameToFile(frame->m_hWnd, image);
}
