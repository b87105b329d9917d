// The base forms (geometry in an INI file, size limits, the active
// dialog's buttons) and the dialog utilities (boxes, file names and
// filters, the colour dialog, numbers in edit fields, enabling down the
// tree).

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "converter/engine/base/iniwrap.h"
#include "converter/engine/ui/VCLUtils.h"
#include "converter/engine/ui/tests/UiTestSupport.h"
#include "converter/engine/ui/wFormDialog.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Profile.h"
#include "platform/mm/NullAudio.h"
#include "platform/user/Paint.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Menus.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/Window.h"
#include "tests/TestSupport.h"

using namespace framemill;

namespace {

// Fixture that gives each test the path of an INI file and puts the application's title back
// afterwards.
class BaseFormsTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ini = kntest::RootFolder() + "/forms.ini";
        title = Application->Title();
    }
    void TearDown() override {
        // Before the title is restored, not after: SetDefaultTitle also changes the application's
        // title, as the question box test shows, and would overwrite it.
        SetDefaultTitle("");
        Application->SetTitle(title);
        UiTest::TearDown();
    }
    std::string Key(const std::string& section, const std::string& key) {
        PrefsPrepare(ini, section);
        std::string value;
        PrefsReadStr(key, value, "<none>");
        return value;
    }
    // The name matters: the geometry keys are built from it. The form belongs to the application,
    // and an owner in the VCL does not take two components of one name, so free the first form
    // before making another with its name.
    TFormBasic* MakeForm(const std::string& name) {
        auto* form = TCustomForm::CreateNew<TFormBasic>(Application);
        form->SetName(name);
        return form;
    }
    std::string ini;
    std::string title;
};

TEST_F(BaseFormsTest, GeometryIsSavedUnderTheFormsNameAndLoadedBack) {
    TFormBasic* form = MakeForm("frmMain");
    form->SetBounds(10, 20, 800, 600);
    form->Show();
    driver.PumpUntilIdle();
    form->SaveGeometry(ini, "Forms");
    // Each key is the form's name with a suffix, so several forms can share one section.
    EXPECT_EQ(Key("Forms", "frmMainX"), "10");
    EXPECT_EQ(Key("Forms", "frmMainY"), "20");
    EXPECT_EQ(Key("Forms", "frmMainW"), "800");
    EXPECT_EQ(Key("Forms", "frmMainH"), "600");
    EXPECT_EQ(Key("Forms", "frmMain_Max"), "0");

    // Maximised: only the flag, the last normal place stays.
    form->SetBounds(30, 40, 500, 400);
    form->SetWindowState(wsMaximized);
    driver.PumpUntilIdle();
    form->SaveGeometry(ini, "Forms");
    EXPECT_EQ(Key("Forms", "frmMain_Max"), "1");
    // The form was at 30, 40 with a size of 500 by 400 just before it was maximised. Finding 10
    // and 800 shows that saving a maximised form leaves the stored place and size alone.
    EXPECT_EQ(Key("Forms", "frmMainX"), "10");
    EXPECT_EQ(Key("Forms", "frmMainW"), "800");
    form->Free();

    // The file holds 10, 20, 800, 600 and the new form starts at 50, 60, 300, 200, so each
    // expected number tells its source: "position only" gives 10, 20 from the file and 300, 200
    // from the form. The first case shows that a stored flag wins over the caller's false; the
    // next two show that a stored "1" is not followed when only half of the geometry is restored.
    struct Case {
        const char* what;
        bool position, size, maximised;
        const char* storedMax; // null: no key
        bool expectMaximised;
        RECT expect; // left, top, width, height
    } cases[] = {
        {"both restored, stored maximised", true, true, false, "1", true, {}},
        {"position only", true, false, false, "1", false, {10, 20, 300, 200}},
        {"size only", false, true, false, "1", false, {50, 60, 800, 600}},
        {"no flag stored: the caller's default", true, true, true, nullptr, true, {}},
        {"stored normal", true, true, true, "0", false, {10, 20, 800, 600}},
    };
    for (const Case& c : cases) {
        PrefsPrepare(ini, "Forms");
        // Writing a null value deletes the key, so that the case without a flag does not see the
        // one of the case before.
        if (c.storedMax)
            PrefsWriteStr("frmMain_Max", c.storedMax);
        else
            WritePrivateProfileString("Forms", "frmMain_Max", nullptr, ini.c_str());
        TFormBasic* again = MakeForm("frmMain");
        again->SetBounds(50, 60, 300, 200);
        again->LoadGeometry(ini, "Forms", c.position, c.size, c.maximised);
        again->Show();
        driver.PumpUntilIdle();
        EXPECT_EQ(again->WindowState() == wsMaximized, c.expectMaximised) << c.what;
        // A maximised form takes its bounds from the screen, so only a normal one is compared.
        if (!c.expectMaximised) {
            EXPECT_EQ(again->Left(), c.expect.left) << c.what;
            EXPECT_EQ(again->Top(), c.expect.top) << c.what;
            EXPECT_EQ(again->Width(), c.expect.right) << c.what;
            EXPECT_EQ(again->Height(), c.expect.bottom) << c.what;
        }
        again->Free();
        driver.PumpUntilIdle();
    }

    // Nothing without a file or a section.
    TFormBasic* none = MakeForm("frmNone");
    none->SaveGeometry("", "Forms");
    none->SaveGeometry(ini, "");
    // Either a missing file name or a missing section would do; neither call may leave a key.
    EXPECT_EQ(Key("Forms", "frmNoneX"), "<none>");
}

