#pragma once
// The converter's choice of video compressor for AVI output: the codec
// record (one installed compressor with its capabilities and settings), the
// list of the installed compressors, the tests of what a compressor can
// encode, the current AVI options with their defaults and fallbacks, and
// the names shown for video and audio compressions.
//
// Compressors are reached through the platform's compressor interface
// (type 'vidc'). Depths: the converter calls a 16-bit 5-5-5 bitmap depth
// 15; a depth going to a compressor or into a bitmap header has 15 turned
// into 16, a depth coming back from a compressor 16 turned into 15.

#include <string>

#include "platform/base/Types.h"
#include "platform/mm/AviFile.h"
#include "platform/mm/Icm.h"

namespace framemill {

constexpr int kAviCodecListSize = 256;
constexpr int kAviCodecListMax = 254; // compressors in a list, besides "Uncompressed"
constexpr int kAviCodecRecBytes = 210;

// One compressor. Booleans are 0 or -1. Short texts hold a length byte and
// the characters. Stored as 210 bytes (AviCodecRecToBytes), the handle as 0.
struct QAviCodecRec {
    LONG Number = 0;      // 1-based place in its list; 0 ends a list
    DWORD Handler = 0;    // four-character code
    HIC Handle = nullptr; // valid only while the list is being built
    BYTE Name[17] = {};
    BYTE Description[129] = {};
    BOOL HasAbout = 0;
    BOOL HasConfigure = 0;
    BOOL SupportsQuality = 0;
    BOOL SupportsTemporal = 0;
    BOOL SupportsDataRate = 0;
    BOOL CanEncode = 0;
    BOOL Compatible = 0; // with the frame format the list was built for
    LONG OutWidth = 0;
    LONG OutHeight = 0;
    LONG OutBits = 0;   // 8, 15, 16, 24 or 32
    LONG KeyFrames = 0; // every N frames; 0 none forced
    LONG DataRate = 0;  // kilobytes per second; 0 none
    LONG Quality = 0;   // 0..100
};

// 256 record pointers: the compressors, "Uncompressed", one zeroed record
// whose number 0 ends the list, then nulls. Every record is tracked.
using QAviCodecList = QAviCodecRec* [kAviCodecListSize];

// The stored form of a record, field by field, little-endian.
void AviCodecRecToBytes(const QAviCodecRec& record, BYTE* bytes);
void AviCodecRecFromBytes(const BYTE* bytes, QAviCodecRec& record);

// Short texts.
std::string ShortText(const BYTE* text, int capacity);
void SetShortText(BYTE* text, int capacity, const std::string& value);

// The unit's state: the current options are reset to the defaults of
// 'cvid' at program start; the end frees the compression options' block.
void AviCodecsStartup();
void AviCodecsFinalize();

LONG AviCodecs(QAviCodecList& list, LONG width, LONG height, LONG depth);
void AviCodecsFree(QAviCodecList& list);
void AviCodecDefaults(QAviCodecRec& record, DWORD handler);
void AviGetOptions(QAviCodecRec& record);
void AviSetOptions(const QAviCodecRec& record);
void AviOptSetKeyFrames(QAviCodecRec& record, LONG value);
void AviOptSetQuality(QAviCodecRec& record, LONG value);
void AviOptSetDataRate(QAviCodecRec& record, LONG value);
LONG AviGetDepth();
// The compression options derived from the current record.
const AVICOMPRESSOPTIONS& AviGetCompressOptions();
bool AviCodecIsUncompressed();

// Makes the current options usable for the frame format. When the current
// compressor cannot take it and ask is set, the user chooses another in the
// video format dialog; a choice that fits ends the search. Otherwise the
// options fall back to 'cvid' and then to 'DIB ' (24 bits); the error that
// remains, AVI error 7 "Cannot initialize AVI codec.", is raised when even
// that fails.
void AviSetVC(LONG width, LONG height, LONG bitsPerPixel, bool ask);

// The video format dialog: lets the user pick the compressor for a frame
// format and, on OK, makes the choice the current options; true after OK.
// The dialog's unit installs it; with none installed every choice counts as
// cancelled.
using QAviSelectDialog = bool (*)(LONG width, LONG height, LONG bitsPerPixel);
void AviSetSelectDialog(QAviSelectDialog dialog);
// True when the user pressed OK in the video format dialog and no error was
// raised inside it.
bool AviSelectVC(LONG width, LONG height, LONG bitsPerPixel);
void AviCodecAbout(DWORD handler);
void AviCodecConfigure(DWORD handler);
void AviCodecKeyFrameRate(DWORD handler, LONG& value);
void AviCodecQuality(DWORD handler, LONG& value);

void AVIGetVideoName(DWORD handler, std::string& text);
void AVIGetAudioName(WORD formatTag, std::string& text);

// The unit's inner steps, open to the dialog and the AVI writer.
bool AviCodecIsUncompressed_(DWORD handler);
LRESULT ICOpenAndSendMessage_(DWORD handler, UINT message, DWORD_PTR dw1, DWORD_PTR dw2);
// The compressor's state into the buffer; with none, the size of its state.
LRESULT ICGetState_(DWORD handler, void* buffer, DWORD size);
bool AviCodecCanEncode_(HIC hic, DWORD handler, LONG width, LONG height, LONG bitsPerPixel);
bool AviCodecCanEncodeEx_(DWORD handler, LONG width, LONG height, LONG bitsPerPixel);
bool AviCodecIsEncoder_(HIC hic, DWORD handler);
bool AviCodecCheck_(HIC hic, DWORD handler, LONG width, LONG height, LONG bitsPerPixel, LONG& outWidth,
                    LONG& outHeight, LONG& outBits);
// A bitmap header with room for 256 colours; for 8 bits and a palette
// (256 entries of blue, green, red) the colours are filled.
struct QBitmapInfo {
    BITMAPINFOHEADER Header;
    RGBQUAD Colors[256];
};
void FillBitmapInfo_(QBitmapInfo& info, LONG width, LONG height, LONG bitsPerPixel, const BYTE* palette);

} // namespace framemill
