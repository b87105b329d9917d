// The input as a Windows metafile, twice: as bytes (SetMetaFileBitsEx, its
// bits handed back unchanged, SetWinMetaFileBits in the import's picture
// mode, the conversion for a 64 x 48 frame) and as a file through
// zfnOpenWMF (the file test, placeable or plain, reading, translation and
// conversion). Each ends in its result, never a crash.
//
// Seeds: any Windows metafile, plain or placeable, for instance those the
// import tests write.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/gdi/Gdi.h"
#include "vector/objects/import/CzEmfConverter.h"
#include "vector/objects/import/MetafileImport.h"

namespace {

void Convert(HENHMETAFILE emf) {
    CvxObjs* objs = nullptr;
    int result = zfnConvertEnhMetaFile(emf, 64, 48, objs, nullptr);
    CHECK(result == 1 || result == 0 || result == -1);
    CHECK(!objs || result == 1);
    if (objs) {
        objs->fnDeleteAll();
        delete objs;
    }
}

const std::string& TempFile() {
    static const std::string path = "/tmp/fuzz-wmfimport-" + std::to_string(getpid()) + ".wmf";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    if (HMETAFILE wmf = SetMetaFileBitsEx(static_cast<UINT>(size), data)) {
        UINT n = GetMetaFileBitsEx(wmf, 0, nullptr);
        CHECK(n > 0 && n <= size);
        std::vector<BYTE> bits(n);
        CHECK(GetMetaFileBitsEx(wmf, n, bits.data()) == n);
        CHECK(std::equal(bits.begin(), bits.end(), data));
        METAFILEPICT picture{MM_ISOTROPIC, -1, -1, nullptr};
        if (HENHMETAFILE emf = SetWinMetaFileBits(n, bits.data(), nullptr, &picture)) {
            Convert(emf);
            DeleteEnhMetaFile(emf);
        }
        DeleteMetaFile(wmf);
    }
    if (FILE* f = std::fopen(TempFile().c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        CvxObjs* objs = nullptr;
        int result = zfnOpenWMF(TempFile().c_str(), CSize(64, 48), &objs, nullptr);
        CHECK(result == 1 || result == 0 || result == -1);
        CHECK(!objs || result == 1);
        if (objs) {
            objs->fnDeleteAll();
            delete objs;
        }
        std::remove(TempFile().c_str());
    }
    return 0;
}
