// The time-code control: whole seconds and the remainder, ceil(rate)
// frames a second, the bounds, validation and the spin.

#include <gtest/gtest.h>

#include <string>

#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"
#include "platform/suite/zfccomm/TimeCode.h"
#include "platform/suite/zfccomm/TimeCodeCtl.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/controls/UpDown.h"

namespace {

// Leaves everything to the default handling, so the control reacts just to the calls the tests
// make themselves.
LRESULT CALLBACK HostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(w, m, wp, lp);
}

// Hosts a time code on a bare window with three edit fields (11 minutes, 12 seconds, 13 frames)
// and a label (14) for the hours. Members are destroyed in reverse order, so the driver outlives
// the app, the host and the control.
class TimeCodeCtlTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = "TimeCodeHost";
        RegisterClassA(&wc);
        HWND hwnd = CreateWindowExA(0, "TimeCodeHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 100, nullptr,
                                    nullptr, nullptr, nullptr);
        ASSERT_TRUE(hwnd);
        host.Attach(hwnd);
        for (int id : {11, 12, 13})
            CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 20 * id, 0, 18, 14, hwnd,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 18, 14, hwnd,
                        reinterpret_cast<HMENU>(14), nullptr, nullptr);
        // The -1 stands where a spin's id would go: this control runs without one.
        ASSERT_TRUE(tc.fnOnInitDialog(&host, 11, 12, 13, -1, 14));
    }
    void TearDown() override {
        // Detached first, so that the CWnd member does not keep a handle to a destroyed window.
        HWND hwnd = host.Detach();
        DestroyWindow(hwnd);
    }
    std::string Field(int id) {
        char text[16] = {0};
        GetDlgItemTextA(host.m_hWnd, id, text, sizeof text);
        return text;
    }
    // The label's text brings its own colon, such as "00:", so none is added after it.
    std::string Shown() { return Field(14) + Field(11) + ":" + Field(12) + ":" + Field(13); }

    kn::TestDriver driver;
    CWinApp app{"time code test"};
    CWnd host;
    CTimeCode tc;
};

TEST_F(TimeCodeCtlTest, SetKeepsWholeSecondsAndTheRemainderWithinTheBounds) {
    // The frames are cut to whole seconds and the remainder is added as the frame field. For 47
    // frames at 23.976 the second has 24 frames: 47 / 24 = 1 second, plus remainder 23, gives
    // index 24 + 23 = 47. With 250 frames at 29.97 the 10 frames past 8 seconds are dropped,
    // because the remainder passed in is 0.
    struct Case {
        long frames;
        double rate;
        long max;
        int remainder;
        const char* shown;
        long index;
    } cases[] = {
        {60, 25.0, 25 * 1799, 0, "00:00:02:00", 50},    // 2 s at 25 fps
        {25, 25.0, 25 * 1799, 10, "00:00:01:10", 35},   // 1 s plus 10 frames
        {250, 29.97, 30 * 1799, 0, "00:00:08:00", 240}, // 29.97 counts 30 a second
        {47, 23.976, 24 * 1799, 23, "00:00:01:23", 47},
        {10, 25.0, 25 * 1799, 40, "00:00:00:24", 24},              // the remainder stays within the second
        {0, 25.0, 25 * 1799, 0, "00:00:00:01", 1},                 // at least one frame
        {30 * 1800, 30.0, 30 * 1799, 0, "00:29:59:00", 30 * 1799}, // held to the maximum
        {90000, 25.0, 100000, 0, "01:00:00:00", 90000},            // hours in the label
    };
    for (const Case& c : cases) {
        tc.fnSet(c.frames, c.rate, c.max, c.remainder);
        EXPECT_EQ(Shown(), c.shown) << c.frames << " at " << c.rate;
        EXPECT_EQ(tc.fnGetIndex(), c.index) << c.frames << " at " << c.rate;
    }
    EXPECT_EQ(CTimeCode::fnFramesPerSecond(29.97), 30);
    EXPECT_EQ(CTimeCode::fnFramesPerSecond(23.976), 24);
    EXPECT_EQ(CTimeCode::fnFramesPerSecond(30.0), 30);
    // A rate of zero still yields one frame a second, which keeps it usable as a divisor.
    EXPECT_EQ(CTimeCode::fnFramesPerSecond(0.0), 1);
}

