#include "vectorapp/rulers/RulerPair.h"

int CRulerPair::s_nRefuseSetups = 0;

BOOL CRulerPair::fnSetup(CView*, const tagRULERSET& settings) {
    if (s_nRefuseSetups > 0) {
        --s_nRefuseSetups;
        return FALSE;
    }
    m_settings = settings;
    ++m_nSetups;
    return TRUE;
}

void CRulerPair::fnStoreValue(int, int nValue, int, int* pOut) {
    if (pOut)
        *pOut = nValue;
}
