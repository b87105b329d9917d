// Timeline preview and the preview cache over the sample host: what is
// rendered, cached and played directly, what the host is told, and what a
// second preview renders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "files/proxycache/Pfm.h"
#include "media/render/samplehost/tests/PreviewSupport.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zkmgr/ZkMgr.h"
#include "tests/TestSupport.h"

using namespace kvsample;
using namespace prtest;

namespace {

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kntest::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is missing";
        s = std::make_unique<Session>();
        ASSERT_TRUE(s->ok());
    }
    void TearDown() override { s.reset(); }
    std::unique_ptr<Session> s;
};

TEST_F(PreviewTest, FirstPreviewRendersTheNonPlainSegmentsAndASecondRendersNothing) {
    s->AddSixSegments();
    bool played = false;
    s->host->ResetCounters();
    // Clip B corrected twice (one material), the colour, and B from frame 8:
    // three renders; the plain clips and the plain sound play directly.
    EXPECT_EQ(s->PreviewAll(0, 48, &played), 3);
    EXPECT_TRUE(played) << "the programme played to its end";
    EXPECT_GT(s->host->FramesRead(), 0);
    int positions = 0;
    for (auto& n : s->side->Notices())
        positions += n.code == 3;
    EXPECT_GT(positions, 3);
    EXPECT_EQ(s->side->Notices().back().code, 1);

    s->host->ResetCounters();
    EXPECT_EQ(s->PreviewAll(0, 48, &played), 0) << "nothing is rendered twice";
    EXPECT_TRUE(played);
    EXPECT_EQ(s->host->FramesRead(), 0);
}

} // namespace
