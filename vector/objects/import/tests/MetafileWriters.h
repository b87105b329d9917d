/*
 * Builds metafiles byte by byte in memory and hands them to tests as plain byte vectors. The
 * record methods of Emf and Wmf append finished records in call order, so drawing state has to be
 * set before the shapes that use it. Build then frames those records with a header and an end
 * record, taking the counts, sizes and plain members as they stand at that moment. It leaves the
 * writer unchanged, so more records can follow and Build can run again. WriteFile puts the bytes
 * on disk for the code under test to open.
 */
#pragma once
// Writers of enhanced and Windows metafiles for the import tests: records
// laid out as the formats describe them, written to files the tests name.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace importtest {

using Bytes = std::vector<uint8_t>;

// Lowest byte first, whatever the byte order of the host: 0x464D4520 goes out as 20 45 4D 46.
inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Copies the float's bit pattern, so that a float can be passed among the 32-bit parameters of
// Emf::Rec: 1.0f becomes 0x3F800000.
inline uint32_t Bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}
// Wraps negatives to two's complement, -1 to 0xFFFFFFFF. A non-constant int in a braced list of
// uint32_t would otherwise be a narrowing error.
inline uint32_t U(int v) {
    return static_cast<uint32_t>(v);
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Enhanced metafiles: a header whose frame is `frame` reference pixels wide
// and high (10 pixels a millimetre), the records, EMR_EOF.
struct Emf {
    std::vector<Bytes> records;
    // Written to the header as it is, not counted from the records: raise it when a test creates
    // more objects. Handle 0 is reserved by the format.
    uint16_t handles = 8;
    int frame = 100;
    // The size field counts its own 8-byte prefix: three parameters make 8 + 4 * 3 = 20 bytes.
    void Rec(uint32_t type, std::initializer_list<uint32_t> params) {
        Bytes r;
        Put32(r, type);
        Put32(r, static_cast<uint32_t>(8 + 4 * params.size()));
        for (uint32_t p : params)
            Put32(r, p);
        records.push_back(r);
    }
    // Pads the record to a multiple of four bytes, then stores the padded length at offset 4. The
    // caller must have put the type and a 4-byte placeholder there, so r needs at least 8 bytes.
    void Raw(Bytes r) {
        while (r.size() % 4)
            r.push_back(0);
        uint32_t n = static_cast<uint32_t>(r.size());
        std::memcpy(r.data() + 4, &n, 4);
        records.push_back(std::move(r));
    }
    // A POLY* record: bounds, count, then 32-bit or 16-bit points.
    void Poly(uint32_t type, std::vector<std::pair<int, int>> pts, bool small = false) {
        Bytes r;
        Put32(r, type);
        // Placeholder for the size, which Raw fills in at the end; the bounds after it stay zero.
        Put32(r, 0);
        for (int i = 0; i < 4; ++i)
            Put32(r, 0);
        Put32(r, static_cast<uint32_t>(pts.size()));
        for (auto [x, y] : pts) {
            if (small) {
                Put16(r, static_cast<uint16_t>(x));
                Put16(r, static_cast<uint16_t>(y));
            } else {
                Put32(r, U(x));
                Put32(r, U(y));
            }
        }
        Raw(r);
    }
    // After the bounds come the number of polygons, the total of points, the count of each polygon
    // and then the points of all polygons in one run. Two triangles give 2, 6, 3, 3 and six
    // points.
    void PolyPoly(uint32_t type, std::vector<std::vector<std::pair<int, int>>> polys, bool small = false) {
        Bytes r;
        Put32(r, type);
        Put32(r, 0);
        for (int i = 0; i < 4; ++i)
            Put32(r, 0);
        Put32(r, static_cast<uint32_t>(polys.size()));
        uint32_t total = 0;
        for (auto& p : polys)
            total += static_cast<uint32_t>(p.size());
        Put32(r, total);
        for (auto& p : polys)
            Put32(r, static_cast<uint32_t>(p.size()));
        for (auto& p : polys)
            for (auto [x, y] : p) {
                if (small) {
                    Put16(r, static_cast<uint16_t>(x));
                    Put16(r, static_cast<uint16_t>(y));
                } else {
                    Put32(r, U(x));
                    Put32(r, U(y));
                }
            }
        Raw(r);
    }
    void PolyDraw(std::vector<std::pair<int, int>> pts, std::vector<uint8_t> types) {
        Bytes r;
        Put32(r, 56); // EMR_POLYDRAW
        Put32(r, 0);
        for (int i = 0; i < 4; ++i)
            Put32(r, 0);
        Put32(r, static_cast<uint32_t>(pts.size()));
        for (auto [x, y] : pts) {
            Put32(r, U(x));
            Put32(r, U(y));
        }
        // One type byte per point follows the points, so this record can end off a 4-byte
        // boundary: three points make 24 + 4 + 24 + 3 = 55 bytes, which Raw pads to 56.
        r.insert(r.end(), types.begin(), types.end());
        Raw(r);
    }
    Bytes Build() const {
        Bytes out;
        Put32(out, 1);
        Put32(out, 88);
        // The bounds are inclusive device pixels, hence the - 1; the frame below is in hundredths
        // of a millimetre, so 100 pixels are 10 mm or 1000 units.
        for (int v : {0, 0, frame - 1, frame - 1})
            Put32(out, U(v));
        for (int v : {0, 0, frame * 10, frame * 10})
            Put32(out, U(v));
        Put32(out, 0x464D4520);
        Put32(out, 0x10000);
        Put32(out, 0); // nBytes, below
        // The header and the end record count as records too.
        Put32(out, static_cast<uint32_t>(records.size() + 2));
        Put16(out, handles);
        Put16(out, 0);
        // No description and no palette, then a reference device of 1000 by 1000 pixels on 100 by
        // 100 mm. These seven values bring the header to its stated 88 bytes.
        for (int v : {0, 0, 0, 1000, 1000, 100, 100})
            Put32(out, U(v));
        for (const Bytes& r : records)
            out.insert(out.end(), r.begin(), r.end());
        for (uint32_t v : {14u, 20u, 0u, 16u, 20u})
            Put32(out, v);
        // The file size is known only once the end record is in; it goes to offset 48, where the
        // zero was written.
        uint32_t n = static_cast<uint32_t>(out.size());
        std::memcpy(out.data() + 48, &n, 4);
        return out;
    }
};

// Windows metafiles; record parameters as the format stores them (last to
// first).
struct Wmf {
    Bytes body;
    uint16_t objects = 8;
    // In 16-bit words. It starts at 3, the length of the end record, which is the largest one when
    // the body is empty.
    uint32_t maxRecord = 3;
    // Sizes here are in 16-bit words: two for the size itself, one for the function, one per
    // parameter. Negative parameters keep their low 16 bits, -1000 becoming 0xFC18.
    void Rec(uint16_t function, std::initializer_list<int> params) {
        uint32_t words = static_cast<uint32_t>(3 + params.size());
        Put32(body, words);
        Put16(body, function);
        for (int p : params)
            Put16(body, static_cast<uint16_t>(p));
        maxRecord = std::max(maxRecord, words);
    }
    // Points follow the count in x, y order.
    void Poly(uint16_t function, std::vector<std::pair<int, int>> pts) {
        uint32_t words = static_cast<uint32_t>(4 + 2 * pts.size());
        Put32(body, words);
        Put16(body, function);
        Put16(body, static_cast<uint16_t>(pts.size()));
        for (auto [x, y] : pts) {
            Put16(body, static_cast<uint16_t>(x));
            Put16(body, static_cast<uint16_t>(y));
        }
        maxRecord = std::max(maxRecord, words);
    }
    void PolyPolygon(std::vector<std::vector<std::pair<int, int>>> polys) {
        size_t total = 0;
        for (auto& p : polys)
            total += p.size();
        // Two triangles take 4 + 2 + 2 * 6 = 18 words: the prefix and polygon count, a point count
        // for each polygon, and the coordinates.
        uint32_t words = static_cast<uint32_t>(4 + polys.size() + 2 * total);
        Put32(body, words);
        Put16(body, 0x0538);
        Put16(body, static_cast<uint16_t>(polys.size()));
        for (auto& p : polys)
            Put16(body, static_cast<uint16_t>(p.size()));
        for (auto& p : polys)
            for (auto [x, y] : p) {
                Put16(body, static_cast<uint16_t>(x));
                Put16(body, static_cast<uint16_t>(y));
            }
        maxRecord = std::max(maxRecord, words);
    }
    Bytes Build() const {
        // The end record goes on a copy, so body stays open for more records.
        Bytes b = body;
        Put32(b, 3);
        Put16(b, 0);
        Bytes out;
        Put16(out, 1);
        Put16(out, 9);
        Put16(out, 0x300);
        // Total length in words, header included: an empty body gives (18 + 6) / 2 = 12.
        Put32(out, static_cast<uint32_t>((18 + b.size()) / 2));
        Put16(out, objects);
        Put32(out, maxRecord);
        Put16(out, 0);
        out.insert(out.end(), b.begin(), b.end());
        return out;
    }
    // With the 22-byte placeable header in front.
    Bytes Placeable(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t inch) const {
        Bytes out;
        Put32(out, 0x9AC6CDD7);
        Put16(out, 0);
        for (int16_t v : {left, top, right, bottom})
            Put16(out, static_cast<uint16_t>(v));
        Put16(out, inch);
        Put32(out, 0);
        // XOR of the ten words written so far, so it has to be taken before the checksum itself is
        // appended.
        uint16_t sum = 0;
        for (size_t i = 0; i < out.size(); i += 2)
            sum ^= static_cast<uint16_t>(out[i] | (out[i + 1] << 8));
        Put16(out, sum);
        Bytes body = Build();
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

} // namespace importtest
