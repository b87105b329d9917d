// The slider binding and the four effect dialogs, opened as the engine
// opens them (FnDialog).

#include <cmath>
#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/ui/CtlSlider.h"
#include "converter/engine/ui/wDlgDeint.h"
#include "converter/engine/ui/wDlgOne.h"
#include "converter/engine/ui/wDlgRGB.h"
#include "converter/engine/ui/wDlgTwo.h"
#include "converter/engine/ui/tests/UiTestSupport.h"

using namespace framemill;

namespace {

// Fixture for tests that run the real dialogs. A test queues a handler with driver.OnModal, and
// FnDialog then opens the dialog. The handler works on it with clicks, keys and thumb drags while
// the modal loop runs, and the record is checked once FnDialog has returned. The handler has to be
// queued before the call, because FnDialog comes back only when the dialog has ended.
class EffectDialogsTest : public uitest::UiTest {
protected:
    // The bar's position for a value of the slider.
    static int PositionOf(const QSliderRec& s, double value) {
        // Rounds to the nearest position. The 498 positions of 0.01..5 span 4.99, so 0.29 gives
        // 0.28 * 498 / 4.99 = 27.94, which is position 28; a plain cut would give 27. The range
        // must hold more than one value, or this divides by zero.
        return static_cast<int>(std::lround((value - s.Min) * s.Positions / (s.Max - s.Min)));
    }
    // A record of the effect with its values, as the effect list keeps them.
    QFnParams* Record(LONG number, double v1, double v2, double v3) {
        // The caller owns the record and hands it back with FnFree.
        QFnParams* p = nullptr;
        _memalloc_(p, static_cast<LONG>(sizeof(QFnParams)), __LINE__);
        // Fields not set below start at zero, whatever the allocated memory held.
        std::memset(p, 0, sizeof(QFnParams));
        p->Value1 = v1;
        p->Value2 = v2;
        p->Value3 = v3;
        // The text is made from the values, so they have to be in place first.
        FnMakeStr(number, *p);
        return p;
    }
    void SetLink(TCheckBox* link, bool on) {
        // A click toggles the box, so it is made only when the state differs. A failed assertion
        // here ends this helper alone; the handler that called it goes on.
        if (link->Checked() != on)
            vcl.Click(link);
        ASSERT_EQ(link->Checked(), on);
    }
};

// Binds a slider record to a bare bar and edit, without a dialog, and checks how range, step and
// decimals turn into positions, values and text.
TEST_F(EffectDialogsTest, SliderPositionsValuesAndText) {
    auto* form = TCustomForm::CreateNew<TForm>(Application);
    form->SetBounds(0, 0, 400, 100);
    auto* bar = new TScrollBar(form);
    bar->SetParent(form);
    bar->SetBounds(8, 8, 300, 17);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(8, 40, 80, 24);
    QSliderRec s;
    // The bar reports each move through this event; without it a moved bar would leave the
    // record's value and the edit as they were.
    bar->OnChange = [&](TObject*) { Slider_OnChange(s); };
    Slider_Init(s, bar, edit);
    ASSERT_NE(s.Bar, nullptr);
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_FALSE(edit->TabStop());
    EXPECT_EQ(edit->Color(), clBtnFace);
    form->Show();
    driver.PumpUntilIdle();

    // (5 - 0.01) / 0.01 is just below 499 in extended precision; a double
    // division rounds it up, which would give the bar one position too many.
    volatile double span = 5 - 0.01, step = 0.01;
    // Proves that plain double division really gives 499 here, so the 498 positions expected below
    // tell the two ways of computing apart. The volatile operands keep the division at run time.
    ASSERT_EQ(std::trunc(span / step), 499.0);

    // The value of a position is spread over the range and then cut to the decimals. Position 300
    // of the gamma rows lies at 0.01 + 300 * 4.99 / 498 = 3.016, expected as 3.01 where rounding
    // would give 3.02. The large change is counted in positions: 1 / 0.01 = 100.
    struct Case {
        const char* what;
        double min, max, small, large;
        LONG decimals;
        LONG positions;
        int largeChange;
        int position; // moved to
        double value;
        const char* text;
    } cases[] = {
        {"percent", -100, 100, 1, 10, 0, 200, 10, 149, 49, "49"},
        {"percent at the left end", -100, 100, 1, 10, 0, 200, 10, 0, -100, "-100"},
        {"gamma at the right end", 0.01, 5, 0.01, 1, 2, 498, 100, 498, 5, "5.00"},
        {"gamma cut, not rounded", 0.01, 5, 0.01, 1, 2, 498, 100, 300, 3.01, "3.01"},
        {"gamma near the start", 0.01, 5, 0.01, 1, 2, 498, 100, 1, 0.02, "0.02"},
        {"a range of one value", 7, 7, 1, 1, 0, 0, 1, 0, 7, "7"},
        {"maximum below minimum", 7, 3, 1, 1, 0, 0, 1, 0, 7, "7"},
        {"no step", 0, 10, 0, 1, 0, 0, 0, 0, 0, "0"},
    };
    for (const Case& c : cases) {
        Slider_Prepare(s, c.min, c.max, c.small, c.large, c.decimals);
        EXPECT_EQ(s.Positions, c.positions) << c.what;
        EXPECT_EQ(s.Bar->Max(), c.positions) << c.what;
        EXPECT_EQ(s.Bar->LargeChange(), c.largeChange) << c.what;
        // Only a range without room disables the bar. The row without a step has a range of 0..10,
        // so its bar stays enabled although it has no positions to move to.
        const bool single = c.max <= c.min;
        EXPECT_EQ(s.Bar->Enabled(), !single) << c.what;
        if (!single && c.positions > 0) {
            // Leaves the target first, to position 1 when the target is 0 and to 0 otherwise. A
            // bar already standing on the target might report no change, and the value would then
            // not come from the move.
            s.Bar->SetPosition(c.position == 0 ? 1 : 0);
            s.Bar->SetPosition(c.position);
        }
        EXPECT_DOUBLE_EQ(Slider_GetFloat(s), c.value) << c.what;
        // Feeds the value back in, so the round trip has to be stable: 3.01 must show as 3.01 and
        // not lose a hundredth to its binary form.
        Slider_SetValue(s, Slider_GetFloat(s));
        EXPECT_EQ(edit->Text(), c.text) << c.what;
        EXPECT_FALSE(s.Updating);
    }

    // Values outside the range land at the nearer end; the bar follows.
    Slider_Prepare(s, -100, 100, 1, 10, 0);
    Slider_SetValue(s, 250);
    EXPECT_EQ(Slider_GetFloat(s), 100);
    EXPECT_EQ(s.Bar->Position(), 200);
    Slider_SetValue(s, -1e9);
    EXPECT_EQ(Slider_GetFloat(s), -100);
    EXPECT_EQ(s.Bar->Position(), 0);
    // Moves away from the left end, so that the -100 expected next comes from the NaN and is not
    // left over from the call before.
    Slider_SetValue(s, 40);
    Slider_SetValue(s, std::nan(""));
    EXPECT_EQ(Slider_GetFloat(s), -100) << "no number: the start of the range";
    EXPECT_EQ(s.Bar->Position(), 0);
    EXPECT_EQ(edit->Text(), "-100");
    // Bar and text treat the fraction differently: 25.7 lies 125.7 positions from the start, the
    // bar takes the nearest one, 126, and the text drops the .7.
    Slider_SetValue(s, 25.7);
    EXPECT_EQ(s.Bar->Position(), 126);
    EXPECT_EQ(edit->Text(), "25") << "shown cut to the decimals";

    // A value whose decimals a binary product would lose.
    Slider_Prepare(s, 0.01, 5, 0.01, 1, 2);
    // In doubles 0.29 * 100 is slightly below 29, so cutting that product would show 0.28.
    Slider_SetValue(s, 0.29);
    EXPECT_EQ(edit->Text(), "0.29");
    // Going to position 29 and back to 28 makes the value come from the bar this time, not from
    // Slider_SetValue.
    s.Bar->SetPosition(PositionOf(s, 0.29) + 1);
    s.Bar->SetPosition(PositionOf(s, 0.29));
    EXPECT_EQ(edit->Text(), FloatToStrEx(0, 2, Slider_GetFloat(s)));

    // A drag marks the last change as released.
    Slider_Prepare(s, 0, 100, 1, 10, 0);
    ASSERT_TRUE(DragThumbTo(s.Bar, 30));
    EXPECT_TRUE(s.Released);
    EXPECT_EQ(edit->Text(), "30");
    Slider_Done(s);
    EXPECT_EQ(s.Bar, nullptr);
}

// Starts from a null pointer: on OK FnDialog stores a new record in it, which the test then owns
// and frees. The second half opens the dialog on that same record and cancels.
TEST_F(EffectDialogsTest, BrightnessOnANewRecord) {
    QFnParams* params = nullptr;
    std::string caption, group, shown, after;
    driver.OnModal([&](kn::ModalLoop&) {
        auto* form = Active<TfrmDlgRGB>();
        ASSERT_NE(form, nullptr);
        caption = form->Caption();
        group = form->GroupBox1->Caption();
        shown = form->edRed->Text();
        SetLink(form->chkLink, true);
        // With 200 positions over -100..100, position 110 stands for 10. Green starts at 0 like
        // red, so the link brings it to 10 as well.
        ASSERT_TRUE(DragThumbTo(form->scrRed, 110));
        after = form->edGreen->Text();
        Snapshot(form, "dlg-rgb-brightness");
        vcl.Click(kn::vcltest::FindAs<TButton>(form, "btnOK"));
    });
    ASSERT_TRUE(FnDialog(kFnBrightness, params));
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(caption, "Brightness");
    EXPECT_EQ(group, "Percent (-100..100)");
    EXPECT_EQ(shown, "0") << "the default";
    EXPECT_EQ(after, "10") << "linked sliders move together";
    EXPECT_EQ(params->Value1, 10);
    EXPECT_EQ(params->Value2, 10);
    EXPECT_EQ(params->Value3, 10);
    EXPECT_EQ(FnShortText(params->Text), ":  R= 10, G= 10, B= 10");

    // Cancel leaves the record as it was.
    params->Value1 = 25;
    params->Value2 = -5;
    params->Value3 = 0;
    // Brings the text in line with the new values, so the copy taken next is a true reference for
    // the cancelled call.
    FnMakeStr(kFnBrightness, *params);
    const std::string text = FnShortText(params->Text);
    driver.OnModal([&](kn::ModalLoop&) {
        auto* form = Active<TfrmDlgRGB>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->edRed->Text(), "25");
        EXPECT_EQ(form->edGreen->Text(), "-5");
        // Position 190 is the value 90; if Escape stored anything, Value1 would no longer be 25.
        DragThumbTo(form->scrRed, 190);
        driver.PressKey(VK_ESCAPE);
    });
    EXPECT_FALSE(FnDialog(kFnBrightness, params));
    EXPECT_EQ(params->Value1, 25);
    EXPECT_EQ(params->Value2, -5);
    EXPECT_EQ(FnShortText(params->Text), text);
    FnFree(params);
}

