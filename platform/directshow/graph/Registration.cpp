/*
 * Writes and removes the registry entries that let COM and the filter mapper find the filters of a
 * server module. RegisterServerTemplates walks the module's factory table; for each entry with a
 * class ID it handles the CLSID key and, where setup data is present, the mapper entry.
 * Registering writes the class key first and the mapper entry second, and unregistering goes the
 * other way round. One mapper object serves the whole walk.
 */
#include "platform/directshow/core/Registration.h"

#include "platform/com/ClassRegistry.h"
#include "platform/com/CodePages.h"
#include "platform/directshow/graph/FilterMapper.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Registry.h"

namespace kn::dshow {

namespace {

// The stored size includes the terminating zero, as REG_SZ wants: "Both" is written as 5 bytes.
HRESULT SetText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS
               ? S_OK
               : E_FAIL;
}

HRESULT RegisterClass(REFCLSID clsid, const WCHAR* name, const std::string& path) {
    std::string key = "CLSID\\" + GuidText(clsid);
    HKEY k = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return E_FAIL;
    // A null name is written as an empty default value.
    HRESULT hr = SetText(k, nullptr, name ? FromOle(name) : std::string());
    RegCloseKey(k);
    if (FAILED(hr))
        return hr;
    // The subkey holds the module's path as its default value, which is what COM loads for an
    // in-process class.
    key += "\\InprocServer32";
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return E_FAIL;
    hr = SetText(k, nullptr, path);
    if (SUCCEEDED(hr))
        hr = SetText(k, "ThreadingModel", "Both");
    RegCloseKey(k);
    return hr;
}

HRESULT UnregisterClass(REFCLSID clsid) {
    std::string key = "CLSID\\" + GuidText(clsid);
    LSTATUS status = RegDeleteTree(HKEY_CLASSES_ROOT, key.c_str());
    // A key that is already gone counts as success, so unregistering twice works.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : E_FAIL;
}

} // namespace

HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* psetupdata, IFilterMapper2* pIFM2, BOOL bRegister) {
    if (!psetupdata || !pIFM2)
        return E_POINTER;
    if (!bRegister)
        return pIFM2->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *psetupdata->clsID);
    REGFILTER2 rf2{};
    // Version 1 selects the cPins and rgPins members of the structure's union, which are filled in
    // below.
    rf2.dwVersion = 1;
    rf2.dwMerit = psetupdata->dwMerit;
    rf2.cPins = psetupdata->nPins;
    rf2.rgPins = psetupdata->lpPin;
    return pIFM2->RegisterFilter(*psetupdata->clsID, psetupdata->strName, nullptr, &CLSID_LegacyAmFilterCategory,
                                 nullptr, &rf2);
}

HRESULT RegisterServerTemplates(const CFactoryTemplate* templates, int count, BOOL bRegister) {
    // The table lies inside the server, so its address identifies the module whose path is to be
    // registered.
    std::string path = ModuleFileName(ModuleFromAddress(templates));
    if (bRegister && path.empty())
        return E_FAIL;
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = S_OK;
    CUnknown* object = CreateFilterMapper(nullptr, &hr);
    if (!object)
        return E_OUTOFMEMORY;
    // The reference held across the query keeps the new object alive; after the release the mapper
    // pointer is its owner.
    object->NonDelegatingAddRef();
    object->NonDelegatingQueryInterface(IID_IFilterMapper2, reinterpret_cast<void**>(&mapper));
    object->NonDelegatingRelease();
    HRESULT result = S_OK;
    for (int i = 0; i < count; ++i) {
        const CFactoryTemplate& t = templates[i];
        if (!t.m_ClsID)
            continue;
        if (bRegister) {
            hr = RegisterClass(*t.m_ClsID, t.m_Name, path);
            if (SUCCEEDED(hr) && t.m_pAMovieSetup_Filter)
                hr = AMovieSetupRegisterFilter2(t.m_pAMovieSetup_Filter, mapper, TRUE);
        } else {
            if (t.m_pAMovieSetup_Filter)
                AMovieSetupRegisterFilter2(t.m_pAMovieSetup_Filter, mapper, FALSE);
            hr = UnregisterClass(*t.m_ClsID);
        }
        // The first failure is what the caller gets, but the walk goes on: if entry 2 of 5 fails,
        // entries 3 to 5 are still handled.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    mapper->Release();
    return result;
}

} // namespace kn::dshow
