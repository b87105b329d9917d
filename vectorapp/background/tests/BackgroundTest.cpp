// The reference background: cells at every zoom against the whole picture
// zoomed and cut, the placement rules, files found beside the document,
// video frames and missing files.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/tests/ArchiveBytes.h"
#include "platform/suite/z32base/Scale.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"
#include "vectorapp/background/VxBackground.h"

namespace {

using Pixels = std::vector<BYTE>;

// A w x h picture whose every pixel differs from its neighbours.
CBuf Picture(int w, int h, unsigned seed) {
    // The generator is seeded per call, so the same seed and size give the same picture on each
    // run and a failing cell can be drawn again.
    std::mt19937 rng(seed);
    Pixels p(static_cast<size_t>(w) * h * 3);
    for (BYTE& b : p)
        b = static_cast<BYTE>(rng());
    HBUF32 h32 = nullptr;
    EXPECT_TRUE(buf32Alloc(&h32, 24, w, h, 0, nullptr));
    EXPECT_TRUE(buf32MergeMem(h32, 0, 0, p.data(), w, h));
    CBuf b;
    b = h32;
    return b;
}

// The copy is tightly packed, width x 3 bytes a row without padding, so pixel (x, y) starts at
// byte (y * width + x) * 3. The index sums in the tests below rely on this.
Pixels Rows(HBUF32 h) {
    int w = 0, hh = 0;
    buf32GetWHU(h, &w, &hh, nullptr);
    Pixels p(static_cast<size_t>(w) * hh * 3);
    buf32GetMem(h, 0, 0, w, hh, p.data());
    return p;
}

// The cast drops the fraction towards zero, so negative values need 0.5 taken off rather than
// added: -2.5 becomes -3.0 and gives -3, where adding would give -2.
long RoundAway(double v) {
    return v >= 0 ? static_cast<long>(v + 0.5) : static_cast<long>(v - 0.5);
}

// The whole picture at the zoom, then cut: what a cell of the target must
// show. The picture's place follows the rules of the background: its top
// left in document units, plus the origin, times the zoom.
struct Reference {
    Pixels zoomed;
    // Place and size of the zoomed picture in device pixels; the place may be negative or lie
    // outside the cell.
    long x = 0, y = 0, w = 0, h = 0;

    // Reads the picture, the rectangle and the centring flag from the background as they are now,
    // so it must be built after the image and the frame are set. The zoom n enlarges n times from
    // 2 up, reduces by -n from -2 down, and otherwise leaves the size alone.
    Reference(CVxBackground& bg, int n, double ox, double oy) {
        int iw = 0, ih = 0;
        buf32GetWHU(bg.m_image, &iw, &ih, nullptr);
        const Pixels src = Rows(bg.m_image);
        double ix = bg.m_rect[0], iy = bg.m_rect[1];
        // Centring can leave half a unit: a 161-wide picture in a frame from -80 to 80 starts at
        // -80.5. The value stays a double here because rounding has to wait until after the zoom.
        if (bg.m_bCenter) {
            ix = (bg.m_rect[0] + bg.m_rect[2]) / 2 - iw / 2.0;
            iy = (bg.m_rect[1] + bg.m_rect[3]) / 2 - ih / 2.0;
        }
        // The origin is added before zooming and the product is rounded once. With -80.5 and an
        // origin of 80 the sum is -0.5, which at zoom 3 gives -1.5 and so -2; rounding first would
        // give -3.
        const double X = ix + ox, Y = iy + oy;
        if (n >= 2) {
            w = iw * n, h = ih * n;
            zoomed.resize(static_cast<size_t>(w) * h * 3);
            mem32EnlargeExt(zoomed.data(), src.data(), iw, ih, n, n, 3, 0);
            x = RoundAway(X * n), y = RoundAway(Y * n);
        } else if (n <= -2) {
            const int m = -n;
            // Sizes round up, so a partly filled last column or row still gets a pixel: 57 wide at
            // zoom -8 gives 64 / 8 = 8, and a 3 x 2 picture still leaves one pixel.
            w = (iw + m - 1) / m, h = (ih + m - 1) / m;
            // The buffer begins at the full source size and is cut to the reduced w x h only after
            // the reduction, which leaves its packed rows at the front.
            zoomed = src;
            mem32ReduceExt(zoomed.data(), src.data(), iw, ih, m, m, 3, 0);
            zoomed.resize(static_cast<size_t>(w) * h * 3);
            x = RoundAway(X / m), y = RoundAway(Y / m);
        } else {
            w = iw, h = ih, zoomed = src;
            x = RoundAway(X), y = RoundAway(Y);
        }
    }

