#pragma once
// Windowed controls. The platform window is made when first needed (its
// Handle, or its parent's window being made); CreateParams says what it is
// and a class may start from a platform control's window class
// (CreateSubClass), whose procedure then handles what the class leaves
// (DefaultHandler). The window is an ordinary platform window: a
// procedure installed from outside with SetWindowLongPtr sees every message
// before the class; a re-created window is a new window.

#include <string>
#include <vector>

#include "platform/vcl/controls/TControl.h"

struct TCreateParams {
    std::string Caption;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
    WNDCLASSEXA WindowClass{};
    std::string WinClassName;
};

class KN_EXPORT TWinControl : public TControl {
    VCL_CLASS(TWinControl, TControl)

    explicit TWinControl(TComponent* owner);

    // The window, made on demand.
    HWND Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }
    void HandleNeeded() { Handle(); }
    // Destroys and makes the window again (a new window).
    void RecreateWnd();
    // The window a control without a VCL parent lives in.
    HWND ParentWindow() const { return parentWindow_; }
    void SetParentWindow(HWND window) { parentWindow_ = window; }

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    bool ContainsControl(TControl* control) const;
    // The topmost visible child (windowed or not) at a client point.
    TControl* ControlAtPos(POINT p, bool allowDisabled, bool allowWinControls = false);

    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop);
    int TabOrder() const;
    void SetTabOrder(int order);
    virtual bool CanFocus();
    bool Focused();
    // Raises EInvalidOperation "Cannot focus a disabled or invisible window".
    virtual void SetFocus();
    // The windowed controls in tab order, depth first.
    void GetTabOrderList(std::vector<TWinControl*>& list);
    TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop, bool checkParent);
    void SelectNext(TWinControl* current, bool forward, bool checkTabStop);
    bool Showing() const { return showing_; }

    void Invalidate() override;
    void Update() override;
    void SetBounds(int left, int top, int width, int height) override;
    RECT ClientRect() override;
    POINT ClientOrigin() override;
    void SetText(const std::string& text) override;
    std::string Text() override;
    void WndProc(TMessage& message) override;
    void DefaultHandler(TMessage& message) override;
    // Arranges the aligned children inside the client area.
    void Realign();
    // Sends a message to every child until one answers with a result.
    void Broadcast(TMessage& message);
    void PaintControls(HDC dc, TControl* first);
    // The brush of the control's colour, for its parent's WM_CTLCOLOR*.
    TBrush* Brush() { return &brush_; }

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    static void Publish(kn::vcl::TPublished<TWinControl>& p);

protected:
    void BeforeDestruction() override;
    void Loaded() override;
    virtual void CreateParams(TCreateParams& params);
    // Starts from a platform window class ("Button", "Edit" …).
    void CreateSubClass(TCreateParams& params, const char* platformClass);
    virtual void CreateHandle();
    virtual void CreateWnd();
    virtual void CreateWindowHandle(const TCreateParams& params);
    virtual void DestroyHandle();
    // After the window was made: its font, text and state.
    virtual void InitializeWindow() {}
    // Before the window goes, whatever must outlive it is kept.
    virtual void SaveWindowState() {}
    virtual void AlignControls(TControl* control, RECT& rect);
    virtual void AdjustClientRect(RECT&) {}
    virtual void DoEnter();
    virtual void DoExit();
    virtual void KeyDown(WORD& key, TShiftState shift);
    virtual void KeyUp(WORD& key, TShiftState shift);
    virtual void KeyPress(char& key);
    // Fires the key events (a KeyPreview form's first); true when a
    // handler swallowed the key.
    bool DoKeyDown(WORD& key, TShiftState shift);
    bool DoKeyUp(WORD& key, TShiftState shift);
    bool DoKeyPress(char& key);
    // Paints the control's own face and its graphic children.
    virtual void PaintWindow(HDC dc);
    virtual void PaintHandler(TMessage& m);
    void FontChanged() override;
    void BoundsChanged() override;
    bool HasGraphicChildren() const;
    void UpdateShowing();
    HWND CreatingParentHandle();
    // Takes the place and size the window has now.
    void UpdateBoundsFromWindow();

    void WMPaint(TMessage& m);
    void WMEraseBkgnd(TMessage& m);
    void WMSetFocus(TMessage& m);
    void WMKillFocus(TMessage& m);
    void WMSize(TMessage& m);
    void WMMove(TMessage& m);
    void WMWindowPosChanged(TMessage& m);
    void WMCommand(TMessage& m);
    void WMNotify(TMessage& m);
    void WMHScroll(TMessage& m);
    void WMVScroll(TMessage& m);
    void WMDrawItem(TMessage& m);
    void WMCtlColor(TMessage& m);
    void WMSetCursor(TMessage& m);
    void WMNCDestroy(TMessage& m);
    void CNCtlColor(TMessage& m);
    void CMDialogKey(TMessage& m);
    void CMDialogChar(TMessage& m);
    void CMEnabledChanged(TMessage& m);
    void CMVisibleChanged(TMessage& m);
    void CMColorChanged(TMessage& m);
    void CMShowingChanged(TMessage& m);
    void CMEnter(TMessage& m);
    void CMExit(TMessage& m);

private:
    friend LRESULT CALLBACK VclInitWndProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK VclWndProc(HWND, UINT, WPARAM, LPARAM);
    friend class TControl;
    void AttachHandle(HWND hwnd);
    void DetachHandle();
    bool KeyDownPipeline(TMessage& m);
    bool KeyCharPipeline(TMessage& m);
    bool IsControlMouseMsg(TMessage& m);
    void Reflect(TMessage& m, HWND child);

    HWND handle_ = nullptr;
    HWND parentWindow_ = nullptr;
    WNDPROC defWndProc_ = nullptr;
    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_;
    bool tabStop_ = false;
    bool showing_ = false;
    TBrush brush_;
    int alignLevel_ = 0;
    int requestedTabOrder_ = -1; // given while a description is read
};

LRESULT CALLBACK VclInitWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK VclWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
