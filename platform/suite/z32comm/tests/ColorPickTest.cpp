/*
 * Checks the RGB and CMYK conversions against fixed values and drives the colour dialog as a user
 * would. The conversion test goes from RGB to inks and back for each table row. The dialog test
 * registers a handler with the driver before each call that opens a dialog, because
 * z32ChooseColorEx returns only after the dialog has closed.
 */
#include "platform/suite/z32comm/ColorPick.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/user/CommonDialogs.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/TestDriver.h"
#include "platform/user/Window.h"

namespace {

TEST(ColorPickTest, CmykByTheBlackCurveAndBack) {
    zfdCalcBGCurve();
    // The last row in numbers: 255 minus {20, 60, 100} gives inks 235, 195, 155. The smallest,
    // 155, is the grey part; its black of 121 is taken off each ink, leaving 114, 74, 34.
    struct Case {
        BYTE rgb[3];
        BYTE cmyk[4];
    } cases[] = {
        {{255, 255, 255}, {0, 0, 0, 0}},     // paper
        {{0, 0, 0}, {0, 0, 0, 255}},         // black ink alone
        {{255, 0, 0}, {0, 255, 255, 0}},     // no grey part, no black
        {{200, 200, 200}, {55, 55, 55, 0}},  // a light grey keeps its inks
        {{0, 128, 255}, {255, 127, 0, 0}},
        {{20, 60, 100}, {114, 74, 34, 121}}, // grey part 155: black 121, taken out of the inks
    };
    for (const Case& c : cases) {
        // Starts at 1 so that an ink the conversion fails to write shows up where 0 is expected.
        BYTE cmyk[4] = {1, 1, 1, 1}, back[3] = {};
        zfdClrRgbToCmyk(c.rgb, cmyk);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(cmyk[i], c.cmyk[i]) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]) << " ink " << i;
        zfdClrCmykToRgb(cmyk, back);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(back[i], c.rgb[i]) << "round trip " << i;
    }
    // More ink than paper takes is black.
    const BYTE heavy[4] = {200, 10, 0, 100};
    BYTE rgb[3];
    // Each channel is 255 less its ink less black: 255 - 200 - 100 is below zero and stops at 0,
    // 255 - 10 - 100 is 145, and 255 - 0 - 100 is 155.
    zfdClrCmykToRgb(heavy, rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 145);
    EXPECT_EQ(rgb[2], 155);
}

TEST(ColorPickTest, TheDialogGivesTheColourOrTheCancel) {
    kn::TestDriver driver;
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    COLORREF colour = RGB(10, 20, 30);
    UINT red = 0;
    std::string caption;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        red = GetDlgItemInt(dlg, COLOR_RED, nullptr, FALSE);
        char text[64] = {};
        GetWindowTextA(dlg, text, sizeof text);
        caption = text;
        HWND edit = GetDlgItem(dlg, COLOR_RED);
        SetFocus(edit);
        // Selects the whole number, so the typed 200 replaces the 10 instead of joining it.
        SendMessage(edit, EM_SETSEL, 0, -1);
        driver.Type("200");
        driver.Click(GetDlgItem(dlg, IDOK));
    });
    EXPECT_EQ(z32ChooseColorEx(owner, &colour, "Pick the glow"), 1);
    EXPECT_EQ(red, 10u) << "starts from the caller's colour";
    EXPECT_EQ(caption, "Pick the glow");
    EXPECT_EQ(colour, RGB(200, 20, 30));

    // Cancelling must leave the caller's colour as the first dialog set it.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDCANCEL)); });
    EXPECT_EQ(z32ChooseColor(owner, &colour), Z32_COLOR_CANCELLED);
    EXPECT_EQ(colour, RGB(200, 20, 30));
    EXPECT_EQ(z32ChooseColor(owner, nullptr), 0);
    DestroyWindow(owner);
}

} // namespace
