// The printer and print dialog.

#include "platform/suite/z32print/PrintDialogs.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/Memory.h"
#include "platform/suite/z32print/Z32PrintIds.h"
#include "platform/user/User.h"

namespace {

// Finds the module through an address inside it, the function's own. The strings and the dialog
// template are loaded from the instance it returns.
HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

// Lives on the stack of p32ShowDialog while the modal dialog runs; both records stay the caller's.
// A null settings means printer setup, without copies. Entry i of printers is entry i + 1 of the
// destination list.
struct DialogState {
    P32PRINTER* printer;
    P32SETTINGS* settings;
    std::vector<std::string> printers;
};

// Reads at most 299 characters; the zeroed buffer makes a failed read an empty string.
std::string Text(HWND dialog, int id) {
    char text[300] = {0};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Fills the controls from the record at the start and writes them back only on OK, once the copies
// have passed their check. Cancel therefore leaves the record as it was.
INT_PTR CALLBACK PrintProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer, and messages can arrive before that; hence
    // the test of st at OK.
    auto* st = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        st = reinterpret_cast<DialogState*>(lParam);
        const P32PRINTER& p = *st->printer;
        char text[128] = {0};
        LoadStringA(Self(), IDS_P32_PDF, text, sizeof text);
        HWND dest = GetDlgItem(dialog, IDC_P32_DEST);
        SendMessageA(dest, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // Entry 0 is the PDF file. It stays picked when the record's printer is no longer in the
        // list.
        int pick = 0;
        for (size_t i = 0; i < st->printers.size(); ++i) {
            SendMessageA(dest, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(st->printers[i].c_str()));
            if (p.nDestination == P32_DEST_PRINTER && st->printers[i] == p.szPrinter)
                pick = int(i) + 1;
        }
        SendMessageA(dest, CB_SETCURSEL, WPARAM(pick), 0);
        // Shows the path a PDF would really take, even while szFile is empty. OK stores whatever
        // the field then holds.
        const std::string file = p32PdfPath(p, st->settings ? st->settings->szJobName : "");
        SetDlgItemTextA(dialog, IDC_P32_FILE, file.c_str());
        CheckRadioButton(dialog, IDC_P32_A4, IDC_P32_LETTER, p.nPaper == P32_PAPER_LETTER ? IDC_P32_LETTER : IDC_P32_A4);
        CheckDlgButton(dialog, IDC_P32_LANDSCAPE, p.nLandscape ? BST_CHECKED : BST_UNCHECKED);
        // A count outside 1 to 99 is shown as 1, so a zeroed record starts with a usable number.
        SetDlgItemInt(dialog, IDC_P32_COPIES, UINT(p.nCopies >= 1 && p.nCopies <= 99 ? p.nCopies : 1), FALSE);
        if (!st->settings) {
            ShowWindow(GetDlgItem(dialog, IDC_P32_COPIES), SW_HIDE);
            ShowWindow(GetDlgItem(dialog, IDC_P32_COPIESLABEL), SW_HIDE);
            LoadStringA(Self(), IDS_P32_SETUP, text, sizeof text);
            SetWindowTextA(dialog, text);
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && st) {
            BOOL ok = FALSE;
            const UINT copies = GetDlgItemInt(dialog, IDC_P32_COPIES, &ok, FALSE);
            // Checked before the record is touched, and only for printing, since setup hides the
            // field. Returning without EndDialog keeps the dialog open for another try.
            if (st->settings && (!ok || copies < 1 || copies > 99)) {
                char text[128] = {0};
                LoadStringA(Self(), IDS_P32_COPIESRANGE, text, sizeof text);
                MessageBoxA(dialog, text, "Print", MB_OK | MB_ICONEXCLAMATION);
                SetFocus(GetDlgItem(dialog, IDC_P32_COPIES));
                return TRUE;
            }
            P32PRINTER& p = *st->printer;
            const int pick = int(SendDlgItemMessageA(dialog, IDC_P32_DEST, CB_GETCURSEL, 0, 0));
            // CB_GETCURSEL answers -1 without a selection, which counts as the PDF file. With
            // three printers, entry 2 is printers[1], and the upper bound keeps that index inside
            // the list.
            p.nDestination = pick >= 1 && size_t(pick) <= st->printers.size() ? P32_DEST_PRINTER : P32_DEST_PDF;
            if (p.nDestination == P32_DEST_PRINTER) {
                const std::string& name = st->printers[size_t(pick - 1)];
                // Clearing the field and copying one byte less than its size leaves a terminator
                // even when the name is cut.
                std::memset(p.szPrinter, 0, sizeof p.szPrinter);
                std::strncpy(p.szPrinter, name.c_str(), sizeof p.szPrinter - 1);
            }
            const std::string file = Text(dialog, IDC_P32_FILE);
            std::memset(p.szFile, 0, sizeof p.szFile);
            std::strncpy(p.szFile, file.c_str(), sizeof p.szFile - 1);
            p.nPaper = IsDlgButtonChecked(dialog, IDC_P32_LETTER) == BST_CHECKED ? P32_PAPER_LETTER : P32_PAPER_A4;
            p.nLandscape = IsDlgButtonChecked(dialog, IDC_P32_LANDSCAPE) == BST_CHECKED;
            if (st->settings)
                p.nCopies = int(copies);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

} // namespace

int p32ShowDialog(HWND hParent, P32PRINTER* pPrinter, P32SETTINGS* pSettings) {
    DialogState st{pPrinter, pSettings, {}};
    std::vector<char> list(8192);
    p32ListPrinters(list.data(), int(list.size()));
    std::string all = list.data();
    // For "a\nb" the first round takes "a" and moves to 2; the second finds no newline, takes the
    // rest and ends the loop. The test for an empty list avoids adding one nameless printer.
    for (size_t at = 0; !all.empty() && at != std::string::npos;) {
        const size_t end = all.find('\n', at);
        st.printers.push_back(all.substr(at, end == std::string::npos ? end : end - at));
        at = end == std::string::npos ? end : end + 1;
    }
    const INT_PTR answer =
        DialogBoxParamA(Self(), MAKEINTRESOURCEA(IDD_P32_PRINT), hParent, PrintProc, reinterpret_cast<LPARAM>(&st));
    // DialogBoxParamA answers -1 when the dialog could not be created; other answers but IDOK
    // count as a cancel.
    return answer == IDOK ? 1 : answer == -1 ? -3 : 0;
}
