// Ogg Vorbis files through the wrapper's entry points and vorbisfile.

#include "converter/engine/formats/FF_OGG.h"

#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FF_AVI.h"
#include "converter/engine/sound/SndBasic.h"

namespace framemill {

namespace {

// Decodes Ogg Vorbis files to 16-bit PCM and encodes PCM into new ones, with a QOggFile holding
// the state of one stream. OggOpen, OggSeek and OggLoad serve reading; for writing, OggCreate
// notes the name, OggSave opens the encoder on its first sound, and OggClose finishes the stream.
// The writing flag separates the two uses, and Lib.position counts samples in both. OggMviFormat
// offers the functions as a table for sound.
constexpr LONG kMovieWrite = 2;
constexpr LONG kMovieOpen = 6;
constexpr LONG kMovieCreate = 8;

// Holds for reading only: there the encoder field points to the block OggOpen allocated for
// vorbisfile, while in writing it is the encoder's own state.
OggVorbis_File* State(QOggFile& file) {
    return static_cast<OggVorbis_File*>(file.Lib.encoder);
}

// Releases what a failed open holds.
void CloseQuietly(QOggFile& file) {
    if (!file.Lib.writing) {
        // The decoder is cleared before its block is freed, as its state lives in that memory. The
        // reset below then drops the stale pointer.
        ov_clear_2(file.Lib.file, file.Lib.encoder);
        BYTE* block = static_cast<BYTE*>(file.Lib.encoder);
        MemFree(block);
    }
    file = QOggFile{};
}

} // namespace

void OggOpen(QOggFile& file, const std::string& fileName) {
    Monitored("FF_OGG.OggOpen", [&] {
        file = QOggFile{};
        try {
            BYTE* block = nullptr;
            _memalloc_(block, OV_FILE_STATE_BYTES, __LINE__, 0, "FF_OGG.OggOpen.state");
            // Stored before the open, so that CloseQuietly finds the block and frees it if a later
            // step fails.
            file.Lib.encoder = block;
            if (ov_open_2(&file.Lib.file, fileName.c_str(), block, nullptr, 0) < 0)
                ErrSet(kErrFamilyMovie, kMovieOpen);
            const vorbis_info* info = ov_info(State(file), -1);
            if (!info || info->channels < 1 || info->channels > 8 || info->rate < 1 || info->rate > 768000)
                ErrSet(kErrFamilyMovie, kMovieOpen);
            WaveMakeFormat(file.Lib.format, static_cast<LONG>(info->rate), info->channels, 16);
            // vorbisfile gives a negative total for a stream it cannot seek; that counts as 0
            // samples, and OggInfo then reports no sound.
            const ogg_int64_t total = ov_pcm_total(State(file), -1);
            file.Lib.samples = total > 0 ? static_cast<LONG>(total & 0x7FFFFFFF) : 0;
            file.FileName = fileName;
        } catch (...) {
            CloseQuietly(file);
            throw;
        }
    });
}

void OggInfo(const std::string& fileName, QffInfo& info) {
    Monitored("FF_OGG.OggInfo", [&] {
        info.FileSize = FFFileSize(fileName);
        QOggFile file;
        OggOpen(file, fileName);
        info.Sound.FileFormat = file.Lib.format;
        info.Sound.PcmFormat = file.Lib.format;
        info.Sound.SampleCount = file.Lib.samples;
        info.Sound.HasSound = file.Lib.samples > 0 ? -1 : 0;
        info.Sound.Supported = info.Sound.HasSound;
        info.Sound.CodecName = "Ogg Vorbis audio codec";
        OggClose(file);
    });
}

void OggSeek(QOggFile& file, LONG position) {
    Monitored("FF_OGG.OggSeek", [&] {
        if (file.Lib.writing || !file.Lib.file)
            return;
        // The sample asked for is the next one read.
        if (ov_pcm_seek(State(file), position) >= 0)
            file.Lib.position = position;
    });
}

void OggLoad(QOggFile& file, Qsnd& sound, LONG position, LONG flags, LONG count) {
    Monitored("FF_OGG.OggLoad", [&] {
        // Flag 1 allows reading on without a seek, but only when the position is where the last
        // read ended.
        if (!(flags & 1) || position != file.Lib.position)
            OggSeek(file, position);
        const LONG align = file.Lib.format.nBlockAlign;
        sound.Samples = 0;
        if (file.Lib.writing || !file.Lib.file || align <= 0 || count <= 0)
            return;
        _sndalloc_(sound, count * align, __LINE__, "FF_OGG.OggLoad.sound");
        sound.Samples = 0;
        LONG filled = 0;
        // ov_read may return less than asked, so it is called until the buffer is full. For 3000
        // stereo samples the buffer takes 12000 bytes; a first read of 4096 gives 1024 samples and
        // leaves 7904 bytes. A result of 0 is the end and a negative one an error, and both leave
        // a shorter sound.
        while (sound.Samples < count) {
            const long got = ov_read(State(file), reinterpret_cast<char*>(sound.Data) + filled,
                                     static_cast<int>(count * align - filled), 0, 2, 1, &file.Lib.section);
            if (got <= 0)
                break;
            filled += static_cast<LONG>(got);
            sound.Samples = filled / align;
        }
        file.Lib.position += sound.Samples;
        sound.Format = file.Lib.format;
    });
}

// Nothing is written yet. If no sound follows, OggClose finds started unset, and a file already
// there under this name stays as it was.
void OggCreate(QOggFile& file, const std::string& fileName) {
    Monitored("FF_OGG.OggCreate", [&] {
        file = QOggFile{};
        file.Lib.writing = -1;
        file.FileName = fileName;
    });
}

void OggSave(QOggFile& file, Qsnd& sound) {
    Qsnd temp;
    Monitored("FF_OGG.OggSave", [&] {
        if (!file.Lib.writing || !sound.Data || sound.Samples <= 0)
            return;
        if (!file.Lib.started) {
            FDelete(file.FileName);
            if (!ov_create(&file.Lib, file.FileName.c_str()))
                ErrSet(kErrFamilyMovie, kMovieCreate);
            file.Lib.format = sound.Format;
            file.Lib.started = -1;
        }
        // The first sound sets the format, and later ones are brought to it. The result may refer
        // to temp, which is therefore freed after the write.
        const Qsnd& out = SndInFormat(sound, file.Lib.format, temp);
        const long bytes = out.Samples * file.Lib.format.nBlockAlign;
        if (ov_write(file.Lib.encoder, out.Data, bytes) != bytes)
            ErrSet(kErrFamilyMovie, kMovieWrite);
        file.Lib.position += out.Samples;
        SndFree(temp);
    });
    SndFree(temp);
}

void OggClose(QOggFile& file) {
    Monitored("FF_OGG.OggClose", [&] {
        if (file.Lib.writing) {
            // Taken out before the record is reset, so the record is empty even when ov_close
            // reports a failure.
            void* encoder = file.Lib.started ? file.Lib.encoder : nullptr;
            file = QOggFile{};
            // A stream that cannot be finished is not a good file.
            if (encoder && ov_close(encoder) != 0)
                ErrSet(kErrFamilyMovie, kMovieWrite);
            return;
        }
        CloseQuietly(file);
    });
}

const QMviFormat* OggMviFormat() {
    static const QMviFormat format = [] {
        QMviFormat f;
        f.Name = "OGG";
        f.RecordBytes = sizeof(QOggFile);
        f.Construct = MviConstruct<QOggFile>;
        f.Destroy = MviDestroy<QOggFile>;
        f.Open = [](void* r, const std::string& name) { OggOpen(*static_cast<QOggFile*>(r), name); };
        f.SndLoad = [](void* r, Qsnd& sound, LONG first, LONG flags, LONG count) {
            OggLoad(*static_cast<QOggFile*>(r), sound, first, flags, count);
        };
        f.Create = [](void* r, const std::string& name, const QMviCreateArgs&) {
            OggCreate(*static_cast<QOggFile*>(r), name);
        };
        f.SndSave = [](void* r, Qsnd& sound) { OggSave(*static_cast<QOggFile*>(r), sound); };
        f.Close = [](void* r) { OggClose(*static_cast<QOggFile*>(r)); };
        // The views point into the record, which OggOpen and OggClose reset in place, so they hold
        // as long as the record does.
        f.BindViews = [](void* r, QMviViews& v) {
            const QOggFile& file = *static_cast<QOggFile*>(r);
            v.SamplePos = &file.Lib.position;
            v.Writing = &file.Lib.writing;
            v.PcmFormat = &file.Lib.format;
            v.HasSound = &file.HasSound;
        };
        return f;
    }();
    return &format;
}

} // namespace framemill
