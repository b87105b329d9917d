// The cut list's joined stream: time codes, headers, piece ends, and reads
// of every size giving the same bytes.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "dshow/clipsource/MpegScan.h"
#include "dshow/clipsource/MpegSourceFilter.h"
#include "dshow/clipsource/tests/ClipTestSupport.h"

using namespace cliptest;
using namespace kn::clipsource;

namespace {

// Packs fields as a GOP header stores them: drop flag in bit 24, hours from 19, minutes from 13, a
// marker bit at 12 that is set in each code, seconds from 6 and frames from 0. Code(0, 0, 3, 10)
// is 4096 + 192 + 10 = 4298. Without the marker, comparisons with codes read from a stream would
// fail.
DWORD Code(int h, int m, int s, int f, bool drop = false) {
    return (drop ? 1u << 24 : 0u) | static_cast<DWORD>(h) << 19 | static_cast<DWORD>(m) << 13 | 1u << 12 |
           static_cast<DWORD>(s) << 6 | static_cast<DWORD>(f);
}

// `at` must be the offset of the GOP start code itself; the 25 bits begin four bytes later and end
// in the top bit of the eighth byte.
DWORD CodeAt(const std::vector<BYTE>& b, size_t at) {
    return static_cast<DWORD>(b[at + 4]) << 17 | static_cast<DWORD>(b[at + 5]) << 9 |
           static_cast<DWORD>(b[at + 6]) << 1 | b[at + 7] >> 7;
}

// The inverse of CodeAt. Only the top bit of the last byte belongs to the time code; the other
// seven hold the closed-GOP and broken-link flags and padding, so they are kept as the file has
// them.
void PutCode(std::vector<BYTE>& b, size_t at, DWORD code) {
    b[at + 4] = static_cast<BYTE>(code >> 17);
    b[at + 5] = static_cast<BYTE>(code >> 9);
    b[at + 6] = static_cast<BYTE>(code >> 1);
    b[at + 7] = static_cast<BYTE>((b[at + 7] & 0x7F) | (code & 1) << 7);
}

TEST(TimeCodeTest, RatesAndArithmetic) {
    // Rates are in thousandths of a frame per second, and time codes count in the nearest whole
    // rate.
    EXPECT_EQ(RoundedRate(29970), 30);
    EXPECT_EQ(RoundedRate(23976), 24);
    EXPECT_EQ(RoundedRate(25000), 25);
    EXPECT_EQ(RoundedRate(59940), 60);

    struct Case {
        DWORD old;
        TimeCode target, own;
        int rate;
        DWORD expected;
    } cases[] = {
        // The second of two 100-frame pieces at 29.97 starts at 00:00:03:10.
        {Code(0, 0, 0, 0), AddFrames({}, 100, 30), {}, 30, Code(0, 0, 3, 10)},
        // Borrows through every field.
        {Code(1, 0, 0, 0), {}, {0, 0, 0, 1}, 30, Code(0, 59, 59, 29)},
        // Carries through every field.
        {Code(0, 59, 59, 29), {0, 0, 0, 1}, {}, 30, Code(1, 0, 0, 0)},
        // Drop-frame input comes out field by field with the drop flag cleared.
        {Code(0, 59, 59, 20, true), {0, 0, 0, 10}, {0, 59, 59, 0}, 25, Code(0, 0, 1, 5)},
        {Code(2, 10, 0, 2, true), {}, {}, 30, Code(2, 10, 0, 2)},
    };
    // Each result is old plus target minus own, field by field with carries. The drop-frame row at
    // rate 25 gives frames 20 + 10 - 0 = 30, which is 5 and a carry, then seconds 59 + 0 - 59 + 1
    // = 1.
    for (const Case& c : cases)
        EXPECT_EQ(MoveTimeCode(c.old, c.target, c.own, c.rate), c.expected) << std::hex << c.old;

    TimeCode tc = AddFrames({1, 59, 59, 29}, 1, 30);
    EXPECT_EQ(tc.hours, 2);
    EXPECT_EQ(tc.minutes, 0);
    EXPECT_EQ(tc.seconds, 0);
    EXPECT_EQ(tc.frames, 0);
}

TEST(TimeCodeTest, GopFrameNumbersCountDropFrames) {
    EXPECT_EQ(GopFrameNumber(Code(0, 0, 3, 10), 30), 100);
    EXPECT_EQ(GopFrameNumber(Code(1, 0, 0, 0), 25), 90000);
    // 107892 frames an hour, 1798 a minute not divisible by ten.
    EXPECT_EQ(GopFrameNumber(Code(1, 0, 0, 0, true), 30), 107892);
    // Minute 1 begins at number 2 because 0 and 1 are skipped: 1800 + 2 - 2 = 1800.
    EXPECT_EQ(GopFrameNumber(Code(0, 1, 0, 2, true), 30), 1800);
    // Nine of the ten minutes skip two numbers each, so 18000 - 18 = 17982.
    EXPECT_EQ(GopFrameNumber(Code(0, 10, 0, 0, true), 30), 17982);
}

// Frame 0 has to give exactly 0, because taking the 16 bytes off an unsigned zero would wrap to a
// huge offset. The last row traces as 10000 x 384 x 125000 / 29970 = 16,016,016, rounded to 12782
// frames of 1253 bytes, less 16: 16,015,830.
TEST(AudioEstimateTest, SixtyFourBitsThroughout) {
    struct Case {
        LONGLONG frame;
        int kbps;
        DWORD rate;
        int frameLength;
        ULONGLONG expected;
    } cases[] = {
        {0, 192, 29970, 626, 0},
        // 1 frame at 29.97: 800.8 bytes, nearest multiple of 626 is 626, 16 before.
        {1, 192, 29970, 626, 626 - 16},
        // Frame 10,000 at 384 kbit/s: 4.8e11 before the division, past 32 bits.
        // Frame 10,000 at 384 kbit/s: 4.8e11 before the division, past 32
        // bits; 16,016,016 bytes are 12782.1 frames of 1253.
        {10000, 384, 29970, 1253, 12782ull * 1253 - 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioEstimate(c.frame, c.kbps, c.rate, c.frameLength), c.expected) << c.frame;
}

class CutListTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dstest::HaveFfmpeg())
            GTEST_SKIP() << "ffmpeg is not installed";
        a = ReadFile(VideoA());
        b = ReadFile(VideoB());
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        gopsA = ScanGops(a);
        gopsB = ScanGops(b);
        // -g 15 with two B pictures gives closed GOPs of 13 frames (23 of them).
        ASSERT_EQ(gopsA.size(), 23u);
        ASSERT_EQ(gopsA[2].firstFrame, 26);
    }
    // The downcast holds only for lists made by NewCutList, which creates an MpegCutList.
    MpegCutList* List(const ComPtr<IMpegCutList>& list) { return static_cast<MpegCutList*>(list.Get()); }

    // What the edit's stream must be: the first piece's header, then each
    // piece's bytes with every GOP's time code at its place in the edit.
    struct Piece {
        const std::vector<BYTE>* file;
        // Both ends are inclusive, as in SeekFor, so a piece has last + 1 - first frames.
        int first, last;
    };
    std::vector<BYTE> Expected(const std::vector<Piece>& pieces) {
        std::vector<BYTE> out;
        LONGLONG target = 0;
        for (size_t k = 0; k < pieces.size(); ++k) {
            const Piece& p = pieces[k];
            MPEGSEEKPOS pos = SeekFor(*p.file, p.first, p.last);
            size_t start = pos.dwStartPos, end = pos.dwEndPos;
            // Starting at byte 0 already brings the header along with the first GOP; any other
            // opening piece needs the bytes before its file's first GOP put in front. Later pieces
            // get no header.
            if (k == 0 && p.first == 0)
                start = 0;
            else if (k == 0)
                out.insert(out.end(), p.file->begin(), p.file->begin() + static_cast<long>(ScanGops(*p.file)[0].pos));
            // Only a final piece that reaches the file's last frame runs to the end of the file,
            // taking in the sequence end code that SeekFor leaves out. Between pieces that code
            // would end the video sequence early.
            if (k + 1 == pieces.size() && p.last + 1 >= pos.lFrameLimit)
                end = p.file->size();
            std::vector<BYTE> bytes(p.file->begin() + static_cast<long>(start), p.file->begin() + static_cast<long>(end));
            // Scanning the whole file rather than the cut bytes keeps firstFrame relative to the
            // file, which the subtraction of p.first below relies on.
            for (const Gop& g : ScanGops(*p.file)) {
                if (g.pos < start || g.pos >= end)
                    continue;
                // With 26 to 116 placed first, the piece from 195 starts at target 91. Its first
                // GOP gets frame 91, or 00:00:03:01, and its next, at file frame 208, gets 104, or
                // 00:00:03:14.
                TimeCode tc = SplitFrames(target + g.firstFrame - p.first, 30);
                PutCode(bytes, g.pos - start,
                        Code(static_cast<int>(tc.hours), tc.minutes, tc.seconds, tc.frames));
            }
            out.insert(out.end(), bytes.begin(), bytes.end());
            target += p.last + 1 - p.first;
        }
        return out;
    }

    std::vector<BYTE> a, b;
    std::vector<Gop> gopsA, gopsB;
    dstest::ComScope com;
};

