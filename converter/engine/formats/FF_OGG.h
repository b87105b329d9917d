#pragma once
// Ogg Vorbis audio files through the Ogg Vorbis wrapper: read as 16-bit PCM
// at the stream's rate and channel count, written from the format of the
// first sound saved (later sounds in another format are converted to it).
//
// Errors: (12, 6) "Cannot open movie file." when the wrapper refuses the
// input, (12, 8) "Cannot create movie file." when it refuses the output,
// (12, 2) "Cannot write to movie file." when encoding or finishing fails.

#include <string>

#include "converter/engine/formats/FFDispatch.h"
#include "converter/engine/formats/UniFile.h"
#include "platform/codecs/vorbis/OggVorbis.h"

namespace framemill {

// One open Ogg Vorbis file: the wrapper's record (reading: the decoder
// state block in its first field and the file handle in its second;
// writing: the encoder), then the name.
struct QOggFile {
    OV_OUTPUT Lib{};
    std::string FileName;
    BOOL HasSound = -1;
};

void OggOpen(QOggFile& file, const std::string& fileName);
void OggInfo(const std::string& fileName, QffInfo& info);
void OggSeek(QOggFile& file, LONG position);
void OggLoad(QOggFile& file, Qsnd& sound, LONG position, LONG flags, LONG count);
void OggCreate(QOggFile& file, const std::string& fileName);
void OggSave(QOggFile& file, Qsnd& sound);
void OggClose(QOggFile& file);

const QMviFormat* OggMviFormat();

} // namespace framemill
