// Takes the input as the host data of a production-library item and reads
// it as objects, a style, a moving path and an envelope; a style that reads
// of moderate rasters is written into a new item and read back. Objects and
// envelopes that read are not drawn: the border stroker takes minutes over
// some degenerate curves a hostile item holds. Seeds: the files in seeds/,
// one item of each kind as the program writes it.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzCheck.h"
#include "fuzz/VxFuzzProgram.h"
#include "gallery/core/CZItem.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CvxObjs.h"
#include "vector/paths/objects/CzEnvelope.h"
#include "vector/paths/objects/CzMotionPath.h"
#include "vector/render/pipeline/RasterEstimate.h"
#include "vectorapp/library/VxLibItem.h"
#include "vectorapp/style/StyleItem.h"

namespace {

void Give(CZItem& item, const uint8_t* data, size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (size)
        std::memcpy(block, data, size);
    item.ChangeBlackBox(block, static_cast<UINT>(size));
}

bool Refused() {
    const int code = c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    c32ResetDLLErrInfo();
    return code != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    vxfuzz::Start();
    CZItem item;
    Give(item, data, size);

    CvxObjs objs;
    if (LoadObjectsFromItem(&item, objs)) {
        objs.fnDeleteAll();
    } else {
        CHECK(Refused());
        CHECK(objs.fnGetObjNo() == 0);
    }
    c32ResetDLLErrInfo();

    CStyleItem style;
    if (LoadStyleFromItem(&item, style)) {
        // A damaged style can ask for rasters of gigabytes, which the
        // renderer refuses only once the allocation fails: such a sample is
        // not drawn.
        const tagDRECT sample{0, 0, 100, 100};
        CZItem again;
        if (EstimateRasterMemory(style.m_style, sample, 1) <= (64 << 20) && FillStyleItem(style, &again)) {
            CStyleItem back;
            CHECK(LoadStyleFromItem(&again, back));
            CHECK(std::memcmp(&back.m_style, &style.m_style, sizeof(CzStyle)) == 0);
        }
    } else {
        CHECK(Refused());
    }
    c32ResetDLLErrInfo();

    CzMotionPath motion;
    if (!LoadMotionFromItem(&item, motion))
        CHECK(Refused());
    c32ResetDLLErrInfo();

    CzEnvelope envelope;
    if (!LoadEnvelopeFromItem(&item, envelope))
        CHECK(Refused());
    c32ResetDLLErrInfo();
    return 0;
}
