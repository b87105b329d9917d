// Palette files: their bytes, what the reader refuses, a failed write, and
// palettes taken from image files.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "colour/swatchbar/PaletteFile.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "tests/TestSupport.h"

namespace {

using Bytes = std::vector<BYTE>;

// Writes palette files and reads them back, checking the exact bytes, the refusal of damaged
// files, the clean-up after a failed write, the palettes of image files and the filtered display
// copy. Helpers build the input by hand: Riff wraps a Record into a file image that may contradict
// itself, and IndexedBmp and WriteIndexedPng make pictures with a chosen number of colours. Entry
// i of MakePalette is red i, green 255 - i and blue 7 * i, so swapped channels or shifted entries
// show up. The tests free the palettes they create.
HPALETTE MakePalette(int n) {
    // LOGPALETTE already contains one entry, so there is room for n + 1.
    std::vector<BYTE> raw(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(raw.data());
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(n);
    // The products are cut to a byte: entry 37 gives 259, stored as 3.
    for (int i = 0; i < n; ++i)
        log->palPalEntry[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7), 0};
    return CreatePalette(log);
}

// A file that cannot be opened gives no bytes, which a comparison with the expected content then
// reports.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    // The stream closes when the function returns, so the file is complete before a reader opens
    // it.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Spaces may stand between pairs but not inside one, and the digits must be even in number,
// because the pointer moves two at a time: "0003 1000" gives 00 03 10 00.
Bytes FromHex(const char* hex) {
    Bytes out;
    for (const char* p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<BYTE>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// Writes the low byte first, as RIFF and BMP want it: 68 becomes 44 00 00 00.
void Put32(Bytes& b, DWORD v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// A RIFF file of the given form whose "data" chunk says dataSize bytes and
// holds `body` (which may be shorter: a truncated chunk).
Bytes Riff(const char* form, DWORD dataSize, const Bytes& body) {
    Bytes b = {'R', 'I', 'F', 'F'};
    // The outer size counts the form, the chunk header and the bytes really present, not dataSize.
    // With a body of 68 it is 80; a truncated chunk therefore disagrees only in its own header.
    Put32(b, static_cast<DWORD>(4 + 8 + body.size()));
    b.insert(b.end(), form, form + 4);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, dataSize);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The stated count and the number of entries written are separate, so a record can promise more
// than it holds. The count is stored low byte first: 258 becomes 02 01.
Bytes Record(int count, int entries) {
    Bytes b = {0x00, 0x03, static_cast<BYTE>(count), static_cast<BYTE>(count >> 8)};
    for (int i = 0; i < entries; ++i)
        b.insert(b.end(), {static_cast<BYTE>(i), 1, 2, 0});
    return b;
}

TEST(PaletteFileTest, SixteenEntriesMakeTheEightyEightBytesOfThePaletteForm) {
    const std::string path = kntest::ScratchFolder() + "/sixteen.pal";
    HPALETTE pal = MakePalette(16);
    // An error is planted first; otherwise the check below could not tell a cleared error from one
    // that was never set.
    c32SetDLLErrInfo(nullptr, 4005, 2, 1, 1, 1);
    ASSERT_TRUE(gfnSavePalette(pal, path.c_str()));
    EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0)
        << "success clears";
    // The outer size 50 hex is 80, the 88 bytes less the first 8. The chunk size 44 hex is 68: 4
    // bytes of version and count and 16 entries of 4.
    const Bytes golden = FromHex("52494646 50000000 50414c20 64617461 44000000 0003 1000"
                                 "00ff0000 01fe0700 02fd0e00 03fc1500 04fb1c00 05fa2300 06f92a00 07f83100"
                                 "08f73800 09f63f00 0af54600 0bf44d00 0cf35400 0df25b00 0ef16200 0ff06900");
    ASSERT_EQ(golden.size(), 88u);
    EXPECT_EQ(ReadAll(path), golden);

    BYTE buffer[SWATCHBAR_READBUFFER] = {};
    DWORD size = 0;
    ASSERT_TRUE(gfnReadPaletteFileEx(path.c_str(), buffer, sizeof buffer, &size));
    // The reader hands over the data chunk alone, without the 20 bytes of headers in front of it.
    EXPECT_EQ(size, 68u);
    int count = 0;
    EXPECT_TRUE(gfnPaletteRecordFits(buffer, size, &count));
    EXPECT_EQ(count, 16);
    DeleteObject(pal);
}

TEST(PaletteFileTest, TwoHundredFiftySixEntriesFitTheReadBuffer) {
    const std::string path = kntest::ScratchFolder() + "/full.pal";
    HPALETTE pal = MakePalette(256);
    ASSERT_TRUE(gfnSavePalette(pal, path.c_str()));
    const Bytes bytes = ReadAll(path);
    // 20 bytes of headers, 4 of version and count and 256 * 4 of entries make 1048; the two sizes
    // inside are 1040 and 1028.
    ASSERT_EQ(bytes.size(), 1048u);
    // Two of the four size bytes are enough, as the value is below 65536.
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 1040);
    EXPECT_EQ(bytes[16] | bytes[17] << 8, 1028);
    BYTE buffer[SWATCHBAR_READBUFFER] = {};
    DWORD size = 0;
    ASSERT_TRUE(gfnReadPaletteFileEx(path.c_str(), buffer, sizeof buffer, &size));
    HPALETTE back = gfnPaletteFromRecord(buffer, size);
    ASSERT_NE(back, nullptr);
    PALETTEENTRY a[256], b[256];
    ASSERT_EQ(GetPaletteEntries(back, 0, 256, b), 256u);
    GetPaletteEntries(pal, 0, 256, a);
    // The comparison takes in the flags as well as the colours.
    EXPECT_EQ(0, memcmp(a, b, sizeof a));
    DeleteObject(back);
    DeleteObject(pal);
}

// Reading and fitting are separate stages. A file can be a well-formed palette file and still hold
// a record whose count does not match: countTooBig has 20 bytes, room for 4 entries, but claims
// 256, and noCount ends before the count.
TEST(PaletteFileTest, FilesThatAreNoUsablePaletteAreRefused) {
    const std::string folder = kntest::ScratchFolder();
    struct Case {
        const char* name;
        Bytes bytes;
        bool reads; // gfnReadPaletteFile succeeds
        bool fits;  // and the record holds its count
    } cases[] = {
        {"ok16", Riff("PAL ", 68, Record(16, 16)), true, true},
        {"entries258", Riff("PAL ", 1036, Record(258, 258)), false, false},
        {"wave", Riff("WAVE", 68, Record(16, 16)), false, false},
        {"truncated", Riff("PAL ", 68, Record(16, 6)), false, false},
        {"countTooBig", Riff("PAL ", 20, Record(256, 4)), true, false},
        {"noCount", Riff("PAL ", 2, {0x00, 0x03}), true, false},
        {"notRiff", {'J', 'U', 'N', 'K', 1, 2, 3, 4, 5, 6, 7, 8}, false, false},
        {"empty", {}, false, false},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/" + c.name + ".pal";
        WriteAll(path, c.bytes);
        BYTE buffer[SWATCHBAR_READBUFFER] = {};
        DWORD size = 0;
        EXPECT_EQ(gfnReadPaletteFileEx(path.c_str(), buffer, sizeof buffer, &size) != FALSE, c.reads)
            << c.name;
        EXPECT_EQ(gfnReadPaletteFile(path.c_str(), buffer, sizeof buffer) != FALSE, c.reads) << c.name;
        // The record is looked at only when the read succeeded, since buffer and size mean nothing
        // otherwise. The count pointer may be null.
        EXPECT_EQ(c.reads && gfnPaletteRecordFits(buffer, size, nullptr), c.fits) << c.name;
        // gfnPaletteFromRecord must agree with gfnPaletteRecordFits: a record that does not fit
        // gives no palette.
        HPALETTE pal = c.reads ? gfnPaletteFromRecord(buffer, size) : nullptr;
        EXPECT_EQ(pal != nullptr, c.fits) << c.name;
        if (pal)
            DeleteObject(pal);
    }
    BYTE buffer[8];
    EXPECT_FALSE(gfnReadPaletteFile((folder + "/missing.pal").c_str(), buffer, sizeof buffer));
}

// Provokes a real write error with a file size limit. A palette of 16 entries takes 88 bytes and
// one of 256 takes 1048, so a limit of 100 stops the big one partway.
TEST(PaletteFileTest, AWriteThatFailsLeavesNoFileAndKeepsAnOlderOne) {
    const std::string folder = kntest::ScratchFolder();
    const std::string fresh = folder + "/fresh.pal";
    const std::string older = folder + "/older.pal";
    HPALETTE small = MakePalette(16);
    ASSERT_TRUE(gfnSavePalette(small, older.c_str()));
    const Bytes before = ReadAll(older);
    HPALETTE big = MakePalette(256);

    // Files may grow to 100 bytes only while the palettes are written.
    struct rlimit saved {};
    // Only the soft limit is lowered later, so the process may raise it again to the saved value.
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit tiny = saved;
    tiny.rlim_cur = 100;
    // By default this signal ends the process. Ignored, it lets the write return an error that the
    // palette code can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const BOOL wroteFresh = gfnSavePalette(big, fresh.c_str());
    int code = 0, module = 0, function = 0, place = 0;
    // Read before the second save, so the values belong to the first failure.
    c32GetDLLErrorInfo(nullptr, &code, nullptr, &module, &function, &place);
    const BOOL wroteOlder = gfnSavePalette(big, older.c_str());
    // The limit and the handler are restored before the results are checked, so the checks run
    // under normal conditions.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(wroteFresh);
    EXPECT_EQ(code, 2003);
    EXPECT_EQ(module, 19441);
    EXPECT_EQ(function, 1);
    EXPECT_EQ(place, 17);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_FALSE(wroteOlder);
    EXPECT_EQ(ReadAll(older), before) << "the older palette is kept";
    std::vector<std::string> left;
    // The whole folder is listed, because the name of a temporary file is not known here.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"older.pal"}) << "no temporary file stays behind";
    DeleteObject(small);
    DeleteObject(big);
}

// An 8-bit bitmap file with n colours in its table.
Bytes IndexedBmp(int n) {
    // Four pixels of one byte already fill a multiple of four, so the rows need no padding.
    const int w = 4, h = 2, stride = 4;
    Bytes b = {'B', 'M'};
    // The pixels begin after the two headers and the colour table: with 16 colours at 14 + 40 + 64
    // = 118, which makes a file of 126 bytes.
    const DWORD offset = 14 + 40 + 4 * n;
    Put32(b, offset + stride * h);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, w);
    Put32(b, h);
    b.insert(b.end(), {1, 0, 8, 0});
    Put32(b, 0);
    Put32(b, stride * h);
    Put32(b, 2835);
    Put32(b, 2835);
    // The table's length is stated outright, which lets an 8-bit bitmap have 2 or 64 colours; zero
    // here would mean the full 256.
    Put32(b, n);
    Put32(b, 0);
    for (int i = 0; i < n; ++i)
        b.insert(b.end(), {9, static_cast<BYTE>(2 * i), static_cast<BYTE>(i), 0}); // blue, green, red
    // The remainder keeps the indices inside the table: with 2 colours they run 0, 1, 0, 1.
    for (int i = 0; i < stride * h; ++i)
        b.push_back(static_cast<BYTE>(i % n));
    return b;
}

// Hands the writer its rows. The arrays are static because the pointers are used after the return.
// The rows share one set of pixels, whose indices 0 and 1 exist even in the smallest palette of
// two colours.
BYTE** CALLBACK IndexRows(LPZFWRITEPARAM, int, int y, int, int nRows, DWORD, DWORD, DWORD) {
    static BYTE row[4] = {0, 1, 0, 1};
    static BYTE* rows[8];
    for (int i = 0; i < nRows && i < 8; ++i)
        rows[i] = row;
    (void)y;
    return rows;
}

bool WriteIndexedPng(const std::string& path, int n) {
    // The block is zeroed, so the fields not set below hold 0.
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ZFFILEDATA));
    auto* block = static_cast<ZFFILEDATA*>(GlobalLock(data));
    block->dwFormat = 3;
    std::snprintf(block->szPath, sizeof block->szPath, "%s", path.c_str());
    block->image.dwBits = 8;
    block->image.lWidth = 4;
    block->image.lHeight = 2;
    block->image.dwDataType = ZF_TYPE_INDEX8;
    HPALETTE pal = MakePalette(n);
    block->image.hPalette = pal;
    block->dwPaletteCount = static_cast<DWORD>(n);
    block->lReserved692 = -1;
    // Unlocked before the write, which is given the handle and not the pointer.
    GlobalUnlock(data);
    ZFWRITEPARAM param{};
    param.dwOne = 1;
    param.dwMode = ZF_WRITE_COLOUR;
    // The result is kept so that the block can be freed on success and failure alike.
    const bool ok = zfFileWrite(data, &param, IndexRows) > 0;
    z32FileFreeFileData(data);
    return ok;
}

