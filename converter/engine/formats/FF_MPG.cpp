// MPEG movies and audio through the outside MPEG libraries.

#include "converter/engine/formats/FF_MPG.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFBasic.h"
#include "converter/engine/formats/FF_AVI.h"
#include "converter/engine/sound/SndBasic.h"
#include "platform/codecs/mpeg/MpgMplex.h"
#include "platform/codecs/mpeg/MpvDec.h"
#include "platform/kernel/Files.h"

namespace framemill {

namespace {

// Reads and writes MPEG movies by driving decoder, encoder and multiplexer libraries through one
// QMpgFile record per movie. For reading, MpgOpen relies on MpgInfo and its one-entry cache, then
// MpgImgLoad and MpgSndLoad step or seek through the streams. For writing, MpgCreate prepares the
// record, the first MpgImgSave or MpgSndSave opens its encoder, and MpgClose flushes, closes and
// multiplexes. The video encoder fetches pictures itself through GetImgPtr_, which finds the movie
// through the global gEncoding. The tables at the end offer these functions to callers that hold
// an untyped record.
constexpr LONG kInvalid = 1;
constexpr LONG kDecompress = 3;
constexpr LONG kCompress = 4;
constexpr LONG kOpen = 6;
constexpr LONG kEnd = 7;
constexpr LONG kCreate = 8;

// The index is the rate code. MpgFrameRateCode depends on the rates rising from left to right.
constexpr double kRates[9] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};

// MpgImgSave fills in size, rate code and format right before it creates an encoder. The bit rate
// comes from MpgBitRate and carries over from one movie to the next.
MPEGENCPARAMS gParams{1, 1, 0, 0, 0, 1125.0 * 1024};
// MpgCreate copies this into the record's Version, so a later change does not touch a movie
// already begun.
LONG gFormat = 1;
// The movie being encoded. GetImgPtr_ gets just a frame number from the encoder, so this must
// point to the right record before a call that may fetch a picture.
QMpgFile* gEncoding = nullptr;

// Facts of the last file whose video could be read. Name, size and write time together decide
// whether they still hold; a file with audio alone is not kept here.
struct InfoCache {
    bool Valid = false;
    LONGLONG Size = 0;
    FILETIME Date{};
    std::string Name;
    int BitRate = 0, Width = 0, Height = 0, Bits = 0, Frames = 0, RateCode = 0, Mpeg2 = 0, HasAudio = 0;
} gCache;

bool FileFacts(const std::string& name, LONGLONG& size, FILETIME& date) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesEx(name.c_str(), GetFileExInfoStandard, &data))
        return false;
    // The cast comes before the shift, since shifting a 32-bit value by 32 is undefined. High 1
    // and low 5 give 4294967301.
    size = (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    date = data.ftLastWriteTime;
    return true;
}

// A new empty file with a name no one else has, in folder; removed again
// by the caller.
std::string UniqueName(const std::string& folder, const char* prefix) {
    char name[MAX_PATH] = {};
    if (GetTempFileName(folder.c_str(), prefix, 0, name) == 0)
        ErrSet(kErrFamilyMovie, kCreate);
    return name;
}

std::string TempFolder() {
    char folder[MAX_PATH] = {};
    GetTempPath(MAX_PATH, folder);
    return folder;
}

std::string FolderOf(const std::string& name) {
    // "movies/a.mpg" gives "movies" and a bare "a.mpg" gives ".", so MpgMultiPlex can build its
    // result in the output's own folder.
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : name.substr(0, slash);
}

// Runs a library call whose failure (a zero result or an error it reported)
// is answered here: true when it worked, with nothing left recorded.
template <typename Call> bool Quietly(const char* name, Call&& call) {
    bool ok = false;
    MonitoredCatch(name, [&] { ok = call() != 0; });
    // A library can return success and still have reported an error through error_handler_, so
    // both are checked. Call this with no error pending: an older one would count as a failure
    // here and then be cleared.
    const bool clean = ErrNone();
    ErrClear();
    return ok && clean;
}

double TableRate(LONG code) {
    // Codes can come straight from a file, so they are held inside the table: 12 reads entry 8 and
    // -1 reads entry 0.
    return kRates[std::clamp<LONG>(code, 0, 8)];
}

} // namespace

