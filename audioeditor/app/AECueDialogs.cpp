// The cue commands of the frame: create (with its name dialog), previous
// and next, the go-to-cue dialog with its search and silence filter,
// delete all, and renaming a cue from its flag in the time ruler.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AECues.h"
#include "audioeditor/core/AEMessage.h"

namespace {

// The dialogs' common handling: grey, help, cancel.
bool Common(HWND dialog, UINT message, WPARAM wParam, int help, INT_PTR* result) {
    // A nonzero answer goes back as the dialog procedure's own result, the way Windows expects the
    // brush of a colour message to be returned.
    if (INT_PTR colour = AEDialogColour(message, wParam)) {
        *result = colour;
        return true;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == 9) {
        WinHelpA(dialog, AEHelpSecondary.c_str(), HELP_CONTEXT, static_cast<DWORD>(help));
        *result = TRUE;
        return true;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        *result = TRUE;
        return true;
    }
    return false;
}

void EnableWhileText(HWND dialog, int field, int button) {
    EnableWindow(GetDlgItem(dialog, button), GetWindowTextLengthA(GetDlgItem(dialog, field)) > 0);
}

// The name dialogs: "CreateCue" (lParam the name buffer, with the length
// test) and "ChangeCueName" (without it).
struct NameDialog {
    // On OK the full AE_CUE_NAME bytes are written here, so the buffer must be that large;
    // renaming passes the document's own name array.
    char* name;
    bool create;
};

INT_PTR CALLBACK NameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The property is missing until WM_INITDIALOG sets it, so messages sent earlier find a null
    // nd, and the later uses test for that.
    NameDialog* nd = reinterpret_cast<NameDialog*>(GetPropA(dialog, "AECueName"));
    INT_PTR r = 0;
    if (Common(dialog, message, wParam, nd && nd->create ? 1107 : 1220, &r))
        return r;
    switch (message) {
    case WM_INITDIALOG: {
        nd = reinterpret_cast<NameDialog*>(lParam);
        SetPropA(dialog, "AECueName", reinterpret_cast<HANDLE>(nd));
        AEInitDialog(dialog, 1);
        SendDlgItemMessageA(dialog, 101, EM_LIMITTEXT, AE_CUE_NAME - 1, 0);
        SetDlgItemTextA(dialog, 101, nd->name);
        SetFocus(GetDlgItem(dialog, 101));
        SendDlgItemMessageA(dialog, 101, EM_SETSEL, 0, -1);
        EnableWhileText(dialog, 101, IDOK);
        // FALSE tells the dialog manager to leave the focus on the field; TRUE would let it move
        // the focus to the default control.
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == 101 && HIWORD(wParam) == EN_CHANGE) {
            EnableWhileText(dialog, 101, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDOK && nd) {
            char text[AE_CUE_NAME] = {0};
            GetDlgItemTextA(dialog, 101, text, sizeof text);
            // Only a new cue's name gets this length test; a refusal stores nothing and leaves the
            // dialog open for another try.
            if (nd->create && AECueNameTooLong(text)) {
                AEMessage(AEhInstance, 2119, 0, dialog, AECaption, MB_ICONEXCLAMATION, 6049, 10, 1);
                SetFocus(GetDlgItem(dialog, 101));
                SendDlgItemMessageA(dialog, 101, EM_SETSEL, 0, -1);
                return TRUE;
            }
            std::memcpy(nd->name, text, AE_CUE_NAME);
            EndDialog(dialog, 1);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // Window properties have to be removed before their window is gone.
        RemovePropA(dialog, "AECueName");
        break;
    default:
        break;
    }
    return FALSE;
}

int AskNewName(char* name) {
    NameDialog nd{name, true};
    // The owner is the popup last active, so when Find Silence sends command 4007 the name box
    // opens above that dialog and not beneath it.
    HWND owner = AEhwndFrame ? GetLastActivePopup(AEhwndFrame) : nullptr;
    return AEShowDialog(AEhResources, "CreateCue", owner, NameProc, reinterpret_cast<LPARAM>(&nd)) == 1;
}

// ---- go to cue ----------------------------------------------------------------------
AECueList gList;

// Rebuilds the list box from the cues that pass the filter. The cue index travels as item data,
// since a sorting list may change the order: for cue 0 named b and cue 1 named a the rows read a,
// b and entries becomes 1, 0. Afterwards row i of the list is entries[i], which GoTo and the
// search depend on.
void FillList(HWND dialog) {
    HWND list = GetDlgItem(dialog, 101);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    AECueListFill(gList, AECueSilenceOnly != 0);
    for (int cue : gList.entries) {
        const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0,
                                        reinterpret_cast<LPARAM>(gList.texts[static_cast<size_t>(cue)].c_str()));
        if (at >= 0)
            SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), cue);
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    // A sorted list puts entries elsewhere: the map follows the list.
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    gList.entries.clear();
    for (int i = 0; i < count; ++i)
        gList.entries.push_back(static_cast<int>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
    // A refill changes the rows, so the search position starts again from the top.
    gList.searchPos = 0;
    EnableWindow(GetDlgItem(dialog, IDOK), count > 0);
    InvalidateRect(list, nullptr, TRUE);
}

// Goes to the cue of the selected entry: its own cue (the entry's item
// data), so that cues with the same name are each reachable.
void GoTo(HWND dialog) {
    const int entry = static_cast<int>(SendDlgItemMessageA(dialog, 101, LB_GETCURSEL, 0, 0));
    if (entry < 0 || entry >= static_cast<int>(gList.entries.size()))
        return;
    const int cue = gList.entries[static_cast<size_t>(entry)];
    // The cue belongs to the document the list was made from, which is why its slot is used and
    // not AECurDoc.
    const int slot = gList.slot;
    AEDocSlot* d = AEDoc(slot);
    if (!d || cue < 0 || cue >= d->cueCount)
        return;
    AESetCaret(slot, d->cuePos[cue]);
    // An empty document has a scale of 0, which the division below could not take.
    if (d->framesPerPixel <= 0)
        return;
    // The view scrolls only when the cue is off screen. With a scroll unit of 1, column 5000 and
    // pageColumns 400 the thumb goes to 4600; column 100 would give -300 and is held at 0.
    const int column = d->caret / d->framesPerPixel;
    if (column < d->firstColumn || column > d->lastColumn) {
        int position = column / std::max(1, d->scrollUnit) - d->pageColumns;
        position = std::max(0, std::min(position, d->scrollMax));
        SendMessageA(d->hwnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), 0);
    }
}

