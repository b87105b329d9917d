// The save options of the formats: JPEG quality.

#include "platform/kernel/Memory.h"
#include "platform/suite/z32file/Codecs.h"
#include "platform/suite/z32file/Z32FileIds.h"
#include "platform/user/User.h"

namespace {

// Finds the module that contains this function, so the dialog and its strings are loaded from
// there and not from the instance the caller passes.
HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

INT_PTR CALLBACK JpegOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // Only this message brings the data pointer, so it is stored for the OK button to find.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        const ZFFILEDATA* d = reinterpret_cast<const ZFFILEDATA*>(lParam);
        // A quality outside 1 to 100, such as an unset 0, is shown as 85.
        SetDlgItemInt(dialog, IDC_ZF_QUALITY, d->dwQuality >= 1 && d->dwQuality <= 100 ? d->dwQuality : 85,
                      FALSE);
        SendDlgItemMessageA(dialog, IDC_ZF_QUALITY, EM_LIMITTEXT, 3, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            BOOL ok = FALSE;
            const UINT quality = GetDlgItemInt(dialog, IDC_ZF_QUALITY, &ok, FALSE);
            // Three digits still allow 0 or 999, hence the range check. Returning without
            // EndDialog keeps the dialog open for another try.
            if (!ok || quality < 1 || quality > 100) {
                char text[128] = {0};
                LoadStringA(Self(), IDS_ZF_QUALITYRANGE, text, sizeof text);
                MessageBoxA(dialog, text, "JPEG Options", MB_OK | MB_ICONEXCLAMATION);
                SetFocus(GetDlgItem(dialog, IDC_ZF_QUALITY));
                return TRUE;
            }
            // The block changes only here, so Cancel leaves the old quality in place.
            reinterpret_cast<ZFFILEDATA*>(GetWindowLongPtrA(dialog, DWLP_USER))->dwQuality = quality;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

// Returns 1 after OK, 0 after Cancel or when the format has no options, and -1 when there is no
// data or the dialog fails.
int zfFileShowDlgSaveOption(HINSTANCE, HWND hOwner, HGLOBAL hData, int) {
    ZFFILEDATA* d = hData ? static_cast<ZFFILEDATA*>(GlobalLock(hData)) : nullptr;
    if (!d)
        return -1;
    int result = 0;
    const auto& formats = z32file::Formats();
    // Format numbers start at 1, so both ends are checked before indexing with the number less
    // one.
    if (d->dwFormat >= 1 && d->dwFormat <= formats.size() && formats[d->dwFormat - 1].record.bSaveOptions) {
        const INT_PTR answer = DialogBoxParamA(Self(), MAKEINTRESOURCEA(IDD_ZF_JPEGOPTIONS), hOwner,
                                               JpegOptionsProc, reinterpret_cast<LPARAM>(d));
        result = answer == IDOK ? 1 : answer == -1 ? -1 : 0;
    }
    // The dialog is modal and writes through d, so the lock may be released only after it has
    // closed.
    GlobalUnlock(hData);
    return result;
}
