// Editing the lists: deleting, copying, cutting, pasting and duplicating
// blocks, the effect list's commands, Go To and Define Output.

#include <algorithm>
#include <cmath>

#include "converter/app/files/Session.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/MainState.h"
#include "converter/app/model/Optic.h"
#include "converter/app/model/datacache.h"
#include "converter/app/windows/AppDialogs.h"
#include "converter/app/windows/CtlHelpers.h"
#include "converter/app/windows/MainUnit.h"
#include "converter/app/windows/wMain.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/ui/CtlPopup.h"
#include "converter/engine/ui/CtlPreview.h"
#include "converter/engine/ui/VCLUtils.h"

namespace framemill {

namespace {

// Stands in for the effect menu while it is set; when empty, ChooseEffect() shows the popup.
std::function<LONG()> g_chooser;

// Everything except kListAudio maps to video, here and in the two functions below, so a caller has
// to rule out the effect list first, as DuplicateCommand() does.
QMMBlockList& Blocks(LONG list) {
    return list == kListAudio ? *EditList().audio : *EditList().video;
}
QMMBlockList& Clip(LONG list) {
    return list == kListAudio ? *ClipEditList().audio : *ClipEditList().video;
}
// The opposite track, whose links refer to block numbers in the edited list and must be updated
// when those numbers move.
QMMBlockList& Other(LONG list) {
    return list == kListAudio ? *EditList().video : *EditList().audio;
}
QListBox2* Ctl(LONG list) {
    return MainWin().lists[list];
}

// Closes the image cache's file when no file entry names it any more.
void CloseUnusedCacheFile() {
    const std::string open = ImgCache_OpenFileName();
    if (open.empty())
        return;
    const QMMFileList& files = *EditList().files;
    // Works from the file table as it stands, so BlockDelete() calls this only after unused files
    // have been removed from it.
    if (MMFile_GetIndexByName(files, open, kMMFilesAny) == kUnsetMark)
        ImgCache_CloseIfFile(open);
}

// One remaining block or effect is enough to keep the current session.
void DefaultSessionIfEmpty() {
    if (MMBlock_GetCount(*EditList().video) == 0 && MMBlock_GetCount(*EditList().audio) == 0 &&
        OpticList().empty())
        SessionLoadDefault();
}

// Removes the selected run from the model first, then from the control, then brings effects,
// session and cache into line. The steps depend on each other: the quants must be read while the
// blocks exist, and the files can be dropped only once no block uses them.
void BlockDelete(LONG list) {
    LONG first = 0, count = 0;
    List_GetSelection(Ctl(list), first, count);
    QMMBlockList& blocks = Blocks(list);
    if (count == 0 || first >= MMBlock_GetCount(blocks))
        return;
    // Cuts the run off at the last block: with 5 blocks, first 3 and count 4, two blocks remain to
    // delete.
    count = std::min(count, MMBlock_GetCount(blocks) - first);
    const LONG q0 = static_cast<LONG>(MMBlock_GetFirstItem(blocks, first, kMMUnitQuants));
    const LONG q1 = static_cast<LONG>(MMBlock_GetLastItem(blocks, first + count - 1, kMMUnitQuants));
    MMBlock_Delete(blocks, first, count);
    MMBlock_UpdateLinksAfterDelete(Other(list), first, count);
    MMRemoveUnusedFiles(EditList());
    // The rows go before anything else repaints the list.
    Ctl(list)->DeleteItems(first, count);
    if (list == kListVideo) {
        // Both ends are inclusive, hence the + 1: deleting quants 100 to 149 moves later effect
        // ranges by -50.
        ShiftEffectRanges(q0, -(q1 - q0 + 1));
        DefaultSessionIfEmpty();
        InputFilesOnChange(0);
    } else {
        InputFilesOnChange(0);
        DefaultSessionIfEmpty();
    }
    CloseUnusedCacheFile();
    UpdateCommandStates();
}

// Replaces the clipboard of this track only; the other track's clipboard blocks stay. With nothing
// selected the old contents are kept.
void BlockCopy(LONG list) {
    LONG first = 0, count = 0;
    List_GetSelection(Ctl(list), first, count);
    if (count == 0)
        return;
    QMMBlockList& clip = Clip(list);
    MMBlock_Delete(clip, 0, MMBlock_GetCount(clip));
    // Both clipboard tracks share one file table, so files left over from the deleted blocks are
    // dropped before the new ones are added.
    MMRemoveUnusedFiles(ClipEditList());
    MMBlock_Copy(clip, *ClipEditList().files, 0, count, first, *EditList().files, Blocks(list));
    UpdateCommandStates();
}

// Inserts the whole clipboard track the given number of times. The position is the first selected
// row plus below, so 0 pastes before that row and 1 after it.
void BlockPaste(LONG list, LONG below, LONG times) {
    QMMBlockList& clip = Clip(list);
    const LONG blocks = MMBlock_GetCount(clip);
    if (blocks == 0 || times <= 0)
        return;
    LONG first = 0, count = 0;
    List_GetSelection(Ctl(list), first, count);
    QMMBlockList& target = Blocks(list);
    // In an empty list first is 0, and below 1 would point past the end; the limit brings it back
    // to 0.
    const LONG p = std::min(first + below, MMBlock_GetCount(target));
    // Read before the insertion, because afterwards row p is the first pasted block and no longer
    // the one being pushed back.
    const LONG q = static_cast<LONG>(MMBlock_GetFirstItem(target, p, kMMUnitQuants));
    CursorWait();
    MonCatchNext();
    LONG pasted = 0;
    Monitored("MainUnit.Paste", [&] {
        for (LONG n = 0; n < times; ++n) {
            MMBlock_Copy(target, *EditList().files, p + pasted, blocks, 0, *ClipEditList().files, clip);
            // Each round goes behind the previous one: with p = 2 and 3 blocks, the rounds start
            // at rows 2 and 5. The count grows only after a copy has returned, so the links and
            // rows updated below match the finished rounds.
            pasted += blocks;
        }
    });
    MMBlock_UpdateLinksAfterInsert(Other(list), p, pasted);
    Ctl(list)->InsertItems(p, pasted);
    Ctl(list)->SetCurrent(p);
    // Multiplied in 64 bits and capped at the largest LONG: 1000 rounds of 3,000,000 quants would
    // be 3,000,000,000 and become 2147483647.
    if (list == kListVideo)
        ShiftEffectRanges(q, static_cast<LONG>(std::min<long long>(
                                 static_cast<long long>(times) * clip.totalQuants, 2147483647LL)));
    InputFilesOnChange(0);
    UpdateCommandStates();
    if (list == kListVideo)
        RenderOutputPreview();
    CursorNormal();
    ShowPendingError();
}

LONG FirstSelectedEffect() {
    LONG first = 0, count = 0;
    List_GetSelection(Ctl(kListOptic), first, count);
    // Tests count as well, since List_GetSelection() also reports first 0 when there is no row at
    // all.
    return count > 0 && first < static_cast<LONG>(OpticList().size()) ? first : -1;
}

// A quant of the video list in the display unit (seconds beyond the list at
// the output's rate).
double QuantToUnit(LONG quant) {
    if (Prefs().videoUnit != 1)
        return quant;
    const QMMBlockList& list = *EditList().video;
    if (quant >= 0 && quant < list.totalQuants)
        return MMBlock_GetTimeByQuant(list, quant);
    // A quant outside the list has no block to give its time. At an output rate of 25, which is
    // also the fallback when no rate is set, quant 250 becomes 10 seconds.
    const double fps = OutSet().fps > 0 ? OutSet().fps : 25;
    return quant / fps;
}

LONG UnitToQuant(double value, LONG outside) {
    // Frames are truncated and limited before the cast, which would be undefined for a double that
    // does not fit a LONG. Here only NaN and infinity give the outside value.
    if (Prefs().videoUnit != 1)
        return std::isfinite(value) ? static_cast<LONG>(std::clamp(value, -2e9, 2e9)) : outside;
    const QMMBlockList& list = *EditList().video;
    // Written as a negation so that NaN, which fails every comparison, is caught together with
    // negative times.
    if (!(value >= 0) || value > list.totalTime)
        return outside;
    return MMBlock_GetQuantByTime(list, value);
}

} // namespace

void GUIVideoDelete() {
    BlockDelete(kListVideo);
}
void GUIAudioDelete() {
    BlockDelete(kListAudio);
}
void GUIVideoCopy() {
    BlockCopy(kListVideo);
}
void GUIAudioCopy() {
    BlockCopy(kListAudio);
}
// The copy has to come first, as the deletion removes the blocks it reads; the same holds for the
// audio and effect versions.
void GUIVideoCut() {
    GUIVideoCopy();
    GUIVideoDelete();
}
void GUIAudioCut() {
    GUIAudioCopy();
    GUIAudioDelete();
}
void GUIVideoPaste(LONG below) {
    BlockPaste(kListVideo, below, 1);
}
void GUIAudioPaste(LONG below) {
    BlockPaste(kListAudio, below, 1);
}
void GUIVideoDuplicate(LONG below, LONG times) {
    BlockPaste(kListVideo, below, times);
}
void GUIAudioDuplicate(LONG below, LONG times) {
    BlockPaste(kListAudio, below, times);
}

// Allows fewer copies the longer the clipboard is, by integer division: 300 quants allow 166, 10
// quants would allow 5000 but are held to 1000, and 60000 quants give 0, which is raised to 1.
LONG DuplicateMaximum(LONG clipboardQuants) {
    if (clipboardQuants <= 0)
        return 1;
    return ClampInt(50000 / clipboardQuants, 1, 1000);
}

// Pastes copies of the clipboard, not of the selected blocks; the selection only decides where
// they go.
void DuplicateCommand(LONG below) {
    const LONG list = MainWin().activeList;
    if (list != kListVideo && list != kListAudio)
        return;
    LONG count = 1;
    if (!AppDialogs().DlgDuplicate(count, DuplicateMaximum(Clip(list).totalQuants)))
        return;
    if (list == kListVideo)
        GUIVideoDuplicate(below, count);
    else
        GUIAudioDuplicate(below, count);
    ShowPendingError();
}

// Passing an empty function brings the popup menu back.
void SetEffectChooser(std::function<LONG()> chooser) {
    g_chooser = std::move(chooser);
}

// Returns an index into OpticAvailable(), or -1 when the menu is closed without a choice. A
// chooser's answer is passed on unchecked, so GUIOpticAdd() tests the range itself.
LONG ChooseEffect() {
    if (g_chooser)
        return g_chooser();
    std::string description;
    const QOpticList& available = OpticAvailable();
    for (size_t i = 0; i < available.size(); ++i)
        PopupAddItem(description, available[i]->name, static_cast<LONG>(i));
    const LONG chosen = PopupDisplay(-1, -1, description);
    return chosen == kUnsetMark ? -1 : chosen;
}

// The new effect belongs to this function until it is inserted into the list. A cancelled settings
// dialog therefore has to free it here, and nothing in the list or control has changed by then.
void GUIOpticAdd(LONG insert) {
    const LONG chosen = ChooseEffect();
    const QOpticList& available = OpticAvailable();
    if (chosen < 0 || chosen >= static_cast<LONG>(available.size()))
        return;
    QOpticItem* item = OpticNewItem(available[chosen]->id);
    if (!item)
        return;
    if (!FnDialog(item->id, item->params)) {
        OpticFreeItem(item);
        ShowPendingError();
        return;
    }
    QOpticList& list = OpticList();
    const LONG selected = FirstSelectedEffect();
    // A nonzero insert puts the effect before the first selected one; without a selection, or with
    // insert 0, it goes to the end.
    const LONG position = insert && selected >= 0 ? selected : static_cast<LONG>(list.size());
    list.insert(list.begin() + position, item);
    Ctl(kListOptic)->InsertItems(position, 1);
    Ctl(kListOptic)->SetCurrent(position);
    ActivateList(kListOptic);
    UpdateCommandStates();
    RenderOutputPreview();
}

void GUIOpticSettings() {
    const LONG index = FirstSelectedEffect();
    if (index < 0)
        return;
    QOpticItem* item = OpticList()[index];
    if (FnDialog(item->id, item->params)) {
        ActivateList(kListOptic);
        Ctl(kListOptic)->Invalidate();
        RenderOutputPreview();
    }
    ShowPendingError();
}

// Fills the dialog from the first selected effect but writes the answer to every selected one, so
// their separate ranges are replaced by a common one.
void GUIOpticRange() {
    const LONG index = FirstSelectedEffect();
    if (index < 0)
        return;
    ActivateList(kListOptic);
    QOpticItem* item = OpticList()[index];
    const bool time = Prefs().videoUnit == 1;
    QOpticRangeData data;
    data.start = QuantToUnit(item->rangeStart);
    data.end = QuantToUnit(item->rangeEnd);
    data.adjustStart = item->flexStart;
    data.adjustEnd = item->flexEnd;
    data.firstValue = 0;
    data.maximumValue = time ? 33333333.3 : 999999999;
    LONG first = 0, count = 0;
    List_GetSelection(Ctl(kListVideo), first, count);
    const QMMBlockList& video = *EditList().video;
    // Without a selected video block, the selection and current position offered to the dialog
    // stay 0.
    if (count > 0 && MMBlock_GetCount(video) > 0) {
        data.selectionStart = QuantToUnit(static_cast<LONG>(MMBlock_GetFirstItem(video, first, kMMUnitQuants)));
        data.selectionEnd =
            QuantToUnit(static_cast<LONG>(MMBlock_GetLastItem(video, first + count - 1, kMMUnitQuants)));
        data.current = QuantToUnit(VideoPos().quant == kUnsetMark ? 0 : VideoPos().quant);
    }
    if (!AppDialogs().DlgOpticRange(data))
        return;
    const LONG start = UnitToQuant(data.start, 0);
    // An end outside the video becomes the open end mark, while a start outside it becomes 0. In
    // seconds, with a 40 second list, an end of 50 gives kOpticRangeEnd.
    const LONG end = UnitToQuant(data.end, kOpticRangeEnd);
    LONG selFirst = 0, selCount = 0;
    List_GetSelection(Ctl(kListOptic), selFirst, selCount);
    for (LONG i = selFirst; i < selFirst + std::max<LONG>(selCount, 1) &&
                            i < static_cast<LONG>(OpticList().size());
         ++i) {
        QOpticItem* target = OpticList()[i];
        target->rangeStart = start;
        target->rangeEnd = end;
        // The dialog's flags may be any nonzero value; the effect stores exactly -1 or 0.
        target->flexStart = data.adjustStart ? -1 : 0;
        target->flexEnd = data.adjustEnd ? -1 : 0;
    }
    RenderOutputPreview();
}

void GUIOpticDelete() {
    LONG first = 0, count = 0;
    List_GetSelection(Ctl(kListOptic), first, count);
    if (count == 0)
        return;
    EffectListDelete(OpticList(), first, count);
    // The control must lose the same rows as the list, because its row numbers are used directly
    // as indices into OpticList().
    Ctl(kListOptic)->DeleteItems(first, count);
    UpdateCommandStates();
    RenderOutputPreview();
}

void GUIOpticClear() {
    if (OpticList().empty())
        return;
    EffectListDelete(OpticList(), 0, static_cast<LONG>(OpticList().size()));
    Ctl(kListOptic)->Clear();
    UpdateCommandStates();
    RenderOutputPreview();
}

void GUIOpticCopy() {
    LONG first = 0, count = 0;
    List_GetSelection(Ctl(kListOptic), first, count);
    if (count == 0)
        return;
    QOpticList& clip = OpticClipboard();
    // Emptied only after the selection test, so copying with nothing selected leaves the previous
    // effects available for pasting.
    EffectListDelete(clip, 0, static_cast<LONG>(clip.size()));
    EffectListCopy(clip, 0, OpticList(), count, first);
    UpdateCommandStates();
}

void GUIOpticCut() {
    GUIOpticCopy();
    GUIOpticDelete();
}

void GUIOpticPaste(LONG below) {
    const QOpticList& clip = OpticClipboard();
    if (clip.empty())
        return;
    LONG first = 0, count = 0;
    List_GetSelection(Ctl(kListOptic), first, count);
    // Counts from the first selected effect and stops at the end of the list, as BlockPaste() does
    // for blocks.
    const LONG p = std::min<LONG>(first + below, static_cast<LONG>(OpticList().size()));
    const LONG n = static_cast<LONG>(clip.size());
    EffectListCopy(OpticList(), p, clip, n, 0);
    Ctl(kListOptic)->InsertItems(p, n);
    Ctl(kListOptic)->SetCurrent(p);
    UpdateCommandStates();
    RenderOutputPreview();
}

void GUIGoto() {
    const QMMBlockList& video = *EditList().video;
    if (MMBlock_GetCount(video) == 0)
        return;
    const bool time = Prefs().videoUnit == 1;
    double value = time ? VideoPos().time : VideoPos().quant;
    // An unset position opens the dialog at 0 instead of showing the mark as a number.
    if (value == kUnsetMarkFloat || VideoPos().quant == kUnsetMark)
        value = 0;
    // Frames are 0-based, so 100 quants allow 99 as the highest entry; in seconds the full length
    // is allowed.
    const double maximum = time ? video.totalTime : video.totalQuants - 1;
    bool relative = false;
    if (!AppDialogs().DlgGotoFrame(value, relative, maximum))
        return;
    if (relative)
        value += time ? VideoPos().time : VideoPos().quant;
    if (time)
        CalcPosFromTime(VideoPos(), video, value);
    else
        CalcPosFromQuant(VideoPos(), video, std::isfinite(value) ? static_cast<LONG>(std::clamp(value, -2e9, 2e9)) : 0);
    ImgCache_ForgetPosition();
    InputFilesOnChange(1);
}

void OutputSettings() {
    if (MMBlock_GetCount(*EditList().video) == 0 && MMBlock_GetCount(*EditList().audio) == 0) {
        AppHooks().InfoBox("Select some input file first.");
        return;
    }
    // Runs before the dialog so that it opens with values computed for the current input, and
    // again after OK because the dialog edits the same OutSet() in place. The first calculation
    // therefore remains even after Cancel.
    CalcOptimalOutput(OutSet());
    if (!AppDialogs().DlgOutput(OutSet()))
        return;
    CalcOptimalOutput(OutSet());
    OutputFiles_OnChange(OutSet(), 1);
    ShowOutputInfo();
}

void EditSelectAll() {
    List_SelectAll(Ctl(MainWin().activeList));
}

// The default branch serves the effect list, here and in the three commands below, so any active
// list other than video or audio is treated as effects.
void EditCut() {
    switch (MainWin().activeList) {
    case kListVideo:
        GUIVideoCut();
        break;
    case kListAudio:
        GUIAudioCut();
        break;
    default:
        GUIOpticCut();
        break;
    }
}

void EditCopy() {
    switch (MainWin().activeList) {
    case kListVideo:
        GUIVideoCopy();
        break;
    case kListAudio:
        GUIAudioCopy();
        break;
    default:
        GUIOpticCopy();
        break;
    }
}

void EditPaste(LONG below) {
    switch (MainWin().activeList) {
    case kListVideo:
        GUIVideoPaste(below);
        break;
    case kListAudio:
        GUIAudioPaste(below);
        break;
    default:
        GUIOpticPaste(below);
        break;
    }
}

void EditDelete() {
    switch (MainWin().activeList) {
    case kListVideo:
        GUIVideoDelete();
        break;
    case kListAudio:
        GUIAudioDelete();
        break;
    default:
        GUIOpticDelete();
        break;
    }
}

// After OK the changed preferences are passed on to the parts that are set by a call, and then
// written out. Cancel skips all of it, including the write.
void OptionsCommand(LONG page) {
    if (!AppDialogs().DlgOptions(page))
        return;
    SetGlobalFlag(Prefs().resamplePV != 0);
    ApplyPanelColors();
    // A size of 0 or less is passed as the unset mark, not as a number of megabytes.
    ImgCache_MaxSizeMB(Prefs().imgCacheSize <= 0 ? kUnsetMark : Prefs().imgCacheSize);
    UpdateCommandStates();
    WritePrefs();
}

} // namespace framemill
