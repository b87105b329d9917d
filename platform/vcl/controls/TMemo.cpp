/*
 * Gives a multi-line edit control its list of lines, its window styles and its dialog key
 * handling. Outside a batch the list holds no text: a read splits the memo's text afresh, and an
 * edit splits, changes one entry and sets the whole text again. During a batch, reads and edits
 * use a pending copy, which is written back once at the end. The style fields take effect in
 * CreateParams, so their setters recreate the window, while the tab setting is read at each dialog
 * code query.
 */
#include "platform/vcl/controls/TMemo.h"

#include "platform/user/Dialogs.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Edit.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TMemo, TCustomEdit, {WM_GETDLGCODE, &TMemo::WMGetDlgCode})

namespace {

// The memo's lines: its text cut at each line break (CR LF, or LF).
class TMemoStrings : public TStrings {
public:
    explicit TMemoStrings(TMemo* memo) : memo_(memo) {}

    // Splits the whole text at each call outside a batch, so a loop over Count and Get repeats
    // that work at every step.
    int Count() const override { return static_cast<int>(Split().size()); }
    std::string Get(int index) const override {
        std::vector<std::string> lines = Split();
        CheckIndex(index, static_cast<int>(lines.size()));
        return lines[static_cast<size_t>(index)];
    }
    void Put(int index, const std::string& s) override {
        std::vector<std::string> lines = Split();
        CheckIndex(index, static_cast<int>(lines.size()));
        lines[static_cast<size_t>(index)] = s;
        Join(lines);
    }
    void Insert(int index, const std::string& s) override {
        std::vector<std::string> lines = Split();
        // An index equal to the line count is allowed and appends; for two lines, 0 to 2 are
        // valid.
        if (index < 0 || index > static_cast<int>(lines.size()))
            throw EListError("List index out of bounds (" + std::to_string(index) + ")");
        lines.insert(lines.begin() + index, s);
        Join(lines);
    }
    void Delete(int index) override {
        std::vector<std::string> lines = Split();
        CheckIndex(index, static_cast<int>(lines.size()));
        lines.erase(lines.begin() + index);
        Join(lines);
    }
    // Between BeginUpdate and EndUpdate the lines are kept aside, so
    // clearing or replacing the text works on them too.
    void Clear() override { Join({}); }
    std::string Text() const override { return batching_ ? JoinLines(pending_) : memo_->Text(); }
    void SetText(const std::string& text) override {
        if (batching_)
            pending_ = SplitText(text);
        else
            memo_->SetText(text);
    }

protected:
    // The order matters both ways. Split must run before batching_ is set, or it would return the
    // old pending lines; batching_ must be cleared before Join, or the lines would go back into
    // pending_ and never reach the memo.
    void SetUpdateState(bool updating) override {
        if (updating) {
            pending_ = Split();
            batching_ = true;
        } else {
            batching_ = false;
            Join(pending_);
        }
    }

private:
    // "a\r\n\r\nb" gives "a", "" and "b". A break at the very end adds no empty line, so "a\r\n"
    // gives just "a", and empty text gives no lines.
    static std::vector<std::string> SplitText(const std::string& t) {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < t.size()) {
            size_t end = t.find('\n', start);
            if (end == std::string::npos) {
                lines.push_back(t.substr(start));
                break;
            }
            // The test end > start keeps the look back inside the current line; with a break at
            // position 0 it also prevents reading before the string.
            size_t cut = end > start && t[end - 1] == '\r' ? end - 1 : end;
            lines.push_back(t.substr(start, cut - start));
            start = end + 1;
        }
        return lines;
    }
    // Breaks go between lines, not after the last one. Text that used bare LF therefore comes back
    // with CR LF after an edit.
    static std::string JoinLines(const std::vector<std::string>& lines) {
        std::string t;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i)
                t += "\r\n";
            t += lines[i];
        }
        return t;
    }
    std::vector<std::string> Split() const { return batching_ ? pending_ : SplitText(memo_->Text()); }
    void Join(const std::vector<std::string>& lines) {
        if (batching_)
            pending_ = lines;
        else
            memo_->SetText(JoinLines(lines));
    }

    // Not owned: the memo owns this list through lines_, so the pointer outlasts every use by the
    // list.
    TMemo* memo_;
    bool batching_ = false;
    std::vector<std::string> pending_;
};

} // namespace

TMemo::TMemo(TComponent* owner) : TCustomEdit(owner), lines_(std::make_unique<TMemoStrings>(this)) {
    TControl::SetBounds(0, 0, 185, 89);
    SetAutoSelect(false);
}

TMemo::~TMemo() = default;

void TMemo::CreateParams(TCreateParams& p) {
    TCustomEdit::CreateParams(p);
    // A multi-line edit wraps only without this style, so whatever the base class chose is cleared
    // first and the style is put back below when wrapping is off.
    p.Style &= ~ES_AUTOHSCROLL;
    p.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
    if (wantReturns_)
        p.Style |= ES_WANTRETURN;
    if (!wordWrap_)
        p.Style |= ES_AUTOHSCROLL;
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth)
        p.Style |= WS_VSCROLL;
    // A wrapped memo has nothing to scroll sideways.
    if ((scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) && !wordWrap_)
        p.Style |= WS_HSCROLL;
    if (alignment_ == taCenter)
        p.Style |= ES_CENTER;
    else if (alignment_ == taRightJustify)
        p.Style |= ES_RIGHT;
}

void TMemo::WMGetDlgCode(TMessage& m) {
    // Runs first because it fills m.Result with the edit's own answer, which the lines below then
    // adjust bit by bit.
    DefaultHandler(m);
    if (wantTabs_)
        m.Result |= DLGC_WANTTAB;
    else
        m.Result &= ~DLGC_WANTTAB;
    // A multi-line edit asks for all keys by itself; dropping that flag leaves Enter to the dialog
    // handling.
    if (!wantReturns_)
        m.Result &= ~DLGC_WANTALLKEYS;
}

void TMemo::SetScrollBars(TScrollStyle style) {
    if (style == scrollBars_)
        return;
    // Stored before the window is recreated, since CreateParams reads the field while the new
    // window is being made.
    scrollBars_ = style;
    RecreateWnd();
}

void TMemo::SetWordWrap(bool wrap) {
    if (wrap == wordWrap_)
        return;
    wordWrap_ = wrap;
    RecreateWnd();
}

void TMemo::SetWantReturns(bool want) {
    if (want == wantReturns_)
        return;
    wantReturns_ = want;
    RecreateWnd();
}

void TMemo::SetAlignment(TAlignment a) {
    if (a == alignment_)
        return;
    alignment_ = a;
    RecreateWnd();
}

void TMemo::Publish(kn::vcl::TPublished<TMemo>& p) {
    using kn::vcl::TNames;
    p.Strings("Lines", &TMemo::Lines)
        .Enum("ScrollBars", &TMemo::SetScrollBars,
              TNames<TScrollStyle>{{"ssNone", ssNone},
                                   {"ssHorizontal", ssHorizontal},
                                   {"ssVertical", ssVertical},
                                   {"ssBoth", ssBoth}})
        .Boolean("WordWrap", &TMemo::SetWordWrap)
        .Boolean("WantReturns", &TMemo::SetWantReturns)
        .Boolean("WantTabs", &TMemo::SetWantTabs)
        .Enum("Alignment", &TMemo::SetAlignment,
              TNames<TAlignment>{{"taLeftJustify", taLeftJustify},
                                 {"taRightJustify", taRightJustify},
                                 {"taCenter", taCenter}});
}
