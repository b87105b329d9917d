#pragma once
// What the text library's units share: their entries in the suite's error
// record, the font batch, the device context that stands in for a missing
// one, and the font realised at a font object's design height.

#include <memory>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/z32comm/ErrInfo.h"

class CFontObj;
class CFontPool;

namespace vectext {

constexpr int kErrMemory = 1001;
constexpr int kErrArgument = 3200;
constexpr int kErrException = 5800;
constexpr int kErrNoDC = 6006;
constexpr int kErrFont = 6009;
constexpr int kErrNoOutline = 19001; // the font is not available as an outline font
constexpr int kSeverity = 2;

constexpr int kModuleFont = 19341;   // fonts and the pool
constexpr int kModuleChar = 19342;   // characters
constexpr int kModuleEdit = 19344;   // text editing
constexpr int kModuleLayout = 19345; // text layout
constexpr int kModuleEditor = 19346; // the in-place editor

// Records the failure (no text) and returns 0.
inline int Fail(int nCode, int nModule, int nFunction, int nPoint) {
    c32SetDLLErrInfo(nullptr, nCode, kSeverity, nModule, nFunction, nPoint);
    return 0;
}

// The message code the error record holds last.
inline int LastErrorCode() {
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    return code;
}

// The module's font pool (null before the module is loaded and after it is
// unloaded).
CFontPool* Pool();

// The font batch of a string insertion or a change of font: while it is
// active, consecutive characters of one font object share one GDI font at
// design height.
struct FontBatch {
    CDC* pDC = nullptr;
    bool bActive = false;
    CFontObj* pFont = nullptr;
    HFONT hFont = nullptr;
};
FontBatch& Batch();
// Starts a batch on the DC with an empty cache; ending it deletes the
// cached font and clears the state.
void BeginBatch(CDC* pDC);
void EndBatch();

// The GDI font of a font object at its design height (the description's
// LOGFONT with lfHeight = fnGetOrgDesignHeight()); null when it cannot be
// created. The caller deletes it.
HFONT CreateDesignFont(const CFontObj* pFont);

// The caller's DC, or a DC of the desktop window for as long as this lives.
class DCOrDesktop {
public:
    explicit DCOrDesktop(CDC* pDC);
    ~DCOrDesktop();
    DCOrDesktop(const DCOrDesktop&) = delete;
    DCOrDesktop& operator=(const DCOrDesktop&) = delete;
    // Null when the desktop's DC could not be made.
    CDC* Get() const { return m_pDC; }

private:
    CDC* m_pDC;
    std::unique_ptr<CDC> m_pOwn;
    HDC m_hScreen = nullptr;
};

// Selects a font into a DC and selects the previous one back when it goes.
class SelectedFont {
public:
    SelectedFont(CDC* pDC, HFONT hFont) : m_pDC(pDC), m_hOld(pDC->SelectObject(static_cast<HGDIOBJ>(hFont))) {}
    ~SelectedFont() { m_pDC->SelectObject(m_hOld); }
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;

private:
    CDC* m_pDC;
    HGDIOBJ m_hOld;
};

// The identity transform of glyph queries.
const MAT2* IdentityMat2();

// The character a stored code stands for when its glyph and metrics are
// looked up: codes 0x80 to 0x9F hold the Western code page's punctuation
// in documents from Windows.
inline UINT LookupCode(UINT code) {
    return kn::WesternCharacter(code);
}

// The UTF-8 form (the platform's 8-bit text) of a code of the Basic
// Multilingual Plane.
inline std::string Utf8OfCode(UINT c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

} // namespace vectext
