// The small helpers over the converter's controls: positions in an edit
// field in frames and times, and a virtual list's selection.

#include <gtest/gtest.h>

#include "converter/app/windows/CtlHelpers.h"
#include "converter/engine/base/Basic.h"
#include "platform/user/TestDriver.h"
#include "platform/vcl/testing/VclTestDriver.h"

using namespace framemill;

namespace {

// Gives each test a new form with one edit field and one list on it. The form owns both controls,
// so freeing the form frees them too and the tests delete nothing.
class CtlHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = TCustomForm::CreateNew<TForm>(Application);
        edit_ = new TEdit(form_);
        edit_->SetParent(form_);
        list_ = new QListBox2(form_);
        list_->SetParent(form_);
        list_->SetBounds(0, 30, 100, 100);
    }
    void TearDown() override {
        // The forms go first, so that the pump then drains whatever messages their destruction
        // left queued.
        kn::vcltest::FreeApplicationForms();
        driver_.PumpUntilIdle();
    }
    kn::TestDriver driver_;
    TForm* form_ = nullptr;
    TEdit* edit_ = nullptr;
    QListBox2* list_ = nullptr;
};

TEST_F(CtlHelpersTest, PositionsInFramesAndTimes) {
    struct Case {
        LONG unit;
        bool plusOne;
        double value;
        const char* text;
    };
    // Unit 0 drops the fraction instead of rounding: 11.7 shows as 11, or as 12 when plusOne
    // counts frames from one. Unit 1 takes seconds.
    const Case shown[] = {
        {0, true, 0, "1"}, {0, true, 11.7, "12"}, {0, false, 11.7, "11"}, {1, false, 61.5, "01:01.500"},
    };
    for (const Case& c : shown) {
        PosToEdit(edit_, c.unit, c.plusOne, c.value);
        EXPECT_EQ(edit_->Text(), c.text) << c.value;
    }
    struct Read {
        LONG unit;
        bool plusOne;
        const char* text;
        double defaultValue;
        double value;
    };
    // Reading reverses this: "12" with plusOne gives 11. Unreadable text returns the default as it
    // is, without the plusOne shift, so "twelve" gives 4. Unit 2 gives kUnsetMarkFloat even for a
    // readable number.
    const Read read[] = {
        {0, true, "12", 0, 11},  {0, false, " 12 ", 0, 12}, {0, true, "twelve", 4, 4},
        {1, false, "01:01.500", 0, 61.5}, {1, false, "later", 3.25, 3.25}, {2, false, "1", 0, kUnsetMarkFloat},
    };
    for (const Read& r : read) {
        edit_->SetText(r.text);
        EXPECT_DOUBLE_EQ(EditToPos(edit_, r.unit, r.plusOne, r.defaultValue), r.value) << r.text;
    }
}

TEST_F(CtlHelpersTest, SelectionCurrentRowAndNothing) {
    // Starting at -1 shows that an empty list still writes both results.
    LONG first = -1, count = -1;
    List_GetSelection(list_, first, count);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 0);
    list_->InsertItems(0, 6);
    List_SetItem(list_, 9); // outside: ignored
    List_SetItem(list_, 2);
    List_GetSelection(list_, first, count);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(count, 1);
    List_SelectAll(list_);
    List_GetSelection(list_, first, count);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 6);
}

} // namespace
