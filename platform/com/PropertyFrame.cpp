// The property frame over the window layer's property sheets.

#include "platform/com/PropertyFrame.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/com/TaskMemory.h"
#include "platform/user/PropertySheet.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/User.h"

namespace {

// Reduces UTF-16 to ASCII for the char-based sheet structures. Each unit from 0x80 up becomes one
// '?', so a surrogate pair gives two; null gives an empty string.
std::string Narrow(LPCOLESTR text) {
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// One page of the frame: the page object, its site, and the template of
// the empty sheet page its window goes into.
struct FramePage final : public IPropertyPageSite {
    // An owned reference, but a raw one: OleCreatePropertyFrame must release it by hand, as
    // destroying the FramePage does not.
    IPropertyPage* page = nullptr;
    // Set in WM_INITDIALOG and cleared in WM_DESTROY, so it is null while there is no sheet to
    // notify.
    HWND window = nullptr; // the sheet's page
    std::string title;
    std::vector<WORD> dialog; // a DLGTEMPLATE without items
    LCID locale = 0;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite)) {
            *ppv = static_cast<IPropertyPageSite*>(this);
            // No AddRef is needed, since the counts are constants and the object's lifetime is
            // that of its unique_ptr.
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The frame owns its sites; pages hold them only while it runs.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP OnStatusChange(DWORD flags) override {
        // The parent of a sheet page is the sheet itself; PSM_CHANGED makes it enable its Apply
        // button.
        if ((flags & PROPPAGESTATUS_DIRTY) && window)
            SendMessage(GetParent(window), PSM_CHANGED, reinterpret_cast<WPARAM>(window), 0);
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID* id) override {
        if (!id)
            return E_POINTER;
        *id = locale;
        return S_OK;
    }
    STDMETHODIMP GetPageContainer(IUnknown** container) override {
        if (container)
            *container = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }
};

// Dialog procedure shared by the frame's pages. It turns sheet events into calls on the page
// object: Activate and Show on creation, Apply and Help on notifications, Deactivate on
// destruction.
INT_PTR CALLBACK PageProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    auto* p = reinterpret_cast<FramePage*>(GetWindowLongPtr(hwnd, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        // In WM_INITDIALOG a sheet page receives its PROPSHEETPAGE, whose lParam carries the
        // FramePage. It is stored in the window because later messages do not bring it.
        p = reinterpret_cast<FramePage*>(reinterpret_cast<PROPSHEETPAGE*>(lParam)->lParam);
        SetWindowLongPtr(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
        p->window = hwnd;
        RECT r;
        GetClientRect(hwnd, &r);
        if (SUCCEEDED(p->page->Activate(hwnd, &r, TRUE)))
            p->page->Show(SW_SHOW);
        return TRUE;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        LONG_PTR result = 0;
        if (header->code == PSN_APPLY) {
            // A page that is not dirty is left alone and counts as applied. If Apply fails, the
            // result keeps the sheet open on this page.
            if (p->page->IsPageDirty() == S_OK && FAILED(p->page->Apply()))
                result = PSNRET_INVALID_NOCHANGEPAGE;
        } else if (header->code == PSN_HELP) {
            p->page->Help(nullptr);
        } else {
            return FALSE;
        }
        // A dialog procedure's return value only says that the message was handled; the answer to
        // the notification travels in DWLP_MSGRESULT.
        SetWindowLongPtr(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    case WM_DESTROY:
        // Null if the window is destroyed before WM_INITDIALOG stored the pointer. WM_DESTROY
        // comes before child windows are destroyed, so the page can still take down its own window
        // in Deactivate.
        if (p) {
            p->page->Deactivate();
            p->window = nullptr;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// Where the frame goes: set for the sheet's callback, on the caller's thread.
thread_local POINT t_framePosition;

// The sheet's callback has no parameter for caller data, which is why the position arrives through
// the thread-local. The zero width and height are ignored because of SWP_NOSIZE.
int CALLBACK PlaceFrame(HWND hwnd, UINT message, LPARAM) {
    if (message == PSCB_INITIALIZED)
        SetWindowPos(hwnd, nullptr, t_framePosition.x, t_framePosition.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

// The font of the window layer's property sheets, which the frame's pages
// share, so that a page's size in pixels maps onto the sheet's units.
constexpr WORD kSheetPoints = 8;
constexpr const char* kSheetFace = "MS Sans Serif";

INT_PTR CALLBACK ProbeProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// The dialog base units of the sheet's font.
void SheetUnits(HWND owner, int* baseX, int* baseY) {
    // The system font's units are the fallback if the probe dialog fails. Both are at least 1
    // because the caller divides by them.
    const LONG units = GetDialogBaseUnits();
    *baseX = std::max(1, static_cast<int>(LOWORD(units)));
    *baseY = std::max(1, static_cast<int>(HIWORD(units)));
    const std::vector<WORD> probe = kn::EmptyDialogTemplate(WS_POPUP, 4, 8, kSheetPoints, kSheetFace);
    if (HWND dialog = CreateDialogIndirectParam(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(probe.data()), owner,
                                                ProbeProc, 0)) {
        // A dialog unit is a quarter of the base width and an eighth of the base height, so
        // mapping 4 by 8 units yields exactly the base units in pixels. The probe lacks WS_VISIBLE
        // and is destroyed without being shown.
        RECT r{0, 0, 4, 8};
        if (MapDialogRect(dialog, &r) && r.right > 0 && r.bottom > 0) {
            *baseX = r.right;
            *baseY = r.bottom;
        }
        DestroyWindow(dialog);
    }
}

} // namespace

// The layout is the DLGTEMPLATE, three zero words for menu, class and title, then with a face its
// point size and zero-terminated name. The 13 letters of kSheetFace thus add 15 words. Without a
// face, points is ignored, since a reader expects font data only with DS_SETFONT.
std::vector<WORD> kn::EmptyDialogTemplate(DWORD style, short cx, short cy, WORD points, const char* face) {
    DLGTEMPLATE t{};
    t.style = face ? style | DS_SETFONT : style;
    t.cx = cx;
    t.cy = cy;
    std::vector<WORD> words(sizeof t / sizeof(WORD) + 3, 0); // then no menu, class or title
    std::memcpy(words.data(), &t, sizeof t);
    if (face) {
        words.push_back(points);
        for (const char* c = face; *c; ++c)
            words.push_back(static_cast<WORD>(static_cast<unsigned char>(*c)));
        words.push_back(0);
    }
    return words;
}

HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCOLESTR lpszCaption, ULONG cObjects,
                               LPUNKNOWN* ppUnk, ULONG cPages, LPCLSID pPageClsID, LCID lcid, DWORD, LPVOID) {
    if ((cObjects && !ppUnk) || (cPages && !pPageClsID))
        return E_POINTER;
    std::vector<std::unique_ptr<FramePage>> pages;
    int baseX = 1, baseY = 1;
    SheetUnits(hwndOwner, &baseX, &baseY);
    // The result when no page class is given; otherwise it holds the outcome of the latest
    // attempt.
    HRESULT last = E_INVALIDARG;
    for (ULONG i = 0; i < cPages; ++i) {
        auto p = std::make_unique<FramePage>();
        p->locale = lcid;
        last = CoCreateInstance(pPageClsID[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                reinterpret_cast<void**>(&p->page));
        // A page that cannot be made is skipped and the others are still shown. Its error is
        // returned only if no page is left at the end.
        if (FAILED(last) || !p->page)
            continue;
        PROPPAGEINFO info{};
        info.cb = sizeof info;
        // The site is set first, so the page can already call it while it receives its objects.
        p->page->SetPageSite(p.get());
        if (FAILED(last = p->page->SetObjects(cObjects, ppUnk)) || FAILED(last = p->page->GetPageInfo(&info))) {
            p->page->SetPageSite(nullptr);
            p->page->Release();
            continue;
        }
        // The title is copied before the strings, which are task memory handed over by
        // GetPageInfo, are freed.
        p->title = Narrow(info.pszTitle);
        for (LPOLESTR s : {info.pszTitle, info.pszDocString, info.pszHelpFile})
            CoTaskMemFree(s);
        // The page's size in pixels as dialog units of the sheet's font, rounded up.
        const LONG cx = std::max<LONG>(1, info.size.cx), cy = std::max<LONG>(1, info.size.cy);
        // Adding the base less one rounds up, so the page is not cut short: with a base width of
        // 6, 200 pixels give (800 + 5) / 6 = 134 units, which is 201 pixels.
        p->dialog = kn::EmptyDialogTemplate(WS_CHILD | DS_CONTROL, static_cast<short>((cx * 4 + baseX - 1) / baseX),
                                            static_cast<short>((cy * 8 + baseY - 1) / baseY), kSheetPoints,
                                            kSheetFace);
        pages.push_back(std::move(p));
    }
    if (pages.empty())
        return FAILED(last) ? last : E_FAIL;

    // These entries only point into the FramePages, whose title, template words and address must
    // stay unchanged until PropertySheet returns.
    std::vector<PROPSHEETPAGE> sheets(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        PROPSHEETPAGE& s = sheets[i];
        s.dwSize = sizeof s;
        s.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
        s.pResource = pages[i]->dialog.data();
        s.pszTitle = pages[i]->title.c_str();
        s.pfnDlgProc = PageProc;
        s.lParam = reinterpret_cast<LPARAM>(pages[i].get());
    }
    const std::string caption = Narrow(lpszCaption) + (lpszCaption && *lpszCaption ? " Properties" : "Properties");
    POINT at{static_cast<LONG>(x), static_cast<LONG>(y)};
    // Without an owner, x and y are taken as screen coordinates.
    if (hwndOwner)
        ClientToScreen(hwndOwner, &at);
    // Must be set before PropertySheet, which calls PlaceFrame while it runs.
    t_framePosition = at;
    PROPSHEETHEADER header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    header.hwndParent = hwndOwner;
    header.pszCaption = caption.c_str();
    header.nPages = static_cast<UINT>(sheets.size());
    header.ppsp = sheets.data();
    header.pfnCallback = PlaceFrame;
    INT_PTR shown = PropertySheet(&header);
    // PropertySheet has returned, so the frame is closed. Each page drops its objects and site
    // before its release, because someone else may still hold the page while the site is destroyed
    // with the vector on return.
    for (auto& p : pages) {
        p->page->SetObjects(0, nullptr);
        p->page->SetPageSite(nullptr);
        p->page->Release();
    }
    // Only a negative result is a failure; Cancel gives 0 and still counts as shown.
    return shown < 0 ? E_FAIL : S_OK;
}