TEST_F(BaseFormsTest, SizeLimitsBindBorderDragsButNotMaximising) {
    TFormBasic* form = MakeForm("frmMain");
    form->SetSizeLimits(600, 350, 900, 700);
    form->SetBounds(0, 0, 700, 400);
    form->Show();
    driver.PumpUntilIdle();
    HWND h = form->Handle();
    // Each drag starts from 900 by 400. The first asks for 600 by 100 and gets the minimum height
    // of 350, the second asks for 1500 by 1000 and is held at 900 by 700, and the third gets the
    // 850 by 500 it asks for.
    struct Case {
        const char* what;
        int dx, dy;
        int width, height;
    } cases[] = {
        {"smaller than the minimum", -300, -300, 600, 350},
        {"larger than the maximum", 600, 600, 900, 700},
        {"in between", -50, 100, 850, 500},
    };
    for (const Case& c : cases) {
        // The previous case left another size, and the expected numbers count from this one.
        form->SetBounds(0, 0, 900, 400);
        driver.PumpUntilIdle();
        RECT r{};
        GetWindowRect(h, &r);
        // The bottom-right corner of the frame.
        const int x = r.right - r.left - 2, y = r.bottom - r.top - 2;
        // The points are relative to the window, and two pixels in from the right and bottom edges
        // lies on the sizing corner.
        driver.DragFrame(h, x, y, x + c.dx, y + c.dy);
        EXPECT_EQ(form->Width(), c.width) << c.what;
        EXPECT_EQ(form->Height(), c.height) << c.what;
    }
    // The program's own resizing is bound too.
    form->SetBounds(0, 0, 100, 100);
    EXPECT_EQ(form->Width(), 600);
    EXPECT_EQ(form->Height(), 350);
    // Maximising is not.
    form->SetWindowState(wsMaximized);
    driver.PumpUntilIdle();
    // Needs a screen larger than the maximum of 900 by 700, or the maximised form could not exceed
    // it.
    EXPECT_GT(form->Width(), 900);
    EXPECT_GT(form->Height(), 700);
}

