/*
 * Keeps style records shared between holders until one changes: a shared or default record is
 * replaced by a copy from NewRecord, a sole holder's record is changed in place.
 */
#include "vector/render/CzStyleRef.h"

#include <cstring>
#include <new>

#include "platform/mfc/Afx.h"

namespace {

const CzStyle& DefaultStyle() {
    static const CzStyle record;
    return record;
}

// Compares bytes because operator== ignores unselected shadow settings and tiny offset
// differences, and an assignment changing only those would be lost.
bool SameBytes(const CzStyle& a, const CzStyle& b) {
    return &a == &b || std::memcmp(&a, &b, sizeof(CzStyle)) == 0;
}

// A record of its own, failing as the class library does when memory runs
// out.
std::shared_ptr<CzStyle> NewRecord(const CzStyle& style) {
    try {
        return std::make_shared<CzStyle>(style);
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

} // namespace

CzStyleRef::CzStyleRef(const CzStyle& style) : m_pRecord(NewRecord(style)) {}

CzStyleRef& CzStyleRef::operator=(const CzStyle& style) {
    if (!fnIsShared()) {
        m_pRecord->fnSetStyle(&style, STYLE_ALL);
    } else if (!SameBytes(style, **this)) {
        m_pRecord = NewRecord(style);
    }
    return *this;
}

const CzStyle& CzStyleRef::operator*() const {
    return m_pRecord ? *m_pRecord : DefaultStyle();
}

CzStyle& CzStyleRef::fnEdit() {
    // Copying before the pointer is replaced leaves the holder unchanged if memory runs out.
    if (fnIsShared())
        m_pRecord = NewRecord(**this);
    return *m_pRecord;
}
