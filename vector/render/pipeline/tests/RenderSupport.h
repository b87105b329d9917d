/*
 * Builds the input of a raster pipeline run and holds the buffers it fills. A test adds node lists
 * to Paths, turns them into a tagRASTERSOURCE with Source, and passes the pointers from
 * Planes::Get as the output. Both structs only point into these objects, so Paths, Planes and the
 * style must outlive the call. Afterwards the helpers read sizes, single bytes and lock counts
 * back from the buffers.
 */
#pragma once
// Paths and raster planes for the pipeline's tests.

#include <vector>

#include "platform/suite/z32base/Buf32.h"
#include "vector/render/CzStyle.h"
#include "vector/render/pipeline/RasterRender.h"

namespace rendertest {

// Both control points sit on the node itself, so a path made of such nodes has no curve handles to
// bend its segments.
inline tagZNODE Node(double x, double y) {
    tagZNODE n{};
    n.dptNode = n.dptCtlPrev = n.dptCtlNext = tagDPOINT{x, y};
    n.nNodeType = NODE_CUSP;
    n.nHitDetail = 9;
    return n;
}

// Paths that own their nodes, with the pointer array and the bounds the
// pipeline takes.
class Paths {
public:
    void Add(std::vector<tagZNODE> nodes, bool closed, bool layer = false) {
        m_nodes.push_back(std::move(nodes));
        m_closed.push_back(closed);
        m_layer.push_back(layer);
    }
    void Rect(double l, double t, double r, double b, bool layer = false) {
        Add({Node(l, t), Node(r, t), Node(r, b), Node(l, b)}, true, layer);
    }
    tagRASTERSOURCE Source(const CzStyle& style) {
        // The arrays are rebuilt on each call, so a later Source or Add can leave an earlier
        // result pointing at stale memory.
        m_paths.clear();
        m_ptrs.clear();
        for (size_t i = 0; i < m_nodes.size(); ++i)
            m_paths.push_back(tagZPATH{m_nodes[i].data(), static_cast<INT>(m_nodes[i].size()), 0,
                                       m_closed[i] ? TRUE : FALSE, m_layer[i] ? TRUE : FALSE});
        // Addresses are taken only once m_paths is complete, because push_back may move its
        // elements.
        for (auto& p : m_paths)
            m_ptrs.push_back(&p);
        tagDRECT b{0, 0, 0, 0};
        bool first = true;
        for (const auto& nodes : m_nodes)
            for (const tagZNODE& n : nodes) {
                // The first node seeds the box. Starting from zeros would pull the origin in: a
                // rectangle from 10 to 30 would get left 0. Without nodes the box stays all zero.
                if (first) {
                    b = tagDRECT{n.dptNode.x, n.dptNode.y, n.dptNode.x, n.dptNode.y};
                    first = false;
                }
                b.left = std::min(b.left, n.dptNode.x);
                b.top = std::min(b.top, n.dptNode.y);
                b.right = std::max(b.right, n.dptNode.x);
                b.bottom = std::max(b.bottom, n.dptNode.y);
            }
        return tagRASTERSOURCE{m_ptrs.data(), static_cast<int>(m_ptrs.size()), b, &style, 0};
    }

private:
    std::vector<std::vector<tagZNODE>> m_nodes;
    std::vector<bool> m_closed, m_layer;
    std::vector<tagZPATH> m_paths;
    std::vector<tagZPATH*> m_ptrs;
};

// The ten members of a raster cache, freed at the end.
struct Planes {
    CBuf image, imageMask, transMask, shadow, shadowMask, lineIndex, lineMask, fillMask;
    tagDPOINT imageOffset{0, 0}, shadowOffset{0, 0};

    ~Planes() {
        for (CBuf* b : All())
            b->bufFree();
    }
    tagRASTERPLANES Get() {
        return tagRASTERPLANES{&image,      &imageMask,    &transMask, &imageOffset, &shadow,
                               &shadowMask, &shadowOffset, &lineIndex, &lineMask,    &fillMask};
    }
    std::vector<CBuf*> All() {
        return {&image, &imageMask, &transMask, &shadow, &shadowMask, &lineIndex, &lineMask, &fillMask};
    }
    bool AllEmpty() {
        for (CBuf* b : All())
            if (b->m_hBuf)
                return false;
        return true;
    }
    // Adds up the lock counts of the existing buffers, so 0 means that no lock is left on them.
    int Locks() {
        int n = 0;
        for (CBuf* b : All()) {
            tagBUF32INFO info{};
            if (b->m_hBuf && buf32GetInfo(*b, &info))
                n += info.nLockCount;
        }
        return n;
    }
};

inline int Width(HBUF32 h) {
    int w = 0;
    buf32GetWHU(h, &w, nullptr, nullptr);
    return w;
}
inline int Height(HBUF32 h) {
    int v = 0;
    buf32GetWHU(h, nullptr, &v, nullptr);
    return v;
}
// k picks the byte within the pixel, such as 0 to 2 in a 3-byte image. x and y are not checked
// here.
inline int At(HBUF32 h, int x, int y, int k = 0) {
    buf32Lock(h, BUF32_LOCK_READ, nullptr);
    const int v = buf32PointAddr(h, x, y)[k];
    buf32Unlock(h);
    return v;
}

} // namespace rendertest