// Whichever dialog is active has its OK, Cancel and Help buttons enabled, and the other dialog has
// them disabled. A fourth button and a form with a sizeable border serve as controls that must
// stay untouched.
TEST_F(BaseFormsTest, OnlyTheActiveDialogsButtonsCanBePressed) {
    auto make = [&](const std::string& name, TFormBorderStyle border) {
        auto* form = TCustomForm::CreateNew<TFormDialog>(Application);
        form->SetName(name);
        form->SetBorderStyle(border);
        int x = 10;
        // The names count, not the captions: btnOther differs from the rest only in its name and
        // must never be switched.
        for (const char* b : {"btnOK", "btnCancel", "btnHelp", "btnOther"}) {
            auto* button = new TButton(form);
            button->SetName(b);
            button->SetParent(form);
            button->SetBounds(x, 10, 60, 24);
            x += 70;
        }
        return form;
    };
    TFormDialog* first = make("dlgFirst", bsDialog);
    TFormDialog* second = make("dlgSecond", bsDialog);
    TFormDialog* sizeable = make("frmSizeable", bsSizeable);
    // Only the first dialog follows the screen, yet the buttons of the second are expected to
    // change too: one hook serves both.
    first->HookActiveFormChange(true);
    auto enabled = [](TCustomForm* form, const char* name) {
        return As<TControl>(form->FindComponent(name))->Enabled();
    };
    sizeable->Show();
    first->Show();
    second->Show();
    driver.PumpUntilIdle();
    // In round 0 the second dialog is active because it was shown last; in round 1 the focus goes
    // back to the first, so both directions of the switch are seen.
    for (int round = 0; round < 2; ++round) {
        TCustomForm* active = round == 0 ? static_cast<TCustomForm*>(second) : first;
        TCustomForm* other = round == 0 ? static_cast<TCustomForm*>(first) : second;
        if (round == 1) {
            first->SetFocus();
            driver.PumpUntilIdle();
        }
        ASSERT_EQ(Screen->ActiveForm(), active);
        for (const char* b : {"btnOK", "btnCancel", "btnHelp"}) {
            EXPECT_TRUE(enabled(active, b)) << b << " of the active dialog, round " << round;
            EXPECT_FALSE(enabled(other, b)) << b << " of the other dialog, round " << round;
            EXPECT_TRUE(enabled(sizeable, b)) << b << " of a form without a dialog border";
        }
        EXPECT_TRUE(enabled(other, "btnOther"));
    }
    // Freed, the form stops following the screen.
    first->Free();
    // Changes the active form once more after the follower is gone; a handler left behind would
    // now run on a freed form.
    sizeable->SetFocus();
    driver.PumpUntilIdle();
    EXPECT_FALSE(Screen->OnActiveFormChange);
}

TEST_F(BaseFormsTest, FilterExtensionsCompletedNamesAndTheOrderOfAMultipleChoice) {
    // Pairs of description and pattern, counted from 1. The blanks around the Targa pattern are
    // deliberate, as the extension must come out without them.
    const std::string filter = "Bitmaps|*.bmp;*.dib|Targa|  *.tga |JPEG|*.jp*|All|*.*";
    // Only the first pattern of a pair counts, so "*.bmp;*.dib" gives ".bmp". A pattern with a
    // wildcard in its extension gives nothing (pairs 3 and 4), and neither does an index outside
    // the list, here 0 and 5.
    struct Ext {
        LONG index;
        const char* extension;
    } exts[] = {{1, ".bmp"}, {2, ".tga"}, {3, ""}, {4, ""}, {5, ""}, {0, ""}};
    for (const Ext& e : exts)
        EXPECT_EQ(FilterToExt(filter, e.index), e.extension) << "pair " << e.index;

    // An extension is added to a name that has none, and replaces an existing one only when
    // forced. A pair without a usable extension leaves the name as it is.
    struct Name {
        const char* name;
        LONG index;
        bool force;
        const char* result;
    } names[] = {
        {"clip", 1, false, "clip.bmp"},
        {"clip.dat", 1, false, "clip.dat"},
        {"clip.dat", 2, true, "clip.tga"},
        {"clip", 4, false, "clip"},
    };
    for (const Name& n : names) {
        std::string result;
        CompleteName(n.name, filter, n.index, result, n.force);
        EXPECT_EQ(result, n.result) << n.name << " with pair " << n.index;
    }

    // The first and last names change places when the first sorts after the last: e, b, c, d, a
    // becomes a to e. They also do in a, d, c, b, e, where the exchange gives one falling run from
    // e to a. With a, d, b, c, e and with A, d, c, B nothing moves. The names between are never
    // sorted, as c, a, b, d shows.
    struct Order {
        std::vector<std::string> in, out;
    } orders[] = {
        {{"c", "a", "b", "d"}, {"c", "a", "b", "d"}},
        {{"e", "b", "c", "d", "a"}, {"a", "b", "c", "d", "e"}},
        {{"b", "a"}, {"a", "b"}},
        {{"a", "b"}, {"a", "b"}},
        {{"C", "a", "B"}, {"B", "a", "C"}},
        {{"a", "d", "c", "b", "e"}, {"e", "d", "c", "b", "a"}},
        {{"a", "d", "b", "c", "e"}, {"a", "d", "b", "c", "e"}},
        {{"A", "d", "c", "B"}, {"A", "d", "c", "B"}},
        {{"only"}, {"only"}},
    };
    for (const Order& o : orders) {
        TStringList list;
        for (const std::string& s : o.in)
            list.Add(s);
        _OrderProperly(&list);
        std::vector<std::string> got;
        for (int i = 0; i < list.Count(); ++i)
            got.push_back(list.Get(i));
        EXPECT_EQ(got, o.out);
    }
}

