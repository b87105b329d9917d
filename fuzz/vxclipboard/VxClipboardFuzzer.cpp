// Takes the input as the vector program's object clipboard block (count,
// time, object list). The reader stays within the bytes, takes only vector
// objects and hands out a whole list or none; its time is one the document
// can go to. A list that was read is written again, and that block reads
// back to as many objects.
//
// Seeds: blocks the program's Copy wrote, in seeds/.

#include <cstdint>

#include "fuzz/VxFuzzProgram.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vectorapp/view/VxObjBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vxfuzz::Start();
    CvxObjs objs;
    double t = -1;
    if (!VxReadObjBlock(data, size, objs, &t)) {
        CHECK(objs.fnGetObjNo() == 0);
    } else {
        CHECK(t >= 0.0 && t <= 1.0);
        HGLOBAL again = VxWriteObjBlock(objs, t);
        CHECK(again != nullptr);
        CvxObjs back;
        const auto* p = static_cast<const BYTE*>(::GlobalLock(again));
        CHECK(VxReadObjBlock(p, ::GlobalSize(again), back, nullptr));
        CHECK(back.fnGetObjNo() == objs.fnGetObjNo());
        ::GlobalUnlock(again);
        ::GlobalFree(again);
        back.fnDeleteAll();
    }
    objs.fnDeleteAll();
    c32ResetDLLErrInfo();
    return 0;
}
