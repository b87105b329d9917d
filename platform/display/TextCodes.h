#pragma once
// The suite's 8-bit text for other programs: shown as UTF-8, bytes that are
// not valid UTF-8 read as Latin-1.

#include <string>

#include "platform/base/Types.h"

namespace kn {

// Valid UTF-8 sequences stay; every other byte becomes the UTF-8 of its
// Latin-1 character.
KN_EXPORT std::string Utf8OfText(const std::string& text);
// UTF-8 as Latin-1; characters Latin-1 has not become '?'.
KN_EXPORT std::string Latin1OfUtf8(const std::string& utf8);

} // namespace kn
