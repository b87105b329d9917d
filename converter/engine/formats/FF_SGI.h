#pragma once
// SGI images: one byte per channel, one to four channels, verbatim or
// run-length encoded, rows stored bottom to top in channel planes. Read, and
// written as three-channel images.

#include <string>

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"
#include "converter/engine/formats/UniFile.h"

namespace framemill {

// An open SGI file: the header's fields in host order after swapping.
struct SgiFile {
    LONG Handle = 0;
    LONGLONG FileSize = 0;
    BOOL Supported = 0;
    WORD Signature = 0; // 474
    BYTE Storage = 0;   // 0 verbatim, 1 RLE
    BYTE BytesPerChannel = 0;
    WORD Dimension = 0;
    WORD Width = 0;
    WORD Height = 0;
    WORD Channels = 0;
    LONG MinValue = 0;
    LONG MaxValue = 0;
    LONG ColourMapId = 0;
};

constexpr LONG kSgiHeaderBytes = 512;

// Opens for reading and reads the header: a signature other than 474
// records (7, 2). The file stays open.
void SGIOpen_(SgiFile& file, const std::string& fileName);
// Unsupported files record (7, 1), damaged run-length rows (7, 3). One
// channel loads as 8-bit grey, two as 8-bit grey (the second channel is
// dropped), three as 24 bits and four as 32 bits.
void SGILoad(const std::string& fileName, Qimg& image);
void SGISave(const std::string& fileName, Qimg& image);
// Non-zero: run-length encoded output (the first choice), zero verbatim.
void SGISetOptions(LONG flag);

// One channel of one row compressed into out (room for 2 x count + 2
// bytes); returns the length, terminating zero included.
LONG SGICompressRow(const BYTE* in, LONG count, BYTE* out);
// Decodes a compressed row into count bytes; stops at a zero count, at the
// end of the input or when the row is full. Returns the bytes written.
LONG SGIDecodeRow(const BYTE* in, LONG inBytes, BYTE* out, LONG count);

void SGIInfo(const std::string& fileName, QffInfo& info);
// Takes the prepared RLE choice of an output's save options.
void SGISetSaveOpts(const QffSaveOpts& options);

} // namespace framemill
