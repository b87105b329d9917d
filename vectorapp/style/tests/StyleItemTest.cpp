// The style item's archive and its sample pictures, and the default-style
// sample on its host.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/text/tests/TextTestSupport.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/style/StyleItem.h"
#include "vectorapp/style/StyleSample.h"
#include "vectorapp/view/tests/ViewFixture.h"

namespace {

using Bytes = std::vector<BYTE>;

// The item's archived bytes, exactly as CArchive writes them to a memory file.
Bytes Store(const CStyleItem& item) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << item;
        // CArchive buffers its output. Closing it writes the rest to the file, which must happen
        // before the length is taken below.
        ar.Close();
    }
    Bytes out(static_cast<size_t>(file.GetLength()));
    // Writing left the position at the end, so a read without this seek would return nothing.
    file.Seek(0, CFile::begin);
    file.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

// Reads the bytes back; the archive exception's cause, or 0.
int Load(const Bytes& bytes, CStyleItem& out) {
    CMemFile file;
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Seek(0, CFile::begin);
    // MFC throws its exceptions by pointer. The cause is copied out before Delete, since the
    // object may not be read afterwards, and 0 stands for a load that raised none.
    try {
        CArchive ar(&file, CArchive::load);
        ar >> out;
    } catch (CArchiveException* e) {
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return 0;
}

// The fill is the bytes DC 14 1E, the value that the pixel checks further down look for.
CzStyle Red() {
    CzStyle s;
    s.m_FillColor.m_nType = 1;
    s.m_FillColor.m_PureColor = RGB(220, 20, 30);
    s.m_LineColor.m_nType = 0;
    return s;
}

TEST(StyleItemTest, TheArchiveHoldsStyleTypeCharacterAndName) {
    // The prefix follows MFC's string format. Below 255 characters the length is one byte; from
    // there on it is 0xFF and a 16-bit length, low byte first. So 300, which is 0x012C, gives FF
    // 2C 01.
    const struct {
        std::string name;
        Bytes prefix; // the string's length prefix
    } cases[] = {
        {"Style", {0x05}},
        {"", {0x00}},
        {std::string(300, 'n'), {0xFF, 0x2C, 0x01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        CStyleItem item(Red());
        item.fnSetSampleType(VXSAMPLE_SQUARE);
        item.fnSetSampleChar('Q');
        item.fnSetName(c.name.c_str());
        const Bytes bytes = Store(item);
        // Style, 32-bit type, one character, then the prefixed name. "Style" gives 8728 + 4 + 1 +
        // 1 + 5 = 8739 bytes, and the 300-character name 8728 + 4 + 1 + 3 + 300 = 9036.
        ASSERT_EQ(bytes.size(), 8728 + 4 + 1 + c.prefix.size() + c.name.size());
        // The style is stored as its raw memory. The size and member layout of CzStyle are
        // therefore part of the file format, and changing either breaks this check and the reading
        // of stored items.
        EXPECT_EQ(std::memcmp(bytes.data(), &item.m_style, 8728), 0);
        const Bytes tail(bytes.begin() + 8728, bytes.begin() + 8728 + 5 + c.prefix.size());
        // The type is stored low byte first, so VXSAMPLE_SQUARE appears as 2, 0, 0, 0, with the
        // character right behind it.
        Bytes expected = {2, 0, 0, 0, 'Q'};
        expected.insert(expected.end(), c.prefix.begin(), c.prefix.end());
        EXPECT_EQ(tail, expected);
        EXPECT_EQ(std::string(bytes.end() - static_cast<long>(c.name.size()), bytes.end()), c.name);

        CStyleItem back;
        ASSERT_EQ(Load(bytes, back), 0);
        // Storing the loaded item again compares all archived fields at once, without listing
        // them.
        EXPECT_EQ(Store(back), bytes);
    }
}

TEST(StyleItemTest, ACutRecordRaisesEndOfFile) {
    CStyleItem item(Red());
    item.fnSetName("Style");
    const Bytes bytes = Store(item);
    // The cuts fall at different points: no data at all, inside the style, one byte short of its
    // end, after two of the type's four bytes, and just before the last character of the name.
    for (size_t cut : {size_t(0), size_t(100), size_t(8727), size_t(8728 + 2), bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        CStyleItem back;
        EXPECT_EQ(Load(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)), back),
                  CArchiveException::endOfFile);
    }
}

// The sample's pixels as rows of red, green, blue.
struct Pixels {
    int w = 0, h = 0;
    std::vector<BYTE> rgb;
    // Copies the pixels out, so the object stays usable after the buffer has been freed.
    explicit Pixels(HBUF32 b) {
        int bpp = 0;
        buf32GetWHU(b, &w, &h, &bpp);
        rgb.resize(static_cast<size_t>(w) * h * 3);
        buf32GetMem(b, 0, 0, w, h, rgb.data());
    }
    bool White(int x, int y) const {
        const BYTE* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
    }
    // The box of the pixels that are not white.
    CRect Ink() const {
        // Starts inside out, so the first pixel that is not white sets all four sides. An
        // all-white picture leaves right and bottom at -1, which the blank-letter check relies on.
        // The sides are inclusive: ink in columns 3 to 5 gives a Width() of 2, not 3.
        CRect r(w, h, -1, -1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!White(x, y)) {
                    r.left = std::min<LONG>(r.left, x), r.right = std::max<LONG>(r.right, x);
                    r.top = std::min<LONG>(r.top, y), r.bottom = std::max<LONG>(r.bottom, y);
                }
        return r;
    }
};

class StyleSampleTest : public ViewTest {};

// A bar that keeps what its sample sends it.
class RecordingBar : public CWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> heard;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Keeps the message and its wParam, where both messages carry the sender's control id, and
        // still passes the message on to the base class.
        if (message == WM_COMMAND || message == WM_VX_STYLEDROP)
            heard.emplace_back(message, wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(StyleSampleTest, SamplesFillTheAreaOrKeepTheLettersAspect) {
    const CzFont font = texttest::Font("DejaVu Sans", 40.0);
    const struct {
        int type;
        int w, h;
    } cases[] = {{VXSAMPLE_LETTER, 90, 40}, {VXSAMPLE_LETTER, 40, 90}, {VXSAMPLE_CIRCLE, 51, 51},
                 {VXSAMPLE_SQUARE, 35, 35}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.w << "x" << c.h);
        CStyleItem item(Red());
        item.fnSetSampleType(c.type);
        item.fnSetSampleChar('H');
        CBuf out;
        ASSERT_TRUE(item.fnDrawSample(&font, nullptr, c.w, c.h, out));
        ASSERT_NE(out.m_hBuf, nullptr);
        const Pixels p(out);
        ASSERT_EQ(p.w, c.w);
        ASSERT_EQ(p.h, c.h);
        const CRect ink = p.Ink();
        if (c.type == VXSAMPLE_LETTER) {
            // Centred on white, filling one side, the other side white.
            EXPECT_LE(std::abs(ink.left - (c.w - 1 - ink.right)), 2);
            // Compares the margins on opposite sides, allowing two pixels for rounding. In a
            // 40-pixel height, ink from row 4 to row 35 leaves 4 above and 39 - 35 = 4 below.
            EXPECT_LE(std::abs(ink.top - (c.h - 1 - ink.bottom)), 2);
            // The letter keeps its proportions, so the longer side has room to spare. At 90x40 the
            // left and right edges are white and the ink box is under 45 wide; at 40x90 the top
            // and bottom are white and it is under 55 high.
            if (c.w > c.h) {
                EXPECT_TRUE(p.White(0, c.h / 2) && p.White(c.w - 1, c.h / 2));
                EXPECT_LT(ink.Width(), c.w / 2);
            } else {
                EXPECT_TRUE(p.White(c.w / 2, 0) && p.White(c.w / 2, c.h - 1));
                EXPECT_LT(ink.Height(), c.h / 2 + 10);
            }
        } else {
            // Over the whole (square) area.
            EXPECT_LE(ink.left, 3);
            EXPECT_LE(ink.top, 3);
            // Allows a margin of three pixels, as on the left and top. At a width of 51 the last
            // column is 50 and the ink must reach at least 47.
            EXPECT_GE(ink.right, c.w - 4);
            EXPECT_GE(ink.bottom, c.h - 4);
            // The centre pixel, found by row and then column: at 51x51 that is (25 * 51 + 25) * 3
            // = byte 3900.
            const BYTE* mid = &p.rgb[(static_cast<size_t>(c.h / 2) * c.w + c.w / 2) * 3];
            EXPECT_EQ(RGB(mid[0], mid[1], mid[2]), RGB(220, 20, 30));
        }
        out.bufFree();
    }
    // Another type draws nothing and fails; an empty area draws nothing.
    CStyleItem other(Red());
    other.fnSetSampleType(3);
    CBuf none;
    EXPECT_FALSE(other.fnDrawSample(&font, nullptr, 40, 40, none));
    EXPECT_EQ(none.m_hBuf, nullptr);
    // An empty area counts as success but leaves the buffer null, while an unknown type returns
    // false. A caller therefore has to check the buffer as well as the result.
    EXPECT_TRUE(other.fnDrawSample(&font, nullptr, 0, 40, none));
    EXPECT_EQ(none.m_hBuf, nullptr);
    // A blank letter has no outline: a white sample, with no message.
    CStyleItem blank(Red());
    blank.fnSetSampleType(VXSAMPLE_LETTER);
    blank.fnSetSampleChar(' ');
    const size_t boxes = driver.MessageBoxes().size();
    ASSERT_TRUE(blank.fnDrawSample(&font, nullptr, 40, 30, none));
    const Pixels white(none);
    ASSERT_EQ(white.w, 40);
    ASSERT_EQ(white.h, 30);
    // Right is still at its starting value of -1, so no pixel differs from white.
    EXPECT_EQ(white.Ink().right, -1);
    EXPECT_EQ(driver.MessageBoxes().size(), boxes);
    none.bufFree();
}

TEST_F(StyleSampleTest, TheHostFramesItsViewForBothButtonSizes) {
    CzStyle target = Red();
    // The button size is an application-wide setting, so it is kept here and put back after the
    // loop.
    const int large0 = VxUIConfig().m_bBigButton;
    for (int large : {1, 0}) {
        SCOPED_TRACE(large);
        VxUIConfig().m_bBigButton = large;
        // A bar of its own, on top of everything else.
        RecordingBar bar;
        // Topmost, so that no other window covers the host when its pixels are read.
        ASSERT_TRUE(bar.CreateEx(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, CRect(300, 300, 400, 400), nullptr, 0));
        CStyleSampleWnd host;
        host.fnSetSampleType(VXSAMPLE_CIRCLE);
        // The host gets 540 as its control id, while its view has 525. The message check at the
        // end of the loop tells the two apart.
        ASSERT_TRUE(host.fnCreate(&bar, 10, 10, 540, &target, WS_VISIBLE));
        CRect r;
        host.GetClientRect(&r);
        EXPECT_EQ(r.Width(), large ? 57 : 41);
        // The tool panel gives it twice the button width.
        const int side = large ? 64 : 48;
        // The size changes after creation, so the view's rectangle below is the one that belongs
        // to the button size and not one copied from the host's first size.
        host.SetWindowPos(nullptr, 0, 0, side, side, SWP_NOMOVE | SWP_NOZORDER);
        CStyleSampleView* v = host.fnGetView();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->GetDlgCtrlID(), 525);
        CRect vr;
        v->GetWindowRect(&vr);
        // GetWindowRect answers in screen coordinates, while fnViewRect is relative to the host.
        host.ScreenToClient(&vr);
        EXPECT_EQ(vr, CStyleSampleWnd::fnViewRect(large));
        ASSERT_NE(v->m_image.m_hBuf, nullptr);
        driver.PumpUntilIdle();
        const kn::Surface s = driver.Snapshot(host.m_hWnd);
        // COLORREF keeps red in the low byte, but the snapshot's pixels have red on top, so the
        // channels are swapped: RGB(220, 20, 30) is 0x1E14DC as a COLORREF and becomes 0xDC141E.
        auto rgb = [](COLORREF c) { return static_cast<uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c)); };
        const uint32_t light = rgb(GetSysColor(COLOR_BTNHIGHLIGHT)), dark = rgb(GetSysColor(COLOR_BTNSHADOW));
        // The last pixel index, 63 or 47. The frame is light along the top and left and dark along
        // the bottom and right; the points (1, 1) and (e - 1, e - 1) test its second ring.
        const int e = side - 1;
        EXPECT_EQ(s.Pixel(e - 2, 0) & 0xFFFFFF, light);
        EXPECT_EQ(s.Pixel(0, e - 2) & 0xFFFFFF, light);
        EXPECT_EQ(s.Pixel(1, 1) & 0xFFFFFF, light);
        EXPECT_EQ(s.Pixel(2, e) & 0xFFFFFF, dark);
        EXPECT_EQ(s.Pixel(e, 2) & 0xFFFFFF, dark);
        EXPECT_EQ(s.Pixel(e - 1, e - 1) & 0xFFFFFF, dark);
        // The circle's fill in the view's middle.
        const kn::Surface inside = driver.Snapshot(v->m_hWnd);
        EXPECT_EQ(inside.Pixel(inside.Width() / 2, inside.Height() / 2) & 0xFFFFFF, 0xDC141Eu);
        if (large)
            EXPECT_TRUE(driver.SaveSnapshot(host.m_hWnd, kntest::ScratchFolder() + "/style-sample.png"));
        // The sample's character replaces the low byte and the high byte is kept: 0x1200 with 'A',
        // 0x41, gives 0x1241. No character was set on this host, so 'A' is what it starts with.
        EXPECT_EQ(host.fnGetSampleChar(0x1200), 0x1241);
        // A click on the view and a drop reported by it reach the bar as
        // the host's own.
        driver.Click(v->m_hWnd, 5, 5);
        host.SendMessage(WM_VX_STYLEDROP, 525, reinterpret_cast<LPARAM>(&target));
        driver.PumpUntilIdle();
        // The drop was sent with the view's id, 525, yet the bar hears 540, so the host puts in
        // its own id when it passes the message on. The order shows that the click arrived first.
        EXPECT_EQ(bar.heard, (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, 540}, {WM_VX_STYLEDROP, 540}}));
        // The child goes before its parent, and both windows are gone before their C++ objects
        // leave scope at the end of the pass.
        host.DestroyWindow();
        bar.DestroyWindow();
    }
    VxUIConfig().m_bBigButton = large0;
}

} // namespace
