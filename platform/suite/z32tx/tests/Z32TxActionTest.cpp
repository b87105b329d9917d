// Transform actions: quarter turns and mirrors move pixels exactly, other
// angles give the rotated bounding box, and the progress can stop them.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32tx/Z32Tx.h"

namespace {

// Makes a buffer of the given depth in bits from packed rows; the caller frees it.
HBUF32 Plane(int bits, int w, int h, const std::vector<BYTE>& px) {
    HBUF32 b = nullptr;
    EXPECT_NE(buf32Alloc(&b, bits, w, h, 0, nullptr), 0);
    EXPECT_NE(buf32MergeMem(b, 0, 0, px.data(), w, h), 0);
    return b;
}

// Copies of the pixels, so the library's buffers can be freed before anything is compared.
struct Result {
    int w = 0, h = 0;
    std::vector<BYTE> image, mask;
};

// A 3 x 2 picture: pixel k has image bytes (k, 10 + k, 20 + k) and mask 100 + k.
int RunAction(int action, const void* param, Result& r, const Z32TXPROGRESS* progress = nullptr) {
    std::vector<BYTE> img, msk;
    // The mask byte identifies the pixel and the image bytes carry the same number: pixel 4 is (4,
    // 14, 24) with mask 104. A pixel moved in one buffer but not in the other therefore shows up.
    for (int k = 0; k < 6; ++k) {
        img.insert(img.end(), {BYTE(k), BYTE(10 + k), BYTE(20 + k)});
        msk.push_back(BYTE(100 + k));
    }
    HBUF32 si = Plane(24, 3, 2, img), sm = Plane(8, 3, 2, msk), oi = nullptr, om = nullptr;
    const int ok = z32TxAction(action, 2, param, 2, si, sm, &oi, &om, 0, 0, 0, progress);
    // The output buffers exist only after success. They are read and freed here, while the sources
    // are freed on either outcome.
    if (ok) {
        int bytes = 0;
        buf32GetWHU(oi, &r.w, &r.h, &bytes);
        r.image.resize(size_t(r.w) * r.h * 3);
        r.mask.resize(size_t(r.w) * r.h);
        buf32GetMem(oi, 0, 0, r.w, r.h, r.image.data());
        buf32GetMem(om, 0, 0, r.w, r.h, r.mask.data());
        buf32Free(oi);
        buf32Free(om);
    }
    buf32Free(si);
    buf32Free(sm);
    return ok;
}

// The source pixel numbers of the result, from its mask.
std::vector<int> Order(const Result& r) {
    // Undoes the offset of 100 that RunAction gave the mask. This works only for actions that move
    // pixels without blending them.
    std::vector<int> out;
    for (BYTE m : r.mask)
        out.push_back(m - 100);
    return out;
}

TEST(Z32TxActionTest, QuarterTurnsAndMirrorsMovePixelsExactly) {
    // Source:  0 1 2
    //          3 4 5
    struct Case {
        const char* name;
        int action;
        // A rotation reads degrees and a mirror reads mirror; the field that does not apply is
        // left at 0.
        double degrees;
        int mirror;
        int w, h;
        std::vector<int> order;
    } cases[] = {
        {"90 clockwise", Z32TX_ROTATE, 90, 0, 2, 3, {3, 0, 4, 1, 5, 2}},
        {"180", Z32TX_ROTATE, 180, 0, 3, 2, {5, 4, 3, 2, 1, 0}},
        {"270", Z32TX_ROTATE, 270, 0, 2, 3, {2, 5, 1, 4, 0, 3}},
        {"-90 is 270", Z32TX_ROTATE, -90, 0, 2, 3, {2, 5, 1, 4, 0, 3}},
        {"0", Z32TX_ROTATE, 0, 0, 3, 2, {0, 1, 2, 3, 4, 5}},
        {"left-right", Z32TX_MIRROR, 0, 1, 3, 2, {2, 1, 0, 5, 4, 3}},
        {"top-bottom", Z32TX_MIRROR, 0, 2, 3, 2, {3, 4, 5, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r;
        // The cast gives both branches a common type, since a pointer to double and a pointer to
        // int have none. The action reads the value according to its number, so the pointer must
        // match the action.
        const void* param = c.action == Z32TX_ROTATE ? static_cast<const void*>(&c.degrees) : &c.mirror;
        ASSERT_EQ(RunAction(c.action, param, r), 1);
        EXPECT_EQ(r.w, c.w);
        EXPECT_EQ(r.h, c.h);
        // For 90 degrees the rows are 3 0, 4 1 and 5 2: the left column, read from the bottom up,
        // has become the top row.
        EXPECT_EQ(Order(r), c.order);
        // The image went with its mask.
        for (size_t i = 0; i < r.mask.size(); ++i)
            EXPECT_EQ(r.image[i * 3 + 1], 10 + c.order[i]);
    }
}

TEST(Z32TxActionTest, AnglesResizesAndStops) {
    // A 10 x 10 square at 45 degrees: its diagonal, 14 pixels, each way; the
    // corners uncovered (mask 0), the centre covered.
    std::vector<BYTE> img(10 * 10 * 3, 200), msk(10 * 10, 255);
    HBUF32 si = Plane(24, 10, 10, img), sm = Plane(8, 10, 10, msk), oi = nullptr, om = nullptr;
    const double deg = 45;
    ASSERT_EQ(z32TxAction(Z32TX_ROTATE, 2, &deg, 2, si, sm, &oi, &om, 0, 0, 0, nullptr), 1);
    int w = 0, h = 0, bytes = 0;
    buf32GetWHU(om, &w, &h, &bytes);
    // The corners round to -2 and 12 on each axis, 14 apart.
    EXPECT_EQ(w, 14);
    EXPECT_EQ(h, 14);
    // Start values that differ from the expected ones, so a read that writes nothing cannot pass.
    BYTE corner = 9, centre = 0;
    buf32GetMem(om, 0, 0, 1, 1, &corner);
    // Target (7, 7) samples the source near (5.2, 4.5), where all four neighbours are inside, so
    // the mask stays 255.
    buf32GetMem(om, 7, 7, 1, 1, &centre);
    EXPECT_EQ(corner, 0);
    EXPECT_EQ(centre, 255);
    buf32Free(oi);
    buf32Free(om);
    // Resize: a flat picture stays flat at the new size.
    const int size[2] = {25, 4};
    // One call covers both directions: 10 to 25 columns is interpolated and 10 to 4 rows is
    // averaged. The weights sum to 1, so 200 stays 200.
    ASSERT_EQ(z32TxAction(Z32TX_RESIZE, 2, size, 2, si, sm, &oi, &om, 0, 0, 0, nullptr), 1);
    buf32GetWHU(oi, &w, &h, &bytes);
    EXPECT_EQ(w, 25);
    EXPECT_EQ(h, 4);
    BYTE px[3] = {};
    // The last pixel of the 25 x 4 result, where a slip at the far end of either axis would show.
    buf32GetMem(oi, 24, 3, 1, 1, px);
    EXPECT_EQ(px[0], 200);
    buf32Free(oi);
    buf32Free(om);
    // Bad requests.
    const int zero[2] = {0, 4}, badMirror = 3;
    // Cleared after the frees above, so that the null check after the bad requests shows the
    // failures left the output alone.
    oi = om = nullptr;
    EXPECT_EQ(z32TxAction(Z32TX_RESIZE, 2, zero, 2, si, sm, &oi, &om, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(z32TxAction(Z32TX_MIRROR, 2, &badMirror, 2, si, sm, &oi, &om, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(z32TxAction(99, 2, &deg, 2, si, sm, &oi, &om, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(oi, nullptr);
    // A progress that stops: 5200, no result, begun and ended once.
    static std::vector<int> codes;
    // The vector is static so that the lambda can reach it without a capture; only a lambda
    // without captures converts to a plain function pointer. It therefore has to be emptied before
    // use.
    codes.clear();
    // Accepts the begin and refuses the first step, which the rotation reports at row 0 before it
    // has made any pixel.
    Z32TXPROGRESS stop{1, [](int code, int) -> BOOL {
                           codes.push_back(code);
                           return code != Z32TX_PROGRESS_STEP;
                       }};
    const double odd = 30;
    // The bad requests above have recorded 3200; clearing it makes sure the code read below comes
    // from the stopped rotation.
    c32ResetDLLErrInfo();
    EXPECT_EQ(z32TxAction(Z32TX_ROTATE, 2, &odd, 2, si, sm, &oi, &om, 0, 0, 0, &stop), 0);
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, 5200);
    EXPECT_EQ(oi, nullptr);
    // The single step shows that no further rows were tried after the refusal, and the end code
    // arrives although the action failed.
    EXPECT_EQ(codes, (std::vector<int>{Z32TX_PROGRESS_BEGIN, Z32TX_PROGRESS_STEP, Z32TX_PROGRESS_END}));
    buf32Free(si);
    buf32Free(sm);
}

} // namespace
