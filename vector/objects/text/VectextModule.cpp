// The text library is an extension module of the class library: it joins
// its host's module chain while it is loaded, so that the host finds its
// run-time classes. Loading also makes the module's font pool, with the
// font batch cleared; unloading deletes the pool and every font in it.

#include "platform/kernel/Modules.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/mfc/CException.h"
#include "vector/objects/text/CFontPool.h"
#include "vector/objects/text/TextInternal.h"

namespace {

AFX_EXTENSION_MODULE vectextModule;

// Module state: plain values, set up by the entry function (which may run
// before the other files' static objects are made).
CFontPool* thePool = nullptr;
vectext::FontBatch theBatch;

BOOL VectextEntry(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(vectextModule, hInstance))
            return FALSE;
        new CDynLinkLibrary(vectextModule);
        theBatch = vectext::FontBatch();
        try {
            thePool = new CFontPool;
        } catch (CMemoryException* e) {
            e->Delete();
            return vectext::Fail(vectext::kErrMemory, vectext::kModuleFont, 3, 0);
        }
    } else if (dwReason == DLL_PROCESS_DETACH) {
        vectext::EndBatch();
        delete thePool;
        thePool = nullptr;
        AfxTermExtensionModule(vectextModule);
    }
    return TRUE;
}

} // namespace

KN_MODULE_ENTRY(VectextEntry)

namespace vectext {

CFontPool* Pool() {
    return thePool;
}

FontBatch& Batch() {
    return theBatch;
}

void BeginBatch(CDC* pDC) {
    EndBatch();
    theBatch.pDC = pDC;
    theBatch.bActive = true;
}

void EndBatch() {
    if (theBatch.hFont)
        DeleteObject(theBatch.hFont);
    theBatch = FontBatch();
}

HFONT CreateDesignFont(const CFontObj* pFont) {
    LOGFONTA lf = pFont->fnGetCzFont()->logFont;
    lf.lfHeight = pFont->fnGetOrgDesignHeight();
    return CreateFontIndirectA(&lf);
}

DCOrDesktop::DCOrDesktop(CDC* pDC) : m_pDC(pDC) {
    if (m_pDC)
        return;
    m_hScreen = GetDC(nullptr);
    if (!m_hScreen)
        return;
    m_pOwn = std::make_unique<CDC>();
    m_pOwn->Attach(m_hScreen);
    m_pDC = m_pOwn.get();
}

DCOrDesktop::~DCOrDesktop() {
    if (m_pOwn) {
        m_pOwn->Detach();
        ReleaseDC(nullptr, m_hScreen);
    }
}

const MAT2* IdentityMat2() {
    static const MAT2 identity = [] {
        MAT2 m{};
        m.eM11.value = 1;
        m.eM22.value = 1;
        return m;
    }();
    return &identity;
}

} // namespace vectext
