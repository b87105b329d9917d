// Takes the input as a document's font table. A table is read only when
// every entry it counts was there: a count of n needs at least 4 + 5 n
// bytes; a refused table leaves error 4020 behind.

#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/tests/ArchiveBytes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CvxObjs.h"
#include "vectorapp/tools/TextFonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    const mfctest::Bytes input(data, data + size);
    CvxObjs objs;
    c32ResetDLLErrInfo();
    BOOL ok = FALSE;
    mfctest::Load(input, [&](CArchive& ar) { ok = ReadFontTable(ar, objs); });
    if (ok) {
        CHECK(size >= 4);
        uint32_t count = 0;
        for (int i = 0; i < 4; ++i)
            count |= static_cast<uint32_t>(data[i]) << (8 * i);
        CHECK(4 + 5ull * count <= size);
    } else {
        CHECK(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == 4020);
    }
    return 0;
}
