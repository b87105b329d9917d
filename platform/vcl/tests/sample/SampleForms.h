#pragma once
// The sample program's forms: a main form with a menu, panels, a group of
// speed buttons, a custom control, a memo, a page control, a track bar, a
// scroll bar and hints; a dialog with Default and Cancel buttons and the
// standard controls; a non-modal form that previews keys and may refuse to
// close; a form that stays on top. Each handler notes its name in `log`.

#include <string>
#include <vector>

#include "platform/vcl/Vcl.h"
#include "platform/vcl/reader/TPublisher.h"

// A custom control that takes arrows and characters itself.
class TSampleCanvas : public TCustomControl {
    VCL_CLASS(TSampleCanvas, TCustomControl)

    explicit TSampleCanvas(TComponent* owner);
    std::vector<std::string> keys; // "down:<key>" and "char:<c>"

protected:
    void Paint() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void WMGetDlgCode(TMessage& m);
};

class TfrmSample : public TForm {
    VCL_CLASS(TfrmSample, TForm)

    explicit TfrmSample(TComponent* owner) : TForm(owner) {}
    std::vector<std::string> log;
    bool undoEnabled = false;

    TMainMenu* menuMain = nullptr;
    TMenuItem* mnuFile = nullptr;
    TMenuItem* mnuOpen = nullptr;
    TMenuItem* mnuPaste = nullptr;
    TMenuItem* mnuPasteBelow = nullptr;
    TMenuItem* mnuRun = nullptr;
    TMenuItem* mnuExit = nullptr;
    TMenuItem* mnuEdit = nullptr;
    TMenuItem* mnuUndo = nullptr;
    TMenuItem* mnuView = nullptr;
    TMenuItem* mnuSmall = nullptr;
    TMenuItem* mnuLarge = nullptr;
    TPanel* panTop = nullptr;
    TSpeedButton* btnLeft = nullptr;
    TSpeedButton* btnCenter = nullptr;
    TSpeedButton* btnRight = nullptr;
    TSpeedButton* btnTool = nullptr;
    TLabel* labLink = nullptr;
    TPanel* panStatus = nullptr;
    TPageControl* pages = nullptr;
    TTabSheet* tabGeneral = nullptr;
    TEdit* edName = nullptr;
    TMemo* memNotes = nullptr;
    TSampleCanvas* canvas = nullptr;
    TTabSheet* tabExtra = nullptr;
    TButton* btnExtra = nullptr;
    TTrackBar* trkPos = nullptr;
    TScrollBar* scrPos = nullptr;

    void mnuOpenClick(TObject* sender);
    void mnuPasteClick(TObject* sender);
    void mnuPasteBelowClick(TObject* sender);
    void mnuRunClick(TObject* sender);
    void mnuExitClick(TObject* sender);
    void mnuEditClick(TObject* sender);
    void mnuUndoClick(TObject* sender);
    void btnArrowClick(TObject* sender);
    void pagesChange(TObject* sender);
    void trkPosChange(TObject* sender);
    void scrPosChange(TObject* sender);
    void edNameChange(TObject* sender);
    void FormCreate(TObject* sender);

    static void Publish(kn::vcl::TPublished<TfrmSample>& p);
};

class TfrmSampleDialog : public TForm {
    VCL_CLASS(TfrmSampleDialog, TForm)

    explicit TfrmSampleDialog(TComponent* owner) : TForm(owner) {}
    std::vector<std::string> log;

    TLabel* labValue = nullptr;
    TEdit* edValue = nullptr;
    TCheckBox* chkOption = nullptr;
    TGroupBox* grpChoice = nullptr;
    TRadioButton* radA = nullptr;
    TRadioButton* radB = nullptr;
    TRadioGroup* radMode = nullptr;
    TListBox* lstItems = nullptr;
    TComboBox* cmbKind = nullptr;
    TBevel* bvlLine = nullptr;
    TProgressBar* prgDone = nullptr;
    TBitBtn* btnApply = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

    void edValueChange(TObject* sender);
    void edValueExit(TObject* sender);
    void chkOptionClick(TObject* sender);
    void radAClick(TObject* sender);
    void radBClick(TObject* sender);
    void radModeClick(TObject* sender);
    void lstItemsClick(TObject* sender);
    void cmbKindChange(TObject* sender);
    void btnApplyClick(TObject* sender);

    static void Publish(kn::vcl::TPublished<TfrmSampleDialog>& p);
};

class TfrmSamplePreview : public TForm {
    VCL_CLASS(TfrmSamplePreview, TForm)

    explicit TfrmSamplePreview(TComponent* owner) : TForm(owner) {}
    std::vector<std::string> log;
    bool allowClose = true;
    bool swallowEscape = false;

    TEdit* edInput = nullptr;

    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void edInputKeyDown(TObject* sender, WORD& key, TShiftState shift);

    static void Publish(kn::vcl::TPublished<TfrmSamplePreview>& p);
};

class TfrmSampleOnTop : public TForm {
    VCL_CLASS(TfrmSampleOnTop, TForm)

    explicit TfrmSampleOnTop(TComponent* owner) : TForm(owner) {}
    TLabel* labNote = nullptr;

    static void Publish(kn::vcl::TPublished<TfrmSampleOnTop>& p);
};

// Registers TSampleCanvas for the descriptions.
void RegisterSampleClasses();

// The dialog built in code with what its description says, handlers included.
void BuildSampleDialog(TfrmSampleDialog* form);

// The other sample forms built in code the same way.
void BuildSampleMain(TfrmSample* form);
void BuildSamplePreview(TfrmSamplePreview* form);
void BuildSampleOnTop(TfrmSampleOnTop* form);
