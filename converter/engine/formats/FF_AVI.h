#pragma once
// AVI movies through the AVI file library: the first video and audio
// streams are read (video decoded by the installed compressors into
// images, audio converted to PCM by the audio compression streams), and
// movies are written with the current AVI options' compressor, PCM or the
// first sound's format, and up to four information texts. Video samples
// carry the key-frame flags their compressor gives (every frame of an
// uncompressed or intra-only compressor is a key frame).
//
// Errors: family 9: 1 "Cannot read from AVI file.", 3 "Cannot read audio
// data from AVI file.", 5 "Cannot open AVI file.", warning 8 when the audio
// is dropped; family 10 with the library's result for a failing library
// call; family 19 while measuring a compressed audio stream.

#include <string>

#include "converter/engine/formats/AviCodecs.h"
#include "converter/engine/formats/FFDispatch.h"
#include "converter/engine/formats/UniFile.h"
#include "converter/engine/sound/SndBasic.h"
#include "platform/mm/AviFile.h"

namespace framemill {

struct QAviFile {
    PAVIFILE File = nullptr;
    PAVISTREAM Video = nullptr; // writing: the compressing stream
    PAVISTREAM RawVideo = nullptr;
    PGETFRAME Frames = nullptr;
    PAVISTREAM Audio = nullptr;
    LONG Width = 0;
    LONG Height = 0;
    LONG BytesPerPixel = 0;
    LONG BitsPerPixel = 0; // 16-bit video is reported as 15
    LONG NextFrame = 0;    // after a load: the number of the frame just loaded; writing: frames written
    LONG FrameCount = 0;
    LONG FileSize = 0;
    LONG MaxBytesPerSec = 0;
    double FrameRate = 0;
    AVISTREAMINFOW VideoInfo{};
    AVISTREAMINFOW AudioInfo{};
    BITMAPINFOHEADER* VideoFormat = nullptr; // a tracked block
    LONG VideoFormatSize = 0;
    BOOL Writing = 0;
    BOOL KeyFrame = 0;
    QSndStream Stream;
    QAviCodecRec Options;
    QWaveConv Conv;
    BOOL Reopen = 0;
    BOOL HasSound = 0;
};

// The size of a file in bytes from the file system, 0 when it has none.
LONGLONG FFFileSize(const std::string& fileName);

void AviOpen(QAviFile& file, const std::string& fileName);
void AviInfo(const std::string& fileName, QffInfo& info);
void AviImgLoad(QAviFile& file, Qimg& image, LONG frame, LONG flags);
void AviImgSetPos(QAviFile& file, LONG frame);
void AviSndSeek(QAviFile& file, LONG position);
void AviSndLoad(QAviFile& file, Qsnd& sound, LONG position, LONG flags, LONG count);
void AviClose(QAviFile& file);

void AviCreate(QAviFile& file, const std::string& fileName, LONG interleave, double frameRate);
void AviImgSave(QAviFile& file, Qimg& image);
void AviSndSave(QAviFile& file, Qsnd& sound);
void AviSetCopyright(QAviFile& file, const std::string& text);
void AviSetArtist(QAviFile& file, const std::string& text);
void AviSetComment(QAviFile& file, const std::string& text);
void AviSetSubject(QAviFile& file, const std::string& text);
// One "LIST" chunk of the file's extra data: "INFO", the identifier, the
// size (text length + 1), the text and a zero byte; an empty text writes
// nothing.
void AviSetCustomInfo_(QAviFile& file, DWORD id, const std::string& text);

// The PCM sample frames that blocks of a compressed source convert to in
// the target format (family 19 when the conversion stream refuses).
void AviMeasurePcm_(const WAVEFORMATEX& source, const WAVEFORMATEX& target, LONG blocks, LONG& samples);

// Takes the codec record of the save options as the current AVI options.
void AviSetSaveOpts(const QffSaveOpts& options);

// The number of AVI files open.
LONG AviOpenCount();

const QMviFormat* AviMviFormat();

} // namespace framemill
