/*
 * Keeps display settings (view numbers, a rectangle, a font, the active gallery and folder, and
 * list columns per gallery) and moves them to and from a registry key, an ini section or an MFC
 * archive. The registry and ini paths share comma-separated text forms: each writer such as
 * fnColumnInfoToString has a reader that takes the fields in the same order, so the two must
 * change together. Both readers restore the columns through ReadColumns, which first reads a list
 * of gallery names and then one value per name. The column sets are raw pointers owned by
 * m_arrGalColumns, so replacing them starts with fnDeleteAllColumnInfo.
 */
#include "gallery/windows/CzHWSetting.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "gallery/core/GalleryInternal.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "platform/kernel/Profile.h"
#include "platform/mfc/CException.h"
#include "platform/suite/z32comm/CommonText.h"

namespace {

constexpr int kPlaceSettings = 19670;
constexpr DWORD kTextMax = 260; // 259 characters and the zero
// Serves twice: as the last part of the registry path, and in fnInit as the section name of the
// ini file.
const char kSubKey[] = "Production Library";

// Fields of a text form: each ends at the next comma or at the end.
class Fields {
public:
    // Keeps only a pointer, so the text must outlive this object and stay unchanged while fields
    // are taken. Null reads as empty text.
    explicit Fields(LPCSTR text) : p_(text ? text : "") {}
    // Past the end this returns empty fields and stays on the closing zero, so Number gives 0 for
    // whatever is missing. "10,,5" yields 10, 0, 5 and then zeros.
    std::string Next() {
        const char* comma = std::strchr(p_, ',');
        std::string field = comma ? std::string(p_, comma) : std::string(p_);
        p_ = comma ? comma + 1 : p_ + std::strlen(p_);
        return field;
    }
    LONG Number() { return std::atoi(Next().c_str()); }
    const char* Rest() const { return p_; }
    bool AtEnd() const { return *p_ == 0; }

private:
    const char* p_;
};

// The comma follows the number instead of separating two, so a finished list ends in a comma and
// AtEnd is true right after its last field.
void AppendNumber(CString& s, LONG n) {
    CString part;
    part.Format("%d,", static_cast<int>(n));
    s += part;
}

// The cast is unchecked. It relies on the array holding nothing but column sets, which Serialize
// enforces after loading.
CzGalColumnInfo* ColumnSet(const CObArray& sets, INT_PTR i) {
    return static_cast<CzGalColumnInfo*>(sets.GetAt(i));
}

} // namespace

CzHWSetting::CzHWSetting() = default;

CzHWSetting::~CzHWSetting() {
    fnDeleteAllColumnInfo();
}

// Writes thirteen numbers and then the face name, with no comma after it: height -12, weight 400
// and face Arial, the rest zero, give "-12,0,0,0,400,0,0,0,0,0,0,0,0,Arial".
CString CzHWSetting::fnLogfontToString(const LOGFONTA& lf) {
    CString s;
    for (LONG n : {lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation, lf.lfWeight})
        AppendNumber(s, n);
    for (BYTE b : {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet, lf.lfOutPrecision,
                   lf.lfClipPrecision, lf.lfQuality, lf.lfPitchAndFamily})
        AppendNumber(s, b);
    // One byte longer than the face field, so the copy ends in a zero even if all LF_FACESIZE
    // bytes are in use.
    char face[LF_FACESIZE + 1] = {0};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    s += face;
    return s;
}

void CzHWSetting::fnStringToLogfont(LPCSTR text, LOGFONTA* lf) {
    Fields f(text);
    LOGFONTA out{};
    out.lfHeight = f.Number();
    out.lfWidth = f.Number();
    out.lfEscapement = f.Number();
    out.lfOrientation = f.Number();
    out.lfWeight = f.Number();
    // The order of this list must match the one in fnLogfontToString. Only the low eight bits are
    // kept, so 257 becomes 1.
    for (BYTE* b : {&out.lfItalic, &out.lfUnderline, &out.lfStrikeOut, &out.lfCharSet, &out.lfOutPrecision,
                    &out.lfClipPrecision, &out.lfQuality, &out.lfPitchAndFamily})
        *b = static_cast<BYTE>(f.Number() & 0xFF);
    // The face is all the remaining text, not one field, so a comma inside the name survives.
    std::strncpy(out.lfFaceName, f.Rest(), LF_FACESIZE - 1);
    out.lfFaceName[LF_FACESIZE - 1] = 0;
    *lf = out;
}

