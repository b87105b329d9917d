#pragma once
// The records of the gallery window's list mode: one column of the list
// view (CzListViewInfo), the column set of one gallery (CzGalColumnInfo)
// and the texts and sort values a host gives for one item (CzHWGetInfo).

#include "platform/mfc/Arrays.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

// Column kinds of the list view.
#define HW_COLUMN_ITEM_NAME 0x001
#define HW_COLUMN_FILE_TYPE 0x002
#define HW_COLUMN_START_TIME 0x004
#define HW_COLUMN_DURATION 0x010
#define HW_COLUMN_TRACK 0x020
#define HW_COLUMN_MARK_IN 0x040
#define HW_COLUMN_PROPERTIES 0x080
#define HW_COLUMN_FILE_NAME 0x100

class KN_EXPORT CzListViewInfo : public CObject {
    DECLARE_SERIAL(CzListViewInfo)
public:
    // Every field -1.
    CzListViewInfo() = default;
    CzListViewInfo(LONG kind, LONG width, LONG format, LONG order)
        : m_nKind(kind), m_nWidth(width), m_nFormat(format), m_nOrder(order) {}
    ~CzListViewInfo() override = default;
    // The four words in order, 32 bits each.
    void Serialize(CArchive& ar) override;

    LONG m_nKind = -1;   // HW_COLUMN_ bit
    LONG m_nWidth = -1;  // pixels
    LONG m_nFormat = -1; // the list control's alignment flags
    LONG m_nOrder = -1;  // display order
};

class KN_EXPORT CzGalColumnInfo : public CObject {
    DECLARE_SERIAL(CzGalColumnInfo)
public:
    CzGalColumnInfo() = default;
    // Destroys every column and the array.
    ~CzGalColumnInfo() override;
    // The gallery name, the column count (32 bits) and, when there are
    // columns, the array of CzListViewInfo records.
    void Serialize(CArchive& ar) override;

    CString fnGetGalleryName() const { return m_strGalleryName; }
    void fnSetGalleryName(CString name) { m_strGalleryName = name; }

    // The columns (CzListViewInfo), null until columns are added or read.
    CObArray* m_pColumns = nullptr;
    CString m_strGalleryName;
};

// What a host fills in for one item of the list view.
class KN_EXPORT CzHWGetInfo {
public:
    CzHWGetInfo() = default;
    CzHWGetInfo(const CzHWGetInfo& other) = default;
    CzHWGetInfo& operator=(const CzHWGetInfo& other) = default;
    virtual ~CzHWGetInfo() = default;
    // The fields in order: texts as archive strings, values as 32-bit
    // words, the two properties values as one block of 8 bytes.
    virtual void Serialize(CArchive& ar);

    CString m_strText;       // not shown
    CString m_strFileType;   // column 0x002
    CString m_strStartTime;  // column 0x004
    LONG m_nStartTime = 0;   // its sort value
    CString m_strDuration;   // column 0x010
    LONG m_nDuration = 0;
    CString m_strTrack;      // column 0x020
    LONG m_nTrack = 0;
    CString m_strMarkIn;     // column 0x040
    LONG m_nMarkIn = 0;
    CString m_strProperties; // column 0x080, sorted by the pair below
    LONG m_nProperties1 = 0;
    LONG m_nProperties2 = 0;
    CString m_strFileName;   // column 0x100
};
