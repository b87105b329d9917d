// The work file read as a video: film colour and image bases, layers and
// selections composed with the exact formulas, masks, nesting, misc data,
// and sizes from a damaged file refused.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "files/framestore/ZCFReader.h"
#include "files/framestore/ZCFile.h"
#include "platform/com/SectorFile.h"
#include "platform/kernel/Memory.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Window.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Small, but chosen so that rows need padding: 6 pixels take 18 bytes in 24-bit colour, stored as
// 20, and 6 bytes in grey, stored as 8. A reader that forgot the padding would shift the rows.
constexpr int W = 6, H = 4;

// What Write() puts into one frame. base is the number of the base's frame to show underneath,
// counted from 0, and transparency is a percentage that applies to the layer. An empty layer means
// that no layer streams are written.
struct Frame {
    int base = -999;
    int transparency = 0;
    Bytes layer, mask;      // W x H x 3, W x H; empty: no layer
    tagZCFSELECTINFO sel{}; // bImage 0: no selection
    // Sized by the selection's own width and height, not by the frame: three bytes per pixel for
    // the image and one for the mask.
    Bytes selImage, selMask;
    bool rawLayer = false;
};

// The properties of a whole work file. The defaults describe a film colour file of the test size
// without cues, so a test sets just what it is about.
struct Work {
    int kind = ZCF_BASE_NONE;
    std::string basePath;
    int width = W, height = H, version = 102, cues = 0;
    // Red is in the low byte: this value is red 0x11, green 0x22, blue 0x33, as the tests expect
    // in the decoded pixels.
    int32_t film = 0x00332211;
    int markOut = 0;
};

// Writes a committed work file of the frames as the paint program would.
std::string Write(const std::string& path, const Work& w, std::vector<Frame> frames) {
    CZCFile f;
    EXPECT_EQ(f.fnCreateZCFile(path.c_str()), 1);
    std::vector<tagZCFFRAMEID> ids;
    // Streams are written into the frame that is locked at the time, so each frame is added,
    // locked, filled and unlocked before the next one. The list of ids grows alongside and is
    // saved once at the end.
    for (Frame& fr : frames) {
        unsigned long id = 0;
        EXPECT_EQ(f.fnAddFrame(&id), 1);
        const bool layer = !fr.layer.empty(), sel = fr.sel.bImage != 0;
        // The list entry, not the layer's own record, carries base, transparency and the flags
        // that tell whether a layer and a selection exist.
        ids.push_back({static_cast<uint32_t>(id), fr.base, fr.transparency, layer ? 1 : 0, sel ? 1 : 0});
        EXPECT_EQ(f.fnLockFrame(id, nullptr, 0), 1);
        if (layer) {
            tagZCFLAYERINFO li{};
            unsigned s1 = 0, s2 = 0;
            int c1 = 0, c2 = 0;
            if (fr.rawLayer) {
                // Stored raw whatever its content (the paint program's choice when compression fails).
                EXPECT_EQ(f.fnSaveLayerImage(fr.layer.data(), static_cast<unsigned>(fr.layer.size()), &s1, &c1, nullptr), 1);
                // This raw description, with flags 0 and full sizes, stands if neither stream was
                // compressed. If either was, the line below replaces it with what the save calls
                // reported, since the record must match the stored bytes.
                li = {0, static_cast<uint32_t>(fr.layer.size()), 0, static_cast<uint32_t>(fr.mask.size())};
                EXPECT_EQ(f.fnSaveLayerMask(fr.mask.data(), static_cast<unsigned>(fr.mask.size()), &s2, &c2, nullptr), 1);
                if (c1 || c2)
                    li = {c1, s1, c2, s2};
            } else {
                EXPECT_EQ(f.fnSaveLayerImage(fr.layer.data(), static_cast<unsigned>(fr.layer.size()), &s1, &c1, nullptr), 1);
                EXPECT_EQ(f.fnSaveLayerMask(fr.mask.data(), static_cast<unsigned>(fr.mask.size()), &s2, &c2, nullptr), 1);
                li = {c1, s1, c2, s2};
            }
            // Saved after the image and mask, because it records their stored sizes and whether
            // they were compressed, which the two save calls return.
            EXPECT_EQ(f.fnSaveLayerInfo(&li, sizeof li, nullptr), 1);
        }
        if (sel) {
            unsigned s1 = 0, s2 = 0;
            int c1 = 0, c2 = 0;
            EXPECT_EQ(f.fnSaveSelectImage(fr.selImage.data(), static_cast<unsigned>(fr.selImage.size()), &s1, &c1, nullptr), 1);
            EXPECT_EQ(f.fnSaveSelectMask(fr.selMask.data(), static_cast<unsigned>(fr.selMask.size()), &s2, &c2, nullptr), 1);
            // The selection record is completed from the results of the two saves before it is
            // written. This changes the frame, which is why the frames are passed by value.
            fr.sel.bImageCompressed = c1, fr.sel.dwImageStored = s1, fr.sel.bMaskCompressed = c2, fr.sel.dwMaskStored = s2;
            EXPECT_EQ(f.fnSaveSelectInfo(&fr.sel, sizeof fr.sel, nullptr), 1);
        }
        EXPECT_EQ(f.fnUnlockFrame(0, nullptr), 1);
    }
    tagZCFHEADER h{};
    h.nSize = 176;
    std::memcpy(h.szMagic, "zfrb", 4);
    h.nVersion = w.version;
    h.wRateNum = 25000, h.wRateDen = 1000, h.nWidth = w.width, h.nHeight = w.height, h.nFilmColor = w.film;
    // Frames count from 0 in this file: three frames give a last frame of 2.
    h.nFrames = static_cast<int32_t>(frames.size()), h.nLastFrame = h.nFrames - 1, h.wBits = 24;
    h.nCueCount = w.cues;
    std::memcpy(h.szPrefix, "PL", 2);
    h.nLastFrameID = static_cast<int32_t>(frames.size() + 1);
    EXPECT_EQ(f.fnSaveHeader(&h, sizeof h), 1);
    tagZCFBVINFO bv{284, w.kind, 0, w.markOut, w.width, w.height, ""};
    std::snprintf(bv.szPath, sizeof bv.szPath, "%s", w.basePath.c_str());
    EXPECT_EQ(f.fnSaveBVInfo(&bv, sizeof bv), 1);
    EXPECT_EQ(f.fnSaveFrameIDList(ids.data(), ids.size()), 1);
    if (w.cues) {
        // Cue i stands at frame i * 10 and is named "cue i", so a test can tell the entries apart.
        std::vector<tagZCFCUE> cues(w.cues);
        for (int i = 0; i < w.cues; ++i) {
            cues[i].nFrame = i * 10;
            std::snprintf(cues[i].szName, sizeof cues[i].szName, "cue %d", i);
        }
        EXPECT_EQ(f.fnSaveCueData(cues.data(), static_cast<unsigned>(cues.size() * sizeof(tagZCFCUE))), 1);
    }
    EXPECT_EQ(f.fnCloseZCFile(1), 1);
    return path;
}

