// The filter support library over a test option procedure (level
// interpolated, kind taken from the earlier key) and a counting filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effects/filterhost/FilterHost.h"

namespace {

struct Opt {
    int level;
    int kind;
};

int CALLBACK testOptionProc(int op, unsigned time, void** out, DSKEY* a, DSKEY* b) {
    switch (op) {
    case VFOPT_INTERPOLATE: {
        auto* o = static_cast<Opt*>(*out);
        const Opt* oa = static_cast<const Opt*>(a->options);
        const Opt* ob = static_cast<const Opt*>(b->options);
        if (time == a->time) {
            *o = *oa;
            return 1;
        }
        if (time == b->time) {
            *o = *ob;
            return 1;
        }
        if (a->time == b->time)
            return 0;
        const double r = (double(time) - a->time) / (double(b->time) - a->time);
        o->level = oa->level + int(std::trunc((ob->level - oa->level) * r + 0.5));
        o->kind = oa->kind;
        return 1;
    }
    case VFOPT_ALLOC:
        *out = kn::AllocLocked(sizeof(Opt), true);
        return *out ? 1 : 0;
    case VFOPT_FREE:
        kn::FreeLocked(*out);
        *out = nullptr;
        return 1;
    case VFOPT_COPY:
        *static_cast<Opt*>(*out) = *static_cast<const Opt*>(a->options);
        return 1;
    }
    return 1;
}

// A filter that records its calls and writes level + kind into every byte
// of the target's pixels (not the padding).
struct FilterLog {
    std::vector<int> actions;
    std::vector<Opt> options;
    int answer = 1; // result of action 2
    int beginAnswer = 1;
    bool rowsGiven = false;
};
FilterLog g_log;

int CALLBACK testFilterProc(VFAPPLY* rec) {
    g_log.actions.push_back(rec->action);
    if (rec->action == VFACTION_BEGIN) {
        if (g_log.beginAnswer != 1)
            return g_log.beginAnswer;
        rec->work = kn::AllocLocked(16, true);
        return rec->work ? 1 : IDS_VFT_NOMEMORY;
    }
    if (rec->action == VFACTION_END) {
        if (!rec->work)
            return 0;
        kn::FreeLocked(rec->work);
        rec->work = nullptr;
        return 1;
    }
    if (rec->action != VFACTION_FILTER || !rec->work)
        return 0;
    const Opt o = *static_cast<const Opt*>(rec->options);
    g_log.options.push_back(o);
    g_log.rowsGiven = rec->srcRows != nullptr;
    if (g_log.answer != 1)
        return g_log.answer;
    const int stride = filterhostStride(rec->width, rec->pixelBytes);
    for (int y = 0; y < rec->height; ++y)
        std::memset(static_cast<BYTE*>(rec->dstBits) + y * stride, o.level + o.kind, rec->rowBytes);
    return 1;
}

// A key sequence of global memory: keys (time, level, kind).
struct Seq {
    DSKEYSEQ seq{};
    Seq(unsigned end, std::initializer_list<std::array<int, 3>> keys) {
        seq.reserved = 77;
        seq.endPosition = end;
        seq.keyCount = int(keys.size());
        seq.keys = static_cast<DSKEY*>(kn::AllocLocked(sizeof(DSKEY) * keys.size(), true));
        int i = 0;
        for (const auto& k : keys) {
            seq.keys[i].time = unsigned(k[0]);
            auto* o = static_cast<Opt*>(kn::AllocLocked(sizeof(Opt), true));
            o->level = k[1];
            o->kind = k[2];
            seq.keys[i].options = o;
            ++i;
        }
    }
    ~Seq() { filterhostFreeKeySeq(&seq); }
};

TEST(FilterHostKeys, FindKeyWalk) {
    Seq s(20, {{0, 0, 0}, {5, 0, 0}, {12, 0, 0}, {20, 0, 0}});
    struct {
        unsigned frames, time;
        int index;
    } cases[] = {
        {1, 15, 0},                            // a one-frame clip: the first key, no walk
        {0, 30, 0},  {21, 0, 1},               // first key time past 0 is key 1
        {21, 4, 1},  {21, 5, 2},               // at a key: the next one (interpolation gives the key's copy)
        {21, 12, 3}, {21, 19, 3}, {21, 20, 3}, // the end position stops the walk
        {21, 99, 3},                           // past the last key: the last
    };
    for (const auto& c : cases) {
        DSKEY* out = nullptr;
        DSKEY* got = filterhostFindKey(&s.seq, &out, c.frames, c.time);
        EXPECT_EQ(got, out);
        EXPECT_EQ(got - s.seq.keys, c.index) << "frames " << c.frames << " time " << c.time;
    }
    // The end position stops the walk even at a key that is not the last.
    Seq early(5, {{0, 0, 0}, {5, 0, 0}, {9, 0, 0}});
    EXPECT_EQ(filterhostFindKey(&early.seq, nullptr, 10, 7) - early.seq.keys, 1);
}

TEST(FilterHostKeys, DupCopiesDeepAndFreeReleases) {
    Seq s(9, {{0, 3, 1}, {9, 40, 2}});
    s.seq.optionProc = testOptionProc;
    DSKEYSEQ copy{};
    ASSERT_EQ(filterhostDupKeySeq(&s.seq, &copy, sizeof(Opt)), 1);
    EXPECT_EQ(copy.reserved, 77);
    EXPECT_EQ(copy.endPosition, 9u);
    EXPECT_EQ(copy.keyCount, 2);
    EXPECT_EQ(copy.optionProc, s.seq.optionProc);
    ASSERT_NE(copy.keys, s.seq.keys);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(copy.keys[i].time, s.seq.keys[i].time);
        EXPECT_NE(copy.keys[i].options, s.seq.keys[i].options);
        EXPECT_EQ(std::memcmp(copy.keys[i].options, s.seq.keys[i].options, sizeof(Opt)), 0);
    }
    // The copy is its own: changing it leaves the source.
    static_cast<Opt*>(copy.keys[1].options)->level = 99;
    EXPECT_EQ(static_cast<Opt*>(s.seq.keys[1].options)->level, 40);
    filterhostFreeKeySeq(&copy);
    EXPECT_EQ(copy.keyCount, 2) << "the header is left as it was";

