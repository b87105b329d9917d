/*
 * Edits the codec and key-frame interval held in a QDlgHAVData record. The first callback shows
 * the two codec choices and the interval; the second maps the selected button back to its codec
 * value and reads the interval.
 */
#include "converter/engine/ui/wDlgHAV.h"

#include <algorithm>

#include "converter/engine/ui/VCLUtils.h"

namespace framemill {

VCL_DEFINE_CLASS(TfrmDlgHAV, TFormDialog)

TfrmDlgHAV::TfrmDlgHAV(TComponent* owner) : TFormDialog(owner) {
    SetName("frmDlgHAV");
    SetClientSize(333, 159);
    radCompr = Place<TRadioGroup>(this, "radCompr", 8, 8, 220, 72, "Compression Method");
    boxKeyFrames = Place<TGroupBox>(this, "boxKeyFrames", 8, 86, 220, 64, "Key Frames");
    Place<TLabel>(boxKeyFrames, "labKFM", 8, 30, 100, 18, "Key frame every");
    edKFM = Place<TEdit>(boxKeyFrames, "edKFM", 116, 26, 42, 24);
    Place<TLabel>(boxKeyFrames, "labFrames", 162, 30, 54, 18, "frame(s)");
    PlaceOKCancel(240, 12, 240, 50);
}

bool DlgHAVShow(QDlgHAVData& data) {
    return ShowDialogForm<TfrmDlgHAV>(
        [&](TfrmDlgHAV& form) {
            form.SetCaption(data.Caption);
            form.radCompr->Items()->Add(data.ItemTexts[0]);
            form.radCompr->Items()->Add(data.ItemTexts[1]);
            // The second button is chosen only when its value alone matches. With values 10 and
            // 20, codec 20 selects it, while 10 or an unknown 30 selects the first.
            form.radCompr->SetItemIndex(
                data.ItemValues[1] == data.Codec && data.ItemValues[0] != data.Codec ? 1 : 0);
            TEdit_SetInt(form.edKFM, data.KeyFrames);
        },
        [&](TfrmDlgHAV& form) {
            const int index = std::clamp(form.radCompr->ItemIndex(), 0, 1);
            data.Codec = data.ItemValues[index];
            // A negative interval is stored as 0.
            data.KeyFrames = std::max<LONG>(TEdit_GetInt(form.edKFM, data.KeyFrames), 0);
        });
}

} // namespace framemill
