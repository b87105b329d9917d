// An extension module: its serial class joins the host's classes through
// the module chain while the module is loaded.

#include "platform/kernel/Modules.h"
#include "platform/mfc/Afx.h"

class CTestExtShape : public CObject {
    DECLARE_SERIAL(CTestExtShape)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << m_nCorners;
        else
            ar >> m_nCorners;
    }
    LONG m_nCorners = 0;
};
IMPLEMENT_SERIAL(CTestExtShape, CObject, 1)

// The same name as a class of the test program: the program's comes first.
class CTestDupName : public CObject {
    DECLARE_SERIAL(CTestDupName)
};
IMPLEMENT_SERIAL(CTestDupName, CObject, 1)

namespace {

AFX_EXTENSION_MODULE extensionModule;

BOOL ExtensionEntry(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(extensionModule, hInstance))
            return FALSE;
        new CDynLinkLibrary(extensionModule);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        AfxTermExtensionModule(extensionModule);
    }
    return TRUE;
}

} // namespace

KN_MODULE_ENTRY(ExtensionEntry)
