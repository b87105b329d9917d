/*
 * Turns values into text for diagnostic dumps. The inserters format a value, pass the text to
 * OutputString and return the context, so that calls can be chained. An object is handed the
 * context to write itself, and can insert further values from there. Without a file, both the text
 * and Flush go to stderr.
 */
#include "platform/mfc/CDumpContext.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/mfc/CFile.h"
#include "platform/mfc/CObject.h"

CDumpContext::CDumpContext(CFile* pFile) : m_pFile(pFile) {}

void CDumpContext::OutputString(LPCSTR lpsz) {
    if (!lpsz)
        lpsz = "(NULL)";
    if (m_pFile)
        m_pFile->Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
    else
        std::fputs(lpsz, stderr);
}

CDumpContext& CDumpContext::operator<<(LPCSTR lpsz) {
    OutputString(lpsz);
    return *this;
}

CDumpContext& CDumpContext::operator<<(const void* lp) {
    char text[32];
    std::snprintf(text, sizeof text, "$%" PRIXPTR, reinterpret_cast<uintptr_t>(lp));
    OutputString(text);
    return *this;
}

// A null object prints NULL, without the brackets that OutputString gives a null string.
CDumpContext& CDumpContext::operator<<(const CObject* pOb) {
    if (!pOb)
        OutputString("NULL");
    else
        pOb->Dump(*this);
    return *this;
}

CDumpContext& CDumpContext::operator<<(const CObject& ob) {
    return *this << &ob;
}

CDumpContext& CDumpContext::operator<<(int n) {
    return *this << static_cast<LONGLONG>(n);
}

CDumpContext& CDumpContext::operator<<(UINT u) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", u);
    OutputString(text);
    return *this;
}

// The longest value, -9223372036854775808, takes 20 characters and a terminator, so 24 bytes hold
// it.
CDumpContext& CDumpContext::operator<<(LONGLONG n) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n));
    OutputString(text);
    return *this;
}

CDumpContext& CDumpContext::operator<<(double d) {
    char text[32];
    std::snprintf(text, sizeof text, "%f", d);
    OutputString(text);
    return *this;
}

void CDumpContext::Flush() {
    if (m_pFile)
        m_pFile->Flush();
    else
        std::fflush(stderr);
}
