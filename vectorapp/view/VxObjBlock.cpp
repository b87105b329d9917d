// The object clipboard's block, written and read.

#include "vectorapp/view/VxObjBlock.h"

#include <cmath>
#include <cstdint>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CMemFile.h"
#include "platform/mfc/CSharedFile.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"

HGLOBAL VxWriteObjBlock(const CvxObjs& objs, double dTime) {
    try {
        CSharedFile file(0x2002u, 4096);
        {
            // The archive buffers its output, so it is closed and its scope ended before the
            // file's memory is detached; otherwise the block could lack its last bytes.
            CArchive ar(&file, CArchive::store, 4096);
            ar << static_cast<int32_t>(objs.fnGetObjNo()) << dTime << objs;
            ar.Close();
        }
        return file.Detach();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    // Both handlers fall through to here, so any exception is reported as the same out-of-memory
    // error.
    c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, 16008, 15, 1);
    return nullptr;
}

BOOL VxReadObjBlock(const BYTE* pData, size_t nSize, CvxObjs& objs, double* pTime) {
    objs.fnRemoveAll();
    // The fixed head takes 4 + 8 = 12 bytes; the upper limit keeps the cast to UINT below from
    // truncating the size.
    if (!pData || nSize < sizeof(int32_t) + sizeof(double) || nSize > 0x7FFFFFFFu)
        return FALSE;
    try {
        CMemFile file(const_cast<BYTE*>(pData), static_cast<UINT>(nSize));
        CArchive ar(&file, CArchive::load, 4096);
        int32_t count = 0;
        double t = 0;
        ar >> count >> t;
        // The list's reader takes only vector objects, checks its counts
        // against the bytes left and deletes what it read when it fails.
        ar >> objs;
        ar.Close();
        file.Detach();
        // A bad time does not reject the block: NaN, -0.2 or 1.5 becomes 0 and the objects are
        // kept.
        if (!std::isfinite(t) || t < 0.0 || t > 1.0)
            t = 0.0;
        if (pTime)
            *pTime = t;
        return TRUE;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    // Reached only after an exception; pTime has not been written then.
    objs.fnDeleteAll();
    return FALSE;
}