// The libraries call this back to report trouble. The text is recorded as an error, which Quietly
// and the flush in MpgClose then look for with ErrNone. A null message counts as an empty one.
void error_handler_(const char* message) {
    ErrSetMsg(kErrFamilyMessage, message ? message : "");
}

// Counts the table entries below the rate, which gives the code of the nearest rate that is not
// lower. 25 has 0, 23.976 and 24 below it, so its code is 3; 26 gives 4, which is 29.97. The loop
// ends at entry 7, so rates above 60 stay at code 8.
LONG MpgFrameRateCode(double frameRate) {
    LONG code = 0;
    for (int i = 0; i <= 7; ++i)
        if (kRates[i] < frameRate)
            ++code;
    return code;
}

double MpgFrameRate(double frameRate) {
    return kRates[MpgFrameRateCode(frameRate)];
}

// Picks the lowest table rate that is not below the one asked for: 22050 gives 32000 and 44100
// stays. The index stops at 2, so 96000 gives 48000.
LONG MpgSampleRate(LONG sampleRate) {
    static const LONG table[3] = {32000, 44100, 48000};
    int i = 0;
    while (i < 2 && sampleRate > table[i])
        ++i;
    return table[i];
}

// Returns the rate in force in units of 1024 bits, and changes it first unless given the unset
// mark. The upper limit is 400 below 102400 * 1024, so 200000 is cut to 104857200 and comes back,
// rounded, as 102400.
LONG MpgBitRate(LONG kilobits) {
    if (kilobits != kUnsetMark)
        gParams.bitRate = std::clamp<double>(static_cast<double>(kilobits) * 1024, 0, 104857200);
    return static_cast<LONG>(std::lround(gParams.bitRate / 1024));
}

void MpgSetFormat(LONG format) {
    gFormat = format == 2 ? 2 : 1;
}

void MpgSetSaveOpts(const QffSaveOpts& options) {
    MpgSetFormat(options.PreparedOption);
    if (options.PreparedMpegBitRate != kUnsetMark)
        MpgBitRate(options.PreparedMpegBitRate);
}

bool isMPEGCached(const std::string& fileName) {
    LONGLONG size = 0;
    FILETIME date{};
    // The name is compared first, so the disk is asked only when it matches. A file that has
    // vanished fails in FileFacts and does not count as cached.
    return gCache.Valid && gCache.Name == fileName && FileFacts(fileName, size, date) &&
           size == gCache.Size && date.dwLowDateTime == gCache.Date.dwLowDateTime &&
           date.dwHighDateTime == gCache.Date.dwHighDateTime;
}

// Takes the video facts from the cache or the decoder library, then probes for audio when there is
// no video or the video facts announce some. Both probes go through Quietly, so a file they cannot
// read leaves that part of the fresh record unfilled instead of raising an error.
void MpgInfo(const std::string& fileName, QffInfo& info) {
    Monitored("FF_MPG.MpgInfo", [&] {
        info = QffInfo{};
        mpvdec::MOSLErrorFuncSet(error_handler_);
        bool images = false;
        if (isMPEGCached(fileName)) {
            info.FileSize = gCache.Size;
            images = true;
        } else {
            LONGLONG size = 0;
            FILETIME date{};
            FileFacts(fileName, size, date);
            info.FileSize = size;
            // Filled aside and copied to gCache only on success, so a failed probe leaves the
            // earlier file's facts whole.
            InfoCache c;
            images = Quietly("FF_MPG.MpgInfo.video", [&] {
                return mpvdec::GetMPEGInfo(fileName.c_str(), &c.Width, &c.Height, &c.Frames, &c.RateCode,
                                           &c.BitRate, &c.Mpeg2, &c.HasAudio);
            });
            if (images) {
                c.Bits = 24;
                c.Valid = true;
                c.Size = size;
                c.Date = date;
                c.Name = fileName;
                gCache = c;
            }
        }
        if (images) {
            info.DataRate = gCache.BitRate / 8;
            info.Image.Width = gCache.Width;
            info.Image.Height = gCache.Height;
            info.Image.BitsPerPixel = gCache.Bits;
            info.Image.BytesPerPixel = (gCache.Bits + 7) / 8;
            info.Image.FrameCount = gCache.Frames;
            info.Image.FrameRate = TableRate(gCache.RateCode);
            info.Image.HasImage = -1;
            info.Image.Supported = -1;
            info.Image.CompressionName = gCache.Mpeg2 ? "MPEG-2" : "MPEG-1";
        }
        // When images is false, gCache may still describe another file; the order of this test
        // keeps it from being read then.
        if (!images || gCache.HasAudio) {
            mpadec::MOSLErrorFuncSet(error_handler_);
            MPAINFO a{};
            const bool sound =
                Quietly("FF_MPG.MpgInfo.audio", [&] { return mpadec::GetMPAInfo(fileName.c_str(), &a); });
            if (sound && a.totalSamples > 0) {
                // A kilobit of 1024 bits is 128 bytes, so 160 adds 20480 bytes per second to the
                // video's rate.
                info.DataRate += a.kbps * 128;
                WaveMakeFormat(info.Sound.PcmFormat, static_cast<LONG>(a.sampleRate), a.channels,
                               a.bitsPerSample);
                info.Sound.FileFormat = info.Sound.PcmFormat;
                info.Sound.SampleCount = a.totalSamples;
                std::string name = a.version == 0 ? "MPEG-2 LSF, " : a.version == 1 ? "MPEG-1, " : "";
                name += "Layer";
                name += a.layer == 1 ? "-I" : a.layer == 2 ? "-II" : "-III (MP3)";
                info.Sound.CodecName = name;
                info.Sound.HasSound = -1;
                info.Sound.Supported = -1;
            }
        }
    });
}

