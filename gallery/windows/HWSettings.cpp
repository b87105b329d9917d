// The host interface's settings calls: a host's record applied to the live
// settings and the window, and the window's state read back into a record.

#include <cstring>

#include "gallery/core/CZGallery.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/GalleryHost.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/windows/CHoardWnd.h"
#include "gallery/windows/CZItemView.h"
#include "gallery/windows/CzListView.h"
#include "gallery/windows/HWState.h"

namespace {

int RecordsOwnInsert(CzHWSetting& live, LPCSTR gallery, LONG kind, LONG format, LONG width, LONG order) {
    return live.fnInsertColumnInfo(gallery, kind, format, width, order);
}

// Never null: SetColumnInsert puts RecordsOwnInsert here when it is given null, so SetHWSetting
// can call it without a test.
gallery::ColumnInsert s_columnInsert = RecordsOwnInsert;

// Lowers the settings-being-applied flag on every way out.
struct ApplyingFlag {
    ApplyingFlag() { GetHWState().applying = TRUE; }
    ~ApplyingFlag() { GetHWState().applying = FALSE; }
};

// Picks the view for the right-hand pane. Without bit 0x20000 a nonzero description mode gives
// view 0 and zero gives view 1. With 0x20000 and 0x40000 it is view 2 whatever the record says,
// and with 0x20000 alone the record's list view mode decides. No document or no current gallery
// counts as no bits set.
void ChoosePane(CHoardWnd* w, const CzHWSetting& s) {
    CZGalleryDoc* doc = FindGalleryDoc();
    CZGallery* g = doc ? doc->GetCurrentGallery() : nullptr;
    DWORD trusty = g ? g->GetTrusty() : 0;
    int index;
    if (!(trusty & 0x20000))
        index = s.m_nDescriptionMode ? 0 : 1;
    else if (trusty & 0x40000)
        index = 2;
    else
        index = s.m_nListViewMode;
    // Only the record's own list view mode can fall outside 0 to 2; such a value leaves the pane
    // as it is.
    if (index >= 0 && index <= 2)
        w->m_wndSplitter.ShowView(0, 1, index);
}

} // namespace

gallery::ColumnInsert gallery::SetColumnInsert(ColumnInsert insert) {
    ColumnInsert old = s_columnInsert;
    s_columnInsert = insert ? insert : RecordsOwnInsert;
    return old;
}