TEST_F(CutListTest, JoinedStreamIsHeaderAndRangesWithRewrittenTimeCodes) {
    auto clipA = NewClip(VideoA(), true), clipB = NewClip(VideoB(), true);
    auto list = NewCutList();
    // The three pieces cover different cases: an opening piece that needs a header put in front, a
    // piece reaching its file's end that is no longer last, and a return to frame 0 that must not
    // repeat the header.
    ASSERT_EQ(list->Append(PieceEx(clipA.Get(), a, 26, 116).Get()), S_OK);
    ASSERT_EQ(list->Append(PieceEx(clipB.Get(), b, 195, 299).Get()), S_OK);
    ASSERT_EQ(list->Append(PieceEx(clipA.Get(), a, 0, 38).Get()), S_OK);
    std::vector<BYTE> expected = Expected({{&a, 26, 116}, {&b, 195, 299}, {&a, 0, 38}});
    EXPECT_EQ(List(list)->TotalSize(), expected.size());
    EXPECT_TRUE(ReadStream(List(list), MpegCutList::kBufferSize) == expected);
}

TEST_F(CutListTest, SecondPieceOfTwoHundredFrameEditStartsAtThreeSecondsTen) {
    auto clipA = NewClip(VideoA(), true), clipB = NewClip(VideoB(), true);
    auto list = NewCutList();
    // 100 frames each; the byte ranges are whole GOPs around them.
    MPEGSEEKPOS first = SeekFor(a, 0, 103), second = SeekFor(b, 13, 116);
    ComPtr<IClipsourceElement> p1, p2;
    // The marks give 100 frames although the record's GOPs hold 104. The next piece must be timed
    // from the marks; counting the record's pictures would give 00:00:03:14 instead of
    // 00:00:03:10.
    ASSERT_EQ(clipA->CreateElementEx(p1.Put(), 0, 100, &first), S_OK);
    ASSERT_EQ(clipB->CreateElementEx(p2.Put(), 13, 113, &second), S_OK);
    ASSERT_EQ(list->Append(p1.Get()), S_OK);
    ASSERT_EQ(list->Append(p2.Get()), S_OK);
    std::vector<BYTE> stream = ReadStream(List(list), 4096);
    size_t at = first.dwEndPos; // mark-in 0: the first piece starts at byte 0
    ASSERT_LT(at + 8, stream.size());
    // Confirms that the offset lands on a GOP header before its bytes are decoded as a time code.
    ASSERT_EQ(stream[at + 3], 0xB8);
    EXPECT_EQ(CodeAt(stream, at), Code(0, 0, 3, 10));
}

