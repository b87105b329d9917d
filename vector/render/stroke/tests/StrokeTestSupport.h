/*
 * Wraps a pixel buffer whose lock lasts as long as the object, so that pixels can be read and
 * written by address and whole-buffer figures such as the sum or the largest value come from a
 * plain scan. Nodes are made as corners or curves, gathered into a path list and handed out as an
 * array of path pointers. That array points into the list, so the list must outlive its use.
 */
#pragma once
// Buffers and paths for the stroker's tests: locked buffers that free
// themselves, and paths built from point lists.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/suite/z32base/Buf32.h"
#include "vector/paths/PathRecords.h"

namespace stroketest {

// A cleared, locked buffer of 8 or 32 bits per pixel.
class Buffer {
public:
    Buffer(int width, int height, int bits = 8) : m_width(width), m_height(height) {
        buf32Alloc(&m_h, bits, width, height, 1, nullptr);
        buf32Lock(m_h, BUF32_LOCK_READWRITE, nullptr);
    }
    ~Buffer() {
        // Unlocks until buf32Unlock returns zero, so that locks still held through Handle() are
        // dropped before the buffer is freed.
        while (buf32Unlock(m_h))
            ;
        buf32Free(m_h);
    }
    // The destructor frees the handle, so a copy would free it a second time.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    HBUF32 Handle() const { return m_h; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Reads a single byte, which at 32 bits is only part of the pixel; F() reads the whole one.
    int At(int x, int y) const { return *buf32PointAddr(m_h, x, y); }
    void Set(int x, int y, int v) const { *buf32PointAddr(m_h, x, y) = static_cast<BYTE>(v); }
    // Copies sizeof(float) bytes, so it suits 32-bit buffers only.
    float F(int x, int y) const {
        float v;
        std::memcpy(&v, buf32PointAddr(m_h, x, y), sizeof v);
        return v;
    }
    void SetF(int x, int y, float v) const { std::memcpy(buf32PointAddr(m_h, x, y), &v, sizeof v); }
    long Sum() const {
        long s = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                s += At(x, y);
        return s;
    }
    int Max() const {
        int m = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                m = std::max(m, At(x, y));
        return m;
    }
    int Count() const {
        int n = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                n += At(x, y) != 0;
        return n;
    }

private:
    HBUF32 m_h = nullptr;
    int m_width, m_height;
};

inline tagZNODE Node(double x, double y) {
    tagZNODE n{};
    n.dptNode = n.dptCtlPrev = n.dptCtlNext = tagDPOINT{x, y};
    n.nNodeType = NODE_CUSP;
    n.nHitDetail = 9;
    return n;
}

// A node whose curve controls are both active.
inline tagZNODE CurveNode(double x, double y, double px, double py, double nx, double ny) {
    tagZNODE n = Node(x, y);
    n.dptCtlPrev = tagDPOINT{px, py};
    n.dptCtlNext = tagDPOINT{nx, ny};
    n.bCtlPrev = n.bCtlNext = TRUE;
    return n;
}

// Paths that own their nodes, with the pointer array the stroker takes.
class PathList {
public:
    void Add(std::vector<tagZNODE> nodes, bool closed) {
        m_nodes.push_back(std::move(nodes));
        m_closed.push_back(closed);
    }
    tagZPATH** Paths() {
        // Both arrays are rebuilt here, so the result of an earlier call is no longer valid.
        m_paths.clear();
        m_ptrs.clear();
        m_paths.reserve(m_nodes.size());
        for (size_t i = 0; i < m_nodes.size(); ++i)
            m_paths.push_back(tagZPATH{m_nodes[i].data(), static_cast<INT>(m_nodes[i].size()), 0,
                                       m_closed[i] ? TRUE : FALSE, FALSE});
        // The addresses are taken once m_paths is complete, since a growing vector may move its
        // records.
        for (auto& p : m_paths)
            m_ptrs.push_back(&p);
        return m_ptrs.data();
    }
    int Count() const { return static_cast<int>(m_nodes.size()); }

private:
    std::vector<std::vector<tagZNODE>> m_nodes;
    std::vector<bool> m_closed;
    std::vector<tagZPATH> m_paths;
    std::vector<tagZPATH*> m_ptrs;
};

} // namespace stroketest