    // Cuts a device rectangle, right and bottom exclusive, out of the zoomed picture.
    Pixels Cell(const RECT& r) const {
        const long cw = r.right - r.left, ch = r.bottom - r.top;
        // Filled with white first: pixels the picture does not reach must come out white, not in
        // the background's colour.
        Pixels out(static_cast<size_t>(cw) * ch * 3, 0xFF);
        for (long py = r.top; py < r.bottom; ++py)
            for (long px = r.left; px < r.right; ++px) {
                // The position inside the zoomed picture; outside 0..w-1 or 0..h-1 the pixel keeps
                // its white.
                const long u = px - x, v = py - y;
                if (u < 0 || v < 0 || u >= w || v >= h)
                    continue;
                std::memcpy(&out[((py - r.top) * cw + (px - r.left)) * 3], &zoomed[(v * w + u) * 3], 3);
            }
        return out;
    }
};

// A cell of the target at rectangle r drawn by the background, in a block
// with guard bytes after it.
Pixels DrawCell(CVxBackground& bg, const RECT& r, int zoom, double ox, double oy, bool* ok) {
    // The block is exactly width x height x 3 bytes, since the target's rows are packed.
    const size_t n = static_cast<size_t>(r.right - r.left) * (r.bottom - r.top) * 3;
    std::vector<BYTE> block(n);
    tagOUTLINEMEM t{};
    t.pBits = block.data();
    t.rcArea = r;
    t.dZoom = zoom;
    t.dptOrg.x = ox;
    t.dptOrg.y = oy;
    *ok = bg.fnDrawCell(&t, 0) == 1;
    // The block is returned whether or not the drawing worked, so callers check ok before they
    // compare pixels.
    return block;
}

// Puts document (0, 0) at the frame's middle, with the extra unit of an odd size on the right and
// bottom: 320 runs from -160 to 160, 321 from -160 to 161.
void SetFrame(CVxBackground& bg, int W, int H) {
    const double left = -(W - W % 2) / 2, top = -(H - H % 2) / 2;
    bg.fnSetRect(left, top, left + W, top + H);
}

} // namespace

