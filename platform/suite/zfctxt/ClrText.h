#pragma once
// The coloured title text of the suite's editors: a string of characters,
// each with its character code and a font of the text's font table, and the
// four layout values of the text.
//
// Archive record (little-endian, no alignment):
//   DWORD   version, 1
//   DWORD   four layout values: kerning, text alignment (CZTA_*), word
//           spacing, line spacing
//   DWORD   font count F
//   F fonts: a 60-byte LOGFONTA, then a double point size
//   DWORD   character count N
//   N chars: WORD character code, WORD font number (0 ... F-1)
// A count larger than the bytes left raises the archive's end-of-file
// exception before anything is allocated; another version, or a character
// naming a font the table lacks, raises the bad-schema exception. The text
// then holds nothing.

#include <memory>
#include <vector>

#include "platform/base/Types.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CObject.h"

#ifdef ZFCTXT_BUILDING
#define ZFCTXT_API __attribute__((visibility("default")))
#else
#define ZFCTXT_API
#endif

// Text alignments (the second layout value).
#define CZTA_LEFT 0
#define CZTA_CENTER 1
#define CZTA_RIGHT 2

#define CZCLRTEXT_VERSION 1

// Bytes of the font record that CzClrChar::fnGetFont fills.
#define CZFONTREC_SIZE 96
#define CZFONTREC_SIZE_AT 8     // double point size
#define CZFONTREC_LOGFONT_AT 32 // LOGFONTA
#define CZFONTREC_NUMBER_AT 92  // DWORD: the font's number in its text's table

// One font of a text.
struct CzClrFont {
    LOGFONTA logFont{};
    double pointSize = 0.0;
};

class ZFCTXT_API CzClrChar : public CObject {
public:
    CzClrChar() = default;
    CzClrChar(WORD code, const CzClrFont* font, DWORD fontNumber)
        : m_code(code), m_font(font), m_fontNumber(fontNumber) {}

    WORD fnGetCode() const { return m_code; }
    // Fills a font record of at least CZFONTREC_SIZE bytes, which the caller
    // prepares (its first DWORD -1, the rest zero): the point size at +8,
    // the LOGFONTA at +32 and the font's number at +92; the first DWORD
    // stays the caller's. 0 when the character has no font.
    int fnGetFont(BYTE* record) const;
    const CzClrFont* fnGetFontData() const { return m_font; }

private:
    WORD m_code = 0;
    const CzClrFont* m_font = nullptr; // in the owning text's table
    DWORD m_fontNumber = 0;
};

class ZFCTXT_API CzClrText : public CObject {
public:
    CzClrText() = default;
    CzClrText(const CzClrText&) = delete;
    CzClrText& operator=(const CzClrText&) = delete;

    int fnGetCharNo() const { return int(m_chars.size()); }
    // The character at an index, or null outside the text.
    const CzClrChar* fnGetChar(int index) const;
    int fnGetFontNo() const { return int(m_fonts.size()); }
    // The four layout values: kerning, alignment (CZTA_*), word and line
    // spacing. Any pointer may be null.
    void fnGetKAWL(int* kerning, int* align, int* wordSpacing, int* lineSpacing) const;
    void fnEmpty();

    friend ZFCTXT_API CArchive& operator>>(CArchive& ar, CzClrText& text);

private:
    int m_layout[4] = {0, CZTA_LEFT, 0, 0};
    std::vector<CzClrFont> m_fonts;
    std::vector<std::unique_ptr<CzClrChar>> m_chars;
};

ZFCTXT_API CArchive& operator>>(CArchive& ar, CzClrText& text);
