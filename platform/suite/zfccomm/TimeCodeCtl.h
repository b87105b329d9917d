#pragma once
// The suite's time-code control: a duration or position in frames shown as
// minutes, seconds and frames in three edits, with the hours in a label and
// a spin that steps one frame.
//
// The control counts ceil(rate) frames to a second (29.97 counts 30,
// 23.976 counts 24) and knows no drop-frame numbering: the frame field runs
// 0 .. ceil(rate) - 1, and the value is
// ((hours x 60 + minutes) x 60 + seconds) x ceil(rate) + frames.

#include "platform/mfc/Controls.h"

// An edit of the time-code control: digits only, two at most.
class CTimeCode;
class KN_EXPORT CEditTC : public CEdit {
    DECLARE_DYNAMIC(CEditTC)
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Names the time code the edit belongs to (the dialogs' second step
    // after the time code's own set-up); the time code reads the edit.
    void fnInit(CTimeCode* pTimeCode) { m_pTimeCode = pTimeCode; }
    CTimeCode* m_pTimeCode = nullptr;
};

class KN_EXPORT CTimeCode {
public:
    CTimeCode();
    ~CTimeCode();
    CTimeCode(const CTimeCode&) = delete;
    CTimeCode& operator=(const CTimeCode&) = delete;

    // Binds the control to its dialog's edits (minutes, seconds, frames),
    // spin and hours label (-1: none). FALSE when an edit is missing.
    BOOL fnOnInitDialog(CWnd* pDialog, int nMinId, int nSecId, int nFrameId, int nSpinId, int nHoursId);
    // The index form: the edits with consecutive ids from nFirstId (nCount
    // of them, 3) show lIndex, an index from lLower to lUpper (frame numbers
    // less one, or a frame count from 1), as minutes (up to 999), seconds
    // and frames; the spin steps it. The label nLabelId is the field's
    // caption, which the control leaves alone. nFlag is the callers' mode
    // word (5 or 4) and changes nothing shown. FALSE when an edit is
    // missing.
    BOOL fnOnInitDialog(CWnd* pDialog, int nFirstId, int nCount, int nSpinId, int nHoursId, int nFlag,
                        long lIndex, double dRate, long lLower, long lUpper);
    // Shows lIndex at the rate (held to 0 and more; the bounds are the
    // caller's to keep). 0 and nothing changed when never initialised.
    int fnSetIndex(long lIndex, double dRate, int nFlag);
    // The check on OK of the index form: nonzero when the edits hold an
    // index within m_lLower .. m_lUpper. Otherwise, with bTell, a message
    // names the bounds and the field at fault gets the focus. 0 and nothing
    // shown when never initialised.
    int fnOnClose(BOOL bTell);
    // A WM_VSCROLL of the dialog: a step of the time code's spin moves the
    // index by one within the bounds. TRUE when it was the spin's.
    BOOL fnOnVScroll(UINT nSBCode, UINT nPos, HWND hScrollBar);
    // Bounds of the index form, set by the dialog while it is open.
    long m_lLower = 0;
    long m_lUpper = 0;

    // Frames per second at a rate: the rate plus 0.999 with the fraction
    // cut off, at least 1.
    static int fnFramesPerSecond(double dRate);
    // Sets the value: the whole seconds of lFrames at the rate, plus
    // nRemainder frames within the next second (0 .. ceil(rate) - 1; more
    // is cut), held to 1 .. lMax. The edits show it.
    void fnSet(long lFrames, double dRate, long lMax, int nRemainder);
    // The value the edits hold now; -1 when a field is not a number in its
    // range, 0 when never initialised.
    long fnGetIndex() const;
    // TRUE while the control writes its edits (their change notices are
    // then not the user's).
    BOOL fnIsShowing() const { return m_bShowing; }
    long fnGetMax() const { return m_lMax; }
    double fnGetRate() const { return m_dRate; }
    // Checks the edits on OK: TRUE when they hold a value from 1 to the
    // maximum. Otherwise, with bTell, the suite's message says so and the
    // field at fault gets the focus.
    BOOL fnValidate(BOOL bTell);
    // A change of one of its edits, a spin step (+1 or -1): TRUE when the
    // message was the control's. The dialog passes its WM_COMMAND and
    // WM_NOTIFY messages on.
    BOOL fnOnCommand(WPARAM wParam, LPARAM lParam);
    BOOL fnOnNotify(WPARAM wParam, LPARAM lParam);
    // Steps the value by nDelta frames within 1 .. maximum.
    void fnStep(int nDelta);

private:
    void fnShow(long lValue);
    int fnField(int nId, int nMax) const;

    CWnd* m_pDialog = nullptr;
    int m_nIds[3] = {0, 0, 0};
    int m_nSpinId = -1;
    int m_nHoursId = -1;
    CEditTC m_edits[3];
    double m_dRate = 30.0;
    long m_lMax = 1;
    BOOL m_bShowing = FALSE;
    BOOL m_bIndexForm = FALSE;
    long m_lSpinPos = 0;
};