// The number of colours is reported even when the file is refused: 2 and 64 give no palette but
// still set the count.
TEST(PaletteFileTest, OnlyImagesOfSixteenOrTwoHundredFiftySixColoursGiveAPalette) {
    const std::string folder = kntest::ScratchFolder();
    for (int n : {2, 16, 64, 256}) {
        const std::string bmp = folder + "/c" + std::to_string(n) + ".bmp";
        const std::string png = folder + "/c" + std::to_string(n) + ".png";
        WriteAll(bmp, IndexedBmp(n));
        ASSERT_TRUE(WriteIndexedPng(png, n)) << n;
        for (const std::string& file : {bmp, png}) {
            HPALETTE pal = nullptr;
            // Starts at a value no case expects, so a count that was not written is noticed.
            int count = -1;
            const BOOL ok = gfnLoadFilePalette(file.c_str(), &pal, &count);
            EXPECT_EQ(ok != FALSE, n == 16 || n == 256) << file;
            EXPECT_EQ(count, n) << file;
            EXPECT_EQ(pal != nullptr, ok != FALSE) << file;
            if (pal) {
                PALETTEENTRY e{};
                GetPaletteEntries(pal, 1, 1, &e);
                // Both picture makers give entry 1 a red of 1. The bitmap's blue is 9, so a reader
                // that swaps red and blue fails here.
                EXPECT_EQ(e.peRed, 1) << file;
                DeleteObject(pal);
            }
        }
    }
    HPALETTE pal = nullptr;
    int count = -1;
    EXPECT_FALSE(gfnLoadFilePalette((folder + "/none.bmp").c_str(), &pal, &count));
    // A missing file sets the count to 0 and does not leave the -1.
    EXPECT_EQ(count, 0);
}

