/*
 * Stores and loads values, text and whole object graphs through one buffer in front of a CFile.
 * Storing fills the buffer and writes it out when the next item does not fit; loading refills it
 * from the file. Classes and objects take numbers from one counter: m_storeMap finds a number by
 * address, m_loadArray finds a pointer by number. Reading must repeat the order of writing,
 * because a number is not stored beside the thing it names. Bytes still buffered reach the file
 * through Flush, Close or the destructor.
 */
#include "platform/mfc/CArchive.h"

#include <algorithm>
#include <cstdint>

#include "platform/mfc/CFile.h"

namespace {

// Object tags of the archive format.
const WORD wNullTag = 0;
const WORD wNewClassTag = 0xFFFF;
const WORD wClassTag = 0x8000;
const DWORD dwBigClassTag = 0x80000000u;
// Numbers from 0x7FFF up need the DWORD form. As a WORD, class number 0x7FFF would become 0x8000 |
// 0x7FFF = 0xFFFF, which is the new-class tag.
const WORD wBigObjectTag = 0x7FFF;
// Numbers of classes and objects end here; 0x7FFFFFFF would collide with
// the tag bits.
const DWORD nMaxMapCount = 0x3FFFFFFEu;
// Scalars are copied whole to and from the buffer, so it must at least hold the largest of them, 8
// bytes.
const UINT nBufSizeMin = 128;

// UTF-16 text to the system's 8-bit text (UTF-8); an unpaired surrogate
// becomes '?'.
CString WideToNarrow(const std::vector<WORD>& wide) {
    kn::mfc::String out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t c = wide[i];
        // A high surrogate followed by a low one makes one character: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98 80.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00u);
            // The low half is used up here; otherwise the next round would see it as unpaired and
            // add a '?'.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = '?';
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // The lead byte holds the high bits and each following byte six more: 0xE9 becomes C3
            // A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return CString(out.data(), static_cast<int>(out.size()));
}

} // namespace

// The file may be null, and it stays the caller's: the archive detaches from it but does not close
// or delete it.
CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf)
    : m_nMode(nMode), m_pFile(pFile),
      m_nBufSize(nBufSize < static_cast<int>(nBufSizeMin) ? nBufSizeMin : static_cast<UINT>(nBufSize)),
      m_bUserBuf(lpBuf != nullptr) {
    if (pFile)
        m_strFileName = pFile->GetFilePath();
    // A caller's buffer below 128 bytes is passed over, because m_nBufSize has already been raised
    // to 128 and the archive would write past its end.
    if (lpBuf && nBufSize >= static_cast<int>(nBufSizeMin)) {
        m_lpBufStart = static_cast<BYTE*>(lpBuf);
    } else {
        m_bUserBuf = false;
        m_lpBufStart = static_cast<BYTE*>(::operator new(m_nBufSize, std::nothrow));
        if (!m_lpBufStart)
            AfxThrowMemoryException();
    }
    m_lpBufCur = m_lpBufStart;
    // Storing: the buffer is free space up to its end. Loading: it holds
    // nothing yet.
    m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
    // Slot 0 is the null object. It makes tag 0 load as a null pointer and keeps the next index
    // equal to m_nMapCount, which starts at 1.
    m_loadArray.push_back({nullptr, false, 0});
}

// With bNoFlushOnDelete, bytes not yet flushed are dropped. An exception must not leave a
// destructor, so one raised by Close ends here; Abort then does the detaching that Close did not
// reach.
CArchive::~CArchive() {
    if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Close();
        } catch (CException* e) {
            e->Delete();
        }
    }
    Abort();
    if (!m_bUserBuf)
        ::operator delete(m_lpBufStart);
}

void CArchive::Throw(int cause) const {
    AfxThrowArchiveException(cause, m_strFileName);
}

// Hands the value out once. A Serialize that needs the schema twice must keep it in a local
// variable.
UINT CArchive::GetObjectSchema() {
    UINT nResult = m_nObjectSchema;
    m_nObjectSchema = static_cast<UINT>(-1);
    return nResult;
}

