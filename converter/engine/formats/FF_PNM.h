#pragma once
// Portable any-map images: grey ("P2" text, "P5" binary) and colour ("P3"
// text, "P6" binary), with maximum values up to 65535 (two-byte samples
// above 255). Read, and written as "P3" or "P6" with maximum 255.

#include <string>

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"
#include "converter/engine/formats/UniFile.h"

namespace framemill {

struct PnmFile {
    LONG Handle = 0;
    BOOL Ascii = 0; // "P2" and "P3"
    BOOL Supported = 0;
    LONG Width = 0;
    LONG Height = 0;
    LONG BytesPerPixel = 0;
    LONG BitsPerPixel = 0; // 8 or 24; 0 for a kind that is not supported
    LONG Shift = 0;        // samples up to 255 are shifted left by this
    LONGLONG FileSize = 0;
    LONG MaxValue = 0;
    LONG HeaderBytes = 0; // where binary samples begin
};

// Parses the header: a first character other than "P" records (7, 2). Sizes
// outside 4 to 4096 and maximum values outside 1 to 65535 are not supported.
void PNMOpen_(PnmFile& file, const std::string& fileName);
// Unsupported files record (7, 1); text that ends early (7, 9).
void PNMLoad(const std::string& fileName, Qimg& image);
void PNMSave(const std::string& fileName, Qimg& image);
// Non-zero: "P3" text output; zero (the first choice): "P6" binary.
void PNMSetOptions(LONG flag);

void PNMInfo(const std::string& fileName, QffInfo& info);
// Takes the prepared ASCII choice of an output's save options.
void PNMSetSaveOpts(const QffSaveOpts& options);

} // namespace framemill
