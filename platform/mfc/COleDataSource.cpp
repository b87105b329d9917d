// The source side of a drag: the data it offers and the drop source.

#include <cstring>
#include <memory>

#include "platform/com/Enumerator.h"
#include "platform/mfc/AfxOle.h"
#include "platform/mfc/AfxState.h"
#include "platform/mfc/CSharedFile.h"
#include "platform/user/Modal.h"

// Offers data for OLE drags and runs the drag from the source side. COleDataSource keeps a list of
// entries, each a format with or without a ready medium; its XDataObject answers consumers from
// that list, copying cached media and calling OnRenderData for the rest. DoDragDrop normally lets
// the drop source's OnBeginDrag decide whether a press becomes a drag, then passes both inner
// interfaces to OLE, which calls back into them until the drop or cancel. OLE must be initialised
// on the thread first, which AfxOleInit does, and the source must outlive any use of its
// interface.
IMPLEMENT_DYNAMIC(COleDropSource, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)

BOOL AfxOleInit() {
    kn::mfc::ThreadState& t = kn::mfc::Thread();
    if (t.bOleInit)
        return TRUE;
    // Returns S_FALSE when COM is already initialised on this thread. That success must be
    // balanced as well, so the flag is set for either result and AfxOleTerm uninitialises once.
    HRESULT hr = OleInitialize(nullptr);
    if (FAILED(hr))
        return FALSE;
    t.bOleInit = TRUE;
    return TRUE;
}

void AfxOleTerm() {
    kn::mfc::ThreadState& t = kn::mfc::Thread();
    if (t.bOleInit) {
        t.bOleInit = FALSE;
        OleUninitialize();
    }
}

namespace {

// An interface whose references the owning object counts; the object's
// own life does not depend on them (it is often on the stack for one drag).
template <class Interface> struct Inner : Interface {
    explicit Inner(REFIID iid) : iid_(iid) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    // Stops at zero, where an unsigned count would wrap, and never deletes: the owner's destructor
    // does that.
    STDMETHODIMP_(ULONG) Release() override { return refs_ > 0 ? --refs_ : 0; }
    virtual ~Inner() = default;

private:
    IID iid_;
    ULONG refs_ = 1;
};

// A copy of a medium for a consumer, who releases it.
HRESULT CopyMedium(const STGMEDIUM& in, STGMEDIUM* out) {
    *out = STGMEDIUM{};
    switch (in.tymed) {
    case TYMED_HGLOBAL: {
        SIZE_T size = GlobalSize(in.hGlobal);
        HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
        if (!copy)
            return E_OUTOFMEMORY;
        if (size) {
            std::memcpy(GlobalLock(copy), GlobalLock(in.hGlobal), size);
            GlobalUnlock(in.hGlobal);
            GlobalUnlock(copy);
        }
        out->tymed = TYMED_HGLOBAL;
        out->hGlobal = copy;
        return S_OK;
    }
    case TYMED_ISTREAM:
    case TYMED_ISTORAGE:
        // The same object, with a reference of its own.
        *out = in;
        // ReleaseStgMedium on a medium without pUnkForRelease releases the interface itself, so
        // this reference is the one the consumer gives back.
        if (in.tymed == TYMED_ISTREAM)
            in.pstm->AddRef();
        else
            in.pstg->AddRef();
        out->pUnkForRelease = nullptr;
        return S_OK;
    default:
        return DV_E_TYMED;
    }
}

struct FormatCopier {
    static HRESULT Copy(FORMATETC& out, const FORMATETC& in) {
        out = in;
        // A device pointer would need an allocation of its own for each copy. With it dropped, a
        // flat copy is enough and Clear has nothing to free.
        out.ptd = nullptr;
        return S_OK;
    }
    static void Clear(FORMATETC&) {}
};

} // namespace

// COleDropSource

