// Undo bookkeeping (the selection after an edit, the cue names, the
// document it belongs to, a failed copy), Escape during every command, and
// the clipboard's wave blocks: their bytes, the parser's refusals, the copy
// limit and the pastes.

#include <cstring>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/tests/AEEditTestSupport.h"
#include "platform/user/Clipboard.h"

namespace {

using aeref::Sound;
using aetest::DocOf;
using aetest::ReadDoc;

// Fills the sound with a predictable pattern counted over samples, not frames, so stereo channels
// differ. 16-bit values start -10000, -9963, -9926 and stay within -10000..9999; as 37 and 20000
// share no factor, none repeats within 20000 samples and a shifted sample shows up. 8-bit values
// run from 20 to 219.
Sound Ramp(long long frames, int channels = 1, int bits = 16, int rate = 8000) {
    Sound x;
    x.rate = rate;
    x.channels = channels;
    x.bits = bits;
    for (long long i = 0; i < frames * channels; ++i)
        x.s.push_back(bits == 8 ? static_cast<int>(i % 200) + 20 : static_cast<int>((i * 37) % 20000) - 10000);
    return x;
}

class UndoTest : public aetest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        AEBuildExpTable();
    }
    void TearDown() override {
        // The undo record and the clipboard buffer are global and would outlive the test, so both
        // are released before the base class tears down. Zeroing the handle keeps the next test
        // from freeing it again.
        AESetUndo(0);
        if (AEClipboardBuffer)
            AEFreeBuffer(AEClipboardBuffer);
        AEClipboardBuffer = 0;
        CoreTest::TearDown();
    }
    // Returns the whole global block, including whatever follows the wave data, because the length
    // comes from GlobalSize and not from the RIFF header. The handle stays owned by the clipboard,
    // so it is unlocked but not freed. Without a CF_WAVE entry the result is empty.
    std::vector<BYTE> ClipboardBytes() {
        OpenClipboard(nullptr);
        HGLOBAL h = static_cast<HGLOBAL>(GetClipboardData(CF_WAVE));
        std::vector<BYTE> bytes;
        if (h) {
            const BYTE* p = static_cast<const BYTE*>(GlobalLock(h));
            bytes.assign(p, p + GlobalSize(h));
            GlobalUnlock(h);
        }
        CloseClipboard();
        return bytes;
    }
};

