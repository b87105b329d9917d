// DrawText: text laid out in a rectangle, with line breaks, word wrapping,
// tabs, '&' prefixes, ellipses and alignment.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Drawing.h"
#include "platform/gdi/Raster.h"
#include "platform/gdi/TextRender.h"
#include "platform/gdi/UserDraw.h"

using namespace kn;

namespace {

// Turns one string into a list of measured lines, then either reports their size or paints them.
// The text is cut at its hard breaks, then each piece loses its '&' marks, gets its tabs expanded
// and is wrapped, in that order, so that widths are taken from what will be shown. Ellipses come
// last and shorten each resulting line by itself. The byte offset of the underlined character
// travels with its line and is rebased when the text before it changes, with -1 for no underline.
struct Line {
    std::string text;
    int prefix = -1; // byte offset of the underlined character
};

// Binds the device context and font used for measuring, so that the helpers below can ask for
// widths. Both are held by reference and must outlive the object.
class Layout {
public:
    Layout(DeviceContextObject& dc, ResolvedFont& font, UINT format) : dc_(dc), font_(font), format_(format) {
        tab_ = 8;
        // The tab size is the second byte of the format; a zero there falls back to 8 below.
        if (format & DT_TABSTOP)
            tab_ = static_cast<int>((format >> 8) & 0xFF);
        if (tab_ <= 0)
            tab_ = 8;
    }

    // Tabs expanded to spaces up to the next stop (in average characters).
    std::string Expand(const std::string& s, int* prefix) const {
        std::string out;
        int column = 0;
        int stop = tab_ * font_.metrics.tmAveCharWidth;
        for (size_t i = 0; i < s.size(); ++i) {
            if (prefix && *prefix == static_cast<int>(i))
                *prefix = static_cast<int>(out.size());
            if (s[i] == '\t') {
                // Tab stops are measured in width from the start of the line, so the text expanded
                // so far is measured again at each tab.
                int width =
                    MeasureText(dc_, font_, out.data(), static_cast<int>(out.size()), nullptr).Width();
                // Text that ends exactly on a stop moves on to the next one. With stops every 56
                // units and text 60 wide, the target is (60 / 56 + 1) * 56 = 112.
                int target = stop > 0 ? (width / stop + 1) * stop : width;
                // At least 1, because the next line divides by it.
                int space = std::max(1, font_.Advance(' '));
                // Rounds up, so the text reaches the stop or passes it by less than a space. For
                // 52 units and spaces of 7, (52 + 6) / 7 gives 8 spaces. A tab yields at least
                // one.
                int spaces = std::max(1, (target - width + space - 1) / space);
                out.append(static_cast<size_t>(spaces), ' ');
                column += spaces;
            } else {
                out += s[i];
                ++column;
            }
        }
        return out;
    }

    int Measure(const std::string& s) const {
        return MeasureText(dc_, font_, s.data(), static_cast<int>(s.size()), nullptr).Width();
    }

private:
    DeviceContextObject& dc_;
    ResolvedFont& font_;
    UINT format_;
    int tab_;
};

// Removes '&' prefixes: "&&" is one '&', "&x" underlines x.
Line StripPrefix(const std::string& s, UINT format) {
    Line line;
    if (format & DT_NOPREFIX) {
        line.text = s;
        return line;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size()) {
            ++i;
            // Only the first marked character is kept. "Save &As" becomes "Save As" with prefix 5,
            // while "A&&B" becomes "A&B" with none.
            if (s[i] != '&' && line.prefix < 0)
                line.prefix = static_cast<int>(line.text.size());
        } else if (s[i] == '&') {
            continue; // a lone '&' at the end shows nothing
        }
        line.text += s[i];
    }
    // The '&' marks are still removed from the text; just the underline is given up.
    if (format & DT_HIDEPREFIX)
        line.prefix = -1;
    return line;
}

// Splits text at its line ends (unless single-line).
std::vector<std::string> HardLines(const std::string& text, UINT format) {
    std::vector<std::string> out;
    if (format & DT_SINGLELINE) {
        std::string one;
        // Line ends vanish without a space in their place: "a\r\nb" becomes "ab".
        for (char c : text)
            if (c != '\r' && c != '\n')
                one += c;
        out.push_back(one);
        return out;
    }
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out.push_back(current);
            current.clear();
            // A CR LF pair counts as one break, while a lone CR or LF is a break too.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            current += text[i];
        }
    }
    // Pushed even when empty, so empty text gives one empty line and "a\n" gives "a" and an empty
    // line.
    out.push_back(current);
    return out;
}

