#pragma once
// The converter's sound record and its operations: every stretch of audio
// that moves between readers, effects and writers is a Qsnd, a tracked
// block of sample bytes with its wave format and its length in sample
// frames. Beside it: conversion between wave formats through the audio
// compression streams of the platform (QWaveConv), and the streaming loader
// through which the WAV and AVI readers deliver compressed audio as PCM
// (QSndStream and SndLoad).
//
// Errors are recorded through the monitor (Errors.h) and end the monitored
// block: family 8 (audio) 1 conversion error, 2 the compression stream
// left source unconverted (its destination was too small), 3 no wave
// conversion, 4 invalid audio format; family 19 with the stream's own
// result code. Quiet exits (nothing to do, a position beyond the end) leave
// the records unchanged and record nothing.

#include <string>

#include "platform/base/Types.h"
#include "platform/mm/Acm.h"

namespace framemill {

struct Qsnd {
    BYTE* Data = nullptr; // a tracked block
    LONG Allocated = 0;   // bytes the block holds
    LONG Samples = 0;     // sample frames; bytes used = Samples x block alignment
    WAVEFORMATEX Format{};
};

// A wave-format conversion: one stream, or, when a compressed source must
// first be decoded to a PCM format that is neither the source nor the
// destination, a decoding stream into that PCM format and a second stream
// from it to the destination.
struct QWaveConv {
    HACMSTREAM Stream = nullptr;
    ACMSTREAMHEADER Header{};
    DWORD Flags = 0; // for the next call
    HACMSTREAM PcmStream = nullptr;
    ACMSTREAMHEADER PcmHeader{};
    DWORD PcmFlags = 0;
    WAVEFORMATEX Intermediate{};
};

// The compressed-audio stream state a reader keeps in its open-file record.
struct QSndStream {
    WAVEFORMATEX* SrcFormat = nullptr; // the file's wave format, with its extra bytes
    LONG SrcFormatSize = 0;
    WAVEFORMATEX DstFormat{}; // its block alignment sizes every request
    BYTE* Leftover = nullptr; // converted bytes not delivered yet (tracked)
    LONG LeftoverLength = 0;
    LONG LeftoverPos = 0;
    LONG BlocksRead = 0;
    LONG BlocksTotal = 0;
    BOOL End = 0; // every source block has been read
    LONG SamplePos = 0;
    LONG SampleCount = 0;
    double FramesPerBlock = 0; // destination frames per source block
    BOOL Uncompressed = 0;     // the reader does not call SndLoad
};

// The read routine of SndLoad: reads source data into a tracked block it
// allocates in buffer and reports its bytes and the whole source blocks in
// them. SndLoad frees the block.
using SndReadProc = void (*)(void* reader, BYTE*& buffer, LONG wanted, LONG& bytesRead, LONG& blocksRead);

// PCM, 1 channel, 22050 samples per second, 8 bits.
WAVEFORMATEX SndDefaultFormat();

void WaveMakeFormat(WAVEFORMATEX& format, LONG samplesPerSecond, LONG channels, LONG bitsPerSample);
// False when bits, rate or channels is 0; otherwise completes the block
// alignment and the bytes per second from them.
bool WaveFormatValid(WAVEFORMATEX& format);
// The first 16 bytes differ (everything but the extra size).
bool WaveFormatDiffers(const WAVEFORMATEX& a, const WAVEFORMATEX& b);

void _sndalloc_(Qsnd& buffer, LONG bytes, int line, const std::string& tag);
void SndFree(Qsnd& buffer);
void SndAddSilence(Qsnd& buffer, LONG samples);
void SndMakeSilence(Qsnd& buffer, LONG samples, const WAVEFORMATEX& format);
void SndJoin(Qsnd& buffer, const Qsnd& addition);
void SndMove(const Qsnd& source, Qsnd& destination, LONG start, LONG count);
void SndDelete(Qsnd& buffer, LONG start, LONG count);
// Source and destination may be the same record.
void SndConvert(Qsnd& source, Qsnd& destination, const WAVEFORMATEX& format);
void SndLoad(void* reader, QWaveConv& converter, QSndStream& stream, SndReadProc read, LONG samples,
             Qsnd& buffer);

// The sound in the format: the sound itself, or a copy converted into temp
// (which the caller frees).
const Qsnd& SndInFormat(Qsnd& sound, const WAVEFORMATEX& format, Qsnd& temp);
// Moves a reader's stream to a PCM position: the source block that holds
// it, or the last block for a position beyond the end. The leftover and the
// end flag are cleared and an open conversion is closed; the block is
// returned and the stream's sample position set.
LONG SndStreamSeek(QSndStream& stream, QWaveConv& converter, LONG position);

void WaveConvertInit(QWaveConv& converter, const WAVEFORMATEX& source, const WAVEFORMATEX& destination);
void WaveConvert(QWaveConv& converter, const BYTE* source, BYTE* destination,
                 const WAVEFORMATEX& destinationFormat, const WAVEFORMATEX& sourceFormat, LONG& produced,
                 LONG capacity, LONG sourceBytes);
void WaveConvertDone(QWaveConv& converter);

} // namespace framemill