TEST_F(TimeCodeCtlTest, ValidationOnOkAndTheSpin) {
    // Sets the rate and the maximum of 250 frames that the cases below are judged by.
    tc.fnSet(100, 25.0, 25 * 10, 0);
    EXPECT_TRUE(tc.fnValidate(TRUE));
    // The index is read from the fields even when validation refuses it: 10 seconds and 1 frame
    // give 10 * 25 + 1 = 251, one too many. A field outside its own range gives -1 instead.
    struct Case {
        const char* min;
        const char* sec;
        const char* frame;
        bool ok;
        long index;
    } cases[] = {
        {"00", "10", "00", true, 250}, {"00", "10", "01", false, 251}, // over the maximum
        {"00", "00", "00", false, 0},  {"00", "60", "00", false, -1},  // no frames; seconds out of range
        {"00", "01", "25", false, -1}, {"", "", "7", true, 7},         // frame field of 25 fps; empty fields
    };
    for (const Case& c : cases) {
        SetDlgItemTextA(host.m_hWnd, 11, c.min);
        SetDlgItemTextA(host.m_hWnd, 12, c.sec);
        SetDlgItemTextA(host.m_hWnd, 13, c.frame);
        // The driver keeps boxes from earlier cases, so the difference is checked: one message for
        // a refusal, none for a success.
        const size_t shownBefore = driver.MessageBoxes().size();
        EXPECT_EQ(tc.fnValidate(TRUE) != FALSE, c.ok) << c.min << ":" << c.sec << ":" << c.frame;
        EXPECT_EQ(driver.MessageBoxes().size(), shownBefore + (c.ok ? 0 : 1));
        EXPECT_EQ(tc.fnGetIndex(), c.index);
    }
    // 249 / 25 is 9 whole seconds, or 225 frames; the remainder 24 brings the start to 249, one
    // step below the maximum.
    tc.fnSet(249, 25.0, 250, 24);
    tc.fnStep(+1);
    EXPECT_EQ(tc.fnGetIndex(), 250);
    tc.fnStep(+1);
    EXPECT_EQ(tc.fnGetIndex(), 250) << "held at the maximum";
    NMUPDOWN change{};
    change.hdr.code = UDN_DELTAPOS;
    change.iDelta = -1;
    EXPECT_FALSE(tc.fnOnNotify(99, reinterpret_cast<LPARAM>(&change))) << "no spin bound";
}

// The index form of the range and length dialogs: the index shown and
// read back, the bounds checked on OK, the spin, an uninitialised control.
TEST_F(TimeCodeCtlTest, IndexFormRoundTripsAndKeepsItsBounds) {
    // Without fnOnInitDialog there are no fields to work on, so its calls return 0 and show no
    // message.
    CTimeCode index;
    EXPECT_EQ(index.fnGetIndex(), 0) << "never initialised";
    EXPECT_EQ(index.fnOnClose(TRUE), 0);
    EXPECT_EQ(index.fnSetIndex(5, 25.0, 1), 0);
    EXPECT_TRUE(driver.MessageBoxes().empty());
    EXPECT_EQ(Field(11), "") << "a time code never initialised touches nothing";

    // Made after the check above, since the index form is the one that gets a spin.
    HWND spin = CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS, 0, 20, 10, 14,
                                host.m_hWnd, reinterpret_cast<HMENU>(15), nullptr, nullptr);
    ASSERT_TRUE(spin);
    SetDlgItemTextA(host.m_hWnd, 14, "Mark in:");
    ASSERT_TRUE(index.fnOnInitDialog(&host, 11, 3, 15, 14, 5, 0, 25.0, 0, 100));
    for (double rate : {25.0, 29.97, 23.976, 30.0}) {
        const long ceil = CTimeCode::fnFramesPerSecond(rate);
        // The edges of the split: zero, the last frame of the first second, the first full second,
        // 29:59, and one frame past the hour. At 25 fps the last is 90001, shown as 60 minutes, 0
        // seconds, 1 frame.
        for (long value : {0L, ceil - 1, ceil, 1799 * ceil, 3600 * ceil + 1}) {
            index.fnSetIndex(value, rate, 1);
            EXPECT_EQ(index.fnGetIndex(), value) << value << " at " << rate;
            const long seconds = value / ceil;
            EXPECT_EQ(std::stol(Field(11)), seconds / 60) << "minutes run on past the hour";
            EXPECT_EQ(std::stol(Field(12)), seconds % 60);
            EXPECT_EQ(std::stol(Field(13)), value % ceil);
        }
    }
    // Both bounds are inclusive. fnSetIndex does not hold a value to them, so 8 and 20 can be
    // shown and are refused when the dialog closes.
    index.m_lLower = 9;
    index.m_lUpper = 19;
    struct Case {
        long value;
        int ok;
    } cases[] = {{9, 1}, {19, 1}, {8, 0}, {20, 0}};
    for (const Case& c : cases) {
        index.fnSetIndex(c.value, 25.0, 1);
        const size_t before = driver.MessageBoxes().size();
        EXPECT_EQ(index.fnOnClose(TRUE) != 0, c.ok != 0) << c.value;
        EXPECT_EQ(driver.MessageBoxes().size(), before + (c.ok ? 0 : 1)) << c.value;
    }
    // The last fnSetIndex left the rate at 25, where the frame field runs from 0 to 24.
    SetDlgItemTextA(host.m_hWnd, 13, "25");
    EXPECT_EQ(index.fnOnClose(FALSE), 0) << "frame field past the second at 25 fps";

    // The spin steps one frame within the bounds.
    index.fnSetIndex(18, 25.0, 1);
    // The first step goes from 18 to 19; the second meets the upper bound and stays.
    for (long expected : {19L, 19L}) {
        // The key moves the spin itself. The host does not forward scroll messages, so fnOnVScroll
        // is called by hand with the new position.
        SendMessageA(spin, WM_KEYDOWN, VK_UP, 0);
        index.fnOnVScroll(SB_THUMBPOSITION, static_cast<UINT>(SendMessageA(spin, UDM_GETPOS32, 0, 0)), spin);
        EXPECT_EQ(index.fnGetIndex(), expected);
    }
    EXPECT_FALSE(index.fnOnVScroll(SB_THUMBPOSITION, 1, host.m_hWnd)) << "not the time code's spin";
    EXPECT_EQ(Field(14), "Mark in:") << "the caption stays";
}

} // namespace
