// The Audio Compression Manager's metrics and the hardware's formats.

#include <gtest/gtest.h>

#include "platform/mm/Acm.h"

namespace {

TEST(AcmMetrics, TheLargestFormatFitsTheCallersBuffers) {
    DWORD largest = 0;
    ASSERT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largest), MMSYSERR_NOERROR);
    // The callers keep formats in 146-byte buffers, and every tag's own
    // largest record must fit the answer.
    EXPECT_LE(largest, 146u);
    for (DWORD index = 0;; ++index) {
        ACMFORMATTAGDETAILS details{};
        details.cbStruct = sizeof details;
        details.dwFormatTagIndex = index;
        if (acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_INDEX) != MMSYSERR_NOERROR)
            break;
        EXPECT_LE(details.cbFormatSize, largest) << details.szFormatTag;
    }
    EXPECT_GE(largest, sizeof(WAVEFORMATEX));
    EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, nullptr), MMSYSERR_INVALPARAM);
    EXPECT_EQ(acmMetrics(nullptr, 1, &largest), MMSYSERR_NOTSUPPORTED);
}

} // namespace
