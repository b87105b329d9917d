/*
 * Checks how settings are read from an ini file and from the profile store, and that saved
 * settings load again unchanged. The ini test writes a real file at FrbIniPath() and reads it
 * back, while the profile tests go through a CConfig backed by an in-memory profile, so a case
 * controls which keys are stored. Out-of-range values, missing values and the frame rate's text
 * under a decimal-comma locale are covered.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "paintapp/document/Settings.h"
#include "platform/suite/fbrc/FbrcNames.h"
#include "tests/TestSupport.h"

namespace {

// The stream is a temporary, so the file is truncated, written and closed by the end of the
// statement, before the caller reads it.
void WriteIni(const std::string& body) {
    std::ofstream(FrbIniPath()) << body;
}

TEST(Settings, IniValuesAndTheirClamps) {
    // Has to run before the first WriteIni, because it reads the same path and expects the
    // defaults of a missing file.
    FrbIniSettings none = FrbReadIniSettings(FrbIniPath().c_str()); // no file
    EXPECT_EQ(none.nMaxFrames, 900);
    EXPECT_EQ(none.nNoticeDelay, 3);
    EXPECT_EQ(none.bToolBitmap, 1);
    struct {
        const char* value;
        int want;
    } cases[] = {{"10", 30}, {"30", 30}, {"31", 31}, {"100000", 32767}, {"-5", 30}};
    // nMaxFrames is held to 30 through 32767: 10 and -5 rise to 30, 31 passes through, 100000
    // drops to 32767.
    for (const auto& c : cases) {
        WriteIni(std::string("[") + FBRC_INI_LIMITS + "]\n" + FBRC_INI_MAXFRAMES + "=" + c.value + "\n" +
                 FBRC_INI_NOTICEDELAY + "=7\n[" + FBRC_INI_GALLERY + "]\n" + FBRC_INI_TOOLBITMAP + "=0\n");
        FrbIniSettings s = FrbReadIniSettings(FrbIniPath().c_str());
        EXPECT_EQ(s.nMaxFrames, c.want) << c.value;
        EXPECT_EQ(s.nNoticeDelay, 7);
        EXPECT_EQ(s.bToolBitmap, 0);
    }
}

struct Fixture : ::testing::Test {
    void SetUp() override {
        config.fnLoadSections("framebrush");
        config.m_pProfile = &profile;
    }
    // Declared before config, which keeps a pointer to it, so it is destroyed after config.
    CFrbMemoryProfile profile;
    CConfig config;
};

TEST_F(Fixture, ProfileValuesAreClampedOnLoad) {
    struct {
        const char* key;
        int section;
        int stored;
        // A member pointer lets one table drive checks on different int fields.
        int FrbSettings::*field;
        int want;
    } cases[] = {
        {"UndoLevel", FRB_SEC_GENERAL, 0, &FrbSettings::nUndoLevel, 1},
        {"UndoLevel", FRB_SEC_GENERAL, 150, &FrbSettings::nUndoLevel, 99},
        {"UndoLevel", FRB_SEC_GENERAL, 42, &FrbSettings::nUndoLevel, 42},
        {"SizeMRU", FRB_SEC_GENERAL, 0, &FrbSettings::nSizeMRU, 1},
        {"SizeMRU", FRB_SEC_GENERAL, 12, &FrbSettings::nSizeMRU, 9},
        {"ToolID", FRB_SEC_TOOLS, 512, &FrbSettings::nToolId, 500},
        {"ToolID", FRB_SEC_TOOLS, 505, &FrbSettings::nToolId, 505},
        {"ColorButton", FRB_SEC_TOOLS, 2, &FrbSettings::nColorButton, 2},
        {"ColorButton", FRB_SEC_TOOLS, 1, &FrbSettings::nColorButton, 6},
        {"ColorButton", FRB_SEC_TOOLS, 7, &FrbSettings::nColorButton, 6},
    };
    // A bad value does not always go to the nearest bound: UndoLevel 150 becomes 99, but ToolID
    // 512 falls back to 500 although 505 is accepted.
    for (const auto& c : cases) {
        // Removes the previous case's key, so a pass sees just its own stored value.
        profile.m_values.clear();
        config.fnWriteInt(c.section, c.key, c.stored);
        FrbSettings s;
        FrbReadSettingValues(config, s, true, "/cur");
        EXPECT_EQ(s.*c.field, c.want) << c.key << "=" << c.stored;
    }
    profile.m_values.clear();
    FrbSettings fresh;
    FrbReadSettingValues(config, fresh, false, "/cur");
    EXPECT_EQ(fresh.nColorButton, 1); // automatic on a display of 256 colours
    EXPECT_EQ(fresh.nToolId, 508);
    EXPECT_EQ(fresh.strDefPath, "/cur");
    EXPECT_DOUBLE_EQ(fresh.dFileNewRate, 29.97);
}

// Every value the save writes reads back, the rate through "%f".
TEST_F(Fixture, SavedValuesReadBack) {
    FrbSettings s;
    s.nColorButton = 2;
    s.bBigButton = 1;
    s.bToolTip = 0;
    s.bFileNewKeepRatio = 0;
    s.bFileNewUseStdSize = 0;
    s.nFileNewStdSize = 3;
    s.nFileNewWidth = 123;
    s.nFileNewHeight = 45;
    s.nFileNewFrames = 67;
    s.dFileNewRate = 29.97;
    s.bEnableUndo = 0;
    s.nUndoLevel = 17;
    s.nFilterMode = 1;
    s.nSizeMRU = 4;
    s.bResetFrame = 1;
    s.nSafeRegion = 15;
    s.bEnableSkip = 0;
    s.nFrameSkip = 9;
    s.bMacroPlay = 1;
    s.crColorFill = 0x123456;
    s.nPlayOn = 3;
    s.nPlayBy = 2;
    s.bCreateWhole = 0;
    s.bPlayAfter = 1;
    s.nToolId = 503;
    s.crFore = 0x010203;
    s.crBack = 0x0A0B0C;
    FrbWriteSettingValues(config, s, "/work/dir");
    // An empty profile also yields 29.97, so reading the rate back would not prove it was stored;
    // the text itself is compared.
    EXPECT_EQ(profile.m_values[std::string(FBRC_SECTION_26150) + "\\FileNewDlgFrameRate"], "29.970000");
    FrbSettings r;
    // The fallback directory differs from the saved one, so strDefPath can match only if it came
    // from the profile.
    FrbReadSettingValues(config, r, true, "/elsewhere");
    EXPECT_EQ(r.nColorButton, 2);
    EXPECT_EQ(r.bBigButton, 1);
    EXPECT_EQ(r.bToolTip, 0);
    EXPECT_EQ(r.bFileNewKeepRatio, 0);
    EXPECT_EQ(r.bFileNewUseStdSize, 0);
    EXPECT_EQ(r.nFileNewStdSize, 3);
    EXPECT_EQ(r.nFileNewWidth, 123);
    EXPECT_EQ(r.nFileNewHeight, 45);
    EXPECT_EQ(r.nFileNewFrames, 67);
    EXPECT_DOUBLE_EQ(r.dFileNewRate, 29.97);
    EXPECT_EQ(r.strDefPath, "/work/dir");
    EXPECT_EQ(r.bEnableUndo, 0);
    EXPECT_EQ(r.nUndoLevel, 17);
    EXPECT_EQ(r.nFilterMode, 1);
    EXPECT_EQ(r.nSizeMRU, 4);
    EXPECT_EQ(r.bResetFrame, 1);
    EXPECT_EQ(r.nSafeRegion, 15);
    EXPECT_EQ(r.bEnableSkip, 0);
    EXPECT_EQ(r.nFrameSkip, 9);
    EXPECT_EQ(r.bMacroPlay, 1);
    EXPECT_EQ(r.crColorFill, 0x123456u);
    EXPECT_EQ(r.nPlayOn, 3);
    EXPECT_EQ(r.nPlayBy, 2);
    EXPECT_EQ(r.bCreateWhole, 0);
    EXPECT_EQ(r.bPlayAfter, 1);
    EXPECT_EQ(r.nToolId, 503);
    EXPECT_EQ(r.crFore, 0x010203u);
    EXPECT_EQ(r.crBack, 0x0A0B0Cu);
}

TEST(Settings, RateTextIsTheSameInAnyLocale) {
    // With a decimal comma active, the rate must still be written and parsed with a point.
    kntest::NumericLocale comma(",", ".");
    if (!comma.Ready())
        GTEST_SKIP() << "no locale compiler";
    EXPECT_EQ(FrbFormatRate(29.97), "29.970000");
    EXPECT_DOUBLE_EQ(FrbParseRate("29.970000", 0), 29.97);
    // Text that is not a number yields the second argument.
    EXPECT_DOUBLE_EQ(FrbParseRate("junk", 15), 15);
}

} // namespace
