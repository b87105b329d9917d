// Settings: the registry values and their bounds, the delay level of the
// INI file, the frame-size list and "VX.CFG".

#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "platform/kernel/Root.h"
#include "platform/suite/z32clpbd/FX3Clip.h"
#include "platform/user/Clipboard.h"
#include "platform/suite/zur/Zur.h"
#include "tests/TestSupport.h"
#include "vector/objects/CzvxFile.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/tests/VxTestApp.h"

namespace {

// Binary mode keeps the bytes as they are on disk, which the size and offset checks below rely on.
// A file that cannot be opened gives an empty string, since the iterator of a failed stream is
// already at its end.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary: it truncates an existing file and closes at the end of the statement,
// so the bytes are written out before the code under test opens the path.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The result of mkdir is ignored because a folder left by an earlier call serves just as well.
std::string WindowsIni() {
    char windows[MAX_PATH] = {0};
    GetWindowsDirectory(windows, sizeof windows);
    mkdir(windows, 0700);
    return std::string(windows) + "/quarro32.ini";
}

class SettingsTest : public VxLibraryTest {};

TEST_F(SettingsTest, StoredValuesAreHeldToTheirBounds) {
    struct Case {
        const char* section;
        const char* key;
        int stored;
        const char* text; // a string value instead of `stored`
        std::function<bool()> check;
    };
    // UndoLevel is held to 1..99 and MRU to 1..9. The negative -4 ends at 99, the far bound, not
    // at 1. Other values fall back instead: a Movement of 5 becomes 0.1, and the rates "0", "75"
    // and "abc" give 29.97, while "23.976" is kept.
    const Case cases[] = {
        {"Preference", "UndoLevel", 0, nullptr, [] { return VxPreferences().m_nUndoLevel == 1; }},
        {"Preference", "UndoLevel", 150, nullptr, [] { return VxPreferences().m_nUndoLevel == 99; }},
        {"Preference", "UndoLevel", -4, nullptr, [] { return VxPreferences().m_nUndoLevel == 99; }},
        {"Preference", "UndoLevel", 42, nullptr, [] { return VxPreferences().m_nUndoLevel == 42; }},
        {"Preference", "MRU", 0, nullptr, [] { return VxPreferences().m_nMRU == 1; }},
        {"Preference", "MRU", 10, nullptr, [] { return VxPreferences().m_nMRU == 9; }},
        {"Preference", "Movement", 5, nullptr, [] { return VxPreferences().m_dMovement == 0.1; }},
        {"Preference", "SelectMode", 7, nullptr, [] { return VxPreferences().m_nSelectMode == 1; }},
        {"LastNewFrameFormat", "UserDefineWidth", 20, nullptr,
         [] { return VxLastNewFrameFmt().m_nUserWidth == 320 && VxLastNewFrameFmt().m_nUserHeight == 240; }},
        {"LastNewFrameFormat", "FrameRate", 0, "0", [] { return VxLastNewFrameFmt().m_dFrameRate == 29.97; }},
        {"LastNewFrameFormat", "FrameRate", 0, "75", [] { return VxLastNewFrameFmt().m_dFrameRate == 29.97; }},
        {"LastNewFrameFormat", "FrameRate", 0, "23.976",
         [] { return VxLastNewFrameFmt().m_dFrameRate == 23.976; }},
        {"LastNewFrameFormat", "FrameRate", 0, "abc", [] { return VxLastNewFrameFmt().m_dFrameRate == 29.97; }},
        {"UIConfig", "ActiveTool", 7, nullptr, [] { return VxUIConfig().m_nActiveTool == 1; }}, // not version 2
    };
    // What a case stores is not cleared afterwards. The checks below the loop build on the
    // Movement and ActiveTool values left here.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        if (c.text)
            app.WriteProfileString(c.section, c.key, c.text);
        else
            app.WriteProfileInt(c.section, c.key, c.stored);
        // The user size is checked as a pair: 20 x 500 is stored, and both halves must come back
        // as 320 x 240.
        if (std::strcmp(c.key, "UserDefineWidth") == 0)
            app.WriteProfileInt(c.section, "UserDefineHeight", 500);
        VxPreferences().fnLoad("Vectoria");
        VxLastNewFrameFmt().fnLoad("Vectoria");
        VxUIConfig().fnLoad("Vectoria");
        EXPECT_TRUE(c.check());
    }
    // Version 2 honours the stored tool; a 0.1 step is written back as 1.
    app.WriteProfileInt("UIConfig", "VxUIVersion", 2);
    // The 7 is still stored from the last case, where it was read as 1. Only the version has
    // changed, so the reload alone must bring it out.
    VxUIConfig().fnLoad("Vectoria");
    EXPECT_EQ(VxUIConfig().m_nActiveTool, 7);
    ASSERT_TRUE(VxPreferences().fnSave());
    // The stored 5 was loaded as 0.1 in the loop, so the save has to replace it with 1.
    EXPECT_EQ(app.GetProfileInt("Preference", "Movement", -1), 1u);
    // The rate stored last was "abc". The save must put a text with three decimals in its place.
    VxLastNewFrameFmt().m_dFrameRate = 29.97;
    ASSERT_TRUE(VxLastNewFrameFmt().fnSave());
    EXPECT_EQ(app.GetProfileString("LastNewFrameFormat", "FrameRate", ""), "29.970");
}

