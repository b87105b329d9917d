/*
 * Runs the modal dialog that picks the AVI compressor and its settings. DlgAVI allocates one
 * zeroed data block, lends it to the form and shows it; the first activation loads the codec
 * catalogue, fills the list and shows the current options. Choosing a row copies its catalogue
 * entry into Data->Current, from which the controls are refreshed. The edited quality, key-frame
 * and data-rate values return to that record only in ReadControls, after OK. Data must therefore
 * be set before the form is shown and stay valid until ReadControls is done.
 */
#include "converter/engine/ui/wDlgAVI.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFBasic.h"
#include "converter/engine/ui/VCLUtils.h"

namespace framemill {

VCL_DEFINE_CLASS(TfrmDlgAVI, TFormDialog)

namespace {

// Compares two four-character codes byte by byte without regard to case, so "cvid" matches "CVID".
// The casts to unsigned char keep bytes above 127 within the range toupper accepts.
bool SameCode(DWORD a, DWORD b) {
    for (int i = 0; i < 4; ++i) {
        const int ca = std::toupper(static_cast<unsigned char>((a >> (8 * i)) & 0xFF));
        const int cb = std::toupper(static_cast<unsigned char>((b >> (8 * i)) & 0xFF));
        if (ca != cb)
            return false;
    }
    return true;
}

// The position of the first record with the code, or 0.
LONG FindCode(const QAviDlgData& data, DWORD handler) {
    // The result 0 also stands for "no match" and for an empty list, so the caller has to test
    // List[0] before using it.
    for (LONG i = 0; i < data.Count && i < kAviCodecListSize && data.List[i]; ++i)
        if (SameCode(data.List[i]->Handler, handler))
            return i;
    return 0;
}

// One zero among the three values is enough for "not supported"; 640, 480 and 24 give "640x480,
// 24-bit".
std::string Resolution(LONG width, LONG height, LONG bits) {
    if (width == 0 || height == 0 || bits == 0)
        return "not supported";
    return std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(bits) + "-bit";
}

} // namespace

// Only builds the controls. Data is still null here, so all work that needs it waits for the first
// activation.
TfrmDlgAVI::TfrmDlgAVI(TComponent* owner) : TFormDialog(owner) {
    SetName("frmDlgAVI");
    SetClientSize(443, 384);
    OnActivate = [this](TObject* sender) { FormActivate(sender); };

    auto* labWhat = Place<TLabel>(this, "labWhat", 8, 11, 80, 18, "&Show:");
    lstWhat = Place<TComboBox>(this, "lstWhat", 92, 8, 343, 24);
    lstWhat->SetStyle(csDropDownList);
    lstWhat->OnChange = [this](TObject* sender) { lstWhatChange(sender); };
    labWhat->SetFocusControl(lstWhat);
    auto* labCodecs = Place<TLabel>(this, "labCodecs", 8, 38, 200, 18, "&Compressor:");
    lstCodecs = Place<TListBox>(this, "lstCodecs", 8, 58, 427, 94);
    lstCodecs->OnClick = [this](TObject* sender) { lstCodecsClick(sender); };
    labCodecs->SetFocusControl(lstCodecs);

    labQualityTitle = Place<TLabel>(this, "labQualityTitle", 8, 160, 200, 18, "Compression &Quality:");
    barQuality = Place<TScrollBar>(this, "barQuality", 8, 182, 360, 17);
    barQuality->OnChange = [this](TObject* sender) { barQualityChange(sender); };
    labQualityTitle->SetFocusControl(barQuality);
    labQuality = Place<TLabel>(this, "labQuality", 378, 181, 57, 18, "0%");

    chkKFM = Place<TCheckBox>(this, "chkKFM", 8, 210, 150, 24, "&Key Frame Every");
    chkKFM->OnClick = [this](TObject* sender) { chkKFMClick(sender); };
    edKFM = Place<TEdit>(this, "edKFM", 162, 210, 60, 24);
    labKFM = Place<TLabel>(this, "labKFM", 228, 214, 60, 18, "frames");
    chkDataRate = Place<TCheckBox>(this, "chkDataRate", 8, 240, 150, 24, "&Data Rate");
    chkDataRate->OnClick = [this](TObject* sender) { chkDataRateClick(sender); };
    edDataRate = Place<TEdit>(this, "edDataRate", 162, 240, 60, 24);
    labDataRate = Place<TLabel>(this, "labDataRate", 228, 244, 60, 18, "kB/sec");

    // With mrNone a click leaves the dialog open. The button is enabled per codec in
    // SelectionChange.
    btnConfig = PlaceButton("btnConfig", "Con&figure...", 320, 208, mrNone, false, false);
    btnConfig->SetWidth(115);
    btnConfig->OnClick = [this](TObject* sender) { btnConfigClick(sender); };
    btnAbout = PlaceButton("btnAbout", "&About...", 320, 240, mrNone, false, false);
    btnAbout->SetWidth(115);
    btnAbout->OnClick = [this](TObject* sender) { btnAboutClick(sender); };

    boxCodecInfo = Place<TGroupBox>(this, "boxCodecInfo", 8, 274, 330, 102, "Codec Information");
    Place<TLabel>(boxCodecInfo, "labFCCTitle", 10, 26, 70, 18, "FourCC:");
    labFCC = Place<TLabel>(boxCodecInfo, "labFCC", 10, 48, 150, 18);
    Place<TLabel>(boxCodecInfo, "labEncodeTitle", 10, 74, 70, 18, "Encoder:");
    labEncode = Place<TLabel>(boxCodecInfo, "labEncode", 80, 74, 60, 18);
    Place<TLabel>(boxCodecInfo, "labResTitle", 168, 26, 150, 18, "Image Resolution:");
    Place<TLabel>(boxCodecInfo, "labInResTitle", 168, 48, 50, 18, "Before:");
    labInRes = Place<TLabel>(boxCodecInfo, "labInRes", 220, 48, 106, 18);
    Place<TLabel>(boxCodecInfo, "labOutResTitle", 168, 74, 50, 18, "After:");
    labOutRes = Place<TLabel>(boxCodecInfo, "labOutRes", 220, 74, 106, 18);
    // Keeps these labels at their placed size while their captions change with each codec.
    for (TLabel* l : {labFCC, labEncode, labInRes, labOutRes})
        l->SetAutoSize(false);

    PlaceOKCancel(351, 312, 351, 348);
}

// Loads the catalogue into Data and builds Data->Current from the stored options. An exception
// passes on to FormActivate after the cursor is restored.
void TfrmDlgAVI::InitControls() {
    CursorWait();
    try {
        lstCodecs->Clear();
        lstCodecs->Items()->Add("   Retrieving codec info, please wait...");
        lstWhat->Items()->Clear();
        // The order of these items is the filter number that FillList takes, so the two must
        // change together.
        lstWhat->Items()->Add("Codecs compatible with current settings");
        lstWhat->Items()->Add("All compression capable codecs");
        lstWhat->Items()->Add("All installed codecs");
        lstWhat->SetItemIndex(0);
        ShowInfo(nullptr);
        // Lets the waiting text be painted before the catalogue is read, which holds up the
        // message loop.
        ProcessMessages();

        Data->Count = AviCodecs(Data->List, Data->Width, Data->Height, Data->Bits);
        _memalloc_(Data->Current, static_cast<LONG>(sizeof(QAviCodecRec)), __LINE__, 0,
                   "wDlgAVI.InitControls.Current");
        std::memset(static_cast<void*>(Data->Current), 0, sizeof(QAviCodecRec));
        AviGetOptions(*Data->Current);
        // The catalogue's entry for the current code, with the current
        // key frames, data rate and quality.
        const QAviCodecRec options = *Data->Current;
        const LONG found = FindCode(*Data, options.Handler);
        if (Data->List[found])
            *Data->Current = *Data->List[found];
        AviOptSetKeyFrames(*Data->Current, options.KeyFrames);
        AviOptSetDataRate(*Data->Current, options.DataRate);
        AviOptSetQuality(*Data->Current, options.Quality);
    } catch (...) {
        CursorNormal();
        throw;
    }
    CursorNormal();
}

void TfrmDlgAVI::FillList(int filter) {
    lstCodecs->Clear();
    int row = 0, selected = -1;
    // The list ends at its full size, at a null entry or at an entry whose Number is not positive,
    // whichever comes first.
    for (LONG pos = 0; pos < kAviCodecListSize && Data->List[pos] && Data->List[pos]->Number > 0; ++pos) {
        const QAviCodecRec& entry = *Data->List[pos];
        const bool take = filter == 0 ? entry.Compatible != 0 : filter == 1 ? entry.CanEncode != 0 : true;
        if (!take)
            continue;
        lstCodecs->Items()->Add(ShortText(entry.Description, 128));
        // Rows and list positions differ once entries are filtered out. If positions 0, 2 and 5
        // pass, RowMap starts 0, 2, 5 and row 1 leads to List[2].
        Data->RowMap[row] = pos;
        // The first row with the current code wins; if the filter hides that code, row 0 is
        // selected below.
        if (selected < 0 && Data->Current && SameCode(entry.Handler, Data->Current->Handler))
            selected = row;
        ++row;
    }
    if (row > 0)
        lstCodecs->SetItemIndex(selected >= 0 ? selected : 0);
}

// Shows Data->Current, not the selected list entry, so a caller that wants the entry's settings
// must copy them first.
void TfrmDlgAVI::RefreshControls() {
    const QAviCodecRec& r = *Data->Current;
    const bool quality = r.SupportsQuality != 0;
    labQualityTitle->SetEnabled(quality);
    labQuality->SetEnabled(quality);
    barQuality->SetEnabled(quality);
    // A stored quality of 150 is shown as 100. Without quality support the range shrinks to 0 ...
    // 0 and the label reads 0%.
    if (quality)
        barQuality->SetParams(std::clamp<LONG>(r.Quality, 0, 100), 0, 100);
    else
        barQuality->SetParams(0, 0, 0);
    // Called directly so that the percentage is right even when the bar's position did not change.
    barQualityChange(barQuality);

    // A value of 0 means the option is off. The edit is set after the check box, so its state here
    // overrides whatever a click handler run by SetChecked did, and it also takes codec support
    // into account.
    auto refresh = [](TCheckBox* check, TEdit* edit, TLabel* label, bool supported, LONG value) {
        check->SetEnabled(supported);
        check->SetChecked(value > 0);
        TEdit_SetInt(edit, value);
        TEdit_Enable(edit, value > 0 && check->Enabled());
        label->SetEnabled(check->Enabled());
    };
    refresh(chkKFM, edKFM, labKFM, r.SupportsTemporal != 0, r.KeyFrames);
    refresh(chkDataRate, edDataRate, labDataRate, r.SupportsDataRate != 0, r.DataRate);
    // The VCL raises an exception when focus is set to a control that cannot take it, hence the
    // test.
    if (lstCodecs->CanFocus())
        lstCodecs->SetFocus();
}

// Null blanks the panel and drops the bold style, as during loading.
void TfrmDlgAVI::ShowInfo(const QAviCodecRec* record) {
    if (!record) {
        for (TLabel* l : {labFCC, labEncode, labInRes, labOutRes})
            l->SetCaption("");
        labOutRes->Font()->SetStyle({});
        return;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08Xh", static_cast<unsigned>(record->Handler));
    labFCC->SetCaption(FourCCToStr(record->Handler) + ",  " + hex);
    labEncode->SetCaption(record->CanEncode ? "Yes" : "No");
    labInRes->SetCaption(Resolution(Data->Width, Data->Height, Data->Bits));
    labOutRes->SetCaption(Resolution(record->OutWidth, record->OutHeight, record->OutBits));
    // Bold marks a codec whose output frame differs from the input in width, height or depth. With
    // an input of 641x480, 24-bit, an output of 640x480, 24-bit is bold.
    const bool differs =
        record->OutWidth != Data->Width || record->OutHeight != Data->Height || record->OutBits != Data->Bits;
    labOutRes->Font()->SetStyle(differs ? TFontStyles{fsBold} : TFontStyles{});
}

// Brings buttons, information panel and settings in line with the selected row. With copy set, the
// entry replaces all of Data->Current, including quality, key frames and data rate. The first
// activation passes false to keep the settings just loaded from the stored options.
void TfrmDlgAVI::SelectionChange(bool copy) {
    const int row = lstCodecs->ItemIndex();
    // An empty list has no selected row, so a filter that lets nothing through ends here with
    // Data->Current unchanged.
    if (row < 0 || row >= kAviCodecListSize) {
        ErrorBox("No compatible codec can be found.");
        return;
    }
    const QAviCodecRec& entry = *Data->List[Data->RowMap[row]];
    btnConfig->SetEnabled(entry.HasConfigure != 0);
    btnAbout->SetEnabled(entry.HasAbout != 0);
    ShowInfo(&entry);
    if (copy)
        *Data->Current = entry;
    RefreshControls();
}

void TfrmDlgAVI::FormActivate(TObject*) {
    if (initialised_)
        return;
    // Set before the work starts, because InitControls processes messages and a second activation
    // must not load the data again.
    initialised_ = true;
    try {
        // While ready_ is false, the list and combo handlers ignore events raised by filling the
        // controls.
        ready_ = false;
        InitControls();
        FillList(0);
        RefreshControls();
        ready_ = true;
        SelectionChange(false);
    } catch (...) {
        // The error belongs to the dialog's block, which ends the dialog.
        MonExcept();
        SetModalResult(mrCancel);
    }
}

void TfrmDlgAVI::lstWhatChange(TObject*) {
    if (!ready_)
        return;
    FillList(lstWhat->ItemIndex());
    SelectionChange(true);
}

void TfrmDlgAVI::lstCodecsClick(TObject*) {
    if (ready_)
        SelectionChange(true);
}

void TfrmDlgAVI::barQualityChange(TObject*) {
    labQuality->SetCaption(std::to_string(barQuality->Position()) + "%");
}

void TfrmDlgAVI::btnConfigClick(TObject*) {
    AviCodecConfigure(Data->Current->Handler);
}

void TfrmDlgAVI::btnAboutClick(TObject*) {
    AviCodecAbout(Data->Current->Handler);
}

void TfrmDlgAVI::chkKFMClick(TObject*) {
    TEdit_Enable(edKFM, chkKFM->Checked());
}

void TfrmDlgAVI::chkDataRateClick(TObject*) {
    TEdit_Enable(edDataRate, chkDataRate->Checked());
}

void TfrmDlgAVI::ReadControls() {
    QAviCodecRec& r = *Data->Current;
    AviOptSetQuality(r, barQuality->Position());
    // An unchecked box is stored as 0, whatever number its edit still holds; RefreshControls shows
    // 0 as unchecked again.
    AviOptSetKeyFrames(r, chkKFM->Checked() ? TEdit_GetInt(edKFM, 0) : 0);
    AviOptSetDataRate(r, chkDataRate->Checked() ? TEdit_GetInt(edDataRate, 0) : 0);
    AviSetOptions(r);
}

// Frees the list and the current record before the block that holds their pointers. The caller's
// pointer becomes null, so a second call does nothing.
void DoneControls(QAviDlgData*& data) {
    if (!data)
        return;
    AviCodecsFree(data->List);
    MemFree(data->Current);
    MemFree(data);
    data = nullptr;
}

bool DlgAVI(LONG width, LONG height, LONG bitsPerPixel) {
    bool result = false;
    MonitoredCatch("wDlgAVI.DlgAVI", [&] {
        std::unique_ptr<TfrmDlgAVI, FormFree> form(TCustomForm::CreateNew<TfrmDlgAVI>(Application));
        form->SetCaption("Select AVI Video Format");
        form->SetPosition(poScreenCenter);
        QAviDlgData* data = nullptr;
        _memalloc_(data, static_cast<LONG>(sizeof(QAviDlgData)), __LINE__, 0, "wDlgAVI.DlgAVI.data");
        // Zeroing makes Current null until InitControls allocates it, which the test after
        // ShowModal relies on.
        std::memset(static_cast<void*>(data), 0, sizeof(QAviDlgData));
        data->Width = width;
        data->Height = height;
        data->Bits = bitsPerPixel;
        form->Data = data;
        try {
            if (form->ShowModal() == mrOk && data->Current) {
                form->ReadControls();
                result = true;
            }
        } catch (...) {
            // The form outlives the data block, so its pointer is cleared before the block is
            // freed, here and on the normal path.
            form->Data = nullptr;
            DoneControls(data);
            throw;
        }
        form->Data = nullptr;
        DoneControls(data);
    });
    // OK alone is not enough: an error recorded along the way also makes the result false.
    return result && ErrNone();
}

} // namespace framemill
