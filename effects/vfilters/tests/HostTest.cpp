// What a host sees of a filter's answers: error strings shown through its
// callback, failures as 0, and passes begun and ended in pairs.
#include <gtest/gtest.h>

#include "effects/vfilters/tests/VftTestHost.h"
#include "platform/kernel/Modules.h"
#include "tests/TestSupport.h"

using namespace vfttest;

namespace {

// Loads a small test filter and drives it as a host would, checking what comes back from each
// stage of a pass. The options planted in a key tell the filter how to answer begin and filter,
// and each table row pairs those answers with the results and message the host should see. One
// parameter block goes through begin, filter and end, and the filter's own counters show how the
// passes were paired.
struct TestOptions {
    int32_t beginAnswer, filterAnswer, value, mode;
};

// Owns one load of the module, so both function pointers are good only while the object lives. A
// failed lookup leaves a null pointer, which the test asserts on before its first call.
struct TestPlugin {
    HMODULE module;
    VfActionProc action;
    void (*counts)(int*, int*);
    TestPlugin() {
        module = LoadLibrary((kntest::TestBinFolder() + "/vftest.vft").c_str());
        action = reinterpret_cast<VfActionProc>(GetProcAddress(module, "vfAction"));
        counts = reinterpret_cast<void (*)(int*, int*)>(GetProcAddress(module, "vftestCounts"));
    }
    ~TestPlugin() { FreeLibrary(module); }
};

TEST(VftHost, AnswersOfTheFilterReachTheHost) {
    TestPlugin plugin;
    ASSERT_TRUE(plugin.action && plugin.counts);
    struct {
        int beginAnswer, filterAnswer;
        // A filterResult of -1 marks a refused begin, after which neither filter nor end is
        // called.
        int beginResult, filterResult;
        const char* message; // shown through the host, or null
    } cases[] = {
        {1, 1, 1, 1, nullptr},
        {1, 0, 1, 0, nullptr},
        {1, 3, 1, 0, "The image dimensions are too large."},
        {1, 2, 1, 0,
         "Insufficient memory. Please close other programs to free system resources and try again."},
        {0, 1, 0, -1, nullptr},
        {3, 1, 0, -1, "The image dimensions are too large."},
    };
    for (const auto& c : cases) {
        Log().messages.clear();
        int begun0 = 0, ended0 = 0;
        // The counters are compared by difference, so passes of earlier rows don't matter.
        plugin.counts(&begun0, &ended0);
        Picture src = MakePicture(4, 3, Fill::Random), dst(4, 3);
        KeySeq keys(0, {{0, Bytes(TestOptions{c.beginAnswer, c.filterAnswer, 0, 0})}});
        VFPARAM p = Param(VFACTION_BEGIN, src, dst, &keys.seq, 1, 0);
        EXPECT_EQ(plugin.action(nullptr, &p), c.beginResult);
        if (c.filterResult >= 0) {
            EXPECT_NE(p.work, nullptr);
            p.action = VFACTION_FILTER;
            EXPECT_EQ(plugin.action(nullptr, &p), c.filterResult);
            EXPECT_EQ(dst.bits[0], c.filterResult == 1 ? 1 : 0);
            // End is due after a failed filter too, since the begin succeeded.
            p.action = VFACTION_END;
            EXPECT_EQ(plugin.action(nullptr, &p), 1);
        } else {
            EXPECT_EQ(p.work, nullptr) << "a refused begin hands back no work area";
        }
        if (c.message) {
            ASSERT_EQ(Log().messages.size(), 1u) << c.beginAnswer << "/" << c.filterAnswer;
            EXPECT_EQ(Log().messages[0], c.message);
        } else {
            EXPECT_TRUE(Log().messages.empty());
        }
        int begun = 0, ended = 0;
        plugin.counts(&begun, &ended);
        EXPECT_EQ(begun - begun0, 1);
        // A refused begin counts as begun but must not be ended.
        EXPECT_EQ(ended - ended0, c.filterResult >= 0 ? 1 : 0);
    }
}

} // namespace
