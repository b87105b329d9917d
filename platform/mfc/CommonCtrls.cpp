/*
 * Wraps the Windows common controls as MFC classes: image lists, trackbars, up-down controls,
 * tabs, tooltips, list views and tree views. Control methods turn their arguments into a window
 * message for the control and cast the reply back, so item data and settings live in the control
 * and not in the C++ object. Short overloads fill a zeroed item structure, set the mask bits for
 * the fields they supply and pass it to the overload that sends it. Image list handles that come
 * back from controls are turned into objects through a per-thread handle map, and label editors
 * through one helper that lists and trees share.
 */
#include "platform/mfc/CommonCtrls.h"

#include <algorithm>

#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/mfc/Controls.h"

// DYNCREATE also lets a CImageList be made from its runtime class, while the window classes below
// get DYNAMIC, which gives type tests such as IsKindOf but no creation by class.
IMPLEMENT_DYNCREATE(CImageList, CObject)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

namespace kn::mfc {

// Returns this thread's map from HIMAGELIST to CImageList, built on the first call. Because the
// map belongs to the thread, a wrapper found on one thread is not found through the map of
// another.
HandleMap& ImageListMap() {
    ThreadState& t = Thread();
    if (!t.imageLists)
        t.imageLists = std::make_unique<HandleMap>(
            [](void*) -> CObject* { return new CImageList; },
            [](CObject* p, void* h) {
                // The three callbacks make an empty wrapper, put a handle into it and take the
                // handle out again. Taking it out matters because the CImageList destructor
                // destroys whatever handle it still holds; with the field null, a temporary
                // wrapper can be deleted while the control goes on using its list.
                static_cast<CImageList*>(p)->m_hImageList = static_cast<HIMAGELIST>(h);
            },
            [](CObject* p) { static_cast<CImageList*>(p)->m_hImageList = nullptr; });
    return *t.imageLists;
}

} // namespace kn::mfc

namespace {

// Casts a pointer for the LPARAM of a message. It also accepts HIMAGELIST and HTREEITEM, which are
// pointer types.
template <class T> LPARAM L(T* p) {
    return reinterpret_cast<LPARAM>(p);
}

// The label editor of a list or tree: its own object when the program
// made one, else an edit object of this thread over the handle (never the
// window's owner, so it destroys nothing), as a view hands out its control.
CEdit* EditOf(HWND hWnd) {
    // A null handle is the control's answer when no label is being edited or editing could not
    // start, and callers get null for it.
    if (!hWnd)
        return nullptr;
    // The permanent lookup finds objects the program attached itself and creates nothing. The
    // IsKindOf test guards the cast: a permanent object of another class falls through to the
    // shared editor below.
    CWnd* known = CWnd::FromHandlePermanent(hWnd);
    if (known && known->IsKindOf(RUNTIME_CLASS(CEdit)))
        return static_cast<CEdit*>(known);
    // One editor per thread serves lists and trees alike, and each fallback call points it at a
    // new handle. If a list's editor is fetched and then a tree's, both pointers are the same
    // object, now on the tree's handle, so use the result at once and do not store or delete it.
    thread_local CEdit editor;
    editor.m_hWnd = hWnd;
    return &editor;
}

} // namespace

// CImageList

CImageList::~CImageList() {
    // Destroys the list if one is still attached. Call Detach first when the handle must outlive
    // this object.
    DeleteImageList();
}

// Gives the object already mapped to the handle, or a temporary wrapper when there is none. A
// temporary lasts until DeleteTempMap, so the pointer must not be kept.
CImageList* CImageList::FromHandle(HIMAGELIST hImageList) {
    return static_cast<CImageList*>(kn::mfc::ImageListMap().FromHandle(hImageList));
}

// Finds an object attached by the program and, unlike FromHandle, makes no wrapper.
CImageList* CImageList::FromHandlePermanent(HIMAGELIST hImageList) {
    return static_cast<CImageList*>(kn::mfc::ImageListMap().LookupPermanent(hImageList));
}

// Pointers to temporary wrappers handed out earlier by FromHandle on this thread are invalid after
// this call.
void CImageList::DeleteTempMap() {
    kn::mfc::ImageListMap().DeleteTemporary();
}

// Both ways of creating a list and CTreeCtrl::CreateDragImage store their handle through here,
// which keeps the map and m_hImageList in step. Setting the field directly would leave the object
// out of the map.
BOOL CImageList::Attach(HIMAGELIST hImageList) {
    return kn::mfc::AttachHandle(kn::mfc::ImageListMap(), this, m_hImageList, hImageList);
}

// Removes the link between object and handle without destroying the list; the caller then owns the
// handle.
HIMAGELIST CImageList::Detach() {
    return kn::mfc::DetachHandle(kn::mfc::ImageListMap(), this, m_hImageList);
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
    return Attach(ImageList_Create(cx, cy, nFlags, nInitial, nGrow));
}

// Packs the numeric id into the pointer form that resource functions accept, so that ids and names
// share one loading path.
BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
    return Create(MAKEINTRESOURCE(nBitmapID), cx, nGrow, crMask);
}

BOOL CImageList::Create(LPCSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask) {
    // The bitmap may be in the program or in a DLL it uses, so the module that holds it has to be
    // found first.
    HINSTANCE hInst = AfxFindResourceHandle(lpszBitmapID, RT_BITMAP);
    // The number of images follows from the bitmap's width: a strip 64 pixels wide with cx of 16
    // gives four images. Pixels of colour crMask become transparent.
    return Attach(
        ImageList_LoadImageA(hInst, lpszBitmapID, cx, nGrow, crMask, IMAGE_BITMAP, LR_CREATEDIBSECTION));
}

BOOL CImageList::DeleteImageList() {
    // Returning early on an empty object lets the destructor run after Detach or after an earlier
    // delete.
    if (!m_hImageList)
        return FALSE;
    // Detach runs before the destroy call, so the map has dropped the handle by the time it dies.
    // Otherwise a later list given the same handle value could be matched to this object.
    return ImageList_Destroy(Detach());
}

