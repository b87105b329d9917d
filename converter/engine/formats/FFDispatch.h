#pragma once
// The one table through which the universal layer (UniFile.h) and the movie
// layer (Mvi.h) reach every file format: per format id its information
// procedure, its still-image loader and saver, the procedure that takes its
// prepared save options, and its movie and sound operations. A format that
// is not in the table answers as an unknown one: FFInfo records (14, 2),
// ImgLoad and ImgSave (7, 2), MviOpen and MviCreate (12, 1).
//
// Adding a format is one row in FFDispatch.cpp.

#include <new>
#include <string>

#include "converter/engine/formats/UniFile.h"

namespace framemill {

// The arguments a movie or sound format may take when it is created.
struct QMviCreateArgs {
    double FrameRate = 0;
    LONG Interleave = 0;
    LONG FrameCount = 0;
};

// The operations of a movie or sound format on its own record, which the
// movie layer allocates (RecordBytes of zeroed tracked memory), constructs
// and destroys. A null operation is one the format does not have: frame and
// sound procedures then record (12, 1) (a sound load delivers no samples),
// setting the position and the custom texts does nothing.
struct QMviFormat {
    const char* Name = ""; // in the tags of the record's block: "conform.MviOpen.mf.<Name>"
    size_t RecordBytes = 0;
    BOOL FramesDepend = 0; // each frame is built on the one before
    void (*Construct)(void* record) = nullptr;
    void (*Destroy)(void* record) = nullptr;
    void (*Open)(void* record, const std::string& fileName) = nullptr;
    void (*ImgLoad)(void* record, Qimg& image, LONG frame, LONG flags) = nullptr;
    void (*SetPos)(void* record, LONG frame) = nullptr;
    void (*SndLoad)(void* record, Qsnd& sound, LONG first, LONG flags, LONG count) = nullptr;
    void (*Create)(void* record, const std::string& fileName, const QMviCreateArgs& args) = nullptr;
    void (*ImgSave)(void* record, Qimg& image) = nullptr;
    void (*SndSave)(void* record, Qsnd& sound) = nullptr;
    void (*SetCustomInfo)(void* record, const std::string* texts) = nullptr; // four texts
    void (*Close)(void* record) = nullptr;
    void (*BindViews)(void* record, QMviViews& views) = nullptr;
};

// Constructs and destroys a record of type T in the movie layer's block.
template <typename T> void MviConstruct(void* record) {
    new (record) T();
}
template <typename T> void MviDestroy(void* record) {
    static_cast<T*>(record)->~T();
}

// One format. Null fields are what the format does not offer.
struct QffFormat {
    LONG Id = 0;
    void (*Info)(const std::string& fileName, QffInfo& info) = nullptr;
    void (*Load)(const std::string& fileName, Qimg& image) = nullptr;
    void (*Save)(const std::string& fileName, Qimg& image) = nullptr;
    // Takes the prepared values of the save options before an output of
    // this format is created.
    void (*SetSaveOpts)(const QffSaveOpts& options) = nullptr;
    // The movie and sound operations, or null for a still-image format.
    const QMviFormat* (*Movie)() = nullptr;
};

// The row of a format id, or null when the converter has none.
const QffFormat* FFFormatOf(LONG formatId);

} // namespace framemill
