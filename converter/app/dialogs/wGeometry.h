#pragma once
// The geometry of the output: the scale size and scaling method (Video Size
// Settings), the crop margins on the scaled picture (Crop) and the rotation
// (Rotate Image). Each dialog edits a private copy of the output settings
// and copies it back whole only on OK.

#include "converter/app/model/Common.h"
#include "converter/engine/base/SafeProc.h"
#include "converter/engine/ui/CtlPreview.h"
#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

class TfrmRescale : public TFormDialog {
    VCL_CLASS(TfrmRescale, TFormDialog)

    explicit TfrmRescale(TComponent* owner);

    TPageControl* PageControl1 = nullptr;
    TTabSheet* tabBasic = nullptr;
    TTabSheet* tabAdvanced = nullptr;
    TGroupBox* boxResolution = nullptr;
    TCheckBox* chkAutoRes = nullptr;
    TEdit* edWidth = nullptr;
    TEdit* edHeight = nullptr;
    TButton* btnSelRes = nullptr;
    TCheckBox* chkAspect = nullptr;
    TEdit* edRatio = nullptr;
    TEdit* edDivBy = nullptr;
    TRadioButton* radResample = nullptr;
    TRadioButton* radResize = nullptr;
    TEdit* edSmaller = nullptr;
    TButton* btnSelSmaller = nullptr;
    TEdit* edLarger = nullptr;
    TButton* btnSelLarger = nullptr;
    TPanel* panBorderColor = nullptr;
    TButton* btnHelp = nullptr;
};

class TfrmCrop : public TFormDialog {
    VCL_CLASS(TfrmCrop, TFormDialog)

    explicit TfrmCrop(TComponent* owner);

    TPanel* panView = nullptr;
    TEdit* edLeft = nullptr;
    TEdit* edTop = nullptr;
    TEdit* edRight = nullptr;
    TEdit* edBottom = nullptr;
    TEdit* edWidth = nullptr;
    TEdit* edHeight = nullptr;
    TEdit* edRatio = nullptr;
    TCheckBox* chkResize = nullptr;
    TButton* btnNoCrop = nullptr;
    TButton* btnHelp = nullptr;
    QPreviewRec preview;
    RECT lastRect{}; // the crop rectangle drawn last, in display pixels
};

class TfrmRotate : public TFormDialog {
    VCL_CLASS(TfrmRotate, TFormDialog)

    explicit TfrmRotate(TComponent* owner);

    TSpeedButton* btnNoChange = nullptr;
    TSpeedButton* btnRight = nullptr;
    TSpeedButton* btnLeft = nullptr;
    TSpeedButton* btnUpside = nullptr;
    TButton* btnHelp = nullptr;
};

bool DlgRescale(QOutSet& settings);
// The image is the caller's preview frame at the scale size; it is only shown.
bool DlgCrop(QOutSet& settings, Qimg& preview);
bool DlgRotate(QOutSet& settings);

// The program-wide fixed-aspect flag of the rescale dialog.
bool& RescaleFixedAspect();

// The rotation of a code: "No Rotation", "90 degrees", "180 degrees",
// "-90 degrees", nothing for another code.
std::string RotationText(LONG code);
// "No Cropping" or the four margins "left, top, right, bottom" cut to 18
// characters.
std::string CropText(const QOutSet& settings);

} // namespace framemill