INT_PTR CALLBACK GotoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    INT_PTR r = 0;
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL)
        gList = AECueList{};
    if (Common(dialog, message, wParam, 1108, &r))
        return r;
    switch (message) {
    case WM_INITDIALOG:
        AEInitDialog(dialog, 1);
        AECueListInit(gList, AECurDoc);
        CheckDlgButton(dialog, 102, AECueSilenceOnly ? BST_CHECKED : BST_UNCHECKED);
        FillList(dialog);
        EnableWindow(GetDlgItem(dialog, 103), FALSE);
        SendDlgItemMessageA(dialog, 104, EM_LIMITTEXT, AE_CUE_NAME - 1, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        // OK jumps and leaves the dialog open, so several cues can be visited; Cancel is what
        // closes it.
        case IDOK: GoTo(dialog); return TRUE;
        case 101:
            if (HIWORD(wParam) == LBN_DBLCLK)
                GoTo(dialog);
            return TRUE;
        case 102:
            AECueSilenceOnly = IsDlgButtonChecked(dialog, 102) == BST_CHECKED;
            FillList(dialog);
            return TRUE;
        case 103: {
            char text[AE_CUE_NAME] = {0};
            GetDlgItemTextA(dialog, 104, text, sizeof text);
            // The hit is used directly as a list row, which holds because entries follows the
            // list's order.
            const int hit = AECueListFind(gList, text);
            if (hit < 0)
                MessageBeep(MB_OK);
            else
                SendDlgItemMessageA(dialog, 101, LB_SETCURSEL, static_cast<WPARAM>(hit), 0);
            return TRUE;
        }
        case 104:
            if (HIWORD(wParam) == EN_CHANGE)
                EnableWhileText(dialog, 104, 103);
            return TRUE;
        default: break;
        }
        break;
    default: break;
    }
    return FALSE;
}

bool HasSamples(const AEDocSlot* d) {
    // A scale of 0 is how AECreateDocWindow marks a document without samples.
    return d && d->framesPerPixel != 0;
}

} // namespace

void AECueCommand(int id) {
    AEDocSlot* d = AEDoc(AECurDoc);
    if (!HasSamples(d))
        return;
    switch (id) {
    case 4007:
        // AskNewName is handed over as a callback, so the core can ask for the name while it makes
        // the cue.
        if (AECreateCueAt(AECurDoc, AEPlaying != 0, AskNewName)) {
            AERepaintRuler(AECurDoc);
            AEUpdateTopMenus();
        }
        break;
    case 4008:
    case 4009: {
        // A negative index means that no cue lies on that side of the caret.
        const int cue = id == 4008 ? AENearestCueBefore(AECurDoc, d->caret) : AENearestCueAfter(AECurDoc, d->caret);
        if (cue < 0)
            MessageBeep(MB_OK);
        else
            AESetCaret(AECurDoc, d->cuePos[cue]);
        break;
    }
    case 4010:
        AEShowDialog(AEhResources, "GotoCue", AEhwndFrame, GotoProc);
        gList = AECueList{};
        break;
    case 4011:
        if (AEDeleteAllCuesRun(AECurDoc)) {
            AERepaintRuler(AECurDoc);
            if (d->hwnd)
                InvalidateRect(d->hwnd, nullptr, TRUE);
        }
        break;
    default: break;
    }
}

void AERenameCue(int index) {
    const int slot = AECurDoc;
    AEDocSlot* d = AEDoc(slot);
    if (!d || index < 0 || index >= d->cueCount)
        return;
    // The dialog edits the stored name in place: OK has already written it when the box returns 1,
    // and the core is told afterwards.
    NameDialog nd{d->cueNames[index], false};
    if (AEShowDialog(AEhResources, "ChangeCueName", AEhwndFrame, NameProc, reinterpret_cast<LPARAM>(&nd)) != 1)
        return;
    AECueRenamed(slot, index);
    AERepaintRuler(slot);
    AEUpdateTopMenus();
}