TEST_F(SettingsTest, DelayLevelComesFromTheIniFile) {
    const std::string ini = WindowsIni();
    // A null `stored` means a file without the key. Levels 1, 3 and 5 give 600, 1500 and 2500 ms;
    // 0 and 9 give the same 1000 ms as no level.
    struct Case {
        const char* stored;
        int ms;
    } cases[] = {{nullptr, 1000}, {"0", 1000}, {"1", 600}, {"5", 2500}, {"9", 1000}, {"3", 1500}};
    for (const Case& c : cases) {
        // The whole file is rewritten for each case, so a level from the case before cannot be
        // read again.
        WriteAll(ini, c.stored ? std::string("[Vectoria]\nDelayTimerLevel=") + c.stored + "\n" : "");
        EXPECT_EQ(VxDelayTimerMs(VxReadDelayTimerLevel("Vectoria")), c.ms) << (c.stored ? c.stored : "none");
    }
}

TEST_F(SettingsTest, FrameSizesFromTheIniFileAfterTheBuiltInOnes) {
    // Of the five entries, 29,100 and 720x576 are dropped and three stay. The gaps in the
    // numbering do not end the reading, as entries 6 and 9 show, and the second 720,576 is kept as
    // a duplicate.
    WriteAll(WindowsIni(), "[RB30]\nFrameSizeExtra1=720,576\nFrameSizeExtra3=29,100\nFrameSizeExtra4=720x576\n"
                           "FrameSizeExtra6=640, 360\nFrameSizeExtra9=720,576\n");
    ASSERT_EQ(BuildFrameSizeList(), 1);
    const auto& sizes = VxFrameSizes();
    // 20 built-in sizes, indices 0 to 19, and the three accepted entries. The assertion stops the
    // test before the indexing below could run past a shorter list.
    ASSERT_EQ(sizes.size(), 23u);
    EXPECT_EQ(sizes[0].name, "80  x 60");
    EXPECT_EQ(sizes[8].name, "320 x 240");
    EXPECT_EQ(sizes[19].name, "800 x 600");
    EXPECT_EQ(sizes[20].name, "720 x 576");
    EXPECT_EQ(sizes[21].name, "640 x 360");
    EXPECT_EQ(sizes[21].width, 640);
    EXPECT_EQ(sizes[22].name, "720 x 576");

    struct Pair {
        const char* text;
        int w, h;
    } pairs[] = {{"720,576", 720, 576}, {" 12 , 34 ", 12, 34}, {"", -1, -1},     {"720", -1, -1},
                 {"720x576", -1, -1},   {"-5,10", -1, -1},     {"10,-5", -1, -1}, {",5", -1, -1},
                 {"5,", -1, -1},        {"0,0", 0, 0}};
    for (const Pair& p : pairs) {
        // Starting from 7 shows that both outputs are written even on failure: one bad half, as in
        // "720" or "10,-5", turns both into -1. Zero is accepted, so "0,0" gives 0 and 0.
        int w = 7, h = 7;
        ParseSizePair(p.text, &w, &h);
        EXPECT_EQ(w, p.w) << p.text;
        EXPECT_EQ(h, p.h) << p.text;
    }
}

