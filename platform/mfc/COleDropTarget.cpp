// A window's drop target.

#include "platform/mfc/AfxOle.h"
#include "platform/mfc/CView.h"

// Receives OLE drags over a window and turns them into calls on its CView. Register ties the
// target to one window, and OLE then calls the inner XDropTarget with DragEnter, repeated
// DragOver, and finally DragLeave or Drop. Entering and moving go through OnDragScroll first,
// which may scroll the window near its edges; only when it does not claim the drag is the window
// asked for an effect. The data object kept by DragEnter serves the moves that follow and is
// released when the drag ends.
IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

int COleDropTarget::nScrollInset = DD_DEFSCROLLINSET;
// Both times are in milliseconds and shared by all targets: this is the wait before the first step
// at an edge, the next is the wait between steps.
UINT COleDropTarget::nScrollDelay = DD_DEFSCROLLDELAY;
UINT COleDropTarget::nScrollInterval = DD_DEFSCROLLINTERVAL;

namespace {

// Equals MAKEWORD(0xFF, 0xFF), the value OnDragScroll builds when neither axis scrolls.
constexpr UINT kNoScroll = 0xFFFF;

// The effect to answer: the one asked for when the source allows it,
// else copy and move stand in for each other; a link nobody allows is none.
DROPEFFECT FilterDropEffect(DROPEFFECT dropEffect, DROPEFFECT dwEffects) {
    if (dropEffect & dwEffects)
        return dropEffect;
    // A move offered to a source that allows only copying becomes a copy, while a link offered to
    // one that allows copy and move becomes none.
    switch (dropEffect) {
    case DROPEFFECT_COPY:
        if (dwEffects & DROPEFFECT_MOVE)
            return DROPEFFECT_MOVE;
        if (dwEffects & DROPEFFECT_LINK)
            return DROPEFFECT_LINK;
        break;
    case DROPEFFECT_MOVE:
        if (dwEffects & DROPEFFECT_COPY)
            return DROPEFFECT_COPY;
        if (dwEffects & DROPEFFECT_LINK)
            return DROPEFFECT_LINK;
        break;
    default:
        break;
    }
    return DROPEFFECT_NONE;
}

// The effect the keys ask for, move by default.
DROPEFFECT KeyEffect(DWORD dwKeyState) {
    // Both keys must be tested first, or Control with Shift would be taken for a plain copy.
    if ((dwKeyState & (MK_CONTROL | MK_SHIFT)) == (MK_CONTROL | MK_SHIFT))
        return DROPEFFECT_LINK;
    if (dwKeyState & MK_CONTROL)
        return DROPEFFECT_COPY;
    return DROPEFFECT_MOVE;
}

} // namespace

struct COleDropTarget::XDropTarget final : IDropTarget {
    explicit XDropTarget(COleDropTarget* owner) : owner_(owner) {}
    virtual ~XDropTarget() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *ppv = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The drop target object's life is its owner's (Register to Revoke).
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override { return refs_ > 0 ? --refs_ : 0; }

    // OLE reports screen coordinates, while the window's handlers and the scroll test work in
    // client ones.
    CPoint ClientPoint(CWnd* pWnd, POINTL pt) {
        CPoint point(pt.x, pt.y);
        pWnd->ScreenToClient(&point);
        return point;
    }

    STDMETHODIMP DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override {
        if (!pdwEffect)
            return E_POINTER;
        CWnd* pWnd = CWnd::FromHandle(owner_->m_hWnd);
        if (!pWnd || !pDataObj) {
            *pdwEffect = DROPEFFECT_NONE;
            return S_OK;
        }
        // Taken before the old pointer is released, in case both are the same object. An old one
        // is still here if the last drag ended without DragLeave or Drop.
        pDataObj->AddRef();
        if (owner_->m_lpDataObject)
            owner_->m_lpDataObject->Release();
        owner_->m_lpDataObject = pDataObj;
        // Each drag starts outside the scroll edge, so a state left by an earlier one cannot carry
        // its timing over.
        owner_->m_nTimerID = kNoScroll;
        CPoint point = ClientPoint(pWnd, pt);
        DROPEFFECT effect = DROPEFFECT_NONE;
        try {
            effect = owner_->OnDragScroll(pWnd, grfKeyState, point);
            if (!(effect & DROPEFFECT_SCROLL)) {
                COleDataObject data;
                // FALSE keeps the wrapper from releasing the data object when it goes out of
                // scope; the target's own reference lasts for the whole drag.
                data.Attach(pDataObj, FALSE);
                effect = owner_->OnDragEnter(pWnd, &data, grfKeyState, point);
            }
        } catch (CException* e) {
            e->Delete();
            effect = DROPEFFECT_NONE;
        }
        *pdwEffect = FilterDropEffect(effect, *pdwEffect);
        return S_OK;
    }