TEST(Background, CellsAtEveryZoomAreThoseOfTheWholeZoomedPicture) {
    kn::TestDriver driver;
    std::mt19937 rng(2024);
    // Pictures larger and smaller than the frame, with odd and even sizes mixed; 160 x 121 against
    // 161 x 120 makes centring land on half units in both directions.
    const struct {
        int frameW, frameH, imageW, imageH;
    } sizes[] = {{320, 240, 400, 300}, {321, 241, 57, 33}, {7, 5, 3, 2}, {160, 121, 161, 120}};
    for (const auto& s : sizes)
        for (int zoom : {-8, -7, -6, -5, -4, -3, -2, 1, 2, 3, 4, 5, 6, 7, 8})
            for (bool centre : {false, true}) {
                SCOPED_TRACE(std::to_string(s.frameW) + "x" + std::to_string(s.frameH) + " image " +
                             std::to_string(s.imageW) + "x" + std::to_string(s.imageH) + " zoom " +
                             std::to_string(zoom) + (centre ? " centred" : ""));
                CVxBackground bg;
                bg.m_nKind = CVxBackground::KIND_IMAGE;
                bg.m_bCenter = centre;
                SetFrame(bg, s.frameW, s.frameH);
                // Zooms run from -8 to 8, so the seed stays between 92 and 108 and does not go
                // negative.
                CBuf pic = Picture(s.imageW, s.imageH, static_cast<unsigned>(zoom + 100));
                bg.fnSetImage(pic);
                // The view's origin: the frame's centre on the canvas, at
                // any place.
                const double ox = s.frameW / 2 + static_cast<int>(rng() % 9), oy = s.frameH / 2 + static_cast<int>(rng() % 9);
                const Reference ref(bg, zoom, ox, oy);
                // Cells around the picture's edges and at random.
                std::vector<RECT> rects = {
                    RECT{ref.x - 3, ref.y - 3, ref.x + 5, ref.y + 4},
                    RECT{ref.x + ref.w - 4, ref.y + ref.h - 3, ref.x + ref.w + 3, ref.y + ref.h + 2},
                    RECT{ref.x + ref.w - 1, ref.y, ref.x + ref.w, ref.y + ref.h},
                    RECT{ref.x, ref.y + ref.h - 1, ref.x + ref.w, ref.y + ref.h},
                };
                for (int i = 0; i < 6; ++i) {
                    // The corner falls from 10 pixels before the picture to 9 past its far edge,
                    // so some cells may miss the picture altogether and must be wholly white.
                    const long l = ref.x - 10 + static_cast<long>(rng() % static_cast<unsigned>(ref.w + 20));
                    const long t = ref.y - 10 + static_cast<long>(rng() % static_cast<unsigned>(ref.h + 20));
                    rects.push_back(RECT{l, t, l + 1 + static_cast<long>(rng() % 37), t + 1 + static_cast<long>(rng() % 23)});
                }
                for (const RECT& r : rects) {
                    bool ok = false;
                    const Pixels got = DrawCell(bg, r, zoom, ox, oy, &ok);
                    ASSERT_TRUE(ok);
                    ASSERT_TRUE(got == ref.Cell(r)) << "cell " << r.left << "," << r.top << " - " << r.right << ","
                                                    << r.bottom;
                }
            }
}