// Called by ReadScalar when a value is not wholly in the buffer. With 1 of 4 bytes unread, that
// byte moves to the front and the file is asked for m_nBufSize - 1 more. nBytesNeeded must not
// exceed m_nBufSize: a full buffer would ask for 0 bytes, and a read of 0 counts as the end of the
// file.
void CArchive::FillBuffer(UINT nBytesNeeded) {
    if (!IsLoading())
        Throw(CArchiveException::writeOnly);
    if (!m_pFile)
        Throw(CArchiveException::endOfFile);
    // Keep the unread bytes at the start, then fill the rest from the file.
    size_t nUnused = static_cast<size_t>(m_lpBufMax - m_lpBufCur);
    // The two ranges can overlap, hence memmove.
    if (nUnused && m_lpBufCur != m_lpBufStart)
        std::memmove(m_lpBufStart, m_lpBufCur, nUnused);
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = m_lpBufStart + nUnused;
    // One read may bring fewer bytes than asked for, so it repeats until the value is complete.
    while (static_cast<size_t>(m_lpBufMax - m_lpBufStart) < nBytesNeeded) {
        UINT nRead = m_pFile->Read(m_lpBufMax, m_nBufSize - static_cast<UINT>(m_lpBufMax - m_lpBufStart));
        if (nRead == 0)
            Throw(CArchiveException::endOfFile);
        m_lpBufMax += nRead;
    }
}

void CArchive::WriteBuffer() {
    if (m_lpBufCur == m_lpBufStart)
        return;
    UINT nBytes = static_cast<UINT>(m_lpBufCur - m_lpBufStart);
    // The cursor goes back before the write. If the write raises, a later flush, such as the
    // destructor's, does not send the same bytes again.
    m_lpBufCur = m_lpBufStart;
    if (!m_pFile)
        Throw(CArchiveException::generic); // the archive was closed
    m_pFile->Write(m_lpBufStart, nBytes);
}

// Returns the number of bytes delivered, which is below nMax when the data ends; running out
// raises nothing here, so callers compare the count.
UINT CArchive::Read(void* lpBuf, UINT nMax) {
    if (!IsLoading())
        Throw(CArchiveException::writeOnly);
    BYTE* pOut = static_cast<BYTE*>(lpBuf);
    UINT nLeft = nMax;
    while (nLeft > 0) {
        // First what the buffer holds.
        UINT nCopy = static_cast<UINT>(std::min<size_t>(nLeft, static_cast<size_t>(m_lpBufMax - m_lpBufCur)));
        std::memcpy(pOut, m_lpBufCur, nCopy);
        m_lpBufCur += nCopy;
        pOut += nCopy;
        nLeft -= nCopy;
        if (nLeft == 0 || !m_pFile)
            break;
        // The buffer is drained at this point, so reading past it keeps the byte order. With a
        // 4096-byte buffer holding 100 bytes, a read of 5000 copies 100 and takes 4900 directly,
        // while a read of 1000 refills the buffer and goes round again.
        if (nLeft >= m_nBufSize) {
            // Large reads go straight to the caller.
            while (nLeft > 0) {
                UINT nRead = m_pFile->Read(pOut, nLeft);
                if (nRead == 0)
                    break;
                pOut += nRead;
                nLeft -= nRead;
            }
            break;
        }
        UINT nRead = m_pFile->Read(m_lpBufStart, m_nBufSize);
        m_lpBufCur = m_lpBufStart;
        m_lpBufMax = m_lpBufStart + nRead;
        if (nRead == 0)
            break;
    }
    return nMax - nLeft;
}

// Small blocks collect in the buffer. A block that does not fit first pushes out the older bytes,
// so the file receives everything in the order of the calls.
void CArchive::Write(const void* lpBuf, UINT nMax) {
    if (!IsStoring())
        Throw(CArchiveException::readOnly);
    if (nMax == 0)
        return;
    const BYTE* pIn = static_cast<const BYTE*>(lpBuf);
    size_t nRoom = static_cast<size_t>(m_lpBufMax - m_lpBufCur);
    if (nMax <= nRoom) {
        std::memcpy(m_lpBufCur, pIn, nMax);
        m_lpBufCur += nMax;
        return;
    }
    WriteBuffer();
    if (nMax >= m_nBufSize) {
        // WriteBuffer returns early on an empty buffer without looking at the file, so a closed
        // archive has to be caught here.
        if (!m_pFile)
            Throw(CArchiveException::generic);
        m_pFile->Write(pIn, nMax);
        return;
    }
    // The buffer is empty now and nMax is below its size, so the block fits.
    std::memcpy(m_lpBufCur, pIn, nMax);
    m_lpBufCur += nMax;
}

