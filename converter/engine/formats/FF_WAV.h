#pragma once
// WAV files: RIFF WAVE files of any wave format the audio compression
// streams can decode to PCM are read, PCM (or the format of the first sound
// saved) is written, through the multimedia file functions. A written file
// is 46 bytes of header, "RIFF", "fmt " (18 bytes) and "data", then the
// samples and a pad byte after an odd size; its header is completed at
// close. Chunks of an input other than "fmt " and "data" are passed over.
//
// Every size read from the file is checked against the file: a "data" chunk
// that claims more than the file holds is read as far as it goes, a format
// or chunk that runs past the file gives "Cannot open WAV file.".
//
// Errors: family 13: 1 "Cannot open WAV file.", 2 "Cannot create WAV
// file.", 3 "Cannot read from WAV file.", 4 "Cannot write to WAV file.",
// 5 "Cannot seek in WAV file."; family 19 while measuring a compressed
// file; family 20 with the multimedia file functions' code while finishing
// or closing a file.

#include <string>

#include "converter/engine/formats/FFDispatch.h"
#include "converter/engine/formats/UniFile.h"
#include "converter/engine/sound/SndBasic.h"
#include "platform/mm/Mmio.h"

namespace framemill {

// The header bytes before the samples of a written file.
constexpr LONG kWavDataOffset = 46;

struct QWavFile {
    HMMIO Handle = nullptr;
    MMCKINFO Data{};   // writing: its size counts the bytes written
    QSndStream Stream; // writing: the sample position counts samples written
    BOOL Writing = 0;
    BOOL DataPosSet = 0;
    BOOL OpenedOk = 0;
    QWaveConv Conv;
    BOOL Reopen = 0;
    BOOL HasSound = -1;
};

// Finds a chunk (flags MMIO_FINDCHUNK, MMIO_FINDRIFF, MMIO_FINDLIST, or 0
// for the next one) below parent, reading over the chunks before it; the
// mmio result (a chunk not found with no flags counts as found).
MMRESULT FindChunkAndKeepExtras_(HMMIO handle, MMCKINFO& chunk, const MMCKINFO* parent, UINT flags);
void ReadIntoExtra_(HMMIO handle, const MMCKINFO& chunk);

void WAVOpen(QWavFile& file, const std::string& fileName);
void WAVInfo(const std::string& fileName, QffInfo& info);
void WAVSeek(QWavFile& file, LONG position);
void WAVLoad(QWavFile& file, Qsnd& sound, LONG position, LONG flags, LONG count);
void WAVCreate(QWavFile& file, const std::string& fileName);
// A sound in another format than the file's is converted to it first.
void WAVSave(QWavFile& file, Qsnd& sound);
void WAVClose(QWavFile& file);

const QMviFormat* WAVMviFormat();

} // namespace framemill
