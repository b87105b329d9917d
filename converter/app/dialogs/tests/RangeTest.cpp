// The effect range, repeat, silence and go-to dialogs headless: positions
// shown 1-based in frame units and as times in time units, what typed text
// reads back as, and the limits.

#include "converter/app/dialogs/wRange.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Common.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/ui/tests/UiTestSupport.h"

using namespace framemill;

namespace {

// Each test sets its handler through InDialog before it calls the dialog function, because that
// call returns only once the dialog has closed. The handler runs inside the modal loop, so texts
// to be checked afterwards are copied into locals while the form still exists.
class RangeTest : public uitest::UiTest {
protected:
    // Prefs() is shared by the whole process, and tests here change its videoUnit. Starting from a
    // fresh QPrefs keeps one test's unit from reaching the next.
    void SetUp() override {
        UiTest::SetUp();
        AppHooksReset();
        Prefs() = QPrefs{};
    }
    void TearDown() override {
        AppHooksReset();
        UiTest::TearDown();
    }
    // Runs body on the active form of type F and then clicks the named button. If no such form is
    // active, the assertion leaves only this handler, before the click.
    template <class F> void InDialog(const std::function<void(F&)>& body, const char* button = "btnOK") {
        driver.OnModal([this, body, button](kn::ModalLoop&) {
            F* f = Active<F>();
            ASSERT_NE(f, nullptr);
            body(*f);
            vcl.Click(kn::vcltest::FindAs<TButton>(f, button));
        });
    }
    // The menu opened by the button is itself modal, so its handler has to be in place before the
    // click. Rows are picked by command id counted from 100, which makes row 2 id 102.
    void ChoosePopupRow(TButton* button, int row) {
        driver.OnModal([this, row](kn::ModalLoop&) { EXPECT_TRUE(driver.ChooseMenuItem(100 + row)); });
        vcl.Click(button);
    }
};

TEST_F(RangeTest, EffectRangeInFrameUnits) {
    Prefs().videoUnit = 0;
    QOpticRangeData d;
    d.start = 0;
    d.end = 49;
    // Any nonzero flag shows as a checked box; adjustEnd is left alone and shows unchecked.
    d.adjustStart = -1;
    // Frame positions are held from 0 and shown from 1, so this maximum appears as 1000000000 when
    // row 0 of the end menu is chosen.
    d.maximumValue = 999999999;
    // Row 1 of the end menu takes this position: 12 is shown as 13 and reads back as 12.
    d.current = 12;
    std::string shownStart, shownEnd, caption, afterGet;
    InDialog<TfrmOpticRange>([&](TfrmOpticRange& f) {
        caption = f.Caption();
        shownStart = f.edStart->Text();
        shownEnd = f.edEnd->Text();
        EXPECT_TRUE(f.chkFlexStart->Checked());
        EXPECT_FALSE(f.chkFlexEnd->Checked());
        // No files selected: the selection's start is 0, shown as 1.
        ChoosePopupRow(f.btnStart, 2);
        afterGet = f.edStart->Text();
        ChoosePopupRow(f.btnEnd, 0);
        EXPECT_EQ(f.edEnd->Text(), "1000000000");
        ChoosePopupRow(f.btnEnd, 1);
        EXPECT_EQ(f.edEnd->Text(), "13");
        vcl.Click(f.chkFlexEnd);
        Snapshot(&f, "range");
    });
    ASSERT_TRUE(DlgOpticRange(d));
    EXPECT_EQ(caption, "Video Effects Range");
    EXPECT_EQ(shownStart, "1");
    EXPECT_EQ(shownEnd, "50");
    EXPECT_EQ(afterGet, "1");
    EXPECT_EQ(d.start, 0);
    EXPECT_EQ(d.end, 12);
    EXPECT_NE(d.adjustEnd, 0);

    // Typed values read back less one; text keeps the old value.
    InDialog<TfrmOpticRange>([&](TfrmOpticRange& f) {
        TypeInto(f.edStart, "1");
        TypeInto(f.edEnd, "end");
    });
    // The same d goes in again, so the 12 expected for the unreadable "end" is the value left by
    // the first run.
    ASSERT_TRUE(DlgOpticRange(d));
    EXPECT_EQ(d.start, 0);
    EXPECT_EQ(d.end, 12);
}

// Time positions have no shift by one: 1.5 seconds shows as 00:01.500 and 2:00 reads back as
// exactly 120.
TEST_F(RangeTest, EffectRangeInTimeUnitsAndCancel) {
    Prefs().videoUnit = 1;
    QOpticRangeData d;
    d.start = 1.5;
    d.end = 90;
    std::string shownStart;
    InDialog<TfrmOpticRange>([&](TfrmOpticRange& f) {
        shownStart = f.edStart->Text();
        TypeInto(f.edEnd, "2:00");
        // Help leaves the dialog open, so the OK click that follows still ends it.
        vcl.Click(f.btnHelp);
    });
    ASSERT_TRUE(DlgOpticRange(d));
    EXPECT_EQ(shownStart, "00:01.500");
    EXPECT_DOUBLE_EQ(d.end, 120);
    EXPECT_EQ(apptest::Calls("Help"), std::vector<std::string>{"Help: 39"});

    // The 120 from the first run must survive, which shows that a typed 5:00 is dropped on Cancel.
    InDialog<TfrmOpticRange>([&](TfrmOpticRange& f) { TypeInto(f.edEnd, "5:00"); }, "btnCancel");
    EXPECT_FALSE(DlgOpticRange(d));
    EXPECT_DOUBLE_EQ(d.end, 120);
}

// Typed counts are held between 1 and the maximum of 5: 9 becomes 5, while 0 and -4 become 1. Text
// that is no number also gives 1 and not the starting count of 2.
TEST_F(RangeTest, RepeatCountStaysWithinItsMaximum) {
    struct Case {
        const char* typed;
        LONG want;
    } cases[] = {{"9", 5}, {"0", 1}, {"text", 1}, {"3", 3}, {"-4", 1}};
    for (const Case& c : cases) {
        LONG count = 2;
        std::string limit, caption, shown;
        InDialog<TfrmDuplicate>([&](TfrmDuplicate& f) {
            caption = f.Caption();
            limit = f.labMax->Caption();
            shown = f.edValue->Text();
            TypeInto(f.edValue, c.typed);
            if (c.want == 5)
                Snapshot(&f, "duplicate");
        });
        ASSERT_TRUE(DlgDuplicate(count, 5));
        EXPECT_EQ(caption, "Paste/Duplicate");
        EXPECT_EQ(limit, "(max. 5 times)");
        EXPECT_EQ(shown, "2");
        EXPECT_EQ(count, c.want) << c.typed;
    }
}

// Unreadable text keeps the starting 10 seconds, and a bare number counts as seconds, so 45 gives
// 45.
TEST_F(RangeTest, SilenceLengthAsATime) {
    struct Case {
        const char* typed;
        double want;
    } cases[] = {{"1:30", 90}, {"word", 10}, {"0:00:02.500", 2.5}, {"45", 45}};
    for (const Case& c : cases) {
        double length = 10;
        std::string group, shown;
        InDialog<TfrmEditSilence>([&](TfrmEditSilence& f) {
            group = f.boxEdit->Caption();
            shown = f.edValue->Text();
            TypeInto(f.edValue, c.typed);
            if (c.want == 90)
                Snapshot(&f, "silence");
        });
        ASSERT_TRUE(DlgEditSilence(length));
        EXPECT_EQ(group, "Enter length");
        EXPECT_EQ(shown, "00:10.000");
        EXPECT_DOUBLE_EQ(length, c.want) << c.typed;
    }
}

// A leading sign makes the entry relative, even with a space after it. In frame units only
// absolute entries lose one: 10 gives 9, but +10 stays 10. Unreadable text leaves the position at
// 4 and counts as absolute.
TEST_F(RangeTest, GoToReadsAbsoluteAndRelativePositions) {
    struct Case {
        LONG unit;
        const char* typed;
        bool relative;
        double want;
    } cases[] = {
        {0, "+10", true, 10}, {0, "10", false, 9},   {0, "-3", true, -3},    {0, "abc", false, 4},
        {1, "1:00", false, 60}, {1, "+0:10", true, 10}, {1, "- 5", true, -5}, {1, "soon", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Prefs().videoUnit = c.unit;
        double position = 4;
        // Starting from the opposite of the wanted flag means the check passes only if the dialog
        // really writes it.
        bool relative = !c.relative;
        std::string group, maximum, shown;
        InDialog<TfrmGoto>([&](TfrmGoto& f) {
            group = f.boxEdit->Caption();
            maximum = f.labMaxVal->Caption();
            shown = f.edPos->Text();
            TypeInto(f.edPos, c.typed);
            if (std::string(c.typed) == "+10")
                Snapshot(&f, "goto");
        });
        // The limit of 99 is a position from 0, so in frames it shows as 100. In time units it is
        // 99 seconds, shown as 01:39.000.
        ASSERT_TRUE(DlgGotoFrame(position, relative, 99));
        EXPECT_EQ(relative, c.relative);
        EXPECT_DOUBLE_EQ(position, c.want);
        if (c.unit == 0) {
            EXPECT_EQ(group, "Enter new position in frames");
            EXPECT_EQ(maximum, "(last frame is 100)");
            EXPECT_EQ(shown, "5");
        } else {
            EXPECT_EQ(group, "Enter new position in time [hh:mm:ss.msec]");
            EXPECT_EQ(maximum, "(maximum time is 01:39.000)");
            EXPECT_EQ(shown, "00:04.000");
        }
    }
}

} // namespace
