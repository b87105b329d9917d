// Item records: the item record of any archive, the item data record with
// the host data block and the cache, the film record, and the two streams
// of an item in its folder's storage.
//
// Large blocks are stored as chunks of at most 64 KiB, each compressed into
// one zlib stream through the module's work buffer: the chunk count
// (size / 65536 + 1, so a size that is a multiple of 64 KiB ends with an
// empty chunk), then per chunk its raw length, its compressed length and
// the compressed bytes. A reader refuses a chunk table that does not match
// the size it was given, a compressed length beyond the work buffer, and a
// chunk that does not expand to exactly its raw length.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "gallery/core/CZFolder.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryInternal.h"
#include "gallery/core/GalleryModule.h"
#include "platform/mfc/AfxOle.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/COleException.h"
#include "platform/suite/z32zlib/Z32zlib.h"

namespace {

// The signature and version that open a host data block of the current form.
constexpr DWORD kSignature1 = 0x245480E4;
constexpr DWORD kSignature2 = 0xA10DF3E7;
constexpr DWORD kSignatureVersion = 1;

constexpr UINT kChunkSize = 65536;
// Deflate expands its input by little more than 1,032 times at most; a
// cache that claims more than that of its compressed bytes is damaged.
constexpr ULONGLONG kMaxExpansion = 1032;

// The 12 bytes of a signature as they were last read.
BYTE g_signature[12];

[[noreturn]] void Damaged() {
    AfxThrowArchiveException(CArchiveException::generic);
}

struct BlockDeleter {
    void operator()(BYTE* p) const { gallery::FreeBlock(p); }
};
using Block = std::unique_ptr<BYTE, BlockDeleter>;

// Writes a block as its chunk table.
void WriteChunks(CArchive& ar, const BYTE* data, UINT size) {
    const DWORD count = size / kChunkSize + 1;
    ar << count;
    BYTE* work = GetGalleryWorkBuffer();
    for (DWORD i = 0; i < count; ++i) {
        const UINT offset = i * kChunkSize;
        const UINT raw = std::min(kChunkSize, size - offset);
        DWORD packed = HW_WORK_BUFFER_SIZE;
        if (!work || !zzCompress(raw, data + offset, &packed, work))
            AfxThrowMemoryException(); // 64 KiB always fit the work buffer
        ar << static_cast<DWORD>(raw) << packed;
        ar.Write(work, packed);
    }
}

// Reads a chunk table of a block of `size` bytes and returns the block.
// The block grows chunk by chunk, so a damaged size never allocates more
// than the bytes that really expand to it.
Block ReadChunks(CArchive& ar, UINT size) {
    DWORD count;
    ar >> count;
    if (count != size / kChunkSize + 1)
        Damaged();
    ar.CheckAvailable(count, 8);
    BYTE* work = GetGalleryWorkBuffer();
    if (!work)
        AfxThrowMemoryException();
    Block block;
    size_t filled = 0;
    for (DWORD i = 0; i < count; ++i) {
        DWORD raw, packed;
        ar >> raw >> packed;
        const UINT expected = std::min<UINT>(kChunkSize, size - i * kChunkSize);
        if (raw != expected || packed > HW_WORK_BUFFER_SIZE)
            Damaged();
        ar.CheckAvailable(packed);
        if (ar.Read(work, packed) != packed)
            Damaged();
        if (raw > 0) {
            BYTE* grown = static_cast<BYTE*>(std::realloc(block.get(), filled + raw));
            if (!grown) {
                gallery::ReportOutOfMemory(gallery::kPlaceItemMemory);
                AfxThrowMemoryException();
            }
            block.release();
            block.reset(grown);
        }
        DWORD produced = raw;
        if (!zzDecompress(packed, work, &produced, raw ? block.get() + filled : work) || produced != raw)
            Damaged();
        filled += raw;
    }
    return block;
}

// The next 12 bytes of the archive, looked at without being consumed;
// false when fewer are left.
bool PeekSignature(CArchive& ar) {
    ar.Flush(); // gives the archive's unread bytes back to the file
    CFile* file = ar.GetFile();
    const ULONGLONG position = file->GetPosition();
    const UINT n = file->Read(g_signature, sizeof g_signature);
    file->Seek(static_cast<LONGLONG>(position), CFile::begin);
    if (n != sizeof g_signature)
        return false;
    DWORD words[3];
    std::memcpy(words, g_signature, sizeof words);
    return words[0] == kSignature1 && words[1] == kSignature2 && words[2] == kSignatureVersion;
}

IStream* OpenItemStream(IStorage* storage, const char* name, bool create) {
    std::u16string ole = gallery::Ole(name);
    IStream* stream = nullptr;
    HRESULT hr = create ? storage->CreateStream(gallery::OlePtr(ole), gallery::kModeCreateStream, 0, 0, &stream)
                        : storage->OpenStream(gallery::OlePtr(ole), nullptr, gallery::kModeReadStream, 0, &stream);
    if (FAILED(hr))
        gallery::ThrowStorageFailure(hr, name);
    return stream;
}

} // namespace

