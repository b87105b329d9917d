// The edit and effect dialogs run headless through the test driver: their
// refusals keep them open with the field selected, Cancel changes nothing,
// the fade graph's points are dragged, the time dialogs lay out their
// fields by time format, and each dialog is kept as a picture.

#include <cstring>

#include "audioeditor/app/tests/AEAppTestEnv.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "tests/TestSupport.h"

namespace {

using namespace aetest;

// Drives the editor's dialogs by sending the frame real WM_COMMAND ids and acting inside the modal
// loop each one opens. A test builds a document with known samples, lets Command hand it the
// dialog window, fills fields by control id and presses OK or Cancel with messages. It then
// compares the sample bytes, the undo state, the message boxes or the shared settings. Those
// settings, such as AEPrefs, AESilence, AEEffects and AECurDoc, are globals, so a test sets the
// ones it depends on before it opens a dialog. A handler has to leave its dialog closed, or the
// command that opened it does not return.
class EditDialogTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_TRUE(Start("/n"));
    }
    void TearDown() override {
        // Drops the undo state first, before the base fixture takes the editor down.
        AESetUndo(0);
        EditorTest::TearDown();
    }
    // A document in its window: a 16-bit sound of `frames` frames.
    int Document(DWORD frames, WORD channels = 1, DWORD rate = 22050) {
        const int slot = AENewDocSlot(0, 1, nullptr);
        PCMWAVEFORMAT f{};
        f.wf.wFormatTag = WAVE_FORMAT_PCM;
        f.wf.nChannels = channels;
        f.wf.nSamplesPerSec = rate;
        // Two bytes per sample: a stereo frame takes 4 bytes, so 22050 Hz gives 88200 bytes per
        // second in the next field.
        f.wf.nBlockAlign = static_cast<WORD>(2 * channels);
        f.wf.nAvgBytesPerSec = rate * f.wf.nBlockAlign;
        f.wBitsPerSample = 16;
        const int b = AEAllocBuffer(&f, frames, 0);
        std::vector<SHORT> s(static_cast<size_t>(frames) * channels);
        // A sawtooth from -10000 to 9999 in steps of 97. The samples vary, so a change of level
        // shows up in the bytes, and they stay well inside the 16-bit range.
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<SHORT>((i * 97) % 20000 - 10000);
        AELockBuffer(b);
        AEWriteAt(b, 0, frames, s.data());
        AEUnlockBuffer(b);
        AEDoc(slot)->buffer = b;
        AECurDoc = slot;
        AECreateDocWindow(slot);
        // Commands sent by a test act on the current document, so the slot is made current again
        // once its window exists.
        AECurDoc = slot;
        driver->PumpUntilIdle();
        return slot;
    }
    std::vector<unsigned char> Samples(int slot) { return DocBytes(slot); }
    // Runs a command whose dialog `handle` drives.
    void Command(int id, std::function<void(HWND)> handle) {
        // The handler has to be registered before the command is sent, because the dialog's modal
        // loop runs inside SendMessageA and the call returns only after the dialog has closed.
        driver->OnModal([handle](kn::ModalLoop& loop) { handle(loop.window); });
        SendMessageA(AEhwndFrame, WM_COMMAND, static_cast<WPARAM>(id), 0);
        driver->PumpUntilIdle();
    }
    // The field has the focus and its whole text selected.
    static void ExpectSelected(HWND dialog, int field) {
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, field));
        // The two ends come back through pointers, since the return value of EM_GETSEL has only 16
        // bits for each. For "abc" a full selection is 0 to 3.
        DWORD from = 0, to = 0;
        SendDlgItemMessageA(dialog, field, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(from, 0u);
        EXPECT_EQ(static_cast<int>(to), GetWindowTextLengthA(GetDlgItem(dialog, field)));
    }
    std::string Shots() { return kntest::ScratchFolder("shots"); }
};