// Storing hands the bytes to the file object but does not call that object's own Flush.
void CArchive::Flush() {
    if (!m_pFile)
        return;
    if (IsLoading()) {
        // Give the unread bytes back to the file.
        if (m_lpBufMax != m_lpBufCur)
            m_pFile->Seek(-static_cast<LONGLONG>(m_lpBufMax - m_lpBufCur), CFile::current);
        // The file will deliver the returned bytes again, so they must leave the buffer or they
        // would be read twice.
        m_lpBufCur = m_lpBufMax = m_lpBufStart;
    } else {
        WriteBuffer();
    }
}

// If Flush raises, Abort is not reached and the file stays attached. A second Close finds no file
// and just resets again.
void CArchive::Close() {
    if (m_pFile)
        Flush();
    Abort();
}

// Brings the numbering and the buffer back to their starting state. Objects already loaded are not
// deleted, since m_loadArray holds plain pointers to them.
void CArchive::Abort() {
    m_pFile = nullptr;
    m_storeMap.clear();
    m_loadArray.clear();
    m_loadArray.push_back({nullptr, false, 0});
    m_nMapCount = 1;
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
}

// The file's position is already past the buffered bytes, so the two parts do not overlap. In a
// file of 10000 bytes with 4096 buffered and 96 of those used, 4000 + 5904 = 9904 are left.
ULONGLONG CArchive::GetBytesLeft() const {
    if (!IsLoading())
        return 0;
    ULONGLONG nLeft = static_cast<ULONGLONG>(m_lpBufMax - m_lpBufCur);
    if (m_pFile) {
        ULONGLONG nLength = m_pFile->GetLength();
        ULONGLONG nPosition = m_pFile->GetPosition();
        // The difference is unsigned; a position beyond the end would wrap to a huge number.
        if (nLength > nPosition)
            nLeft += nLength - nPosition;
    }
    return nLeft;
}

void CArchive::CheckAvailable(ULONGLONG nCount, ULONGLONG nElementSize) {
    if (nCount == 0)
        return;
    ULONGLONG nLeft = GetBytesLeft();
    if (nElementSize == 0)
        nElementSize = 1;
    // Dividing avoids the overflow that nCount * nElementSize could have. With 10 bytes left and
    // 4-byte elements, 10 / 4 = 2, so a count of 3 raises.
    if (nCount > nLeft / nElementSize)
        Throw(CArchiveException::endOfFile);
}

void CArchive::WriteString(LPCSTR lpsz) {
    if (lpsz)
        Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
}

// nMax includes the terminator, so at most nMax - 1 characters are stored and the rest of a longer
// line is left for the next call. An empty line gives "", while null means that no byte was read.
LPSTR CArchive::ReadString(LPSTR lpsz, UINT nMax) {
    if (!lpsz || nMax == 0)
        return nullptr;
    UINT n = 0;
    bool bAny = false;
    while (n + 1 < nMax) {
        char ch;
        if (Read(&ch, 1) != 1)
            break;
        bAny = true;
        if (ch == '\n')
            break;
        if (ch == '\r') {
            // "\r\n" ends the line; a lone '\r' is kept.
            char next;
            if (Read(&next, 1) == 1) {
                if (next == '\n')
                    break;
                // Stepping back works because a one-byte read is smaller than the buffer and so is
                // served from it, even just after a refill.
                --m_lpBufCur; // the byte read is still in the buffer
            }
        }
        lpsz[n++] = ch;
    }
    lpsz[n] = '\0';
    return bAny ? lpsz : nullptr;
}

