// The image file writer driven by a test host that fills the file-data
// block as the Create Image File dialog does: every format and depth the
// image-file library writes, checked by ImageMagick, pngcheck, tiffinfo and
// ffmpeg; the backup of the file written over; thumbnails; the strips a
// writer may ask for.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/imagefiles/ImageFiles.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Block stores these numbers unchanged in dwFormat, so they must stay equal to the format numbers
// the image file writer tests for.
enum Format { TGA = 1, BMP = 2, PNG = 3, TIF = 4, JPG = 5 };

// The colour of a pixel: 8 x 8 blocks of few colours, so that an 8-bit
// palette keeps them exactly.
void Colour(int x, int y, unsigned char* rgb) {
    // Integer division makes every pixel of a block equal: a 64 x 48 picture has 8 x 6 = 48
    // blocks, far below 256 palette entries. Pixel (17, 9) lies in block (2, 1) and gets 74, 53,
    // 198.
    const int bx = x / 8, by = y / 8;
    rgb[0] = static_cast<unsigned char>((bx * 37) & 0xFF);
    rgb[1] = static_cast<unsigned char>((by * 53) & 0xFF);
    // The mask applies to the product before the subtraction, so the result stays within 0 to 255:
    // a block sum of 14 gives 266, masked to 10, hence 245.
    rgb[2] = static_cast<unsigned char>(255 - ((bx + by) * 19 & 0xFF));
}

// Unlike the colour, this changes from pixel to pixel, so a mask shifted by one column or row no
// longer matches. Alpha(5, 1) is 28; larger sums wrap at 256.
unsigned char Alpha(int x, int y) {
    return static_cast<unsigned char>((x * 5 + y * 3) & 0xFF);
}

// Owns the picture and mask buffers and answers the writer's requests from them. The callback is
// static and finds its object through current, so only one Host may be alive at a time; a second
// one would take over the pointer and leave it null when destroyed.
struct Host {
    IMGHOST record {};
    HBUF32 image = nullptr;
    HBUF32 mask = nullptr;
    std::vector<int> codes;
    int imageAnswer = 1;
    int progressAnswer = 1;
    // With -1 each progress call is answered with 1 and progressAnswer has no effect; with 0
    // progressAnswer applies from the first strip.
    int failAtStrip = -1; // the progress answer from that strip on
    std::function<void()> duringProgress;

    Host(int width, int height) {
        buf32Alloc(&image, 24, width, height, 0, nullptr);
        buf32Alloc(&mask, 8, width, height, 0, nullptr);
        unsigned char* p = nullptr;
        buf32Lock(image, 3, reinterpret_cast<void**>(&p));
        // Rows are packed without padding, so pixel (x, y) starts at byte 3 * (y * width + x). The
        // cast makes the product a size_t.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                Colour(x, y, p + 3 * (static_cast<size_t>(y) * width + x));
        buf32Unlock(image);
        buf32Lock(mask, 3, reinterpret_cast<void**>(&p));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                p[static_cast<size_t>(y) * width + x] = Alpha(x, y);
        buf32Unlock(mask);
        record.pfnCallback = Callback;
        // A known text, so that a test can see whether the writer puts it back after using the
        // field for its own prompt.
        std::snprintf(record.szFolder, sizeof record.szFolder, "\\Images");
        current = this;
    }
    ~Host() {
        buf32Free(image);
        buf32Free(mask);
        current = nullptr;
    }

    static int Callback(int code, void* pRecord) {
        Host& h = *current;
        // Consecutive progress calls are logged once, so the expected order does not depend on how
        // many strips the writer uses: progress, progress, end is kept as progress, end. Other
        // codes are logged even when they repeat.
        if (h.codes.empty() || h.codes.back() != code || code != IMG_CB_PROGRESS)
            h.codes.push_back(code);
        switch (code) {
        case IMG_CB_IMAGE:
            EXPECT_STREQ(h.record.szFolder, "Prepare this image...");
            // Picture and mask are both handed over through hSlot, and the code tells which is
            // wanted. The Host keeps ownership: its destructor frees both buffers after the write.
            h.record.hSlot = h.image;
            return h.imageAnswer;
        case IMG_CB_MASK:
            h.record.hSlot = h.mask;
            return 1;
        case IMG_CB_PROGRESS: {
            // For this code the argument points to the strip number, not to the host record.
            int strip = *static_cast<int*>(pRecord);
            if (h.duringProgress)
                h.duringProgress();
            return h.failAtStrip >= 0 && strip >= h.failAtStrip ? h.progressAnswer : 1;
        }
        default:
            return 1;
        }
    }
    static Host* current;
};
Host* Host::current = nullptr;

