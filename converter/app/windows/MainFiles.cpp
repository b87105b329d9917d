// Adding files and silences, file lists, file information, the current
// picture, File Settings and playing the current input.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "converter/app/files/FileLists.h"
#include "converter/app/files/Informer.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/FileAdd.h"
#include "converter/app/model/MainState.h"
#include "converter/app/model/Optic.h"
#include "converter/app/model/datacache.h"
#include "converter/app/windows/AppDialogs.h"
#include "converter/app/windows/CtlHelpers.h"
#include "converter/app/windows/MainUnit.h"
#include "converter/app/windows/wMain.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/formats/UniFile.h"
#include "converter/engine/formats/conform.h"
#include "converter/engine/image/IMGBasic.h"
#include "converter/engine/ui/VCLUtils.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Process.h"

namespace framemill {

namespace {

QMMBlockList& VideoList() {
    return *EditList().video;
}
QMMBlockList& AudioList() {
    return *EditList().audio;
}

// Insertion index for a list. With no current block (unset mark or a negative index) it is the
// block count, so new blocks go to the end. Otherwise it is the block's own index, so they go
// above it: in a list of five, block 2 gives 2 and no block gives 5.
LONG EndOrBlock(const QListPos& pos, const QMMBlockList& list) {
    return pos.block == kUnsetMark || pos.block < 0 ? MMBlock_GetCount(list) : pos.block;
}

// The trailing slash is kept so that a file name can be appended directly. "/a/b.vfl" gives "/a/"
// and a bare "b.vfl" gives "./".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// "/Name" or "/Name:value": a switch, not a file (whose absolute name has
// another "/" after its first word).
bool IsSwitch(const std::string& argument) {
    if (argument.size() < 2 || argument[0] != '/')
        return false;
    size_t i = 1;
    // The cast is needed because isalpha is undefined for negative char values, which occur in
    // names with non-ASCII bytes.
    while (i < argument.size() && std::isalpha(static_cast<unsigned char>(argument[i])))
        ++i;
    // At least one letter must follow the slash. "/Open:x" stops at the colon and is a switch;
    // "/home/a.avi" stops at the second slash and is a file.
    return i > 1 && (i == argument.size() || argument[i] == ':');
}

// The dialogs' filter choices live outside the functions, so a value written back through the
// reference lasts until the dialog is next opened in this run.
LONG g_loadFilterIndex = 1;
LONG g_pictureFilterIndex = 1;
LONG g_listImportFilterIndex = 1;
LONG g_listExportFilterIndex = 1;

} // namespace

// Adds a batch of files through one shared record: FileAddInit sets where the blocks go, FileAdd
// runs once for each name, and FileAddFinish closes the batch. An empty batch returns before the
// cursor or status is touched.
void FileAddStringList(const std::vector<std::string>& names, LONG videoIndex, LONG audioIndex) {
    if (names.empty())
        return;
    CursorWait();
    ProcessMessages();
    QFileAddRec ctx;
    FileAddInit(ctx, videoIndex, audioIndex);
    const bool single = names.size() == 1;
    ctx.seqModeGiven = single ? -1 : 0;
    ctx.report = single ? -1 : 0;
    const DWORD count = static_cast<DWORD>(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        ShowStatus("Adding files, checking file " + IntToStrEx(100, static_cast<DWORD>(i + 1)) + " of " +
                       IntToStrEx(100, count) + "...  (this may take several minutes)",
                   "");
        ctx.fileName = names[i];
        // The record is reused for each name, so range and rate are unset again here; values left
        // from one file would otherwise reach the next.
        ctx.videoStart = ctx.videoLength = ctx.audioStart = ctx.audioLength = kUnsetMark;
        ctx.frameRate = kUnsetMarkFloat;
        FileAdd(ctx, true);
    }
    // Called once for the whole batch, when the record's start and added count can no longer
    // change through another FileAdd.
    ShiftEffectRanges(ctx.videoStartQuant, ctx.videoQuantsAdded);
    FileAddFinish(ctx);
    CursorNormal();
    // The error box comes after the normal cursor is back, so the user does not answer it under a
    // wait cursor.
    ShowPendingError();
}

// Asks for files and adds them at the end of both lists or, with insert set, above the current
// block. The two lists are placed independently: video can go above block 2 while audio, having no
// current block, goes to its end.
void GUIFileAdd(const std::string& title, bool insert) {
    ShowStatus("Opening files...", "");
    std::string filter;
    FFMakeLoadFilter(0, kFilterLongLabel | kFilterListExtensions, filter);
    // The returned list belongs to this function. Its names are copied to strings and it is freed
    // before the long adding step starts.
    TStringList* chosen = MultiFileOpenDlg(title, Prefs().fileOpenDir, filter, g_loadFilterIndex);
    std::vector<std::string> names;
    for (int i = 0; i < chosen->Count(); ++i)
        names.push_back(chosen->Strings(i));
    chosen->Free();
    // Nothing was chosen, so the "Opening files..." text set above has to be taken off the status
    // line.
    if (names.empty()) {
        ShowStatus("", "");
        return;
    }
    LONG videoIndex = MMBlock_GetCount(VideoList()), audioIndex = MMBlock_GetCount(AudioList());
    if (insert) {
        videoIndex = EndOrBlock(VideoPos(), VideoList());
        audioIndex = EndOrBlock(AudioPos(), AudioList());
    }
    FileAddStringList(names, videoIndex, audioIndex);
}

// Takes the names collected by the drop object and appends them to both lists. There is no drop
// object before DropFilesInit or after DropFilesDone, and then nothing happens.
void AddDroppedFiles() {
    TmdDropFiles* drop = MainWin().dropFiles;
    if (!drop)
        return;
    std::vector<std::string> names;
    for (int i = 0; i < drop->Files()->Count(); ++i)
        names.push_back(drop->Files()->Strings(i));
    FileAddStringList(names, MMBlock_GetCount(VideoList()), MMBlock_GetCount(AudioList()));
    // Without this the next drop would add the same files again.
    drop->Files()->Clear();
}

void OpenCommandLineFiles() {
    std::string line = MainCommandLine();
    std::vector<std::string> names;
    for (;;) {
        // The loop relies on each call taking the value it returns out of the local copy of the
        // line; otherwise the same name would come back without end.
        const std::string name = CmdLine_ParamGetStr(line, "Open", true);
        if (name.empty())
            break;
        names.push_back(name);
    }
    // A desktop entry hands its files over as bare arguments: they follow
    // the Open values, in order.
    std::vector<std::string> args = kn::SplitCommandLine(line);
    // Counting starts at 1 because the first word is the program itself.
    for (size_t i = 1; i < args.size(); ++i)
        if (!args[i].empty() && !IsSwitch(args[i]))
            names.push_back(args[i]);
    // Index 0 puts these files above blocks already in the lists, whereas dropped files go below
    // them.
    if (!names.empty())
        FileAddStringList(names, 0, 0);
}

// Inserts silence next to the current audio block; below is added to its index. At block 2, 0
// inserts above it at index 2 and 1 inserts beneath it at index 3. Without a current block the
// silence goes to the end.
void SilenceInsert(LONG below) {
    double seconds = 10.0;
    if (!AppDialogs().DlgEditSilence(seconds))
        return;
    const QListPos& pos = AudioPos();
    const LONG index =
        pos.block == kUnsetMark || pos.block < 0 ? MMBlock_GetCount(AudioList()) : pos.block + below;
    QFileAddRec ctx;
    FileAddInit(ctx, 0, index);
    ctx.silenceSeconds = seconds;
    AudioSilenceAdd(ctx);
    FileAddFinish(ctx);
}

// Returns true only when the dialog was accepted and the block changed, so the caller knows
// whether a refresh is needed.
bool EditSilence(LONG index) {
    QMMBlockInfo* block = MMBlock_GetPtrByIndex(AudioList(), index);
    if (!block)
        return false;
    double seconds = block->silenceLen;
    if (!AppDialogs().DlgEditSilence(seconds))
        return false;
    // The finite test comes first because a NaN would pass through a clamp's comparisons. The
    // limits are one millisecond and ten hours; at 8000 samples per second that is 8 to
    // 288,000,000 samples, which fits a 32-bit LONG.
    block->silenceLen = std::isfinite(seconds) ? ClampFloat(seconds, 0.001, 36000) : 0.001;
    block->totalQuants = static_cast<LONG>(block->silenceLen * 8000);
    // The end sample is inclusive: 2.5 seconds give 20000 samples, and the last one is 19999.
    block->outQuant = block->totalQuants - 1;
    MMBlock_Update(AudioList(), index);
    // The row text is built from the block's start and end times, which are not set here, so the
    // repaint has to follow MMBlock_Update.
    if (QListBox2* list = MainWin().lists[kListAudio])
        list->Invalidate();
    return true;
}

void GUIListImport() {
    const std::string name = AppHooks().FileOpenDlg(
        "Import File List", Prefs().listImportDir,
        "All Supported Lists|*.lst;*.vfl|Versatile File List (*.vfl)|*.vfl|Simple List (*.lst)|*.lst|Any File "
        "(*.*)|*.*",
        g_listImportFilterIndex);
    if (name.empty())
        return;
    std::string text;
    MonCatchNext();
    Monitored("MainUnit.GUIListImport", [&] { text = FileToStr(name); });
    // A failed read is shown at once and nothing is imported, so the lists stay as they were.
    if (!ErrNone()) {
        ShowPendingError();
        return;
    }
    // Without a current block the import goes to the top of the list, unlike GUIFileAdd, which
    // then uses the end.
    const LONG videoIndex = VideoPos().block >= 0 && VideoPos().block != kUnsetMark ? VideoPos().block : 0;
    const LONG audioIndex = AudioPos().block >= 0 && AudioPos().block != kUnsetMark ? AudioPos().block : 0;
    ListImportText(text, FolderOf(name), videoIndex, audioIndex);
    ShowPendingError();
}

// Writes a temporary file first and renames it over the target, so a failed write leaves the
// existing list as it was. Returns false on failure and removes the temporary file.
bool WriteTextReplacing(const std::string& fileName, const std::string& text) {
    // The temporary file is made in the target's own folder because a rename cannot cross file
    // systems.
    const std::string temp = CreateUniqueFile(FolderOf(fileName) + ".list-", ".tmp");
    if (temp.empty())
        return false;
    bool ok = false;
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!text.empty())
            out << "\r\n";
        // Buffered text may reach the disk only now, so the stream is tested after the flush;
        // otherwise a full disk could go unnoticed.
        out.flush();
        ok = static_cast<bool>(out);
    }
    if (ok)
        ok = std::rename(temp.c_str(), fileName.c_str()) == 0;
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

