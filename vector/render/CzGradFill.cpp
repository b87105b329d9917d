#include "vector/render/CzGradFill.h"

#include <cstring>

void CzGradFill::fnSetDefault() {
    m_crStart = 0xFFFFFF;
    m_crEnd = 0;
    m_ptStart = POINT{0, 0};
    m_ptEnd = POINT{1000, 1000};
    m_nKind = 0;
    m_nColorSpace = 0;
    m_nColors = 2;
    m_nStartPos = 0;
    m_nMidPos = 50;
    m_nEndPos = 100;
    m_nRepeat = 1;
    m_bExtend = 1;
    m_bMirror = 0;
    m_bStep = 0;
}

bool CzGradFill::operator==(const CzGradFill& other) const {
    // Sixteen 32-bit fields and no padding: the bytes are the fields.
    return std::memcmp(this, &other, sizeof(CzGradFill)) == 0;
}