// A block as the dialog leaves it on OK.
HGLOBAL Block(const std::string& path, int format, int width, int height, int bits) {
    // GHND gives zeroed, moveable memory: fields nobody sets are 0, and the handle must be locked
    // before the block can be read or written.
    HGLOBAL h = GlobalAlloc(GHND, sizeof(IMGDATA));
    // Has to come before the assignments below, because it sets the resolution and the thumbnail
    // type itself and would overwrite them.
    EXPECT_EQ(imgInitImageData(h, width, height, bits), 1);
    IMGDATA* d = static_cast<IMGDATA*>(GlobalLock(h));
    d->dwFormat = static_cast<DWORD>(format);
    std::snprintf(d->szPath, sizeof d->szPath, "%s", path.c_str());
    // Resolution is held in ten-thousandths: 1500000 here is read back as 150 pixels per inch by
    // the format test.
    d->image.dwXRes = d->image.dwYRes = 150 * 10000;
    d->thumb.dwBits = d->image.dwBits;
    d->thumb.dwDataType = d->image.dwDataType;
    GlobalUnlock(h);
    return h;
}

// The order matters: imgFreeImageFile still needs the block, and it is the step that settles the
// backup, either dropping it or bringing the old file back. The handle is dead afterwards.
void FreeBlock(HGLOBAL h, IMGHOST* host) {
    imgFreeImageFile(h, host);
    z32FileFreeFileData(h);
}

