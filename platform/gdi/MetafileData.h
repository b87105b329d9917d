#pragma once
// The objects behind metafile handles.

#include <vector>

#include "platform/gdi/GdiObject.h"

namespace kn {

class EnhMetaFileObject : public GdiObject {
public:
    DWORD Type() const override { return OBJ_ENHMETAFILE; }
    std::vector<BYTE> bytes; // checked: header, records, EMR_EOF last
};

class MetaFileObject : public GdiObject {
public:
    DWORD Type() const override { return OBJ_METAFILE; }
    std::vector<BYTE> bytes; // checked: header and records
};

// The length of a sound enhanced metafile at the start of the bytes, 0 when
// it is not one.
size_t CheckEnhMetaFile(const BYTE* bits, size_t size);

} // namespace kn
