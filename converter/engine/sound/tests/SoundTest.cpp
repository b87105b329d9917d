/*
 * Checks the sound record, its format conversions and the streaming loader against expected frame
 * counts, byte contents and error codes. The buffer tests fill a record with known bytes, run one
 * operation and compare what is left; expected failures go through a helper that returns the
 * recorded family and code, and the test then clears the record. The compressed tests use WAV
 * files and reference decodings made once by outside tools and skip when the tools are absent.
 * Their data is served from memory to SndLoad, request after request, until one delivers no
 * frames, and the collected bytes are compared with the reference.
 */
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "converter/engine/sound/SndBasic.h"
#include "platform/mm/tests/MmTestSupport.h"

using namespace framemill;
using enginetest::EngineBaseTest;

namespace {

// An error record as one value, so a single EXPECT_EQ checks family and code together.
struct Error {
    LONG family;
    LONG code;
    bool operator==(const Error& other) const { return family == other.family && code == other.code; }
};

// Googletest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Error; a failed comparison then prints (8, 1) and not raw bytes.
std::ostream& operator<<(std::ostream& out, const Error& e) {
    return out << "(" << e.family << ", " << e.code << ")";
}

// Runs a procedure whose block keeps its error, and reports the error.
Error Caught(const std::function<void()>& call) {
    // Armed before the call, since it applies to the block that the call opens. The error is still
    // recorded when the helper returns, so a test can read ErrGetText and must call ErrClear
    // before its next ErrNone check.
    MonCatchNext();
    call();
    return Error{ErrGetFamily(), ErrGetCode()};
}

// Returned by value, so a test can spoil one field of an otherwise complete format, as the
// zero-rate and ADPCM cases do.
WAVEFORMATEX Pcm(LONG rate, LONG channels, LONG bits) {
    WAVEFORMATEX f{};
    WaveMakeFormat(f, rate, channels, bits);
    return f;
}

// A buffer of n frames whose bytes count up from 0.
void MakeCounting(Qsnd& snd, LONG frames, const WAVEFORMATEX& format) {
    // The silence call allocates the block and sets the format and frame count; the loop then
    // overwrites its bytes. The values wrap at 256, so byte 256 is 0 again.
    SndMakeSilence(snd, frames, format);
    for (LONG i = 0; i < frames * format.nBlockAlign; ++i)
        snd.Data[i] = static_cast<BYTE>(i);
}

using SoundTest = EngineBaseTest;

TEST_F(SoundTest, FormatsAreMadeCompletedAndCompared) {
    WAVEFORMATEX f{};
    WaveMakeFormat(f, 44100, 2, 16);
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nBlockAlign, 4);
    // 44100 frames per second x 4 bytes per frame.
    EXPECT_EQ(f.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(f.cbSize, 0);

    WAVEFORMATEX partial{};
    partial.wFormatTag = WAVE_FORMAT_PCM;
    partial.nChannels = 1;
    partial.nSamplesPerSec = 8000;
    partial.wBitsPerSample = 8;
    ASSERT_TRUE(WaveFormatValid(partial));
    EXPECT_EQ(partial.nBlockAlign, 1);
    EXPECT_EQ(partial.nAvgBytesPerSec, 8000u);
    for (int field = 0; field < 3; ++field) {
        WAVEFORMATEX broken = partial;
        (field == 0 ? broken.nChannels : field == 1 ? broken.wBitsPerSample : broken.nBlockAlign) = 0;
        // The third pass clears the rate as well as the block alignment. The alignment is derived
        // from the other fields, so a zero there alone is no reason for refusal.
        if (field == 2)
            broken.nSamplesPerSec = 0;
        EXPECT_FALSE(WaveFormatValid(broken)) << field;
    }

    WAVEFORMATEX a = Pcm(22050, 1, 8), b = a;
    b.cbSize = 22;
    EXPECT_FALSE(WaveFormatDiffers(a, b)); // the extra size does not count
    b.wBitsPerSample = 16;
    EXPECT_TRUE(WaveFormatDiffers(a, b));
}

TEST_F(SoundTest, SilenceFillsWithTheZeroOfTheSampleSize) {
    struct Case {
        WAVEFORMATEX format;
        LONG frames;
        // 8-bit PCM is unsigned with its middle at 128, while 16-bit PCM is signed and rests at 0.
        BYTE value;
        LONG bytes;
    };
    // The byte count is frames x block alignment: 100 mono 8-bit frames take 100 bytes, 100 stereo
    // 16-bit frames take 400.
    const Case cases[] = {
        {Pcm(22050, 1, 8), 100, 128, 100},
        {Pcm(44100, 2, 16), 100, 0, 400},
    };
    for (const Case& c : cases) {
        Qsnd snd;
        SndMakeSilence(snd, c.frames, c.format);
        ASSERT_TRUE(ErrNone());
        EXPECT_EQ(snd.Samples, c.frames);
        // The block may be larger than the sound needs, so only a lower bound is checked.
        EXPECT_GE(snd.Allocated, c.bytes);
        EXPECT_TRUE(MemIsTracked(snd.Data));
        for (LONG i = 0; i < c.bytes; ++i)
            ASSERT_EQ(snd.Data[i], c.value) << i;
        SndFree(snd);
        EXPECT_EQ(snd.Data, nullptr);
    }

    // Growing keeps what is there; shrinking is not what silence does.
    Qsnd snd;
    MakeCounting(snd, 10, Pcm(8000, 1, 8));
    // The argument is the total length wanted, not the number of frames to add: 10 frames brought
    // to 14 gain 4 frames of silence.
    SndAddSilence(snd, 14);
    EXPECT_EQ(snd.Samples, 14);
    EXPECT_EQ(snd.Data[9], 9);
    EXPECT_EQ(snd.Data[10], 128);
    EXPECT_EQ(snd.Data[13], 128);
    SndAddSilence(snd, 5);
    EXPECT_EQ(snd.Samples, 14);
    SndFree(snd);

    // A record without a format takes the default one.
    Qsnd fresh;
    SndAddSilence(fresh, 3);
    EXPECT_EQ(fresh.Samples, 3);
    EXPECT_FALSE(WaveFormatDiffers(fresh.Format, SndDefaultFormat()));
    EXPECT_EQ(fresh.Format.nSamplesPerSec, 22050u);
    SndFree(fresh);

    Qsnd invalid;
    invalid.Format = Pcm(8000, 1, 8);
    // Cleared after the format was completed, so the block alignment still looks usable and the
    // refusal has to come from the channel count. Nothing is allocated in that case.
    invalid.Format.nChannels = 0;
    EXPECT_EQ(Caught([&] { SndAddSilence(invalid, 10); }), (Error{8, 4}));
    EXPECT_EQ(ErrGetText(), "Invalid audio format.");
    EXPECT_EQ(invalid.Data, nullptr);
    ErrClear();
}

TEST_F(SoundTest, DeleteRemovesFramesAndCutsAtTheEnd) {
    struct Case {
        LONG start, count, left;
        std::vector<BYTE> bytes; // the frames left, in order
    };
    // A count that runs past the end is cut: deleting 5 frames from frame 8 of 10 removes 2. A
    // start at the end, a count of 0 and a negative start change nothing and record no error.
    const Case cases[] = {
        {8, 5, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {2, 3, 7, {0, 1, 5, 6, 7, 8, 9}},
        {0, 10, 0, {}},
        {10, 1, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {3, 0, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {-1, 2, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        Qsnd snd;
        MakeCounting(snd, 10, Pcm(8000, 1, 8));
        SndDelete(snd, c.start, c.count);
        EXPECT_TRUE(ErrNone()) << c.start << "," << c.count;
        ASSERT_EQ(snd.Samples, c.left) << c.start << "," << c.count;
        // When every frame is deleted the range is empty, which is valid even if Data has become
        // null.
        EXPECT_EQ(std::vector<BYTE>(snd.Data, snd.Data + snd.Samples), c.bytes);
        SndFree(snd);
    }
    // Frames of several bytes move whole.
    Qsnd stereo;
    MakeCounting(stereo, 5, Pcm(8000, 2, 16));
    // A frame is 4 bytes here, so frames 1 and 2 are bytes 4 to 11, and bytes 12 to 19 move down
    // to offset 4.
    SndDelete(stereo, 1, 2);
    ASSERT_EQ(stereo.Samples, 3);
    EXPECT_EQ(std::vector<BYTE>(stereo.Data, stereo.Data + 12),
              (std::vector<BYTE>{0, 1, 2, 3, 12, 13, 14, 15, 16, 17, 18, 19}));
    // Deleting also shrinks the block to the 3 frames x 4 bytes that remain.
    EXPECT_EQ(stereo.Allocated, 12);
    SndFree(stereo);
}

TEST_F(SoundTest, MoveCopiesARangeIntoANewBuffer) {
    Qsnd source;
    MakeCounting(source, 10, Pcm(8000, 1, 16));
    Qsnd part;
    // Ten frames are asked for from frame 7, but only 3 are left. At 2 bytes per frame they are
    // bytes 14 to 19 of the source.
    SndMove(source, part, 7, 10);
    ASSERT_EQ(part.Samples, 3);
    EXPECT_FALSE(WaveFormatDiffers(part.Format, source.Format));
    EXPECT_EQ(std::vector<BYTE>(part.Data, part.Data + 6), (std::vector<BYTE>{14, 15, 16, 17, 18, 19}));
    // The copy has a block of its own, so both records are freed at the end.
    EXPECT_NE(part.Data, source.Data);

    Qsnd untouched;
    // A start at the end or before the beginning is a quiet exit: the destination gets no block
    // and no error is recorded.
    SndMove(source, untouched, 10, 2);
    EXPECT_EQ(untouched.Data, nullptr);
    EXPECT_EQ(untouched.Samples, 0);
    SndMove(source, untouched, -3, 2);
    EXPECT_EQ(untouched.Data, nullptr);
    EXPECT_TRUE(ErrNone());
    SndFree(part);
    SndFree(source);
}

TEST_F(SoundTest, JoinAppendsInTheBuffersFormat) {
    Qsnd buffer;
    MakeCounting(buffer, 4, Pcm(8000, 1, 8));
    Qsnd more;
    MakeCounting(more, 3, Pcm(8000, 1, 8));
    SndJoin(buffer, more);
    EXPECT_EQ(std::vector<BYTE>(buffer.Data, buffer.Data + buffer.Samples),
              (std::vector<BYTE>{0, 1, 2, 3, 0, 1, 2}));

    // Another format is converted first: 8000 Hz 8-bit mono into 16000 Hz
    // 16-bit stereo doubles the frames.
    Qsnd wide;
    SndMakeSilence(wide, 2, Pcm(16000, 2, 16));
    Qsnd narrow;
    SndMakeSilence(narrow, 50, Pcm(8000, 1, 8));
    SndJoin(wide, narrow);
    ASSERT_TRUE(ErrNone());
    // 50 frames at 8000 Hz become 100 at 16000 Hz, and 2 were there before.
    EXPECT_EQ(wide.Samples, 102);
    EXPECT_FALSE(WaveFormatDiffers(wide.Format, Pcm(16000, 2, 16)));

    // An empty buffer takes the addition's format.
    Qsnd empty;
    SndJoin(empty, narrow);
    EXPECT_EQ(empty.Samples, 50);
    EXPECT_FALSE(WaveFormatDiffers(empty.Format, narrow.Format));

    // Nothing to add: no change.
    Qsnd nothing;
    // This record has a valid format but no data, so it is the missing samples and not the format
    // that make the join do nothing.
    nothing.Format = Pcm(8000, 1, 8);
    SndJoin(buffer, nothing);
    EXPECT_EQ(buffer.Samples, 7);
    SndFree(buffer);
    SndFree(more);
    SndFree(wide);
    SndFree(narrow);
    SndFree(empty);
}

TEST_F(SoundTest, ConversionGivesTheFrameCountOfTheRates) {
    // Every rate x channels x bits: the destination holds
    // Trunc(frames x rate to / rate from) frames.
    const LONG rates[] = {8000, 11025, 22050, 32000, 44100, 48000};
    // Chosen so that truncation shows: 4321 x 8000 / 44100 is 783.85, which must give 783 and not
    // the rounded 784.
    const LONG frames = 4321;
    for (LONG from : rates)
        for (LONG to : rates)
            for (LONG fromCh : {1, 2})
                for (LONG toCh : {1, 2})
                    for (LONG fromBits : {8, 16})
                        for (LONG toBits : {8, 16}) {
                            Qsnd source;
                            MakeCounting(source, frames, Pcm(from, fromCh, fromBits));
                            Qsnd converted;
                            SndConvert(source, converted, Pcm(to, toCh, toBits));
                            ASSERT_TRUE(ErrNone());
                            // Multiplying before dividing keeps the product exact, so equal rates
                            // give exactly 4321 frames.
                            const LONG expected =
                                static_cast<LONG>(static_cast<long double>(frames) * to / from);
                            EXPECT_EQ(converted.Samples, expected)
                                << from << "/" << fromCh << "/" << fromBits << " -> " << to << "/" << toCh
                                << "/" << toBits;
                            EXPECT_FALSE(WaveFormatDiffers(converted.Format, Pcm(to, toCh, toBits)));
                            EXPECT_GE(converted.Allocated, converted.Samples * converted.Format.nBlockAlign);
                            SndFree(source);
                            SndFree(converted);
                        }
}

TEST_F(SoundTest, ConversionIntoItselfAndIntoNothing) {
    Qsnd snd;
    SndMakeSilence(snd, 1000, Pcm(22050, 1, 8));
    // Source and destination are one record here, so the conversion must finish reading the old
    // block before the new one takes its place. Doubling the rate turns 1000 frames into 2000.
    SndConvert(snd, snd, Pcm(44100, 2, 16));
    ASSERT_TRUE(ErrNone());
    EXPECT_EQ(snd.Samples, 2000);
    EXPECT_EQ(snd.Format.nBlockAlign, 4);
    EXPECT_EQ(snd.Data[0], 0); // 8-bit silence became 16-bit silence
    // Only the converted block is still tracked: the replaced source block and any working block
    // have been freed.
    EXPECT_EQ(MemCount(), 1);

    Qsnd out;
    WAVEFORMATEX bad = Pcm(8000, 1, 16);
    // Only the rate is spoiled. SndConvert reports this as a conversion error (8, 1), where
    // SndAddSilence reports an invalid format as (8, 4).
    bad.nSamplesPerSec = 0;
    EXPECT_EQ(Caught([&] { SndConvert(snd, out, bad); }), (Error{8, 1}));
    EXPECT_EQ(ErrGetText(), "Audio conversion error.");
    ErrClear();

    // Encoding is not something the streams do: the stream's own code.
    WAVEFORMATEX ima = Pcm(22050, 1, 16);
    // The PCM format is changed by hand into a compressed one, because WaveMakeFormat writes the
    // PCM tag.
    ima.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    ima.wBitsPerSample = 4;
    ima.nBlockAlign = 512;
    QWaveConv conv;
    EXPECT_EQ(Caught([&] { WaveConvertInit(conv, snd.Format, ima); }), (Error{19, ACMERR_NOTPOSSIBLE}));
    // A failed open leaves no stream behind, so the test has nothing to close.
    EXPECT_EQ(conv.Stream, nullptr);
    ErrClear();

    Qsnd empty;
    SndConvert(empty, out, Pcm(8000, 1, 8)); // nothing to convert
    // Covers both calls that were given this record: neither the failed conversion nor the empty
    // source left a block in it.
    EXPECT_EQ(out.Data, nullptr);
    SndFree(snd);
}

TEST_F(SoundTest, WaveConvertReportsADestinationTooSmall) {
    // The same format is copied, or refused when it does not fit.
    std::vector<BYTE> src(100, 7), dst(100, 0);
    // Not opened for the first two calls: equal formats are copied without a stream.
    QWaveConv conv;
    // Starts at a value no conversion yields, so the 100 below must have been written by the call.
    LONG produced = -1;
    const WAVEFORMATEX f = Pcm(8000, 1, 8);
    WaveConvert(conv, src.data(), dst.data(), f, f, produced, 100, 100);
    EXPECT_EQ(produced, 100);
    EXPECT_EQ(dst[99], 7);
    // One byte short: 100 source bytes do not fit a capacity of 99. The copy is refused with (8,
    // 3), while a stream that runs out of room gives (8, 2).
    EXPECT_EQ(Caught([&] { WaveConvert(conv, src.data(), dst.data(), f, f, produced, 99, 100); }),
              (Error{8, 3}));
    ErrClear();

    // A conversion whose output does not fit is an error, not a quiet cut.
    const WAVEFORMATEX up = Pcm(16000, 1, 8);
    WaveConvertInit(conv, f, up);
    ASSERT_TRUE(ErrNone());
    // Doubling the rate of 100 one-byte frames needs 200 bytes, and only 100 are offered.
    EXPECT_EQ(Caught([&] { WaveConvert(conv, src.data(), dst.data(), up, f, produced, 100, 100); }),
              (Error{8, 2}));
    EXPECT_EQ(ErrGetText(), "Audio conversion error (ACM).");
    ErrClear();
    // Closed after the failure and opened again below, so the next conversion does not continue
    // from the state of the failed one.
    WaveConvertDone(conv);

    std::vector<BYTE> room(200);
    WaveConvertInit(conv, f, up);
    // A destination of exactly the needed size is enough.
    WaveConvert(conv, src.data(), room.data(), up, f, produced, 200, 100);
    EXPECT_TRUE(ErrNone());
    EXPECT_EQ(produced, 200);
    WaveConvertDone(conv);
    EXPECT_EQ(conv.Stream, nullptr);
}

// ---------------------------------------------------------------------------
// Compressed WAV files made by the outside tool, loaded through SndLoad.

struct CompressedFixture {
    mmtest::WaveFile wave;
    std::vector<BYTE> reference; // the tool's own decoding, 16-bit
    LONG probedSamples = 0;      // the sample count the prober reports
};

const std::map<std::string, CompressedFixture>& Compressed() {
    // Built on the first call and kept for the rest of the run, so the tools run once for all
    // tests. If a step fails, the map lacks the entry, and the lookup in the test then fails
    // rather than skips.
    static const std::map<std::string, CompressedFixture> fixtures = [] {
        std::map<std::string, CompressedFixture> made;
        if (!mmtest::HaveTool("ffmpeg") || !mmtest::HaveTool("ffprobe"))
            return made;
        const std::string folder = mmtest::FixtureFolder();
        const std::string ima = folder + "/ima.wav", ms = folder + "/ms.wav";
        // One 2.3 second sine is encoded twice in a single run. The options before each output
        // name apply to that output, so their order matters: mono IMA ADPCM first, then stereo MS
        // ADPCM.
        if (mmtest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=22050:duration=2.3", "-ac", "1", "-c:a",
                             "adpcm_ima_wav", ima, "-ac", "2", "-c:a", "adpcm_ms", ms}) != 0)
            return made;
        // Decodes both files to raw 16-bit little-endian samples without a header, so the result
        // can be compared byte for byte with what SndLoad delivers.
        if (mmtest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", ima, "-i", ms, "-map", "0:a", "-f", "s16le",
                             folder + "/ima.pcm", "-map", "1:a", "-f", "s16le", folder + "/ms.pcm"}) != 0)
            return made;
        for (const std::string name : {"ima", "ms"}) {
            CompressedFixture f;
            std::string count;
            mmtest::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts", "-of",
                             "default=nw=1:nk=1", folder + "/" + name + ".wav"},
                            &count);
            // The duration is in units of the stream's time base, which for WAV audio is one
            // sample. Text that is no number gives 0, and the check below then drops the fixture.
            f.probedSamples = std::atoi(count.c_str());
            if (mmtest::ParseWave(mmtest::ReadBytes(folder + "/" + name + ".wav"), f.wave) &&
                f.probedSamples > 0) {
                f.reference = mmtest::ReadBytes(folder + "/" + name + ".pcm");
                made[name] = f;
            }
        }
        return made;
    }();
    return fixtures;
}

