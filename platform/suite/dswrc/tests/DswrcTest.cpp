// The plug-ins find every text and dialog they load by number in the
// resource library, with the control ids their dialog procedures use.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/suite/dswrc/Dswrc.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Icons.h"
#include "platform/user/Resources.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"

namespace {

// Accepts WM_INITDIALOG and leaves the other messages to the default dialog handling.
INT_PTR CALLBACK NoProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// LoadStringA returns 0 for an id without a string, so a missing text comes back empty. Longer
// texts are cut to fit the buffer.
std::string Text(UINT id) {
    char buffer[600] = {};
    int n = LoadStringA(GetRCInstanceHandle(), id, buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? n : 0);
}

// Checks that the texts exist; apart from 713 their wording is left open.
TEST(Dswrc, EveryErrorCodeOfThePlugInsHasItsText) {
    const UINT codes[] = {1001, 1002, 1003, 1004, 1005, 1007, 1008, 1009, 1011, 1012, 1013,
                          1014, 1015, 1016, 1017, 1018, 1019, 1021, 1022, 1023, 1024, 1025,
                          1026, 1027, 1028, 1029, 1032, 1033};
    for (UINT code : codes)
        EXPECT_FALSE(Text(code).empty()) << code;
    // Names of the two builds and the entries of the properties list.
    for (UINT id : {100u, 101u, 108u, 109u})
        EXPECT_FALSE(Text(id).empty()) << id;
    for (UINT id = 110; id <= 120; ++id)
        EXPECT_FALSE(Text(id).empty()) << id;
    EXPECT_EQ(Text(713), "User Defined");
}

// The lists take the ids 716 ... 730 and 733 ... 747, so entry i is found at first + i.
TEST(Dswrc, BothAspectListsHaveFifteenEntries) {
    for (UINT first : {716u, 733u})
        for (UINT i = 0; i < 15; ++i)
            EXPECT_FALSE(Text(first + i).empty()) << first + i;
}

// The formatted messages take exactly the arguments the plug-in passes.
TEST(Dswrc, FormattedMessagesTakeThePlugInsArguments) {
    // The formats come from the resources, where the compiler cannot check them: the number, order
    // and types of the arguments must agree with the placeholders in each text.
    char out[1024];
    std::snprintf(out, sizeof out, Text(752).c_str(), 320, 240, "VCD", 352, 240);
    EXPECT_NE(std::string(out).find("320 x 240"), std::string::npos);
    EXPECT_NE(std::string(out).find("\"VCD\" needs 352 x 240"), std::string::npos);
    std::snprintf(out, sizeof out, Text(757).c_str(), 400, 8000);
    EXPECT_NE(std::string(out).find("400"), std::string::npos);
    EXPECT_NE(std::string(out).find("8000"), std::string::npos);
    std::snprintf(out, sizeof out, Text(709).c_str(), 0, 4, 3);
    EXPECT_EQ(std::string(out), "(0-4, default 3)");
    std::snprintf(out, sizeof out, Text(712).c_str(), 720, 576);
    EXPECT_EQ(std::string(out), "MPEG Settings (current frame size: 720 x 576)");
}

// A dialog by name or by number made with MAKEINTRESOURCEA, and the control ids it must contain.
struct DialogCase {
    LPCSTR name;
    std::vector<int> controls;
};

// Ids are looked up within one dialog, so different dialogs may use the same number, as 244 shows.
TEST(Dswrc, DialogsCarryTheirControls) {
    kn::TestDriver driver;
    const DialogCase cases[] = {
        {"CAPTURE_PROPERTY", {201, 202, IDOK, IDCANCEL}},
        {"VIDEO_COMPRESSION", {204, 205, 206, 208, IDOK, IDCANCEL}},
        {MAKEINTRESOURCEA(680), {256, 257, 258, 287, IDOK, IDCANCEL}},
        {MAKEINTRESOURCEA(681),
         {244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255, 289, IDOK, IDCANCEL}},
        {MAKEINTRESOURCEA(682),
         {259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271, 272, 285, 288, IDOK, IDCANCEL}},
        {"TI_DEVICE_OPTION", {234, 235, 241, 242, 243, 244, 245, 246, IDOK, IDCANCEL}},
    };
    for (const DialogCase& c : cases) {
        // Created modeless, so the call returns at once and no message loop is needed to inspect
        // the controls.
        HWND dialog = CreateDialogParamA(GetRCInstanceHandle(), c.name, nullptr, NoProc, 0);
        // Stops the test here, as a missing dialog has no controls to look for.
        ASSERT_NE(dialog, nullptr);
        for (int id : c.controls)
            EXPECT_NE(GetDlgItem(dialog, id), nullptr) << id;
        DestroyWindow(dialog);
    }
}

// The icon is loaded by number from the same module as the dialogs.
TEST(Dswrc, TheMpegSettingsIconIsThere) {
    EXPECT_NE(LoadIconA(GetRCInstanceHandle(), MAKEINTRESOURCEA(683)), nullptr);
}

} // namespace
