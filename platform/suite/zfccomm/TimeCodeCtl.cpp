// The suite's time-code control.

#include "platform/suite/zfccomm/TimeCodeCtl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfccomm/TimeCode.h"
#include "platform/user/User.h"
#include "platform/user/controls/UpDown.h"

IMPLEMENT_DYNAMIC(CEditTC, CEdit)

LRESULT CEditTC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Characters below 0x20, such as backspace, must get through for editing to work; other
    // characters that are not digits are dropped with a beep.
    if (message == WM_CHAR && wParam >= 0x20 && (wParam < '0' || wParam > '9')) {
        ::MessageBeep(0);
        return 0;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

CTimeCode::CTimeCode() = default;

// Edits still attached get their former procedure back, or their windows would go on calling into
// destroyed objects.
CTimeCode::~CTimeCode() {
    for (CEditTC& edit : m_edits)
        if (edit.m_hWnd)
            edit.UnsubclassWindow();
}

int CTimeCode::fnFramesPerSecond(double dRate) {
    if (!std::isfinite(dRate) || dRate < 1.0)
        return 1;
    // Rounds up, so that the frame field can hold each frame of a second: 29.97 gives 30 and
    // 23.976 gives 24, while 25 stays 25.
    return static_cast<int>(dRate + 0.999);
}

BOOL CTimeCode::fnOnInitDialog(CWnd* pDialog, int nMinId, int nSecId, int nFrameId, int nSpinId,
                               int nHoursId) {
    if (!pDialog || !pDialog->m_hWnd)
        return FALSE;
    m_pDialog = pDialog;
    const int ids[3] = {nMinId, nSecId, nFrameId};
    for (int i = 0; i < 3; ++i) {
        m_nIds[i] = ids[i];
        if (!m_edits[i].SubclassDlgItem(static_cast<UINT>(ids[i]), pDialog))
            return FALSE;
        m_edits[i].SetLimitText(2);
    }
    m_nSpinId = nSpinId;
    m_nHoursId = nHoursId;
    // A negative id means that the dialog has no such control. The range reaches to both sides of
    // 0, so that the spin can move either way.
    if (m_nSpinId >= 0)
        if (HWND spin = ::GetDlgItem(pDialog->m_hWnd, m_nSpinId))
            ::SendMessageA(spin, UDM_SETRANGE32, static_cast<WPARAM>(-1000000), 1000000);
    return TRUE;
}

// Splits a frame count over the fields. At 30 frames per second 108125 shows as 01: 00 04 05 in
// the clock form, and as minutes 60, seconds 04, frames 05 in the index form.
void CTimeCode::fnShow(long lValue) {
    if (!m_pDialog)
        return;
    const long fps = fnFramesPerSecond(m_dRate);
    const long seconds = lValue / fps;
    // The index form has no hours: its minutes run on (its label is the
    // caption of the field, left as it is).
    const long minutes = m_bIndexForm ? seconds / 60 : seconds / 60 % 60;
    const int values[3] = {static_cast<int>(minutes), static_cast<int>(seconds % 60),
                           static_cast<int>(lValue % fps)};
    m_bShowing = TRUE;
    for (int i = 0; i < 3; ++i) {
        char text[8];
        std::snprintf(text, sizeof text, "%02d", values[i]);
        ::SetDlgItemTextA(m_pDialog->m_hWnd, m_nIds[i], text);
    }
    if (m_nHoursId >= 0 && !m_bIndexForm) {
        char text[24];
        std::snprintf(text, sizeof text, "%02ld:", seconds / 3600);
        ::SetDlgItemTextA(m_pDialog->m_hWnd, m_nHoursId, text);
    }
    m_bShowing = FALSE;
    // The edits' own change notices came while the fields were half
    // written; the index form's dialog hears once of the whole value.
    if (m_bIndexForm)
        ::SendMessageA(m_pDialog->m_hWnd, WM_COMMAND, MAKEWPARAM(m_nIds[2], EN_CHANGE),
                       reinterpret_cast<LPARAM>(m_edits[2].m_hWnd));
}

// Cuts lFrames down to whole seconds and puts nRemainder in as the frame part: 100 frames with
// remainder 7 at 30 per second give 90 + 7 = 97.
void CTimeCode::fnSet(long lFrames, double dRate, long lMax, int nRemainder) {
    m_dRate = std::isfinite(dRate) && dRate > 0 ? dRate : 30.0;
    // A maximum of at least 1 keeps the bounds of the clamps in order here and in fnStep.
    m_lMax = std::max(1L, lMax);
    const long fps = fnFramesPerSecond(m_dRate);
    const long whole = std::max(0L, lFrames) / fps * fps;
    const long value = whole + std::clamp(static_cast<long>(nRemainder), 0L, fps - 1);
    fnShow(std::clamp(value, 1L, m_lMax));
}

// Returns the field's number, or -1 when it is not a whole number from 0 to nMax.
int CTimeCode::fnField(int nId, int nMax) const {
    char text[16] = {0};
    ::GetDlgItemTextA(m_pDialog->m_hWnd, nId, text, sizeof text);
    if (!text[0])
        return 0; // an emptied field counts as 0
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Text left over after the digits makes the field invalid.
    if (*end || v < 0 || v > nMax)
        return -1;
    return static_cast<int>(v);
}

// The reverse of fnShow: 1 hour, 0 minutes, 4 seconds and 5 frames at 30 per second are 3604 x 30
// + 5 = 108125. Returns -1 when a field is invalid, and 0 when no dialog is attached.
long CTimeCode::fnGetIndex() const {
    if (!m_pDialog)
        return 0;
    const int fps = fnFramesPerSecond(m_dRate);
    const int minutes = fnField(m_nIds[0], m_bIndexForm ? 999 : 59);
    const int seconds = fnField(m_nIds[1], 59);
    const int frames = fnField(m_nIds[2], fps - 1);
    if (minutes < 0 || seconds < 0 || frames < 0)
        return -1;
    long hours = 0;
    if (m_nHoursId >= 0 && !m_bIndexForm) {
        char text[16] = {0};
        ::GetDlgItemTextA(m_pDialog->m_hWnd, m_nHoursId, text, sizeof text);
        // The hours label ends in a colon, where strtol stops.
        hours = std::strtol(text, nullptr, 10);
    }
    return ((hours * 60 + minutes) * 60 + seconds) * fps + frames;
}

// Checks the clock form in two steps: each field against its own limit, so that the message can
// name it, then the whole value against 1 and m_lMax.
BOOL CTimeCode::fnValidate(BOOL bTell) {
    if (!m_pDialog)
        return FALSE;
    const int fps = fnFramesPerSecond(m_dRate);
    const int limits[3] = {59, 59, fps - 1};
    for (int i = 0; i < 3; ++i)
        if (fnField(m_nIds[i], limits[i]) < 0) {
            if (bTell) {
                char message[96];
                std::snprintf(message, sizeof message, "Please enter a number from 0 to %d.", limits[i]);
                zlShowMessageText(m_pDialog->m_hWnd, MB_OK | MB_ICONEXCLAMATION, message);
                m_edits[i].SetFocus();
                m_edits[i].SetSel(0, -1);
            }
            return FALSE;
        }
    const long value = fnGetIndex();
    if (value >= 1 && value <= m_lMax)
        return TRUE;
    if (bTell) {
        const long maxSeconds = m_lMax / fps;
        char message[128];
        std::snprintf(message, sizeof message,
                      "The duration must lie between 00:00:00:01 and %02ld:%02ld:%02ld:%02ld.",
                      maxSeconds / 3600, maxSeconds / 60 % 60, maxSeconds % 60, m_lMax % fps);
        zlShowMessageText(m_pDialog->m_hWnd, MB_OK | MB_ICONEXCLAMATION, message);
        // Too small a value sends the user to the frames, too large a one to the minutes.
        m_edits[value < 1 ? 2 : 0].SetFocus();
    }
    return FALSE;
}

void CTimeCode::fnStep(int nDelta) {
    const long value = fnGetIndex();
    // An invalid field is left as typed; stepping from it would overwrite the entry.
    if (value < 0)
        return;
    fnShow(std::clamp(value + nDelta, 1L, m_lMax));
}

BOOL CTimeCode::fnOnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    for (int i = 0; i < 3; ++i)
        if (id == m_nIds[i])
            return TRUE; // edits are read when asked
    return FALSE;
}