// The built-in style's values at their byte offsets.
struct StyleValue {
    // Counted from the start of the style, which lies 12 bytes into the file.
    size_t offset;
    enum { I32, F64 } kind;
    // A double holds any 32-bit integer exactly, so one field serves both kinds.
    double value;
};
// A nonzero byte of the style must be covered by this table or by one of the ranges marked in the
// test below; otherwise the final zero check fails.
const StyleValue kBuiltIn[] = {
    {0, StyleValue::F64, 1.0},    {16, StyleValue::I32, 1},       {20, StyleValue::I32, 0x0000FF},
    {2156, StyleValue::I32, 1},   {2160, StyleValue::I32, 0xFF0000}, {6424, StyleValue::I32, 1},
    {6440, StyleValue::I32, 0xFFFFFF}, {6504, StyleValue::I32, 1}, {6512, StyleValue::F64, 3.0},
    {6520, StyleValue::F64, 1.0}, {6532, StyleValue::I32, 20},    {6544, StyleValue::I32, 0xFFFF},
    {6552, StyleValue::F64, 10.0}, {6560, StyleValue::I32, 20},   {6568, StyleValue::F64, 3.0},
    {6576, StyleValue::F64, 1.0}, {6584, StyleValue::I32, 4},     {6588, StyleValue::I32, 0xFFFF00},
    {8720, StyleValue::I32, 1},
};

TEST_F(SettingsTest, TheStyleFileHoldsTheVersionRecordAndTheBuiltInStyle) {
    VxBuildBuiltinStyle(&VxDefaultStyle(), "");
    ASSERT_EQ(SaveDefaultStyle(), 1);
    const std::string bytes = ReadAll(VxUIConfig().fnStyleFilePath());
    // 12 bytes of header, read below as a tag, a version and a mark of 4 bytes each, and 8728
    // bytes of style: 12 + 8728 = 8740.
    ASSERT_EQ(bytes.size(), 8740u);
    EXPECT_EQ(bytes.substr(0, 4), "ZLVX");
    uint32_t version = 0, mark = 0;
    std::memcpy(&version, bytes.data() + 4, 4);
    std::memcpy(&mark, bytes.data() + 8, 4);
    EXPECT_EQ(version, 89u);
    EXPECT_EQ(mark, 72u);
    const char* style = bytes.data() + 12;
    // One flag per style byte, set once an expected value covers it. Bytes left unset must be zero
    // at the end.
    std::vector<bool> known(8728, false);
    for (const StyleValue& v : kBuiltIn) {
        if (v.kind == StyleValue::I32) {
            int32_t got = 0;
            std::memcpy(&got, style + v.offset, 4);
            EXPECT_EQ(got, static_cast<int32_t>(v.value)) << v.offset;
            std::fill(known.begin() + static_cast<long>(v.offset), known.begin() + static_cast<long>(v.offset) + 4,
                      true);
        } else {
            double got = 0;
            std::memcpy(&got, style + v.offset, 8);
            EXPECT_EQ(got, v.value) << v.offset;
            std::fill(known.begin() + static_cast<long>(v.offset), known.begin() + static_cast<long>(v.offset) + 8,
                      true);
        }
    }
    // The gradient engine's default options at their places.
    GradOption grad{};
    TextureOption texture{};
    zurGetGradOption("", &grad, ZUR_OPTION_DEFAULT);
    zurGetTextureOption("", &texture, ZUR_OPTION_DEFAULT);
    // The same default options occur three times in the style, so one record is compared at three
    // offsets.
    for (size_t at : {24u, 2164u, 6592u}) {
        EXPECT_EQ(std::memcmp(style + at, &grad, sizeof grad), 0) << at;
        std::fill(known.begin() + static_cast<long>(at), known.begin() + static_cast<long>(at + sizeof grad), true);
    }
    EXPECT_EQ(std::memcmp(style + 4292, &texture, sizeof texture), 0);
    std::fill(known.begin() + 4292, known.begin() + 4292 + static_cast<long>(sizeof texture), true);
    // The gradient-fill record at 6440 (its first word set above).
    CzGradFill fill;
    fill.fnSetDefault();
    // The first 4 bytes are left out because the table already holds the value expected at 6440.
    // The comparison therefore starts at 6444 with 4 bytes less.
    EXPECT_EQ(std::memcmp(style + 6444, reinterpret_cast<const char*>(&fill) + 4, sizeof fill - 4), 0);
    std::fill(known.begin() + 6440, known.begin() + 6440 + static_cast<long>(sizeof fill), true);
    // An assertion rather than an expectation, so a shifted layout reports its first wrong byte
    // and not thousands.
    for (size_t i = 0; i < known.size(); ++i)
        if (!known[i]) {
            ASSERT_EQ(style[i], 0) << "byte " << i << " of the style";
        }
}

