// Reads the input as a path list record through a loading CArchive over a
// CMemFile. A damaged record must end in the archive's end-of-file
// exception, never another failure. A record that reads is checked for the
// state a read path has (exact capacity, nothing selected, hit detail 9),
// written to a new archive and read again: the second reading must take
// every byte and write back the same bytes.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"
#include "vector/paths/objects/CzPaths.h"

namespace {

#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition);                     \
            __builtin_trap();                                                                                \
        }                                                                                                    \
    } while (0)

// Reads a list; false when the record is damaged. *pLeft gets the bytes
// after the record.
bool Read(const uint8_t* data, size_t size, CzPaths& list, ULONGLONG* pLeft) {
    std::vector<BYTE> copy(data, data + size);
    CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
    try {
        CArchive ar(&file, CArchive::load);
        ar >> list;
        *pLeft = ar.GetBytesLeft();
        ar.Close();
    } catch (CArchiveException* e) {
        CHECK(e->m_cause == CArchiveException::endOfFile);
        e->Delete();
        return false;
    }
    return true;
}

std::vector<BYTE> Write(const CzPaths& list) {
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
    CzPaths list;
    ULONGLONG left = 0;
    if (!Read(data, size, list, &left))
        return 0;
    for (int i = 0; i < list.fnGetPathNo(); ++i) {
        const CzPath* p = list.fnGetPath(i);
        CHECK(p->nNodeNo >= 0 && p->nFreeNodeNo == 0);
        CHECK((p->nNodeNo == 0) == (p->pNode == nullptr));
        CHECK(p->fnGetSelNodeNo() == 0);
        for (int j = 0; j < p->nNodeNo; ++j)
            CHECK(p->pNode[j].bSelected == 0 && p->pNode[j].nHitDetail == 9 && p->pNode[j].nReserved == 0);
        p->fnGetBoundingRect();
    }

    const std::vector<BYTE> first = Write(list);
    // Every record is written back at the size it was read.
    CHECK(first.size() == size - left);
    CzPaths again;
    CHECK(Read(first.data(), first.size(), again, &left));
    CHECK(left == 0);
    CHECK(again.fnGetPathNo() == list.fnGetPathNo());
    const std::vector<BYTE> second = Write(again);
    CHECK(second == first);
    return 0;
}