    STDMETHODIMP DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override {
        if (!pdwEffect)
            return E_POINTER;
        CWnd* pWnd = CWnd::FromHandle(owner_->m_hWnd);
        // DragOver is not handed the data object, so it depends on the one DragEnter stored.
        if (!pWnd || !owner_->m_lpDataObject) {
            *pdwEffect = DROPEFFECT_NONE;
            return S_OK;
        }
        CPoint point = ClientPoint(pWnd, pt);
        DROPEFFECT effect = DROPEFFECT_NONE;
        try {
            effect = owner_->OnDragScroll(pWnd, grfKeyState, point);
            if (!(effect & DROPEFFECT_SCROLL)) {
                COleDataObject data;
                data.Attach(owner_->m_lpDataObject, FALSE);
                effect = owner_->OnDragOver(pWnd, &data, grfKeyState, point);
            }
        } catch (CException* e) {
            e->Delete();
            effect = DROPEFFECT_NONE;
        }
        *pdwEffect = FilterDropEffect(effect, *pdwEffect);
        return S_OK;
    }

    STDMETHODIMP DragLeave() override {
        CWnd* pWnd = CWnd::FromHandle(owner_->m_hWnd);
        // The scroll state is reset even if the window is gone, and the data object is released
        // below even if the handler throws.
        owner_->m_nTimerID = kNoScroll;
        if (pWnd) {
            try {
                owner_->OnDragLeave(pWnd);
            } catch (CException* e) {
                e->Delete();
            }
        }
        if (owner_->m_lpDataObject) {
            owner_->m_lpDataObject->Release();
            owner_->m_lpDataObject = nullptr;
        }
        return S_OK;
    }

    STDMETHODIMP Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override {
        if (!pdwEffect)
            return E_POINTER;
        CWnd* pWnd = CWnd::FromHandle(owner_->m_hWnd);
        owner_->m_nTimerID = kNoScroll;
        DROPEFFECT effect = DROPEFFECT_NONE;
        if (pWnd && pDataObj) {
            CPoint point = ClientPoint(pWnd, pt);
            COleDataObject data;
            data.Attach(pDataObj, FALSE);
            try {
                // The drop is legal only where dragging over says so.
                effect = FilterDropEffect(owner_->OnDragOver(pWnd, &data, grfKeyState, point), *pdwEffect);
                // OnDropEx is asked even when the effect is none, and it also gets the full set
                // the source allows. Any answer but -1 is final and goes back to the source as it
                // is; -1 falls through to OnDrop.
                DROPEFFECT ex = owner_->OnDropEx(pWnd, &data, effect, *pdwEffect, point);
                if (ex != static_cast<DROPEFFECT>(-1)) {
                    effect = ex;
                } else if (effect != DROPEFFECT_NONE) {
                    if (!owner_->OnDrop(pWnd, &data, effect, point))
                        effect = DROPEFFECT_NONE;
                } else {
                    // No drop follows, and OLE sends no DragLeave after Drop, so the window is
                    // told here that the drag is over.
                    owner_->OnDragLeave(pWnd);
                }
            } catch (CException* e) {
                e->Delete();
                effect = DROPEFFECT_NONE;
            }
        }
        if (owner_->m_lpDataObject) {
            owner_->m_lpDataObject->Release();
            owner_->m_lpDataObject = nullptr;
        }
        *pdwEffect = effect;
        return S_OK;
    }

    COleDropTarget* owner_;
    ULONG refs_ = 1;
};

COleDropTarget::COleDropTarget() : m_xDropTarget(new XDropTarget(this)) {}

COleDropTarget::~COleDropTarget() {
    // Must come before the delete, while OLE may still hold the inner object's pointer.
    Revoke();
    delete m_xDropTarget;
}

// One window at a time: a target already registered refuses until Revoke. The thread needs OLE
// initialised, or RegisterDragDrop fails, and then nothing here has changed.
BOOL COleDropTarget::Register(CWnd* pWnd) {
    if (!pWnd || !pWnd->m_hWnd || m_hWnd)
        return FALSE;
    if (FAILED(RegisterDragDrop(pWnd->m_hWnd, m_xDropTarget)))
        return FALSE;
    m_hWnd = pWnd->m_hWnd;
    pWnd->m_pDropTarget = this;
    return TRUE;
}

void COleDropTarget::Revoke() {
    if (!m_hWnd)
        return;
    RevokeDragDrop(m_hWnd);
    // Looks up only a lasting CWnd, without making a temporary one, and clears the link only if it
    // still points to this target.
    if (CWnd* pWnd = CWnd::FromHandlePermanent(m_hWnd); pWnd && pWnd->m_pDropTarget == this)
        pWnd->m_pDropTarget = nullptr;
    m_hWnd = nullptr;
    if (m_lpDataObject) {
        m_lpDataObject->Release();
        m_lpDataObject = nullptr;
    }
}

