#pragma once
// The class library's 8-bit string. Characters are bytes; comparisons
// without case and case changes treat the ASCII letters only. Allocation
// failures raise CMemoryException.
//
// In archives a string is stored as a length prefix and that many
// characters without a terminator: one byte holding the length when it is
// below 255; else 0xFF and a 16-bit length when it is below 0xFFFE; else
// 0xFF, 0xFFFF and a 32-bit length. When reading, the 16-bit value 0xFFFE
// marks a UTF-16 string whose own prefix follows; it is converted to the
// system's 8-bit text (UTF-8).

#include <cstdarg>
#include <memory>
#include <string>

#include "platform/mfc/AfxDefs.h"

class CArchive;

namespace kn::mfc {
// Allocator of the class library's own containers: running out of memory
// raises CMemoryException instead of std::bad_alloc.
template <class T> struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U> Allocator(const Allocator<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t) noexcept { ::operator delete(p); }
    template <class U> bool operator==(const Allocator<U>&) const { return true; }
    template <class U> bool operator!=(const Allocator<U>&) const { return false; }
};
[[noreturn]] KN_EXPORT void ThrowMemory();
template <class T> T* Allocator<T>::allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T))
        ThrowMemory();
    void* p = ::operator new(n * sizeof(T), std::nothrow);
    if (!p)
        ThrowMemory();
    return static_cast<T*>(p);
}
using String = std::basic_string<char, std::char_traits<char>, Allocator<char>>;
} // namespace kn::mfc

class KN_EXPORT CString {
public:
    CString() = default;
    CString(const CString& stringSrc) = default;
    CString(CString&& stringSrc) noexcept = default;
    CString(LPCSTR lpsz);
    CString(LPCSTR lpch, int nLength);
    CString(char ch, int nRepeat = 1);
    ~CString() = default;

    CString& operator=(const CString& stringSrc) = default;
    CString& operator=(CString&& stringSrc) noexcept = default;
    CString& operator=(LPCSTR lpsz);
    CString& operator=(char ch);

    int GetLength() const { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    // The character at an index; an index outside the string raises
    // CMemoryException.
    char GetAt(int nIndex) const;
    char operator[](int nIndex) const { return GetAt(nIndex); }
    void SetAt(int nIndex, char ch);
    operator LPCSTR() const { return m_str.c_str(); }
    LPCSTR GetString() const { return m_str.c_str(); }

    const CString& operator+=(const CString& string);
    const CString& operator+=(LPCSTR lpsz);
    const CString& operator+=(char ch);

    // strcmp order of the bytes; NoCase folds the ASCII letters.
    int Compare(LPCSTR lpsz) const;
    int CompareNoCase(LPCSTR lpsz) const;

    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;

    void MakeUpper();
    void MakeLower();
    void MakeReverse();

    // Trimming without an argument removes spaces, tabs and line ends.
    void TrimRight();
    void TrimRight(char chTarget);
    void TrimRight(LPCSTR lpszTargets);
    void TrimLeft();
    void TrimLeft(char chTarget);
    void TrimLeft(LPCSTR lpszTargets);

    // Index of the first (last) match, or -1.
    int Find(char ch) const;
    int Find(char ch, int nStart) const;
    int Find(LPCSTR lpszSub) const;
    int Find(LPCSTR lpszSub, int nStart) const;
    int FindOneOf(LPCSTR lpszCharSet) const;
    int ReverseFind(char ch) const;

    // Number of replacements made.
    int Replace(char chOld, char chNew);
    int Replace(LPCSTR lpszOld, LPCSTR lpszNew);

    void Format(LPCSTR lpszFormat, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(LPCSTR lpszFormat, va_list argList);

    // A buffer of at least nMinBufLength characters plus a terminator,
    // holding the string; ReleaseBuffer ends the writing and takes the
    // length given, or up to the first terminator (-1).
    LPSTR GetBuffer(int nMinBufLength);
    void ReleaseBuffer(int nNewLength = -1);
    LPSTR GetBufferSetLength(int nNewLength);

    // The string resource nID, from the resource module (the program's
    // unless AfxSetResourceHandle said else) and then the modules of the
    // chain, newest first; or from one module. FALSE, with the string
    // emptied, when there is no such string.
    BOOL LoadString(UINT nID);
    BOOL LoadString(HINSTANCE hInstance, UINT nID);

private:
    kn::mfc::String m_str;
};

KN_EXPORT CString AFXAPI operator+(const CString& string1, const CString& string2);
KN_EXPORT CString AFXAPI operator+(const CString& string, char ch);
KN_EXPORT CString AFXAPI operator+(char ch, const CString& string);
KN_EXPORT CString AFXAPI operator+(const CString& string, LPCSTR lpsz);
KN_EXPORT CString AFXAPI operator+(LPCSTR lpsz, const CString& string);

inline bool operator==(const CString& s1, const CString& s2) {
    return s1.Compare(s2) == 0;
}
inline bool operator==(const CString& s1, LPCSTR s2) {
    return s1.Compare(s2) == 0;
}
inline bool operator==(LPCSTR s1, const CString& s2) {
    return s2.Compare(s1) == 0;
}
inline bool operator!=(const CString& s1, const CString& s2) {
    return s1.Compare(s2) != 0;
}
inline bool operator!=(const CString& s1, LPCSTR s2) {
    return s1.Compare(s2) != 0;
}
inline bool operator!=(LPCSTR s1, const CString& s2) {
    return s2.Compare(s1) != 0;
}
inline bool operator<(const CString& s1, const CString& s2) {
    return s1.Compare(s2) < 0;
}
inline bool operator<(const CString& s1, LPCSTR s2) {
    return s1.Compare(s2) < 0;
}
inline bool operator>(const CString& s1, const CString& s2) {
    return s1.Compare(s2) > 0;
}
inline bool operator>(const CString& s1, LPCSTR s2) {
    return s1.Compare(s2) > 0;
}
inline bool operator<=(const CString& s1, const CString& s2) {
    return s1.Compare(s2) <= 0;
}
inline bool operator<=(const CString& s1, LPCSTR s2) {
    return s1.Compare(s2) <= 0;
}
inline bool operator>=(const CString& s1, const CString& s2) {
    return s1.Compare(s2) >= 0;
}
inline bool operator>=(const CString& s1, LPCSTR s2) {
    return s1.Compare(s2) >= 0;
}

KN_EXPORT CArchive& AFXAPI operator<<(CArchive& ar, const CString& string);
KN_EXPORT CArchive& AFXAPI operator>>(CArchive& ar, CString& string);