TEST_F(BaseFormsTest, QuestionBoxesAnswerWithACharacter) {
    SetDefaultTitle("Movimill");
    EXPECT_EQ(Application->Title(), "Movimill");
    // The meaning of defaultButton depends on the kind of box. With two buttons 1 is Yes and 0 is
    // No; with three 1 is Yes, 2 is No and 7 is Cancel.
    struct Case {
        const char* what;
        bool cancelButton;
        LONG defaultButton;
        int press; // 0: the default button, -1: the close box
        char answer;
    } cases[] = {
        {"Yes is the default", false, 1, 0, 'Y'},
        {"No is the default", false, 0, 0, 'N'},
        {"Yes pressed", false, 2, IDYES, 'Y'},
        {"three buttons, Yes the default", true, 1, 0, 'Y'},
        {"three buttons, No the default", true, 2, 0, 'N'},
        {"three buttons, Cancel the default", true, 7, 0, 'C'},
        {"closed by its close box", true, 1, -1, 'C'},
    };
    for (const Case& c : cases) {
        // Without a handler the box is answered with its default button, which is how the cases
        // with press 0 test defaultButton.
        if (c.press != 0)
            driver.OnModal([&](kn::ModalLoop& loop) {
                if (c.press < 0) {
                    Snapshot(loop.window, "box-question");
                    // Closing the box counts as Cancel, so the case that does it uses the box with
                    // three buttons.
                    SendMessageA(loop.window, WM_SYSCOMMAND, SC_CLOSE, 0);
                } else
                    driver.Click(GetDlgItem(loop.window, c.press));
            });
        char answer = c.cancelButton ? YesNoCancel("Save the list?", c.defaultButton)
                                     : YesNo("Save the list?", c.defaultButton);
        EXPECT_EQ(answer, c.answer) << c.what;
        const kn::MessageBoxRecord& box = driver.MessageBoxes().back();
        EXPECT_EQ(box.caption, "Movimill") << c.what;
        EXPECT_EQ(box.text, "Save the list?") << c.what;
        // The style also carries the button set and the default button, so each part is masked out
        // before it is compared.
        EXPECT_EQ(box.style & MB_ICONMASK, static_cast<UINT>(MB_ICONQUESTION)) << c.what;
        EXPECT_EQ(box.style & MB_TYPEMASK, static_cast<UINT>(c.cancelButton ? MB_YESNOCANCEL : MB_YESNO));
    }
    ErrorBox("Broken");
    WarningBox("Careful");
    InfoBox("Done");
    const auto& boxes = driver.MessageBoxes();
    // The question boxes above are in the same record, so the three new ones are counted back from
    // its end.
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_EQ(boxes[boxes.size() - 3].style & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(boxes[boxes.size() - 2].style & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(boxes[boxes.size() - 1].style & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(boxes.back().style & MB_TYPEMASK, static_cast<UINT>(MB_OK));
}

TEST_F(BaseFormsTest, TheColourDialogKeepsItsCustomColoursInTheIniFile) {
    PrefsPrepare(ini, "CustomColors");
    PrefsWriteStr("ColorA", "not hex");
    // The digits are those of a COLORREF, with blue highest and red in the lowest byte, so 0000FF
    // is pure red and not blue.
    PrefsWriteStr("ColorB", "0000FF");
    COLORREF shown[2] = {};
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND cells = GetDlgItem(loop.window, COLOR_CUSTOM1);
        RECT rc;
        GetClientRect(cells, &rc);
        kn::Surface shot = driver.Snapshot(cells);
        for (int i = 0; i < 2; ++i) {
            // Samples the middle of a cell, taking the area as two rows of eight. A quarter of the
            // height is the middle of the upper row; with a width of 160 the first two cells are
            // read at x = 10 and x = 30.
            uint32_t px = shot.Row(rc.bottom / 4)[i * rc.right / 8 + rc.right / 16];
            // The snapshot keeps red in the high byte and a COLORREF keeps it in the low one, so
            // the channels are taken apart and put together again.
            shown[i] = RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
        }
        Snapshot(loop.window, "dlg-colour");
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    EXPECT_EQ(ColorPickDlg(RGB(1, 2, 3), ini, "CustomColors"), RGB(1, 2, 3));
    EXPECT_EQ(shown[0], RGB(255, 255, 255)) << "a stored colour that is not hexadecimal shows white";
    EXPECT_EQ(shown[1], RGB(255, 0, 0));
    // OK writes all sixteen colours, including the fourteen that had no key before, each as six
    // upper-case digits.
    for (char k = 'A'; k <= 'P'; ++k) {
        std::string value = Key("CustomColors", std::string("Color") + k);
        EXPECT_EQ(value.size(), 6u) << k;
        EXPECT_EQ(value.find_first_not_of("0123456789ABCDEF"), std::string::npos) << k << ": " << value;
    }
    // The unreadable entry is replaced in the file by the white that was shown for it.
    EXPECT_EQ(Key("CustomColors", "ColorA"), "FFFFFF");
    EXPECT_EQ(Key("CustomColors", "ColorB"), "0000FF");

    // Cancel returns the colour given and writes nothing.
    std::filesystem::remove(ini);
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDCANCEL)); });
    EXPECT_EQ(ColorPickDlg(RGB(9, 8, 7), ini, "CustomColors"), RGB(9, 8, 7));
    // The file was deleted before the dialog opened, so its absence proves that Cancel wrote
    // nothing.
    EXPECT_FALSE(std::filesystem::exists(ini));
}

