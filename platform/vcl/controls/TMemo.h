#pragma once
// Multi-line edit fields. Lines is a view of the memo's text, one string a
// line; changing it changes the text (and fires OnChange).

#include <memory>

#include "platform/vcl/controls/TEdit.h"

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class KN_EXPORT TMemo : public TCustomEdit {
    VCL_CLASS(TMemo, TCustomEdit)

    explicit TMemo(TComponent* owner);
    ~TMemo() override;

    TStrings* Lines() { return lines_.get(); }
    void SetLines(TStrings* lines) { lines_->Assign(lines); }
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle style);
    // Lines wrap at the right edge, and there is no horizontal scroll bar.
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wrap);
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool want);
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool want) { wantTabs_ = want; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);

    static void Publish(kn::vcl::TPublished<TMemo>& p);

protected:
    void CreateParams(TCreateParams& params) override;
    void WMGetDlgCode(TMessage& m);

private:
    std::unique_ptr<TStrings> lines_;
    TScrollStyle scrollBars_ = ssNone;
    bool wordWrap_ = true;
    bool wantReturns_ = true;
    bool wantTabs_ = false;
    TAlignment alignment_ = taLeftJustify;
};
