// The string queue and the display queue.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32base/Queue.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace {

TEST(StringQueue, KeepsLongNamesWholeInOrderAndRefusesWhenFull) {
    HQUEUE32 q = CreateQueue(77, 3);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(IsQueueEmpty(q));
    const std::string longName = "/tmp/" + std::string(5000, 'n');
    EXPECT_TRUE(AddQueue(q, "/a one.vx"));
    EXPECT_TRUE(AddQueue(q, longName.c_str()));
    EXPECT_TRUE(AddQueue(q, ""));
    EXPECT_FALSE(AddQueue(q, "/fourth")); // full
    EXPECT_FALSE(AddQueue(q, nullptr));

    char small[16];
    EXPECT_EQ(GetFromQueue(q, small, sizeof small), 10);
    EXPECT_STREQ(small, "/a one.vx");
    // Too small a buffer leaves the name waiting and says what it needs.
    EXPECT_EQ(GetFromQueue(q, small, sizeof small), -static_cast<int>(longName.size() + 1));
    EXPECT_EQ(GetFromQueue(q, nullptr, 0), -static_cast<int>(longName.size() + 1));
    std::vector<char> big(longName.size() + 1);
    EXPECT_EQ(GetFromQueue(q, big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
    EXPECT_EQ(std::string(big.data()), longName);
    EXPECT_EQ(GetFromQueue(q, small, sizeof small), 1);
    EXPECT_STREQ(small, "");
    EXPECT_TRUE(IsQueueEmpty(q));
    EXPECT_EQ(GetFromQueue(q, small, sizeof small), 0);

    AddQueue(q, "x");
    ClearQueue(q);
    EXPECT_TRUE(IsQueueEmpty(q));
    DeleteQueue(q);
    EXPECT_TRUE(IsQueueEmpty(nullptr));
    EXPECT_FALSE(AddQueue(nullptr, "x"));
}

struct Served {
    std::string who;
    RECT rect;
    int code;
};
std::vector<Served> g_served;

BOOL Record(int code, int, RECT* rect, void* user) {
    g_served.push_back({static_cast<const char*>(user), *rect, code});
    return TRUE;
}

class DisplayQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_served.clear();
        d32SetFirstService(nullptr);
        for (HWND w : {a, b})
            d32DeleteQueue(w);
    }
    void TearDown() override { SetUp(); }
    void Add(HWND w, const char* who, RECT r) {
        D32QUEUEREQ req;
        req.cb = Record;
        req.user = const_cast<char*>(who);
        req.tileW = req.tileH = 128;
        ASSERT_TRUE(d32AddQueue(w, &r, 0, 1, &req));
    }
    std::string Order() {
        std::string s;
        for (const Served& v : g_served)
            s += v.who;
        return s;
    }
    HWND a = reinterpret_cast<HWND>(0x1001);
    HWND b = reinterpret_cast<HWND>(0x1002);
};

TEST_F(DisplayQueueTest, ServesOneRequestPerDispatchFirstServedWindowFirst) {
    Add(a, "a", {0, 0, 10, 10});
    Add(b, "b", {5, 5, 20, 30});
    Add(a, "c", {1, 2, 3, 4});
    d32SetFirstService(b);
    EXPECT_NE(d32DispatchQueue(), 0);
    ASSERT_EQ(g_served.size(), 1u);
    EXPECT_EQ(g_served[0].who, "b");
    EXPECT_EQ(g_served[0].code, D32_CODE_DRAW);
    EXPECT_EQ(g_served[0].rect.right, 20);
    EXPECT_EQ(g_served[0].rect.bottom, 30);
    EXPECT_NE(d32DispatchQueue(), 0);
    EXPECT_NE(d32DispatchQueue(), 0);
    EXPECT_EQ(d32DispatchQueue(), 0);
    EXPECT_EQ(Order(), "bac");
}

