#pragma once
// The Text tool (508) and its option bar: the installed fonts (a face once
// per script it holds, "face[script]" when it holds several), the point
// size, bold, italic, underline, strikethrough, alignment, kerning and
// leading, and a live preview of the font under the mouse in the open font
// list. The settings are the text state new texts are made with; the
// font services here also serve the import and the style samples.

#include <memory>
#include <string>
#include <vector>

#include "vector/objects/text/CzFont.h"
#include "vectorapp/tools/Tool.h"

class CDC;
class CVxViewTxt;
class CzDragRect;

// Error module of the Text tool's fonts and bar.
constexpr int VXERR_TEXTTOOL = 16029;
constexpr int VXERR_TEXTFONTS = 16030;
// The messages of the tool window: a string id to show (0: the last
// error), and the installed fonts changed.
constexpr UINT WM_VX_TOOLMESSAGE = WM_USER + 1;
constexpr UINT WM_VX_FONTCHANGE = WM_USER + 2;

// One installed TrueType face in one character set, and its item in the
// font list.
struct TextFontRecord {
    LOGFONTA lf;
    int nItem;
    char script[32];
};

// The settings new texts are made with: 120 bytes, kept between edits.
struct TextState {
    CzFont font;
    int nFontItem = -1;
    int nSizeItem = 39;
    int nAlign = 667;
    int nKerning = 0;
    int nLeading = 100;
    int nWidth = 100;
};
static_assert(sizeof(TextState) == 120, "the text state is 120 bytes");

// 0 left, 1 centre, 2 right for the alignment buttons 667..669.
int AlignFromCtrlId(int nId);
int CtrlIdFromAlign(int nAlign);

class CTextTool : public CTool {
    DECLARE_DYNAMIC(CTextTool)
public:
    CTextTool();
    ~CTextTool() override;

    BOOL fnCreateBar(CWnd* pParent) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // The tool's current font at dHeight points, its LOGFONT computed for
    // the DC (the desktop's for null): the default face of the font list
    // once there is one.
    static void fnCalcLogFont(CzFont* pOut, CDC* pDC, double dHeight);
    // The text state's font: what new texts are typed in.
    static CzFont& fnCurrentFont();
    // Shows (1) or hides (0) the caret of the text being edited; an empty
    // text gets a caret one pixel wide at its base point, as tall as the
    // option font.
    void fnShowCaret(int nShow);
    BOOL fnIsCaretShown() const { return m_bCaretShown; }

