// Takes the input as a command line of the paint program. The parser never
// reads past the given length, refuses lines over its limit, and a file it
// returns is the trimmed tail of the text, never with blanks or quotes at
// its ends.

#include <cstdint>
#include <cstring>
#include <string.h>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "paintapp/document/OpenRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192)
        return 0;
    std::vector<char> text(data, data + size); // exactly the bytes given, no terminator
    OpenRequest request;
    FrbCommandLine out;
    int result = FrbParseCommandLine(text.data(), int(text.size()), request, out);
    CHECK(result >= -1 && result <= 1);
    size_t length = strnlen(text.data(), text.size());
    if (result == -1) {
        CHECK(length > size_t(FRB_CMDLINE_MAX));
        CHECK(request.nKind == FRB_OPEN_UNSET);
        return 0;
    }
    if (result == 0) {
        CHECK(out.strFile.empty());
        CHECK(request.nKind == FRB_OPEN_UNSET);
        return 0;
    }
    CHECK(!out.strFile.empty());
    const char first = out.strFile.front(), last = out.strFile.back();
    CHECK(first != ' ' && first != '"' && first != '\t');
    CHECK(last != ' ' && last != '"' && last != '\t');
    CHECK(memmem(text.data(), length, out.strFile.data(), out.strFile.size()) != nullptr);
    CHECK(request.nKind == 1 || request.nKind == 2 || request.nKind == 3 || request.nKind == 52);
    CHECK(request.nRateDen == 1 || request.nRateDen == 1000);
    return 0;
}