TEST_F(DisplayQueueTest, IsInQueueAsksOrDrawsOneWindowsRequestsNow) {
    Add(a, "1", {0, 0, 4, 4});
    Add(b, "x", {0, 0, 4, 4});
    Add(a, "2", {0, 0, 4, 4});
    EXPECT_TRUE(d32IsInQueue(a, FALSE));
    EXPECT_TRUE(g_served.empty());
    EXPECT_TRUE(d32IsInQueue(a, TRUE));
    EXPECT_EQ(Order(), "12");
    EXPECT_FALSE(d32IsInQueue(a, TRUE));
    EXPECT_EQ(d32QueueLength(), 1);
    d32DeleteQueue(b);
    EXPECT_EQ(d32DispatchQueue(), 0);
    EXPECT_EQ(Order(), "12");
}

TEST_F(DisplayQueueTest, BadRequestsAreRefusedAndEmptyRectanglesQueueNothing) {
    D32QUEUEREQ good;
    good.cb = Record;
    good.user = const_cast<char*>("g");
    D32QUEUEREQ notOne = good;
    notOne.nOne = 0;
    D32QUEUEREQ noCallback = good;
    noCallback.cb = nullptr;
    const RECT r{0, 0, 8, 8};
    struct Case {
        HWND w;
        const RECT* rect;
        int kind;
        const D32QUEUEREQ* req;
    };
    const Case bad[] = {{nullptr, &r, 0, &good}, {a, nullptr, 0, &good}, {a, &r, 3, &good},
                        {a, &r, -1, &good},     {a, &r, 0, &notOne},    {a, &r, 0, &noCallback},
                        {a, &r, 0, nullptr}};
    for (const Case& c : bad) {
        c32ResetDLLErrInfo();
        EXPECT_FALSE(d32AddQueue(c.w, c.rect, c.kind, 1, c.req));
        EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 3200);
    }
    const RECT empty{5, 5, 5, 9};
    EXPECT_TRUE(d32AddQueue(a, &empty, 2, -2, &good));
    EXPECT_EQ(d32QueueLength(), 0);
}

// A callback that queues again is served on a later dispatch, not in a loop.
BOOL Requeue(int, int, RECT* rect, void* user) {
    auto* count = static_cast<int*>(user);
    if (++*count < 3) {
        D32QUEUEREQ again;
        again.cb = Requeue;
        again.user = user;
        d32AddQueue(reinterpret_cast<HWND>(0x1001), rect, 0, 1, &again);
    }
    return FALSE;
}

TEST_F(DisplayQueueTest, ACallbackMayQueueAgain) {
    int count = 0;
    D32QUEUEREQ req;
    req.cb = Requeue;
    req.user = &count;
    const RECT r{0, 0, 2, 2};
    ASSERT_TRUE(d32AddQueue(a, &r, 0, 1, &req));
    EXPECT_NE(d32DispatchQueue(), 0);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(d32IsInQueue(a, FALSE));
    while (d32DispatchQueue()) {
    }
    EXPECT_EQ(count, 3);
}

TEST(DisplayDevice, TrueColourAndGammaInRangeOnly) {
    int kind = 0, bits = 0;
    EXPECT_EQ(disp32GetDevInfo(&kind, &bits), DISP32_TRUECOLOR);
    EXPECT_EQ(kind, DISP32_TRUECOLOR);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(disp32SetDevType(-1), DISP32_TRUECOLOR);
    EXPECT_EQ(disp32SetDevType(DISP32_PALETTE), DISP32_TRUECOLOR);

    ASSERT_TRUE(disp32NewScreenGamma(1.8, 2.2, 0.1));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double badValue : {nan, inf, -1.0, 0.0999, 10.01})
        EXPECT_FALSE(disp32NewScreenGamma(2.0, badValue, 2.0)) << badValue;
    double r = 0, g = 0, b = 0;
    disp32GetScreenGamma(&r, &g, &b);
    EXPECT_DOUBLE_EQ(r, 1.8);
    EXPECT_DOUBLE_EQ(g, 2.2);
    EXPECT_DOUBLE_EQ(b, 0.1);
    disp32NewScreenGamma(1.0, 1.0, 1.0);
}

} // namespace