// While linked, a slider's distance from its reference is carried over to the other one, and the
// result is held inside 2..64. The references are the values at the moment the box is checked.
TEST_F(EffectDialogsTest, TwoLinkedSlidersKeepTheirOffset) {
    QFnParams* params = Record(kFnPixelize, 10, 30, 0);
    std::vector<std::string> seen;
    driver.OnModal([&](kn::ModalLoop&) {
        auto* form = Active<TfrmDlgTwo>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->labVal1->Caption(), "Block width in pixels (2..64)");
        EXPECT_EQ(form->labVal2->Caption(), "Block height in pixels (2..64)");
        // The box opens as it was last remembered, so it is switched off and on again to take the
        // references from the present values.
        SetLink(form->chkLink, false);
        SetLink(form->chkLink, true); // references 10 / 30
        auto move = [&](QSliderRec& s, double value) {
            ASSERT_TRUE(DragThumbTo(s.Bar, PositionOf(s, value)));
            seen.push_back(form->ed1->Text() + "/" + form->ed2->Text());
        };
        move(form->Slider1, 20);
        move(form->Slider2, 60);
        SetLink(form->chkLink, false);
        move(form->Slider1, 10);
        SetLink(form->chkLink, true); // references 10 / 60
        // From the references 10 / 60, a move to 15 is +5 and would put the second at 65, which is
        // held at 64. The next move, to 50, is -10 and would put the first at 0, which is held at
        // 2.
        move(form->Slider1, 15);
        move(form->Slider2, 50);
        Snapshot(form, "dlg-two");
        driver.PressKey(VK_RETURN);
    });
    ASSERT_TRUE(FnDialog(kFnPixelize, params));
    EXPECT_EQ(seen, (std::vector<std::string>{"20/40", "40/60", "10/60", "15/64", "2/50"}))
        << "linked values stay inside the range";
    EXPECT_EQ(params->Value1, 2);
    EXPECT_EQ(params->Value2, 50);

    // The Link box is remembered only after OK.
    struct Call {
        bool set;
        bool ok;
        bool expectNext;
    } calls[] = {{false, false, true}, {false, true, false}, {true, false, false}, {true, true, true}};
    // The rows build on each other, starting from the box left on by the OK above: off with Cancel
    // leaves it on, off with OK clears it, on with Cancel leaves it off, on with OK sets it.
    for (const Call& c : calls) {
        driver.OnModal([&](kn::ModalLoop&) {
            auto* form = Active<TfrmDlgTwo>();
            ASSERT_NE(form, nullptr);
            SetLink(form->chkLink, c.set);
            driver.PressKey(c.ok ? VK_RETURN : VK_ESCAPE);
        });
        EXPECT_EQ(FnDialog(kFnPixelize, params), c.ok);
        // Starts as the opposite of what is expected, so a dialog that never opens fails the
        // check.
        bool shown = !c.expectNext;
        driver.OnModal([&](kn::ModalLoop&) {
            shown = Active<TfrmDlgTwo>()->chkLink->Checked();
            // Closing with Escape lets the test look at the box without changing what is
            // remembered.
            driver.PressKey(VK_ESCAPE);
        });
        FnDialog(kFnPixelize, params);
        EXPECT_EQ(shown, c.expectNext) << "after setting " << c.set << (c.ok ? " and OK" : " and Cancel");
    }
    FnFree(params);
}