struct COleDropSource::XDropSource : Inner<IDropSource> {
    explicit XDropSource(COleDropSource* owner) : Inner(IID_IDropSource), owner_(owner) {}
    STDMETHODIMP QueryContinueDrag(BOOL fEscapePressed, DWORD grfKeyState) override {
        return owner_->QueryContinueDrag(fEscapePressed, grfKeyState);
    }
    STDMETHODIMP GiveFeedback(DWORD dwEffect) override { return owner_->GiveFeedback(dwEffect); }
    COleDropSource* owner_;
};

COleDropSource::COleDropSource() : m_xDropSource(new XDropSource(this)) {}

COleDropSource::~COleDropSource() {
    delete m_xDropSource;
}

IDropSource* COleDropSource::GetInterface() {
    return m_xDropSource;
}

// Cancel is tested before drop. For a left-button drag, a state of MK_LBUTTON alone continues,
// MK_LBUTTON with MK_RBUTTON cancels, and neither button drops, provided the drag had started.
SCODE COleDropSource::QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState) {
    if (bEscapePressed || (dwKeyState & m_dwButtonCancel)) {
        m_bDragStarted = FALSE;
        return DRAGDROP_S_CANCEL;
    }
    if (!(dwKeyState & m_dwButtonDrop))
        return m_bDragStarted ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
    return S_OK;
}

SCODE COleDropSource::GiveFeedback(DROPEFFECT) {
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

BOOL COleDropSource::OnBeginDrag(CWnd* pWnd) {
    m_bDragStarted = FALSE;
    // The button that began the drag drops; the other cancels.
    m_dwButtonCancel = 0;
    m_dwButtonDrop = 0;
    // GetKeyState is negative while the key is down. With both buttons held, the left one counts
    // as the dragging button.
    if (GetKeyState(VK_LBUTTON) < 0) {
        m_dwButtonDrop |= MK_LBUTTON;
        m_dwButtonCancel |= MK_RBUTTON;
    } else if (GetKeyState(VK_RBUTTON) < 0) {
        m_dwButtonDrop |= MK_RBUTTON;
        m_dwButtonCancel |= MK_LBUTTON;
    }
    if (!pWnd || !pWnd->m_hWnd)
        return FALSE;
    DWORD dwLastTick = GetTickCount();
    pWnd->SetCapture();
    bool ended = false;
    // The wait is a modal loop of its own: a test moves the mouse inside it.
    auto pumpInput = [&] {
        MSG msg;
        // Stops as soon as the outcome is known and leaves later messages in the queue.
        while (!ended && !m_bDragStarted && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            bool mouse = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST;
            bool key = msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST;
            if (msg.message == WM_QUIT) {
                // Posted again, because removing WM_QUIT here would hide it from the program's own
                // loop.
                PostQuitMessage(static_cast<int>(msg.wParam));
                ended = true;
            } else if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP ||
                       msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN) {
                ended = true; // any button: no drag
            } else if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
                ended = true;
            } else if (mouse) {
                // msg.pt is in screen coordinates, so the start rectangle must be too.
                m_bDragStarted = !m_rectStartDrag.PtInRect(msg.pt);
            } else if (!key) {
                // Painting, timers and the like still reach their windows, while keys other than
                // Escape are dropped during the wait.
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            // Unsigned subtraction stays right when the tick count wraps: 5 minus 0xFFFFFFFB gives
            // 10.
            if (GetTickCount() - dwLastTick > DD_DEFDRAGDELAY)
                m_bDragStarted = TRUE;
        }
    };
    kn::ModalLoop loop;
    loop.kind = kn::ModalKind::DragDrop;
    loop.window = pWnd->m_hWnd;
    // The pump captures this call's locals by reference, so it must not be run after this method
    // returns.
    loop.pump = pumpInput;
    kn::BeginModalLoop(loop);
    while (!ended && !m_bDragStarted) {
        // Some programs take the capture away at random times.
        if (GetCapture() != pWnd->m_hWnd)
            break;
        MSG peek;
        // Only looks at the queue, so that pumpInput can remove and judge the message itself.
        if (PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            pumpInput();
            continue;
        }
        if (GetTickCount() - dwLastTick > DD_DEFDRAGDELAY) {
            m_bDragStarted = TRUE;
            break;
        }
        if (!kn::ModalLoopIdle(loop))
            WaitMessage();
    }
    loop.ended = true;
    kn::EndModalLoop(loop, m_bDragStarted);
    // Another window may hold the capture by now, and its hold must be left alone.
    if (GetCapture() == pWnd->m_hWnd)
        ReleaseCapture();
    return m_bDragStarted;
}

