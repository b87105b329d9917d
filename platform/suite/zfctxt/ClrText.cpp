/*
 * Reads a title text from an archive and hands out its characters, fonts and layout values. The
 * reading operator empties the text, collects everything in local variables and fills the members
 * only after the last check. Characters keep plain pointers into the text's font table, so they
 * are valid only as long as that table is left alone.
 */
#include "platform/suite/zfctxt/ClrText.h"

#include <cstring>

#include "platform/mfc/CException.h"

int CzClrChar::fnGetFont(BYTE* record) const {
    if (!record || !m_font)
        return 0;
    // The fields are copied bytewise, so the record needs no alignment. The 60-byte LOGFONTA at 32
    // ends at 92, where the number follows and fills the record to 96.
    std::memcpy(record + CZFONTREC_SIZE_AT, &m_font->pointSize, sizeof(double));
    std::memcpy(record + CZFONTREC_LOGFONT_AT, &m_font->logFont, sizeof(LOGFONTA));
    std::memcpy(record + CZFONTREC_NUMBER_AT, &m_fontNumber, sizeof(DWORD));
    return 1;
}

const CzClrChar* CzClrText::fnGetChar(int index) const {
    if (index < 0 || index >= int(m_chars.size()))
        return nullptr;
    return m_chars[size_t(index)].get();
}

void CzClrText::fnGetKAWL(int* kerning, int* align, int* wordSpacing, int* lineSpacing) const {
    int* out[] = {kerning, align, wordSpacing, lineSpacing};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = m_layout[i];
}

void CzClrText::fnEmpty() {
    m_chars.clear();
    m_fonts.clear();
    m_layout[0] = m_layout[2] = m_layout[3] = 0;
    m_layout[1] = CZTA_LEFT;
}

CArchive& operator>>(CArchive& ar, CzClrText& text) {
    text.fnEmpty();
    DWORD version = 0;
    ar >> version;
    if (version != CZCLRTEXT_VERSION)
        AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    int layout[4];
    for (int& value : layout) {
        DWORD v = 0;
        ar >> v;
        // Going through int32_t brings back the sign: 0xFFFFFFFE becomes -2.
        value = int(int32_t(v));
    }
    DWORD fontCount = 0;
    ar >> fontCount;
    ar.CheckAvailable(fontCount, sizeof(LOGFONTA) + sizeof(double));
    std::vector<CzClrFont> fonts(fontCount);
    for (CzClrFont& font : fonts) {
        if (ar.Read(&font.logFont, sizeof font.logFont) != sizeof font.logFont)
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
        // The 32 name bytes from the archive need not contain a terminator, so the last one is
        // forced to zero.
        font.logFont.lfFaceName[LF_FACESIZE - 1] = 0;
        ar >> font.pointSize;
    }
    DWORD charCount = 0;
    ar >> charCount;
    ar.CheckAvailable(charCount, 4);
    std::vector<std::pair<WORD, WORD>> chars(charCount);
    for (auto& [code, font] : chars) {
        ar >> code >> font;
        // Checked here because the number later indexes the font table; with no fonts, any
        // character fails.
        if (font >= fontCount)
            AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    }
    // Every part read: the text takes them. The characters point into the
    // table, which stays where it is from here on.
    text.m_fonts = std::move(fonts);
    text.m_chars.reserve(chars.size());
    for (const auto& [code, font] : chars)
        text.m_chars.push_back(std::make_unique<CzClrChar>(code, &text.m_fonts[font], DWORD(font)));
    std::memcpy(text.m_layout, layout, sizeof layout);
    return ar;
}
