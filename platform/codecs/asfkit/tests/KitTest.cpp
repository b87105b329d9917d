// The kit's template data: its layout, a round trip and data of another
// version.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/codecs/asfkit/AsfKit.h"

namespace {

using namespace asfkit;

// Checks the byte layout of the template area, what survives a write and read, and which versions
// are accepted, then checks which profile indexes an encoder takes. The first test carries one
// area through all its steps, so their order matters.
TEST(AsfKit, TemplateDataKeepsItsPropertiesAtTheirPlaces) {
    TemplateData t;
    t.index = 2;
    t.title = "Title";
    t.author = "Author";
    t.copyright = "(c) 2024";
    t.rating = "G";
    t.description = std::string(600, 'd'); // longer than its field: cut
    // The non-zero fill exposes bytes that WriteTemplate fails to clear, such as the last one
    // checked below.
    std::vector<BYTE> area(kTemplateBytes, 0xEE);
    WriteTemplate(t, area.data());
    EXPECT_EQ(area[0], 1);
    EXPECT_EQ(area[4], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(&area[8]), "Title");
    EXPECT_STREQ(reinterpret_cast<const char*>(&area[264]), "Author");
    EXPECT_STREQ(reinterpret_cast<const char*>(&area[520]), "(c) 2024");
    EXPECT_STREQ(reinterpret_cast<const char*>(&area[776]), "G");
    EXPECT_EQ(area[kTemplateBytes - 1], 0);
    TemplateData back;
    ASSERT_TRUE(ReadTemplate(area.data(), back));
    EXPECT_EQ(back.index, 2);
    EXPECT_EQ(back.title, "Title");
    EXPECT_EQ(back.rating, "G");
    // The field has 480 bytes and one is kept for the terminator.
    EXPECT_EQ(back.description, std::string(479, 'd'));
    // All zero: a template with nothing set. Another version: refused.
    std::vector<BYTE> zero(kTemplateBytes, 0);
    EXPECT_TRUE(ReadTemplate(zero.data(), back));
    EXPECT_EQ(back.title, "");
    area[0] = 9;
    EXPECT_FALSE(ReadTemplate(area.data(), back));
    // The area still contains "Title", so an empty title shows that nothing was read from it.
    EXPECT_EQ(back.title, "");
}

TEST(AsfKit, EncodersTakeOnlyTheProfilesThereAre) {
    Encoder e;
    EXPECT_FALSE(e.SetProfile(0)); // not initialised
    ASSERT_TRUE(e.Init(nullptr));
    EXPECT_TRUE(e.SetProfile(1));
    EXPECT_TRUE(e.Chosen().FixesSize());
    // The list's size is the first index past its end.
    EXPECT_FALSE(e.SetProfile(static_cast<int>(Profiles().size())));
    EXPECT_FALSE(e.SetProfile(-1));
}

} // namespace
