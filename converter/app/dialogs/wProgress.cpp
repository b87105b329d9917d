/*
 * Shows how far a processing run has got and collects the user's wish to end it early. At most one
 * window lives at a time, kept beside the run state in a record that the Progress functions share.
 * A run calls ProgressShow first, then the label, bar and time updates, and ProgressDone last.
 * Label and bar updates also process waiting messages, which lets a click on Stop be handled while
 * the run is busy. That click goes through the close query to the abort dialog, whose answer
 * becomes the state that the run has to poll with ProgressState.
 */
#include "converter/app/dialogs/wProgress.h"

#include <cmath>
#include <memory>

#include "converter/engine/base/miscprocs.h"
#include "converter/engine/ui/VCLUtils.h"
#include "platform/user/Input.h"

namespace framemill {

VCL_DEFINE_CLASS(TfrmProgress, TFormDialog)
VCL_DEFINE_CLASS(TfrmAbort, TFormDialog)

namespace {

constexpr int kBarRange = 10000; // percent with two decimals
constexpr const char* kNoTime = "--:--:--";

// The state is kept here rather than in the form, so ProgressState can be asked whether or not a
// window exists. The form pointer is null before the first ProgressShow, after ProgressDone and
// when creating the window failed.
struct ProgressUnit {
    TfrmProgress* form = nullptr;
    bool created = false;
    LONG state = 0;
} g_progress;

// Stop, Escape and the close box all ask to close; while the run goes on
// the abort dialog decides.
void ProgressCloseQuery(bool& canClose) {
    // States 2 and 3 mean that a stop or abort has already been asked for, so the question is not
    // put a second time.
    if (g_progress.state != 1) {
        canClose = true;
        return;
    }
    switch (DlgAbortProcessing()) {
    case kAbortDelete:
        g_progress.state = 3;
        break;
    case kAbortStop:
        g_progress.state = 2;
        break;
    default:
        break;
    }
    // Continue leaves the state at 1 and so keeps the window open; both other answers have moved
    // it on and let the window close.
    canClose = g_progress.state != 1;
}

// Positions count from the corner of the bar, which is the parent of the panel. A bar of 376 by 18
// gives a panel of 80 by 14 at left 148, top 2.
void CentreNoData(TPanel* panel, TProgressBar* bar) {
    const int width = 80, height = std::max(bar->Height() - 4, 10);
    panel->SetBounds((bar->Width() - width) / 2, (bar->Height() - height) / 2, width, height);
}

} // namespace

TfrmProgress::TfrmProgress(TComponent* owner) : TFormDialog(owner) {
    SetName("frmProgress");
    SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize});
    SetKeyPreview(true);
    SetClientSize(400, 190);
    labInfo1 = Place<TLabel>(this, "labInfo1", 12, 10, 376, 16);
    Bar1 = Place<TProgressBar>(this, "Bar1", 12, 28, 376, 18);
    labInfo2 = Place<TLabel>(this, "labInfo2", 12, 56, 376, 16);
    Bar2 = Place<TProgressBar>(this, "Bar2", 12, 74, 376, 18);
    for (TProgressBar* bar : {Bar1, Bar2}) {
        bar->SetMin(0);
        bar->SetMax(kBarRange);
        bar->SetSmooth(true);
    }
    panNoData1 = Place<TPanel>(Bar1, "panNoData1", 0, 0, 80, 14, "No data");
    panNoData2 = Place<TPanel>(Bar2, "panNoData2", 0, 0, 80, 14, "No data");
    for (TPanel* p : {panNoData1, panNoData2}) {
        p->SetBevelOuter(bvNone);
        p->SetVisible(false);
    }
    CentreNoData(panNoData1, Bar1);
    CentreNoData(panNoData2, Bar2);
    Place<TLabel>(this, "labElapsedText", 12, 108, 110, 16, "Elapsed Time:");
    labElapsed = Place<TLabel>(this, "labElapsed", 130, 108, 100, 16, kNoTime);
    Place<TLabel>(this, "labRemainingText", 12, 128, 110, 16, "Remaining Time:");
    labRemaining = Place<TLabel>(this, "labRemaining", 130, 128, 100, 16, kNoTime);
    labRemaining->Font()->SetStyle(TFontStyles{fsBold});
    btnMin = PlaceButton("btnMin", "Minimize", 212, 152, 0, false, false);
    btnStop = PlaceButton("btnStop", "Stop", 304, 152, 0, false, false);
    framemill::SetHint(btnMin, "Minimize application");
    framemill::SetHint(btnStop, "Stop processing");
    btnMin->OnClick = [](TObject*) { Application->Minimize(); };
    btnStop->OnClick = [this](TObject*) { Close(); };
    // Clearing the key marks it as handled. Close then takes the same path as the Stop button and
    // the close box, so Escape cannot skip the question.
    OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
        if (key == VK_ESCAPE) {
            key = 0;
            Close();
        }
    };
    OnCloseQuery = [](TObject*, bool& canClose) { ProgressCloseQuery(canClose); };
    // Closing only hides the window. The form must outlive it, because the run may still send
    // updates through the shared pointer until ProgressDone frees it.
    OnClose = [](TObject*, TCloseAction& action) { action = caHide; };
}

