// Message texts with the error detail, dialog placement and range fields.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "capture/app/core/Messages.h"
#include "platform/user/Dialogs.h"

using namespace capdesk;

TEST(CapMessages, TheErrorCodeAddsItsTextAndIsCleared) {
    const std::map<int, std::string> strings = {
        {5029, "Unable to capture the image to a file."},
        {9675, "There are no File Input/Output modules installed."},
        {9685, "Unable to create file."},
        {5001, "Unable to start capturing."},
    };
    auto load = [&](int id) {
        auto it = strings.find(id);
        return it == strings.end() ? std::string() : it->second;
    };
    SetLastErrorCode(-325);
    EXPECT_EQ(ComposeErrorMessage(5029, load),
              "Unable to capture the image to a file.There are no File Input/Output modules installed.");
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(ComposeErrorMessage(5001, load), "Unable to start capturing.");
    SetLastErrorCode(9685);  // a positive code is a message of its own
    EXPECT_EQ(ComposeErrorMessage(5001, load), "Unable to start capturing.Unable to create file.");
    EXPECT_EQ(MessageFlagsFor(6003), static_cast<unsigned>(MB_ICONQUESTION | MB_YESNO));
    EXPECT_EQ(MessageFlagsFor(5001), static_cast<unsigned>(MB_ICONEXCLAMATION));
}

TEST(CapMessages, PlacementsOnA1024By768Screen) {
    const int w = 200, h = 100;
    Rect parent{100, 50, 500, 350};
    struct Case {
        int placement;
        const Rect* parent;
        int x, y;
    } cases[] = {
        {1, &parent, 200, 150}, {1, nullptr, 412, 334}, {2, &parent, 100, 50}, {3, &parent, 0, 668},
        {4, &parent, 824, 0},   {5, nullptr, 824, 668}, {6, nullptr, 412, 334},
    };
    for (const Case& c : cases) {
        int x = -1, y = -1;
        PlaceDialog(w, h, c.placement, c.parent, 1024, 768, 20, 4, &x, &y);
        EXPECT_EQ(x, c.x) << c.placement;
        EXPECT_EQ(y, c.y) << c.placement;
    }
    // Placement 6 keeps the top below a caption and a frame; a window taller
    // than the screen still starts on it.
    int x = 0, y = 0;
    PlaceDialog(200, 760, 6, nullptr, 1024, 768, 20, 4, &x, &y);
    EXPECT_EQ(y, 8);
    PlaceDialog(200, 900, 1, nullptr, 1024, 768, 20, 4, &x, &y);
    EXPECT_EQ(y, 0);
    // A parent hanging off the screen is cut to it first.
    Rect off{-300, -100, 100, 100};
    PlaceDialog(50, 50, 1, &off, 1024, 768, 20, 4, &x, &y);
    EXPECT_EQ(x, 25);
    EXPECT_EQ(y, 25);
}

TEST(CapMessages, RangeFields) {
    EXPECT_EQ(RangeTextLimit(1, 9999), 4);
    EXPECT_EQ(RangeTextLimit(0, 100), 3);
    long v = 0;
    EXPECT_TRUE(RangeValue("42", 1, 999, &v));
    EXPECT_EQ(v, 42);
    for (const char* bad : {"", "0", "1000", "4x", "-1", "99999999999999999999"})
        EXPECT_FALSE(RangeValue(bad, 1, 999, &v)) << bad;
    EXPECT_EQ(RangeSuffix(1, 999), " (1..999)");
}