TEST_F(SettingsTest, DamagedOrHostileStyleFilesWarnOnceAndGiveTheBuiltInStyle) {
    const std::string path = VxUIConfig().fnStyleFilePath();
    VxBuildBuiltinStyle(&VxDefaultStyle(), "");
    ASSERT_EQ(SaveDefaultStyle(), 1);
    const std::string good = ReadAll(path);
    // A copy, because the global style is overwritten before each load below.
    CzStyle builtIn = VxDefaultStyle();
    EXPECT_EQ(LoadDefaultStyle(), 1);
    EXPECT_TRUE(driver.MessageBoxes().empty()) << "the built-in style reads back without a warning";

    std::string hostile = good;
    const int32_t cap = 7; // no such line cap
    std::memcpy(hostile.data() + 12 + 8, &cap, 4);
    std::string badColourKind = good;
    const int32_t kind = 1234;
    std::memcpy(badColourKind.data() + 12 + 16, &kind, 4);
    // Two files of the wrong length, one cut short and one a byte too long, then two of the right
    // length with a bad value at style offset 8 or 16.
    const std::string cases[] = {good.substr(0, 100), good + "x", hostile, badColourKind};
    for (const std::string& bytes : cases) {
        WriteAll(path, bytes);
        // The fill pattern makes sure that a match afterwards comes from the load, not from what
        // the style held before.
        std::memset(static_cast<void*>(&VxDefaultStyle()), 0x55, sizeof(CzStyle));
        const size_t before = driver.MessageBoxes().size();
        EXPECT_EQ(LoadDefaultStyle(), 1);
        ASSERT_EQ(driver.MessageBoxes().size(), before + 1) << "warned once";
        EXPECT_EQ(driver.MessageBoxes().back().text, "Warning! Cannot read VX.CFG.");
        EXPECT_EQ(std::memcmp(&VxDefaultStyle(), &builtIn, sizeof builtIn), 0);
    }
    // Rewritten whole at the next exit.
    ASSERT_EQ(SaveDefaultStyle(), 1);
    // The last bad file is still on disk here, so equality shows that the save replaced its whole
    // content.
    EXPECT_EQ(ReadAll(path), good);
    // A missing file is no warning.
    std::remove(path.c_str());
    const size_t before = driver.MessageBoxes().size();
    EXPECT_EQ(LoadDefaultStyle(), 1);
    EXPECT_EQ(driver.MessageBoxes().size(), before);
}

// The four clip formats go by their names to every program, and the
// screen's resolution is read once.
TEST_F(SettingsTest, InitialisationRegistersTheClipFormatsAndReadsTheScreen) {
    ASSERT_EQ(RegisterVxClipboardFormats(), 1);
    const struct {
        UINT format;
        const char* name;
    } formats[] = {{VxHoardFormat(), "Quarro_VX_Hoard"},
                   {VxHoardHeaderFormat(), "Quarro_VX_Hoard_Header"},
                   {VxObjectFormat(), "Quarro VX data"},
                   {z32RegisterFX3CBFormat(), "Quarro_FX3_Clip"}};
    for (const auto& f : formats) {
        char name[64] = {0};
        // The call returns the length of the name, and 0 for a format without a registered one.
        ASSERT_GT(GetClipboardFormatNameA(f.format, name, sizeof name), 0) << f.name;
        EXPECT_STREQ(name, f.name);
        // Registering a name a second time returns the existing number, which is how separate
        // programs arrive at the same format.
        EXPECT_EQ(RegisterClipboardFormatA(f.name), f.format) << f.name;
    }
    VxReadScreenResolution();
    EXPECT_EQ(VxScreenLogPixelsY(), 96);
}

} // namespace
