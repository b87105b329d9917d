#include "vectorapp/rulers/RulerScale.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kInchesPerCm = 0.39370078740157477;

int Digits(double value) {
    char text[32];
    return std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
}

long long FloorDiv(long long a, long long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

long long RoundAway(double v) {
    return v >= 0 ? static_cast<long long>(v + 0.5) : -static_cast<long long>(-v + 0.5);
}

} // namespace

BOOL RulerComputeScale(tagRULERSET* pSet, int cxDigit, int cyDigit) {
    tagRULERSET& set = *pSet;
    const int z = set.nZoom;
    if (z == 0 || z == -1 || z > 8 || z < -8 || cxDigit <= 0 || cyDigit <= 0)
        return FALSE;
    double unit = set.dUnitSize > 0 ? set.dUnitSize : 1.0;
    if (set.nUnitKind == 4)
        unit *= kInchesPerCm;
    if (set.nUnitKind == 0)
        unit = 1.0;
    set.dUnitSize = unit;

    // The room a label needs: its digits side by side on the horizontal
    // ruler, one under another on the vertical one.
    int space = Digits(set.nCanvasWidth / unit) * cxDigit + 2;
    const int tall = Digits(set.nCanvasHeight / unit) * cyDigit + 2;
    if (tall > space)
        space = tall;
    int gap = 3;
    double length = unit; // one unit along the ruler's positions
    if (z >= 2) {
        gap = 1;
        space = (space + z - 1) / z;
    } else if (z <= -2) {
        length = unit / -z;
    }

    // The first of 1, 2, 5, 10, 20, 50 ... units that is longer than the room.
    long long step = 1;
    static const int kMantissa[3] = {1, 2, 5};
    for (long long decade = 1, i = 0; length * step <= space; ++i) {
        if (i == 3) {
            i = 0;
            decade *= 10;
        }
        step = decade * kMantissa[i];
        if (decade > 100000000)
            return FALSE;
    }
    set.nLabelStep = static_cast<int>(step);
    set.dLabelSpacing = length * step;

    int n = 0;
    int t = static_cast<int>(set.dLabelSpacing);
    if (step == 1 && set.nUnitKind == 1) {
        while (n < 6 && t / 2 >= gap) {
            set.nDivisors[n++] = 2;
            t /= 2;
        }
    } else {
        long long lead = step;
        while (lead >= 10)
            lead /= 10;
        bool subdivide = true, halved = false;
        if (lead == 2) {
            if (t / 2 >= gap) {
                set.nDivisors[n++] = 2;
                t /= 2;
                halved = true;
            } else {
                subdivide = false;
            }
        }
        int divisor = (lead == 1 || halved) ? 2 : 5;
        while (subdivide && n < 6 && t / divisor >= gap && (set.nUnitKind == 5 || t > length)) {
            set.nDivisors[n++] = divisor;
            t /= divisor;
            divisor = divisor == 5 ? 2 : 5;
        }
    }
    for (int i = n; i < 6; ++i)
        set.nDivisors[i] = 0;
    set.nLevels = n;

    // The finest spacing, then the divisors become running quotients: the
    // number of finest ticks between two ticks of each level.
    int product = 1;
    for (int i = 0; i < n; ++i)
        product *= set.nDivisors[i];
    set.dTickSpacing = set.dLabelSpacing / product;
    for (int i = 0; i < n; ++i) {
        product /= set.nDivisors[i];
        set.nDivisors[i] = product;
    }
    return TRUE;
}

int RulerTickLength(const tagRULERSET& set, int nIndex) {
    // From the finest level up, each level whose ticks the index falls on
    // makes the tick 2 pixels longer.
    int length = 2;
    for (int i = set.nLevels - 1; i >= 0; --i) {
        if (set.nDivisors[i] <= 0 || nIndex % set.nDivisors[i] != 0)
            break;
        length += 2;
    }
    return length;
}

void RulerWalkScale(const tagRULERSET& set, int nStart, int nOrigin, int nExtent,
                    const std::function<void(int, int)>& label, const std::function<void(int, int)>& tick) {
    const int z = set.nZoom;
    const long long step = set.nLabelStep;
    if (step <= 0 || set.dLabelSpacing <= 0 || nExtent <= 0)
        return;
    const int pixels = z >= 2 ? z : 1; // bar pixels per position
    const double unit = z <= -2 ? set.dUnitSize / -z : set.dUnitSize;
    long long s = nStart, o = nOrigin;
    int first = 0;
    if (z >= 2) {
        // Whole document pixels: the scale starts at the next one.
        s = -FloorDiv(-s, z);
        first = static_cast<int>(s * z - nStart);
        o = FloorDiv(o, z);
    }
    const long long c = s - o;

    // The label before the scale start (one step back when the start lies
    // on a label, so that the walk draws that label).
    const double u = c / unit;
    const long long v = u >= 0 ? static_cast<long long>(std::trunc(u)) : -static_cast<long long>(std::trunc(-u));
    long long m = FloorDiv(v, step) * step;
    if (m * unit >= c)
        m -= step;
    const double base = m * unit;
    const long long perLabel = set.nLevels > 0 ? RoundAway(set.dLabelSpacing / set.dTickSpacing) : 1;

    long long nextLabel = 1; // label m + nextLabel * step
    auto labelAt = [&](long long k) { return RoundAway(base + k * set.dLabelSpacing); };
    long long nextTick = 1; // tick base + nextTick * spacing
    auto tickAt = [&](long long k) { return RoundAway(base + k * set.dTickSpacing); };
    while (set.nLevels > 0 && tickAt(nextTick) < c)
        ++nextTick;

    long long p = c;
    for (int x = first; x < nExtent; x += pixels, ++p) {
        if (p >= labelAt(nextLabel)) {
            label(x, static_cast<int>(std::llabs(m + nextLabel * step)));
            ++nextLabel;
            while (set.nLevels > 0 && tickAt(nextTick) <= p)
                ++nextTick;
            continue;
        }
        if (set.nLevels > 0 && p >= tickAt(nextTick)) {
            const int index = static_cast<int>(nextTick % perLabel);
            if (index != 0)
                tick(x, index);
            while (tickAt(nextTick) <= p)
                ++nextTick;
        }
    }
    const long long trailing = first + (labelAt(nextLabel) - c) * pixels;
    label(static_cast<int>(trailing), static_cast<int>(std::llabs(m + nextLabel * step)));
}