Bytes ReadFile(const std::string& path) {
    // Binary mode keeps line-end translation away from picture bytes. A file that cannot be opened
    // yields an empty vector.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A non-zero exit code is reported as a test failure, yet the output is still returned and the
// caller goes on.
std::string Tool(const std::vector<std::string>& args) {
    std::string out;
    EXPECT_EQ(kntest::RunTool(args, &out), 0) << args[0] << " " << args.back();
    return out;
}

int LastCode() {
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    return code;
}

// The depth in bits leaves out the alpha channel: 24 with alpha set means four channels of 8 bits
// in the file.
struct Case {
    Format format;
    int bits;
    bool alpha;
    const char* ext;
    const char* identify; // ImageMagick: width, height, depth, alpha, class
    int tolerance;     // per channel against the source; -1: PSNR
};

class WriteEveryFormat : public ::testing::TestWithParam<Case> {};

TEST_P(WriteEveryFormat, IndependentReadersSeeThePictureAsWritten) {
    const Case c = GetParam();
    // Without these two nothing can be verified, so the case is skipped; pngcheck and tiffinfo
    // below only add checks where they are installed.
    for (const char* tool : {"identify", "ffmpeg"})
        if (!kntest::HaveTool(tool))
            GTEST_SKIP() << tool << " not installed";
    const int w = 64, h = 48;
    const std::string path = kntest::ScratchFolder() + "/out." + c.ext;
    Host host(w, h);
    host.record.bConvert = 1;
    host.record.bSaveAlpha = c.alpha ? 1 : 0;
    HGLOBAL block = Block(path, c.format, w, h, c.bits);
    int result = imgWriteImageFile(block, &host.record);
    ASSERT_GT(result, 0) << LastCode();
    // Code 6 is the request for the picture and comes first; saving alpha adds code 7, the request
    // for the mask, before the strips are written.
    const std::vector<int> order = c.alpha ? std::vector<int>{6, 3, 7, 4, 5} : std::vector<int>{6, 3, 4, 5};
    EXPECT_EQ(host.codes, order);
    FreeBlock(block, &host.record);

    // Size, depth, alpha and class as ImageMagick reads the file (older and
    // newer versions name an alpha channel differently).
    std::string got = Tool({"identify", "-format", "%w %h %z %A %r", path + "[0]"});
    while (!got.empty() && got.back() == ' ')
        got.pop_back();
    // Brings the spellings to one form: "64 48 8 Blend DirectClass sRGB Matte" becomes "64 48 8
    // True DirectClass sRGB Alpha".
    for (auto [from, to] : {std::pair<std::string, std::string>{"Blend", "True"}, {"Undefined", "False"}, {"Matte", "Alpha"}})
        if (size_t at = got.find(from); at != std::string::npos)
            got.replace(at, from.size(), to);
    EXPECT_EQ(got, c.identify) << path;
    if (c.format == PNG || c.format == TIF) {
        std::string res = Tool({"identify", "-units", "PixelsPerInch", "-format", "%x", path + "[0]"});
        // Rounded because PNG stores whole pixels per metre: 150 per inch becomes 5906 per metre,
        // which reads back as about 150.01.
        EXPECT_EQ(std::lround(std::stod(res)), 150) << res;
    }
    if (c.format == PNG && kntest::HaveTool("pngcheck")) {
        EXPECT_EQ(kntest::RunTool({"pngcheck", "-q", path}), 0);
    }
    if (c.format == TIF && kntest::HaveTool("tiffinfo")) {
        EXPECT_EQ(kntest::RunTool({"tiffinfo", path}), 0);
    }

    // Decodes the first frame to bare pixels on standard output, without header or padding, so a
    // pixel's offset follows from x and y alone.
    std::string raw = Tool({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", c.alpha ? "rgba" : "rgb24",
                            "-frames:v", "1", "-"});
    const int n = c.alpha ? 4 : 3;
    // Stops the test here on a wrong size, since the loop below indexes raw without further
    // checks. With alpha 64 * 48 * 4 = 12288 bytes are due, otherwise 9216.
    ASSERT_EQ(raw.size(), static_cast<size_t>(w * h * n));
    double squared = 0;
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char rgb[3];
            Colour(x, y, rgb);
            const unsigned char* p = reinterpret_cast<const unsigned char*>(raw.data()) + n * (y * w + x);
            for (int k = 0; k < 3; ++k) {
                int d = std::abs(int(p[k]) - int(rgb[k]));
                worst = std::max(worst, d);
                squared += d * d;
            }
            if (c.alpha) {
                // Alpha has to match exactly, whatever tolerance the colours are given.
                EXPECT_EQ(p[3], Alpha(x, y)) << x << "," << y;
            }
        }
    if (c.tolerance >= 0) {
        // The 16-bit cases allow 8 because five bits per channel move in steps of 8: 37 may come
        // back as 32.
        EXPECT_LE(worst, c.tolerance);
    } else {
        // The small addend avoids a division by zero when the pictures are identical. The limit of
        // 30 dB corresponds to a mean squared error of about 65.
        double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (w * h * 3) + 1e-9));
        EXPECT_GT(psnr, 30.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ImageFiles, WriteEveryFormat,
    ::testing::Values(Case{TGA, 8, false, "tga", "64 48 8 False PseudoClass sRGB", 0},
                      // 16-bit Targa pixels carry an attribute bit, set: opaque.
                      Case{TGA, 16, false, "tga", "64 48 5 True DirectClass sRGB Alpha", 8},
                      Case{TGA, 24, false, "tga", "64 48 8 False DirectClass sRGB", 0}, Case{TGA, 24, true, "tga", "64 48 8 True DirectClass sRGB Alpha", 0},
                      Case{BMP, 8, false, "bmp", "64 48 8 False PseudoClass sRGB", 0}, Case{BMP, 16, false, "bmp", "64 48 8 False DirectClass sRGB", 8},
                      Case{BMP, 24, false, "bmp", "64 48 8 False DirectClass sRGB", 0}, Case{PNG, 8, false, "png", "64 48 8 False PseudoClass sRGB", 0},
                      Case{PNG, 24, false, "png", "64 48 8 False DirectClass sRGB", 0}, Case{PNG, 24, true, "png", "64 48 8 True DirectClass sRGB Alpha", 0},
                      Case{TIF, 8, false, "tif", "64 48 8 False PseudoClass sRGB", 0}, Case{TIF, 24, false, "tif", "64 48 8 False DirectClass sRGB", 0},
                      Case{TIF, 24, true, "tif", "64 48 8 True DirectClass sRGB Alpha", 0}, Case{JPG, 24, false, "jpg", "64 48 8 False DirectClass sRGB", -1}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // Test names must be unique, and the suffix separates cases that share format and depth,
        // such as tga24 and tga24alpha.
        return std::string(info.param.ext) + std::to_string(info.param.bits) + (info.param.alpha ? "alpha" : "");
    });

