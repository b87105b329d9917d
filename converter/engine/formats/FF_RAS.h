#pragma once
// Sun raster images of 8, 24 and 32 bits, raw or byte-encoded, with an
// optional colour map. Rows are padded to an even number of bytes, as the
// format requires. Read, and written at 8 or 24 bits.

#include <string>

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"
#include "converter/engine/formats/UniFile.h"

namespace framemill {

struct RasFile {
    LONG Handle = 0;
    LONGLONG FileSize = 0;
    BOOL Supported = 0;
    DWORD Signature = 0; // 0x59A66A95
    DWORD Width = 0;
    DWORD Height = 0;
    DWORD Depth = 0;
    DWORD Length = 0;
    DWORD Type = 0; // 2 byte-encoded, 3 red-green-blue order
    DWORD MapType = 0;
    DWORD MapLength = 0;
};

constexpr DWORD kRasSignature = 0x59A66A95;

// Reads and checks the header: another signature records (7, 2).
void RASOpen_(RasFile& file, const std::string& fileName);
// Unsupported files record (7, 1). 32-bit files load as 24 bits.
void RASLoad(const std::string& fileName, Qimg& image);
void RASSave(const std::string& fileName, Qimg& image);
// Non-zero: byte-encoded output (type 2, the first choice); zero: type 1.
void RASSetOptions(LONG flag);

// One row byte-encoded into out (room for 2 x count bytes); returns the length.
LONG RASCompressRow(const BYTE* in, LONG count, BYTE* out);
// Decodes byte-encoded data into at most count bytes; returns the bytes written.
LONG RASDecode(const BYTE* in, LONG inBytes, BYTE* out, LONG count);

void RASInfo(const std::string& fileName, QffInfo& info);
// Takes the prepared RLE choice of an output's save options.
void RASSetSaveOpts(const QffSaveOpts& options);

} // namespace framemill
