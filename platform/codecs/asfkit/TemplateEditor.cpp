// The "ASF Template" dialog: a template of the list and the file
// properties of the ASF header.

#include <cstdio>

#include "platform/codecs/asfkit/AsfKit.h"
#include "platform/codecs/asfkit/AsfKitIds.h"
#include "platform/user/User.h"

namespace asfkit {
namespace {

// Runs a modal dialog that edits a template's profile choice and its five text properties.
// RunTemplateEditor unpacks the caller's area into an Editing on its stack and passes its address
// to EditorProc, which keeps it in DWLP_USER and fills the controls from it. OK copies the
// controls back into that object, and only then does RunTemplateEditor write the caller's index
// and area; any other result leaves both untouched.
struct Editing {
    int index = 0;
    TemplateData data;
};

// Uses an address inside this code to find the module that the dialog resource is loaded from.
HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

// Bit rates are stored in bits per second and shown divided by 1000, so 256000 reads as 256 Kbps.
// Any video codec other than WMV2 is labelled MPEG-4 version 3, so a profile with a new codec
// needs a label here.
std::string Details(const Profile& p) {
    char text[256];
    char video[128] = "No video";
    if (p.HasVideo()) {
        const char* codec =
            p.videoCodec == mmioFOURCC('W', 'M', 'V', '2') ? "WMV2 video" : "MPEG-4 version 3";
        if (p.FixesSize())
            std::snprintf(video, sizeof video, "%s, %d Kbps, %d x %d", codec, p.videoBitRate / 1000, p.width,
                          p.height);
        else
            std::snprintf(video, sizeof video, "%s, %d Kbps, frame size of the source", codec,
                          p.videoBitRate / 1000);
    }
    std::snprintf(text, sizeof text, "%s; audio: WMAv2, %d Hz %s, %d Kbps", video, p.audioRate,
                  p.audioChannels == 1 ? "mono" : "stereo", p.audioBitRate / 1000);
    return text;
}

void ShowChoice(HWND dialog, int index) {
    const auto& profiles = Profiles();
    // LB_GETCURSEL gives -1 when nothing is selected; the texts shown then stay as they are.
    if (index < 0 || index >= static_cast<int>(profiles.size()))
        return;
    SetDlgItemTextA(dialog, IDC_ASF_DESCRIPTION, profiles[static_cast<size_t>(index)].description.c_str());
    SetDlgItemTextA(dialog, IDC_ASF_DETAILS, Details(profiles[static_cast<size_t>(index)]).c_str());
}

// Returns an empty string when the control yields no text, because the buffer starts zeroed. Its
// 512 bytes exceed the longest limit set on the fields, 479 characters.
std::string Item(HWND dialog, int id) {
    char text[512] = {0};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

INT_PTR CALLBACK EditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer, and some messages arrive before that.
    Editing* e = reinterpret_cast<Editing*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        e = reinterpret_cast<Editing*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        HWND list = GetDlgItem(dialog, IDC_ASF_LIST);
        // Rows are added in profile order because the selected row number is used directly as the
        // profile index; a sorted list box would break that match.
        for (const Profile& p : Profiles())
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(e->index), 0);
        ShowChoice(dialog, e->index);
        const std::pair<int, std::string*> fields[] = {{IDC_ASF_TITLE, &e->data.title},
                                                       {IDC_ASF_AUTHOR, &e->data.author},
                                                       {IDC_ASF_COPYRIGHT, &e->data.copyright},
                                                       {IDC_ASF_RATING, &e->data.rating},
                                                       {IDC_ASF_COMMENT, &e->data.description}};
        for (const auto& [id, text] : fields)
            SetDlgItemTextA(dialog, id, text->c_str());
        // Each limit is the field's size in the template area less its terminator: 256 - 1, 64 - 1
        // and 480 - 1. It restricts typing, so WriteTemplate still cuts longer text itself.
        SendDlgItemMessageA(dialog, IDC_ASF_TITLE, EM_LIMITTEXT, 255, 0);
        SendDlgItemMessageA(dialog, IDC_ASF_AUTHOR, EM_LIMITTEXT, 255, 0);
        SendDlgItemMessageA(dialog, IDC_ASF_COPYRIGHT, EM_LIMITTEXT, 255, 0);
        SendDlgItemMessageA(dialog, IDC_ASF_RATING, EM_LIMITTEXT, 63, 0);
        SendDlgItemMessageA(dialog, IDC_ASF_COMMENT, EM_LIMITTEXT, 479, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (!e)
            break;
        if (LOWORD(wParam) == IDC_ASF_LIST && HIWORD(wParam) == LBN_SELCHANGE) {
            ShowChoice(dialog,
                       static_cast<int>(SendDlgItemMessageA(dialog, IDC_ASF_LIST, LB_GETCURSEL, 0, 0)));
            return TRUE;
        }
        if (LOWORD(wParam) == IDOK) {
            const int chosen =
                static_cast<int>(SendDlgItemMessageA(dialog, IDC_ASF_LIST, LB_GETCURSEL, 0, 0));
            // With no row selected the previous index is kept.
            if (chosen >= 0)
                e->index = chosen;
            e->data.title = Item(dialog, IDC_ASF_TITLE);
            e->data.author = Item(dialog, IDC_ASF_AUTHOR);
            e->data.copyright = Item(dialog, IDC_ASF_COPYRIGHT);
            e->data.rating = Item(dialog, IDC_ASF_RATING);
            e->data.description = Item(dialog, IDC_ASF_COMMENT);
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

// Returns the dialog's result, or -1 for a null argument, which is also what DialogBoxParamA
// returns on failure. The area must hold kTemplateBytes bytes.
INT_PTR RunTemplateEditor(HWND owner, int* index, BYTE* area) {
    if (!index || !area)
        return -1;
    Editing e;
    // The result is not needed: an area of another version leaves the data empty, and the dialog
    // opens with blank fields.
    ReadTemplate(area, e.data);
    // The starting row comes from the caller's index, not the one stored in the area; out of range
    // means row 0.
    e.index = *index >= 0 && *index < static_cast<int>(Profiles().size()) ? *index : 0;
    // The call returns only after the dialog closes, so the pointer to the local object stays
    // valid throughout.
    const INT_PTR result = DialogBoxParamA(Self(), MAKEINTRESOURCEA(IDD_ASF_TEMPLATE), owner, EditorProc,
                                           reinterpret_cast<LPARAM>(&e));
    if (result == IDOK) {
        *index = e.index;
        // Keeps the index inside the area equal to the one handed back.
        e.data.index = e.index;
        WriteTemplate(e.data, area);
    }
    return result;
}

} // namespace asfkit
