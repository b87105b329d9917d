// The data a drop target is offered.

#include <cstring>

#include "platform/mfc/AfxOle.h"
#include "platform/mfc/CSharedFile.h"

// Wraps an OLE data object so that a drop handler can list its formats and fetch its data as a
// medium, a memory block or a file. Attach sets the pointer that the queries read, and without one
// they report nothing available; Release or Detach ends the session. A format walk needs
// BeginEnumFormats before GetNextFormat, as the two share the enumerator. The fetching methods
// differ in ownership: GetData passes on the medium as the source gave it, while GetGlobalData and
// GetFileData return something the caller owns.
COleDataObject::COleDataObject() = default;

COleDataObject::~COleDataObject() {
    Release();
}

// No reference is added. With bAutoRelease set, the caller's reference passes to this object;
// otherwise the caller must keep the data object alive while it is attached.
void COleDataObject::Attach(LPDATAOBJECT lpDataObject, BOOL bAutoRelease) {
    Release();
    m_lpDataObject = lpDataObject;
    m_bAutoRelease = bAutoRelease;
}

LPDATAOBJECT COleDataObject::Detach() {
    if (m_lpEnumerator) {
        m_lpEnumerator->Release();
        m_lpEnumerator = nullptr;
    }
    // The reference is neither released nor added to, so whatever claim this object had on it
    // passes to the caller.
    LPDATAOBJECT p = m_lpDataObject;
    m_lpDataObject = nullptr;
    return p;
}

void COleDataObject::Release() {
    if (m_lpEnumerator) {
        m_lpEnumerator->Release();
        m_lpEnumerator = nullptr;
    }
    if (m_lpDataObject && m_bAutoRelease)
        m_lpDataObject->Release();
    m_lpDataObject = nullptr;
}

void COleDataObject::BeginEnumFormats() {
    if (m_lpEnumerator) {
        m_lpEnumerator->Release();
        m_lpEnumerator = nullptr;
    }
    if (m_lpDataObject)
        m_lpDataObject->EnumFormatEtc(DATADIR_GET, &m_lpEnumerator);
}

BOOL COleDataObject::GetNextFormat(LPFORMATETC lpFormatEtc) {
    if (!m_lpEnumerator || !lpFormatEtc)
        return FALSE;
    ULONG fetched = 0;
    return m_lpEnumerator->Next(1, lpFormatEtc, &fetched) == S_OK && fetched == 1;
}

namespace {
FORMATETC Ask(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc, DWORD tymed) {
    // A caller's FORMATETC wins outright; cfFormat and tymed are then ignored.
    if (lpFormatEtc)
        return *lpFormatEtc;
    return FORMATETC{cfFormat, nullptr, DVASPECT_CONTENT, -1, tymed};
}
} // namespace

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
    if (!m_lpDataObject)
        return FALSE;
    FORMATETC fmt = Ask(cfFormat, lpFormatEtc, TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_ISTORAGE);
    return m_lpDataObject->QueryGetData(&fmt) == S_OK;
}

BOOL COleDataObject::GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc) {
    if (!m_lpDataObject || !lpStgMedium)
        return FALSE;
    FORMATETC fmt = Ask(cfFormat, lpFormatEtc, TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_ISTORAGE);
    *lpStgMedium = STGMEDIUM{};
    return SUCCEEDED(m_lpDataObject->GetData(&fmt, lpStgMedium));
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
    if (!m_lpDataObject)
        return nullptr;
    FORMATETC fmt = Ask(cfFormat, lpFormatEtc, TYMED_HGLOBAL);
    // Overrides the media in a caller's FORMATETC too, since only a global block can be returned.
    fmt.tymed = TYMED_HGLOBAL;
    STGMEDIUM medium{};
    if (FAILED(m_lpDataObject->GetData(&fmt, &medium)))
        return nullptr;
    if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) {
        ReleaseStgMedium(&medium);
        return nullptr;
    }
    if (!medium.pUnkForRelease)
        return medium.hGlobal; // ours already
    // The source keeps its block: the caller gets a copy of it, as large as
    // the block is.
    SIZE_T size = GlobalSize(medium.hGlobal);
    // A zero-byte moveable allocation yields a discarded block with no memory to lock, so an empty
    // source still gets one byte.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (copy && size) {
        std::memcpy(GlobalLock(copy), GlobalLock(medium.hGlobal), size);
        GlobalUnlock(medium.hGlobal);
        GlobalUnlock(copy);
    }
    ReleaseStgMedium(&medium);
    return copy;
}

CFile* COleDataObject::GetFileData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
    if (!m_lpDataObject)
        return nullptr;
    FORMATETC fmt = Ask(cfFormat, lpFormatEtc, TYMED_HGLOBAL | TYMED_ISTREAM);
    STGMEDIUM medium{};
    if (FAILED(m_lpDataObject->GetData(&fmt, &medium)))
        return nullptr;
    if (medium.tymed == TYMED_ISTREAM && medium.pstm) {
        auto* file = new COleStreamFile(medium.pstm);
        // The file needs a reference of its own before the medium gives up its one, or the stream
        // could be destroyed under the file.
        medium.pstm->AddRef();
        ReleaseStgMedium(&medium);
        return file;
    }
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        HGLOBAL block = medium.hGlobal;
        if (medium.pUnkForRelease) {
            // Not ours to keep: read from a copy.
            SIZE_T size = GlobalSize(block);
            block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
            if (block && size) {
                std::memcpy(GlobalLock(block), GlobalLock(medium.hGlobal), size);
                GlobalUnlock(medium.hGlobal);
                GlobalUnlock(block);
            }
            ReleaseStgMedium(&medium);
        }
        if (!block)
            return nullptr;
        // The file is the block, and no longer than it.
        auto* file = new CSharedFile;
        file->SetHandle(block, FALSE);
        return file;
    }
    ReleaseStgMedium(&medium);
    return nullptr;
}
