// The host callback, the colour filter, whole-number fields and the error
// message of the suite's common library.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/controls/UpDown.h"

namespace {

// Exercises the common library through its public calls, with a kn::TestDriver collecting message
// boxes and beeps wherever windows or messages are involved. HostProc plays the main window of a
// host program: it logs callback messages in g_received, which the callback test clears and then
// inspects. MakeHost gives plain windows of that class to the callback, beep and number-field
// tests, and each of them destroys its own. The message tests share the library's one error
// record, so they reset it before they start recording.
struct Received {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Received> g_received;

LRESULT CALLBACK HostProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == ZFC_COMMNOTIFY) {
        g_received.push_back({msg, wParam, lParam});
        // The code sits in the high word, so ZFC_MAKECODE(13, 0) arrives as 0xD0000. The tests
        // pass an int's address in lParam only with this code; another request sends the plain
        // value 0xFF, which must not be written through.
        if (HIWORD(wParam) == 13)
            *reinterpret_cast<int*>(lParam) = 2; // the host's filter
        // 77 differs from both 1 and 0, the answers given without a main window, so the caller can
        // tell that this procedure replied.
        return 77;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

HWND MakeHost() {
    // A window class can be registered under one name only once, while several tests in the
    // process call this function.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = "ZfcCommTestHost";
        RegisterClassA(&wc);
        registered = true;
    }
    return CreateWindowExA(0, "ZfcCommTestHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                           nullptr, nullptr, nullptr);
}

TEST(CommNotifyTest, TheCallbackReachesTheMainWindowOrAnswersOneWithoutIt) {
    kn::TestDriver driver;
    CWinApp app("callback test");
    g_received.clear();
    // No main window: every request answers 1, the window asked for is none.
    EXPECT_EQ(zfcRunCallBack(ZFC_COMMNOTIFY, ZFC_MAKECODE(10, 0), 0, 0), 1);
    // Message 0 asks for the main window's handle instead of sending anything, so "none" is 0
    // here, not 1.
    EXPECT_EQ(zfcRunCallBack(0, 0, 0, 0), 0);
    EXPECT_TRUE(g_received.empty());

    HWND hwnd = MakeHost();
    CWnd host;
    host.Attach(hwnd);
    app.m_pMainWnd = &host;
    EXPECT_EQ(reinterpret_cast<HWND>(zfcRunCallBack(0, 0, 0, 0)), hwnd);
    int filter = 0;
    EXPECT_EQ(zfcRunCallBack(ZFC_COMMNOTIFY, ZFC_MAKECODE(13, 0), reinterpret_cast<LPARAM>(&filter), 0), 77);
    EXPECT_EQ(filter, 2) << "the answer written at the address reaches the caller";
    // The handle request before it leaves no entry, because HostProc logs only ZFC_COMMNOTIFY. The
    // assert also guards the index on the next line.
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].wParam, 0xD0000u);

    // A main window that is gone is no main window.
    DestroyWindow(hwnd);
    // m_pMainWnd still points to host, and host still carries the old handle, so a test for null
    // pointers alone would not be enough to get the answer 1.
    EXPECT_EQ(zfcRunCallBack(ZFC_COMMNOTIFY, ZFC_MAKECODE(9, 0), 0xFF, 0), 1);
    EXPECT_EQ(zfcRunCallBack(0, 0, 0, 0), 0);
    // app lives longer than host, so its pointer is cleared first; Detach then keeps host's
    // destructor from acting on a handle that is already destroyed.
    app.m_pMainWnd = nullptr;
    host.Detach();
}