// COleDataSource

struct COleDataSource::XDataObject : Inner<IDataObject> {
    explicit XDataObject(COleDataSource* owner) : Inner(IID_IDataObject), owner_(owner) {}

    STDMETHODIMP GetData(FORMATETC* fmt, STGMEDIUM* medium) override {
        if (!fmt || !medium)
            return E_POINTER;
        *medium = STGMEDIUM{};
        Entry* e = owner_->Find(*fmt, true);
        if (!e)
            return DV_E_FORMATETC;
        // The entry keeps its own medium, so the same data can be fetched again.
        if (e->medium.tymed != TYMED_NULL)
            return CopyMedium(e->medium, medium);
        // Rendered now, in the medium the consumer asked for that the entry has.
        FORMATETC ask = *fmt;
        // If the consumer accepts a block or a stream and the entry offers only a block, the
        // renderer is asked for a block alone. Find has made sure that at least one bit remains.
        ask.tymed &= e->format.tymed;
        // A C++ exception must not cross the COM boundary, so it is deleted here and the consumer
        // sees a failed HRESULT.
        try {
            if (owner_->OnRenderData(&ask, medium))
                return S_OK;
        } catch (CException* ex) {
            ex->Delete();
        }
        ReleaseStgMedium(medium);
        return DV_E_FORMATETC;
    }
    // Here the consumer supplies the medium, so it is not cleared first: OnRenderData needs to
    // find the consumer's stream in it. Cached entries are refused; only those rendered on demand
    // are served.
    STDMETHODIMP GetDataHere(FORMATETC* fmt, STGMEDIUM* medium) override {
        if (!fmt || !medium)
            return E_POINTER;
        Entry* e = owner_->Find(*fmt, true);
        if (!e || e->medium.tymed != TYMED_NULL)
            return DV_E_FORMATETC;
        try {
            if (owner_->OnRenderData(fmt, medium))
                return S_OK;
        } catch (CException* ex) {
            ex->Delete();
        }
        return DV_E_FORMATETC;
    }
    STDMETHODIMP QueryGetData(FORMATETC* fmt) override {
        if (!fmt)
            return E_POINTER;
        // A first search that ignores the medium tells an unknown format from a known one offered
        // in another medium.
        if (!owner_->Find(*fmt, false))
            return DV_E_FORMATETC;
        return owner_->Find(*fmt, true) ? S_OK : DV_E_TYMED;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out)
            out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (dwDirection != DATADIR_GET)
            return E_NOTIMPL;
        // The enumerator gets a snapshot, so adding or removing entries does not disturb a walk
        // already in progress.
        auto list = std::make_shared<std::vector<FORMATETC>>();
        for (const Entry& e : owner_->m_entries)
            list->push_back(e.format);
        *out = new kn::ComEnumerator<IEnumFORMATETC, FORMATETC, FORMATETC, FormatCopier>(IID_IEnumFORMATETC,
                                                                                         list);
        return S_OK;
    }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    COleDataSource* owner_;
};

COleDataSource::COleDataSource() : m_xDataObject(new XDataObject(this)) {}

COleDataSource::~COleDataSource() {
    Empty();
    delete m_xDataObject;
}

// Without bAddRef the pointer is only lent. Even with it the pointer dies with this source, since
// the count does not control the object's life.
LPDATAOBJECT COleDataSource::GetDataObject(BOOL bAddRef) {
    if (bAddRef)
        m_xDataObject->AddRef();
    return m_xDataObject;
}