TEST(Background, PlacementRules) {
    kn::TestDriver driver;
    struct Case {
        const char* what;
        int kind;
        int frameW, frameH, imageW, imageH;
        bool centre;
        int zoom;
        long coveredWidth; // device pixels of the picture in the frame's row
    } cases[] = {
        {"zoom -3: a 100-pixel picture covers 34 pixels", 2, 100, 10, 100, 10, true, -3, 34},
        {"zoom 4 covers 400", 2, 100, 10, 100, 10, true, 4, 400},
        {"a larger picture at the top left is cut at the right edge", 2, 20, 10, 50, 30, false, 1, 20},
        {"a narrower picture leaves white", 2, 20, 10, 8, 10, true, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVxBackground bg;
        bg.m_nKind = c.kind;
        bg.m_bCenter = c.centre;
        bg.m_crColor = 0x0000FF; // never shows under a picture
        SetFrame(bg, c.frameW, c.frameH);
        const BYTE black[3] = {0, 0, 0};
        CBuf pic;
        ASSERT_TRUE(pic.bufAllocCore(24, c.imageW, c.imageH, 1, black, nullptr, 0));
        bg.fnSetImage(pic);
        // One row across the zoomed frame and beyond it.
        const int n = c.zoom;
        // The frame's width in device pixels, rounded up when reducing: 100 at zoom -3 gives 102 /
        // 3 = 34. The last of these pixels has a single source column behind it and must still be
        // pure black, not mixed with white.
        const long fw = n >= 2 ? c.frameW * n : n <= -2 ? (c.frameW + -n - 1) / -n : c.frameW;
        // One row with 50 spare pixels on either side of the frame, so that anything drawn outside
        // it is counted too. Row 0 is the picture's first row in each of these cases.
        const RECT row{-50, 0, static_cast<LONG>(fw + 50), 1};
        tagOUTLINEMEM t{};
        std::vector<BYTE> px(static_cast<size_t>(row.right - row.left) * 3);
        t.pBits = px.data();
        t.rcArea = row;
        t.dZoom = n;
        t.dptOrg.x = c.frameW / 2;
        t.dptOrg.y = c.frameH / 2;
        ASSERT_EQ(bg.fnDrawCell(&t, 0), 1);
        long black_ = 0, white = 0;
        for (size_t i = 0; i < px.size(); i += 3) {
            black_ += px[i] == 0 && px[i + 1] == 0 && px[i + 2] == 0;
            white += px[i] == 0xFF && px[i + 1] == 0xFF && px[i + 2] == 0xFF;
        }
        // An uncentred picture at least as wide as the frame is expected at its whole zoomed
        // width: 50 pixels, within a row that runs from -50 to 70.
        if (c.imageW >= c.frameW)
            EXPECT_EQ(black_, c.imageW >= c.frameW && !c.centre ? c.imageW * (n >= 2 ? n : 1) : c.coveredWidth);
        else
            EXPECT_EQ(black_, c.coveredWidth);
        EXPECT_EQ(black_ + white, static_cast<long>(px.size() / 3)) << "no colour under a picture";
    }

    // An odd frame of 7 pixels runs from -3 to 4; its frame image puts
    // document 0 at pixel 3. A colour background shows its colour.
    CVxBackground bg;
    SetFrame(bg, 7, 5);
    EXPECT_EQ(bg.m_rect[0], -3);
    EXPECT_EQ(bg.m_rect[2], 4);
    bg.m_nKind = CVxBackground::KIND_IMAGE;
    bg.m_bCenter = FALSE;
    bg.fnSetRect(0, 0, 7, 5); // the picture's corner at document (0, 0)
    const BYTE red[3] = {255, 0, 0};
    CBuf dot;
    ASSERT_TRUE(dot.bufAllocCore(24, 1, 1, 1, red, nullptr, 0));
    bg.fnSetImage(dot);
    CBuf frame;
    ASSERT_EQ(bg.fnGetFrameImage(frame, 7, 5, 0), 1);
    const Pixels f = Rows(frame);
    // The frame image puts document (0, 0) at pixel 7 / 2 = 3 across and 5 / 2 = 2 down, where the
    // one red pixel must be.
    EXPECT_EQ(f[(2 * 7 + 3) * 3], 255);
    EXPECT_EQ(f[(2 * 7 + 3) * 3 + 1], 0);
    // Green tells the two apart: 255 in white, 0 in the red pixel.
    EXPECT_EQ(f[(2 * 7 + 2) * 3 + 1], 255) << "white beside it";
    frame.bufFree();
    bg.m_nKind = CVxBackground::KIND_COLOR;
    bg.m_crColor = 0x332211;
    ASSERT_EQ(bg.fnGetFrameImage(frame, 7, 5, 0), 1);
    // The colour keeps red in its low byte while the rows store red first, so 0x332211 is written
    // as 0x11, 0x22, 0x33.
    EXPECT_EQ(Rows(frame)[0], 0x11);
    EXPECT_EQ(Rows(frame)[2], 0x33);
    frame.bufFree();

    // A rectangle within 1e-6 on every side is not taken.
    bg.fnSetRect(1e-7, -1e-7, 7 + 5e-7, 5);
    EXPECT_EQ(bg.m_rect[0], 0.0);
    bg.fnSetRect(0, 0, 7.00001, 5);
    // One side moving by 1e-5 is over the limit, and the rectangle is taken.
    EXPECT_EQ(bg.m_rect[2], 7.00001);
}

namespace {

// A w x h 24-bit BMP file of one colour.
void WriteBmp(const std::string& path, int w, int h, BYTE r, BYTE g, BYTE b) {
    // BMP rows are padded to a multiple of four bytes: 5 pixels need 15 bytes and take 16.
    const int stride = (w * 3 + 3) & ~3;
    const int size = 54 + stride * h;
    std::vector<BYTE> f(static_cast<size_t>(size), 0);
    // Copied bytewise because header fields such as the one at offset 2 are not aligned for a
    // 32-bit write.
    auto put32 = [&](int at, uint32_t v) { std::memcpy(&f[static_cast<size_t>(at)], &v, 4); };
    f[0] = 'B', f[1] = 'M';
    put32(2, static_cast<uint32_t>(size));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    // A positive height means rows run bottom up, which makes no difference in a picture of one
    // colour.
    put32(22, static_cast<uint32_t>(h));
    f[26] = 1;
    f[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = &f[static_cast<size_t>(54 + y * stride + x * 3)];
            // BMP pixels are stored blue, green, red.
            p[0] = b, p[1] = g, p[2] = r;
        }
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), size);
}

} // namespace