// The button gives green and blue the value of red: 10/50/-20 becomes 10/10/10.
TEST_F(EffectDialogsTest, MakeEqualThenLinkedRedGreenAndBlueMoveTogether) {
    QFnParams* params = Record(kFnAdjustRGB, 10, 50, -20);
    std::vector<std::string> seen;
    driver.OnModal([&](kn::ModalLoop&) {
        auto* form = Active<TfrmDlgRGB>();
        ASSERT_NE(form, nullptr);
        auto values = [&] {
            return form->edRed->Text() + "/" + form->edGreen->Text() + "/" + form->edBlue->Text();
        };
        SetLink(form->chkLink, false);
        seen.push_back(values());
        vcl.Click(form->btnMakeEqual);
        seen.push_back(values());
        DragThumbTo(form->scrGreen, PositionOf(form->Sliders[1], 40));
        seen.push_back(values());
        // Green stands at 40 after its move alone; making all three equal before linking is why
        // each later move is expected to show one number three times.
        vcl.Click(form->btnMakeEqual);
        SetLink(form->chkLink, true);
        DragThumbTo(form->scrBlue, PositionOf(form->Sliders[2], -30));
        seen.push_back(values());
        vcl.Click(form->btnMakeEqual);
        DragThumbTo(form->scrRed, PositionOf(form->Sliders[0], 95));
        seen.push_back(values());
        driver.PressKey(VK_RETURN);
    });
    ASSERT_TRUE(FnDialog(kFnAdjustRGB, params));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"10/50/-20", "10/10/10", "10/40/10", "-30/-30/-30", "95/95/95"}));
    EXPECT_EQ(params->Value1, 95);
    EXPECT_EQ(params->Value3, 95);
    FnFree(params);
}

