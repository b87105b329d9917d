/*
 * Reads a vector document into a version block, a header and an object list, and can then render
 * frames or masks from that list at the header's size. Reading runs in file order: the version
 * decides whether the header is read at all and in which form the objects follow. A body stored in
 * blocks is first unpacked into a temporary file, which is then read like a plain archive. Damage
 * met in the archive mostly travels as an exception, which fnReadFile and fnReadHeader catch and
 * turn into an error record.
 */
#include "vector/objects/CzvxFile.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/kernel/Files.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/suite/z32zlib/Z32zlib.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/ZvxInternal.h"

namespace {

// Passed to zvx::FailFile to say which operation failed; the number after it tells the places
// within one operation apart.
enum Function {
    kReadFile = 0,
    kDecompressRead = 1,
    kReadHeader = 2,
    kSetPreviewImage = 3,
    kPreviewRecord = 4,
};

constexpr DWORD kReservedValue = 72;
constexpr DWORD kFirstVersion = 85;
// From this version the body is stored in blocks.
constexpr DWORD kBlockVersion = 88;
// Before this version the objects are stored one by one.
constexpr DWORD kListVersion = 87;
constexpr int kArchiveBuffer = 4096;

// Removes a temporary file when it goes out of scope, unless kept.
class TempFile {
public:
    TempFile() = default;
    ~TempFile() { Remove(); }
    // Two holders of one path would both delete the file, the second perhaps after the name is in
    // use again.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void Set(const CString& path) { m_path = path; }
    const CString& Path() const { return m_path; }
    // Forgetting the path is what spares the file: the destructor then finds nothing to remove.
    void Keep() { m_path.Empty(); }
    void Remove() {
        // An empty path means there is nothing to delete, so a call to Remove followed by the
        // destructor deletes just once.
        if (!m_path.IsEmpty())
            DeleteFile(m_path);
        m_path.Empty();
    }

private:
    CString m_path;
};

} // namespace

// ------------------------------------------------------------------ version

const BYTE CzvxVersion::zvx_Signature[4] = {'Z', 'L', 'V', 'X'};
const DWORD CzvxVersion::zvx_dwVersion = 89;

CzvxVersion::CzvxVersion() : m_Signature{0, 0, 0, 0}, m_dwVersion(0), m_dwReserved(0) {}

BOOL CzvxVersion::fnCheckVersion() const {
    // The current version is the upper limit, so a document of a later version is refused, not
    // half understood.
    return std::memcmp(m_Signature, zvx_Signature, sizeof m_Signature) == 0 && m_dwVersion >= kFirstVersion &&
           m_dwVersion <= zvx_dwVersion && m_dwReserved == kReservedValue;
}

// The argument's own fields are ignored: a block read from a version 85 document is still written
// as version 89.
CArchive& operator<<(CArchive& ar, const CzvxVersion&) {
    ar.Write(CzvxVersion::zvx_Signature, sizeof CzvxVersion::zvx_Signature);
    return ar << CzvxVersion::zvx_dwVersion << kReservedValue;
}

CArchive& operator>>(CArchive& ar, CzvxVersion& version) {
    if (ar.Read(version.m_Signature, sizeof version.m_Signature) != sizeof version.m_Signature)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    return ar >> version.m_dwVersion >> version.m_dwReserved;
}

// ------------------------------------------------------------------ preview

CzvxPreview::CzvxPreview() : m_nWidth(0), m_nHeight(0), m_pPixels(nullptr) {}

// The default constructor runs first so that the assignment finds a null pixel pointer to free,
// not an uninitialised one.
CzvxPreview::CzvxPreview(const CzvxPreview& other) : CzvxPreview() {
    *this = other;
}

CzvxPreview& CzvxPreview::operator=(const CzvxPreview& other) {
    if (&other == this)
        return *this;
    // Each preview owns its own pixels; the buffer is made again on demand.
    unsigned char* copy = nullptr;
    // The copy is made before Free, so that a failed allocation leaves this preview as it was.
    if (other.m_pPixels) {
        const size_t n = static_cast<size_t>(other.m_nWidth) * other.m_nHeight * 3;
        copy = new unsigned char[n];
        std::memcpy(copy, other.m_pPixels, n);
    }
    Free();
    m_pPixels = copy;
    m_nWidth = other.m_nWidth;
    m_nHeight = other.m_nHeight;
    return *this;
}

CzvxPreview::~CzvxPreview() {
    Free();
}

void CzvxPreview::Free() {
    delete[] m_pPixels;
    m_pPixels = nullptr;
    // The handle conversion tells whether a buffer exists; bufFree is called just for one that
    // does.
    if (static_cast<HBUF32>(m_Buf))
        m_Buf.bufFree();
}

