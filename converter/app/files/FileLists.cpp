/*
 * Carries the edit list to and from a file list through callbacks. On import, VFLImport hands over
 * parsed rows and each is added with FileAdd, all sharing one add context that FileAddFinish
 * closes. On export, the callback fills one row per call, first from the video blocks and then
 * from the audio blocks, and returns false when nothing is left.
 */
#include "converter/app/files/FileLists.h"

#include "converter/app/files/vflformat.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Common.h"
#include "converter/app/model/FileAdd.h"
#include "converter/app/model/Optic.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/miscprocs.h"

namespace framemill {

void ListImportText(const std::string& text, const std::string& folder, LONG videoIndex, LONG audioIndex) {
    TraceScope trace("MainUnit.ListImportText");
    QFileAddRec ctx;
    FileAddInit(ctx, videoIndex, audioIndex);
    ctx.report = 0;
    VFLImport(
        text, AddBS(folder),
        [&](QVFLRec& row) {
            try {
                ctx.fileName = row.name;
                ctx.videoStart = row.videoIn;
                ctx.videoLength = row.videoLength;
                ctx.frameRate = row.frameRate;
                ctx.audioStart = row.audioIn;
                ctx.audioLength = row.audioLength;
                ctx.seqModeGiven = row.multiFrame;
                AppHooks().ShowStatus("Importing files from the list, checking file " +
                                          IntToStrEx(100, static_cast<DWORD>(row.row + 1)) +
                                          "...  (this may take several minutes)",
                                      "");
                FileAdd(ctx, true);
                return true;
            } catch (...) {
                // An exception from one file must not pass through VFLImport, so the row is
                // answered with false instead.
                return false;
            }
        },
        nullptr);
    // The shift uses the total added, so it waits until the rows are in, and it reads the context
    // before FileAddFinish gets it.
    ShiftEffectRanges(ctx.videoStartQuant, ctx.videoQuantsAdded);
    FileAddFinish(ctx);
}

void ListExportText(bool vfl, std::string& text) {
    TraceScope trace("MainUnit.ListExportText");
    const QMMEditList& list = EditList();
    text.clear();
    if (MMBlock_GetCount(*list.video) == 0 && MMBlock_GetCount(*list.audio) == 0)
        return;
    // Audio rows can't be found from row.row because silences take no row, so the callback keeps
    // its own place. With 2 video blocks and audio of file, silence, file, rows 0 and 1 are video,
    // row 2 is audio block 0, row 3 is block 2, and row 4 returns false.
    LONG audioNext = 0;
    VFLExport(
        vfl,
        [&](QVFLRec& row) {
            const LONG videoCount = MMBlock_GetCount(*list.video);
            if (row.row < videoCount) {
                const QMMBlockInfo& b = *MMBlock_GetPtrByIndex(*list.video, row.row);
                const QMMFileInfo* file = MMFile_GetPtrByIndex(*list.files, b.fileIndex);
                row.name = file ? file->info.FileName : std::string();
                row.videoIn = b.inQuant;
                // Both ends are inclusive: in 10 and out 19 make a length of 10.
                row.videoLength = b.outQuant - b.inQuant + 1;
                row.frameRate = b.freq;
                row.audioIn = 0;
                row.audioLength = 0;
                return true;
            }
            // The audio list from where the last row ended; silences are
            // left out.
            while (audioNext < MMBlock_GetCount(*list.audio)) {
                const QMMBlockInfo& b = *MMBlock_GetPtrByIndex(*list.audio, audioNext++);
                if (!MMBlockP_IsFile(b))
                    continue;
                const QMMFileInfo* file = MMFile_GetPtrByIndex(*list.files, b.fileIndex);
                row.name = file ? file->info.FileName : std::string();
                row.videoIn = 0;
                row.videoLength = 0;
                row.frameRate = 0;
                row.audioIn = b.inQuant;
                row.audioLength = b.outQuant - b.inQuant + 1;
                return true;
            }
            return false;
        },
        text);
}

} // namespace framemill
