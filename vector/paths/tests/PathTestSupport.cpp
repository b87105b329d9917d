/*
 * Builds path records over node vectors for tests and turns the error record into text. A path
 * record only points at its nodes, so each owner keeps the vector beside it and aims pNode at that
 * storage once the vector is filled, copied or resized.
 */
#include "vector/paths/tests/PathTestSupport.h"

#include "platform/suite/z32comm/ErrInfo.h"

namespace pathtest {

tagZNODE Node(double x, double y) {
    tagZNODE n{};
    n.dptNode = n.dptCtlPrev = n.dptCtlNext = tagDPOINT{x, y};
    n.nNodeType = NODE_CUSP;
    n.nHitDetail = 9;
    return n;
}

tagZNODE CurveNode(double x, double y, tagDPOINT prev, tagDPOINT next) {
    tagZNODE n = Node(x, y);
    n.dptCtlPrev = prev;
    n.dptCtlNext = next;
    n.bCtlPrev = n.bCtlNext = TRUE;
    n.nNodeType = NODE_SMOOTH;
    return n;
}

TestPath::TestPath(std::vector<tagZNODE> nodes, bool closed) : nodes_(std::move(nodes)), path_{} {
    path_.bClosed = closed ? TRUE : FALSE;
    get();
}

TestPath::TestPath(std::initializer_list<tagDPOINT> points, bool closed) : path_{} {
    for (const tagDPOINT& p : points)
        nodes_.push_back(Node(p.x, p.y));
    path_.bClosed = closed ? TRUE : FALSE;
    get();
}

// The copied record still points into other's vector until get() aims it at this object's own
// nodes.
TestPath::TestPath(const TestPath& other) : nodes_(other.nodes_), path_(other.path_) {
    get();
}

TestPath& TestPath::operator=(const TestPath& other) {
    nodes_ = other.nodes_;
    path_ = other.path_;
    get();
    return *this;
}

// Rewrites pointer and count on each call; an empty path gets a null pNode and a count of 0.
tagZPATH* TestPath::get() {
    path_.pNode = nodes_.empty() ? nullptr : nodes_.data();
    path_.nNodeNo = static_cast<int>(nodes_.size());
    return &path_;
}

SparePath::SparePath(std::vector<tagZNODE> nodes, int spare, bool closed)
    : slots_(std::move(nodes)), path_{} {
    // Counted before the resize, so spare slots stay out of nNodeNo: no nodes with spare 5 give 0
    // nodes, 5 free and 5 slots.
    path_.nNodeNo = static_cast<int>(slots_.size());
    path_.nFreeNodeNo = spare;
    path_.bClosed = closed ? TRUE : FALSE;
    slots_.resize(slots_.size() + static_cast<size_t>(spare), Node(0, 0));
    // Taken after the resize, which may move the storage.
    path_.pNode = slots_.empty() ? nullptr : slots_.data();
}

TestPath Rect(double left, double top, double right, double bottom) {
    return TestPath({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, true);
}

TestPath Circle(double cx, double cy, double r) {
    // At this distance a cubic Bezier closely follows a quarter circle; r = 40 gives k of about
    // 22.09.
    const double k = 0.5522847498 * r;
    return TestPath({CurveNode(cx + r, cy, {cx + r, cy - k}, {cx + r, cy + k}),
                     CurveNode(cx, cy + r, {cx + k, cy + r}, {cx - k, cy + r}),
                     CurveNode(cx - r, cy, {cx - r, cy + k}, {cx - r, cy - k}),
                     CurveNode(cx, cy - r, {cx - k, cy - r}, {cx + k, cy - r})},
                    true);
}

std::string TakeError() {
    int code = 0, severity = 0, module = 0;
    c32GetDLLErrorInfo(nullptr, &code, &severity, &module, nullptr, nullptr);
    c32ResetDLLErrInfo();
    if (code == 0)
        return "none";
    return std::to_string(code) + "/" + std::to_string(severity) + "/" + std::to_string(module);
}

} // namespace pathtest