TEST_F(EditDialogTest, RefusedValuesKeepTheDialogOpenAndCancelChangesNothing) {
    const int slot = Document(4000, 2);
    const std::vector<unsigned char> before = Samples(slot);
    struct Row {
        int command;
        int field;
        const char* text;
        int message;
    };
    AEPasteLevels[0] = AEPasteLevels[1] = 100;
    // The values sit on both sides of what a dialog takes: "abc" and "x" are not numbers and give
    // 2038, while "2001" and "0" are numbers outside the range for amplify and give 2050.
    const Row rows[] = {
        {3001, 102, "abc", 2038}, {3001, 102, "2001", 2050}, {3001, 102, "0", 2050},
        {3003, 101, "16", 2068},  {3003, 101, "x", 2038},    {2090, 101, "101", 2067},
    };
    Document(4000, 2); // a partner for mix
    // Making the partner moved AECurDoc to the new slot, and the commands below must act on the
    // first document, whose bytes are in `before`.
    AECurDoc = slot;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.command) + " " + r.text);
        size_t boxes = 0;
        bool open = false;
        Command(r.command, [&](HWND dialog) {
            SetDlgItemTextA(dialog, r.field, r.text);
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
            // Counted before Cancel is sent, so that the box looked at below is the one the OK
            // button raised. The window state is also read here, while the refusal has just
            // happened.
            boxes = Boxes().size();
            open = IsWindow(dialog) && IsWindowVisible(dialog);
            ExpectSelected(dialog, r.field);
            SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_TRUE(open);
        // Must stop the test when no box appeared, because boxes - 1 would wrap around and index
        // far outside the list.
        ASSERT_GE(boxes, 1u);
        EXPECT_EQ(Boxes()[boxes - 1].rfind(AEString(r.message), 0), 0u) << Boxes()[boxes - 1];
        EXPECT_EQ(Samples(slot), before);
    }
    // Pan: an exponential curve between equal levels.
    Command(3011, [&](HWND dialog) {
        // Picks the middle one of the three radio buttons 109 to 111, which is the curve this
        // refusal depends on.
        CheckRadioButton(dialog, 109, 111, 110);
        // SBM_SETPOS moves the thumb without telling the parent, so the WM_HSCROLL that a user's
        // drag would cause is sent by hand. Both bars report 50, which makes the two levels equal.
        SendDlgItemMessageA(dialog, 101, SBM_SETPOS, 50, TRUE);
        SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 50), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 101)));
        SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 50), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 103)));
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(Boxes().back(), AEString(2073));
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(Samples(slot), before);
    // A refused or cancelled command must not leave an undo entry behind; 0 means there is none.
    EXPECT_EQ(AEUndo.command, 0);
}

