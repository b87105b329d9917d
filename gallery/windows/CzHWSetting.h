#pragma once
// The gallery window's settings from one run of a host to the next: the
// view shown, the thumbnail size, border and names, the window rectangle,
// the tree width, the item font, the gallery and folder that were current
// and the list mode's columns of each gallery. The host reads a record from
// its registry key or INI section, hands it over with SetHWSetting, asks for
// the window's state with GetHWSetting and writes the record back.
//
// Text forms: every number is written "%d," (with its comma); reading takes
// a field up to the next comma or the end as atoi would.
//   Dimension        left,top,right,bottom,
//   LogFont          the 13 numbers of the LOGFONT, then the face (no comma)
//   Gallery Columns  count, then each gallery name with its comma
//   <gallery name>   count, then kind,format,width,order, of every column

#include "gallery/core/ViewSettings.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/kernel/Registry.h"
#include "platform/mfc/Arrays.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CString.h"

class KN_EXPORT CzHWSetting {
public:
    CzHWSetting();
    CzHWSetting(const CzHWSetting&) = delete;
    CzHWSetting& operator=(const CzHWSetting&) = delete;
    virtual ~CzHWSetting();

    // Description mode, list view mode, border, title, thumbnail, the
    // rectangle, the tree width, the active gallery, the 60-byte LOGFONT,
    // the column sets as an object array and the active folder. A LOGFONT
    // cut short is the archive's end of file; an archive that ends before
    // the active folder leaves it as it was.
    virtual void Serialize(CArchive& ar);

    // Reads "Enable Modify Menu" of "Production Library" in the suite's
    // "RBX.ini"; 0 when the suite's data folder is unknown.
    int fnInit();
    // Below root\path\"Production Library". A missing key is no error (the
    // record stays as it is); 0 when a column set could not be built.
    int fnReadInfoFromRegistry(HKEY root, LPCSTR path);
    // 0 when the key can be neither opened nor made; single values that
    // cannot be written are skipped.
    int fnWriteInfoToRegistry(HKEY root, LPCSTR path);
    // The keys of `section` in the INI file; missing keys take the INI
    // defaults (list view mode 2).
    int fnReadInfoFromIni(LPCSTR file, LPCSTR section);
    // 0 at the first key that cannot be written.
    int fnWriteInfoToIni(LPCSTR file, LPCSTR section);

    // Column sets, by exact gallery name.
    int fnInsertColumnInfo(LPCSTR gallery, LONG kind, LONG format, LONG width, LONG order);
    int fnDeleteColumnInfo(LPCSTR gallery);
    int fnDeleteAllColumnInfo();
    int fnCopyColumnInfo(const CzHWSetting* other);
    // The first set of that gallery, or null.
    CzGalColumnInfo* fnFindColumnInfo(LPCSTR gallery) const;
    // Copies every value except the column sets.
    void fnCopyValues(const CzHWSetting& other);

    static CString fnLogfontToString(const LOGFONTA& lf);
    static void fnStringToLogfont(LPCSTR text, LOGFONTA* lf);
    static CString fnDimensionToString(const RECT& rc);
    static void fnStringToDimension(LPCSTR text, RECT* rc);
    static CString fnColumnInfoToString(const CzGalColumnInfo* info);
    // Appends the columns of the text to `info`; false when memory ran out
    // (the columns made by this call are gone again).
    static bool fnStringToColumnInfo(LPCSTR text, CzGalColumnInfo* info);

    LONG m_nDescriptionMode = 0;
    LONG m_nListViewMode = 1;
    LONG m_nBorder = 0;
    LONG m_nTitle = 1;
    LONG m_nThumbnail = 0;
    LOGFONTA m_logFont{};
    RECT m_rcDimension{0, 0, 200, 100};
    LONG m_nTreeWidth = 100;
    CString m_strActiveGallery;
    CString m_strActiveFolder;
    CObArray m_arrGalColumns; // CzGalColumnInfo*, owned
    LONG m_nEnableModifyMenu = 0;

private:
    // Reads the gallery list and each gallery's column text through `get`
    // (false when the value is missing); false when memory ran out.
    template <class Get> bool ReadColumns(Get get);
};
