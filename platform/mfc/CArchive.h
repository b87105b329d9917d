#pragma once
// Binary archives over a CFile in the class library's format.
//
// Scalars are little-endian (BYTE, WORD, LONG/int 4 bytes, DWORD, LONGLONG,
// float, double; char as one byte). Counts (WriteCount) are a WORD
// below 0xFFFF, else 0xFFFF and a DWORD. Strings: see CString.h.
//
// Objects (WriteObject/ReadObject) share one numbering of classes and
// objects that starts at 1 in each archive:
//  - a null pointer is the WORD 0;
//  - an object written before is its number as a WORD, or 0x7FFF and the
//    number as a DWORD once numbers reach 0x7FFF;
//  - a new object of a class not written before is 0xFFFF, the class
//    record (WORD schema, WORD name length, the name) and the object's
//    Serialize; the class takes the next number, the object the one after;
//  - a new object of a known class is the WORD 0x8000 | class number (or
//    0x7FFF and the DWORD 0x80000000 | class number), then its Serialize.
// Reading creates objects through their classes' factories (classes are
// found by name, CObject.h); a read with an expected class raises badClass
// when the archive names a class that is not derived from it.
//
// Loading reads ahead into the buffer; Flush and Close give the unread
// bytes back to the file, so the file's position is just after the last
// byte the archive handed out. Short reads of scalars, counts, strings and
// objects raise CArchiveException::endOfFile; Read returns what was there.
// Every count read before an allocation is checked against the bytes left
// (CheckAvailable).

#include <bit>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/base/Geometry.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

class CFile;
class CDocument;

class KN_EXPORT CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    // nBufSize below 128 is taken as 128. lpBuf, when given, is the
    // caller's buffer of nBufSize bytes, used instead of one of our own.
    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    // Closes the archive unless it was made with bNoFlushOnDelete; errors
    // while closing are dropped (call Close to see them).
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsByteSwapping() const { return FALSE; }
    // Loading: TRUE when the buffer holds no unread bytes.
    BOOL IsBufferEmpty() const { return m_lpBufCur == m_lpBufMax; }
    CFile* GetFile() const { return m_pFile; }

    // The schema stored for the object being read (its class's own when the
    // schema matched); (UINT)-1 after the first call.
    UINT GetObjectSchema();
    void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);
    void Flush();
    void Close();
    // Detaches from the file without writing the buffer.
    void Abort();

    // Text lines: WriteString writes the characters (no terminator);
    // ReadString reads up to a line end, which it drops ("\r\n" or "\n").
    void WriteString(LPCSTR lpsz);
    LPSTR ReadString(LPSTR lpsz, UINT nMax);
    BOOL ReadString(CString& rString);

    void WriteCount(DWORD_PTR dwCount);
    DWORD_PTR ReadCount();

    void WriteObject(const CObject* pOb);
    CObject* ReadObject(const CRuntimeClass* pClass);
    // ReadObject for a reader that takes ownership of what it reads: a tag
    // that refers to an object read before (which has an owner already)
    // raises badIndex; the null tag still gives NULL.
    CObject* ReadNewObject(const CRuntimeClass* pClass);
    void WriteClass(const CRuntimeClass* pClassRef);
    CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr,
                             DWORD* pObTag = nullptr);
    void SerializeClass(const CRuntimeClass* pClassRef);
    // Gives an object a number without writing it, so that later references
    // to it are stored (or read) as references.
    void MapObject(const CObject* pOb);

    // Loading: the bytes that can still be read (buffer and file).
    ULONGLONG GetBytesLeft() const;
    // Loading: raises endOfFile unless nCount elements of at least
    // nElementSize bytes each can still be read. Call before allocating
    // for a count read from the archive.
    void CheckAvailable(ULONGLONG nCount, ULONGLONG nElementSize = 1);

    CArchive& operator<<(BYTE by) { return WriteScalar(by); }
    CArchive& operator<<(WORD w) { return WriteScalar(w); }
    CArchive& operator<<(LONG l) { return WriteScalar(l); }
    CArchive& operator<<(DWORD dw) { return WriteScalar(dw); }
    CArchive& operator<<(LONGLONG n) { return WriteScalar(n); }
    CArchive& operator<<(ULONGLONG n) { return WriteScalar(n); }
    CArchive& operator<<(float f) { return WriteScalar(f); }
    CArchive& operator<<(double d) { return WriteScalar(d); }
    CArchive& operator<<(short w) { return WriteScalar(w); }
    CArchive& operator<<(char ch) { return WriteScalar(ch); }
    CArchive& operator<<(signed char ch) { return WriteScalar(ch); }

    CArchive& operator>>(BYTE& by) { return ReadScalar(by); }
    CArchive& operator>>(WORD& w) { return ReadScalar(w); }
    CArchive& operator>>(LONG& l) { return ReadScalar(l); }
    CArchive& operator>>(DWORD& dw) { return ReadScalar(dw); }
    CArchive& operator>>(LONGLONG& n) { return ReadScalar(n); }
    CArchive& operator>>(ULONGLONG& n) { return ReadScalar(n); }
    CArchive& operator>>(float& f) { return ReadScalar(f); }
    CArchive& operator>>(double& d) { return ReadScalar(d); }
    CArchive& operator>>(short& w) { return ReadScalar(w); }
    CArchive& operator>>(char& ch) { return ReadScalar(ch); }
    CArchive& operator>>(signed char& ch) { return ReadScalar(ch); }

    // The document being stored or loaded; set by the document class.
    CDocument* m_pDocument = nullptr;
    // A word for the records that the archive carries: their writers and
    // readers agree on it to choose a record's form (a "format tag"). The
    // archive itself never looks at it. 1 unless the caller sets it.
    BOOL m_bForceFlat = TRUE;
    // The file's path, named in the exceptions the archive raises.
    CString m_strFileName;

    // How deeply objects may nest inside one another when read.
    static constexpr UINT kMaxReadDepth = 1024;

