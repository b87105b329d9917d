#pragma once
// Testing and reading still-image files through the suite's image
// libraries, into 24-bit image buffers.

#include "platform/base/Types.h"
#include "platform/suite/zfcbuf/CBuf.h"

// TRUE when the image library can describe the file; otherwise error 4005
// (module 16049) is recorded.
BOOL CanReadImageFile(LPCSTR pszPath);
// Reads and decodes the file into pBuf (which frees what it held first):
// 1 on success; the decoder's answer when it is below 1; 0 on other
// failures (1001 when the file cannot be described, 4005 when its block is
// too short for the information asked for), with the error recorded. With
// pInfo, the file's 28-byte information block is copied there.
int ReadImageFileToBuf(LPCSTR pszPath, void* pInfo, CBuf* pBuf, int nFlag);

// Offset and size of the information block in a file-data block.
constexpr size_t VX_IMAGE_INFO_OFFSET = 588;
constexpr size_t VX_IMAGE_INFO_SIZE = 28;