TEST(ImageFiles, ATiffKeepsAReducedThumbnailAsItsSecondDirectory) {
    if (!kntest::HaveTool("tiffinfo"))
        GTEST_SKIP() << "tiffinfo not installed";
    const std::string path = kntest::ScratchFolder() + "/frame.tif";
    Host host(640, 480);
    host.record.bConvert = 1;
    HGLOBAL block = Block(path, TIF, 640, 480, 24);
    ASSERT_GT(imgWriteImageFile(block, &host.record), 0);
    FreeBlock(block, &host.record);
    std::string info = Tool({"tiffinfo", path});
    EXPECT_NE(info.find("Image Width: 640 Image Length: 480"), std::string::npos) << info;
    // The longer side is brought down to 96 and the other follows: 480 * 96 / 640 = 72.
    EXPECT_NE(info.find("Image Width: 96 Image Length: 72"), std::string::npos) << info;
    EXPECT_NE(info.find("reduced-resolution"), std::string::npos) << info;
}

TEST(ImageFiles, TheOldFileIsKeptUntilTheNewOneIsCompleteAndComesBackOnFailure) {
    struct Step {
        const char* name;
        int progress; // answer of the progress callback
        int expect;   // sign of the result
        bool oldBack; // the old file is back after imgFreeImageFile
    } steps[] = {
        {"written", 1, 1, false},
        {"failed", 0, 0, true},
        {"aborted", -1, -1, true},
    };
    // For "noext" the search for an extension must stop at the folder separator; cutting at the
    // last dot of the whole path would look for the backup beside the folder, not in it.
    const std::string folder = kntest::ScratchFolder("shots.v2"); // a dot in a folder name
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        for (const char* name : {"a.png", "noext"}) {
            const std::string path = folder + "/" + name;
            const std::string backup = std::string(name) == "a.png" ? folder + "/a.$#$" : folder + "/noext.$#$";
            // The temporary stream is closed at the end of this statement, so the text is on disk
            // before the rename.
            std::ofstream(path) << "old picture";
            // The dialog's OK keeps the existing file as the backup.
            fs::rename(path, backup);
            Host host(40, 40);
            host.record.bConvert = 1;
            // The step's answer applies from the first strip; for "written" that answer is 1, so
            // the same setup also covers success.
            host.failAtStrip = 0;
            host.progressAnswer = s.progress;
            // Proves that the callback ran; otherwise the checks inside it could be left out
            // without a failure.
            bool seen = false;
            host.duringProgress = [&] {
                seen = true;
                EXPECT_TRUE(fs::exists(backup));
                // While strips are being written, the unfinished picture must not appear under its
                // final name.
                EXPECT_FALSE(fs::exists(path));
            };
            HGLOBAL block = Block(path, PNG, 40, 40, 24);
            int result = imgWriteImageFile(block, &host.record);
            EXPECT_TRUE(seen);
            // Reduces the result to its sign, so any positive value counts as written, 0 as failed
            // and any negative one as aborted.
            EXPECT_EQ((result > 0) - (result < 0), s.expect);
            EXPECT_EQ(host.codes.back(), IMG_CB_END);
            if (s.expect == 0) {
                EXPECT_EQ(LastCode(), 4010);
            }
            // Checked before the block is freed: after a failure the final name is still vacant,
            // and the old file returns only in FreeBlock.
            EXPECT_EQ(fs::exists(path), s.expect > 0);
            FreeBlock(block, &host.record);
            // The backup goes in every case, deleted after success or renamed back after failure.
            EXPECT_FALSE(fs::exists(backup));
            ASSERT_TRUE(fs::exists(path));
            Bytes now = ReadFile(path);
            EXPECT_EQ(std::string(now.begin(), now.end()) == "old picture", s.oldBack);
            fs::remove(path);
        }
    }
}