TEST_F(BaseFormsTest, NumbersInEditFieldsReadBackAsTheyWereWritten) {
    auto* form = TCustomForm::CreateNew<TFormDialog>(Application);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    // With 50 decimals the text has just the digits needed to read the same value back, and no
    // exponent even for 1e-7. With fewer it is rounded and trailing zeros go: 30000/1001 to three
    // places is 29.970 and shows as 29.97. A negative value that rounds to zero loses its sign.
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {29.97, 50, "29.97"},
        {30000.0 / 1001.0, 50, "29.97002997002997"},
        {0.1, 50, "0.1"},
        {1e-7, 50, "0.0000001"},
        {123456789.5, 50, "123456789.5"},
        {-2.5, 50, "-2.5"},
        {25, 50, "25"},
        {30000.0 / 1001.0, 3, "29.97"},
        {2.0 / 3.0, 2, "0.67"},
        {-0.001, 2, "0"},
    };
    for (const Case& c : cases) {
        TEdit_SetFloat(edit, c.value, c.decimals);
        EXPECT_EQ(edit->Text(), c.text);
        EXPECT_FALSE(edit->AutoSelect());
        // Only the unrounded texts can give back exactly the same double. The fallback of -1 is
        // not among the values, so a failed read cannot pass.
        if (c.decimals == 50) {
            EXPECT_EQ(TEdit_GetFloat(edit, -1), c.value) << c.text;
        }
    }
    edit->SetText("twelve");
    // Text that does not parse gives the caller's fallback, for real numbers, integers and times
    // alike.
    EXPECT_EQ(TEdit_GetFloat(edit, 7.5), 7.5);
    EXPECT_EQ(TEdit_GetInt(edit, -3), -3);
    // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit an int
    // before the minus sign is applied.
    TEdit_SetInt(edit, -2147483647 - 1);
    EXPECT_EQ(edit->Text(), "-2147483648");
    EXPECT_EQ(TEdit_GetInt(edit, 0), -2147483647 - 1);
    TEdit_SetTime(edit, 1 | 2 | 4, 3725);
    // Only the round trip is checked, not the text in the field.
    EXPECT_EQ(TEdit_GetTime(edit, -1), 3725);
    edit->SetText("soon");
    EXPECT_EQ(TEdit_GetTime(edit, 12), 12);
}

