#pragma once
// The base of every page of the style sheet: one object style edited in
// place, its real-number fields with spin controls that hold no value of
// their own, tool tips from the controls' strings, the change chain
// (WM_VX_PAGECHANGE to the parent, delayed for typed values) and the
// helpers that open the gradient and texture engine's dialogs and paint
// its previews.

#include <vector>

#include "platform/mfc/CDialog.h"
#include "platform/suite/zfcbuf/CBuf.h"
#include "platform/suite/zur/ZurDialogs.h"
#include "vector/render/CzStyle.h"

class CBufWndEx;

// A page tells its parent that its style changed: wParam the delay in ms
// (0: apply at once), lParam 0.
#define WM_VX_PAGECHANGE 0x0508

// Bits of fnCollect.
#define VXCOLLECT_CHANGED 1
#define VXCOLLECT_INVALID 2
#define VXCOLLECT_UNCHANGED 4

// Error modules of the pages.
enum {
    VXERR_STYLEPAL = 16044,
    VXERR_GENERAL_PAGE = 16055,
    VXERR_SHADOW_SUBPAGES = 16056,
    VXERR_SHADOW_PAGE = 16057,
    VXERR_COLOR_PAGE = 16059,
};

struct tagSPINFIELD {
    int nSpinId;
    double dLower;
    double dUpper;
    double* pValue;
    int nFormatId;
};

class CObjStylePage : public CDialog {
    DECLARE_DYNAMIC(CObjStylePage)
public:
    CObjStylePage();
    explicit CObjStylePage(CzStyle* pStyle);
    ~CObjStylePage() override;

    virtual BOOL fnCreatePage(UINT nTemplate, CWnd* pParent);
    virtual BOOL fnLoadFromStyle();
    virtual int fnCollect(BOOL bReport);
    virtual void fnSetModified(BOOL bOn, int nDelay);
    virtual BOOL fnFitControls();
    virtual INT_PTR fnToolHitTest(CPoint point, TOOLINFO* pTI);
    virtual void fnEnableControls(BOOL bOn);
    virtual void fnRepaintPreviews();
    virtual BOOL fnUpdateDependentControls();
    CWnd* fnGetSheet();
    virtual BOOL fnBindStyle();
    virtual BOOL fnIsUnchanged();

    // Binds a spin control and its buddy edit to a working value. TRUE when
    // bound (or already bound); FALSE when the edit is missing.
    BOOL fnAddSpinField(int nEditId, int nSpinId, double* pValue, double dLower, double dUpper,
                        int nFormatId);
    // The value in the format (20103 when the string is missing), trimmed.
    static CString fnFormat(double dValue, int nFormatId);
    // Shows a real value rounded to one decimal in a field, while updating.
    void fnShowReal(int nEditId, double dValue, int nFormatId);
    void fnShowInt(int nEditId, int nValue);
    // Shows or hides, enables or disables a list of controls.
    void fnShow(std::initializer_list<int> ids, BOOL bShow);
    void fnEnable(std::initializer_list<int> ids, BOOL bOn);
    // Checks the button in the group when it is not checked yet; the
    // buttons of a disabled page are enabled around the change.
    void fnCheckRadio(int nFirst, int nLast, int nId, BOOL bPageEnabled);
    void fnCheckButton(int nId, BOOL bCheck, BOOL bPageEnabled);
    // A placeholder control's rectangle in the page.
    CRect fnPlaceRect(int nPlaceId);
    // The program's delay for typed values.
    static int fnTypingDelay();

    // The one-decimal rounding of the shown values.
    static double fnRound1(double d);

    BOOL m_bChanged = FALSE;
    BOOL m_bUpdating = TRUE;
    BOOL m_bModified = FALSE;
    CzStyle* m_pStyle = nullptr;
    std::vector<tagSPINFIELD> m_spinFields;

protected:
    // Reading of the typed fields of one collect: the first failure alone
    // is reported and later takes the focus.
    struct CCollect {
        CObjStylePage* page;
        BOOL bReport;
        int nFirstBad = 0;
        BOOL bChanged = FALSE;
        void Real(int nId, double dLo, double dHi, double* pWorking, double* pStyle, int nFormatId);
        void Int(int nId, int nLo, int nHi, int* pWorking, int* pStyle);
        // The bits of the result, the page's own change flag added.
        int Result(BOOL bPageChanged);
    };

    // Control notifications of the page: commands by id and code, and the
    // colour a cell or colour box reports (0x607 sub-code 7). A page answers
    // the colour message with its result.
    virtual void fnOnCommand(UINT nId, UINT nCode);
    virtual LRESULT fnOnCellColor(UINT nId, COLORREF colour);
    // A typed change of one of the page's fields applies after the delay.
    void fnTyped(UINT nCode);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
    void OnCancel() override;

    BOOL fnSpin(HWND hSpin, int nPos);
    BOOL fnNeedText(NMHDR* pHdr);
};

// The colour of a shadow as the ColorFilter preference keeps it (0 NTSC,
// 1 PAL, else unchanged).
COLORREF ApplyColorFilter(COLORREF colour, int nFlag);
// A left press on a sheet goes on to its parent when that is a dialog bar.
BOOL ForwardLButtonToDialogBar(CWnd* pWnd, UINT nFlags, CPoint point);

// The engine's dialogs over a page: the record's option pointer set, its
// five middle words zeroed; 1 when the user confirmed and the record changed.
int ShowGradientOptionDialog(CWnd* pPage, TGEDLG* pDlg, GradOption* pOption);
int ShowPaletteRampDialog(CWnd* pPage, TGEDLG* pDlg, CzPalette* pRamp);
int ShowTextureOptionDialog(CWnd* pPage, TGEDLG* pDlg, TextureOption* pOption);
// Paints a 24-bit buffer with the engine: the engine's result, 0 for an
// empty rectangle.
int FillBufWithGradient(CBuf buf, const GradOption* pOption, const RECT& rect);
int FillBufWithTexture(CBuf buf, const TextureOption* pOption, const RECT& rect);
// A copy of the buffer becomes the cell's image (TRUE for nothing to show);
// a failure shows the last error.
BOOL SetBufWndImage(CBuf buf, const RECT& rect, CBufWndEx* pCell);
// A 24-bit buffer the size of the window's client area, filled with the
// colour; FALSE on failure.
BOOL AllocCellBuf(CBuf& buf, CWnd* pCell, COLORREF colour);