// Returns the first match in the order of adding. An lindex of -1 in the request accepts any
// entry, but not the reverse: an entry stored with -1 does not answer a request for 2. The pointer
// leads into m_entries, so use it before the list is changed.
COleDataSource::Entry* COleDataSource::Find(const FORMATETC& fmt, bool matchTymed) {
    for (Entry& e : m_entries) {
        if (e.format.cfFormat != fmt.cfFormat || e.format.dwAspect != fmt.dwAspect)
            continue;
        if (fmt.lindex != -1 && e.format.lindex != fmt.lindex)
            continue;
        if (matchTymed && !(e.format.tymed & fmt.tymed))
            continue;
        return &e;
    }
    return nullptr;
}

void COleDataSource::Add(const FORMATETC& fmt, const STGMEDIUM* medium) {
    // A format offered again replaces the earlier offer.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        // The medium kind is not compared, so text cached as a stream replaces text offered as a
        // block. The new entry goes to the end of the list, which is also where an enumeration
        // will show it.
        if (it->format.cfFormat == fmt.cfFormat && it->format.dwAspect == fmt.dwAspect &&
            it->format.lindex == fmt.lindex) {
            ReleaseStgMedium(&it->medium);
            m_entries.erase(it);
            break;
        }
    }
    Entry e;
    e.format = fmt;
    e.format.ptd = nullptr;
    // Only the handles are copied. The source owns the medium from here on and releases it in
    // Empty or on replacement, so the caller must not.
    if (medium)
        e.medium = *medium;
    m_entries.push_back(e);
}

namespace {
FORMATETC FormatOf(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc, DWORD tymed) {
    if (lpFormatEtc)
        return *lpFormatEtc;
    return FORMATETC{cfFormat, nullptr, DVASPECT_CONTENT, -1, tymed};
}
} // namespace

void COleDataSource::CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc) {
    // With pUnkForRelease left null, ReleaseStgMedium will free hGlobal itself; the block must
    // therefore come from GlobalAlloc and belong to the caller until now.
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = hGlobal;
    Add(FormatOf(cfFormat, lpFormatEtc, TYMED_HGLOBAL), &medium);
}

void COleDataSource::CacheData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc) {
    if (!lpStgMedium)
        return;
    Add(FormatOf(cfFormat, lpFormatEtc, lpStgMedium->tymed), lpStgMedium);
}

void COleDataSource::DelayRenderData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
    Add(FormatOf(cfFormat, lpFormatEtc, TYMED_HGLOBAL), nullptr);
}

void COleDataSource::DelayRenderFileData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) {
    // Both media are offered because OnRenderData can pass OnRenderFileData either a memory file
    // or the consumer's stream.
    Add(FormatOf(cfFormat, lpFormatEtc, TYMED_ISTREAM | TYMED_HGLOBAL), nullptr);
}

void COleDataSource::Empty() {
    for (Entry& e : m_entries)
        ReleaseStgMedium(&e.medium);
    m_entries.clear();
}

BOOL COleDataSource::OnRenderGlobalData(LPFORMATETC, HGLOBAL*) {
    return FALSE;
}

BOOL COleDataSource::OnRenderFileData(LPFORMATETC, CFile*) {
    return FALSE;
}