TEST(ColorFilterTest, FilteredColoursAreLegalAndFilteringAgainChangesNothing) {
    for (int filter : {ZFC_FILTER_NTSC, ZFC_FILTER_PAL}) {
        int changed = 0;
        // Steps of 15 hit both ends of the range, as 255 = 17 x 15: 18 values a channel, 5832
        // colours for each filter.
        for (int r = 0; r <= 255; r += 15)
            for (int g = 0; g <= 255; g += 15)
                for (int b = 0; b <= 255; b += 15) {
                    const COLORREF c = RGB(r, g, b);
                    const COLORREF once = zlColorFilter(c, filter, nullptr, FALSE);
                    ASSERT_TRUE(zlIsColorLegal(once, filter)) << filter << " " << std::hex << c;
                    // The result is rounded to whole bytes, and that rounding must not leave a
                    // colour just outside the limit, or a second pass would move it again.
                    ASSERT_EQ(zlColorFilter(once, filter, nullptr, FALSE), once)
                        << filter << " " << std::hex << c;
                    if (zlIsColorLegal(c, filter))
                        ASSERT_EQ(once, c) << "a legal colour stays: " << std::hex << c;
                    else
                        ++changed;
                }
        // Without this count, a legality test that accepted everything would pass the whole loop.
        EXPECT_GT(changed, 0) << "filter " << filter << " moves some colours";
    }
}

TEST(ColorFilterTest, KnownColours) {
    struct Case {
        COLORREF colour;
        int filter;
        bool legal;
    } cases[] = {
        {RGB(255, 255, 255), ZFC_FILTER_NTSC, true}, // white and black are always legal
        {RGB(0, 0, 0), ZFC_FILTER_PAL, true},
        {RGB(128, 128, 128), ZFC_FILTER_NTSC, true},
        {RGB(191, 191, 0), ZFC_FILTER_NTSC, true},  // 75 % yellow
        {RGB(255, 255, 0), ZFC_FILTER_NTSC, false}, // 100 % yellow peaks near 133 %
        {RGB(255, 255, 0), ZFC_FILTER_PAL, false},
        {RGB(0, 0, 255), ZFC_FILTER_NTSC, false}, // 100 % blue dips near -33 %
        {RGB(0, 0, 255), ZFC_FILTER_PAL, false},
        {RGB(191, 0, 0), ZFC_FILTER_PAL, true},   // 75 % red dips to -25 %:
        {RGB(191, 0, 0), ZFC_FILTER_NTSC, false}, // legal in PAL only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zlIsColorLegal(c.colour, c.filter) != FALSE, c.legal) << std::hex << c.colour;
        const COLORREF out = zlColorFilter(c.colour, c.filter, nullptr, FALSE);
        // Checks both directions: a legal colour comes back untouched, and an illegal one must
        // really differ.
        EXPECT_EQ(out == c.colour, c.legal) << std::hex << c.colour;
        if (!c.legal) {
            // Luma stays within rounding, the hue keeps its direction.
            const double y0 =
                0.299 * GetRValue(c.colour) + 0.587 * GetGValue(c.colour) + 0.114 * GetBValue(c.colour);
            // The weights add up to 1, so rounding each channel by at most 0.5 shifts luma by at
            // most 0.5, which the tolerance of 1.0 covers.
            const double y1 = 0.299 * GetRValue(out) + 0.587 * GetGValue(out) + 0.114 * GetBValue(out);
            EXPECT_NEAR(y0, y1, 1.0) << std::hex << c.colour;
            // Compares two truth values: a blue above luma must stay above it, while for other
            // colours either outcome passes. Pure blue has 255 against a luma of 29.07, so its
            // filtered blue must still exceed the filtered luma.
            EXPECT_GE(GetBValue(out) > y1, GetBValue(c.colour) > y0);
        }
    }
    // No filter, or an unknown one, keeps everything but the top byte.
    EXPECT_EQ(zlColorFilter(0x12FFFF00, 0, nullptr, FALSE), 0xFFFF00u);
    EXPECT_EQ(zlColorFilter(RGB(255, 255, 0), 7, nullptr, FALSE), RGB(255, 255, 0));
}

