#pragma once
// The two-slider dialog (an effect's width and height): two sliders of one
// range that, while Link is checked, keep the offset they had when linking
// began. The Link box's state is remembered for the next call after OK.

#include "converter/engine/base/SafeProc.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/ui/CtlSlider.h"
#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

class TfrmDlgTwo : public TFormDialog {
    VCL_CLASS(TfrmDlgTwo, TFormDialog)

    explicit TfrmDlgTwo(TComponent* owner);

    TLabel* labVal1;
    TLabel* labVal2;
    TScrollBar* scr1;
    TScrollBar* scr2;
    TEdit* ed1;
    TEdit* ed2;
    TCheckBox* chkLink;
    QSliderRec Slider1;
    QSliderRec Slider2;
    bool Linked = false;
    double Ref1 = 0;
    double Ref2 = 0;
    QSafeRec Guard;

    void chkLinkClick(TObject* sender);
    void scr1Change(TObject* sender);
    void scr2Change(TObject* sender);

protected:
    void BeforeDestruction() override;

private:
    void Follow(QSliderRec& moved, double movedRef, QSliderRec& other, double otherRef);
};

bool DlgTwo(QDlgData& data);

} // namespace framemill
