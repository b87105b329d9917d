// capdesk's time code fields (four two-digit edits and an up-down) and the
// Go To dialog that moves the deck to a typed time code.

#include <string>

#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "capture/app/core/Deck.h"
#include "capture/app/core/TimeCode.h"
#include "capture/app/core/TimeCodeFields.h"
#include "platform/suite/zdevmgr/ZDevMgr.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/UpDown.h"

using namespace capdesk;

// Edits a time code in four linked fields and sends the deck to it. Start splits the code into
// values_ and fills the edits, Handle corrects the fields as the user types or uses the up-down,
// and Read checks the text and builds the code again. The edits have the ids first_ to first_ + 3
// and the up-down first_ + 7, which the dialog template must match. OpenGoTo and the dialog pass
// the value both ways through the capture's markIn, and the deck moves only after OK.
void TimeCodeFieldGroup::Start(HWND dialog, uint32_t tc, int rate, bool dropFrame) {
    rate_ = rate;
    dropFrame_ = dropFrame;
    const TimeCodeFields f = SplitTimeCode(tc & ~kTimeCodeSign);
    values_[0] = f.hours;
    values_[1] = f.minutes;
    values_[2] = f.seconds;
    values_[3] = f.frames;
    for (int i = 0; i < 4; ++i) {
        SendDlgItemMessageA(dialog, first_ + i, EM_LIMITTEXT, 2, 0);
        Write(dialog, i);
    }
    // The low word is the upper limit, so the range is 0 to 100.
    SendDlgItemMessageA(dialog, first_ + 7, UDM_SETRANGE, 0, MAKELPARAM(100, 0));
    SendDlgItemMessageA(dialog, first_ + 7, UDM_SETPOS, 0, MAKELPARAM(0, 0));
    current_ = 3;
}

// Setting the text makes the edit send EN_CHANGE before the call returns. writing_ lets Handle
// tell that from typing; without it each write would be read back as input and could move the
// focus.
void TimeCodeFieldGroup::Write(HWND dialog, int field) {
    writing_ = true;
    SetDlgItemTextA(dialog, first_ + field, TwoDigits(values_[field]).c_str());
    writing_ = false;
}

// Bit i stands for field i, so a mask of 5 rewrites hours and seconds.
void TimeCodeFieldGroup::WriteChanged(HWND dialog, unsigned changed) {
    for (int i = 0; i < 4; ++i)
        if (changed & (1u << i))
            Write(dialog, i);
}

// Gives the up-down the current field's number, so that its next step starts from there.
void TimeCodeFieldGroup::TellUpDown(HWND dialog) const {
    SendDlgItemMessageA(dialog, first_ + 7, UDM_SETPOS, 0, MAKELPARAM(values_[current_], 0));
}

// Returns true when the message belonged to the fields and is finished with, false when the dialog
// should look at it.
bool TimeCodeFieldGroup::Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL && reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, first_ + 7)) {
        // Only SB_THUMBPOSITION is acted on, with the new position in its high word; the up-down's
        // other scroll codes are swallowed.
        if (LOWORD(wParam) != SB_THUMBPOSITION)
            return true;
        const int focus = GetDlgCtrlID(GetFocus());
        // With first_ at 5000, focus on 5002 gives field 2, the seconds. Focus anywhere else gives
        // field 3, the frames.
        const int field = focus >= first_ && focus <= first_ + 3 ? focus - first_ : 3;
        values_[field] = static_cast<short>(HIWORD(wParam));
        current_ = field;
        // The field's own bit is added because its edit still shows the old number, even when
        // nothing needed correcting.
        WriteChanged(dialog, CorrectTimeCodeFields(values_, field, dropFrame_, rate_) | (1u << field));
        return true;
    }
    if (message != WM_COMMAND)
        return false;
    const int field = LOWORD(wParam) - first_;
    if (field < 0 || field > 3)
        return false;
    const UINT code = HIWORD(wParam);
    if (code == EN_SETFOCUS) {
        current_ = field;
        TellUpDown(dialog);
        return true;
    }
    // The group's own writes end here as handled, while other edit notifications go back to the
    // dialog.
    if (code != EN_CHANGE || writing_)
        return code == EN_CHANGE;
    current_ = field;
    char text[16] = {0};
    GetDlgItemTextA(dialog, first_ + field, text, sizeof text);
    const TimeCodeFieldEntry e = ReadTimeCodeFieldText(text, values_[field]);
    if (!e.rewrite.empty()) {
        writing_ = true;
        SetDlgItemTextA(dialog, first_ + field, e.rewrite.c_str());
        writing_ = false;
    }
    // The entry was refused: values_ keeps the old number and the focus stays in this field.
    if (e.restored) {
        SetFocus(GetDlgItem(dialog, first_ + field));
        return true;
    }
    values_[field] = e.value;
    // Here the field's own bit is not added, so text that needs no correction is left as typed.
    WriteChanged(dialog, CorrectTimeCodeFields(values_, field, dropFrame_, rate_));
    GetDlgItemTextA(dialog, first_ + field, text, sizeof text);
    // Two digits complete a field and move the focus on; after frames, (3 + 1) % 4 leads back to
    // hours. The text was read again because the correction may have changed it.
    if (std::string(text).size() == 2) {
        HWND next = GetDlgItem(dialog, first_ + (field + 1) % 4);
        SetFocus(next);
        SendMessageA(next, EM_SETSEL, 0, -1);
    }
    // SetFocus has already brought EN_SETFOCUS through Handle, so after a move current_ is the
    // next field.
    TellUpDown(dialog);
    return true;
}