int CImageList::GetImageCount() const {
    return ImageList_GetImageCount(m_hImageList);
}
COLORREF CImageList::SetBkColor(COLORREF cr) {
    return ImageList_SetBkColor(m_hImageList, cr);
}
COLORREF CImageList::GetBkColor() const {
    return ImageList_GetBkColor(m_hImageList);
}
BOOL CImageList::GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const {
    return ImageList_GetImageInfo(m_hImageList, nImage, pImageInfo);
}
// Null bitmaps are passed on as null handles; the mask may be null for a list without masks. The
// list copies the pixels, so the caller keeps its bitmaps. Returns the index of the first new
// image, or -1 on failure.
int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask) {
    return ImageList_Add(m_hImageList, pbmImage ? static_cast<HBITMAP>(pbmImage->m_hObject) : nullptr,
                         pbmMask ? static_cast<HBITMAP>(pbmMask->m_hObject) : nullptr);
}
// Builds the mask from the image itself: pixels of colour crMask become transparent.
int CImageList::Add(CBitmap* pbmImage, COLORREF crMask) {
    return ImageList_AddMasked(m_hImageList, pbmImage ? static_cast<HBITMAP>(pbmImage->m_hObject) : nullptr,
                               crMask);
}
// Appends a copy of the icon, which the caller still has to destroy. Returns its index, or -1 on
// failure.
int CImageList::Add(HICON hIcon) {
    return ImageList_AddIcon(m_hImageList, hIcon);
}
// Later images move down by one: after removing image 2 of five, the old 3 and 4 become 2 and 3,
// so indexes stored elsewhere need adjusting. An index of -1 removes all images.
BOOL CImageList::Remove(int nImage) {
    return ImageList_Remove(m_hImageList, nImage);
}
BOOL CImageList::Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask) {
    return ImageList_Replace(m_hImageList, nImage,
                             pbmImage ? static_cast<HBITMAP>(pbmImage->m_hObject) : nullptr,
                             pbmMask ? static_cast<HBITMAP>(pbmMask->m_hObject) : nullptr);
}
// An index of -1 appends the icon instead of replacing one.
int CImageList::Replace(int nImage, HICON hIcon) {
    return ImageList_ReplaceIcon(m_hImageList, nImage, hIcon);
}
// Creates a new icon from image and mask; the caller must free it with DestroyIcon.
HICON CImageList::ExtractIcon(int nImage) {
    return ImageList_GetIcon(m_hImageList, nImage, ILD_NORMAL);
}
BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) {
    return pDC ? ImageList_Draw(m_hImageList, nImage, pDC->m_hDC, pt.x, pt.y, nStyle) : FALSE;
}
// Marks an image of this list as an overlay. nOverlay counts from one and is the number later
// given in a draw style or an item state, not the image index.
BOOL CImageList::SetOverlayImage(int nImage, int nOverlay) {
    return ImageList_SetOverlayImage(m_hImageList, nImage, nOverlay);
}
// Starts a drag with this list's image; ptHotSpot is the pointer's place inside the image. The
// expected order is BeginDrag, DragEnter, DragMove as the mouse moves, DragLeave, EndDrag. The
// later steps do not use m_hImageList, because the drag in progress is held by the common controls
// library.
BOOL CImageList::BeginDrag(int nImage, CPoint ptHotSpot) {
    return ImageList_BeginDrag(m_hImageList, nImage, ptHotSpot.x, ptHotSpot.y);
}
// Locks updates of the window and shows the drag image. The point is measured from the window's
// top left corner, including its frame, not from the client area. With a null window the image is
// drawn on the desktop in screen coordinates.
BOOL CImageList::DragEnter(CWnd* pWndLock, CPoint point) {
    return ImageList_DragEnter(pWndLock ? pWndLock->m_hWnd : nullptr, point.x, point.y);
}
// The point uses the same origin as the one passed to DragEnter.
BOOL CImageList::DragMove(CPoint pt) {
    return ImageList_DragMove(pt.x, pt.y);
}
// Hide the image before painting beneath it and show it again afterwards; the window stays locked
// meanwhile. Painting under a visible image leaves traces behind.
BOOL CImageList::DragShowNolock(BOOL bShow) {
    return ImageList_DragShowNolock(bShow);
}
// Hides the image and unlocks the window, so pass the same window as to DragEnter.
BOOL CImageList::DragLeave(CWnd* pWndLock) {
    return ImageList_DragLeave(pWndLock ? pWndLock->m_hWnd : nullptr);
}
void CImageList::EndDrag() {
    ImageList_EndDrag();
}

// CSliderCtrl

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(TRACKBAR_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}
int CSliderCtrl::GetLineSize() const {
    return static_cast<int>(SendMessage(TBM_GETLINESIZE));
}
// Returns the previous size, so a caller can restore it later. SetPageSize does the same.
int CSliderCtrl::SetLineSize(int nSize) {
    return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, nSize));
}
int CSliderCtrl::GetPageSize() const {
    return static_cast<int>(SendMessage(TBM_GETPAGESIZE));
}
int CSliderCtrl::SetPageSize(int nSize) {
    return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, nSize));
}
int CSliderCtrl::GetRangeMax() const {
    return static_cast<int>(SendMessage(TBM_GETRANGEMAX));
}
int CSliderCtrl::GetRangeMin() const {
    return static_cast<int>(SendMessage(TBM_GETRANGEMIN));
}
void CSliderCtrl::GetRange(int& nMin, int& nMax) const {
    nMin = GetRangeMin();
    nMax = GetRangeMax();
}
// If the current position lies outside the new limit, the control moves it to that limit.
void CSliderCtrl::SetRangeMin(int nMin, BOOL bRedraw) {
    SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(bRedraw), nMin);
}
void CSliderCtrl::SetRangeMax(int nMax, BOOL bRedraw) {
    SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(bRedraw), nMax);
}
// The lower end is set without a redraw and bRedraw goes with the upper one, so the control does
// not paint a half-changed range.
void CSliderCtrl::SetRange(int nMin, int nMax, BOOL bRedraw) {
    SendMessage(TBM_SETRANGEMIN, FALSE, nMin);
    SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(bRedraw), nMax);
}
void CSliderCtrl::GetSelection(int& nMin, int& nMax) const {
    nMin = static_cast<int>(SendMessage(TBM_GETSELSTART));
    nMax = static_cast<int>(SendMessage(TBM_GETSELEND));
}
// Paints once, after both ends are set. The control needs the TBS_ENABLESELRANGE style to show a
// selection.
void CSliderCtrl::SetSelection(int nMin, int nMax) {
    SendMessage(TBM_SETSELSTART, FALSE, nMin);
    SendMessage(TBM_SETSELEND, TRUE, nMax);
}
void CSliderCtrl::ClearSel(BOOL bRedraw) {
    SendMessage(TBM_CLEARSEL, static_cast<WPARAM>(bRedraw));
}
void CSliderCtrl::GetChannelRect(LPRECT lprc) const {
    SendMessage(TBM_GETCHANNELRECT, 0, L(lprc));
}
void CSliderCtrl::GetThumbRect(LPRECT lprc) const {
    SendMessage(TBM_GETTHUMBRECT, 0, L(lprc));
}
int CSliderCtrl::GetThumbLength() const {
    return static_cast<int>(SendMessage(TBM_GETTHUMBLENGTH));
}
// Has an effect only when the control has the TBS_FIXEDLENGTH style.
void CSliderCtrl::SetThumbLength(int nLength) {
    SendMessage(TBM_SETTHUMBLENGTH, static_cast<WPARAM>(nLength));
}
int CSliderCtrl::GetPos() const {
    return static_cast<int>(SendMessage(TBM_GETPOS));
}
// TRUE moves the thumb on screen as well as the stored position. A value outside the range ends up
// at the nearer limit.
void CSliderCtrl::SetPos(int nPos) {
    SendMessage(TBM_SETPOS, TRUE, nPos);
}
// Adds one mark at a position inside the range. The marks at both ends are made by the control
// itself.
BOOL CSliderCtrl::SetTic(int nTic) {
    return static_cast<BOOL>(SendMessage(TBM_SETTIC, 0, nTic));
}
// Needs the TBS_AUTOTICKS style. With a range of 0 to 100 and nFreq of 10, marks stand at 0, 10,
// 20 and so on.
void CSliderCtrl::SetTicFreq(int nFreq) {
    SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(nFreq));
}
// The marks at the two ends of the range remain.
void CSliderCtrl::ClearTics(BOOL bRedraw) {
    SendMessage(TBM_CLEARTICS, static_cast<WPARAM>(bRedraw));
}

