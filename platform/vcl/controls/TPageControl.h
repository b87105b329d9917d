#pragma once
// Page controls over the platform's tab control: one tab per visible
// sheet, the active sheet shown in the display area. A tab click fires
// OnChanging (which may refuse) and OnChange; setting ActivePage by code
// fires nothing. A disabled sheet's controls take no input.

#include <functional>
#include <vector>

#include "platform/vcl/controls/TWinControl.h"

class TPageControl;

class KN_EXPORT TTabSheet : public TWinControl {
    VCL_CLASS(TTabSheet, TWinControl)

    explicit TTabSheet(TComponent* owner);

    TPageControl* PageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* control);
    int PageIndex() const;
    void SetPageIndex(int index);
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool visible);
    // The sheet's index among the tabs shown, or -1.
    int TabIndex() const;

    void SetParent(TWinControl* parent) override;
    bool SetParentComponent(TComponent* parent) override;

    static void Publish(kn::vcl::TPublished<TTabSheet>& p);

protected:
    void CMTextChanged(TMessage& m);

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
};

using TTabChangingEvent = std::function<void(TObject* sender, bool& allowChange)>;

class KN_EXPORT TPageControl : public TWinControl {
    VCL_CLASS(TPageControl, TWinControl)

    explicit TPageControl(TComponent* owner);

    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int index) const;
    TTabSheet* ActivePage() const { return activePage_; }
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    // The sheet after (or before) `current` among those with a visible tab.
    TTabSheet* FindNextPage(TTabSheet* current, bool forward);
    void SelectNextPage(bool forward);

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;

    static void Publish(kn::vcl::TPublished<TPageControl>& p);

protected:
    void CreateParams(TCreateParams& params) override;
    void InitializeWindow() override;
    void Loaded() override;
    void AdjustClientRect(RECT& rect) override;
    void BoundsChanged() override;
    void Notification(TComponent* component, TOperation operation) override;
    virtual void Change();
    virtual bool CanChange();
    void CNNotify(TMessage& m);
    void WMSize(TMessage& m);

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void UpdateTabs();
    void ShowActive();

    std::vector<TTabSheet*> pages_;
    TTabSheet* activePage_ = nullptr;
};
