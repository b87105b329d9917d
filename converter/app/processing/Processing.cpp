/*
 * Turns the edit list into output files, and runs the related commands that count colors, average
 * frames, build a matrix of frames or render a preview. ProcessingPrepare fills the shared working
 * data from the output settings, a command then overrides some fields, and ProcessingExec gives
 * the engine its counts and callbacks. The engine calls back for the next block, for each frame or
 * sound piece, and for progress. With one palette for all frames it runs twice, first for the
 * palette and then to write. ProcessingStart, CountColors, TemporalAverage and PreviewRender share
 * one guard against starting inside each other.
 */
#include "converter/app/processing/Processing.h"

#include <cmath>
#include <cstring>
#include <set>
#include <tuple>

#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Chain.h"
#include "converter/app/model/Common.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/MainState.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/SafeProc.h"
#include "converter/engine/base/WinUtils.h"
#include "converter/engine/base/iniwrap.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/base/predict.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/image/ImgGeometry.h"
#include "converter/engine/image/PalOpt.h"
#include "converter/engine/sound/SndBasic.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"

namespace framemill {

namespace {

// Lives across the frame callbacks of one matrix run: the picture fills square by square over
// several calls. MatrixDone releases the picture and the list at the end.
struct MatrixState {
    QMatrixSettings settings;
    Qimg picture;
    QMMBlockList* blocks = nullptr; // the parallel mode's single frames
};

struct DriverState {
    QSafeRec guard;
    MatrixState matrix;
    bool previewMade = false; // the preview file is this program's
};

DriverState& D() {
    static DriverState state;
    return state;
}

std::string Grouped(LONG value) {
    // Negative values are shown as 0, because the formatter takes an unsigned number.
    return IntToStrEx(100, static_cast<DWORD>(std::max<LONG>(value, 0)));
}

std::string Percent(double value) {
    return FloatToStrEx(0, 1, value);
}

// A stream counts as output when the settings ask for it and the edit list has blocks for it;
// either one alone is not enough.
bool VideoOutput() {
    return OutSet().vidWrite && HasVideoBlocks();
}

bool AudioOutput() {
    return OutSet().audWrite && HasAudioBlocks();
}

// The identity of a file (volume and index), when it exists and opens.
using FileId = std::tuple<DWORD, DWORD, DWORD>;

// Comparing volume and file index instead of names finds the same file under two spellings or
// through a link. A file that is missing or cannot be opened has no identity, and the function
// returns false.
bool GetFileId(const std::string& name, FileId& id) {
    if (name.empty() || GetFileAttributes(name.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    // Sharing read, write and delete lets the open succeed beside other handles that are held on
    // the file.
    HANDLE file =
        CreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!ok)
        return false;
    id = FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// Every file the blocks of both lists read: the file of each block, every
// member of a numbered sequence.
std::set<FileId> InputIdentities() {
    std::set<FileId> ids;
    const QMMEditList& list = EditList();
    // Collecting the indexes in a set first means that a file used by many blocks is opened once.
    // Silence blocks have no file and are left out.
    std::set<LONG> used;
    for (const QMMBlockList* blocks : {list.video, list.audio})
        for (const auto& block : blocks->items)
            if (MMBlockP_IsFile(*block))
                used.insert(block->fileIndex);
    for (LONG index : used) {
        const QMMFileInfo* file = MMFile_GetPtrByIndex(*list.files, index);
        if (!file)
            continue;
        FileId id;
        if (file->info.Kind == kUniSequence) {
            // Sequence members count from 1, so the last one is Count itself.
            for (LONG member = 1; member <= file->info.Seq.Count; ++member)
                if (GetFileId(SeqMemberName(file->info.Seq, member), id))
                    ids.insert(id);
        } else if (GetFileId(file->info.FileName, id)) {
            ids.insert(id);
        }
    }
    return ids;
}

// True when an output would write over a file that the inputs read.
bool OutputHitsInput() {
    const QOutSet& o = OutSet();
    std::vector<std::string> names;
    // At least one frame is assumed, so that there is a name to check even when the frame count is
    // 0.
    const LONG frames = std::max<LONG>(LONG{o.vidFrames}, 1);
    if (VideoOutput()) {
        const LONG format = FFGetType(OutStr(o.vidFile), kTableSave);
        // A picture sequence is written under numbered names that can differ from the one typed
        // in, so each name it would really use is checked.
        for (const std::string& name : OutputFileNames(OutStr(o.vidFile), format, frames))
            names.push_back(name);
    }
    if (AudioOutput())
        names.push_back(OutStr(o.audFile));
    const std::set<FileId> inputs = InputIdentities();
    for (const std::string& name : names) {
        FileId id;
        // An output that does not exist yet has no identity and cannot match an input.
        if (GetFileId(name, id) && inputs.count(id))
            return true;
    }
    return false;
}

void StartPredictors() {
    QWorkingData& w = Work();
    Predict_Start(w.videoPredict, w.videoTotal);
    Predict_Start(w.audioPredict, w.audioTotal);
}

void ShowProgressWindow(const std::string& caption, bool video, bool audio) {
    QAppHooks& hooks = AppHooks();
    hooks.ProgressShow(caption, video, audio);
    hooks.ProgressSetLabel(0, "Video");
    hooks.ProgressSetLabel(1, "Audio");
}

void RunEngine(const std::string& videoName, const std::string& audioName, QConReport& report) {
    const QffSaveOpts options = OutGetSaveOpts(OutSet());
    // The caller's report is replaced only after ConStart returns; if it throws, the earlier
    // content stays.
    QConReport run;
    ConStart(videoName, audioName, options, run);
    report = run;
}

// The engine calls this for one source after another, with item.Item as the running number, and an
// End of -1 tells it that the list is used up. With frame order 1 the blocks run forwards.
// Otherwise the last block comes first and is read backwards: of three blocks, number 0 gives
// block 2.
void VideoSrcCBF_Generic(QConSrcRec& item, const QMMBlockList& list, const QMMFileList& files) {
    Monitored("MainUnit.VideoSrcCBF_Generic", [&] {
        const LONG count = MMBlock_GetCount(list);
        const LONG n = item.Item;
        if (n < 0 || n >= count) {
            item.End = -1;
            return;
        }
        const LONG order = OutSet().frameOrder;
        const QMMBlockInfo& block = *MMBlock_GetPtrByIndex(list, order == 1 ? n : count - 1 - n);
        const QMMFileInfo* file = MMFile_GetPtrByIndex(files, block.fileIndex);
        // Without a file the error is recorded and the running number is not advanced.
        if (!file) {
            ErrSet(kErrFamilyGeneral, 3);
            return;
        }
        item.Source = const_cast<QUniInfo*>(&file->info);
        item.Kind = kConInfo;
        // Quants count from 0 but the engine's frames from 1: a block from 100 to 199 becomes
        // First 101 with Count 100.
        item.First = block.inQuant + 1;
        item.Count = block.outQuant - block.inQuant + 1;
        item.StartTime = kUnsetMarkFloat;
        item.Duration = kUnsetMarkFloat;
        item.Repeat = 1;
        item.FrameRate = block.freq;
        item.Direction = order == 1 ? 1 : -1;
        ++item.Item;
    });
}

// The same walk as for the edit list, but over the single frames that MatrixPrepare has put in
// order.
void VideoSrcCBF_Matrix(QConSrcRec& item) {
    VideoSrcCBF_Generic(item, *D().matrix.blocks, *EditList().files);
}

void MatrixDone() {
    MatrixState& m = D().matrix;
    ImgFree(m.picture);
    if (m.blocks)
        MMBlock_Done(m.blocks);
}

// Sets the frame counts of a matrix run; the parallel mode builds its list
// of single frames, one of each of the first n blocks a round.
void MatrixPrepare() {
    QWorkingData& w = Work();
    MatrixState& m = D().matrix;
    const QMMEditList& list = EditList();
    const LONG n = m.settings.columns * m.settings.rows;
    if (!m.settings.parallel) {
        w.videoTotal = OutSet().vidFrames;
        // Rounds up, so that a last, partly filled picture is counted: 10 frames in a 2 x 2 matrix
        // give (10 + 3) / 4 = 3. The wider type keeps the sum from overflowing.
        w.videoOut = static_cast<LONG>((static_cast<long long>(w.videoTotal) + n - 1) / n);
        return;
    }
    const LONG blocks = MMBlock_GetCount(*list.video);
    if (blocks < n) {
        const LONG missing = n - blocks;
        AppHooks().ErrorBox("The number of squares in matrix is " + std::to_string(n) + ". You need to add " +
                            (missing == 1 ? std::string("one more source file")
                                          : std::to_string(missing) + " more source files") +
                            " to fill the matrix. This is only necessary in parallel mode.");
        // Zero output frames tell MatrixCreate to skip the run.
        w.videoTotal = w.videoOut = 0;
        return;
    }
    MMBlock_Init(m.blocks, list.files);
    LONG rounds = 0;
    for (;;) {
        bool allFinished = true, oneFinished = false;
        for (LONG i = 0; i < n; ++i) {
            const QMMBlockInfo& source = *MMBlock_GetPtrByIndex(*list.video, i);
            QMMBlockInfo* copy = MMBlockP_Alloc();
            *copy = source;
            // A block that has run out repeats its last frame: one from 5 to 7 supplies 5, 6, 7, 7
            // and so on.
            const long long quant =
                std::min<long long>(static_cast<long long>(source.inQuant) + rounds, source.outQuant);
            copy->inQuant = copy->outQuant = static_cast<LONG>(std::max<long long>(quant, 0));
            copy->link = kUnsetMark;
            copy->linked = 0;
            // A block is finished in the round that shows its last frame, so that round still
            // counts. With lengths of 3 and 5 frames there are 5 rounds, or 3 when the shortest
            // block ends the run.
            const bool finished = copy->outQuant >= source.outQuant;
            allFinished = allFinished && finished;
            oneFinished = oneFinished || finished;
            MMBlock_InsertQuick(*m.blocks, MMBlock_GetCount(*m.blocks), copy);
        }
        ++rounds;
        if (rounds % 1000 == 0)
            AppHooks().ShowStatus("Preparing matrix: frame " + Grouped(rounds), "");
        if (allFinished || (m.settings.quitAfterShortest && oneFinished))
            break;
    }
    // Completes the quick insertions once, after the loop, before the list is counted and read.
    MMBlock_InsertQuickFinish(*m.blocks);
    // The engine reads n frames a round but writes one picture a round, so the two totals differ.
    w.videoTotal = MMBlock_GetCount(*m.blocks);
    w.videoOut = rounds;
}

void AllUsedFilesToLog() {
    LogUsedFiles(0, MMFile_GetCount(*EditList().files) - 1);
}

} // namespace

// ---------------------------------------------------------------------------
// Preparing and running

void ProcessingPrepare(const std::string& title) {
    // Sets the working data to the state of a normal run. Commands change fields after this call,
    // since it would overwrite anything set before. Flags are -1 for true.
    QWorkingData& w = Work();
    const QOutSet& o = OutSet();
    w.running = -1;
    w.pass = 1;
    w.videoOn = w.videoWrite = o.vidWrite && o.vidFrames > 0 ? -1 : 0;
    w.videoTotal = o.vidFrames;
    w.videoOut = w.videoOn ? w.videoTotal : 0;
    w.audioOn = w.audioWrite = o.audWrite && o.audSamples > 0 ? -1 : 0;
    w.audioTotal = o.audSamples;
    w.audioOut = w.audioOn ? w.audioTotal : 0;
    // An AVI file keeps the palette of its first frame, so an 8-bit AVI
    // output always gets one palette for all its frames.
    const bool onePalette = o.singlePalette || o.vidFormat == kFmtAVI;
    // The two-pass run is needed only for 8-bit color output with one palette; grayscale output
    // does without it.
    w.paletteMode = w.videoTotal > 0 && o.colorDepth == 8 && onePalette && !o.grayscale ? -1 : 0;
    w.keepDuration = o.keepDuration;
    w.frameIndex = 0;
    w.lastFrameShown = w.lastSampleShown = kUnsetMark;
    // A time far in the past lets the first progress call pass its half-second check.
    w.lastShownTime = -1000.0;
    w.videoName = OutStr(o.vidFile);
    w.audioName = OutStr(o.audFile);
    w.videoSrcCBF = VideoSrcCBF;
    w.videoFuncCBF = VideoFuncCBF;
    w.audioSrcCBF = AudioSrcCBF;
    w.audioFuncCBF = AudioFuncCBF;
    w.title = title;
    w.titleStep1 = title + " (step 1: computing optimal palette)";
    w.titleStep2 = title + " (step 2: saving to file)";
}

LONG ProcessingExec() {
    // Expects ProcessingPrepare and the command's own changes to be done. Everything the engine
    // needs is set from the working data first, then come one or two passes, and the clean-up runs
    // for failed runs as well.
    QWorkingData& w = Work();
    QAppHooks& hooks = AppHooks();
    QOutSet& o = OutSet();
    hooks.PlayerRelease();
    // A command may have switched a stream off after the preparation, so its total and callbacks
    // are brought into line here.
    if (!w.videoOn) {
        w.videoTotal = 0;
        w.videoSrcCBF = VideoSrcCBF;
        w.videoFuncCBF = VideoFuncCBF;
    }
    // A stream can be read without being written, as in CountColors; it then gets no file name and
    // no output frames.
    if (!w.videoOn || !w.videoWrite) {
        w.videoOut = 0;
        w.videoName.clear();
    }
    if (!w.audioOn) {
        w.audioTotal = 0;
        w.audioSrcCBF = AudioSrcCBF;
        w.audioFuncCBF = AudioFuncCBF;
    }
    if (!w.audioOn || !w.audioWrite) {
        w.audioOut = 0;
        w.audioName.clear();
    }
    // Must come before the run, because AudioFuncCBF converts every sound piece to the format left
    // in these settings.
    AudioFormatFix(o);
    TimerStart(w.stopwatch);
    w.running = -1;
    hooks.ShowStatus("Processing...", "");

    ConSetProgressCBF(ConvertProgressCBF, ConvertErrorCBF);
    ConSetVideoFuncCBF(w.videoFuncCBF);
    ConSetAudioFuncCBF(w.audioFuncCBF);
    ConSetFrameRate(w.keepDuration, o.fps);
    ConSetInterleave(ClampInt(o.interleave, 1, w.videoOut));
    ConSetFrameCount(w.videoOut);
    ConSetVideoSrcCBF(w.videoOn ? w.videoSrcCBF : nullptr);
    // The first palette pass needs pictures only, so the sound source is held back until the
    // second pass.
    ConSetAudioSrcCBF(w.audioOn && !w.paletteMode ? w.audioSrcCBF : nullptr);

    QConReport report;
    MonCatchNext();
    Monitored("MainUnit.ProcessingExec", [&] {
        if (w.paletteMode) {
            ShowProgressWindow(w.titleStep1, true, false);
            PalInit();
            PalClearVars();
            w.pass = 1;
            StartPredictors();
            // Empty names: this pass reads all frames but has no file to write to.
            RunEngine("", "", report);
            hooks.ProgressDone();
            // ConvertProgressCBF clears this flag when the user stops or aborts, and then the
            // second pass must not start.
            if (w.running) {
                ConSetAudioSrcCBF(w.audioOn ? w.audioSrcCBF : nullptr);
                ShowProgressWindow(w.titleStep2, w.videoOn != 0, w.audioOn != 0);
                // The colors gathered in the first pass are reduced to 256 before any frame is
                // written.
                PalReduce(256);
                w.pass = 2;
                // The second pass counts from the start again, so the bars, the half-second check
                // and the time estimates all start afresh.
                w.lastFrameShown = w.lastSampleShown = kUnsetMark;
                w.lastShownTime = -1000.0;
                StartPredictors();
                RunEngine(w.videoName, w.audioName, report);
            }
        } else {
            ShowProgressWindow(w.title, w.videoOn != 0, w.audioOn != 0);
            StartPredictors();
            RunEngine(w.videoName, w.audioName, report);
        }
    });
    // A run that recorded an error failed, whatever it wrote before.
    const bool failed = !ErrNone();
    ShowPendingError();
    ImgFree(w.spare);
    // The pointer is just dropped here, not freed, so that it does not outlive the run.
    w.keep = nullptr;
    if (w.paletteMode)
        PalDone();
    ConDone();
    hooks.ProgressDone();

    LONG result = kRunFailed;
    try {
        // A recorded error outweighs whatever was written. A run without error that wrote neither
        // frames nor samples is kRunNothing, which is no failure.
        result = failed ? kRunFailed
                        : (report.FramesWritten > 0 || report.SamplesWritten > 0 ? kRunWritten : kRunNothing);
        w.running = 0;
        const double elapsed = TimerElapsed(w.stopwatch);
        if (result == kRunWritten) {
            // The names come from the engine's report and can differ from those in the settings;
            // ProcessingPlayOutput uses them.
            OutSetStr(o.vidFileDone, report.VideoName);
            OutSetStr(o.audFileDone, report.AudioName);
        }
        hooks.DefaultTitle();
        hooks.ShowStatus("Processing time: " + SecToStr(23, elapsed), "");
        const QPrefs& prefs = Prefs();
        // The limit is in minutes: a value of 2 plays the sound for runs of 120 seconds or longer.
        if (prefs.signalEnd && elapsed >= prefs.signalMin * 60.0 && !prefs.signalSound.empty())
            hooks.PlayWave(prefs.signalSound);
        ShowPendingError();
    } catch (...) {
        // An exception in these closing steps becomes a failed result instead of reaching the
        // caller.
        result = kRunFailed;
    }
    return result;
}

// The checks go from cheap to costly and stop at the first that fails, so one box appears at most
// before the overwrite questions. Those come last, when nothing else can refuse the run.
bool CheckOutput() {
    QAppHooks& hooks = AppHooks();
    const QOutSet& o = OutSet();
    if (!HasVideoBlocks() && !HasAudioBlocks()) {
        hooks.InfoBox("There are no input files.");
        return false;
    }
    const std::string videoName = OutStr(o.vidFile), audioName = OutStr(o.audFile);
    // A missing name matters only for a stream that will be written, or when both names are
    // missing.
    if ((videoName.empty() && audioName.empty()) || (VideoOutput() && videoName.empty()) ||
        (AudioOutput() && audioName.empty())) {
        hooks.InfoBox("Please enter the output file name (click the diskette icon).");
        return false;
    }
    if (!VideoOutput() && !AudioOutput()) {
        hooks.InfoBox("This combination of input files and output settings cannot produce any output.");
        return false;
    }
    if (OutputHitsInput()) {
        hooks.ErrorBox("Please select another output file, this one is used as the input file.");
        return false;
    }
    if (!ConfirmOverwrite(videoName))
        return false;
    // Sound and video in one file share the name, and the question is then asked once.
    if (audioName != videoName)
        return ConfirmOverwrite(audioName);
    return true;
}

LONG ProcessingStart() {
    QSafeRec& guard = D().guard;
    // A nonzero result means that another guarded command is still running, for instance when this
    // one is reached through the messages handled during progress.
    if (SafeEnter(guard))
        return kRunNotStarted;
    LONG result = kRunNotStarted;
    try {
        if (CheckOutput()) {
            AllUsedFilesToLog();
            AppHooks().LogOutputSettings();
            ProcessingPrepare("Creating Output File");
            QOutSet& o = OutSet();
            // The finished names start as the requested ones. A successful run replaces them with
            // the reported names, and a failed one clears them below.
            std::memcpy(o.vidFileDone, o.vidFile, sizeof o.vidFile);
            std::memcpy(o.audFileDone, o.audFile, sizeof o.audFile);
            result = ProcessingExec();
            if (result == kRunWritten) {
                ProcessingPlayOutput();
            } else if (result == kRunFailed) {
                // What a failed run left is no output to play.
                OutSetStr(o.vidFileDone, "");
                OutSetStr(o.audFileDone, "");
            }
        }
        AppHooks().UpdateCommandStates();
    } catch (...) {
        // Without this release every later guarded command would be refused.
        SafeLeave(guard);
        throw;
    }
    SafeLeave(guard);
    return result;
}

void ProcessingPlayOutput() {
    if (!Prefs().playOutput)
        return;
    const QOutSet& o = OutSet();
    const std::string video = OutStr(o.vidFileDone);
    // The video file is preferred when one was requested and finished; otherwise the sound file is
    // played.
    const std::string name = !OutStr(o.vidFile).empty() && !video.empty() ? video : OutStr(o.audFileDone);
    if (!name.empty())
        AppHooks().PlayFile(name);
}

// ---------------------------------------------------------------------------
// The engine's callbacks

void ConvertProgressCBF(QConProgressRec& progress) {
    Monitored("MainUnit.ConvertProgressCBF", [&] {
        QWorkingData& w = Work();
        QAppHooks& hooks = AppHooks();
        const double now = TimerElapsed(w.stopwatch);
        // The display is refreshed at most about twice a second, however often the engine calls.
        if (!(now - w.lastShownTime > 0.5))
            return;
        w.lastShownTime = now;
        double sum = 0;
        int streams = 0;
        // One bar: its line is rebuilt only when its count changed.
        auto bar = [&](LONG index, const char* line, LONG read, LONG total, LONG& lastShown) {
            const double percent = total > 0 ? read * 100.0 / total : 0;
            // The title shows the mean of the active bars: video at 50 and audio at 100 percent
            // give 75.
            sum += percent;
            ++streams;
            if (read != lastShown) {
                hooks.ProgressSetBar(index,
                                     std::string(line) + Grouped(read) + " of " + Grouped(total) + "  (" +
                                         Percent(percent) + "% done)",
                                     percent);
                lastShown = read;
            }
        };
        if (w.videoOn)
            bar(0, "Video: reading frame ", progress.FramesRead, w.videoTotal, w.lastFrameShown);
        // The first pass of the single-palette mode reads no sound.
        if (w.audioOn && !(w.paletteMode && w.pass == 1))
            bar(1, "Audio: reading sample ", progress.SamplesRead, w.audioTotal, w.lastSampleShown);
        // The estimates of both streams are added, as the engine's time is spent on one and the
        // other.
        const double remaining = Predict_TimeGranulate(
            Predict_GetRemainingEx(w.videoPredict, progress.FramesRead, progress.VideoSeconds) +
            Predict_GetRemainingEx(w.audioPredict, progress.SamplesRead, progress.AudioSeconds));
        hooks.ProgressSetTimes(now, remaining);
        if (streams > 0)
            hooks.SetTitle(Percent(sum / streams) + "% done");
        const LONG state = hooks.ProgressState();
        if (state == kProgressStop)
            ConSetAbort(kConStop);
        else if (state == kProgressAbort)
            ConSetAbort(kConAbort);
        // Also keeps ProcessingExec from starting the second pass of the palette mode.
        if (state != kProgressRunning)
            w.running = 0;
        // Messages are handled after the state was read, so a button pressed here takes effect at
        // the next refresh.
        hooks.ProcessMessages();
    });
}

void ConvertErrorCBF(const std::string& fileName, LONG& answer) {
    AppHooks().ErrorBox(ErrGetText() + " (file: " + fileName + ")");
    // The user gets no choice to go on: any reported error ends the run.
    answer = kConAnswerStop;
}

void VideoSrcCBF(QConSrcRec& item) {
    VideoSrcCBF_Generic(item, *EditList().video, *EditList().files);
}

void AudioSrcCBF(QConSrcRec& item) {
    Monitored("MainUnit.AudioSrcCBF", [&] {
        const QMMEditList& list = EditList();
        const LONG count = MMBlock_GetCount(*list.audio);
        const LONG n = item.Item;
        if (n < 0 || n >= count) {
            item.End = -1;
            return;
        }
        const LONG order = OutSet().frameOrder;
        const QMMBlockInfo& block = *MMBlock_GetPtrByIndex(*list.audio, order == 1 ? n : count - 1 - n);
        if (MMBlockP_IsFile(block)) {
            const QMMFileInfo* file = MMFile_GetPtrByIndex(*list.files, block.fileIndex);
            if (!file) {
                ErrSet(kErrFamilyGeneral, 3);
                return;
            }
            item.Source = const_cast<QUniInfo*>(&file->info);
            item.Kind = kConInfo;
        } else {
            // Silence has no file behind it; a null source with Kind 0 stands for it, and the
            // count below gives its length.
            item.Source = nullptr;
            item.Kind = 0;
        }
        // Samples keep counting from 0, unlike the frames of the video source, which are shifted
        // by one. Two seconds of silence from 0 give Count 16000.
        item.First = block.inQuant;
        item.Count = block.outQuant - block.inQuant + 1;
        item.StartTime = kUnsetMarkFloat;
        item.Duration = kUnsetMarkFloat;
        item.Repeat = 1;
        item.Direction = order == 1 ? 1 : -1;
        ++item.Item;
    });
}

void AudioFuncCBF(QConFuncRec& func) {
    Monitored("MainUnit.AudioFuncCBF", [&] {
        // Sound that already has the output format is passed on without a copy. Otherwise the
        // converted sound goes into the work buffer and the source stays as it was.
        func.ResultSnd = func.SrcSnd;
        if (!func.SrcSnd)
            return;
        const WAVEFORMATEX format = OutSet().waveFormat;
        if (std::memcmp(&func.SrcSnd->Format, &format, sizeof format) != 0) {
            SndConvert(*func.SrcSnd, *func.WorkSnd, format);
            func.ResultSnd = func.WorkSnd;
        }
    });
}

void VideoFuncCBF(QConFuncRec& func) {
    _FunBegin(func, true);
    _FunChain();
    _FunEnd(func);
}

// Colors are counted after the effect chain, so the number is that of the finished frames. The
// null result leaves the engine nothing to write.
void CountColorsCBF(QConFuncRec& func) {
    _FunBegin(func, true);
    _FunChain();
    ImgColorsCount(*Work().img1P);
    func.ResultImg = nullptr;
}

// Every frame is added to the average and then freed with a null result. The last one is
// overwritten with the average and handed on, which gives the single output frame that
// TemporalAverage announces.
void TemporalAverageCBF(QConFuncRec& func) {
    QWorkingData& w = Work();
    _FunBegin(func, true);
    _FunChain();
    ImgAverage(*w.img1P);
    if (w.isLast) {
        ImgAverageGet(*w.img1P);
        _FunEnd(func);
    } else {
        ImgFree(*w.img1P);
        func.ResultImg = nullptr;
    }
}

void MatrixFuncCBF(QConFuncRec& func) {
    QWorkingData& w = Work();
    MatrixState& m = D().matrix;
    _FunBegin(func, true);
    _FunChain();
    func.ResultImg = nullptr;
    // The first palette pass needs the frames to go through the chain, but no matrix picture is
    // built from them.
    if (w.paletteMode && w.pass == 1)
        return;
    Monitored("MainUnit.MatrixFuncCBF", [&] {
        Qimg& frame = *w.img1P;
        const LONG columns = m.settings.columns, rows = m.settings.rows;
        const LONG n = columns * rows;
        const LONG k = w.frameIndex % n;
        // The first square starts a new picture, sized and given its palette from this frame.
        // Filling it with 0 defines the squares that stay empty when the frames run out.
        if (k == 0) {
            ImgAlloc(m.picture, frame.Width * columns, frame.Height * rows, frame.BitsPerPixel);
            FillColor(m.picture, 0, m.picture.Width * m.picture.Height, 0);
            ImgCopyPalette(frame, m.picture);
        }
        // Squares fill row by row: with 3 columns, k = 4 is column 1 in row 1.
        const LONG column = k % columns, row = k / columns;
        ImgInsert(frame, m.picture, column * frame.Width, row * frame.Height);
        // The last frame sends out a picture that is not full: of 10 frames in a 2 x 2 matrix, the
        // third picture holds two.
        if ((column == columns - 1 && row == rows - 1) || w.isLast) {
            // After the exchange the working frame holds the finished matrix for _FunEnd, and the
            // call to ImgFree releases the small frame, not the matrix.
            ImgXchg(m.picture, frame);
            ImgFree(m.picture);
            _FunEnd(func);
        } else {
            ImgFree(frame);
        }
    });
}

// ---------------------------------------------------------------------------
// The special commands

LONG CountColors() {
    QSafeRec& guard = D().guard;
    if (SafeEnter(guard))
        return kUnsetMark;
    LONG count = kUnsetMark;
    if (HasVideoBlocks()) {
        AllUsedFilesToLog();
        ProcessingPrepare("Counting Colors");
        QWorkingData& w = Work();
        // These changes must follow ProcessingPrepare. They give one pass that reads video alone
        // and writes nothing.
        w.paletteMode = 0;
        w.videoOn = -1;
        w.videoWrite = 0;
        w.videoTotal = OutSet().vidFrames;
        w.audioOn = w.audioWrite = 0;
        w.videoFuncCBF = CountColorsCBF;
        w.audioSrcCBF = nullptr;
        w.audioFuncCBF = nullptr;
        // Clears what an earlier count may have left; the same call after the run returns the
        // number.
        ImgColorsDone();
        const LONG result = ProcessingExec();
        count = ImgColorsDone();
        if (result != kRunFailed)
            AppHooks().InfoBox("Number of unique colors: " + Grouped(count));
    }
    SafeLeave(guard);
    return count;
}

LONG TemporalAverage() {
    QSafeRec& guard = D().guard;
    if (SafeEnter(guard))
        return kRunNotStarted;
    LONG result = kRunNotStarted;
    if (HasVideoBlocks() && CheckOutput()) {
        AllUsedFilesToLog();
        ProcessingPrepare("Averaging Frames");
        QWorkingData& w = Work();
        // The frames to read stay at the full total, but a single one is written.
        w.videoOut = 1;
        w.paletteMode = 0;
        w.keepDuration = 0;
        w.audioOn = w.audioWrite = 0;
        w.videoFuncCBF = TemporalAverageCBF;
        ImgAverageReset();
        result = ProcessingExec();
        if (result == kRunWritten)
            ProcessingPlayOutput();
        ImgAverageReset();
    }
    SafeLeave(guard);
    return result;
}

void MatrixReadSettings(QMatrixSettings& s) {
    PrefsPrepare(Prefs().iniFile, "Matrix");
    PrefsReadInt("NumCols", s.columns, 2);
    PrefsReadInt("NumRows", s.rows, 2);
    PrefsReadBool("Parallel", s.parallel, 0);
    PrefsReadBool("QuitAfterShortest", s.quitAfterShortest, 0);
    // At least one column and row keeps the divisions by the number of squares valid, and 32 of
    // each caps a picture at 1024 squares.
    s.columns = ClampInt(s.columns, 1, 32);
    s.rows = ClampInt(s.rows, 1, 32);
}

void MatrixWriteSettings(const QMatrixSettings& s) {
    PrefsPrepare(Prefs().iniFile, "Matrix");
    PrefsWriteInt("NumCols", s.columns);
    PrefsWriteInt("NumRows", s.rows);
    PrefsWriteBool("Parallel", s.parallel);
    PrefsWriteBool("QuitAfterShortest", s.quitAfterShortest);
}

LONG MatrixCreate() {
    if (!HasVideoBlocks())
        return kRunNotStarted;
    if (Prefs().iniFile.empty())
        SetAppFileNames();
    MatrixState& m = D().matrix;
    QMatrixSettings settings;
    MatrixReadSettings(settings);
    // Gives the dialog the size of the whole matrix: 2 columns of 320 pixels make 640.
    settings.outputWidth = settings.columns * OutSet().finalWidth;
    settings.outputHeight = settings.rows * OutSet().finalHeight;
    if (!AppHooks().DlgMatrix(settings))
        return kRunNotStarted;
    // The dialog can change the values, so they are limited again before they are stored and used.
    settings.columns = ClampInt(settings.columns, 1, 32);
    settings.rows = ClampInt(settings.rows, 1, 32);
    MatrixWriteSettings(settings);
    if (!CheckOutput())
        return kRunNotStarted;
    m.settings = settings;
    AllUsedFilesToLog();
    ProcessingPrepare("Creating Matrix");
    QWorkingData& w = Work();
    w.audioOn = w.audioWrite = 0;
    w.keepDuration = 0;
    w.videoFuncCBF = MatrixFuncCBF;
    if (settings.parallel)
        w.videoSrcCBF = VideoSrcCBF_Matrix;
    LONG result = kRunNotStarted;
    // Must follow ProcessingPrepare, whose frame totals it replaces with those of the matrix.
    MatrixPrepare();
    if (w.videoOut > 0) {
        result = ProcessingExec();
        if (result == kRunWritten)
            ProcessingPlayOutput();
    }
    MatrixDone();
    return result;
}

// Returns the names a run would write. Formats that hold everything in one file give the name
// itself, and so does a single picture without a number. Otherwise a number in the name sets the
// start and the digits; without one the count starts at 0.
std::vector<std::string> OutputFileNames(const std::string& name, LONG formatId, LONG frames) {
    const LONG kind = UniKind(formatId, frames);
    if (kind != kUniSingle && kind != kUniSequence)
        return {name};
    QUniSeq seq;
    LONG digits = 0, number = 0;
    const bool numbered = SeqSplit(name, false, seq.Prefix, digits, number, seq.Suffix);
    if (!numbered && frames <= 1)
        return {name};
    seq.First = numbered ? number : 0;
    LONG width = 1;
    // Counts the decimal digits of the frame count: 12 frames need 2, 100 frames need 3.
    for (LONG v = frames; v >= 10; v /= 10)
        ++width;
    seq.Digits = numbered ? digits : width;
    std::vector<std::string> names;
    for (LONG member = 1; member <= std::max<LONG>(frames, 1); ++member)
        names.push_back(SeqMemberName(seq, member));
    return names;
}

// ---------------------------------------------------------------------------
// The preview render

std::string PreviewMakePath() {
    QpreviewData& preview = PreviewData();
    // The preview file is created once and its path reused until PreviewDelete forgets it.
    if (!preview.path.empty() && D().previewMade)
        return preview.path;
    std::string folder = Prefs().tempFolder;
    if (folder.empty())
        folder = GetTempFolder();
    preview.path = CreateUniqueFile(AddBS(folder) + "$movimill-preview-", ".hav");
    D().previewMade = !preview.path.empty();
    return preview.path;
}

bool PreviewSetOutput() {
    // Overwrites the program's own output settings for the preview; PreviewRender saves them
    // before and puts them back. False means that there is nothing to render or no file could be
    // created.
    QOutSet& o = OutSet();
    QpreviewData& preview = PreviewData();
    preview.preset = PreviewPreset(ClampInt(Prefs().pvRenderMode, 0, kPreviewPresets - 1));
    LONG x = 0, y = 0, width = o.finalWidth, height = o.finalHeight;
    CalcBoxResize(o.finalWidth, o.finalHeight, preview.preset.width, preview.preset.width, false, x, y, width,
                  height);
    preview.preset.width = width;
    preview.preset.height = height;
    bool video = o.vidWrite != 0, audio = o.audWrite != 0;
    // With no name entered yet, the choice of streams follows the blocks that exist, so a preview
    // works before the output is set up.
    if (OutStr(o.vidFile).empty())
        video = HasVideoBlocks();
    if (OutStr(o.audFile).empty())
        audio = HasAudioBlocks();
    o.outMode = video ? kOutModeSameFile : kOutModeAudioOnly;
    if (!(video && HasVideoBlocks()) && !(audio && HasAudioBlocks()))
        return false;
    const std::string path = PreviewMakePath();
    if (path.empty())
        return false;
    OutSetStr(o.vidFile, video ? path : "");
    o.vidFormat = video ? FFGetType(path, kTableSave) : kUnsetMark;
    o.scaleMethod = 0;
    o.finalWidth = width;
    o.finalHeight = height;
    o.colorDepth = preview.preset.bits;
    o.singlePalette = -1;
    o.dithering = 0;
    o.grayscale = preview.preset.grayscale;
    OutSetStr(o.audFile, audio ? path : "");
    WAVEFORMATEX format;
    // Sound is cut to 22050 Hz and 8 bits; a channel count of 0 is raised to 1.
    WaveMakeFormat(format, 22050, std::max<LONG>(o.waveFormat.nChannels, 1), 8);
    o.waveFormat = format;
    QffSaveOpts options = OutGetSaveOpts(o);
    FFSaveSetType(options, kFmtHAV);
    OutPutSaveOpts(o, options);
    OutputFiles_OnChange(o, 0);
    return true;
}

LONG PreviewRender() {
    QSafeRec& guard = D().guard;
    if (SafeEnter(guard))
        return kRunNotStarted;
    LONG result = kRunNotStarted;
    if (HasVideoBlocks() || HasAudioBlocks()) {
        // A full copy, because the preview changes many fields. It is restored on the normal way
        // out and when an exception passes through.
        const QOutSet saved = OutSet();
        try {
            if (!PreviewSetOutput()) {
                AppHooks().InfoBox(
                    "This combination of input files and output settings cannot produce any output.");
            } else {
                AllUsedFilesToLog();
                ProcessingPrepare("Rendering Preview");
                result = ProcessingExec();
                if (result == kRunWritten)
                    PreviewPlay();
            }
        } catch (...) {
            OutSet() = saved;
            SafeLeave(guard);
            throw;
        }
        OutSet() = saved;
    }
    SafeLeave(guard);
    return result;
}

void PreviewPlay() {
    const std::string& path = PreviewData().path;
    if (!path.empty())
        AppHooks().PlayFile(path);
}

void PreviewDelete() {
    QpreviewData& preview = PreviewData();
    // Deletes just the file that PreviewMakePath created; a path from elsewhere is forgotten but
    // its file stays.
    if (D().previewMade && !preview.path.empty())
        DeleteFile(preview.path.c_str());
    D().previewMade = false;
    preview.path.clear();
}

} // namespace framemill