// Works from the text in the edits, not from values_. tc is written only on success, and badField,
// a control id, only on failure.
bool TimeCodeFieldGroup::Read(HWND dialog, uint32_t* tc, int* badField) const {
    long v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        char text[16] = {0};
        GetDlgItemTextA(dialog, first_ + i, text, sizeof text);
        if (!ReadNumberText(text, 0, &v[i]) || v[i] < 0 || v[i] >= TimeCodeFieldLimit(i, rate_)) {
            *badField = first_ + i;
            return false;
        }
    }
    // In drop-frame counting, frames 00 and 01 are missing at the start of each minute not
    // divisible by ten: 00:01:00:00 is refused and 00:10:00:00 accepted. The frames field gets the
    // blame.
    if (!IsValidDropFrame(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                          static_cast<int>(v[3]), dropFrame_ ? kTimeFormatDropFrame : 0)) {
        *badField = first_ + 3;
        return false;
    }
    *tc = MakeTimeCode(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                       static_cast<int>(v[3]));
    return true;
}

namespace {

constexpr int kGoToFirst = 5000, kGoToHelp = 1000;

INT_PTR CALLBACK GoToProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Static because the procedure is entered anew for each message; Start resets it whenever the
    // dialog opens.
    static TimeCodeFieldGroup fields(kGoToFirst);
    if (message == WM_INITDIALOG) {
        const DeckState& d = Cap().deck;
        fields.Start(dialog, Cap().capture.markIn, d.rate, d.infoTimeFormat == kTimeFormatDropFrame);
        SetFocus(GetDlgItem(dialog, kGoToFirst));
        // FALSE keeps the focus set above; TRUE would let the system choose it.
        return FALSE;
    }
    if (fields.Handle(dialog, message, wParam, lParam))
        return TRUE;
    if (message != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK: {
        uint32_t tc = 0;
        int bad = 0;
        if (!fields.Read(dialog, &tc, &bad)) {
            ShowMessageId(dialog, 5041);
            SetFocus(GetDlgItem(dialog, bad));
            return TRUE;
        }
        Cap().capture.markIn = tc;
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    case kGoToHelp:
        OpenHelpContext(dialog, 5213);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

// Returns 0 with no deck or after a cancel. After OK it returns 1, even when the move failed and
// the user was told.
int OpenGoTo(CMainFrame* frame) {
    CapDeskState& c = Cap();
    if (!c.deck.selected)
        return 0;
    const auto now = static_cast<uint32_t>(zdevGetStatus(DEVQ_TIMECODE, nullptr));
    // markIn is the dialog's starting value, so it takes the deck's position before the user
    // confirms anything.
    c.capture.markIn = (now & 0x10000000u) ? 0 : now;  // no time code
    c.modal = true;
    const INT_PTR r = DialogBoxParamA(CapDeskResModule(), "GOTO_POS", frame->m_hWnd, GoToProc, 0);
    c.modal = false;
    if (r != IDOK)
        return 0;
    frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    // A playing deck is stopped before it is sent to the new position.
    if (c.transportState == kCmdPlay)
        DeckCommand(kCmdStop);
    if (!GoToTimeCode(c.capture.markIn))
        ShowMessageId(frame->m_hWnd, 5047);
    RefreshDeckStatus(false);
    return 1;
}