void GUIListExport() {
    const std::string name =
        AppHooks().FileSaveDlg("Export File List", Prefs().listExportDir, "",
                               "Versatile File List (*.vfl)|*.vfl|Simple List (*.lst)|*.lst|Any File (*.*)|*.*",
                               g_listExportFilterIndex);
    if (name.empty() || !ConfirmOverwrite(name))
        return;
    const size_t dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string text;
    // The extension alone picks the format, whatever filter was chosen: ".VFL" in any letter case
    // gives the versatile list, and any other extension or none gives the simple one.
    ListExportText(extension == ".vfl", text);
    if (!WriteTextReplacing(name, text))
        AppHooks().ErrorBox("The list cannot be written to \"" + name + "\".");
}

void GUIFileInfo() {
    const QMainWindow& w = MainWin();
    const bool videoCurrent = w.lists[kListVideo] && w.lists[kListVideo]->Current() >= 0 &&
                              MMBlock_GetCount(VideoList()) > 0;
    // Audio is the default. Video is used when it is the active list with a current row, or when
    // there are no audio blocks to describe.
    LONG target = kListAudio;
    if ((w.activeList == kListVideo && videoCurrent) || (MMBlock_GetCount(AudioList()) == 0 && videoCurrent))
        target = kListVideo;
    const QMMBlockList& blocks = target == kListVideo ? VideoList() : AudioList();
    if (MMBlock_GetCount(VideoList()) == 0 && MMBlock_GetCount(AudioList()) == 0)
        return;
    LONG first = 0, count = 0;
    List_GetSelection(w.lists[target], first, count);
    InfoListInit();
    std::vector<LONG> listed;
    for (LONG i = first; i < first + count; ++i) {
        QMMBlockInfo* block = MMBlock_GetPtrByIndex(blocks, i);
        if (!block || !MMBlockP_IsFile(*block))
            continue;
        // Several blocks can come from one file, for instance after a split or a copy, and each
        // file is described once.
        if (std::find(listed.begin(), listed.end(), block->fileIndex) != listed.end())
            continue;
        listed.push_back(block->fileIndex);
        if (QMMFileInfo* file = MMFile_GetPtrByIndex(*blocks.files, block->fileIndex))
            InfoListAdd(&file->info);
    }
    // The dialog is given no records as an argument, so the collected list has to exist until it
    // closes; InfoListDone therefore comes last.
    AppDialogs().DlgNotepadInfo("File Information", false, 2);
    InfoListDone();
}