// A locale whose decimal separator is a comma, made for the test (none is
// installed on a plain machine).
bool UseCommaLocale(const std::string& folder) {
    // Without the tool no locale can be built; false makes the test skip, not fail.
    if (!kntest::HaveTool("localedef"))
        return false;
    const std::string source = folder + "/comma.src";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when localedef reads it.
    std::ofstream(source)
        << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
           "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
    // The source defines only two categories. The -c option makes localedef write its output in
    // spite of warnings.
    kntest::RunTool({"localedef", "-c", "-i", source, "-f", "ANSI_X3.4-1968", folder + "/comma"});
    // Tells the C library where to find the new locale, so it has to be set before setlocale looks
    // for it by name.
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "comma") != nullptr;
}

TEST_F(BaseFormsTest, NumbersInEditFieldsIgnoreACommaDecimalLocale) {
    if (!UseCommaLocale(kntest::ScratchFolder("locale")))
        GTEST_SKIP() << "no comma-decimal locale could be made (localedef and the locales package)";
    char check[32];
    // Proves that the C library now prints a comma. Without this the expectations below could pass
    // in an ordinary locale and show nothing.
    std::snprintf(check, sizeof check, "%.1f", 1.5);
    EXPECT_STREQ(check, "1,5") << "the locale is in use";
    auto* form = TCustomForm::CreateNew<TFormDialog>(Application);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    TEdit_SetFloat(edit, 29.97);
    EXPECT_EQ(edit->Text(), "29.97");
    EXPECT_EQ(TEdit_GetFloat(edit, 0), 29.97);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
}

// The form owns every control, but the parents form a tree: the group holds the edit and the
// panel, and the panel holds the rest. Switching the group must reach the controls two levels
// down, so the walk has to follow parents and not owners.
TEST_F(BaseFormsTest, EnablingGoesDownTheTreeAndRecoloursEditsAndComboBoxes) {
    auto* form = TCustomForm::CreateNew<TFormDialog>(Application);
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    auto* edit = new TEdit(form);
    edit->SetParent(group);
    auto* inner = new TPanel(form);
    inner->SetParent(group);
    auto* combo = new TComboBox(form);
    combo->SetParent(inner);
    auto* check = new TCheckBox(form);
    check->SetParent(inner);
    auto* label = new TLabel(form);
    label->SetParent(inner);
    auto* memo = new TMemo(form);
    memo->SetParent(inner);
    form->Show();
    driver.PumpUntilIdle();

    TWinControl_Enable(group, false);
    for (TControl* c : std::initializer_list<TControl*>{group, edit, inner, combo, check, label, memo})
        EXPECT_FALSE(c->Enabled()) << c->ClassName();
    // Disabled edits and combo boxes take the colour of the dialog face, and get the window colour
    // back when enabled.
    EXPECT_EQ(edit->Color(), clBtnFace);
    EXPECT_EQ(combo->Color(), clBtnFace);
    EXPECT_EQ(memo->Color(), clBtnFace) << "a memo is an edit field too";
    Snapshot(form, "enable-disabled");
    TWinControl_Enable(group, true);
    for (TControl* c : std::initializer_list<TControl*>{group, edit, inner, combo, check, label, memo})
        EXPECT_TRUE(c->Enabled()) << c->ClassName();
    EXPECT_EQ(edit->Color(), clWindow);
    EXPECT_EQ(combo->Color(), clWindow);

    // A lone control is switched by its kind.
    _TControl_Enable(edit, false);
    EXPECT_FALSE(edit->Enabled());
    EXPECT_EQ(edit->Color(), clBtnFace);
    _TControl_Enable(check, false);
    EXPECT_FALSE(check->Enabled());
}

