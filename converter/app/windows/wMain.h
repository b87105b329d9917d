/*
 * Declares the converter's main form as component pointers, event handlers and a static Publish
 * that works on the class's published members. C++ keeps no member names at run time, so a form
 * description can reach a field or handler by name only if it has been registered. Control comes
 * in from outside: a control or menu item fires, its handler runs, and the handler reaches other
 * controls through the pointers. These start null and are of use only once the description has
 * been read.
 */
#pragma once
// The converter's main window: previews of the current input and output
// frame, the output's description, the status line with the frame buttons,
// the frame slider, the command buttons and the three lists (video, audio,
// effects), under the menu of every command. Its description is the
// resource TFRMMAIN; its handlers forward to the main unit (MainUnit.h).

#include "converter/app/windows/wFormNormal.h"
#include "platform/vcl/reader/TPublisher.h"

namespace framemill {

class TfrmMain : public TFormNormal {
    VCL_CLASS(TfrmMain, TFormNormal)

    // The first main form made is the one the main unit works on.
    explicit TfrmMain(TComponent* owner);

    // Field names are part of the contract with the form description: the VCL reader assigns a
    // component to the published field of the same name, and a field with no counterpart stays
    // null. Rename a field only together with its entry there. In the VCL a component is freed by
    // its owner, so none of these pointers should be deleted by hand.
    TBevel* Bevel1 = nullptr;
    TPanel* panInput = nullptr;
    TPanel* panOutput = nullptr;
    TMemo* lstOutInfo = nullptr;
    // Each of the four frame buttons has a click handler of its own name below. Of the buttons
    // after the slider only btnFileDelete has one, so what the others call is settled by the form
    // description and not by a matching name.
    TSpeedButton* btnToStart = nullptr;
    TSpeedButton* btnFramePrev = nullptr;
    TSpeedButton* btnFrameNext = nullptr;
    TSpeedButton* btnToEnd = nullptr;
    TPanel* panStatus = nullptr;
    TTrackBar* TrackBar1 = nullptr;
    TSpeedButton* btnFileAdd = nullptr;
    TSpeedButton* btnFileInsert = nullptr;
    TSpeedButton* btnFileSettings = nullptr;
    TSpeedButton* btnFileInfo = nullptr;
    TSpeedButton* btnFileDelete = nullptr;
    TSpeedButton* btnDefineOutput = nullptr;
    TSpeedButton* btnStart = nullptr;
    TSpeedButton* btnFuncAdd = nullptr;
    TSpeedButton* btnFuncInsert = nullptr;
    TSpeedButton* btnFuncSettings = nullptr;
    TSpeedButton* btnFuncDelete = nullptr;
    TPanel* panVideo = nullptr;
    TPanel* panAudio = nullptr;
    TPanel* panOptic = nullptr;
    TMainMenu* menuMain = nullptr;

