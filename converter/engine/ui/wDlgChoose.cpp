/*
 * Shows one to five choices as radio buttons and turns the chosen one back into its value. The
 * first callback fills and sizes the form, and the second writes the choice into the same data
 * record.
 */
#include "converter/engine/ui/wDlgChoose.h"

#include <algorithm>

namespace framemill {

VCL_DEFINE_CLASS(TfrmDlgSelect, TFormDialog)

namespace {
constexpr int kDesignedGroupHeight = 66;
}

TfrmDlgSelect::TfrmDlgSelect(TComponent* owner) : TFormDialog(owner) {
    SetName("frmDlgSelect");
    SetClientSize(340, 91);
    radOpt = Place<TRadioGroup>(this, "radOpt", 8, 12, 205, kDesignedGroupHeight);
    PlaceOKCancel(240, 12, 240, 50);
}

bool DlgChoose(QDlgChooseData& data) {
    return ShowDialogForm<TfrmDlgSelect>(
        [&](TfrmDlgSelect& form) {
            form.SetCaption(data.Caption);
            // The clamped count is stored back because the second callback uses it to limit the
            // index.
            data.Count = std::clamp<LONG>(data.Count, 1, 5);
            for (LONG i = 0; i < data.Count; ++i)
                form.radOpt->Items()->Add(data.ItemTexts[i]);
            int selected = 0;
            // The first matching value wins, and a value found nowhere selects item 0.
            for (LONG i = 0; i < data.Count; ++i)
                if (data.ItemValues[i] == data.Value) {
                    selected = static_cast<int>(i);
                    break;
                }
            form.radOpt->SetItemIndex(selected);
            if (data.Count >= 3) {
                // Up to two choices fit the designed height of 66. Five need 5 * 20 + 26 = 126, so
                // group and form both grow by 60.
                const int height = static_cast<int>(data.Count) * 20 + 26;
                const int growth = height - form.radOpt->Height();
                form.radOpt->SetHeight(height);
                form.SetClientHeight(form.ClientHeight() + growth);
            }
        },
        [&](TfrmDlgSelect& form) {
            // No selection, index -1, counts as the first choice.
            const int index = std::clamp(form.radOpt->ItemIndex(), 0, static_cast<int>(data.Count) - 1);
            data.Value = data.ItemValues[index];
        });
}

} // namespace framemill
