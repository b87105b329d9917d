/*
 * Builds vector objects node by node and carries pixels between render buffers, memory and binary
 * Netpbm files. FromBuffer copies a buffer through Pixels into a Netpbm, which WriteNetpbm stores
 * and ReadNetpbm loads back. Pixels stay packed row after row without padding, so a loaded image
 * can be compared byte for byte with a rendered one.
 */
#pragma once
// Graphic objects for the composition tests, and the PPM and PGM files of
// their golden images.

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vector/render/CzGraphics.h"
#include "vector/render/pipeline/tests/RenderSupport.h"

namespace graphicstest {

using rendertest::Node;

inline void AddPath(CzGraphics& g, const std::vector<tagZNODE>& nodes, bool closed, bool layer = false) {
    auto* p = new CzPath;
    for (const tagZNODE& n : nodes)
        p->fnAppendNode(CzNode(n));
    p->bClosed = closed ? TRUE : FALSE;
    p->bLayer = layer ? TRUE : FALSE;
    g.fnAddPath(p);
}

// The corners run (l, t), (r, t), (r, b), (l, b); the closed flag supplies the fourth side, so the
// first node is not repeated.
inline void AddRect(CzGraphics& g, double l, double t, double r, double b) {
    AddPath(g, {Node(l, t), Node(r, t), Node(r, b), Node(l, b)}, true);
}

inline void SetStyle(CzGraphics& g, const CzStyle& s) {
    g.fnSetStyle(&s, 0xFFFF);
}

// A buffer's pixels, row after row.
inline std::vector<BYTE> Pixels(HBUF32 h) {
    int w = 0, hgt = 0, bytes = 0;
    buf32GetWHU(h, &w, &hgt, &bytes);
    // Widening the first factor keeps the whole product out of int arithmetic.
    std::vector<BYTE> v(static_cast<size_t>(w) * hgt * bytes);
    if (!v.empty())
        buf32GetMem(h, 0, 0, w, hgt, v.data());
    return v;
}

// A binary PPM (3 bytes a pixel) or PGM (1 byte).
struct Netpbm {
    int width = 0, height = 0, channels = 0;
    std::vector<BYTE> pixels;
};

inline bool ReadNetpbm(const std::string& path, Netpbm* out) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(f >> magic >> out->width >> out->height >> maxval) || maxval != 255 ||
        (magic != "P6" && magic != "P5"))
        return false;
    // Extraction stops right after 255; the one whitespace byte that ends the header must go, or
    // the pixels would be read one byte out of place.
    f.get();
    out->channels = magic == "P6" ? 3 : 1;
    out->pixels.resize(static_cast<size_t>(out->width) * out->height * out->channels);
    f.read(reinterpret_cast<char*>(out->pixels.data()), static_cast<std::streamsize>(out->pixels.size()));
    // A file with too few pixel bytes fails here; bytes after the last pixel are ignored.
    return static_cast<size_t>(f.gcount()) == out->pixels.size();
}

inline bool WriteNetpbm(const std::string& path, const Netpbm& img) {
    std::ofstream f(path, std::ios::binary);
    f << (img.channels == 3 ? "P6" : "P5") << "\n" << img.width << " " << img.height << "\n255\n";
    f.write(reinterpret_cast<const char*>(img.pixels.data()),
            static_cast<std::streamsize>(img.pixels.size()));
    return static_cast<bool>(f);
}

inline Netpbm FromBuffer(HBUF32 h) {
    Netpbm img;
    buf32GetWHU(h, &img.width, &img.height, &img.channels);
    img.pixels = Pixels(h);
    return img;
}

} // namespace graphicstest
