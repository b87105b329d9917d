/*
 * Checks how a command line turns into an open request: switches come first, then one file name.
 * Lines go through FrbParseCommandLine, which fills an OpenRequest and an FrbCommandLine and
 * returns 1 when there is a file, 0 when there is none and -1 when the line is refused. The other
 * tests cover where the text ends, the length limit and what Reset keeps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "paintapp/document/OpenRequest.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace {

struct Case {
    const char* line;
    int result;
    const char* file;
    int kind;
    int videoFirst, videoLast, workFirst, workLast;
    int count;
    unsigned rateNum, rateDen;
    bool present;
};

constexpr int D = -1000; // the field keeps its default

// The first token that is not a well-formed switch starts the file name, so "/v clip.avi" stays
// whole. Work frames are the video frames plus one: /B10 gives 10 and 11, while an end that is not
// given is -1 in both. A rate keeps three decimals, so 29.9701 becomes 29970/1000, and a zero rate
// leaves 30/1. The zfb ending, in either case, gives kind 3 unless /V has already set kind 1.
// Without a file the switches are dropped too: /B5 before an empty name ends with first frame 0.
const Case kCases[] = {
    // line                               res file                 kind videoF videoL workF workL count rate
    {"/V /B10 /E19 clip.avi", 1, "clip.avi", 1, 10, 19, 11, 20, 30, 30, 1, false},
    {"/I /D45 /R12.5 photo.png", 1, "photo.png", 2, 0, -1, 1, -1, 45, 12500, 1000, false},
    {"/home/u/a.avi", 1, "/home/u/a.avi", 52, 0, -1, 1, -1, 30, 30, 1, false},
    {"/B10 /home/u/a.avi", 1, "/home/u/a.avi", 52, 10, -1, 11, -1, 30, 30, 1, false},
    {"/Data/clip.avi", 1, "/Data/clip.avi", 52, 0, -1, 1, -1, 30, 30, 1, false},
    {"  \"/home/u/a b.avi\"   ", 1, "/home/u/a b.avi", 52, 0, -1, 1, -1, 30, 30, 1, false},
    {"/V \"/home/u/a b.avi\" \" ", 1, "/home/u/a b.avi", 1, 0, -1, 1, -1, 30, 30, 1, false},
    {"/Vfoo", 1, "/Vfoo", 52, 0, -1, 1, -1, 30, 30, 1, false},
    {"/v clip.avi", 1, "/v clip.avi", 52, 0, -1, 1, -1, 30, 30, 1, false},
    {"/B-3 a.avi", 1, "/B-3 a.avi", 52, 0, -1, 1, -1, 30, 30, 1, false},
    {"/V -- /B3", 1, "/B3", 1, 0, -1, 1, -1, 30, 30, 1, false},
    {"/R70 x.png", 1, "x.png", 52, 0, -1, 1, -1, 30, 70000, 1000, false},
    {"/R0 x.png", 1, "x.png", 52, 0, -1, 1, -1, 30, 30, 1, false},
    {"/R29.9701 x.png", 1, "x.png", 52, 0, -1, 1, -1, 30, 29970, 1000, false},
    {"/R.5 x.png", 1, "x.png", 52, 0, -1, 1, -1, 30, 500, 1000, false},
    {"/R1.2.3 x.png", 1, "/R1.2.3 x.png", 52, 0, -1, 1, -1, 30, 30, 1, false},
    {"x.ZFB", 1, "x.ZFB", 3, 0, -1, 1, -1, 30, 30, 1, false},
    {"/V x.zfb", 1, "x.zfb", 1, 0, -1, 1, -1, 30, 30, 1, false},
    {"/home/u.zfb/clip", 1, "/home/u.zfb/clip", 52, 0, -1, 1, -1, 30, 30, 1, false},
    {"/P /W work.zfb", 1, "work.zfb", 3, 0, -1, 1, -1, 30, 30, 1, true},
    {"", 0, "", 0, 0, -1, 1, -1, 30, 30, 1, false},
    {"/V /B5 \"\"  ", 0, "", 0, 0, -1, 1, -1, 30, 30, 1, false},
};

TEST(CommandLine, Table) {
    for (const Case& c : kCases) {
        OpenRequest r;
        r.nImageCount = 7; // parsing starts from a reset request
        FrbCommandLine out;
        int res = FrbParseCommandLine(c.line, int(std::strlen(c.line)), r, out);
        // Puts the command line into the message of a failed check, since the checks below are
        // shared by the whole table.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(res, c.result);
        EXPECT_EQ(out.strFile, c.file);
        EXPECT_EQ(r.nKind, c.kind);
        EXPECT_EQ(r.nVideoFirst, c.videoFirst);
        EXPECT_EQ(r.nVideoLast, c.videoLast);
        EXPECT_EQ(r.nWorkFirst, c.workFirst);
        EXPECT_EQ(r.nWorkLast, c.workLast);
        EXPECT_EQ(r.nImageCount, c.count);
        EXPECT_EQ(r.nRateNum, c.rateNum);
        EXPECT_EQ(r.nRateDen, c.rateDen);
        EXPECT_EQ(out.bPresent, c.present);
    }
}

TEST(CommandLine, LengthAndNulEndTheText) {
    OpenRequest r;
    FrbCommandLine out;
    // Four characters reach only as far as "/V a", so the name is cut to one letter.
    EXPECT_EQ(FrbParseCommandLine("/V abcdef", 4, r, out), 1);
    EXPECT_EQ(out.strFile, "a");
    const char withNul[] = "/I pic.png\0/V other.avi";
    // The size covers the text behind the inner NUL as well; kind 2 below shows that the /V there
    // was not read.
    EXPECT_EQ(FrbParseCommandLine(withNul, int(sizeof withNul), r, out), 1);
    EXPECT_EQ(out.strFile, "pic.png");
    EXPECT_EQ(r.nKind, 2);
    EXPECT_EQ(FrbParseCommandLine(nullptr, 10, r, out), 0);
}

TEST(CommandLine, AnOverlongLineIsRefusedNamingItsStart) {
    std::string line = "/V /home/u/" + std::string(5000, 'x') + ".avi";
    OpenRequest r;
    // Gives the refused call something to drop: a refusal also leaves the request reset.
    r.pRelink = std::make_unique<FrbRelinkData>();
    FrbCommandLine out;
    // Clears any earlier error, so that the code read below comes from this call.
    c32ResetDLLErrInfo();
    EXPECT_EQ(FrbParseCommandLine(line.c_str(), int(line.size()), r, out), -1);
    char text[C32_ERRTEXT_SIZE];
    int code = 0;
    c32GetDLLErrorInfo(text, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, 4027);
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(std::string(text).rfind("/V /home/u/xxx", 0), 0u) << text;
    EXPECT_EQ(r.nKind, 0);
    EXPECT_EQ(r.pRelink, nullptr);
    EXPECT_TRUE(out.strFile.empty());
    // The longest line taken is FRB_CMDLINE_MAX characters.
    std::string longest = "x" + std::string(FRB_CMDLINE_MAX - 1, 'y');
    EXPECT_EQ(FrbParseCommandLine(longest.c_str(), int(longest.size()), r, out), 1);
}

// Resetting keeps the relink data only when asked to.
TEST(CommandLine, ResetKeepsRelinkDataOnRequest) {
    OpenRequest r;
    r.nKind = 3;
    r.nRateNum = 70000;
    r.pRelink = std::make_unique<FrbRelinkData>();
    // Kept to compare addresses: Reset(1) must leave the same object in place, not an equal new
    // one.
    FrbRelinkData* data = r.pRelink.get();
    r.Reset(1);
    EXPECT_EQ(r.nKind, 0);
    EXPECT_EQ(r.nRateNum, 30u);
    EXPECT_EQ(r.pRelink.get(), data);
    r.Reset(0);
    EXPECT_EQ(r.pRelink, nullptr);
}

} // namespace
