/*
 * Runs a small Python script over pages on disk and turns its printed lines into ReadPage records.
 * ParsePages writes the script, passes it all paths in one command and reads back lines of a key
 * and a value; a \"page\" line starts the next record, so results keep the order of the paths.
 * Text values travel as hex, and FromHex restores their bytes.
 */
#include "output/htmlexport/tests/PageReader.h"

#include <fstream>
#include <sstream>

#include "tests/TestSupport.h"

namespace pagetest {

namespace {

// The system's python3, which carries the distribution's html5lib.
std::string Python() {
    // Opening the file is the test for its presence; otherwise python3 is looked up through PATH.
    std::ifstream system("/usr/bin/python3");
    return system ? "/usr/bin/python3" : "python3";
}

// Hex keeps line breaks and odd bytes in a value from upsetting the line format. The check for a
// string tag skips comments in the tree, whose tag is not a string.
const char* const kScript = R"(import sys, urllib.parse
import html5lib
def put(key, text):
    print(key, text.encode('utf-8', 'surrogateescape').hex())
for path in sys.argv[1:]:
  print('page')
  doc = html5lib.parse(open(path, 'rb').read(), treebuilder='etree', namespaceHTMLElements=False)
  for el in doc.iter():
    if isinstance(el.tag, str):
        print('tag', el.tag)
        if el.tag == 'title':
            put('title', ''.join(el.itertext()))
        if el.tag == 'param' and el.get('name') == 'FileName':
            put('filename', el.get('value', ''))
        if el.tag == 'a':
            print('href', urllib.parse.unquote_to_bytes(el.get('href', '')).hex())
            put('text', ''.join(el.itertext()))
)";

// Takes two digits at a time: \"4142\" gives \"AB\". A single digit left at the end is dropped.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string ScriptPath() {
    const std::string path = kntest::RootFolder() + "/readpage.py";
    std::ofstream(path) << kScript;
    return path;
}

} // namespace

bool HaveParser() {
    return kntest::RunTool({Python(), "-c", "import html5lib"}) == 0;
}

std::vector<ReadPage> ParsePages(const std::vector<std::string>& paths) {
    std::vector<ReadPage> pages(paths.size());
    std::vector<std::string> command = {Python(), ScriptPath()};
    command.insert(command.end(), paths.begin(), paths.end());
    std::string output;
    const int status = kntest::RunTool(command, &output);
    // One failed run marks all pages: `ok` stays false and each carries the same message.
    if (status != 0) {
        for (ReadPage& page : pages)
            page.error = "the parser ended with " + std::to_string(status) + ": " + output;
        return pages;
    }
    std::istringstream lines(output);
    std::string key, value;
    size_t n = 0;
    ReadPage* current = nullptr;
    while (lines >> key) {
        // The rest of the line still starts with the space that print puts after the key, so one
        // space is removed; an empty value leaves an empty string.
        std::getline(lines, value);
        if (!value.empty() && value[0] == ' ')
            value.erase(0, 1);
        if (key == "page") {
            // Should the output hold more pages than were asked for, the extra ones are skipped
            // and nothing is written past the vector.
            current = n < pages.size() ? &pages[n++] : nullptr;
            if (current)
                current->ok = true;
            continue;
        }
        if (!current)
            continue;
        ReadPage& page = *current;
        if (key == "tag")
            page.tags.push_back(value);
        else if (key == "title")
            page.title = FromHex(value);
        else if (key == "filename")
            page.fileName = FromHex(value), page.hasFileName = true;
        else if (key == "href")
            page.hrefBytes = FromHex(value);
        else if (key == "text")
            page.linkText = FromHex(value);
    }
    return pages;
}

ReadPage ParsePage(const std::string& path) {
    // ParsePages returns one record per path even when the run fails, so the first one exists.
    return ParsePages({path})[0];
}

} // namespace pagetest
