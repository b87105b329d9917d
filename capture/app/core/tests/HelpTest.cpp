// Help contexts of menu items and bars, how each context opens, and the
// addresses the web links may open.

#include <gtest/gtest.h>

#include "capture/app/core/Help.h"

using namespace capdesk;

// Checks how help is chosen and which links may be opened. A menu command or a bar button is
// turned into a help context, and the context into the window and call that show it. Web addresses
// are tested separately against a strict form.
TEST(CapHelp, MenuItemsGiveTheirTopicPlus2000) {
    struct Case {
        // Usually the context is a topic plus 2000, as 41220 gives 43220, but 61215 is passed on
        // as it is. Command 821 clears the previous context, while the unlisted 12345 keeps it.
        int command, previous, context;
    } cases[] = {
        {42803, 0, 2302},   {42774, 0, 2201},   {42792, 0, 2601},   {42801, 0, 2610},  {41220, 0, 43220},
        {57618, 0, 2110},   {61215, 0, 61215},  {61225, 0, 61225},  {821, 2302, 0},    {12345, 2302, 2302},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuHelpContext(c.command, c.previous), c.context) << c.command;
}

TEST(CapHelp, WindowAndCallOfEachContext) {
    struct Case {
        // The values sit at range borders: 4999 still uses call 8, and 5000 is back to call 1.
        int context;
        const char* window;
        unsigned command;
    } cases[] = {
        {0, "", 0x000B},       {2000, ">main", 0x0001}, {3020, ">main", 0x0001}, {3021, ">main", 0x0001},
        {5022, ">main", 0x0001}, {2302, ">m", 0x0001},  {4001, ">m", 0x0008},    {4999, ">m", 0x0008},
        {5000, ">m", 0x0001},  {1999, "", 0x0001},
    };
    for (const Case& c : cases) {
        const HelpCall h = HelpCallFor(c.context);
        EXPECT_EQ(h.window, c.window) << c.context;
        EXPECT_EQ(h.command, c.command) << c.context;
    }
    EXPECT_EQ(ToolBarHelpContext(5), 2303);
    EXPECT_EQ(ToolBarHelpContext(2), 0);
    EXPECT_EQ(ControlBarHelpContext(42776), 2304);
    EXPECT_EQ(ControlBarHelpContext(42784), 2202);
}

TEST(CapHelp, OnlyWebAddressesGoToTheOpener) {
    struct Case {
        const char* address;
        bool ok;
    } cases[] = {
        {"http://example.com/", true},
        {"HTTPS://example.com/a?b=\"c\"&d=%1%s", true},
        {"file:///etc/passwd", false},
        {"file://host/x", false},
        {"javascript:alert(1)", false},
        {"-a http://x", false},
        {"http://x y", false},
        {"http://", false},
        {"", false},
    };
    // The scheme may be in either case, but something must follow it and spaces are refused.
    for (const Case& c : cases)
        EXPECT_EQ(IsWebAddress(c.address), c.ok) << c.address;
}