TEST_F(CutListTest, ReadsOfEverySizeGiveTheSameBytes) {
    auto clipA = NewClip(VideoA(), true), clipB = NewClip(VideoB(), true);
    auto list = NewCutList();
    list->Append(PieceEx(clipA.Get(), a, 26, 116).Get());
    list->Append(PieceEx(clipB.Get(), b, 195, 299).Get());
    list->Append(PieceEx(clipA.Get(), a, 0, 38).Get());
    std::vector<BYTE> expected = Expected({{&a, 26, 116}, {&b, 195, 299}, {&a, 0, 38}});

    CutListReader reader;
    reader.Engine()->SetStream(List(list));
    std::mt19937 random(7);
    // A read of 1 or 7 bytes cannot hold a whole eight-byte GOP header, so rewritten time codes
    // have to come out right even when a read begins or ends inside one.
    for (LONG size : {1, 7, 4096, 131072, 200000, 300000}) {
        std::vector<BYTE> got(expected.size(), 0xEE);
        std::vector<BYTE> buffer(static_cast<size_t>(size));
        // Random offsets, each read of the size (or up to the end).
        std::vector<size_t> offsets;
        for (size_t at = 0; at < expected.size(); at += static_cast<size_t>(size))
            offsets.push_back(at);
        // Shuffling keeps a read from depending on where the previous one stopped, and the fixed
        // seed repeats the order on the next run.
        std::shuffle(offsets.begin(), offsets.end(), random);
        // Small sizes would need a very large number of reads, so a random sample is kept,
        // possible because the shuffle came first. The minimum keeps resize from growing a short
        // list with extra zero offsets.
        if (size < 4096)
            offsets.resize(std::min<size_t>(offsets.size(), 3000));
        for (size_t at : offsets) {
            // The last read is shortened to what remains, so S_OK can be demanded of each one.
            LONG n = static_cast<LONG>(std::min<size_t>(static_cast<size_t>(size), expected.size() - at));
            HRESULT hr = reader.Engine()->SyncRead(static_cast<LONGLONG>(at), n, buffer.data());
            ASSERT_EQ(hr, S_OK) << "size " << size << " at " << at;
            std::copy(buffer.begin(), buffer.begin() + n, got.begin() + static_cast<long>(at));
        }
        // Only the ranges that were read are compared, since unsampled ones still hold the 0xEE
        // fill.
        for (size_t at : offsets) {
            size_t n = std::min<size_t>(static_cast<size_t>(size), expected.size() - at);
            ASSERT_TRUE(std::equal(got.begin() + static_cast<long>(at), got.begin() + static_cast<long>(at + n),
                                   expected.begin() + static_cast<long>(at)))
                << "size " << size << " at " << at;
        }
    }
    // Detaches the stream while list and reader both still exist.
    reader.Engine()->SetStream(nullptr);
}

