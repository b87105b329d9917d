/*
 * Carries the video window calls made on a filter graph over to a filter inside it that really has
 * such a window. Nothing is cached: each forwarding method asks Window for the target anew, makes
 * the one matching call on it, drops the reference and hands back the filter's own result. The
 * only shared state is the graph's filter list, which Window walks under the graph's lock. A graph
 * with no windowed filter answers E_NOINTERFACE, and a filter added or removed between two calls
 * may change which window the second one reaches.
 */
#include "platform/directshow/graph/FilterGraph.h"
#include "platform/directshow/graph/GraphHelpers.h"

namespace kn::dshow {

// The first filter of the graph with a video window.
HRESULT GraphVideoWindow::Window(IVideoWindow** out) {
    *out = nullptr;
    // The filter list must not change during the walk. The lock ends with this function, so the
    // forwarded call is made without it; what keeps the filter usable until then is the reference
    // QueryInterface took.
    CAutoLock lock(&m_graph->m_lock);
    // List order decides: with two windowed filters the earlier one gets the calls and the later
    // one is never asked. A filter counts only if the query succeeds and also yields a pointer. On
    // success the caller owns one reference and must release it.
    for (const auto& m : m_graph->m_filters)
        if (SUCCEEDED(m.filter->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(out))) && *out)
            return S_OK;
    // Also the answer for an empty graph. Callers pass it on unchanged, so a graph without video
    // fails its window calls with this code.
    return E_NOINTERFACE;
}

// The pattern for the forwarders below: look the window up, call it, release it, return its
// result. The string stays the caller's, as usual for a COM input argument.
HRESULT GraphVideoWindow::put_Caption(BSTR v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    // Window gives out a reference only together with S_OK, so this early return has nothing to
    // release.
    if (FAILED(hr))
        return hr;
    // The result is kept in hr because the reference must be dropped before returning, whether the
    // call worked or not.
    hr = window->put_Caption(v);
    window->Release();
    return hr;
}

// When no window is found the lookup's failure is returned and *v is left untouched, so a caller
// must check the result before reading or freeing the string. The same holds for the output
// arguments of the other getters.
HRESULT GraphVideoWindow::get_Caption(BSTR* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->get_Caption(v);
    window->Release();
    return hr;
}

// The style bits go through unchecked; which of them are acceptable is for the filter to decide,
// and its refusal comes back as the result.
HRESULT GraphVideoWindow::put_WindowStyle(LONG v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->put_WindowStyle(v);
    window->Release();
    return hr;
}

// Reads from the filter and not from a copy kept here, so it shows what the window has now,
// including changes made past the graph.
HRESULT GraphVideoWindow::get_WindowStyle(LONG* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->get_WindowStyle(v);
    window->Release();
    return hr;
}