protected:
    template <class T> CArchive& WriteScalar(T value);
    template <class T> CArchive& ReadScalar(T& value);
    // Loading: makes at least nBytesNeeded unread bytes available in the
    // buffer, or raises endOfFile.
    void FillBuffer(UINT nBytesNeeded);
    void WriteBuffer();
    [[noreturn]] void Throw(int cause) const;
    CObject* ReadObjectTagged(const CRuntimeClass* pClassRefRequested, bool bNewOnly);
    void CheckMapCount() const;

    struct LoadEntry {
        void* p;
        bool bClass;
        UINT nSchema;
    };

    UINT m_nMode;
    CFile* m_pFile;
    BYTE* m_lpBufStart;
    BYTE* m_lpBufCur;
    BYTE* m_lpBufMax;
    UINT m_nBufSize;
    bool m_bUserBuf;
    UINT m_nObjectSchema = static_cast<UINT>(-1);
    DWORD m_nMapCount = 1;
    // Objects being read inside one another; a damaged or hostile archive
    // could otherwise nest them until the stack runs out.
    UINT m_nReadDepth = 0;
    std::unordered_map<const void*, DWORD> m_storeMap;
    std::vector<LoadEntry> m_loadArray;
};

template <class T> CArchive& CArchive::WriteScalar(T value) {
    static_assert(std::endian::native == std::endian::little, "archives are little-endian");
    if (!IsStoring())
        Throw(CArchiveException::readOnly);
    if (m_lpBufCur + sizeof(T) > m_lpBufMax)
        WriteBuffer();
    std::memcpy(m_lpBufCur, &value, sizeof(T));
    m_lpBufCur += sizeof(T);
    return *this;
}

template <class T> CArchive& CArchive::ReadScalar(T& value) {
    static_assert(std::endian::native == std::endian::little, "archives are little-endian");
    if (!IsLoading())
        Throw(CArchiveException::writeOnly);
    if (m_lpBufCur + sizeof(T) > m_lpBufMax)
        FillBuffer(static_cast<UINT>(sizeof(T)));
    std::memcpy(&value, m_lpBufCur, sizeof(T));
    m_lpBufCur += sizeof(T);
    return *this;
}

// The plain records: two LONGs for a point or a size, four for a rectangle.
KN_EXPORT CArchive& AFXAPI operator<<(CArchive& ar, SIZE size);
KN_EXPORT CArchive& AFXAPI operator<<(CArchive& ar, POINT point);
KN_EXPORT CArchive& AFXAPI operator<<(CArchive& ar, const RECT& rect);
KN_EXPORT CArchive& AFXAPI operator>>(CArchive& ar, SIZE& size);
KN_EXPORT CArchive& AFXAPI operator>>(CArchive& ar, POINT& point);
KN_EXPORT CArchive& AFXAPI operator>>(CArchive& ar, RECT& rect);
