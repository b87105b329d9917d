/*
 * Checks that the error record keeps the newest failure, cuts long texts and is shared between
 * threads. The record belongs to the process, so each test clears it at the end and leaves nothing
 * for the next one.
 */
#include "platform/suite/z32comm/ErrInfo.h"

#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(ErrInfoTest, RecordsReplacesAndClears) {
    c32ResetDLLErrInfo();
    EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

    c32SetDLLErrInfo(nullptr, 4026, 2, 71000, 3, 1);
    c32SetDLLErrInfo("disk full", 4010, 1, 16002, 7, 9); // the newest failure wins
    char text[C32_ERRTEXT_SIZE] = "x";
    int code = 0, severity = 0, module = 0, function = 0, place = 0;
    EXPECT_EQ(c32GetDLLErrorInfo(text, &code, &severity, &module, &function, &place), 4010);
    EXPECT_STREQ(text, "disk full");
    EXPECT_EQ(code, 4010);
    EXPECT_EQ(severity, 1);
    EXPECT_EQ(module, 16002);
    EXPECT_EQ(function, 7);
    EXPECT_EQ(place, 9);

    c32ResetDLLErrInfo();
    // text and module still hold the values of the earlier failure, so "" and 0 prove that an
    // empty record also writes its out values.
    EXPECT_EQ(c32GetDLLErrorInfo(text, &code, nullptr, &module, nullptr, nullptr), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(module, 0);
}

TEST(ErrInfoTest, LongTextIsCutToTheBuffer) {
    const std::string longText(1000, 'a');
    c32SetDLLErrInfo(longText.c_str(), 5000, 0, 1, 2, 3);
    // Eight spare bytes filled with 'z' stand behind the official size; the one at index 260
    // reveals an overrun.
    char text[C32_ERRTEXT_SIZE + 8];
    std::memset(text, 'z', sizeof text);
    c32GetDLLErrorInfo(text, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(text), std::string(C32_ERRTEXT_SIZE - 1, 'a'));
    EXPECT_EQ(text[C32_ERRTEXT_SIZE], 'z'); // nothing written past the buffer
    c32ResetDLLErrInfo();
}

TEST(ErrInfoTest, AFailureOnAWorkerThreadIsSeenByTheCaller) {
    c32ResetDLLErrInfo();
    // Joined before the read, so the record is complete. A record kept per thread would answer 0
    // here.
    std::thread worker([] { c32SetDLLErrInfo(nullptr, 1001, 2, 19324, 1, 0); });
    worker.join();
    EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1001);
    c32ResetDLLErrInfo();
}

} // namespace