// Both values are list indexes: Value1 = 1 opens on the second way to eliminate, Value2 = 0 on the
// first way to generate.
TEST_F(EffectDialogsTest, DeinterlaceShowsItsChoices) {
    QFnParams* params = Record(kFnDeinterlace, 1, 0, 0);
    std::string eliminate, generate;
    std::vector<std::string> items;
    driver.OnModal([&](kn::ModalLoop&) {
        auto* form = Active<TfrmDlgDeint>();
        ASSERT_NE(form, nullptr);
        eliminate = form->lstEliminate->Text();
        generate = form->lstGenerate->Text();
        for (TComboBox* c : {form->lstEliminate, form->lstGenerate})
            for (int i = 0; i < c->Items()->Count(); ++i)
                items.push_back(c->Items()->Get(i));
        Snapshot(form, "dlg-deint");
        // Keys go to the focused control. Down moves this list from index 0 to 1 and Return
        // accepts, so only Value2 changes.
        form->lstGenerate->SetFocus();
        driver.PressKey(VK_DOWN);
        driver.PressKey(VK_RETURN);
    });
    ASSERT_TRUE(FnDialog(kFnDeinterlace, params));
    EXPECT_EQ(eliminate, "Even Lines");
    EXPECT_EQ(generate, "Interpolate (better)");
    EXPECT_EQ(items, (std::vector<std::string>{"Odd Lines", "Even Lines", "Interpolate (better)",
                                               "Duplicate (faster)"}));
    EXPECT_EQ(params->Value1, 1);
    EXPECT_EQ(params->Value2, 1);
    FnFree(params);
}