TEST(PaletteFileTest, TheDisplayPaletteIsTheFilteredSource) {
    HPALETTE source = MakePalette(16);
    // A colour that NTSC cannot carry, with a flag set, so one entry tests both the change of
    // colour and the keeping of flags.
    PALETTEENTRY yellow{255, 255, 0, PC_NOCOLLAPSE};
    SetPaletteEntries(source, 3, 1, &yellow);
    HPALETTE display = nullptr;
    ASSERT_TRUE(gfnFilterPalette(source, &display, ZFC_FILTER_NTSC));
    ASSERT_NE(display, nullptr);
    PALETTEENTRY shown{}, kept{};
    GetPaletteEntries(display, 3, 1, &shown);
    GetPaletteEntries(source, 3, 1, &kept);
    EXPECT_EQ(RGB(shown.peRed, shown.peGreen, shown.peBlue),
              zlColorFilter(RGB(255, 255, 0), 1, nullptr, FALSE));
    EXPECT_EQ(shown.peFlags, PC_NOCOLLAPSE) << "flags stay";
    EXPECT_EQ(kept.peGreen, 255) << "the source keeps its colours";
    // The next call makes a new palette, so the first one is deleted before its handle is
    // overwritten.
    DeleteObject(display);
    display = nullptr;
    ASSERT_TRUE(gfnFilterPalette(source, &display, 0));
    GetPaletteEntries(display, 3, 1, &shown);
    // With filter 0 the display palette is a plain copy, and the yellow keeps its full green.
    EXPECT_EQ(shown.peGreen, 255);
    EXPECT_FALSE(gfnFilterPalette(nullptr, &display, 0));
    DeleteObject(display);
    DeleteObject(source);
}

} // namespace
