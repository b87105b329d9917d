/*
 * Stores and loads the list mode's records through CArchive. Each Serialize writes and reads its
 * fields in the same order with no tags between them, so both branches must change together. A
 * column set owns its column objects and the array that holds them.
 */
#include "gallery/core/ViewSettings.h"

#include <cstring>

#include "platform/mfc/CException.h"

IMPLEMENT_SERIAL(CzListViewInfo, CObject, 1)
IMPLEMENT_SERIAL(CzGalColumnInfo, CObject, 1)

void CzListViewInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << m_nKind << m_nWidth << m_nFormat << m_nOrder;
    else
        ar >> m_nKind >> m_nWidth >> m_nFormat >> m_nOrder;
}

// Deletes the columns first, because a CObArray does not delete the objects it points to.
CzGalColumnInfo::~CzGalColumnInfo() {
    if (m_pColumns) {
        for (INT_PTR i = 0; i < m_pColumns->GetSize(); ++i)
            delete m_pColumns->GetAt(i);
        m_pColumns->RemoveAll();
        delete m_pColumns;
        m_pColumns = nullptr;
    }
}

// A set without columns is its name and a count of 0 alone, written and
// read alike.
void CzGalColumnInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        const DWORD count = m_pColumns ? static_cast<DWORD>(m_pColumns->GetSize()) : 0;
        ar << m_strGalleryName << count;
        if (count != 0) {
            // The count goes out a second time as the array's own prefix. Loading uses the first
            // only to tell whether an array follows, and the second to run its loop.
            ar.WriteCount(count);
            for (INT_PTR i = 0; i < m_pColumns->GetSize(); ++i)
                ar.WriteObject(m_pColumns->GetAt(i));
        }
        return;
    }
    DWORD count;
    ar >> m_strGalleryName >> count;
    if (count == 0)
        return;
    CObArray* columns;
    try {
        columns = new CObArray;
    } catch (CException* e) {
        e->Delete();
        AfxThrowMemoryException();
    }
    // The new array is filled apart from m_pColumns, so a failed read frees the partial set and
    // leaves the old columns in place.
    try {
        DWORD_PTR n = ar.ReadCount();
        ar.CheckAvailable(n, 2);
        for (DWORD_PTR i = 0; i < n; ++i) {
            CObject* column = ar.ReadNewObject(RUNTIME_CLASS(CzListViewInfo));
            if (!column)
                AfxThrowArchiveException(CArchiveException::badIndex);
            columns->Add(column);
        }
    } catch (...) {
        for (INT_PTR i = 0; i < columns->GetSize(); ++i)
            delete columns->GetAt(i);
        delete columns;
        throw;
    }
    if (m_pColumns) {
        for (INT_PTR i = 0; i < m_pColumns->GetSize(); ++i)
            delete m_pColumns->GetAt(i);
        delete m_pColumns;
    }
    m_pColumns = columns;
}

void CzHWGetInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strText << m_strFileType << m_strStartTime << m_nStartTime << m_strDuration << m_nDuration
           << m_strTrack << m_nTrack << m_strMarkIn << m_nMarkIn << m_strProperties;
        BYTE pair[8];
        std::memcpy(pair, &m_nProperties1, 4);
        std::memcpy(pair + 4, &m_nProperties2, 4);
        ar.Write(pair, sizeof pair);
        ar << m_strFileName;
        return;
    }
    ar >> m_strText >> m_strFileType >> m_strStartTime >> m_nStartTime >> m_strDuration >> m_nDuration >>
        m_strTrack >> m_nTrack >> m_strMarkIn >> m_nMarkIn >> m_strProperties;
    BYTE pair[8];
    // Read reports a short block through its return value, so the end of the data must be turned
    // into an exception here.
    if (ar.Read(pair, sizeof pair) != sizeof pair)
        AfxThrowArchiveException(CArchiveException::endOfFile);
    std::memcpy(&m_nProperties1, pair, 4);
    std::memcpy(&m_nProperties2, pair + 4, 4);
    ar >> m_strFileName;
}