TEST(Background, APictureMovedBesideTheDocumentIsFoundThere) {
    kn::TestDriver driver;
    const std::string folder = kntest::ScratchFolder("moved");
    WriteBmp(folder + "/under.bmp", 12, 8, 10, 200, 30);
    CVxBackground bg;
    // Only the folder part matters; no document file is written here.
    bg.fnSetDocPath((folder + "/doc.zvx").c_str());
    SetFrame(bg, 24, 16);
    bg.m_bFit = TRUE;
    EXPECT_EQ(bg.fnSetKind(CVxBackground::KIND_IMAGE, "/gone/elsewhere/under.bmp", 0), 1);
    // The path that worked replaces the one that was asked for.
    EXPECT_STREQ(bg.m_strImagePath, (folder + "/under.bmp").c_str());
    int w = 0, h = 0;
    ASSERT_TRUE(buf32GetWHU(bg.m_image, &w, &h, nullptr));
    EXPECT_EQ(w, 24) << "resized to the frame";
    EXPECT_EQ(h, 16);
    EXPECT_EQ(Rows(bg.m_image)[1], 200);

    // Nowhere: 0 and nothing changed; a kind of 3: 0.
    CVxBackground none;
    none.fnSetDocPath((folder + "/doc.zvx").c_str());
    EXPECT_EQ(none.fnSetKind(CVxBackground::KIND_IMAGE, "/gone/missing.bmp", 0), 0);
    EXPECT_EQ(none.fnSetKind(3, "/gone/missing.bmp", 0), 0);
    // The kind stays an image although the file was not found, and the refused kind 3 leaves it
    // alone.
    EXPECT_EQ(none.m_nKind, CVxBackground::KIND_IMAGE);

    // A file that is no picture: 21027, -1.
    std::ofstream(folder + "/bad.bmp") << "not a picture";
    CVxBackground bad;
    EXPECT_EQ(bad.fnSetKind(CVxBackground::KIND_IMAGE, (folder + "/bad.bmp").c_str(), 0), -1);
    ASSERT_FALSE(driver.MessageBoxes().empty());
    EXPECT_EQ(driver.MessageBoxes().back().text, "Cannot open the image file.");
}

