#pragma once
// Archives to and from byte vectors, for golden-byte tests.

#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/Afx.h"

namespace mfctest {

using Bytes = std::vector<BYTE>;

// The bytes an archive holds after store(ar) and Close.
inline Bytes Store(const std::function<void(CArchive&)>& store, int nBufSize = 4096, void* lpBuf = nullptr) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store, nBufSize, lpBuf);
        store(ar);
        ar.Close();
    }
    Bytes bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    if (!bytes.empty())
        file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

// Runs load(ar) over a loading archive of the bytes.
inline void Load(const Bytes& bytes, const std::function<void(CArchive&)>& load, int nBufSize = 4096) {
    Bytes copy = bytes;
    CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&file, CArchive::load, nBufSize);
    load(ar);
}

// The cause of the CArchiveException that load(ar) raises, or -1 when it
// raises none (another exception type fails the test).
inline int LoadCause(const Bytes& bytes, const std::function<void(CArchive&)>& load) {
    try {
        Load(bytes, load);
    } catch (CArchiveException* e) {
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

inline Bytes Double(double d) {
    Bytes b(8);
    std::memcpy(b.data(), &d, 8);
    return b;
}

inline Bytes Long(LONG v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

} // namespace mfctest
