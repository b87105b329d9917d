/*
 * Keeps an ordered list of sheets in step with a native tab strip and shows the active one. A
 * sheet joins or leaves through SetParent, which calls InsertPage or RemovePage; these set its
 * back pointer and rebuild the strip. Sheets with hidden tabs stay in the list, so page indexes
 * and tab indexes can differ, and TabIndex links the two. A click reaches CNNotify, which asks
 * CanChange, then later calls SetActivePage and Change. While loading, the active page is only
 * recorded, and Loaded shows it.
 */
#include "platform/vcl/controls/TPageControl.h"

#include <algorithm>

#include "platform/user/Window.h"
#include "platform/user/controls/TabControl.h"
#include "platform/vcl/classes/Exceptions.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TTabSheet, TWinControl, {CM_TEXTCHANGED, &TTabSheet::CMTextChanged})
VCL_DEFINE_CLASS(TPageControl, TWinControl, {CN_NOTIFY, &TPageControl::CNNotify},
                 {WM_SIZE, &TPageControl::WMSize})

// --- TTabSheet ---

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
    SetControlStyle(TControlStyle{csAcceptsControls});
    // A sheet starts hidden; ShowActive makes it visible once it is the active page.
    TControl::SetVisible(false);
    SetAlign(alClient);
    SetParentColor(true);
}

// The sheet leaves its old page list before the parent changes and joins the new one after, so
// InsertPage works on a sheet that already has its new parent. The old control is saved first
// because RemovePage clears pageControl_. Setting the same parent again does neither, so no
// duplicate entry arises.
void TTabSheet::SetParent(TWinControl* parent) {
    TPageControl* old = pageControl_;
    if (old && parent != old)
        old->RemovePage(this);
    TWinControl::SetParent(parent);
    if (auto* pc = As<TPageControl>(parent); pc && pc != old)
        pc->InsertPage(this);
}

bool TTabSheet::SetParentComponent(TComponent* parent) {
    if (auto* pc = As<TPageControl>(parent)) {
        SetPageControl(pc);
        return true;
    }
    return false;
}

// Goes through SetParent so that the parent and the page list cannot disagree.
void TTabSheet::SetPageControl(TPageControl* control) {
    SetParent(control);
}

int TTabSheet::PageIndex() const {
    if (!pageControl_)
        return -1;
    auto& pages = pageControl_->pages_;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int index) {
    if (!pageControl_)
        return;
    auto& pages = pageControl_->pages_;
    // The sheet is taken out before clamping, so the limit is the shortened list. With A, B, C,
    // moving A to 2 leaves B, C and inserts at 2, giving B, C, A; an index of 9 ends in the same
    // place, and a negative one goes to the front.
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
    index = std::clamp(index, 0, static_cast<int>(pages.size()));
    pages.insert(pages.begin() + index, this);
    pageControl_->UpdateTabs();
}

// Counts the visible tabs ahead of this sheet. With A, B (tab hidden) and C, sheet C has page
// index 2 but tab index 1.
int TTabSheet::TabIndex() const {
    if (!pageControl_ || !tabVisible_)
        return -1;
    int n = 0;
    for (TTabSheet* p : pageControl_->pages_) {
        if (p == this)
            return n;
        if (p->tabVisible_)
            ++n;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool visible) {
    if (visible == tabVisible_)
        return;
    tabVisible_ = visible;
    if (pageControl_)
        pageControl_->UpdateTabs();
}

void TTabSheet::CMTextChanged(TMessage&) {
    if (pageControl_)
        pageControl_->UpdateTabs();
}

void TTabSheet::Publish(kn::vcl::TPublished<TTabSheet>& p) {
    p.Integer("PageIndex", &TTabSheet::SetPageIndex).Boolean("TabVisible", &TTabSheet::SetTabVisible);
}

// --- TPageControl ---

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
    SetControlStyle(TControlStyle{csAcceptsControls, csDoubleClicks});
    TControl::SetBounds(0, 0, 289, 193);
    SetTabStop(true);
    SetColor(clBtnFace);
}

void TPageControl::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    CreateSubClass(p, WC_TABCONTROLA);
    p.Style |= WS_CLIPCHILDREN;
}

void TPageControl::InitializeWindow() {
    // A new native window has no tabs, and UpdateTabs did nothing before the window existed, so
    // the strip is filled here.
    UpdateTabs();
}

void TPageControl::Loaded() {
    TWinControl::Loaded();
    // Pages inserted during loading do not become active by themselves; if none was set by now,
    // the first is taken.
    if (!activePage_ && !pages_.empty())
        activePage_ = pages_.front();
    ShowActive();
}