// Pixels of a 24-bit bitmap as top-down red, green, blue.
Bytes Rgb(const BITMAPINFOHEADER* bih) {
    const int w = bih->biWidth, h = bih->biHeight;
    // Rows are padded to a multiple of 4 bytes: a width of 6 gives 18, rounded up to 20.
    const size_t row = ((static_cast<size_t>(w) * 3 + 3) / 4) * 4;
    // The pixels follow the 40-byte header directly, as a 24-bit bitmap here has no colour table.
    const BYTE* px = reinterpret_cast<const BYTE*>(bih) + 40;
    Bytes out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stored bottom-up, so the top row y = 0 is the last one, h - 1. Within a
            // pixel the order is blue, green, red, which the next line turns round.
            const BYTE* p = px + row * (h - 1 - y) + 3 * x;
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
    return out;
}

// Holds the reading state of one work file and counts successful begins, so that the destructor
// can end them and free the information even when a failed ASSERT leaves the test early.
// Constructing it opens nothing; it fills in name and size, and Begin() must succeed before
// Frame() is used.
class Reading {
public:
    explicit Reading(const std::string& path) {
        std::snprintf(info.szFileName, sizeof info.szFileName, "%s", path.c_str());
        info.dwSize = sizeof info;
    }
    ~Reading() {
        // Ends as many times as reading was begun. With begun = 2, the first end leaves 1 and the
        // loop goes on; after the second, 1 > 1 is false and it stops. The end call is tested
        // first, so it also runs once when no begin succeeded.
        while (zcfReadVideoEnd(&info) && begun-- > 1) {
        }
        zcfFreeFileInfo(&info);
    }
    bool Begin() {
        if (zcfReadVideoBegin(&info, 0, nullptr, 0) != 1)
            return false;
        ++begun;
        return true;
    }
    // Returns the pixels as a copy, or an empty vector if the frame cannot be read. Tests compare
    // with Bytes{} to expect a refusal.
    Bytes Frame(int n) {
        LPBITMAPINFOHEADER bih = nullptr;
        return zcfReadVideo(&info, n, &bih) == 1 ? Rgb(bih) : Bytes{};
    }
    VIOFILEINFO info{};
    int begun = 0;
};

// Repeats the given bytes once per pixel: three values make a colour image, one would make a mask.
Bytes Fill(size_t pixels, std::initializer_list<BYTE> value) {
    Bytes out;
    for (size_t i = 0; i < pixels; ++i)
        out.insert(out.end(), value);
    return out;
}

