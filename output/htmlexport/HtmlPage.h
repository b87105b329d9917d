#pragma once
// The web page of the "Web Page" output plug-in, as text: the names it
// embeds made safe for the page, the movie's path relative to the page and
// the page's lines. No files and no windows here.

#include <string>
#include <vector>

namespace htmlpage {

// A name as text of the page (element text or a quoted attribute value):
// & < > " ' become character references; a valid UTF-8 character outside
// ASCII becomes a numeric reference, and so does a byte that is not part of
// one, read as a Latin-1 character; control characters and DEL become
// U+FFFD. The result is plain ASCII.
std::string HtmlText(const std::string& bytes);
// What HtmlText's text reads as, in UTF-8 (a page reader's view of it).
std::string ShownText(const std::string& bytes);
// A path in a URL: every byte percent-encoded except the unreserved
// characters (letters, digits, - . _ ~) and '/'.
std::string UrlPath(const std::string& bytes);

// Appends the extension when the last element of the name has none, ends
// in '.', or has another one than "htm" or "html" (in any case). Nothing
// happens when the name or the extension is empty.
std::string EnsureHtmExtension(const std::string& name, const std::string& extension);
// A page name that is empty or whose last element is empty or starts with '.'.
bool IsIllegalPageName(const std::string& path);
// A movie of a kind no page can show: ".ZIS", ".ZVX", ".FLC", ".FLI",
// ".FLX" at the end, in any case.
bool IsRefusedSource(const std::string& path);

// The absolute, lexically normalised form of a native path (the current
// folder before a relative one).
std::string NormalPath(const std::string& path);
// The movie's path seen from the page's folder: the common leading part of
// both (letters compared without regard to case when foldCase is set), cut
// back to after its last separator, then one "..<sep>" for every separator
// the page has after that folder and the rest of the source. Without a
// common folder, or with only the root folder "/" in common, the source as
// it is.
std::string RelativeMoviePath(const std::string& page, const std::string& source, char separator, bool foldCase);

// The page that embeds the movie: 24 lines, the frame size in lines 3, 14
// and 15 and the relative path in line 20.
std::vector<std::string> EmbedPageLines(const std::string& relativePath, int width, int height);
// The page that links to the movie: 5 lines; line 3 links the absolute
// path as a file URL and shows the source as the host named it.
std::vector<std::string> LinkPageLines(const std::string& absoluteSource, const std::string& source);
// The lines as the file holds them, each followed by CR LF.
std::string PageText(const std::vector<std::string>& lines);

} // namespace htmlpage