    EXPECT_EQ(filterhostDupKeySeq(nullptr, &copy, 8), 0);
    EXPECT_EQ(filterhostDupKeySeq(&s.seq, nullptr, 8), 0);
    filterhostFreeKeySeq(nullptr);
}

TEST(FilterHostKeys, IsSameOption) {
    Seq s(20, {{0, 10, 1}, {10, 10, 2}, {20, 30, 2}});
    struct {
        unsigned t1, t2;
        int same;
    } cases[] = {
        {2, 7, 1},                // level 10 throughout, kind from key 0
        {2, 10, 0},               // at key 1 the kind is 2
        {12, 12, 1}, {11, 12, 0}, // 12 and 14
        {20, 20, 1}, {15, 20, 0}, // 20 and 30
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSameOption(&s.seq, testOptionProc, c.t1, c.t2, sizeof(Opt)), c.same)
            << c.t1 << " vs " << c.t2;
    // A walk that runs off the end of the keys gives 0.
    Seq open(30, {{0, 5, 0}, {10, 5, 0}});
    EXPECT_EQ(IsSameOption(&open.seq, testOptionProc, 2, 40, sizeof(Opt)), 0);
}

// A packed 24-bit DIB whose pixel bytes are all `fill` (padding 0xEE).
std::vector<BYTE> makeDib(int w, int h, BYTE fill, int bits = 24) {
    const int stride = filterhostStride(w, bits / 8);
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + size_t(stride) * h, 0xEE);
    BITMAPINFOHEADER bih{};
    bih.biSize = 40;
    bih.biWidth = w;
    bih.biHeight = h;
    bih.biPlanes = 1;
    bih.biBitCount = WORD(bits);
    std::memcpy(dib.data(), &bih, sizeof bih);
    for (int y = 0; y < h; ++y)
        std::memset(dib.data() + 40 + y * stride, fill, w * (bits / 8));
    return dib;
}