// Tries a block first: OnRenderGlobalData may supply one, and if it declines, OnRenderFileData may
// write one. The stream is tried last, so a request that allows both media ends as a stream only
// when both block attempts decline.
BOOL COleDataSource::OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) {
    if (lpFormatEtc->tymed & TYMED_HGLOBAL) {
        HGLOBAL hGlobal = nullptr;
        if (OnRenderGlobalData(lpFormatEtc, &hGlobal) && hGlobal) {
            lpStgMedium->tymed = TYMED_HGLOBAL;
            lpStgMedium->hGlobal = hGlobal;
            lpStgMedium->pUnkForRelease = nullptr;
            return TRUE;
        }
        // Written into a memory file that becomes the block.
        CSharedFile file;
        if (OnRenderFileData(lpFormatEtc, &file)) {
            lpStgMedium->tymed = TYMED_HGLOBAL;
            lpStgMedium->hGlobal = file.Detach();
            lpStgMedium->pUnkForRelease = nullptr;
            // A renderer that wrote nothing may leave no block behind. An empty handle lets that
            // count as a successful rendering of no data.
            if (!lpStgMedium->hGlobal)
                lpStgMedium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, 0);
            return lpStgMedium->hGlobal != nullptr;
        }
    }
    // XDataObject::GetData clears the medium beforehand, so this branch is reached with a stream
    // only through GetDataHere.
    if ((lpFormatEtc->tymed & TYMED_ISTREAM) && lpStgMedium->tymed == TYMED_ISTREAM && lpStgMedium->pstm) {
        // Written into the consumer's stream.
        COleStreamFile file(lpStgMedium->pstm);
        lpStgMedium->pstm->AddRef();
        BOOL ok = OnRenderFileData(lpFormatEtc, &file);
        // Detached before the file goes out of scope, so that its destructor leaves the consumer's
        // stream alone. The reference added above is then given back.
        file.Detach();
        lpStgMedium->pstm->Release();
        return ok;
    }
    return FALSE;
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD dwEffects, LPCRECT lpRectStartDrag, COleDropSource* pDropSource) {
    // Lives on the stack, which is long enough because the drag has ended by the time this method
    // returns.
    COleDropSource defaultSource;
    if (!pDropSource)
        pDropSource = &defaultSource;
    pDropSource->m_bDragStarted = FALSE;
    POINT cursor{};
    GetCursorPos(&cursor);
    if (lpRectStartDrag)
        pDropSource->m_rectStartDrag.CopyRect(lpRectStartDrag);
    else
        pDropSource->m_rectStartDrag.SetRect(cursor.x, cursor.y, cursor.x, cursor.y);
    // The window that began the drag watches the mouse until it starts.
    HWND hWnd = GetCapture();
    // OnBeginDrag needs a window to capture the mouse. Without a current capture, the one under
    // the cursor is taken, then the active one.
    if (!hWnd)
        hWnd = WindowFromPoint(cursor);
    if (!hWnd)
        hWnd = GetActiveWindow();
    // A rectangle of four zeros skips the wait. OnBeginDrag does not run then, so the button masks
    // that QueryContinueDrag reads must be set here.
    if (pDropSource->m_rectStartDrag.IsRectNull()) {
        pDropSource->m_bDragStarted = TRUE;
        pDropSource->m_dwButtonDrop = GetKeyState(VK_RBUTTON) < 0 ? MK_RBUTTON : MK_LBUTTON;
        pDropSource->m_dwButtonCancel = pDropSource->m_dwButtonDrop == MK_LBUTTON ? MK_RBUTTON : MK_LBUTTON;
    } else {
        // An empty rectangle would be left at the first movement. With the cursor at (100, 200)
        // and drag metrics of 4, it grows to (96, 196, 104, 204).
        if (pDropSource->m_rectStartDrag.IsRectEmpty())
            pDropSource->m_rectStartDrag.InflateRect(GetSystemMetrics(SM_CXDRAG),
                                                     GetSystemMetrics(SM_CYDRAG));
        if (!pDropSource->OnBeginDrag(CWnd::FromHandle(hWnd)))
            return DROPEFFECT_NONE;
    }
    DWORD dwResultEffect = DROPEFFECT_NONE;
    HRESULT hr = ::DoDragDrop(GetDataObject(FALSE), pDropSource->GetInterface(), dwEffects, &dwResultEffect);
    // A cancelled or failed drag may still have left an effect behind, and a caller that saw a
    // move would delete its data.
    if (hr != DRAGDROP_S_DROP)
        dwResultEffect = DROPEFFECT_NONE;
    return dwResultEffect;
}
