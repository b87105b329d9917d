#pragma once
// The application's shared state: the output settings, the preferences, the
// preset tables, the preview data, the two edit lists and the positions in
// them. Their procedures are in CommonProcs.h.

#include <bit>
#include <cstddef>
#include <string>

#include "converter/app/model/mmedit.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/formats/conform.h"
#include "platform/base/Types.h"
#include "platform/mm/MmSystem.h"

namespace framemill {

// Output modes.
constexpr LONG kOutModeSameFile = 0;
constexpr LONG kOutModeSeparate = 1;
constexpr LONG kOutModeVideoOnly = 2;
constexpr LONG kOutModeAudioOnly = 3;

// The output settings. Session files store the record byte for byte, so
// its layout is a file format: 1496 bytes, little-endian, no padding. Texts
// are short texts (a length byte and up to 255 characters); the save options
// are kept in their stored form (FFSaveOptsToBytes).
#pragma pack(push, 1)
struct QOutSet {
    LONG outMode;
    BOOL autoRes;
    BOOL autoFPS;
    BOOL vidWrite;
    BYTE vidFile[256];
    BYTE vidFileDone[256];
    BYTE saveOpts[kQffSaveOptsBytes];
    LONG vidFrames;
    double fps;
    BOOL keepDuration;
    double vidDuration;
    LONG colorDepth;
    LONG vidFormat;
    LONG srcWidth;
    LONG srcHeight;
    LONG scaleMethod; // 0 resize, 1 resample
    LONG smallMode;   // fit modes: 0 stretch, 1 border, 2 crop, 3 centre
    LONG largeMode;
    LONG borderColor; // red in the low byte
    LONG divBy;
    LONG scaleWidth;
    LONG scaleHeight;
    LONG cropLeft;
    LONG cropRight;
    LONG cropTop;
    LONG cropBottom;
    BOOL cropResizeBack;
    LONG rotation; // 0 none, 1 90 degrees, 2 180, 3 -90
    LONG finalWidth;
    LONG finalHeight;
    LONG frameOrder; // 1 forwards, -1 backwards
    BOOL singlePalette;
    BOOL dithering;
    BOOL grayscale;
    BOOL autoRate;
    BOOL autoChannels;
    BOOL autoBits;
    BOOL autoInterleave;
    BOOL audWrite;
    BYTE audFile[256];
    BYTE audFileDone[256];
    LONG audFormat;
    LONG audSamples;
    double audDuration;
    WAVEFORMATEX waveFormat;
    LONG interleave;
};
#pragma pack(pop)
static_assert(std::endian::native == std::endian::little, "the output settings are little-endian");
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(QOutSet) == 1496);
static_assert(offsetof(QOutSet, vidFile) == 16);
static_assert(offsetof(QOutSet, saveOpts) == 528);
static_assert(offsetof(QOutSet, vidFrames) == 810);
static_assert(offsetof(QOutSet, fps) == 814);
static_assert(offsetof(QOutSet, colorDepth) == 834);
static_assert(offsetof(QOutSet, divBy) == 866);
static_assert(offsetof(QOutSet, finalWidth) == 902);
static_assert(offsetof(QOutSet, audWrite) == 942);
static_assert(offsetof(QOutSet, audFile) == 946);
static_assert(offsetof(QOutSet, audFormat) == 1458);
static_assert(offsetof(QOutSet, waveFormat) == 1474);
static_assert(offsetof(QOutSet, interleave) == 1492);

// Short texts of the record.
std::string OutStr(const BYTE* shortText);
void OutSetStr(BYTE* shortText, const std::string& text);
QffSaveOpts OutGetSaveOpts(const QOutSet& outSet);
void OutPutSaveOpts(QOutSet& outSet, const QffSaveOpts& options);

// Preview quality presets.
struct QpstPreview {
    std::string name;
    LONG width = 0;
    LONG height = 0;
    LONG bits = 0;
    BOOL grayscale = 0;
};
constexpr int kPreviewPresets = 4;
const QpstPreview& PreviewPreset(LONG index);

struct QPstVideoRes {
    const char* name;
    LONG width;
    LONG height;
};
constexpr int kResolutionPresets = 15;
const QPstVideoRes& ResolutionPreset(LONG index);

struct QpstFrameRate {
    const char* name;
    double rate;
};
constexpr int kFrameRatePresets = 6;
const QpstFrameRate& FrameRatePreset(LONG index);

// The preview render's file and preset.
struct QpreviewData {
    std::string path;
    QpstPreview preset;
};

// The preferences (INI section "Local") and the program's file names.
struct QPrefs {
    std::string recentFiles;
    std::string recentDirs;
    std::string fileOpenDir;
    std::string videoSaveDir;
    std::string audioSaveDir;
    std::string sessionDir;
    std::string listImportDir;
    std::string listExportDir;
    LONG imgSeqMode = 1;
    std::string defaultSession;
    std::string lastVideoExt = ".avi";
    std::string lastAudioExt = ".wav";
    BOOL signalEnd = 0;
    LONG signalMin = 1;
    std::string signalSound;
    BOOL playInput = 0;
    BOOL playOutput = -1;
    BOOL resamplePV = 0;
    double defaultFPS = 30;
    LONG videoUnit = 1;
    LONG audioUnit = 1;
    LONG previewBackColor = 0;
    LONG imgCacheSize = 0;
    LONG pvRenderMode = 1;
    std::string tempFolder;
    BOOL warningOverwrite = -1;

    // Beside the preferences.
    std::string programDir;
    std::string iniFile;
    std::string logFile;
    std::string helpFile;
    BOOL uninstall = 0; // started with the Uninst switch
    // Filter positions of the file dialogs during one run.
    LONG sessionOpenFilter = 0;
    LONG sessionSaveFilter = 0;
};

// A position in one block list: the quant over the whole list, its time and
// the block that holds it; the reset position has all three unset.
struct QListPos {
    LONG quant = kUnsetMark;
    double time = kUnsetMarkFloat;
    LONG block = kUnsetMark;
};

// The shared state.
QOutSet& OutSet();
QPrefs& Prefs();
QpreviewData& PreviewData();
QMMEditList& EditList();     // the main edit list
QMMEditList& ClipEditList(); // the clipboard's
QListPos& VideoPos();
QListPos& AudioPos();

} // namespace framemill