CString CzHWSetting::fnDimensionToString(const RECT& rc) {
    CString s;
    for (LONG n : {rc.left, rc.top, rc.right, rc.bottom})
        AppendNumber(s, n);
    return s;
}

// Reads left, top, right, bottom: "0,0,200,100" gives right 200 and bottom 100. Sides missing from
// a short text become 0.
void CzHWSetting::fnStringToDimension(LPCSTR text, RECT* rc) {
    Fields f(text);
    rc->left = f.Number();
    rc->top = f.Number();
    rc->right = f.Number();
    rc->bottom = f.Number();
}

// Writes the column count, then kind, format, width and order of each column. Two columns may read
// "2,0,0,120,0,1,0,80,1,", where the widths are 120 and 80. A null set or one without columns
// gives "0,".
CString CzHWSetting::fnColumnInfoToString(const CzGalColumnInfo* info) {
    CString s;
    INT_PTR count = info && info->m_pColumns ? info->m_pColumns->GetSize() : 0;
    AppendNumber(s, static_cast<LONG>(count));
    for (INT_PTR i = 0; i < count; ++i) {
        auto* c = static_cast<CzListViewInfo*>(info->m_pColumns->GetAt(i));
        for (LONG n : {c->m_nKind, c->m_nFormat, c->m_nWidth, c->m_nOrder})
            AppendNumber(s, n);
    }
    return s;
}

// Appends the columns of the text to those already in the set. If memory runs out, it removes just
// the ones it added, reports the failure itself and returns false.
bool CzHWSetting::fnStringToColumnInfo(LPCSTR text, CzGalColumnInfo* info) {
    Fields f(text);
    LONG count = f.Number();
    // The number of columns before the call; the cleanup below cuts the array back to this size.
    INT_PTR first = info->m_pColumns ? info->m_pColumns->GetSize() : 0;
    CzListViewInfo* column = nullptr;
    try {
        if (!info->m_pColumns)
            info->m_pColumns = new CObArray;
        // A count beyond the text reads the columns that are there.
        for (LONG i = 0; i < count && !f.AtEnd(); ++i) {
            // Each field goes into a local first because the order in which function arguments are
            // evaluated is not fixed, and because the constructor takes width before format while
            // the text has format before width.
            LONG kind = f.Number();
            LONG format = f.Number();
            LONG width = f.Number();
            LONG order = f.Number();
            column = new CzListViewInfo(kind, width, format, order);
            info->m_pColumns->Add(column);
            // The array now owns the column. Clearing the pointer keeps the cleanup from deleting
            // it a second time.
            column = nullptr;
        }
        return true;
    } catch (CMemoryException* e) {
        e->Delete();
    } catch (std::bad_alloc&) {
    }
    delete column;
    if (info->m_pColumns)
        while (info->m_pColumns->GetSize() > first) {
            delete info->m_pColumns->GetAt(info->m_pColumns->GetSize() - 1);
            info->m_pColumns->RemoveAt(info->m_pColumns->GetSize() - 1);
        }
    gallery::ReportOutOfMemory(kPlaceSettings);
    return false;
}

