// The clipsource server: the cut-list element, the file clip, the cut list
// and the MPEG source filter, in-process with threading model "Both". No
// filter-mapper data is registered: the source filter is made by class id.

#include "dshow/clipsource/MpegSourceFilter.h"

namespace {

using namespace kn::clipsource;

CUnknown* CreateElement(LPUNKNOWN, HRESULT*) {
    return new (std::nothrow) ClipsourceElement(nullptr);
}

CUnknown* CreateClip(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) MFileClip(pUnk);
}

CUnknown* CreateCutList(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) MpegCutList(pUnk);
}

CUnknown* CreateSourceFilter(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) MpegSourceFilter(pUnk);
}

} // namespace

CFactoryTemplate g_Templates[] = {
    {u"Mpeg CutList Element(ClipsourceElement)", &CLSID_ClipsourceElement, &CreateElement, nullptr, nullptr},
    {u"Mpeg File Clip(MFileClip)", &CLSID_MFileClip, &CreateClip, nullptr, nullptr},
    {u"Mpeg CutList(MpegCutList)", &CLSID_MpegCutList, &CreateCutList, nullptr, nullptr},
    {u"Mpeg Source Filter (MpegSourceFilter)", &CLSID_MpegSourceFilter, &CreateSourceFilter, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

#include "platform/directshow/core/DllEntry.h"

KN_EXTERN_C HRESULT DllRegisterServer() {
    return AMovieDllRegisterServer2(TRUE);
}

KN_EXTERN_C HRESULT DllUnregisterServer() {
    return AMovieDllRegisterServer2(FALSE);
}