// A mono 8-bit wave file of the given samples.
void WriteWave(const std::string& path, const std::vector<BYTE>& samples) {
    // Writes the lowest byte first, as the format requires, whatever the byte order of the
    // machine.
    auto u32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [](std::string& s, uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    };
    std::string b = "RIFF";
    // The size of all that follows this field: 4 bytes for "WAVE", 24 for the format chunk with
    // its header, 8 for the header of the data, then the samples. For 800 samples that is 836.
    u32(b, static_cast<uint32_t>(36 + samples.size()));
    b += "WAVEfmt ";
    u32(b, 16);
    // Format 1 is plain PCM; the next 1 is the number of channels.
    u16(b, 1);
    u16(b, 1);
    u32(b, 8000);
    // Bytes per second: 8000 samples of one byte on one channel. A change of the sample size or
    // the channels must also change this field and the block size after it.
    u32(b, 8000);
    u16(b, 1);
    u16(b, 8);
    b += "data";
    u32(b, static_cast<uint32_t>(samples.size()));
    b.append(samples.begin(), samples.end());
    std::ofstream(path, std::ios::binary) << b;
}

TEST_F(BaseFormsTest, SoundsCursorsHintsAndFills) {
    // A wave plays without waiting; an empty name plays nothing.
    kn::nullaudio::ResetAll();
    kn::nullaudio::StartLog();
    const std::string wave = kntest::ScratchFolder("sound") + "/done.wav";
    // 800 samples at 8000 a second last 100 ms, so the 200 ms advanced below are enough to play
    // them all.
    const std::vector<BYTE> samples(800, 0x90);
    WriteWave(wave, samples);
    // Comes after the log is started, so that a sound played for the empty name would show up as a
    // second entry.
    PlayWave("");
    const ULONGLONG start = driver.Now();
    PlayWave(wave);
    // The driver's clock has not moved, so the call returned without waiting for the sound to end.
    EXPECT_EQ(driver.Now(), start);
    driver.Advance(200);
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].format.nSamplesPerSec, 8000u);
    EXPECT_EQ(log[0].data, samples);
    kn::nullaudio::ResetAll();

    CursorWait();
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    CursorNormal();
    EXPECT_EQ(Screen->Cursor(), crDefault);

    auto* form = TCustomForm::CreateNew<TFormDialog>(Application);
    auto* button = new TButton(form);
    button->SetParent(form);
    SetHint(button, "Start processing");
    EXPECT_EQ(button->Hint(), "Start processing");
    // SetHint must also switch the hint on; a text alone would not be shown.
    EXPECT_TRUE(button->ShowHint());

    // A fill in a colour; the context keeps its own brush.
    HDC screen = GetDC(nullptr);
    EXPECT_FALSE(IsLowColorDisplay(screen));
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 20, 10);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HBRUSH own = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ oldBrush = SelectObject(dc, own);
    // A new bitmap has no defined content, so it is filled with black before the pixels around the
    // second fill are checked.
    ClearDC(dc, 0, 0, 20, 10, RGB(0, 0, 0));
    // The last four numbers before the colour are left, top, width and height: 5, 2, 10, 4 covers
    // columns 5 to 14 and rows 2 to 5.
    ClearDC(dc, 5, 2, 10, 4, RGB(200, 100, 50));
    EXPECT_EQ(GetPixel(dc, 5, 2), RGB(200, 100, 50));
    EXPECT_EQ(GetPixel(dc, 14, 5), RGB(200, 100, 50));
    EXPECT_EQ(GetPixel(dc, 15, 5), RGB(0, 0, 0)) << "the right edge is outside";
    EXPECT_EQ(GetPixel(dc, 4, 2), RGB(0, 0, 0));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), own);
    // The old objects are selected back before the test's own are deleted, since GDI objects
    // should not be deleted while selected into a context.
    SelectObject(dc, oldBrush);
    DeleteObject(own);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