// The getter fills a text for a name; a false result and an empty text both mean that the value is
// absent. Existing sets are dropped first, so an absent list leaves none. With "2,A,B," the values
// named A and B are read next, and a name without a value is skipped. On false no sets remain and
// the failure has been reported.
template <class Get> bool CzHWSetting::ReadColumns(Get get) {
    fnDeleteAllColumnInfo();
    CString list;
    if (!get("Gallery Columns", list) || list.IsEmpty())
        return true;
    Fields names(list);
    LONG count = names.Number();
    for (LONG i = 0; i < count && !names.AtEnd(); ++i) {
        std::string name = names.Next();
        CString text;
        if (!get(name.c_str(), text) || text.IsEmpty())
            continue;
        CzGalColumnInfo* info = nullptr;
        try {
            info = new CzGalColumnInfo;
            info->fnSetGalleryName(name.c_str());
            // From here the array owns the set, so a later failure is cleaned up by
            // fnDeleteAllColumnInfo and not by deleting info.
            m_arrGalColumns.Add(info);
        } catch (CMemoryException* e) {
            e->Delete();
            delete info;
            gallery::ReportOutOfMemory(kPlaceSettings);
            fnDeleteAllColumnInfo();
            return false;
        } catch (std::bad_alloc&) {
            delete info;
            gallery::ReportOutOfMemory(kPlaceSettings);
            fnDeleteAllColumnInfo();
            return false;
        }
        if (!fnStringToColumnInfo(text, info)) {
            fnDeleteAllColumnInfo();
            return false;
        }
    }
    return true;
}

// Reads a flag that the registry, ini and archive forms do not carry and fnCopyValues does not
// copy. Without a temp directory it returns 0 and leaves the flag as it was.
int CzHWSetting::fnInit() {
    char dir[MAX_PATH] = {0};
    if (!z32GetQuarroTempDir(dir))
        return 0;
    CString file = CString(dir) + GalleryString(IDS_HW_SUITE_INI);
    m_nEnableModifyMenu = static_cast<LONG>(GetPrivateProfileInt(kSubKey, "Enable Modify Menu", 0, file));
    return 1;
}

// A key that does not open counts as success and leaves the members unchanged. Once it is open,
// each absent value gets its fallback, and 0 is returned only when the column sets could not be
// built.
int CzHWSetting::fnReadInfoFromRegistry(HKEY root, LPCSTR path) {
    CString sub = CString(path ? path : "") + "\\" + kSubKey;
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, sub, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return 1;
    auto number = [key](LPCSTR name, LONG fallback) {
        DWORD value = 0, size = sizeof value, type = 0;
        if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            size != sizeof value)
            return fallback;
        return static_cast<LONG>(value);
    };
    auto text = [key](LPCSTR name, CString& out) {
        char buffer[kTextMax] = {0};
        // A value larger than the size offered makes the query fail, so it counts as absent and is
        // not cut short.
        DWORD size = kTextMax - 1, type = 0;
        if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS)
            return false;
        // Registry text may be stored without its closing zero, so one is set after the bytes
        // received.
        buffer[size < kTextMax ? size : kTextMax - 1] = 0;
        out = buffer; // up to the first zero byte
        return true;
    };
    m_nDescriptionMode = number("Description Mode", 0);
    // The fallback is 1 here but 2 in fnReadInfoFromIni.
    m_nListViewMode = number("List View Mode", 1);
    m_nBorder = number("Border", 0);
    m_nTitle = number("Title", 1);
    m_nThumbnail = number("Thumbnail", 0);
    m_nTreeWidth = number("TreeWidth", 100);
    CString value;
    if (text("Dimension", value))
        fnStringToDimension(value, &m_rcDimension);
    else
        m_rcDimension = RECT{0, 0, 200, 100};
    // A failed query leaves the previous text in value, so the result decides and not the content.
    m_strActiveGallery = text("Active Gallery", value) ? value : CString();
    m_strActiveFolder = text("Active Folder", value) ? value : CString();
    if (text("LogFont", value))
        fnStringToLogfont(value, &m_logFont);
    else
        m_logFont = LOGFONTA{};
    // The getter uses the open key, so the columns must be read before it is closed.
    bool ok = ReadColumns(text);
    RegCloseKey(key);
    return ok ? 1 : 0;
}

