/*
 * Builds the exported page's text from a movie path and a frame size, and checks and completes the
 * names involved. Paths are handled as raw bytes, which need not be valid UTF-8, and are escaped
 * only when put into a page line: HtmlText for text and attribute values, UrlPath for the link
 * target. The path functions expect an order: the extension is added first, then NormalPath is
 * applied to page and movie, and RelativeMoviePath compares the results. The line builders return
 * lists that PageText joins into the file's content.
 */
#include "output/htmlexport/HtmlPage.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/base/Utf8.h"

namespace htmlpage {

namespace {

// The characters of a byte string: valid UTF-8 sequences (shortest form,
// no surrogates, at most U+10FFFF) as their code points, every other byte
// as the Latin-1 character of its value.
template <typename Visit>
void ForEachCharacter(const std::string& bytes, Visit visit) {
    // Read as unsigned, so a byte such as 0xE9 becomes character 233 and not a negative number.
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        char32_t cp = 0;
        const size_t length = kn::DecodeUtf8(s, i, n, cp);
        visit(static_cast<unsigned long>(length ? cp : s[i]));
        // A length of 0 means no valid sequence starts here; stepping one byte then keeps the loop
        // moving. The bytes C3 A9 are visited once as U+00E9, and a lone E9 gives the same
        // character.
        i += length ? length : 1;
    }
}

bool IsControl(unsigned long cp) {
    // The second range covers DEL and the controls from 0x80 to 0x9F, so a stray byte 0x92, read
    // as Latin-1, counts as a control too.
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

char Lower(char c) {
    // Folds ASCII letters only, whatever the locale, so the bytes of a multi-byte character are
    // never altered.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    // Without this test the unsigned subtraction below would wrap round for a text shorter than
    // the ending.
    if (text.size() < end.size())
        return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (Lower(text[text.size() - end.size() + i]) != Lower(end[i]))
            return false;
    return true;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && EndsWithNoCase(a, b);
}

std::string Format(const char* pattern, int value) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace

std::string HtmlText(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    ForEachCharacter(bytes, [&](unsigned long cp) {
        switch (cp) {
        case '&': out += "&amp;"; return;
        case '<': out += "&lt;"; return;
        case '>': out += "&gt;"; return;
        case '"': out += "&quot;"; return;
        case '\'': out += "&#39;"; return;
        default: break;
        }
        // Tabs and line breaks fall in this branch as well. The number 65533 is U+FFFD in decimal.
        if (IsControl(cp))
            out += "&#65533;";
        else if (cp < 0x80)
            out += static_cast<char>(cp);
        else
            out += "&#" + std::to_string(cp) + ";";
    });
    return out;
}

std::string ShownText(const std::string& bytes) {
    std::string out;
    ForEachCharacter(bytes, [&](unsigned long cp) { kn::AppendUtf8(out, IsControl(cp) ? 0xFFFD : cp); });
    return out;
}

std::string UrlPath(const std::string& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : bytes) {
        // As a signed char, a byte above 0x7F could be negative and the shift below would index
        // outside the digit table.
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            // Works byte by byte, so names that are not valid UTF-8 survive: a space becomes
            // "%20", the bytes C3 A9 become "%C3%A9", and "%" itself becomes "%25".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string EnsureHtmExtension(const std::string& name, const std::string& extension) {
    if (name.empty() || extension.empty())
        return name;
    const size_t slash = name.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder: in "/a.b/page" the dot is at 2 and the name
    // starts at 5, giving "/a.b/page.htm".
    if (dot == std::string::npos || dot < start)
        return name + "." + extension;
    if (dot + 1 == name.size())
        return name + extension;
    const std::string after = name.substr(dot + 1);
    if (EqualNoCase(after, "htm") || EqualNoCase(after, "html"))
        return name;
    // Another extension is kept and added to, so "page.txt" becomes "page.txt.htm".
    return name + "." + extension;
}

bool IsIllegalPageName(const std::string& path) {
    if (path.empty())
        return true;
    const size_t slash = path.find_last_of('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // This also catches a folder given as the name: EnsureHtmExtension turns "dir/" into
    // "dir/.htm", whose last element starts with a dot.
    return last.empty() || last[0] == '.';
}

bool IsRefusedSource(const std::string& path) {
    for (const char* extension : {".ZIS", ".ZVX", ".FLC", ".FLI", ".FLX"})
        if (EndsWithNoCase(path, extension))
            return true;
    return false;
}

std::string NormalPath(const std::string& path) {
    // Empty stays empty, so that IsIllegalPageName can still recognise a missing name.
    if (path.empty())
        return path;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
    // Works on the text alone: the file need not exist and symbolic links are not resolved. If the
    // current folder could not be determined, the path is tidied but may stay relative.
    return absolute.lexically_normal().string();
}

// Both paths should be normalised first, as a ".." inside the page's path would be counted as one
// more folder. For "/v/page/p.htm" and "/v/pack/m.mpg" the common part is "/v/pa", cut back to
// "/v/"; one separator is left in the page, so the result is "../pack/m.mpg".
std::string RelativeMoviePath(const std::string& page, const std::string& source, char separator, bool foldCase) {
    size_t common = 0;
    while (common < page.size() && common < source.size() &&
           (foldCase ? Lower(page[common]) == Lower(source[common]) : page[common] == source[common]))
        ++common;
    // The shared folder ends after the last separator of the common part.
    const size_t last = common == 0 ? std::string::npos : page.find_last_of(separator, common - 1);
    // Nothing but the file system's root in common is nothing in common.
    if (last == std::string::npos || (last == 0 && separator == '/'))
        return source;
    const size_t shared = last + 1;
    std::string relative;
    for (size_t i = shared; i < page.size(); ++i)
        if (page[i] == separator)
            relative += std::string("..") + separator;
    return relative + source.substr(shared);
}

std::vector<std::string> EmbedPageLines(const std::string& relativePath, int width, int height) {
    // The object is 4 wider and 81 higher than the movie, while the MovieWindow values keep the
    // plain size: 352 by 288 gives WIDTH 356 and HEIGHT 369. Strings without a comma between them
    // form one line of the page.
    std::vector<std::string> lines = {
        "<HTML><HEAD><TITLE>ActiveMovie Embedded MPG Object Test Page</TITLE></HEAD>",
        "<BODY>",
        "<OBJECT ID=\"ActiveMovie1\" WIDTH=\"" + std::to_string(width + 4) + "\" HEIGHT=\"" +
            std::to_string(height + 81) + "\" CLASSID=\"CLSID:05589FA1-C356-11CE-BF01-00AA0055595A\">",
        "<PARAM NAME=\"Version\" VALUE=\"1\"><PARAM NAME=\"EnableContextMenu\" VALUE=\"-1\">",
        "<PARAM NAME=\"ShowDisplay\" VALUE=\"-1\"><PARAM NAME=\"ShowControls\" VALUE=\"-1\">",
        "<PARAM NAME=\"ShowPositionControls\" VALUE=\"0\">",
        "<PARAM NAME=\"ShowSelectionControls\" VALUE=\"0\">",
        "<PARAM NAME=\"EnablePositionControls\" VALUE=\"-1\">",
        "<PARAM NAME=\"EnableSelectionControls\" VALUE=\"-1\">",
        "<PARAM NAME=\"ShowTracker\" VALUE=\"-1\"><PARAM NAME=\"EnableTracker\" VALUE=\"-1\">",
        "<PARAM NAME=\"AllowHideDisplay\" VALUE=\"-1\">",
        "<PARAM NAME=\"AllowHideControls\" VALUE=\"-1\">",
        "<PARAM NAME=\"MovieWindowSize\" VALUE=\"0\"><PARAM NAME=\"FullScreenMode\" VALUE=\"0\">",
        Format("<PARAM NAME=\"MovieWindowWidth\" VALUE=\"%d\">", width),
        Format("<PARAM NAME=\"MovieWindowHeight\" VALUE=\"%d\"><PARAM NAME=\"AutoStart\" VALUE=\"0\">", height),
        "<PARAM NAME=\"AutoRewind\" VALUE=\"-1\"><PARAM NAME=\"PlayCount\" VALUE=\"1\">",
        "<PARAM NAME=\"SelectionStart\" VALUE=\"0\">",
        "<PARAM NAME=\"SelectionEnd\" VALUE=\"32767\">",
        "<PARAM NAME=\"Appearance\" VALUE=\"1\"><PARAM NAME=\"BorderStyle\" VALUE=\"1\">",
        "<PARAM NAME=\"FileName\" VALUE=\"" + HtmlText(relativePath) + "\">",
        "<PARAM NAME=\"DisplayMode\" VALUE=\"0\">",
        "<PARAM NAME=\"AllowChangeDisplayMode\" VALUE=\"-1\">",
        "<PARAM NAME=\"DisplayForeColor\" VALUE=\"16777215\">",
        "<PARAM NAME=\"DisplayBackColor\" VALUE=\"0\"></OBJECT></BODY>",
    };
    return lines;
}

std::vector<std::string> LinkPageLines(const std::string& absoluteSource, const std::string& source) {
    return {
        "<HTML>",
        "<BODY>",
        "&nbsp;<A HREF=\"file://" + UrlPath(absoluteSource) + "\">" + HtmlText(source) + "</A>",
        "</BODY>",
        "</HTML>",
    };
}

std::string PageText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace htmlpage
