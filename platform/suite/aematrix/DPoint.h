#pragma once
// The suite's point in document units (doubles, y growing downwards). The path
// engine passes it everywhere; the matrix library converts its vectors to it.

struct tagDPOINT {
    double x;
    double y;
};
