#pragma once
// Menus: a tree of items over the platform's menus. Each item with items of
// its own keeps one platform popup, changed in place when the item's items
// or their states change, so an open menu can be updated by its OnClick
// (which runs as it opens). A main menu is a form's menu bar; its
// shortcuts run their items when the form gets the key.

#include <string>
#include <vector>

#include "platform/vcl/controls/TControl.h"

using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

// key + scShift + scCtrl + scAlt as the shift state says.
KN_EXPORT TShortCut ShortCut(WORD key, TShiftState shift);
KN_EXPORT void ShortCutToKey(TShortCut shortCut, WORD& key, TShiftState& shift);
// "Ctrl+O", "Shift+Ctrl+V", "Del", "F9"; empty for none.
KN_EXPORT std::string ShortCutToText(TShortCut shortCut);
// A caption without its hot-key marks (every '&').
KN_EXPORT std::string StripHotKey(const std::string& caption);
// The reverse; 0 for a text that names no key.
KN_EXPORT TShortCut TextToShortCut(const std::string& text);

class TMenu;

class KN_EXPORT TMenuItem : public TComponent {
    VCL_CLASS(TMenuItem, TComponent)

    explicit TMenuItem(TComponent* owner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool radio);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int index);
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut shortCut);
    bool Default() const { return default_; }
    void SetDefault(bool d);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint) { hint_ = hint; }

    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const;
    TMenuItem* operator[](int index) const { return Items(index); }
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    // Takes the item out (it is not freed).
    void Delete(int index);
    void Remove(TMenuItem* item);
    int IndexOf(const TMenuItem* item) const;
    // Frees every item.
    void Clear();
    TMenuItem* Parent() const { return parent_; }
    int MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }
    // The first item whose caption is `caption` (& and case ignored).
    TMenuItem* Find(const std::string& caption) const;
    bool IsLine() const { return caption_ == "-"; }

    // The command the item sends; its popup when it has items.
    UINT Command() const { return command_; }
    HMENU Handle();
    TMenu* GetParentMenu() const;

    bool SetParentComponent(TComponent* parent) override;
    TComponent* GetParentComponent() const override;

    virtual void Click();
    TNotifyEvent OnClick;

    static void Publish(kn::vcl::TPublished<TMenuItem>& p);

protected:
    void BeforeDestruction() override;

private:
    friend class TMenu;
    friend class TMainMenu;
    // The item's own state changed: its parent's popup shows it again.
    void Changed();
    void RebuildHandle();
    void SetMenu(TMenu* menu);
    TMenuItem* FindCommand(UINT command);
    TMenuItem* FindPopup(HMENU popup);
    TMenuItem* FindShortCut(TShortCut shortCut);

    std::string caption_;
    bool checked_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    bool radioItem_ = false;
    bool default_ = false;
    int groupIndex_ = 0;
    TShortCut shortCut_ = 0;
    std::string hint_;
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr; // set on a menu's root item
    UINT command_ = 0;
    HMENU handle_ = nullptr;
    bool bar_ = false;
};

class KN_EXPORT TMenu : public TComponent {
    VCL_CLASS(TMenu, TComponent)

    explicit TMenu(TComponent* owner);
    // The root item; the menu's items are its items.
    TMenuItem* Items() const { return items_; }
    HMENU Handle() { return items_->Handle(); }
    // Runs the enabled, visible item with this shortcut; false when none.
    bool IsShortCut(TShortCut shortCut);
    bool DispatchCommand(UINT command);
    // Runs the OnClick of the item whose popup is opening.
    bool DispatchPopup(HMENU popup);
    TMenuItem* FindItem(UINT command) { return items_->FindCommand(command); }
    TMenuItem* FindShortCut(TShortCut shortCut) { return items_->FindShortCut(shortCut); }
    // The window whose menu bar this is.
    HWND WindowHandle() const { return window_; }
    void SetWindowHandle(HWND window);

protected:
    void BeforeDestruction() override;
    // After a change of the items shown at the top level.
    virtual void MenuChanged();

private:
    friend class TMenuItem;
    TMenuItem* items_;
    HWND window_ = nullptr;
};

class KN_EXPORT TMainMenu : public TMenu {
    VCL_CLASS(TMainMenu, TMenu)

    explicit TMainMenu(TComponent* owner);

protected:
    void MenuChanged() override;
};
