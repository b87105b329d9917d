/*
 * Compares font descriptions, fills in their unspecified parts and turns them into a LOGFONT for a
 * device. fnIsAmbiguous and fnResolveAmbiguous test the same marker values, but resolving also
 * treats an empty face name as unspecified. fnCalcLogfont derives the drawing fields from the
 * point size and styles, overwriting what the LOGFONT held there.
 */
#include "vector/objects/text/CzFont.h"

#include <cmath>
#include <cstring>

#include "vector/objects/text/TextInternal.h"

CzFont::CzFont()
    : fontNo(-1), reserved1{}, pointSize(0.0), bold(0), italic(0), underline(0), strikeOut(0), logFont{},
      reserved2{} {}

CzFont::CzFont(const LOGFONTA& lf) : CzFont() {
    logFont = lf;
    fnTerminateFaceName();
    italic = lf.lfItalic;
    underline = lf.lfUnderline;
    strikeOut = lf.lfStrikeOut;
    // Only the flag survives: a weight of 600 gives bold 0, which fnCalcLogfont later writes as
    // 400.
    bold = lf.lfWeight >= FW_BOLD ? 1 : 0;
}

bool CzFont::operator==(const CzFont& other) const {
    return fontNo == other.fontNo && pointSize == other.pointSize && bold == other.bold &&
           italic == other.italic && underline == other.underline && strikeOut == other.strikeOut &&
           std::strncmp(logFont.lfFaceName, other.logFont.lfFaceName, LF_FACESIZE - 1) == 0;
}

int CzFont::fnIsAmbiguous() const {
    return pointSize == -1.0 || pointSize == 0.0 || fontNo == -1 || bold == -1 || italic == -1 ||
                   underline == -1 || strikeOut == -1
               ? 1
               : 0;
}

void CzFont::fnResolveAmbiguous(const CzFont& other) {
    // Number and LOGFONT travel together, so a face name set beside number -1 is replaced too.
    if (fontNo == -1 || logFont.lfFaceName[0] == 0) {
        fontNo = other.fontNo;
        logFont = other.logFont;
    }
    if (pointSize == -1.0 || pointSize == 0.0)
        pointSize = other.pointSize;
    for (auto [mine, theirs] :
         {std::pair{&bold, other.bold}, {&italic, other.italic}, {&underline, other.underline},
          {&strikeOut, other.strikeOut}})
        if (*mine == -1)
            *mine = theirs;
}

void CzFont::fnCalcLogfont(CDC* pDC) {
    vectext::DCOrDesktop dc(pDC);
    const int dpi = dc.Get() ? dc.Get()->GetDeviceCaps(LOGPIXELSY) : 96;
    // A size from a damaged file may be anything: the height stays within
    // what a font can be realised at.
    double h = -(dpi * pointSize / 72.0);
    // fmin ignores a NaN operand, so without this test a NaN size would come out as 16384.
    if (!std::isfinite(h))
        h = 0.0;
    h = std::fmax(-16384.0, std::fmin(16384.0, h));
    // The cast cuts towards zero: 10 points at 96 dpi is -13.33 and becomes -13.
    logFont.lfHeight = static_cast<LONG>(h);
    logFont.lfWidth = 0;
    logFont.lfEscapement = 0;
    logFont.lfOrientation = 0;
    logFont.lfWeight = bold == 1 ? FW_BOLD : FW_NORMAL;
    logFont.lfItalic = static_cast<BYTE>(italic & 0xFF);
    logFont.lfUnderline = static_cast<BYTE>(underline & 0xFF);
    logFont.lfStrikeOut = static_cast<BYTE>(strikeOut & 0xFF);
    logFont.lfOutPrecision = 0;
    logFont.lfClipPrecision = 0;
    logFont.lfQuality = 0;
}
