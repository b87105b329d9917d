// The save page of image sequences: the image format, its data type and
// whether an alpha channel is stored; applied into the save options and
// remembered in the suite's INI file.

#include <cstdio>
#include <cstring>

#include "media/vio/imgseqio/ImgSeqIds.h"
#include "media/vio/imgseqio/SaveBlock.h"
#include "platform/base/Strings.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Profile.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/user/User.h"

namespace imgseq {
namespace {

// Set while the page writes its own controls.
bool g_filling = false;

LPVIOSAVEINFO InfoOf(HWND page) {
    return reinterpret_cast<LPVIOSAVEINFO>(GetWindowLongPtrA(page, GWLP_USERDATA));
}

// Gives the entry from 0, or -1 when nothing is selected, so callers that store the result have to
// deal with a negative value.
int Selected(HWND page, int id) {
    return static_cast<int>(SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0));
}

// Joins the types a format offers into one mask, the form in which OutBitsOf expects them together
// with a position in the list.
int TypeMask(int pos) {
    int mask = 0;
    for (int t : TypeList(pos))
        mask |= t;
    return mask;
}

void EnableOptions(HWND page, int pos) {
    const auto& s = Plugin();
    bool enabled = false;
    if (pos >= 0 && pos < static_cast<int>(s.savable.size())) {
        // Two steps of indexing: the list position selects an entry of `savable`, and that entry
        // is the index into `formats`.
        const ZFFORMATINFO& f = s.formats[static_cast<size_t>(s.savable[static_cast<size_t>(pos)])];
        enabled = f.bSaveOptions && _stricmp(f.szExt, "GIF") != 0;
    }
    EnableWindow(GetDlgItem(page, IDC_IMAGEOPTIONS), enabled);
}

// When the format and type cannot carry alpha, the box is disabled and also unchecked. The tick is
// therefore lost on a change to such a format and does not return on the way back.
void EnableAlpha(HWND page, int pos, int type, DWORD checked) {
    HWND box = GetDlgItem(page, IDC_SAVEALPHA);
    const bool possible = AlphaPossible(pos, type);
    EnableWindow(box, possible);
    CheckDlgButton(page, IDC_SAVEALPHA, possible && checked ? BST_CHECKED : BST_UNCHECKED);
}

// Fills the data types of a format and selects the one of `bits`.
void FillTypes(HWND page, int pos, int bits) {
    g_filling = true;
    HWND list = GetDlgItem(page, IDC_TYPELIST);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    const std::vector<int> types = TypeList(pos);
    const int mask = TypeMask(pos);
    int select = 0;
    // Entries are added in the order of TypeList, because the position in the box is later passed
    // to OutBitsOf as the position in that list.
    for (size_t i = 0; i < types.size(); ++i) {
        const int id = types[i] == ZF_MASK_INDEX8  ? IDS_TYPE_INDEX8
                       : types[i] == ZF_MASK_RGB16 ? IDS_TYPE_RGB16
                                                   : IDS_TYPE_RGB24;
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(id).c_str()));
        // If no type has the wanted depth, `select` stays 0 and the first entry is chosen.
        if (OutBitsOf(mask, static_cast<int>(i)) == bits)
            select = static_cast<int>(i);
    }
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
    g_filling = false;
}

// The page's choice into the options and the image writer.
void Store(HWND page, SaveBlock& block, LPVIOSAVEINFO info) {
    // Without a selection the position is -1; it is raised to 0 because the fields are unsigned
    // words, where -1 would turn into 65535.
    const int pos = std::max(0, Selected(page, IDC_FORMATLIST));
    const int type = std::max(0, Selected(page, IDC_TYPELIST));
    block.formatPos = static_cast<WORD>(pos);
    block.typePos = static_cast<WORD>(type);
    block.outBits = static_cast<WORD>(OutBitsOf(TypeMask(pos), type));
    // A disabled box counts as no alpha. This also covers a host without alpha support, since
    // WM_INITDIALOG disables the box in that case.
    block.alpha =
        IsWindowEnabled(GetDlgItem(page, IDC_SAVEALPHA)) && IsDlgButtonChecked(page, IDC_SAVEALPHA) ? 1 : 0;
    // Comes after the four fields are set, because the writer's parameters are refreshed from the
    // block.
    RefreshParams(block, *info);
    info->wBitCount = block.outBits;
}

// The format is remembered by its extension and not by its position, so the entry does not depend
// on the order of the format list. The type is kept as its position in the list, not as a bit
// depth.
void WriteSettings(const SaveBlock& block) {
    const std::string section = Text(IDS_SECTION);
    const std::string ini = Plugin().iniFile;
    WritePrivateProfileString(section.c_str(), Text(IDS_KEY_FILEFORMAT).c_str(),
                              SavableExtension(block.formatPos).c_str(), ini.c_str());
    WritePrivateProfileString(section.c_str(), Text(IDS_KEY_OUTBITS).c_str(),
                              std::to_string(block.typePos).c_str(), ini.c_str());
    WritePrivateProfileString(section.c_str(), Text(IDS_KEY_ALPHA).c_str(),
                              std::to_string(block.alpha).c_str(), ini.c_str());
}

// Store writes straight into the block when the page is left or the options are opened, so a
// cancel has to copy the old choice back. The parameters and the bit count are then refreshed to
// agree with it.
void Restore(SaveBlock& block, LPVIOSAVEINFO info) {
    const SaveBlock& copy = PageUndoCopy();
    block.formatPos = copy.formatPos;
    block.typePos = copy.typePos;
    block.outBits = copy.outBits;
    block.alpha = copy.alpha;
    RefreshParams(block, *info);
    info->wBitCount = block.outBits;
}

} // namespace