TEST(ImageFiles, APictureNotDeliveredFailsWith4010) {
    const std::string path = kntest::ScratchFolder() + "/none.png";
    Host host(40, 40);
    host.imageAnswer = 0;
    HGLOBAL block = Block(path, PNG, 40, 40, 24);
    // Clears any earlier error, so the 4010 below must come from this write.
    c32ResetDLLErrInfo();
    EXPECT_EQ(imgWriteImageFile(block, &host.record), 0);
    EXPECT_EQ(LastCode(), 4010);
    EXPECT_FALSE(fs::exists(path));
    // After the refused picture request only the end is announced; no strip is started.
    EXPECT_EQ(host.codes, (std::vector<int>{6, 5}));
    EXPECT_STREQ(host.record.szFolder, "\\Images"); // the host's text is back
    FreeBlock(block, &host.record);
}

// A writer of its own: records the thumbnail the block describes and asks
// for strips of growing height, then strips outside the picture.
struct FakeWriter {
    // Write is installed as a plain function pointer and has no object, so its findings are
    // static. They hold the latest call only, and the test reads them before the next write.
    static inline LONG thumbWidth = 0, thumbHeight = 0;
    static inline DWORD thumbFlag = 0;
    static inline std::vector<std::string> notes;
    static int Write(HGLOBAL hData, LPZFWRITEPARAM param, ZFWRITEPROC proc) {
        IMGDATA* d = static_cast<IMGDATA*>(GlobalLock(hData));
        thumbFlag = d->bThumbnail;
        thumbWidth = d->thumb.lWidth;
        thumbHeight = d->thumb.lHeight;
        const int w = d->image.lWidth, h = d->image.lHeight;
        GlobalUnlock(hData);
        notes.clear();
        int y = 0;
        // The strips start at rows 0, 1, 4 and 12 and end at row 32, so they follow each other
        // without gaps while the height changes from call to call.
        for (int rows : {1, 3, 8, 20}) {
            if (y + rows > h)
                break;
            BYTE** got = proc(param, 0, y, w, rows, ZF_STRIP_FULL, 0, 0);
            if (!got) {
                notes.push_back("null");
                return 0;
            }
            for (int r = 0; r < rows; ++r)
                for (int x = 0; x < w; x += 7) {
                    unsigned char rgb[3];
                    Colour(x, y + r, rgb);
                    if (std::memcmp(got[r] + 3 * x, rgb, 3) != 0)
                        notes.push_back("pixel " + std::to_string(x) + "," + std::to_string(y + r));
                }
            y += rows;
        }
        BYTE** mask = proc(param, 0, 0, w, 2, ZF_STRIP_FULL, 0, ZF_WRITE_ALPHA);
        // Mask rows hold one byte per pixel. No mask at all is accepted, as the last host in the
        // test does not save alpha.
        if (mask && mask[1][5] != Alpha(5, 1))
            notes.push_back("mask");
        struct Bad {
            int x, y, w, rows;
        } bad[] = {{0, h - 1, w, 2}, {-1, 0, w, 1}, {1, 0, w, 1}, {0, -1, w, 1}, {0, 0, 0, 1}, {0, 0, w, 0}};
        for (const Bad& b : bad) {
            // Reset before each request, so a 1001 left by the previous one cannot pass for this
            // one's.
            c32ResetDLLErrInfo();
            if (proc(param, b.x, b.y, b.w, b.rows, ZF_STRIP_FULL, 0, 0) != nullptr || LastCode() != 1001)
                notes.push_back("accepted " + std::to_string(b.x) + "," + std::to_string(b.y));
        }
        // The thumbnail pass reads the thumbnail's own pixels.
        if (thumbFlag) {
            BYTE** t = proc(param, 0, 0, thumbWidth, thumbHeight, 0, 0, 0);
            if (!t)
                notes.push_back("thumbnail");
        }
        return 1;
    }
};

