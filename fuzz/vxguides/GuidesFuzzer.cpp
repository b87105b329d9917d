// Takes the input as a guide list record and, separately, as a grid record,
// as a document file holds them. A record that loads stores again to bytes
// that load to the same guides and grid; every count read is backed by the
// bytes that were there, and snap distances are never negative or NaN.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/mfc/Afx.h"
#include "platform/mfc/tests/ArchiveBytes.h"
#include "vectorapp/view/GuideList.h"

namespace {

using mfctest::Bytes;

template <class T> bool LoadFrom(const Bytes& bytes, T& target) {
    try {
        mfctest::Load(bytes, [&](CArchive& ar) { target.Serialize(ar); });
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return true;
}

template <class T> Bytes StoreOf(T& source) {
    return mfctest::Store([&](CArchive& ar) { source.Serialize(ar); });
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    const Bytes input(data, data + size);

    CGuideList guides;
    if (LoadFrom(input, guides)) {
        const size_t n = static_cast<size_t>(guides.fnGetHorzCount() + guides.fnGetVertCount());
        CHECK(24 + 12 * n <= size);
        CHECK(guides.m_dSnap >= 0);
        for (int i = 0; i < guides.fnGetHorzCount(); ++i)
            CHECK(guides.fnGetHorz(i).nCount >= 1);
        const Bytes stored = StoreOf(guides);
        CHECK(stored.size() == 24 + 12 * n);
        CGuideList again;
        CHECK(LoadFrom(stored, again));
        CHECK(again.fnGetHorzCount() == guides.fnGetHorzCount());
        CHECK(again.fnGetVertCount() == guides.fnGetVertCount());
        for (int i = 0; i < guides.fnGetVertCount(); ++i)
            CHECK(SameBits(again.fnGetVert(i).dPos, guides.fnGetVert(i).dPos));
        CHECK(StoreOf(again) == stored);
    }

    CGridInfo grid;
    if (LoadFrom(input, grid)) {
        CHECK(size >= 36);
        CHECK(grid.m_dSnap >= 0);
        const Bytes stored = StoreOf(grid);
        CHECK(stored.size() == 36);
        CHECK(std::memcmp(stored.data(), input.data(), 28) == 0);
        CGridInfo again;
        CHECK(LoadFrom(stored, again));
        CHECK(StoreOf(again) == stored);
    }
    return 0;
}