TEST(ZCFReaderTest, FilmColourFramesAndLayersOverThem) {
    const std::string dir = kntest::ScratchFolder();
    Frame plain;
    Frame zeroMask;
    zeroMask.layer = Fill(W * H, {200, 100, 50});
    zeroMask.mask = Bytes(W * H, 0);
    Frame half; // mask 128 at 50 percent
    half.layer = Fill(W * H, {255, 255, 255});
    half.mask = Bytes(W * H, 128);
    half.transparency = 50;
    // Stored without compression, so that the path for raw layers is read as well as that for the
    // other layer.
    half.rawLayer = true;
    const std::string file = Write(dir + "/film.zfb", Work{}, {plain, zeroMask, half});

    // The file information is filled and freed here without beginning to read, apart from the
    // Reading object used later.
    VIOFILEINFO fill{};
    fill.dwSize = sizeof fill;
    std::snprintf(fill.szFileName, sizeof fill.szFileName, "%s", file.c_str());
    ASSERT_EQ(zcfFillFileInfo(&fill), 1);
    EXPECT_EQ(fill.dwFrames, 3u);
    EXPECT_EQ(fill.wWidth, W);
    EXPECT_EQ(fill.wHeight, H);
    EXPECT_EQ(fill.wBitCount, 24);
    // The rate is the numerator as stored; with the denominator of 1000 it means 25 frames a
    // second.
    EXPECT_EQ(fill.dwRate, 25000u);
    EXPECT_EQ(fill.dwFileKind, static_cast<DWORD>(VIO_ID_WORKFILE));
    // Filling attaches private data to the information, so it must be freed even if reading is not
    // begun. Freeing resets the pointer to null.
    EXPECT_NE(fill.pPrivate, nullptr);
    zcfFreeFileInfo(&fill);
    EXPECT_EQ(fill.pPrivate, nullptr);

    Reading r(file);
    ASSERT_TRUE(r.Begin());
    const Bytes film = Fill(W * H, {0x11, 0x22, 0x33});
    EXPECT_EQ(r.Frame(0), film);
    EXPECT_EQ(r.Frame(1), film); // a layer of mask 0 leaves the base
    // Weight 128 / 255 x 50 / 100: each channel base + (255 - base) x 0.251, rounded.
    const Bytes mixed = r.Frame(2);
    ASSERT_EQ(mixed.size(), film.size());
    // For red, 17 + (255 - 17) x 0.251 = 76.7, stored as 77. The tolerance of 0.51 allows for
    // rounding to the nearest whole value and a little floating-point error, not for a different
    // formula.
    for (size_t i = 0; i < film.size(); ++i)
        EXPECT_NEAR(mixed[i], film[i] + (255 - film[i]) * 128.0 / 255 * 0.5, 0.51) << i;
    EXPECT_EQ(r.Frame(3), Bytes{}); // past the last frame
    EXPECT_EQ(r.Frame(-1), Bytes{});
}

