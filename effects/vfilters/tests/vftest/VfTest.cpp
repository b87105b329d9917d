// The test filter: options {begin answer, filter answer}; a frame it
// filters is filled with the filter answer.
#include <cstring>

#include "effects/filterhost/FilterHost.h"

namespace {

struct TestOptions {
    int beginAnswer;
    int filterAnswer;
};

const TestOptions kFirst = {1, 1};
const TestOptions kLast = {1, 1};

int g_begun = 0;
int g_ended = 0;

} // namespace

static const VftSkeletonTable g_vftTable = {sizeof(TestOptions), 7, &kFirst, &kLast};

#include "effects/filterhost/VftSkeleton.h"

// The passes begun and ended since the plug-in was loaded.
KN_EXTERN_C void vftestCounts(int* begun, int* ended) {
    *begun = g_begun;
    *ended = g_ended;
}

namespace {

int CALLBACK vftOptionProc(int op, unsigned time, void** out, DSKEY* a, DSKEY* b) {
    return vftOptionProcOf<TestOptions>(
        op, time, out, a, b,
        [](const TestOptions& oa, const TestOptions&, double, TestOptions& o) { o = oa; });
}

int CALLBACK vftFilterProc(VFAPPLY* rec) {
    const auto* o = static_cast<const TestOptions*>(rec->options);
    switch (rec->action) {
    case VFACTION_BEGIN: {
        ++g_begun;
        if (o->beginAnswer != 1)
            return o->beginAnswer;
        return vftBeginRowWork(rec);
    }
    case VFACTION_FILTER:
        if (!rec->work)
            return 0;
        if (o->filterAnswer == 1)
            std::memset(rec->dstBits, 1, static_cast<size_t>(filterhostStride(rec->width, 3)) * rec->height);
        return o->filterAnswer;
    case VFACTION_END:
        ++g_ended;
        return vftEndWork(rec);
    }
    return 0;
}

} // namespace