TEST(Background, AVideoBackgroundShowsFrameStartPlusTheDocumentFrame) {
    kn::TestDriver driver;
    const std::string folder = kntest::ScratchFolder("video");
    const std::string avi = folder + "/numbers.avi";
    // Twenty frames of 16 x 8 whose red byte is 10 x their number.
    {
        // Raw video in and out keeps the bytes exact, so frames can be told apart by their red
        // value. The test needs ffmpeg on the path.
        const std::string cmd = "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 16x8 -r 25 -i - -c:v rawvideo "
                                "-pix_fmt bgr24 '" + avi + "'";
        FILE* pipe = popen(cmd.c_str(), "w");
        ASSERT_NE(pipe, nullptr);
        for (int f = 0; f < 20; ++f) {
            std::vector<BYTE> frame(16 * 8 * 3, 0);
            for (size_t i = 0; i < frame.size(); i += 3)
                frame[i] = static_cast<BYTE>(10 * f);
            fwrite(frame.data(), 1, frame.size(), pipe);
        }
        // Closing the pipe waits for ffmpeg to end, so the file is finished before it is read.
        ASSERT_EQ(pclose(pipe), 0);
    }
    CVxBackground bg;
    bg.m_bFit = FALSE;
    SetFrame(bg, 16, 8);
    ASSERT_EQ(bg.fnSetKind(CVxBackground::KIND_VIDEO, avi.c_str(), 0), 1);
    // Set after the kind, because choosing a video starts it at frame 0; the reload then fetches
    // frame 5.
    bg.m_nStartFrame = 5;
    ASSERT_EQ(bg.fnLoadImage(0), 1);
    for (int k : {0, 3, 7, 14, 30}) {
        SCOPED_TRACE("document frame " + std::to_string(k));
        CBuf frame;
        ASSERT_EQ(bg.fnGetFrameImage(frame, 16, 8, k), 1);
        // Document frame 14 shows video frame 19, red 190; frame 30 would be 35 and is held at 19.
        EXPECT_EQ(Rows(frame)[0], 10 * std::min(5 + k, 19));
        frame.bufFree();
    }

    // A file without frames gives no picture.
    EXPECT_FALSE(static_cast<HBUF32>(VxReadVideoFrame((folder + "/none.avi").c_str(), 0)));

    // The file gone: the background turns to its colour and says so (30005).
    std::remove(avi.c_str());
    bg.m_crColor = 0x00FF00;
    CBuf frame;
    // The call still succeeds, as the frame is filled with the colour instead.
    ASSERT_EQ(bg.fnGetFrameImage(frame, 16, 8, 2), 1);
    EXPECT_EQ(bg.m_nKind, CVxBackground::KIND_COLOR);
    EXPECT_EQ(Rows(frame)[1], 0xFF);
    frame.bufFree();
    ASSERT_FALSE(driver.MessageBoxes().empty());
    EXPECT_EQ(driver.MessageBoxes().back().text,
              "Cannot find the specified file [" + avi + "] for the reference background.");
}

TEST(Background, TheRecordKeepsItsFieldsAndRefusesOtherKinds) {
    CVxBackground bg;
    bg.m_nKind = 1;
    bg.m_crColor = 0x123456;
    bg.m_strVideoPath = "/v.avi";
    bg.m_nStartFrame = 9;
    bg.m_nFrameOffset = 4;
    bg.m_strImagePath = "/i.png";
    bg.m_bFit = FALSE;
    const mfctest::Bytes stored = mfctest::Store([&](CArchive& ar) { bg.Serialize(ar); });
    // Each 6 is the length byte before a six-character path. The frame offset of 4 has no place in
    // the record, which ends with fit 0 and centre 1.
    EXPECT_TRUE(stored == mfctest::Concat({mfctest::Long(1), mfctest::Long(0x123456), {6}, mfctest::Text("/v.avi"),
                                           mfctest::Long(9), {6}, mfctest::Text("/i.png"), mfctest::Long(0),
                                           mfctest::Long(1)}));
    CVxBackground back;
    mfctest::Load(stored, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.m_nStartFrame, 9);
    EXPECT_EQ(back.m_nFrameOffset, 0);
    EXPECT_STREQ(back.m_strImagePath, "/i.png");
    mfctest::Bytes three = stored;
    // The kind comes first with its low byte leading, so this one byte turns kind 1 into 3.
    three[0] = 3;
    EXPECT_EQ(mfctest::LoadCause(three, [&](CArchive& ar) { back.Serialize(ar); }), CArchiveException::badClass);

    // A copy takes the settings but not the picture or the folder.
    CVxBackground copy;
    // The folder is set before the copy, so an empty one in the copy shows that it was left out.
    bg.fnSetDocPath("/docs/a.zvx");
    copy = bg;
    EXPECT_EQ(copy.m_nFrameOffset, 4);
    EXPECT_TRUE(copy.m_strDocFolder.IsEmpty());
}