// A reader of the data chunk in memory: each read takes about a second of
// source, in whole blocks, into a tracked block.
struct MemoryReader {
    // Borrowed: the vector has to outlive every read.
    const std::vector<BYTE>* data = nullptr;
    size_t pos = 0;
    // Bytes per read, a multiple of blockAlign, so that a read does not split a block before the
    // end of the data.
    LONG perRead = 0;
    WORD blockAlign = 1;
    int reads = 0;
};

void ReadMemory(void* reader, BYTE*& buffer, LONG, LONG& bytesRead, LONG& blocksRead) {
    auto* r = static_cast<MemoryReader*>(reader);
    ++r->reads;
    // Cleared first, because at the end of the data the routine returns without allocating, and
    // zero counts are how it says so. The wanted size is ignored: SndLoad gets perRead bytes
    // whatever it asked for.
    bytesRead = 0;
    blocksRead = 0;
    const size_t n = std::min<size_t>(static_cast<size_t>(r->perRead), r->data->size() - r->pos);
    if (n == 0)
        return;
    _memalloc_(buffer, static_cast<LONG>(n), __LINE__, 0, "SoundTest.ReadMemory.buffer");
    std::memcpy(buffer, r->data->data() + r->pos, n);
    r->pos += n;
    bytesRead = static_cast<LONG>(n);
    // Counts whole blocks only: 2500 bytes with a block of 1024 are reported as 2500 bytes and 2
    // blocks.
    blocksRead = static_cast<LONG>(n / r->blockAlign);
}

