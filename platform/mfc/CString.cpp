/*
 * Implements the string class on top of a basic_string whose allocator raises the library's memory
 * exception. Callers pass int positions and lengths and possibly null pointers, so the methods
 * check or clamp these before they reach the size_t interface below. The length is counted, so
 * zero bytes can be part of a string, but whatever takes a plain LPCSTR stops at the first one.
 * GetBuffer opens the storage for direct writing and ReleaseBuffer must follow to set the true
 * length.
 */
#include "platform/mfc/CString.h"

#include <cstdio>
#include <cstring>

#include "platform/base/Strings.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/ModuleRegistry.h"
#include "platform/user/Resources.h"

namespace kn::mfc {
// Defined here so that the allocator template can raise the exception without its header including
// CException.h.
void ThrowMemory() {
    AfxThrowMemoryException();
}
} // namespace kn::mfc

namespace {

// A fixed ASCII set instead of isspace: the locale has no say, and bytes of 0x80 and above, as in
// UTF-8 text, do not match.
bool IsTrimSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

} // namespace

CString::CString(LPCSTR lpsz) {
    if (lpsz)
        m_str.assign(lpsz);
}

// Copies exactly nLength bytes, zero bytes included, so lpch must have that many to read.
CString::CString(LPCSTR lpch, int nLength) {
    if (lpch && nLength > 0)
        m_str.assign(lpch, static_cast<size_t>(nLength));
}

CString::CString(char ch, int nRepeat) {
    if (nRepeat > 0)
        m_str.assign(static_cast<size_t>(nRepeat), ch);
}

CString& CString::operator=(LPCSTR lpsz) {
    if (!lpsz)
        m_str.clear();
    else
        m_str.assign(lpsz); // safe even when lpsz points into this string
    return *this;
}

CString& CString::operator=(char ch) {
    m_str.assign(1, ch);
    return *this;
}

char CString::GetAt(int nIndex) const {
    // The terminator's place counts as outside: "abc" has the indexes 0 to 2, and 3 raises the
    // exception.
    if (nIndex < 0 || nIndex >= GetLength())
        AfxThrowMemoryException();
    return m_str[static_cast<size_t>(nIndex)];
}

void CString::SetAt(int nIndex, char ch) {
    if (nIndex < 0 || nIndex >= GetLength())
        AfxThrowMemoryException();
    m_str[static_cast<size_t>(nIndex)] = ch;
}

const CString& CString::operator+=(const CString& string) {
    m_str.append(string.m_str);
    return *this;
}

const CString& CString::operator+=(LPCSTR lpsz) {
    if (lpsz)
        m_str.append(lpsz);
    return *this;
}

const CString& CString::operator+=(char ch) {
    m_str.push_back(ch);
    return *this;
}

CString operator+(const CString& string1, const CString& string2) {
    CString s(string1);
    s += string2;
    return s;
}

CString operator+(const CString& string, char ch) {
    CString s(string);
    s += ch;
    return s;
}

CString operator+(char ch, const CString& string) {
    CString s(ch);
    s += string;
    return s;
}

CString operator+(const CString& string, LPCSTR lpsz) {
    CString s(string);
    s += lpsz;
    return s;
}

CString operator+(LPCSTR lpsz, const CString& string) {
    CString s(lpsz);
    s += string;
    return s;
}

// A null pointer compares as an empty string. The comparison ends at the first zero byte, so text
// behind one makes no difference; the relational operators share this.
int CString::Compare(LPCSTR lpsz) const {
    return std::strcmp(m_str.c_str(), lpsz ? lpsz : "");
}

int CString::CompareNoCase(LPCSTR lpsz) const {
    return _stricmp(m_str.c_str(), lpsz ? lpsz : "");
}

CString CString::Mid(int nFirst) const {
    // A negative nFirst makes the count too large, and the other overload cuts it: on "abc", -2
    // asks for 5 from 0 and gets all 3.
    return Mid(nFirst, GetLength() - nFirst);
}

CString CString::Mid(int nFirst, int nCount) const {
    int nLength = GetLength();
    if (nFirst < 0)
        nFirst = 0;
    if (nCount < 0)
        nCount = 0;
    if (nFirst >= nLength)
        return CString();
    // Compared with the rest of the string, since nFirst + nCount could overflow for a huge
    // nCount. "hello" from 3 with a count of 10 gives 2 characters, "lo".
    if (nCount > nLength - nFirst)
        nCount = nLength - nFirst;
    return CString(m_str.c_str() + nFirst, nCount);
}