TfrmAbort::TfrmAbort(TComponent* owner) : TFormDialog(owner) {
    SetName("frmAbort");
    SetCaption("Abort Processing");
    SetClientSize(360, 110);
    Place<TLabel>(this, "labQuestion", 16, 14, 328, 18, "What should Movimill do?");
    btnContinue = Place<TButton>(this, "btnContinue", 16, 44, 140, 28, "Continue Processing");
    btnStop = Place<TButton>(this, "btnStop", 164, 44, 70, 28, "Stop");
    btnAbort = Place<TButton>(this, "btnAbort", 16, 76, 218, 28, "Abort (delete output file)");
    btnContinue->SetDefault(true);
    // Builds the click handler for one answer. The value is captured by copy because the handler
    // runs long after this constructor has returned. All three buttons end the dialog with mrOk,
    // so the caller has to read the answer field, not the modal result.
    auto answerWith = [this](LONG value) {
        return [this, value](TObject*) {
            answer = value;
            SetModalResult(mrOk);
        };
    };
    btnContinue->OnClick = answerWith(kAbortContinue);
    btnStop->OnClick = answerWith(kAbortStop);
    btnAbort->OnClick = answerWith(kAbortDelete);
}

// Continue is the result unless a button says otherwise: closing the dialog without a choice, or
// an exception while creating or showing it, lets the run go on and never deletes output.
LONG DlgAbortProcessing() {
    LONG answer = kAbortContinue;
    try {
        std::unique_ptr<TfrmAbort, FormFree> form(TCustomForm::CreateNew<TfrmAbort>(Application));
        form->SetPosition(poScreenCenter);
        form->answer = kAbortContinue;
        form->ShowModal();
        answer = form->answer;
    } catch (...) {
        answer = kAbortContinue;
    }
    return answer;
}

// The upper limit is 360000 seconds: 359999 is still formatted, 360000 gives the dashes. The
// finite test comes first because a NaN would pass all the comparisons that follow.
std::string ProgressTimeText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 1 || seconds >= 100.0 * 3600)
        return kNoTime;
    return SecToStr(1 | 2 | 4 | 16, seconds);
}

// Reuses a window that still exists, resetting its state, texts and bars, so calling it twice does
// not create a second one.
void ProgressShow(const std::string& caption, bool videoUsed, bool audioUsed) {
    if (!g_progress.form) {
        g_progress.state = 0;
        g_progress.created = false;
        try {
            g_progress.form = TCustomForm::CreateNew<TfrmProgress>(Application);
            g_progress.form->SetPosition(poScreenCenter);
            g_progress.created = true;
        } catch (...) {
            // The run can go on without a window: the state stays 0 and the update functions
            // return at once.
            g_progress.form = nullptr;
        }
    }
    TfrmProgress* f = g_progress.form;
    if (!f)
        return;
    g_progress.state = 1;
    f->SetCaption(caption);
    f->labElapsed->SetCaption(kNoTime);
    f->labRemaining->SetCaption(kNoTime);
    f->panNoData1->SetVisible(!videoUsed);
    f->panNoData2->SetVisible(!audioUsed);
    for (TProgressBar* bar : {f->Bar1, f->Bar2}) {
        bar->SetMax(kBarRange);
        bar->SetPosition(0);
    }
    f->labInfo1->SetCaption("");
    f->labInfo2->SetCaption("");
    f->Show();
    // Lets the new window paint before the work starts. Clicks are handled here too, so the state
    // may already differ from 1 on return.
    Application->ProcessMessages();
}

// Index 0 is the upper label, 1 the lower. Message handlers run inside this call, so a caller
// should look at ProgressState afterwards.
void ProgressSetLabel(LONG index, const std::string& text) {
    TfrmProgress* f = g_progress.form;
    if (!f)
        return;
    if (index == 0 || index == 1) {
        TLabel* label = index == 0 ? f->labInfo1 : f->labInfo2;
        label->SetCaption(text);
        label->Repaint();
    } else {
        ErrorBox("Invalid progress label.");
    }
    Application->ProcessMessages();
}

void ProgressSetBar(LONG index, const std::string& text, double percent) {
    TfrmProgress* f = g_progress.form;
    if (!f)
        return;
    // Two decimals survive: 45.678 becomes 4567.8 and then position 4567 of 10000. Values outside
    // 0 to 100 are clamped, while NaN and both infinities count as 0.
    const double scaled = std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) * 100 : 0;
    (index == 0 ? f->Bar1 : f->Bar2)->SetPosition(static_cast<int>(std::trunc(scaled)));
    ProgressSetLabel(index, text);
}

// Unlike the label and bar updates, this one does not process messages itself.
void ProgressSetTimes(double elapsed, double remaining) {
    TfrmProgress* f = g_progress.form;
    if (!f)
        return;
    f->labElapsed->SetCaption(ProgressTimeText(elapsed));
    f->labRemaining->SetCaption(ProgressTimeText(remaining));
}

// Resets the state to 0, so a stop or abort has to be read before this call. Calling it without a
// window does nothing.
void ProgressDone() {
    if (!g_progress.form)
        return;
    g_progress.state = 0;
    TfrmProgress* f = g_progress.form;
    // The pointer is cleared before the form is freed, so code that runs during destruction finds
    // no window instead of a dying one.
    g_progress.form = nullptr;
    g_progress.created = false;
    f->Free();
}

LONG ProgressState() {
    return g_progress.state;
}

// Without a window the request is dropped. An abort may still replace an earlier stop.
void ProgressSetState(LONG state) {
    // A stop asked for later does not undo an abort the user chose.
    if (g_progress.form && !(g_progress.state == 3 && state == 2))
        g_progress.state = state;
}

TfrmProgress* ProgressForm() {
    return g_progress.form;
}

} // namespace framemill