TEST_F(CutListTest, FirstPieceAtMarkZeroStartsAtByteZero) {
    auto clipA = NewClip(VideoA(), true);
    auto list = NewCutList();
    list->Append(PieceEx(clipA.Get(), a, 0, 38).Get());
    std::vector<BYTE> stream = ReadStream(List(list), 65536);
    MPEGSEEKPOS pos = SeekFor(a, 0, 38);
    // The range counts from the first GOP, so header plus range adds up to dwEndPos. A header sent
    // twice would make the stream longer by gopsA[0].pos.
    ASSERT_EQ(stream.size(), pos.dwEndPos);
    EXPECT_TRUE(std::equal(stream.begin(), stream.begin() + static_cast<long>(gopsA[0].pos), a.begin()));
}

TEST_F(CutListTest, LastPieceReadsToTheEndUntilAnotherIsAppended) {
    auto clipA = NewClip(VideoA(), true), clipB = NewClip(VideoB(), true);
    auto list = NewCutList();
    MPEGSEEKPOS tail = SeekFor(b, 195, 299);
    ASSERT_EQ(list->Append(PieceEx(clipA.Get(), a, 26, 116).Get()), S_OK);
    ASSERT_EQ(list->Append(PieceEx(clipB.Get(), b, 195, 299).Get()), S_OK);
    ULONGLONG header = gopsA[0].pos;
    // The opening piece starts at frame 26, so its size is the header plus its range.
    ULONGLONG firstPiece = header + SeekFor(a, 26, 116).dwEndPos - SeekFor(a, 26, 116).dwStartPos;
    EXPECT_EQ(List(list)->TotalSize(), firstPiece + b.size() - tail.dwStartPos) << "reads to the file's end";
    CutListReader reader;
    reader.Engine()->SetStream(List(list));
    LONGLONG total = 0, available = 0;
    ASSERT_EQ(reader.Engine()->Length(&total, &available), S_OK);
    EXPECT_EQ(static_cast<ULONGLONG>(total), firstPiece + b.size() - tail.dwStartPos);

    ASSERT_EQ(list->Append(PieceEx(clipA.Get(), a, 0, 38).Get()), S_OK);
    MPEGSEEKPOS last = SeekFor(a, 0, 38);
    // The second piece now stops at dwEndPos, before any sequence end code, and the third adds
    // only its range, without a header.
    ULONGLONG cut = firstPiece + tail.dwEndPos - tail.dwStartPos + last.dwEndPos - last.dwStartPos;
    // SetStream is not called again, so the engine has to take the new length from the list
    // instead of keeping the one it reported before.
    ASSERT_EQ(reader.Engine()->Length(&total, &available), S_OK);
    EXPECT_EQ(static_cast<ULONGLONG>(total), cut) << "cut back to its real end";
    reader.Engine()->SetStream(nullptr);
}

