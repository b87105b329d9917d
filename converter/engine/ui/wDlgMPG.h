#pragma once
// The MPEG settings dialog: MPEG-1 or MPEG-2 and the bit rate, typed as
// kilobits or kilobytes per second or taken from a preset.

#include <string>

#include "converter/engine/ui/wFormDialog.h"

namespace framemill {

struct QDlgMPGData {
    std::string Caption;
    LONG Format = 1; // 1 MPEG-1, 2 MPEG-2
    LONG MinBitRate = 1;
    LONG MaxBitRate = 1;
    LONG BitRate = 1; // kilobits per second
};

struct QMPGPresetItem {
    std::string Name;
    LONG BitRate; // kilobits per second; the unset mark for "Custom"
};

constexpr int kMPGPresetCount = 7;
const QMPGPresetItem& MPGPreset(int index);

class TfrmDlgMPG : public TFormDialog {
    VCL_CLASS(TfrmDlgMPG, TFormDialog)

    explicit TfrmDlgMPG(TComponent* owner);

    TGroupBox* boxFormat;
    TRadioButton* radMpeg1;
    TRadioButton* radMpeg2;
    TGroupBox* boxDataRate;
    TComboBox* lstPresets;
    TEdit* edBytes;
    TEdit* edBits;
    QDlgMPGData* Data = nullptr;

    void lstPresetsChange(TObject* sender);
    void edBytesExit(TObject* sender);
    void edBitsExit(TObject* sender);
    // The edits from the record's bit rate, clamped.
    void ShowRate();
};

bool DlgMPGShow(QDlgMPGData& data);

} // namespace framemill
