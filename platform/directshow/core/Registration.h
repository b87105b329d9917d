#pragma once
// Self-registration of filter servers. A server lists its classes in
//   CFactoryTemplate g_Templates[] = {...};  int g_cTemplates = ...;
// with each filter's AMOVIESETUP_FILTER, and its DllRegisterServer and
// DllUnregisterServer call AMovieDllRegisterServer2(TRUE) and (FALSE).
//
// Registering writes, for every class, HKEY_CLASSES_ROOT\CLSID\{clsid}
// (default value: the name) with its InprocServer32 key (default value:
// the server's path; "ThreadingModel" "Both"), and for every filter its
// entry in the filter mapper (name, merit, pins and their types).
// Unregistering removes both.

#include "platform/directshow/core/ComBase.h"
#include "platform/directshow/core/DShowInterfaces.h"

typedef REGPINTYPES AMOVIESETUP_MEDIATYPE, *PAMOVIESETUP_MEDIATYPE, *LPAMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN, *PAMOVIESETUP_PIN, *LPAMOVIESETUP_PIN;

typedef struct AMOVIESETUP_FILTER_TAG {
    const CLSID* clsID;
    const WCHAR* strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
} AMOVIESETUP_FILTER, *PAMOVIESETUP_FILTER, *LPAMOVIESETUP_FILTER;

namespace kn::dshow {
// Registers (or unregisters) the templates of the module that holds
// `templates`.
KN_EXPORT HRESULT RegisterServerTemplates(const CFactoryTemplate* templates, int count, BOOL bRegister);
// One filter's mapper entry, as AMovieDllRegisterServer2 writes it.
KN_EXPORT HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* psetupdata, IFilterMapper2* pIFM2,
                                             BOOL bRegister);
} // namespace kn::dshow

// The server's own template table.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

inline HRESULT AMovieDllRegisterServer2(BOOL bRegister) {
    return kn::dshow::RegisterServerTemplates(g_Templates, g_cTemplates, bRegister);
}