TEST_F(EffectDialogsTest, OneSliderAndAFailureInside) {
    QFnParams* params = Record(kFnHue, 30, 0, 0);
    driver.OnModal([&](kn::ModalLoop&) {
        auto* form = Active<TfrmDlgOne>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->GroupBox1->Caption(), "Degrees (-180..180)");
        EXPECT_EQ(form->edValue->Text(), "30");
        // The arrow keys need the bar focused; each press is one step of a degree, 30 to 32.
        form->ScrollBar1->SetFocus();
        driver.PressKey(VK_RIGHT);
        driver.PressKey(VK_RIGHT);
        EXPECT_EQ(form->edValue->Text(), "32");
        Snapshot(form, "dlg-one-hue");
        driver.PressKey(VK_RETURN);
    });
    ASSERT_TRUE(FnDialog(kFnHue, params));
    EXPECT_EQ(params->Value1, 32);

    // An exception inside ends the dialog as cancelled; the record stays.
    driver.OnModal([&](kn::ModalLoop&) { throw Exception("Broken inside"); });
    EXPECT_FALSE(FnDialog(kFnHue, params));
    EXPECT_EQ(params->Value1, 32);
    for (int i = 0; i < Screen->FormCount(); ++i)
        EXPECT_FALSE(Screen->Forms(i)->Is<TfrmDlgOne>()) << "the form is freed";
    ErrClear();
    // Nothing installed: every dialog answers cancelled.
    FnSetDialogs(QFnDialogs{});
    EXPECT_FALSE(FnDialog(kFnHue, params));
    // No handler was queued for the last call, so zero also shows that the earlier ones were all
    // used up.
    EXPECT_EQ(driver.PendingHandlers(), 0u);
    FnFree(params);
}

} // namespace
