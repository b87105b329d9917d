// The import library's entry points: the request record, the format table
// and filter of the open dialog, and the conversion of EMF, WMF and the
// image-file library's vector formats.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32file/Z32File.h"
#include "vector/objects/import/CzEmfConverter.h"
#include "vector/objects/import/ImportInternal.h"

namespace {

// Only records the error; the caller still has to return its own failure value.
void Fail(int code, int module, int function, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, module, function, place);
}

constexpr DWORD kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22;

// mtSize counts 16-bit words, hence the doubling, done in 64 bits so that a huge value cannot
// wrap. mtHeaderSize is in words too: 9 words are the 18 bytes of a METAHEADER.
bool HeaderSound(const METAHEADER& h, uint64_t available, bool plain) {
    uint64_t bytes = static_cast<uint64_t>(h.mtSize) * 2;
    if (h.mtType != 1 || h.mtHeaderSize != 9 || bytes < sizeof(METAHEADER))
        return false;
    if (h.mtNoObjects == 1 && h.mtMaxRecord > h.mtSize)
        return false;
    // A plain file holds exactly its metafile; a placeable body at least it.
    return plain ? available <= bytes : available >= bytes;
}

struct File {
    FILE* f = nullptr;
    explicit File(const char* path) : f(path ? std::fopen(path, "rb") : nullptr) {}
    ~File() {
        if (f)
            std::fclose(f);
    }
    // Seeks to the end for the length and rewinds, so the next read starts at the first byte;
    // zfnTestWinMetaFile relies on that. The file must be open. A failure comes back as a negative
    // number.
    long long Size() const {
        if (std::fseek(f, 0, SEEK_END) != 0)
            return -1;
        long long n = std::ftell(f);
        std::rewind(f);
        return n;
    }
};

} // namespace

int zfnTestWinMetaFile(LPCSTR path) {
    File file(path);
    if (!file.f)
        return -1;
    long long size = file.Size();
    BYTE head[kPlaceableSize];
    // Even a plain file must supply the 22 bytes of a placeable header, though its METAHEADER
    // needs only 18. For a placeable file this read leaves the position exactly on the METAHEADER
    // behind it.
    if (size < 0 || std::fread(head, 1, sizeof head, file.f) != sizeof head)
        return -1;
    DWORD key;
    std::memcpy(&key, head, 4);
    METAHEADER h;
    if (key == kPlaceableKey) {
        if (std::fread(&h, 1, sizeof h, file.f) != sizeof h)
            return -1;
        // The subtraction cannot wrap, because the 22 bytes have already been read from the file.
        return HeaderSound(h, static_cast<uint64_t>(size) - kPlaceableSize, false) ? 1 : -1;
    }
    std::memcpy(&h, head, sizeof h);
    return HeaderSound(h, static_cast<uint64_t>(size), true) ? 0 : -1;
}

HMETAFILE zfnReadWinMetaFile(LPCSTR path, int placeable) {
    File file(path);
    if (!file.f)
        return nullptr;
    // Any nonzero value counts as placeable, so a -1 from zfnTestWinMetaFile must be sorted out
    // before the call.
    long offset = placeable ? static_cast<long>(kPlaceableSize) : 0;
    METAHEADER h;
    if (std::fseek(file.f, offset, SEEK_SET) != 0 || std::fread(&h, 1, sizeof h, file.f) != sizeof h)
        return nullptr;
    uint64_t bytes = static_cast<uint64_t>(h.mtSize) * 2;
    if (bytes < sizeof h || bytes > 0x7FFFFFFF)
        return nullptr;
    // The declared size is checked against the file before it is allocated.
    long long size = file.Size();
    // For a placeable file of 1022 bytes, 1000 are left behind the offset: an mtSize of 500 words
    // passes, 501 words (1002 bytes) does not. The header was read from behind the offset, so the
    // difference cannot go below zero.
    if (size < 0 || bytes > static_cast<uint64_t>(size) - static_cast<uint64_t>(offset))
        return nullptr;
    std::vector<BYTE> data;
    try {
        data.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        Fail(1001, 19307, 1, 0);
        return nullptr;
    }
    // Size has moved the position, and the bits must include the header read above, so reading
    // starts again at the offset.
    if (std::fseek(file.f, offset, SEEK_SET) != 0 || std::fread(data.data(), 1, data.size(), file.f) != data.size())
        return nullptr;
    return SetMetaFileBitsEx(static_cast<UINT>(data.size()), data.data());
}

