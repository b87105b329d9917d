/*
 * Reads and writes RIFF palette files and converts between their records and GDI palette objects.
 * Reading takes three steps in order: gfnReadPaletteFileEx fills a buffer and reports its size,
 * gfnPaletteRecordFits holds the count against that size, and gfnPaletteFromRecord makes the
 * palette. Saving goes the other way, from entries to a record to a temporary file renamed to the
 * target. Where a palette is taken over from an image file or a source palette, the caller gets a
 * duplicate and not the handle itself.
 */
#include "colour/swatchbar/PaletteFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Memory.h"
#include "platform/mm/Mmio.h"
#include "platform/suite/z32base/HsbImage.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/zfccomm/ColorFilter.h"

namespace {

constexpr FOURCC kPal = mmioFOURCC('P', 'A', 'L', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');

void Record(int code, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, SWATCHBAR_MODULE, 1, place);
}

// Put together byte by byte, so neither the alignment of p nor the byte order of the machine
// matters: the bytes 00 01 give 256.
WORD Le16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

// Success means that every step down to the close went through. After a failure a partial file may
// remain, which gfnWritePaletteFile removes.
bool WriteFile(const std::string& path, const LOGPALETTE* record) {
    HMMIO file = mmioOpen(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE);
    if (!file)
        return false;
    // A palette of 256 entries takes 4 + 4 * 256 = 1028 bytes, and its count is stored as 00 01.
    const LONG bytes = 4 + 4 * static_cast<LONG>(record->palNumEntries);
    // Fields of the record as the file holds them, little-endian.
    std::vector<BYTE> data(static_cast<size_t>(bytes));
    data[0] = static_cast<BYTE>(record->palVersion);
    data[1] = static_cast<BYTE>(record->palVersion >> 8);
    data[2] = static_cast<BYTE>(record->palNumEntries);
    data[3] = static_cast<BYTE>(record->palNumEntries >> 8);
    for (int i = 0; i < record->palNumEntries; ++i) {
        const PALETTEENTRY& e = record->palPalEntry[i];
        BYTE* p = &data[4 + 4 * static_cast<size_t>(i)];
        p[0] = e.peRed;
        p[1] = e.peGreen;
        p[2] = e.peBlue;
        p[3] = e.peFlags;
    }
    MMCKINFO riff{};
    riff.fccType = kPal;
    MMCKINFO chunk{};
    chunk.ckid = kData;
    // The order is fixed: the form is opened before the chunk inside it and left after it, since
    // each ascend completes the size in its chunk's header. The first failing step skips the rest.
    bool ok = mmioCreateChunk(file, &riff, MMIO_CREATERIFF) == MMSYSERR_NOERROR &&
              mmioCreateChunk(file, &chunk, 0) == MMSYSERR_NOERROR &&
              mmioWrite(file, reinterpret_cast<const char*>(data.data()), bytes) == bytes &&
              mmioAscend(file, &chunk, 0) == MMSYSERR_NOERROR &&
              mmioAscend(file, &riff, 0) == MMSYSERR_NOERROR && mmioFlush(file, 0) == MMSYSERR_NOERROR;
    // The file is closed after a failed step too, and an error on closing turns success into
    // failure.
    if (mmioClose(file, 0) != MMSYSERR_NOERROR)
        ok = false;
    return ok;
}

} // namespace

BOOL gfnReadPaletteFileEx(LPCSTR pszFile, void* pBuffer, WORD nSize, DWORD* pdwDataSize) {
    // Cleared first, so every failure leaves a size of 0.
    if (pdwDataSize)
        *pdwDataSize = 0;
    if (!pszFile || !pBuffer)
        return FALSE;
    HMMIO file = mmioOpen(const_cast<LPSTR>(pszFile), nullptr, MMIO_READ);
    if (!file)
        return FALSE;
    BOOL ok = FALSE;
    MMCKINFO riff{};
    riff.fccType = kPal;
    MMCKINFO chunk{};
    chunk.ckid = kData;
    // The data chunk is searched for inside the palette form. Its size is compared with nSize
    // before the read, so the buffer cannot be overrun; as nSize is a WORD, the size also fits a
    // LONG.
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR &&
        mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR && chunk.cksize <= nSize) {
        const LONG want = static_cast<LONG>(chunk.cksize);
        ok = mmioRead(file, static_cast<LPSTR>(pBuffer), want) == want;
        if (ok && pdwDataSize)
            *pdwDataSize = chunk.cksize;
    }
    mmioClose(file, 0);
    return ok;
}

BOOL gfnReadPaletteFile(LPCSTR pszFile, void* pBuffer, WORD nSize) {
    return gfnReadPaletteFileEx(pszFile, pBuffer, nSize, nullptr);
}

BOOL gfnPaletteRecordFits(const void* pRecord, DWORD dwDataSize, int* pnCount) {
    if (pnCount)
        *pnCount = 0;
    if (!pRecord || dwDataSize < 4)
        return FALSE;
    const int n = Le16(static_cast<const BYTE*>(pRecord) + 2);
    // Stored before the size test, so the caller learns the count even of a record that does not
    // fit. With 256 entries 1028 bytes are needed, and a chunk of 1024 bytes gives FALSE.
    if (pnCount)
        *pnCount = n;
    return 4 + 4 * static_cast<DWORD>(n) <= dwDataSize;
}

