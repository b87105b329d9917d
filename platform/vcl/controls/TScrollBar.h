/*
 * Declares the control and its two hooks, Change and Scroll, which subclasses can override to act
 * before or instead of the event handlers. The setters for minimum, maximum and position all go
 * through SetParams, so the range is checked in one place.
 */
#pragma once
// The scroll bar control. Position fires OnChange whenever it changes, set
// by code or moved by the user (OnScroll first, which may change where it
// goes).

#include "platform/vcl/controls/TWinControl.h"

enum TScrollBarKind { sbHorizontal, sbVertical };
// DoScroll maps the platform's codes to these names by a table, so reordering them here does not
// break the mapping.
enum TScrollCode {
    scLineUp,
    scLineDown,
    scPageUp,
    scPageDown,
    scPosition,
    scTrack,
    scTop,
    scBottom,
    scEndScroll
};
using TScrollEvent = std::function<void(TObject* sender, TScrollCode code, int& position)>;

class KN_EXPORT TScrollBar : public TWinControl {
    VCL_CLASS(TScrollBar, TWinControl)

    explicit TScrollBar(TComponent* owner);

    TScrollBarKind Kind() const { return kind_; }
    void SetKind(TScrollBarKind kind);
    int Min() const { return min_; }
    // Moves one end against the stored other end: with 0 to 100, SetMin(200) throws. SetParams
    // moves both ends at once.
    void SetMin(int v) { SetParams(position_, v, max_); }
    int Max() const { return max_; }
    void SetMax(int v) { SetParams(position_, min_, v); }
    int Position() const { return position_; }
    void SetPosition(int v) { SetParams(v, min_, max_); }
    void SetParams(int position, int min, int max);
    int SmallChange() const { return smallChange_; }
    void SetSmallChange(int v) { smallChange_ = v; }
    int LargeChange() const { return largeChange_; }
    void SetLargeChange(int v) { largeChange_ = v; }
    int PageSize() const { return pageSize_; }
    void SetPageSize(int v);

    TNotifyEvent OnChange;
    TScrollEvent OnScroll;

    static void Publish(kn::vcl::TPublished<TScrollBar>& p);

protected:
    void CreateParams(TCreateParams& params) override;
    void InitializeWindow() override;
    void Loaded() override;
    virtual void Change();
    // position goes in and out: what the handler leaves in it is where the bar goes, after
    // clamping.
    virtual void Scroll(TScrollCode code, int& position);
    void DoScroll(TMessage& m);
    void CNHScroll(TMessage& m) { DoScroll(m); }
    void CNVScroll(TMessage& m) { DoScroll(m); }
    void CNCtlColorScrollBar(TMessage& m);

private:
    void Apply();

    TScrollBarKind kind_ = sbHorizontal;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int smallChange_ = 1;
    int largeChange_ = 1;
    int pageSize_ = 0;
};
