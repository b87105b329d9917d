#pragma once
// The processing driver: connects the edit list and the output settings to
// the conversion engine. It owns the engine's callbacks as the application
// implements them (the sources over the block lists, the picture chain on
// every frame, the sound conversion, progress and load errors) and runs the
// engine once, or twice for an 8-bit output with one optimised palette. The
// Start command, the preview render, Count Colors, Temporal Average and the
// picture matrix use the same machinery, each with one callback or setting
// of its own.

#include <string>
#include <vector>

#include "converter/engine/formats/Convert.h"
#include "platform/base/Types.h"

namespace framemill {

// Results of ProcessingExec.
constexpr LONG kRunWritten = 0;
constexpr LONG kRunNothing = 1;
constexpr LONG kRunFailed = 2;
// The commands' answer when they did not run the engine.
constexpr LONG kRunNotStarted = -1;

// The matrix settings (INI section "Matrix": "NumCols", "NumRows",
// "Parallel", "QuitAfterShortest") and the size they give.
struct QMatrixSettings {
    LONG columns = 2;
    LONG rows = 2;
    BOOL parallel = 0;
    BOOL quitAfterShortest = 0;
    LONG outputWidth = 0;
    LONG outputHeight = 0;
};

void ProcessingPrepare(const std::string& title);
LONG ProcessingExec();
bool CheckOutput();
LONG ProcessingStart();
void ProcessingPlayOutput();

// The preview render into the preview file, which is made under a unique
// name in the temporary folder on first use; PreviewDelete removes only
// that file.
LONG PreviewRender();
bool PreviewSetOutput();
void PreviewPlay();
void PreviewDelete();
std::string PreviewMakePath();

// The number of distinct colours, or the unset mark when nothing ran.
LONG CountColors();
LONG TemporalAverage();
LONG MatrixCreate();
void MatrixReadSettings(QMatrixSettings& settings);
void MatrixWriteSettings(const QMatrixSettings& settings);

// The names of the files an output of this name and format writes for
// that many frames (the members of a numbered sequence, or the name).
std::vector<std::string> OutputFileNames(const std::string& name, LONG formatId, LONG frames);

// The engine callbacks.
void ConvertProgressCBF(QConProgressRec& progress);
void ConvertErrorCBF(const std::string& fileName, LONG& answer);
void VideoSrcCBF(QConSrcRec& item);
void AudioSrcCBF(QConSrcRec& item);
void VideoFuncCBF(QConFuncRec& func);
void AudioFuncCBF(QConFuncRec& func);
void CountColorsCBF(QConFuncRec& func);
void TemporalAverageCBF(QConFuncRec& func);
void MatrixFuncCBF(QConFuncRec& func);

} // namespace framemill
