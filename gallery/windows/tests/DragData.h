#pragma once
// Gallery item data as other windows and programs offer it: data objects
// of given blocks, the shell's file lists, and the records the item views
// write.

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "gallery/core/CZFolder.h"
#include "gallery/core/CZItem.h"
#include "gallery/windows/ItemTransfer.h"
#include "platform/kernel/Memory.h"
#include "platform/mfc/AfxOle.h"
#include "platform/mfc/CSharedFile.h"
#include "platform/user/Drops.h"

namespace galwin {

inline HGLOBAL Block(const std::vector<BYTE>& bytes) {
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(::GlobalLock(h), bytes.data(), bytes.size());
    ::GlobalUnlock(h);
    return h;
}

// A data object offering these blocks.
struct Offer {
    COleDataSource source;
    COleDataObject data;
    Offer(std::initializer_list<std::pair<CLIPFORMAT, std::vector<BYTE>>> blocks) {
        for (const auto& [format, bytes] : blocks)
            source.CacheGlobalData(format, Block(bytes));
        data.Attach(source.GetDataObject(TRUE), TRUE);
    }
};

inline std::vector<BYTE> DropList(const std::vector<BYTE>& names, BOOL wide, DWORD offset = sizeof(DROPFILES)) {
    DROPFILES d{};
    d.pFiles = offset;
    d.fWide = wide;
    std::vector<BYTE> b(sizeof d + names.size(), 0);
    std::memcpy(b.data(), &d, sizeof d);
    for (size_t i = 0; i < names.size(); ++i)
        b[sizeof d + i] = names[i];
    return b;
}

inline std::vector<BYTE> Narrow(const std::string& s) {
    return std::vector<BYTE>(s.begin(), s.end());
}

// A folder written as the item views write their records: its header
// (tag 2) or its record (tag 1 or 3).
inline std::vector<BYTE> Written(CZFolder& record, int tag) {
    CSharedFile file;
    {
        CArchive ar(&file, CArchive::store, 4096);
        ar.m_bForceFlat = tag;
        if (tag == 2)
            record.SerializeGetHeader(ar);
        else
            record.FirstSerialize(ar);
        ar.Close();
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

// The record of these items as the item views write it.
inline std::vector<BYTE> Record(std::initializer_list<CZItem*> items, int tag, DWORD trusty = 0) {
    CZFolder record(gallery::ApplicationName(), trusty, 0, 0);
    for (CZItem* item : items)
        record.AddItem(item, 0);
    std::vector<BYTE> bytes = Written(record, tag);
    record.GetItemArray()->RemoveAll();
    return bytes;
}

} // namespace galwin