HPALETTE gfnPaletteFromRecord(const void* pRecord, DWORD dwDataSize) {
    int n = 0;
    // The fit is tested first because it also sets n. The version in the record is ignored; the
    // palette is made with 0x300 whatever the file says.
    if (!gfnPaletteRecordFits(pRecord, dwDataSize, &n) || n < 1 || n > 256)
        return nullptr;
    const BYTE* p = static_cast<const BYTE*>(pRecord);
    // LOGPALETTE already includes one entry, so the buffer has room for one more than n.
    std::vector<BYTE> raw(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(raw.data());
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(n);
    for (int i = 0; i < n; ++i) {
        const BYTE* e = p + 4 + 4 * i;
        log->palPalEntry[i] = {e[0], e[1], e[2], e[3]};
    }
    return CreatePalette(log);
}

BOOL gfnWritePaletteFile(LPCSTR pszFile, const LOGPALETTE* pRecord) {
    if (!pszFile || !*pszFile || !pRecord)
        return FALSE;
    const std::string target = pszFile;
    // The temporary name only adds to the target's, as in "sky.PAL.~pal", so both lie in the same
    // directory and the rename stays within one file system.
    const std::string temp = target + ".~pal";
    if (!WriteFile(temp, pRecord)) {
        std::remove(temp.c_str());
        return FALSE;
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        std::remove(temp.c_str());
        return FALSE;
    }
    return TRUE;
}

BOOL gfnSavePalette(HPALETTE hPalette, LPCSTR pszFile) {
    // Without a buffer the call returns the number of entries. More than 0xFFFF would not fit the
    // WORD that holds the count in the record.
    const UINT n = hPalette ? GetPaletteEntries(hPalette, 0, 0, nullptr) : 0;
    if (n > 0xFFFF) {
        Record(2003, 17);
        return FALSE;
    }
    // The 8 bytes cover the header and one entry, so even a palette without entries gets a whole
    // LOGPALETTE.
    auto* record = static_cast<LOGPALETTE*>(std::calloc(1, 4 * static_cast<size_t>(n) + 8));
    if (!record) {
        Record(1001, 16);
        return FALSE;
    }
    record->palVersion = 0x300;
    record->palNumEntries = static_cast<WORD>(n);
    if (n)
        GetPaletteEntries(hPalette, 0, n, record->palPalEntry);
    const BOOL ok = gfnWritePaletteFile(pszFile, record);
    std::free(record);
    if (ok)
        c32ResetDLLErrInfo();
    else
        Record(2003, 17);
    return ok;
}

BOOL gfnLoadFilePalette(LPCSTR pszFile, HPALETTE* phPalette, int* pnCount) {
    if (pnCount)
        *pnCount = 0;
    HGLOBAL data = pszFile ? zfFileGetFileData(pszFile, nullptr) : nullptr;
    if (!data)
        return FALSE;
    auto* block = static_cast<ZFFILEDATA*>(GlobalLock(data));
    if (!block) {
        Record(1001, 12);
        z32FileFreeFileData(data);
        return FALSE;
    }
    HPALETTE palette = block->image.hPalette;
    GlobalUnlock(data);
    BOOL ok = FALSE;
    if (palette) {
        const int count = static_cast<int>(GetPaletteEntries(palette, 0, 0, nullptr));
        // The count is reported before the size is judged: a palette of 236 entries sets *pnCount
        // to 236 and still returns FALSE.
        if (pnCount)
            *pnCount = count;
        if ((count == 16 || count == 256) && phPalette) {
            *phPalette = disp32PalDuplicate(palette);
            ok = *phPalette != nullptr;
        }
    }
    // Comes after the duplication, because the palette handle was taken from this file data.
    z32FileFreeFileData(data);
    return ok;
}

BOOL gfnFilterPalette(HPALETTE hSource, HPALETTE* phDisplay, int nFilter) {
    if (!hSource || !phDisplay)
        return FALSE;
    if (!*phDisplay) {
        *phDisplay = disp32PalDuplicate(hSource);
        if (!*phDisplay)
            return FALSE;
    }
    if (nFilter == 0)
        return TRUE;
    const int n = static_cast<int>(GetPaletteEntries(hSource, 0, 0, nullptr));
    // Colours are read from the source and written to the display palette, so a second call with
    // another filter does not filter twice. The flags are carried over unchanged. After a failure
    // the display palette still belongs to the caller.
    for (int i = 0; i < n; ++i) {
        PALETTEENTRY e{};
        if (GetPaletteEntries(hSource, static_cast<UINT>(i), 1, &e) != 1)
            return FALSE;
        const COLORREF c = zlColorFilter(RGB(e.peRed, e.peGreen, e.peBlue), nFilter, nullptr, FALSE);
        PALETTEENTRY out{GetRValue(c), GetGValue(c), GetBValue(c), e.peFlags};
        if (SetPaletteEntries(*phDisplay, static_cast<UINT>(i), 1, &out) != 1)
            return FALSE;
    }
    return TRUE;
}