CString CString::Left(int nCount) const {
    if (nCount < 0)
        nCount = 0;
    if (nCount >= GetLength())
        return *this;
    return CString(m_str.c_str(), nCount);
}

CString CString::Right(int nCount) const {
    if (nCount < 0)
        nCount = 0;
    if (nCount >= GetLength())
        return *this;
    return CString(m_str.c_str() + GetLength() - nCount, nCount);
}

// Only a to z change, so the bytes of multi-byte UTF-8 characters stay intact.
void CString::MakeUpper() {
    for (char& ch : m_str)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
}

void CString::MakeLower() {
    for (char& ch : m_str)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
}

void CString::MakeReverse() {
    size_t n = m_str.size();
    for (size_t i = 0; i < n / 2; ++i)
        std::swap(m_str[i], m_str[n - 1 - i]);
}

void CString::TrimRight() {
    size_t n = m_str.size();
    while (n > 0 && IsTrimSpace(m_str[n - 1]))
        --n;
    m_str.resize(n);
}

void CString::TrimRight(char chTarget) {
    size_t n = m_str.size();
    while (n > 0 && m_str[n - 1] == chTarget)
        --n;
    m_str.resize(n);
}

void CString::TrimRight(LPCSTR lpszTargets) {
    if (!lpszTargets)
        return;
    size_t n = m_str.size();
    // The targets are a set of characters, not a suffix: "a12" trimmed by "21" leaves "a". strchr
    // also finds the terminator, so a zero byte needs its own test; it ends the trimming.
    while (n > 0 && std::strchr(lpszTargets, m_str[n - 1]) && m_str[n - 1] != '\0')
        --n;
    m_str.resize(n);
}

void CString::TrimLeft() {
    size_t i = 0;
    while (i < m_str.size() && IsTrimSpace(m_str[i]))
        ++i;
    m_str.erase(0, i);
}

void CString::TrimLeft(char chTarget) {
    size_t i = 0;
    while (i < m_str.size() && m_str[i] == chTarget)
        ++i;
    m_str.erase(0, i);
}

void CString::TrimLeft(LPCSTR lpszTargets) {
    if (!lpszTargets)
        return;
    size_t i = 0;
    while (i < m_str.size() && m_str[i] != '\0' && std::strchr(lpszTargets, m_str[i]))
        ++i;
    m_str.erase(0, i);
}

int CString::Find(char ch) const {
    return Find(ch, 0);
}

