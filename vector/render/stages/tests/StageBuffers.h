/*
 * Wraps one pixel buffer for a test so that each pixel access takes its own lock and gives it
 * back, leaving the lock count as it found it.
 */
#pragma once
// Buffers for the stage tests: unlocked buffers that free themselves, filled
// and read pixel by pixel.

#include <vector>

#include "platform/suite/z32base/Buf32.h"

namespace stagetest {

class Buf {
public:
    Buf() = default;
    Buf(int bits, int width, int height, int cellW = BUF32_CELL_WIDTH, int cellH = BUF32_CELL_HEIGHT) {
        buf32AllocEx(&h, bits, width, height, 1, nullptr, cellW, cellH);
    }
    ~Buf() {
        if (h) {
            // Gives back, one by one, the locks a test still holds until buf32Unlock returns 0,
            // and only then frees the buffer.
            while (buf32Unlock(h))
                ;
            buf32Free(h);
        }
    }
    // A copy would hold the same handle and free it a second time.
    Buf(const Buf&) = delete;
    Buf& operator=(const Buf&) = delete;

    int Width() const {
        int w = 0;
        buf32GetWHU(h, &w, nullptr, nullptr);
        return w;
    }
    int Height() const {
        int v = 0;
        buf32GetWHU(h, nullptr, &v, nullptr);
        return v;
    }
    int Locks() const {
        tagBUF32INFO info{};
        buf32GetInfo(h, &info);
        return info.nLockCount;
    }
    // Channel k of pixel (x, y).
    int At(int x, int y, int k = 0) const {
        buf32Lock(h, BUF32_LOCK_READ, nullptr);
        // k is a byte offset from the pixel's address. The value is copied out before the unlock,
        // so the address is used only under the lock.
        const int v = buf32PointAddr(h, x, y)[k];
        buf32Unlock(h);
        return v;
    }
    void Set(int x, int y, int v, int k = 0) const {
        buf32Lock(h, BUF32_LOCK_READWRITE, nullptr);
        // Keeps the low 8 bits, so 256 is stored as 0.
        buf32PointAddr(h, x, y)[k] = static_cast<BYTE>(v);
        buf32Unlock(h);
    }
    void SetRgb(int x, int y, int r, int g, int b) const {
        Set(x, y, r, 0);
        Set(x, y, g, 1);
        Set(x, y, b, 2);
    }
    // Row y of an 8-bit buffer.
    std::vector<int> Row(int y) const {
        std::vector<int> r;
        for (int x = 0; x < Width(); ++x)
            r.push_back(At(x, y));
        return r;
    }
    std::vector<int> Column(int x) const {
        std::vector<int> c;
        for (int y = 0; y < Height(); ++y)
            c.push_back(At(x, y));
        return c;
    }

    HBUF32 h = nullptr;
};

} // namespace stagetest
