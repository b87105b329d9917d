/*
 * Reads an image file in stages: the path gives a file-data block, the image library decodes that
 * block into a DIB, and the DIB is converted into a buffer. CanReadImageFile stops after the first
 * stage. ReadImageFileToBuf must release the block on every way out and changes the caller's
 * buffer only once all stages have succeeded.
 */
#include "vectorapp/view/ImageFile.h"

#include <cstring>

#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/zcimg/ZcImg.h"

namespace {
constexpr int kModule = 16049;

// Returns 0 so that a caller can record the error and return failure in one statement.
int Fail(int code, int fn) {
    c32SetDLLErrInfo(nullptr, code, 1, kModule, fn, 0);
    return 0;
}
} // namespace

BOOL CanReadImageFile(LPCSTR pszPath) {
    HGLOBAL data = pszPath ? zfFileGetFileData(pszPath, nullptr) : nullptr;
    if (!data)
        return Fail(4005, 1);
    z32FileFreeFileData(data);
    return TRUE;
}

int ReadImageFileToBuf(LPCSTR pszPath, void* pInfo, CBuf* pBuf, int nFlag) {
    if (!pBuf)
        return Fail(3200, 2);
    HGLOBAL data = pszPath ? zfFileGetFileData(pszPath, nullptr) : nullptr;
    if (!data)
        return Fail(1001, 2);
    IMGREADREQ request{};
    request.hData = data;
    request.hProgress = nullptr;
    request.bThumbnail = 0;
    request.dwReserved = static_cast<DWORD>(nFlag);
    request.dwMode = IMG_READ_24BIT;
    HGLOBAL dib = nullptr;
    const int read = imgReadImage(&request, &dib);
    if (read < 1) {
        z32FileFreeFileData(data);
        return read;
    }
    HBUF32 buf = nullptr;
    int result = imgCvtDIBToBuf(dib, &buf) ? 1 : 0;
    GlobalFree(dib);
    if (result && pInfo) {
        // Only a block that holds the whole information block gives it.
        const BYTE* block = static_cast<const BYTE*>(GlobalLock(data));
        // The block must hold at least 588 + 28 = 616 bytes, or the copy would read past its end.
        if (block && GlobalSize(data) >= VX_IMAGE_INFO_OFFSET + VX_IMAGE_INFO_SIZE)
            std::memcpy(pInfo, block + VX_IMAGE_INFO_OFFSET, VX_IMAGE_INFO_SIZE);
        else
            result = Fail(4005, 2);
        if (block)
            GlobalUnlock(data);
        if (!result)
            buf32Free(buf);
    }
    if (result) {
        // The old image is freed only now, so a failed read leaves pBuf as it was.
        pBuf->bufFree();
        *pBuf = buf;
    }
    z32FileFreeFileData(data);
    return result;
}
