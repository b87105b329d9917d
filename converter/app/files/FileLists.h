#pragma once
// The edit list as a file list (vflformat.h): importing a list's text adds
// its files at two insertion points, exporting gives the text of every
// video block and then of every audio file block.

#include <string>

#include "platform/base/Types.h"

namespace framemill {

void ListImportText(const std::string& text, const std::string& folder, LONG videoIndex, LONG audioIndex);
// The versatile form with vfl set, else the simple list.
void ListExportText(bool vfl, std::string& text);

} // namespace framemill