TEST_F(EditDialogTest, AmplifyThroughItsDialogUndoesFromTheMenu) {
    const int slot = Document(1000);
    const std::vector<unsigned char> before = Samples(slot);
    Command(3001, [](HWND dialog) {
        SetDlgItemTextA(dialog, 102, "50");
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_NE(Samples(slot), before);
    EXPECT_EQ(AEUndo.command, 3001);
    EXPECT_STREQ(AEUndoMenuText, (AEString(3114) + AEString(3000)).c_str());
    // Command 2010 is undo. Afterwards the menu text starts with string 3214 in place of 3114,
    // while the name of the edit, string 3000, stays the same.
    SendMessageA(AEhwndFrame, WM_COMMAND, 2010, 0);
    driver->PumpUntilIdle();
    EXPECT_EQ(Samples(slot), before);
    EXPECT_STREQ(AEUndoMenuText, (AEString(3214) + AEString(3000)).c_str());
}

TEST_F(EditDialogTest, FadeGraphDragsItsPoints) {
    Document(2000);
    // Sets all levels and times, so the graph starts from known points: P1 at time 33 and P2 at
    // 66, with preset 2 chosen. The drag below has to change that preset.
    AEEffects.fadeLevel[0] = 0;
    AEEffects.fadeLevel[1] = 100;
    AEEffects.fadeLevel[2] = 100;
    AEEffects.fadeLevel[3] = 0;
    AEEffects.fadeTime[0] = 33;
    AEEffects.fadeTime[1] = 66;
    AEEffects.fadePreset = 2;
    Command(3010, [&](HWND dialog) {
        // The area and points are asked for while the dialog is open, and in the dialog's own
        // coordinates, as the mouse calls use them.
        const RECT a = AEFadeGraphArea();
        const POINT p1 = AEFadeGraphPoint(1);
        const POINT p2 = AEFadeGraphPoint(2);
        driver->SaveSnapshot(dialog, Shots() + "/fade.png");
        // P1 dragged far right stops at P2, dragged left of the graph at its edge.
        driver->MouseDown(dialog, p1.x + 2, p1.y - 1);
        driver->MouseMove(dialog, a.right + 40, p1.y);
        EXPECT_EQ(AEFadeGraphPoint(1).x, p2.x);
        // One move leaves the graph on two sides at once, so both coordinates have to be held at
        // the edge. The drag goes on although the pointer is outside.
        driver->MouseMove(dialog, a.left - 30, a.top - 20);
        EXPECT_EQ(AEFadeGraphPoint(1).x, a.left);
        EXPECT_EQ(AEFadeGraphPoint(1).y, a.top);
        // The drop point is a quarter across and half way up. That is left of P2 at 66, so the
        // limit tested above does not come into play.
        const int x = a.left + (a.right - a.left) / 4;
        const int y = a.bottom - (a.bottom - a.top) / 2;
        driver->MouseMove(dialog, x, y);
        driver->MouseUp(dialog, x, y);
        // Moving a point by hand switches the preset list from entry 2 to entry 3, even before OK.
        EXPECT_EQ(SendDlgItemMessageA(dialog, 105, CB_GETCURSEL, 0, 0), 3);
        driver->SaveSnapshot(dialog, Shots() + "/fade-dragged.png");
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        // The graph's height stands for levels 0 to 200 and its width for times 0 to 100. With an
        // area 200 wide and 100 high the drop gives 50 * 200 / 100 = 100 and 50 * 100 / 200 = 25.
        // Both divisions round down, as the dialog's must.
        EXPECT_EQ(AEEffects.fadeLevel[1], (a.bottom - y) * 200 / (a.bottom - a.top));
        EXPECT_EQ(AEEffects.fadeTime[0], (x - a.left) * 100 / (a.right - a.left));
    });
    EXPECT_EQ(AEEffects.fadePreset, 3);
    EXPECT_EQ(AEUndo.command, 3010);
}

TEST_F(EditDialogTest, TimeDialogsByFormat) {
    const int slot = Document(44100, 1, 44100);
    struct Row {
        int format;
        int fractionLimit;
    };
    for (Row r : {Row{AE_TIME_MSEC, 3}, Row{AE_TIME_SMPTE, 2}}) {
        SCOPED_TRACE(r.format);
        AEPrefs.timeFormat = r.format;
        AESmpteRate = 25;
        // 2712150 frames at 44100 Hz. It is set again for each format because OK overwrites it
        // with the new length.
        AESilence.insert = 44100 * 61 + 22050; // 1:01.5
        Command(2080, [&](HWND dialog) {
            char text[8];
            GetDlgItemTextA(dialog, 6601, text, sizeof text);
            EXPECT_STREQ(text, "01");
            GetDlgItemTextA(dialog, 6603, text, sizeof text);
            // Half a second is 500 ms, but 12.5 frames at 25 per second, and the half frame is
            // dropped.
            EXPECT_STREQ(text, r.format == AE_TIME_MSEC ? "500" : "12");
            EXPECT_EQ(SendDlgItemMessageA(dialog, 6603, EM_GETLIMITTEXT, 0, 0), r.fractionLimit);
            EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, r.format == AE_TIME_MSEC ? 6700 : 6701)), FALSE);
            // The two labels swap with the format: 6701 shows for milliseconds and 6700 for SMPTE.
            // IsWindowVisible promises only a nonzero value, hence the test against FALSE.
            EXPECT_NE(IsWindowVisible(GetDlgItem(dialog, r.format == AE_TIME_MSEC ? 6701 : 6700)), FALSE);
            driver->SaveSnapshot(dialog, Shots() + (r.format == AE_TIME_MSEC ? "/insert-msec.png" : "/insert-smpte.png"));
            // Each field left empty: 2038 with the code of the field (the
            // fields' own handling turns other bad text into "00" at once).
            const int fields[3] = {6603, 6602, 6601};
            // The fields are listed in the order of their codes, from the fraction up, so the loop
            // index is the expected dwPlace.
            for (int code = 0; code < 3; ++code) {
                SetDlgItemTextA(dialog, fields[code], "");
                SendMessageA(dialog, WM_COMMAND, IDOK, 0);
                EXPECT_EQ(AEMessageRequest.dwPlace, static_cast<DWORD>(code));
                EXPECT_TRUE(IsWindow(dialog));
                // Filled again so that the next round has just one empty field. After the last
                // round all three read "00", which is the zero length tested next.
                SetDlgItemTextA(dialog, fields[code], "00");
            }
            // A length of 0: 2037.
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
            EXPECT_EQ(Boxes().back(), AEString(2037) + " " + AEString(2058));
            // Field 6602 holds seconds, so the accepted length is 2 * 44100 = 88200 frames in
            // either format.
            SetDlgItemTextA(dialog, 6602, "02");
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(AESilence.insert, 88200u);
        AESetUndo(0);
    }
    AEPrefs.timeFormat = AE_TIME_SAMPLE;
    // Read after the earlier inserts, so the last check sees only the 100 frames added here.
    const DWORD frames = AEDocFrames(slot);
    Command(2080, [&](HWND dialog) {
        driver->SaveSnapshot(dialog, Shots() + "/insert-samples.png");
        // In the sample format the length is one plain number in field 101, not three parts.
        SetDlgItemTextA(dialog, 101, "12a");
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(Boxes().back(), AEString(2038));
        SetDlgItemTextA(dialog, 101, "100");
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(AEDocFrames(slot), frames + 100);
}

TEST_F(EditDialogTest, ConvertDialogReadsTheRateField) {
    const int slot = Document(2205, 1, 22050);
    struct Row {
        const char* text;
        int message; // 0: converted
        DWORD rate;
    };
    // The field is in kHz with three decimals: "5.125" becomes 5125 Hz and is the lowest rate
    // taken, as "5.124" is refused. The accepted row comes last, so the refused ones meet the
    // unconverted document.
    for (Row r : {Row{"", 2025, 0}, Row{"5.124", 2026, 0}, Row{"48.001", 2026, 0}, Row{"5.125", 0, 5125}}) {
        SCOPED_TRACE(r.text);
        Command(2130, [&](HWND dialog) {
            // Chooses the last radio button, the one that goes with the typed rate in field 107.
            CheckRadioButton(dialog, 101, 104, 104);
            SetDlgItemTextA(dialog, 107, r.text);
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
            if (r.message) {
                EXPECT_TRUE(IsWindow(dialog));
                EXPECT_EQ(Boxes().back(), AEString(r.message));
                ExpectSelected(dialog, 107);
                SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            }
        });
        if (!r.message)
            EXPECT_EQ(AEDocRate(slot), r.rate);
    }
    Command(2130, [&](HWND dialog) {
        char text[16];
        GetDlgItemTextA(dialog, 107, text, sizeof text);
        // The rate is padded with a space to six characters, the width of a value such as
        // "22.050".
        EXPECT_STREQ(text, " 5.125");
        driver->SaveSnapshot(dialog, Shots() + "/convert.png");
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
}

TEST_F(EditDialogTest, PicturesOfTheOtherDialogs) {
    // Two stereo documents are open because some of these commands, such as mix, need a second
    // one.
    Document(22050, 2);
    Document(22050, 2);
    struct Row {
        int command;
        const char* file;
    };
    AEPrefs.timeFormat = AE_TIME_MSEC;
    for (Row r : {Row{3001, "amplify"}, Row{3003, "quantize"}, Row{3004, "noise"}, Row{3007, "dcoffset"},
                  Row{3008, "pitch"}, Row{3009, "speed"}, Row{3011, "pan"}, Row{3012, "echo"}, Row{2044, "pastemix"},
                  Row{2075, "trim"}, Row{2090, "mix"}, Row{2120, "crossfade"}}) {
        bool seen = false;
        Command(r.command, [&](HWND dialog) {
            seen = true;
            EXPECT_TRUE(driver->SaveSnapshot(dialog, Shots() + "/" + r.file + ".png"));
            SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        if (r.command != 2044) // paste mix opens only with wave data on the clipboard
            EXPECT_TRUE(seen) << r.file;
    }
}

} // namespace