void SaveCurrentPicture() {
    Qimg image;
    if (GetPreviewImage(image)) {
        std::string filter;
        FFMakeSaveFilter(kCapSingleImage, kFilterLongLabel | kFilterListExtensions, filter);
        const LONG frame = VideoPos().quant == kUnsetMark ? 0 : VideoPos().quant;
        // Frames count from 0 but the proposed name counts from 1, so frame 0 proposes number 1.
        const std::string proposed = "Pic" + IntToStrEx(205, static_cast<DWORD>(frame + 1));
        const std::string name =
            AppHooks().FileSaveDlg("Select Output File Name", Prefs().videoSaveDir, proposed, filter,
                                   g_pictureFilterIndex);
        // The save dialog does not ask before replacing a file.
        if (!name.empty() && ConfirmOverwrite(name)) {
            MonCatchNext();
            Monitored("MainUnit.SaveCurrentPicture", [&] { ImgSave(name, image, kUnsetMark); });
            ShowPendingError();
        }
    }
    // Drops an error left by a failed GetPreviewImage without showing it; an error from saving has
    // been shown by then.
    ErrClear();
    ImgFree(image);
}

// Edits the range of the current video block together with its linked audio block, if it has one.
// Nothing is written back to the output settings unless the dialog is accepted.
void GUIVideoRange() {
    const LONG index = VideoPos().block;
    QMMBlockInfo* block = index == kUnsetMark ? nullptr : MMBlock_GetPtrByIndex(VideoList(), index);
    if (!block)
        return;
    QInputSetData data;
    data.videoList = &VideoList();
    data.videoBlock = index;
    data.audioList = &AudioList();
    data.audioBlock = block->linked && block->link != kUnsetMark ? block->link : kUnsetMark;
    data.startOnVideo = -1;
    data.keepDuration = OutSet().keepDuration;
    if (!AppDialogs().DlgInputSettings(data))
        return;
    OutSet().keepDuration = data.keepDuration;
    CalcPosFromBlock(VideoPos(), VideoList(), index);
    // After a range change the same frame number can stand for another picture, so the remembered
    // position is dropped before the inputs are refreshed.
    ImgCache_ForgetPosition();
    InputFilesOnChange(1);
    ShiftEffectRanges(data.firstPosition, data.lengthChange);
    UpdateCommandStates();
}

