#pragma once
// Which point of a rectangle a move aligns, per axis.

enum AlignScheme : int {
    ALIGN_MIN = 0,    // the minimum edge: left or top
    ALIGN_CENTER = 1, // the centre
    ALIGN_MAX = 2     // the maximum edge: right or bottom
};