// CSpinButtonCtrl

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(UPDOWN_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}
// pAccel points to nAccel entries, which should be in ascending order of nSec, the time a button
// is held before that step size applies.
BOOL CSpinButtonCtrl::SetAccel(int nAccel, UDACCEL* pAccel) {
    return static_cast<BOOL>(SendMessage(UDM_SETACCEL, static_cast<WPARAM>(nAccel), L(pAccel)));
}
// Copies at most nAccel entries and returns how many accelerators the control has in total, which
// can be larger.
UINT CSpinButtonCtrl::GetAccel(int nAccel, UDACCEL* pAccel) const {
    return static_cast<UINT>(SendMessage(UDM_GETACCEL, static_cast<WPARAM>(nAccel), L(pAccel)));
}
// The base is 10 or 16. Returns the previous base, or zero when the new one is not accepted.
int CSpinButtonCtrl::SetBase(int nBase) {
    return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<WPARAM>(nBase)));
}
UINT CSpinButtonCtrl::GetBase() const {
    return static_cast<UINT>(SendMessage(UDM_GETBASE));
}
// Returns the previous buddy, looked up with CWnd::FromHandle, so it may be a temporary wrapper
// that must not be stored.
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy) {
    return CWnd::FromHandle(reinterpret_cast<HWND>(
        SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(pWndBuddy ? pWndBuddy->m_hWnd : nullptr))));
}
CWnd* CSpinButtonCtrl::GetBuddy() const {
    return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY)));
}
// Uses the 32-bit message, so a position such as 40000, too large for a signed 16-bit word, is
// kept whole. Returns the previous position.
int CSpinButtonCtrl::SetPos(int nPos) {
    return static_cast<int>(SendMessage(UDM_SETPOS32, 0, nPos));
}
// The optional error flag of this message is left out, so a failed read looks like an ordinary
// number.
int CSpinButtonCtrl::GetPos() const {
    return static_cast<int>(SendMessage(UDM_GETPOS32));
}
// Sends the same message as SetRange32, so the full int range is accepted here too. If nUpper is
// less than nLower, the up arrow lowers the position.
void CSpinButtonCtrl::SetRange(int nLower, int nUpper) {
    SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper);
}
void CSpinButtonCtrl::SetRange32(int nLower, int nUpper) {
    SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper);
}
// Packs the upper limit in the low word and the lower limit in the high word: 0 to 100 comes back
// as 0x00000064. Limits that need more than 16 bits do not fit; use the overload with references
// for those.
DWORD CSpinButtonCtrl::GetRange() const {
    return static_cast<DWORD>(SendMessage(UDM_GETRANGE));
}
void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
    GetRange32(lower, upper);
}
void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    // Both parameters are pointers the control writes through, the lower limit through wParam and
    // the upper through lParam.
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), L(&upper));
}

// CTabCtrl

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(WC_TABCONTROL, nullptr, dwStyle, rect, pParentWnd, nID);
}
CImageList* CTabCtrl::GetImageList() const {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(TCM_GETIMAGELIST)));
}
// Returns the previous list. A tab control does not destroy its image list, so pImageList must
// stay alive while the control uses it.
CImageList* CTabCtrl::SetImageList(CImageList* pImageList) {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
        SendMessage(TCM_SETIMAGELIST, 0, L(pImageList ? pImageList->m_hImageList : nullptr))));
}
int CTabCtrl::GetItemCount() const {
    return static_cast<int>(SendMessage(TCM_GETITEMCOUNT));
}
// The caller sets the mask to say which fields to fetch. For text it must also supply the buffer
// and its length.
BOOL CTabCtrl::GetItem(int nItem, TCITEM* pTabCtrlItem) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEM, static_cast<WPARAM>(nItem), L(pTabCtrlItem)));
}
BOOL CTabCtrl::SetItem(int nItem, TCITEM* pTabCtrlItem) {
    return static_cast<BOOL>(SendMessage(TCM_SETITEM, static_cast<WPARAM>(nItem), L(pTabCtrlItem)));
}
BOOL CTabCtrl::GetItemRect(int nItem, LPRECT lpRect) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(nItem), L(lpRect)));
}
// Returns -1 when no tab is selected.
int CTabCtrl::GetCurSel() const {
    return static_cast<int>(SendMessage(TCM_GETCURSEL));
}
// Returns the previously selected tab, or -1. The parent gets no selection notifications for this
// change, so the caller has to switch the page contents itself.
int CTabCtrl::SetCurSel(int nItem) {
    return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(nItem)));
}
int CTabCtrl::GetCurFocus() const {
    return static_cast<int>(SendMessage(TCM_GETCURFOCUS));
}
// With the TCS_BUTTONS style this moves the focus without selecting. Without it the tab is
// selected as well and, unlike SetCurSel, the parent is notified.
void CTabCtrl::SetCurFocus(int nItem) {
    SendMessage(TCM_SETCURFOCUS, static_cast<WPARAM>(nItem));
}
// Width goes in the low word and height in the high word, and the old size returns packed the same
// way. A size of 80 by 20 travels as 0x00140050.
CSize CTabCtrl::SetItemSize(CSize size) {
    DWORD old = static_cast<DWORD>(SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(size.cx, size.cy)));
    return CSize(LOWORD(old), HIWORD(old));
}
void CTabCtrl::SetPadding(CSize size) {
    SendMessage(TCM_SETPADDING, 0, MAKELPARAM(size.cx, size.cy));
}
int CTabCtrl::GetRowCount() const {
    return static_cast<int>(SendMessage(TCM_GETROWCOUNT));
}
HWND CTabCtrl::GetToolTips() const {
    return reinterpret_cast<HWND>(SendMessage(TCM_GETTOOLTIPS));
}
void CTabCtrl::SetToolTips(HWND hWndTip) {
    SendMessage(TCM_SETTOOLTIPS, reinterpret_cast<WPARAM>(hWndTip));
}
LONG CTabCtrl::InsertItem(int nItem, TCITEM* pTabCtrlItem) {
    return static_cast<LONG>(SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(nItem), L(pTabCtrlItem)));
}
// The cast is needed because the structure serves reading and writing; an insert just reads the
// text. Returns the new tab's index, or -1 on failure.
LONG CTabCtrl::InsertItem(int nItem, LPCSTR lpszItem) {
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPSTR>(lpszItem);
    return InsertItem(nItem, &item);
}
LONG CTabCtrl::InsertItem(int nItem, LPCSTR lpszItem, int nImage) {
    TCITEM item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.iImage = nImage;
    return InsertItem(nItem, &item);
}
BOOL CTabCtrl::DeleteItem(int nItem) {
    return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(nItem)));
}
BOOL CTabCtrl::DeleteAllItems() {
    return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS));
}
// With bLarger TRUE, lpRect holds a display area and becomes the window rectangle that surrounds
// it. With FALSE, a window rectangle becomes the display area, which is where a page belongs.
void CTabCtrl::AdjustRect(BOOL bLarger, LPRECT lpRect) {
    SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(bLarger), L(lpRect));
}
// Also corrects the image indexes of the tabs, so the remaining tabs keep their pictures.
void CTabCtrl::RemoveImage(int nImage) {
    SendMessage(TCM_REMOVEIMAGE, static_cast<WPARAM>(nImage));
}
// The caller fills in the point, and the control writes the hit flags back. Returns -1 when the
// point is on no tab.
int CTabCtrl::HitTest(TCHITTESTINFO* pHitTestInfo) const {
    return static_cast<int>(SendMessage(TCM_HITTEST, 0, L(pHitTestInfo)));
}