TEST_F(CutListTest, DropFrameTimeCodesAreCountedAndRewrittenFieldByField) {
    std::string path = DropFrameVideo();
    std::vector<BYTE> drop = ReadFile(path);
    std::vector<Gop> gops = ScanGops(drop);
    ASSERT_GE(gops.size(), 4u);
    ASSERT_EQ(gops[0].timeCode, Code(0, 59, 59, 28, true));
    // From 00:59:59;28, frames 28 and 29 finish the hour and eleven more lead to 01:00:00;11.
    ASSERT_EQ(gops[1].timeCode, Code(1, 0, 0, 11, true)) << "two frames numbers dropped at no tenth minute";
    // The scan counts the drop-frame time codes from the file's first GOP:
    // frames 13 .. 38 are the second and third GOPs.
    auto clipD = NewClip(path, true);
    ComPtr<IClipsourceElement> scanned;
    ASSERT_EQ(clipD->CreateElement(scanned.Put(), 13, 39), S_OK);
    // The interface does not serve the check here; the concrete class shows the byte range that
    // the scan chose.
    auto* inside = dynamic_cast<ClipsourceElement*>(scanned.Get());
    EXPECT_EQ(inside->Start(), gops[1].pos);
    // Mark-out 39 is exclusive and is the fourth GOP's first frame, so the range ends where that
    // GOP begins.
    EXPECT_EQ(inside->End(), gops[3].pos);

    // After a 100-frame piece the drop-frame piece's fields move by
    // 00:00:03:10 - 00:00:00:13 one by one, the drop flag cleared.
    auto clipA = NewClip(VideoA(), true);
    auto list = NewCutList();
    MPEGSEEKPOS first = SeekFor(a, 0, 103);
    ComPtr<IClipsourceElement> p1;
    ASSERT_EQ(clipA->CreateElementEx(p1.Put(), 0, 100, &first), S_OK);
    ASSERT_EQ(list->Append(p1.Get()), S_OK);
    ASSERT_EQ(list->Append(scanned.Get()), S_OK);
    std::vector<BYTE> stream = ReadStream(List(list), 4096);
    size_t at = first.dwEndPos;
    // The source code 01:00:00:11 gives frames 11 + 10 - 13 = 8 and seconds 0 + 3 = 3. The hour
    // stays, because only the piece's frame position is subtracted, not the file's starting time
    // code.
    ASSERT_EQ(CodeAt(stream, at), Code(1, 0, 3, 8));
    // Rewriting changes bits in place and adds no bytes, so the distance between two GOPs is the
    // same as in the file.
    size_t next = at + (gops[2].pos - gops[1].pos);
    EXPECT_EQ(CodeAt(stream, next), Code(1, 0, 3, 21));
}