TEST(ColorFilterTest, AWarnedChangeBeepsOnlyWithAWindow) {
    kn::TestDriver driver;
    HWND hwnd = MakeHost();
    // Each of these three calls lacks one condition for the beep: the window, the warning flag,
    // and a colour that has to change.
    zlColorFilter(RGB(255, 255, 0), ZFC_FILTER_NTSC, nullptr, TRUE);
    zlColorFilter(RGB(255, 255, 0), ZFC_FILTER_NTSC, hwnd, FALSE);
    zlColorFilter(RGB(10, 20, 30), ZFC_FILTER_NTSC, hwnd, TRUE);
    EXPECT_TRUE(driver.Beeps().empty());
    zlColorFilter(RGB(255, 255, 0), ZFC_FILTER_NTSC, hwnd, TRUE);
    EXPECT_EQ(driver.Beeps().size(), 1u);
    DestroyWindow(hwnd);
}

TEST(DlgItemIntTest, FieldsAreWrittenAndReadWithinTheirRange) {
    kn::TestDriver driver;
    HWND dialog = MakeHost();
    // For a child window the menu argument carries the control id, so 3227 and 3271 are the
    // numbers by which the calls below find the edit and the spin.
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 60, 20, dialog,
                                reinterpret_cast<HMENU>(3227), nullptr, nullptr);
    HWND spin = CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD | WS_VISIBLE, 60, 0, 10, 20, dialog,
                                reinterpret_cast<HMENU>(3271), nullptr, nullptr);
    ASSERT_TRUE(edit && spin);
    ASSERT_TRUE(zlSetDlgItemInt(dialog, 3227, 3271, 0, 255, 200, 0));
    char text[16];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "200");
    // Starting at -1 shows that the spin really wrote both values, since the expected low bound is
    // itself 0.
    int low = -1, high = -1;
    SendMessageA(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255);
    EXPECT_EQ(static_cast<int>(SendMessageA(spin, UDM_GETPOS32, 0, 0)), 200);
    EXPECT_FALSE(zlSetDlgItemInt(dialog, 9999, 0, 0, 1, 0, 0));

    // Covers both ends (255 passes, 256 fails), blanks around a number against blanks inside it,
    // signs with and without digits, and a number too large for an int, which must fail rather
    // than wrap into the range.
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"25", true, 25},  {" 7 ", true, 7},  {"0", true, 0},  {"255", true, 255},
                 {"256", false, 0}, {"-1", false, 0},  {"", false, 0},  {"-", false, 0},
                 {"12a", false, 0}, {"1 2", false, 0}, {"+3", true, 3}, {"99999999999999", false, 0}};
    for (const Case& c : cases) {
        SetWindowTextA(edit, c.text);
        // -5 lies outside 0 to 255 and is no case's value, so a write by a failed read would show.
        int value = -5;
        EXPECT_EQ(zlGetDlgItemInt(dialog, 3227, &value, 0, 255, 1, FALSE) != FALSE, c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -5) << "a failed read leaves the value: " << c.text;
    }
    EXPECT_TRUE(driver.MessageBoxes().empty()) << "without the tell flag nothing is shown";

    // Telling the user: one message naming the range, focus back on the edit.
    SetFocus(dialog);
    SetWindowTextA(edit, "300");
    int value = 0;
    EXPECT_FALSE(zlGetDlgItemInt(dialog, 3227, &value, 0, 255, 1, TRUE));
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_NE(driver.MessageBoxes()[0].text.find("0 to 255"), std::string::npos);
    EXPECT_EQ(GetFocus(), edit);
    DestroyWindow(dialog);
}

TEST(MessagesTest, TheRecordedErrorIsShownOnceUnlessItIsNoneOrACancel) {
    kn::TestDriver driver;
    c32ResetDLLErrInfo();
    EXPECT_EQ(zlShowErrMessage(nullptr), 0);
    // 5200 is the cancel of the test's name: no box appears and the answer is 0, yet the record is
    // emptied just as after a shown error.
    c32SetDLLErrInfo(nullptr, 5200, 2, 19441, 1, 3);
    EXPECT_EQ(zlShowErrMessage(nullptr), 0);
    EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << "cleared";
    EXPECT_TRUE(driver.MessageBoxes().empty());

    c32SetDLLErrInfo(nullptr, 2003, 2, 19441, 1, 17);
    EXPECT_EQ(zlShowErrMessage(nullptr), IDOK);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    const std::string& text = driver.MessageBoxes()[0].text;
    EXPECT_NE(text.find("palette file could not be written"), std::string::npos) << text;
    // The text is built from the recorded numbers: code 2003, then 19441, 1 and 17 in brackets.
    // The 2 passed between the code and 19441 does not appear there.
    EXPECT_NE(text.find("2003 (19441.1.17)"), std::string::npos) << text;
    EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(zlShowErrMessage(nullptr), 0) << "shown once";

    // The driver answers boxes without a user: IDOK for the error above, IDYES for a yes/no
    // question.
    EXPECT_EQ(zlShowMessageText(nullptr, MB_YESNO, "Replace?"), IDYES);
    EXPECT_EQ(driver.MessageBoxes().back().text, "Replace?");
    EXPECT_TRUE(zlCheckMinMemory(1, 0x80000));
}

