// The audiosrcfilter server: "Audio Source Filter", registered with the
// filter mapper at merit 0x400000 with one audio output pin.

#include "dshow/audiosrcfilter/AudioSourceFilter.h"

namespace {

const AMOVIESETUP_MEDIATYPE sudPinTypes = {&MEDIATYPE_Audio, &GUID_NULL};
const AMOVIESETUP_PIN sudPins = {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, u"Input", 1, &sudPinTypes};
const AMOVIESETUP_FILTER sudAudioSource = {&CLSID_AudioSourceFilter, u"Audio Source Filter", 0x400000, 1, &sudPins};

} // namespace

CFactoryTemplate g_Templates[] = {
    {u"Audio Source Filter", &CLSID_AudioSourceFilter, &CAudioSourceFilter::CreateInstance, nullptr, &sudAudioSource},
};
int g_cTemplates = 1;

#include "platform/directshow/core/DllEntry.h"

KN_EXTERN_C HRESULT DllRegisterServer() {
    return AMovieDllRegisterServer2(TRUE);
}

KN_EXTERN_C HRESULT DllUnregisterServer() {
    return AMovieDllRegisterServer2(FALSE);
}
