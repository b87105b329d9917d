// The key-frame ruler and the position slider as a dialog drives them and
// as a user's mouse and keys do.
#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/Memory.h"
#include "platform/suite/coolctl/CoolCtl.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"

namespace {

// Option records of one int, interpolated with rounding.
int CALLBACK IntOptions(int op, unsigned time, void** out, DSKEY* a, DSKEY* b) {
    // The interpolation adds 0.5 and truncates: from 30 at frame 4 to 100 at frame 10, frame 5
    // gives 30 + 12 = 42 and frame 6 gives 30 + 23 = 53.
    switch (op) {
    case VFOPT_INTERPOLATE: {
        // Equal times would divide by zero; the result 0 makes the ruler copy the left key
        // instead.
        if (a->time == b->time)
            return 0;
        const double r = (double(time) - a->time) / (double(b->time) - a->time);
        const int va = *static_cast<int*>(a->options), vb = *static_cast<int*>(b->options);
        *static_cast<int*>(*out) = va + int((vb - va) * r + 0.5);
        return 1;
    }
    case VFOPT_ALLOC:
        *out = kn::AllocLocked(sizeof(int));
        return *out ? 1 : 0;
    case VFOPT_FREE:
        kn::FreeLocked(*out);
        *out = nullptr;
        return 1;
    case VFOPT_COPY:
        *static_cast<int*>(*out) = *static_cast<int*>(a->options);
        return 1;
    }
    return 1;
}

// What the parent was told, with the ruler's record read at that moment, since the record changes
// with later moves. For the slider, time, keyIndex and value stay 0.
struct Notice {
    int id, code;
    unsigned time;
    int keyIndex;
    int value; // the current options' int
    LPARAM l;
};
std::vector<Notice> g_notices;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_COMMAND) {
        Notice n{LOWORD(w), HIWORD(w), 0, 0, 0, l};
        // 230 is the ruler, whose lParam is an address. The slider's lParam is a plain number and
        // must not be read as a pointer.
        if (LOWORD(w) == 230) {
            const auto* rec = reinterpret_cast<const COOLFRAMERKEY*>(l);
            n.time = rec->key.time;
            n.keyIndex = rec->keyIndex;
            n.value = rec->key.options ? *static_cast<int*>(rec->key.options) : -1;
        }
        g_notices.push_back(n);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, w, l);
}

// Puts a ruler (id 230) and a slider (id 231) into a parent that records their notices, and
// prepares a sequence with the value 0 at frame 0 and 100 at frame 10. The tests hand the sequence
// to the ruler themselves.
class TimeControls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(coolRegisterClasses());
        ASSERT_TRUE(coolRegisterClasses()) << "a second registration is harmless";
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "CoolCtlTestParent";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "CoolCtlTestParent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 200,
                                 nullptr, nullptr, nullptr, nullptr);
        // 212 pixels: frames 0 ... 10 lie 20 pixels apart from x = 6.
        ruler = CreateWindowExA(0, COOLFRAMER_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 213, 24, parent,
                                reinterpret_cast<HMENU>(230), nullptr, nullptr);
        // Window class names ignore case, so this finds COOLMOVER_CLASS.
        mover = CreateWindowExA(0, "coolmover40", "", WS_CHILD | WS_VISIBLE, 0, 40, 213, 16, parent,
                                reinterpret_cast<HMENU>(231), nullptr, nullptr);
        seq.endPosition = 10;
        seq.keyCount = 2;
        // The array must come from kn::AllocLocked because the ruler frees it with kn::FreeLocked
        // when a key is added or removed.
        seq.keys = static_cast<DSKEY*>(kn::AllocLocked(2 * sizeof(DSKEY)));
        seq.optionProc = IntOptions;
        for (int i = 0; i < 2; ++i) {
            seq.keys[i].time = i * 10;
            seq.keys[i].options = kn::AllocLocked(sizeof(int));
            *static_cast<int*>(seq.keys[i].options) = i == 0 ? 0 : 100;
        }
        // The list is global and would otherwise carry over from an earlier test.
        g_notices.clear();
    }
    void TearDown() override {
        // The windows go first: the ruler frees its own records through seq.optionProc. The keys
        // left by then belong to the test, whatever the ruler added or removed.
        DestroyWindow(parent);
        for (int i = 0; i < seq.keyCount; ++i)
            kn::FreeLocked(seq.keys[i].options);
        kn::FreeLocked(seq.keys);
    }
    // Refers to the ruler's live record, so a call after each message shows the new state.
    const COOLFRAMERKEY& Current() {
        return *reinterpret_cast<const COOLFRAMERKEY*>(SendMessageA(ruler, CFM_GETCURRENT, 0, 0));
    }
    std::vector<unsigned> Times() const {
        std::vector<unsigned> t;
        for (int i = 0; i < seq.keyCount; ++i)
            t.push_back(seq.keys[i].time);
        return t;
    }

    kn::TestDriver driver;
    HWND parent = nullptr, ruler = nullptr, mover = nullptr;
    DSKEYSEQ seq{};
};

