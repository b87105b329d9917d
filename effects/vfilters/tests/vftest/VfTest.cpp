// The test filter: options {begin answer, filter answer, value, mode}; a frame it
// filters is filled with the filter answer. The value is interpolated
// between keys and shown by the options dialog; the filter counts its
// passes and frames and keeps the value it filtered last.
#include <cstring>

#include "effects/filterhost/FilterHost.h"

namespace {

struct TestOptions {
    int beginAnswer;
    int filterAnswer;
    int value;
    int mode; // 0 or 1, one value for the clip (the pass restarts when it changes)
};

const TestOptions kFirst = {1, 1, 10, 0};
const TestOptions kLast = {1, 1, 70, 0};

int g_begun = 0;
int g_ended = 0;
int g_filtered = 0;
int g_lastValue = -1;

} // namespace

static const VftSkeletonTable g_vftTable = {sizeof(TestOptions), 7, &kFirst, &kLast, nullptr};

#include "effects/filterhost/VftSkeleton.h"

// The passes begun and ended since the plug-in was loaded.
KN_EXTERN_C void vftestCounts(int* begun, int* ended) {
    *begun = g_begun;
    *ended = g_ended;
}

// The frames filtered since the plug-in was loaded, and the value of the last.
KN_EXTERN_C void vftestFiltered(int* filtered, int* lastValue) {
    *filtered = g_filtered;
    *lastValue = g_lastValue;
}

namespace {

int CALLBACK vftOptionProc(int op, unsigned time, void** out, DSKEY* a, DSKEY* b) {
    return vftOptionProcOf<TestOptions>(
        op, time, out, a, b,
        [](const TestOptions& oa, const TestOptions& ob, double r, TestOptions& o) {
            o = oa;
            o.value = vftInterpolateField(oa.value, ob.value, r);
        });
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
        ++g_filtered;
        g_lastValue = o->value;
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

namespace {

const VftRadioGroup kGroups[] = {{250, 251, 250, 12, VFRADIO_RESTART}};
const int kSwitched[] = {280, 250, 251, 260, 210, 270};
const VftDialogTable kDialog = {8, 0, 1000, 10, 10, true, kGroups, 1, kSwitched, 6};

INT_PTR CALLBACK vftDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    return vftDialogHandle(kDialog, dialog, message, w, l);
}

} // namespace
