#pragma once
// Internal: the clipboard formats as other programs on the screen know them.
// CF_TEXT is UTF-8 text (also offered as text/plain and Latin-1 STRING) with
// LF line ends, CF_DIB a PNG (also BMP) image, CF_WAVE a wave file as it is,
// and a registered format "Name" the bytes of "application/x-kinovia-Name".
// What comes from other programs is checked before it becomes a block.

#include <string>
#include <vector>

#include "platform/kernel/Memory.h"
#include "platform/user/UserTypes.h"

namespace kn::user {

// A copy of one format's data when the clipboard was closed.
struct ClipboardCopy {
    UINT format = 0;
    std::string name; // registered formats
    std::vector<uint8_t> bytes;
};

// The types other programs are offered for these formats, best first.
KN_EXPORT std::vector<std::string> ExchangeTypes(const std::vector<ClipboardCopy>& formats);
// The bytes of one offered type; false when it cannot be made.
KN_EXPORT bool ExportType(const std::vector<ClipboardCopy>& formats, const std::string& type,
                          std::vector<uint8_t>* out);

// The formats another program's types give (registered names through
// `registered`, which registers a name and gives its format).
KN_EXPORT std::vector<UINT> FormatsOfTypes(const std::vector<std::string>& types,
                                           UINT (*registered)(const char* name));
// The type to ask another program for to make `format` ("" when none of
// `types` gives it), and the block made from its bytes (null when they are
// not what they claim to be).
KN_EXPORT std::string TypeForFormat(UINT format, const std::string& name,
                                    const std::vector<std::string>& types);
KN_EXPORT HGLOBAL ImportType(UINT format, const std::string& type, const std::vector<uint8_t>& bytes);

// Line ends: CR LF to LF, and a lone LF to CR LF.
KN_EXPORT std::string ToLf(const std::string& text);
KN_EXPORT std::string ToCrLf(const std::string& text);

} // namespace kn::user
