// Message texts with the error detail, dialog placement and range fields.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "capture/app/core/Messages.h"
#include "platform/user/Dialogs.h"

using namespace capdesk;

// Checks the message texts, the placing of dialogs and the number fields with a range. A message
// is composed from its own text and that of the pending error code, which composing clears. Dialog
// positions are worked out from rectangles alone, against a parent, the screen or the capture
// window, so no window is opened.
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
    // A negative code is added to 10000 to find its text: 10000 - 325 = 9675.
    SetLastErrorCode(-325);
    EXPECT_EQ(ComposeErrorMessage(5029, load),
              "Unable to capture the image to a file.There are no File Input/Output modules installed.");
    EXPECT_EQ(LastError(), 0);
    // The same call without a pending code gives the plain text, so an old error cannot stick to a
    // later message.
    EXPECT_EQ(ComposeErrorMessage(5001, load), "Unable to start capturing.");
    SetLastErrorCode(9685);  // a positive code is a message of its own
    EXPECT_EQ(ComposeErrorMessage(5001, load), "Unable to start capturing.Unable to create file.");
    EXPECT_EQ(MessageFlagsFor(6003), static_cast<unsigned>(MB_ICONQUESTION | MB_YESNO));
    EXPECT_EQ(MessageFlagsFor(5001), static_cast<unsigned>(MB_ICONEXCLAMATION));
}

TEST(CapMessages, PlacementsOnA1024By768Screen) {
    const int w = 200, h = 100;
    // The parent is 400 x 300, so a 200 x 100 dialog centred on it starts at 100 + 100 and 50 +
    // 100. Without a parent the screen is used: (1024 - 200) / 2 = 412.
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
        // No case expects -1, so an output left unwritten is noticed.
        int x = -1, y = -1;
        PlaceDialog(w, h, c.placement, c.parent, 1024, 768, 20, 4, &x, &y);
        EXPECT_EQ(x, c.x) << c.placement;
        EXPECT_EQ(y, c.y) << c.placement;
    }
    // Placement 6 keeps the top below a caption and a frame; a window taller
    // than the screen still starts on it.
    int x = 0, y = 0;
    PlaceDialog(200, 760, 6, nullptr, 1024, 768, 20, 4, &x, &y);
    // Centring alone would give 4. 768 - 760 = 8 is the lowest top that still keeps the bottom
    // edge on the screen.
    EXPECT_EQ(y, 8);
    PlaceDialog(200, 900, 1, nullptr, 1024, 768, 20, 4, &x, &y);
    EXPECT_EQ(y, 0);
    // A parent hanging off the screen is cut to it first.
    Rect off{-300, -100, 100, 100};
    PlaceDialog(50, 50, 1, &off, 1024, 768, 20, 4, &x, &y);
    // The visible part of the parent is 100 x 100, and (100 - 50) / 2 = 25.
    EXPECT_EQ(x, 25);
    EXPECT_EQ(y, 25);
}

// A 300 x 200 dialog beside the capture window on a 1024 x 768 screen.
TEST(CapMessages, DialogsGoBesideTheCaptureWindow) {
    const Rect screen{0, 0, 1024, 768};
    struct Case {
        const char* what;
        Rect capture, frameArea;
        int x, y;
    } cases[] = {
        {"right of it, centred on it", {100, 100, 420, 340}, screen, 440, 120},
        {"left of it when the right is off the screen", {600, 100, 920, 340}, screen, 280, 120},
        {"below it when neither side fits", {100, 100, 900, 340}, screen, 350, 360},
        {"above it when below leaves the screen", {100, 300, 900, 600}, screen, 350, 80},
        {"the area is cut to the frame less its bars", {0, 0, 640, 480}, {0, 30, 1024, 700}, 660, 165},
        {"kept on the screen", {100, 0, 420, 100}, screen, 440, 0},
        {"kept on the screen above", {100, 100, 900, 700}, screen, 350, 0},
    };
    for (const Case& c : cases) {
        int x = -1, y = -1;
        // The dialog keeps a gap of 20: 420 + 20 = 440 on the right, 600 - 300 - 20 = 280 on the
        // left. The sides are tried in the order right, left, below, above, and a top above the
        // screen becomes 0.
        PlaceNearCaptureWindow(300, 200, c.capture, c.frameArea, 1024, 768, &x, &y);
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
}

TEST(CapMessages, RangeFields) {
    // The limit is the number of digits of the upper bound.
    EXPECT_EQ(RangeTextLimit(1, 9999), 4);
    EXPECT_EQ(RangeTextLimit(0, 100), 3);
    long v = 0;
    EXPECT_TRUE(RangeValue("42", 1, 999, &v));
    EXPECT_EQ(v, 42);
    // 0 and 1000 lie just outside the range; the last value is too large for a long and must be
    // refused, not wrapped into range.
    for (const char* bad : {"", "0", "1000", "4x", "-1", "99999999999999999999"})
        EXPECT_FALSE(RangeValue(bad, 1, 999, &v)) << bad;
    EXPECT_EQ(RangeSuffix(1, 999), " (1..999)");
}
