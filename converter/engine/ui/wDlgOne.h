#pragma once
// The one-slider dialog: an effect's single value (and a format's quality
// or level) on a slider inside a group box captioned with what it is.

#include "converter/engine/effects/Impress.h"
#include "converter/engine/ui/CtlSlider.h"
#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

class TfrmDlgOne : public TFormDialog {
    VCL_CLASS(TfrmDlgOne, TFormDialog)

    explicit TfrmDlgOne(TComponent* owner);

    TGroupBox* GroupBox1;
    TScrollBar* ScrollBar1; // the slider's bar once it is bound
    TEdit* edValue;
    QSliderRec Slider;

    void ScrollBar1Change(TObject* sender);

protected:
    void BeforeDestruction() override;
};

// True after OK, with Value1 the slider's value.
bool DlgOne(QDlgData& data);

} // namespace framemill
