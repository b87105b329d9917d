#pragma once
// The RTF reader under CObjText::fnRTFFileToObject, on a file already open
// in text mode, for the tests and the fuzz target.

#include "platform/base/Export.h"
#include "vector/objects/CObjText.h"

namespace kn {
class TextFile;
}

// The reader's result: 0 done; 1 a group closed that was never opened; 2 no
// memory for a group; 3 the file ended inside a group; 4 an invalid
// hexadecimal digit; 5 an inconsistent table entry; 6 the reader's input
// state went wrong; 7 the file ended inside a keyword. A run of any length
// is read whole. Text put out before
// a failure stays in the object; nothing is relinked.
KN_EXPORT int zvxReadRtf(CObjText& object, kn::TextFile& file, CDC* pDC, RTFFONTPROC fontProc);