TEST(ImageFiles, ThumbnailsKeepTheAspectAndStripsStayInsideThePicture) {
    struct Size {
        int w, h, tw, th;
    } sizes[] = {{640, 480, 96, 72}, {50, 200, 24, 96}, {60, 40, 60, 40}, {200, 50, 96, 24}};
    imgSetFileWriter(FakeWriter::Write);
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        Host host(s.w, s.h);
        host.record.bConvert = 1;
        host.record.bSaveAlpha = 1;
        HGLOBAL block = Block(kntest::ScratchFolder() + "/t.tif", TIF, s.w, s.h, 24);
        EXPECT_GT(imgWriteImageFile(block, &host.record), 0);
        EXPECT_EQ(FakeWriter::thumbFlag, 1u);
        EXPECT_EQ(FakeWriter::thumbWidth, s.tw);
        EXPECT_EQ(FakeWriter::thumbHeight, s.th);
        // The message is evaluated only when the check fails, and then notes has a first entry.
        EXPECT_TRUE(FakeWriter::notes.empty()) << FakeWriter::notes.front();
        FreeBlock(block, &host.record);
    }
    // A format without thumbnails asks for none.
    Host host(64, 64);
    host.record.bConvert = 1;
    HGLOBAL block = Block(kntest::ScratchFolder() + "/t.png", PNG, 64, 64, 24);
    EXPECT_GT(imgWriteImageFile(block, &host.record), 0);
    EXPECT_EQ(FakeWriter::thumbFlag, 0u);
    FreeBlock(block, &host.record);
    // The writer is set for the whole process; without this the tests that follow would reach
    // FakeWriter and produce no files.
    imgSetFileWriter(nullptr);
}

TEST(ImageFiles, AResizedPictureIsWrittenAtTheBlocksSizeAndTheHostsBufferStays) {
    if (!kntest::HaveTool("identify"))
        GTEST_SKIP() << "identify not installed";
    const std::string path = kntest::ScratchFolder() + "/small.png";
    Host host(128, 96);
    host.record.bConvert = 1;
    host.record.bResize = 1;
    host.record.bSaveAlpha = 1;
    // The block asks for half the size of the host's 128 x 96 buffers, so the writer has to scale
    // both picture and mask.
    HGLOBAL block = Block(path, PNG, 64, 48, 24);
    ASSERT_GT(imgWriteImageFile(block, &host.record), 0);
    FreeBlock(block, &host.record);
    EXPECT_EQ(Tool({"identify", "-format", "%w %h", path}), "64 48");
    int w = 0, h = 0;
    // The scaling must not be done in the host's own buffer, which the host goes on using and
    // frees itself.
    buf32GetWHU(host.image, &w, &h, nullptr);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 96);
}

TEST(ImageFiles, InitialisingTheBlock) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(IMGDATA));
    ASSERT_EQ(imgInitImageData(h, 320, 240, 16), 1);
    const IMGDATA* d = static_cast<const IMGDATA*>(GlobalLock(h));
    EXPECT_EQ(d->image.lWidth, 320);
    EXPECT_EQ(d->image.lHeight, 240);
    EXPECT_EQ(d->image.dwBits, 16u);
    EXPECT_EQ(d->image.dwDataType, DWORD(ZF_TYPE_RGB16));
    EXPECT_GT(d->image.dwXRes, 0u);
    EXPECT_EQ(d->image.dwXRes, d->image.dwYRes);
    EXPECT_EQ(d->thumb.lWidth, 320);
    EXPECT_EQ(d->thumb.dwDataType, DWORD(ZF_TYPE_RGB16));
    EXPECT_EQ(d->lReserved692, -1);
    EXPECT_EQ(d->wKind, 0);
    // The block's layout as hosts address it.
    const BYTE* base = reinterpret_cast<const BYTE*>(d);
    // Hosts reach these fields by byte offset, so a field inserted or resized ahead of them breaks
    // those hosts even though this code still compiles.
    EXPECT_EQ(reinterpret_cast<const BYTE*>(&d->image.dwBits) - base, 588);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(&d->image.dwDataType) - base, 608);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(&d->image.hPalette) - base, 612);
    GlobalUnlock(h);
    GlobalFree(h);
}

} // namespace