// Opens one decoder for each kind of stream MpgInfo reports, so a file with video and audio is
// read by two decoders under the same name.
void MpgOpen(QMpgFile& file, const std::string& fileName, LONG option) {
    (void)option;
    Monitored("FF_MPG.MpgOpen", [&] {
        file = QMpgFile{};
        mpvdec::MOSLErrorFuncSet(error_handler_);
        QffInfo info;
        MpgInfo(fileName, info);
        file.HasVideo = info.Image.Supported;
        file.HasSound = info.Sound.Supported;
        if (file.HasVideo) {
            // MpgInfo reports video only after it found or stored this file in gCache, so the
            // cache describes the right file here.
            file.Width = gCache.Width;
            file.Height = gCache.Height;
            file.BitsPerPixel = gCache.Bits;
            file.BytesPerPixel = (gCache.Bits + 7) / 8;
            file.FrameCount = gCache.Frames;
            file.RateCode = gCache.RateCode;
            file.FrameRate = TableRate(gCache.RateCode);
            file.Version = gCache.Mpeg2 ? 2 : 1;
            if (!mpvdec::OpenMPEG(file.Decoder, fileName.c_str(), 0))
                ErrSet(kErrFamilyMovie, kOpen);
            file.VideoName = fileName;
            // MpgRelease_ closes a decoder only when its flag is set, so the flag follows the
            // open.
            file.VideoDecOpen = -1;
        }
        if (file.HasSound) {
            mpadec::MOSLErrorFuncSet(error_handler_);
            MPAINFO a{};
            if (!mpadec::GetMPAInfo(fileName.c_str(), &a) ||
                !mpadec::OpenMPA(file.AudioDec, fileName.c_str()))
                ErrSet(kErrFamilyMovie, kOpen);
            // Bytes of one sample across the channels: 16 bits and 2 channels give 4. MpgSndLoad
            // sizes its buffers with it.
            file.AudioAlign = a.bitsPerSample / 8 * a.channels;
            file.SamplesPerFrame = a.samplesPerFrame;
            file.AudioFrames = a.frames;
            WaveMakeFormat(file.Pcm, static_cast<LONG>(a.sampleRate), a.channels, a.bitsPerSample);
            file.AudioName = fileName;
            file.AudioDecOpen = -1;
        }
    });
}

