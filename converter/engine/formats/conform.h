#pragma once
// The formats the converter knows: their ids and capability bits, the load
// and save tables that identify files by extension and build the filters of
// the open and save dialogs, and the save options of an output with their
// defaults, their names and the step that prepares them for writing.

#include <string>

#include "converter/engine/formats/AviCodecs.h"
#include "platform/base/Types.h"

namespace framemill {

// Format ids.
constexpr LONG kFmtTGA = 1;
constexpr LONG kFmtPCX = 2;
constexpr LONG kFmtBMP = 3;
constexpr LONG kFmtGIF = 4;
constexpr LONG kFmtFLIC = 5;
constexpr LONG kFmtAVI = 6;
constexpr LONG kFmtHAV = 7;
constexpr LONG kFmtJPEG = 8;
constexpr LONG kFmtPNG = 9;
constexpr LONG kFmtTIFF = 10;
constexpr LONG kFmtMPEG = 11; // video, and MPEG audio reading
constexpr LONG kFmtWAV = 12;
constexpr LONG kFmtSGI = 13;
constexpr LONG kFmtRAS = 14;
constexpr LONG kFmtPNM = 15;
constexpr LONG kFmtBAY = 16;
constexpr LONG kFmtXPM = 17;
constexpr LONG kFmtMP2 = 18; // MPEG audio writing
constexpr LONG kFmtOGG = 19;

// Capability bits.
constexpr LONG kCapSingleImage = 1;
constexpr LONG kCapFrames = 2;
constexpr LONG kCapSoundOnly = 4;
constexpr LONG kCapVideo = 8;
constexpr LONG kCapAudio = 16;

// Which table: 2 the save table, anything else the load table.
constexpr LONG kTableLoad = 1;
constexpr LONG kTableSave = 2;

// Filter options.
constexpr LONG kFilterLongLabel = 1;
constexpr LONG kFilterListExtensions = 2;
constexpr LONG kFilterNoCombined = 4;

struct QffDesc {
    LONG Id = 0;
    LONG Caps = 0;
    std::string Extensions; // with their dots, run together
    std::string ShortName;
    std::string Description;
    std::string LongDescription;
};

LONG FFGetType(const std::string& fileName, LONG table);
bool FFGetDesc(QffDesc& row, LONG index, LONG table);
LONG FFGetCaps(LONG formatId, LONG table);
bool FFCanSave(LONG formatId);
void FFConvExt_(const std::string& extensions, std::string& patterns, std::string& display);
void FFMakeLoadFilter(LONG mask, LONG options, std::string& filter);
void FFMakeSaveFilter(LONG mask, LONG options, std::string& filter);

// The save options of an output: 282 bytes when stored (FFSaveOptsToBytes),
// the AVI codec record among them with its handle as 0.
constexpr int kQffSaveOptsBytes = 282;

struct QffSaveOpts {
    BOOL Initialized = 0;
    BOOL HasOptions = 0;
    LONG FormatId = 0;
    LONG PreparedOption = 0;
    LONG PreparedJpegQuality = 0;
    LONG PreparedMpegBitRate = 0;
    LONG PreparedHavKeyFrames = 0;
    LONG TgaRle = 0;
    LONG TiffCompression = 0;
    LONG SgiRle = 0;
    LONG RasRle = 0;
    LONG PnmAscii = 0;
    LONG HavCodec = 0;
    LONG PngLevel = 0;
    LONG MpegFormat = 0;
    QAviCodecRec AviCodec;
    LONG JpegQuality = 0;
    LONG HavKeyFrames = 0;
    LONG MpegBitRate = 0;
};

void FFSaveOptsToBytes(const QffSaveOpts& options, BYTE* bytes);
void FFSaveOptsFromBytes(const BYTE* bytes, QffSaveOpts& options);

// The defaults; the format id is left as it was.
void FFSaveInit(QffSaveOpts& options);
void FFSaveSetType(QffSaveOpts& options, LONG formatId);
void FFSaveCodecName(const QffSaveOpts& options, std::string& text);

// The save-option dialogs of the formats. Each edits the option fields it is
// given in place and answers true when the user pressed OK. The dialogs'
// unit installs them; a format whose dialog is not installed answers as if
// the user cancelled.
struct QffSaveDialogs {
    bool (*DlgTGA)(LONG* rle) = nullptr;
    bool (*DlgTIF)(LONG* compression) = nullptr;
    bool (*DlgSGI)(LONG* rle) = nullptr;
    bool (*DlgRAS)(LONG* rle) = nullptr;
    bool (*DlgPNM)(LONG* ascii) = nullptr;
    bool (*DlgJPG)(LONG* quality) = nullptr;
    bool (*DlgPNG)(LONG* level) = nullptr;
    bool (*DlgHAV)(LONG* codec, LONG* keyFrames) = nullptr;
    bool (*DlgMPG)(LONG* format, LONG* bitRate) = nullptr;
};
void FFSetSaveDialogs(const QffSaveDialogs& dialogs);
// Shows the options dialog of the chosen format (for AVI the video format
// dialog, for the frame format given); true on OK and at once for formats
// without options.
bool FFSaveDlg(QffSaveOpts& options, LONG width, LONG height, LONG bitsPerPixel);
// The bits per pixel to write, or the unset mark; fills the prepared fields.
LONG FFSavePrepare(QffSaveOpts& options, LONG width, LONG height, LONG bitsPerPixel);

} // namespace framemill