int CString::Find(char ch, int nStart) const {
    if (nStart < 0)
        nStart = 0;
    if (nStart >= GetLength())
        return -1;
    // The result counts from the start of the string, not from nStart: 'a' in "abca" from 1 is
    // found at 3.
    size_t pos = m_str.find(ch, static_cast<size_t>(nStart));
    return pos == kn::mfc::String::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(LPCSTR lpszSub) const {
    return Find(lpszSub, 0);
}

int CString::Find(LPCSTR lpszSub, int nStart) const {
    if (!lpszSub)
        return -1;
    if (nStart < 0)
        nStart = 0;
    // Unlike the search for a character, nStart may equal the length, where an empty lpszSub is
    // still found: in "abc" from 3 it gives 3, from 4 it gives -1.
    if (nStart > GetLength())
        return -1;
    size_t pos = m_str.find(lpszSub, static_cast<size_t>(nStart));
    return pos == kn::mfc::String::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(LPCSTR lpszCharSet) const {
    if (!lpszCharSet || !*lpszCharSet)
        return -1;
    size_t pos = m_str.find_first_of(lpszCharSet);
    return pos == kn::mfc::String::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char ch) const {
    size_t pos = m_str.rfind(ch);
    return pos == kn::mfc::String::npos ? -1 : static_cast<int>(pos);
}

int CString::Replace(char chOld, char chNew) {
    int n = 0;
    if (chOld == chNew)
        return 0;
    for (char& ch : m_str)
        if (ch == chOld) {
            ch = chNew;
            ++n;
        }
    return n;
}

// Goes through the string once from the left and does not search inserted text again. "aaa" with
// "aa" replaced by "b" matches at 0, goes on at 2 and ends as "ba" with a count of 1. An empty
// lpszOld is refused because the search would not move on.
int CString::Replace(LPCSTR lpszOld, LPCSTR lpszNew) {
    if (!lpszOld || !*lpszOld)
        return 0;
    if (!lpszNew)
        lpszNew = "";
    size_t nOld = std::strlen(lpszOld);
    kn::mfc::String newText(lpszNew); // lpszNew may point into this string
    kn::mfc::String result;
    int n = 0;
    size_t start = 0;
    for (;;) {
        size_t pos = m_str.find(lpszOld, start, nOld);
        if (pos == kn::mfc::String::npos)
            break;
        result.append(m_str, start, pos - start);
        result.append(newText);
        start = pos + nOld;
        ++n;
    }
    // m_str stays unchanged up to the swap, so lpszOld may point into it; without a match the
    // string is left alone.
    if (n) {
        result.append(m_str, start, kn::mfc::String::npos);
        m_str.swap(result);
    }
    return n;
}

void CString::Format(LPCSTR lpszFormat, ...) {
    va_list args;
    va_start(args, lpszFormat);
    FormatV(lpszFormat, args);
    va_end(args);
}

void CString::FormatV(LPCSTR lpszFormat, va_list argList) {
    if (!lpszFormat) {
        m_str.clear();
        return;
    }
    // The first pass only measures, and it uses up its argument list, so it runs on a copy and
    // leaves argList for the second.
    va_list copy;
    va_copy(copy, argList);
    int n = std::vsnprintf(nullptr, 0, lpszFormat, copy);
    va_end(copy);
    if (n < 0) {
        m_str.clear();
        return;
    }
    // Formatting into a separate string lets the arguments point into this one. For 123 with "%d",
    // n is 3 and 4 bytes are written, the last being the terminator in the place the string
    // reserves for it.
    kn::mfc::String text(static_cast<size_t>(n), '\0');
    std::vsnprintf(text.data(), static_cast<size_t>(n) + 1, lpszFormat, argList);
    m_str.swap(text);
}

LPSTR CString::GetBuffer(int nMinBufLength) {
    // Growing raises GetLength as well, until ReleaseBuffer. The added bytes are zero, so the end
    // of the old text can still be found.
    if (nMinBufLength > GetLength())
        m_str.resize(static_cast<size_t>(nMinBufLength));
    return m_str.data();
}

// After GetBuffer(10) on "abc" the length is 10; with "hello" and a terminator written, -1 brings
// it to 5. A given length can shorten the string but not extend it.
void CString::ReleaseBuffer(int nNewLength) {
    if (nNewLength < 0)
        nNewLength = static_cast<int>(strnlen(m_str.c_str(), m_str.size()));
    if (nNewLength > GetLength())
        nNewLength = GetLength();
    m_str.resize(static_cast<size_t>(nNewLength));
}

// The length is final at once, so writing exactly that many characters needs no ReleaseBuffer.
LPSTR CString::GetBufferSetLength(int nNewLength) {
    if (nNewLength < 0)
        nNewLength = 0;
    m_str.resize(static_cast<size_t>(nNewLength));
    return m_str.data();
}

BOOL CString::LoadString(HINSTANCE hInstance, UINT nID) {
    // Strings of a string table are short; the buffer grows until the
    // string fits with room to spare.
    const int nMaxSize = 1 << 20;
    for (int nSize = 256;; nSize *= 2) {
        kn::mfc::String buffer(static_cast<size_t>(nSize), '\0');
        int n = ::LoadString(hInstance, nID, buffer.data(), nSize);
        // An empty string resource counts as missing too.
        if (n <= 0) {
            m_str.clear();
            return FALSE;
        }
        // A result that fills the buffer may have been cut: 255 characters in 256 bytes cause
        // another try with 512. At the largest size the text is taken as it is, which ends the
        // loop.
        if (n < nSize - 1 || nSize >= nMaxSize) {
            buffer.resize(static_cast<size_t>(n));
            m_str.swap(buffer);
            return TRUE;
        }
    }
}

BOOL CString::LoadString(UINT nID) {
    for (HINSTANCE hInstance : kn::mfc::ResourceSearchOrder())
        if (LoadString(hInstance, nID))
            return TRUE;
    // Covers an empty search order; a failed try has already emptied the string.
    m_str.clear();
    return FALSE;
}
