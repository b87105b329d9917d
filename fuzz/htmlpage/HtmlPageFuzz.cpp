// The web page writer with arbitrary page and movie path bytes: the page
// keeps the tags of a page with a harmless name, and no byte of a name
// stands in it unescaped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "output/htmlexport/HtmlPage.h"

namespace {

// The tags of a page in order: the text from '<' to the next '>'.
std::vector<std::string> Tags(const std::string& page) {
    std::vector<std::string> tags;
    size_t at = 0;
    while ((at = page.find('<', at)) != std::string::npos) {
        const size_t end = page.find('>', at);
        // A '<' without a later '>' fails here.
        CHECK(end != std::string::npos);
        std::string tag = page.substr(at, end - at + 1);
        // A quoted value is the name's place: the tag's shape without it.
        const size_t value = tag.find("VALUE=\"");
        if (value != std::string::npos)
            tag = tag.substr(0, value + 7) + tag.substr(tag.find('"', value + 7));
        const size_t href = tag.find("HREF=\"");
        if (href != std::string::npos)
            tag = tag.substr(0, href + 6) + tag.substr(tag.find('"', href + 6));
        tags.push_back(tag);
        at = end + 1;
    }
    return tags;
}

// Capitals only, so CheckUrl refuses an escape such as %2f.
bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Escaped text: printable ASCII without quotes or angle brackets, '&' only
// as a reference.
void CheckText(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        CHECK(c >= 0x20 && c < 0x7F && c != '"' && c != '\'' && c != '<' && c != '>');
        if (c == '&') {
            const size_t end = text.find(';', i);
            // Nine is the distance to the semicolon in the longest decimal code point, &#1114111;.
            CHECK(end != std::string::npos && end - i <= 9);
            const std::string ref = text.substr(i, end - i + 1);
            // For a numeric reference the first non-digit after "&#" has to be the final
            // semicolon, and the size test refuses "&#;", which has no digits.
            CHECK(ref == "&amp;" || ref == "&lt;" || ref == "&gt;" || ref == "&quot;" ||
                  (ref.size() > 3 && ref[1] == '#' && ref.find_first_not_of("0123456789", 2) == ref.size() - 1));
        }
    }
}

void CheckUrl(const std::string& url) {
    for (size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (c == '%') {
            // Both digits must lie inside the string; the skip by two and the loop's own step then
            // pass the whole escape.
            CHECK(i + 2 < url.size() && IsHex(url[i + 1]) && IsHex(url[i + 2]));
            i += 2;
            continue;
        }
        CHECK((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_' || c == '~' || c == '/');
    }
}

// Returns what lies between the first start mark and the first end mark after it; a missing mark
// fails the check.
std::string Between(const std::string& line, const std::string& start, const std::string& end) {
    const size_t from = line.find(start);
    CHECK(from != std::string::npos);
    const size_t to = line.find(end, from + start.size());
    CHECK(to != std::string::npos);
    return line.substr(from + start.size(), to - from - start.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    // Two little-endian 16-bit numbers, each 0 to 65535: the bytes 0x40 0x01 give 320.
    const int width = data[0] | (data[1] << 8);
    const int height = data[2] | (data[3] << 8);
    const std::string rest(reinterpret_cast<const char*>(data + 4), size - 4);
    // The first zero byte parts the page name from the movie path. Without one, the whole rest is
    // the page name and the path is empty.
    const size_t split = rest.find('\0');
    std::string page = htmlpage::EnsureHtmExtension(rest.substr(0, split), "htm");
    const std::string source = split == std::string::npos ? std::string() : rest.substr(split + 1);
    const std::string relative = htmlpage::RelativeMoviePath(page, source, '/', false);

    // Built anew for each input with the same width and height, so that only the movie name can
    // make the tags differ.
    const std::vector<std::string> embedTags =
        Tags(htmlpage::PageText(htmlpage::EmbedPageLines("clip.avi", width, height)));
    // Nothing here depends on the input, so one reference serves all runs.
    static const std::vector<std::string> linkTags =
        Tags(htmlpage::PageText(htmlpage::LinkPageLines("/clip.avi", "clip.avi")));

    const std::vector<std::string> embed = htmlpage::EmbedPageLines(relative, width, height);
    CHECK(embed.size() == 24);
    CHECK(Tags(htmlpage::PageText(embed)) == embedTags);
    CheckText(Between(embed[19], "VALUE=\"", "\">"));

    // The same bytes serve as address and as visible text, so one input is tested against both the
    // URL rules and the text rules.
    const std::vector<std::string> link = htmlpage::LinkPageLines(source, source);
    CHECK(link.size() == 5);
    CHECK(Tags(htmlpage::PageText(link)) == linkTags);
    CheckUrl(Between(link[2], "HREF=\"file://", "\">"));
    CheckText(Between(link[2], "\">", "</A>"));
    return 0;
}