TEST_F(BaseFormsTest, FileDialogsCompleteTheNameAndKeepTheFolder) {
    const std::string folder = kntest::ScratchFolder("files");
    for (const char* name : {"a.tga", "b.tga", "c.tga", "clip.dat"})
        std::ofstream(folder + "/" + name) << name;
    const std::string filter = "Targa|*.tga|All files|*.*";
    // Fills in an open file dialog as a user would: moves the filter down by filterDown entries,
    // types the name and presses OK. The file names may be quoted to give several.
    auto enter = [&](HWND dlg, const std::string& name, int filterDown) {
        if (filterDown > 0) {
            SetFocus(GetDlgItem(dlg, cmb1));
            for (int i = 0; i < filterDown; ++i)
                driver.PressKey(VK_DOWN);
        }
        HWND edit = GetDlgItem(dlg, edt1);
        SetFocus(edit);
        // Selects the whole text, so that typing replaces a proposed name and is not added to it.
        SendMessageA(edit, EM_SETSEL, 0, -1);
        driver.Type(name);
        driver.Click(GetDlgItem(dlg, IDOK));
    };
    auto* main = TCustomForm::CreateNew<TFormBasic>(Application);
    main->Show();
    driver.PumpUntilIdle();

    // Open: the chosen file, its folder, the chosen filter.
    std::string initial = folder, name;
    LONG index = 1;
    std::string title;
    driver.OnModal([&](kn::ModalLoop& loop) {
        char text[64] = {};
        GetWindowTextA(loop.window, text, sizeof text);
        title = text;
        enter(loop.window, "clip.dat", 1);
    });
    FileOpenDlg("Open a Picture", initial, filter, index, name);
    EXPECT_EQ(title, "Open a Picture");
    EXPECT_EQ(name, folder + "/clip.dat");
    EXPECT_EQ(initial, folder);
    // One step down from the first filter gives the second; the index is written back to the
    // caller's variable, counted from 1.
    EXPECT_EQ(index, 2);
    // Cancel: an empty name, the rest as it was.
    initial = "/nowhere";
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDCANCEL)); });
    FileOpenDlg("Open", initial, filter, index, name);
    EXPECT_EQ(name, "");
    // The folder is written back only after OK, so the made-up one survives Cancel, while the name
    // is emptied.
    EXPECT_EQ(initial, "/nowhere");
    EXPECT_EQ(index, 2);

    // Save: the proposed name, completed with the filter's extension; an
    // existing file is not questioned.
    initial = folder;
    index = 1;
    std::string proposed;
    driver.OnModal([&](kn::ModalLoop& loop) {
        char text[256] = {};
        GetWindowTextA(GetDlgItem(loop.window, edt1), text, sizeof text);
        proposed = text;
        enter(loop.window, "b", 0);
    });
    FileSaveDlg("Save As", initial, "Pic00012", filter, index, name);
    EXPECT_EQ(proposed, "Pic00012");
    // The typed "b" has no extension and gets the one of the first filter, ".tga".
    EXPECT_EQ(name, folder + "/b.tga");
    EXPECT_EQ(index, 1);
    const size_t boxes = driver.MessageBoxes().size();
    driver.OnModal([&](kn::ModalLoop& loop) { enter(loop.window, "new-name", 0); });
    FileSaveDlg("Save As", initial, "", filter, index, name);
    EXPECT_EQ(name, folder + "/new-name.tga");
    EXPECT_EQ(driver.MessageBoxes().size(), boxes);

    // Several files: a new list in order, the folder of the first.
    initial = folder;
    // Typed in the order c, a, b. As c sorts after b, these two change places and the list reads
    // b, a, c.
    driver.OnModal([&](kn::ModalLoop& loop) { enter(loop.window, "\"c.tga\" \"a.tga\" \"b.tga\"", 0); });
    TStringList* names = MultiFileOpenDlg("Add Files", initial, filter, index);
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->Count(), 3);
    // Put in order as a multiple choice is (of three names the first and
    // the last exchanged when the first sorts after the last).
    EXPECT_EQ(names->Get(0), folder + "/b.tga");
    EXPECT_EQ(names->Get(1), folder + "/a.tga");
    EXPECT_EQ(names->Get(2), folder + "/c.tga");
    EXPECT_EQ(initial, folder);
    // The list belongs to the caller, who has to delete it.
    delete names;
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDCANCEL)); });
    names = MultiFileOpenDlg("Add Files", initial, filter, index);
    // Cancel gives an empty list and not null, so the caller can count it without a test but still
    // has to delete it.
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->Count(), 0);
    delete names;
}

} // namespace
