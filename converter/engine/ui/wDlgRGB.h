#pragma once
// The red, green and blue dialog: three sliders of one range that, while
// Link is checked, move together keeping the offsets they had when linking
// began; Make Equal gives green and blue the red value. The Link box's
// state is remembered for the next call after OK.

#include "converter/engine/base/SafeProc.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/ui/CtlSlider.h"
#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

class TfrmDlgRGB : public TFormDialog {
    VCL_CLASS(TfrmDlgRGB, TFormDialog)

    explicit TfrmDlgRGB(TComponent* owner);

    TGroupBox* GroupBox1;
    TLabel* labRed;
    TLabel* labGreen;
    TLabel* labBlue;
    TScrollBar* scrRed;
    TScrollBar* scrGreen;
    TScrollBar* scrBlue;
    TEdit* edRed;
    TEdit* edGreen;
    TEdit* edBlue;
    TCheckBox* chkLink;
    TButton* btnMakeEqual;
    QSliderRec Sliders[3]; // red, green, blue
    bool Linked = false;
    double Refs[3] = {};
    QSafeRec Guard;

    void chkLinkClick(TObject* sender);
    void scrRedChange(TObject*) { Moved(0); }
    void scrGreenChange(TObject*) { Moved(1); }
    void scrBlueChange(TObject*) { Moved(2); }
    void btnMakeEqualClick(TObject* sender);

protected:
    void BeforeDestruction() override;

private:
    void Moved(int index);
    void TakeReferences();
};

bool DlgRGB(QDlgData& data);

} // namespace framemill