TEST(FilterHostApply, RunsAWholePassWithInterpolatedOptions) {
    Seq s(10, {{0, 0, 1}, {10, 100, 2}});
    struct {
        unsigned time;
        int fields;
        int level, kind;
    } cases[] = {
        {5, 0, 50, 1},
        {0, 0, 0, 1},
        {10, 0, 100, 2}, // at the later key: its copy
        // Fields: the keys are read at times 0 and 21.
        {10, 1, 48, 1}, // trunc(100 * 10 / 21 + 0.5)
        {20, 1, 95, 1},
        {21, 1, 100, 2},
    };
    for (const auto& c : cases) {
        g_log = {};
        auto src = makeDib(5, 3, 7);
        std::vector<BYTE> dst(src.size() - 40, 0);
        auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(src.data());
        EXPECT_EQ(PlugInApply(bih, src.data() + 40, 0, dst.data(), c.time, 0, &s.seq, testOptionProc,
                              testFilterProc, c.fields),
                  1);
        EXPECT_EQ(g_log.actions, (std::vector<int>{1, 2, 3}));
        ASSERT_EQ(g_log.options.size(), 1u);
        EXPECT_EQ(g_log.options[0].level, c.level) << "time " << c.time << " fields " << c.fields;
        EXPECT_EQ(g_log.options[0].kind, c.kind);
        EXPECT_TRUE(g_log.rowsGiven);
        EXPECT_EQ(dst[0], BYTE(c.level + c.kind));
    }
    // The keys' times are restored.
    EXPECT_EQ(s.seq.keys[0].time, 0u);
    EXPECT_EQ(s.seq.keys[1].time, 10u);

    // A filter's error string comes back, and a refused begin gives its answer.
    g_log = {};
    g_log.answer = 3;
    auto src = makeDib(4, 4, 0);
    std::vector<BYTE> dst(src.size(), 0);
    auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(src.data());
    EXPECT_EQ(
        PlugInApply(bih, src.data() + 40, 0, dst.data(), 3, 0, &s.seq, testOptionProc, testFilterProc, 0), 3);
    EXPECT_EQ(g_log.actions, (std::vector<int>{1, 2, 3})) << "the work area is freed after an error";
    g_log = {};
    g_log.beginAnswer = 0;
    EXPECT_EQ(
        PlugInApply(bih, src.data() + 40, 0, dst.data(), 3, 0, &s.seq, testOptionProc, testFilterProc, 0), 0);
    EXPECT_EQ(g_log.actions, (std::vector<int>{1}));
}

TEST(FilterHostFilm, FramesFadesAndKeyTimes) {
    Seq s(9, {{0, 0, 0}, {9, 90, 0}});
    auto src = makeDib(3, 2, 200); // stride 12: 3 padding bytes per row
    const size_t rows = src.size() - 40;
    struct {
        int frame, count;
        float weight; // of the filtered picture; -1 = untouched copy
        int level;    // options of the rendered frame
    } cases[] = {
        {-1, 15, -1, 0},    {14, 15, -1, 0}, // the last frame is the untouched picture
        {0, 15, 1, 0},      {4, 15, 1, 40},     {9, 15, 1, 90},     {10, 15, 0.8f, 90}, {11, 15, 0.6f, 90},
        {12, 15, 0.4f, 90}, {13, 15, 0.2f, 90}, {10, 20, 1.0f, 90}, // a longer film starts its fade full,
                                                                    // inside the byte range
        {14, 20, 1.0f, 90}, {16, 20, 0.6f, 90},
    };
    for (const auto& c : cases) {
        g_log = {};
        std::vector<BYTE> out(src.size(), 0x11);
        VFFILM film{reinterpret_cast<BITMAPINFOHEADER*>(src.data()),
                    reinterpret_cast<BITMAPINFOHEADER*>(out.data()), &s.seq, c.frame, c.count};
        ASSERT_EQ(MakeFilm(&film, testOptionProc, testFilterProc, -1), 1) << c.frame;
        EXPECT_EQ(std::memcmp(out.data(), src.data(), 40), 0);
        if (c.weight < 0) {
            EXPECT_EQ(std::memcmp(out.data() + 40, src.data() + 40, rows), 0) << c.frame;
            EXPECT_TRUE(g_log.actions.empty());
            continue;
        }
        EXPECT_EQ(g_log.actions, (std::vector<int>{1, 2, 3}));
        ASSERT_EQ(g_log.options.size(), 1u);
        EXPECT_EQ(g_log.options[0].level, c.level) << c.frame;
        // Pixels: filtered byte = level; padding: the output's own 0x11.
        const float w = c.weight;
        const BYTE pixel = BYTE(std::trunc(200 * (1 - w) + c.level * w + 0.5f));
        const BYTE pad = BYTE(std::trunc(0xEE * (1 - w) + 0x11 * w + 0.5f));
        EXPECT_EQ(out[40], pixel) << c.frame << "/" << c.count;
        EXPECT_EQ(out[40 + 9], pad) << c.frame << "/" << c.count;
    }

    // A sequence ending at 29: film frame i uses time trunc(i * 3 + 0.5), so
    // frame 9 is rendered at 27, between the keys.
    Seq longSeq(29, {{0, 0, 0}, {29, 290, 0}});
    g_log = {};
    std::vector<BYTE> out(src.size());
    VFFILM film{reinterpret_cast<BITMAPINFOHEADER*>(src.data()),
                reinterpret_cast<BITMAPINFOHEADER*>(out.data()), &longSeq.seq, 9, 15};
    ASSERT_EQ(MakeFilm(&film, testOptionProc, testFilterProc, -1), 1);
    ASSERT_EQ(g_log.options.size(), 1u);
    EXPECT_EQ(g_log.options[0].level, 270);
}

