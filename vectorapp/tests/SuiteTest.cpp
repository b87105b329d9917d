// The program among the suite's programs: its registration record, the
// suite UI library, and screen gamma that another program sends.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "platform/suite/vuza32/Vuza32.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32fido/Z32Fido.h"
#include "platform/user/User.h"
#include "vectorapp/VxBars.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/view/VxView.h"
#include "vectorapp/tests/VxAppFixture.h"

namespace {

// Writes the lowest byte first, whatever the byte order of the machine: 4242 is 0x1092 and becomes
// 92 10 00 00. The four bytes must lie inside the vector.
void Put32(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// No terminator is copied; it comes from the zeros already in the vector, so the caller leaves at
// least one free byte after the text.
void PutText(std::vector<unsigned char>& bytes, size_t at, const std::string& text) {
    std::memcpy(bytes.data() + at, text.data(), text.size());
}

// The expected record is built byte by byte at fixed offsets, without using the structure's
// members, so a moved or resized field shows up as a difference.
TEST(RegistrationTest, TheRecordHoldsItsFieldsAtTheirOffsetsAndZerosElsewhere) {
    Z32CFGBLOCK block{};
    std::strcpy(block.szName, "Kinovia Vectoria with a name longer than thirty-two");
    block.dwFamily = 0x4B4E5636;
    // 305 characters, of which 259 are kept: from offset 68 they reach byte 326, and byte 327 is
    // the terminator.
    const std::string longPath = "/opt/" + std::string(300, 'p');
    struct Case {
        const char* name;
        std::string path;
        std::string storedPath;
    } cases[] = {
        {"a short path", "/opt/kinovia/VX", "/opt/kinovia/VX"},
        {"a path cut to 259 characters", longPath, longPath.substr(0, 259)},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> want(972, 0);
        Put32(want, 0, 4242);
        // The name keeps 31 characters in bytes 4 to 34; byte 35 stays zero as its terminator,
        // just before the next field at 36.
        PutText(want, 4, std::string(block.szName).substr(0, 31));
        PutText(want, 36, "VX_CLASS");
        PutText(want, 68, c.storedPath);
        want[329] = 6;
        Put32(want, 336, 0x24);
        Put32(want, 460, 0x4B4E5636);
        ZFDREGISTEREX record;
        // Filled with a value other than zero, so that a byte VxFillRegistration leaves unwritten
        // is caught, padding included.
        std::memset(&record, 0xEE, sizeof record);
        VxFillRegistration(&record, block, 4242, c.path.c_str());
        std::vector<unsigned char> got(972);
        // The record must not be larger than the 972 bytes of the target.
        std::memcpy(got.data(), &record, sizeof record);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << c.name << ", byte " << i;
    }
}

class SuiteTest : public VxAppTest {};

TEST_F(SuiteTest, TheProgramRegistersWhileItsFrameLives) {
    // Calls logged before this start would upset the count of two below.
    kn::vuza32::ClearCalls();
    ASSERT_TRUE(Start());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->m_nFamilyMessage, RegisterWindowMessageA(ZFD_FAMILY_MESSAGE));
    EXPECT_TRUE(Vuza32IsRegistered(app->m_hInstance));
    // Seen by the other programs of the family, from their side.
    EXPECT_EQ(zfdUnregister(static_cast<DWORD>(getpid())), 1);
    frame->PostMessage(WM_CLOSE);
    // The frame closes while messages are pumped, so from here on only the call log and the
    // application object are used.
    driver.PumpUntilIdle();
    const auto calls = kn::vuza32::Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].registering);
    EXPECT_FALSE(calls[1].registering);
    EXPECT_EQ(calls[1].instance, app->m_hInstance);
    EXPECT_TRUE(calls[1].result);
}