// Drives the ruler by messages alone, as a dialog would, without mouse or keys.
TEST_F(TimeControls, TheRulerHoldsTheSequenceAndMovesAsTold) {
    SendMessageA(ruler, CFM_SETKEYSEQ, 0, reinterpret_cast<LPARAM>(&seq));
    EXPECT_EQ(reinterpret_cast<DSKEYSEQ*>(SendMessageA(ruler, CFM_GETKEYSEQ, 0, 0)), &seq);
    // Setting a sequence puts the position at frame 0, which has a key.
    EXPECT_EQ(Current().keyIndex, 0);
    EXPECT_EQ(Current().key.options, seq.keys[0].options) << "on a key its own record";
    // Silently, then with a notification.
    SendMessageA(ruler, CFM_SETPOS, 1, 4);
    // A w other than CFM_SETPOS_NOTIFY moves without a notice.
    EXPECT_TRUE(g_notices.empty());
    EXPECT_EQ(Current().key.time, 4u);
    EXPECT_EQ(Current().keyIndex, -1);
    // Four tenths of the way from 0 to 100.
    EXPECT_EQ(*static_cast<int*>(Current().key.options), 40) << "between keys the options there";
    SendMessageA(ruler, CFM_SETPOS, CFM_SETPOS_NOTIFY, 10);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].id, 230);
    EXPECT_EQ(g_notices[0].code, CFN_MOVED);
    EXPECT_EQ(g_notices[0].time, 10u);
    EXPECT_EQ(g_notices[0].keyIndex, 1);
    EXPECT_EQ(reinterpret_cast<const COOLFRAMERKEY*>(g_notices[0].l)->seq, &seq);
    // Past the end: the last frame.
    SendMessageA(ruler, CFM_SETPOS, 1, 99);
    EXPECT_EQ(Current().key.time, 10u);
    // A field set in every key: w = size << 16 | offset.
    const int value = 7;
    // The high word is the size and the low word the offset, so the whole int of both records is
    // replaced.
    SendMessageA(ruler, CFM_SETFIELD, MAKELONG(0, sizeof(int)), reinterpret_cast<LPARAM>(&value));
    EXPECT_EQ(*static_cast<int*>(seq.keys[0].options), 7);
    EXPECT_EQ(*static_cast<int*>(seq.keys[1].options), 7);
}