    // Handlers are not always named after the item: mnuFileAdd, mnuFileInsert, mnuDefineOutput,
    // mnuStart, mnuDelete and mnuAbout have no Click method here, while six methods start with
    // act. Look up the event in the form description before changing one of them.
    TMenuItem* File1 = nullptr;
    TMenuItem* mnuFileAdd = nullptr;
    TMenuItem* mnuFileInsert = nullptr;
    TMenuItem* mnuSilence = nullptr;
    TMenuItem* mnuSilenceInsAbove = nullptr;
    TMenuItem* mnuSilenceInsBelow = nullptr;
    TMenuItem* N14 = nullptr;
    TMenuItem* mnuFileSettings = nullptr;
    TMenuItem* mnuFileInfo = nullptr;
    TMenuItem* mnuPlayInput = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* mnuSaveCurFrame = nullptr;
    TMenuItem* mnuDefineOutput = nullptr;
    TMenuItem* mnuStart = nullptr;
    TMenuItem* N10 = nullptr;
    TMenuItem* mnuListImport = nullptr;
    TMenuItem* mnuListExport = nullptr;
    TMenuItem* N7 = nullptr;
    TMenuItem* mnuExit = nullptr;
    TMenuItem* Edit1 = nullptr;
    TMenuItem* mnuSelectAll = nullptr;
    TMenuItem* mnuCut = nullptr;
    TMenuItem* mnuCopy = nullptr;
    TMenuItem* mnuPaste = nullptr;
    TMenuItem* mnuPasteBelow = nullptr;
    TMenuItem* mnuDupAbove = nullptr;
    TMenuItem* mnuDupBelow = nullptr;
    TMenuItem* mnuDelete = nullptr;
    TMenuItem* N9 = nullptr;
    TMenuItem* DisplayUnit1 = nullptr;
    TMenuItem* mnuVideoTime = nullptr;
    TMenuItem* mnuVideoQuant = nullptr;
    TMenuItem* AudioMeasurementUnit1 = nullptr;
    TMenuItem* mnuAudioTime = nullptr;
    TMenuItem* mnuAudioQuant = nullptr;
    TMenuItem* VideoEffect1 = nullptr;
    TMenuItem* mnuFuncAdd = nullptr;
    TMenuItem* mnuFuncInsert = nullptr;
    TMenuItem* mnuFuncSettings = nullptr;
    TMenuItem* mnuFuncRange = nullptr;
    TMenuItem* N13 = nullptr;
    TMenuItem* mnuFuncDelete = nullptr;
    TMenuItem* mnuFuncClear = nullptr;
    TMenuItem* Preview1 = nullptr;
    TMenuItem* mnuRenderPV = nullptr;
    TMenuItem* mnuPlayPV = nullptr;
    TMenuItem* PreviewSettings1 = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* mnuPlayOutVideo = nullptr;
    TMenuItem* mnuPlayOutAudio = nullptr;
    TMenuItem* N11 = nullptr;
    TMenuItem* mnuGoto = nullptr;
    TMenuItem* Session1 = nullptr;
    TMenuItem* mnuSessionOpen = nullptr;
    TMenuItem* OpenSelective1 = nullptr;
    TMenuItem* mnuSessionSave = nullptr;
    TMenuItem* N6 = nullptr;
    TMenuItem* mnuSessionDefault = nullptr;
    TMenuItem* mnuSessionBlank = nullptr;
    TMenuItem* Tools1 = nullptr;
    TMenuItem* mnuMatrix = nullptr;
    TMenuItem* mnuAverageFrames = nullptr;
    TMenuItem* mnuCountColors = nullptr;
    TMenuItem* N5 = nullptr;
    TMenuItem* mnuRunTessaro = nullptr;
    TMenuItem* mnuOptions = nullptr;
    TMenuItem* Help1 = nullptr;
    TMenuItem* mnuHelpContents = nullptr;
    TMenuItem* mnuHelpFAQ = nullptr;
    TMenuItem* N8 = nullptr;
    TMenuItem* mnuExecLog = nullptr;
    TMenuItem* mnuCreateLog = nullptr;
    TMenuItem* mnuViewLog = nullptr;
    TMenuItem* N12 = nullptr;
    TMenuItem* mnuDeleteLog = nullptr;
    TMenuItem* N4 = nullptr;
    TMenuItem* mnuAbout = nullptr;