BOOL CTimeCode::fnOnNotify(WPARAM wParam, LPARAM lParam) {
    if (m_bIndexForm || m_nSpinId < 0 || static_cast<int>(wParam) != m_nSpinId || !lParam)
        return FALSE;
    const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
    if (change->hdr.code != UDN_DELTAPOS)
        return FALSE;
    // The sign alone counts, so an accelerated spin still moves one frame per notice. The index
    // form is turned away above and steps through fnOnVScroll.
    fnStep(change->iDelta > 0 ? 1 : -1);
    return TRUE;
}

// Sets up the index form: three fields with consecutive ids and a value kept between lLower and
// lUpper. It builds on the other fnOnInitDialog and then changes what differs.
BOOL CTimeCode::fnOnInitDialog(CWnd* pDialog, int nFirstId, int nCount, int nSpinId, int nHoursId, int,
                               long lIndex, double dRate, long lLower, long lUpper) {
    if (nCount != 3 || !fnOnInitDialog(pDialog, nFirstId, nFirstId + 1, nFirstId + 2, nSpinId, nHoursId)) {
        // With no dialog the other methods return early, so a failed start leaves the control
        // inert.
        m_pDialog = nullptr;
        return FALSE;
    }
    // Must be set before fnSetIndex below, as fnShow picks the layout and the change notice by it.
    m_bIndexForm = TRUE;
    // Minutes run up to 999 here, so the limit of two digits set by the common part is widened.
    m_edits[0].SetLimitText(3);
    m_lLower = lLower;
    m_lUpper = lUpper;
    m_lSpinPos = 0;
    if (m_nSpinId >= 0)
        ::SendDlgItemMessageA(pDialog->m_hWnd, m_nSpinId, UDM_SETPOS32, 0, 0);
    fnSetIndex(lIndex, dRate, 1);
    return TRUE;
}

