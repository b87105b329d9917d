// Plain-text files into text objects, and the RTF test.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/text/tests/TextTestSupport.h"

namespace {

using texttest::Font;

const char* const kFace = "DejaVu Sans";

std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = kntest::RootFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::vector<UINT> Codes(CObjText& o) {
    std::vector<UINT> codes;
    for (int i = 0; i < o.fnGetText()->fnGetCharNo(); ++i)
        codes.push_back(o.fnGetText()->fnGetChar(i)->fnGetCode());
    return codes;
}

TEST(PlainTextImport, FilesBecomeCharactersInOneFont) {
    std::string cafe = std::string(1020, 'x') + "caf\xC3\xA9"; // the é's two bytes straddle byte 1024
    std::string longText(1500, 'y');
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<UINT> head; // the first codes
        size_t count;
    } cases[] = {
        {"line break", "AB\n", {'A', 'B', 13}, 3},
        {"CR LF reads as one carriage return", "A\r\nB", {'A', 13, 'B'}, 3},
        {"Ctrl-Z ends the text", "AB\x1A" "CD", {'A', 'B'}, 2},
        {"0xFF reads on", "A\xFF" "B", {'A', 0xFF, 'B'}, 3},
        {"1500 bytes in two chunks", longText, {'y'}, 1500},
        {"a UTF-8 sequence across the chunk boundary", cafe, {'x'}, 1024},
        {"an empty file", "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CObjText o;
        EXPECT_EQ(o.fnTextFileToObject(Write("t.txt", c.bytes).c_str(), Font(kFace, 12.0), nullptr), 1);
        std::vector<UINT> codes = Codes(o);
        ASSERT_EQ(codes.size(), c.count);
        for (size_t i = 0; i < c.head.size(); ++i)
            EXPECT_EQ(codes[i], c.head[i]) << i;
        if (c.bytes == cafe)
            EXPECT_EQ(codes.back(), 0xE9u);
    }
    CObjText o;
    EXPECT_EQ(o.fnTextFileToObject((kntest::RootFolder() + "/none.txt").c_str(), Font(kFace, 12.0), nullptr), 0);
}

TEST(PlainTextImport, RtfFilesAreKnownByTheirOpening) {
    struct Case {
        std::string bytes;
        BOOL rtf;
    } cases[] = {
        {"{\\rtf1\\ansi hello}", TRUE},
        {"  {\\rtf1}", TRUE},
        {"{\\RTF1}", FALSE},
        {"\t{\\rtf1}", FALSE},
        {"{\\rt", FALSE},
        {"", FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gfnIfRTFFile(Write("d.rtf", c.bytes).c_str()), c.rtf) << c.bytes;
    EXPECT_FALSE(gfnIfRTFFile((kntest::RootFolder() + "/none.rtf").c_str()));
}

} // namespace
