#pragma once
// What the text tests share: font descriptions, the font files fontconfig
// names, read with FreeType directly, the error record and hex fixtures.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/Text.h"
#include "platform/mfc/tests/ArchiveBytes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Paint.h"
#include "vector/objects/text/CFontPool.h"
#include "vector/objects/text/CzText.h"

namespace texttest {

// A complete description: font number 1, the face, the size and styles.
CzFont Font(const char* face, double points, int bold = 0, int italic = 0, int underline = 0, int strikeOut = 0);

// The last error record; code 0 when none.
struct ErrorRecord {
    int code, module, function, point;
    bool operator==(const ErrorRecord&) const = default;
};
ErrorRecord LastError();
std::ostream& operator<<(std::ostream& os, const ErrorRecord& e);

// The face of the family's font file as fontconfig names it (the Windows
// faces through their stand-ins), opened with FreeType.
class FtFont {
public:
    explicit FtFont(const std::string& family);
    ~FtFont();
    FtFont(const FtFont&) = delete;
    FtFont& operator=(const FtFont&) = delete;

    bool ok() const { return face_ != nullptr; }
    const std::string& file() const { return file_; }
    int unitsPerEm() const;
    int winAscent() const;
    int winDescent() const;
    int avgCharWidth() const;
    int underlinePosition() const;
    int underlineThickness() const;
    bool cff() const;
    // Unscaled horizontal kerning between two characters; 0 for none.
    int Kerning(uint32_t a, uint32_t b) const;
    // The unscaled advance of a character.
    int Advance(uint32_t ch) const;

    // A contour of the unscaled outline: its nodes (on-curve points and the
    // midpoints between two quadratic controls) and its cubic control
    // points.
    struct Contour {
        std::vector<std::pair<double, double>> nodes;
        std::vector<std::pair<double, double>> cubicControls;
    };
    std::vector<Contour> Outline(uint32_t ch) const;

    void* face() const { return face_; }

private:
    void* library_ = nullptr;
    void* face_ = nullptr;
    std::string file_;
};

// The characters of the Western 8-bit character set from 32 (codes 0x80 to
// 0x9F being the Western code page's characters).
std::vector<uint32_t> WesternCharacters();

// Hex fixtures under testdata/vectext: bytes as pairs of hex digits,
// "XX*n" for n bytes XX, '#' starting a comment to the end of the line.
std::vector<uint8_t> ReadHexFixture(const std::string& name);
// Writes one when KINOVIA_UPDATE_GOLDEN is set (with one comment line per
// named part); true when it did.
bool UpdateHexFixture(const std::string& name,
                      const std::vector<std::pair<std::string, std::vector<uint8_t>>>& parts);

// The characters of a text as a string of UTF-8.
std::string Utf8(const CzText& text);

} // namespace texttest