// Has no length limit. An empty line returns TRUE with an empty string; FALSE means the data had
// already ended.
BOOL CArchive::ReadString(CString& rString) {
    rString.Empty();
    kn::mfc::String line;
    bool bAny = false;
    for (;;) {
        char ch;
        if (Read(&ch, 1) != 1)
            break;
        bAny = true;
        if (ch == '\n')
            break;
        line.push_back(ch);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    rString = CString(line.data(), static_cast<int>(line.size()));
    return bAny;
}

void CArchive::WriteCount(DWORD_PTR dwCount) {
    if (dwCount < 0xFFFF) {
        *this << static_cast<WORD>(dwCount);
    } else {
        // DWORD_PTR can be wider than 32 bits. The check comes before the 0xFFFF marker, so a
        // count that is too large leaves nothing half written.
        if (dwCount > 0xFFFFFFFFu)
            Throw(CArchiveException::generic);
        *this << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(dwCount);
    }
}

// The count comes back unchecked; pass it to CheckAvailable before allocating for it.
DWORD_PTR CArchive::ReadCount() {
    WORD wCount = 0;
    *this >> wCount;
    if (wCount != 0xFFFF)
        return wCount;
    DWORD dwCount = 0;
    *this >> dwCount;
    return dwCount;
}

// Called before a number is given out, so the highest one used is 0x3FFFFFFD.
void CArchive::CheckMapCount() const {
    if (m_nMapCount >= nMaxMapCount)
        Throw(CArchiveException::badIndex);
}

// Writer and reader must map the same objects at the same points, or all later numbers differ.
// Storing ignores an object that has a number already; loading does no such look-up and each call
// takes a new one.
void CArchive::MapObject(const CObject* pOb) {
    if (!pOb)
        return;
    if (IsStoring()) {
        if (m_storeMap.find(pOb) != m_storeMap.end())
            return;
        CheckMapCount();
        m_storeMap[pOb] = m_nMapCount++;
    } else {
        CheckMapCount();
        m_loadArray.push_back({const_cast<CObject*>(pOb), false, 0});
        ++m_nMapCount;
    }
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef) {
    if (!IsStoring())
        Throw(CArchiveException::readOnly);
    // Schema 0xFFFF marks a class without serialization support, which a reader could not create
    // by name.
    if (!pClassRef || pClassRef->m_wSchema == 0xFFFFu)
        Throw(CArchiveException::badClass);
    auto it = m_storeMap.find(pClassRef);
    if (it != m_storeMap.end()) {
        DWORD nClassIndex = it->second;
        // Class number 1 is stored as 0x8001; number 0x7FFF as the WORD 0x7FFF and the DWORD
        // 0x80007FFF.
        if (nClassIndex < wBigObjectTag)
            *this << static_cast<WORD>(wClassTag | nClassIndex);
        else
            *this << wBigObjectTag << static_cast<DWORD>(dwBigClassTag | nClassIndex);
        return;
    }
    *this << wNewClassTag;
    pClassRef->Store(*this);
    // The class takes its number after its record, just as ReadClass numbers it after Load.
    CheckMapCount();
    m_storeMap[pClassRef] = m_nMapCount++;
}

// Objects are recognized by address, so they must stay alive while the archive stores: a new
// object at a freed one's address would be written as a reference to the old one.
void CArchive::WriteObject(const CObject* pOb) {
    if (!IsStoring())
        Throw(CArchiveException::readOnly);
    if (!pOb) {
        *this << wNullTag;
        return;
    }
    auto it = m_storeMap.find(pOb);
    if (it != m_storeMap.end()) {
        DWORD nObIndex = it->second;
        if (nObIndex < wBigObjectTag)
            *this << static_cast<WORD>(nObIndex);
        else
            *this << wBigObjectTag << nObIndex;
        return;
    }
    WriteClass(pOb->GetRuntimeClass());
    CheckMapCount();
    // The number must exist before Serialize runs. The first object of an archive gets 2, after
    // its class with 1, and a pointer back to it from inside is then written as the WORD 2 instead
    // of recursing without end.
    m_storeMap[pOb] = m_nMapCount++;
    const_cast<CObject*>(pOb)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag) {
    if (!IsLoading())
        Throw(CArchiveException::writeOnly);
    WORD wTag = 0;
    *this >> wTag;
    DWORD obTag;
    if (wTag == wBigObjectTag)
        *this >> obTag;
    else
        obTag = (static_cast<DWORD>(wTag & wClassTag) << 16) | (wTag & ~wClassTag);

    // A caller that passes no pObTag expects a class and cannot take an object reference.
    if (!(obTag & dwBigClassTag)) {
        // A reference to an object read before (or null).
        if (!pObTag)
            Throw(CArchiveException::badIndex);
        *pObTag = obTag;
        return nullptr;
    }

    CRuntimeClass* pClassRef = nullptr;
    UINT nSchema = 0;
    // This tests wTag and not obTag: 0xFFFF widens to 0x80007FFF, the same value as a reference to
    // class number 0x7FFF.
    if (wTag == wNewClassTag) {
        pClassRef = CRuntimeClass::Load(*this, &nSchema);
        if (!pClassRef)
            Throw(CArchiveException::badClass);
        // The versionable flag is not part of the stored number. A class with the flag accepts any
        // stored schema and can tell them apart through GetObjectSchema; others need an exact
        // match.
        UINT nOwnSchema = pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA;
        if (nOwnSchema != nSchema && !(pClassRef->m_wSchema & VERSIONABLE_SCHEMA))
            Throw(CArchiveException::badSchema);
        CheckMapCount();
        m_loadArray.push_back({pClassRef, true, nSchema});
        ++m_nMapCount;
    } else {
        DWORD nClassIndex = obTag & ~dwBigClassTag;
        // The entry holds an untyped pointer, so bClass must confirm that it is a class before the
        // cast below.
        if (nClassIndex == 0 || nClassIndex >= m_loadArray.size() || !m_loadArray[nClassIndex].bClass)
            Throw(CArchiveException::badIndex);
        pClassRef = static_cast<CRuntimeClass*>(m_loadArray[nClassIndex].p);
        nSchema = m_loadArray[nClassIndex].nSchema;
    }

    if (pClassRefRequested && !pClassRef->IsDerivedFrom(pClassRefRequested))
        Throw(CArchiveException::badClass);

    if (pSchema)
        *pSchema = nSchema;
    else
        m_nObjectSchema = nSchema;
    if (pObTag)
        *pObTag = obTag;
    return pClassRef;
}

// The loaded schema lands in m_nObjectSchema, ready for GetObjectSchema.
void CArchive::SerializeClass(const CRuntimeClass* pClassRef) {
    if (IsStoring())
        WriteClass(pClassRef);
    else
        ReadClass(pClassRef, &m_nObjectSchema);
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
    return ReadObjectTagged(pClassRefRequested, false);
}

CObject* CArchive::ReadNewObject(const CRuntimeClass* pClassRefRequested) {
    return ReadObjectTagged(pClassRefRequested, true);
}

CObject* CArchive::ReadObjectTagged(const CRuntimeClass* pClassRefRequested, bool bNewOnly) {
    UINT nSchema = 0;
    DWORD obTag = 0;
    CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, &nSchema, &obTag);

    if (!pClassRef) {
        // Tag 0 passes even with bNewOnly and yields the null pointer in slot 0.
        if (obTag >= m_loadArray.size() || m_loadArray[obTag].bClass || (bNewOnly && obTag != 0))
            Throw(CArchiveException::badIndex);
        CObject* pOb = static_cast<CObject*>(m_loadArray[obTag].p);
        // ReadClass returns before its own class check for references, so the object's type is
        // checked here. The object may still be in the middle of its own Serialize when it is
        // referred to from inside.
        if (pOb && pClassRefRequested && !pOb->IsKindOf(pClassRefRequested))
            Throw(CArchiveException::badClass);
        return pOb;
    }

    if (m_nReadDepth >= kMaxReadDepth)
        Throw(CArchiveException::generic);
    CObject* pOb = pClassRef->CreateObject();
    if (!pOb)
        AfxThrowMemoryException();
    // Numbered before it is read, so that it can be referred to from inside.
    size_t nIndex = m_loadArray.size();
    ++m_nReadDepth;
    // The block starts before CheckMapCount so that a raise there frees the object too. In that
    // case the entry was never added, which is why the handler tests nIndex against the size.
    try {
        CheckMapCount();
        m_loadArray.push_back({pOb, false, 0});
        ++m_nMapCount;
        // Objects nested inside read their own schemas; saving the value keeps them from
        // disturbing the outer object's.
        UINT nSchemaSave = m_nObjectSchema;
        m_nObjectSchema = nSchema;
        pOb->Serialize(*this);
        m_nObjectSchema = nSchemaSave;
    } catch (...) {
        --m_nReadDepth;
        // Nobody else holds the half-read object: free it, and leave no
        // number pointing at it.
        if (nIndex < m_loadArray.size())
            m_loadArray[nIndex].p = nullptr;
        // The destructor runs on an object whose Serialize stopped midway, so serializable classes
        // must be destructible in that state. Each enclosing level does the same as the exception
        // passes.
        delete pOb;
        throw;
    }
    --m_nReadDepth;
    return pOb;
}

