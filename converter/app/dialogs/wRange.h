#pragma once
// Three small dialogs of the edit commands: where the selected video
// effects start and end (Video Effects Range), how many times to paste or
// duplicate (Paste/Duplicate) and how long a silence lasts (Silence).

#include "converter/app/windows/AppDialogs.h"
#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

class TfrmOpticRange : public TFormDialog {
    VCL_CLASS(TfrmOpticRange, TFormDialog)

    explicit TfrmOpticRange(TComponent* owner);

    TGroupBox* boxStart = nullptr;
    TEdit* edStart = nullptr;
    TButton* btnStart = nullptr;
    TCheckBox* chkFlexStart = nullptr;
    TGroupBox* boxEnd = nullptr;
    TEdit* edEnd = nullptr;
    TButton* btnEnd = nullptr;
    TCheckBox* chkFlexEnd = nullptr;
    TButton* btnHelp = nullptr;
};

class TfrmDuplicate : public TFormDialog {
    VCL_CLASS(TfrmDuplicate, TFormDialog)

    explicit TfrmDuplicate(TComponent* owner);

    TGroupBox* GroupBox1 = nullptr;
    TEdit* edValue = nullptr;
    TLabel* labMax = nullptr;
};

class TfrmEditSilence : public TFormDialog {
    VCL_CLASS(TfrmEditSilence, TFormDialog)

    explicit TfrmEditSilence(TComponent* owner);

    TGroupBox* boxEdit = nullptr;
    TEdit* edValue = nullptr;
    TButton* btnHelp = nullptr;
};

class TfrmGoto : public TFormDialog {
    VCL_CLASS(TfrmGoto, TFormDialog)

    explicit TfrmGoto(TComponent* owner);

    TGroupBox* boxEdit = nullptr;
    TEdit* edPos = nullptr;
    TLabel* labMaxVal = nullptr;
    TButton* btnHelp = nullptr;
};

bool DlgOpticRange(QOpticRangeData& data);
bool DlgDuplicate(LONG& count, LONG maximum);
bool DlgEditSilence(double& seconds);
// position in/out: a 0-based frame or seconds by the video unit; relative
// out: the text began with '+' or '-'; maximum: the last frame or time.
bool DlgGotoFrame(double& position, bool& relative, double maximum);

} // namespace framemill
