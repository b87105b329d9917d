// Reads the input twice: as a stored text (operator>> of CzText) and as a
// text object's document record (CObjText::Serialize), each through a
// loading CArchive over a CMemFile. A damaged record must end in an archive
// or memory exception. A text that reads has its words and lines covering
// its characters; an object that reads replays its commands on the paths
// it read. Both are then written and read again: the reading takes every
// byte and the second writing equals the first.
//
// Seeds: the hex fixtures under testdata/vectext turned into bytes
// (text-ab-cd.hex and textobject.hex).

#include <cstdint>
#include <functional>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"
#include "platform/mfc/tests/ArchiveBytes.h"
#include "vector/objects/CObjText.h"

namespace {

using Bytes = std::vector<BYTE>;

// Runs load over the bytes; false when the record is damaged. *pLeft gets
// the bytes after it.
bool Read(const Bytes& bytes, const std::function<void(CArchive&)>& load, ULONGLONG* pLeft) {
    Bytes copy(bytes);
    CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
    try {
        CArchive ar(&file, CArchive::load);
        load(ar);
        *pLeft = ar.GetBytesLeft();
        ar.Close();
    } catch (CException* e) {
        CHECK(e->IsKindOf(RUNTIME_CLASS(CArchiveException)) || e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
        e->Delete();
        return false;
    }
    return true;
}

Bytes Write(const std::function<void(CArchive&)>& store) {
    return mfctest::Store(store);
}

// Words cover the characters and lines the words, in order.
void CheckLayout(const CzText& t) {
    int next = 0;
    for (int w = 0; w < t.fnGetTotalWords(); ++w) {
        const CzWord* word = t.fnGetWord(w);
        CHECK(word->first == next && word->last >= word->first);
        next = word->last + 1;
    }
    CHECK(next == t.fnGetCharNo());
    next = 0;
    for (int l = 0; l < t.fnGetTotalLines(); ++l) {
        const CzLine* line = t.fnGetLine(l);
        CHECK(line->first == next && line->last >= line->first);
        next = line->last + 1;
    }
    CHECK(next == t.fnGetTotalWords());
}

void FuzzText(const Bytes& input) {
    CzText text;
    ULONGLONG left = 0;
    if (!Read(input, [&](CArchive& ar) { ar >> text; }, &left))
        return;
    CheckLayout(text);
    const Bytes first = Write([&](CArchive& ar) { ar << text; });
    CzText again;
    CHECK(Read(first, [&](CArchive& ar) { ar >> again; }, &left));
    CHECK(left == 0);
    CHECK(again.fnGetCharNo() == text.fnGetCharNo());
    CHECK(Write([&](CArchive& ar) { ar << again; }) == first);
}

void FuzzObject(const Bytes& input) {
    CObjText obj;
    ULONGLONG left = 0;
    if (!Read(input, [&](CArchive& ar) { obj.Serialize(ar); }, &left))
        return;
    CheckLayout(*obj.fnGetText());
    const Bytes first = Write([&](CArchive& ar) { obj.Serialize(ar); });
    CObjText again;
    CHECK(Read(first, [&](CArchive& ar) { again.Serialize(ar); }, &left));
    CHECK(left == 0);
    CHECK(again.fnGetCmdListSize() == obj.fnGetCmdListSize());
    CHECK(Write([&](CArchive& ar) { again.Serialize(ar); }) == first);
    // A replay may refuse what it is given, never break.
    obj.fnApplyCmdList();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes input(data, data + size);
    FuzzText(input);
    FuzzObject(input);
    return 0;
}
