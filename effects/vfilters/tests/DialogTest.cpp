// The filters' options dialog driven headless as a user would, over a fake
// host whose frames hold their frame number in the blue and green bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "effects/vfilters/tests/VftTestHost.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/coolctl/CoolCtl.h"
#include "platform/suite/zfccolor/ZfcColor.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/TrackBar.h"
#include "tests/TestSupport.h"

using namespace vfttest;

namespace {

// Runs each filter's options dialog inside its modal loop and checks what it did to the key
// sequence, the host and the filter. A test builds keys, wraps them in an action record with Param
// and passes its steps to Run, which calls the plugin's action and returns once the dialog has
// closed. Meanwhile FakeHostProc serves frames and records requests in the fixture's FakeHost,
// reached through g_host. Window state has to be copied into locals by the steps, since the dialog
// is gone when the checks after Run begin.
struct TestOptions {
    int32_t beginAnswer, filterAnswer, value, mode;
};
// Keys are made from the raw bytes of these option structs and read back by a cast, so the order
// and width of the fields must match what the plugin expects.
struct GrainOptions {
    int32_t distribution, level;
};
struct EmbossOptions {
    int32_t direction, depth;
    COLORREF coating;
};

// What the host was asked while a dialog ran.
struct FakeHost {
    std::vector<int> frames; // frame numbers of operation 0
    std::vector<std::string> messages;
    // Only the sequence's pointer is kept, not its keys, so a test that wants the key count reads
    // it while the dialog is still open.
    std::vector<std::pair<const DSKEYSEQ*, intptr_t>> added;
    std::vector<COLORREF> adjusted;
    int answer = 1;       // of operation 0
    int keyAfter = 0;     // post a key press after this many frames ...
    HWND keyTo = nullptr; // ... to this window
    // The frame handed out last. The next request refills this buffer, so a pointer into it is
    // good for one frame at a time.
    std::vector<BYTE> dib;
};
// The host procedure finds the running test's record here and not through its cookie, which leaves
// the cookie free to be a plain marker the tests can compare. Set in SetUp, null again after
// TearDown.
FakeHost* g_host = nullptr;

// The red byte of a host frame at column x, row y from the top: a gradient
// across, inverted in every other 16-pixel square.
BYTE Red(int x, int y, int width) {
    // The max keeps a picture one pixel wide from dividing by zero. With width 256, the pixel at x
    // = 20, y = 5 has v = 20 and lies in an odd square, so its red is 235.
    const int v = x * 255 / std::max(1, width - 1);
    return BYTE(((x / 16 + y / 16) % 2) ? 255 - v : v);
}

int CALLBACK FakeHostProc(int op, int frame, void* data, intptr_t cookie) {
    FakeHost& h = *g_host;
    switch (op) {
    case VFHOST_GETFRAME: {
        // Recorded before the answer is looked at, so a refused request counts too; the start
        // failure test relies on that.
        h.frames.push_back(frame);
        if (h.answer <= 0)
            return h.answer;
        auto** slot = static_cast<BITMAPINFOHEADER**>(data);
        // The slot works both ways: it comes in pointing to a header with the wanted size and
        // leaves pointing to the filled picture. The header is copied first because the assign
        // below would destroy it if the slot still pointed into h.dib.
        const BITMAPINFOHEADER want = **slot;
        const int stride = filterhostStride(want.biWidth, 3);
        h.dib.assign(sizeof(BITMAPINFOHEADER) + size_t(stride) * want.biHeight, 0);
        std::memcpy(h.dib.data(), &want, sizeof want);
        BYTE* rows = h.dib.data() + sizeof(BITMAPINFOHEADER);
        for (int y = 0; y < want.biHeight; ++y)
            for (int x = 0; x < want.biWidth; ++x) {
                BYTE* p = rows + size_t(y) * stride + 3 * x;
                // The frame number is split over two bytes: frame 300 gives blue 44 and green 1.
                // ShownFrame puts them together again.
                p[0] = BYTE(frame & 0xFF);
                p[1] = BYTE((frame >> 8) & 0xFF);
                // Rows are stored from the bottom up, while Red counts from the top, hence the
                // flipped row.
                p[2] = Red(x, want.biHeight - 1 - y, want.biWidth);
            }
        *slot = reinterpret_cast<BITMAPINFOHEADER*>(h.dib.data());
        // Counts down to a single key press: with keyAfter = 5 it is posted while the fifth frame
        // is served. It is posted and not sent, so this call returns its frame before the key is
        // handled.
        if (h.keyAfter > 0 && --h.keyAfter == 0 && h.keyTo)
            PostMessageA(h.keyTo, WM_KEYDOWN, 'X', 0);
        return 1;
    }
    case VFHOST_MESSAGE:
        h.messages.push_back(static_cast<const char*>(data));
        return 1;
    case VFHOST_ADD:
        h.added.emplace_back(static_cast<const DSKEYSEQ*>(data), cookie);
        return 1;
    // The colour is recorded and left unchanged, so the tests can expect exactly the picked colour
    // in the keys.
    case VFHOST_ADJUSTCOLOR:
        h.adjusted.push_back(*static_cast<COLORREF*>(data));
        return 1;
    }
    return 0;
}

// The test filter of the test folder, with its counters.
struct TestPlugin {
    // The function pointers below point into this module and are good only while the object lives.
    // Nothing is checked on loading, so a test that wants a clear failure asserts the pointers
    // itself.
    HMODULE module;
    VfActionProc action;
    void (*counts)(int*, int*);
    void (*filtered)(int*, int*);
    TestPlugin() {
        module = LoadLibrary((kntest::TestBinFolder() + "/vftest.vft").c_str());
        action = reinterpret_cast<VfActionProc>(GetProcAddress(module, "vfAction"));
        counts = reinterpret_cast<void (*)(int*, int*)>(GetProcAddress(module, "vftestCounts"));
        filtered = reinterpret_cast<void (*)(int*, int*)>(GetProcAddress(module, "vftestFiltered"));
    }
    ~TestPlugin() { FreeLibrary(module); }
    // The counters belong to the loaded module and may already have moved when the steps begin, so
    // tests compare two readings instead of expecting an absolute count.
    int Filtered() const {
        int n = 0, last = 0;
        filtered(&n, &last);
        return n;
    }
    int LastValue() const {
        int n = 0, last = 0;
        filtered(&n, &last);
        return last;
    }
    // Passes begun first, passes ended second.
    std::pair<int, int> Passes() const {
        int begun = 0, ended = 0;
        counts(&begun, &ended);
        return {begun, ended};
    }
};

class OptionsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        g_host = &host;
        owner = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        DestroyWindow(owner);
        g_host = nullptr;
    }

    // The action record of the dialog over `frames` frames starting at frame number `first`.
    VFPARAM Param(DSKEYSEQ* seq, int frames, unsigned first, int rateCode = 1) {
        VFPARAM p{};
        p.action = VFACTION_DIALOG;
        p.parent = owner;
        p.rateCode = rateCode;
        p.frameCount = frames;
        // Clip frame 0 is host frame `first`: with first = 100, the dialog's opening request is
        // for frame 100.
        p.time = first;
        p.keySeq = seq;
        p.hostProc = FakeHostProc;
        // An arbitrary marker; the Add test checks that it comes back unchanged.
        p.hostCookie = 0x5eed;
        p.enableOk = 1;
        p.enableAdd = 1;
        return p;
    }

    // Runs the dialog; inside, `steps` drive it (after the dialog's first
    // messages were handled) and end it with `close` (IDOK or IDCANCEL).
    int Run(VfActionProc action, VFPARAM& p, const std::function<void(HWND)>& steps, int close = IDOK) {
        // The handler has to be in place before the action is called, because the action does not
        // return until the dialog closes. Pumping to idle first lets the opening messages finish,
        // so the steps see a settled dialog.
        driver.OnModal([&](kn::ModalLoop& loop) {
            dialog = loop.window;
            driver.PumpUntilIdle();
            if (steps)
                steps(dialog);
            // The steps may have closed the dialog themselves. Otherwise this click ends the modal
            // loop, without which the action would never return.
            if (IsWindow(dialog))
                driver.Click(GetDlgItem(dialog, close));
        });
        const int result = action(nullptr, &p);
        // Text, Enabled, Ruler and the pane helpers all go through this handle, so they work only
        // inside the steps.
        dialog = nullptr;
        return result;
    }

    std::string Text(int id) const {
        char text[128] = {0};
        GetDlgItemTextA(dialog, id, text, sizeof text);
        return text;
    }
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
    // Asks the ruler control for its current state. The tests ask again after each move and copy
    // the fields out, since the control goes away with the dialog.
    const COOLFRAMERKEY* Ruler() const {
        return reinterpret_cast<const COOLFRAMERKEY*>(
            SendDlgItemMessageA(dialog, VFDLG_FRAMER, CFM_GETCURRENT, 0, 0));
    }
    // Moves the ruler as a user's keys would: Home, then Right `frame` times.
    void RulerTo(int frame) {
        // Keys go to the focused window. Home gives a known start, so the result does not depend
        // on where the ruler stood before.
        SetFocus(GetDlgItem(dialog, VFDLG_FRAMER));
        driver.PressKey(VK_HOME);
        for (int i = 0; i < frame; ++i)
            driver.PressKey(VK_RIGHT);
    }
    // The pane windows: the preview is made first.
    HWND PreviewPane() const { return FindWindowExA(dialog, nullptr, "VFPREW", nullptr); }
    // Both panes share one window class, so this one is found as the next sibling after the
    // preview. A change in the order they are created would swap the two helpers.
    HWND OriginalPane() const { return FindWindowExA(dialog, PreviewPane(), "VFPREW", nullptr); }
    // The first pixel (top left) of a pane's picture as shown.
    int ShownFrame(HWND pane) {
        kn::Surface s = driver.Snapshot(pane);
        // Pixel (0, 0) belongs to the pane's border, so the picture starts at (1, 1). The lowest
        // byte is blue and the next green, so 44 and 1 give frame 300 again. This suits the
        // original pane, whose picture is unfiltered.
        const uint32_t px = s.Pixel(1, 1);
        return int(px & 0xFF) | int(((px >> 8) & 0xFF) << 8);
    }

    kn::TestDriver driver;
    FakeHost host;
    HWND owner = nullptr;
    HWND dialog = nullptr;
};

