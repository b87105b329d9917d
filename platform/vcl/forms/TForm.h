#pragma once
// Forms: top-level windows of the program. A form class's descriptions (an
// RCDATA resource named after the class, in the module that defines it) are
// read when the form is made, for each class of its line from TForm down;
// then Loaded runs for every component in creation order, then OnCreate.
// Make forms with TCustomForm::Create<TfrmX>(owner) (or
// Application->CreateForm): the description can only be read once the whole
// object exists.

#include <functional>
#include <string>
#include <type_traits>

#include "platform/vcl/controls/TCustomControl.h"
#include "platform/vcl/forms/TMenu.h"

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStateItem { fsCreating, fsVisible, fsShowing, fsModal, fsActivated };
using TFormState = TSet<TFormStateItem>;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

class KN_EXPORT TCustomForm : public TWinControl {
    VCL_CLASS(TCustomForm, TWinControl)

    explicit TCustomForm(TComponent* owner);

    template <class F> static F* Create(TComponent* owner) {
        static_assert(std::is_base_of_v<TCustomForm, F>, "Create makes forms");
        F* form = new F(owner);
        try {
            form->InitializeNewForm();
        } catch (...) {
            form->Free();
            throw;
        }
        return form;
    }
    // A form of the class built in code: no description is read.
    template <class F> static F* CreateNew(TComponent* owner) {
        F* form = new F(owner);
        form->initialized_ = true;
        try {
            form->DoCreate();
        } catch (...) {
            form->Free();
            throw;
        }
        return form;
    }
    // Reads the descriptions and runs OnCreate (once; Create does it).
    void InitializeNewForm();

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);
    TWindowState WindowState();
    void SetWindowState(TWindowState state);
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool preview) { keyPreview_ = preview; }
    // Forms are designed at the screen's 96 dpi, so nothing scales.
    bool Scaled() const { return scaled_; }
    void SetScaled(bool scaled) { scaled_ = scaled; }
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu);
    TWinControl* ActiveControl() const { return activeControl_; }
    // Raises EInvalidOperation when the control cannot take the focus.
    void SetActiveControl(TWinControl* control);
    bool Active() const { return active_; }
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }
    TFormState FormState() const { return formState_; }
    TCanvas* Canvas() { return &canvas_; }

    void SetVisible(bool visible) override;
    void SetClientSize(int width, int height) override;
    RECT ClientRect() override;
    void SetFocus() override;
    void FocusControl(TWinControl* control);

    // Runs the form modally: the program's other windows are disabled
    // until it ends with a ModalResult that OnCloseQuery agrees to.
    virtual int ShowModal();
    void Close();
    bool CloseQuery();
    // Frees the form once its pending messages are handled.
    void Release();
    bool IsShortCut(WORD key, TShiftState shift);

    // ClientWidth and ClientHeight of a description: applied once it is read.
    void SetDesignClientWidth(int width);
    void SetDesignClientHeight(int height);

    // For the controls: focus bookkeeping.
    bool SetFocusedControl(TWinControl* control);
    void ControlDestroyed(TControl* control, bool destroying = true);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    static void Publish(kn::vcl::TPublished<TCustomForm>& p);

protected:
    void BeforeDestruction() override;
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void PaintWindow(HDC dc) override;
    virtual void Paint();
    virtual void DoCreate();
    virtual void DoDestroy();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& action);
    virtual void Activate();
    virtual void Deactivate();
    void CloseModal();
    void SetWindowFocus();
    // The frame around the client area the window will have.
    SIZE FrameSize();

    void WMClose(TMessage& m);
    void WMActivate(TMessage& m);
    void WMCommand(TMessage& m);
    void WMInitMenuPopup(TMessage& m);
    void WMWindowPosChanging(TMessage& m);
    void WMGetMinMaxInfo(TMessage& m);
    void WMSize(TMessage& m);
    void WMSysCommand(TMessage& m);
    void CMRelease(TMessage& m);
    void CMDialogKey(TMessage& m);
    void CMVisibleChanged(TMessage& m);

private:
    void ShowWindowNow();

    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
    TPosition position_ = poDesigned;
    TFormStyle formStyle_ = fsNormal;
    TWindowState windowState_ = wsNormal;
    bool keyPreview_ = false;
    bool scaled_ = true;
    TMainMenu* menu_ = nullptr;
    TWinControl* activeControl_ = nullptr;
    TWinControl* focusedControl_ = nullptr;
    bool active_ = false;
    TModalResult modalResult_ = mrNone;
    TFormState formState_;
    TControlCanvas canvas_;
    bool initialized_ = false;
    int designClientWidth_ = -1;
    int designClientHeight_ = -1;
};

class KN_EXPORT TForm : public TCustomForm {
    VCL_CLASS(TForm, TCustomForm)

    explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};
