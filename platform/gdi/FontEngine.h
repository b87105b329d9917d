#pragma once
// Fonts as the drawing layer uses them: a LOGFONT resolved through
// fontconfig to a font file, opened with FreeType at the pixel size the
// LOGFONT asks for, with the platform's metrics and cached glyph images.
// All access goes through one lock: FreeType faces are not shared safely.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Text.h"

namespace kn {

struct GlyphImage {
    int left = 0, top = 0;             // bitmap position from the pen point, y up
    int width = 0, rows = 0;           // size of `coverage`
    std::vector<uint8_t> coverage;     // 0..255, rows top-down
    int advance = 0;                   // pixels along the baseline
    double advanceX = 0, advanceY = 0; // the advance as a vector (y up), for rotated text
};

// One font at one size, as a DC has it selected.
class ResolvedFont {
public:
    ~ResolvedFont();
    LOGFONTA log{};         // as asked
    std::string faceName;   // the name reported: the family asked for when it is the one used (in the
                            // installed spelling) or a platform face served by its stand-in, else the
                            // family used
    std::string familyName; // of the file used
    std::string styleName;
    std::string file;
    bool italic = false;
    int weight = FW_NORMAL;
    bool fixedPitch = false;
    bool cubic = false; // CFF outlines
    BYTE family = FF_SWISS;
    double ppemX = 0, ppemY = 0; // pixels per em
    double angle = 0;            // escapement in radians, counterclockwise
    TEXTMETRICA metrics{};
    int underlinePos = 0, underlineSize = 1; // pixels below the baseline (positive = down)
    int strikePos = 0, strikeSize = 1;       // pixels above the baseline

    // Glyph images and advances by character (Unicode code point).
    const GlyphImage& Glyph(uint32_t codePoint);
    int Advance(uint32_t codePoint) { return Glyph(codePoint).advance; }

    void* face = nullptr; // FT_Face
    std::map<uint32_t, GlyphImage> glyphs;
    bool kerningRead = false;
    std::vector<KERNINGPAIR> kerning;
};

// The character sets the platform lists fonts under: the charset value,
// its script name and characters a font must all hold to count for it.
struct FontScript {
    BYTE charset;
    const char* script;
    std::vector<unsigned> samples;
};
KN_EXPORT const std::vector<FontScript>& FontScripts();
// The script name of a charset ("" for one not in the table).
KN_EXPORT const char* FontScriptName(BYTE charset);

class FontEngine {
public:
    // The process's font engine (it holds the FreeType library and the
    // fontconfig configuration).
    static FontEngine& Get();
    std::recursive_mutex& Lock() { return lock_; }

    // The font for a LOGFONT at the DC's vertical scale (device pixels per
    // logical unit); null when no font at all can be found.
    std::shared_ptr<ResolvedFont> Resolve(const LOGFONTA& log, double scaleY);

    // Families installed, with the Windows names the layer answers to.
    struct Family {
        std::string name;
        std::vector<std::string> styles; // "Regular", "Bold", ...
        bool fixedPitch = false;
        BYTE family = FF_DONTCARE;
        // The character sets whose sample characters some style of the
        // family all holds, in the order of FontScripts(); empty for a face
        // that holds none of them (a symbol font).
        std::vector<BYTE> charsets;
    };
    std::vector<Family> Families();

    // Adds a folder of font files to the configuration in force and drops
    // the fonts resolved so far. False when fontconfig refuses the folder.
    bool AddFontFolder(const std::string& folder);
    // Drops the resolved fonts, so that the next lookups see the fonts
    // fontconfig has now.
    void Forget();

    void* Library() const { return library_; }

private:
    FontEngine();
    std::recursive_mutex lock_;
    void* library_ = nullptr; // FT_Library
    std::map<std::string, std::weak_ptr<ResolvedFont>> cache_;
    // The fonts resolved last stay open, so that text drawn again and again
    // (the controls of a window at each repaint) does not open its font file
    // each time.
    std::deque<std::shared_ptr<ResolvedFont>> recent_;
};

} // namespace kn

// FontEngine::AddFontFolder for the window layer.
KN_EXTERN_C KN_EXPORT BOOL KnGdiAddFontFolder(const char* pszFolder);