// A failure about a file records its path as the text; a path too long for
// the record keeps its file name and never a broken character.
TEST(MessagesTest, AFileFailureKeepsTheFileNameOfALongPath) {
    struct Case {
        std::string path;
        std::string expect; // the whole text, or its required end when it starts with "..."
    };
    // 7 + 120 + 1 + 150 + 9 = 287 bytes, with a last folder so long that only the file name is
    // required to survive.
    const std::string deep = "/media/" + std::string(120, 'a') + "/" + std::string(150, 'b') + "/clip.avi";
    // A two-byte character straddles the place where a plain cut would start.
    std::string accents = "/";
    // From the single slash each pass adds two bytes, so the loop stops at 301 and the finished
    // path has 307. The two-byte characters start at odd offsets.
    while (accents.size() < 300)
        accents += "\xC3\xA9";
    accents += "/x.zfb";
    const Case cases[] = {
        {"/home/u/work.zfb", "/home/u/work.zfb"},
        {deep, "/clip.avi"},
        {accents, "/x.zfb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        c32ResetDLLErrInfo();
        EXPECT_EQ(zlSetDLLErrInfo(c.path.c_str(), 4015, 2, 19614, 2, 3), 1);
        char text[C32_ERRTEXT_SIZE] = {};
        int code = 0, module = 0, place = 0;
        c32GetDLLErrorInfo(text, &code, nullptr, &module, nullptr, &place);
        EXPECT_EQ(code, 4015);
        EXPECT_EQ(module, 19614);
        EXPECT_EQ(place, 3);
        const std::string got = text;
        // Strictly less, because the record also needs room for the closing zero; such a path must
        // come back whole.
        if (c.path.size() < C32_ERRTEXT_SIZE) {
            EXPECT_EQ(got, c.expect);
            continue;
        }
        // With a start position of 0, rfind can match only at the very beginning, which makes this
        // a "starts with" test.
        EXPECT_EQ(got.rfind("...", 0), 0u) << got;
        EXPECT_LT(got.size(), static_cast<size_t>(C32_ERRTEXT_SIZE));
        // Must stop the test here: with a shorter text the subtraction below would wrap around and
        // substr would throw.
        ASSERT_GE(got.size(), c.expect.size());
        EXPECT_EQ(got.substr(got.size() - c.expect.size()), c.expect);
        // got[3] is the first byte kept after the dots. UTF-8 continuation bytes have 10 as their
        // top bits: 0xA9 & 0xC0 is 0x80 and fails, while the lead byte 0xC3 gives 0xC0 and passes.
        EXPECT_NE(static_cast<unsigned char>(got[3]) & 0xC0, 0x80u) << "starts inside a character";
        EXPECT_EQ(c.path.substr(c.path.size() - (got.size() - 3)), got.substr(3)) << "the end, unchanged";
    }
    c32ResetDLLErrInfo();
    EXPECT_EQ(zlSetDLLErrInfo(nullptr, 4022, 2, 19614, 2, 4), 1);
    // Filled beforehand so that the empty string below proves the call wrote it: a null path
    // records the code with no text.
    char text[C32_ERRTEXT_SIZE] = "junk";
    int code = 0;
    c32GetDLLErrorInfo(text, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, 4022);
    EXPECT_STREQ(text, "");
    c32ResetDLLErrInfo();
}

} // namespace