// The result tells only whether the key could be opened or created.
int CzHWSetting::fnWriteInfoToRegistry(HKEY root, LPCSTR path) {
    CString sub = CString(path ? path : "") + "\\" + kSubKey;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyEx(root, sub, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key,
                       &disposition) != ERROR_SUCCESS)
        return 0;
    auto number = [key](LPCSTR name, LONG n) {
        DWORD value = static_cast<DWORD>(n);
        RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    };
    auto text = [key](LPCSTR name, const CString& s) {
        // The length stored for a REG_SZ value includes the closing zero, hence the 1 added.
        RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(s)),
                      static_cast<DWORD>(s.GetLength() + 1));
    };
    number("Description Mode", m_nDescriptionMode);
    number("List View Mode", m_nListViewMode);
    number("Border", m_nBorder);
    number("Title", m_nTitle);
    number("Thumbnail", m_nThumbnail);
    number("TreeWidth", m_nTreeWidth);
    text("LogFont", fnLogfontToString(m_logFont));
    text("Dimension", fnDimensionToString(m_rcDimension));
    text("Active Gallery", m_strActiveGallery);
    text("Active Folder", m_strActiveFolder);
    CString list;
    AppendNumber(list, static_cast<LONG>(m_arrGalColumns.GetSize()));
    for (INT_PTR i = 0; i < m_arrGalColumns.GetSize(); ++i)
        list += ColumnSet(m_arrGalColumns, i)->fnGetGalleryName() + ",";
    // Readers find the column values through this list alone, so a value left from a gallery no
    // longer listed is ignored.
    text("Gallery Columns", list);
    for (INT_PTR i = 0; i < m_arrGalColumns.GetSize(); ++i) {
        CzGalColumnInfo* info = ColumnSet(m_arrGalColumns, i);
        text(info->fnGetGalleryName(), fnColumnInfoToString(info));
    }
    RegCloseKey(key);
    return 1;
}

int CzHWSetting::fnReadInfoFromIni(LPCSTR file, LPCSTR section) {
    auto get = [file, section](LPCSTR key, LPCSTR fallback) {
        char buffer[kTextMax] = {0};
        // A longer value arrives cut to 259 characters, whereas the registry reader treats one as
        // absent.
        GetPrivateProfileString(section, key, fallback, buffer, kTextMax, file);
        return CString(buffer);
    };
    m_nDescriptionMode = std::atoi(get("Description Mode", "0"));
    m_nListViewMode = std::atoi(get("List View Mode", "2"));
    m_nBorder = std::atoi(get("Border", "0"));
    m_nTitle = std::atoi(get("Title", "1"));
    m_nThumbnail = std::atoi(get("Thumbnail", "0"));
    m_nTreeWidth = std::atoi(get("TreeWidth", "100"));
    fnStringToDimension(get("Dimension", "0,0,200,100"), &m_rcDimension);
    m_strActiveGallery = get("Active Gallery", "");
    m_strActiveFolder = get("Active Folder", "");
    CString font = get("LogFont", "");
    if (font.IsEmpty())
        m_logFont = LOGFONTA{};
    else
        fnStringToLogfont(font, &m_logFont);
    // This getter always returns true; a missing key shows as empty text, which ReadColumns also
    // takes as absent.
    bool ok = ReadColumns([&get](LPCSTR key, CString& out) {
        out = get(key, "");
        return true;
    });
    return ok ? 1 : 0;
}

int CzHWSetting::fnWriteInfoToIni(LPCSTR file, LPCSTR section) {
    auto put = [file, section](LPCSTR key, const CString& value) {
        return WritePrivateProfileString(section, key, value, file) != FALSE;
    };
    auto number = [&put](LPCSTR key, LONG n) {
        CString s;
        s.Format("%d", static_cast<int>(n));
        return put(key, s);
    };
    // The chain stops at the first write that fails. Keys written before it keep their new values,
    // so a result of 0 can leave the section partly updated.
    if (!number("Description Mode", m_nDescriptionMode) || !number("List View Mode", m_nListViewMode) ||
        !number("Border", m_nBorder) || !number("Title", m_nTitle) || !number("Thumbnail", m_nThumbnail) ||
        !number("TreeWidth", m_nTreeWidth) || !put("LogFont", fnLogfontToString(m_logFont)) ||
        !put("Dimension", fnDimensionToString(m_rcDimension)) || !put("Active Gallery", m_strActiveGallery) ||
        !put("Active Folder", m_strActiveFolder))
        return 0;
    CString list;
    AppendNumber(list, static_cast<LONG>(m_arrGalColumns.GetSize()));
    for (INT_PTR i = 0; i < m_arrGalColumns.GetSize(); ++i)
        list += ColumnSet(m_arrGalColumns, i)->fnGetGalleryName() + ",";
    if (!put("Gallery Columns", list))
        return 0;
    for (INT_PTR i = 0; i < m_arrGalColumns.GetSize(); ++i) {
        CzGalColumnInfo* info = ColumnSet(m_arrGalColumns, i);
        if (!put(info->fnGetGalleryName(), fnColumnInfoToString(info)))
            return 0;
    }
    return 1;
}

