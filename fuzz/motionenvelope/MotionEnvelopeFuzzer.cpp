// The first byte picks the record (a motion path, an envelope or a
// distort); the rest is read through a loading CArchive over a CMemFile. A
// damaged record must end in one of the archive's exceptions, never another
// failure. A record that reads is written again and read back: the bytes
// must be the same. What was read is then used: timing along the route,
// snapping keys to frames, and the envelope or distortion applied to a
// small path list (which must end, whatever the outline holds).

#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"
#include "vector/paths/objects/CzDistort.h"
#include "vector/paths/objects/CzEnvelope.h"
#include "vector/paths/objects/CzMotionPath.h"

namespace {

template <class T> bool Read(const uint8_t* data, size_t size, T& object) {
    std::vector<BYTE> copy(data, data + size);
    CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
    try {
        CArchive ar(&file, CArchive::load);
        ar >> object;
        ar.Close();
    } catch (CArchiveException* e) {
        CHECK(e->m_cause == CArchiveException::endOfFile || e->m_cause == CArchiveException::badClass ||
              e->m_cause == CArchiveException::badIndex || e->m_cause == CArchiveException::badSchema);
        e->Delete();
        return false;
    }
    return true;
}

template <class T> std::vector<BYTE> Write(const T& object) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << object;
        ar.Close();
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    if (!bytes.empty())
        file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

template <class T> void RoundTrip(const T& object) {
    const std::vector<BYTE> first = Write(object);
    T again;
    CHECK(Read(first.data(), first.size(), again));
    CHECK(Write(again) == first);
}

// A circle and a triangle inside (0, 0, 100, 100).
void Shapes(CzPaths& list) {
    list.fnSetPathNo(2);
    const double k = 0.5522847498 * 30;
    const double pts[4][6] = {{80, 50, 80, 50 - k, 80, 50 + k},
                              {50, 80, 50 + k, 80, 50 - k, 80},
                              {20, 50, 20, 50 + k, 20, 50 - k},
                              {50, 20, 50 - k, 20, 50 + k, 20}};
    for (const auto& p : pts) {
        CzNode n;
        n.dptNode = {p[0], p[1]};
        n.dptCtlPrev = {p[2], p[3]};
        n.dptCtlNext = {p[4], p[5]};
        n.bCtlPrev = n.bCtlNext = TRUE;
        n.nNodeType = NODE_SMOOTH;
        list.fnGetPath(0)->fnAppendNode(n);
    }
    list.fnGetPath(0)->bClosed = TRUE;
    for (const tagDPOINT& p : {tagDPOINT{0, 100}, tagDPOINT{100, 100}, tagDPOINT{50, 0}}) {
        CzNode n;
        n.dptNode = n.dptCtlPrev = n.dptCtlNext = p;
        list.fnGetPath(1)->fnAppendNode(n);
    }
    list.fnGetPath(1)->bClosed = TRUE;
}

void UseMotion(CzMotionPath& m) {
    try {
        for (double t : {0.0, 0.3, 0.5, 1.0})
            m.fnGetOffset(t, 0.0);
        CzMotionKey out;
        m.fnGetKey(0.4, &out);
        m.fnHaveAnimation();
        m.fnRemapKeys(11);
        m.fnReverseMotion();
    } catch (CMemoryException* e) {
        // A null key is the class library's memory exception.
        e->Delete();
    }
}

// Reads an envelope or a distort, round-trips it and applies it to the
// shapes.
template <class T, class Apply> void Deform(const uint8_t* data, size_t size, Apply apply) {
    T deformation;
    if (!Read(data, size, deformation))
        return;
    RoundTrip(deformation);
    CzPaths list;
    Shapes(list);
    apply(deformation, list, CRectd(0, 0, 100, 100));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t kind = data[0] % 3;
    ++data;
    --size;
    if (kind == 0) {
        CzMotionPath m;
        if (!Read(data, size, m))
            return 0;
        RoundTrip(static_cast<const CzMotionPath&>(m));
        UseMotion(m);
    } else if (kind == 1) {
        Deform<CzEnvelope>(data, size, [](CzEnvelope& e, CzPaths& list, const CRectd& rc) {
            // Edge points by arc length measure the outline.
            e.fnApplyEnvelope(&list, nullptr, &rc);
        });
    } else {
        Deform<CzDistort>(data, size, [](CzDistort& d, CzPaths& list, const CRectd& rc) {
            d.fnApplyDistort(&list, nullptr, &rc);
        });
    }
    return 0;
}
