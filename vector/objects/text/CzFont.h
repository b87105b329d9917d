#pragma once
// The description of a character's font: a plain record of 96 bytes,
// copied and compared as a whole and stored raw inside every stored
// character, so its layout is part of the vector document format:
//
//   0  int32    fontNo      the application's font number; -1 unspecified
//   4  4 bytes  reserved    readers ignore it
//   8  double   pointSize   points; 0 or -1.0 unspecified
//   16 int32    bold        1 bold, 0 normal, -1 unspecified
//   20 int32    italic      nonzero italic, 0 upright, -1 unspecified
//   24 int32    underline   nonzero underlined, 0 not, -1 unspecified
//   28 int32    strikeOut   nonzero struck out, 0 not, -1 unspecified
//   32 60 bytes logFont     LOGFONTA, its 32-byte face name at 60
//   92 4 bytes  reserved    readers ignore it
//
// The face name identifies the font; the LOGFONT's height is the device
// height fnCalcLogfont computes for a DC and is not part of the identity.
// A face name taken from a file or a caller may fill all 32 bytes: it is
// cut at 31 characters (fnTerminateFaceName) before it is used.

#include <cstddef>

#include "platform/gdi/GdiTypes.h"

class CDC;

class KN_EXPORT CzFont {
public:
    // Font number -1, size 0, the styles 0 and an empty LOGFONT.
    CzFont();
    // Italic, underline and strike-out from the LOGFONT's bytes, bold when
    // lfWeight >= 700, the LOGFONT copied whole; number -1 and size 0.
    explicit CzFont(const LOGFONTA& lf);

    // Equal number, exact point size, styles, and face names equal byte
    // for byte (case counts); nothing else of the LOGFONT.
    bool operator==(const CzFont& other) const;
    bool operator!=(const CzFont& other) const { return !(*this == other); }

    // 1 when the description cannot be realised: a size of 0 or -1.0, or
    // any of the number and the styles -1.
    int fnIsAmbiguous() const;
    // Fills the unspecified parts from another description: number and the
    // whole LOGFONT when the number is -1 or the face empty, the size when
    // 0 or -1.0, each style that is -1.
    void fnResolveAmbiguous(const CzFont& other);
    // The LOGFONT for drawing on the DC (a desktop DC for null): height
    // -(LOGPIXELSY x pointSize / 72) truncated, weight 700 or 400, the
    // styles' low bytes; width, angles and precisions 0; charset, pitch and
    // face kept.
    void fnCalcLogfont(CDC* pDC);
    // Cuts the face name at 31 characters.
    void fnTerminateFaceName() { logFont.lfFaceName[LF_FACESIZE - 1] = 0; }

    INT fontNo;
    BYTE reserved1[4];
    double pointSize;
    INT bold;
    INT italic;
    INT underline;
    INT strikeOut;
    LOGFONTA logFont;
    BYTE reserved2[4];
};
static_assert(sizeof(LOGFONTA) == 60, "a LOGFONTA is 60 bytes");
static_assert(sizeof(CzFont) == 96, "a stored font description is 96 bytes");
static_assert(offsetof(CzFont, pointSize) == 8 && offsetof(CzFont, bold) == 16 &&
                  offsetof(CzFont, strikeOut) == 28 && offsetof(CzFont, logFont) == 32 &&
                  offsetof(CzFont, logFont.lfFaceName) == 60 && offsetof(CzFont, reserved2) == 92,
              "the stored font description's fields");
