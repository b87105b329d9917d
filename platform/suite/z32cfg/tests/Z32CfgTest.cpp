#include "platform/suite/z32cfg/Z32Cfg.h"

#include <cstring>

#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"

namespace {

TEST(Z32Cfg, DefaultInterfaceFontMakesAFont) {
    LOGFONTA font;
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

} // namespace