// Frames count from 1 to FrameCount, and 0 asks for whichever comes next. The frame right after
// the last one is decoded straight on, while another one needs a seek first. With flag 1, asking
// again for the current frame returns at once, so the caller must still have that picture in
// image.
void MpgImgLoad(QMpgFile& file, Qimg& image, LONG frame, LONG flags) {
    Monitored("FF_MPG.MpgImgLoad", [&] {
        if (frame < 0 || frame > file.FrameCount)
            ErrSet(kErrFamilyMovie, kInvalid);
        const bool jump = frame != 0 && frame != file.CurrentFrame + 1;
        if (jump && (flags & 1) && frame == file.CurrentFrame)
            return; // the image holds it already
        ImgAlloc(image, file.Width, file.Height, file.BitsPerPixel);
        if (jump) {
            if (!Quietly("FF_MPG.MpgImgLoad.seek",
                         [&] { return mpvdec::SeekMPEG(file.Decoder, static_cast<int>(frame)); })) {
                // A frame that cannot be reached is not passed off as the
                // one asked for.
                file.DecodeFailed = -1;
                ErrSet(kErrFamilyMovie, kDecompress);
            }
            // Set one before the target, so that the increment below lands on it: for frame 40
            // this gives 39, then 40.
            file.CurrentFrame = frame - 1;
        }
        ++file.CurrentFrame;
        if (!Quietly("FF_MPG.MpgImgLoad.frame",
                     [&] { return mpvdec::GetMPEGFrame(file.Decoder, image.Pixels); })) {
            file.DecodeFailed = -1;
            ErrSet(kErrFamilyMovie, kDecompress);
        }
    });
}

void MpgImgRewind(QMpgFile& file) {
    (void)file;
}

// Seeks in whole audio frames, so SamplePos ends at or before the position asked for. With 1152
// samples per frame, position 3000 lies in frame 2 and SamplePos becomes 2304; MpgSndLoad then
// drops the other 696. A negative position counts as 0.
void MpgSndSeek(QMpgFile& file, LONG position) {
    Monitored("FF_MPG.MpgSndSeek", [&] {
        if (!file.AudioDecOpen || file.SamplesPerFrame <= 0)
            ErrSet(kErrFamilyMovie, kEnd);
        const LONG frame = std::max<LONG>(position, 0) / file.SamplesPerFrame;
        if (frame >= file.AudioFrames)
            ErrSet(kErrFamilyMovie, kEnd);
        file.CurrentAudioFrame = frame;
        file.SamplePos = frame * file.SamplesPerFrame;
        mpadec::MOSLErrorFuncSet(error_handler_);
        mpadec::SeekMPA(file.AudioDec, static_cast<int>(frame));
    });
}

void MpgSndLoad(QMpgFile& file, Qsnd& sound, LONG position, LONG flags, LONG count) {
    BYTE* skipped = nullptr;
    Monitored("FF_MPG.MpgSndLoad", [&] {
        // Flag 1 lets a read go straight on when the position matches; otherwise there is a seek,
        // even to the same place.
        if (!(flags & 1) || position != file.SamplePos)
            MpgSndSeek(file, position);
        sound.Samples = 0;
        if (count <= 0 || file.AudioAlign <= 0)
            return;
        mpadec::MOSLErrorFuncSet(error_handler_);
        // After a seek the decoder stands at the start of the audio frame
        // that holds the position; the samples before it are dropped.
        const LONG skip = std::max<LONG>(position - file.SamplePos, 0);
        if (skip > 0) {
            _memalloc_(skipped, skip * file.AudioAlign, __LINE__, 0, "FF_MPG.MpgSndLoad.skip");
            int dropped = 0;
            mpadec::GetMPAData(file.AudioDec, skipped, static_cast<int>(skip), &dropped);
            // Moves on by what was really dropped, which may be less than asked for.
            file.SamplePos += dropped;
            MemFree(skipped);
        }
        _sndalloc_(sound, count * file.AudioAlign, __LINE__, "FF_MPG.MpgSndLoad.sound");
        sound.Samples = 0;
        int decoded = 0;
        mpadec::GetMPAData(file.AudioDec, sound.Data, static_cast<int>(count), &decoded);
        // A short read shows as fewer samples than count, not as an error raised here.
        sound.Samples = decoded;
        sound.Format = file.Pcm;
        file.SamplePos += decoded;
    });
}

// Opens no output yet: the first picture or sound saved does that, because the stream's file name
// depends on whether the other stream is already open. With a frame count of 0 or less the video
// fields keep their defaults.
void MpgCreate(QMpgFile& file, const std::string& fileName, double& frameRate, LONG frameCount) {
    Monitored("FF_MPG.MpgCreate", [&] {
        file = QMpgFile{};
        file.Writing = -1;
        file.OutName = fileName;
        if (frameCount > 0) {
            file.FrameCount = frameCount;
            file.Version = gFormat == 2 ? 2 : 1;
            file.RateCode = MpgFrameRateCode(frameRate);
            frameRate = TableRate(file.RateCode);
            file.FrameRate = frameRate;
            for (QMpgSlot& slot : file.Slots)
                slot.Frame = -1;
            // 3 is one past the last slot and means that no slot was found.
            file.FoundSlot = 3;
            file.SlotsFilled = 0;
        }
    });
}