CArchive& operator<<(CArchive& ar, const CObject* pOb) {
    ar.WriteObject(pOb);
    return ar;
}

// No class is requested, so any class is accepted and a caller that needs a certain one must check
// the result. If the read raises, pOb keeps its old value.
CArchive& operator>>(CArchive& ar, CObject*& pOb) {
    pOb = ar.ReadObject(nullptr);
    return ar;
}

CArchive& operator>>(CArchive& ar, const CObject*& pOb) {
    pOb = ar.ReadObject(nullptr);
    return ar;
}

// 5 characters take the prefix 05, and 300 take FF 2C 01. The WORD form stops below 0xFFFE,
// because ReadStringLength takes that value as the UTF-16 marker; 0xFFFE characters therefore use
// the DWORD form.
CArchive& operator<<(CArchive& ar, const CString& string) {
    size_t nLength = static_cast<size_t>(string.GetLength());
    if (nLength < 255) {
        ar << static_cast<BYTE>(nLength);
    } else if (nLength < 0xFFFE) {
        ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(nLength);
    } else {
        ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(nLength);
    }
    ar.Write(static_cast<LPCSTR>(string), static_cast<UINT>(nLength));
    return ar;
}

namespace {

// A string's length prefix; *pbWide tells whether UTF-16 characters follow.
DWORD ReadStringLength(CArchive& ar, bool* pbWide) {
    *pbWide = false;
    // The bytes FF FE FF 05 announce 5 UTF-16 characters. The result counts characters, not bytes.
    BYTE bLength = 0;
    ar >> bLength;
    if (bLength < 0xFF)
        return bLength;
    WORD wLength = 0;
    ar >> wLength;
    if (wLength == 0xFFFE) {
        // A UTF-16 string: its own prefix follows.
        *pbWide = true;
        ar >> bLength;
        if (bLength < 0xFF)
            return bLength;
        // The marker is not looked for a second time, so 0xFFFE here is a plain length of 65534.
        ar >> wLength;
    }
    if (wLength < 0xFFFF)
        return wLength;
    DWORD dwLength = 0;
    ar >> dwLength;
    return dwLength;
}

} // namespace