int CTimeCode::fnSetIndex(long lIndex, double dRate, int) {
    if (!m_pDialog)
        return 0;
    m_dRate = std::isfinite(dRate) && dRate > 0 ? dRate : 30.0;
    // Raises a negative index to 0 but does not apply the lower and upper limits; those are
    // checked in fnOnClose.
    fnShow(std::max(0L, lIndex));
    return 1;
}

// Returns 1 when the dialog may close with the value entered. With bTell set, a refusal is
// explained and the field to correct gets the focus.
int CTimeCode::fnOnClose(BOOL bTell) {
    if (!m_pDialog)
        return 0;
    const int fps = fnFramesPerSecond(m_dRate);
    const int limits[3] = {999, 59, fps - 1};
    for (int i = 0; i < 3; ++i)
        if (fnField(m_nIds[i], limits[i]) < 0) {
            if (bTell) {
                char message[96];
                std::snprintf(message, sizeof message, "Please enter a number from 0 to %d.", limits[i]);
                zlShowMessageText(m_pDialog->m_hWnd, MB_OK | MB_ICONEXCLAMATION, message);
                m_edits[i].SetFocus();
                m_edits[i].SetSel(0, -1);
            }
            return 0;
        }
    const long value = fnGetIndex();
    if (value >= m_lLower && value <= m_lUpper)
        return 1;
    if (bTell) {
        char low[16], high[16];
        zlTimeCodeGetString(m_lLower, m_dRate, 0, low);
        zlTimeCodeGetString(m_lUpper, m_dRate, 0, high);
        char message[128];
        std::snprintf(message, sizeof message, "The time code must lie between %s and %s.", low, high);
        zlShowMessageText(m_pDialog->m_hWnd, MB_OK | MB_ICONEXCLAMATION, message);
        m_edits[value < m_lLower ? 2 : 0].SetFocus();
        m_edits[value < m_lLower ? 2 : 0].SetSel(0, -1);
    }
    return 0;
}

BOOL CTimeCode::fnOnVScroll(UINT nSBCode, UINT nPos, HWND hScrollBar) {
    // FALSE leaves scroll messages of other controls to the caller; those of the spin are answered
    // with TRUE even when nothing changes.
    if (!m_pDialog || m_nSpinId < 0 || !hScrollBar ||
        hScrollBar != ::GetDlgItem(m_pDialog->m_hWnd, m_nSpinId))
        return FALSE;
    if (nSBCode != SB_THUMBPOSITION)
        return TRUE;
    // The position comes as 16 bits and must be read as signed: 65535 is -1, one step down.
    const long delta = static_cast<short>(nPos) - m_lSpinPos;
    // Going back to 0 after each step measures the next one afresh and keeps the spin from running
    // into the end of its range.
    m_lSpinPos = 0;
    ::SendMessageA(hScrollBar, UDM_SETPOS32, 0, 0);
    const long value = fnGetIndex();
    if (value < 0 || delta == 0)
        return TRUE;
    // std::clamp needs its low bound not above the high one, hence the min. A value outside the
    // limits is brought to the nearer one.
    const long next = std::clamp(value + (delta > 0 ? 1 : -1), std::min(m_lLower, m_lUpper), m_lUpper);
    // At a limit nothing is redrawn, which also spares the dialog an EN_CHANGE without a change.
    if (next != value)
        fnShow(next);
    return TRUE;
}