BOOL CzvxPreview::fnSetPreviewImage(unsigned char* pPixels, CSize size) {
    if (!pPixels || size.cx < 1 || size.cy < 1 || size.cx > ZVX_PREVIEW_MAX_WIDTH ||
        size.cy > ZVX_PREVIEW_MAX_HEIGHT)
        return zvx::FailFile(zvx::kErrArgument, kSetPreviewImage, 0);
    // Handing in the block already held must not free it, since it is kept. The buffer goes in
    // either case, because it may show old pixels or an old size.
    if (pPixels != m_pPixels)
        Free();
    else if (static_cast<HBUF32>(m_Buf))
        m_Buf.bufFree();
    m_pPixels = pPixels;
    m_nWidth = size.cx;
    m_nHeight = size.cy;
    return TRUE;
}

unsigned char* CzvxPreview::fnGetPreviewImage() const {
    if (!m_pPixels)
        AfxThrowMemoryException();
    return m_pPixels;
}

CBuf* CzvxPreview::fnGetPreviewBuf() {
    if (static_cast<HBUF32>(m_Buf))
        return &m_Buf;
    if (!m_pPixels || !m_Buf.bufAllocCore(24, m_nWidth, m_nHeight, 0, nullptr, nullptr, 0))
        return nullptr;
    // A buffer that could not be filled is freed again, or the next call would find its handle and
    // return it as finished.
    if (!buf32MergeMem(m_Buf, 0, 0, m_pPixels, m_nWidth, m_nHeight)) {
        m_Buf.bufFree();
        return nullptr;
    }
    return &m_Buf;
}

CArchive& operator<<(CArchive& ar, const CzvxPreview& preview) {
    ar << static_cast<LONG>(preview.m_nWidth) << static_cast<LONG>(preview.m_nHeight);
    if (preview.m_pPixels && preview.m_nWidth > 0 && preview.m_nHeight > 0)
        ar.Write(preview.m_pPixels, static_cast<UINT>(preview.m_nWidth * preview.m_nHeight * 3));
    return ar;
}

CArchive& operator>>(CArchive& ar, CzvxPreview& preview) {
    // The old pixels and buffer go first and the pointer is cleared, so an exception further down
    // leaves nothing to be freed twice.
    delete[] preview.m_pPixels;
    preview.m_pPixels = nullptr;
    if (static_cast<HBUF32>(preview.m_Buf))
        preview.m_Buf.bufFree();
    LONG w = 0, h = 0;
    ar >> w >> h;
    preview.m_nWidth = w;
    preview.m_nHeight = h;
    // The writer never stores more than 80 x 60, so a larger size is damage
    // and nothing is allocated for it.
    if (w <= 0 || h <= 0 || w > ZVX_PREVIEW_MAX_WIDTH || h > ZVX_PREVIEW_MAX_HEIGHT) {
        preview.m_nWidth = preview.m_nHeight = 0;
        AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    }
    // The largest preview, 80 x 60, comes to 14400 bytes.
    const ULONGLONG n = static_cast<ULONGLONG>(w) * static_cast<ULONGLONG>(h) * 3;
    ar.CheckAvailable(n);
    auto* pixels = new (std::nothrow) unsigned char[n];
    if (!pixels) {
        // The size goes back to zero wherever no pixels are kept, so that width and height do not
        // describe a missing block.
        preview.m_nWidth = preview.m_nHeight = 0;
        zvx::FailFile(zvx::kErrMemory, kPreviewRecord, 0);
        return ar;
    }
    if (ar.Read(pixels, static_cast<UINT>(n)) != n) {
        delete[] pixels;
        preview.m_nWidth = preview.m_nHeight = 0;
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    }
    preview.m_pPixels = pixels;
    return ar;
}

// ------------------------------------------------------------------- header

CzvxHeader::CzvxHeader()
    : m_nWidth(0), m_nHeight(0), m_dPasteboard(0.0), m_nFrames(0), m_dFrameRate(0.0), m_nObjects(0),
      m_bPreview(0) {}

CArchive& operator<<(CArchive& ar, const CzvxHeader& header) {
    ar << static_cast<LONG>(header.m_nObjects) << static_cast<LONG>(header.m_nWidth)
       << static_cast<LONG>(header.m_nHeight) << header.m_dPasteboard << static_cast<LONG>(header.m_nFrames)
       << header.m_dFrameRate << header.m_strFirst << header.m_strSecond
       << static_cast<LONG>(header.m_bPreview);
    // The flag just written tells the reader whether a preview follows, so the two must agree.
    if (header.m_bPreview)
        ar << header.m_Preview;
    return ar;
}

