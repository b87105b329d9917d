#pragma once
// Nodes and paths for the path object tests, and a view of a path's
// protected state.

#include <initializer_list>

#include <gtest/gtest.h>

#include "platform/mfc/CException.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/paths/objects/CzPaths.h"

namespace pathtest {

// A corner whose control points lie on it.
inline CzNode Line(double x, double y) {
    CzNode n;
    n.dptNode = n.dptCtlPrev = n.dptCtlNext = {x, y};
    return n;
}

// A corner with active control points where they are given.
inline CzNode Curve(double x, double y, const tagDPOINT* prev, const tagDPOINT* next) {
    CzNode n = Line(x, y);
    if (prev) {
        n.bCtlPrev = 1;
        n.dptCtlPrev = *prev;
    }
    if (next) {
        n.bCtlNext = 1;
        n.dptCtlNext = *next;
    }
    return n;
}

inline void Fill(CzPath& path, std::initializer_list<CzNode> nodes, bool closed = false) {
    path.fnDeleteAllNodes();
    for (const CzNode& n : nodes)
        ASSERT_TRUE(path.fnAppendNode(n));
    path.bClosed = closed ? 1 : 0;
}

inline CzPath* NewPath(std::initializer_list<CzNode> nodes, bool closed = false) {
    auto* p = new CzPath;
    Fill(*p, nodes, closed);
    return p;
}

// A path that shows its protected members, for checks of the cache and the
// counts.
struct PathProbe : CzPath {
    using CzPath::fnGetTheNode;
    using CzPath::fnVerifyBoundingRect;
    using CzPath::fnVerifySelNodeNo;
    using CzPath::m_bRecalcBound;
    using CzPath::m_nCtlHitSize;
    using CzPath::m_nNodeHitSize;
    using CzPath::m_nSelNodeNo;
    using CzPath::m_rcBound;
};

// The message code and module of the error record, cleared afterwards.
struct Recorded {
    int nCode;
    int nModule;
};
inline Recorded TakeError() {
    Recorded r{0, 0};
    r.nCode = c32GetDLLErrorInfo(nullptr, nullptr, nullptr, &r.nModule, nullptr, nullptr);
    c32ResetDLLErrInfo();
    return r;
}

// Whether the call raises the class library's memory exception.
template <class F> bool RaisesMemory(F&& f) {
    try {
        f();
    } catch (CMemoryException* e) {
        e->Delete();
        return true;
    }
    return false;
}

inline void ExpectRect(const CRectd& r, double l, double t, double rt, double b) {
    EXPECT_DOUBLE_EQ(r.left, l);
    EXPECT_DOUBLE_EQ(r.top, t);
    EXPECT_DOUBLE_EQ(r.right, rt);
    EXPECT_DOUBLE_EQ(r.bottom, b);
}

} // namespace pathtest
