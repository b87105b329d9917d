/*
 * Runs the main window: it turns selections, slider moves and menu choices into changes of the
 * current position, and redraws what depends on it. A video row or a slider move sets the shared
 * video position, from which the status line, slider, selected row and input preview are updated;
 * a new input picture then leads to a new output preview. Guards in the window record stop these
 * controls from answering each other's updates. Commands from the context menus run one at a time
 * under a command guard, which also puts off closing the window until the running command ends.
 */
#include "converter/app/windows/MainUnit.h"

#include <algorithm>
#include <cmath>

#include "converter/app/files/Informer.h"
#include "converter/app/files/Session.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Chain.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/MainState.h"
#include "converter/app/model/Optic.h"
#include "converter/app/model/datacache.h"
#include "converter/app/processing/Processing.h"
#include "converter/app/windows/AppDialogs.h"
#include "converter/app/windows/CtlHelpers.h"
#include "converter/app/windows/wMain.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Environment.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/formats/Convert.h"
#include "converter/engine/image/IMGBasic.h"
#include "converter/engine/ui/CtlPopup.h"
#include "converter/engine/ui/VCLUtils.h"
#include "platform/kernel/Files.h"

namespace framemill {

const char* const kProgramTitle = "Movimill 2.3.4";

namespace {

constexpr int kTimeFlags = 14;
// These colours hold blue in the high byte, the reverse of the usual RGB notation.
constexpr TColor kNavy = 0x800000;  // RGB 0, 0, 128
constexpr TColor kGrey = 0x808080;  // RGB 128, 128, 128
constexpr TColor kWhite = 0xFFFFFF;

// Borrowed, not owned: the string must outlive its use here. While it is null, the process's own
// command line is used.
const std::string* g_commandLine = nullptr;

QMMBlockList& VideoList() {
    return *EditList().video;
}
QMMBlockList& AudioList() {
    return *EditList().audio;
}

TfrmMain* Form() {
    return MainWin().form;
}

// Returns null for a number outside 0 to 2, so callers can pass a list number without checking it.
QListBox2* ListCtl(LONG list) {
    return list >= 0 && list <= 2 ? MainWin().lists[list] : nullptr;
}

// Counts rows in the model, not in the control, so the answer is right even before the control has
// been told of a change.
bool HasRows(LONG list) {
    switch (list) {
    case kListVideo:
        return MMBlock_GetCount(VideoList()) > 0;
    case kListAudio:
        return MMBlock_GetCount(AudioList()) > 0;
    case kListOptic:
        return !OpticList().empty();
    default:
        return false;
    }
}

bool HasCurrent(LONG list) {
    QListBox2* control = ListCtl(list);
    return control && control->Current() >= 0;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// A count of the packed output record with thousands separators (taken by
// value: the record's fields are not aligned).
std::string Grouped(LONG count) {
    // Negative counts are shown as 0; cast directly, -1 would appear as 4294967295.
    return IntToStrEx(100, static_cast<DWORD>(count > 0 ? count : 0));
}

// True only for an existing file: an empty path and a folder both give false. The answer holds for
// this moment, so it is asked anew at every update of the commands.
bool FileExistsNow(const std::string& path) {
    if (path.empty())
        return false;
    const DWORD attributes = GetFileAttributes(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void Enable(TControl* control, bool on) {
    if (control)
        control->SetEnabled(on);
}
void Enable(TMenuItem* item, bool on) {
    if (item)
        item->SetEnabled(on);
}

} // namespace

// Clears the caption of every speed button below the control.
void ClearSpeedButtonCaptions(TWinControl* parent) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* child = parent->Controls(i);
        // A speed button is tested for first; any other container is searched in turn, so buttons
        // at every depth are reached.
        if (TSpeedButton* button = As<TSpeedButton>(child))
            button->SetCaption("");
        else if (TWinControl* inner = As<TWinControl>(child))
            ClearSpeedButtonCaptions(inner);
    }
}

// The single window record, created on first use. Its form and controls may still be null then,
// which is why many functions here test them.
QMainWindow& MainWin() {
    static QMainWindow window;
    return window;
}

std::string MainCommandLine() {
    return g_commandLine ? *g_commandLine : CmdLine_Get();
}

void SetMainCommandLine(const std::string* commandLine) {
    g_commandLine = commandLine;
}

// --- Title, status, layout ---

void DefaultTitle() {
    if (Form())
        Form()->SetCaption(kProgramTitle);
    Application->SetTitle(kProgramTitle);
    SetDefaultTitle("Movimill");
    SetBoxTitle("Movimill");
}

void ShowStatus(const std::string& message, const std::string& data) {
    if (!Form() || !Form()->panStatus)
        return;
    Form()->panStatus->SetCaption(" " + message + "       " + data);
    // Repaints at once, so progress text shows during long loops that handle no messages. Without
    // a window handle there is nothing to paint.
    if (Form()->panStatus->HandleAllocated())
        Form()->panStatus->Update();
}

// Registers the controls with their shares of a size change, relative to a client area of 793 by
// 506. The slider and the lists must exist already, because the function reads their pointers from
// the window record.
void LayoutInit() {
    TfrmMain* f = Form();
    QMainWindow& w = MainWin();
    QGummyRec& g = w.layout;
    Gummy_Init(g, f, 793, 506);
    const double third = 1.0 / 3, half = 0.5, twoThirds = 2.0 / 3;
    // Takes the shares for left, top, width and height. A share of 0 sets no rule for that edge,
    // and a missing control is skipped.
    auto add = [&](TControl* c, double left, double top, double width, double height) {
        if (!c)
            return;
        Gummy_AddControl(g, c);
        if (left != 0)
            Gummy_SetFlex(g, kGummyLeft, kGummyClientWidth, left, f);
        if (top != 0)
            Gummy_SetFlex(g, kGummyTop, kGummyClientHeight, top, f);
        if (width != 0)
            Gummy_SetFlex(g, kGummyWidth, kGummyClientWidth, width, f);
        if (height != 0)
            Gummy_SetFlex(g, kGummyHeight, kGummyClientHeight, height, f);
    };
    // The shares add up across the window: three columns of a third each and two rows of a half.
    // Each column's left share equals the widths before it, so neighbours keep touching as the
    // window grows.
    add(f->panInput, 0, 0, third, half);
    add(f->panOutput, third, 0, third, half);
    add(f->lstOutInfo, twoThirds, 0, third, half);
    add(w.lists[kListVideo], 0, half, third, half);
    add(w.lists[kListAudio], third, half, third, half);
    add(w.lists[kListOptic], twoThirds, half, third, half);
    add(w.trackBar, 0, half, 1, 0);
    add(f->panStatus, 0, half, 1, 0);
    add(f->btnFileAdd, 0, half, 0, 0);
    // The other buttons of a row take over the first one's rules, so the row moves as a unit.
    for (TControl* c : {static_cast<TControl*>(f->btnFileInsert), static_cast<TControl*>(f->btnFileSettings),
                        static_cast<TControl*>(f->btnFileInfo), static_cast<TControl*>(f->btnFileDelete)})
        Gummy_CopyControl(g, c, f->btnFileAdd);
    add(f->btnDefineOutput, third, half, 0, 0);
    Gummy_CopyControl(g, f->btnStart, f->btnDefineOutput);
    Gummy_AddControl(g, f->btnFuncAdd);
    // The effect buttons follow the effect list itself rather than the client area, so the list
    // has to be registered before them.
    Gummy_SetFlex(g, kGummyLeft, kGummyLeft, 1, w.lists[kListOptic]);
    Gummy_SetFlex(g, kGummyTop, kGummyTop, 1, w.lists[kListOptic]);
    for (TControl* c : {static_cast<TControl*>(f->btnFuncInsert), static_cast<TControl*>(f->btnFuncSettings),
                        static_cast<TControl*>(f->btnFuncDelete)})
        Gummy_CopyControl(g, c, f->btnFuncAdd);
    add(f->btnFramePrev, 0, half, 0, 0);
    for (TControl* c : {static_cast<TControl*>(f->btnFrameNext), static_cast<TControl*>(f->btnToStart),
                        static_cast<TControl*>(f->btnToEnd)})
        Gummy_CopyControl(g, c, f->btnFramePrev);
}

void LayoutResize() {
    Gummy_Resize(MainWin().layout);
    // The lists arrange their own insides, which has to follow their new bounds.
    for (QListBox2* list : MainWin().lists)
        if (list)
            list->Layout();
}

void LayoutDone() {
    Gummy_Done(MainWin().layout);
}

// --- Positions and the status line ---

void ShowBlockPos(const QMMBlockList& list, const QListPos& pos, LONG unit, const std::string& unitName) {
    // Both texts stay empty when the position has no block or lies beyond the list's end, and the
    // status line is then cleared. Frames are shown counting from 1: quant 0 in a list of 250
    // reads "Frame 1 of 250".
    std::string first, second;
    if (pos.block >= 0 && pos.block != kUnsetMark && pos.block < MMBlock_GetCount(list)) {
        if (unit == 1)
            first = "Time " + SecToStr(kTimeFlags, pos.time) + " of " + SecToStr(kTimeFlags, list.totalTime);
        else
            first = unitName + " " + IntToStrEx(100, static_cast<DWORD>(pos.quant + 1)) + " of " +
                    IntToStrEx(100, static_cast<DWORD>(list.totalQuants));
        std::string length, start, name;
        MMBlock_GetNameData(list, pos.block, unit == 1 ? kMMUnitSeconds : kMMUnitQuants, length, 255, start, 255,
                            name, 255);
        second = name + ",  Start=" + start + ",  Length=" + length;
    }
    ShowStatus(first, second);
}

// With the effect list active the video position is shown, since effects have no position of their
// own here.
void ShowCurrentPos() {
    if (MainWin().activeList == kListAudio)
        ShowBlockPos(AudioList(), AudioPos(), Prefs().audioUnit, "Sample");
    else
        ShowBlockPos(VideoList(), VideoPos(), Prefs().videoUnit, "Frame");
}

// --- List rows ---

namespace {

// The current row is navy in the active list and grey in the others, so the user can see which
// list a command will act on.
void RowColours(QLB2_ItemData& item, LONG list) {
    if (item.State == kLB2Normal) {
        item.BackColor = clBtnFace;
        item.TextColor = clWindowText;
        return;
    }
    item.TextColor = kWhite;
    item.BackColor = MainWin().activeList == list ? kNavy : kGrey;
}

} // namespace

void VideoListNameProviderCBF(QLB2_ItemData& item) {
    const QMMBlockList& list = VideoList();
    QMMBlockInfo* block = MMBlock_GetPtrByIndex(list, item.Index);
    // A row may be asked for after its block has gone; the item is then left as it came.
    if (!block || item.Index < 0 || item.Index >= MMBlock_GetCount(list))
        return;
    item.Text = MMFile_GetShortNameByIndex(*list.files, block->fileIndex);
    if (QMMFileInfo* file = MMFile_GetPtrByIndex(*list.files, block->fileIndex))
        if (file->info.Kind == 2)
            item.Text += "  (sequence of " + std::to_string(block->outQuant - block->inQuant + 1) + " images)";
    RowColours(item, kListVideo);
}

void AudioListNameProviderCBF(QLB2_ItemData& item) {
    const QMMBlockList& list = AudioList();
    if (item.Index < 0 || item.Index >= MMBlock_GetCount(list))
        return;
    QMMBlockInfo* block = MMBlock_GetPtrByIndex(list, item.Index);
    if (!block)
        return;
    if (MMBlockP_IsFile(*block))
        item.Text = MMFile_GetShortNameByIndex(*list.files, block->fileIndex);
    else
        item.Text = "Silence " + SecToStr(kTimeFlags, block->endTime - block->startTime);
    RowColours(item, kListAudio);
}

void OpticNameProviderCBF(QLB2_ItemData& item) {
    const QOpticList& list = OpticList();
    if (item.Index < 0 || item.Index >= static_cast<LONG>(list.size()))
        return;
    const QOpticItem* effect = list[item.Index];
    item.Text = effect->name;
    // An effect may have no parameters; its name then stands alone.
    if (effect->params)
        item.Text += OutStr(effect->params->Text);
    RowColours(item, kListOptic);
}

// Answers a row chosen by the user by moving the position to that block and bringing the slider
// and preview along. While the guard is held the selection came from VideoListSetItem, and
// reacting would throw away the exact frame the slider had set.
void VideoListOnChange() {
    QMainWindow& w = MainWin();
    if (!SafeIsFree(w.videoListGuard) || !w.lists[kListVideo])
        return;
    CalcPosFromBlock(VideoPos(), VideoList(), w.lists[kListVideo]->Current());
    // Without a valid position there is no frame to show, so the views are left alone.
    if (VideoPos().quant != kUnsetMark) {
        ShowCurrentPos();
        TrackBarSetRange();
        TrackBarSetPos(VideoPos().quant, 0);
        RefreshInputPreview();
    }
}

// Audio has neither slider nor picture, so only the status line follows the selection.
void AudioListOnChange() {
    QMainWindow& w = MainWin();
    if (!w.lists[kListAudio])
        return;
    CalcPosFromBlock(AudioPos(), AudioList(), w.lists[kListAudio]->Current());
    ShowCurrentPos();
}

void ActiveListOnChange(LONG list) {
    QMainWindow& w = MainWin();
    if (list == w.activeList)
        return;
    w.activeList = list;
    // All lists are repainted, because the colour of a selected row depends on which list is
    // active.
    for (QListBox2* control : w.lists)
        if (control)
            control->Invalidate();
    ShowCurrentPos();
    UpdateCommandStates();
}

// Makes a list active by giving it the focus, whose enter event calls ActiveListOnChange. The
// guard stops a nested call from moving the focus again.
void ActivateList(LONG list) {
    QMainWindow& w = MainWin();
    if (list == w.activeList || !SafeIsFree(w.activateGuard))
        return;
    SafeEnter(w.activateGuard);
    try {
        QListBox2* control = ListCtl(list);
        if (control && control->CanFocus())
            control->SetFocus();
        else
            ActiveListOnChange(list);
    } catch (...) {
        // The guard is released before the exception goes on; left held, it would block every
        // later activation.
        SafeLeave(w.activateGuard);
        throw;
    }
    SafeLeave(w.activateGuard);
    // A list that cannot take the focus (the window is hidden) is made
    // active all the same.
    if (w.activeList != list)
        ActiveListOnChange(list);
}

// Selects a row with or without consequences. Nonzero notify lets VideoListOnChange run and move
// the position to the block; zero holds the guard so that only the highlight moves.
void VideoListSetItem(LONG block, LONG notify) {
    QMainWindow& w = MainWin();
    if (notify) {
        List_SetItem(w.lists[kListVideo], block);
        return;
    }
    SafeEnter(w.videoListGuard);
    List_SetItem(w.lists[kListVideo], block);
    SafeLeave(w.videoListGuard);
}

void AudioListSetItem(LONG block) {
    List_SetItem(MainWin().lists[kListAudio], block);
}

void SetVideoUnit(LONG unit) {
    // Unit 1 shows time and 0 shows frames. The preference is stored even without a form; the menu
    // ticks are set only when there is one.
    Prefs().videoUnit = unit;
    if (Form()) {
        Form()->mnuVideoTime->SetChecked(unit == 1);
        Form()->mnuVideoQuant->SetChecked(unit == 0);
    }
    ShowCurrentPos();
}

void SetAudioUnit(LONG unit) {
    Prefs().audioUnit = unit;
    if (Form()) {
        Form()->mnuAudioTime->SetChecked(unit == 1);
        Form()->mnuAudioQuant->SetChecked(unit == 0);
    }
    ShowCurrentPos();
}

// --- Context menus ---

namespace {

void AddIfEnabled(std::string& text, TMenuItem* item, LONG code) {
    // Only enabled items are offered, under the main menu's own captions, so both menus agree.
    if (item && item->Enabled())
        PopupAddItem(text, item->Caption(), code);
}

std::string GroupsText(const std::vector<std::pair<TMenuItem*, LONG>>& first,
                       const std::vector<std::pair<TMenuItem*, LONG>>& second) {
    std::string a, b;
    for (const auto& [item, code] : first)
        AddIfEnabled(a, item, code);
    for (const auto& [item, code] : second)
        AddIfEnabled(b, item, code);
    // The separator goes in only when both groups have entries, so it cannot stand first or last.
    if (!a.empty() && !b.empty())
        PopupAddItem(a, "-", 0);
    return a + b;
}

std::vector<std::pair<TMenuItem*, LONG>> EditGroup(TfrmMain* f) {
    // Codes 11 to 15 mean the same in both context menus, while 1 to 5 depend on the list. They
    // must match the cases in RunPopupCode.
    return {{f->mnuCut, 11}, {f->mnuCopy, 12}, {f->mnuPaste, 13}, {f->mnuPasteBelow, 14}, {f->mnuDelete, 15}};
}

} // namespace

std::string FileListPopupText() {
    TfrmMain* f = Form();
    // The text is built from the items' enabled state, so that state has to be current first.
    UpdateCommandStates();
    return GroupsText({{f->mnuFileAdd, 1},
                       {f->mnuFileInsert, 2},
                       {f->mnuFileSettings, 3},
                       {f->mnuFileInfo, 4},
                       {f->mnuPlayInput, 5}},
                      EditGroup(f));
}

std::string EffectListPopupText() {
    TfrmMain* f = Form();
    UpdateCommandStates();
    return GroupsText({{f->mnuFuncAdd, 1},
                       {f->mnuFuncInsert, 2},
                       {f->mnuFuncSettings, 3},
                       {f->mnuFuncRange, 4},
                       {f->mnuFuncClear, 5}},
                      EditGroup(f));
}

// Runs the command behind a menu code under the command guard. For codes 1 to 5 the list decides:
// 4, for example, edits an effect's range in the effect list but shows file information in the
// others. Unknown codes do nothing.
void RunPopupCode(LONG list, LONG code) {
    const bool effects = list == kListOptic;
    switch (code) {
    case 1:
        // Two lambdas have different types, so both are wrapped in std::function to give the
        // conditional a common one.
        GuardedCommand(effects ? std::function<void()>([] { GUIOpticAdd(0); })
                               : std::function<void()>([] {
                                     ProcessMessages();
                                     GUIFileAdd("Select File(s) to Add", false);
                                 }));
        break;
    case 2:
        GuardedCommand(effects ? std::function<void()>([] { GUIOpticAdd(1); })
                               : std::function<void()>([] {
                                     ProcessMessages();
                                     GUIFileAdd("Select File(s) to Insert", true);
                                 }));
        break;
    case 3:
        GuardedCommand(effects ? GUIOpticSettings : FileSettings);
        break;
    case 4:
        GuardedCommand(effects ? GUIOpticRange : GUIFileInfo);
        break;
    case 5:
        GuardedCommand(effects ? GUIOpticClear : PlayInput);
        break;
    case 11:
        GuardedCommand(EditCut);
        break;
    case 12:
        GuardedCommand(EditCopy);
        break;
    case 13:
        GuardedCommand([] { EditPaste(0); });
        break;
    case 14:
        GuardedCommand([] { EditPaste(1); });
        break;
    case 15:
        GuardedCommand(EditDelete);
        break;
    default:
        break;
    }
}

void FileListPopup() {
    // The list is noted before the menu opens, because the active list could change while the menu
    // handles messages.
    const LONG list = MainWin().activeList;
    const LONG code = PopupDisplay(-1, -1, FileListPopupText());
    if (code != kUnsetMark)
        RunPopupCode(list, code);
}

void EffectListPopup() {
    const LONG code = PopupDisplay(-1, -1, EffectListPopupText());
    if (code != kUnsetMark)
        RunPopupCode(kListOptic, code);
}

// Double-click on a video or audio row. With the play preference set it plays the row's file, and
// does nothing for a silence; otherwise it opens the settings, which act on the active list.
void ListActivateItem(LONG list, LONG row) {
    if (Prefs().playInput) {
        const QMMBlockList& blocks = list == kListAudio ? AudioList() : VideoList();
        QMMBlockInfo* block = MMBlock_GetPtrByIndex(blocks, row);
        if (block && MMBlockP_IsFile(*block))
            if (QMMFileInfo* file = MMFile_GetPtrByIndex(*blocks.files, block->fileIndex))
                AppHooks().PlayFile(file->info.FileName);
        return;
    }
    GuardedCommand(FileSettings);
}

// --- The slider ---

void TrackBarInit() {
    QMainWindow& w = MainWin();
    w.trackBar = CloneTrackBar2(Form()->TrackBar1, true);
    // The form's pointer is redirected to the clone, so both names refer to the slider in use.
    Form()->TrackBar1 = w.trackBar;
    if (w.trackBar)
        w.trackBar->OnChange = [](TObject*) {
            // Changes made by the program itself hold the guard and are ignored here. While the
            // thumb is still held the argument is 0: the position follows the drag, but the
            // picture is refreshed only on release.
            if (MainWin().ready && SafeIsFree(MainWin().trackBarGuard))
                TrackBarOnChange(MainWin().trackBar->Released() ? 1 : 0);
        };
    TrackBarSetRange();
}

// Fits the slider to the number of video frames. For 100 frames it runs from 0 to 99; with fewer
// than two there is nothing to move to, so it is set to 0 and disabled.
void TrackBarSetRange() {
    QMainWindow& w = MainWin();
    QTrackBar2* bar = w.trackBar;
    if (!bar)
        return;
    const LONG n = VideoList().totalQuants;
    // The guard covers the whole update, since any of these setters could raise a change event
    // with a half-set range.
    SafeEnter(w.trackBarGuard);
    if (n < 2) {
        bar->SetPosition(0);
        bar->SetEnabled(false);
    } else {
        // Read and limited before the bounds change, so the thumb keeps its frame when that frame
        // still exists.
        const int position = std::clamp<int>(bar->Position(), 0, n - 1);
        bar->SetMin(0);
        bar->SetMax(n - 1);
        bar->SetPosition(position);
        bar->SetLineSize(1);
        bar->SetPageSize(1);
        bar->SetEnabled(true);
    }
    SafeLeave(w.trackBarGuard);
}

// Moves the slider without its change event; nonzero notify then calls the handler once, with a
// refresh. A disabled slider or an unset frame leaves everything as it was.
void TrackBarSetPos(LONG frame, LONG notify) {
    QMainWindow& w = MainWin();
    QTrackBar2* bar = w.trackBar;
    if (!bar || !bar->Enabled() || frame == kUnsetMark)
        return;
    SafeEnter(w.trackBarGuard);
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow.
    bar->SetPosition(std::clamp<int>(frame, 0, std::max(0, bar->Max())));
    SafeLeave(w.trackBarGuard);
    if (notify)
        TrackBarOnChange(1);
}

void TrackBarOnChange(LONG refresh) {
    QTrackBar2* bar = MainWin().trackBar;
    if (!bar)
        return;
    CalcPosFromQuant(VideoPos(), VideoList(), bar->Position());
    // The slider works on video, so the video list becomes the active one and the status line
    // shows its position.
    ActivateList(kListVideo);
    ShowCurrentPos();
    // No notice is given, as the handler would jump to the start of the block instead of this
    // frame.
    VideoListSetItem(VideoPos().block, 0);
    if (refresh)
        RefreshInputPreview();
}

// 0 goes to the first frame, 1 to the previous, 2 to the next and anything else to the last. A
// step past the end is caught by TrackBarSetPos: from 99 of 99, "next" asks for 100 and stays at
// 99.
void FrameButton(LONG which) {
    QTrackBar2* bar = MainWin().trackBar;
    if (!bar || !bar->Enabled())
        return;
    const LONG position = bar->Position();
    LONG target = position;
    switch (which) {
    case 0:
        target = 0;
        break;
    case 1:
        target = position - 1;
        break;
    case 2:
        target = position + 1;
        break;
    default:
        target = bar->Max();
        break;
    }
    TrackBarSetPos(target, 1);
    // Moving the position gave the focus to the video list; it is handed back so the arrow keys go
    // on working the slider.
    if (bar->Enabled() && bar->CanFocus())
        bar->SetFocus();
}

// --- Refresh ---

void RenderOutputPreview() {
    QMainWindow& w = MainWin();
    if (!Form())
        return;
    CursorWait();
    Qimg local;
    // A preview asked while a run pumps messages must leave the run's
    // working data as it found it.
    QWorkingData& work = Work();
    const BOOL paletteMode = work.paletteMode;
    const LONG frameIndex = work.frameIndex;
    const BOOL isLast = work.isLast;
    Qimg* const img1 = work.img1P;
    Qimg* const img2 = work.img2P;
    Qimg* const keep = work.keep;
    MonCatchNext();
    Monitored("MainUnit.RenderOutputPreview", [&] {
        ImgFree(w.outputImage);
        GetPreviewImage(w.outputImage);
        // Describes one separate frame: the window's image is the input, the local one the second
        // buffer, and there is no link to a frame before or after it.
        work.paletteMode = 0;
        work.frameIndex = VideoPos().quant;
        work.isLast = 0;
        work.img1P = &w.outputImage;
        work.img2P = &local;
        work.keep = nullptr;
        _FunChain();
        // The chain may leave its result in either buffer. If the first pointer ends on the local
        // one, the contents are exchanged so the result survives the freeing of local.
        if (work.img1P == &local)
            ImgXchg(local, w.outputImage);
    });
    // Put back outside the monitored block, so a run in progress gets its data back even when an
    // effect fails.
    work.paletteMode = paletteMode;
    work.frameIndex = frameIndex;
    work.isLast = isLast;
    work.img1P = img1;
    work.img2P = img2;
    work.keep = keep;
    ImgFree(local);
    if (w.outputPreview.Display)
        Preview_Show(w.outputPreview, w.outputImage);
    CursorNormal();
    ShowPendingError();
}

void RefreshInputPreview() {
    QMainWindow& w = MainWin();
    // An unchanged frame is not decoded again, which keeps repeated position updates cheap.
    if (MMBlock_GetCount(VideoList()) == 0 || VideoPos().quant == kUnsetMark || !PreviewFrameChanged())
        return;
    Qimg image;
    MonCatchNext();
    Monitored("MainUnit.RefreshInputPreview", [&] {
        GetPreviewImage(image);
        if (w.inputPreview.Display)
            Preview_Show(w.inputPreview, image);
    });
    ImgFree(image);
    ShowPendingError();
    // The output depends on the input frame, so it is rendered each time a new one has been shown.
    RenderOutputPreview();
}

// Redraws both panels whether or not the frame has changed. The stored output picture is reused if
// it is valid and there is an input frame; otherwise the output is rendered anew.
void RefreshPreviewPanels() {
    QMainWindow& w = MainWin();
    Qimg image;
    const bool taken = GetPreviewImage(image);
    if (w.inputPreview.Display)
        Preview_Show(w.inputPreview, image);
    ImgFree(image);
    // Having no picture is normal with an empty list, so the error it leaves is dropped without a
    // message.
    ErrClear();
    if (taken && ImgValid(w.outputImage)) {
        if (w.outputPreview.Display)
            Preview_Show(w.outputPreview, w.outputImage);
    } else {
        RenderOutputPreview();
    }
}

void ShowOutputInfo() {
    TfrmMain* f = Form();
    if (!f || !f->lstOutInfo)
        return;
    const QOutSet& o = OutSet();
    std::vector<std::string> lines;
    lines.push_back("VIDEO OUTPUT");
    // Output needs both the setting and at least one input block; a set flag with an empty list
    // still reads "No video output".
    if (o.vidWrite && MMBlock_GetCount(VideoList()) > 0) {
        lines.push_back("  File name: \t" + OutStr(o.vidFile));
        std::string codec;
        FFSaveCodecName(OutGetSaveOpts(o), codec);
        lines.push_back("  Format: \t\t" + codec);
        std::string resolution;
        ResolutionToText(o.finalWidth, o.finalHeight, resolution);
        lines.push_back("  Resolution: \t" + resolution);
        std::string depth = std::to_string(o.colorDepth) + "-bit";
        // Palette and dithering are mentioned only for 8-bit output, as higher depths use no
        // palette.
        if (o.colorDepth == 8) {
            depth += o.singlePalette ? ", single palette" : ", multi-palette";
            if (o.dithering)
                depth += ", dithered";
        }
        lines.push_back("  Color depth: \t" + depth);
        lines.push_back("  Frames: \t\t" + (Grouped(o.vidFrames)));
        std::string rate = FloatToStrEx(0, 2, o.fps) + " fps";
        if (o.keepDuration)
            rate += ", keep duration";
        lines.push_back("  Frame rate: \t" + rate);
        lines.push_back("  Duration: \t" + SecToStr(kTimeFlags, o.vidDuration));
        if (o.frameOrder == -1)
            lines.push_back("  Direction: \tBackwards");
    } else {
        lines.push_back("  No video output");
    }
    lines.push_back("");
    lines.push_back("AUDIO OUTPUT");
    if (o.audWrite && MMBlock_GetCount(AudioList()) > 0) {
        // When sound goes into the video's file, that file's name is shown and the separate audio
        // name is ignored.
        lines.push_back("  File name: \t" + OutStr(o.outMode == kOutModeSameFile ? o.vidFile : o.audFile));
        std::string format;
        GetAudioFormatStr(o.waveFormat, format);
        lines.push_back("  Format: \t\t" + format);
        lines.push_back("  Duration: \t" + SecToStr(kTimeFlags, o.audDuration));
        lines.push_back("  Samples: \t" + (Grouped(o.audSamples)));
        lines.push_back("  Interleave: \t" + (Grouped(o.interleave)));
    } else {
        lines.push_back("  No audio output");
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\r\n" : "") + lines[i];
    f->lstOutInfo->Lines()->SetText(text);
    f->lstOutInfo->SetSelStart(0);
    f->lstOutInfo->SetSelLength(0);
}

// Works out every command's state from the current lists, positions and files instead of tracking
// changes. It has to be called after anything that could alter them, and the context menus call it
// before they are built.
void UpdateCommandStates() {
    TfrmMain* f = Form();
    if (!f)
        return;
    const QMainWindow& w = MainWin();
    const bool videoRows = HasRows(kListVideo), audioRows = HasRows(kListAudio), opticRows = HasRows(kListOptic);
    const bool videoCur = videoRows && HasCurrent(kListVideo);
    const bool audioCur = audioRows && HasCurrent(kListAudio);
    const bool opticCur = opticRows && HasCurrent(kListOptic);
    const LONG active = w.activeList;
    const bool activeRows = HasRows(active);
    const bool activeCur = activeRows && HasCurrent(active);
    // The same limit as in TrackBarSetRange: stepping through frames needs at least two.
    const bool frames = VideoList().totalQuants > 1;
    const bool anyRows = videoRows || audioRows;
    // False while the effect list is active, even if a file row is selected in another list.
    const bool fileList = (active == kListVideo && videoCur) || (active == kListAudio && audioCur);

    for (TMenuItem* item : {f->mnuGoto})
        Enable(item, frames);
    for (TControl* c : {static_cast<TControl*>(f->btnFrameNext), static_cast<TControl*>(f->btnFramePrev),
                        static_cast<TControl*>(f->btnToStart), static_cast<TControl*>(f->btnToEnd)})
        Enable(c, frames);
    // A current row in either file list is enough, because GUIFileAdd falls back to the end for
    // the list without one.
    Enable(f->mnuFileInsert, videoCur || audioCur);
    Enable(f->btnFileInsert, videoCur || audioCur);
    Enable(f->mnuSaveCurFrame, videoCur);
    Enable(f->mnuFileSettings, fileList);
    Enable(f->btnFileSettings, fileList);
    Enable(f->mnuFileInfo, fileList);
    Enable(f->btnFileInfo, fileList);
    Enable(f->btnFileDelete, fileList);
    Enable(f->mnuPlayInput, fileList);
    Enable(f->mnuListExport, anyRows);
    Enable(f->mnuSelectAll, activeRows);
    Enable(f->mnuCut, activeCur);
    Enable(f->mnuCopy, activeCur);
    Enable(f->mnuDelete, activeCur);
    bool clip = false;
    // Each kind of list has its own clipboard, so copied video blocks do not enable pasting while
    // the audio list is active.
    if (active == kListVideo)
        clip = MMBlock_GetCount(*ClipEditList().video) > 0;
    else if (active == kListAudio)
        clip = MMBlock_GetCount(*ClipEditList().audio) > 0;
    else
        clip = !OpticClipboard().empty();
    Enable(f->mnuPaste, clip);
    Enable(f->mnuPasteBelow, clip);
    Enable(f->mnuDupAbove, clip && active != kListOptic);
    Enable(f->mnuDupBelow, clip && active != kListOptic);
    Enable(f->mnuDefineOutput, anyRows);
    Enable(f->btnDefineOutput, anyRows);
    Enable(f->mnuStart, anyRows);
    Enable(f->btnStart, anyRows);
    Enable(f->mnuRenderPV, anyRows);
    Enable(f->mnuPlayPV, FileExistsNow(PreviewData().path));
    Enable(f->mnuPlayOutVideo, FileExistsNow(OutStr(OutSet().vidFile)));
    Enable(f->mnuPlayOutAudio, FileExistsNow(OutStr(OutSet().audFile)));
    Enable(f->mnuFuncInsert, opticCur);
    Enable(f->btnFuncInsert, opticCur);
    Enable(f->mnuFuncSettings, opticCur);
    Enable(f->btnFuncSettings, opticCur);
    Enable(f->mnuFuncRange, opticCur);
    Enable(f->mnuFuncClear, opticRows);
    Enable(f->mnuSessionDefault, FileExistsNow(Prefs().defaultSession));
    Enable(f->mnuMatrix, videoRows);
    Enable(f->mnuAverageFrames, videoRows);
    Enable(f->mnuCountColors, videoRows);
    const bool log = FileExistsNow(Prefs().logFile);
    Enable(f->mnuViewLog, log);
    Enable(f->mnuDeleteLog, f->mnuViewLog->Enabled());
}

// --- The execution log ---

void StartStopLog() {
    if (TraceActive()) {
        TraceReset();
    } else {
        TraceSetFile(Prefs().logFile);
        TraceStart(kProgramTitle);
        TraceWriteMemory();
        TraceWriteDiskSpace(FolderOf(Prefs().logFile));
        TraceWrite(std::string(40, '*'));
    }
    if (Form())
        Form()->mnuCreateLog->SetChecked(TraceActive());
}

void ViewLog() {
    MonCatchNext();
    std::string text;
    Monitored("MainUnit.ViewLog", [&] { text = FileToStr(Prefs().logFile); });
    ShowPendingError();
    AppDialogs().DlgNotepad("Execution Log", text, false, 1);
}

void DeleteLog() {
    // Logging is stopped first, so nothing writes to the file while it is being deleted.
    if (TraceActive())
        StartStopLog();
    MonCatchNext();
    Monitored("MainUnit.DeleteLog", [] { FDelete(Prefs().logFile); });
    ShowPendingError();
    UpdateCommandStates();
}

void LogProgramClosed() {
    TraceWrite("Program Closed.");
}

// Copies the lines of the information box, so the log says what the user saw; ShowOutputInfo must
// have brought the box up to date beforehand.
void LogOutputSettings() {
    if (!TraceActive())
        return;
    TraceWrite("Output Settings");
    if (Form() && Form()->lstOutInfo) {
        TStrings* lines = Form()->lstOutInfo->Lines();
        for (int i = 0; i < lines->Count(); ++i)
            TraceWrite(lines->Strings(i));
    }
    TraceWrite(std::string(40, '*'));
    TraceWriteMemory();
    TraceWriteDiskSpace(FolderOf(OutStr(OutSet().vidFile)));
    TraceWriteDiskSpace(FolderOf(OutStr(OutSet().audFile)));
    TraceWrite(std::string(40, '*'));
}

// --- The command guard ---

void GuardedCommand(const std::function<void()>& command) {
    QMainWindow& w = MainWin();
    if (SafeEnter(w.commandGuard))
        return;
    try {
        command();
    } catch (...) {
        SafeLeave(w.commandGuard);
        // The exception is reported here and goes no further, so callers such as event handlers do
        // not see it.
        Application->HandleException(nullptr);
    }
    // After an exception the guard is already free, and it must not be released twice.
    if (!SafeIsFree(w.commandGuard))
        SafeLeave(w.commandGuard);
    if (w.closePending && Form()) {
        // Cleared before closing, so the request is used once. The guard is free by now, so
        // MainCanClose will agree.
        w.closePending = false;
        Form()->Close();
    }
}

// Allows closing only when no command is running. Otherwise it notes the request, asks a running
// conversion to stop, and returns false; GuardedCommand closes the window once the command has
// returned.
bool MainCanClose() {
    QMainWindow& w = MainWin();
    if (SafeIsFree(w.commandGuard))
        return true;
    w.closePending = true;
    // A processing run stops after the frame it is writing; what was
    // written stays. A run the user chose to abort stays aborted.
    if (Work().running && AppHooks().ProgressState() != kProgressAbort) {
        // The stop is passed both to the progress state and to the converter, so that each of them
        // learns of it.
        AppHooks().ProgressSetState(kProgressStop);
        ConSetAbort(kConStop);
    }
    return false;
}

} // namespace framemill