// The encoder calls this when it needs a picture. Besides handing out the pixels it notes the slot
// in FoundSlot, which is how MpgImgSave knows where the next picture may go. A frame held in no
// slot gives null and records an error.
void GetImgPtr_(int frame, BYTE** pixels) {
    QMpgFile* file = gEncoding;
    *pixels = nullptr;
    if (file) {
        for (LONG i = 0; i < 3; ++i) {
            if (file->Slots[i].Frame == frame) {
                file->FoundSlot = i;
                *pixels = file->Slots[i].Image.Pixels;
                return;
            }
        }
        file->FoundSlot = 3;
    }
    ErrSet(kErrFamilyMovie, kCompress);
}

// Holds pictures back in three slots, from which the encoder fetches them by frame number. The
// first three calls only fill slots; from the fourth on, a frame is encoded and the new picture
// takes over the slot last fetched from. Ten pictures thus make 7 PutMPEGFrame calls here and 3 in
// MpgClose.
void MpgImgSave(QMpgFile& file, Qimg& image) {
    QffImg ffi;
    Monitored("FF_MPG.MpgImgSave", [&] {
        if (!file.Writing)
            return;
        FFInit(kFmtMPEG, ffi, image, 16);
        const Qimg& out = *ffi.Image;
        if (!file.VideoEncOpen) {
            mpvenc::EncErrorFuncSet(error_handler_);
            mpvenc::GetImgPtrFuncSet(GetImgPtr_);
            gEncoding = &file;
            gParams.one = 1;
            gParams.mpeg1 = file.Version == 2 ? 0 : 1;
            gParams.width = out.Width;
            gParams.height = out.Height;
            gParams.rateCode = file.RateCode;
            // With sound being written already, the video goes to a
            // temporary stream of its own.
            file.VideoName = file.AudioEncOpen ? UniqueName(TempFolder(), "mpv") : file.OutName;
            if (!file.AudioEncOpen)
                FDelete(file.VideoName);
            if (!mpvenc::CreateMPEG(&file.Encoder, file.VideoName.c_str(), &gParams))
                ErrSet(kErrFamilyMovie, kCreate);
            file.Width = out.Width;
            file.Height = out.Height;
            file.BytesPerPixel = 3;
            file.BitsPerPixel = 24;
            file.VideoEncOpen = -1;
        }
        // Set again on each save, as another movie may have been encoded in between.
        gEncoding = &file;
        if (file.SlotsFilled < 3) {
            QMpgSlot& slot = file.Slots[file.SlotsFilled];
            ImgCopy(out, slot.Image);
            slot.Frame = file.CurrentFrame;
            ++file.SlotsFilled;
            ++file.Announced;
            mpvenc::SetNumFramesMPEG(file.Encoder, file.Announced);
        } else {
            // Announced before encoding, so the encoder's total already counts the new picture,
            // which gets its slot only afterwards.
            ++file.Announced;
            mpvenc::SetNumFramesMPEG(file.Encoder, file.Announced);
            mpvenc::PutMPEGFrame(file.Encoder);
            if (file.FoundSlot < 0 || file.FoundSlot > 2)
                ErrSet(kErrFamilyMovie, kCompress);
            // If the encoder asked for frame 0 and it was in slot 0, picture 3 goes there while
            // frames 1 and 2 stay available.
            QMpgSlot& slot = file.Slots[file.FoundSlot];
            ImgCopy(out, slot.Image);
            slot.Frame = file.CurrentFrame;
        }
        ++file.CurrentFrame;
        FFDone(ffi);
    });
}

