#pragma once
// The Ogg Vorbis wrapper. Beside the decoding functions of vorbisfile
// (ov_info, ov_pcm_total, ov_pcm_seek, ov_read and the rest, declared by
// vorbisfile's own header), it offers:
// - ov_open_2 and ov_clear_2: a file opened and closed by name, its
//   decoder state kept in a block the caller provides;
// - ov_create, ov_write and ov_close: Ogg Vorbis encoding of interleaved
//   little-endian PCM (8-bit unsigned or 16-bit signed, 1 to 8 channels) at
//   the encoder's own quality.
//
// The encoder is given no format when it is created: it takes the PCM wave
// format from the caller's output record (OV_OUTPUT) when the first
// ov_write arrives, so that the record's format may be filled in between.

#include <vorbis/vorbisfile.h>

#include "platform/base/Types.h"
#include "platform/mm/MmSystem.h"

// The bytes of the decoder state block ov_open_2 fills.
#define OV_FILE_STATE_BYTES 4096
static_assert(sizeof(OggVorbis_File) <= OV_FILE_STATE_BYTES, "the decoder state fits its block");

// The head of an Ogg Vorbis output record as the caller keeps it, fields
// in this order: the encoder that ov_create stores, the decoder's file
// handle (unused while writing), sample counts, the bitstream section,
// flags, and the PCM wave format the encoder takes at its first ov_write.
typedef struct OV_OUTPUT {
    void* encoder;
    void* file;
    LONG samples;
    LONG position;
    int section;
    BOOL writing;
    BOOL started;
    WAVEFORMATEX format;
} OV_OUTPUT;

// Opens a file for decoding into state (OV_FILE_STATE_BYTES bytes);
// *handle receives its file handle. 0 on success, negative on failure
// (nothing stays open then). initial and ibytes are unused and must be 0.
KN_EXPORT int ov_open_2(void** handle, const char* name, void* state, const char* initial, long ibytes);
// Closes what ov_open_2 opened; an empty handle or state is accepted.
KN_EXPORT int ov_clear_2(void* handle, void* state);
// Creates the file and an encoder for it in output->encoder. Non-zero on
// success.
KN_EXPORT int ov_create(OV_OUTPUT* output, const char* name);
// Encodes bytes of PCM; the bytes taken, or negative on failure.
KN_EXPORT long ov_write(void* encoder, const void* pcm, long bytes);
// Finishes the stream and closes the file; 0 on success.
KN_EXPORT int ov_close(void* encoder);
