#pragma once
// The application: its forms, the message loop and its re-entrant pumping,
// message boxes owned by the active form, the error box for exceptions that
// reach a window procedure, help and hints.

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/user/Modal.h"
#include "platform/vcl/controls/TControl.h"

class THintWindow;

using TExceptionEvent = std::function<void(TObject* sender, const std::exception& e)>;
using TMessageEvent = std::function<void(MSG& msg, bool& handled)>;

class KN_EXPORT TApplication : public TComponent {
    VCL_CLASS(TApplication, TComponent)

    explicit TApplication(TComponent* owner);

    void Initialize() {}
    // Makes a form owned by the application; the first becomes MainForm.
    // `reference` is set before the form's OnCreate runs.
    template <class F> void CreateForm(F*& reference) {
        F* form = new F(this);
        reference = form;
        try {
            form->InitializeNewForm();
        } catch (...) {
            reference = nullptr;
            form->Free();
            throw;
        }
        if (!mainForm_)
            mainForm_ = form;
    }
    TCustomForm* MainForm() const { return mainForm_; }
    bool ShowMainForm() const { return showMainForm_; }
    void SetShowMainForm(bool show) { showMainForm_ = show; }

    // Shows the main form and handles messages until Terminate (closing
    // the main form terminates).
    void Run();
    // Handles every waiting message; re-entrant.
    void ProcessMessages();
    // Handles one message, or waits for one.
    void HandleMessage();
    bool ProcessMessage(MSG& msg);
    // One step of a modal loop: a message, or the modal hook, or a wait.
    void HandleModalMessage(kn::ModalLoop& loop);
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Lets the loop run again after it was terminated (a test runs
    // several programs' loops in one process).
    void ResetTerminated() { terminated_ = false; }

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    // A message box owned by the active form; an empty caption is Title.
    int MessageBox(const std::string& text, const std::string& caption = "", UINT flags = 0);
    // For the exception being handled: EAbort says nothing; anything else
    // goes to OnException or shows its text in an error box.
    void HandleException(TObject* sender);
    void ShowException(const std::exception& e);

    void Minimize();
    void Restore();

    const std::string& HelpFile() const { return helpFile_; }
    void SetHelpFile(const std::string& file) { helpFile_ = file; }
    bool HelpContext(int context);
    bool HelpCommand(UINT command, ULONG_PTR data);

    // Hints show after HintPause ms of the mouse resting on a control whose
    // hints are on and go after HintHidePause ms, on leaving or on a click.
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show);
    int HintPause() const { return hintPause_; }
    void SetHintPause(int ms) { hintPause_ = ms; }
    int HintHidePause() const { return hintHidePause_; }
    void SetHintHidePause(int ms) { hintHidePause_ = ms; }
    // The hint shown now, or empty.
    std::string ShownHint();
    void CancelHint();

    HWND Handle();
    // The window boxes and help belong to: the active form's, else the
    // main form's (null when neither is shown).
    HWND ActiveWindowHandle();

    TExceptionEvent OnException;
    TMessageEvent OnMessage;

    // For the controls and forms.
    void MouseMessage(TControl* control, TMessage& m);
    void ControlDestroyed(TControl* control);
    void FormDestroyed(TCustomForm* form);
    std::vector<HWND> DisableTaskWindows(HWND except);
    void EnableTaskWindows(const std::vector<HWND>& windows);
    void HintTimer(UINT_PTR id);

private:
    void UpdateMouseControl(TControl* control);
    void HideHint();

    TCustomForm* mainForm_ = nullptr;
    bool showMainForm_ = true;
    bool terminated_ = false;
    std::string title_;
    std::string helpFile_;
    HWND handle_ = nullptr;
    bool showHint_ = true;
    int hintPause_ = 500;
    int hintHidePause_ = 2500;
    THintWindow* hintWindow_ = nullptr;
    TControl* hintControl_ = nullptr;
    bool hintDone_ = false;
    TControl* mouseControl_ = nullptr;
};

KN_EXPORT extern TApplication* Application;
