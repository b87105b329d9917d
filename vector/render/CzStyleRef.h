#pragma once
// A graphic object's hold on its style record. Holders that are copies of
// one another share one record until one of them changes it: the change is
// made to a record of its own (copy on write), so the others keep the
// record as it was. A record is freed with its last holder. A new holder
// holds the default record without storage of its own.
//
// Sharing is invisible in the record's contents: every holder reads and
// writes a complete 8728-byte CzStyle, so documents store each object's
// full style whatever it shares.

#include <memory>

#include "vector/render/CzStyle.h"

class KN_EXPORT CzStyleRef {
public:
    CzStyleRef() = default;
    explicit CzStyleRef(const CzStyle& style);

    // Gives the holder the contents. A record shared with others is left to
    // them unless the contents equal it byte for byte.
    CzStyleRef& operator=(const CzStyle& style);

    const CzStyle& operator*() const;
    const CzStyle* operator->() const { return &**this; }

    // The record to change: first a copy of its own when it is shared or
    // the default.
    CzStyle& fnEdit();
    // Both hold the same record (two default holders count as sharing).
    bool fnShares(const CzStyleRef& other) const { return m_pRecord == other.m_pRecord; }
    // Another holder has the record, or it is the default.
    bool fnIsShared() const { return !m_pRecord || m_pRecord.use_count() > 1; }

private:
    std::shared_ptr<CzStyle> m_pRecord; // null: the default record
};