    void FormShow(TObject* sender);
    // In the VCL this runs after FormCloseQuery has agreed. The action comes in with a default
    // that the handler may change; for the application's main form any value but caNone ends the
    // program.
    void FormClose(TObject* sender, TCloseAction& action);
    // Setting canClose to false keeps the window open, and FormClose is then not reached. The VCL
    // asks the same question when Windows ends the session.
    void FormCloseQuery(TObject* sender, bool& canClose);
    void FormActivate(TObject* sender);
    void FormResize(TObject* sender);
    void OpenSelective1Click(TObject* sender);
    void Preview1Click(TObject* sender);
    void PreviewSettings1Click(TObject* sender);
    // The VCL raises a track bar's OnChange for a new Position set by code as well as for a drag,
    // so this can run while another handler is moving the slider.
    void TrackBar1Change(TObject* sender);
    // The act methods have the plain one-sender signature, so one of them can serve a button and a
    // menu item alike; sender tells which one fired.
    void actEditDeleteExecute(TObject* sender);
    void actFileAddExecute(TObject* sender);
    void actFileInsertExecute(TObject* sender);
    void actHelpAboutExecute(TObject* sender);
    void actOutFileExecute(TObject* sender);
    void actOutStartExecute(TObject* sender);
    void btnFileDeleteClick(TObject* sender);
    void btnFrameNextClick(TObject* sender);
    void btnFramePrevClick(TObject* sender);
    void btnToEndClick(TObject* sender);
    void btnToStartClick(TObject* sender);
    void mnuAudioQuantClick(TObject* sender);
    void mnuAudioTimeClick(TObject* sender);
    void mnuAverageFramesClick(TObject* sender);
    void mnuCopyClick(TObject* sender);
    void mnuCountColorsClick(TObject* sender);
    void mnuCreateLogClick(TObject* sender);
    void mnuCutClick(TObject* sender);
    void mnuDeleteLogClick(TObject* sender);
    void mnuDupAboveClick(TObject* sender);
    void mnuDupBelowClick(TObject* sender);
    void mnuExecLogClick(TObject* sender);
    void mnuExitClick(TObject* sender);
    void mnuFileInfoClick(TObject* sender);
    void mnuFileSettingsClick(TObject* sender);
    void mnuFuncAddClick(TObject* sender);
    void mnuFuncClearClick(TObject* sender);
    void mnuFuncDeleteClick(TObject* sender);
    void mnuFuncInsertClick(TObject* sender);
    void mnuFuncRangeClick(TObject* sender);
    void mnuFuncSettingsClick(TObject* sender);
    void mnuGotoClick(TObject* sender);
    void mnuHelpContentsClick(TObject* sender);
    void mnuHelpFAQClick(TObject* sender);
    void mnuListExportClick(TObject* sender);
    void mnuListImportClick(TObject* sender);
    void mnuMatrixClick(TObject* sender);
    void mnuOptionsClick(TObject* sender);
    void mnuPasteBelowClick(TObject* sender);
    void mnuPasteClick(TObject* sender);
    void mnuPlayInputClick(TObject* sender);
    void mnuPlayOutAudioClick(TObject* sender);
    void mnuPlayOutVideoClick(TObject* sender);
    void mnuPlayPVClick(TObject* sender);
    void mnuRenderPVClick(TObject* sender);
    void mnuRunTessaroClick(TObject* sender);
    void mnuSaveCurFrameClick(TObject* sender);
    void mnuSelectAllClick(TObject* sender);
    void mnuSessionBlankClick(TObject* sender);
    void mnuSessionDefaultClick(TObject* sender);
    void mnuSessionOpenClick(TObject* sender);
    void mnuSessionSaveClick(TObject* sender);
    void mnuSilenceInsAboveClick(TObject* sender);
    void mnuSilenceInsBelowClick(TObject* sender);
    void mnuVideoQuantClick(TObject* sender);
    void mnuVideoTimeClick(TObject* sender);
    void mnuViewLogClick(TObject* sender);

    // Static, because the names belong to the class and not to one form. A field or handler added
    // above has to be entered here too, or the description cannot reach it by name.
    static void Publish(kn::vcl::TPublished<TfrmMain>& p);

protected:
    // The VCL calls this before the destructor, while the form's components still exist, so the
    // pointers above can still be used here.
    void BeforeDestruction() override;
    // WM_USER+21: the files of the command line, once start-up has run.
    void WMOpenCommandLine(TMessage& m);
};

} // namespace framemill