// CToolTipCtrl

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
    // A tip is a popup owned by the parent, not a child, so it can extend beyond the parent's
    // edges. The position and size are left at defaults because the control works them out when it
    // shows a tip.
    return CWnd::CreateEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr,
                          nullptr);
}

// Builds the key by which the control knows a tool: the pair hwnd and uId. Methods that take a
// window and id fill it in here, so a tool added with some pWnd and nIDTool is found again by
// GetText, UpdateTipText or DelTool given the same two values. Changing the rule in just one of
// them would make tools impossible to find.
void CToolTipCtrl::FillInToolInfo(TOOLINFO& ti, CWnd* pWnd, UINT_PTR nIDTool) const {
    ti = TOOLINFO{};
    ti.cbSize = sizeof(TOOLINFO);
    HWND hWnd = pWnd ? pWnd->GetSafeHwnd() : nullptr;
    if (nIDTool == 0) {
        // The window itself is the tool.
        ti.hwnd = ::GetParent(hWnd);
        // This flag says uId is a window handle, so the control uses that whole window as the
        // tool's area and ignores rect. The parent in hwnd receives the notifications.
        ti.uFlags = TTF_IDISHWND;
        ti.uId = reinterpret_cast<UINT_PTR>(hWnd);
    } else {
        // Here the tool is an area inside pWnd, told apart by its id; its rectangle is in that
        // window's client coordinates.
        ti.hwnd = hWnd;
        ti.uFlags = 0;
        ti.uId = nIDTool;
    }
}

void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const {
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    // The zero fill gives an empty string when the control writes nothing, for example because the
    // tool is unknown.
    char buffer[1024] = {};
    ti.lpszText = buffer;
    SendMessage(TTM_GETTEXT, sizeof(buffer), L(&ti));
    str = buffer;
}
// The caller's structure is cleared first, so values put there beforehand, including a text
// buffer, are lost. FALSE means there is no such tool.
BOOL CToolTipCtrl::GetToolInfo(TOOLINFO* pToolInfo, CWnd* pWnd, UINT_PTR nIDTool) const {
    FillInToolInfo(*pToolInfo, pWnd, nIDTool);
    return static_cast<BOOL>(SendMessage(TTM_GETTOOLINFO, 0, L(pToolInfo)));
}
// Sends the structure as it stands, so cbSize, hwnd and uId must already be filled in. Starting
// from GetToolInfo and changing some fields meets that.
void CToolTipCtrl::SetToolInfo(TOOLINFO* pToolInfo) {
    SendMessage(TTM_SETTOOLINFO, 0, L(pToolInfo));
}
// lpRect must not be null. It matters for tools with a nonzero id, since a tool that is a window
// takes its area from the window.
void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect) {
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.rect = *lpRect;
    SendMessage(TTM_NEWTOOLRECT, 0, L(&ti));
}
int CToolTipCtrl::GetToolCount() const {
    return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT));
}
int CToolTipCtrl::GetDelayTime(DWORD dwDuration) const {
    return static_cast<int>(SendMessage(TTM_GETDELAYTIME, dwDuration));
}
// TTDT_AUTOMATIC derives all three delays from one value: 500 gives 500 ms before the tip shows,
// 5000 ms on screen and 100 ms between neighbouring tools.
void CToolTipCtrl::SetDelayTime(UINT nDelay) {
    SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, static_cast<LPARAM>(nDelay));
}
// Sets one delay, chosen by a TTDT constant, in milliseconds. The time travels in the low word, so
// it has to fit in 16 bits.
void CToolTipCtrl::SetDelayTime(DWORD dwDuration, int iTime) {
    SendMessage(TTM_SETDELAYTIME, dwDuration, MAKELPARAM(iTime, 0));
}
COLORREF CToolTipCtrl::GetTipBkColor() const {
    return static_cast<COLORREF>(SendMessage(TTM_GETTIPBKCOLOR));
}
void CToolTipCtrl::SetTipBkColor(COLORREF clr) {
    SendMessage(TTM_SETTIPBKCOLOR, clr);
}
COLORREF CToolTipCtrl::GetTipTextColor() const {
    return static_cast<COLORREF>(SendMessage(TTM_GETTIPTEXTCOLOR));
}
void CToolTipCtrl::SetTipTextColor(COLORREF clr) {
    SendMessage(TTM_SETTIPTEXTCOLOR, clr);
}
int CToolTipCtrl::GetMaxTipWidth() const {
    return static_cast<int>(SendMessage(TTM_GETMAXTIPWIDTH));
}
// A width also turns on line breaks in tips, and -1 removes the limit. Returns the previous width.
int CToolTipCtrl::SetMaxTipWidth(int iWidth) {
    return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, iWidth));
}
void CToolTipCtrl::Activate(BOOL bActivate) {
    SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(bActivate));
}
// Adds a tool whose text is a string resource. A null lpRectTool leaves an empty rectangle, which
// suits a tool that is a whole window; a tool with its own id needs a rectangle to be hit.
BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    if (lpRectTool)
        ti.rect = *lpRectTool;
    // String resources are stored in blocks of 16 and looked up by block number, not by string id.
    // Id 1000 gives 1000 >> 4 = 62, plus 1 = block 63, which holds ids 992 to 1007.
    ti.hinst = AfxFindResourceHandle(MAKEINTRESOURCE((nIDText >> 4) + 1), RT_STRING);
    // The id takes the place of the text pointer, and the control loads the string from hinst, so
    // hinst must be the module that holds it.
    ti.lpszText = MAKEINTRESOURCE(nIDText);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, L(&ti)));
}
BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    if (lpRectTool)
        ti.rect = *lpRectTool;
    // Passing LPSTR_TEXTCALLBACK makes the control ask the window in hwnd for the text whenever it
    // is about to show the tip.
    ti.lpszText = const_cast<LPSTR>(lpszText);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, L(&ti)));
}
void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    SendMessage(TTM_DELTOOL, 0, L(&ti));
}
// The point is in pWnd's client coordinates. On a miss lpToolInfo is left untouched, so read it
// only after TRUE.
BOOL CToolTipCtrl::HitTest(CWnd* pWnd, CPoint pt, TOOLINFO* lpToolInfo) const {
    TTHITTESTINFO hti{};
    hti.ti.cbSize = sizeof(TOOLINFO);
    hti.hwnd = pWnd ? pWnd->GetSafeHwnd() : nullptr;
    hti.pt = pt;
    if (!SendMessage(TTM_HITTEST, 0, L(&hti)))
        return FALSE;
    if (lpToolInfo)
        *lpToolInfo = hti.ti;
    return TRUE;
}
// Tools are registered here without TTF_SUBCLASS, so the control does not see the mouse messages
// of their windows. The message loop has to pass them through this method, or no tip appears.
void CToolTipCtrl::RelayEvent(LPMSG lpMsg) {
    SendMessage(TTM_RELAYEVENT, 0, L(lpMsg));
}
void CToolTipCtrl::UpdateTipText(LPCSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
    TOOLINFO ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.lpszText = const_cast<LPSTR>(lpszText);
    SendMessage(TTM_UPDATETIPTEXT, 0, L(&ti));
}
// Loads the string here and sends it as text, unlike AddTool, which leaves loading to the control.
// The local string lives long enough because SendMessage returns only after the control has
// handled the message.
void CToolTipCtrl::UpdateTipText(UINT nIDText, CWnd* pWnd, UINT_PTR nIDTool) {
    CString text;
    text.LoadString(nIDText);
    UpdateTipText(text, pWnd, nIDTool);
}
void CToolTipCtrl::Pop() {
    SendMessage(TTM_POP);
}
void CToolTipCtrl::Update() {
    SendMessage(TTM_UPDATE);
}