// Loads the whole stream in requests of `request` frames into the target
// format, as a WAV reader would.
std::vector<BYTE> LoadAll(const mmtest::WaveFile& wave, const WAVEFORMATEX& target, LONG request,
                          std::vector<LONG>* counts = nullptr, LONG missingBlocks = 0,
                          LONG missingBytes = 0) {
    WAVEFORMATEX source = wave.Format();
    QSndStream stream;
    stream.SrcFormat = &source;
    stream.SrcFormatSize = static_cast<LONG>(wave.format.size());
    stream.DstFormat = target;
    // Whole blocks of the complete data, before anything is cut off below.
    stream.BlocksTotal = static_cast<LONG>(wave.data.size() / source.nBlockAlign);
    MemoryReader reader;
    // The data the reader really gets, shortened at the end by whole blocks, by bytes, or by
    // neither.
    std::vector<BYTE> present(wave.data.begin(),
                              wave.data.end() - missingBlocks * source.nBlockAlign - missingBytes);
    // A cut in bytes lowers the total to the whole blocks still present. Missing blocks alone
    // leave the full total standing, like a header that promises more than the file holds.
    if (missingBytes > 0)
        stream.BlocksTotal = static_cast<LONG>(present.size() / source.nBlockAlign);
    reader.data = &present;
    reader.blockAlign = source.nBlockAlign;
    // The division drops the part block: 11100 bytes per second with blocks of 1024 give 10 x 1024
    // = 10240. A source with less than one block per second would give 0, and the reader would
    // deliver nothing.
    reader.perRead = static_cast<LONG>(source.nAvgBytesPerSec / source.nBlockAlign * source.nBlockAlign);

    // The reader measures the PCM frames per block with a stream.
    QWaveConv conv;
    WaveConvertInit(conv, source, target);
    HACMSTREAM measure = nullptr;
    WAVEFORMATEX pcm{};
    // Only the tag is set; the suggestion call below fills in the other fields of the PCM format
    // that the source decodes to.
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    acmFormatSuggest(nullptr, &source, &pcm, sizeof(pcm), ACM_FORMATSUGGESTF_WFORMATTAG);
    acmStreamOpen(&measure, nullptr, &source, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    DWORD bytes = 0;
    // Asks how many PCM bytes the blocks decode to, without converting anything.
    acmStreamSize(measure, stream.BlocksTotal * source.nBlockAlign, &bytes, ACM_STREAMSIZEF_SOURCE);
    acmStreamClose(measure, 0);
    // Decoded frames per block, scaled by the two rates. For example, 4000 bytes at 2 per frame
    // are 2000 frames; over 2 blocks that is 1000 each, and at half the rate 500 destination
    // frames per block.
    stream.FramesPerBlock = static_cast<double>(bytes / pcm.nBlockAlign) / stream.BlocksTotal *
                            target.nSamplesPerSec / source.nSamplesPerSec;

    std::vector<BYTE> all;
    Qsnd buffer;
    // The bound ends the test if the loader never reports the end.
    for (int guard = 0; guard < 10000; ++guard) {
        // Reset before each request, because a quiet exit leaves the record as it was: the old
        // count would look like another delivery and the loop would miss the end.
        buffer.Samples = 0;
        SndLoad(&reader, conv, stream, ReadMemory, request, buffer);
        EXPECT_TRUE(ErrNone()) << ErrGetText();
        // The final empty request is recorded too, so the last real delivery is the entry before
        // the last.
        if (counts)
            counts->push_back(buffer.Samples);
        if (buffer.Samples == 0)
            break;
        all.insert(all.end(), buffer.Data, buffer.Data + buffer.Samples * target.nBlockAlign);
    }
    SndFree(buffer);
    WaveConvertDone(conv);
    // The undelivered bytes belong to the stream state and not to the converter, so closing the
    // conversion does not free them.
    MemFree(stream.Leftover);
    return all;
}

// The parameter is the name of a fixture, a key of the map that Compressed returns.
class SoundCompressed : public EngineBaseTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SoundCompressed, LoadsEverySampleTheProberCounts) {
    if (!mmtest::HaveTool("ffmpeg") || !mmtest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed to make the fixtures";
    auto found = Compressed().find(GetParam());
    ASSERT_NE(found, Compressed().end());
    const CompressedFixture& f = found->second;
    const WAVEFORMATEX& format = f.wave.Format();
    // The file's own rate and channels at 16 bits, the layout of the reference, so the bytes can
    // be compared directly.
    const WAVEFORMATEX pcm = Pcm(format.nSamplesPerSec, format.nChannels, 16);

    // Requests of 1000 frames: the last one is short and is delivered.
    std::vector<LONG> counts;
    const std::vector<BYTE> all = LoadAll(f.wave, pcm, 1000, &counts);
    EXPECT_EQ(static_cast<LONG>(all.size() / pcm.nBlockAlign), f.probedSamples);
    EXPECT_TRUE(all == f.reference);
    ASSERT_GE(counts.size(), 2u);
    EXPECT_EQ(counts.back(), 0);
    // With 51234 frames the last delivery would be 234. The fixture's length must not be a
    // multiple of 1000: the last delivery would then be 1000, not 0.
    EXPECT_EQ(counts[counts.size() - 2], f.probedSamples % 1000);

    // One request larger than the whole file gets everything at once.
    counts.clear();
    const std::vector<BYTE> once = LoadAll(f.wave, pcm, f.probedSamples + 5000, &counts);
    EXPECT_EQ(counts.front(), f.probedSamples);
    EXPECT_TRUE(once == f.reference);
}

TEST_P(SoundCompressed, LoadsThroughPcmIntoAnotherFormat) {
    if (!mmtest::HaveTool("ffmpeg") || !mmtest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed to make the fixtures";
    auto found = Compressed().find(GetParam());
    ASSERT_NE(found, Compressed().end());
    const CompressedFixture& f = found->second;
    // Half the rate, the other channel count, 8 bits: decoding and
    // conversion in two steps.
    const WAVEFORMATEX& format = f.wave.Format();
    // 3 minus the channel count swaps mono and stereo.
    const WAVEFORMATEX target = Pcm(format.nSamplesPerSec / 2, 3 - format.nChannels, 8);
    const std::vector<BYTE> all = LoadAll(f.wave, target, 777);
    const LONG expected = static_cast<LONG>(static_cast<long double>(f.probedSamples) / 2);
    EXPECT_EQ(static_cast<LONG>(all.size() / target.nBlockAlign), expected);
    // Every other decoded frame, high byte, channels copied or averaged.
    const auto* ref = reinterpret_cast<const int16_t*>(f.reference.data());
    // Compares every 97th frame, and of each only the first channel.
    for (LONG i = 0; i < expected; i += 97) {
        // At half the rate, destination frame i comes from decoded frame 2 x i. For stereo, frame
        // 97 starts at sample 2 x 97 x 2 = 388 of the reference.
        const int16_t* frame = ref + 2 * i * format.nChannels;
        const int value = format.nChannels == 1 ? frame[0] : (frame[0] + frame[1]) / 2;
        // Moves the signed high byte into the unsigned 8-bit range: -32768 becomes 0, 0 becomes
        // 128 and 32767 becomes 255.
        const BYTE want = static_cast<BYTE>((static_cast<int16_t>(value) >> 8) + 128);
        ASSERT_EQ(all[static_cast<size_t>(i) * target.nBlockAlign], want) << i;
    }
}

TEST_P(SoundCompressed, ATruncatedFileStillDeliversItsTail) {
    if (!mmtest::HaveTool("ffmpeg") || !mmtest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed to make the fixtures";
    auto found = Compressed().find(GetParam());
    ASSERT_NE(found, Compressed().end());
    const CompressedFixture& f = found->second;
    const WAVEFORMATEX& format = f.wave.Format();
    const WAVEFORMATEX pcm = Pcm(format.nSamplesPerSec, format.nChannels, 16);
    // The file ends three blocks before its header says: the read routine
    // runs dry before the stream has seen every block it expects, and the
    // frames converted into the request so far must still arrive.
    const LONG perBlock = static_cast<LONG>(f.reference.size() / pcm.nBlockAlign) /
                          static_cast<LONG>(f.wave.data.size() / format.nBlockAlign);
    const LONG present = f.probedSamples - 3 * perBlock;
    std::vector<LONG> counts;
    // The loader is still told the full block count, because only whole blocks are taken away.
    const std::vector<BYTE> all = LoadAll(f.wave, pcm, 1000, &counts, 3);
    EXPECT_EQ(static_cast<LONG>(all.size() / pcm.nBlockAlign), present);
    EXPECT_TRUE(std::equal(all.begin(), all.end(), f.reference.begin()));
    ASSERT_GE(counts.size(), 2u);
    EXPECT_EQ(counts[counts.size() - 2], present % 1000);
}

TEST_P(SoundCompressed, APartBlockAtTheEndIsDecoded) {
    if (!mmtest::HaveTool("ffmpeg") || !mmtest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed to make the fixtures";
    auto found = Compressed().find(GetParam());
    ASSERT_NE(found, Compressed().end());
    const CompressedFixture& f = found->second;
    WAVEFORMATEX format = f.wave.Format();
    const WAVEFORMATEX pcm = Pcm(format.nSamplesPerSec, format.nChannels, 16);
    // A file whose last block is cut short, as some writers leave it: the
    // stream's size of the data counts the frames of the part block too,
    // and every one of them is delivered.
    const LONG cut = format.nBlockAlign - 40 * format.nChannels;
    const DWORD dataBytes = static_cast<DWORD>(f.wave.data.size() - cut);
    HACMSTREAM stream = nullptr;
    WAVEFORMATEX dst = pcm;
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, &format, &dst, nullptr, 0, 0, 0), 0u);
    DWORD bytes = 0;
    acmStreamSize(stream, dataBytes, &bytes, ACM_STREAMSIZEF_SOURCE);
    acmStreamClose(stream, 0);
    const LONG perBlock = f.probedSamples / static_cast<LONG>(f.wave.data.size() / format.nBlockAlign);
    const LONG expected = static_cast<LONG>(bytes / pcm.nBlockAlign);
    // The two bounds make sure the fixture tests what it is meant to: the part block adds some
    // frames, but fewer than a whole one.
    ASSERT_GT(expected, f.probedSamples - perBlock);
    ASSERT_LT(expected, f.probedSamples);
    // The block total passed to the loader leaves the part block out, so its frames arrive only if
    // the loader also decodes the bytes beyond the last whole block.
    const std::vector<BYTE> all = LoadAll(f.wave, pcm, 1000, nullptr, 0, cut);
    EXPECT_EQ(static_cast<LONG>(all.size() / pcm.nBlockAlign), expected);
    EXPECT_TRUE(std::equal(all.begin(), all.end(), f.reference.begin()));
}

// The values must match the keys made in Compressed, or the lookup in each test fails.
INSTANTIATE_TEST_SUITE_P(Wav, SoundCompressed, ::testing::Values("ima", "ms"));

TEST_F(SoundTest, ConvertingCompressedSoundGoesThroughPcm) {
    if (!mmtest::HaveTool("ffmpeg") || !mmtest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed to make the fixtures";
    auto found = Compressed().find("ima");
    ASSERT_NE(found, Compressed().end());
    const mmtest::WaveFile& wave = found->second.wave;
    WAVEFORMATEX source = wave.Format();
    const WAVEFORMATEX target = Pcm(11025, 2, 8);
    QWaveConv conv;
    WaveConvertInit(conv, source, target);
    ASSERT_TRUE(ErrNone());
    // A change of rate, channels and bits cannot be done in the decoding step, so a second stream
    // is open. The format between the two keeps the source's rate and channel count at 16 bits.
    EXPECT_NE(conv.PcmStream, nullptr);
    EXPECT_FALSE(WaveFormatDiffers(conv.Intermediate, Pcm(source.nSamplesPerSec, 1, 16)));
    const LONG bytes = static_cast<LONG>(wave.data.size());
    // The file states more compressed bytes per second than it holds, so a
    // destination sized by that rate is too small: an error, not a cut.
    const LONG byRate = static_cast<LONG>(static_cast<double>(target.nAvgBytesPerSec) /
                                          source.nAvgBytesPerSec * bytes * 1.05);
    // Half the rate gives half the frames, at 2 bytes each for 8-bit stereo.
    const LONG needed = found->second.probedSamples / 2 * target.nBlockAlign;
    ASSERT_LT(byRate, needed);
    // Has room for the full result even in the failing call, where only the stated capacity is too
    // small.
    std::vector<BYTE> out(static_cast<size_t>(needed + 64));
    LONG produced = 0;
    EXPECT_EQ(Caught([&] {
                  WaveConvert(conv, wave.data.data(), out.data(), target, source, produced, byRate, bytes);
              }),
              (Error{8, 2}));
    ErrClear();
    WaveConvertDone(conv);

    WaveConvertInit(conv, source, target);
    WaveConvert(conv, wave.data.data(), out.data(), target, source, produced, needed + 64, bytes);
    ASSERT_TRUE(ErrNone()) << ErrGetText();
    // The 64 spare bytes do not count: the result is what was written, not the capacity.
    EXPECT_EQ(produced, needed);
    WaveConvertDone(conv);
}

} // namespace
