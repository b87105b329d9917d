#pragma once
// The block of a joint or cap shape: 3 to 5 points in memory of their own,
// allocated for one scan call and freed after it. A block that cannot be
// allocated is recorded in the error record and its shape is skipped.

#include <initializer_list>

#include "platform/kernel/Memory.h"
#include "vector/render/stroke/ScanSupport.h"
#include "vector/render/stroke/StrokeRecords.h"

namespace strokescan {

// A shape of 3 to 5 points in a block of its own, freed after its scan.
class Shape {
public:
    Shape(std::initializer_list<tagDPOINT> pts, int nFunction, int nPlace) {
        m_n = static_cast<int>(pts.size());
        m_h = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(tagDPOINT) * pts.size());
        if (!m_h) {
            strokescan::RecordMemoryError(nFunction, nPlace);
            return;
        }
        tagDPOINT* p = static_cast<tagDPOINT*>(m_h);
        for (const tagDPOINT& q : pts)
            *p++ = q;
    }
    ~Shape() {
        if (m_h)
            GlobalFree(m_h);
    }
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;
    // Null when the block could not be allocated.
    const tagBORDPOLY* Poly() {
        m_poly = tagBORDPOLY{static_cast<tagDPOINT*>(m_h), m_n};
        return m_h ? &m_poly : nullptr;
    }

private:
    HGLOBAL m_h = nullptr;
    int m_n = 0;
    tagBORDPOLY m_poly{};
};

} // namespace strokescan