CArchive& operator>>(CArchive& ar, CzvxHeader& header) {
    // The file holds these as LONG while the members are int, so they are read into locals and
    // then assigned.
    LONG objects = 0, width = 0, height = 0, frames = 0, preview = 0;
    ar >> objects >> width >> height >> header.m_dPasteboard >> frames >> header.m_dFrameRate >>
        header.m_strFirst >> header.m_strSecond >> preview;
    header.m_nObjects = objects;
    header.m_nWidth = width;
    header.m_nHeight = height;
    header.m_nFrames = frames;
    header.m_bPreview = preview;
    if (preview)
        ar >> header.m_Preview;
    return ar;
}

// --------------------------------------------------------------------- file

CzvxFile::CzvxFile() = default;

CzvxFile::~CzvxFile() {
    m_Objs.fnDeleteAll();
}

// The count comes from the header, so the header must have been read before. Each object is made
// from its type number, read, put at time 0 and then handed to the list.
void CzvxFile::ReadObjectsOneByOne(CArchive& ar) {
    const int n = m_Header.m_nObjects;
    if (n < 0)
        AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    // An object takes at least its type and the style record of its graphic
    // object.
    ar.CheckAvailable(static_cast<ULONGLONG>(n), 4 + sizeof(CzStyle));
    for (int i = 0; i < n; ++i) {
        LONG type = -1;
        ar >> type;
        // Holds the object while it is being read, so that an exception on the way deletes it.
        std::unique_ptr<CvxObj> obj(CvxObj::fnCreateObj(type));
        if (!obj)
            AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
        // The reading operator is picked by the static type, so a text object needs the cast to
        // reach its own, fuller record.
        if (type == CvxObj::OBJ_TEXT)
            ar >> static_cast<CObjText&>(*obj);
        else
            ar >> *obj;
        if (!obj->fnGoTo(0.0, TRUE))
            AfxThrowArchiveException(CArchiveException::generic, ar.m_strFileName);
        obj->fnShowObj(TRUE);
        obj->fnDeselect();
        // Released after Add has returned: if Add throws, the object still has an owner.
        m_Objs.Add(obj.get());
        obj.release();
    }
}

bool CzvxFile::ReadVersionAndHeader(CArchive& ar, const char* pszPath) {
    // Gives the exceptions raised while reading the document's name.
    ar.m_strFileName = pszPath;
    ar >> m_Version;
    if (!m_Version.fnCheckVersion())
        return false;
    ar >> m_Header;
    return true;
}

BOOL CzvxFile::fnReadFile(const char* pszPath) {
    m_Objs.fnDeleteAll();
    // Declared outside the try block, so it is destroyed after the files opened inside; the
    // temporary file is closed by the time it is deleted.
    TempFile body;
    try {
        CFile file(pszPath, CFile::modeRead | CFile::shareDenyWrite);
        CArchive ar(&file, CArchive::load, kArchiveBuffer);
        if (!ReadVersionAndHeader(ar, pszPath))
            return zvx::FailFile(zvx::kErrVersion, kReadFile, 0);
        // Versions 85 and 86 go to ReadObjectsOneByOne, 87 reads the list straight from the
        // archive, and 88 and 89 continue below with the unpacked body.
        if (m_Version.m_dwVersion < kBlockVersion) {
            if (m_Version.m_dwVersion < kListVersion)
                ReadObjectsOneByOne(ar);
            else
                ar >> m_Objs;
            return TRUE;
        }
        CString tempPath;
        const int r = fnDecompressRead(ar, tempPath, nullptr);
        // Anything but 1 leaves no temporary file to read. The results 0 and 2, a damaged block
        // and an empty body, are reported here as read errors.
        if (r != 1) {
            // A temporary-file failure has recorded its own reason.
            if (r != -1)
                zvx::FailFile(zvx::kErrRead, kReadFile, 2);
            return FALSE;
        }
        body.Set(tempPath);
        ar.Close();
        file.Close();
        CFile bodyFile;
        // This form of Open returns FALSE instead of throwing, which lets the failure be recorded
        // as a temporary-file error, not as the read error of the handler below.
        if (!bodyFile.Open(tempPath, CFile::modeRead | CFile::shareDenyNone))
            return zvx::FailFile(zvx::kErrTempFile, kReadFile, 1);
        CArchive bodyAr(&bodyFile, CArchive::load, kArchiveBuffer);
        // Errors in the body should name the document, not the temporary file.
        bodyAr.m_strFileName = pszPath;
        bodyAr >> m_Objs;
        bodyAr.Close();
        bodyFile.Close();
        return TRUE;
    } catch (CException* e) {
        e->Delete();
        // Drops the objects read before the failure, so the caller does not see part of a list.
        m_Objs.fnDeleteAll();
        return zvx::FailFile(zvx::kErrRead, kReadFile, 2);
    }
}