    // Editing in place: a click on empty canvas starts a one-line text at
    // the click, a click on a text object edits it with the caret there.
    BOOL fnActivate(BOOL bOn) override;
    BOOL fnHasSelection(CView*) override { return FALSE; }
    void fnShowHandles(CView*, CDC*, const RECT*) override {}
    void fnHideHandles(CView*, CDC*, const RECT*) override {}
    void fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) override;
    void fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) override;
    BOOL fnOnKeyDown(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) override;
    BOOL fnOnChar(CView* pView, UINT nChar, UINT nRepeat, UINT nFlags) override;
    BOOL fnOnKeyUp(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) override;
    void fnOnCancelMode(CView* pView) override;
    BOOL fnOnSetCursor(CView*, CWnd*, UINT, UINT) override { return TRUE; }
    BOOL fnFinish(BOOL bCommit) override;
    BOOL fnOnDelete() override;
    // Mode 0x04 with the object's list index (-1 the new text being
    // edited) when the point is on a text; FALSE when on none.
    BOOL fnHitTest(CView* pView, CPoint pt, int* pIndex);
    // The option bar from the text at the caret (nothing edited: as is).
    void fnLoadTextAttr();
    BOOL fnIsInsertMode() const { return m_bInsert; }

    // Fonts. The TrueType fonts of the DC in enumeration order; FALSE (1001
    // recorded, module 16030) when there is none.
    BOOL fnEnumFonts(CDC* pDC);
    void fnFillLists();
    void fnFillFontList();
    // The item of the first record with exactly that face and charset, -1
    // for none.
    int fnFindFontIndex(const char* pszFace, BYTE charset) const;
    // The record of the same face, charset and pitch, else face and
    // charset, else the first record, into the description.
    BOOL fnFindSubstituteFont(CzFont* pFont) const;
    // Checks the fonts of a text about to be edited against the installed
    // ones. A face that is not installed takes the text state's face (the
    // character keeps its size and styles), a character whose font could
    // not be realised when read takes the substitute of its face, and a
    // list item that moved is renumbered quietly; when any character was
    // given another face the warning 30007 is posted to the tool window and
    // *pChanged is TRUE (so it is once fonts not realised on reading have
    // been checked). Character codes are never changed. FALSE (error
    // recorded) for an object that is not a text or a font that cannot be
    // set.
    BOOL VerifyTextFonts(CObject* pObj, BOOL* pChanged);
    // An RTF font: the installed face at 12 points with the RTF font's
    // charset and pitch, else the default face at 20 points.
    void fnMapRtfFont(CzFont* pOut, const LOGFONTA* pRtf, CDC* pDC) const;
    // The LOGFONT of a list item (the default item's for another).
    const LOGFONTA* fnGetListLogFont(int nItem) const;
    // The option values as a font description.
    void fnGetFontBlock(CzFont* pOut) const;
    // The preview of a list item beside the open list; -1 hides it. The
    // item shown, or -1.
    int fnShowFontPreview(int nItem);
    HWND fnGetPreviewWnd() const { return m_hPreview; }
    // Typed size and leading checked (and with bStore kept); FALSE with the
    // field restored and focused when a value is out of range.
    BOOL fnValidateEdits(BOOL bStore);
    // The controls from the option values.
    void fnSetControls();
    // Applying a change: with nothing edited the text state takes it.
    BOOL fnApplyFont();
    void fnApplyAlign(int nId);
    BOOL fnApplyLeading();
    // The text state from the option values, and back.
    void fnUpdateFontState();
    void fnSetFontState(const CzFont* pFont);
    const TextState& fnGetTextState() const { return m_state; }

    // For tests: the enumeration the tool lists fonts with.
    using EnumFontsFn = int (*)(HDC, LOGFONTA*, FONTENUMPROCA, LPARAM, DWORD);
    static EnumFontsFn s_pEnumFonts;

    // The option values.
    int m_nFontItem = -1;
    int m_nSizeItem = 39;
    double m_dSize = 40.0;
    int m_nBold = 0, m_nItalic = 0, m_nUnderline = 0, m_nStrike = 0;
    int m_nAlign = 667;
    int m_nKerning = 0;
    int m_nLeading = 100;
    int m_nWidth = 100;
    // Bit 0 the size was typed into, bit 1 the leading.
    int m_nTyped = 0;
    BOOL m_bOwnUpdate = FALSE;
    std::vector<TextFontRecord> m_fonts;
    char m_szDefaultFace[32] = {0};
    int m_nDefaultItem = -1;

protected:
    afx_msg void OnFontSelChange();
    afx_msg void OnFontDropDown();
    afx_msg void OnFontCloseUp();
    afx_msg void OnSizeSelChange();
    afx_msg void OnSizeEditChange();
    afx_msg void OnStyle(UINT nId);
    afx_msg void OnAlign(UINT nId);
    afx_msg void OnKerning();
    afx_msg void OnLeadingSelChange();
    afx_msg void OnLeadingEditChange();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnShowMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFontChange(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    BOOL fnBusy() const { return m_bUpdatingControls || m_bOwnUpdate; }
    BOOL fnCreatePreviewWnd();
    void fnFocusView();

    TextState m_state;
    HWND m_hPreview = nullptr;

    // Mouse state: 0x01 a press on empty canvas, 0x02 drawing a text box,
    // 0x04 on a text.
    int m_nMouseMode = 0;
    CRect m_rcTrack;
    BOOL m_bPressed = FALSE;
    BOOL m_bCaptured = FALSE;
    BOOL m_bInsert = TRUE;
    std::unique_ptr<CVxViewTxt> m_pEditor;
    std::unique_ptr<CzDragRect> m_pBand;

private:
    BOOL m_bCaretShown = FALSE;
};

// The program's Text tool (the tool set's tool 508), or null.
CTextTool* VxTextToolWnd();
