// The universal input and output layer.

#include "converter/engine/formats/UniFile.h"

#include <set>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFBasic.h"
#include "converter/engine/formats/FFDispatch.h"
#include "converter/engine/formats/Mvi.h"
#include "converter/engine/image/ImgGeometry.h"

namespace framemill {

namespace {

// Gives callers one record for single pictures, numbered sequences and movies, and passes the work
// to image functions or the movie layer by its kind. Reading runs from UniInfo, which probes the
// file, through UniOpen and the load functions to UniClose. Writing starts with UniCreate and the
// setters, which only fill the record; the first saved image or sound creates the output, so the
// settings must be in place before it. Names and texts kept in the record are cut to 255
// characters.
std::string ShortText(const std::string& text) {
    return text.size() > 255 ? text.substr(0, 255) : text;
}

// The long description of the id's row in the load table.
std::string LoadDescription(LONG formatId) {
    QffDesc row;
    for (LONG i = 0; FFGetDesc(row, i, kTableLoad); ++i)
        if (row.Id == formatId)
            return row.LongDescription;
    return std::string();
}

bool Found(const QffInfo& info) {
    return info.Image.HasImage || info.Sound.HasSound;
}

// Counts by dividing by ten: 250 becomes 25, then 2, which gives 3. Zero has one digit, and a
// minus sign is not counted.
LONG DecimalDigits(LONG value) {
    LONG digits = 1;
    for (LONG v = value < 0 ? -value : value; v >= 10; v /= 10)
        ++digits;
    return digits;
}

// Capability bits of the output's format in the save table; none for an
// unknown format.
LONG SaveCaps(LONG formatId) {
    const LONG caps = FFGetCaps(formatId, kTableSave);
    // The unset mark is a marker and not a set of bits, so it must not reach the callers' mask
    // tests.
    return caps == kUnsetMark ? 0 : caps;
}

// Both save functions call this before each item; Created makes it act once. It settles the kind
// and the naming, and opens the output if it is a movie.
void UniCreateCheck_(QUniFile& file) {
    Monitored("conform.UniCreateCheck_", [&] {
        if (file.Created)
            return;
        file.Kind = UniKind(file.FormatId, file.Image.FrameCount);
        const QffFormat* row = FFFormatOf(file.FormatId);
        // The format receives its options before MviCreate or a picture save can run.
        if (file.SaveOpts.Initialized && row && row->SetSaveOpts)
            row->SetSaveOpts(file.SaveOpts);
        if (file.Kind == kUniSingle || file.Kind == kUniSequence) {
            std::string prefix, suffix;
            LONG digits = 0, number = 0;
            // Negative numbers are off, so a minus sign before the digits stays in the prefix.
            const bool numbered = SeqSplit(file.FileName, false, prefix, digits, number, suffix);
            // A number in the name makes a sequence even of one frame: "a01.bmp" starts at 1 with
            // two digits. An unnumbered name with 250 frames starts at 0 with three.
            if (numbered || file.Image.FrameCount > 1) {
                file.Kind = kUniSequence;
                file.Seq = QUniSeq{};
                file.Seq.Prefix = prefix;
                file.Seq.Suffix = suffix;
                file.Seq.First = numbered ? number : 0;
                file.Seq.Digits = numbered ? digits : DecimalDigits(file.Image.FrameCount);
            } else {
                file.Kind = kUniSingle;
            }
        } else if (file.Kind == kUniMovie) {
            QMviCreateArgs args;
            args.FrameRate = file.FrameRate;
            args.Interleave = file.Interleave;
            args.FrameCount = file.Image.FrameCount;
            MviCreate(file.Movie, file.FileName, args);
            file.CreatedNames.push_back(file.FileName);
            MviSetCustomInfo(file.Movie, file.CustomInfo);
        } else {
            ErrSet(kErrFamilyUni, 1);
            return;
        }
        // Set last, so a call that ended early in an error leaves the next save to try again.
        file.Created = -1;
    });
}

} // namespace

// Some formats are movies whatever the frame count. GIF turns from a single picture into a movie
// at two frames, and the still formats turn into a sequence; a count of zero is treated as one
// picture.
LONG UniKind(LONG formatId, LONG frames) {
    switch (formatId) {
    case kFmtFLIC:
    case kFmtAVI:
    case kFmtHAV:
    case kFmtMPEG:
    case kFmtWAV:
    case kFmtMP2:
    case kFmtOGG:
        return kUniMovie;
    case kFmtGIF:
        return frames < 2 ? kUniSingle : kUniMovie;
    case kFmtTGA:
    case kFmtPCX:
    case kFmtBMP:
    case kFmtJPEG:
    case kFmtPNG:
    case kFmtTIFF:
    case kFmtSGI:
    case kFmtRAS:
    case kFmtPNM:
    case kFmtBAY:
    case kFmtXPM:
        return frames < 2 ? kUniSingle : kUniSequence;
    default:
        return kUniUnknown;
    }
}

void FFInfo(const std::string& fileName, LONG formatId, QffInfo& info) {
    Monitored("conform.FFInfo", [&] {
        info = QffInfo{};
        if (formatId == kUnsetMark)
            formatId = FFGetType(fileName, kTableLoad);
        const QffFormat* row = FFFormatOf(formatId);
        if (!row || !row->Info) {
            ErrSet(kErrFamilyMovie2, 2);
            return;
        }
        row->Info(fileName, info);
        // Written after the format's Info has run, so the id and description stand whatever it put
        // there.
        info.FormatId = formatId;
        info.FormatDesc = LoadDescription(formatId);
        // Empty names get the default text even when the file has no picture or no sound, so these
        // names do not tell whether either exists.
        if (info.Image.CompressionName.empty())
            info.Image.CompressionName = "Uncompressed, full frames";
        if (info.Sound.CodecName.empty())
            info.Sound.CodecName = "PCM, uncompressed";
    });
}

// Splits at the last run of digits in the name, ignoring directories. "shot-012.bmp" gives
// "shot-", 3 digits, 12 and ".bmp"; with negativeNumbers it gives "shot" and -12. The outputs are
// set in both outcomes, and false means no digit was found.
bool SeqSplit(const std::string& fileName, bool negativeNumbers, std::string& prefix, LONG& digits,
              LONG& number, std::string& suffix) {
    const size_t slash = fileName.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    prefix.clear();
    suffix.clear();
    digits = 0;
    number = 0;
    // From the end: the suffix up to the first digit, then the digits (at
    // most nine, so that the number fits).
    size_t i = fileName.size();
    while (i > nameStart && !(fileName[i - 1] >= '0' && fileName[i - 1] <= '9'))
        --i;
    if (i == nameStart) {
        const size_t dot = fileName.find_last_of('.');
        // A dot before nameStart belongs to a directory and must not be taken for the start of an
        // extension.
        if (dot != std::string::npos && dot >= nameStart) {
            suffix = fileName.substr(dot);
            prefix = fileName.substr(0, dot);
        } else {
            prefix = fileName;
        }
        return false;
    }
    const size_t digitsEnd = i;
    // Digits beyond nine stay in the prefix: "a1234567890.bmp" splits into "a1" and 234567890.
    while (i > nameStart && fileName[i - 1] >= '0' && fileName[i - 1] <= '9' && digitsEnd - i < 9)
        --i;
    suffix = fileName.substr(digitsEnd);
    digits = static_cast<LONG>(digitsEnd - i);
    number = 0;
    for (size_t k = i; k < digitsEnd; ++k)
        number = number * 10 + (fileName[k] - '0');
    if (negativeNumbers && i > nameStart && fileName[i - 1] == '-') {
        number = -number;
        --i;
    }
    prefix = fileName.substr(0, i);
    return true;
}

// Members count from 1, so with First 12 the third member has number 14. A negative number gets
// its sign between prefix and digits.
std::string SeqMemberName(const QUniSeq& seq, LONG member) {
    const LONG n = seq.First + member - 1;
    // Widened before negation, because the lowest LONG has no positive counterpart in its own
    // type.
    const DWORD magnitude = n < 0 ? static_cast<DWORD>(-static_cast<LONGLONG>(n)) : static_cast<DWORD>(n);
    return seq.Prefix + (n < 0 ? "-" : "") + IntToStrEx(200 + seq.Digits, magnitude) + seq.Suffix;
}

// Tries the reader the file's type suggests, then the others, and afterwards looks for following
// sequence members and derives sizes and durations. Failure comes back as false with a warning,
// the error itself being cleared.
bool UniInfo(const std::string& fileName, QUniInfo& info, bool detectSequence, bool negativeNumbers) {
    MonitoredCatch("conform.UniInfo", [&] {
        info = QUniInfo{};
        QffInfo ff;
        LONG formatId = FFGetType(fileName, kTableLoad);
        MonCatchNext();
        FFInfo(fileName, formatId, ff);
        // This is FFInfo's report that the id has no reader; it ends the search without offering
        // the file to the others.
        if (ErrGetFamily() == kErrFamilyMovie2 && ErrGetCode() == 2) {
            ErrSet(kErrFamilyMovie2, 2);
            return;
        }
        // A reader that succeeds but finds neither picture nor sound counts as a miss too.
        if (!ErrNone() || !Found(ff)) {
            // Every other reader is offered the file, in the order of the
            // load table; the first that finds pictures or sound has it.
            std::set<LONG> tried{formatId};
            bool found = false;
            QffDesc row;
            for (LONG i = 0; !found && FFGetDesc(row, i, kTableLoad); ++i) {
                // The set already holds the first id, so that reader is not run again, and an id
                // with several rows is tried once.
                if (!tried.insert(row.Id).second)
                    continue;
                MonCatchNext();
                FFInfo(fileName, row.Id, ff);
                if (ErrNone() && Found(ff)) {
                    formatId = row.Id;
                    found = true;
                }
            }
            if (!found) {
                ErrSet(kErrFamilyFile, 9);
                return;
            }
        }
        info.FormatId = formatId;
        info.FileName = fileName;
        info.FormatDesc = ff.FormatDesc;
        info.FileSize = ff.FileSize;
        info.Image = ff.Image;
        info.Sound = ff.Sound;
        info.DataRate = ff.DataRate;
        info.Kind = UniKind(formatId, info.Image.FrameCount);

        // Only a single picture is extended; a movie already has its frames in one file.
        if (info.Kind == kUniSingle && detectSequence && info.Image.Supported) {
            std::string prefix, suffix;
            LONG digits = 0, number = 0;
            if (SeqSplit(fileName, negativeNumbers, prefix, digits, number, suffix)) {
                // The given file is member 1, so lower numbers are not looked for: opening shot03
                // where 01 to 05 exist gives First 3 and Count 3.
                QUniSeq seq{prefix, suffix, number, 1, digits};
                for (;;) {
                    if (number + seq.Count < number)
                        break; // the numbers end at the largest one
                    const std::string member = SeqMemberName(seq, seq.Count + 1);
                    QffInfo next;
                    MonCatchNext();
                    FFInfo(member, kUnsetMark, next);
                    // The run ends at the first member that cannot be read or differs in size or
                    // depth, since the sequence is described by one set of image values.
                    if (!ErrNone() || next.Image.Width != info.Image.Width ||
                        next.Image.Height != info.Image.Height ||
                        next.Image.BitsPerPixel != info.Image.BitsPerPixel)
                        break;
                    info.FileSize += next.FileSize;
                    ++seq.Count;
                }
                // The probe that ended the run usually leaves an error, such as a missing next
                // file. Without this the ErrNone test at the end would report failure.
                ErrClear();
                // With no second member the file stays a single picture, although its name has a
                // number.
                if (seq.Count > 1) {
                    info.Kind = kUniSequence;
                    info.Image.FrameCount = seq.Count;
                    info.Seq = seq;
                }
            }
        }

        // Derived after the sequence search, because the frame count may have grown there.
        QffImagePart& image = info.Image;
        // The cast makes the whole product a double: 640 x 480 x 3 bytes x 3000 frames is
        // 2764800000, beyond a 32-bit LONG.
        image.UncompressedSize =
            static_cast<double>(image.Width) * image.Height * image.BytesPerPixel * image.FrameCount;
        image.Duration = CountToSec(image.FrameCount, image.FrameRate);
        QffSoundPart& sound = info.Sound;
        // The plain sound fields are copies of the PCM format, whatever the reader stored in them.
        sound.SampleRate = sound.PcmFormat.nSamplesPerSec;
        sound.Channels = sound.PcmFormat.nChannels;
        sound.BitsPerSample = sound.PcmFormat.wBitsPerSample;
        sound.BlockAlign = sound.PcmFormat.nBlockAlign;
        sound.UncompressedSize = static_cast<double>(sound.SampleCount) * sound.BlockAlign;
        sound.Duration = CountToSec(sound.SampleCount, sound.SampleRate);
    });
    if (ErrNone())
        return true;
    ErrClear();
    WarnSet(kErrFamilyFile, 9);
    return false;
}

// The frame matters only for a sequence, where it is the member number counted from 1.
void UniGetFileName(const QUniInfo& info, LONG frame, std::string& name) {
    switch (info.Kind) {
    case kUniSingle:
    case kUniMovie:
        name = info.FileName;
        break;
    case kUniSequence:
        name = SeqMemberName(info.Seq, frame);
        break;
    default:
        name = "Unknown";
        break;
    }
}

// Only a movie is opened here and stays open. For pictures and sequences the record keeps the
// names, and each load opens its file anew.
void UniOpen(QUniFile& file, const QUniInfo& info) {
    Monitored("conform.UniOpen", [&] {
        file = QUniFile{};
        file.FormatId = info.FormatId;
        file.Kind = info.Kind;
        file.FileName = ShortText(info.FileName);
        file.Image = info.Image;
        file.Sound = info.Sound;
        switch (info.Kind) {
        case kUniSingle:
            break;
        case kUniSequence:
            file.Seq = info.Seq;
            break;
        case kUniMovie:
            MviOpen(file.Movie, info.FormatId, info.FileName);
            break;
        default:
            ErrSet(kErrFamilyUni, 1);
            break;
        }
    });
}

void UniImgSetPos(QUniFile& file, LONG frame) {
    Monitored("conform.UniImgSetPos", [&] {
        if (!file.Image.Supported) {
            ErrSet(kErrFamilyMovie, 5);
            return;
        }
        // For single pictures and sequences this is accepted without effect; their position moves
        // when a frame is loaded.
        if (file.Kind == kUniMovie)
            MviImgSetPos(file.Movie, frame);
        else if (file.Kind != kUniSingle && file.Kind != kUniSequence)
            ErrSet(kErrFamilyUni, 1);
    });
}

void UniImgLoad(QUniFile& file, Qimg& image, LONG frame, LONG flags) {
    Monitored("conform.UniImgLoad", [&] {
        if (!file.Image.Supported) {
            ErrSet(kErrFamilyMovie, 5);
            return;
        }
        switch (file.Kind) {
        case kUniSingle:
            // Flag bit 1 lets the caller keep an image that already holds the wanted frame; the
            // empty test catches an image freed since.
            if ((flags & 1) && file.CurrentFrame == 1 && ImgAssigned(image))
                return;
            ImgLoad(file.FileName, image, file.FormatId);
            file.CurrentFrame = 1;
            file.KeyFrame = -1;
            break;
        case kUniSequence: {
            // Zero asks for the next frame. After member 3 of 3 it becomes 4, which the range test
            // turns into the end error.
            if (frame == 0)
                frame = file.CurrentFrame + 1;
            if (frame < 1 || frame > file.Seq.Count) {
                ErrSet(kErrFamilyMovie, 7);
                return;
            }
            if ((flags & 1) && frame == file.CurrentFrame && ImgAssigned(image))
                return;
            ImgLoad(SeqMemberName(file.Seq, frame), image, file.FormatId);
            // Moved only after the load, so a load that throws leaves the position where it was.
            file.CurrentFrame = frame;
            file.KeyFrame = -1;
            break;
        }
        case kUniMovie:
            MviImgLoad(file.Movie, image, frame, flags);
            // The format decides where it stands after a load, so position and key frame are read
            // back from it.
            file.CurrentFrame = MviCurrentFrame(file.Movie);
            file.KeyFrame = MviKeyFrame(file.Movie) ? -1 : 0;
            break;
        default:
            ErrSet(kErrFamilyUni, 1);
            break;
        }
    });
}

void UniSndLoad(QUniFile& file, Qsnd& sound, LONG first, LONG flags, LONG count) {
    Monitored("conform.UniSndLoad", [&] {
        if (!file.Sound.Supported) {
            ErrSet(kErrFamilyMovie, 5);
            return;
        }
        // Sound is read only through the movie layer, which also serves pure sound files such as
        // WAV.
        if (file.Kind != kUniMovie) {
            ErrSet(kErrFamilyUni, 1);
            return;
        }
        MviSndLoad(file.Movie, sound, first, flags, count);
        file.CurrentSample = MviSamplePos(file.Movie);
    });
}

// A null pointer is accepted quietly. A kind outside the known range is an error and leaves the
// record as it is; the kinds below movie have no open file to close.
void UniClose(QUniFile* file) {
    if (!file)
        return;
    Monitored("conform.UniClose", [&] {
        const LONG kind = file->Kind;
        if (kind == kUniMovie) {
            MviClose(file->Movie);
        } else if (kind < kUniUnknown || kind > kUniMovie) {
            ErrSet(kErrFamilyUni, 1);
            return;
        }
        // The buffer is freed before the record is overwritten, as its reference is lost then.
        SndFree(file->SndBuffer);
        *file = QUniFile{};
    });
}

// Touches no file: it picks the format from the name and assumes one frame until UniSetFrames says
// otherwise.
void UniCreate(QUniFile& file, const std::string& fileName) {
    TraceScope trace("conform.UniCreate");
    file = QUniFile{};
    file.FormatId = FFGetType(fileName, kTableSave);
    file.FileName = ShortText(fileName);
    file.Image.FrameCount = 1;
    file.Kind = UniKind(file.FormatId, 1);
}

// The format in the options replaces the one found from the name, so the kind is worked out again.
void UniSetSaveOpts(QUniFile& file, const QffSaveOpts& options) {
    file.SaveOpts = options;
    file.FormatId = options.FormatId;
    file.Kind = UniKind(file.FormatId, file.Image.FrameCount);
}

// The count can change the kind: a BMP output with 10 frames becomes a sequence.
void UniSetFrames(QUniFile& file, LONG frames) {
    file.Image.FrameCount = frames;
    file.Kind = UniKind(file.FormatId, frames);
}

// Rate and interleave are handed over when a movie is created; a later change does not reach it.
void UniSetRate(QUniFile& file, double frameRate) {
    file.FrameRate = frameRate;
}

void UniSetInterleave(QUniFile& file, LONG interleave) {
    file.Interleave = interleave;
}

void UniSetCustomInfo(QUniFile& file, const std::string& a, const std::string& b, const std::string& c,
                      const std::string& d) {
    file.CustomInfo[0] = ShortText(a);
    file.CustomInfo[1] = ShortText(b);
    file.CustomInfo[2] = ShortText(c);
    file.CustomInfo[3] = ShortText(d);
}

// Brings each image to the shape of the first one and writes it as the picture, the next member or
// the next movie frame.
void UniImgSave(QUniFile& file, Qimg& image) {
    Qimg temp;
    Monitored("conform.UniImgSave", [&] {
        // The first image fixes size and depth for the whole output. After a 320 x 240 image of 24
        // bits, one of 640 x 480 and 8 bits is converted to 24 bits and then reduced.
        if (!file.ImageFixed) {
            file.Image.Width = image.Width;
            file.Image.Height = image.Height;
            file.Image.BytesPerPixel = image.BytesPerPixel;
            file.Image.BitsPerPixel = image.BitsPerPixel;
            file.ImageFixed = -1;
        }
        UniCreateCheck_(file);
        if (!(SaveCaps(file.FormatId) & kCapVideo)) {
            ErrSet(kErrFamilyMovie, 5);
            return;
        }
        // Conversions go to temp and this pointer follows them, so the caller's image keeps its
        // size and depth.
        Qimg* frame = &image;
        if (image.BitsPerPixel != file.Image.BitsPerPixel) {
            ImgConvBpp(image, temp, file.Image.BitsPerPixel);
            frame = &temp;
        }
        if (frame->Width != file.Image.Width || frame->Height != file.Image.Height) {
            ImgResize(*frame, temp, file.Image.Width, file.Image.Height);
            frame = &temp;
        }
        switch (file.Kind) {
        case kUniSingle:
            ImgSave(file.FileName, *frame, file.FormatId);
            // Saving again writes to the same name, which is listed once.
            if (file.CreatedNames.empty())
                file.CreatedNames.push_back(file.FileName);
            file.CurrentFrame = 1;
            break;
        case kUniSequence: {
            // From the first frame on, the record's name is that of the first member; the split
            // for naming is already done by then.
            if (file.CurrentFrame == 0)
                file.FileName = ShortText(SeqMemberName(file.Seq, 1));
            const std::string member = SeqMemberName(file.Seq, file.CurrentFrame + 1);
            ImgSave(member, *frame, file.FormatId);
            file.CreatedNames.push_back(member);
            // Advanced after the save, so a frame whose save throws does not use up its number.
            ++file.CurrentFrame;
            file.Seq.Count = file.CurrentFrame;
            break;
        }
        case kUniMovie:
            MviImgSave(file.Movie, *frame);
            file.CurrentFrame = MviCurrentFrame(file.Movie);
            break;
        default:
            ErrSet(kErrFamilyUni, 1);
            break;
        }
        ImgFree(temp);
    });
}

void UniSndSave(QUniFile& file, Qsnd& sound) {
    Monitored("conform.UniSndSave", [&] {
        // The first sound sets the format recorded for the output; later sounds do not alter it.
        if (!file.SoundFixed) {
            file.Sound.PcmFormat = sound.Format;
            file.Sound.FileFormat = sound.Format;
            file.Sound.SampleRate = sound.Format.nSamplesPerSec;
            file.Sound.Channels = sound.Format.nChannels;
            file.Sound.BitsPerSample = sound.Format.wBitsPerSample;
            file.Sound.BlockAlign = sound.Format.nBlockAlign;
            file.SoundFixed = -1;
        }
        UniCreateCheck_(file);
        if (!(SaveCaps(file.FormatId) & kCapAudio)) {
            ErrSet(kErrFamilyMovie, 5);
            return;
        }
        // Checked after UniCreateCheck_, which may have changed the kind.
        if (file.Kind != kUniMovie) {
            ErrSet(kErrFamilyUni, 1);
            return;
        }
        MviSndSave(file.Movie, sound);
        file.CurrentSample = MviSamplePos(file.Movie);
        file.SampleTime = CountToSec(file.CurrentSample, file.Sound.SampleRate);
    });
}

void ImgLoad(const std::string& fileName, Qimg& image, LONG formatId) {
    Monitored("conform.ImgLoad", [&] {
        if (formatId == kUnsetMark)
            formatId = FFGetType(fileName, kTableLoad);
        const QffFormat* row = FFFormatOf(formatId);
        if (!row || !row->Load) {
            ErrSet(kErrFamilyImage, 2);
            return;
        }
        row->Load(fileName, image);
    });
}

void ImgSave(const std::string& fileName, Qimg& image, LONG formatId) {
    Monitored("conform.ImgSave", [&] {
        // Drops an error left by earlier work, so that what stands afterwards belongs to this
        // save.
        ErrClear();
        if (!ImgAssigned(image)) {
            ErrSet(kErrFamilyImage, 9);
            return;
        }
        if (formatId == kUnsetMark)
            formatId = FFGetType(fileName, kTableSave);
        const QffFormat* row = FFFormatOf(formatId);
        if (!row || !row->Save) {
            ErrSet(kErrFamilyImage, 2);
            return;
        }
        row->Save(fileName, image);
    });
}

} // namespace framemill