// The caller keeps wmf and must delete it, and owns the returned handle. The function number tells
// the callers apart in the error record: 2 from zfnVectorFileToZVX, 3 from zfnOpenWMF.
HENHMETAFILE zfnWinToEnhMetaFile(HMETAFILE wmf, int function) {
    UINT size = GetMetaFileBitsEx(wmf, 0, nullptr);
    std::vector<BYTE> bits;
    try {
        bits.resize(size);
    } catch (const std::bad_alloc&) {
        Fail(1001, 19307, function, 0);
        return nullptr;
    }
    if (!size || GetMetaFileBitsEx(wmf, size, bits.data()) != size) {
        Fail(1001, 19307, function, 0);
        return nullptr;
    }
    // Negative extents suggest a width to height ratio, here 1 to 1, and no size.
    METAFILEPICT picture{MM_ISOTROPIC, -1, -1, nullptr};
    HENHMETAFILE emf = SetWinMetaFileBits(size, bits.data(), nullptr, &picture);
    if (!emf)
        Fail(3000, 19307, function, 1);
    return emf;
}

// ---- the request ---------------------------------------------------------------

CzVectorFileData::CzVectorFileData() = default;

CzVectorFileData::~CzVectorFileData() {
    if (objs) {
        // Counting down keeps the indices still to come valid, even if a deletion shortens the
        // list.
        for (int i = objs->fnGetObjNo() - 1; i >= 0; --i)
            objs->fnDeleteObj(i);
        objs->fnRemoveAll();
        delete objs;
    }
}

// The assignment deletes an old list, which works here because the member initializer has already
// set objs to null.
CzVectorFileData::CzVectorFileData(const CzVectorFileData& other) {
    *this = other;
}

CzVectorFileData& CzVectorFileData::operator=(const CzVectorFileData& other) {
    if (this == &other)
        return *this;
    // The copy is made before the old list goes, so a failed allocation of the new list leaves
    // this record as it was.
    CvxObjs* copy = nullptr;
    if (other.objs) {
        copy = new CvxObjs();
        copy->fnCopyObjs(*other.objs);
    }
    if (objs) {
        objs->fnDeleteAll();
        delete objs;
    }
    formatNo = other.formatNo;
    fileName = other.fileName;
    formatName = other.formatName;
    objs = copy;
    frameWidth = other.frameWidth;
    frameHeight = other.frameHeight;
    progressProc = other.progressProc;
    reserved = other.reserved;
    return *this;
}

CvxObjs* CzVectorFileData::fnTakeOutObjs() {
    // With objs set to null, the destructor no longer deletes the list.
    CvxObjs* list = objs;
    objs = nullptr;
    return list;
}

CString CzVectorFileData::fnGetExtraFmtDefExtName(int nFormat) {
    return nFormat == ZVX_FORMAT_EMF ? CString(LoadImportString(IDS_IMPORT_EMFEXT).c_str()) : CString();
}

// ---- formats and filter --------------------------------------------------------------

const std::vector<ImportFormat>* zfnImportFormats() {
    static std::vector<ImportFormat> table;
    static bool built = false;
    // Only a successful build is kept; after a failure the next call asks the library again.
    if (built)
        return &table;
    int count = zfFileGetFileFmtNum();
    if (count <= 0)
        return nullptr;
    std::vector<ImportFormat> found;
    // Format numbers start at 1 and are stored as the index, which is why zfnVectorFileToZVX can
    // take a number below 1 as an enhanced metafile.
    for (int n = 1; n <= count; ++n) {
        HGLOBAL h = zfFileGetFormatInfo(n);
        const void* p = h ? GlobalLock(h) : nullptr;
        if (!p) {
            if (h)
                GlobalFree(h);
            Fail(1004, 19306, 2, 0);
            return nullptr;
        }
        ImportFormat f;
        f.index = n;
        std::memcpy(f.record, p, sizeof f.record);
        GlobalUnlock(h);
        GlobalFree(h);
        // The name fills up to four bytes and may lack a terminator; the fifth byte supplies it.
        char name[5] = {0};
        std::memcpy(name, f.record + 28, 4);
        if ((f.record[0] & 0x80) && _stricmp(name, "WMF") == 0)
            found.push_back(f);
    }
    if (found.empty()) {
        Fail(4006, 19306, 2, 1);
        return nullptr;
    }
    table = std::move(found);
    built = true;
    return &table;
}

std::string ImportFormat::ShortName() const {
    char name[5] = {0};
    std::memcpy(name, record + 28, 4);
    return name;
}

std::string ImportFormat::Description() const {
    char desc[61] = {0};
    std::memcpy(desc, record + 32, 60);
    return desc;
}