void CZItem::GetItemStreamName(char* buffer) const {
    std::snprintf(buffer, 32, "CZItem %lu", static_cast<unsigned long>(m_dwNumber));
}

void CZItem::GetItemFilmStreamName(char* buffer) const {
    std::snprintf(buffer, 32, "CZItemFilm %lu", static_cast<unsigned long>(m_dwNumber));
}

// The item record. In a gallery file's tree (format tag 0) it is the item
// number alone, and the item keeps its data in its own streams; transfer
// archives carry the item data record too (tag 1 without the cache, any
// other tag with the cache and, for attribute bit 0, the film).
void CZItem::Serialize(CArchive& ar) {
    const BOOL tag = ar.m_bForceFlat;
    if (ar.IsStoring()) {
        ar << m_dwNumber;
        if (tag != 0) {
            SerializeBB(ar);
            if (tag != 1 && (m_dwAttrib & 1))
                SerializeFilm(ar);
        }
        if (gallery::g_bSecondStorage) {
            SaveBBToSecondStorage();
            if (m_dwAttrib & 1)
                SaveFilmToSecondStorage();
        } else if (tag == 0 && m_pParent && m_bModified && HasDataToWrite()) {
            SaveBBToStorage();
            if (m_dwAttrib & 1)
                SaveFilmToStorage();
        }
        return;
    }
    ar >> m_dwNumber;
    m_bDataLoaded = false;
    if (tag != 0) {
        SerializeBB(ar);
        m_bDataLoaded = true;
        if (tag != 1 && (m_dwAttrib & 1))
            SerializeFilm(ar);
    }
    if (tag == 0 && CZFolder::m_bLoadBBNow && CZFolder::m_pCurrentFolder) {
        m_pParent = CZFolder::m_pCurrentFolder;
        IStorage* storage = m_pParent->GetStorage(CZFolder::m_pCurrentFileStorage);
        if (storage) {
            try {
                LoadBBFromeStream(storage);
                if (m_dwAttrib & 1)
                    LoadFilmFromeStream(storage);
            } catch (CException* e) {
                e->Delete(); // the item keeps what was read
            }
        }
        SetModified(1);
    }
}