TEST_F(CutListTest, SeekRecordsCannotReachPastFourGiB) {
    // A sparse file of 4 GiB: its positions do not fit the record's 32 bits.
    std::string path = VideoA() + ".4g";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // Real video comes first, so the record used below would be valid for the file if it were
        // not for its size.
        out.write(reinterpret_cast<const char*>(a.data()), static_cast<std::streamsize>(a.size()));
    }
    // Extending to 4,294,967,296 bytes passes the largest 32-bit value by one.
    ASSERT_EQ(truncate(path.c_str(), 1ll << 32), 0);
    auto clip = NewClip(path, true);
    MPEGSEEKPOS pos = SeekFor(a, 26, 116);
    ComPtr<IClipsourceElement> piece;
    EXPECT_EQ(clip->CreateElementEx(piece.Put(), 26, 117, &pos), E_INVALIDARG);
    EXPECT_FALSE(piece);
    // A record whose range lies outside its file is refused as well.
    auto small = NewClip(VideoA(), true);
    MPEGSEEKPOS beyond = pos;
    // One byte past the end is the smallest overshoot, so this pins the boundary.
    beyond.dwEndPos = static_cast<DWORD>(a.size() + 1);
    EXPECT_EQ(small->CreateElementEx(piece.Put(), 26, 117, &beyond), E_INVALIDARG);
    MPEGSEEKPOS backwards = pos;
    std::swap(backwards.dwStartPos, backwards.dwEndPos);
    EXPECT_EQ(small->CreateElementEx(piece.Put(), 26, 117, &backwards), E_INVALIDARG);
    std::remove(path.c_str());
}

TEST_F(CutListTest, ListAnswers) {
    auto list = NewCutList();
    ComPtr<IClipsourceElement> got;
    EXPECT_EQ(list->Append(nullptr), E_POINTER);
    EXPECT_EQ(list->GetFirst(got.Put()), E_FAIL);
    EXPECT_EQ(list->GetLast(got.Put()), E_FAIL);
    // A null piece is reported as E_POINTER even on an empty list, where a real piece gets E_FAIL
    // below.
    EXPECT_EQ(list->Insert(nullptr), E_POINTER);

    auto clipA = NewClip(VideoA(), true);
    auto piece = PieceEx(clipA.Get(), a, 26, 116);
    // Insert does not open an empty list; the first piece has to come through Append.
    EXPECT_EQ(list->Insert(piece.Get()), E_FAIL);
    ASSERT_EQ(list->Append(piece.Get()), S_OK);
    // The list and the test hold one reference each; GetFirst adds one.
    ASSERT_EQ(list->GetFirst(got.Put()), S_OK);
    EXPECT_EQ(got.Get(), piece.Get());
    // AddRef returns the new count: the list, `piece` and `got` make three and this call the
    // fourth, which the Release below takes back.
    EXPECT_EQ(piece->AddRef(), 4u);
    piece->Release();
    // Emptied first, so the comparison below cannot pass on the pointer left from GetFirst.
    got.Reset();
    ASSERT_EQ(list->GetLast(got.Put()), S_OK);
    EXPECT_EQ(got.Get(), piece.Get());

    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(list->GetMediaType(&mt), S_OK);
    EXPECT_TRUE(IsEqualGUID(mt.majortype, MEDIATYPE_Stream));
    EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_MPEG1Video));
    EXPECT_EQ(mt.pbFormat, nullptr);

    // A piece whose file has no GOP before its start cannot open a list.
    std::string path = VideoA() + ".nogop";
    {
        std::vector<BYTE> bytes(4096, 0);
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    auto clipN = NewClip(path, true);
    MPEGSEEKPOS pos{100, 2000, 100, 3, 10, 0, 0};
    ComPtr<IClipsourceElement> bad;
    // Creating the piece succeeds even though the file is all zeros; the lack of a header shows
    // only when Append opens a list with it.
    ASSERT_EQ(clipN->CreateElementEx(bad.Put(), 3, 10, &pos), S_OK);
    auto other = NewCutList();
    EXPECT_EQ(other->Append(bad.Get()), E_FAIL);
    EXPECT_EQ(other->GetFirst(got.Put()), E_FAIL) << "the list is unchanged";
}

} // namespace
