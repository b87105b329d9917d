// A filter server written with the base classes, as a suite server is.

#include "platform/directshow/core/Streams.h"
#include "platform/directshow/tests/TestServer.h"

namespace {

// Serves both classes of the server. The class ID comes from the creating function, so GetClassID
// can tell the two apart.
class TestSink final : public CBaseRenderer {
public:
    TestSink(REFCLSID clsid, LPUNKNOWN pUnk, HRESULT* phr) : CBaseRenderer(clsid, "Test sink", pUnk, phr) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
};

// The nothrow form gives null when memory runs out, in place of an exception that would cross the
// COM boundary.
CUnknown* CreateSink(LPUNKNOWN pUnk, HRESULT* phr) {
    return new (std::nothrow) TestSink(CLSID_TestServerSink, pUnk, phr);
}

CUnknown* CreateListed(LPUNKNOWN pUnk, HRESULT* phr) {
    return new (std::nothrow) TestSink(CLSID_TestServerListed, pUnk, phr);
}

// Type, pin and filter records point at each other, so they are declared from the inside out. The
// pin takes Text of any subtype.
const AMOVIESETUP_MEDIATYPE sudTypes = {&MEDIATYPE_Text, &GUID_NULL};
const AMOVIESETUP_PIN sudPins = {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &sudTypes};
const AMOVIESETUP_FILTER sudSink = {&CLSID_TestServerSink, u"Test Server Sink", 0x480000, 1, &sudPins};

} // namespace

// The base classes' entry code finds this table by its name. The second class has no setup record,
// so there is nothing about it to hand to the mapper.
CFactoryTemplate g_Templates[] = {
    {u"Test Server Sink", &CLSID_TestServerSink, &CreateSink, nullptr, &sudSink},
    {u"Test Server Listed", &CLSID_TestServerListed, &CreateListed, nullptr, nullptr},
};
// Has to match the number of rows above, or a class is missed or memory past the table is read.
int g_cTemplates = 2;

#include "platform/directshow/core/DllEntry.h"

// Registering and unregistering walk the same table; only the flag differs, so both cover the same
// classes.
KN_EXTERN_C HRESULT DllRegisterServer() {
    return AMovieDllRegisterServer2(TRUE);
}

KN_EXTERN_C HRESULT DllUnregisterServer() {
    return AMovieDllRegisterServer2(FALSE);
}