void CZItem::SerializeBB(CArchive& ar) {
    const bool withCache = ar.m_bForceFlat != 1;
    if (ar.IsStoring()) {
        ar << m_dwId << m_dwType << m_strName << m_strDescription << m_strAnnotation << m_strFileName << m_dwAttrib
           << static_cast<DWORD>(m_pBlackBox ? m_nBlackBoxSize : 0);
        SerializeBlackBox(ar);
        if (!withCache)
            return;
        if (!m_pCache || m_nCacheSize == 0) {
            ar << DWORD(0);
            return;
        }
        ar << static_cast<DWORD>(m_nCacheSize);
        BYTE* work = GetGalleryWorkBuffer();
        DWORD packed = std::min<DWORD>(m_nCacheSize, HW_WORK_BUFFER_SIZE);
        if (work && zzCompress(m_nCacheSize, m_pCache, &packed, work)) {
            ar << packed;
            ar.Write(work, packed);
        } else {
            // It does not shrink: stored as it is.
            ar << DWORD(0);
            ar.Write(m_pCache, m_nCacheSize);
        }
        return;
    }

    DWORD hostSize;
    ar >> m_dwId >> m_dwType >> m_strName >> m_strDescription >> m_strAnnotation >> m_strFileName >> m_dwAttrib >>
        hostSize;
    if (PeekSignature(ar)) {
        gallery::FreeBlock(m_pBlackBox);
        m_pBlackBox = nullptr;
        m_nBlackBoxSize = hostSize;
        SerializeBlackBox(ar);
    } else {
        // The older form: the raw bytes follow. Rewritten in the current
        // form with the next save.
        SetModified(1);
        gallery::FreeBlock(m_pBlackBox);
        m_pBlackBox = nullptr;
        m_nBlackBoxSize = 0;
        if (hostSize != 0) {
            ar.CheckAvailable(hostSize);
            Block block(gallery::AllocBlock(hostSize));
            if (!block) {
                gallery::ReportOutOfMemory(gallery::kPlaceItemMemory);
                AfxThrowMemoryException();
            }
            if (ar.Read(block.get(), hostSize) != hostSize)
                Damaged();
            m_pBlackBox = block.release();
            m_nBlackBoxSize = hostSize;
        }
    }
    if (!withCache)
        return;

    DWORD raw;
    ar >> raw;
    if (raw == 0) {
        if (!m_pCache)
            m_nCacheSize = 0;
        return;
    }
    DWORD packed;
    ar >> packed;
    const DWORD stored = packed ? packed : raw;
    if (packed > HW_WORK_BUFFER_SIZE)
        Damaged();
    ar.CheckAvailable(stored);
    if (m_pCache) {
        // The item's own cache stays; the stored one is passed over.
        std::unique_ptr<BYTE[]> skip(new BYTE[std::min<DWORD>(stored, 65536)]);
        for (DWORD left = stored; left > 0;) {
            UINT n = std::min<DWORD>(left, 65536);
            ar.Read(skip.get(), n);
            left -= n;
        }
        return;
    }
    m_nCacheSize = 0;
    if (packed == 0) {
        Block block(gallery::AllocBlock(raw));
        if (!block) {
            gallery::ReportOutOfMemory(gallery::kPlaceItemMemory);
            AfxThrowMemoryException();
        }
        if (ar.Read(block.get(), raw) != raw)
            Damaged();
        m_pCache = block.release();
        m_nCacheSize = raw;
        return;
    }
    BYTE* work = GetGalleryWorkBuffer();
    if (!work)
        AfxThrowMemoryException();
    if (ar.Read(work, packed) != packed)
        Damaged();
    // A cache that cannot be expanded is dropped; the item draws its
    // placeholder.
    if (raw > packed * kMaxExpansion + 64)
        return;
    Block block(gallery::AllocBlock(raw));
    if (!block) {
        gallery::ReportOutOfMemory(gallery::kPlaceItemMemory);
        AfxThrowMemoryException();
    }
    DWORD produced = raw;
    if (zzDecompress(packed, work, &produced, block.get()) && produced == raw) {
        m_pCache = block.release();
        m_nCacheSize = raw;
    }
}

void CZItem::SerializeBlackBox(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kSignature1 << kSignature2 << kSignatureVersion;
        if (m_pBlackBox && m_nBlackBoxSize != 0)
            WriteChunks(ar, m_pBlackBox, m_nBlackBoxSize);
        return;
    }
    if (ar.Read(g_signature, sizeof g_signature) != sizeof g_signature)
        Damaged();
    const UINT size = m_nBlackBoxSize;
    gallery::FreeBlock(m_pBlackBox);
    m_pBlackBox = nullptr;
    m_nBlackBoxSize = 0;
    if (size == 0)
        return;
    Block block = ReadChunks(ar, size);
    m_pBlackBox = block.release();
    m_nBlackBoxSize = size;
}

// A film of no bytes is stored as its two zero sizes, so that a reader
// that expects a film record finds one.
void CZItem::SerializeFilm(CArchive& ar) {
    if (ar.IsStoring()) {
        if (!m_pFilm || m_nFilmSize == 0) {
            ar << DWORD(0) << DWORD(0);
            return;
        }
        ar << static_cast<DWORD>(m_nFilmSize) << static_cast<DWORD>(m_nFilmFrameSize);
        WriteChunks(ar, m_pFilm, m_nFilmSize);
        return;
    }
    DWORD total, frame;
    ar >> total >> frame;
    gallery::FreeBlock(m_pFilm);
    m_pFilm = nullptr;
    m_nFilmSize = m_nFilmFrameSize = 0;
    if (total == 0 || frame == 0 || total % frame != 0) {
        m_dwAttrib &= ~DWORD(1); // no film
        return;
    }
    Block block = ReadChunks(ar, total);
    m_pFilm = block.release();
    m_nFilmSize = total;
    m_nFilmFrameSize = frame;
}

