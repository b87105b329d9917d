#pragma once
// The converter's library of video effects: 31 image operations, each known
// by a number from 1 to 31 (alphabetical order of the names), that the user
// chains in the effect list and the processing driver applies to every frame
// of a range. Every effect number is also the operation code of the image
// operation table (IMGBasic.h), which fixes the depths each effect works in,
// whether it may write into its own source, whether 8-bit images are
// processed through their palette, and the ranges and defaults of its values.
//
// This unit holds the catalogue (names, parameter records, their description
// texts, the dialog that asks for an effect's values), the runner that
// applies one effect to one image, and the temporal-average accumulator that
// averages many frames into one image. The effect routines are declared in
// ImpressTone.h (colour and tone) and ImpressFilter.h (filters, noise and
// patterns); the flips and the red-blue swap are the geometry operations of
// ImgGeometry.h.

#include <bit>
#include <cstddef>
#include <string>

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"

namespace framemill {

constexpr LONG kFnCount = 31;

// Effect numbers.
constexpr LONG kFnAdjustRGB = 1;
constexpr LONG kFnBlur = 2;
constexpr LONG kFnBrightness = 3;
constexpr LONG kFnChaos = 4;
constexpr LONG kFnContrast = 5;
constexpr LONG kFnDeinterlace = 6;
constexpr LONG kFnDespeckle = 7;
constexpr LONG kFnEdgeEnhance = 8;
constexpr LONG kFnEmboss = 9;
constexpr LONG kFnEqualize = 10;
constexpr LONG kFnFindEdges = 11;
constexpr LONG kFnFlipH = 12;
constexpr LONG kFnFlipV = 13;
constexpr LONG kFnGamma = 14;
constexpr LONG kFnGrayscale = 15;
constexpr LONG kFnHue = 16;
constexpr LONG kFnMirrorH = 17;
constexpr LONG kFnMirrorV = 18;
constexpr LONG kFnNegative = 19;
constexpr LONG kFnNoiseGaussian = 20;
constexpr LONG kFnNoiseInterference = 21;
constexpr LONG kFnNoiseUniform = 22;
constexpr LONG kFnOilPainting = 23;
constexpr LONG kFnPixelize = 24;
constexpr LONG kFnPosterize = 25;
constexpr LONG kFnSaturation = 26;
constexpr LONG kFnSharpen = 27;
constexpr LONG kFnSoften = 28;
constexpr LONG kFnSolarize = 29;
constexpr LONG kFnSwapRB = 30;
constexpr LONG kFnTraceContour = 31;

// Effect descriptor.
struct QFnDesc {
    LONG Number = 0;
    std::string Name; // at most 255 characters
};

// The parameter record of one effect entry. Session files store it byte for
// byte, so its layout is a file format (little-endian).
struct QFnParams {
    LONG DataSize; // 4 + 8 x the parameter count of the effect's operation
    LONG InPlace;  // nonzero: the effect may write into its own source
    double Value1; // red, radius, tolerance, angle, amount, block width, lines removed
    double Value2; // green, block height, how new lines are made
    double Value3; // blue
    BYTE Reserved[40];
    BYTE Text[256]; // short text (length byte, up to 255 characters): the description
};
static_assert(std::endian::native == std::endian::little, "the parameter record is little-endian");
static_assert(sizeof(QFnParams) == 328);
static_assert(offsetof(QFnParams, Value1) == 8);
static_assert(offsetof(QFnParams, Reserved) == 32);
static_assert(offsetof(QFnParams, Text) == 72);

// The dialog data record: what an effect's (or a format option's) dialog
// shows and returns.
struct QDlgData {
    std::string Caption;
    std::string Label1;
    std::string Label2;
    double Min = 0;
    double Max = 0;
    double SmallStep = 0; // value change of one scroll-bar step
    double LargeStep = 0; // value change of one scroll-bar page
    LONG Decimals = 0;
    double Value1 = 0;
    double Value2 = 0;
    double Value3 = 0;
};

// The entry routines of the four effect dialogs (one slider, two sliders,
// red/green/blue sliders, deinterlace choices): true when the user pressed
// OK, the values then written back into the record. The dialog unit installs
// them at start-up; an effect whose dialog is not installed answers as if
// its dialog had been cancelled.
using QDlgProc = bool (*)(QDlgData& data);
struct QFnDialogs {
    QDlgProc DlgOne = nullptr;
    QDlgProc DlgTwo = nullptr;
    QDlgProc DlgRGB = nullptr;
    QDlgProc DlgDeint = nullptr;
};
void FnSetDialogs(const QFnDialogs& dialogs);

// The text of a short text (length byte and characters) and back (cut to
// 255 characters).
std::string FnShortText(const BYTE* shortText);
void FnSetShortText(BYTE* shortText, const std::string& text);

LONG FnGetCount();
// Stores the number and, for 1 to 31, the name; for other numbers the name is
// left as it was.
void FnGetDesc(LONG number, QFnDesc& desc);
// Asks the user for the effect's values; creates the record (a tracked
// block) when params is null. True when the record now holds accepted values
// (always for effects without values). A cancelled dialog leaves the values
// as they were; a record just created is then the caller's to free. Numbers
// outside 1 to 31 answer false and leave the reference alone.
bool FnDialog(LONG number, QFnParams*& params);
// Rebuilds the record's text from its values.
void FnMakeStr(LONG number, QFnParams& params);
// Applies the effect: in its own source when the record's InPlace field is
// set, else from the source into the destination; result names the image
// that holds the result. Numbers outside 1 to 31 run nothing.
void FnRun(LONG number, Qimg& source, Qimg& destination, const QFnParams& params, Qimg*& result);
// A new tracked record in destination holding a copy of the source.
void FnCopy(QFnParams*& destination, const QFnParams& source);
// Frees the record and sets the reference to null.
void FnFree(QFnParams*& params);

// The temporal-average accumulator, shared by the whole program: frames
// added with ImgAverage (the first fixes the size; another size is error
// (4, 1)), their average taken with ImgAverageGet as a new 24-bit image
// (error (7, 2147483647) before any frame), everything dropped with
// ImgAverageReset.
void ImgAverageReset();
void ImgAverage(const Qimg& image);
void ImgAverageGet(Qimg& image);

} // namespace framemill
