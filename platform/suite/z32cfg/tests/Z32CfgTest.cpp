/*
 * Checks the interface font in both ways a program can get it, directly and inside the
 * configuration block, and that the description is good enough to make a real font. Refused
 * requests must leave the caller's structure alone.
 */
#include "platform/suite/z32cfg/Z32Cfg.h"

#include <cstring>

#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"

namespace {

TEST(Z32Cfg, DefaultInterfaceFontMakesAFont) {
    LOGFONTA font;
    // Filled with junk so that the checks cannot pass on values that were there before the call.
    std::memset(&font, 0x5A, sizeof font);
    ASSERT_EQ(z32CfgGetDefaultFont(nullptr, Z32CFG_FONT_INTERFACE, &font), 1);
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");
    HFONT made = CreateFontIndirectA(&font);
    ASSERT_NE(made, nullptr) << "the description makes a font";
    DeleteObject(made);

    LOGFONTA untouched{};
    EXPECT_EQ(z32CfgGetDefaultFont(nullptr, 201, &untouched), 0);
    EXPECT_EQ(untouched.lfHeight, 0);
    EXPECT_EQ(z32CfgGetDefaultFont(nullptr, Z32CFG_FONT_INTERFACE, nullptr), 0);
}

TEST(Z32Cfg, TheConfigurationBlockCarriesTheInterfaceFontAtByte288) {
    BYTE block[440];
    std::memset(block, 0x5A, sizeof block);
    ASSERT_EQ(z32CfgGetConfig(nullptr, block), 1);
    LOGFONTA inBlock, expected;
    // Copied out of the byte array by offset, so the test holds the layout itself and not just the
    // structure's field name.
    std::memcpy(&inBlock, block + 288, sizeof inBlock);
    ASSERT_EQ(z32CfgGetDefaultFont(nullptr, Z32CFG_FONT_INTERFACE, &expected), 1);
    // Comparing raw bytes works because both fonts start from a zeroed structure, so the bytes
    // after the face name agree too.
    EXPECT_EQ(std::memcmp(&inBlock, &expected, sizeof inBlock), 0);
    HFONT made = CreateFontIndirectA(&inBlock);
    EXPECT_NE(made, nullptr);
    DeleteObject(made);
    // The rest of the block is as before: name, suite, family.
    const auto* cfg = reinterpret_cast<const Z32CFGBLOCK*>(block);
    EXPECT_STREQ(cfg->szSuite, "Kinovia");
    EXPECT_EQ(cfg->dwFamily, Z32CFG_FAMILY);
}

} // namespace