TEST_F(UndoTest, SelectionAfterAnEdit) {
    struct Row {
        const char* what;
        int command;
        long long lo, hi, caret;
        long long caretAfter, selStartAfter, selEndAfter;
    };
    aetest::PutOnClipboard(aetest::WaveFile(Ramp(10)));
    AESilence.trimMode = 300;
    // Selections are inclusive, so 10..19 is ten frames, as long as the clip. A cut moves caret 50
    // to 40; a paste at 5 moves the selection to 20..29, and one at 12 stretches it to 10..29.
    // Crop counts the caret from the new start, 12 - 10 = 2, but a caret outside goes to 0, as
    // does a caret inside a deleted range. A selStart of -1 means no selection.
    const Row rows[] = {
        {"cut, caret behind", 2020, 10, 19, 50, 40, -1, 0},
        {"cut, caret before", 2020, 10, 19, 5, 5, -1, 0},
        {"delete, caret inside", 2050, 10, 19, 15, 0, -1, 0},
        {"paste before the selection shifts it", 2041, 10, 19, 5, 5, 20, 29},
        {"paste inside the selection stretches it", 2041, 10, 19, 12, 12, 10, 29},
        {"paste behind the selection leaves it", 2041, 10, 19, 40, 40, 10, 19},
        {"crop, caret inside", 2070, 10, 19, 12, 2, -1, 0},
        {"crop, caret outside", 2070, 10, 19, 50, 0, -1, 0},
        {"trim", 2075, 10, 19, 12, 0, -1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const int slot = DocOf(Ramp(100), 0, r.lo, r.hi, r.caret);
        ASSERT_EQ(AEDoEdit(r.command), 1);
        const AEDocSlot* d = AEDoc(slot);
        EXPECT_EQ(d->caret, r.caretAfter);
        EXPECT_EQ(d->selStart, r.selStartAfter);
        // With no selection left, selEnd carries no meaning and is not compared.
        if (r.selStartAfter >= 0) {
            EXPECT_EQ(d->selEnd, r.selEndAfter);
        }
        // Undo gives the selection back.
        ASSERT_EQ(AEDoEdit(2010), 1);
        EXPECT_EQ(d->caret, r.caret);
        EXPECT_EQ(d->selStart, r.lo);
        EXPECT_EQ(d->selEnd, r.hi);
    }
    // Conversion keeps the selection unless the rate changes.
    for (DWORD rate : {8000u, 16000u}) {
        const int slot = DocOf(Ramp(100), 0, 10, 19, 12);
        // Both passes go from mono to stereo, so the 8000 Hz pass is a real conversion that leaves
        // frame numbers valid. At 16000 Hz the old frame numbers no longer fit; the selection is
        // dropped and the caret returns to 0.
        AEConvertTarget = aetest::Pcm(rate, 2, 16);
        ASSERT_EQ(AEDoEdit(2130), 1);
        EXPECT_EQ(AEDoc(slot)->selStart, rate == 8000 ? 10 : -1);
        EXPECT_EQ(AEDoc(slot)->caret, rate == 8000 ? 12 : 0);
    }
}

TEST_F(UndoTest, UndoOfACutKeepsNamesEditedSince) {
    Sound x = Ramp(100);
    x.cues = {5, 50, 90};
    const int slot = DocOf(x, 0, 40, 59, 0);
    ASSERT_EQ(AEDoEdit(2050), 1);
    // Deleting 40..59 removes 20 frames. Cue 5 stays, 90 becomes 70, and cue 50, which lay inside,
    // moves to 39, the last frame before the gap.
    EXPECT_EQ(ReadDoc(slot).cues, (std::vector<long long>{5, 39, 70}));
    // Renamed between the edit and its undo: undo must restore the cue positions without putting
    // back the old name.
    std::strcpy(AEDoc(slot)->cueNames[1], "renamed");
    ASSERT_EQ(AEDoEdit(2010), 1);
    EXPECT_EQ(ReadDoc(slot).cues, x.cues);
    EXPECT_STREQ(AEDoc(slot)->cueNames[1], "renamed");
}

TEST_F(UndoTest, RevertThenUndoRestoresTheEditsAndTheCueNames) {
    Sound x = Ramp(100);
    x.cues = {1, 2};
    const int slot = DocOf(x, 0, -1, 0, 7);
    AEDocSlot* d = AEDoc(slot);
    std::strcpy(d->cueNames[0], "intro");
    const int edited = d->buffer;
    // What revert does around the file's new buffer and cues.
    ASSERT_EQ(AEUndoBeginRevert(slot), 1);
    const int fromFile = aetest::BufferWith(aetest::FormatOf(x), std::vector<BYTE>(50 * 2, 0), 0);
    d->buffer = fromFile;
    d->cueCount = 1;
    d->cuePos[0] = 40;
    std::strcpy(d->cueNames[0], "from the file");
    d->caret = 0;
    d->modified = 0;
    // Hands the replaced buffer to the undo record along with the old caret 7 and the empty
    // selection (-1, 0). The buffer must not be freed here, because undo puts this same handle
    // back into the document.
    AEUndoEndRevert(slot, edited, 7, -1, 0);
    EXPECT_EQ(AEUndo.command, 1002);
    ASSERT_EQ(AEDoEdit(2010), 1);
    EXPECT_EQ(d->buffer, edited);
    EXPECT_EQ(ReadDoc(slot).cues, x.cues);
    EXPECT_STREQ(d->cueNames[0], "intro");
    EXPECT_EQ(d->caret, 7);
    EXPECT_EQ(d->modified, 1);
    // A second undo command acts as redo. Comparing handles shows that the two buffers are
    // exchanged, not copied.
    ASSERT_EQ(AEDoEdit(2010), 1);
    EXPECT_EQ(d->buffer, fromFile);
    EXPECT_STREQ(d->cueNames[0], "from the file");
}

TEST_F(UndoTest, UndoBelongsToItsDocument) {
    const int a = DocOf(Ramp(100), 0);
    const int b = DocOf(Ramp(50), 0);
    AECurDoc = a;
    ASSERT_EQ(AEDoEdit(3006), 1);
    AECurDoc = b;
    // The refused undo must neither touch b nor use up the record, since the same command still
    // has to succeed once a is current again.
    EXPECT_EQ(AEDoEdit(2010), 0);
    EXPECT_EQ(ReadDoc(b).s, Ramp(50).s);
    AECurDoc = a;
    EXPECT_EQ(AEDoEdit(2010), 1);
    EXPECT_EQ(ReadDoc(a).s, Ramp(100).s);
}

TEST_F(UndoTest, AFailedCopyDuringUndoLeavesUndoPending) {
    const int slot = DocOf(Ramp(100), 0, 10, 30, 0);
    AEEffects.amplify = 150;
    ASSERT_EQ(AEDoEdit(3001), 1);
    // Taken after the edit, so that the check below can tell a cleanly refused undo from one that
    // restored only part of the sound.
    const Sound changed = ReadDoc(slot);
    // A locked document buffer makes the copy back fail.
    ASSERT_EQ(AELockBuffer(AEDoc(slot)->buffer), 1);
    EXPECT_EQ(AEDoEdit(2010), 0);
    AEUnlockBuffer(AEDoc(slot)->buffer);
    // Direction 1 means the record still waits to be undone; had it flipped, the retry after
    // unlocking would act as a redo.
    EXPECT_EQ(AEUndo.direction, 1);
    EXPECT_EQ(ReadDoc(slot).s, changed.s);
    ASSERT_EQ(AEDoEdit(2010), 1);
    EXPECT_EQ(ReadDoc(slot).s, Ramp(100).s);
}

TEST_F(UndoTest, CueCapacityGrowsWithNamesWhenAnUndoBringsMore) {
    Sound x = Ramp(400);
    for (int i = 0; i < 100; ++i)
        x.cues.push_back(i * 3); // capacity 128
    // The cues lie at 0, 3, ... 297, all before the deleted range 350..399, so the delete moves
    // none of them and undo has the full 100 to bring back.
    const int slot = DocOf(x, 0, 350, 399, 0);
    ASSERT_EQ(AEDoEdit(2050), 1);
    // The document's own list shrinks to capacity 64 (as a revert might).
    AEFreeCues(slot);
    ASSERT_EQ(AEAllocCues(slot, 64), 1);
    // Undo must enlarge the list of 64 before writing 100 cues into it.
    ASSERT_EQ(AEDoEdit(2010), 1);
    const AEDocSlot* d = AEDoc(slot);
    EXPECT_EQ(d->cueCount, 100);
    EXPECT_GE(d->cueCapacity, 100);
    // Runs to the capacity, not the count, so the spare slots are checked as well.
    for (int i = 0; i < d->cueCapacity; ++i)
        ASSERT_NE(d->cueNames[i], nullptr); // every name there, the new ones empty
    EXPECT_STREQ(d->cueNames[99], "");
    ASSERT_EQ(AEDoEdit(2010), 1);
}

TEST_F(UndoTest, SpeedRestoreIsExactInBothBufferKinds) {
    // Runs the same edit once for each value of the forceFile flag, as the saved samples must come
    // back from either kind of buffer.
    for (int forceFile : {0, 1}) {
        SCOPED_TRACE(forceFile);
        const Sound x = aetest::Fixture(11025, 2, 16, 30000, 5);
        const int slot = DocOf(x, forceFile, 1000, 20999, 500);
        AEEffects.speedStep = -4;
        ASSERT_EQ(AEDoEdit(3009), 1);
        EXPECT_LT(ReadDoc(slot).Frames(), 30000);
        // The selection ends earlier by exactly the number of frames the speed change removed.
        EXPECT_EQ(AEDoc(slot)->selEnd, 20999 - static_cast<int>(AEEffects.speedRemoved));
        ASSERT_EQ(AEDoEdit(2010), 1);
        EXPECT_EQ(ReadDoc(slot).s, x.s);
        EXPECT_EQ(AEDoc(slot)->selEnd, 20999);
        // Redo has to work too; the record is then dropped before the next pass builds its own
        // document.
        ASSERT_EQ(AEDoEdit(2010), 1);
        AESetUndo(0);
    }
}

TEST_F(UndoTest, EscapeLeavesTheDocumentAsItWas) {
    // Every command in the list below needs settings that give it something to do, or it could end
    // before Escape is seen.
    AESilence.insert = 5000;
    AESilence.trimMode = 300;
    AEEffects.amplify = 150;
    AEEffects.quantizeBits = 5;
    AEEffects.noise = 100;
    AEEffects.dcOffset = 100;
    AEEffects.pitchStep = 4;
    AEEffects.speedStep = -4;
    AEEffects.echo[0] = 10;
    AEEffects.echo[1] = 50;
    AEEffects.echo[2] = 10;
    AEConvertTarget = aetest::Pcm(22050, 1, 8);
    const Sound x = aetest::Fixture(11025, 2, 16, 40000, 3);
    aetest::PutOnClipboard(aetest::WaveFile(Ramp(30000, 2, 16, 11025)));
    for (int command : {2044, 2060, 2075, 2080, 2130, 3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008, 3009, 3010,
                        3011, 3012, 3013, 3014, 3015, 3016}) {
        // Escape at step 1 stops a command at its first progress step; step 2 stops it after some
        // work is done, when a partial result may have to be thrown away.
        for (int step : {1, 2}) {
            SCOPED_TRACE(std::to_string(command) + " at step " + std::to_string(step));
            // Normalize needs a sound below full scale to have work to do.
            Sound quiet = x;
            for (int& v : quiet.s)
                v /= 2;
            const int slot = DocOf(command == 3002 ? quiet : x, 0, 100, 35000, 200);
            const std::vector<BYTE> before = aetest::BufferBytes(AEDoc(slot)->buffer);
            const int buffer = AEDoc(slot)->buffer;
            {
                // Lives only inside these braces, so the simulated Escape is gone before the
                // document is examined.
                aetest::EscapeAt escape(step);
                EXPECT_EQ(AEDoEdit(command), 0);
                // Shows that the command got as far as the chosen step, so the 0 above came from
                // Escape and not from an early refusal.
                EXPECT_GE(escape.Steps(), step);
            }
            // The same handle with the same bytes: the command neither swapped the buffer nor
            // wrote into it. The undo record must be empty as well, since there is nothing to
            // undo.
            EXPECT_EQ(AEDoc(slot)->buffer, buffer);
            EXPECT_EQ(aetest::BufferBytes(buffer), before);
            EXPECT_EQ(AEUndo.command, 0);
            EXPECT_EQ(AEUndo.buffer, 0);
            // 21 commands at two steps each make 42 documents, more than the editor can hold at
            // once.
            AEDiscardDoc(slot);
        }
    }
}

TEST_F(UndoTest, ClipboardBlocksByteForByte) {
    struct Row {
        Sound x;
        size_t block;
        DWORD riff, data;
    };
    // A block is the data plus 256 bytes: 3 + 256 = 259 and 12 + 256 = 268. The RIFF size is 36
    // plus the data rounded up to even, so 3 bytes give 40 and 12 give 48, while the data chunk
    // keeps its true length of 3.
    for (const Row& r : {Row{Ramp(3, 1, 8), 259, 40, 3}, Row{Ramp(3, 2, 16), 268, 48, 12}}) {
        DocOf(r.x, 0);
        ASSERT_EQ(AEDoEdit(2030), 1);
        const std::vector<BYTE> b = ClipboardBytes();
        ASSERT_EQ(b.size(), r.block);
        EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
        DWORD riff, data;
        std::memcpy(&riff, b.data() + 4, 4);
        std::memcpy(&data, b.data() + 40, 4);
        EXPECT_EQ(riff, r.riff);
        EXPECT_EQ(data, r.data);
        EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
        const PCMWAVEFORMAT f = aetest::FormatOf(r.x);
        EXPECT_EQ(std::memcmp(b.data() + 20, &f, 16), 0);
        const std::vector<BYTE> samples = aetest::BytesOf(r.x);
        EXPECT_EQ(std::vector<BYTE>(b.begin() + 44, b.begin() + 44 + data), samples);
        for (size_t i = 44 + data; i < b.size(); ++i)
            ASSERT_EQ(b[i], 0) << i; // the pad byte, then zeros
    }
}

TEST_F(UndoTest, ParserRefusesWhatItCannotUse) {
    const std::vector<BYTE> good = aetest::WaveFile(Ramp(5));
    // Overwrites bytes of a copy without changing its length, so each row differs from the good
    // file in one field only.
    auto patched = [&](size_t at, std::vector<BYTE> bytes) {
        std::vector<BYTE> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    auto le32 = [](DWORD v) {
        return std::vector<BYTE>{static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                                 static_cast<BYTE>(v >> 24)};
    };
    // Declares a 14-byte fmt chunk, removes the two bytes that held the bit depth and lowers the
    // RIFF size by 2. The sizes still agree, so the short chunk is the only thing to refuse.
    std::vector<BYTE> shortFmt = good;
    shortFmt[16] = 14;
    shortFmt.erase(shortFmt.begin() + 34, shortFmt.begin() + 36);
    shortFmt[4] = static_cast<BYTE>(shortFmt[4] - 2);
    std::vector<BYTE> noData(good.begin(), good.begin() + 36);
    // 36 bytes less the 8 of the RIFF header leave 28.
    noData[4] = 28;
    struct Row {
        const char* what;
        std::vector<BYTE> bytes;
        int detail; // 0: read
    };
    // The good file holds 10 data bytes, so a size of 11 is one too many. The sizes of 0xFFFFFFFF
    // catch 32-bit sums: adding the 8 header bytes would wrap to 7 and seem to fit.
    const Row rows[] = {
        {"plain", good, 0},
        {"a LIST before the data", aetest::WaveFile(Ramp(5), true), 0},
        {"tag 3", patched(20, {3, 0}), 6},
        {"a 14-byte fmt", shortFmt, 5},
        {"no data chunk", noData, 7},
        {"not RIFF", patched(0, {'R', 'I', 'F', 'X'}), 3},
        {"block align 0", patched(32, {0, 0}), 8},
        {"0 channels", patched(22, {0, 0}), 8},
        {"6 channels", patched(22, {6, 0}), 8},
        {"12 bits", patched(34, {12, 0}), 8},
        {"24 bits", patched(34, {24, 0}), 8},
        {"rate 0", patched(24, le32(0)), 8},
        {"average bytes wrong", patched(28, le32(1234)), 8},
        {"data past the block", patched(40, le32(11)), 9},
        {"data of 0xFFFFFFFF", patched(40, le32(0xFFFFFFFF)), 9},
        {"RIFF of 0xFFFFFFFF", patched(4, le32(0xFFFFFFFF)), 9},
        {"fmt past the block", patched(16, le32(0x7FFFFFF0)), 9},
        {"cut short", std::vector<BYTE>(good.begin(), good.begin() + 20), 9},
        {"empty", {}, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        AEClipInfo info{};
        int detail = -1;
        // An empty vector may return a null data pointer, so that row passes a valid address with
        // length 0.
        const int ok = AEParseWaveBytes(r.bytes.empty() ? reinterpret_cast<const BYTE*>("") : r.bytes.data(),
                                        r.bytes.size(), &info, &detail);
        EXPECT_EQ(ok, r.detail == 0 ? 1 : 0);
        EXPECT_EQ(detail, r.detail);
        if (ok) {
            EXPECT_EQ(info.frames, 5u);
            // The offset must point at the samples even when a LIST chunk pushes them back; 5 mono
            // 16-bit frames are 10 bytes.
            EXPECT_EQ(std::vector<BYTE>(r.bytes.begin() + info.offset, r.bytes.begin() + info.offset + 10),
                      aetest::BytesOf(Ramp(5)));
        }
    }
    // Through the clipboard: the message and no change.
    const int slot = DocOf(Ramp(20), 0, -1, 0, 3);
    aetest::PutOnClipboard(patched(20, {3, 0}));
    EXPECT_EQ(AEDoEdit(2041), 0);
    EXPECT_EQ(Boxes().back(), AEString(2029) + " " + AEString(2070));
    // The last part is the parser's detail, 6 for format tag 3.
    EXPECT_EQ(LastPlace(), "6013.10.6");
    EXPECT_EQ(ReadDoc(slot).s, Ramp(20).s);
}

TEST_F(UndoTest, CopyLimitAndARefusedCopyKeepsTheClipboard) {
    struct Row {
        WORD channels;
        DWORD frames;
        int result;
    };
    // The block, data plus 256 bytes, must stay below 10 MiB (10485760). Stereo: 2621375 * 4 + 256
    // = 10485756 passes, and one frame more gives exactly 10485760 and is refused. Mono: 5242751 *
    // 2 + 256 = 10485758 passes, and the next frame reaches the limit.
    for (Row r : {Row{2, 2621375, 1}, Row{2, 2621376, 0}, Row{1, 5242751, 1}, Row{1, 5242752, 0}}) {
        SCOPED_TRACE(r.frames);
        // Put there afresh for each row, so a refused copy can be shown to leave the earlier clip
        // in place.
        aetest::PutOnClipboard(aetest::WaveFile(Ramp(7)));
        const PCMWAVEFORMAT f = aetest::Pcm(44100, r.channels, 16);
        const int slot = AENewDocSlot(0, 1, nullptr);
        AEDoc(slot)->buffer = AEAllocBuffer(&f, r.frames, 1);
        AECurDoc = slot;
        EXPECT_EQ(AEDoEdit(2030), r.result);
        const std::vector<BYTE> b = ClipboardBytes();
        if (r.result) {
            EXPECT_EQ(b.size(), static_cast<size_t>(r.frames) * f.wf.nBlockAlign + 256);
        } else {
            EXPECT_EQ(b, aetest::WaveFile(Ramp(7)));
            EXPECT_EQ(Boxes().back(), AEString(2124));
        }
        AEDiscardDoc(slot);
    }
}

TEST_F(UndoTest, Pastes) {
    // Into an empty document the clipboard lands at frame 0.
    aetest::PutOnClipboard(aetest::WaveFile(Ramp(4)));
    int slot = DocOf(Ramp(0), 0);
    ASSERT_EQ(AEDoEdit(2041), 1);
    EXPECT_EQ(ReadDoc(slot).s, Ramp(4).s);
    // Paste over and mix do nothing in an empty document.
    slot = DocOf(Ramp(0), 0);
    EXPECT_EQ(AEDoEdit(2042), 0);
    EXPECT_EQ(AEDoEdit(2044), 0);
    // Paste over near the end writes only up to the last frame.
    slot = DocOf(Ramp(10), 0, -1, 0, 8);
    // The caret is at frame 8 of 10 and the clip has 4 frames, so only its first two are written
    // and the length stays 10.
    ASSERT_EQ(AEDoEdit(2042), 1);
    Sound expect = Ramp(10);
    expect.s[8] = Ramp(4).s[0];
    expect.s[9] = Ramp(4).s[1];
    EXPECT_EQ(ReadDoc(slot).s, expect.s);
    // Mix at 100 + 100 clips, 8-bit samples widened.
    Sound loud8;
    loud8.bits = 8;
    loud8.rate = 8000;
    loud8.s = {250, 5, 200};
    aetest::PutOnClipboard(aetest::WaveFile(loud8));
    slot = DocOf(loud8, 0);
    // Set once and used by both mixes below.
    AEPasteLevels[0] = AEPasteLevels[1] = 100;
    ASSERT_EQ(AEDoEdit(2044), 1);
    // 8-bit samples are centred on 128: 250 is +122, doubled +244, which clips to 255; 5 is -123
    // and clips to 0; 200 is +72, doubled +144, and clips to 255.
    EXPECT_EQ(ReadDoc(slot).s, (std::vector<int>{255, 0, 255}));
    Sound loud16;
    loud16.rate = 8000;
    loud16.s = {30000, -30000, 10};
    aetest::PutOnClipboard(aetest::WaveFile(loud16));
    slot = DocOf(loud16, 0);
    ASSERT_EQ(AEDoEdit(2044), 1);
    // 30000 + 30000 clips to 32767 and its negative to -32768, while 10 + 10 = 20 stays in range.
    EXPECT_EQ(ReadDoc(slot).s, (std::vector<int>{32767, -32768, 20}));
}

TEST_F(UndoTest, PasteConvertsRateThenBitsThenChannels) {
    const Sound clip = aetest::Fixture(22050, 1, 8, 999, 8);
    aetest::PutOnClipboard(aetest::WaveFile(clip));
    const int slot = DocOf(Ramp(10, 2, 16, 44100), 0, -1, 0, 9);
    ASSERT_EQ(AEDoEdit(2041), 1);
    // The reference conversion goes straight to the document's format, and the samples must match
    // exactly, so a step order that rounds differently would fail.
    const Sound converted = aeref::Convert(clip, 44100, 16, 2);
    Sound expect = Ramp(10, 2, 16, 44100);
    aeref::PasteInsert(expect, 9, converted.s);
    EXPECT_EQ(ReadDoc(slot).s, expect.s);
    // Doubling the rate turns 999 clip frames into 1998.
    EXPECT_EQ(ReadDoc(slot).Frames(), 10 + 1998);
}

TEST_F(UndoTest, PasteAsNewIsRefusedAt32Documents) {
    aetest::PutOnClipboard(aetest::WaveFile(Ramp(4)));
    ASSERT_EQ(AEDoEdit(2045), 1);
    // Paste as new makes the new document current, so AECurDoc is read after the command.
    EXPECT_EQ(ReadDoc(AECurDoc).s, Ramp(4).s);
    EXPECT_EQ(AEDoc(AECurDoc)->modified, 1);
    // Fills the remaining slots with one-frame documents, so the next paste finds none free.
    while (AEDocCount < AE_MAX_DOCS)
        DocOf(Ramp(1), 0);
    EXPECT_EQ(AEDoEdit(2045), 0);
    EXPECT_EQ(Boxes().back(), AEString(2024));
    EXPECT_EQ(LastPlace(), "6004.9.5");
}

} // namespace
