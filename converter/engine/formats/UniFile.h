#pragma once
// The universal input and output layer: every input and every output is
// treated alike, whether it is one still image, a numbered sequence of still
// images (frame0001.tga, frame0002.tga ...), a movie or a sound file. Inputs
// are identified (UniInfo), opened and read (UniOpen, UniImgLoad,
// UniSndLoad); outputs are prepared (UniCreate and the setters), created on
// disk when their first frame or sound arrives and written (UniImgSave,
// UniSndSave). Below it the movie layer (Mvi.h) dispatches to the movie and
// sound formats, and ImgLoad and ImgSave to the still-image formats, through
// the one table of FFDispatch.h.
//
// Errors: (12, 1) unknown movie format or a GIF output; (12, 2) a frame
// written to a file not open for writing; (12, 5) a picture or sound part
// that is not supported, or an output that cannot take it; (12, 7) a frame
// number beyond the movie; (14, 2) no information procedure for the id;
// (16, 1) a kind that is not handled; (7, 2) no still loader or saver;
// (7, 9) an empty image saved. UniInfo catches its errors and answers false
// with the warning (6, 9) instead.

#include <string>
#include <vector>

#include "converter/engine/formats/conform.h"
#include "converter/engine/image/IMGBasic.h"
#include "converter/engine/sound/SndBasic.h"
#include "platform/base/Types.h"

namespace framemill {

// Kinds of input and output.
constexpr LONG kUniUnknown = 0;
constexpr LONG kUniSingle = 1;
constexpr LONG kUniSequence = 2;
constexpr LONG kUniMovie = 3;

// What a file holds in pictures.
struct QffImagePart {
    LONG Width = 0;
    LONG Height = 0;
    LONG BytesPerPixel = 0;
    LONG BitsPerPixel = 0;
    LONG FrameCount = 0;
    double Duration = 0;         // seconds
    double UncompressedSize = 0; // bytes
    double FrameRate = 0;
    std::string CompressionName;
    BOOL HasImage = 0;  // the file holds pictures
    BOOL Supported = 0; // the converter can read them
};

// What a file holds in sound.
struct QffSoundPart {
    WAVEFORMATEX FileFormat{}; // the file's own
    WAVEFORMATEX PcmFormat{};  // what reading delivers
    LONG SampleCount = 0;
    double Duration = 0;
    double UncompressedSize = 0;
    double SampleRate = 0;
    LONG Channels = 0;
    LONG BitsPerSample = 0;
    LONG BlockAlign = 0;
    std::string CodecName;
    BOOL HasSound = 0;
    BOOL Supported = 0;
};

// The information a format's information procedure fills.
struct QffInfo {
    LONG FormatId = 0;
    LONGLONG FileSize = 0;
    LONG DataRate = 0; // bytes per second the file declares, 0 when none
    QffImagePart Image;
    QffSoundPart Sound;
    std::string FormatDesc;
};

// A numbered image sequence: member i (from 1) is Prefix + number + Suffix,
// the number being First + i - 1 zero-padded to Digits characters.
struct QUniSeq {
    std::string Prefix; // folder and the name before the number
    std::string Suffix; // after the number, with the extension
    LONG First = 0;
    LONG Count = 0; // outputs: files written so far
    LONG Digits = 0;
};

// What UniInfo learns about an input.
struct QUniInfo {
    LONG FormatId = 0;
    LONG Kind = 0;
    std::string FileName;
    LONGLONG FileSize = 0; // a sequence: the sum over its files
    std::string FormatDesc;
    QffImagePart Image;
    QffSoundPart Sound;
    LONG DataRate = 0;
    QUniSeq Seq;
};

struct QMviFormat;

// Read-only views of the fields of an open movie's own record, bound right
// after opening or creating; a format without such a field leaves the view
// on a shared zero.
struct QMviViews {
    const LONG* Width = nullptr;
    const LONG* Height = nullptr;
    const LONG* BytesPerPixel = nullptr;
    const LONG* BitsPerPixel = nullptr;
    const double* FrameRate = nullptr;
    const LONG* FrameCount = nullptr;
    const LONG* CurrentFrame = nullptr;
    const LONG* SamplePos = nullptr;
    const BOOL* Writing = nullptr;
    const BOOL* KeyFrame = nullptr;
    const WAVEFORMATEX* PcmFormat = nullptr;
    const BOOL* HasSound = nullptr;
};

// An open movie or sound file: the format's own record (a tracked block)
// and its operations.
struct QMviRec {
    LONG FormatId = 0;
    BOOL FramesDepend = 0; // each frame is built on the one before
    void* File = nullptr;
    const QMviFormat* Format = nullptr;
    QMviViews View;
};

// One open input or output.
struct QUniFile {
    LONG FormatId = 0;
    LONG Kind = 0;
    std::string FileName;
    BOOL Created = 0;       // an output's file exists
    BOOL ImageFixed = 0;    // an output's picture size and depth are taken
    BOOL SoundFixed = 0;    // an output's wave format is taken
    double FrameRate = 0;   // outputs
    LONG Interleave = 0;    // frames per sound chunk
    Qsnd SndBuffer;         // freed at close
    LONG CurrentFrame = 0;  // inputs: the last frame read; outputs: frames written
    LONG CurrentSample = 0; // inputs: after the last read; outputs: samples written
    double SampleTime = 0;
    BOOL KeyFrame = 0;
    QffImagePart Image;
    QffSoundPart Sound;
    QffSaveOpts SaveOpts;
    QMviRec Movie;
    QUniSeq Seq;
    std::string CustomInfo[4];
    // Outputs: the files this output created on disk, in order (a numbered
    // sequence has one per member written).
    std::vector<std::string> CreatedNames;
};

void FFInfo(const std::string& fileName, LONG formatId, QffInfo& info);
bool UniInfo(const std::string& fileName, QUniInfo& info, bool detectSequence, bool negativeNumbers);
void UniGetFileName(const QUniInfo& info, LONG frame, std::string& name);
LONG UniKind(LONG formatId, LONG frames);
bool SeqSplit(const std::string& fileName, bool negativeNumbers, std::string& prefix, LONG& digits,
              LONG& number, std::string& suffix);
// The name of member i (from 1) of a sequence.
std::string SeqMemberName(const QUniSeq& seq, LONG member);

void UniOpen(QUniFile& file, const QUniInfo& info);
void UniImgSetPos(QUniFile& file, LONG frame);
void UniImgLoad(QUniFile& file, Qimg& image, LONG frame, LONG flags);
void UniSndLoad(QUniFile& file, Qsnd& sound, LONG first, LONG flags, LONG count);
void UniClose(QUniFile* file);

void UniCreate(QUniFile& file, const std::string& fileName);
void UniSetSaveOpts(QUniFile& file, const QffSaveOpts& options);
void UniSetFrames(QUniFile& file, LONG frames);
void UniSetRate(QUniFile& file, double frameRate);
void UniSetInterleave(QUniFile& file, LONG interleave);
void UniSetCustomInfo(QUniFile& file, const std::string& a, const std::string& b, const std::string& c,
                      const std::string& d);
void UniImgSave(QUniFile& file, Qimg& image);
void UniSndSave(QUniFile& file, Qsnd& sound);

void ImgLoad(const std::string& fileName, Qimg& image, LONG formatId);
void ImgSave(const std::string& fileName, Qimg& image, LONG formatId);

} // namespace framemill
