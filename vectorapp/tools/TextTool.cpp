#include "vectorapp/tools/TextTool.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CTextTool, CTool)

CzFont& CTextTool::fnCurrentFont() {
    static CzFont* font = [] {
        auto* f = new CzFont; // lives as long as the program
        f->fontNo = 0;
        f->pointSize = 24.0;
        f->logFont.lfCharSet = ANSI_CHARSET;
        std::strncpy(f->logFont.lfFaceName, "DejaVu Sans", LF_FACESIZE - 1);
        return f;
    }();
    return *font;
}

void CTextTool::fnCalcLogFont(CzFont* pOut, CDC* pDC, double dHeight) {
    if (!pOut)
        return;
    *pOut = fnCurrentFont();
    pOut->pointSize = dHeight;
    pOut->fnCalcLogfont(pDC);
}