TEST(ZCFReaderTest, SelectionMergesIntoTheLayerWithTheExactFormulas) {
    const std::string dir = kntest::ScratchFolder();
    // Layer: left half opaque-ish grey (mask 200), right half empty (mask 0).
    Frame fr;
    fr.layer = Bytes(W * H * 3, 0);
    fr.mask = Bytes(W * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W / 2; ++x) {
            fr.mask[y * W + x] = 200;
            std::memset(&fr.layer[(y * W + x) * 3], 40, 3);
        }
    // A 4 x 3 selection one pixel off the left and top edges.
    const int sw = 4, sh = 3;
    // The first row and column of the selection fall outside the frame and must be cut off. What
    // remains is 3 x 2 pixels in the top-left corner, where the layer's mask is 200.
    fr.sel.nLeft = -1, fr.sel.nTop = -1, fr.sel.nWidth = sw, fr.sel.nHeight = sh, fr.sel.bImage = 1;
    fr.selImage.resize(sw * sh * 3);
    fr.selMask.resize(sw * sh);
    // Gives each selection pixel its own mask value, from 15 to 235, and its own red, so a pixel
    // taken from the wrong place changes the result.
    for (int i = 0; i < sw * sh; ++i) {
        fr.selMask[i] = static_cast<BYTE>(i * 20 + 15);
        fr.selImage[i * 3] = static_cast<BYTE>(10 * i), fr.selImage[i * 3 + 1] = 250, fr.selImage[i * 3 + 2] = 7;
    }
    // At 0 the selection's mask counts in full, and at 100 it counts for nothing, so the layer
    // must come out unchanged.
    for (int t : {0, 30, 100}) {
        SCOPED_TRACE(t);
        Frame f = fr;
        f.sel.nTransparency = t;
        const std::string file = Write(dir + "/sel" + std::to_string(t) + ".zfb", Work{}, {f});
        // Expected layer after the merge, then the layer over the film colour.
        Bytes layer = fr.layer, mask = fr.mask;
        for (int sy = 0; sy < sh; ++sy)
            for (int sx = 0; sx < sw; ++sx) {
                // The selection starts at -1, so its pixel (1, 1) lands on the frame's pixel (0,
                // 0).
                const int x = sx - 1, y = sy - 1;
                if (x < 0 || y < 0)
                    continue;
                const int v = fr.selMask[sy * sw + sx], m = fr.mask[y * W + x];
                // The mask scaled by the transparency, cut to a whole number. For selection pixel
                // (1, 1) the mask is 115; at 30 percent this gives 115 x 70 / 100 = 80.
                const int s = v * (100 - t) / 100;
                // With s = 80, layer 40 and selection green 250, the merged green is (40 x 175 +
                // 250 x 80) / 255 = 105. The unmerged layer and mask are read from fr, so results
                // already written do not feed into later pixels.
                for (int k = 0; k < 3; ++k) {
                    const int l = fr.layer[(y * W + x) * 3 + k], c = fr.selImage[(sy * sw + sx) * 3 + k];
                    layer[(y * W + x) * 3 + k] = static_cast<BYTE>(m == 0 ? c : (l * (255 - s) + c * s) / 255);
                }
                // Coverage adds up without passing 255: s = 80 over a mask of 200 gives 80 + 175 x
                // 200 / 255 = 217.
                mask[y * W + x] = static_cast<BYTE>(s + (255 - s) * m / 255);
            }
        Reading r(file);
        ASSERT_TRUE(r.Begin());
        LPBITMAPINFOHEADER grey = nullptr;
        ASSERT_EQ(zcfReadMask(&r.info, 0, &grey), 1);
        // The grey pixels follow the 40-byte header and a table of 256 four-byte entries: 40 +
        // 1024 = 1064.
        const BYTE* rows = reinterpret_cast<const BYTE*>(grey) + 1064;
        // Grey rows are 8 bytes apart for 6 pixels and stored bottom-up. The mask must match
        // exactly, as its formula uses whole numbers throughout; the colours below are allowed a
        // rounding difference.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(rows[(H - 1 - y) * 8 + x], mask[y * W + x]) << x << "," << y;
        const Bytes got = r.Frame(0);
        ASSERT_EQ(got.size(), static_cast<size_t>(W * H * 3));
        const BYTE film[3] = {0x11, 0x22, 0x33};
        for (int i = 0; i < W * H; ++i)
            for (int k = 0; k < 3; ++k) {
                const double wgt = mask[i] / 255.0;
                EXPECT_NEAR(got[i * 3 + k], film[k] + (layer[i * 3 + k] - film[k]) * wgt, 0.51) << i;
            }
    }
}

TEST(ZCFReaderTest, MasksNestingAndMiscData) {
    const std::string dir = kntest::ScratchFolder();
    Work w;
    w.cues = 2;
    const std::string file = Write(dir + "/m.zfb", w, {Frame{}});
    int row = 0;
    // A width of 5 is padded to 8 bytes a row, so three rows take 24 bytes after the 1064 of
    // header and grey table.
    EXPECT_EQ(zlGetGrayDIBSize(5, 3, &row), 8 * 3 + 1064);
    EXPECT_EQ(row, 8);

    Reading r(file);
    ASSERT_TRUE(r.Begin());
    ASSERT_TRUE(r.Begin()); // nested: only counts
    LPBITMAPINFOHEADER grey = nullptr;
    ASSERT_EQ(zcfReadMask(&r.info, 0, &grey), 1);
    EXPECT_EQ(grey->biBitCount, 8);
    const BYTE* p = reinterpret_cast<const BYTE*>(grey);
    // Table entry 200 holds the grey 200, so a mask value is shown as the same level.
    EXPECT_EQ(p[40 + 4 * 200], 200); // grey table
    // The frame has neither layer nor selection, so its mask is 0 throughout. The loop covers
    // whole rows of 8, padding included.
    for (int i = 0; i < 8 * H; ++i)
        ASSERT_EQ(p[1064 + i], 0);
    EXPECT_EQ(zcfReadVideoEnd(&r.info), 1);
    // Two begins need two ends: after the first end a frame can still be read, and the third end
    // reports 0.
    EXPECT_EQ(r.Frame(0).size(), static_cast<size_t>(W * H * 3)); // still reading after one end
    EXPECT_EQ(zcfReadVideoEnd(&r.info), 1);
    EXPECT_EQ(zcfReadVideoEnd(&r.info), 0); // nothing left to end
    // The test ended both begins itself, past the object's counter, so the counter is brought back
    // in step for the destructor.
    r.begun = 0;

    // With a null buffer the call answers what the caller needs to size one: a byte count for the
    // descriptions, but the number of cues for the cue list.
    EXPECT_EQ(zcfGetMiscData(file.c_str(), ZCF_MISC_DESCRIPTION1, nullptr, 0), 260);
    EXPECT_EQ(zcfGetMiscData(file.c_str(), ZCF_MISC_DESCRIPTION2, nullptr, 0), 1024);
    EXPECT_EQ(zcfGetMiscData(file.c_str(), ZCF_MISC_CUES, nullptr, 0), 2);
    // One index byte per cue comes first, then the cue records of 68 bytes: 2 + 2 x 68 = 138 bytes
    // for two cues.
    Bytes cues(2 + 2 * 68);
    ASSERT_EQ(zcfGetMiscData(file.c_str(), ZCF_MISC_CUES, cues.data(), static_cast<int>(cues.size())), 1);
    EXPECT_EQ(cues[0], 0);
    EXPECT_EQ(cues[1], 1);
    // Skips the two index bytes, the first record and the 4-byte frame number of the second record
    // to reach its name.
    EXPECT_STREQ(reinterpret_cast<const char*>(&cues[2 + 68 + 4]), "cue 1");
    EXPECT_EQ(zcfGetMiscData(file.c_str(), 999, nullptr, 0), 0);
    // The same content under version 101: the file still passes the format check, but its cues are
    // not reported although they were written.
    w.version = 101;
    const std::string old = Write(dir + "/old.zfb", w, {Frame{}});
    EXPECT_EQ(zcfGetMiscData(old.c_str(), ZCF_MISC_CUES, nullptr, 0), 0);
    EXPECT_EQ(zcfCheckFormat(old.c_str()), 1);
    EXPECT_EQ(zcfCheckFormat((dir + "/none.zfb").c_str()), 0);
    // Starts as a non-null pointer, so the null found afterwards proves that the call clears it
    // when there is no preview.
    void* preview = reinterpret_cast<void*>(1);
    EXPECT_EQ(zcfGetPreview(file.c_str(), &preview), 0);
    EXPECT_EQ(preview, nullptr);
}

