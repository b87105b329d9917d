#pragma once
// The Text tool (508): its font settings, which the style samples draw
// their letters with.

#include "vector/objects/text/CzFont.h"
#include "vectorapp/tools/Tool.h"

class CDC;

class CTextTool : public CTool {
    DECLARE_DYNAMIC(CTextTool)
public:
    CTextTool() : CTool(VXTOOL_TEXT) {}
    ~CTextTool() override = default;

    // The tool's current font at nHeight points, its LOGFONT computed for
    // the DC (the desktop's for null).
    static void fnCalcLogFont(CzFont* pOut, CDC* pDC, double dHeight);
    // The settings the tool starts with: a regular sans face at 24 points.
    static CzFont& fnCurrentFont();
    // Shows (1) or hides (0) the caret of the text being edited; the view
    // calls it when it gains or loses the focus while the tool is current.
    void fnShowCaret(int nShow) { m_bCaretShown = nShow != 0; }
    BOOL fnIsCaretShown() const { return m_bCaretShown; }

private:
    BOOL m_bCaretShown = FALSE;
};
