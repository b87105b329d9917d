#pragma once
// What the gallery tests share: a byte writer of their own (so that files
// the tests make do not come from the archive code under test), raw access
// to the streams of a compound file, and small tree builders.

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "gallery/core/CZFolder.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/CZItem.h"
#include "platform/com/CodePages.h"
#include "platform/com/Storage.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CMemFile.h"

namespace galtest {

using Bytes = std::vector<uint8_t>;

// Little-endian fields in the archive's string and count forms.
struct ByteWriter {
    Bytes out;
    ByteWriter& u8(uint8_t v) {
        out.push_back(v);
        return *this;
    }
    ByteWriter& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    ByteWriter& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    ByteWriter& str(const std::string& s) {
        if (s.size() < 255)
            u8(static_cast<uint8_t>(s.size()));
        else
            u8(0xFF).u16(static_cast<uint16_t>(s.size()));
        return raw(s.data(), s.size());
    }
    ByteWriter& raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
        return *this;
    }
    ByteWriter& raw(const Bytes& b) { return raw(b.data(), b.size()); }
    // A class written for the first time: 0xFFFF, schema, name.
    ByteWriter& newClass(const std::string& name, uint16_t schema = 1) {
        return u16(0xFFFF).u16(schema).u16(static_cast<uint16_t>(name.size())).raw(name.data(), name.size());
    }
};

inline Bytes Deflate(const uint8_t* p, size_t n) {
    uLongf size = compressBound(n);
    Bytes out(size);
    compress2(out.data(), &size, p, n, Z_DEFAULT_COMPRESSION);
    out.resize(size);
    return out;
}

inline Bytes Inflate(const uint8_t* p, size_t n, size_t raw) {
    Bytes out(raw);
    uLongf size = raw;
    if (uncompress(out.data(), &size, p, n) != Z_OK || size != raw)
        return {};
    return out;
}

inline Bytes RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

// A block from the allocator the gallery frees with.
inline BYTE* Block(const Bytes& b) {
    BYTE* p = static_cast<BYTE*>(std::malloc(b.empty() ? 1 : b.size()));
    if (!b.empty())
        std::memcpy(p, b.data(), b.size());
    return p;
}

// A host data block of the current form, chunked as the gallery stores it.
inline void WriteChunks(ByteWriter& w, const Bytes& data) {
    uint32_t count = static_cast<uint32_t>(data.size() / 65536 + 1);
    w.u32(count);
    for (uint32_t i = 0; i < count; ++i) {
        size_t offset = size_t(i) * 65536;
        size_t raw = std::min<size_t>(65536, data.size() - offset);
        Bytes packed = Deflate(data.data() + offset, raw);
        w.u32(static_cast<uint32_t>(raw)).u32(static_cast<uint32_t>(packed.size())).raw(packed);
    }
}

// The item data record of an item written by the tests themselves.
struct ItemRecord {
    uint32_t id = 0, type = HW_ITEMTYPE_IMAGE, attrib = 0;
    std::string name, description, annotation, fileName;
    Bytes host;
    Bytes cache; // stored compressed
};

inline Bytes ItemDataStream(const ItemRecord& r) {
    ByteWriter w;
    w.u32(r.id).u32(r.type).str(r.name).str(r.description).str(r.annotation).str(r.fileName).u32(r.attrib);
    w.u32(static_cast<uint32_t>(r.host.size()));
    w.u32(0x245480E4).u32(0xA10DF3E7).u32(1);
    if (!r.host.empty())
        WriteChunks(w, r.host);
    if (r.cache.empty()) {
        w.u32(0);
    } else {
        Bytes packed = Deflate(r.cache.data(), r.cache.size());
        w.u32(static_cast<uint32_t>(r.cache.size())).u32(static_cast<uint32_t>(packed.size())).raw(packed);
    }
    return w.out;
}

inline Bytes FilmStream(const Bytes& film, uint32_t frameSize) {
    ByteWriter w;
    w.u32(static_cast<uint32_t>(film.size())).u32(frameSize);
    WriteChunks(w, film);
    return w.out;
}