// Plays a user's session in which each step starts from the keys and position the one before left
// behind, so the order of the table matters.
TEST_F(TimeControls, KeysAreAddedMovedCopiedAndDeletedWithEditNotifications) {
    SendMessageA(ruler, CFM_SETKEYSEQ, 0, reinterpret_cast<LPARAM>(&seq));
    SetFocus(ruler);
    // The mouse moves the position: frame 3 lies at x = 6 + 3 * 20.
    driver.Click(ruler, 66, 12);
    ASSERT_FALSE(g_notices.empty());
    EXPECT_EQ(g_notices.back().time, 3u);
    EXPECT_EQ(g_notices.back().code, CFN_MOVED);
    // One key press and what must hold after it: the key times, the last notice, and the index and
    // value at the position.
    struct Step {
        UINT key;
        UINT modifiers;
        std::vector<unsigned> times;
        int code; // of the last notice, -1 for none
        int keyIndex;
        int value;
    } steps[] = {
        {VK_INSERT, 0, {0, 3, 10}, CFN_KEYSEDITED, 1, 30},
        {VK_INSERT, 0, {0, 3, 10}, -1, 1, 30}, // already a key there
        {VK_RIGHT, kn::TestDriver::Control, {0, 4, 10}, CFN_KEYSEDITED, 1, 30},
        {'C', kn::TestDriver::Control, {0, 4, 10}, -1, 1, 30},
        {VK_RIGHT, 0, {0, 4, 10}, CFN_MOVED, -1, 42},
        {VK_RIGHT, 0, {0, 4, 10}, CFN_MOVED, -1, 53},
        {'V', kn::TestDriver::Control, {0, 4, 6, 10}, CFN_KEYSEDITED, 2, 30},
        {VK_DELETE, 0, {0, 4, 10}, CFN_KEYSEDITED, -1, 53},
        {VK_END, 0, {0, 4, 10}, CFN_MOVED, 2, 100},
        {VK_DELETE, 0, {0, 4, 10}, -1, 2, 100}, // the last key stays
        {VK_PRIOR, 0, {0, 4, 10}, CFN_MOVED, 1, 30},
        {VK_LEFT, kn::TestDriver::Control, {0, 3, 10}, CFN_KEYSEDITED, 1, 30},
        {VK_HOME, 0, {0, 3, 10}, CFN_MOVED, 0, 0},
        {VK_RIGHT, kn::TestDriver::Control, {0, 3, 10}, -1, 0, 0}, // the first key stays
    };
    // The notices are cleared before the key is pressed, so an empty list proves that a refused
    // edit or a copy told the parent nothing.
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "key " << s.key << " modifiers " << s.modifiers);
        g_notices.clear();
        driver.PressKey(s.key, s.modifiers);
        EXPECT_EQ(Times(), s.times);
        if (s.code < 0) {
            EXPECT_TRUE(g_notices.empty());
        } else {
            ASSERT_FALSE(g_notices.empty());
            EXPECT_EQ(g_notices.back().code, s.code);
        }
        EXPECT_EQ(Current().keyIndex, s.keyIndex);
        EXPECT_EQ(*static_cast<int*>(Current().key.options), s.value);
    }
}

// Positions set by message are silent, while the mouse and keys tell the parent.
TEST_F(TimeControls, TheSliderTellsItsPosition) {
    SendMessageA(mover, CMM_SETRANGE, 1, 10);
    SendMessageA(mover, CMM_SETPOS, 1, 4);
    EXPECT_TRUE(g_notices.empty()) << "set by the dialog, nothing told";
    EXPECT_EQ(SendMessageA(mover, CMM_GETPOS, 0, 0), 4);
    SendMessageA(mover, CMM_SETPOS, 1, 50);
    EXPECT_EQ(SendMessageA(mover, CMM_GETPOS, 0, 0), 10) << "kept in the range";
    // x = 146 gives (140 * 10 + 100) / 200 = 7. Press and release together must yield a single
    // notice.
    driver.Click(mover, 6 + 7 * 20, 8);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].id, 231);
    EXPECT_EQ(g_notices[0].l, 7);
    SetFocus(mover);
    driver.PressKey(VK_LEFT);
    ASSERT_EQ(g_notices.size(), 2u);
    EXPECT_EQ(g_notices[1].l, 6);
    // A smaller range keeps the position inside it.
    SendMessageA(mover, CMM_SETRANGE, 1, 3);
    // The position was 6 after the arrow key and is lowered to the new range of 3.
    EXPECT_EQ(SendMessageA(mover, CMM_GETPOS, 0, 0), 3);
}

} // namespace