void CZItem::LoadBBFromeStream(IStorage* storage) {
    char name[32];
    GetItemStreamName(name);
    COleStreamFile file(OpenItemStream(storage, name, false));
    if (file.GetLength() == 0)
        return;
    CArchive ar(&file, CArchive::load, 4096);
    ar.m_bForceFlat = 0;
    SerializeBB(ar);
    ar.Close();
    m_bDataLoaded = true;
}

void CZItem::LoadFilmFromeStream(IStorage* storage) {
    char name[32];
    GetItemFilmStreamName(name);
    COleStreamFile file(OpenItemStream(storage, name, false));
    if (file.GetLength() == 0)
        return;
    CArchive ar(&file, CArchive::load, 4096);
    ar.m_bForceFlat = 0;
    SerializeFilm(ar);
    ar.Close();
}

void CZItem::SaveBBToStream(IStorage* storage) {
    char name[32];
    GetItemStreamName(name);
    {
        COleStreamFile file(OpenItemStream(storage, name, true));
        CArchive ar(&file, CArchive::store, 4096);
        ar.m_bForceFlat = 0;
        SerializeBB(ar);
        ar.Close();
    }
    HRESULT hr = storage->Commit(STGC_ONLYIFCURRENT);
    if (FAILED(hr))
        AfxThrowOleException(hr);
}

void CZItem::SaveFilmToStream(IStorage* storage) {
    char name[32];
    GetItemFilmStreamName(name);
    {
        COleStreamFile file(OpenItemStream(storage, name, true));
        CArchive ar(&file, CArchive::store, 4096);
        ar.m_bForceFlat = 0;
        SerializeFilm(ar);
        ar.Close();
    }
    HRESULT hr = storage->Commit(STGC_ONLYIFCURRENT);
    if (FAILED(hr))
        AfxThrowOleException(hr);
}

namespace {

// Runs one stream operation on a storage, swallowing its failure.
template <class Op> int Guarded(IStorage* storage, Op op) {
    if (!storage)
        return 0;
    try {
        op(storage);
        return 1;
    } catch (CException* e) {
        e->Delete();
        return 0;
    }
}

} // namespace

int CZItem::LoadBBFromStorage() {
    if (!m_pParent)
        return 0;
    return Guarded(m_pParent->GetStorage(), [this](IStorage* s) { LoadBBFromeStream(s); });
}

int CZItem::LoadFilmFromStorage() {
    if (!m_pParent)
        return 0;
    return Guarded(m_pParent->GetStorage(), [this](IStorage* s) { LoadFilmFromeStream(s); });
}

int CZItem::SaveBBToStorage() {
    if (!m_pParent)
        return 0;
    return Guarded(m_pParent->GetStorage(), [this](IStorage* s) { SaveBBToStream(s); });
}

int CZItem::SaveFilmToStorage() {
    if (!m_pParent)
        return 0;
    return Guarded(m_pParent->GetStorage(), [this](IStorage* s) { SaveFilmToStream(s); });
}

int CZItem::SaveBBToSecondStorage() {
    if (!m_pParent)
        return 0;
    return Guarded(m_pParent->GetSecondStorage(), [this](IStorage* s) { SaveBBToStream(s); });
}

int CZItem::SaveFilmToSecondStorage() {
    if (!m_pParent)
        return 0;
    return Guarded(m_pParent->GetSecondStorage(), [this](IStorage* s) { SaveFilmToStream(s); });
}

int CZItem::DeleteIStream() {
    IStorage* storage = m_pParent ? m_pParent->GetStorage() : nullptr;
    if (!storage)
        return m_bModified ? 1 : 0;
    char name[32];
    GetItemStreamName(name);
    bool all = SUCCEEDED(storage->DestroyElement(gallery::OlePtr(gallery::Ole(name))));
    if (m_dwAttrib & 1) {
        GetItemFilmStreamName(name);
        all = SUCCEEDED(storage->DestroyElement(gallery::OlePtr(gallery::Ole(name)))) && all;
    }
    m_pParent->CloseStorage(1);
    return m_bModified || all ? 1 : 0;
}