int SetHWSetting(CzHWSetting* s) {
    if (!s)
        return 0;
    // Raised before anything is applied, so code reached from the calls below can tell that a
    // record is being applied.
    ApplyingFlag flag;
    CzHWSetting& live = GetLiveSettings();
    live.m_nDescriptionMode = s->m_nDescriptionMode;
    live.m_nListViewMode = s->m_nListViewMode;
    live.m_nBorder = s->m_nBorder;
    live.m_nTitle = s->m_nTitle;
    live.m_nThumbnail = s->m_nThumbnail;
    live.m_logFont = s->m_logFont;
    live.m_rcDimension = s->m_rcDimension;
    live.m_nTreeWidth = s->m_nTreeWidth;
    live.m_strActiveGallery = s->m_strActiveGallery;
    HWState& state = GetHWState();
    CHoardWnd* w = state.window;
    if (w) {
        w->m_bDescriptionMode = s->m_nDescriptionMode;
        w->m_nModeIndex = s->m_nListViewMode;
    }
    // A gallery's existing columns are deleted before the record's are inserted, so the two sets
    // do not mix. Galleries the record does not name are not touched here. If an insert fails, the
    // call returns 0 at once: values and columns already placed stay, and the later steps do not
    // run.
    for (INT_PTR i = 0; i < s->m_arrGalColumns.GetSize(); ++i) {
        auto* set = static_cast<CzGalColumnInfo*>(s->m_arrGalColumns.GetAt(i));
        CString name = set->fnGetGalleryName();
        if (live.fnFindColumnInfo(name))
            live.fnDeleteColumnInfo(name);
        INT_PTR count = set->m_pColumns ? set->m_pColumns->GetSize() : 0;
        for (INT_PTR k = 0; k < count; ++k) {
            auto* c = static_cast<CzListViewInfo*>(set->m_pColumns->GetAt(k));
            if (!s_columnInsert(live, name, c->m_nKind, c->m_nFormat, c->m_nWidth, c->m_nOrder))
                return 0;
        }
    }
    CZGalleryDoc* doc = FindGalleryDoc();
    if (doc && !s->m_strActiveGallery.IsEmpty())
        for (POSITION pos = doc->GetGalleries().GetHeadPosition(); pos;) {
            CZGallery* g = doc->GetGalleries().GetNext(pos);
            // Names are compared without regard to case and the first match wins; with no match
            // the current gallery stays.
            if (g->GetFolderName().CompareNoCase(s->m_strActiveGallery) == 0) {
                SetCurrentGallery(reinterpret_cast<unsigned long>(g), s->m_strActiveFolder);
                break;
            }
        }
    if (doc)
        doc->UpdateViews(0x80);
    // Replaces just the border and names bits and keeps the rest. For example, style 3 (always and
    // names) with a border but no title becomes 1 and then 5.
    state.style = (state.style & ~(HW_STYLE_BORDER | HW_STYLE_NAMES)) | (s->m_nBorder ? HW_STYLE_BORDER : 0) |
                  (s->m_nTitle ? HW_STYLE_NAMES : 0);
    HWSetThumbnail(s->m_nThumbnail);
    if (w) {
        // The tree's width comes from the record, and 30 is the smallest width the splitter shows
        // for that column.
        w->m_wndSplitter.SetColumnInfo(0, s->m_nTreeWidth, 30);
        ChoosePane(w, *s);
    }
    // Height 0 stands for a record without a font. The default is then used with height -11 and
    // read back into the live settings, which until here hold the record's zero height; otherwise
    // they already have the record's font from the copy above.
    if (s->m_logFont.lfHeight == 0) {
        LOGFONTA lf = GetGalleryDefaultFont();
        lf.lfHeight = -11;
        HWReplaceItemFont(lf);
        if (state.itemFont.m_hObject)
            state.itemFont.GetLogFont(&live.m_logFont);
    } else {
        HWReplaceItemFont(s->m_logFont);
    }
    // Sent a second time because the style, thumbnail size and item font have changed since the
    // first.
    if (doc)
        doc->UpdateViews(0x80);
    return 1;
}

// Works in two steps: the live settings are first brought up to date from the window, then copied
// into the host's record. Without a window, the values last applied are what the host gets.
int GetHWSetting(CzHWSetting* s) {
    if (!s)
        return 0;
    HWState& state = GetHWState();
    CzHWSetting& live = GetLiveSettings();
    CZGalleryDoc* doc = FindGalleryDoc();
    CZGallery* current = doc ? doc->GetCurrentGallery() : nullptr;
    // Done before the copy below, so that the record carries the widths now on screen.
    if (state.listView && current)
        state.listView->StoreColumnWidths(current->GetFolderName());
    if (CHoardWnd* w = state.window) {
        live.m_nDescriptionMode = w->m_bDescriptionMode;
        live.m_nListViewMode = w->m_nModeIndex;
        live.m_nBorder = (state.style & HW_STYLE_BORDER) ? 1 : 0;
        live.m_nTitle = (state.style & HW_STYLE_NAMES) ? 1 : 0;
        live.m_nThumbnail = state.thumbIndex;
        w->GetWindowRect(&live.m_rcDimension);
        live.m_nTreeWidth = GetTreeVwWidth(state.window);
    }
    if (state.itemFont.m_hObject)
        state.itemFont.GetLogFont(&live.m_logFont);
    s->fnCopyValues(live);
    if (!s->fnCopyColumnInfo(&live))
        return 0;
    // Written after the copy, so the gallery and folder current now are what the record ends with;
    // the live settings keep their own names.
    if (current) {
        s->m_strActiveGallery = current->GetFolderName();
        s->m_strActiveFolder = current->GetActiveFolderPath();
    }
    return 1;
}

int InsertColumn(unsigned long g, unsigned long kind, int width, int format, int order) {
    auto* gallery = reinterpret_cast<CZGallery*>(g);
    if (!gallery)
        return 0;
    // The host call takes width before format, while the record's insert takes format before
    // width, so the two change places here.
    return GetLiveSettings().fnInsertColumnInfo(gallery->GetFolderName(), static_cast<LONG>(kind), format,
                                                width, order);
}