TEST(FilterHostFilm, Refusals) {
    Seq s(9, {{0, 0, 0}, {9, 90, 0}});
    auto src = makeDib(3, 2, 1);
    auto src8 = makeDib(3, 2, 1, 8);
    std::vector<BYTE> out(src.size() + 64);
    auto* o = reinterpret_cast<BITMAPINFOHEADER*>(out.data());
    VFFILM noOut{reinterpret_cast<BITMAPINFOHEADER*>(src.data()), nullptr, &s.seq, 3, 15};
    VFFILM noSeq{reinterpret_cast<BITMAPINFOHEADER*>(src.data()), o, nullptr, 3, 15};
    VFFILM eight{reinterpret_cast<BITMAPINFOHEADER*>(src8.data()), o, &s.seq, 3, 15};
    EXPECT_EQ(MakeFilm(&noOut, testOptionProc, testFilterProc, -1), 0);
    EXPECT_EQ(MakeFilm(&noSeq, testOptionProc, testFilterProc, -1), 0);
    EXPECT_EQ(MakeFilm(&eight, testOptionProc, testFilterProc, -1), 0);
    // A filter error stops the film.
    g_log = {};
    g_log.answer = 2;
    VFFILM film{reinterpret_cast<BITMAPINFOHEADER*>(src.data()), o, &s.seq, 3, 15};
    EXPECT_EQ(MakeFilm(&film, testOptionProc, testFilterProc, -1), 0);
}

TEST(FilterHostRing, ScratchSizes) {
    struct {
        unsigned scratch;
        size_t area;
    } cases[] = {{0, 4}, {1, 4}, {3, 4}, {4, 8}, {5, 8}, {8, 12}};
    for (const auto& c : cases) {
        MASKRING ring{};
        ASSERT_EQ(InitMaskFilter(&ring, 5, c.scratch), 1);
        EXPECT_EQ(ring.scratchSize, int(c.area)) << c.scratch;
        const ptrdiff_t tableAt = reinterpret_cast<BYTE*>(ring.lines) - static_cast<BYTE*>(ring.block);
        EXPECT_GE(tableAt, ptrdiff_t(c.area));
        EXPECT_EQ(tableAt % ptrdiff_t(alignof(BYTE*)), 0);
        EXPECT_EQ(ring.row, -1);
        EXPECT_EQ(ring.lineCount, 5);
        EndMaskFilter(&ring);
        EXPECT_EQ(ring.block, nullptr);
    }
}

