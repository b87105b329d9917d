#pragma once
// Paths built in a line for the tests, and a check of the error record.

#include <initializer_list>
#include <string>
#include <vector>

#include "vector/paths/PathRecords.h"

namespace pathtest {

// A cusp at (x, y) with both controls on it and inactive.
tagZNODE Node(double x, double y);
// A node with active controls.
tagZNODE CurveNode(double x, double y, tagDPOINT prev, tagDPOINT next);

// A path that owns its nodes.
class TestPath {
public:
    TestPath(std::vector<tagZNODE> nodes, bool closed);
    TestPath(std::initializer_list<tagDPOINT> points, bool closed);
    TestPath(const TestPath& other);
    TestPath& operator=(const TestPath& other);

    tagZPATH* get();
    tagZNODE& operator[](int i) { return nodes_[i]; }

private:
    std::vector<tagZNODE> nodes_;
    tagZPATH path_;
};

// A path with spare node slots after its nodes, each spare slot a default
// node (a cusp at (0, 0)); nNodeNo and nFreeNodeNo stay as the engine leaves them.
class SparePath {
public:
    SparePath(std::vector<tagZNODE> nodes, int spare, bool closed);
    SparePath(const SparePath&) = delete;
    SparePath& operator=(const SparePath&) = delete;

    tagZPATH* get() { return &path_; }
    tagZNODE& operator[](int i) { return slots_[i]; }
    int size() const { return path_.nNodeNo; }

private:
    std::vector<tagZNODE> slots_;
    tagZPATH path_;
};

// A closed rectangle path, clockwise on the screen (y down).
TestPath Rect(double left, double top, double right, double bottom);
// A closed circle of four Bezier arcs.
TestPath Circle(double cx, double cy, double r);

// The recorded error's code, severity and module as "code/severity/module",
// "none" when nothing is recorded; the record is cleared.
std::string TakeError();

} // namespace pathtest
