#pragma once
// The progress window of a processing run: two labelled bars (video and
// audio), the elapsed and the remaining time, Minimize and Stop. Stopping
// asks with the "Abort Processing" dialog whether to go on, stop (what was
// written stays) or abort (the output is deleted); the answer is left in
// the progress state, which the processing driver's progress report reads.

#include <string>

#include "converter/engine/ui/wFormDialog.h"
#include "platform/base/Types.h"

namespace framemill {

class TfrmProgress : public TFormDialog {
    VCL_CLASS(TfrmProgress, TFormDialog)

    explicit TfrmProgress(TComponent* owner);

    TLabel* labInfo1 = nullptr;
    TLabel* labInfo2 = nullptr;
    TProgressBar* Bar1 = nullptr;
    TProgressBar* Bar2 = nullptr;
    TPanel* panNoData1 = nullptr; // "No data" over an unused bar
    TPanel* panNoData2 = nullptr;
    TLabel* labElapsed = nullptr;
    TLabel* labRemaining = nullptr;
    TButton* btnMin = nullptr;
    TButton* btnStop = nullptr;
};

class TfrmAbort : public TFormDialog {
    VCL_CLASS(TfrmAbort, TFormDialog)

    explicit TfrmAbort(TComponent* owner);

    TButton* btnContinue = nullptr;
    TButton* btnStop = nullptr;
    TButton* btnAbort = nullptr;
    LONG answer = 0;
};

// Answers of the abort dialog.
constexpr LONG kAbortContinue = 0;
constexpr LONG kAbortDelete = 1;
constexpr LONG kAbortStop = 2;

void ProgressShow(const std::string& caption, bool videoUsed, bool audioUsed);
void ProgressSetLabel(LONG index, const std::string& text);
void ProgressSetBar(LONG index, const std::string& text, double percent);
void ProgressSetTimes(double elapsed, double remaining);
void ProgressDone();
// 0 not running, 1 running, 2 stop requested, 3 abort requested.
LONG ProgressState();
// A stop or abort the program asks for itself (while the window exists).
void ProgressSetState(LONG state);
// The window while it exists (for tests and the main window), else null.
TfrmProgress* ProgressForm();
LONG DlgAbortProcessing();
// A time of the window: "hh:mm:ss", or "--:--:--" below one second, for
// 100 hours or more and for a time that is not a number.
std::string ProgressTimeText(double seconds);

} // namespace framemill
