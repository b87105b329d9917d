/*
 * Puts files and silences into the video and audio block lists of the edit list. A run starts with
 * FileAddInit, goes on with FileAdd and AudioSilenceAdd calls that insert at the context's indexes
 * and move them forward, and ends with FileAddFinish, which updates the model and tells the window
 * which rows are new. Start indexes and counts live in the context, so one context has to serve
 * the whole run. A file with both streams becomes two blocks that hold each other's index, and the
 * order of renumbering and inserting in FileAdd keeps those indexes right.
 */
#include "converter/app/model/FileAdd.h"

#include <algorithm>
#include <cmath>

#include "converter/app/files/Informer.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Common.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/MainState.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"

namespace framemill {

namespace {

std::string NameWithoutFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// In and out points of a block over a source of total quants: start and
// length as the context gives them (unset: from the first quant, all).
void SetRange(QMMBlockInfo& block, LONG start, LONG length, LONG total) {
    if (start == kUnsetMark)
        start = 0;
    if (length == kUnsetMark)
        length = total;
    block.totalQuants = total;
    // Needs a total of at least 1, or the upper bound would lie below the lower one; FileAdd tests
    // the frame and sample counts before it calls.
    block.inQuant = ClampInt(start, 0, total - 1);
    // Summed in 64 bits because start and length can both be large. The out point is inclusive:
    // start 10 and length 5 give 14, cut to 11 when the source has 12 quants. It cannot fall below
    // the in point, so the block keeps at least one quant.
    const long long out = static_cast<long long>(start) + length - 1;
    block.outQuant = static_cast<LONG>(
        std::clamp<long long>(out, block.inQuant, std::max<long long>(block.inQuant, total - 1)));
}

QMMBlockInfo* NewBlock(LONG fileIndex) {
    QMMBlockInfo* block = MMBlockP_Alloc();
    block->fileIndex = fileIndex;
    block->link = kUnsetMark;
    block->linked = 0;
    return block;
}

} // namespace

// Replaces the whole record first, which also clears the file name and the counts, so the caller
// sets the file and its options after this call.
void FileAddInit(QFileAddRec& ctx, LONG videoIndex, LONG audioIndex) {
    const QMMEditList& list = EditList();
    ctx = QFileAddRec{};
    ctx.videoIndex = ctx.videoStartIndex = videoIndex;
    ctx.audioIndex = ctx.audioStartIndex = audioIndex;
    ctx.videoStartQuant = static_cast<LONG>(MMBlock_GetFirstItem(*list.video, videoIndex, kMMUnitQuants));
    ctx.audioStartQuant = static_cast<LONG>(MMBlock_GetFirstItem(*list.audio, audioIndex, kMMUnitQuants));
    ctx.seqModeGiven = -1;
    ctx.seqMode = Prefs().imgSeqMode;
    ctx.report = -1;
    // With these marks a file comes in whole and at its own rate. The record's plain default of 0
    // would not do, because a length of 0 keeps that stream out.
    ctx.videoStart = ctx.videoLength = ctx.audioStart = ctx.audioLength = kUnsetMark;
    ctx.frameRate = kUnsetMarkFloat;
}

bool FileAdd(QFileAddRec& ctx, bool updateLinks) {
    bool added = false;
    MonitoredCatch("MainUnit.FileAdd", [&] {
        QMMEditList& list = EditList();
        const LONG mode = ctx.seqModeGiven ? ctx.seqMode : 0;
        const LONG fileIndex = MMFile_Add(*list.files, ctx.fileName, mode);
        if (fileIndex == kUnsetMark) {
            if (ctx.report)
                ShowUnsupportedFile(ctx.fileName);
            return;
        }
        const QUniInfo& info = MMFile_GetPtrByIndex(*list.files, fileIndex)->info;
        const bool videoUnsupported = info.Image.HasImage && !info.Image.Supported;
        const bool audioUnsupported = info.Sound.HasSound && !info.Sound.Supported;
        // A stream that is not supported is reported without ending the add, since the other
        // stream may still become a block.
        if (ctx.report && (videoUnsupported || audioUnsupported))
            ShowUnsupportedFile(ctx.fileName);
        const bool addVideo =
            info.Image.HasImage && info.Image.Supported && info.Image.FrameCount > 0 && ctx.videoLength != 0;
        const bool addAudio =
            info.Sound.HasSound && info.Sound.Supported && info.Sound.SampleCount > 0 && ctx.audioLength != 0;

        if (addVideo) {
            QMMBlockInfo* block = NewBlock(fileIndex);
            SetRange(*block, ctx.videoStart, ctx.videoLength, info.Image.FrameCount);
            double rate = ctx.frameRate == kUnsetMarkFloat ? info.Image.FrameRate : ctx.frameRate;
            // The negated comparison also catches a rate that is not a number, and the second test
            // catches infinity. A file that reports 0 frames per second thus gets the default rate
            // of the preferences.
            if (!(rate >= 0.001) || !std::isfinite(rate))
                rate = Prefs().defaultFPS;
            block->freq = rate;
            if (addAudio) {
                // The links of the video blocks already present are renumbered before the new
                // block joins them, or its own link would be moved too. With an audio index of 3
                // the new block links to 3, which is where its partner is inserted below.
                if (updateLinks)
                    MMBlock_UpdateLinksAfterInsert(*list.video, ctx.audioIndex, 1);
                block->link = ctx.audioIndex;
                block->linked = -1;
            }
            const LONG quants = block->outQuant - block->inQuant + 1;
            MMBlock_Insert(*list.video, ctx.videoIndex, block);
            if (updateLinks)
                MMBlock_UpdateLinksAfterInsert(*list.audio, ctx.videoIndex, 1);
            ++ctx.videoIndex;
            ++ctx.videoBlocksAdded;
            ctx.videoQuantsAdded += quants;
            added = true;
        }
        if (addAudio) {
            QMMBlockInfo* block = NewBlock(fileIndex);
            SetRange(*block, ctx.audioStart, ctx.audioLength, info.Sound.SampleCount);
            block->freq = info.Sound.SampleRate;
            if (addVideo) {
                // The video index has already moved past the new video block: inserted at 4, it
                // left the index at 5, so the link is 4.
                block->link = ctx.videoIndex - 1;
                block->linked = -1;
            } else if (updateLinks) {
                // Without a new video block the step above was skipped, so the video list's links
                // to later audio blocks are renumbered here.
                MMBlock_UpdateLinksAfterInsert(*list.video, ctx.audioIndex, 1);
            }
            const LONG quants = block->outQuant - block->inQuant + 1;
            MMBlock_Insert(*list.audio, ctx.audioIndex, block);
            ++ctx.audioIndex;
            ++ctx.audioBlocksAdded;
            ctx.audioQuantsAdded += quants;
            added = true;
        }
        if (added && TraceActive()) {
            TraceWrite("Added file");
            LogUsedFiles(fileIndex, fileIndex);
        }
    });
    ShowPendingError();
    return added;
}

bool AudioSilenceAdd(QFileAddRec& ctx) {
    bool added = false;
    MonitoredCatch("MainUnit.AudioSilenceAdd", [&] {
        QMMEditList& list = EditList();
        QMMBlockInfo* block = NewBlock(kMMSilence);
        // ClampFloat gets a finite number only; an infinite or undefined length becomes the
        // shortest silence.
        const double seconds = std::isfinite(ctx.silenceSeconds) ? ctx.silenceSeconds : 0.001;
        block->silenceLen = ClampFloat(seconds, 0.001, 36000);
        // Silence counts 8000 quants a second: 0.001 s gives 8 quants, and the limit of 36000 s
        // gives 288000000, which still fits a LONG.
        block->totalQuants = static_cast<LONG>(block->silenceLen * 8000);
        block->inQuant = 0;
        block->outQuant = block->totalQuants - 1;
        block->freq = 8000;
        // A silence has no video partner and takes no updateLinks choice, so the video list's
        // links are renumbered each time.
        MMBlock_UpdateLinksAfterInsert(*list.video, ctx.audioIndex, 1);
        const LONG quants = block->totalQuants;
        MMBlock_Insert(*list.audio, ctx.audioIndex, block);
        ++ctx.audioIndex;
        ++ctx.audioBlocksAdded;
        ctx.audioQuantsAdded += quants;
        added = true;
        TraceWrite("Added silence " + FloatToStrEx(0, 1, seconds) + " s");
    });
    // Must be read before ShowPendingError, which clears the recorded error.
    const bool failed = !ErrNone();
    ShowPendingError();
    return added && !failed;
}

bool FileAddFinish(QFileAddRec& ctx) {
    // Totals, positions and output values are renewed first, so that the hooks below find the
    // model up to date.
    InputFilesOnChange(0);
    QAppHooks& hooks = AppHooks();
    if (ctx.videoBlocksAdded > 0)
        hooks.RowsInserted(kListVideo, ctx.videoStartIndex, ctx.videoBlocksAdded, true);
    if (ctx.audioBlocksAdded > 0)
        hooks.RowsInserted(kListAudio, ctx.audioStartIndex, ctx.audioBlocksAdded, ctx.videoBlocksAdded == 0);
    hooks.UpdateCommandStates();
    return ctx.videoBlocksAdded > 0;
}

// Reads the file's information again to choose the message: a file with a recognised stream leads
// to a question that can open the information window, one without to a plain error box.
void ShowUnsupportedFile(const std::string& fileName) {
    QUniInfo info;
    MonCatchNext();
    Monitored("MainUnit.ShowUnsupportedFile", [&] {
        UniInfo(fileName, info, false, false);
        if (info.Image.HasImage || info.Sound.HasSound) {
            const std::string question =
                "File \"" + NameWithoutFolder(fileName) +
                "\" contains video or audio stream that is not supported. Do you want "
                "to see the file information?";
            if (AppHooks().YesNo(question, 1) == 'Y') {
                InfoListInit();
                // The list receives the address of the local record, so the dialog and
                // InfoListDone both have to run before this function returns.
                InfoListAdd(&info);
                AppHooks().DlgNotepadInfo("File Information", false, 2);
                InfoListDone();
            }
        } else {
            AppHooks().ErrorBox("File \"" + NameWithoutFolder(fileName) + "\" cannot be opened.");
        }
    });
    ShowPendingError();
}

} // namespace framemill
