/*
 * Keeps the list positions and the output settings consistent with the edit list. The CalcPosFrom
 * functions each take one of quant, block or time, clamp it and derive the other two.
 * InputFilesOnChange runs after the lists changed and renews totals and positions, while
 * OutputFiles_OnChange runs after the settings changed and settles names, formats and the two
 * write flags, video before audio. Both work on a QOutSet and use AudioFormatFix for the sound
 * format, and both leave the display to the application hooks.
 */
#include "converter/app/model/MainState.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "converter/app/files/Informer.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/datacache.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/formats/FF_MPG.h"
#include "converter/engine/sound/SndBasic.h"
#include "platform/kernel/Files.h"

namespace framemill {

namespace {

// The absolute form of an output name; a name that would not fit the
// record is refused with an error box and left empty.
void MakeAbsolute(BYTE* field) {
    const std::string name = OutStr(field);
    if (name.empty())
        return;
    std::vector<char> buffer(4096);
    DWORD n = GetFullPathName(name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // GetFullPathName returns the size it needs when the buffer is too small, so a result this
    // large means that no path was written and the call is repeated. A result of 0 means failure,
    // and the name then stays as entered.
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = GetFullPathName(name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    }
    const std::string full = n > 0 && n < buffer.size() ? std::string(buffer.data(), n) : name;
    if (full.size() > 255) {
        OutSetStr(field, "");
        AppHooks().ErrorBox("The output file name is longer than 255 characters:\r\n" + full);
        return;
    }
    OutSetStr(field, full);
}

// An empty name gives the unset mark, which OutputFiles_OnChange takes as a stream that is not
// written.
LONG SaveTypeOf(const BYTE* field) {
    const std::string name = OutStr(field);
    return name.empty() ? kUnsetMark : FFGetType(name, kTableSave);
}

} // namespace

void ResetPos(QListPos& pos) {
    pos = QListPos{};
}

void CalcPosFromQuant(QListPos& pos, const QMMBlockList& list, LONG quant) {
    Monitored("MainUnit.CalcPosFromQuant", [&] {
        if (list.totalQuants <= 0) {
            ResetPos(pos);
            return;
        }
        // Time and block are derived from the clamped quant, so the three fields agree: in a list
        // of 100 quants a request for 250 gives quant 99.
        pos.quant = ClampInt(quant, 0, list.totalQuants - 1);
        pos.time = MMBlock_GetTimeByQuant(list, pos.quant);
        pos.block = MMBlock_GetBlockIndex(list, kMMUnitQuants, pos.quant);
    });
}

void CalcPosFromBlock(QListPos& pos, const QMMBlockList& list, LONG block) {
    Monitored("MainUnit.CalcPosFromBlock", [&] {
        const LONG count = MMBlock_GetCount(list);
        if (count == 0) {
            ResetPos(pos);
            return;
        }
        pos.block = ClampInt(block, 0, count - 1);
        // Choosing a block moves the position to its first quant, wherever in the block it stood
        // before.
        pos.quant = static_cast<LONG>(MMBlock_GetFirstItem(list, pos.block, kMMUnitQuants));
        pos.time = MMBlock_GetFirstItem(list, pos.block, kMMUnitSeconds);
    });
}

void CalcPosFromTime(QListPos& pos, const QMMBlockList& list, double seconds) {
    Monitored("MainUnit.CalcPosFromTime", [&] {
        // Written as a negation so that a total that is not a number also resets the position.
        if (!(list.totalTime > 0)) {
            ResetPos(pos);
            return;
        }
        // The time keeps the clamped request and is not recomputed from the quant, so it may lie
        // between the starts of two quants.
        pos.time = std::isfinite(seconds) ? ClampFloat(seconds, 0, list.totalTime) : 0;
        pos.quant = MMBlock_GetQuantByTime(list, pos.time);
        pos.block = MMBlock_GetBlockIndex(list, kMMUnitQuants, pos.quant);
    });
}

void InputFilesOnChange(LONG refresh) {
    Monitored("MainUnit.InputFilesOnChange", [&] {
        QOutSet& o = OutSet();
        const QMMEditList& list = EditList();
        CalcOptimalOutput(o);
        o.vidFrames = list.video->totalQuants;
        o.vidDuration = list.video->totalTime;
        if (MMBlock_GetCount(*list.video) > 0) {
            // The quant number is kept, not the frame it showed: after an insertion before it the
            // same number can stand for another frame, and after a removal it is clamped to the
            // new last quant.
            CalcPosFromQuant(VideoPos(), *list.video, VideoPos().quant);
        } else {
            ResetPos(VideoPos());
            ImgCache_Clear();
        }
        o.audSamples = list.audio->totalQuants;
        o.audDuration = list.audio->totalTime;
        if (MMBlock_GetCount(*list.audio) > 0) {
            // The row selected in the window decides. Without one the block of the old position is
            // used, and failing that the first block; CalcPosFromBlock then clamps a row that no
            // longer exists.
            LONG row = AppHooks().AudioCurrentRow();
            if (row == kUnsetMark)
                row = AudioPos().block;
            CalcPosFromBlock(AudioPos(), *list.audio, row == kUnsetMark ? 0 : row);
        } else {
            ResetPos(AudioPos());
        }
        // Comes after CalcOptimalOutput, which works on the same settings, so that the demands of
        // the output format have the last word.
        AudioFormatFix(o);
        AppHooks().InputsChanged(refresh);
    });
}

void OutputFiles_OnChange(QOutSet& o, LONG refresh) {
    Monitored("MainUnit.OutputFiles_OnChange", [&] {
        MakeAbsolute(o.vidFile);
        MakeAbsolute(o.audFile);

        // The format follows the name only when there is one. With an empty name the earlier
        // format stays and still decides below whether video can be written.
        if (!OutStr(o.vidFile).empty())
            o.vidFormat = SaveTypeOf(o.vidFile);
        const LONG videoCaps = o.vidFormat == kUnsetMark ? kUnsetMark : FFGetCaps(o.vidFormat, kTableSave);
        const bool video =
            videoCaps != kUnsetMark && (videoCaps & kCapVideo) && o.outMode >= 0 && o.outMode <= 2;

        if (videoCaps != kUnsetMark && o.vidFormat == kFmtMPEG) {
            const double fps = o.fps;
            // The closest supported rate is worked out for the question only; the settings keep
            // the rate that was entered.
            const double rate = MpgFrameRate(fps);
            if (rate != fps) {
                const std::string question =
                    "MPEG doesn't support the frame rate you entered (" + FloatToStrEx(0, 2, fps) + "), " +
                    "it will be rounded to the closest supported (" + FloatToStrEx(0, 2, rate) + "). " +
                    "\r\n\r\n" + "Would you like to read more about that topic?";
                if (AppHooks().YesNo(question, 2) == 'Y')
                    AppHooks().Help(95);
            }
        }

        if (video) {
            // The options are worked on as a copy and stored back after FFSavePrepare. They are
            // switched to the current format and initialised before that call, which may return
            // another colour depth than the one asked for; the unset mark becomes 24 bits.
            QffSaveOpts options = OutGetSaveOpts(o);
            if (options.FormatId != o.vidFormat)
                FFSaveSetType(options, o.vidFormat);
            if (!options.Initialized)
                FFSaveInit(options);
            LONG depth = FFSavePrepare(options, o.finalWidth, o.finalHeight, o.colorDepth);
            OutPutSaveOpts(o, options);
            o.colorDepth = depth == kUnsetMark ? 24 : depth;
        } else {
            // An emptied name goes together with a cleared vidWrite, and the depth still gets a
            // usable value.
            OutSetStr(o.vidFile, "");
            if (o.colorDepth == kUnsetMark || o.colorDepth == 0)
                o.colorDepth = 24;
        }
        o.vidWrite = video ? -1 : 0;

        // Has to follow the video part, because that may have emptied the name. In same-file mode
        // the audio name is then empty too, and no audio is written.
        if (o.outMode == kOutModeSameFile)
            std::memcpy(o.audFile, o.vidFile, sizeof(o.audFile));
        // Unlike the video format, this one is derived again even from an empty name and then
        // becomes unset.
        o.audFormat = SaveTypeOf(o.audFile);
        const LONG audioCaps = o.audFormat == kUnsetMark ? kUnsetMark : FFGetCaps(o.audFormat, kTableSave);
        const bool audio = audioCaps != kUnsetMark && (audioCaps & kCapAudio) &&
                           (o.outMode == kOutModeSameFile || o.outMode == kOutModeSeparate ||
                            o.outMode == kOutModeAudioOnly);
        if (audio)
            AudioFormatFix(o);
        else
            OutSetStr(o.audFile, "");
        o.audWrite = audio ? -1 : 0;

        if (refresh) {
            AppHooks().UpdateCommandStates();
            AppHooks().RenderOutputPreview();
        }
    });
}

void AudioFormatFix(QOutSet& o) {
    TraceScope trace("MainUnit.AudioFormatFix");
    const WAVEFORMATEX& current = o.waveFormat;
    // The rate is unsigned in the wave format, so it is capped at the largest LONG before the
    // conversion, which would otherwise turn it negative.
    LONG rate = static_cast<LONG>(std::min<DWORD>(DWORD{current.nSamplesPerSec}, 2147483647u));
    LONG channels = current.nChannels;
    LONG bits = current.wBitsPerSample;
    switch (o.audFormat) {
    case kFmtMPEG:
    case kFmtMP2:
        rate = MpgSampleRate(rate);
        bits = 16;
        break;
    case kFmtOGG:
        // The input format does not matter here: 22050 Hz, mono, 8 bits becomes 44100 Hz, stereo,
        // 16 bits. The MPEG formats above keep the number of channels.
        rate = 44100;
        channels = 2;
        bits = 16;
        break;
    default:
        return;
    }
    // Built in a separate record because current refers to the very field that is replaced.
    WAVEFORMATEX format;
    WaveMakeFormat(format, rate, channels, bits);
    o.waveFormat = format;
}

void LogUsedFiles(LONG first, LONG last) {
    Monitored("MainUnit.LogUsedFiles", [&] {
        const QMMFileList& files = *EditList().files;
        const LONG count = MMFile_GetCount(files);
        if (count == 0 || !TraceActive())
            return;
        // A range that is only partly inside the list is refused as a whole, not shortened.
        if (first < 0 || last >= count || last < first)
            return;
        InfoListInit();
        for (LONG i = first; i <= last; ++i)
            InfoListAdd(&MMFile_GetPtrByIndex(files, i)->info);
        std::string text;
        // The text is taken before InfoListDone ends the list, and the log then gets it line by
        // line, with GetNextLine moving the position on from 1.
        InfoListGetStr(false, text);
        InfoListDone();
        std::string line;
        int position = 1;
        while (GetNextLine(text, line, position))
            TraceWrite(line);
    });
}

} // namespace framemill
