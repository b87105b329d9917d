/*
 * Holds the model's shared state, such as output settings, preferences and edit lists, in one
 * static object and hands out references to it, so a change by one caller is seen by the others.
 * Edit lists pass through Ready(), which initialises them when needed. Beside this stand the fixed
 * preset tables with range-checked lookup, and helpers that move text and save options in and out
 * of byte fields.
 */
#include "converter/app/model/Common.h"

#include <cstring>

#include "converter/engine/effects/Impress.h"

namespace framemill {

namespace {

struct CommonState {
    QOutSet outSet{};
    QPrefs prefs;
    QpreviewData preview;
    QMMEditList editList;
    QMMEditList clipEditList;
    QListPos videoPos;
    QListPos audioPos;
};

CommonState& C() {
    static CommonState state;
    return state;
}

const QpstPreview kPreviewTable[kPreviewPresets] = {
    {"Super Fast", 100, 100, 8, -1},
    {"Fast", 200, 200, 8, -1},
    {"Medium", 200, 200, 16, 0},
    {"High Quality", 400, 400, 16, 0},
};

const QPstVideoRes kResolutions[kResolutionPresets] = {
    {"(VGA)  320 x 200", 320, 200},
    {"(VGA)  320 x 240", 320, 240},
    {"(VGA)  640 x 480", 640, 480},
    {"(VGA)  800 x 600", 800, 600},
    {"(VGA)  1024 x 768", 1024, 768},
    {"(NTSC)  176 x 112", 176, 112},
    {"(NTSC)  352 x 240  (MPEG-1/VCD)", 352, 240},
    {"(NTSC)  704 x 480", 704, 480},
    {"(NTSC)  720 x 480  (DVD)", 720, 480},
    {"(NTSC)  768 x 480", 768, 480},
    {"(PAL)  176 x 144", 176, 144},
    {"(PAL)  352 x 288  (MPEG-1/VCD)", 352, 288},
    {"(PAL)  704 x 576", 704, 576},
    {"(PAL)  720 x 576  (DVD)", 720, 576},
    {"(PAL)  768 x 576", 768, 576},
};

// The NTSC rates are kept as exact fractions, not as the rounded labels: 24000.0 / 1001 is about
// 23.976. The decimal point matters, as whole-number division would give 23.
const QpstFrameRate kFrameRates[kFrameRatePresets] = {
    {"15.00  fps  (AVI standard)", 15},
    {"23.98  fps  (NTSC film)", 24000.0 / 1001},
    {"24.00  fps  (film)", 24},
    {"25.00  fps  (PAL)", 25},
    {"29.97  fps  (NTSC)", 30000.0 / 1001},
    {"30.00  fps  (NTSC)", 30},
};

// An edit list is made on first use, and again after MMDone.
QMMEditList& Ready(QMMEditList& list) {
    if (!list.files)
        MMInit(list);
    return list;
}

} // namespace

std::string OutStr(const BYTE* shortText) {
    return FnShortText(shortText);
}

void OutSetStr(BYTE* shortText, const std::string& text) {
    // The field must have room for 256 bytes. Clearing it first keeps the tail of a longer earlier
    // text from staying behind a shorter one.
    std::memset(shortText, 0, 256);
    FnSetShortText(shortText, text);
}

// Returns a separate copy; changes to it reach the output set only through OutPutSaveOpts.
QffSaveOpts OutGetSaveOpts(const QOutSet& outSet) {
    QffSaveOpts options;
    FFSaveOptsFromBytes(outSet.saveOpts, options);
    return options;
}

void OutPutSaveOpts(QOutSet& outSet, const QffSaveOpts& options) {
    FFSaveOptsToBytes(options, outSet.saveOpts);
}

// An index out of range gives the first entry, so -1 yields "Super Fast". The other two lookups
// follow the same rule.
const QpstPreview& PreviewPreset(LONG index) {
    return kPreviewTable[index < 0 || index >= kPreviewPresets ? 0 : index];
}

const QPstVideoRes& ResolutionPreset(LONG index) {
    return kResolutions[index < 0 || index >= kResolutionPresets ? 0 : index];
}

const QpstFrameRate& FrameRatePreset(LONG index) {
    return kFrameRates[index < 0 || index >= kFrameRatePresets ? 0 : index];
}

QOutSet& OutSet() {
    return C().outSet;
}
QPrefs& Prefs() {
    return C().prefs;
}
QpreviewData& PreviewData() {
    return C().preview;
}
// Ask again after MMDone instead of keeping the reference: only this call initialises the list
// anew.
QMMEditList& EditList() {
    return Ready(C().editList);
}
QMMEditList& ClipEditList() {
    return Ready(C().clipEditList);
}
QListPos& VideoPos() {
    return C().videoPos;
}
QListPos& AudioPos() {
    return C().audioPos;
}

} // namespace framemill
