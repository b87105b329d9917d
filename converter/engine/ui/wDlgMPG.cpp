/*
 * Runs a modal dialog for choosing an MPEG format and a bit rate, typed in either of two units or
 * taken from a fixed list. DlgMPGShow fills the form from the caller's record and, after OK,
 * writes the format and rate back. In between, the handlers keep the two edits in step, working
 * through the Data pointer, which has to be set before ShowRate or a handler runs. Kilobits are
 * the leading unit; the kilobyte figure is derived from them by whole division by 8.
 */
#include "converter/engine/ui/wDlgMPG.h"

#include <algorithm>

#include "converter/engine/base/Basic.h"
#include "converter/engine/ui/VCLUtils.h"

namespace framemill {

VCL_DEFINE_CLASS(TfrmDlgMPG, TFormDialog)

namespace {

// Rates are in kilobits, so the entries named in kilobytes hold eight times that number: 300 gives
// 2400. DlgMPGShow adds the names to the list in this order, and a list position is then used as
// the index here.
const QMPGPresetItem kPresets[kMPGPresetCount] = {
    {"MPEG-1 Standard", 1125},
    {"MPEG-2 Standard", 4882},
    {"28 kilobits/sec (modem)", 28},
    {"300 kilobytes/sec (CDROM x 2)", 2400},
    {"600 kilobytes/sec (CDROM x 4)", 4800},
    {"1200 kilobytes/sec (CDROM x 8)", 9600},
    {"Custom", kUnsetMark},
};

} // namespace

// An index outside the table gives the nearest entry, so -1 would yield the first preset. A caller
// that has to notice a missing selection must test for it beforehand.
const QMPGPresetItem& MPGPreset(int index) {
    return kPresets[std::clamp(index, 0, kMPGPresetCount - 1)];
}

TfrmDlgMPG::TfrmDlgMPG(TComponent* owner) : TFormDialog(owner) {
    SetName("frmDlgMPG");
    SetClientSize(308, 260);
    boxFormat = Place<TGroupBox>(this, "boxFormat", 8, 8, 292, 58, "Format");
    radMpeg1 = Place<TRadioButton>(boxFormat, "radMpeg1", 16, 24, 110, 24, "MPEG-1");
    radMpeg2 = Place<TRadioButton>(boxFormat, "radMpeg2", 150, 24, 110, 24, "MPEG-2");
    boxDataRate = Place<TGroupBox>(this, "boxDataRate", 8, 74, 292, 140, "Data Rate");
    Place<TLabel>(boxDataRate, "labPresets", 12, 24, 100, 18, "Presets");
    lstPresets = Place<TComboBox>(boxDataRate, "lstPresets", 12, 42, 268, 24);
    lstPresets->SetStyle(csDropDownList);
    lstPresets->OnChange = [this](TObject* sender) { lstPresetsChange(sender); };
    Place<TLabel>(boxDataRate, "labBytes", 12, 80, 80, 18, "Byte Rate");
    edBytes = Place<TEdit>(boxDataRate, "edBytes", 96, 76, 80, 24);
    edBytes->OnExit = [this](TObject* sender) { edBytesExit(sender); };
    Place<TLabel>(boxDataRate, "labKBytes", 182, 80, 100, 18, "kilobytes/sec");
    Place<TLabel>(boxDataRate, "labBits", 12, 110, 80, 18, "Bit Rate");
    edBits = Place<TEdit>(boxDataRate, "edBits", 96, 106, 80, 24);
    edBits->OnExit = [this](TObject* sender) { edBitsExit(sender); };
    Place<TLabel>(boxDataRate, "labKBits", 182, 110, 100, 18, "kilobits/sec");
    PlaceOKCancel(124, 224, 216, 224);
}

void TfrmDlgMPG::ShowRate() {
    // std::clamp needs a lower bound that is not above the upper one, so a maximum below the
    // minimum is raised to it: limits of 1000 and 500 give 1000.
    Data->BitRate = std::clamp(Data->BitRate, Data->MinBitRate, std::max(Data->MinBitRate, Data->MaxBitRate));
    TEdit_SetInt(edBits, Data->BitRate);
    TEdit_SetInt(edBytes, Data->BitRate / 8);
}

void TfrmDlgMPG::lstPresetsChange(TObject*) {
    const int index = lstPresets->ItemIndex();
    // With no selection or with Custom the rate stays as it is and both edits open for typing;
    // another entry sets the rate and locks them.
    if (index < 0 || MPGPreset(index).BitRate == kUnsetMark) {
        TEdit_Enable(edBytes, true);
        TEdit_Enable(edBits, true);
        return;
    }
    Data->BitRate = MPGPreset(index).BitRate;
    ShowRate();
    TEdit_Enable(edBytes, false);
    TEdit_Enable(edBits, false);
}

void TfrmDlgMPG::edBitsExit(TObject*) {
    const LONG maximum = std::max(Data->MinBitRate, Data->MaxBitRate);
    const LONG bits = std::clamp(TEdit_GetInt(edBits, Data->BitRate), Data->MinBitRate, maximum);
    TEdit_SetInt(edBits, bits);
    TEdit_SetInt(edBytes, bits / 8);
}

void TfrmDlgMPG::edBytesExit(TObject*) {
    const LONG maximum = std::max(Data->MinBitRate, Data->MaxBitRate);
    // Kilobytes times 8 in 64 bits: a huge number typed is clamped, not wrapped.
    const long long bytes = TEdit_GetInt(edBytes, Data->BitRate / 8);
    // With a maximum of 1000, a typed 150 becomes 1200, is held to 1000, and the byte edit is
    // rewritten as 125.
    const LONG bits = static_cast<LONG>(std::clamp<long long>(bytes * 8, Data->MinBitRate, maximum));
    TEdit_SetInt(edBits, bits);
    TEdit_SetInt(edBytes, bits / 8);
}

bool DlgMPGShow(QDlgMPGData& data) {
    return ShowDialogForm<TfrmDlgMPG>(
        [&](TfrmDlgMPG& form) {
            form.Data = &data;
            form.SetCaption(data.Caption);
            for (const QMPGPresetItem& p : kPresets)
                form.lstPresets->Items()->Add(p.Name);
            if (data.Format == 1)
                form.radMpeg1->SetChecked(true);
            else
                form.radMpeg2->SetChecked(true);
            form.ShowRate();
            form.lstPresets->SetItemIndex(-1);
        },
        [&](TfrmDlgMPG& form) {
            data.Format = form.radMpeg1->Checked() ? 1 : 2;
            const LONG maximum = std::max(data.MinBitRate, data.MaxBitRate);
            data.BitRate = std::clamp(TEdit_GetInt(form.edBits, data.BitRate), data.MinBitRate, maximum);
        });
}

} // namespace framemill