CString zfnGetVectorFileFilter() {
    const std::vector<ImportFormat>* formats = zfnImportFormats();
    if (!formats)
        return CString();
    std::string emf = LoadImportString(IDS_IMPORT_EMFEXT);
    // No '|' is added between this text and the first pattern, so the resource text has to end its
    // own label with one.
    std::string s = LoadImportString(IDS_IMPORT_ALLFORMATS);
    for (const ImportFormat& f : *formats)
        s += "*." + f.ShortName() + ";";
    s += "*." + emf + "|";
    for (const ImportFormat& f : *formats)
        s += f.Description() + " (*." + f.ShortName() + ")|*." + f.ShortName() + "|";
    s += LoadImportString(IDS_IMPORT_EMFFILTER);
    s += "|";
    for (char& c : s)
        if (c == '|')
            c = '\0';
    // The length is passed because the text contains NULs. The last '|' has become a NUL, and the
    // string's terminator makes the second one that ends the filter.
    return CString(s.data(), static_cast<int>(s.size()));
}

// ---- conversion ------------------------------------------------------------------------

int zfnVectorFileToZVX(CzVectorFileData* pData) {
    if (!pData)
        return 0;
    HENHMETAFILE emf = nullptr;
    if (pData->formatNo < 1) {
        emf = GetEnhMetaFileA(pData->fileName);
        if (!emf) {
            Fail(3000, 19306, 3, 0);
            return 0;
        }
    } else {
        HGLOBAL data = zfFileGetFileData(pData->fileName, pData->formatName);
        if (!data)
            return 0;
        WORD kind = 0;
        if (auto* d = static_cast<const ZFFILEDATA*>(GlobalLock(data))) {
            kind = d->wKind;
            GlobalUnlock(data);
        }
        // A file without vector data counts as success and leaves pData->objs as it was.
        if (kind != ZF_KIND_VECTOR) {
            z32FileFreeFileData(data);
            return 1;
        }
        HMETAFILE wmf = nullptr;
        int read = zfFileReadVector(data, &wmf);
        // Freed before the result is looked at, so the early return below does not leak the data.
        z32FileFreeFileData(data);
        if (read != 1 || !wmf)
            return read == -1 ? -1 : 0;
        emf = zfnWinToEnhMetaFile(wmf, 2);
        DeleteMetaFile(wmf);
        if (!emf)
            return 0;
    }
    CvxObjs* out = nullptr;
    int result = zfnConvertEnhMetaFile(emf, pData->frameWidth, pData->frameHeight, out, pData->progressProc);
    DeleteEnhMetaFile(emf);
    // Only a finished conversion replaces the request's list; after a failure or a cancel the
    // earlier objects stay.
    if (result == 1) {
        if (pData->objs) {
            pData->objs->fnDeleteAll();
            delete pData->objs;
        }
        pData->objs = out;
    }
    return result;
}

int zfnOpenEMF(LPCSTR pszFile, CSize frame, CvxObjs** ppObjs, ZVXIMPORTPROC proc) {
    HENHMETAFILE emf = GetEnhMetaFileA(pszFile);
    if (!emf) {
        Fail(1001, 19301, 8, 0);
        return 0;
    }
    CvxObjs* out = nullptr;
    int result = zfnConvertEnhMetaFile(emf, frame.cx, frame.cy, out, proc);
    DeleteEnhMetaFile(emf);
    // Without ppObjs the finished list has no owner and is deleted below. On 0 or -1 *ppObjs is
    // not written.
    if (result == 1 && ppObjs)
        *ppObjs = out;
    else if (result == 1) {
        out->fnDeleteAll();
        delete out;
    }
    return result;
}

int zfnOpenWMF(LPCSTR pszFile, CSize frame, CvxObjs** ppObjs, ZVXIMPORTPROC proc) {
    int test = zfnTestWinMetaFile(pszFile);
    if (test < 0)
        return 0;
    // The test result, here 0 or 1, serves directly as the placeable flag.
    HMETAFILE wmf = zfnReadWinMetaFile(pszFile, test);
    if (!wmf)
        return 0;
    HENHMETAFILE emf = zfnWinToEnhMetaFile(wmf, 3);
    DeleteMetaFile(wmf);
    if (!emf)
        return 0;
    CvxObjs* out = nullptr;
    int result = zfnConvertEnhMetaFile(emf, frame.cx, frame.cy, out, proc);
    DeleteEnhMetaFile(emf);
    if (result == 1 && ppObjs)
        *ppObjs = out;
    else if (result == 1) {
        out->fnDeleteAll();
        delete out;
    }
    return result;
}