TEST_F(SuiteTest, ScreenGammaInRangeRefreshesTheViewsAndOutOfRangeDoesNothing) {
    ASSERT_TRUE(Start());
    driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDOK)); });
    Command(ID_FILE_NEW);
    CVxView* view = VxCurrentView();
    ASSERT_NE(view, nullptr);
    std::vector<unsigned> heard;
    VxBarObserverHook() = [&](const char*, unsigned code, WPARAM, LPARAM) { heard.push_back(code); };

    // A triple is taken or refused as a whole, and the bounds 0.1 and 10.0 are still in range. The
    // last two cases carry good values but fail on their form: 16 bytes hold only two of the three
    // doubles, and 33 is another kind of message.
    struct Case {
        const char* name;
        double values[3];
        int bytes;
        WPARAM kind;
        bool applied;
    } cases[] = {
        {"in range", {1.2, 2.2, 0.8}, 24, ZFD_PEER_GAMMA, true},
        {"the bounds", {0.1, 10.0, 1.0}, 24, ZFD_PEER_GAMMA, true},
        {"below", {0.05, 1.0, 1.0}, 24, ZFD_PEER_GAMMA, false},
        {"above", {1.0, 10.5, 1.0}, 24, ZFD_PEER_GAMMA, false},
        {"not a number", {1.0, 1.0, std::nan("")}, 24, ZFD_PEER_GAMMA, false},
        {"infinite", {1.0, HUGE_VAL, 1.0}, 24, ZFD_PEER_GAMMA, false},
        {"two values", {1.5, 1.5, 1.5}, 16, ZFD_PEER_GAMMA, false},
        {"another kind", {1.5, 1.5, 1.5}, 24, 33, false},
    };
    // A black mark in the middle of the frame: a redraw paints it over.
    CRect client;
    view->GetClientRect(&client);
    const POINT mark = client.CenterPoint();
    CRect outer;
    view->GetWindowRect(&outer);
    POINT origin{0, 0};
    view->ClientToScreen(&origin);
    // The snapshot covers the whole window with its borders, while the mark is in client
    // coordinates, so the distance between the two origins is added. With the client area at (12,
    // 34) on the screen and the window at (10, 10), the mark moves by (2, 24). The mask drops the
    // top byte and leaves the colour, which is 0 for black.
    auto marked = [&] {
        return (driver.Snapshot(view->m_hWnd).Pixel(mark.x + origin.x - outer.left, mark.y + origin.y - outer.top) &
                0xFFFFFF) == 0;
    };
    for (const Case& c : cases) {
        disp32NewScreenGamma(1.0, 1.0, 1.0);
        heard.clear();
        // Work queued by the reset is done before the mark is drawn; left over, it could paint the
        // mark away in a case that must redraw nothing.
        while (d32DispatchQueue()) {
        }
        // Drawn straight onto the window, outside its own painting, so the next redraw does not
        // bring it back.
        HDC dc = ::GetDC(view->m_hWnd);
        ::SetPixel(dc, mark.x, mark.y, RGB(0, 0, 0));
        ::ReleaseDC(view->m_hWnd, dc);
        // If the mark had never appeared, its absence later would wrongly count as a redraw.
        ASSERT_TRUE(marked());
        // 1 is expected for refused cases as well, so this result does not tell whether the gamma
        // was applied.
        ASSERT_EQ(zfdSendToPeer(frame->m_hWnd, static_cast<int>(c.kind), c.values, c.bytes), 1) << c.name;
        driver.PumpUntilIdle();
        // Emptied after the messages, since handling them can queue display work.
        while (d32DispatchQueue()) {
        }
        double r = 0, g = 0, b = 0;
        disp32GetScreenGamma(&r, &g, &b);
        if (c.applied) {
            EXPECT_EQ(r, c.values[0]) << c.name;
            EXPECT_EQ(g, c.values[1]) << c.name;
            EXPECT_EQ(b, c.values[2]) << c.name;
            EXPECT_FALSE(marked()) << c.name << ": the views were redrawn";
            // Other codes may be heard beside the repaint when the gamma is applied; after a
            // refusal there must be none at all.
            EXPECT_NE(std::find(heard.begin(), heard.end(), unsigned(VXN_REPAINT)), heard.end()) << c.name;
        } else {
            EXPECT_EQ(r, 1.0) << c.name;
            EXPECT_EQ(g, 1.0) << c.name;
            EXPECT_EQ(b, 1.0) << c.name;
            EXPECT_TRUE(marked()) << c.name << ": nothing was redrawn";
            EXPECT_TRUE(heard.empty()) << c.name;
        }
    }
    // The observer holds references to this test's locals, so it must be gone before they are.
    VxBarObserverHook() = nullptr;
}

} // namespace