INT_PTR CALLBACK SavePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const PROPSHEETPAGEA* psp = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
        LPVIOSAVEINFO info = reinterpret_cast<LPVIOSAVEINFO>(psp->lParam);
        // Keeps the save info with the window, where InfoOf finds it for all later messages.
        SetWindowLongPtrA(page, GWLP_USERDATA, psp->lParam);
        SaveBlock* block = BlockOf(info);
        if (!block)
            return TRUE;
        g_filling = true;
        HWND formats = GetDlgItem(page, IDC_FORMATLIST);
        const auto& s = Plugin();
        // The entries follow `savable` one to one, so a position in this box can be used directly
        // as formatPos.
        for (int index : s.savable) {
            const ZFFORMATINFO& f = s.formats[static_cast<size_t>(index)];
            const std::string text = std::string(f.szDesc) + " (*." + f.szExt + ")";
            SendMessageA(formats, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        SendMessageA(formats, CB_SETCURSEL, block->formatPos, 0);
        g_filling = false;
        FillTypes(page, block->formatPos, block->outBits);
        EnableOptions(page, block->formatPos);
        const bool hostAlpha = (info->dwHostCaps & VIO_HOST_ALPHA) != 0;
        ShowWindow(GetDlgItem(page, IDC_SAVEALPHA), hostAlpha ? SW_SHOW : SW_HIDE);
        EnableAlpha(page, block->formatPos, Selected(page, IDC_TYPELIST), hostAlpha ? block->alpha : 0);
        // EnableAlpha may just have enabled the box. For a host without alpha it is disabled
        // again, hidden as it is, because Store asks whether the box is enabled.
        if (!hostAlpha)
            EnableWindow(GetDlgItem(page, IDC_SAVEALPHA), FALSE);
        return TRUE;
    }
    case WM_COMMAND: {
        LPVIOSAVEINFO info = InfoOf(page);
        SaveBlock* block = BlockOf(info);
        // Changes that the page makes to its own lists must not be taken for the user's, or they
        // would overwrite the block halfway through the filling.
        if (!block || g_filling)
            break;
        const int id = LOWORD(wParam);
        const bool hostAlpha = (info->dwHostCaps & VIO_HOST_ALPHA) != 0;
        if (id == IDC_FORMATLIST && HIWORD(wParam) == CBN_SELCHANGE) {
            const int pos = Selected(page, IDC_FORMATLIST);
            block->formatPos = static_cast<WORD>(pos);
            // The block's outBits still holds the depth of the last Store, so the new list opens
            // on that depth if the format offers it. The types must be refilled before
            // EnableAlpha, which reads the new selection.
            FillTypes(page, pos, block->outBits);
            EnableOptions(page, pos);
            if (hostAlpha)
                EnableAlpha(page, pos, Selected(page, IDC_TYPELIST), IsDlgButtonChecked(page, IDC_SAVEALPHA));
            // Tells the sheet that there is something to apply. The bit count and the alpha choice
            // reach the block only with the next Store.
            PropSheet_Changed(GetParent(page), page);
            return TRUE;
        }
        if (id == IDC_TYPELIST && HIWORD(wParam) == CBN_SELCHANGE) {
            block->typePos = static_cast<WORD>(Selected(page, IDC_TYPELIST));
            if (hostAlpha)
                EnableAlpha(page, Selected(page, IDC_FORMATLIST), block->typePos,
                            IsDlgButtonChecked(page, IDC_SAVEALPHA));
            PropSheet_Changed(GetParent(page), page);
            return TRUE;
        }
        if (id == IDC_SAVEALPHA && HIWORD(wParam) == BN_CLICKED) {
            PropSheet_Changed(GetParent(page), page);
            return TRUE;
        }
        if (id == IDC_IMAGEOPTIONS && HIWORD(wParam) == BN_CLICKED) {
            // The options dialog works on the block's parameters, so they must first match the
            // format and type now shown on the page.
            Store(page, *block, info);
            zfFileShowDlgSaveOption(Plugin().instance, page, block->params, 0);
            return TRUE;
        }
        break;
    }
    case WM_NOTIFY: {
        const NMHDR* h = reinterpret_cast<const NMHDR*>(lParam);
        LPVIOSAVEINFO info = InfoOf(page);
        SaveBlock* block = BlockOf(info);
        if (!block)
            break;
        switch (h->code) {
        // Leaving the page stores the choice in the block but not in the INI file; only PSN_APPLY
        // writes that. FALSE as the result lets the page lose the focus.
        case PSN_KILLACTIVE:
            Store(page, *block, info);
            SetWindowLongPtrA(page, DWLP_MSGRESULT, FALSE);
            return TRUE;
        case PSN_APPLY:
            Store(page, *block, info);
            WriteSettings(*block);
            SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_RESET:
        // A result of FALSE allows the cancel to go on. The restore may run for both
        // notifications, which does no harm because it copies the same values again.
        case PSN_QUERYCANCEL:
            Restore(*block, info);
            SetWindowLongPtrA(page, DWLP_MSGRESULT, FALSE);
            return TRUE;
        case PSN_HELP:
            WinHelpA(page, Plugin().helpPath.c_str(), HELP_CONTEXT, HELP_SAVEPAGE);
            return TRUE;
        }
        break;
    }
    case WM_DESTROY:
        WinHelpA(page, Plugin().helpPath.c_str(), HELP_QUIT, 0);
        break;
    }
    return FALSE;
}

} // namespace imgseq