// The comparison is case-sensitive and null stands for the empty name. The set returned still
// belongs to this object and is gone after the next delete, copy or load of column sets.
CzGalColumnInfo* CzHWSetting::fnFindColumnInfo(LPCSTR gallery) const {
    for (INT_PTR i = 0; i < m_arrGalColumns.GetSize(); ++i) {
        CzGalColumnInfo* info = ColumnSet(m_arrGalColumns, i);
        if (std::strcmp(info->fnGetGalleryName(), gallery ? gallery : "") == 0)
            return info;
    }
    return nullptr;
}

// Adds one column at the end of the gallery's set, making the set on first use. Equal columns are
// not merged. On failure a set made by this call is taken out again, while one that existed before
// stays.
int CzHWSetting::fnInsertColumnInfo(LPCSTR gallery, LONG kind, LONG format, LONG width, LONG order) {
    CzGalColumnInfo* info = fnFindColumnInfo(gallery);
    CzGalColumnInfo* made = nullptr;
    CzListViewInfo* column = nullptr;
    try {
        if (!info) {
            made = new CzGalColumnInfo;
            made->fnSetGalleryName(gallery ? gallery : "");
            made->m_pColumns = new CObArray;
            m_arrGalColumns.Add(made);
            info = made;
        } else if (!info->m_pColumns) {
            info->m_pColumns = new CObArray;
        }
        column = new CzListViewInfo(kind, width, format, order);
        info->m_pColumns->Add(column);
        return 1;
    } catch (CMemoryException* e) {
        e->Delete();
    } catch (std::bad_alloc&) {
    }
    delete column;
    if (made) {
        // The failure may have come before or after the set was added, so the array is searched
        // for the pointer before the set is deleted.
        for (INT_PTR i = m_arrGalColumns.GetSize(); i-- > 0;)
            if (m_arrGalColumns.GetAt(i) == made)
                m_arrGalColumns.RemoveAt(i);
        delete made;
    }
    gallery::ReportOutOfMemory(kPlaceSettings);
    return 0;
}

// Removes the first set of that name. Returns 1 even when there is none.
int CzHWSetting::fnDeleteColumnInfo(LPCSTR gallery) {
    for (INT_PTR i = 0; i < m_arrGalColumns.GetSize(); ++i) {
        CzGalColumnInfo* info = ColumnSet(m_arrGalColumns, i);
        if (std::strcmp(info->fnGetGalleryName(), gallery ? gallery : "") == 0) {
            m_arrGalColumns.RemoveAt(i);
            delete info;
            break;
        }
    }
    return 1;
}

// CObArray does not delete the objects it points to, so they are deleted before the array is
// emptied.
int CzHWSetting::fnDeleteAllColumnInfo() {
    for (INT_PTR i = 0; i < m_arrGalColumns.GetSize(); ++i)
        delete ColumnSet(m_arrGalColumns, i);
    m_arrGalColumns.RemoveAll();
    return 1;
}