// CListCtrl

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(WC_LISTVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
}
COLORREF CListCtrl::GetBkColor() const {
    return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR));
}
BOOL CListCtrl::SetBkColor(COLORREF cr) {
    return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(cr)));
}
COLORREF CListCtrl::GetTextColor() const {
    return static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR));
}
BOOL CListCtrl::SetTextColor(COLORREF cr) {
    return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(cr)));
}
COLORREF CListCtrl::GetTextBkColor() const {
    return static_cast<COLORREF>(SendMessage(LVM_GETTEXTBKCOLOR));
}
BOOL CListCtrl::SetTextBkColor(COLORREF cr) {
    return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(cr)));
}
CImageList* CListCtrl::GetImageList(int nImageList) const {
    return CImageList::FromHandle(
        reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(nImageList))));
}
// Returns the previous list of that type. Without the LVS_SHAREIMAGELISTS style the list view
// destroys its image lists along with itself, so a CImageList that still owns the handle must be
// detached or the style set.
CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
    return CImageList::FromHandle(
        reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
                                                 L(pImageList ? pImageList->m_hImageList : nullptr))));
}
int CListCtrl::GetItemCount() const {
    return static_cast<int>(SendMessage(LVM_GETITEMCOUNT));
}
// The caller sets mask, iItem and iSubItem to choose what is read, and supplies a buffer if text
// is wanted.
BOOL CListCtrl::GetItem(LVITEM* pItem) const {
    return static_cast<BOOL>(SendMessage(LVM_GETITEM, 0, L(pItem)));
}
BOOL CListCtrl::SetItem(const LVITEM* pItem) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, L(const_cast<LVITEM*>(pItem))));
}
// nMask decides which of the values count; those outside it are ignored and can be zero, as
// SetItemData does.
BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCSTR lpszItem, int nImage, UINT nState,
                        UINT nStateMask, LPARAM lParam) {
    LVITEM item{};
    item.mask = nMask;
    item.iItem = nItem;
    item.iSubItem = nSubItem;
    item.state = nState;
    item.stateMask = nStateMask;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.iImage = nImage;
    item.lParam = lParam;
    return SetItem(&item);
}
UINT CListCtrl::GetCallbackMask() const {
    return static_cast<UINT>(SendMessage(LVM_GETCALLBACKMASK));
}
// Names the state bits that the program keeps itself. For these the control asks its parent
// instead of using a stored value.
BOOL CListCtrl::SetCallbackMask(UINT nMask) {
    return static_cast<BOOL>(SendMessage(LVM_SETCALLBACKMASK, nMask));
}
// The search starts after nItem, and -1 starts before the first item. To walk the selection, begin
// with -1 and LVNI_SELECTED and pass in each result until -1 comes back.
int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(nFlags, 0)));
}
BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
    // The control reads from left which part of the item is wanted and then overwrites the whole
    // rectangle, so lpRect is input as well as output.
    lpRect->left = static_cast<LONG>(nCode);
    return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), L(lpRect)));
}
BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const {
    // Two fields carry the request: top the subitem number and left the part wanted. Both are
    // replaced by the resulting rectangle.
    ref.top = iSubItem;
    ref.left = nArea;
    return static_cast<BOOL>(
        SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(iItem), L(static_cast<RECT*>(&ref))));
}
BOOL CListCtrl::SetItemPosition(int nItem, POINT pt) {
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMPOSITION, static_cast<WPARAM>(nItem), MAKELPARAM(pt.x, pt.y)));
}
BOOL CListCtrl::GetItemPosition(int nItem, LPPOINT lpPoint) const {
    return static_cast<BOOL>(SendMessage(LVM_GETITEMPOSITION, static_cast<WPARAM>(nItem), L(lpPoint)));
}
int CListCtrl::GetStringWidth(LPCSTR lpsz) const {
    return static_cast<int>(SendMessage(LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(lpsz)));
}
// Null when no label is being edited. Otherwise the result may be the thread's shared editor from
// EditOf, so it is good for immediate use only.
CEdit* CListCtrl::GetEditControl() const {
    return EditOf(reinterpret_cast<HWND>(SendMessage(LVM_GETEDITCONTROL)));
}
BOOL CListCtrl::GetColumn(int nCol, LVCOLUMN* pColumn) const {
    return static_cast<BOOL>(SendMessage(LVM_GETCOLUMN, static_cast<WPARAM>(nCol), L(pColumn)));
}
BOOL CListCtrl::SetColumn(int nCol, const LVCOLUMN* pColumn) {
    return static_cast<BOOL>(
        SendMessage(LVM_SETCOLUMN, static_cast<WPARAM>(nCol), L(const_cast<LVCOLUMN*>(pColumn))));
}
int CListCtrl::GetColumnWidth(int nCol) const {
    return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol)));
}
// The width goes in the low word. The special values LVSCW_AUTOSIZE and LVSCW_AUTOSIZE_USEHEADER
// pass the same way, -1 becoming 0xFFFF there.
BOOL CListCtrl::SetColumnWidth(int nCol, int cx) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), MAKELPARAM(cx, 0)));
}
BOOL CListCtrl::GetViewRect(LPRECT lpRect) const {
    return static_cast<BOOL>(SendMessage(LVM_GETVIEWRECT, 0, L(lpRect)));
}
int CListCtrl::GetTopIndex() const {
    return static_cast<int>(SendMessage(LVM_GETTOPINDEX));
}
int CListCtrl::GetCountPerPage() const {
    return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE));
}
BOOL CListCtrl::GetOrigin(LPPOINT lpPoint) const {
    return static_cast<BOOL>(SendMessage(LVM_GETORIGIN, 0, L(lpPoint)));
}
// The control uses just state and stateMask of the structure. An nItem of -1 applies the change to
// all items.
BOOL CListCtrl::SetItemState(int nItem, LVITEM* pItem) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), L(pItem)));
}
// nMask picks the bits to change and nState gives their new values. With a mask of LVIS_SELECTED |
// LVIS_FOCUSED and a state of LVIS_SELECTED, the item is selected and loses the focus mark.
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
    LVITEM item{};
    item.state = nState;
    item.stateMask = nMask;
    return SetItemState(nItem, &item);
}
UINT CListCtrl::GetItemState(int nItem, UINT nMask) const {
    return static_cast<UINT>(
        SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), static_cast<LPARAM>(nMask)));
}
CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    // Longer text is cut to 1023 characters and the terminator. The zero fill makes a failed read
    // an empty string.
    char buffer[1024] = {};
    GetItemText(nItem, nSubItem, buffer, sizeof(buffer));
    return buffer;
}
// Subitem 0 is the item's own label. nLen includes the terminator, while the result counts the
// characters without it.
int CListCtrl::GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const {
    LVITEM item{};
    item.iSubItem = nSubItem;
    item.pszText = lpszText;
    item.cchTextMax = nLen;
    return static_cast<int>(SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), L(&item)));
}
BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCSTR lpszText) {
    LVITEM item{};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPSTR>(lpszText);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(nItem), L(&item)));
}
// In a list with LVS_OWNERDATA this sets how many items exist. In an ordinary list it just
// reserves memory ahead of many inserts and adds no items.
void CListCtrl::SetItemCount(int nItems) {
    SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(nItems));
}
// With LVIF_PARAM alone in the mask, text, image and state stay as they are.
BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    return SetItem(nItem, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(dwData));
}
// The zeroed structure yields 0 if the read fails, which looks the same as an item whose data is
// 0.
DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    LVITEM item{};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    GetItem(&item);
    return static_cast<DWORD_PTR>(item.lParam);
}
UINT CListCtrl::GetSelectedCount() const {
    return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT));
}
int CListCtrl::GetSelectionMark() const {
    return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK));
}
// The mark is where a Shift selection starts; setting it selects nothing. Returns the previous
// mark.
int CListCtrl::SetSelectionMark(int iIndex) {
    return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, iIndex));
}
DWORD CListCtrl::GetExtendedStyle() const {
    return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
}
// The zero wParam means no mask, so the whole set of extended styles is replaced. To add one
// style, combine it with GetExtendedStyle first. Returns the previous set.
DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(dwNewStyle)));
}
// Returns the index the item really got, which in a sorted list can differ from the one asked for,
// or -1 on failure. Use the result for later calls on that item.
int CListCtrl::InsertItem(const LVITEM* pItem) {
    return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, L(const_cast<LVITEM*>(pItem))));
}
int CListCtrl::InsertItem(int nItem, LPCSTR lpszItem) {
    return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0);
}
int CListCtrl::InsertItem(int nItem, LPCSTR lpszItem, int nImage) {
    return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0);
}
int CListCtrl::InsertItem(UINT nMask, int nItem, LPCSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                          LPARAM lParam) {
    LVITEM item{};
    item.mask = nMask;
    item.iItem = nItem;
    item.state = nState;
    item.stateMask = nStateMask;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.iImage = nImage;
    item.lParam = lParam;
    return InsertItem(&item);
}
BOOL CListCtrl::DeleteItem(int nItem) {
    return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(nItem)));
}
BOOL CListCtrl::DeleteAllItems() {
    return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS));
}
// The search begins after nStart, and -1 searches from the first item. Returns -1 when nothing
// matches.
int CListCtrl::FindItem(LVFINDINFO* pFindInfo, int nStart) const {
    return static_cast<int>(SendMessage(LVM_FINDITEM, static_cast<WPARAM>(nStart), L(pFindInfo)));
}
int CListCtrl::HitTest(LVHITTESTINFO* pHitTestInfo) const {
    return static_cast<int>(SendMessage(LVM_HITTEST, 0, L(pHitTestInfo)));
}
// Unlike HitTest, this also tells which column was hit, in iSubItem of the structure.
int CListCtrl::SubItemHitTest(LPLVHITTESTINFO pInfo) {
    return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, L(pInfo)));
}
BOOL CListCtrl::GetColumnOrderArray(LPINT piArray, int nCount) {
    if (nCount < 0) {
        // As many as there are columns.
        LVCOLUMN column{};
        // Counts the columns by asking for 0, 1, 2 and so on until the control refuses; with three
        // columns the request for 3 fails and nCount is 3. The width is asked for because it needs
        // no buffer. piArray must have room for that many entries.
        column.mask = LVCF_WIDTH;
        nCount = 0;
        while (GetColumn(nCount, &column))
            ++nCount;
    }
    return static_cast<BOOL>(SendMessage(LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(nCount), L(piArray)));
}
// The array lists column indexes from left to right: {2, 0, 1} shows column 2 first. The columns
// keep their index, so item and subitem calls are not affected.
BOOL CListCtrl::SetColumnOrderArray(int nCount, LPINT piArray) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNORDERARRAY, static_cast<WPARAM>(nCount), L(piArray)));
}
// The flags are written on a miss too, where they tell on which side of the items the point lies.
int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
    LVHITTESTINFO hti{};
    hti.pt = pt;
    int nRes = HitTest(&hti);
    if (pFlags)
        *pFlags = hti.flags;
    return nRes;
}
// With bPartialOK nonzero, an item that is already partly in view does not cause scrolling.
BOOL CListCtrl::EnsureVisible(int nItem, BOOL bPartialOK) {
    return static_cast<BOOL>(
        SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), MAKELPARAM(bPartialOK, 0)));
}
// Amounts are in pixels, except that in list view mode the horizontal amount counts columns.
BOOL CListCtrl::Scroll(CSize size) {
    return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy));
}
// Marks the items for repainting; they are drawn when the next paint message is handled.
BOOL CListCtrl::RedrawItems(int nFirst, int nLast) {
    return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(nFirst), nLast));
}
BOOL CListCtrl::Arrange(UINT nCode) {
    return static_cast<BOOL>(SendMessage(LVM_ARRANGE, nCode));
}
// The list must have the focus before this call. Returns null if editing does not start; otherwise
// the limits of GetEditControl apply to the pointer.
CEdit* CListCtrl::EditLabel(int nItem) {
    return EditOf(reinterpret_cast<HWND>(SendMessage(LVM_EDITLABEL, static_cast<WPARAM>(nItem))));
}
int CListCtrl::InsertColumn(int nCol, const LVCOLUMN* pColumn) {
    return static_cast<int>(
        SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(nCol), L(const_cast<LVCOLUMN*>(pColumn))));
}
int CListCtrl::InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
    LVCOLUMN column{};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.pszText = const_cast<LPSTR>(lpszColumnHeading);
    column.fmt = nFormat;
    // A width or subitem of -1 means not given: its mask bit stays off and the control uses its
    // default. A width of 0 is a real value and makes a column of no width.
    if (nWidth != -1) {
        column.mask |= LVCF_WIDTH;
        column.cx = nWidth;
    }
    if (nSubItem != -1) {
        column.mask |= LVCF_SUBITEM;
        column.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &column);
}
BOOL CListCtrl::DeleteColumn(int nCol) {
    return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(nCol)));
}
BOOL CListCtrl::Update(int nItem) {
    return static_cast<BOOL>(SendMessage(LVM_UPDATE, static_cast<WPARAM>(nItem)));
}
// pfnCompare receives the data values of two items, not their indexes, with dwData as its third
// argument. Items therefore need useful data before sorting, and their indexes change afterwards.
BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, dwData, reinterpret_cast<LPARAM>(pfnCompare)));
}

