#pragma once
// Diagnostic output of objects (CObject::Dump): text written to a file, or
// to the standard error stream when no file is given.

#include "platform/mfc/AfxDefs.h"

class CFile;
class CObject;

class KN_EXPORT CDumpContext {
public:
    explicit CDumpContext(CFile* pFile = nullptr);
    CDumpContext(const CDumpContext&) = delete;
    CDumpContext& operator=(const CDumpContext&) = delete;

    int GetDepth() const { return m_nDepth; }
    void SetDepth(int nNewDepth) { m_nDepth = nNewDepth; }

    CDumpContext& operator<<(LPCSTR lpsz);
    CDumpContext& operator<<(const void* lp);
    CDumpContext& operator<<(const CObject* pOb);
    CDumpContext& operator<<(const CObject& ob);
    CDumpContext& operator<<(int n);
    CDumpContext& operator<<(UINT u);
    CDumpContext& operator<<(LONGLONG n);
    CDumpContext& operator<<(double d);
    void Flush();

private:
    void OutputString(LPCSTR lpsz);
    CFile* m_pFile;
    int m_nDepth = 0;
};