TEST(ZCFReaderTest, ImageBaseComposesToImageMagicksPixelsPlusTheLayer) {
    if (!kntest::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string dir = kntest::ScratchFolder();
    const std::string png = dir + "/base.png";
    ASSERT_EQ(kntest::RunTool({"convert", "-size", std::to_string(W) + "x" + std::to_string(H), "plasma:fractal", "-seed", "3",
                               "-depth", "8", "PNG24:" + png}),
              0);
    // The picture is decoded again to plain red, green, blue bytes, in the same top-down order as
    // Rgb() returns. The expected pixels thus come from another decoder than the one under test.
    std::string raw;
    ASSERT_EQ(kntest::RunTool({"convert", png, "-depth", "8", "rgb:-"}, &raw), 0);
    ASSERT_EQ(raw.size(), static_cast<size_t>(W * H * 3));
    Work w;
    w.kind = ZCF_BASE_IMAGE;
    w.basePath = png;
    Frame under;
    under.base = 0;
    Frame painted;
    painted.base = 0;
    painted.layer = Fill(W * H, {0, 0, 255});
    // The layer is blue everywhere but masked out except for one pixel, so a single pixel of the
    // result may differ from the base.
    painted.mask = Bytes(W * H, 0);
    painted.mask[0] = 255; // the top-left pixel painted blue
    const std::string file = Write(dir + "/img.zfb", w, {under, painted});
    Reading r(file);
    ASSERT_TRUE(r.Begin());
    const Bytes base(raw.begin(), raw.end());
    EXPECT_EQ(r.Frame(0), base);
    Bytes want = base;
    want[0] = 0, want[1] = 0, want[2] = 255;
    EXPECT_EQ(r.Frame(1), want);

    // A base of another size is refused at begin, with the size message shown.
    kn::TestDriver driver;
    // Overwrites the base under its stored path with a picture one pixel wider. The work file
    // itself is unchanged and still says 6 x 4.
    ASSERT_EQ(kntest::RunTool({"convert", "-size", "7x4", "xc:red", "PNG24:" + png}), 0);
    Reading wrong(file);
    EXPECT_FALSE(wrong.Begin());
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_NE(driver.MessageBoxes()[0].text.find("6 x 4"), std::string::npos);
}

// Frames of a movie that ffmpeg made, as ffmpeg decodes them (rgb24).
std::vector<Bytes> FfmpegFrames(const std::string& movie, int count) {
    std::string raw;
    EXPECT_EQ(kntest::RunTool({"ffmpeg", "-loglevel", "error", "-i", movie, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}, &raw), 0);
    std::vector<Bytes> frames;
    const size_t n = static_cast<size_t>(W) * H * 3;
    // A frame is 6 x 4 x 3 = 72 bytes. The loop stops when the output runs out, so a short movie
    // gives fewer frames and the caller checks the count.
    for (int i = 0; i < count && raw.size() >= (i + 1) * n; ++i)
        frames.emplace_back(raw.begin() + i * n, raw.begin() + (i + 1) * n);
    return frames;
}

// Four ffmpeg runs make and decode the movies: a few seconds on a busy machine.
TEST(ZCFReaderTest, VideoBasesComposeOverFfmpegsDecode) {
    if (!kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string dir = kntest::ScratchFolder();
    // Video bases need the library started before reading; the picture bases in the other tests
    // are read without it.
    ASSERT_EQ(zVideoInit(), 1); // as the host program does at start
    struct Exit {
        ~Exit() { zVideoExit(); }
    } exitLibrary;
    struct Case {
        const char* codec;
        std::vector<std::string> args;
        int tolerance; // largest channel difference to ffmpeg's own decode
    };
    // Uncompressed video must match exactly. JPEG decoders may differ slightly in their rounding,
    // so that case allows 3 per channel.
    const Case cases[] = {{"rawvideo", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, 0},
                          {"mjpeg", {"-c:v", "mjpeg", "-q:v", "2"}, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string movie = dir + "/" + c.codec + ".avi";
        std::vector<std::string> cmd{"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=6x4:rate=25", "-frames:v", "5"};
        cmd.insert(cmd.end(), c.args.begin(), c.args.end());
        cmd.push_back(movie);
        ASSERT_EQ(kntest::RunTool(cmd), 0);
        const std::vector<Bytes> want = FfmpegFrames(movie, 5);
        ASSERT_EQ(want.size(), 5u);
        Work w;
        w.kind = ZCF_BASE_VIDEO;
        w.basePath = movie;
        // The movie has five frames, and a base must have more frames than the mark out, so 4 is
        // the highest value that passes.
        w.markOut = 4;
        // The work file's frames point into the movie out of order: frame 0 shows movie frame 3
        // and frame 1 shows movie frame 1. A reader that used its own frame number for the base
        // would fail.
        Frame third, painted;
        third.base = 3;
        painted.base = 1;
        painted.layer = Fill(W * H, {9, 8, 7});
        painted.mask = Bytes(W * H, 0);
        painted.mask[W * H - 1] = 255; // the bottom-right pixel painted
        const std::string file = Write(dir + "/" + c.codec + ".zfb", w, {third, painted});
        Reading r(file);
        ASSERT_TRUE(r.Begin());
        Bytes got = r.Frame(0);
        ASSERT_EQ(got.size(), want[3].size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], want[3][i], c.tolerance) << i;
        got = r.Frame(1);
        ASSERT_EQ(got.size(), want[1].size());
        Bytes expect = want[1];
        // The last three bytes are the bottom-right pixel, the one with mask 255.
        expect[expect.size() - 3] = 9, expect[expect.size() - 2] = 8, expect[expect.size() - 1] = 7;
        // That pixel hides the base completely, so it has to be exact even when the movie's codec
        // is lossy.
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], expect[i], i >= got.size() - 3 ? 0 : c.tolerance) << i;
    }

    // A movie with exactly as many frames as the stored mark out is refused.
    kn::TestDriver driver;
    Work w;
    w.kind = ZCF_BASE_VIDEO;
    // Uses the five-frame movie left by the loop above; with the mark out at 5, five frames are
    // one too few.
    w.basePath = dir + "/rawvideo.avi";
    w.markOut = 5;
    const std::string file = Write(dir + "/short.zfb", w, {Frame{}});
    Reading r(file);
    EXPECT_FALSE(r.Begin());
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_NE(driver.MessageBoxes()[0].text.find("greater than 5"), std::string::npos);
}