void MpgSndSave(QMpgFile& file, Qsnd& sound) {
    Qsnd temp;
    Monitored("FF_MPG.MpgSndSave", [&] {
        if (!file.Writing || !sound.Data || sound.Samples <= 0)
            return;
        if (!file.AudioEncOpen) {
            mpaenc::MOSLErrorFuncSet(error_handler_);
            std::memset(file.AudioEnc, 0, sizeof(file.AudioEnc));
            // The stream opened first is written under the output's own name and only the second
            // gets a temporary file, so a movie with one stream needs no multiplexing.
            file.AudioName = file.VideoEncOpen ? UniqueName(TempFolder(), "mpa") : file.OutName;
            if (!file.VideoEncOpen)
                FDelete(file.AudioName);
            // The first sound fixes the format for the whole stream. Sound at 22050 with 6
            // channels becomes 32000 with 2, and later sounds are brought to the same format.
            const LONG channels = std::clamp<LONG>(sound.Format.nChannels, 1, 2);
            WaveMakeFormat(file.Pcm, MpgSampleRate(static_cast<LONG>(sound.Format.nSamplesPerSec)), channels,
                           16);
            const int params[6] = {2,  static_cast<int>(file.Pcm.nSamplesPerSec), channels == 1 ? 3 : 0, 2, 0,
                                   160};
            if (!mpaenc::MPACreate(file.AudioEnc, file.AudioName.c_str(), params))
                ErrSet(kErrFamilyMovie, kCreate);
            file.AudioEncOpen = -1;
            file.HasSound = -1;
        }
        // The result may refer to temp, so temp is freed only after the encoder has had the
        // samples.
        const Qsnd& out = SndInFormat(sound, file.Pcm, temp);
        mpaenc::MOSLErrorFuncSet(error_handler_);
        mpaenc::MPASave(file.AudioEnc, out.Data, static_cast<int>(out.Samples));
        file.SamplePos += out.Samples;
        SndFree(temp);
    });
    SndFree(temp);
}

// Both streams must be closed before this runs, and one of them may be the output file itself. The
// result is therefore built under another name, and the output is replaced only once the
// multiplexer has finished.
void MpgMultiPlex(const std::string& output, const std::string& video, const std::string& audio,
                  bool deleteStreams) {
    Monitored("FF_MPG.MpgMultiPlex", [&] {
        mplex::MOSLErrorFuncSet(error_handler_);
        const std::string system = UniqueName(FolderOf(output), "mpx");
        try {
            mplex::MPlexMPEG(system.c_str(), video.c_str(), audio.c_str());
        } catch (...) {
            // UniqueName has already created this file, so it has to go when multiplexing fails.
            FDelete(system);
            throw;
        }
        if (deleteStreams) {
            FDelete(video);
            FDelete(audio);
        }
        FDelete(output);
        if (FRename(system, output) != 0)
            ErrSet(kErrFamilyMovie, kCreate);
    });
}

namespace {

// Closes and frees whatever is still open.
void MpgRelease_(QMpgFile& file) {
    // After a normal close the encoder pointer and flags are already cleared, so just decoders and
    // slots are left to release; after an error this also closes encoders still marked open.
    if (file.Encoder)
        mpvenc::CloseMPEGEnc(file.Encoder);
    // A pointer left behind would let GetImgPtr_ search a record that has been reset.
    if (gEncoding == &file)
        gEncoding = nullptr;
    if (file.AudioEncOpen)
        mpaenc::MPAClose(file.AudioEnc);
    if (file.VideoDecOpen)
        mpvdec::CloseMPEG(file.Decoder);
    if (file.AudioDecOpen)
        mpadec::CloseMPA(file.AudioDec);
    for (QMpgSlot& slot : file.Slots)
        ImgFree(slot.Image);
    file = QMpgFile{};
}

} // namespace

