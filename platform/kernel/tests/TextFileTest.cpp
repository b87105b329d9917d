/*
 * Runs kn::TextFile over small files written in binary mode, checking how it translates line ends
 * and Ctrl-Z, puts a character back and refuses a missing file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/kernel/TextFile.h"
#include "tests/TestSupport.h"

namespace {

std::string ReadText(const std::string& bytes) {
    std::string path = kntest::RootFolder() + "/t.txt";
    // The stream is a temporary, so it is flushed and closed when this statement ends, and Open
    // then finds all the bytes.
    std::ofstream(path, std::ios::binary) << bytes;
    kn::TextFile f;
    EXPECT_TRUE(f.Open(path.c_str()));
    std::string out;
    // c has to be an int: byte 0xFF arrives as 255 and stays distinct from EOF, where a char could
    // end the loop early.
    for (int c; (c = f.Get()) != EOF;)
        out += static_cast<char>(c);
    return out;
}

TEST(TextFile, ReadsAsTheRunTimesTextMode) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\n\r", "a\rb\n\r"},        // a lone carriage return stays
        {"a\r\r\nb", "a\r\nb"},          // only the pair before the line feed joins
        {"ab\x1A" "cd", "ab"},           // Ctrl-Z ends the text
        {std::string("x\0\xFFy", 4), std::string("x\0\xFFy", 4)},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadText(c.bytes), c.text);
}

TEST(TextFile, PutBackAndMissingFiles) {
    std::string path = kntest::RootFolder() + "/u.txt";
    std::ofstream(path, std::ios::binary) << "xy";
    kn::TextFile f;
    ASSERT_TRUE(f.Open(path.c_str()));
    EXPECT_EQ(f.Get(), 'x');
    f.Unget('x');
    EXPECT_EQ(f.Get(), 'x');
    EXPECT_EQ(f.Get(), 'y');
    EXPECT_EQ(f.Get(), EOF);
    EXPECT_FALSE(kn::TextFile().Open((kntest::RootFolder() + "/none").c_str()));
}

} // namespace