TEST(ZCFReaderTest, MovedBaseIsFoundBesideTheWorkFile) {
    if (!kntest::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string dir = kntest::ScratchFolder();
    ASSERT_EQ(kntest::RunTool({"convert", "-size", "6x4", "xc:#102030", "PNG24:" + dir + "/moved.png"}), 0);
    Work w;
    w.kind = ZCF_BASE_IMAGE;
    // The folder does not exist, but the file name matches the picture beside the work file, which
    // is what the search goes by.
    w.basePath = "/nowhere/at/all/moved.png";
    Frame fr;
    fr.base = 0;
    const std::string file = Write(dir + "/w.zfb", w, {fr});
    Reading r(file);
    ASSERT_TRUE(r.Begin());
    EXPECT_EQ(r.Frame(0), Fill(W * H, {0x10, 0x20, 0x30}));
    // The stored path is unchanged: the base was only found in memory.
    CZCFile f;
    // Opens the file afresh to see what is stored on disk rather than what the reader holds in
    // memory.
    ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 1), 1);
    EXPECT_STREQ(f.BVInfo().szPath, "/nowhere/at/all/moved.png");
    EXPECT_EQ(zcfCheckAndLink(nullptr, &r.info, 0), 1);
}

TEST(ZCFReaderTest, SizesFromADamagedFileAreRefused) {
    const std::string dir = kntest::ScratchFolder();
    struct Case {
        const char* name;
        Work work;
        Frame frame;
        // Whether the damage is accepted at begin. Where it is, reading the frame has to fail
        // instead.
        bool begins;
    };
    Work huge;
    // 100000 x 100000 is 10^10, more than 32 bits can hold, so a size worked out in 32 bits would
    // wrap to a smaller one.
    huge.width = 100000, huge.height = 100000;
    Frame bigSel;
    bigSel.sel = tagZCFSELECTINFO{};
    // 2^20 x 2^20 = 2^40, which becomes 0 in 32 bits and would slip past a check made after the
    // multiplication. The stored data is a single pixel.
    bigSel.sel.nWidth = 1 << 20, bigSel.sel.nHeight = 1 << 20, bigSel.sel.bImage = 1;
    bigSel.selImage = Bytes(3, 1), bigSel.selMask = Bytes(1, 1);
    Frame outside;
    // Starts at column 11 of a frame 6 wide, so no part of it lies inside. The frame is refused
    // rather than shown without the selection.
    outside.sel.nLeft = W + 5, outside.sel.nTop = 0, outside.sel.nWidth = 2, outside.sel.nHeight = 2, outside.sel.bImage = 1;
    outside.selImage = Bytes(12, 9), outside.selMask = Bytes(4, 255);
    Frame shortLayer;
    // 69 bytes where the frame needs 72. Being raw, the layer is not unpacked first, so its stored
    // length itself must be compared with the frame.
    shortLayer.layer = Bytes(W * H * 3 - 3, 1); // one pixel short
    shortLayer.mask = Bytes(W * H, 255);
    shortLayer.rawLayer = true;
    const Case cases[] = {
        {"frame of 10^10 pixels", huge, Frame{}, false},
        {"selection of 2^40 pixels", Work{}, bigSel, true},
        {"selection outside the frame", Work{}, outside, true},
        {"raw layer shorter than the frame", Work{}, shortLayer, true},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The running number gives each case a file of its own.
        const std::string file = Write(dir + "/bad" + std::to_string(i++) + ".zfb", c.work, {c.frame});
        Reading r(file);
        ASSERT_EQ(r.Begin(), c.begins);
        if (c.begins) {
            EXPECT_EQ(r.Frame(0), Bytes{});
        }
    }
}

} // namespace

