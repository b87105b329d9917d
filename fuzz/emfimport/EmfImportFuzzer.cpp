// The input as an enhanced metafile (SetEnhMetaFileBits) converted into
// shape objects for a 64 x 48 frame. A metafile that loads hands back
// exactly its bytes; the conversion ends in 1, 0 or -1, and every object it
// makes has its paths.
//
// Seeds: any enhanced metafile, for instance those the import tests write.

#include <cstdint>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/gdi/Gdi.h"
#include "vector/objects/import/CzEmfConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(size), data);
    if (!emf)
        return 0;
    UINT n = GetEnhMetaFileBits(emf, 0, nullptr);
    CHECK(n <= size);
    std::vector<BYTE> back(n);
    CHECK(GetEnhMetaFileBits(emf, n, back.data()) == n);
    CHECK(std::equal(back.begin(), back.end(), data));
    CvxObjs* objs = nullptr;
    int result = zfnConvertEnhMetaFile(emf, 64, 48, objs, nullptr);
    CHECK(result == 1 || result == 0 || result == -1);
    if (objs) {
        CHECK(result == 1);
        for (int i = 0; i < objs->fnGetObjNo(); ++i)
            CHECK(objs->fnGetObj(i)->fnGetGraphics()->fnGetPathNo() > 0);
        objs->fnDeleteAll();
        delete objs;
    }
    DeleteEnhMetaFile(emf);
    return 0;
}