// Finishes a movie in a fixed order: held pictures, video encoder, audio encoder, then
// multiplexing, which needs both streams complete. A movie opened for reading goes straight to
// MpgRelease_.
void MpgClose(QMpgFile& file) {
    Monitored("FF_MPG.MpgClose", [&] {
        // Noted first, since the flags are cleared on the way.
        const bool both = file.VideoEncOpen && file.AudioEncOpen;
        try {
            if (file.VideoEncOpen) {
                gEncoding = &file;
                mpvenc::EncErrorFuncSet(error_handler_);
                // The frames still in the slots; an error ends the flushing.
                MonitoredCatch("FF_MPG.MpgClose.flush", [&] {
                    // One call for each filled slot, so a movie of two pictures makes two calls.
                    for (LONG i = 0; i < file.SlotsFilled; ++i)
                        mpvenc::PutMPEGFrame(file.Encoder);
                });
                // The outcome is kept and the error cleared so that the encoder is still closed
                // after a failed flush. A failure of either step is then reported as one
                // compression error.
                const bool flushed = ErrNone();
                ErrClear();
                void* encoder = file.Encoder;
                // Cleared before the close, so that MpgRelease_ does not close the same encoder
                // again if an error follows.
                file.Encoder = nullptr;
                file.VideoEncOpen = 0;
                const bool closed =
                    Quietly("FF_MPG.MpgClose.video", [&] { return mpvenc::CloseMPEGEnc(encoder); });
                gEncoding = nullptr;
                if (!flushed || !closed)
                    ErrSet(kErrFamilyMovie, kCompress);
            }
            if (file.AudioEncOpen) {
                file.AudioEncOpen = 0;
                mpaenc::MOSLErrorFuncSet(error_handler_);
                mpaenc::MPAClose(file.AudioEnc);
            }
            if (both)
                MpgMultiPlex(file.OutName, file.VideoName, file.AudioName, true);
        } catch (...) {
            // The temporary streams do not outlive a failed output.
            if (both)
                FDelete(file.VideoName == file.OutName ? file.AudioName : file.VideoName);
            MpgRelease_(file);
            throw;
        }
        MpgRelease_(file);
    });
}

namespace {

// Fills a function table with adapters that turn the untyped record back into a QMpgFile, so the
// pointer passed in must be a record made by this table's Construct.
QMviFormat MakeFormat(const char* name) {
    QMviFormat f;
    f.Name = name;
    f.RecordBytes = sizeof(QMpgFile);
    f.Construct = MviConstruct<QMpgFile>;
    f.Destroy = MviDestroy<QMpgFile>;
    f.Open = [](void* r, const std::string& n) { MpgOpen(*static_cast<QMpgFile*>(r), n, 0); };
    f.ImgLoad = [](void* r, Qimg& image, LONG frame, LONG flags) {
        MpgImgLoad(*static_cast<QMpgFile*>(r), image, frame, flags);
    };
    f.SndLoad = [](void* r, Qsnd& sound, LONG first, LONG flags, LONG count) {
        MpgSndLoad(*static_cast<QMpgFile*>(r), sound, first, flags, count);
    };
    f.Create = [](void* r, const std::string& n, const QMviCreateArgs& args) {
        // MpgCreate writes the table rate back into this local copy; callers see it through the
        // FrameRate view instead.
        double rate = args.FrameRate;
        MpgCreate(*static_cast<QMpgFile*>(r), n, rate, args.FrameCount);
    };
    f.ImgSave = [](void* r, Qimg& image) { MpgImgSave(*static_cast<QMpgFile*>(r), image); };
    f.SndSave = [](void* r, Qsnd& sound) { MpgSndSave(*static_cast<QMpgFile*>(r), sound); };
    f.Close = [](void* r) { MpgClose(*static_cast<QMpgFile*>(r)); };
    f.BindViews = [](void* r, QMviViews& v) {
        // The views point into the record itself. They survive MpgOpen, MpgCreate and MpgClose,
        // which assign a fresh QMpgFile in place, but not the end of the record.
        const QMpgFile& file = *static_cast<QMpgFile*>(r);
        v.Width = &file.Width;
        v.Height = &file.Height;
        v.BytesPerPixel = &file.BytesPerPixel;
        v.BitsPerPixel = &file.BitsPerPixel;
        v.FrameRate = &file.FrameRate;
        v.FrameCount = &file.FrameCount;
        v.CurrentFrame = &file.CurrentFrame;
        v.SamplePos = &file.SamplePos;
        v.Writing = &file.Writing;
        v.PcmFormat = &file.Pcm;
        v.HasSound = &file.HasSound;
    };
    return f;
}

} // namespace

// Built on first use and kept until the program ends, so callers may hold on to the pointer.
const QMviFormat* MpgMviFormat() {
    static const QMviFormat format = MakeFormat("MPG");
    return &format;
}

// With no way to save images, no video encoder is opened, so MpgSndSave writes straight to the
// output name and MpgClose has nothing to multiplex. The emptied entries leave a format that can
// only be written.
const QMviFormat* Mp2MviFormat() {
    static const QMviFormat format = [] {
        QMviFormat f = MakeFormat("MPG");
        f.Open = nullptr;
        f.ImgLoad = nullptr;
        f.SndLoad = nullptr;
        f.ImgSave = nullptr;
        return f;
    }();
    return &format;
}

} // namespace framemill