namespace {

// The control of the file dialog that takes the path; the relink test types the movie's new place
// into it.
constexpr int kNameField = 0x0480;

TEST(ZCFRelinkTest, MovedVideoIsRelinkedAndWrittenIntoTheFile) {
    if (!kntest::HaveTool("ffmpeg") || !kntest::HaveTool("gsf"))
        GTEST_SKIP() << "ffmpeg or gsf is not installed";
    const std::string dir = kntest::ScratchFolder();
    const std::string elsewhere = kntest::ScratchFolder("elsewhere");
    ASSERT_EQ(zVideoInit(), 1);
    struct Exit {
        ~Exit() { zVideoExit(); }
    } exitLibrary;
    const std::string movie = elsewhere + "/found.avi";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=6x4:rate=25",
                               "-frames:v", "5", "-c:v", "rawvideo", "-pix_fmt", "bgr24", movie}),
              0);
    Work w;
    w.kind = ZCF_BASE_VIDEO;
    // Neither the folder nor the file name matches the movie made above, so the base cannot be
    // found beside the work file and has to be asked for.
    w.basePath = dir + "/gone.avi";
    w.markOut = 4;
    const std::string file = Write(dir + "/w.zfb", w, {Frame{}});
    kn::TestDriver driver;

    // Streams written in this opening: refused before any dialog.
    {
        CZCFile f;
        ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 0), 1);
        tagZCFCUE cue{1, "x"};
        // Leaves a stream written but not committed, the state in which relinking is refused.
        ASSERT_EQ(f.fnSaveCueData(&cue, sizeof cue), 1);
        EXPECT_EQ(f.fnRelinkBaseVideo(file.c_str(), 1, nullptr), 0);
        ASSERT_EQ(driver.MessageBoxes().size(), 2u); // "not found", then "cannot update"
        EXPECT_NE(driver.MessageBoxes()[1].text.find("write-protected"), std::string::npos);
        EXPECT_EQ(driver.UnhandledDialogs(), 0);
        f.fnCloseZCFile(0);
    }
    // A read-only work file: refused the same way.
    if (::geteuid() != 0) {
        ::chmod(file.c_str(), 0444);
        // Runs for ordinary users alone, because file permissions do not hold root back. The mode
        // is restored afterwards so that the relink below can write.
        CZCFile f;
        ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 1), 1);
        EXPECT_EQ(f.fnRelinkBaseVideo(file.c_str(), 1, nullptr), 0);
        EXPECT_NE(driver.MessageBoxes().back().text.find("write-protected"), std::string::npos);
        ::chmod(file.c_str(), 0644);
    }
    // Relinked with writing: S2 holds the new path, the file is open read-only.
    CZCFile f;
    ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 0), 1);
    char caption[300] = {};
    // The callbacks are used in the order they are queued: this one answers the message box, the
    // next one the file dialog.
    driver.OnModal([](kn::ModalLoop& loop) { EndDialog(loop.window, IDOK); }); // "not found": OK
    driver.OnModal([&](kn::ModalLoop& loop) {
        // Copied out while the dialog exists and checked after the call.
        GetWindowTextA(loop.window, caption, sizeof caption);
        SetDlgItemTextA(loop.window, kNameField, movie.c_str());
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    // The result 2 stands for a new path that was also written into the file; the refusals above
    // return 0.
    ASSERT_EQ(f.fnRelinkBaseVideo(file.c_str(), 1, nullptr), 2);
    EXPECT_STREQ(caption, "Relink Source Video - gone.avi");
    EXPECT_STREQ(f.BVInfo().szPath, movie.c_str());
    tagZCFHEADER h = f.Header();
    EXPECT_EQ(f.fnSaveHeader(&h, sizeof h), 0); // read-only now
    // Closed before another program reads the file.
    f.fnCloseZCFile(0);
    std::string s2;
    ASSERT_EQ(kntest::RunTool({"gsf", "cat", file, "S2"}, &s2), 0);
    ASSERT_EQ(s2.size(), 284u);
    // The path follows six 4-byte numbers, hence offset 24; the remaining 260 of the 284 bytes are
    // the path field.
    EXPECT_STREQ(s2.c_str() + 24, movie.c_str());
    std::string list;
    ASSERT_EQ(kntest::RunTool({"gsf", "list", file}, &list), 0);
    // No stream with NS2 in its name may remain in the file once S2 has been written.
    EXPECT_EQ(list.find("NS2"), std::string::npos);
    Reading r(file);
    EXPECT_TRUE(r.Begin());
}

// Kills a child at its n-th write while it writes the base information.
TEST(ZCFRelinkTest, AKilledBaseInformationWriteLeavesTheOldOrTheNew) {
    const std::string dir = kntest::ScratchFolder();
    Work w;
    w.kind = ZCF_BASE_IMAGE;
    w.basePath = "/old/base.png";
    bool finished = false;
    int kills = 0;
    // Each round starts from a fresh file and kills the child one write later than the round
    // before. When n exceeds the number of writes, the child finishes and the loop ends; 100 is a
    // bound in case it does not.
    for (int n = 1; n < 100 && !finished; ++n) {
        const std::string file = Write(dir + "/w.zfb", w, {Frame{}});
        const pid_t pid = fork();
        if (pid == 0) {
            int writes = 0;
            // Installed in the child after the fork, so writes by the parent are not counted.
            // SIGKILL cannot be caught, so the child ends on the spot without flushing or cleaning
            // up. Returning false lets the write go ahead.
            kn::cfb::SetWriteFaultHook([&](const std::string&, uint64_t, size_t) {
                if (++writes == n)
                    ::raise(SIGKILL);
                return false;
            });
            // The information to write is the loaded one, changed as a relink does.
            struct Writer : CZCFile {
                // Derived from the file class to reach its protected base information, so that the
                // write can be tested without the dialogs of a relink.
                void Relinked(const char* path) { std::snprintf(m_bvInfo.szPath, sizeof m_bvInfo.szPath, "%s", path); }
            } writer;
            if (!writer.fnOpenZCFile(file.c_str(), 1))
                _exit(3);
            // The information loaded by the open is still held after the close, and the write
            // below opens the file by path itself.
            writer.fnCloseZCFile(0);
            writer.Relinked("/new/base.png");
            // Leaves with _exit so that the child does not run on into the rest of the test
            // program. Codes 3 and 4 count neither as finished nor as killed, so such a failure
            // shows in the final checks.
            _exit(writer.fnDoWriteBVInfo(file.c_str()) == 1 ? 0 : 4);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        kills += WIFSIGNALED(status) ? 1 : 0;
        CZCFile f;
        // However far the write got, the file must still open.
        ASSERT_EQ(f.fnOpenZCFile(file.c_str(), 1), 1) << n;
        const std::string path = f.BVInfo().szPath;
        // A mixed or cut path would mean that the new information had been written over the old in
        // place.
        EXPECT_TRUE(path == "/old/base.png" || path == "/new/base.png") << n << " " << path;
        if (finished) {
            EXPECT_EQ(path, "/new/base.png");
        }
    }
    EXPECT_TRUE(finished);
    // Without at least one kill the loop would have tested nothing but an undisturbed write.
    EXPECT_GT(kills, 0);
}

} // namespace