// Makes new sets and columns, sharing none with the source. It must not be given this same object,
// whose sets are deleted before the copying starts. For a set of three columns, the first insert
// creates the set and the next two find it by name. A failure leaves no sets at all.
int CzHWSetting::fnCopyColumnInfo(const CzHWSetting* other) {
    fnDeleteAllColumnInfo();
    if (!other)
        return 1;
    for (INT_PTR i = 0; i < other->m_arrGalColumns.GetSize(); ++i) {
        const CzGalColumnInfo* from = ColumnSet(other->m_arrGalColumns, i);
        INT_PTR count = from->m_pColumns ? from->m_pColumns->GetSize() : 0;
        if (count == 0 && !fnFindColumnInfo(from->fnGetGalleryName())) {
            // A set without columns is kept as such.
            try {
                auto* info = new CzGalColumnInfo;
                info->fnSetGalleryName(from->fnGetGalleryName());
                m_arrGalColumns.Add(info);
            } catch (...) {
                fnDeleteAllColumnInfo();
                gallery::ReportOutOfMemory(kPlaceSettings);
                return 0;
            }
        }
        for (INT_PTR k = 0; k < count; ++k) {
            auto* c = static_cast<CzListViewInfo*>(from->m_pColumns->GetAt(k));
            if (!fnInsertColumnInfo(from->fnGetGalleryName(), c->m_nKind, c->m_nFormat, c->m_nWidth,
                                    c->m_nOrder)) {
                fnDeleteAllColumnInfo();
                return 0;
            }
        }
    }
    return 1;
}

// Leaves the column sets alone; fnCopyColumnInfo copies those and can fail, while this reports no
// result.
void CzHWSetting::fnCopyValues(const CzHWSetting& other) {
    m_nDescriptionMode = other.m_nDescriptionMode;
    m_nListViewMode = other.m_nListViewMode;
    m_nBorder = other.m_nBorder;
    m_nTitle = other.m_nTitle;
    m_nThumbnail = other.m_nThumbnail;
    m_logFont = other.m_logFont;
    m_rcDimension = other.m_rcDimension;
    m_nTreeWidth = other.m_nTreeWidth;
    m_strActiveGallery = other.m_strActiveGallery;
    m_strActiveFolder = other.m_strActiveFolder;
}

// The stream has no field names, so loading must follow the storing order exactly.
void CzHWSetting::Serialize(CArchive& ar) {
    // The font is stored as raw bytes: five 4-byte numbers, eight single bytes and 32 for the face
    // make 60. Another size would shift everything stored after it.
    static_assert(sizeof(LOGFONTA) == 60, "the stored LOGFONT is 60 bytes");
    if (ar.IsStoring()) {
        ar << m_nDescriptionMode << m_nListViewMode << m_nBorder << m_nTitle << m_nThumbnail;
        ar << m_rcDimension.left << m_rcDimension.top << m_rcDimension.right << m_rcDimension.bottom;
        ar << m_nTreeWidth << m_strActiveGallery;
        ar.Write(&m_logFont, sizeof m_logFont);
        m_arrGalColumns.Serialize(ar);
        ar << m_strActiveFolder;
        return;
    }
    ar >> m_nDescriptionMode >> m_nListViewMode >> m_nBorder >> m_nTitle >> m_nThumbnail;
    ar >> m_rcDimension.left >> m_rcDimension.top >> m_rcDimension.right >> m_rcDimension.bottom;
    ar >> m_nTreeWidth >> m_strActiveGallery;
    LOGFONTA lf{};
    if (ar.Read(&lf, sizeof lf) != sizeof lf)
        AfxThrowArchiveException(CArchiveException::endOfFile);
    m_logFont = lf;
    // Loading the array overwrites its pointers, so the old sets must be deleted before it.
    fnDeleteAllColumnInfo();
    m_arrGalColumns.Serialize(ar);
    // Objects of another class in the array are not column sets.
    for (INT_PTR i = m_arrGalColumns.GetSize(); i-- > 0;) {
        CObject* o = m_arrGalColumns.GetAt(i);
        if (!o || !o->IsKindOf(RUNTIME_CLASS(CzGalColumnInfo))) {
            delete o;
            m_arrGalColumns.RemoveAt(i);
        }
    }
    // The active folder comes last and may be missing: if the stream ends here, the load still
    // succeeds and the member keeps its earlier value. Other archive errors are passed on.
    CString folder;
    try {
        ar >> folder;
        m_strActiveFolder = folder;
    } catch (CArchiveException* e) {
        if (e->m_cause != CArchiveException::endOfFile)
            throw;
        e->Delete();
    }
}
