// The add-cue and edit-cue dialogs: the default "&p" name and its time
// code, the 63-byte cut at a character boundary, the empty name and a frame
// outside the document.

#include <gtest/gtest.h>

#include "paintapp/dialogs/CueDlgs.h"
#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(CueNames, CutTo63BytesAtACharacterBoundary) {
    const std::string e = "\xC3\xA9";      // two bytes
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    const struct {
        std::string name;
        std::string kept;
    } cases[] = {
        {Repeat("a", 63), Repeat("a", 63)},
        {Repeat("a", 64), Repeat("a", 63)},
        {Repeat(e, 63), Repeat(e, 31)},              // 63 characters, 126 bytes
        {"a" + Repeat(e, 31), "a" + Repeat(e, 31)},  // exactly 63 bytes
        {"ab" + Repeat(e, 31), "ab" + Repeat(e, 30)}, // the 64th byte is inside a character
        {Repeat(euro, 21) + "x", Repeat(euro, 21)},
        {Repeat(euro, 22), Repeat(euro, 21)},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string kept = FrbCutCueName(c.name);
        EXPECT_EQ(kept, c.kept) << c.name.size() << " bytes";
        EXPECT_LE(kept.size(), 63u);
    }
}

TEST(CueNames, TheTokenShowsTheFramesTimeCode) {
    const struct {
        const char* name;
        int frame;
        double rate;
        const char* shown;
    } cases[] = {
        {"&p", 31, 30.0, "00:00:01:00"}, // frame 31 is index 30: one second
        {"&p", 1, 25.0, "00:00:00:00"},
        {"intro &p", 26, 25.0, "intro 00:00:01:00"},
        {"&p&p", 2, 30.0, "00:00:00:0100:00:00:01"},
        {"&q & p &", 5, 30.0, "&q & p &"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrbCueDisplayName(c.name, c.frame, c.rate), c.shown) << c.name;
}

class CueDlgTest : public DialogTest {};

TEST_F(CueDlgTest, AddTakesAFrameOfTheDocumentAndAName) {
    CAddCueDlg dialog;
    dialog.m_nFirst = 1;
    dialog.m_nLast = 40;
    dialog.m_dRate = 30.0;
    const INT_PTR result = Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(Text(dlg, 1831), "&p");
        EXPECT_EQ(dialog.m_tcFrame.fnGetIndex(), 0) << "the first frame";
        // An empty name is refused with its message.
        ::SetDlgItemTextA(dlg, 1831, "");
        EXPECT_TRUE(RefusesOk(dlg));
        EXPECT_EQ(driver.MessageBoxes().back().text, "A cue point needs a name.");
        // A frame past the document's last keeps the dialog open.
        ::SetDlgItemTextA(dlg, 1831, "intro");
        TypeInto(dlg, 1833, "10"); // seconds: index 300
        EXPECT_TRUE(RefusesOk(dlg));
        TypeInto(dlg, 1833, "0");
        TypeInto(dlg, 1834, "11");
        driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/add-cue.png");
        Press(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nFrame, 12);
    EXPECT_EQ(dialog.m_strName, "intro");
}

TEST_F(CueDlgTest, EditShowsTheFrameAndCutsALongName) {
    CEditCueDlg dialog;
    dialog.m_nFrame = 31;
    dialog.m_dRate = 30.0;
    dialog.m_strName = "&p";
    const std::string longName = Repeat("\xC3\xA9", 63);
    const INT_PTR result = Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(Text(dlg, 1831), "&p");
        EXPECT_EQ(Text(dlg, 1882), "00:00:01:00");
        ::SetDlgItemTextA(dlg, 1831, "");
        EXPECT_TRUE(RefusesOk(dlg));
        ::SetDlgItemTextA(dlg, 1831, longName.c_str());
        driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/edit-cue.png");
        Press(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_strName, Repeat("\xC3\xA9", 31));
}

} // namespace
