// The audiosinkfilter server: "Audio Buffer Render", registered with the
// filter mapper at merit 0x200000 with one input pin of any type.

#include "dshow/audiosinkfilter/Dump.h"

namespace {

const AMOVIESETUP_MEDIATYPE sudPinTypes = {&GUID_NULL, &GUID_NULL};
const AMOVIESETUP_PIN sudPins = {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &sudPinTypes};
const AMOVIESETUP_FILTER sudDump = {&CLSID_IAudioBufferRenderFilter, u"Audio Buffer Render", 0x200000, 1, &sudPins};

} // namespace

CFactoryTemplate g_Templates[] = {
    {u"Audio Buffer Render", &CLSID_IAudioBufferRenderFilter, &CDump::CreateInstance, nullptr, &sudDump},
};
int g_cTemplates = 1;

#include "platform/directshow/core/DllEntry.h"

KN_EXTERN_C HRESULT DllRegisterServer() {
    return AMovieDllRegisterServer2(TRUE);
}

KN_EXTERN_C HRESULT DllUnregisterServer() {
    return AMovieDllRegisterServer2(FALSE);
}