TTabSheet* TPageControl::Pages(int index) const {
    if (index < 0 || index >= PageCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return pages_[static_cast<size_t>(index)];
}

void TPageControl::InsertPage(TTabSheet* page) {
    pages_.push_back(page);
    // Must be set before SetActivePage below, which ignores a page whose back pointer is not this
    // control.
    page->pageControl_ = this;
    // Asks to be told when the sheet is freed, so that Notification can drop it from the list.
    page->FreeNotification(this);
    UpdateTabs();
    if (!activePage_ && !Loading())
        SetActivePage(page);
}

void TPageControl::RemovePage(TTabSheet* page) {
    // The successor is looked up while the page is still in the list, because the search starts at
    // its position. With A, B, C all visible and C active, removing C wraps round to A. If the
    // page is the only visible one, the search returns the page itself, hence the check below.
    TTabSheet* next = activePage_ == page ? FindNextPage(page, true) : activePage_;
    if (next == page)
        next = nullptr;
    pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
    page->pageControl_ = nullptr;
    if (activePage_ == page)
        activePage_ = nullptr;
    UpdateTabs();
    if (!activePage_ && next && !Destroying_())
        SetActivePage(next);
}

void TPageControl::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove)
        if (auto it = std::find(pages_.begin(), pages_.end(), component); it != pages_.end())
            RemovePage(*it);
}

void TPageControl::UpdateTabs() {
    if (!HandleAllocated())
        return;
    HWND h = Handle();
    // Rebuilds the strip from nothing, inserting visible sheets in list order so that n matches
    // each sheet's TabIndex. Deleting the tabs loses the selection, which is set again afterwards.
    SendMessageA(h, TCM_DELETEALLITEMS, 0, 0);
    int n = 0;
    for (TTabSheet* p : pages_) {
        if (!p->tabVisible_)
            continue;
        // This copy must outlive the message call, since item.pszText points into it.
        std::string caption = p->Caption();
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption.data();
        SendMessageA(h, TCM_INSERTITEMA, static_cast<WPARAM>(n++), reinterpret_cast<LPARAM>(&item));
    }
    if (activePage_)
        SendMessageA(h, TCM_SETCURSEL, static_cast<WPARAM>(activePage_->TabIndex()), 0);
    Realign();
}

void TPageControl::AdjustClientRect(RECT& rect) {
    // FALSE turns the window rectangle into the display area below the tabs. Before a window
    // exists, 24 pixels stand for the tab strip.
    if (HandleAllocated())
        SendMessageA(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rect));
    else
        rect.top += 24;
}

void TPageControl::BoundsChanged() {
    TWinControl::BoundsChanged();
    Realign();
}

void TPageControl::WMSize(TMessage& m) {
    TWinControl::WMSize(m);
}

void TPageControl::ShowActive() {
    for (TTabSheet* p : pages_)
        if (p != activePage_)
            p->SetVisible(false);
    if (activePage_) {
        activePage_->SetVisible(true);
        activePage_->BringToFront();
    }
    // Selecting a tab by this message sends no change notification back, so no event fires from
    // here.
    if (HandleAllocated() && activePage_)
        SendMessageA(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(activePage_->TabIndex()), 0);
    Realign();
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // A page of another control is ignored; null is accepted and leaves no page active.
    if (page && page->pageControl_ != this)
        return;
    activePage_ = page;
    if (!Loading())
        ShowActive();
}

int TPageControl::ActivePageIndex() const {
    return activePage_ ? activePage_->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int index) {
    SetActivePage(index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool forward) {
    if (pages_.empty())
        return nullptr;
    int n = PageCount();
    auto it = std::find(pages_.begin(), pages_.end(), current);
    // When current is not in the list, the start is chosen so that the first step lands on an end:
    // with three pages, forward starts at 2 and steps to 0, backward starts at 0 and steps to 2.
    // The loop tests the start last, so a sole visible page returns itself, and null means no tab
    // is visible.
    int start = it == pages_.end() ? (forward ? n - 1 : 0) : static_cast<int>(it - pages_.begin());
    int i = start;
    do {
        i = forward ? (i + 1) % n : (i + n - 1) % n;
        if (pages_[static_cast<size_t>(i)]->tabVisible_)
            return pages_[static_cast<size_t>(i)];
    } while (i != start);
    return nullptr;
}

void TPageControl::SelectNextPage(bool forward) {
    TTabSheet* next = FindNextPage(activePage_, forward);
    // OnChanging is asked only when there is a different page to go to.
    if (next && next != activePage_ && CanChange()) {
        SetActivePage(next);
        Change();
    }
}

bool TPageControl::CanChange() {
    bool allow = true;
    if (OnChanging)
        OnChanging(this, allow);
    return allow;
}

void TPageControl::Change() {
    if (OnChange)
        OnChange(this);
}

void TPageControl::CNNotify(TMessage& m) {
    auto* header = reinterpret_cast<NMHDR*>(m.LParam);
    if (header->code == TCN_SELCHANGING) {
        // TRUE tells the tab control to refuse the change.
        m.Result = CanChange() ? FALSE : TRUE;
        return;
    }
    if (header->code == TCN_SELCHANGE) {
        // The strip has already moved its selection, so its tab index is matched back to a sheet,
        // skipping over hidden tabs.
        int tab = static_cast<int>(SendMessageA(Handle(), TCM_GETCURSEL, 0, 0));
        for (TTabSheet* p : pages_)
            if (p->TabIndex() == tab) {
                SetActivePage(p);
                break;
            }
        Change();
    }
}

void TPageControl::Publish(kn::vcl::TPublished<TPageControl>& p) {
    p.Component("ActivePage", &TPageControl::SetActivePage)
        .Event("OnChange", &TPageControl::OnChange)
        .Event("OnChanging", &TPageControl::OnChanging);
}
