/*
 * Checks the engine's small helpers for paths, text files, numbers, times and command lines, and
 * two picture helpers, fitting and run filling. Parsers take a default and return it for text they
 * reject. File and fitting helpers catch their own failures and leave a family and code in the
 * engine's shared error state, so those tests use the engine fixture, read that state after the
 * call and clear it at the end. Table-driven cases print their input on failure.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "converter/engine/image/IMGBasic.h"
#include "platform/kernel/Modules.h"
#include "tests/TestSupport.h"

using namespace framemill;
using enginetest::EngineBaseTest;
using enginetest::ReadFile;
using enginetest::WriteFile;

namespace {

TEST(Paths, Separators) {
    EXPECT_EQ(AddBS("/a/b"), "/a/b/");
    EXPECT_EQ(AddBS("/a/b/"), "/a/b/");
    // An empty path stays empty; adding a separator would turn it into the root folder.
    EXPECT_EQ(AddBS(""), "");
    // A whole run of trailing separators goes, not just the last one.
    EXPECT_EQ(RemoveBS("/a/b///"), "/a/b");
    EXPECT_EQ(RemoveBS("/a/b"), "/a/b");
    EXPECT_EQ(GetAppDir(), kn::ProgramFolder() + "/");
}

TEST(Paths, ForceFileExt) {
    // The new extension may come with or without its point. Just the part after the last point is
    // replaced, so a.b.c becomes a.b.d, and an empty extension removes the old one together with
    // its point.
    struct {
        const char *name, *ext, *result;
    } cases[] = {
        {"/x/movie.avi", "hav", "/x/movie.hav"},
        {"/x/movie.avi", ".hav", "/x/movie.hav"},
        {"/x/movie", "hav", "/x/movie.hav"},
        {"/x.dir/movie", ".wav", "/x.dir/movie.wav"}, // a point in a folder is no extension
        {"/x/a.b.c", "d", "/x/a.b.d"},
        {"/x/movie.avi", "", "/x/movie"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ForceFileExt(c.name, c.ext), c.result) << c.name << " " << c.ext;
}

class TextFiles : public EngineBaseTest {};

TEST_F(TextFiles, RoundTrip) {
    std::string name = kntest::ScratchFolder() + "/t.txt";
    // A line break is written after the text in both modes, so the appended "three" starts on a
    // line of its own. FileToStr drops the last break again, which is why the text read back is
    // shorter than the file.
    StrToFile(name, "one\r\ntwo", false);
    StrToFile(name, "three", true);
    EXPECT_TRUE(ErrNone());
    EXPECT_EQ(ReadFile(name), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(FileToStr(name), "one\r\ntwo\r\nthree");
    // Bare line feeds are read as line breaks too and come back as CR LF.
    WriteFile(name, "unix\nlines\n");
    EXPECT_EQ(FileToStr(name), "unix\r\nlines");
}

TEST_F(TextFiles, FailuresAreCaughtAndRecorded) {
    std::string missing = kntest::ScratchFolder() + "/missing.txt";
    // A failed read returns an empty text. The codes tell the failures apart: 1 for reading a
    // missing file, 7 for appending to one, 2 for creating a file in a missing folder. A later
    // failure replaces the code of the earlier one without a clear in between.
    EXPECT_EQ(FileToStr(missing), "");
    EXPECT_EQ(ErrGetFamily(), 6);
    EXPECT_EQ(ErrGetCode(), 1);
    StrToFile(missing, "x", true); // appending needs the file
    EXPECT_EQ(ErrGetCode(), 7);
    StrToFile(kntest::ScratchFolder() + "/no/folder.txt", "x", false);
    EXPECT_EQ(ErrGetCode(), 2);
    ErrClear();
}

TEST(Texts, Helpers) {
    // Groups are counted from the right end, so the short group comes first.
    EXPECT_EQ(InsertSep("1234567", ",", 3), "1,234,567");
    EXPECT_EQ(InsertSep("123", ",", 3), "123");
    EXPECT_EQ(InsertSep("1234", ".", 2), "12.34");
    EXPECT_EQ(InsertSep("", ",", 3), "");
    // The limit includes the three points: 7 letters and "..." make 10. A text of exactly 10
    // characters is left whole.
    EXPECT_EQ(CutWithElipsis("abcdefghijklmnopqrst", 10), "abcdefg...");
    EXPECT_EQ(CutWithElipsis("abcdefghij", 10), "abcdefghij");
    EXPECT_EQ(RepChar('-', 3), "---");
    EXPECT_EQ(RepChar('-', 0), "");
    EXPECT_EQ(PluralStr(1, "file", "files"), "file");
    EXPECT_EQ(PluralStr(0, "file", "files"), "files");
    EXPECT_EQ(RandomStr(17).size(), 17u);
    EXPECT_EQ(IIfStr(true, "1", "0"), "1");
    EXPECT_EQ(IIfInt(false, 1, 2), 2);
    EXPECT_EQ(IIfFloat(true, 1.5, 2.5), 1.5);
}

TEST(Texts, MarkersBlocksAndLines) {
    // Positions count from 1 and the search includes the start position. In "abcabc" the marker
    // stands at 2 and 5, so a search from 3 finds 5.
    int pos = 1;
    EXPECT_TRUE(FindNextMarker("abcabc", "bc", pos));
    EXPECT_EQ(pos, 2);
    pos = 3;
    EXPECT_TRUE(FindNextMarker("abcabc", "bc", pos));
    EXPECT_EQ(pos, 5);
    pos = 6;
    EXPECT_FALSE(FindNextMarker("abcabc", "bc", pos)); // beyond the last place
    pos = 1;
    EXPECT_FALSE(FindNextMarker("abcabc", "", pos));
    EXPECT_FALSE(FindNextMarker("abcabc", "BC", pos)); // case-sensitive

    std::string text = "ab\r\nc", line;
    // After a line is taken, pos stands behind its line break, ready for the next call; false
    // means the text is used up.
    pos = 1;
    ASSERT_TRUE(GetNextLine(text, line, pos));
    EXPECT_EQ(line, "ab");
    ASSERT_TRUE(GetNextLine(text, line, pos));
    EXPECT_EQ(line, "c");
    EXPECT_FALSE(GetNextLine(text, line, pos));

    std::string ending = "ab\r\n";
    pos = 1;
    ASSERT_TRUE(GetNextLine(ending, line, pos));
    EXPECT_EQ(line, "ab");
    EXPECT_FALSE(GetNextLine(ending, line, pos)); // no empty last line

    std::string blocks = "a;;b";
    std::vector<std::string> got;
    pos = 1;
    // Two separators in a row enclose an empty block, which is delivered rather than skipped.
    while (GetNextBlock(blocks, ";", line, pos))
        got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "", "b"}));
}

TEST(Numbers, RoundExTruncates) {
    // The cut is toward zero: 2.789 becomes 278.9 hundredths, then 278; the negative value gives
    // -2.78, not -2.79.
    EXPECT_DOUBLE_EQ(RoundEx(2, 2.789), 2.78);
    EXPECT_DOUBLE_EQ(RoundEx(2, -2.789), -2.78);
    EXPECT_DOUBLE_EQ(RoundEx(0, 7.9), 7.0);
    EXPECT_DOUBLE_EQ(RoundEx(-3, 7.9), 7.0); // decimals clamped to 0
    EXPECT_DOUBLE_EQ(RoundEx(15, 0.5), 0.5); // and to 10
}

TEST(Numbers, Parsers) {
    // The text must be a decimal number as a whole, though blanks and tabs around it are accepted.
    // Forms that the C function strtod would take, such as inf, nan and 0x10, or a number followed
    // by a letter, give the default of -1.
    struct {
        const char* text;
        double value;
    } reals[] = {
        {"1.5", 1.5}, {"  -2.25\t", -2.25}, {"1e3", 1000}, {"+4.5E-1", 0.45}, {".5", 0.5},
        {"5.", 5},    {"1,5", -1},          {"abc", -1},   {"", -1},          {"1.5x", -1},
        {"e5", -1},   {"inf", -1},          {"nan", -1},   {"1e", -1},        {"0x10", -1},
    };
    for (const auto& c : reals)
        EXPECT_DOUBLE_EQ(StrToFloatDef(c.text, -1), c.value) << c.text;

    EXPECT_EQ(StrToIntDef("-42", 0), -42);
    EXPECT_EQ(StrToIntDef("12ab", 7), 7);
    EXPECT_EQ(StrToIntDef("2147483647", 0), 2147483647);
    // The expected value is written as a difference because 2147483648 itself does not fit a
    // 32-bit int. One past the upper end, on the next line, gives the default instead of wrapping.
    EXPECT_EQ(StrToIntDef("-2147483648", 0), -2147483647 - 1);
    EXPECT_EQ(StrToIntDef("2147483648", 9), 9);
    EXPECT_EQ(StrToIntDef("", 9), 9);

    EXPECT_EQ(HexToInt("1F", -1), 31);
    EXPECT_EQ(HexToInt("ff", -1), 255);
    EXPECT_EQ(HexToInt("0x1F", -1), -1);
    EXPECT_EQ(HexToInt("", -1), -1);
    // Eight digits fill the 32 bits, and the pattern is read as signed, hence -1. The default is 0
    // here so that the two cannot be confused.
    EXPECT_EQ(HexToInt("FFFFFFFF", 0), -1);
}

TEST(Numbers, TrimWrapDivide) {
    EXPECT_EQ(TrimFloatToStr(0, 3, 2.5), "2.5");
    EXPECT_EQ(TrimFloatToStr(0, 3, 2.0), "2");
    // The width applies before the trimming: " 10.10" is six wide and loses its last zero, leaving
    // five characters. Zeros before the point stay, as 100 shows.
    EXPECT_EQ(TrimFloatToStr(6, 2, 10.1), " 10.1");
    EXPECT_EQ(TrimFloatToStr(0, 2, 100.0), "100");
    // One step outside either end of the range lands on the opposite end.
    EXPECT_EQ(WrapAround(-1, 0, 49), 49);
    EXPECT_EQ(WrapAround(50, 0, 49), 0);
    EXPECT_EQ(WrapAround(7, 0, 49), 7);
    EXPECT_EQ(DivisibleInt(17, 5), 15);
    // Multiples are taken toward zero, so -17 gives -15 and not -20.
    EXPECT_EQ(DivisibleInt(-17, 5), -15);
    // Dividing the smallest int by -1 overflows in C++, so this pair needs a path of its own; the
    // number itself is the right multiple.
    EXPECT_EQ(DivisibleInt(-2147483647 - 1, -1), -2147483647 - 1);
    EXPECT_THROW(DivisibleInt(5, 0), std::domain_error);
    // 1000 / 60 is cut to 16, and 16 * 60 is 960.
    EXPECT_DOUBLE_EQ(DivisibleFloat(1000, 60), 960);
    EXPECT_DOUBLE_EQ(DivisibleFloat(-7.5, 2), -6);
}

TEST(Times, SecToStr) {
    // The flags are bits. In these cases 1 forces hours, 2 minutes, 4 seconds and 8 the three
    // decimals, while 16 drops the fraction. Without flags a part appears once the time is long
    // enough, so zero gives an empty text. Hours do not wrap into days: 360000 / 3600 is 100.
    struct {
        int flags;
        double seconds;
        const char* text;
    } cases[] = {
        {0, 0, ""},
        {0, 0.25, "0.250"},
        {0, 5, "05"},
        {0, 65, "01:05"},
        {0, 3600, "01:00:00"},
        {0, 3661.5, "01:01:01.500"},
        {1, 5, "00:00:05"},
        {16, 0.25, ""},
        {8, 5, "05.000"},
        {4, 0, "00"},
        {2, 5, "00:05"},
        {16, 65.5, "01:05"},
        {0, 360000, "100:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecToStr(c.flags, c.seconds), c.text) << c.flags << " " << c.seconds;
}

TEST(Times, StrToSec) {
    // One to three fields are read as seconds, minutes and hours from the right. A field may
    // exceed 59: 1:75 is 60 + 75 = 135. An empty field or a point without digits after it spoils
    // the whole text. Fractions are rounded to milliseconds, and the last two cases match halves
    // going to the even one: 10000.5 to 10000, 10001.5 to 10002.
    struct {
        const char* text;
        double seconds;
    } cases[] = {
        {"1:02:03.5", 3723.5}, {"90", 90},          {" 1:75 ", 135}, {"0.25", 0.25},
        {"2:0:0", 7200},       {"1:", -1},          {"1.5x", -1},    {"", -1},
        {"a:10", -1},          {"1:2:3:4", -1},     {":5", -1},      {"1.", -1},
        {"10.0005", 10.0},     {"10.0015", 10.002},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StrToSec(c.text, -1), c.seconds) << c.text;
}

TEST(Times, DateToAnsiStr) {
    EXPECT_EQ(DateToAnsiStr(36955.0), "2001-03-05");  // 5 March 2001
    EXPECT_EQ(DateToAnsiStr(36955.75), "2001-03-05"); // the time of day does not count
    // Dates are day counts from this day zero. Years are padded with blanks to four places, as the
    // next line shows, and a count out of range or not a number gives an empty text.
    EXPECT_EQ(DateToAnsiStr(0), "1899-12-30");
    EXPECT_EQ(DateToAnsiStr(-693593.0), "   1-01-01");
    EXPECT_EQ(DateToAnsiStr(1e12), "");
    EXPECT_EQ(DateToAnsiStr(std::nan("")), "");
}

TEST(CommandLine, Switches) {
    std::string line =
        "C:\\prog\\movimill.exe /Open:\"C:\\My Movies\\a b.avi\" /uninstall /OPEN:\"second.wav\"";
    // A switch is found by its beginning and without regard to case, so "Uninst" matches
    // /uninstall.
    EXPECT_TRUE(CmdLine_ParamExists(line, "Uninst"));
    EXPECT_TRUE(CmdLine_ParamExists(line, "open"));
    EXPECT_FALSE(CmdLine_ParamExists(line, "Close"));

    std::string work = line;
    // With remove set, the call cuts the switch and its quoted value out of the text, so repeated
    // calls walk through the values. The blanks around a removed switch stay, which explains the
    // two before /uninstall.
    EXPECT_EQ(CmdLine_ParamGetStr(work, "Open", true), "C:\\My Movies\\a b.avi");
    EXPECT_EQ(CmdLine_ParamGetStr(work, "Open", true), "second.wav");
    EXPECT_EQ(CmdLine_ParamGetStr(work, "Open", true), "");
    EXPECT_EQ(work, "C:\\prog\\movimill.exe  /uninstall ");

    // Without remove the first value comes back every time.
    work = line;
    EXPECT_EQ(CmdLine_ParamGetStr(work, "open", false), "C:\\My Movies\\a b.avi");
    EXPECT_EQ(CmdLine_ParamGetStr(work, "open", false), "C:\\My Movies\\a b.avi");
    EXPECT_EQ(work, line);

    // A value counts just when it stands between two quotes; with the closing one absent nothing
    // is returned and the text is not cut.
    std::string unclosed = "x /Open:\"never closed";
    EXPECT_EQ(CmdLine_ParamGetStr(unclosed, "Open", true), "");
    EXPECT_EQ(unclosed, "x /Open:\"never closed");
    std::string unquoted = "x /Open:plain.avi";
    EXPECT_EQ(CmdLine_ParamGetStr(unquoted, "Open", true), "");
}

TEST(CommandLine, OwnCommandLineStartsWithTheProgram) {
    std::string line = CmdLine_Get();
    EXPECT_NE(line.find("framemill_engine_base_tests"), std::string::npos) << line;
}

TEST(CommandLine, JoinQuotesSwitchValues) {
    // What a shell leaves of: prog /Open:"a b.avi" /Open:c.avi /Uninst "x y" /home/u/a:b
    std::string line = CmdLine_Join(
        {"/usr/bin/prog", "/Open:a b.avi", "/Open:c.avi", "/Uninst", "x y", "/home/u/a:b", "/Open:\"q\""});
    EXPECT_EQ(line,
              "/usr/bin/prog /Open:\"a b.avi\" /Open:\"c.avi\" /Uninst \"x y\" /home/u/a:b /Open:\"q\"");
    EXPECT_EQ(CmdLine_ParamGetStr(line, "Open", true), "a b.avi");
    EXPECT_EQ(CmdLine_ParamGetStr(line, "Open", true), "c.avi");
    EXPECT_EQ(CmdLine_ParamGetStr(line, "Open", true), "q");
    EXPECT_TRUE(CmdLine_ParamExists(line, "uninst"));
}

class Fitting : public EngineBaseTest {};

TEST_F(Fitting, BoxAndCrop) {
    LONG x, y, w, h;
    CalcBoxResize(640, 480, 320, 320, false, x, y, w, h);
    // The smaller scale wins: 320/640 = 0.5 against 320/480, giving 320 x 240 and (320 - 240) / 2
    // = 40 above it.
    EXPECT_EQ((std::vector<LONG>{w, h, x, y}), (std::vector<LONG>{320, 240, 0, 40}));
    CalcCropResize(640, 480, 320, 320, false, x, y, w, h);
    // Cropping takes the larger scale, 2/3: 640 becomes 426 after truncation, and x = (426 - 320)
    // / 2 = 53 is the overhang on one side, given as a positive number.
    EXPECT_EQ((std::vector<LONG>{w, h, x, y}), (std::vector<LONG>{426, 320, 53, 0}));
    // A picture that fits stays as it is, centred.
    CalcBoxResize(100, 50, 320, 240, false, x, y, w, h);
    EXPECT_EQ((std::vector<LONG>{w, h, x, y}), (std::vector<LONG>{100, 50, 110, 95}));
    // Forced, it is enlarged to the box.
    CalcBoxResize(100, 50, 320, 240, true, x, y, w, h);
    // The scales are 3.2 and 4.8; the smaller gives 320 x 160, centred at y = 40.
    EXPECT_EQ((std::vector<LONG>{w, h, x, y}), (std::vector<LONG>{320, 160, 0, 40}));
    EXPECT_TRUE(ErrNone());
}

TEST_F(Fitting, ScaleNotAboveZeroIsCaught) {
    // x and y start at 9 to show that the failure path sets them as well: the result falls back to
    // the box's own size with zero offsets.
    LONG x = 9, y = 9, w, h;
    CalcBoxResize(640, 480, 0, 240, true, x, y, w, h);
    EXPECT_EQ((std::vector<LONG>{w, h, x, y}), (std::vector<LONG>{0, 240, 0, 0}));
    EXPECT_EQ(ErrGetFamily(), 4);
    EXPECT_EQ(ErrGetCode(), 1);
    CalcCropResize(0, 0, 320, 240, true, x, y, w, h);
    EXPECT_EQ((std::vector<LONG>{w, h, x, y}), (std::vector<LONG>{320, 240, 0, 0}));
    EXPECT_EQ(ErrGetCode(), 1);
    ErrClear();
}

// A 3 x 2 image over a buffer of the test's own, with two guard pixels
// behind the image that a fill must never reach.
TEST(Images, FillColorWritesAClippedRunInEachDepth) {
    constexpr LONG kWidth = 3, kHeight = 2, kPixels = kWidth * kHeight, kGuard = 2;
    const COLORREF colour = 0x44332211; // red 0x11, green 0x22, blue 0x33
    // The expected bytes are the colour's own, low byte first; 24 bits is the exception, with blue
    // first. A negative start uses up part of the count: -2 with count 4 covers pixels -2 to 1, so
    // 0 and 1 are written. The count 0x7FFFFFFF added to a start of 1 would not fit 32 bits, so
    // the end has to be clipped without that sum.
    struct Case {
        LONG bits, first, count;
        LONG from, to;           // pixels [from, to) are written
        std::vector<BYTE> pixel; // the bytes each written pixel gets
        LONG sizeBytes = 0;      // the record's Size; 0: the whole image
    } cases[] = {
        {8, 1, 3, 1, 4, {0x11}},
        {15, 0, 2, 0, 2, {0x11, 0x22}},
        {16, 2, 1, 2, 3, {0x11, 0x22}},
        {24, 1, 2, 1, 3, {0x33, 0x22, 0x11}},
        {32, 0, 6, 0, 6, {0x11, 0x22, 0x33, 0x44}},
        // The run is clipped to the image's pixels.
        {24, 4, 10, 4, 6, {0x33, 0x22, 0x11}},
        {32, 1, 0x7FFFFFFF, 1, 6, {0x11, 0x22, 0x33, 0x44}},
        {16, -2, 4, 0, 2, {0x11, 0x22}},
        {8, 6, 1, 0, 0, {0x11}},
        {8, 2, 0, 0, 0, {0x11}},
        {8, 2, -5, 0, 0, {0x11}},
        // A record whose pixel block is smaller than its size says.
        {8, 0, 6, 0, 4, {0x11}, 4},
        // Depths without a pixel layout are left alone.
        {1, 0, 6, 0, 0, {0x11}},
        {4, 0, 6, 0, 0, {0x11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << " bits, first " << c.first << ", count " << c.count);
        LONG bytes = c.bits == 8 ? 1 : c.bits <= 16 ? 2 : c.bits == 24 ? 3 : 4;
        // The filler 0xEE occurs in no colour byte, so a stray write, also one into the guard
        // pixels, shows up when the whole buffer is compared.
        std::vector<BYTE> buffer((kPixels + kGuard) * bytes, 0xEE);
        Qimg image;
        image.Pixels = buffer.data();
        image.Width = kWidth;
        image.Height = kHeight;
        image.BitsPerPixel = c.bits;
        image.BytesPerPixel = bytes;
        // Size limits the fill as well as width times height: with 4 bytes at 8 bits, pixels 4 and
        // 5 stay untouched.
        image.Size = c.sizeBytes ? c.sizeBytes : kPixels * bytes;
        image.Attached = -1;
        FillColor(image, c.first, c.count, colour);

        std::vector<BYTE> want((kPixels + kGuard) * bytes, 0xEE);
        for (LONG i = c.from; i < c.to; ++i)
            std::copy(c.pixel.begin(), c.pixel.end(), want.begin() + i * bytes);
        EXPECT_EQ(buffer, want);
    }
}

// An image without pixels is a normal case: no memory is made for it and no error recorded.
TEST(Images, FillColorOfAnEmptyImageDoesNothing) {
    Qimg image;
    image.BitsPerPixel = 24;
    FillColor(image, 0, 10, 0xFFFFFF);
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_TRUE(ErrNone());
}

} // namespace
