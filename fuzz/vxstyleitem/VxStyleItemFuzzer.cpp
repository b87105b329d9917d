// Takes the input as a style item's archive. A record that reads is
// written again, and what is written reads back to the same item; a short
// record must raise the archive's end-of-file exception and nothing else. Seeds: the
// files in seeds/, an item named "Style" and one with a 300-character name.

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/VxFuzzProgram.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"
#include "vectorapp/style/StyleItem.h"

namespace {

std::vector<uint8_t> Store(const CStyleItem& item) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << item;
        ar.Close();
    }
    std::vector<uint8_t> out(static_cast<size_t>(file.GetLength()));
    file.Seek(0, CFile::begin);
    file.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

// FALSE for a record cut short.
bool Load(const uint8_t* data, size_t size, CStyleItem& item) {
    CMemFile file;
    file.Write(data, static_cast<UINT>(size));
    file.Seek(0, CFile::begin);
    try {
        CArchive ar(&file, CArchive::load);
        ar >> item;
    } catch (CArchiveException* e) {
        CHECK(e->m_cause == CArchiveException::endOfFile);
        e->Delete();
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    vxfuzz::Start();
    CStyleItem item;
    if (!Load(data, size, item))
        return 0;
    // Written again, the item reads back the same (a name stored with a
    // longer length prefix than it needs is written with the short one).
    const std::vector<uint8_t> again = Store(item);
    CStyleItem back;
    CHECK(Load(again.data(), again.size(), back));
    CHECK(std::memcmp(&back.m_style, &item.m_style, sizeof(CzStyle)) == 0);
    CHECK(back.m_nSampleType == item.m_nSampleType && back.m_chSample == item.m_chSample);
    CHECK(back.m_strName == item.m_strName);
    CHECK(Store(back) == again);
    return 0;
}