// Row tables of a 1-byte-per-row picture whose row r holds r.
struct Rows {
    std::vector<BYTE> src, dst;
    std::vector<BYTE*> srcRows, dstRows;
    VFAPPLY rec{};
    Rows(int height, int fields) : src(height), dst(height) {
        for (int r = 0; r < height; ++r) {
            src[r] = BYTE(r);
            srcRows.push_back(&src[r]);
            dstRows.push_back(&dst[r]);
        }
        rec.srcRows = srcRows.data();
        rec.dstRows = dstRows.data();
        rec.height = height;
        rec.width = 1;
        rec.fieldCode = fields;
    }
};

TEST(FilterHostRing, NextLinesAtEdgesFramesAndFields) {
    const int n = 5, height = 6;
    for (int fields = 0; fields <= 1; ++fields) {
        Rows rows(height, fields);
        MASKRING a{}, b{};
        ASSERT_EQ(InitMaskFilter(&a, n, 0), 1);
        ASSERT_EQ(InitMaskFilter(&b, n, 0), 1);
        for (int row = 0; row < height; ++row) {
            ASSERT_EQ(GetNextLines(&a, &rows.rec), 1);
            ASSERT_EQ(GetNextLines0(&b, &rows.rec), 1);
            EXPECT_EQ(a.target, &rows.dst[row]);
            EXPECT_EQ(b.target, &rows.dst[row]);
            int first = n, end = 0;
            for (int i = 0; i < n; ++i) {
                const int d = i - 2;
                // Whole frames: rows row-2 .. row+2. Fields: the lines of
                // GetNextLines sit at 0/-1/-1 below and +1/+1 above the
                // centre; those of GetNextLines0 at -1/0 and +1/+2.
                const int offA = fields ? (d > 0 ? (d + 1) / 2 : d / 2) : d;
                const int offB = fields ? d / 2 + (d > 0 ? 1 : 0) : d;
                const int ra = std::clamp(row + offA, 0, height - 1);
                EXPECT_EQ(*a.lines[i], BYTE(ra)) << "row " << row << " line " << i;
                const int rb = row + offB;
                if (rb < 0 || rb >= height) {
                    EXPECT_EQ(b.lines[i], nullptr) << "row " << row << " line " << i;
                } else {
                    ASSERT_NE(b.lines[i], nullptr);
                    EXPECT_EQ(*b.lines[i], BYTE(rb));
                    first = std::min(first, i);
                    end = i + 1;
                }
            }
            EXPECT_EQ(b.firstLine, first);
            EXPECT_EQ(b.endLine, end);
        }
        EXPECT_EQ(GetNextLines(&a, &rows.rec), 0);
        EXPECT_EQ(GetNextLines0(&b, &rows.rec), 0);
        EndMaskFilter(&a);
        EndMaskFilter(&b);
    }
    // Spot values that pin the field offsets by hand.
    Rows rows(6, 1);
    MASKRING a{}, b{};
    InitMaskFilter(&a, 5, 0);
    InitMaskFilter(&b, 5, 0);
    for (int i = 0; i < 3; ++i) {
        GetNextLines(&a, &rows.rec);
        GetNextLines0(&b, &rows.rec);
    }
    // Row 2.
    EXPECT_EQ((std::vector<int>{*a.lines[0], *a.lines[1], *a.lines[2], *a.lines[3], *a.lines[4]}),
              (std::vector<int>{1, 2, 2, 3, 3}));
    EXPECT_EQ((std::vector<int>{*b.lines[0], *b.lines[1], *b.lines[2], *b.lines[3], *b.lines[4]}),
              (std::vector<int>{1, 2, 2, 3, 4}));
    EndMaskFilter(&a);
    EndMaskFilter(&b);
}

TEST(FilterHostRing, BufReadLimitsToTheHeight) {
    Rows rows(4, 0);
    const int src[] = {10, 11, 12, 13};
    int dst[7] = {};
    EXPECT_EQ(PSBufNLineReadExt(src, -2, 7, dst, &rows.rec), 7);
    EXPECT_EQ((std::vector<int>(dst, dst + 7)), (std::vector<int>{10, 10, 10, 11, 12, 13, 13}));
}

} // namespace
