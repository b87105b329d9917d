#pragma once
// JPEG images through the image library's entry points: grey files load as
// 8-bit images with the grey ramp, colour files as 24 bits; images are
// written as 24-bit JFIF files at the unit's quality.

#include <string>

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"
#include "converter/engine/formats/UniFile.h"

namespace framemill {

// A file the library cannot read records (7, 8).
void JPGLoad(const std::string& fileName, Qimg& image);
// A file the library cannot write records (7, 11).
void JPGSave(const std::string& fileName, Qimg& image);
// Clamps the quality of later saves to 0 to 100 (the unset mark leaves it)
// and returns the quality in force; 85 before any call.
LONG JPGSetOptions(LONG quality);

void JPGInfo(const std::string& fileName, QffInfo& info);
// Takes the prepared quality of an output's save options.
void JPGSetSaveOpts(const QffSaveOpts& options);

} // namespace framemill