// Word wrapping: breaks after spaces so that each line fits `width`; a word
// wider than the line is broken only for edit controls.
void Wrap(const Layout& layout, const Line& in, int width, UINT format, std::vector<Line>& out) {
    const std::string& s = in.text;
    size_t start = 0;
    while (true) {
        // The second test lets an empty line through whatever the width, so it still takes up a
        // row.
        if (layout.Measure(s.substr(start)) <= width || start >= s.size()) {
            Line l{s.substr(start),
                   in.prefix >= static_cast<int>(start) ? in.prefix - static_cast<int>(start) : -1};
            out.push_back(l);
            return;
        }
        // The longest prefix ending at a word break that fits.
        size_t best = std::string::npos;
        // Tries each space in turn and stops at the first prefix that is too wide. With room for
        // five equal characters, "ab cd ef" fits at offsets 2 and 5, so the line is "ab cd" and
        // the next starts at "ef".
        for (size_t i = start; i < s.size(); ++i) {
            if (s[i] != ' ')
                continue;
            if (layout.Measure(s.substr(start, i - start)) <= width)
                best = i;
            else
                break;
        }
        size_t cut, next;
        if (best != std::string::npos) {
            cut = best;
            next = best;
            while (next < s.size() && s[next] == ' ')
                ++next;
        } else if (format & DT_EDITCONTROL) {
            // Takes at least one byte even if that does not fit; otherwise the loop would never
            // advance.
            cut = start + 1;
            while (cut < s.size() && layout.Measure(s.substr(start, cut + 1 - start)) <= width)
                ++cut;
            next = cut;
        } else {
            // The first word does not fit: it stays whole on its own line.
            cut = s.find(' ', start);
            if (cut == std::string::npos) {
                out.push_back(Line{s.substr(start), in.prefix >= static_cast<int>(start)
                                                        ? in.prefix - static_cast<int>(start)
                                                        : -1});
                return;
            }
            next = cut;
            while (next < s.size() && s[next] == ' ')
                ++next;
        }
        // Rebases the underline to the piece cut off. An offset outside the piece, such as one on
        // a dropped space, gives -1.
        int p = in.prefix >= static_cast<int>(start) && in.prefix < static_cast<int>(cut)
                    ? in.prefix - static_cast<int>(start)
                    : -1;
        out.push_back(Line{s.substr(start, cut - start), p});
        start = next;
        // Spaces skipped at the end of the text do not produce another, empty line.
        if (start >= s.size())
            return;
    }
}

// Shortens a line to fit `width` with "...": at its end, or for a path in
// the middle so that the last part of the path stays.
std::string Ellipsis(const Layout& layout, const std::string& s, int width, UINT format) {
    // Text that fits comes back unchanged, which the caller uses to tell whether anything was
    // shortened.
    if (layout.Measure(s) <= width)
        return s;
    const std::string dots = "...";
    if (format & DT_PATH_ELLIPSIS) {
        size_t slash = s.find_last_of("\\/");
        if (slash != std::string::npos && slash > 0) {
            std::string tail = s.substr(slash);
            // The tail keeps its slash, and the part before it loses one byte at a time:
            // "C:\docs\a.txt" is tried as "C:\doc...\a.txt" and so on down to "...\a.txt".
            for (size_t keep = slash; keep-- > 0;) {
                std::string candidate = s.substr(0, keep) + dots + tail;
                if (layout.Measure(candidate) <= width)
                    return candidate;
            }
            // Even the last part alone is too wide: shorten it at its end.
            return Ellipsis(layout, dots + tail, width, DT_END_ELLIPSIS);
        }
    }
    // Cuts at the last space that leaves room for the dots. If there is none, the cut by
    // characters below takes over.
    if (format & DT_WORD_ELLIPSIS) {
        for (size_t i = s.size(); i-- > 0;)
            if (s[i] == ' ' && layout.Measure(s.substr(0, i) + dots) <= width)
                return s.substr(0, i) + dots;
    }
    // Also reached by a path without a usable slash. Cutting at `keep` drops the character that
    // starts there, so offsets on UTF-8 continuation bytes (10xxxxxx) are passed over.
    for (size_t keep = s.size(); keep-- > 0;) {
        // Never cut a multi-byte character in two.
        if ((static_cast<unsigned char>(s[keep]) & 0xC0) == 0x80)
            continue;
        std::string candidate = s.substr(0, keep) + dots;
        if (layout.Measure(candidate) <= width)
            return candidate;
    }
    // Returned even when the dots themselves are wider than the line.
    return dots;
}

} // namespace

