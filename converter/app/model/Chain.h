#pragma once
// The working data of a processing run and the picture chain every written
// frame passes through: scale to the scale size (with the fit mode for
// smaller or larger pictures), crop, rotate, the effect list within the
// effects' ranges, resize to the final size, grey, colour depth. Each step
// that makes a new picture writes it into img2P and exchanges the two
// references, so that img1P always holds the newest picture; a step with
// nothing to do leaves the picture alone.

#include <string>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/predict.h"
#include "converter/engine/formats/Convert.h"
#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"

namespace framemill {

// Fit modes.
constexpr LONG kFitStretch = 0;
constexpr LONG kFitBorder = 1;
constexpr LONG kFitCrop = 2;
constexpr LONG kFitCenter = 3;

struct QWorkingData {
    BOOL running = 0;
    LONG pass = 1; // 2 in the second pass of the single-palette mode
    BOOL videoOn = 0;
    BOOL videoWrite = 0;
    LONG videoTotal = 0; // frames that will be read
    LONG videoOut = 0;   // output frames given to the engine
    BOOL audioOn = 0;
    BOOL audioWrite = 0;
    LONG audioTotal = 0;
    LONG audioOut = 0;
    BOOL paletteMode = 0; // 8-bit output with one optimised palette: two passes
    BOOL keepDuration = 0;
    LONG frameIndex = kUnsetMark; // 0-based, or unset when there is none
    BOOL isLast = 0;
    Qimg* img1P = nullptr; // the current picture
    Qimg* img2P = nullptr; // the spare picture
    LONG lastFrameShown = kUnsetMark;
    LONG lastSampleShown = kUnsetMark;
    QStopwatch stopwatch;
    double lastShownTime = -1000.0;
    QPredict videoPredict;
    QPredict audioPredict;
    std::string videoName;
    std::string audioName;
    QConVideoSrcCBF videoSrcCBF = nullptr;
    QConVideoFuncCBF videoFuncCBF = nullptr;
    QConAudioSrcCBF audioSrcCBF = nullptr;
    QConAudioFuncCBF audioFuncCBF = nullptr;
    std::string title;
    std::string titleStep1;
    std::string titleStep2;
    // The engine's source picture is not written by the chain during a run:
    // the engine reads every frame into it at the input's size, and a
    // picture of another size left there would have to be reallocated for
    // the next frame. The chain's own spare picture stands in for it.
    Qimg* keep = nullptr;
    Qimg spare;
};

QWorkingData& Work();

// Sets up the chain for the engine's frame; keepSource keeps the engine's
// source picture out of the exchanges (processing runs).
void _FunBegin(const QConFuncRec& func, bool keepSource = false);
void _FunEnd(QConFuncRec& func);
void _FunSwap();
void _FunChain();

void _FunScale();
void _FunResize(LONG width, LONG height);
void _FunScaleBorder();
void _FunScaleCrop();
void _FunScaleCenter();
void _FunCrop();
void _FunRotate();
void _FunOptic();
void _FunFinalSize();
void _FunGrayscale();
void _FunConvBit();

} // namespace framemill