// One key at each end of the clip; the default end of 9 fits the ten-frame clips, whose frames run
// from 0 to 9.
template <class T> KeySeq TwoKeys(const T& first, const T& last, unsigned end = 9) {
    return KeySeq(end, {{0, Bytes(first)}, {end, Bytes(last)}});
}

// The edit is checked on both sides: the dialog works on its own copy, and OK puts that copy in
// place of the caller's keys. The ruler opens on the first key, so only that key takes the typed
// level.
TEST_F(OptionsDialog, OpensOnTheFirstFrameAndOkReplacesTheSequence) {
    Plugin noise("grainfilter");
    ASSERT_TRUE(noise.action);
    KeySeq keys = TwoKeys(GrainOptions{0, 10}, GrainOptions{0, 70});
    const DSKEY* oldKeys = keys.seq.keys;
    VFPARAM p = Param(&keys.seq, 10, 100);
    std::string caption, time1, time2;
    int second = -1;
    size_t framesBefore = 0;
    const int result = Run(noise.action, p, [&](HWND d) {
        char text[64] = {0};
        GetWindowTextA(d, text, sizeof text);
        caption = text;
        time1 = Text(VFDLG_TIME1);
        time2 = Text(VFDLG_TIME2);
        // A second dialog while this one is open: nothing happens.
        framesBefore = host.frames.size();
        VFPARAM again = Param(&keys.seq, 10, 100);
        // The action is called from inside the first dialog's modal loop. It must return 0 and ask
        // the host for nothing, or the open dialog would lose its frame.
        second = noise.action(nullptr, &again);
        EXPECT_EQ(host.frames.size(), framesBefore);
        // The level typed in reaches the key being edited.
        SetDlgItemTextA(d, 210, "55");
        driver.SaveSnapshot(d, kntest::ScratchFolder("snapshots") + "/grainfilter-dialog.png");
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(second, 0);
    ASSERT_FALSE(host.frames.empty());
    EXPECT_EQ(host.frames[0], 100) << "the first frame is the clip's first frame number";
    EXPECT_EQ(caption, "Add Noise");
    // Rate code 1 runs at 30 frames a second here, so frame 100 is 3 seconds and 10 frames.
    EXPECT_EQ(time1, "00:00:03:10");
    EXPECT_EQ(time2, "00:00:03:10");
    EXPECT_TRUE(host.messages.empty());
    // OK: the caller's sequence is the edited copy.
    EXPECT_NE(keys.seq.keys, oldKeys);
    ASSERT_EQ(keys.seq.keyCount, 2);
    EXPECT_EQ(keys.seq.endPosition, 9u);
    const auto* first = static_cast<const GrainOptions*>(keys.seq.keys[0].options);
    const auto* last = static_cast<const GrainOptions*>(keys.seq.keys[1].options);
    EXPECT_EQ(first->level, 55);
    // The last key keeps its 70: a typed level goes to the current key alone.
    EXPECT_EQ(last->level, 70);
}

// The typed level goes to the dialog's working copy, so after Cancel both the key pointer and the
// level behind it must be the old ones.
TEST_F(OptionsDialog, CancelKeepsTheCallersSequence) {
    Plugin noise("grainfilter");
    KeySeq keys = TwoKeys(GrainOptions{0, 10}, GrainOptions{0, 70});
    const DSKEY* oldKeys = keys.seq.keys;
    VFPARAM p = Param(&keys.seq, 10, 0);
    EXPECT_EQ(Run(
                  noise.action, p, [&](HWND d) { SetDlgItemTextA(d, 210, "33"); }, IDCANCEL),
              0);
    EXPECT_EQ(keys.seq.keys, oldKeys);
    EXPECT_EQ(static_cast<const GrainOptions*>(keys.seq.keys[0].options)->level, 10);
}

TEST_F(OptionsDialog, StartFailuresEndTheDialogWithoutOptions) {
    Plugin noise("grainfilter");
    KeySeq keys = TwoKeys(GrainOptions{0, 10}, GrainOptions{0, 70});
    const DSKEY* oldKeys = keys.seq.keys;
    // The host has no frame: the dialog ends at once, nothing said.
    host.answer = 0;
    VFPARAM p = Param(&keys.seq, 10, 0);
    bool ran = false;
    driver.OnModal([&](kn::ModalLoop&) { ran = true; });
    EXPECT_EQ(noise.action(nullptr, &p), 0);
    // One request and no more: a refused frame is not asked for again.
    EXPECT_EQ(host.frames.size(), 1u);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(keys.seq.keys, oldKeys);
    // No key sequence at all.
    host.answer = 1;
    VFPARAM none = Param(nullptr, 10, 0);
    EXPECT_EQ(noise.action(nullptr, &none), 0);
    driver.PumpUntilIdle();
    // A later dialog opens normally.
    VFPARAM later = Param(&keys.seq, 10, 0);
    // A failed start must not leave the dialog counted as open, or this one would be refused like
    // the second dialog in the first test. Cancel and refusal both return 0, so the frame count
    // tells them apart: the failed start asked for one frame, and this dialog has to ask for at
    // least one more.
    EXPECT_EQ(Run(noise.action, later, nullptr, IDCANCEL), 0);
    EXPECT_GE(host.frames.size(), 2u);
}

TEST_F(OptionsDialog, OneFrameClipDisablesTheTimeControls) {
    Plugin noise("grainfilter");
    // A single key at 0 with the end position also 0, the sequence of a clip with nowhere to move.
    KeySeq keys(0, {{0, Bytes(GrainOptions{0, 10})}});
    VFPARAM p = Param(&keys.seq, 1, 7);
    std::vector<int> disabled;
    bool rulerEnabled = false;
    const DSKEYSEQ* rulerSeq = nullptr;
    Run(noise.action, p, [&](HWND) {
        // The ids are collected instead of checked one by one, so a failure lists exactly which
        // controls stayed enabled.
        for (int id : {288, 289, 231, 291, 292, 293, 294})
            if (!Enabled(id))
                disabled.push_back(id);
        rulerEnabled = Enabled(VFDLG_FRAMER);
        rulerSeq = Ruler()->seq;
    });
    EXPECT_EQ(disabled, (std::vector<int>{288, 289, 231, 291, 292, 293, 294}));
    EXPECT_TRUE(rulerEnabled);
    EXPECT_NE(rulerSeq, nullptr) << "the ruler has the key sequence";
}

// Each refused text brings the old level back, so every attempt starts from 10 again. Zero lies
// below the range, 101 above it and "1x" is no number, which makes three messages.
TEST_F(OptionsDialog, TypedValuesOutsideTheRangeAreRefused) {
    Plugin noise("grainfilter");
    KeySeq keys = TwoKeys(GrainOptions{0, 10}, GrainOptions{0, 70});
    VFPARAM p = Param(&keys.seq, 10, 0);
    std::string afterZero, afterEmpty;
    size_t messagesAfterEmpty = 0;
    Run(noise.action, p, [&](HWND d) {
        // A field is empty for a moment whenever a user replaces a number, so this must neither
        // complain nor put the old level back.
        SetDlgItemTextA(d, 210, "");
        afterEmpty = Text(210);
        messagesAfterEmpty = host.messages.size();
        SetDlgItemTextA(d, 210, "0");
        afterZero = Text(210);
        SetDlgItemTextA(d, 210, "101");
        SetDlgItemTextA(d, 210, "1x");
    });
    EXPECT_EQ(messagesAfterEmpty, 0u) << "an empty field says nothing";
    EXPECT_EQ(afterEmpty, "");
    EXPECT_EQ(afterZero, "10") << "the old level comes back";
    ASSERT_EQ(host.messages.size(), 3u);
    for (const std::string& m : host.messages)
        EXPECT_EQ(m, "The level must be between 1 - 100.");
    EXPECT_EQ(static_cast<const GrainOptions*>(keys.seq.keys[0].options)->level, 10);
}

TEST_F(OptionsDialog, ModeChangeRestartsThePassAndReachesEveryKey) {
    TestPlugin test;
    ASSERT_TRUE(test.action && test.filtered);
    KeySeq keys = TwoKeys(TestOptions{1, 1, 10, 0}, TestOptions{1, 1, 70, 0});
    // Both keys start in mode 0, so a mode of 1 in the second key can only come from the click on
    // 251.
    VFPARAM p = Param(&keys.seq, 10, 0);
    std::pair<int, int> before, after;
    int renderedBefore = 0, renderedAfter = 0;
    Run(test.action, p, [&](HWND d) {
        before = test.Passes();
        renderedBefore = test.Filtered();
        driver.Click(GetDlgItem(d, 251));
        after = test.Passes();
        // The virtual clock is not advanced between the two readings, so the extra render comes
        // from the click itself and not from the timer.
        renderedAfter = test.Filtered();
    });
    EXPECT_EQ(after.second - before.second, 1) << "the pass ended";
    EXPECT_EQ(after.first - before.first, 1) << "and began again";
    EXPECT_EQ(renderedAfter - renderedBefore, 1) << "the preview rendered at once";
    // Unlike a typed level, the mode is written to both keys, although only the first one was
    // being edited.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(static_cast<const TestOptions*>(keys.seq.keys[i].options)->mode, 1);
}

TEST_F(OptionsDialog, ATimerTickDoesNotRenderAChangeTheFilterRendered) {
    TestPlugin test;
    KeySeq keys = TwoKeys(TestOptions{1, 1, 10, 0}, TestOptions{1, 1, 70, 0});
    VFPARAM p = Param(&keys.seq, 10, 0);
    int start = 0, afterFirstTick = 0, afterTrack = 0, afterSecondTick = 0, afterTyping = 0,
        afterThirdTick = 0;
    int trackValue = 0;
    Run(test.action, p, [&](HWND d) {
        start = test.Filtered();
        // Enough virtual time for one tick of the preview timer. The counts below expect one
        // render at most from each such step.
        driver.Advance(800); // the first tick renders the preview
        afterFirstTick = test.Filtered();
        // The track bar renders at once, inside the timer's suspension.
        HWND track = GetDlgItem(d, 260);
        // Setting the position from code does not notify the parent, so the scroll message a
        // dragging user would cause is sent by hand.
        SendMessageA(track, TBM_SETPOS, TRUE, 40);
        SendMessageA(d, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 40), reinterpret_cast<LPARAM>(track));
        afterTrack = test.Filtered();
        trackValue = test.LastValue();
        driver.Advance(800);
        afterSecondTick = test.Filtered();
        // A typed value is rendered by the next tick.
        SetDlgItemTextA(d, 210, "25");
        // Read before the clock moves: typing alone must not render, and the tick that follows has
        // to.
        afterTyping = test.Filtered();
        driver.Advance(800);
        afterThirdTick = test.Filtered();
    });
    EXPECT_EQ(afterFirstTick - start, 1);
    EXPECT_EQ(afterTrack - afterFirstTick, 1);
    EXPECT_EQ(trackValue, 40);
    EXPECT_EQ(afterSecondTick, afterTrack) << "not rendered again";
    EXPECT_EQ(afterTyping, afterSecondTick);
    EXPECT_EQ(afterThirdTick - afterTyping, 1);
    // The counters can still be read after the dialog has closed, because the test holds the
    // module loaded.
    EXPECT_EQ(test.LastValue(), 25);
}

TEST_F(OptionsDialog, LockedTheSliderMovesTheRulerUnlockedOnlyThePreview) {
    TestPlugin test;
    KeySeq keys = TwoKeys(TestOptions{1, 1, 10, 0}, TestOptions{1, 1, 70, 0});
    VFPARAM p = Param(&keys.seq, 10, 0);
    unsigned lockedRuler = 0, unlockedRuler = 0;
    int lockedOriginal = -1, unlockedOriginal = -1;
    std::vector<int> unlockedFrames;
    std::string unlockedTime1, unlockedTime2;
    Run(test.action, p, [&](HWND d) {
        HWND mover = GetDlgItem(d, VFDLG_MOVER);
        SetFocus(mover);
        // The dialog opens locked, so these three presses must carry the ruler along to frame 3.
        for (int i = 0; i < 3; ++i)
            driver.PressKey(VK_RIGHT);
        lockedRuler = Ruler()->key.time;
        lockedOriginal = ShownFrame(OriginalPane());
        // Unlock, then move the slider on: only the preview follows.
        driver.Click(GetDlgItem(d, VFDLG_LOCK));
        // Marks the end of the requests made so far; only those of the two presses after unlocking
        // are compared.
        const size_t asked = host.frames.size();
        SetFocus(mover);
        driver.PressKey(VK_RIGHT);
        driver.PressKey(VK_RIGHT);
        unlockedFrames.assign(host.frames.begin() + long(asked), host.frames.end());
        unlockedRuler = Ruler()->key.time;
        unlockedOriginal = ShownFrame(OriginalPane());
        unlockedTime1 = Text(VFDLG_TIME1);
        // The first time field follows the ruler and stays at frame 3, while the second follows
        // the slider to frame 5.
        unlockedTime2 = Text(VFDLG_TIME2);
    });
    EXPECT_EQ(lockedRuler, 3u) << "locked, the slider moves the ruler";
    EXPECT_EQ(lockedOriginal, 3);
    EXPECT_EQ(unlockedRuler, 3u) << "unlocked, the ruler stays";
    EXPECT_EQ(unlockedOriginal, 3);
    EXPECT_EQ(unlockedFrames, (std::vector<int>{4, 5})) << "the preview fetched its own frames";
    EXPECT_EQ(unlockedTime1, "00:00:00:03");
    EXPECT_EQ(unlockedTime2, "00:00:00:05");
}

TEST_F(OptionsDialog, PlayFromTheLastFrameStartsAtZeroAndStopsOnAKey) {
    TestPlugin test;
    KeySeq keys = TwoKeys(TestOptions{1, 1, 10, 0}, TestOptions{1, 1, 70, 0});
    VFPARAM p = Param(&keys.seq, 10, 0);
    // Playing adds the speed's step to the ruler's frame and starts again at 0 once the sum passes
    // frame 9. Fast from 7 goes to 9, then 11 is past the end and gives 0. Each menu opens with
    // the previous choice checked, so choosing 504, 502, 501 sees 501, 504, 502. Each case runs in
    // a new dialog, which starts at 501 whatever the last one chose.
    struct Case {
        std::vector<int> speedCommands; // chosen in turn from the speed menu
        std::vector<int> checkedOnOpen; // the item checked as the menu opens each time
        int from;
        std::vector<int> played;
    } cases[] = {
        {{}, {}, 9, {0, 1, 2, 3, 4}},
        {{501}, {501}, 0, {1, 2, 3, 4, 5}},                     // "Normal": every frame
        {{502}, {501}, 7, {9, 0, 2, 4, 6}},                     // "Fast": every second frame, wrapping to 0
        {{503}, {501}, 0, {3, 6, 9, 0, 3}},                     // "Faster": every third frame
        {{504}, {501}, 9, {0, 4, 8, 0, 4}},                     // "Fastest": every fourth, from 0 at the end
        {{504, 502, 501}, {501, 504, 502}, 0, {1, 2, 3, 4, 5}}, // back to "Normal"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.speedCommands));
        std::vector<int> played, checkedOnOpen;
        unsigned rulerAfter = 0;
        bool checkedAfter = true;
        ULONGLONG playTime = 0;
        Run(test.action, p, [&](HWND d) {
            for (int command : c.speedCommands) {
                // The menu runs its own modal loop inside the click, so its handler must be
                // registered before the button is pressed.
                driver.OnModal([&](kn::ModalLoop& loop) {
                    for (int item = 501; item <= 504; ++item)
                        if (GetMenuState(loop.menu, UINT(item), MF_BYCOMMAND) & MF_CHECKED)
                            checkedOnOpen.push_back(item);
                    EXPECT_TRUE(driver.ChooseMenuItem(UINT(command)));
                });
                driver.Click(GetDlgItem(d, VFDLG_SPEED));
            }
            // Moving the ruler fetches frames too, so this comes before the request count is taken
            // and before the key countdown is set.
            RulerTo(c.from);
            const size_t asked = host.frames.size();
            host.keyTo = d;
            host.keyAfter = 5;
            // The click itself moves the virtual clock by a double-click time.
            const ULONGLONG before = driver.Now() + GetDoubleClickTime() + 1;
            // Returns only when playing stops, which the key posted with the fifth frame brings
            // about.
            driver.Click(GetDlgItem(d, VFDLG_PLAY1));
            playTime = driver.Now() - before;
            played.assign(host.frames.begin() + long(asked), host.frames.end());
            rulerAfter = Ruler()->key.time;
            checkedAfter = SendDlgItemMessageA(d, VFDLG_PLAY1, BM_GETCHECK, 0, 0) == BST_CHECKED;
        });
        EXPECT_EQ(checkedOnOpen, c.checkedOnOpen);
        // Frames may be requested after the key as well, so only the first five are compared.
        ASSERT_GE(played.size(), c.played.size());
        EXPECT_EQ(std::vector<int>(played.begin(), played.begin() + long(c.played.size())), c.played);
        EXPECT_EQ(rulerAfter, unsigned(c.played.back())) << "the ruler ends on the last frame played";
        EXPECT_FALSE(checkedAfter);
        // Integer division makes a frame 33 ms, so five frames take 4 * 33 = 132 ms. The time is
        // the same at each speed: faster playing skips frames and does not shorten them.
        EXPECT_EQ(playTime, 4u * (1000 / 30)) << "each frame but the last shown for a 30 fps frame time";
    }
}

TEST_F(OptionsDialog, BetweenKeysTheOptionControlsAreDisabled) {
    Plugin noise("grainfilter");
    KeySeq keys = TwoKeys(GrainOptions{0, 10}, GrainOptions{0, 70});
    VFPARAM p = Param(&keys.seq, 10, 0);
    const std::vector<int> options = {280, 250, 251, 260, 210, 270};
    std::vector<int> enabledBetween, enabledOnKey;
    int indexBetween = 0;
    std::string levelBetween;
    Run(noise.action, p, [&](HWND) {
        // Frame 4 lies between the keys at 0 and 9. There is no key to write to, so the ruler
        // reports index -1 and the controls only show the interpolated options.
        RulerTo(4);
        indexBetween = Ruler()->keyIndex;
        levelBetween = Text(210);
        for (int id : options)
            if (Enabled(id))
                enabledBetween.push_back(id);
        // The counterpart: on the key at frame 9 the same controls must be enabled again, which
        // shows that they were not simply disabled for good.
        RulerTo(9);
        for (int id : options)
            if (Enabled(id))
                enabledOnKey.push_back(id);
    });
    EXPECT_EQ(indexBetween, -1);
    EXPECT_EQ(levelBetween, "37") << "the level interpolated at frame 4: 10 + trunc(60 * 4 / 9 + 0.5)";
    EXPECT_TRUE(enabledBetween.empty());
    EXPECT_EQ(enabledOnKey, options);
}

TEST_F(OptionsDialog, AddHelpAndTheRulersKeys) {
    Plugin noise("grainfilter");
    KeySeq keys = TwoKeys(GrainOptions{0, 10}, GrainOptions{0, 70});
    VFPARAM p = Param(&keys.seq, 10, 0);
    int keysAtAdd = 0;
    Run(noise.action, p, [&](HWND d) {
        // A key added at frame 4 holds the options there, and is edited there.
        RulerTo(4);
        SetFocus(GetDlgItem(d, VFDLG_FRAMER));
        driver.PressKey(VK_INSERT);
        // The new key falls between the two old ones, so it takes index 1 and the former last key
        // moves to 2.
        EXPECT_EQ(Ruler()->keyIndex, 1);
        EXPECT_TRUE(Enabled(210));
        SetDlgItemTextA(d, 210, "90");
        driver.Click(GetDlgItem(d, VFDLG_ADD));
        // Add passes on the edited sequence before OK is pressed, so the host already sees three
        // keys while the caller's sequence still has two.
        if (!host.added.empty())
            keysAtAdd = host.added.back().first->keyCount;
        driver.Click(GetDlgItem(d, VFDLG_HELP));
    });
    ASSERT_EQ(host.added.size(), 1u);
    EXPECT_EQ(host.added[0].second, 0x5eed) << "the host's cookie";
    EXPECT_EQ(keysAtAdd, 3);
    ASSERT_EQ(keys.seq.keyCount, 3);
    EXPECT_EQ(keys.seq.keys[1].time, 4u);
    // The 90 typed after the insertion, not the 37 interpolated at frame 4.
    EXPECT_EQ(static_cast<const GrainOptions*>(keys.seq.keys[1].options)->level, 90);
    ASSERT_FALSE(driver.HelpRequests().empty());
    const kn::HelpRequest& help = driver.HelpRequests().back();
    EXPECT_EQ(help.file, kntest::TreeFolder() + "/vft_plug/VFILTER.HLP >d");
    EXPECT_EQ(help.command, UINT(HELP_CONTEXT));
    EXPECT_EQ(help.data, 1u) << "the add-noise filter's help context";
}

TEST_F(OptionsDialog, EmbossColourFromThePictureReachesEveryKeyFromTheCellOnlyTheCurrent) {
    Plugin emboss("emboss");
    const EmbossOptions grey{0, 2, 0x808080};
    KeySeq keys = TwoKeys(grey, EmbossOptions{0, 4, 0x808080});
    VFPARAM p = Param(&keys.seq, 10, 0);
    COLORREF picked = 0;
    Run(emboss.action, p, [&](HWND) {
        // A pick in the original pane at picture column 20, row 5 of frame 0.
        HWND original = OriginalPane();
        ASSERT_NE(original, nullptr);
        RECT rc;
        GetClientRect(original, &rc);
        // The picture is three pixels narrower than the pane. Red must get the width the host was
        // asked for, or its gradient would not match the one on screen.
        const int width = rc.right - 3;
        // The 1 in each coordinate steps over the pane's border.
        driver.Click(original, 1 + 20, 1 + 5);
        // Frame 0 has blue and green at 0, so the picked colour is pure red of the gradient's
        // strength.
        picked = RGB(Red(20, 5, width), 0, 0);
    });
    ASSERT_EQ(host.adjusted.size(), 1u) << "the host adjusts the picked colour";
    EXPECT_EQ(host.adjusted[0], picked);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(static_cast<const EmbossOptions*>(keys.seq.keys[i].options)->coating, picked) << i;

    // The colour menu of the cell sets the current key's colour only.
    host.adjusted.clear();
    VFPARAM again = Param(&keys.seq, 10, 0);
    Run(emboss.action, again, [&](HWND d) {
        HWND cell = GetDlgItem(d, 281);
        RECT r;
        GetWindowRect(cell, &r);
        // Turns the cell's rectangle from screen into dialog coordinates, taking its corners as
        // two points, because the click below is aimed at the dialog.
        MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&r), 2);
        driver.OnModal([&](kn::ModalLoop&) { EXPECT_TRUE(driver.ChooseMenuItem(CLR_MENU_FIRST + 5)); });
        driver.Click(d, (r.left + r.right) / 2, (r.top + r.bottom) / 2, kn::TestDriver::RightButton);
        // The handler is used up only when a modal loop starts, so none left over means the menu
        // really opened.
        EXPECT_EQ(driver.PendingHandlers(), 0u) << "the colour menu opened";
    });
    EXPECT_EQ(host.adjusted, (std::vector<COLORREF>{RGB(255, 0, 0)}));
    EXPECT_EQ(static_cast<const EmbossOptions*>(keys.seq.keys[0].options)->coating, RGB(255, 0, 0));
    // The second key still holds the colour picked in the first run, which shows that the menu
    // changed the current key alone.
    EXPECT_EQ(static_cast<const EmbossOptions*>(keys.seq.keys[1].options)->coating, picked);
}

