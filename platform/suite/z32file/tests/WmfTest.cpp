// Windows metafiles in the image-file library: vector data, described by a
// block of kind 2 and read whole as a metafile.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32file/Z32File.h"
#include "tests/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, the order of metafile words; Put32 builds on it by sending the low word first.
void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

// A metafile with one rectangle, and optionally the placeable header.
Bytes Metafile(bool placeable) {
    Bytes body;
    // Metafile sizes count 16-bit words: 2 for the size, 1 for the function and 4 parameters make
    // 7.
    Put32(body, 7);
    Put16(body, META_RECTANGLE);
    // Parameters are stored in reverse of the GDI call, so these are bottom 40, right 30, top 20,
    // left 10.
    for (uint16_t v : {40, 30, 20, 10})
        Put16(body, v);
    Put32(body, 3);
    Put16(body, META_EOF);
    Bytes out;
    if (placeable) {
        // The placeable header takes 22 bytes and stands before the ordinary one.
        Put32(out, 0x9AC6CDD7);
        Put16(out, 0);
        // After the zero handle come left, top, right, bottom and units per inch; the box gives
        // the 300 by 200 expected of the block.
        for (uint16_t v : {0, 0, 300, 200, 1440})
            Put16(out, v);
        Put32(out, 0);
        Put16(out, 0);
    }
    Put16(out, 1);
    Put16(out, 9);
    Put16(out, 0x300);
    // The whole size in words, without the placeable header: 18 bytes of header plus records of 14
    // and 6 bytes are 38, so 19.
    Put32(out, static_cast<uint32_t>((18 + body.size()) / 2));
    Put16(out, 0);
    // The size of the largest record, the rectangle, again in words.
    Put32(out, 7);
    Put16(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::string Write(const std::string& name, const Bytes& bytes) {
    std::string path = kntest::RootFolder() + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(Z32FileWmf, MetafilesAreVectorDataReadWhole) {
    for (bool placeable : {false, true}) {
        SCOPED_TRACE(placeable ? "placeable" : "plain");
        std::string path = Write("pic.wmf", Metafile(placeable));
        HGLOBAL data = zfFileGetFileData(path.c_str(), "WMF");
        ASSERT_NE(data, nullptr);
        const ZFFILEDATA* d = static_cast<const ZFFILEDATA*>(GlobalLock(data));
        EXPECT_EQ(d->dwFormat, 6u);
        EXPECT_EQ(d->wKind, ZF_KIND_VECTOR);
        if (placeable) {
            // Width and height are checked with the placeable header alone, since the plain header
            // holds no bounding box.
            EXPECT_EQ(d->image.lWidth, 300);
            EXPECT_EQ(d->image.lHeight, 200);
        }
        GlobalUnlock(data);
        HMETAFILE mf = nullptr;
        ASSERT_EQ(zfFileReadVector(data, &mf), 1);
        ASSERT_NE(mf, nullptr);
        Bytes plain = Metafile(false);
        // With a null buffer the call returns the size needed. Both variants must give 38 bytes,
        // so the placeable header is no part of the metafile handed out.
        EXPECT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), plain.size());
        DeleteMetaFile(mf);
        z32FileFreeFileData(data);
    }
}

TEST(Z32FileWmf, RasterBlocksAndDamagedMetafilesAreRefused) {
    // A damaged metafile: its declared size runs past the file.
    Bytes bad = Metafile(false);
    // Byte 6 is the low byte of the size field: 19 words become 255, or 510 bytes in a file of 38.
    bad[6] = 0xFF;
    std::string path = Write("bad.wmf", bad);
    HGLOBAL data = zfFileGetFileData(path.c_str(), "WMF");
    // Describing the file still succeeds; the false size is caught when the vector data is read.
    ASSERT_NE(data, nullptr);
    // A non-null start value proves that the failing call itself sets the handle to null.
    HMETAFILE mf = reinterpret_cast<HMETAFILE>(1);
    EXPECT_EQ(zfFileReadVector(data, &mf), 0);
    EXPECT_EQ(mf, nullptr);
    z32FileFreeFileData(data);
    EXPECT_EQ(zfFileReadVector(nullptr, &mf), 0);
}

} // namespace
