// Form descriptions: each sample form read from its description is the
// form built in code; the values of the text; and broken texts, each
// refused with its line and nothing left behind.

#include <memory>
#include <sstream>

#include "platform/vcl/tests/VclTest.h"

namespace {

// Lists the events that have a handler, in a fixed order, as text like " OnClick OnEnter". It
// tells whether a handler is set but not which one; ExpectSameHandlers finds that out by firing
// some of them. The casts are separate ifs and not an else chain because a component matches its
// base classes too: a form passes as a TControl, a TWinControl and a TCustomForm, and adds the
// events of all three.
std::string Events(TComponent* c) {
    std::string s;
    // The leading space lets Describe append the result straight after its last field; with no
    // handler set the result is empty.
    auto note = [&s](const char* name, bool set) {
        if (set)
            s += std::string(" ") + name;
    };
    if (auto* x = As<TControl>(c)) {
        note("OnClick", bool(x->OnClick));
        note("OnDblClick", bool(x->OnDblClick));
        note("OnMouseDown", bool(x->OnMouseDown));
    }
    if (auto* x = As<TWinControl>(c)) {
        note("OnEnter", bool(x->OnEnter));
        note("OnExit", bool(x->OnExit));
        note("OnKeyDown", bool(x->OnKeyDown));
        note("OnKeyPress", bool(x->OnKeyPress));
    }
    if (auto* x = As<TCustomEdit>(c))
        note("OnChange", bool(x->OnChange));
    if (auto* x = As<TComboBox>(c))
        note("OnChange", bool(x->OnChange));
    if (auto* x = As<TTrackBar>(c))
        note("OnChange", bool(x->OnChange));
    if (auto* x = As<TScrollBar>(c))
        note("OnChange", bool(x->OnChange));
    if (auto* x = As<TPageControl>(c))
        note("OnChange", bool(x->OnChange));
    // A menu item is a component but not a control, so the TControl block above does not report
    // its OnClick.
    if (auto* x = As<TMenuItem>(c))
        note("OnClick", bool(x->OnClick));
    if (auto* x = As<TCustomForm>(c)) {
        note("OnCloseQuery", bool(x->OnCloseQuery));
        note("OnShow", bool(x->OnShow));
    }
    return s;
}

// The brackets keep the borders between items and show empty ones: the items "a" and "" give
// "[a][]", while an empty list gives an empty string.
std::string Strings(TStrings* s) {
    std::string out;
    for (int i = 0; i < s->Count(); ++i)
        out += "[" + s->Get(i) + "]";
    return out;
}

// What a test can see of a component, as one line.
std::string Describe(TComponent* c) {
    // Class and name come first, so the sort in DescribeForm orders the lines by class and then by
    // name. Every cast that fits adds its fields, which means that a new property is compared for
    // all forms as soon as it is written here.
    std::ostringstream s;
    s << c->ClassName() << " " << c->Name();
    if (auto* x = As<TControl>(c)) {
        // Other components are shown by name, with "-" for none. Their addresses would differ
        // between the two forms even when the forms are alike.
        s << " parent=" << (x->Parent() ? x->Parent()->Name() : "-") << " bounds=" << x->Left() << ","
          << x->Top() << "," << x->Width() << "," << x->Height() << " caption=" << x->Caption()
          << " visible=" << x->Visible() << " enabled=" << x->Enabled() << " color=" << x->Color()
          << " font=" << x->Font()->Name() << "/" << x->Font()->Height() << "/" << x->Font()->Style().Bits()
          << "/" << x->Font()->Color() << " align=" << x->Align() << " hint=" << x->Hint()
          << " showhint=" << x->ShowHint() << " cursor=" << x->Cursor();
        // Client coordinates start at 0,0, so right and bottom are the width and height of the
        // client area.
        RECT client = x->ClientRect();
        s << " client=" << client.right << "x" << client.bottom;
    }
    if (auto* x = As<TWinControl>(c))
        s << " tab=" << x->TabOrder() << "/" << x->TabStop();
    if (auto* x = As<TCustomForm>(c))
        s << " border=" << x->BorderStyle() << " position=" << x->Position() << " style=" << x->FormStyle()
          << " keypreview=" << x->KeyPreview() << " menu=" << (x->Menu() ? x->Menu()->Name() : "-");
    if (auto* x = As<TCustomEdit>(c))
        s << " text=" << x->Text();
    if (auto* x = As<TMemo>(c))
        s << " lines=" << Strings(x->Lines()) << " scroll=" << x->ScrollBars() << " wrap=" << x->WordWrap();
    if (auto* x = As<TCheckBox>(c))
        s << " checked=" << x->Checked();
    if (auto* x = As<TRadioButton>(c))
        s << " checked=" << x->Checked();
    if (auto* x = As<TRadioGroup>(c))
        s << " items=" << Strings(x->Items()) << " index=" << x->ItemIndex();
    if (auto* x = As<TListBox>(c))
        s << " items=" << Strings(x->Items()) << " index=" << x->ItemIndex();
    if (auto* x = As<TComboBox>(c))
        s << " items=" << Strings(x->Items()) << " index=" << x->ItemIndex() << " style=" << x->Style();
    if (auto* x = As<TButton>(c))
        s << " default=" << x->Default() << " cancel=" << x->Cancel() << " result=" << x->ModalResult();
    // A glyph is compared here by size and number of images only; the form test looks at a pixel
    // of one glyph on its own.
    if (auto* x = As<TBitBtn>(c))
        s << " glyph=" << x->Glyph()->Width() << "x" << x->Glyph()->Height() << "/" << x->NumGlyphs();
    if (auto* x = As<TSpeedButton>(c))
        s << " group=" << x->GroupIndex() << " down=" << x->Down() << " flat=" << x->Flat()
          << " glyph=" << x->Glyph()->Width() << "x" << x->Glyph()->Height() << "/" << x->NumGlyphs();
    if (auto* x = As<TLabel>(c))
        s << " focus=" << (x->FocusControl() ? x->FocusControl()->Name() : "-");
    if (auto* x = As<TPanel>(c))
        s << " bevels=" << x->BevelOuter() << "/" << x->BevelInner() << "/" << x->BorderWidth()
          << " alignment=" << x->Alignment();
    if (auto* x = As<TBevel>(c))
        s << " shape=" << x->Shape();
    if (auto* x = As<TProgressBar>(c))
        s << " range=" << x->Min() << ".." << x->Max() << " pos=" << x->Position();
    if (auto* x = As<TTrackBar>(c))
        s << " range=" << x->Min() << ".." << x->Max() << " pos=" << x->Position()
          << " ticks=" << x->TickStyle();
    if (auto* x = As<TScrollBar>(c))
        s << " range=" << x->Min() << ".." << x->Max() << " pos=" << x->Position()
          << " large=" << x->LargeChange();
    if (auto* x = As<TPageControl>(c))
        s << " active=" << (x->ActivePage() ? x->ActivePage()->Name() : "-") << " pages=" << x->PageCount();
    if (auto* x = As<TTabSheet>(c))
        s << " index=" << x->PageIndex();
    // An item on the menu bar has the menu's root item as parent, and the root has no parent
    // itself, so mnuFile gives "in=-" and mnuOpen gives "in=mnuFile". The first half of the test
    // covers an item with no parent at all.
    if (auto* x = As<TMenuItem>(c))
        s << " caption=" << x->Caption()
          << " in=" << (x->Parent() && x->Parent()->Parent() ? x->Parent()->Name() : "-")
          << " shortcut=" << ShortCutToText(x->ShortCut()) << " enabled=" << x->Enabled()
          << " checked=" << x->Checked() << " radio=" << x->RadioItem() << "/" << x->GroupIndex();
    s << Events(c);
    return s.str();
}

// Describes the form and the components it owns, nested controls included, as the sample builders
// make the form the owner of every one.
std::vector<std::string> DescribeForm(TCustomForm* form) {
    std::vector<std::string> lines{Describe(form)};
    for (int i = 0; i < form->ComponentCount(); ++i)
        lines.push_back(Describe(form->Components(i)));
    // The creation order may differ between the two forms: BuildSampleDialog, for one, makes
    // edValue before labValue. Sorting removes that difference, and starting at the second line
    // keeps the form's own line in front.
    std::sort(lines.begin() + 1, lines.end());
    return lines;
}

// Every notify event of the form's components fired on both forms must
// name the same handler.
template <class F>
void ExpectSameHandlers(F* described, F* built, std::vector<std::string>& logA,
                        std::vector<std::string>& logB) {
    // Walks the components of the described form, so one that exists only in the built form is not
    // noticed here; the comparison of the DescribeForm lines shows it.
    for (int i = 0; i < described->ComponentCount(); ++i) {
        TComponent* a = described->Components(i);
        TComponent* b = built->FindComponent(a->Name());
        // A failed ASSERT leaves this function but not the test that called it. It has to stop
        // here because b is passed to fire below.
        ASSERT_NE(b, nullptr) << a->Name();
        // Calls the handlers directly, without any input from a user, so the state of the controls
        // stays as it was read or built. The component itself is the sender, which matters for
        // btnArrowClick, as it logs the sender's name.
        auto fire = [](TComponent* c) {
            // mnuExit is left out because its handler closes the form as well as logging.
            if (auto* item = As<TMenuItem>(c); item && item->OnClick && item->Name() != "mnuExit")
                item->OnClick(c);
            if (auto* x = As<TControl>(c); x && x->OnClick)
                x->OnClick(c);
            if (auto* x = As<TCustomEdit>(c); x && x->OnChange)
                x->OnChange(c);
            if (auto* x = As<TComboBox>(c); x && x->OnChange)
                x->OnChange(c);
        };
        // Both logs start empty for each component. Otherwise the FormCreate entry or the lines of
        // the component before would be compared again.
        logA.clear();
        logB.clear();
        fire(a);
        fire(b);
        EXPECT_EQ(logA, logB) << a->Name();
    }
}

TEST_F(VclTest, EachSampleFormReadFromItsDescriptionIsTheFormBuiltInCode) {
    {
        // Create makes the form and reads its description; CreateNew gives an empty form for the
        // Build function to fill. The read form belongs to the application and is freed in
        // TearDown, while the built one has no owner and is freed by the unique_ptr through Free.
        auto* read = Make<TfrmSampleDialog>();
        // Built without an owner, so that both may have the form's name.
        std::unique_ptr<TfrmSampleDialog, void (*)(TObject*)> keep(
            TCustomForm::CreateNew<TfrmSampleDialog>(nullptr), [](TObject* o) { o->Free(); });
        auto* built = keep.get();
        BuildSampleDialog(built);
        EXPECT_EQ(DescribeForm(read), DescribeForm(built));
        ExpectSameHandlers(read, built, read->log, built->log);
    }
    {
        auto* read = Make<TfrmSample>();
        // Built without an owner, so that both may have the form's name.
        std::unique_ptr<TfrmSample, void (*)(TObject*)> keep(TCustomForm::CreateNew<TfrmSample>(nullptr),
                                                             [](TObject* o) { o->Free(); });
        auto* built = keep.get();
        BuildSampleMain(built);
        EXPECT_EQ(DescribeForm(read), DescribeForm(built));
        // This has to come before ExpectSameHandlers, which clears the log. The single entry also
        // shows that reading the edit's text and the positions of the bars reached no change
        // handler.
        EXPECT_EQ(read->log, std::vector<std::string>{"FormCreate"});
        ExpectSameHandlers(read, built, read->log, built->log);
        // The glyph strips are the resources' pixels.
        EXPECT_EQ(read->btnRight->Glyph()->Canvas()->Pixels(50, 8),
                  built->btnRight->Glyph()->Canvas()->Pixels(50, 8));
        // Pure magenta is the colour that the glyph treats as see-through.
        EXPECT_EQ(read->btnRight->Glyph()->TransparentColor(), RGB(255, 0, 255));
    }
    {
        auto* read = Make<TfrmSamplePreview>();
        // Built without an owner, so that both may have the form's name.
        std::unique_ptr<TfrmSamplePreview, void (*)(TObject*)> keep(
            TCustomForm::CreateNew<TfrmSamplePreview>(nullptr), [](TObject* o) { o->Free(); });
        auto* built = keep.get();
        BuildSamplePreview(built);
        EXPECT_EQ(DescribeForm(read), DescribeForm(built));
    }
    {
        auto* read = Make<TfrmSampleOnTop>();
        // Built without an owner, so that both may have the form's name.
        std::unique_ptr<TfrmSampleOnTop, void (*)(TObject*)> keep(
            TCustomForm::CreateNew<TfrmSampleOnTop>(nullptr), [](TObject* o) { o->Free(); });
        auto* built = keep.get();
        BuildSampleOnTop(built);
        EXPECT_EQ(DescribeForm(read), DescribeForm(built));
    }
}

// --- Values ---

std::vector<std::string>* g_probes = nullptr;
// Writes down each value the reader hands to a setter, as text in the list g_probes points to. The
// setters use the pointer unchecked, so it must point to a live list whenever a property of this
// class is set; DescriptionValues sees to that.
class TValueProbe : public TComponent {
    VCL_CLASS(TValueProbe, TComponent)

