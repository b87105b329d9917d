#pragma once
// XPM images through the image library's entry points, read and written as
// 24-bit images.

#include <string>

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"
#include "converter/engine/formats/UniFile.h"

namespace framemill {

// A file the library cannot read records (7, 8).
void XPMLoad(const std::string& fileName, Qimg& image);
// A file the library cannot write records (7, 11).
void XPMSave(const std::string& fileName, Qimg& image);

void XPMInfo(const std::string& fileName, QffInfo& info);

} // namespace framemill
