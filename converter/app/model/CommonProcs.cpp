/*
 * Fills value lists with presets and formats, converts video positions to and from displayed
 * values, finds and loads the preview frame, derives and repairs the output settings, and loads
 * and stores the preferences. Most of it works on the shared state behind EditList, Prefs, OutSet
 * and VideoPos, so a result depends on what that state holds at the time of the call. Output
 * settings start in SetOutputDefaults, are fitted to the edit list by CalcOptimalOutput and are
 * brought into range by ClampOutSet; the last two get the final size from CalcFinalSize. ReadPrefs
 * has to come before SetOutputDefaults if a stored default frame rate is to take effect.
 */
#include "converter/app/model/CommonProcs.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Optic.h"
#include "converter/app/model/datacache.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/WinUtils.h"
#include "converter/engine/base/iniwrap.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/image/ImgGeometry.h"
#include "converter/engine/sound/SndBasic.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Root.h"

namespace framemill {

namespace {

// 293 is 4 * 73 + 1: four picture frames of 73 columns plus one column that closes the right edge.
// A new width has to keep this relation to the 73 used in PlaceholderData.
constexpr LONG kPlaceholderWidth = 293;
constexpr LONG kPlaceholderHeight = 95;

// Appends the value low byte first, so 293 (hex 125) becomes 25 01 00 00. The shifts work on the
// unsigned copy, which keeps negative values well defined.
void PutLong(std::vector<BYTE>& out, LONG value) {
    const DWORD v = static_cast<DWORD>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// The placeholder in the packed picture form, unpacked: a strip of film on
// a dark ground, grey levels through a grey ramp palette.
const std::vector<BYTE>& PlaceholderData() {
    // Built once, on the first call, and shared afterwards; callers get a reference to the same
    // bytes each time. The size is 16 header bytes, 768 palette bytes and 293 * 95 = 27835 pixels,
    // 28619 in all.
    static const std::vector<BYTE> data = [] {
        std::vector<BYTE> out;
        PutLong(out, kPlaceholderWidth);
        PutLong(out, kPlaceholderHeight);
        PutLong(out, 1);
        PutLong(out, 0);
        // Palette entry i is the grey (i, i, i), so the pixel values written below are grey levels
        // themselves.
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                out.push_back(static_cast<BYTE>(i));
        const LONG w = kPlaceholderWidth, h = kPlaceholderHeight;
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) {
                BYTE v = 40;
                // The top and bottom 14 rows, 0 to 13 and 81 to 94, form the edges of the strip
                // that carry the holes.
                const bool band = y < 14 || y >= h - 14;
                if (band) {
                    v = 16;
                    // A hole repeats every 16 columns and is 7 wide (4 to 10 of each 16) and 6
                    // high. Rows 4 to 9 and 85 to 90 mirror each other, each 4 rows away from the
                    // picture's edge.
                    const bool hole =
                        (x % 16) >= 4 && (x % 16) < 11 && ((y >= 4 && y < 10) || (y >= h - 10 && y < h - 4));
                    if (hole)
                        v = 200;
                } else if ((x / 73) % 2 == 1 && x % 73 != 0) {
                    // The second and fourth frames are lighter than the first and third, which
                    // keep the ground level 40.
                    v = 56;
                } else if (x % 73 == 0) {
                    // Columns 0, 73, 146, 219 and 292 are the dividing lines between the frames.
                    // The branch above leaves them out, so they get the same level as the bands.
                    v = 16;
                }
                // One byte per pixel, row after row, with no padding at the end of a row.
                out.push_back(v);
            }
        return out;
    }();
    return data;
}

// Turns a flag into the stored convention, -1 for true and 0 for false, so that flags can be
// compared as numbers.
BOOL Flag(BOOL value) {
    return value ? -1 : 0;
}

// The Clamp helpers below share this pattern: they return the repaired value and turn same to
// false if it differs. They never set same back to true, so one flag can gather the outcome of a
// whole record.
LONG ClampIntIn(LONG value, LONG minimum, LONG maximum, bool& same) {
    const LONG clamped = ClampInt(value, minimum, maximum);
    same = same && clamped == value;
    return clamped;
}

double ClampReal(double value, double minimum, double maximum, double fallback, bool& same) {
    // Infinities and NaN take the fallback instead of a limit, since they say nothing about which
    // end was meant.
    double clamped = std::isfinite(value) ? ClampFloat(value, minimum, maximum) : fallback;
    // Compares the bytes and not the numbers, because the record is stored byte for byte: -0.0 and
    // 0.0 are equal with == but count as a change here.
    same = same && std::memcmp(&clamped, &value, sizeof(double)) == 0;
    return clamped;
}

// For settings whose valid values have gaps, where clamping could land on a value in between. A
// value outside the list becomes the fallback, even if the fallback itself is not in the list.
LONG OneOf(LONG value, std::initializer_list<LONG> allowed, LONG fallback, bool& same) {
    for (LONG a : allowed)
        if (value == a)
            return value;
    same = false;
    return fallback;
}

// A true flag in another form also counts as a change: 1 becomes -1 and clears same.
BOOL NormalFlag(BOOL value, bool& same) {
    const BOOL normal = Flag(value);
    same = same && normal == value;
    return normal;
}

// A format id of the table, or the unset mark.
LONG FormatIn(LONG id, LONG table, bool& same) {
    // The unset mark is a valid choice and is tested first; FFGetCaps answers with the same mark
    // for an id it does not accept.
    if (id == kUnsetMark || FFGetCaps(id, table) != kUnsetMark)
        return id;
    same = false;
    return kUnsetMark;
}

// Brings decoded save options into range without reporting what changed. ClampOutSet finds that
// out by comparing the stored form before and after, which is why the flag passed to OneOf is
// ignored.
void ClampSaveOpts(QffSaveOpts& o) {
    bool unused = true;
    // Id 0 passes without a question to FFCanSave; another id that cannot be saved falls back to
    // it. This comes first because the switch below selects by FormatId.
    if (o.FormatId != 0 && !FFCanSave(o.FormatId))
        o.FormatId = 0;
    o.Initialized = Flag(o.Initialized);
    o.HasOptions = Flag(o.HasOptions);
    o.TgaRle = OneOf(o.TgaRle, {0, 1}, 1, unused);
    o.SgiRle = OneOf(o.SgiRle, {0, 1}, 1, unused);
    o.RasRle = OneOf(o.RasRle, {0, 1}, 1, unused);
    o.PnmAscii = OneOf(o.PnmAscii, {0, 1}, 0, unused);
    o.TiffCompression = OneOf(o.TiffCompression, {1, 5, 7, 32773, 32946}, 1, unused);
    o.HavCodec = OneOf(o.HavCodec, {0, 1}, 1, unused);
    o.PngLevel = ClampInt(o.PngLevel, 0, 9);
    o.MpegFormat = OneOf(o.MpegFormat, {1, 2}, 1, unused);
    o.JpegQuality = ClampInt(o.JpegQuality, 0, 100);
    // The upper limit is the largest LONG, so only negative counts are changed.
    o.HavKeyFrames = ClampInt(o.HavKeyFrames, 0, 2147483647);
    o.MpegBitRate = ClampInt(o.MpegBitRate, 1, 102400);
    // The prepared values are what the writers take: each stays unset or is
    // brought into the range of its option.
    auto prepared = [](LONG value, std::initializer_list<LONG> allowed, LONG fallback) {
        if (value == kUnsetMark)
            return value;
        bool unused = true;
        return OneOf(value, allowed, fallback, unused);
    };
    // The fallbacks are the plain options corrected above, so the switch has to stay after them.
    // For TGA, a prepared value of 5 becomes TgaRle, which is 0 or 1 by now. Formats without a
    // case keep their prepared value as it is.
    switch (o.FormatId) {
    case kFmtTGA:
        o.PreparedOption = prepared(o.PreparedOption, {0, 1}, o.TgaRle);
        break;
    case kFmtSGI:
        o.PreparedOption = prepared(o.PreparedOption, {0, 1}, o.SgiRle);
        break;
    case kFmtRAS:
        o.PreparedOption = prepared(o.PreparedOption, {0, 1}, o.RasRle);
        break;
    case kFmtPNM:
        o.PreparedOption = prepared(o.PreparedOption, {0, 1}, o.PnmAscii);
        break;
    case kFmtTIFF:
        o.PreparedOption = prepared(o.PreparedOption, {1, 5, 7, 32773, 32946}, o.TiffCompression);
        break;
    case kFmtPNG:
        o.PreparedOption = prepared(o.PreparedOption, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, o.PngLevel);
        break;
    case kFmtHAV:
        o.PreparedOption = prepared(o.PreparedOption, {0, 1}, o.HavCodec);
        break;
    case kFmtMPEG:
        o.PreparedOption = prepared(o.PreparedOption, {1, 2}, o.MpegFormat);
        break;
    default:
        break;
    }
    // These three are checked whatever the format is, and the unset mark is kept because it lies
    // outside the meaning of the ranges.
    if (o.PreparedJpegQuality != kUnsetMark)
        o.PreparedJpegQuality = ClampInt(o.PreparedJpegQuality, 0, 100);
    if (o.PreparedMpegBitRate != kUnsetMark)
        o.PreparedMpegBitRate = ClampInt(o.PreparedMpegBitRate, 1, 102400);
    if (o.PreparedHavKeyFrames != kUnsetMark)
        o.PreparedHavKeyFrames = ClampInt(o.PreparedHavKeyFrames, 0, 2147483647);
    QAviCodecRec& c = o.AviCodec;
    c.OutBits = OneOf(c.OutBits, {0, 8, 15, 16, 24, 32}, 24, unused);
    c.OutWidth = ClampInt(c.OutWidth, 0, 4096);
    c.OutHeight = ClampInt(c.OutHeight, 0, 4096);
    c.KeyFrames = ClampInt(c.KeyFrames, 0, 2147483647);
    c.DataRate = ClampInt(c.DataRate, 0, 2147483647);
    c.Quality = ClampInt(c.Quality, -1, 100);
}

} // namespace

// Shows the pending error once and does nothing if there is none. The text is fetched before
// ErrClear, and the error is cleared before the box appears, so code running while the box is open
// does not find the same error again.
void ShowPendingError() {
    if (ErrNone())
        return;
    const std::string text = ErrGetText();
    ErrClear();
    AppHooks().PendingErrorBox(text);
}

// ---------------------------------------------------------------------------
// Value lists

void VListPopulateFPS(QVList& list) {
    VList_Alloc(list);
    VList_AddField(list, 0, kVListStr);
    VList_AddField(list, 1, kVListFloat);
    for (LONG i = 0; i < kFrameRatePresets; ++i) {
        const LONG row = VList_Append(list);
        VList_SetStr(list, row, 0, FrameRatePreset(i).name);
        VList_SetFloat(list, row, 1, FrameRatePreset(i).rate);
    }
}

// Lists the formats of one table as description, first extension and id. An entry is taken if it
// has at least one bit of the mask, not necessarily all of them.
void VListPopulateFormats(QVList& list, LONG table, LONG capabilityMask) {
    VList_Alloc(list);
    VList_AddField(list, 0, kVListStr);
    VList_AddField(list, 1, kVListStr);
    VList_AddField(list, 2, kVListInt);
    QffDesc row;
    // FFGetDesc ends the loop by returning false for the first index past the table.
    for (LONG i = 0; FFGetDesc(row, i, table); ++i) {
        if ((row.Caps & capabilityMask) == 0)
            continue;
        std::string extension;
        _GetFirstExtension(row.Extensions, extension);
        // The row number comes from the list, because skipped formats make it fall behind the
        // table index i.
        const LONG r = VList_Append(list);
        VList_SetStr(list, r, 0, row.Description);
        VList_SetStr(list, r, 1, extension);
        VList_SetInt(list, r, 2, row.Id);
    }
}

void _GetFirstExtension(const std::string& extensions, std::string& text) {
    // Extensions are joined with their dots, so the search starts after the leading one:
    // ".jpg.jpeg" gives ".jpg", while ".avi" has no second dot and is returned whole.
    const size_t dot = extensions.size() > 1 ? extensions.find('.', 1) : std::string::npos;
    text = dot == std::string::npos ? extensions : extensions.substr(0, dot);
}

void VListPopulateResolutions(QVList& list) {
    VList_Prepare4(list);
    // The presets have only two numbers; the fourth column is filled with 0.
    for (LONG i = 0; i < kResolutionPresets; ++i)
        VList_Add4(list, ResolutionPreset(i).name, ResolutionPreset(i).width, ResolutionPreset(i).height, 0);
}

// The numbers are the fit modes stored in smallMode and largeMode, so they have to agree with the
// range 0 to 3 that ClampOutSet accepts.
void VListPopulateScaleModes(QVList& list) {
    VList_Prepare2(list);
    VList_Add2(list, "Stretch (default)", 0);
    VList_Add2(list, "Best Fit Using Border", 1);
    VList_Add2(list, "Best Fit Using Crop", 2);
    VList_Add2(list, "Center", 3);
}

void VListPopulateRates(QVList& list) {
    VList_Prepare2(list);
    // The first and last rates are also the limits in ClampOutSet; a rate added outside 8000 to
    // 48000 would be clamped there unless the limits are changed too.
    const std::pair<const char*, LONG> rates[] = {{"8000", 8000},
                                                  {"11025", 11025},
                                                  {"16000", 16000},
                                                  {"22050", 22050},
                                                  {"24000", 24000},
                                                  {"32000", 32000},
                                                  {"44100 CD-Quality", 44100},
                                                  {"48000", 48000}};
    for (const auto& [name, rate] : rates)
        VList_Add2(list, name, rate);
}

// The columns are name, rate, bits and channels. WaveMakeFormat takes channels before bits, so the
// last two must be swapped when passed on.
void VListPopulateAudioPresets(QVList& list) {
    VList_Prepare4(list);
    VList_Add4(list, "CD-Quality", 44100, 16, 2);
    VList_Add4(list, "Radio Quality", 22050, 16, 2);
    VList_Add4(list, "Telephone Quality", 8000, 8, 1);
}

// ---------------------------------------------------------------------------
// Texts and small questions

void ResolutionToText(LONG width, LONG height, std::string& text) {
    text = std::to_string(width) + " x " + std::to_string(height);
}

// The unit numbers are those of VideoPosToDisplay: 1 is time and 0 is a count. Another unit gives
// an empty text.
void UnitText(LONG unit, bool video, std::string& text) {
    text = unit == 1 ? "in time [hh:mm:ss.msec]" : unit == 0 ? (video ? "in frames" : "in samples") : "";
}

void GetAudioFormatStr(const WAVEFORMATEX& format, std::string& text) {
    const LONG channels = format.nChannels;
    const std::string middle = channels == 1   ? "mono"
                               : channels == 2 ? "stereo"
                                               : std::to_string(channels) + " channels";
    text = IntToStrEx(100, format.nSamplesPerSec) + " Hz, " + middle + ", " +
           std::to_string(format.wBitsPerSample) + "-bit";
}

bool ImgValid(const Qimg& image) {
    return image.Pixels && image.Width > 0 && image.Height > 0 && image.BitsPerPixel > 0;
}

bool HasVideoBlocks() {
    return MMBlock_GetCount(*EditList().video) > 0;
}

bool HasAudioBlocks() {
    return MMBlock_GetCount(*EditList().audio) > 0;
}

bool HasEffects() {
    return !OpticList().empty();
}

void OpenURL(const std::string& address) {
    ExecuteProgram(address, "", "", false);
}

// Returns true without asking if the warning is switched off or the attributes cannot be read,
// which is the case for a name that does not exist yet. Otherwise only the answer 'Y' allows the
// overwrite.
bool ConfirmOverwrite(const std::string& fileName) {
    if (!Prefs().warningOverwrite || GetFileAttributes(fileName.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    return AppHooks().YesNo("File \"" + fileName + "\" already exists. Overwrite?", 2) == 'Y';
}

// Returns the name of a new, empty file that already exists on disk and is closed again; the
// caller has to fill or delete it. An empty string means failure.
std::string CreateUniqueFile(const std::string& stem, const std::string& suffix) {
    static std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + std::to_string(random() % 1000000000u) + suffix;
        // CREATE_NEW fails if the name is taken, so the test for existence and the creation are
        // one step and another program cannot get the same name in between.
        HANDLE file =
            CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return name;
        }
        // Only a name collision is worth another random number. Other errors, such as a missing
        // folder, would repeat on each attempt, so they end the search at once.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return std::string();
    }
    return std::string();
}

// ---------------------------------------------------------------------------
// Positions and the preview frame

double VideoPosToDisplay(LONG quant) {
    switch (Prefs().videoUnit) {
    case 0:
        return quant;
    case 1: {
        const double time = MMBlock_GetTimeByQuant(*EditList().video, quant);
        if (time != kUnsetMarkFloat)
            return time;
        // Without a time from the list, the position is converted with the output frame rate:
        // quant 45 at 30 frames per second gives 1.5.
        return quant / OutSet().fps;
    }
    default:
        return kUnsetMarkFloat;
    }
}

// Reverse of VideoPosToDisplay. The default is returned when the value cannot be turned into a
// position, but an unknown unit gives the unset mark instead.
LONG VideoDisplayToPos(LONG defaultQuant, double value) {
    switch (Prefs().videoUnit) {
    case 0:
        // The fraction is cut off, so 12.9 becomes 12. The range test comes first because
        // converting a double that does not fit a LONG is undefined.
        return std::isfinite(value) && std::fabs(value) < 2147483647.0 ? static_cast<LONG>(value)
                                                                       : defaultQuant;
    case 1: {
        LONG block, fileQuant, overall;
        MMBlock_GetBlockByTime(*EditList().video, value, block, fileQuant, overall);
        if (block == kUnsetMark || fileQuant == kUnsetMark || overall == kUnsetMark)
            return defaultQuant;
        // The result counts over the whole list, as VideoPos does, and not within the file that
        // the block uses.
        return overall;
    }
    default:
        return kUnsetMark;
    }
}

// Translates the current video position into a file and a frame within that file. On false, info
// is null and fileFrame is unset. On true, info points into the entry of the file list, so it must
// not be kept after that entry is removed.
bool GetPreviewFrameInfo(const QUniInfo*& info, LONG& fileFrame) {
    info = nullptr;
    fileFrame = kUnsetMark;
    const QMMEditList& list = EditList();
    if (!HasVideoBlocks() || VideoPos().quant == kUnsetMark)
        return false;
    LONG fileIndex = kUnsetMark, fileQuant = kUnsetMark;
    MMBlock_GetBlockInfo(*list.video, kMMUnitQuants, VideoPos().quant, fileIndex, fileQuant);
    const QMMFileInfo* file = MMFile_GetPtrByIndex(*list.files, fileIndex);
    if (!file || fileQuant == kUnsetMark)
        return false;
    info = &file->info;
    fileFrame = fileQuant;
    return true;
}

// Tells whether the preview has to be loaded again. Having no current frame counts as changed.
// Otherwise the real file name and frame are compared with the position of the image cache, so two
// positions that lead to the same source frame count as unchanged.
bool PreviewFrameChanged() {
    const QUniInfo* info = nullptr;
    LONG frame = 0;
    if (!GetPreviewFrameInfo(info, frame))
        return true;
    std::string name;
    LONG sourceFrame = 0;
    _GetRealNameAndFrame(*info, frame, name, sourceFrame);
    return !ImgCache_EqualPosition(name, sourceFrame);
}

// The image is filled in either case: with the frame on true, with the placeholder on false. The
// error box appears only if a frame exists but fails to load, not if there is simply no position.
bool GetPreviewImage(Qimg& image) {
    const QUniInfo* info = nullptr;
    LONG frame = 0;
    if (GetPreviewFrameInfo(info, frame)) {
        const LONG result = ImgCache_GetImage(*info, frame, image);
        if (result != kImgCacheError)
            return true;
        // The error is dropped here because the box below reports it; otherwise ShowPendingError
        // would show it a second time.
        ErrClear();
        AppHooks().ErrorBox("Error loading preview frame");
    }
    PlaceholderPicture(image);
    return false;
}

void PlaceholderPicture(Qimg& image) {
    const std::vector<BYTE>& data = PlaceholderData();
    ImgFromFn(data.data(), static_cast<LONG>(data.size()), image);
}

LONG PlaceholderWidth() {
    return kPlaceholderWidth;
}

LONG PlaceholderHeight() {
    return kPlaceholderHeight;
}

// ---------------------------------------------------------------------------
// Output settings

void SetOutputDefaults(QOutSet& o, bool video, bool audio) {
    TraceScope trace("CommonProcs.SetOutputDefaults");
    // Resetting only one half leaves the output mode as it was.
    if (video && audio)
        o.outMode = kOutModeSameFile;
    if (video) {
        o.autoRes = -1;
        o.autoFPS = -1;
        // The record holds the options in their byte form, so they are decoded, initialised and
        // encoded again.
        QffSaveOpts options = OutGetSaveOpts(o);
        FFSaveInit(options);
        OutPutSaveOpts(o, options);
        o.vidWrite = 0;
        OutSetStr(o.vidFile, "");
        OutSetStr(o.vidFileDone, "");
        o.vidFrames = 0;
        o.fps = Prefs().defaultFPS;
        o.vidDuration = 0;
        o.colorDepth = 24;
        o.keepDuration = -1;
        o.vidFormat = kUnsetMark;
        // Until a video is loaded, the sizes match the placeholder picture that GetPreviewImage
        // supplies.
        o.srcWidth = o.scaleWidth = o.finalWidth = kPlaceholderWidth;
        o.srcHeight = o.scaleHeight = o.finalHeight = kPlaceholderHeight;
        o.scaleMethod = 1;
        o.smallMode = 0;
        o.largeMode = 0;
        o.borderColor = 0;
        o.divBy = 1;
        o.cropLeft = o.cropRight = o.cropTop = o.cropBottom = 0;
        o.cropResizeBack = 0;
        o.rotation = 0;
        o.frameOrder = 1;
        o.singlePalette = -1;
        o.dithering = -1;
    }
    if (audio) {
        o.autoRate = o.autoChannels = o.autoBits = o.autoInterleave = -1;
        o.audWrite = 0;
        OutSetStr(o.audFile, "");
        OutSetStr(o.audFileDone, "");
        o.audFormat = kUnsetMark;
        o.audDuration = 0;
        WAVEFORMATEX format;
        WaveMakeFormat(format, 8000, 1, 8);
        o.waveFormat = format;
        // Uses the frame rate in the record, so the video half has to be reset first when both are
        // requested. The fraction is cut off, 29.97 giving 29, and a rate that does not fit a LONG
        // gives 1.
        const double fps = o.fps;
        o.interleave = std::isfinite(fps) && std::fabs(fps) < 2147483647.0 ? static_cast<LONG>(fps) : 1;
    }
}

// Fits the settings to the blocks in the main edit list. Values whose auto flag is off stay as
// chosen, and a list without video or audio blocks leaves that half untouched.
void CalcOptimalOutput(QOutSet& o) {
    Monitored("CommonProcs.CalcOptimalOutput", [&] {
        const QMMEditList& list = EditList();
        if (HasVideoBlocks()) {
            // The first block decides the source size; files of other sizes later in the list do
            // not influence it. If its file is not found, the earlier source size stays.
            const QMMBlockInfo* first = MMBlock_GetPtrByIndex(*list.video, 0);
            if (const QMMFileInfo* file = MMFile_GetPtrByIndex(*list.files, first->fileIndex)) {
                o.srcWidth = file->info.Image.Width;
                o.srcHeight = file->info.Image.Height;
            }
            if (o.autoRes) {
                o.scaleMethod = 1;
                o.scaleWidth = o.srcWidth;
                o.scaleHeight = o.srcHeight;
            }
            if (o.autoFPS) {
                // Takes the highest rate in the whole file list, including files that no video
                // block uses. If none reaches 0.001, the default rate is used, which also keeps
                // the division below away from zero.
                double fps = 0;
                for (const auto& file : list.files->items)
                    fps = std::max(fps, file->info.Image.FrameRate);
                if (!(fps >= 0.001))
                    fps = Prefs().defaultFPS;
                o.fps = fps;
                o.vidFrames = list.video->totalQuants;
                o.keepDuration = -1;
                // For example, 300 frames at 25 frames per second last 12 seconds.
                o.vidDuration = o.vidFrames / fps;
            }
            // Needed even with autoRes off, because the final size also depends on the margins and
            // the rotation.
            CalcFinalSize(o);
        }
        if (HasAudioBlocks()) {
            if (o.autoRate || o.autoChannels || o.autoBits) {
                // Rate, channels and bits are raised separately, so the result may match no single
                // file: 44100 mono 16-bit and 22050 stereo 8-bit give 44100 stereo 16-bit.
                LONG rate = 0, channels = 0, bits = 0;
                for (const auto& block : list.audio->items) {
                    // A block that is not a file counts with this lowest format, so a list of only
                    // such blocks still yields a usable one.
                    LONG r = 8000, c = 1, b = 8;
                    if (MMBlockP_IsFile(*block)) {
                        const QMMFileInfo* file = MMFile_GetPtrByIndex(*list.files, block->fileIndex);
                        if (!file)
                            continue;
                        // A rate that is not finite or too large for a LONG counts as 0 and so
                        // cannot raise the maximum.
                        const double sampleRate = file->info.Sound.SampleRate;
                        r = std::isfinite(sampleRate) && sampleRate < 2147483647.0
                                ? static_cast<LONG>(sampleRate)
                                : 0;
                        c = file->info.Sound.Channels;
                        b = file->info.Sound.BitsPerSample;
                    }
                    rate = std::max(rate, r);
                    channels = std::max(channels, c);
                    bits = std::max(bits, b);
                }
                // The scan fills all three values; those with auto switched off are now put back
                // to the current setting, so that the format can be built from a complete set.
                if (!o.autoRate)
                    rate = static_cast<LONG>(o.waveFormat.nSamplesPerSec);
                if (!o.autoChannels)
                    channels = o.waveFormat.nChannels;
                if (!o.autoBits)
                    bits = o.waveFormat.wBitsPerSample;
                // If one of the values is still zero, the former format stays whole instead of
                // being replaced in part.
                if (rate > 0 && channels > 0 && bits > 0) {
                    WAVEFORMATEX format;
                    WaveMakeFormat(format, rate, channels, bits);
                    o.waveFormat = format;
                }
            }
            // The duration follows the list whatever the auto flags say.
            o.audDuration = list.audio->totalTime;
            // This reads the frame rate that the video part may just have changed, so the audio
            // part has to come second.
            if (o.autoInterleave) {
                const double fps = o.fps;
                o.interleave =
                    std::isfinite(fps) && std::fabs(fps) < 2147483647.0 ? static_cast<LONG>(fps) : 1;
            }
        }
    });
}

// Derives the final size from the scale size, the margins and the rotation. It may also change the
// record's margins: if less than 4 pixels would remain in either direction, all four are set to 0.
void CalcFinalSize(QOutSet& o) {
    if (o.scaleWidth - o.cropLeft - o.cropRight < 4 || o.scaleHeight - o.cropTop - o.cropBottom < 4)
        o.cropLeft = o.cropRight = o.cropTop = o.cropBottom = 0;
    LONG width = o.scaleWidth, height = o.scaleHeight;
    // With margins of 10 and 10, a width of 640 shrinks to 620. With cropResizeBack the cropped
    // picture is scaled up again, so the width stays 640.
    if (!o.cropResizeBack) {
        width -= o.cropLeft + o.cropRight;
        height -= o.cropTop + o.cropBottom;
    }
    LONG finalWidth = width, finalHeight = height;
    ImgRotateSize(width, height, o.rotation, finalWidth, finalHeight);
    o.finalWidth = finalWidth;
    o.finalHeight = finalHeight;
}

// Repairs each field that is out of range and returns true only if nothing had to change. The file
// name texts are not examined. The order matters where one limit depends on another field.
bool ClampOutSet(QOutSet& o) {
    bool same = true;
    o.outMode = ClampIntIn(o.outMode, 0, 3, same);
    o.autoRes = NormalFlag(o.autoRes, same);
    o.autoFPS = NormalFlag(o.autoFPS, same);
    o.vidWrite = NormalFlag(o.vidWrite, same);

    QffSaveOpts options = OutGetSaveOpts(o);
    QffSaveOpts clamped = options;
    ClampSaveOpts(clamped);
    BYTE before[kQffSaveOptsBytes], after[kQffSaveOptsBytes];
    FFSaveOptsToBytes(options, before);
    FFSaveOptsToBytes(clamped, after);
    // The first test finds options that clamping changed. The second finds stored bytes that
    // decode to valid options but are not what encoding them produces. In both cases the clean
    // encoding is written back.
    if (std::memcmp(before, after, sizeof(before)) != 0 ||
        std::memcmp(before, o.saveOpts, sizeof(before)) != 0) {
        std::memcpy(o.saveOpts, after, sizeof(after));
        same = false;
    }

    o.vidFrames = ClampIntIn(o.vidFrames, 0, 2147483647, same);
    // The lower limit keeps the rate above zero, since VideoPosToDisplay divides by it.
    o.fps = ClampReal(o.fps, 0.001, 1000000, 30, same);
    o.keepDuration = NormalFlag(o.keepDuration, same);
    o.vidDuration = ClampReal(o.vidDuration, 0, 1e12, 0, same);
    const LONG depth = OneOf(o.colorDepth, {8, 15, 16, 24, 32}, 24, same);
    o.colorDepth = depth;
    o.vidFormat = FormatIn(o.vidFormat, kTableSave, same);
    o.srcWidth = ClampIntIn(o.srcWidth, 0, 65536, same);
    o.srcHeight = ClampIntIn(o.srcHeight, 0, 65536, same);
    o.scaleMethod = ClampIntIn(o.scaleMethod, 0, 1, same);
    o.smallMode = ClampIntIn(o.smallMode, 0, 3, same);
    o.largeMode = ClampIntIn(o.largeMode, 0, 3, same);
    // Only the three colour bytes are kept, so hex 010000FF becomes 0000FF, pure red.
    const LONG border = o.borderColor & 0xFFFFFF;
    same = same && border == o.borderColor;
    o.borderColor = border;
    o.divBy = ClampIntIn(o.divBy, 1, 256, same);
    o.scaleWidth = ClampIntIn(o.scaleWidth, 4, 4096, same);
    o.scaleHeight = ClampIntIn(o.scaleHeight, 4, 4096, same);
    // Each margin is limited by the scale size fixed above and by the margin opposite, so that 4
    // pixels remain. With a width of 100, a left margin of 98 becomes 96 and the right one can
    // then only be 0.
    o.cropLeft = ClampIntIn(o.cropLeft, 0, o.scaleWidth - 4, same);
    o.cropRight = ClampIntIn(o.cropRight, 0, o.scaleWidth - o.cropLeft - 4, same);
    o.cropTop = ClampIntIn(o.cropTop, 0, o.scaleHeight - 4, same);
    o.cropBottom = ClampIntIn(o.cropBottom, 0, o.scaleHeight - o.cropTop - 4, same);
    o.cropResizeBack = NormalFlag(o.cropResizeBack, same);
    o.rotation = ClampIntIn(o.rotation, 0, 3, same);
    // The final size follows from the scale size, the margins and the
    // rotation.
    const LONG finalWidth = o.finalWidth, finalHeight = o.finalHeight;
    // The margins already leave 4 pixels here, so this call does not drop them; it only recomputes
    // the two final sizes.
    CalcFinalSize(o);
    same = same && finalWidth == o.finalWidth && finalHeight == o.finalHeight;
    // Clamping to -1 and 1 would let 0 through, so the two directions are tested one by one.
    if (o.frameOrder != 1 && o.frameOrder != -1) {
        o.frameOrder = 1;
        same = false;
    }
    o.singlePalette = NormalFlag(o.singlePalette, same);
    o.dithering = NormalFlag(o.dithering, same);
    o.grayscale = NormalFlag(o.grayscale, same);
    o.autoRate = NormalFlag(o.autoRate, same);
    o.autoChannels = NormalFlag(o.autoChannels, same);
    o.autoBits = NormalFlag(o.autoBits, same);
    o.autoInterleave = NormalFlag(o.autoInterleave, same);
    o.audWrite = NormalFlag(o.audWrite, same);
    o.audFormat = FormatIn(o.audFormat, kTableSave, same);
    o.audSamples = ClampIntIn(o.audSamples, 0, 2147483647, same);
    o.audDuration = ClampReal(o.audDuration, 0, 1e12, 0, same);

    // The sound format: PCM of the rates, channels and bits the output
    // dialog offers, its derived fields recomputed.
    WAVEFORMATEX wave = o.waveFormat;
    // The unsigned rate is capped before the cast. Otherwise 3000000000 would turn negative and
    // end up as 8000 instead of 48000.
    const LONG rate =
        ClampInt(static_cast<LONG>(std::min<DWORD>(DWORD{wave.nSamplesPerSec}, 2147483647u)), 8000, 48000);
    const LONG channels = ClampInt(wave.nChannels, 1, 2);
    // Anything other than 16 becomes 8, including higher depths such as 24.
    const LONG bits = wave.wBitsPerSample == 16 ? 16 : 8;
    WAVEFORMATEX fixed;
    WaveMakeFormat(fixed, rate, channels, bits);
    // Compares the whole structure, so a wrong derived field counts as a change even if rate,
    // channels and bits are valid.
    if (std::memcmp(&fixed, &wave, sizeof(wave)) != 0) {
        o.waveFormat = fixed;
        same = false;
    }
    o.interleave = ClampIntIn(o.interleave, 0, 1000000, same);
    return same;
}

// ---------------------------------------------------------------------------
// Preferences

void SetAppFileNames() {
    QPrefs& p = Prefs();
    p.programDir = GetAppDir();
    const std::string windows = AddBS(kn::WindowsFolder());
    p.iniFile = windows + "Movimill.ini";
    p.logFile = windows + "Movimill.log";
    p.helpFile = p.programDir + "help.hlp";
}

// An empty extension or a lone dot gives the default, "mpg" becomes ".mpg", and a text that starts
// with a dot is kept. The default is used as given, so it has to bring its own dot.
void NormaliseExt(const std::string& extension, const std::string& defaultValue, std::string& text) {
    if (extension.empty() || extension == ".")
        text = defaultValue;
    else if (extension[0] != '.')
        text = "." + extension;
    else
        text = extension;
}

// Puts the folder preferences into the form made by AddBS, so that file names can be appended to
// them directly.
void NormaliseFolders() {
    QPrefs& p = Prefs();
    for (std::string* folder : {&p.fileOpenDir, &p.videoSaveDir, &p.audioSaveDir, &p.sessionDir,
                                &p.listImportDir, &p.listExportDir, &p.tempFolder})
        *folder = AddBS(*folder);
}

// Loads the preferences, with a default for each missing entry. An exception ends the reading:
// entries already read are kept, later ones keep their former values, and the caller is not told.
void ReadPrefs() {
    QPrefs& p = Prefs();
    if (p.iniFile.empty())
        SetAppFileNames();
    try {
        PrefsPrepare(p.iniFile, "Local");
        PrefsReadStr("RecentFiles", p.recentFiles, "");
        PrefsReadStr("RecentDirs", p.recentDirs, "");
        PrefsReadStr("FileOpenDir", p.fileOpenDir, "");
        // FileOpenDir has to be read before this, because it is the default for the video, audio
        // and list folders.
        PrefsReadStr("VideoSaveDir", p.videoSaveDir, p.fileOpenDir);
        PrefsReadStr("AudioSaveDir", p.audioSaveDir, p.fileOpenDir);
        PrefsReadStr("SessionDir", p.sessionDir, p.programDir);
        PrefsReadStr("ListImportDir", p.listImportDir, p.fileOpenDir);
        PrefsReadStr("ListExportDir", p.listExportDir, p.fileOpenDir);
        PrefsReadInt("ImgSeqMode", p.imgSeqMode, 1);
        PrefsReadStr("DefaultSession", p.defaultSession, "");
        std::string ext;
        PrefsReadStr("LastVideoExt", ext, "");
        NormaliseExt(ext, ".avi", p.lastVideoExt);
        PrefsReadStr("LastAudioExt", ext, "");
        NormaliseExt(ext, ".wav", p.lastAudioExt);
        PrefsReadBool("SignalEnd", p.signalEnd, 0);
        PrefsReadInt("SignalMin", p.signalMin, 1);
        PrefsReadStr("SignalSound", p.signalSound, "");
        PrefsReadBool("PlayInput", p.playInput, 0);
        PrefsReadBool("PlayOutput", p.playOutput, -1);
        PrefsReadBool("ResamplePV", p.resamplePV, 0);
        PrefsReadFloat("DefaultFPS", p.defaultFPS, 30);
        // SetOutputDefaults copies this rate and CalcOptimalOutput may divide by it, so an
        // unusable entry is corrected on loading.
        p.defaultFPS = std::isfinite(p.defaultFPS) ? ClampFloat(p.defaultFPS, 0.001, 1000000) : 30;
        PrefsReadInt("VideoUnit", p.videoUnit, 1);
        PrefsReadInt("AudioUnit", p.audioUnit, 1);
        PrefsReadInt("PreviewBackColor", p.previewBackColor, 0);
        PrefsReadInt("ImgCacheSize", p.imgCacheSize, 0);
        PrefsReadInt("PVRenderMode", p.pvRenderMode, 1);
        PrefsReadStr("TempFolder", p.tempFolder, GetTempFolder());
        PrefsReadBool("WarningOverwrite", p.warningOverwrite, -1);
        p.sessionOpenFilter = 0;
        p.sessionSaveFilter = 0;
        AppHooks().ReadPlayerPrefs();
        // A stored temporary folder may have been deleted since or may name a file; in both cases
        // the system's folder replaces it.
        const DWORD attributes = GetFileAttributes(p.tempFolder.c_str());
        if (p.tempFolder.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
            !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            p.tempFolder = GetTempFolder();
    } catch (...) {
    }
    // Outside the try block, so the folders get their common form even if the reading broke off.
    NormaliseFolders();
}

// Writes the entries that ReadPrefs reads, under the same keys; a new preference has to be added
// to both. An exception skips the remaining entries and is not passed on.
void WritePrefs() {
    QPrefs& p = Prefs();
    if (p.iniFile.empty())
        SetAppFileNames();
    try {
        PrefsPrepare(p.iniFile, "Local");
        PrefsWriteStr("RecentFiles", p.recentFiles);
        PrefsWriteStr("RecentDirs", p.recentDirs);
        PrefsWriteStr("FileOpenDir", p.fileOpenDir);
        PrefsWriteStr("VideoSaveDir", p.videoSaveDir);
        PrefsWriteStr("AudioSaveDir", p.audioSaveDir);
        PrefsWriteStr("SessionDir", p.sessionDir);
        PrefsWriteStr("ListImportDir", p.listImportDir);
        PrefsWriteStr("ListExportDir", p.listExportDir);
        PrefsWriteInt("ImgSeqMode", p.imgSeqMode);
        PrefsWriteStr("DefaultSession", p.defaultSession);
        PrefsWriteStr("LastVideoExt", p.lastVideoExt);
        PrefsWriteStr("LastAudioExt", p.lastAudioExt);
        PrefsWriteBool("SignalEnd", p.signalEnd);
        PrefsWriteInt("SignalMin", p.signalMin);
        PrefsWriteStr("SignalSound", p.signalSound);
        PrefsWriteBool("PlayInput", p.playInput);
        PrefsWriteBool("PlayOutput", p.playOutput);
        PrefsWriteBool("ResamplePV", p.resamplePV);
        PrefsWriteFloat("DefaultFPS", p.defaultFPS);
        PrefsWriteInt("VideoUnit", p.videoUnit);
        PrefsWriteInt("AudioUnit", p.audioUnit);
        PrefsWriteInt("PreviewBackColor", p.previewBackColor);
        PrefsWriteInt("ImgCacheSize", p.imgCacheSize);
        PrefsWriteInt("PVRenderMode", p.pvRenderMode);
        PrefsWriteStr("TempFolder", p.tempFolder);
        PrefsWriteBool("WarningOverwrite", p.warningOverwrite);
        AppHooks().WritePlayerPrefs();
        // Skipped when the program was started to uninstall, so that the run does not enter its
        // path again.
        if (!p.uninstall) {
            // One byte longer than the length passed on and filled with zeros, so the path is
            // terminated even if it is cut off.
            char path[MAX_PATH + 1] = {};
            GetModuleFileName(nullptr, path, MAX_PATH);
            // Turns the following writes to another file and section, so entries for "Local" have
            // to be written before this line.
            PrefsPrepare("win.ini", "pelinor");
            PrefsWriteStr("Movimill-Path", path);
            PrefsWriteStr("Movimill-Date", "2000-12-23");
        }
    } catch (...) {
    }
}

} // namespace framemill
