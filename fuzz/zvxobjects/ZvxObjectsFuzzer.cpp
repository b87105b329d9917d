// Reads the input as an object list archive (operator>> of CvxObjs) through
// a loading CArchive over a CMemFile. A damaged archive must end in an
// archive or memory exception with no object left in the list. A list that
// reads is at time 0 with its groups rebuilt; it is moved to a time and
// back (within the limits of ZvxFuzzLimits.h), then written and read twice: the readings take every byte, and
// the last writing equals the first.
//
// Seeds: the object library's tests write the test writer's object lists
// into the folder named by KINOVIA_FUZZ_SEEDS.

#include <cstdint>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/zvxobjects/ZvxFuzzLimits.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"
#include "vector/objects/CvxObjs.h"

namespace {

struct OwnedList : CvxObjs {
    ~OwnedList() override { fnDeleteAll(); }
};

// Reads a list; false when the archive is damaged. *pLeft gets the bytes
// after it.
bool Read(const std::vector<BYTE>& bytes, CvxObjs& list, ULONGLONG* pLeft) {
    std::vector<BYTE> copy(bytes);
    CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
    try {
        CArchive ar(&file, CArchive::load);
        ar >> list;
        *pLeft = ar.GetBytesLeft();
        ar.Close();
    } catch (CException* e) {
        CHECK(e->IsKindOf(RUNTIME_CLASS(CArchiveException)) || e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
        e->Delete();
        CHECK(list.fnGetObjNo() == 0);
        return false;
    }
    return true;
}

std::vector<BYTE> Write(const CvxObjs& list) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << list;
        ar.Close();
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    if (!bytes.empty())
        file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OwnedList list;
    ULONGLONG left = 0;
    if (!Read(std::vector<BYTE>(data, data + size), list, &left))
        return 0;
    CHECK(list.fnGetCurTime() == 0.0);
    const int n = list.fnGetObjNo();
    for (int i = 0; i < n; ++i) {
        CvxObj* o = list.fnGetObj(i);
        CHECK(!o->fnIsSelected() && !o->fnIsHidden() && o->fnGetCurTime() == 0.0);
        int steps = 0;
        for (CzGroupLink* m = o->fnGetFirstGroupObj(); m; m = m->fnGetNextGroupObj())
            CHECK(++steps <= n);
    }
    // Through time and back; a key that does not verify may refuse a time,
    // leaving the list where it was.
    if (zvxfuzz::ModerateRoutes(list)) {
        if (!list.fnGoTo(0.37))
            CHECK(list.fnGetCurTime() == 0.0);
        if (!list.fnGoTo(0.0))
            return 0;
    }

    // Every rebuild reverses each group's children, so the writing after
    // two readings is the first one again.
    const std::vector<BYTE> first = Write(list);
    OwnedList again, twice;
    CHECK(Read(first, again, &left));
    CHECK(left == 0);
    CHECK(again.fnGetObjNo() == n);
    const std::vector<BYTE> second = Write(again);
    CHECK(second.size() == first.size());
    CHECK(Read(second, twice, &left));
    CHECK(Write(twice) == first);
    return 0;
}