// Raw streams of a compound file: "a/b" names a stream b in storage a.
inline std::u16string W(const std::string& s) {
    return kn::ToOle(s);
}
inline const OLECHAR* O(const std::u16string& s) {
    return reinterpret_cast<const OLECHAR*>(s.c_str());
}

// The storage that holds the stream at `path` ("a/b": stream b in storage
// a of the root), with the stream's own name; made when `create` is set.
// Null when it cannot be opened.
inline IStorage* StorageOf(IStorage* root, const std::string& path, bool create, std::string* name) {
    size_t slash = path.find('/');
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash == std::string::npos) {
        root->AddRef();
        return root;
    }
    const DWORD mode = (create ? STGM_READWRITE : STGM_READ) | STGM_SHARE_EXCLUSIVE;
    std::u16string folder = W(path.substr(0, slash));
    IStorage* inner = nullptr;
    HRESULT hr = root->OpenStorage(O(folder), nullptr, mode, nullptr, 0, &inner);
    if (FAILED(hr) && create)
        hr = root->CreateStorage(O(folder), mode, 0, 0, &inner);
    return SUCCEEDED(hr) ? inner : nullptr;
}

inline bool ReadStream(const std::string& file, const std::string& path, Bytes* out) {
    IStorage* root = nullptr;
    if (FAILED(StgOpenStorage(O(W(file)), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root)))
        return false;
    std::string name;
    IStorage* storage = StorageOf(root, path, false, &name);
    bool ok = false;
    IStream* stream = nullptr;
    if (storage && SUCCEEDED(storage->OpenStream(O(W(name)), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream))) {
        ok = true;
        out->clear();
        uint8_t buffer[4096];
        ULONG n = 0;
        while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &n)) && n > 0)
            out->insert(out->end(), buffer, buffer + n);
        stream->Release();
    }
    if (storage)
        storage->Release();
    root->Release();
    return ok;
}

// Replaces (or adds) a stream of a compound file; the storage is made when
// missing.
inline bool WriteStream(const std::string& file, const std::string& path, const Bytes& data) {
    IStorage* root = nullptr;
    if (FAILED(StgOpenStorage(O(W(file)), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, nullptr,
                              0, &root)))
        return false;
    std::string name;
    IStorage* storage = StorageOf(root, path, true, &name);
    bool ok = false;
    IStream* stream = nullptr;
    if (storage && SUCCEEDED(storage->CreateStream(O(W(name)), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                                                   0, &stream))) {
        ULONG written = 0;
        ok = SUCCEEDED(stream->Write(data.data(), static_cast<ULONG>(data.size()), &written)) &&
             written == data.size();
        stream->Release();
    }
    if (storage) {
        if (storage != root)
            storage->Commit(STGC_DEFAULT);
        storage->Release();
    }
    ok = ok && SUCCEEDED(root->Commit(STGC_DEFAULT));
    root->Release();
    return ok;
}

inline uint32_t U32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Archive bytes of a store that writes into memory.
template <class Fn> Bytes Store(Fn write, BOOL tag = 0) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.m_bForceFlat = tag;
        write(ar);
        ar.Close();
    }
    ULONGLONG n = file.GetLength();
    Bytes out(static_cast<size_t>(n));
    file.SeekToBegin();
    file.Read(out.data(), static_cast<UINT>(n));
    return out;
}

// Loads from bytes into memory through an archive; false when it threw.
template <class Fn> bool Load(const Bytes& bytes, Fn read, BOOL tag = 0) {
    CMemFile file;
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.SeekToBegin();
    try {
        CArchive ar(&file, CArchive::load);
        ar.m_bForceFlat = tag;
        read(ar);
        ar.Close();
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return true;
}

inline std::string Hex(const Bytes& b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t x : b) {
        s += digits[x >> 4];
        s += digits[x & 15];
    }
    return s;
}

} // namespace galtest
