#pragma once
// A web page as an independent HTML parser (python3's html5lib) reads it:
// its elements in document order, the movie's FileName value, the link's
// address (percent-decoded to bytes) and the link's text.

#include <string>
#include <vector>

namespace pagetest {

struct ReadPage {
    bool ok = false;     // the parser ran
    std::string error;   // why it did not
    std::vector<std::string> tags;
    std::string title;
    std::string fileName; // UTF-8, as shown
    bool hasFileName = false;
    std::string hrefBytes; // percent-decoded
    std::string linkText;  // UTF-8, as shown
};

// True when python3 with html5lib is there.
bool HaveParser();
ReadPage ParsePage(const std::string& path);
// Several pages in one run of the parser.
std::vector<ReadPage> ParsePages(const std::vector<std::string>& paths);

} // namespace pagetest