void GUIAudioRange() {
    const LONG index = AudioPos().block;
    QMMBlockInfo* block = index == kUnsetMark ? nullptr : MMBlock_GetPtrByIndex(AudioList(), index);
    if (!block)
        return;
    // A silence has no file range to edit, so its length is asked for instead, and the views are
    // refreshed only if it changed.
    if (!MMBlockP_IsFile(*block)) {
        if (EditSilence(index)) {
            InputFilesOnChange(0);
            UpdateCommandStates();
        }
        return;
    }
    QInputSetData data;
    data.videoList = &VideoList();
    data.videoBlock = block->linked && block->link != kUnsetMark ? block->link : kUnsetMark;
    data.audioList = &AudioList();
    data.audioBlock = index;
    data.startOnVideo = 0;
    data.keepDuration = OutSet().keepDuration;
    if (!AppDialogs().DlgInputSettings(data))
        return;
    CalcPosFromBlock(AudioPos(), AudioList(), index);
    InputFilesOnChange(0);
    ShiftEffectRanges(data.firstPosition, data.lengthChange);
    UpdateCommandStates();
}

// Acts on the active list; with the effect list active it does nothing.
void FileSettings() {
    switch (MainWin().activeList) {
    case kListVideo:
        GUIVideoRange();
        break;
    case kListAudio:
        GUIAudioRange();
        break;
    default:
        break;
    }
}

// Plays the whole source file of the current block, not just its range. Silences have no file and
// are skipped, and any active list other than audio counts as video.
void PlayInput() {
    const bool audio = MainWin().activeList == kListAudio;
    const QMMBlockList& blocks = audio ? AudioList() : VideoList();
    const LONG index = audio ? AudioPos().block : VideoPos().block;
    QMMBlockInfo* block = index == kUnsetMark ? nullptr : MMBlock_GetPtrByIndex(blocks, index);
    if (!block || !MMBlockP_IsFile(*block))
        return;
    if (QMMFileInfo* file = MMFile_GetPtrByIndex(*blocks.files, block->fileIndex))
        AppHooks().PlayFile(file->info.FileName);
}

} // namespace framemill
