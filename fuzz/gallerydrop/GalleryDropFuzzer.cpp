// What another program may drop on a gallery window: the input is read as
// a shell file list and as the record of a drag of items (header, folder
// record with host data and films), as the window reads them.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "gallery/core/CZFolder.h"
#include "gallery/core/CZItem.h"
#include "gallery/windows/ItemTransfer.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> names;
    if (gallery::ReadDropFileList(data, size, names))
        for (const std::string& n : names)
            CHECK(!n.empty() && n.size() <= 2 * size); // wide names grow by half in UTF-8
    else
        CHECK(names.empty());

    for (int tag : {2, 3}) {
        CMemFile file;
        file.Write(data, static_cast<UINT>(size));
        file.SeekToBegin();
        CZFolder record;
        try {
            CArchive ar(&file, CArchive::load, 4096);
            ar.m_bForceFlat = tag;
            if (tag == 2)
                record.SerializeGetHeader(ar);
            else
                record.FirstSerialize(ar);
            ar.Close();
        } catch (CException* e) {
            e->Delete();
        }
        record.SetDeleteFlag();
    }
    return 0;
}
