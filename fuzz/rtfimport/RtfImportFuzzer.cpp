// The input as an RTF document read into a text object (the reader under
// CObjText::fnRTFFileToObject, in text mode), every font completed with
// one face. The reader ends with one of its results; the characters it
// put out number at most the bytes it read.
//
// Seeds: small RTF documents, for instance those the text import tests
// write, or what enscript -w rtf makes of a text.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/kernel/TextFile.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/RtfReader.h"

namespace {

void CALLBACK Complete(CzFont* font, LOGFONTA*, CDC*) {
    std::memset(font->logFont.lfFaceName, 0, LF_FACESIZE);
    std::strcpy(font->logFont.lfFaceName, "DejaVu Sans");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384)
        return 0;
    static const std::string path = "/tmp/fuzz-rtfimport-" + std::to_string(getpid()) + ".rtf";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    kn::TextFile file;
    CHECK(file.Open(path.c_str()));
    CObjText text;
    int result = zvxReadRtf(text, file, nullptr, Complete);
    file.Close();
    std::remove(path.c_str());
    CHECK(result >= 0 && result <= 7);
    CHECK(text.fnGetText()->fnGetCharNo() <= static_cast<int>(size));
    return 0;
}