    explicit TValueProbe(TComponent* owner) : TComponent(owner) {}
    void SetNumber(int v) { g_probes->push_back("number " + std::to_string(v)); }
    // std::to_string writes a double with six decimals, which is why 1.5 is expected as "ratio
    // 1.500000".
    void SetRatio(double v) { g_probes->push_back("ratio " + std::to_string(v)); }
    void SetLabel(const std::string& v) { g_probes->push_back("label [" + v + "]"); }
    void SetTint(TColor v) { g_probes->push_back("tint " + std::to_string(v)); }
    void SetFlag(bool v) { g_probes->push_back(std::string("flag ") + (v ? "on" : "off")); }
    // The set is noted as its bits: fsBold gives 1 and fsUnderline 4, so both together give
    // "styles 5".
    void SetStyles(TFontStyles v) { g_probes->push_back("styles " + std::to_string(v.Bits())); }
    void SetKey(TShortCut v) { g_probes->push_back("key " + std::to_string(v)); }
    // A string list has no setter. The reader fills the list returned here, so the test looks at
    // the list afterwards and finds nothing about it in g_probes.
    TStrings* Names() { return &names_; }
    // Ties each name in the text to a setter and to the kind of value it takes. The names for
    // Styles are the ones a set may contain in its brackets.
    static void Publish(kn::vcl::TPublished<TValueProbe>& p) {
        p.Integer("Number", &TValueProbe::SetNumber)
            .Real("Ratio", &TValueProbe::SetRatio)
            .String("Label", &TValueProbe::SetLabel)
            .Color("Tint", &TValueProbe::SetTint)
            .Boolean("Flag", &TValueProbe::SetFlag)
            .Set("Styles", &TValueProbe::SetStyles,
                 kn::vcl::TNames<TFontStyle>{
                     {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}})
            .ShortCut("Key", &TValueProbe::SetKey)
            .Strings("Names", &TValueProbe::Names);
    }

private:
    TStringList names_;
};
VCL_DEFINE_CLASS(TValueProbe, TComponent)

TEST_F(VclTest, DescriptionValues) {
    // The reader finds the class of an object by its name, so the class must be registered before
    // any text that mentions it is read.
    kn::vcl::RegisterClass(TValueProbe::StaticClass());
    std::vector<std::string> seen;
    g_probes = &seen;
    // A text and the one line the probe should note for it. A $ starts a hexadecimal number, so
    // $1F is 31 and #$41 is the letter A. A doubled quote inside a string stands for one quote,
    // and a + joins strings across lines. The colour -2147483633 is $8000000F read as a signed
    // 32-bit number, the value of clBtnFace.
    struct Case {
        const char* text;
        std::string want;
    } cases[] = {
        {"Number = 42", "number 42"},
        {"Number = -7", "number -7"},
        {"Number = $1F", "number 31"},
        {"Ratio = 1.5", "ratio 1.500000"},
        {"Ratio = -2.5e3", "ratio -2500.000000"},
        {"Ratio = 3", "ratio 3.000000"},
        {"Label = 'it''s'", "label [it's]"},
        {"Label = 'a'#13#10'b'", "label [a\r\nb]"},
        {"Label = 'one ' +\n    'two' + #33", "label [one two!]"},
        {"Label = ''", "label []"},
        {"Label = #$41'B'", "label [AB]"},
        {"Tint = clBtnFace", "tint " + std::to_string(clBtnFace)},
        {"Tint = $00808000", "tint " + std::to_string(0x808000)},
        {"Tint = -2147483633", "tint " + std::to_string(clBtnFace)},
        {"Flag = True", "flag on"},
        {"Flag = false", "flag off"},
        {"Styles = [fsBold, fsUnderline]", "styles 5"},
        {"Styles = []", "styles 0"},
        {"Key = 'Shift+Ctrl+V'", "key " + std::to_string(scShift + scCtrl + 'V')},
        {"Key = 16463", "key 16463"},
    };
    for (const Case& c : cases) {
        seen.clear();
        // Every case gets its own form, because a second object named p in the same form would be
        // refused as a duplicate.
        TForm* root = TCustomForm::CreateNew<TForm>(Application);
        // The third argument is the name under which an EReadError reports the text.
        kn::vcl::ReadComponentText(
            root, std::string("object r: TForm\n  object p: TValueProbe\n    ") + c.text + "\n  end\nend\n",
            "values", nullptr);
        // Comparing the whole list also proves that the setter ran exactly once.
        EXPECT_EQ(seen, std::vector<std::string>{c.want}) << c.text;
        root->Free();
    }
    TForm* root = TCustomForm::CreateNew<TForm>(Application);
    kn::vcl::ReadComponentText(
        root,
        "object r: TForm\n  object p: TValueProbe\n    Names.Strings = (\n      'a=1'\n"
        "      'B=2')\n  end\nend",
        "values", nullptr);
    auto* probe = static_cast<TValueProbe*>(root->FindComponent("p"));
    // The name is looked up without regard to case: "b" finds the line "B=2".
    EXPECT_EQ(probe->Names()->Values("b"), "2");
    EXPECT_EQ(probe->Names()->Text(), "a=1\r\nB=2\r\n");
    root->Free();
    // The list is a local of this test, so the pointer must not outlive it.
    g_probes = nullptr;
}

// --- Broken texts ---

std::string Nested(int levels) {
    std::string text = "object r: TfrmSampleOnTop\n";
    for (int i = 0; i < levels - 1; ++i)
        text += "object p" + std::to_string(i) + ": TPanel\n";
    for (int i = 0; i < levels; ++i)
        text += "end\n";
    return text;
}

TEST_F(VclTest, BrokenDescriptionsAreRefusedWithTheirLineAndLeaveNothingBehind) {
    // The string alone fills the whole limit, and the lines around it push the text past it.
    std::string big = "object r: TfrmSampleOnTop\n  Caption = '" +
                      std::string(kn::vcl::kMaxDescriptionSize, 'x') + "'\nend\n";
    // A complete form followed by spaces, one byte over the limit. Replacing the first characters
    // keeps the length, so the size is the one thing wrong with this text.
    std::string exact(kn::vcl::kMaxDescriptionSize + 1, ' ');
    std::string head = "object r: TfrmSampleOnTop\nend\n";
    exact.replace(0, head.size(), head);
    struct Case {
        std::string what;
        std::string text;
        int line;
        // Part of the expected fault text, not all of it.
        std::string fault;
    } cases[] = {
        {"unknown class",
         "object r: TfrmSampleOnTop\n  object labNote: TLabel\n  end\n  object x: TNoSuchThing\n  end\nend\n",
         4, "Class TNoSuchThing not found"},
        {"unknown property",
         "object r: TfrmSampleOnTop\n  object labNote: TLabel\n    Colour = clRed\n  end\nend\n", 3,
         "Property Colour does not exist"},
        {"unknown sub-property", "object r: TfrmSampleOnTop\n  Font.Weight = 3\nend\n", 2,
         "Property Weight does not exist"},
        {"unknown value",
         "object r: TfrmSampleOnTop\n  object labNote: TLabel\n    Alignment = taMiddle\n  end\nend\n", 3,
         "Invalid property value"},
        {"wrong kind of value", "object r: TfrmSampleOnTop\n  Caption = 12\nend\n", 2,
         "Invalid property value"},
        {"unknown handler",
         "object r: TfrmSampleOnTop\n  object labNote: TLabel\n    OnClick = labNoteClik\n  end\nend\n", 3,
         "Event handler labNoteClik not found"},
        {"unknown component",
         "object r: TfrmSampleOnTop\n  object labNote: TLabel\n  end\n  ActiveControl = edMissing\nend\n", 4,
         "Component edMissing not found"},
        {"field of another class", "object r: TfrmSampleOnTop\n  object labNote: TButton\n  end\nend\n", 2,
         "labNote is a TButton, not a TLabel"},
        {"bad number", "object r: TfrmSampleOnTop\n  Left = 99999999999999999999\nend\n", 2, "Bad number"},
        {"number out of range", "object r: TfrmSampleOnTop\n  Left = 4294967296\nend\n", 2, "out of range"},
        {"bad character code", "object r: TfrmSampleOnTop\n  Caption = 'a'#300\nend\n", 2,
         "Bad character code"},
        {"open string",
         "object r: TfrmSampleOnTop\n  object labNote: TLabel\n    Caption = 'never closed\n  end\nend\n", 3,
         "Unterminated string"},
        {"open block", "object r: TfrmSampleOnTop\n  object labNote: TLabel\n    Caption = 'x'\n", 4,
         "'end' expected"},
        {"open list", "object r: TfrmSampleOnTop\n  object lst: TListBox\n    Items.Strings = ( 'a'\n", 4,
         "')' expected"},
        {"duplicate name",
         "object r: TfrmSampleOnTop\n  object a: TLabel\n  end\n  object A: TButton\n  end\nend\n", 4,
         "already exists"},
        {"bad name", "object r: TfrmSampleOnTop\n  object 9lives: TLabel\n  end\nend\n", 2, "Bad number 9l"},
        {"long name",
         "object r: TfrmSampleOnTop\n  object " + std::string(64, 'n') + ": TLabel\n  end\nend\n", 2,
         "too long"},
        {"control inside a label",
         "object r: TfrmSampleOnTop\n  object labNote: TLabel\n    object b: TButton\n    end\n  end\nend\n",
         3, "cannot be placed"},
        {"description of another class", "object r: TfrmSampleDialog\nend\n", 1, "not of TfrmSampleOnTop"},
        {"text after the end", "object r: TfrmSampleOnTop\nend\nobject s: TForm\nend\n", 3,
         "Text after the end"},
        {"33 levels", Nested(33), 33, "nested deeper than 32"},
        {"1 MiB + 1 of text", exact, 1, "larger than 1 MiB"},
        {"a string past 1 MiB", big, 1, "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        auto* form = TCustomForm::CreateNew<TfrmSampleOnTop>(Application);
        try {
            kn::vcl::ReadComponentText(form, c.text, "TFRMTEST", nullptr);
            // ADD_FAILURE notes the failure and goes on, so the checks below still run and the
            // form is freed.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Resource(), "TFRMTEST") << c.what;
            EXPECT_EQ(e.Line(), c.line) << c.what << ": " << e.Message();
            EXPECT_NE(e.Fault().find(c.fault), std::string::npos) << c.what << ": " << e.Message();
        }
        EXPECT_EQ(form->ComponentCount(), 0) << c.what;
        EXPECT_EQ(form->ControlCount(), 0) << c.what;
        EXPECT_EQ(form->labNote, nullptr) << c.what;
        // csLoading marks a component that is being read; left set, the form would go on behaving
        // as if the reading had not ended.
        EXPECT_FALSE(form->ComponentState().Contains(csLoading)) << c.what;
        // ReadComponentText leaves the form itself to its caller, even after an error.
        form->Free();
    }
    // 32 levels are fine.
    auto* form = TCustomForm::CreateNew<TfrmSampleOnTop>(Application);
    EXPECT_NO_THROW(kn::vcl::ReadComponentText(form, Nested(32), "TFRMTEST", nullptr));
    // The form is level 1 and is not its own component, which leaves 31 panels. All of them belong
    // to the form, however deep they are nested.
    EXPECT_EQ(form->ComponentCount(), 31);
    form->Free();
}

// A form whose resource text is broken (in the tests' resources).
int g_brokenFormsAlive = 0;
// Counts its living objects. Create throws and returns no pointer, so this count is how the test
// learns that the half-read form was destroyed.
class TfrmBroken : public TForm {
    VCL_CLASS(TfrmBroken, TForm)

    explicit TfrmBroken(TComponent* owner) : TForm(owner) { ++g_brokenFormsAlive; }
    ~TfrmBroken() override { --g_brokenFormsAlive; }
    TButton* btnFirst = nullptr;
    static void Publish(kn::vcl::TPublished<TfrmBroken>& p) { p.Field("btnFirst", &TfrmBroken::btnFirst); }
};
VCL_DEFINE_CLASS(TfrmBroken, TForm)

TEST_F(VclTest, AFormWhoseDescriptionFailsIsFreedWithWhatWasMade) {
    // Taken before the attempt, so the check below holds whatever forms the screen already knew.
    int forms = Screen->FormCount();
    try {
        TCustomForm::Create<TfrmBroken>(Application);
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Resource(), "TfrmBroken");
        EXPECT_EQ(e.Line(), 6);
        // The message is made of the resource, the line and the fault, and the fault starts with
        // the component and property being read. It names btnFirst, so the reader had reached that
        // button when it failed.
        EXPECT_EQ(e.Message(), "Error reading TfrmBroken, line 6: btnFirst.Width: Invalid property value");
    }
    EXPECT_EQ(g_brokenFormsAlive, 0);
    EXPECT_EQ(Screen->FormCount(), forms);
    // The form was created with the application as owner, so a form left behind would be counted
    // here.
    EXPECT_EQ(Application->ComponentCount(), 0);
}

} // namespace
