#pragma once
// The documents the file tests write: three objects (an outlined square, an
// animated triangle with a shadow, a curved blob), the first two grouped
// from version 87 on, with a preview and data after the list.

#include "vector/objects/tests/ZvxTestSupport.h"

namespace zvxtest {

// The three objects as they are at time 0.
std::vector<ObjSpec> ThreeObjects();
// The document of a version: grouped objects from 87, and in 85 and 86 the
// animated object stored at time 0.5 with its start paths.
DocSpec ThreeObjectDoc(uint32_t version, bool preview);
// The same content built in code, grouped as the version has it.
void BuildThreeObjects(CvxObjs& list, uint32_t version);
// Blocks ending inside a node and inside a style record, stored and
// deflated in turn.
void CutInsideRecords(DocSpec& spec);

} // namespace zvxtest
