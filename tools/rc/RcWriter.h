#pragma once
// Writes the compiled resources as a C++ source that registers them with
// the window layer when its module loads, and the build's dependency file.

#include <string>
#include <vector>

#include "tools/rc/RcCompiler.h"

namespace kn::rc {

bool WriteSource(const std::string& path, const std::string& script, const std::vector<Resource>& resources);
bool WriteDepfile(const std::string& path, const std::string& output, const std::vector<std::string>& files);

} // namespace kn::rc