CArchive& operator>>(CArchive& ar, CString& string) {
    bool bWide = false;
    DWORD nLength = ReadStringLength(ar, &bWide);
    ar.CheckAvailable(nLength, bWide ? 2 : 1);
    // Keeps nLength * 2 within 32 bits and the length within an int.
    if (nLength > 0x7FFFFFFFu / 2)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    if (bWide) {
        std::vector<WORD, kn::mfc::Allocator<WORD>> raw(nLength);
        if (ar.Read(raw.data(), nLength * 2) != nLength * 2)
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
        // The target is assigned after the whole read succeeded. The 8-bit branch reads straight
        // into the target and so has to empty it on failure.
        string = WideToNarrow(std::vector<WORD>(raw.begin(), raw.end()));
    } else {
        LPSTR p = string.GetBufferSetLength(static_cast<int>(nLength));
        if (ar.Read(p, nLength) != nLength) {
            string.Empty();
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
        }
    }
    return ar;
}

// The field order is part of the format: the readers below must take the fields in the same order
// as these writers.
CArchive& operator<<(CArchive& ar, SIZE size) {
    return ar << size.cx << size.cy;
}

CArchive& operator<<(CArchive& ar, POINT point) {
    return ar << point.x << point.y;
}

CArchive& operator<<(CArchive& ar, const RECT& rect) {
    return ar << rect.left << rect.top << rect.right << rect.bottom;
}

CArchive& operator>>(CArchive& ar, SIZE& size) {
    return ar >> size.cx >> size.cy;
}

CArchive& operator>>(CArchive& ar, POINT& point) {
    return ar >> point.x >> point.y;
}

// If the data ends partway, the fields read up to then have already been overwritten.
CArchive& operator>>(CArchive& ar, RECT& rect) {
    return ar >> rect.left >> rect.top >> rect.right >> rect.bottom;
}