// Returns the distance from the rectangle's top to the bottom of the last line, or 0 when the
// context, rectangle or font is not available.
int DrawTextA(HDC handle, LPCSTR text, int count, RECT* rect, UINT format) {
    auto dc = LookupDC(handle);
    if (!dc || !rect)
        return 0;
    auto font = FontOf(*dc);
    if (!font)
        return 0;
    // Null text is treated as empty, and a negative count means the text ends at its terminator.
    if (!text)
        count = 0;
    else if (count < 0)
        count = static_cast<int>(std::strlen(text));
    std::string source(text ? text : "", static_cast<size_t>(count));
    Layout layout(*dc, *font, format);
    int width = rect->right - rect->left;
    int lineHeight =
        font->metrics.tmHeight + ((format & DT_EXTERNALLEADING) ? font->metrics.tmExternalLeading : 0);

    std::vector<Line> lines;
    for (const std::string& hard : HardLines(source, format)) {
        Line stripped = StripPrefix(hard, format);
        if (format & DT_EXPANDTABS)
            stripped.text = layout.Expand(stripped.text, &stripped.prefix);
        // Single-line mode overrides word breaking.
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE))
            Wrap(layout, stripped, width, format, lines);
        else
            lines.push_back(stripped);
    }
    bool ellipsis = format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS);
    if (ellipsis) {
        for (Line& l : lines) {
            std::string shorter = Ellipsis(layout, l.text, width, format);
            if (shorter != l.text) {
                if (l.prefix >= static_cast<int>(shorter.size()) - 3)
                    l.prefix = -1;
                l.text = shorter;
            }
        }
        if ((format & DT_MODIFYSTRING) && text && lines.size() == 1 && count > 0) {
            // The caller's buffer gets the shortened text (it has room for 4 more).
            char* writable = const_cast<char*>(text);
            std::memcpy(writable, lines[0].text.c_str(), lines[0].text.size() + 1);
        }
    }
    // Measured after wrapping and shortening. An unbroken long word can still make this larger
    // than the rectangle's width.
    int widest = 0;
    for (const Line& l : lines)
        widest = std::max(widest, layout.Measure(l.text));
    int total = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        // Only the right and bottom move; an empty text is one line high with no width.
        rect->right = rect->left + (source.empty() ? 0 : widest);
        if (source.empty())
            total = lineHeight;
        rect->bottom = rect->top + total;
        return total;
    }
    int y = rect->top;
    // Vertical alignment applies to single-line text alone; otherwise the lines start at the top.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lineHeight;
    }
    // The positions below are the top-left corner of each line, so the context's own alignment is
    // set to match and put back after the loop.
    UINT oldAlign = dc->attr.textAlign;
    dc->attr.textAlign = TA_LEFT | TA_TOP;
    UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    int top = y;
    for (const Line& l : lines) {
        int w = layout.Measure(l.text);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (width - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        TextRun run = MeasureText(*dc, *font, l.text.data(), static_cast<int>(l.text.size()), nullptr);
        // With DT_PREFIXONLY just the underline is painted.
        if (!(format & DT_PREFIXONLY))
            DrawTextRun(*dc, x, y, options, rect, run, *font);
        if (l.prefix >= 0 && l.prefix < static_cast<int>(l.text.size())) {
            // The underline under the prefixed character.
            int before = layout.Measure(l.text.substr(0, static_cast<size_t>(l.prefix)));
            TextRun one = MeasureText(*dc, *font, l.text.data() + l.prefix, 1, nullptr);
            // One unit high, just under the baseline: with y 10 and an ascent of 12 it covers 23
            // to 24.
            int uy = y + font->metrics.tmAscent + 1;
            RECT u{x + before, uy, x + before + one.Width(), uy + 1};
            // The underline is painted straight to the surface, so it has to be cut to the
            // rectangle here and to the context's clip region below.
            RECT clipped = u;
            if (!(format & DT_NOCLIP))
                IntersectRect(&clipped, &u, rect);
            RegionData area = dc->LogicalToSurface(RegionData(clipped)).Intersect(dc->Clip());
            if (dc->Target()) {
                dc->BeginDraw();
                PaintSolid(*dc->Target(), area, TargetPixel(*dc, dc->attr.textColour), R2_COPYPEN);
                dc->EndDraw(area.Box());
            }
        }
        y += lineHeight;
    }
    dc->attr.textAlign = oldAlign;
    // Includes the offset from vertical alignment. For a rectangle from 10 to 50 and a line height
    // of 16, centring starts at 22 and ends at 38, so 28 is returned.
    return (y - top) + (top - rect->top);
}