// A view takes the drag itself: the defaults hand each step to it.
namespace {
// Null for windows that are not views, which makes the default handlers below refuse the drag.
CView* ViewOf(CWnd* pWnd) {
    return pWnd && pWnd->IsKindOf(RUNTIME_CLASS(CView)) ? static_cast<CView*>(pWnd) : nullptr;
}
} // namespace

DROPEFFECT COleDropTarget::OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
    CView* view = ViewOf(pWnd);
    return view ? view->OnDragEnter(pDataObject, dwKeyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
    CView* view = ViewOf(pWnd);
    return view ? view->OnDragOver(pDataObject, dwKeyState, point) : DROPEFFECT_NONE;
}

BOOL COleDropTarget::OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) {
    CView* view = ViewOf(pWnd);
    return view ? view->OnDrop(pDataObject, dropEffect, point) : FALSE;
}

// Without a view the answer is -1, which sends XDropTarget::Drop on to OnDrop.
DROPEFFECT COleDropTarget::OnDropEx(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropDefault,
                                    DROPEFFECT dropList, CPoint point) {
    CView* view = ViewOf(pWnd);
    return view ? view->OnDropEx(pDataObject, dropDefault, dropList, point) : static_cast<DROPEFFECT>(-1);
}

void COleDropTarget::OnDragLeave(CWnd* pWnd) {
    if (CView* view = ViewOf(pWnd))
        view->OnDragLeave();
}

// Returns an effect with the scroll bit while the cursor is in an edge band of a scrollable
// window, else none, so that the caller goes on to ask the window itself.
DROPEFFECT COleDropTarget::OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint point) {
    // Only a window that scrolls scrolls.
    DWORD style = pWnd->GetStyle();
    if (!(style & (WS_HSCROLL | WS_VSCROLL)))
        return DROPEFFECT_NONE;
    CRect rectClient;
    pWnd->GetClientRect(&rectClient);
    CRect rect = rectClient;
    // The band lies between the two rectangles. With an inset of 11, a client area of 200 by 100
    // leaves an inner one from (11, 11) to (189, 89), and a point at x = 5 scrolls left.
    rect.InflateRect(-nScrollInset, -nScrollInset);
    BYTE x = 0xFF, y = 0xFF;
    if (rectClient.PtInRect(point) && !rect.PtInRect(point)) {
        if ((style & WS_HSCROLL) && point.x < rect.left)
            x = SB_LINEUP;
        else if ((style & WS_HSCROLL) && point.x >= rect.right)
            x = SB_LINEDOWN;
        if ((style & WS_VSCROLL) && point.y < rect.top)
            y = SB_LINEUP;
        else if ((style & WS_VSCROLL) && point.y >= rect.bottom)
            y = SB_LINEDOWN;
    }
    // One value holds both axes: the left edge alone gives 0xFF00, the lower right corner 0x0101.
    // An edge whose scroll style is missing keeps 0xFF.
    UINT nTimerID = MAKEWORD(x, y);
    if (nTimerID == kNoScroll) {
        if (m_nTimerID != kNoScroll) {
            // Back from the edge: the drag enters the window again.
            m_nTimerID = kNoScroll;
            COleDataObject data;
            data.Attach(m_lpDataObject, FALSE);
            OnDragEnter(pWnd, &data, dwKeyState, point);
        }
        return DROPEFFECT_NONE;
    }
    DWORD dwTick = GetTickCount();
    // A new edge or corner restarts the wait. With delay and interval both 50, arriving at tick
    // 1000 brings the first step at the first call from 1050 on, and the next one 50 or more after
    // that step.
    if (nTimerID != m_nTimerID) {
        m_dwLastTick = dwTick;
        m_nScrollDelay = nScrollDelay;
    }
    // The first step waits the delay, the next ones the interval.
    if (dwTick - m_dwLastTick >= m_nScrollDelay) {
        if (x != 0xFF)
            pWnd->SendMessage(WM_HSCROLL, MAKEWPARAM(x, 0), 0);
        if (y != 0xFF)
            pWnd->SendMessage(WM_VSCROLL, MAKEWPARAM(y, 0), 0);
        m_dwLastTick = dwTick;
        m_nScrollDelay = nScrollInterval;
    }
    // Tests the previous state, so it must precede the assignment below. Sliding from one edge to
    // another does not repeat the leave call.
    if (m_nTimerID == kNoScroll)
        OnDragLeave(pWnd); // into the edge: the drag leaves the window's own area
    m_nTimerID = nTimerID;
    // The window is not asked while scrolling, so the keys alone supply the effect.
    return DROPEFFECT_SCROLL | KeyEffect(dwKeyState);
}