TEST_F(OptionsDialog, EachFilterShowsItsFilteredPreview) {
    struct Case {
        const char* name;
        // Kept as raw bytes because each filter has its own option layout; paintwash takes stroke
        // and moisture, ripple takes level, frequency and direction.
        std::vector<BYTE> first, last;
        const char* caption;
    } cases[] = {
        {"grainfilter", Bytes(GrainOptions{0, 40}), Bytes(GrainOptions{0, 70}), "Add Noise"},
        {"paintwash", Bytes(std::array<int32_t, 2>{1, 60}), Bytes(std::array<int32_t, 2>{1, 70}),
         "Watercolor"},
        {"emboss", Bytes(EmbossOptions{0, 3, 0x808080}), Bytes(EmbossOptions{0, 4, 0x808080}), "Emboss"},
        {"ripple", Bytes(std::array<int32_t, 3>{600, 2, 1}), Bytes(std::array<int32_t, 3>{200, 2, 1}),
         "Ripple"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plugin plugin(c.name);
        ASSERT_TRUE(plugin.action);
        KeySeq keys(9, {{0, c.first}, {9, c.last}});
        VFPARAM p = Param(&keys.seq, 10, 0);
        bool differs = false;
        std::string caption;
        Run(plugin.action, p, [&](HWND d) {
            // Gives the preview timer a tick, so that the filtered picture is there before the
            // snapshots are taken.
            driver.Advance(800);
            kn::Surface original = driver.Snapshot(OriginalPane());
            kn::Surface preview = driver.Snapshot(PreviewPane());
            // A failure here leaves only the steps; Run still closes the dialog and the loop goes
            // on to the next filter.
            ASSERT_EQ(original.Width(), preview.Width());
            // Leaves out the border, one pixel at the top and left and two at the bottom and
            // right, and stops at the first difference. Both panes show the same frame, so a
            // difference can only come from the filter.
            for (int y = 1; y + 2 < original.Height() && !differs; ++y)
                for (int x = 1; x + 2 < original.Width() && !differs; ++x)
                    differs = original.Pixel(x, y) != preview.Pixel(x, y);
            char text[64] = {0};
            GetWindowTextA(d, text, sizeof text);
            caption = text;
            driver.SaveSnapshot(d, kntest::ScratchFolder("snapshots") + "/" + c.name + "-dialog.png");
        });
        EXPECT_TRUE(differs) << "the preview shows the filtered frame";
        EXPECT_EQ(caption, c.caption);
    }
}

} // namespace
