#pragma once
// Property pages of objects and the frame that shows them.
//
// A property page is an object of its own class (IPropertyPage) that
// edits the objects it is given (SetObjects) in a child window it makes
// when activated. OleCreatePropertyFrame makes each page of the class ids
// it is given, shows them as a modal property sheet owned by a window,
// and applies the pages that call themselves dirty when OK or Apply is
// pressed.

#include <vector>

#include "platform/com/Unknown.h"
#include "platform/kernel/Locale.h"
#include "platform/user/UserTypes.h"

// {B196B28D-BAB4-101A-B69C-00AA00341D07}
DEFINE_GUID(IID_IPropertyPage, 0xB196B28D, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
// {B196B28C-BAB4-101A-B69C-00AA00341D07}
DEFINE_GUID(IID_IPropertyPageSite, 0xB196B28C, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

typedef struct tagPROPPAGEINFO {
    ULONG cb;
    LPOLESTR pszTitle; // task memory, freed by the frame
    SIZE size;         // pixels
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
} PROPPAGEINFO, *LPPROPPAGEINFO;

// What a page tells its site.
#define PROPPAGESTATUS_DIRTY 0x1
#define PROPPAGESTATUS_VALIDATE 0x2
#define PROPPAGESTATUS_CLEAN 0x4

struct IPropertyPageSite : public IUnknown {
    STDMETHOD(OnStatusChange)(DWORD dwFlags) PURE;
    STDMETHOD(GetLocaleID)(LCID* pLocaleID) PURE;
    STDMETHOD(GetPageContainer)(IUnknown** ppUnk) PURE;
    STDMETHOD(TranslateAccelerator)(MSG* pMsg) PURE;

protected:
    ~IPropertyPageSite() = default;
};

struct IPropertyPage : public IUnknown {
    STDMETHOD(SetPageSite)(IPropertyPageSite* pPageSite) PURE;
    // Makes the page's window as a child of `hWndParent` filling `pRect`.
    STDMETHOD(Activate)(HWND hWndParent, LPCRECT pRect, BOOL bModal) PURE;
    STDMETHOD(Deactivate)() PURE;
    STDMETHOD(GetPageInfo)(PROPPAGEINFO* pPageInfo) PURE;
    STDMETHOD(SetObjects)(ULONG cObjects, IUnknown** ppUnk) PURE;
    STDMETHOD(Show)(UINT nCmdShow) PURE;
    STDMETHOD(Move)(LPCRECT pRect) PURE;
    // S_OK when the page has changes not yet applied, S_FALSE when not.
    STDMETHOD(IsPageDirty)() PURE;
    STDMETHOD(Apply)() PURE;
    STDMETHOD(Help)(LPCOLESTR pszHelpDir) PURE;
    STDMETHOD(TranslateAccelerator)(MSG* pMsg) PURE;

protected:
    ~IPropertyPage() = default;
};

namespace kn {
// The words of a dialog template without items, menu, class or title: a
// dialog whose procedure makes its controls. With a face, the template
// names its font (and DS_SETFONT is added).
KN_EXPORT std::vector<WORD> EmptyDialogTemplate(DWORD style, short cx, short cy, WORD points = 0,
                                                const char* face = nullptr);
} // namespace kn

// A modal frame at (x, y) of the owner's client area, titled
// "<caption> Properties", with a page of each class in `pages` over the
// `objects`. S_OK when the frame was shown (whether the user pressed OK
// or Cancel); an error when no page could be made.
KN_EXPORT HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCOLESTR lpszCaption, ULONG cObjects,
                                         LPUNKNOWN* ppUnk, ULONG cPages, LPCLSID pPageClsID, LCID lcid,
                                         DWORD dwReserved, LPVOID pvReserved);