// Separate from put_WindowStyle because Windows keeps the extended style bits in a word of their
// own; setting one leaves the other alone.
HRESULT GraphVideoWindow::put_WindowStyleEx(LONG v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->put_WindowStyleEx(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::get_WindowStyleEx(LONG* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->get_WindowStyleEx(v);
    window->Release();
    return hr;
}

// Needs the windowed filter to be in the graph already. The value is not remembered for a filter
// added later, which would have to be given it again.
HRESULT GraphVideoWindow::put_AutoShow(LONG v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->put_AutoShow(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::get_AutoShow(LONG* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->get_AutoShow(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::put_WindowState(LONG v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->put_WindowState(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::get_WindowState(LONG* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->get_WindowState(v);
    window->Release();
    return hr;
}

// The flag is a LONG in the Automation manner, where true is -1 (OATRUE) and false is 0. It is
// forwarded as given, not normalised.
HRESULT GraphVideoWindow::put_BackgroundPalette(LONG v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->put_BackgroundPalette(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::get_BackgroundPalette(LONG* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->get_BackgroundPalette(v);
    window->Release();
    return hr;
}

// Visibility belongs to the filter's window. Nothing is recorded in the graph, so replacing the
// filter loses the setting.
HRESULT GraphVideoWindow::put_Visible(LONG v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->put_Visible(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::get_Visible(LONG* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->get_Visible(v);
    window->Release();
    return hr;
}

// Moves one edge with a lookup of its own. Setting left, top, width and height one by one takes
// four lookups and four calls; SetWindowPosition does it with one of each.
HRESULT GraphVideoWindow::put_Left(LONG v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->put_Left(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::get_Left(LONG* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->get_Left(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::put_Width(LONG v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->put_Width(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::get_Width(LONG* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->get_Width(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::put_Top(LONG v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->put_Top(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::get_Top(LONG* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->get_Top(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::put_Height(LONG v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->put_Height(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::get_Height(LONG* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->get_Height(v);
    window->Release();
    return hr;
}

// OAHWND is an integer wide enough for a window handle, so the handle passes through without a
// cast. No ownership of the window is taken here.
HRESULT GraphVideoWindow::put_Owner(OAHWND v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->put_Owner(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::get_Owner(OAHWND* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->get_Owner(v);
    window->Release();
    return hr;
}

// The handle is only passed along, so the caller has to keep that window alive for as long as the
// filter may post to it.
HRESULT GraphVideoWindow::put_MessageDrain(OAHWND v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->put_MessageDrain(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::get_MessageDrain(OAHWND* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->get_MessageDrain(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::get_BorderColor(LONG* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->get_BorderColor(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::put_BorderColor(LONG v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->put_BorderColor(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::get_FullScreenMode(LONG* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->get_FullScreenMode(v);
    window->Release();
    return hr;
}

// The mode is switched by the filter itself; a filter that cannot do it says so in the result, and
// no fallback is tried here.
HRESULT GraphVideoWindow::put_FullScreenMode(LONG v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->put_FullScreenMode(v);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::SetWindowForeground(LONG v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->SetWindowForeground(v);
    window->Release();
    return hr;
}

// The owner window's procedure hands its messages in here, so this can run often, and each message
// costs a locked walk of the filter list.
HRESULT GraphVideoWindow::NotifyOwnerMessage(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->NotifyOwnerMessage(hwnd, uMsg, wParam, lParam);
    window->Release();
    return hr;
}

// All four values reach the same window in one call, which separate setters cannot promise if the
// filter list changes between them.
HRESULT GraphVideoWindow::SetWindowPosition(LONG l, LONG t, LONG w, LONG h) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->SetWindowPosition(l, t, w, h);
    window->Release();
    return hr;
}

// The four outputs come from a single call on one filter, so they belong together. None is written
// when the lookup fails.
HRESULT GraphVideoWindow::GetWindowPosition(LONG* l, LONG* t, LONG* w, LONG* h) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->GetWindowPosition(l, t, w, h);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::GetMinIdealImageSize(LONG* w, LONG* h) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->GetMinIdealImageSize(w, h);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::GetMaxIdealImageSize(LONG* w, LONG* h) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->GetMaxIdealImageSize(w, h);
    window->Release();
    return hr;
}

// Kept apart from GetWindowPosition because a minimised or maximised window has a current
// rectangle that differs from the one it returns to.
HRESULT GraphVideoWindow::GetRestorePosition(LONG* l, LONG* t, LONG* w, LONG* h) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->GetRestorePosition(l, t, w, h);
    window->Release();
    return hr;
}

HRESULT GraphVideoWindow::HideCursor(LONG v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->HideCursor(v);
    window->Release();
    return hr;
}

// The answer is in *v, not in the result: a successful return says only that the filter could be
// asked.
HRESULT GraphVideoWindow::IsCursorHidden(LONG* v) {
    IVideoWindow* window = nullptr;
    HRESULT hr = Window(&window);
    if (FAILED(hr))
        return hr;
    hr = window->IsCursorHidden(v);
    window->Release();
    return hr;
}

} // namespace kn::dshow
