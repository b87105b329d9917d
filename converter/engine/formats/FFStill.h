#pragma once
// What the converter's own still-image readers and writers (TGA, PCX, BMP)
// share: the reader record filled by each format's open procedure, the
// reading and writing of uncompressed rows, the reading of the compressed
// data, little-endian fields of headers, and the saving of a file under a
// temporary name that replaces the old file only when the new one is
// complete.

#include <string>

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"

namespace framemill {

// The compression name of run-length encoded files.
constexpr const char* kFFRleName = "Run Length Encoding (RLE)";

// The reader (and writer) record.
struct QffImgFile {
    LONG Handle = 0;
    LONG Width = 0;
    LONG Height = 0;
    LONG BytesPerPixel = 0; // (bits + 7) div 8
    LONG BitsPerPixel = 0;
    LONGLONG FileSize = 0;
    LONG PalOffset = 0;
    LONG PalSize = 0; // bytes
    LONG DataOffset = 0;
    BYTE* CmpsData = nullptr; // tracked block
    LONG CmpsSize = 0;
    LONG PalEntrySize = 0; // bytes
    LONG PalFirst = 0;
    LONG RowSize = 0; // width x bytes per pixel, without padding
    LONG ImageSize = 0;
    BOOL Compressed = 0;
    BOOL Supported = 0;
    BOOL BottomUp = 0;  // the first row in the file is the image's last row
    BOOL OldStyle = 0;  // BMP with the 12-byte header
    LONG LineBytes = 0; // PCX: bytes of each plane line
};

// Reads height rows of row size bytes, each followed by padding bytes on
// disk, from the data offset into the pixels, bottom-up records from the
// last row upwards. A file too short for them records (6, 3).
void Dsk2Mem_(QffImgFile& file, BYTE* pixels, LONG padding);
// Writes the image's rows from the last to the first, each followed by
// padding zero bytes.
void Mem2Dsk_(QffImgFile& file, const Qimg& image, LONG padding);
// Reads everything from the data offset to the end of the file into
// CmpsData; a data offset beyond the end records (7, 4).
void GetCmpsData_(QffImgFile& file);

// The information every still image has, from the open record: file size,
// size, depth, one frame and the supported flag.
struct QffInfo;
void FFStillInfo(const QffImgFile& file, QffInfo& info);

// The record's file is closed (when open) and its data freed.
void FFStillClose(QffImgFile& file);

// Computes the row and image sizes from width, height and bytes per pixel
// and refuses, with (7, 4), sizes that are not positive or exceed what a
// 32-bit size can hold.
void FFStillSizes(QffImgFile& file);

// Saves through write, which writes the whole file to the handle it is
// given, under a temporary name beside fileName; only when it succeeded does
// the new file replace an existing one. A failure deletes the temporary and
// travels on to the caller's block.
void FFSaveReplacing(const std::string& fileName, void (*write)(LONG handle, void* context), void* context);

// Little-endian fields.
inline WORD GetLE16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
inline DWORD GetLE32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}
inline void PutLE16(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline void PutLE32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

} // namespace framemill
