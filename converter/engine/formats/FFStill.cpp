// Rows, compressed data and safe saving shared by the still-image formats.

#include "converter/engine/formats/FFStill.h"

#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/UniFile.h"

namespace framemill {

// Moves pixel rows and compressed data between files and memory, derives the sizes of an image,
// and writes new files beside the old ones. The procedures share the QffImgFile record:
// FFStillSizes needs width, height and bytes per pixel, and its RowSize, with the file size and
// data offset, is what the row reader depends on. FFStillClose ends the use of a record. Failures
// are recorded with ErrSet inside Monitored blocks.
void Dsk2Mem_(QffImgFile& file, BYTE* pixels, LONG padding) {
    Monitored("conform.Dsk2Mem_", [&] {
        // The last row may lack its padding on disk: with a row size of 5, padding 3 and height 2,
        // the stride is 8 and 16 - 3 = 13 bytes must follow the data offset.
        const LONGLONG stride = static_cast<LONGLONG>(file.RowSize) + padding;
        // The whole block of rows must be on disk before anything is read.
        if (file.DataOffset < 0 || file.DataOffset + stride * file.Height - padding > file.FileSize) {
            ErrSet(kErrFamilyFile, 3);
            return;
        }
        for (LONG row = 0; row < file.Height; ++row) {
            // In a bottom-up record of height 3, file row 0 lands in image row 2.
            const LONG target = file.BottomUp ? file.Height - 1 - row : row;
            FSeek(file.Handle, file.DataOffset + stride * row);
            FRead(file.Handle, pixels + static_cast<size_t>(target) * file.RowSize, file.RowSize);
        }
    });
}

// Writing starts at the handle's current position, so whatever precedes the rows must already be
// written.
void Mem2Dsk_(QffImgFile& file, const Qimg& image, LONG padding) {
    Monitored("conform.Mem2Dsk_", [&] {
        const LONG rowSize = image.Width * image.BytesPerPixel;
        // Zeroed once: the copies below touch just the first rowSize bytes, so the padding stays
        // zero for every row.
        std::vector<BYTE> row(static_cast<size_t>(rowSize + padding), 0);
        for (LONG y = image.Height - 1; y >= 0; --y) {
            std::memcpy(row.data(), image.Pixels + static_cast<size_t>(y) * rowSize,
                        static_cast<size_t>(rowSize));
            FWrite(file.Handle, row.data(), rowSize + padding);
        }
    });
}

void GetCmpsData_(QffImgFile& file) {
    Monitored("conform.GetCmpsData_", [&] {
        const LONGLONG size = file.FileSize - file.DataOffset;
        if (file.DataOffset < 0 || size < 0 || size > 0x7fffffffll) {
            ErrSet(kErrFamilyImage, 4);
            return;
        }
        file.CmpsSize = static_cast<LONG>(size);
        _memalloc_(file.CmpsData, file.CmpsSize + 1, __LINE__, 0, "conform.GetCmpsData_.imgf.CmpsData");
        FSeek(file.Handle, file.DataOffset);
        FRead(file.Handle, file.CmpsData, file.CmpsSize);
    });
}

void FFStillInfo(const QffImgFile& file, QffInfo& info) {
    info.FileSize = file.FileSize;
    info.Image.Width = file.Width;
    info.Image.Height = file.Height;
    info.Image.BytesPerPixel = file.BytesPerPixel;
    info.Image.BitsPerPixel = file.BitsPerPixel;
    info.Image.FrameCount = 1;
    info.Image.Supported = file.Supported;
}

void FFStillClose(QffImgFile& file) {
    if (file.Handle != 0 && file.Handle != kUnsetMark)
        FClose(file.Handle);
    file.Handle = 0;
    MemFree(file.CmpsData);
    file.CmpsData = nullptr;
    file.CmpsSize = 0;
}

void FFStillSizes(QffImgFile& file) {
    Monitored("conform.FFStillSizes", [&] {
        const LONGLONG row = static_cast<LONGLONG>(file.Width) * file.BytesPerPixel;
        const LONGLONG image = row * file.Height;
        // Since the height is at least 1, a row is no larger than the image, so this one limit
        // covers both casts. For example, 40000 x 20000 x 3 gives 2,400,000,000, above
        // 2,147,483,647, and is refused.
        if (file.Width <= 0 || file.Height <= 0 || file.BytesPerPixel <= 0 || image > 0x7fffffffll) {
            ErrSet(kErrFamilyImage, 4);
            return;
        }
        file.RowSize = static_cast<LONG>(row);
        file.ImageSize = static_cast<LONG>(image);
    });
}

void FFSaveReplacing(const std::string& fileName, void (*write)(LONG handle, void* context), void* context) {
    Monitored("conform.FFSaveReplacing", [&] {
        const std::string temporary = fileName + ".part";
        MonCatchNext();
        Monitored("conform.FFSaveReplacing.write", [&] {
            LONG handle = kUnsetMark;
            FOpen(handle, temporary, kFileCreate);
            write(handle, context);
            FClose(handle);
        });
        if (!ErrNone()) {
            // The failed block closed the temporary; remove it and hand the
            // error on.
            const LONG family = ErrGetFamily();
            // The error and the last file name are read before FDelete and set again after it, so
            // the cleanup cannot replace them.
            const LONG code = ErrGetCode();
            const std::string lastName = FGetLastName();
            FDelete(temporary);
            FSetLastName(lastName);
            ErrSet(family, code);
            return;
        }
        FDelete(fileName);
        FRename(temporary, fileName);
    });
}

} // namespace framemill