// CTreeCtrl

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(WC_TREEVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
}
// The message expects the item handle in the memory of the rectangle itself, so it is written
// there first and then overwritten by the result. lpRect must not be null. On FALSE, as for an
// item hidden in a collapsed branch, the rectangle holds no usable result.
BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const {
    *reinterpret_cast<HTREEITEM*>(lpRect) = hItem;
    return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, static_cast<WPARAM>(bTextOnly), L(lpRect)));
}
UINT CTreeCtrl::GetCount() const {
    return static_cast<UINT>(SendMessage(TVM_GETCOUNT));
}
UINT CTreeCtrl::GetIndent() const {
    return static_cast<UINT>(SendMessage(TVM_GETINDENT));
}
void CTreeCtrl::SetIndent(UINT nIndent) {
    SendMessage(TVM_SETINDENT, nIndent);
}
CImageList* CTreeCtrl::GetImageList(int nImageList) const {
    return CImageList::FromHandle(
        reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(nImageList))));
}
// Returns the previous list. A tree does not destroy its image lists, unlike a list view by
// default, so the program must keep pImageList alive and free it itself.
CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
    return CImageList::FromHandle(
        reinterpret_cast<HIMAGELIST>(SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
                                                 L(pImageList ? pImageList->m_hImageList : nullptr))));
}
// The methods below that move through the tree come here with a TVGN code. A null result means
// there is no such item, which ends a walk over siblings or parents.
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM hItem, UINT nCode) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, nCode, L(hItem)));
}
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const {
    return GetNextItem(hItem, TVGN_CHILD);
}
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const {
    return GetNextItem(hItem, TVGN_NEXT);
}
HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM hItem) const {
    return GetNextItem(hItem, TVGN_PREVIOUS);
}
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const {
    return GetNextItem(hItem, TVGN_PARENT);
}
// The top visible item, the selection, the drop target and the root do not depend on a starting
// item, so these calls pass null.
HTREEITEM CTreeCtrl::GetFirstVisibleItem() const {
    return GetNextItem(nullptr, TVGN_FIRSTVISIBLE);
}
// Gives a meaningful result only if hItem is itself visible.
HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM hItem) const {
    return GetNextItem(hItem, TVGN_NEXTVISIBLE);
}
HTREEITEM CTreeCtrl::GetPrevVisibleItem(HTREEITEM hItem) const {
    return GetNextItem(hItem, TVGN_PREVIOUSVISIBLE);
}
HTREEITEM CTreeCtrl::GetSelectedItem() const {
    return GetNextItem(nullptr, TVGN_CARET);
}
HTREEITEM CTreeCtrl::GetDropHilightItem() const {
    return GetNextItem(nullptr, TVGN_DROPHILITE);
}
HTREEITEM CTreeCtrl::GetRootItem() const {
    return GetNextItem(nullptr, TVGN_ROOT);
}
BOOL CTreeCtrl::GetItem(TVITEM* pItem) const {
    return static_cast<BOOL>(SendMessage(TVM_GETITEM, 0, L(pItem)));
}
// Text is limited to 1023 characters and the terminator, and a failed read gives an empty string.
CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
    char buffer[1024] = {};
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    GetItem(&item);
    return buffer;
}
// Both outputs are written even when the read fails, and 0 is a valid image index, so check the
// result before using them.
BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    BOOL ok = GetItem(&item);
    nImage = item.iImage;
    nSelectedImage = item.iSelectedImage;
    return ok;
}
UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const {
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_STATE;
    item.stateMask = nStateMask;
    GetItem(&item);
    // The control can return state bits beyond those asked for, so the result is trimmed to
    // nStateMask here. A caller can then test it against zero.
    return item.state & nStateMask;
}
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_PARAM;
    GetItem(&item);
    return static_cast<DWORD_PTR>(item.lParam);
}
BOOL CTreeCtrl::SetItem(TVITEM* pItem) {
    return static_cast<BOOL>(SendMessage(TVM_SETITEM, 0, L(pItem)));
}
// The setters below use this with a single kind of mask bit, which is why the zeros they pass for
// the other fields change nothing.
BOOL CTreeCtrl::SetItem(HTREEITEM hItem, UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage,
                        UINT nState, UINT nStateMask, LPARAM lParam) {
    TVITEM item{};
    item.hItem = hItem;
    item.mask = nMask;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.iImage = nImage;
    item.iSelectedImage = nSelectedImage;
    item.state = nState;
    item.stateMask = nStateMask;
    item.lParam = lParam;
    return SetItem(&item);
}
BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCSTR lpszItem) {
    return SetItem(hItem, TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0);
}
BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
    return SetItem(hItem, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, nImage, nSelectedImage, 0, 0, 0);
}
// nStateMask picks the bits to change; bits outside it keep their value.
BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
    return SetItem(hItem, TVIF_STATE, nullptr, 0, 0, nState, nStateMask, 0);
}
BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
    return SetItem(hItem, TVIF_PARAM, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(dwData));
}
// Reads the item's child flag, not a count of children. A program can set that flag on an item
// with no children yet, to show an expand button and fill the branch later.
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_CHILDREN;
    GetItem(&item);
    return item.cChildren != 0;
}
CEdit* CTreeCtrl::GetEditControl() const {
    return EditOf(reinterpret_cast<HWND>(SendMessage(TVM_GETEDITCONTROL)));
}
UINT CTreeCtrl::GetVisibleCount() const {
    return static_cast<UINT>(SendMessage(TVM_GETVISIBLECOUNT));
}
COLORREF CTreeCtrl::GetBkColor() const {
    return static_cast<COLORREF>(SendMessage(TVM_GETBKCOLOR));
}
COLORREF CTreeCtrl::SetBkColor(COLORREF clr) {
    return static_cast<COLORREF>(SendMessage(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(clr)));
}
COLORREF CTreeCtrl::GetTextColor() const {
    return static_cast<COLORREF>(SendMessage(TVM_GETTEXTCOLOR));
}
COLORREF CTreeCtrl::SetTextColor(COLORREF clr) {
    return static_cast<COLORREF>(SendMessage(TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(clr)));
}
SHORT CTreeCtrl::GetItemHeight() const {
    return static_cast<SHORT>(SendMessage(TVM_GETITEMHEIGHT));
}
// A height of -1 restores the default. Odd heights are rounded down to even ones unless the tree
// has TVS_NONEVENHEIGHT. Returns the previous height.
SHORT CTreeCtrl::SetItemHeight(SHORT cyHeight) {
    return static_cast<SHORT>(SendMessage(TVM_SETITEMHEIGHT, static_cast<WPARAM>(cyHeight)));
}
HTREEITEM CTreeCtrl::InsertItem(LPTVINSERTSTRUCT lpInsertStruct) {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEM, 0, L(lpInsertStruct)));
}
// A null hParent or TVI_ROOT inserts at the top level. hInsertAfter is a sibling or one of
// TVI_FIRST, TVI_LAST and TVI_SORT. Returns null on failure.
HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                                UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter) {
    TVINSERTSTRUCT tvis{};
    tvis.hParent = hParent;
    tvis.hInsertAfter = hInsertAfter;
    tvis.item.mask = nMask;
    tvis.item.pszText = const_cast<LPSTR>(lpszItem);
    tvis.item.iImage = nImage;
    tvis.item.iSelectedImage = nSelectedImage;
    tvis.item.state = nState;
    tvis.item.stateMask = nStateMask;
    tvis.item.lParam = lParam;
    return InsertItem(&tvis);
}
HTREEITEM CTreeCtrl::InsertItem(LPCSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter) {
    return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
}
HTREEITEM CTreeCtrl::InsertItem(LPCSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage, 0, 0, 0,
                      hParent, hInsertAfter);
}
// Removes the item's whole branch, so handles to its descendants become invalid too.
BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem) {
    return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, L(hItem)));
}
// Deleting TVI_ROOT empties the tree with a single message.
BOOL CTreeCtrl::DeleteAllItems() {
    return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, L(TVI_ROOT)));
}
BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode) {
    return static_cast<BOOL>(SendMessage(TVM_EXPAND, nCode, L(hItem)));
}
// The TVGN code decides whether the item becomes the selection, the drop highlight or the first
// visible line. A null hItem clears the selection or the highlight.
BOOL CTreeCtrl::Select(HTREEITEM hItem, UINT nCode) {
    return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, nCode, L(hItem)));
}
BOOL CTreeCtrl::SelectItem(HTREEITEM hItem) {
    return Select(hItem, TVGN_CARET);
}
// The highlight is separate from the selection and stays until changed, so call this with null
// when a drag ends.
BOOL CTreeCtrl::SelectDropTarget(HTREEITEM hItem) {
    return Select(hItem, TVGN_DROPHILITE);
}
BOOL CTreeCtrl::SelectSetFirstVisible(HTREEITEM hItem) {
    return Select(hItem, TVGN_FIRSTVISIBLE);
}
CEdit* CTreeCtrl::EditLabel(HTREEITEM hItem) {
    return EditOf(reinterpret_cast<HWND>(SendMessage(TVM_EDITLABEL, 0, L(hItem))));
}
HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
    TVHITTESTINFO hti{};
    hti.pt = pt;
    HTREEITEM h = HitTest(&hti);
    if (pFlags)
        *pFlags = hti.flags;
    return h;
}
// The caller fills in the point. Returns the item there, or null, and leaves the flags in the
// structure.
HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* pHitTestInfo) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, L(pHitTestInfo)));
}
CImageList* CTreeCtrl::CreateDragImage(HTREEITEM hItem) {
    HIMAGELIST hImageList = reinterpret_cast<HIMAGELIST>(SendMessage(TVM_CREATEDRAGIMAGE, 0, L(hItem)));
    // The control gives no drag image when, for instance, the tree has no image list.
    if (!hImageList)
        return nullptr;
    // The tree hands over the new list, so it goes into an object of its own and not a temporary
    // from FromHandle. The caller must delete the result after the drag, and its destructor then
    // destroys the list.
    auto* pImageList = new CImageList;
    pImageList->Attach(hImageList);
    return pImageList;
}
// Sorts the direct children of hItem by text; deeper levels keep their order.
BOOL CTreeCtrl::SortChildren(HTREEITEM hItem) {
    return static_cast<BOOL>(SendMessage(TVM_SORTCHILDREN, 0, L(hItem)));
}
// Expands parents and scrolls as needed. The result is nonzero only if the tree scrolled without
// expanding anything, so FALSE does not mean failure.
BOOL CTreeCtrl::EnsureVisible(HTREEITEM hItem) {
    return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, L(hItem)));
}
// The structure names the parent and the compare function, which receives the data values of two
// children. Set those with SetItemData or on insertion before sorting.
BOOL CTreeCtrl::SortChildrenCB(LPTVSORTCB pSort) {
    return static_cast<BOOL>(SendMessage(TVM_SORTCHILDRENCB, 0, L(pSort)));
}
