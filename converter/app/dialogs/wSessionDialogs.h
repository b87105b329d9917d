#pragma once
// Three small dialogs: which sections of a session file to load or save
// (Select Session Contents), how many copies of the output picture the
// matrix command tiles into one (Create Matrix, with a drawn preview of the
// grid), and the program's name, version and home page (About...).

#include <functional>
#include <string>

#include "converter/app/processing/Processing.h"
#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

class TfrmSesOpt : public TFormDialog {
    VCL_CLASS(TfrmSesOpt, TFormDialog)

    explicit TfrmSesOpt(TComponent* owner);

    TGroupBox* boxWhat = nullptr;
    TCheckBox* chkOutput = nullptr;
    TCheckBox* chkFiles = nullptr;
    TCheckBox* chkOptic = nullptr;
    TCheckBox* chkNewSession = nullptr;
    TButton* btnHelp = nullptr;
};

class TfrmCompose : public TFormDialog {
    VCL_CLASS(TfrmCompose, TFormDialog)

    explicit TfrmCompose(TComponent* owner);

    TEdit* edNumX = nullptr;
    TEdit* edNumY = nullptr;
    TRadioGroup* radFileOrder = nullptr;
    TRadioGroup* radFinish = nullptr;
    TPanel* panSize = nullptr;
    TImage* Image1 = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnHelp = nullptr;
};

class TfrmAbout : public TFormDialog {
    VCL_CLASS(TfrmAbout, TFormDialog)

    explicit TfrmAbout(TComponent* owner);

    TPanel* Panel1 = nullptr;
    TLabel* labTitle = nullptr;
    TLabel* labDate = nullptr;
    TLabel* labCopr = nullptr;
    TLabel* labLink = nullptr;
};

bool DlgSessionOptions(const std::string& title, BOOL& output, BOOL& files, BOOL& effects, BOOL& newSession,
                       bool showNewSession);
// The cell size is the final size of the output settings.
bool DlgMatrix(QMatrixSettings& settings);
void DlgAbout();

// The point size of the cells' text: the largest of 5 to 24 points whose
// text fits inside the cell side less 6 pixels (5 when none does), by
// bisection over `measure`, which gives the text's size at a point size.
int MatrixFontSize(int cellSide, const std::function<SIZE(int points)>& measure);

// The home page the about dialog's link opens.
extern const char* const kHomePage;

} // namespace framemill
