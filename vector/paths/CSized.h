#pragma once
// A size or a pair of scale factors in document units.

class CSized {
public:
    CSized() : cx(0.0), cy(0.0) {}
    CSized(double cx_, double cy_) : cx(cx_), cy(cy_) {}

    bool operator==(const CSized& o) const { return cx == o.cx && cy == o.cy; }
    bool operator!=(const CSized& o) const { return !(*this == o); }

    double cx;
    double cy;
};