BOOL CzvxFile::fnReadHeader(const char* pszPath) {
    try {
        CFile file(pszPath, CFile::modeRead | CFile::shareDenyWrite);
        CArchive ar(&file, CArchive::load, kArchiveBuffer);
        // Unlike fnReadFile, a refused version is recorded here with the read error code.
        if (!ReadVersionAndHeader(ar, pszPath))
            return zvx::FailFile(zvx::kErrRead, kReadHeader, 0);
        return TRUE;
    } catch (CException* e) {
        e->Delete();
        return zvx::FailFile(zvx::kErrRead, kReadHeader, 1);
    }
}

int CzvxFile::fnDecompressRead(CArchive& ar, CString& tempPath, FILEPROGRESSPROC progress) {
    char folder[MAX_PATH] = "";
    // Without a temporary folder the current directory is used.
    if (!GetTempPath(sizeof folder, folder) || folder[0] == '\0')
        std::strcpy(folder, ".");
    char name[MAX_PATH] = "";
    // With 0 as the unique number the call also creates the file, so temp takes charge of the name
    // at once.
    if (!GetTempFileName(folder, "vxtmp", 0, name))
        return zvx::FailFile(zvx::kErrTempFile, kDecompressRead, 0);
    TempFile temp;
    temp.Set(name);
    CFile out;
    if (!out.Open(name, CFile::modeCreate | CFile::modeWrite))
        return zvx::FailFile(zvx::kErrTempFile, kDecompressRead, 1);

    // Every way out but success closes the file and removes it; a callback
    // hears stage 2 on each of them.
    auto end = [&](int result) {
        // The file is closed before it is removed, as Windows does not normally delete a file that
        // is open.
        out.Abort();
        temp.Remove();
        if (progress)
            progress(2, nullptr);
        return result;
    };
    try {
        CArchive store(&out, CArchive::store, kArchiveBuffer);
        LONG count = 0;
        ar >> count;
        if (count == 0) {
            store.Abort();
            out.Abort();
            temp.Remove();
            return 2;
        }
        if (progress) {
            // The callback works on a copy of the count and may change it: with 10 blocks in the
            // file and 3 put in n, just the first three are copied.
            int n = count;
            const int r = progress(0, &n);
            if (r == -1 || r == 0) {
                store.Abort();
                return end(r);
            }
            count = n;
        }
        // One pair of buffers serves all blocks, each of which is at most kBlockSize long.
        std::vector<BYTE> block(kBlockSize), inflated(kBlockSize);
        for (int i = 0; i < count; ++i) {
            if (progress) {
                int index = i;
                const int r = progress(1, &index);
                if (r == -1 || r == 0) {
                    // Abort drops what the archive still buffers instead of flushing it into a
                    // file about to be deleted.
                    store.Abort();
                    return end(r);
                }
            }
            BYTE flag = 0;
            LONG length = 0;
            ar >> flag >> length;
            // A block never holds more than the block size; a longer one (or
            // a flag of no known kind) is damage, refused before it is read.
            if (length < 0 || length > kBlockSize || flag > 1) {
                store.Abort();
                return end(0);
            }
            ar.CheckAvailable(static_cast<ULONGLONG>(length));
            if (ar.Read(block.data(), static_cast<UINT>(length)) != static_cast<UINT>(length))
                AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
            if (flag == 1) {
                // Goes in as the room in the output buffer and comes back as the inflated length,
                // which is what gets written.
                DWORD n = kBlockSize;
                if (!zzDecompress(static_cast<DWORD>(length), block.data(), &n, inflated.data())) {
                    store.Abort();
                    return end(0);
                }
                store.Write(inflated.data(), n);
            } else {
                store.Write(block.data(), static_cast<UINT>(length));
            }
        }
        // The archive is closed first, because closing it flushes its last buffered bytes into the
        // file.
        store.Close();
        out.Close();
    } catch (...) {
        // The archive went with the try block, so the file can be closed and removed before the
        // exception passes on to the caller.
        end(0);
        throw;
    }
    if (progress)
        progress(2, nullptr);
    // The path is copied out before Keep empties it; from here on the caller has to delete the
    // file.
    tempPath = temp.Path();
    temp.Keep();
    return 1;
}

// The size comes from the header, so a document must have been read first.
int CzvxFile::fnGetFrame(CBuf& image, int n, int N, int nType) {
    return m_Objs.fnGetFrameImage(image, CSize(m_Header.m_nWidth, m_Header.m_nHeight), n, N, nType);
}

int CzvxFile::fnGetMask(CBuf& mask, int n, int N, int nType) {
    return m_Objs.fnGetFrameMask(mask, CSize(m_Header.m_nWidth, m_Header.m_nHeight), n, N, nType);
}
