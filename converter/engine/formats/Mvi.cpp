// The movie layer: dispatch of movie and sound operations by format id.

#include "converter/engine/formats/Mvi.h"

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"

namespace framemill {

namespace {

// What a view shows for a field the format does not have.
const LONG kZeroLong = 0;
const double kZeroDouble = 0;
const BOOL kZeroBool = 0;
const WAVEFORMATEX kZeroFormat{};

// Lets the format point the views it has at its own data, then aims the ones left null at the
// shared zeros. The accessors below can therefore dereference a view of an open movie without a
// null test.
void BindViews(QMviRec& movie) {
    QMviViews& v = movie.View;
    v = QMviViews{};
    if (movie.Format->BindViews)
        movie.Format->BindViews(movie.File, v);
    for (const LONG** p : {&v.Width, &v.Height, &v.BytesPerPixel, &v.BitsPerPixel, &v.FrameCount,
                           &v.CurrentFrame, &v.SamplePos})
        if (!*p)
            *p = &kZeroLong;
    for (const BOOL** p : {&v.Writing, &v.KeyFrame, &v.HasSound})
        if (!*p)
            *p = &kZeroBool;
    if (!v.FrameRate)
        v.FrameRate = &kZeroDouble;
    if (!v.PcmFormat)
        v.PcmFormat = &kZeroFormat;
}

// Allocates and constructs the format's record; open runs on it, and when
// it fails the record is destroyed before the error travels on.
template <typename Open> void Start(QMviRec& movie, LONG formatId, const char* tagStart, Open&& open) {
    // Emptied first and filled in only after open returns, so an open that throws leaves a record
    // that counts as closed.
    movie = QMviRec{};
    // An unknown id, a format without a movie side and a null movie table all end in the same
    // error.
    const QffFormat* row = FFFormatOf(formatId);
    const QMviFormat* format = row && row->Movie ? row->Movie() : nullptr;
    if (!format) {
        ErrSet(kErrFamilyMovie, 1);
        return;
    }
    void* block = nullptr;
    _memalloc_(block, static_cast<LONG>(format->RecordBytes), __LINE__, 0,
               std::string(tagStart) + format->Name);
    // The block is raw memory of the size the format asks for; the format must construct its
    // record there before open may use it, and Destroy is the counterpart.
    format->Construct(block);
    try {
        open(*format, block);
    } catch (...) {
        format->Destroy(block);
        throw;
    }
    movie.FormatId = formatId;
    movie.File = block;
    movie.Format = format;
    // Binding comes last because it goes through the File and Format just stored.
    BindViews(movie);
}

// The test behind the accessors and operations here: it must come before a view is read, since an
// empty record has none bound.
bool Open(const QMviRec& movie) {
    return movie.File && movie.Format;
}

} // namespace

LONG MviFrameCount(const QMviRec& movie) {
    return Open(movie) ? *movie.View.FrameCount : 0;
}
LONG MviCurrentFrame(const QMviRec& movie) {
    return Open(movie) ? *movie.View.CurrentFrame : 0;
}
LONG MviSamplePos(const QMviRec& movie) {
    return Open(movie) ? *movie.View.SamplePos : 0;
}
bool MviWriting(const QMviRec& movie) {
    return Open(movie) && *movie.View.Writing != 0;
}
bool MviKeyFrame(const QMviRec& movie) {
    return Open(movie) && *movie.View.KeyFrame != 0;
}

void MviOpen(QMviRec& movie, LONG formatId, const std::string& fileName) {
    Monitored("conform.MviOpen", [&] {
        Start(movie, formatId, "conform.MviOpen.mf.", [&](const QMviFormat& format, void* record) {
            if (!format.Open) {
                ErrSet(kErrFamilyMovie, 1);
                return;
            }
            format.Open(record, fileName);
        });
        // Start can return without a format, for instance for an unknown id.
        if (movie.Format)
            movie.FramesDepend = movie.Format->FramesDepend;
    });
}

void MviImgSetPos(QMviRec& movie, LONG frame) {
    Monitored("conform.MviImgSetPos", [&] {
        if (!Open(movie)) {
            ErrSet(kErrFamilyUni, 1);
            return;
        }
        if (MviWriting(movie))
            return;
        // The last frame is still accepted: with 100 frames, 100 passes and 101 is past the end.
        if (frame > MviFrameCount(movie)) {
            ErrSet(kErrFamilyMovie, 7);
            return;
        }
        if (movie.Format->SetPos)
            movie.Format->SetPos(movie.File, frame);
    });
}

void MviImgLoad(QMviRec& movie, Qimg& image, LONG frame, LONG flags) {
    Monitored("conform.MviImgLoad", [&] {
        if (!Open(movie)) {
            ErrSet(kErrFamilyUni, 1);
            return;
        }
        if (MviWriting(movie))
            return;
        if (frame > MviFrameCount(movie)) {
            ErrSet(kErrFamilyMovie, 7);
            return;
        }
        if (!movie.Format->ImgLoad) {
            ErrSet(kErrFamilyMovie, 1);
            return;
        }
        movie.Format->ImgLoad(movie.File, image, frame, flags);
    });
}

void MviSndLoad(QMviRec& movie, Qsnd& sound, LONG first, LONG flags, LONG count) {
    Monitored("conform.MviSndLoad", [&] {
        if (!Open(movie)) {
            ErrSet(kErrFamilyUni, 1);
            return;
        }
        if (!movie.Format->SndLoad) {
            // Zeroed so that a count left from an earlier load is not taken for new samples.
            sound.Samples = 0;
            return;
        }
        movie.Format->SndLoad(movie.File, sound, first, flags, count);
    });
}

void MviCreate(QMviRec& movie, const std::string& fileName, const QMviCreateArgs& args) {
    Monitored("conform.MviCreate", [&] {
        const LONG formatId = FFGetType(fileName, kTableSave);
        Start(movie, formatId, "conform.MviCreate.mf.", [&](const QMviFormat& format, void* record) {
            if (!format.Create) {
                ErrSet(kErrFamilyMovie, 1);
                return;
            }
            format.Create(record, fileName, args);
        });
        // A created movie gets zero here whatever its format says, unlike an opened one.
        movie.FramesDepend = 0;
    });
}

// The texts reach the format only while it is writing and has the operation; in other open movies
// they are dropped without an error.
void MviSetCustomInfo(QMviRec& movie, const std::string* texts) {
    Monitored("conform.MviSetCustomInfo", [&] {
        if (!Open(movie)) {
            ErrSet(kErrFamilyMovie, 1);
            return;
        }
        if (MviWriting(movie) && movie.Format->SetCustomInfo)
            movie.Format->SetCustomInfo(movie.File, texts);
    });
}

namespace {
// A file open for writing whose format has the operation; otherwise the
// error is recorded.
bool CanWrite(const QMviRec& movie, bool hasOperation) {
    // The state is tested before the operation, so a movie opened for reading gives error 2 even
    // if its format could not save at all.
    if (!Open(movie) || !MviWriting(movie)) {
        ErrSet(kErrFamilyMovie, 2);
        return false;
    }
    if (!hasOperation) {
        ErrSet(kErrFamilyMovie, 1);
        return false;
    }
    return true;
}
} // namespace

void MviImgSave(QMviRec& movie, Qimg& image) {
    Monitored("conform.MviImgSave", [&] {
        // The argument is evaluated before CanWrite can look at the record, so Format needs its
        // own null test here.
        if (CanWrite(movie, movie.Format && movie.Format->ImgSave))
            movie.Format->ImgSave(movie.File, image);
    });
}

void MviSndSave(QMviRec& movie, Qsnd& sound) {
    Monitored("conform.MviSndSave", [&] {
        if (CanWrite(movie, movie.Format && movie.Format->SndSave))
            movie.Format->SndSave(movie.File, sound);
    });
}

// Closes the format's file if it has a close operation, then releases the record whether or not
// that worked.
void MviClose(QMviRec& movie) {
    Monitored("conform.MviClose", [&] {
        if (!Open(movie)) {
            movie = QMviRec{};
            return;
        }
        // Both pointers are copied out because the movie is emptied before Close runs. If Close
        // throws, the caller is left with an empty record, and closing again does nothing.
        const QMviFormat* format = movie.Format;
        void* record = movie.File;
        movie = QMviRec{};
        try {
            if (format->Close)
                format->Close(record);
        } catch (...) {
            format->Destroy(record);
            MemFree(record);
            throw;
        }
        // Destroy works on the record in place, so it has to precede the release of the memory.
        format->Destroy(record);
        MemFree(record);
    });
}

} // namespace framemill
