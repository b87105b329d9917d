// The add-noise filter: uniform or bell-shaped noise, one value for four
// mirror-image bytes, the same noise for every frame filtered within one
// second.
#include <cmath>
#include <cstring>
#include <ctime>

#include "effects/filterhost/FilterHost.h"
#include "platform/base/CRand.h"

namespace {

struct GrainOptions {
    int distribution; // 0 uniform, 1 varied
    int level;        // 1 ... 100
};
static_assert(sizeof(GrainOptions) == 8);

const GrainOptions kFirst = {0, 10};
const GrainOptions kLast = {0, 70};

constexpr int kUniformEntries = 512;
constexpr int kVariedCells = 16386;
constexpr int kWeights = 256;

// The work area: its header, the two row tables and the noise table of the
// distribution it was made for.
struct GrainWork {
    int distribution;
    int height;
    BYTE** srcRows;
    BYTE** dstRows;
    int* uniform; // kUniformEntries
    BYTE* varied; // kVariedCells, then kWeights weights
    int* weights;
};

void buildUniform(int* table, int level) {
    for (int k = -255; k <= 255; ++k)
        table[k + 255] = k * level / 100;
    table[511] = table[510];
}

void buildVaried(BYTE* table, int* weights, int level) {
    long long sum = 0;
    const double twoSquared = 2.0 * level * level;
    for (int i = 0; i < kWeights; ++i) {
        const double exponent = -(static_cast<double>(i) * i) / twoSquared;
        weights[i] = exponent < -10.0 ? 0 : static_cast<int>(std::trunc(std::exp(exponent) * 10000.0));
        sum += weights[i];
    }
    // Every cell is cleared at each rebuild, so a frame's noise never depends
    // on the level of the frame before it.
    std::memset(table, 0, kVariedCells);
    long long a = 0;
    int p = 0;
    for (int k = 0; k < kWeights && sum > 0; ++k) {
        a += static_cast<long long>(weights[k]) * 16384 / sum;
        while (a < 16384 && p < a)
            table[p++] = static_cast<BYTE>(k);
    }
    table[16384] = table[16383];
    table[16385] = table[16384];
}

inline BYTE vftClampByte(int v) {
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

static const VftSkeletonTable g_vftTable = {sizeof(GrainOptions), 1, &kFirst, &kLast, nullptr};

#include "effects/filterhost/VftSkeleton.h"

namespace {

int CALLBACK vftOptionProc(int op, unsigned time, void** out, DSKEY* a, DSKEY* b) {
    return vftOptionProcOf<GrainOptions>(
        op, time, out, a, b, [](const GrainOptions& oa, const GrainOptions& ob, double r, GrainOptions& o) {
            // This filter works with the ratio in single precision.
            const float rf = static_cast<float>(r);
            const float step = static_cast<float>(ob.level - oa.level) * rf;
            o.distribution = oa.distribution;
            o.level = oa.level + static_cast<int>(std::trunc(step + 0.5));
        });
}

int begin(VFAPPLY* rec) {
    const auto* o = static_cast<const GrainOptions*>(rec->options);
    if (!o || rec->height < 0)
        return 0;
    const int distribution = o->distribution == 1 ? 1 : 0;
    const size_t tables = 2 * (static_cast<size_t>(rec->height) + 1) * sizeof(BYTE*);
    const size_t noise =
        distribution == 0 ? kUniformEntries * sizeof(int) : kVariedCells + 2 + kWeights * sizeof(int);
    BYTE* block = static_cast<BYTE*>(kn::AllocLocked(sizeof(GrainWork) + tables + noise, true));
    if (!block)
        return IDS_VFT_NOMEMORY;
    auto* work = reinterpret_cast<GrainWork*>(block);
    work->distribution = distribution;
    work->height = rec->height;
    work->srcRows = reinterpret_cast<BYTE**>(block + sizeof(GrainWork));
    work->dstRows = work->srcRows + rec->height + 1;
    BYTE* tail = reinterpret_cast<BYTE*>(work->dstRows + rec->height + 1);
    if (distribution == 0) {
        work->uniform = reinterpret_cast<int*>(tail);
    } else {
        work->varied = tail;
        work->weights = reinterpret_cast<int*>(tail + kVariedCells + 2);
    }
    rec->work = work;
    return 1;
}

int filterFrame(VFAPPLY* rec) {
    auto* work = static_cast<GrainWork*>(rec->work);
    const auto* o = static_cast<const GrainOptions*>(rec->options);
    if (!work || !o || rec->pixelBytes != 3 || rec->height > work->height || rec->height <= 0 ||
        rec->width <= 0)
        return 0;
    if (rec->flag && (rec->fieldCode == 11 || rec->fieldCode == 12))
        return 1;
    const int stride = filterhostStride(rec->width, 3);
    filterhostFillRowTable(work->srcRows, rec->srcBits, rec->height, stride);
    filterhostFillRowTable(work->dstRows, rec->dstBits, rec->height, stride);
    rec->srcRows = work->srcRows;
    rec->dstRows = work->dstRows;

    if (work->distribution == 0)
        buildUniform(work->uniform, o->level);
    else
        buildVaried(work->varied, work->weights, o->level);
    crt_srand(static_cast<unsigned>(std::time(nullptr)));

    BYTE** src = work->srcRows;
    BYTE** dst = work->dstRows;
    const int rowBytes = rec->rowBytes;
    for (int j = 0; j <= (rec->height - 1) / 2; ++j) {
        const int m = rec->height - 1 - j;
        for (int c = 0; c <= (rowBytes - 1) / 2; ++c) {
            const int c2 = rowBytes - 1 - c;
            const int draw = crt_rand();
            int n;
            if (work->distribution == 0) {
                n = work->uniform[draw >> 6];
            } else {
                // The cell |r| with the sign of r, without a branch on the
                // sign (which is random: half the branches would be missed).
                const int r = draw - 16384;
                const int sign = r >> 31;
                n = (work->varied[(r ^ sign) - sign] ^ sign) - sign;
            }
            dst[j][c] = vftClampByte(src[j][c] + n);
            dst[j][c2] = vftClampByte(src[j][c2] + n);
            dst[m][c] = vftClampByte(src[m][c] + n);
            dst[m][c2] = vftClampByte(src[m][c2] + n);
        }
    }
    return 1;
}

int CALLBACK vftFilterProc(VFAPPLY* rec) {
    if (!rec)
        return 0;
    switch (rec->action) {
    case VFACTION_BEGIN:
        return begin(rec);
    case VFACTION_FILTER:
        return filterFrame(rec);
    case VFACTION_END:
        return vftEndWork(rec);
    }
    return 0;
}

} // namespace

namespace {

const VftRadioGroup kGroups[] = {{250, 251, 250, 0, VFRADIO_RESTART}};
const int kSwitched[] = {280, 250, 251, 260, 210, 270};
const VftDialogTable kDialog = {4, 1, 100, 10, 10, true, kGroups, 1, kSwitched, 6};

INT_PTR CALLBACK vftDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    return vftDialogHandle(kDialog, dialog, message, w, l);
}

} // namespace
