/*
 * Checks the Windows ACM calls: PCM conversion, decoding of compressed formats, size estimates,
 * format suggestions, tag names and refusals. Conversion tests build source bytes, feed them
 * through RunStream, which opens, converts piece by piece and closes a stream, and then compare
 * the collected output with computed values, with another way of cutting the input, or with
 * ffmpeg's decoding. The ffmpeg files and their decodings are made once per process and shared
 * through Fixtures(). Tests that need them are skipped when the tool is not installed.
 */
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mm/Acm.h"
#include "platform/mm/tests/MmTestSupport.h"

namespace {

using mmtest::Pcm;

// Runs a stream over the source, cut into pieces of at most `piece` bytes,
// each piece converted into a destination buffer of `capacity` bytes; bytes
// a call leaves unused go again with the next piece.
struct StreamResult {
    // Starts as an error, so a result that never reached acmStreamOpen cannot pass for a success.
    MMRESULT open = MMSYSERR_ERROR;
    std::vector<BYTE> output;
    // Counts acmStreamConvert calls, including those that moved no bytes, so a test can tell that
    // a small destination really split the work.
    int calls = 0;
};

// The formats are taken by value because acmStreamOpen wants non-const pointers. Failures inside
// the loop are recorded with EXPECT and do not stop it. The loop ends once the last source byte is
// consumed and no END flag is sent, so a converter must leave source unused while it still has
// output to give; output held back beyond that point would not be collected.
StreamResult RunStream(WAVEFORMATEX src, WAVEFORMATEX dst, const std::vector<BYTE>& input, size_t piece,
                       DWORD capacity, DWORD flags = ACM_STREAMCONVERTF_BLOCKALIGN) {
    StreamResult result;
    HACMSTREAM stream = nullptr;
    result.open = acmStreamOpen(&stream, nullptr, &src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    if (result.open != MMSYSERR_NOERROR)
        return result;
    std::vector<BYTE> out(capacity);
    size_t pos = 0;
    // START resets the stream and goes with the first call alone. Sending it again would throw
    // away the state carried between pieces, such as the position in a rate conversion.
    DWORD next = flags | ACM_STREAMCONVERTF_START;
    int idle = 0;
    // Three calls in a row without progress end the loop, so a converter that stalls makes the
    // test fail on its output instead of hanging.
    while (pos < input.size() && idle < 3) {
        // A fresh copy from the first unused byte, clamped at the end of the input. With 100
        // bytes, a piece of 40 and 30 bytes used, the second piece covers bytes 30 to 69.
        std::vector<BYTE> in(input.begin() + pos, input.begin() + std::min(input.size(), pos + piece));
        ACMSTREAMHEADER header{};
        header.cbStruct = sizeof(header);
        header.pbSrc = in.data();
        header.cbSrcLength = static_cast<DWORD>(in.size());
        header.pbDst = out.data();
        header.cbDstLength = capacity;
        EXPECT_EQ(acmStreamPrepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(acmStreamConvert(stream, &header, next), MMSYSERR_NOERROR);
        EXPECT_TRUE(header.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);
        EXPECT_LE(header.cbDstLengthUsed, capacity);
        EXPECT_LE(header.cbSrcLengthUsed, header.cbSrcLength);
        // The header has to be released while its buffers still exist, since `in` is destroyed at
        // the end of this pass.
        EXPECT_EQ(acmStreamUnprepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
        result.output.insert(result.output.end(), out.begin(), out.begin() + header.cbDstLengthUsed);
        // Progress on either side resets the count: a call may consume source without producing
        // output, or the other way round.
        idle = (header.cbSrcLengthUsed == 0 && header.cbDstLengthUsed == 0) ? idle + 1 : 0;
        pos += header.cbSrcLengthUsed;
        next = flags;
        ++result.calls;
        // A piece shorter than asked for is the end of the input, so no later call could bring
        // more bytes to complete it.
        if (header.cbSrcLengthUsed == 0 && header.cbDstLengthUsed == 0 && in.size() < piece)
            break; // a tail that can never be used
    }
    EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR);
    return result;
}

// A ramp over the full range of each sample size, different per channel.
std::vector<BYTE> MakeSignal(const WAVEFORMATEX& f, int frames) {
    std::vector<BYTE> bytes(static_cast<size_t>(frames) * f.nBlockAlign);
    const int bytesPerSample = f.wBitsPerSample / 8;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < f.nChannels; ++c) {
            // Channel 0 is a sine advancing 0.05 radians a frame at 0.9 of full scale, channel 1
            // one advancing 0.10 at half scale. The factors keep the product inside 32 bits, and
            // the difference between channels makes a swapped or dropped channel change the data.
            const int32_t value = static_cast<int32_t>(
                std::lround(std::sin((i + 1) * 0.05 * (c + 1)) * 2147483000.0 * (c % 2 ? 0.5 : 0.9)));
            BYTE* p = &bytes[static_cast<size_t>(i) * f.nBlockAlign + c * bytesPerSample];
            const uint32_t v = static_cast<uint32_t>(value);
            // 8-bit PCM is unsigned with silence at 128, so the top byte has its sign bit flipped:
            // a value of 0 becomes 0x80.
            if (bytesPerSample == 1)
                p[0] = static_cast<BYTE>((v >> 24) ^ 0x80);
            // Larger samples are signed and little-endian and take the highest bytes of the value.
            // For 16 bits the shifts are 16 and 24, for 24 bits they are 8, 16 and 24.
            for (int b = 0; b < bytesPerSample && bytesPerSample > 1; ++b)
                p[b] = static_cast<BYTE>(v >> (8 * (4 - bytesPerSample + b)));
        }
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// PCM to PCM

TEST(AcmPcm, EveryRateChannelAndSizeGivesTheFrameCountOfItsRates) {
    const DWORD rates[] = {8000, 11025, 22050, 44100, 48000};
    const WORD channels[] = {1, 2};
    const WORD bits[] = {8, 16};
    // 1001 frames are 13 pieces of 77, and do not divide evenly for many of the rate pairs, which
    // brings the rounding into play.
    const int frames = 1001;
    for (DWORD fromRate : rates)
        for (DWORD toRate : rates)
            for (WORD fromCh : channels)
                for (WORD toCh : channels)
                    for (WORD fromBits : bits)
                        for (WORD toBits : bits) {
                            const WAVEFORMATEX src = Pcm(fromRate, fromCh, fromBits);
                            const WAVEFORMATEX dst = Pcm(toRate, toCh, toBits);
                            const std::vector<BYTE> input = MakeSignal(src, frames);
                            // The count rounds down: 1001 frames from 44100 to 8000 give 181.58,
                            // so 181. The largest output, 8000 to 48000 in 16-bit stereo, is 6006
                            // frames or 24024 bytes and fits the 32768 bytes given to the single
                            // call.
                            const uint64_t expected = static_cast<uint64_t>(frames) * toRate / fromRate;
                            // In one call with room to spare, and in pieces of 77 frames.
                            const StreamResult whole = RunStream(src, dst, input, input.size(), 1 << 15);
                            // The fraction of a frame left at a cut has to carry over to the next
                            // piece. Rounding down in each piece separately would lose frames and
                            // miss the expected total.
                            const StreamResult pieces =
                                RunStream(src, dst, input, 77u * src.nBlockAlign, 1 << 12);
                            ASSERT_EQ(whole.open, MMSYSERR_NOERROR);
                            SCOPED_TRACE(std::to_string(fromRate) + "/" + std::to_string(fromCh) + "/" +
                                         std::to_string(fromBits) + " -> " + std::to_string(toRate) + "/" +
                                         std::to_string(toCh) + "/" + std::to_string(toBits));
                            EXPECT_EQ(whole.output.size(), expected * dst.nBlockAlign);
                            EXPECT_EQ(pieces.output.size(), expected * dst.nBlockAlign);
                        }
}

// Checks the exact value mapping between sample sizes with rate and channels unchanged, so that
// neither interpolation nor averaging can blur the result.
TEST(AcmPcm, SampleSizesMapByTheHighBits) {
    // 8-bit unsigned to 16-bit signed and back.
    std::vector<BYTE> eight = {0, 1, 127, 128, 129, 255};
    StreamResult up = RunStream(Pcm(8000, 1, 8), Pcm(8000, 1, 16), eight, 64, 64);
    ASSERT_EQ(up.output.size(), 12u);
    for (size_t i = 0; i < eight.size(); ++i) {
        const int16_t v = static_cast<int16_t>(up.output[2 * i] | (up.output[2 * i + 1] << 8));
        // The 8-bit value is centred on zero and moved to the high byte: 0 gives -32768, 128 gives
        // 0 and 255 gives 32512, not 32767.
        EXPECT_EQ(v, (eight[i] - 128) * 256);
    }
    const int16_t words[] = {-32768, -1, 0, 255, 256, 32767};
    std::vector<BYTE> sixteen(reinterpret_cast<const BYTE*>(words),
                              reinterpret_cast<const BYTE*>(words) + 12);
    StreamResult down = RunStream(Pcm(8000, 1, 16), Pcm(8000, 1, 8), sixteen, 64, 64);
    ASSERT_EQ(down.output.size(), 6u);
    // The low byte is dropped by rounding towards minus infinity, then 128 is added. So -1 becomes
    // -1 + 128 = 127, where a division truncating towards zero would give 128; 255 still falls to
    // 128 and 256 is the first to reach 129.
    const BYTE expected[] = {0, 127, 128, 128, 129, 255};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(down.output[i], expected[i]) << i;
    // 24 and 32 bits keep the 16 high bits.
    std::vector<BYTE> wide = {0x11, 0x22, 0x33, 0x00, 0x80, 0xFF};
    // Two little-endian 24-bit samples, 11 22 33 and 00 80 FF, each lose their first byte, the
    // lowest.
    StreamResult from24 = RunStream(Pcm(8000, 1, 24), Pcm(8000, 1, 16), wide, 64, 64);
    EXPECT_EQ(from24.output, (std::vector<BYTE>{0x22, 0x33, 0x80, 0xFF}));
}

TEST(AcmPcm, ChannelsAreCopiedOrAveraged) {
    const int16_t mono[] = {100, -200, 3000};
    std::vector<BYTE> in(reinterpret_cast<const BYTE*>(mono), reinterpret_cast<const BYTE*>(mono) + 6);
    StreamResult stereo = RunStream(Pcm(8000, 1, 16), Pcm(8000, 2, 16), in, 64, 64);
    ASSERT_EQ(stereo.output.size(), 12u);
    const auto* s = reinterpret_cast<const int16_t*>(stereo.output.data());
    EXPECT_EQ(std::vector<int16_t>(s, s + 6), (std::vector<int16_t>{100, 100, -200, -200, 3000, 3000}));

    // The averages are (100 + 300) / 2 = 200 and (-200 + 0) / 2 = -100. The last pair sums to
    // 65534, which does not fit 16 bits, so the sum has to be formed in a wider type to give
    // 32767.
    const int16_t pairs[] = {100, 300, -200, 0, 32767, 32767};
    std::vector<BYTE> in2(reinterpret_cast<const BYTE*>(pairs), reinterpret_cast<const BYTE*>(pairs) + 12);
    StreamResult down = RunStream(Pcm(8000, 2, 16), Pcm(8000, 1, 16), in2, 64, 64);
    ASSERT_EQ(down.output.size(), 6u);
    const auto* m = reinterpret_cast<const int16_t*>(down.output.data());
    EXPECT_EQ(std::vector<int16_t>(m, m + 3), (std::vector<int16_t>{200, -100, 32767}));
}

TEST(AcmPcm, RatesInterpolateBetweenNeighbours) {
    // Doubling the rate of a ramp puts the mean between each pair; the last
    // frame has no right neighbour and repeats.
    const int16_t ramp[] = {0, 1000, 2000, 3000};
    std::vector<BYTE> in(reinterpret_cast<const BYTE*>(ramp), reinterpret_cast<const BYTE*>(ramp) + 8);
    // At twice the rate the source position moves by half a frame per output frame: output 1 lies
    // between 0 and 1000 and gives 500, while output 7 lies past the last frame and gives 3000.
    StreamResult up = RunStream(Pcm(8000, 1, 16), Pcm(16000, 1, 16), in, 64, 64);
    ASSERT_EQ(up.output.size(), 16u);
    const auto* u = reinterpret_cast<const int16_t*>(up.output.data());
    EXPECT_EQ(std::vector<int16_t>(u, u + 8),
              (std::vector<int16_t>{0, 500, 1000, 1500, 2000, 2500, 3000, 3000}));

    // Halving takes every other frame; cut into odd pieces the result is the same.
    std::vector<int16_t> long_ramp(101);
    for (int i = 0; i < 101; ++i)
        long_ramp[i] = static_cast<int16_t>(i * 10);
    std::vector<BYTE> in2(reinterpret_cast<const BYTE*>(long_ramp.data()),
                          reinterpret_cast<const BYTE*>(long_ramp.data()) + 202);
    // 101 frames halved are 50.5, rounded down to 50, so the last source frame yields no output of
    // its own.
    StreamResult whole = RunStream(Pcm(16000, 1, 16), Pcm(8000, 1, 16), in2, 202, 4096);
    // Pieces of 6 bytes hold 3 frames while the conversion steps by 2, so the step falls at a
    // different place in successive pieces and the position must survive the cuts.
    StreamResult pieces = RunStream(Pcm(16000, 1, 16), Pcm(8000, 1, 16), in2, 6, 4096);
    ASSERT_EQ(whole.output.size(), 100u); // 50 frames
    EXPECT_EQ(whole.output, pieces.output);
    const auto* h = reinterpret_cast<const int16_t*>(whole.output.data());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(h[i], i * 20);
}

TEST(AcmPcm, ASmallDestinationLeavesSourceUnusedAndNothingIsLost) {
    // Halving the rate: every destination frame is a source frame, so the
    // result must not depend on how the calls were cut.
    const WAVEFORMATEX src = Pcm(44100, 2, 16);
    const WAVEFORMATEX dst = Pcm(22050, 1, 8);
    const std::vector<BYTE> input = MakeSignal(src, 5000);
    const StreamResult whole = RunStream(src, dst, input, input.size(), 1 << 20);
    // 333 bytes hold 333 mono 8-bit frames. Seven calls can deliver at most 2331 of the 2500, so
    // at least eight are needed.
    const StreamResult tight = RunStream(src, dst, input, input.size(), 333);
    EXPECT_GT(tight.calls, 7);
    EXPECT_EQ(whole.output.size(), 2500u);
    EXPECT_TRUE(tight.output == whole.output);
    // Raising it: no frame is lost however small the destination.
    const StreamResult up = RunStream(dst, src, whole.output, whole.output.size(), 1 << 20);
    // The formats are swapped here: 2500 mono frames become 5000 stereo 16-bit ones. 60 bytes hold
    // 15 of them, fewer than one source piece produces, so the stream has to stop in the middle of
    // its source again and again.
    const StreamResult upTight = RunStream(dst, src, whole.output, whole.output.size(), 60);
    EXPECT_EQ(up.output.size(), 5000u * 4);
    EXPECT_EQ(upTight.output.size(), 5000u * 4);

    // One call with a small destination reports the source it left.
    HACMSTREAM stream = nullptr;
    WAVEFORMATEX s = src, d = dst;
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, &s, &d, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), 0u);
    std::vector<BYTE> in = input, out(100); // 100 of 2500 frames
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof(header);
    header.pbSrc = in.data();
    header.cbSrcLength = static_cast<DWORD>(in.size());
    header.pbDst = out.data();
    header.cbDstLength = 100;
    ASSERT_EQ(acmStreamPrepareHeader(stream, &header, 0), 0u);
    ASSERT_EQ(acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_BLOCKALIGN),
              0u);
    // The destination is filled to the last byte. 100 output frames need about 200 source frames,
    // some 800 of the 20000 bytes, so the amount used must lie strictly between zero and the full
    // length.
    EXPECT_EQ(header.cbDstLengthUsed, 100u);
    EXPECT_LT(header.cbSrcLengthUsed, header.cbSrcLength);
    EXPECT_GT(header.cbSrcLengthUsed, 0u);
    acmStreamUnprepareHeader(stream, &header, 0);
    acmStreamClose(stream, 0);
}

// Checks that estimates round up in both directions. A conversion rounds its frame count down, so
// a destination sized from the source estimate has room for the whole result.
TEST(AcmPcm, StreamSizeInBothDirections) {
    struct Case {
        WAVEFORMATEX src, dst;
        DWORD bytes, flags, expected;
    };
    // The rounded cases work out as 1001 / 2 = 500.5, up to 501; 100 * 44100 / 8000 = 551.25, up
    // to 552; 551 * 8000 / 44100 = 99.95, up to 100; and 552 * 8000 / 44100 = 100.14, up to 101.
    // Frames then become bytes through the block size of the format asked about.
    const Case cases[] = {
        {Pcm(22050, 1, 8), Pcm(22050, 2, 16), 1000, ACM_STREAMSIZEF_SOURCE, 4000},
        {Pcm(22050, 1, 8), Pcm(22050, 2, 16), 4000, ACM_STREAMSIZEF_DESTINATION, 1000},
        {Pcm(44100, 2, 16), Pcm(22050, 1, 16), 4004, ACM_STREAMSIZEF_SOURCE, 1002},    // 1001 frames -> 501
        {Pcm(8000, 1, 16), Pcm(44100, 1, 16), 200, ACM_STREAMSIZEF_SOURCE, 1104},      // 100 frames -> 552
        {Pcm(8000, 1, 16), Pcm(44100, 1, 16), 1102, ACM_STREAMSIZEF_DESTINATION, 200}, // 551 frames <- 100
        {Pcm(8000, 1, 16), Pcm(44100, 1, 16), 1104, ACM_STREAMSIZEF_DESTINATION, 202}, // 552 frames <- 101
    };
    for (const Case& c : cases) {
        WAVEFORMATEX s = c.src, d = c.dst;
        HACMSTREAM stream = nullptr;
        ASSERT_EQ(acmStreamOpen(&stream, nullptr, &s, &d, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), 0u);
        DWORD size = 0;
        EXPECT_EQ(acmStreamSize(stream, c.bytes, &size, c.flags), 0u);
        EXPECT_EQ(size, c.expected) << c.bytes;
        acmStreamClose(stream, 0);
    }
}

TEST(AcmApi, RefusesWhatItCannotDo) {
    WAVEFORMATEX pcm = Pcm(22050, 1, 16);
    // Starts from the PCM format so that rate and channels match: decoding this one to `pcm` is
    // possible, and the refusals around it come from the direction or the rate.
    WAVEFORMATEX ima = pcm;
    ima.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    ima.wBitsPerSample = 4;
    ima.nBlockAlign = 512;
    ima.nAvgBytesPerSec = 11100;
    HACMSTREAM stream = nullptr;
    // No encoding, no change of rate while decoding, no filters, no drivers.
    EXPECT_EQ(acmStreamOpen(&stream, nullptr, &pcm, &ima, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    WAVEFORMATEX other = Pcm(44100, 1, 16);
    EXPECT_EQ(acmStreamOpen(&stream, nullptr, &ima, &other, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    EXPECT_EQ(acmStreamOpen(&stream, nullptr, &ima, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_QUERY), 0u);
    // Two refused opens and one successful query have been given this pointer, and none of them
    // may leave a handle in it. A query answers whether the conversion is possible without
    // creating a stream to close.
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(acmStreamOpen(&stream, reinterpret_cast<HACMDRIVER>(1), &pcm, &pcm, nullptr, 0, 0, 0),
              MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmStreamOpen(&stream, nullptr, &pcm, &pcm, nullptr, 0, 0, 0x100), MMSYSERR_INVALFLAG);
    EXPECT_EQ(acmStreamOpen(&stream, nullptr, &pcm, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_ASYNC),
              ACMERR_NOTPOSSIBLE);
    WAVEFORMATEX badAlign = pcm;
    // Mono 16-bit PCM has 2 bytes per frame, so 3 contradicts the other fields.
    badAlign.nBlockAlign = 3;
    EXPECT_EQ(acmStreamOpen(&stream, nullptr, &badAlign, &pcm, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    WAVEFORMATEX unknown = pcm;
    unknown.wFormatTag = 0x1234;
    EXPECT_EQ(acmStreamOpen(&stream, nullptr, &unknown, &pcm, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);

    // Headers must be prepared, and prepared for this stream.
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, &pcm, &pcm, nullptr, 0, 0, 0), 0u);
    HACMSTREAM second = nullptr;
    ASSERT_EQ(acmStreamOpen(&second, nullptr, &pcm, &pcm, nullptr, 0, 0, 0), 0u);
    BYTE src[8] = {}, dst[8] = {};
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof(header);
    header.pbSrc = src;
    header.cbSrcLength = 8;
    header.pbDst = dst;
    header.cbDstLength = 8;
    EXPECT_EQ(acmStreamConvert(stream, &header, 0), ACMERR_UNPREPARED);
    EXPECT_EQ(acmStreamUnprepareHeader(stream, &header, 0), ACMERR_UNPREPARED);
    ASSERT_EQ(acmStreamPrepareHeader(stream, &header, 0), 0u);
    // The header is prepared, but by another stream. That is reported as a bad parameter, distinct
    // from the unprepared error above.
    EXPECT_EQ(acmStreamConvert(second, &header, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(acmStreamConvert(stream, &header, 0x1000), MMSYSERR_INVALFLAG);
    // The two refused calls must have left the header prepared and usable. Both formats are equal,
    // so 8 bytes in give 8 bytes out.
    EXPECT_EQ(acmStreamConvert(stream, &header, 0), 0u);
    EXPECT_EQ(header.cbDstLengthUsed, 8u);
    EXPECT_EQ(acmStreamUnprepareHeader(stream, &header, 0), 0u);
    ACMSTREAMHEADER small = header;
    // Differs in this one field from a header the stream has just prepared, converted and
    // released.
    small.cbStruct = 84;
    EXPECT_EQ(acmStreamPrepareHeader(stream, &small, 0), MMSYSERR_INVALPARAM);
    DWORD size = 0;
    EXPECT_EQ(acmStreamSize(stream, 8, &size, 7), MMSYSERR_INVALFLAG);
    EXPECT_EQ(acmStreamClose(stream, 0), 0u);
    // The closed handle is passed in twice more and must be answered with an error, so a handle
    // has to be recognised before anything behind it is read. The second stream stays open
    // meanwhile and must still close normally.
    EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmStreamSize(stream, 8, &size, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmStreamClose(second, 0), 0u);
    EXPECT_EQ(acmStreamClose(nullptr, 0), MMSYSERR_INVALHANDLE);
}

// The flags say which fields of the destination are requests; the call fills in the others from
// the source. Checks the values derived for an ADPCM and a PCM source, and which requests are
// refused.
TEST(AcmApi, FormatSuggestionsArePcm) {
    WAVEFORMATEX ima{};
    ima.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    ima.nChannels = 2;
    ima.nSamplesPerSec = 32000;
    ima.nBlockAlign = 1024;
    ima.nAvgBytesPerSec = 32000;
    ima.wBitsPerSample = 4;
    ima.cbSize = 2;

    WAVEFORMATEX out{};
    out.wFormatTag = WAVE_FORMAT_PCM;
    ASSERT_EQ(acmFormatSuggest(nullptr, &ima, &out, sizeof(out), ACM_FORMATSUGGESTF_WFORMATTAG), 0u);
    EXPECT_EQ(out.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(out.nChannels, 2);
    EXPECT_EQ(out.nSamplesPerSec, 32000u);
    EXPECT_EQ(out.wBitsPerSample, 16);
    // Derived fields: 2 channels of 2 bytes make a block of 4, and 32000 frames of 4 bytes make
    // 128000 bytes a second.
    EXPECT_EQ(out.nBlockAlign, 4);
    EXPECT_EQ(out.nAvgBytesPerSec, 128000u);
    EXPECT_EQ(out.cbSize, 0);

    // A decoder keeps its rate and channels but may give 8 bits.
    out = WAVEFORMATEX{};
    out.wBitsPerSample = 8;
    ASSERT_EQ(acmFormatSuggest(nullptr, &ima, &out, sizeof(out), ACM_FORMATSUGGESTF_WBITSPERSAMPLE), 0u);
    EXPECT_EQ(out.nBlockAlign, 2);
    // The rest of `out` still holds the previous suggestion, but only the flagged rate is a
    // request. It differs from the source's 32000, and a decoder cannot resample.
    out.nSamplesPerSec = 44100;
    EXPECT_EQ(acmFormatSuggest(nullptr, &ima, &out, sizeof(out), ACM_FORMATSUGGESTF_NSAMPLESPERSEC),
              ACMERR_NOTPOSSIBLE);
    // The flag now names the tag alone, so the 44100 left in `out` is not asked for; the refusal
    // is about a destination that is not PCM.
    out.wFormatTag = WAVE_FORMAT_ADPCM;
    EXPECT_EQ(acmFormatSuggest(nullptr, &ima, &out, sizeof(out), ACM_FORMATSUGGESTF_WFORMATTAG),
              ACMERR_NOTPOSSIBLE);

    // PCM suggests itself or any PCM the flags ask for.
    WAVEFORMATEX pcm = Pcm(11025, 1, 8);
    out = WAVEFORMATEX{};
    out.nChannels = 2;
    ASSERT_EQ(acmFormatSuggest(nullptr, &pcm, &out, sizeof(out), ACM_FORMATSUGGESTF_NCHANNELS), 0u);
    EXPECT_EQ(out.nChannels, 2);
    EXPECT_EQ(out.nSamplesPerSec, 11025u);
    EXPECT_EQ(out.wBitsPerSample, 8);

    // A destination shorter than a PCM record is refused; one of 16 bytes
    // gets no cbSize.
    BYTE room[20];
    // The fill pattern shows writes past the stated size. cbSize lies at offset 16, so bytes 16
    // and 17 must keep 0xAB when the caller offers 16 bytes.
    std::memset(room, 0xAB, sizeof(room));
    EXPECT_EQ(acmFormatSuggest(nullptr, &pcm, reinterpret_cast<WAVEFORMATEX*>(room), 14, 0),
              MMSYSERR_INVALPARAM);
    ASSERT_EQ(acmFormatSuggest(nullptr, &pcm, reinterpret_cast<WAVEFORMATEX*>(room), 16, 0), 0u);
    EXPECT_EQ(room[16], 0xAB);
    EXPECT_EQ(room[17], 0xAB);

    WAVEFORMATEX unknown = pcm;
    unknown.wFormatTag = 0x7777;
    EXPECT_EQ(acmFormatSuggest(nullptr, &unknown, &out, sizeof(out), 0), ACMERR_NOTPOSSIBLE);
}

// Looks up each tag by value, then looks up the index that came back, and expects to arrive at the
// same tag. The two ways of asking must therefore agree on one numbering.
TEST(AcmApi, FormatTagNames) {
    struct Case {
        WORD tag;
        const char* name;
    };
    const Case cases[] = {
        {WAVE_FORMAT_PCM, "PCM"},
        {WAVE_FORMAT_ADPCM, "MS ADPCM"},
        {WAVE_FORMAT_IMA_ADPCM, "IMA ADPCM"},
        {WAVE_FORMAT_ALAW, "CCITT A-Law"},
        {WAVE_FORMAT_MULAW, "CCITT u-Law"},
        {WAVE_FORMAT_GSM610, "GSM 6.10"},
        {WAVE_FORMAT_MPEG, "MPEG Layer-1/2"},
        {WAVE_FORMAT_MPEGLAYER3, "MPEG Layer-3"},
    };
    for (const Case& c : cases) {
        ACMFORMATTAGDETAILS details{};
        details.cbStruct = sizeof(details);
        details.dwFormatTag = c.tag;
        ASSERT_EQ(acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG), 0u) << c.tag;
        EXPECT_STREQ(details.szFormatTag, c.name);
        ACMFORMATTAGDETAILS byIndex{};
        byIndex.cbStruct = sizeof(byIndex);
        // The tag field of this record is still zero, so the tag compared below has to come from
        // the lookup by index.
        byIndex.dwFormatTagIndex = details.dwFormatTagIndex;
        ASSERT_EQ(acmFormatTagDetails(nullptr, &byIndex, ACM_FORMATTAGDETAILSF_INDEX), 0u);
        EXPECT_EQ(byIndex.dwFormatTag, c.tag);
    }
    ACMFORMATTAGDETAILS details{};
    details.cbStruct = sizeof(details);
    details.dwFormatTag = 0x4444;
    EXPECT_EQ(acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG), ACMERR_NOTPOSSIBLE);
    // The tag is still the unknown one, so the size must be checked before the lookup; otherwise
    // this would report that the format is not possible.
    details.cbStruct = 8;
    EXPECT_EQ(acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG), MMSYSERR_INVALPARAM);
}

// ---------------------------------------------------------------------------
// Compressed sources, made by the outside encoder and checked against its
// own decoding.

struct CodecCase {
    // Serves as file name, map key and test name at once. It must be unique in the table and use
    // letters, digits and underscores, the characters GoogleTest accepts in a parameter name.
    const char* name;
    std::vector<std::string> encode; // ffmpeg arguments for the codec
    bool exact;                      // our PCM equals the tool's decoding
};

// The GSM entry asks for 8000 Hz, the rate that codec is defined for, because the shared source
// tone runs at 22050.
const CodecCase kCodecCases[] = {
    {"ima", {"-ac", "1", "-c:a", "adpcm_ima_wav"}, true},
    {"ima_stereo", {"-ac", "2", "-c:a", "adpcm_ima_wav"}, true},
    {"msadpcm", {"-ac", "2", "-c:a", "adpcm_ms"}, true},
    {"alaw", {"-ac", "1", "-c:a", "pcm_alaw"}, true},
    {"mulaw", {"-ac", "2", "-c:a", "pcm_mulaw"}, true},
    {"gsm", {"-ac", "1", "-ar", "8000", "-c:a", "libgsm_ms"}, true},
    {"mp2", {"-ac", "2", "-c:a", "mp2", "-b:a", "128k"}, false},
    {"mp3", {"-ac", "1", "-c:a", "libmp3lame", "-b:a", "64k"}, false},
};

// Every fixture is made by one run of the tool and decoded back by a second
// run (each start of the tool costs half a second).
struct Fixture {
    mmtest::WaveFile wave;
    // Headerless 16-bit little-endian samples, as the tool decoded them from the wave file.
    std::vector<BYTE> reference;
    // Tells whether the wave file could be parsed. It says nothing about the reference.
    bool ok = false;
};

// The static local is filled on first use and kept for the rest of the process. The map stays
// empty when the tool is absent or one of its runs fails, so callers have to check the result of
// find before using it.
const std::map<std::string, Fixture>& Fixtures() {
    static const std::map<std::string, Fixture> fixtures = [] {
        std::map<std::string, Fixture> made;
        if (!mmtest::HaveTool("ffmpeg"))
            return made;
        const std::string folder = mmtest::FixtureFolder();
        // One source tone of 1.3 seconds feeds all the outputs. The arguments are order-sensitive:
        // options apply to the output file named after them, so each codec's options are added
        // before its path.
        std::vector<std::string> encode = {
            "ffmpeg", "-v",    "error", "-y",
            "-f",     "lavfi", "-i",    "sine=frequency=440:sample_rate=22050:duration=1.3"};
        std::vector<std::string> decode = {"ffmpeg", "-v", "error", "-y"};
        for (const CodecCase& c : kCodecCases) {
            encode.insert(encode.end(), c.encode.begin(), c.encode.end());
            encode.push_back(folder + "/" + c.name + ".wav");
            decode.insert(decode.end(), {"-i", folder + "/" + c.name + ".wav"});
        }
        // Outputs are added in a second loop because ffmpeg wants the inputs listed first. Both
        // loops walk the table in the same order, so the counter matches the input number: "gsm",
        // the sixth entry, is mapped from "5:a". Without an explicit map the tool would choose a
        // stream for each output by itself.
        int input = 0;
        for (const CodecCase& c : kCodecCases)
            decode.insert(decode.end(), {"-map", std::to_string(input++) + ":a", "-f", "s16le",
                                         folder + "/" + c.name + ".pcm"});
        // Decoding runs only after encoding succeeded. Since one command covers the whole table, a
        // single encoder the tool lacks leaves every codec without a fixture.
        if (mmtest::RunTool(encode) != 0 || mmtest::RunTool(decode) != 0)
            return made;
        for (const CodecCase& c : kCodecCases) {
            Fixture f;
            f.ok = mmtest::ParseWave(mmtest::ReadBytes(folder + "/" + c.name + ".wav"), f.wave);
            f.reference = mmtest::ReadBytes(folder + "/" + c.name + ".pcm");
            made[c.name] = f;
        }
        return made;
    }();
    return fixtures;
}

class AcmDecode : public ::testing::TestWithParam<CodecCase> {
protected:
    // Copies the fixture of the current parameter and returns whether it can be used. An absent
    // tool gives false without a failure, while an installed tool that made no fixture is recorded
    // as one. EXPECT is used because ASSERT can only appear in functions returning void.
    bool MakeFixture(mmtest::WaveFile& wave, std::vector<BYTE>& reference) {
        if (!mmtest::HaveTool("ffmpeg"))
            return false;
        auto found = Fixtures().find(GetParam().name);
        EXPECT_TRUE(found != Fixtures().end() && found->second.ok) << "the tool made no fixture";
        if (found == Fixtures().end())
            return false;
        wave = found->second.wave;
        reference = found->second.reference;
        return found->second.ok;
    }
};

TEST_P(AcmDecode, DecodesToTheToolsPcm) {
    mmtest::WaveFile wave;
    std::vector<BYTE> reference;
    // The skip has to stand in the test body, since it works by returning from the function it is
    // written in.
    if (!mmtest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    if (!MakeFixture(wave, reference))
        return;
    const WAVEFORMATEX& format = wave.Format();
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    // Only the PCM tag is requested, so rate, channels and sample size are left to the suggestion.
    // The cast is needed because the call takes a non-const source.
    ASSERT_EQ(acmFormatSuggest(nullptr, const_cast<WAVEFORMATEX*>(&format), &pcm, sizeof(pcm),
                               ACM_FORMATSUGGESTF_WFORMATTAG),
              0u);
    EXPECT_EQ(pcm.nChannels, format.nChannels);
    EXPECT_EQ(pcm.nSamplesPerSec, format.nSamplesPerSec);

    // In pieces of about a quarter second, whole blocks each, into a
    // destination sized from the stream's own estimate.
    HACMSTREAM stream = nullptr;
    WAVEFORMATEX src = format;
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, &src, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), 0u);
    DWORD total = 0;
    // The estimate for the complete data is kept to be compared with what the decoding really
    // produces.
    ASSERT_EQ(acmStreamSize(stream, static_cast<DWORD>(wave.data.size()), &total, ACM_STREAMSIZEF_SOURCE),
              0u);
    acmStreamClose(stream, 0);
    // A block size of 0 would divide by zero below and is treated as single bytes.
    const DWORD block = format.nBlockAlign ? format.nBlockAlign : 1;
    // A quarter of the average byte rate, cut down to whole blocks but at least one. With 44100
    // bytes a second and a block of 2 this gives 11025 / 2 * 2 = 11024.
    const size_t piece = std::max<size_t>(block, format.nAvgBytesPerSec / 4 / block * block);
    DWORD capacity = 0;
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, &src, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), 0u);
    ASSERT_EQ(acmStreamSize(stream, static_cast<DWORD>(piece), &capacity, ACM_STREAMSIZEF_SOURCE), 0u);
    acmStreamClose(stream, 0);
    // The extra 4608 frames leave room for a call that delivers more than the estimate for its own
    // piece, as can happen when a decoder completes data begun in the piece before.
    const StreamResult result = RunStream(src, pcm, wave.data, piece, capacity + 4608 * pcm.nBlockAlign);
    ASSERT_EQ(result.open, MMSYSERR_NOERROR);

    if (GetParam().exact) {
        // Exactly the samples the tool decodes, and the size the stream
        // promised for the whole file.
        EXPECT_EQ(result.output.size(), reference.size());
        EXPECT_TRUE(result.output == reference);
        EXPECT_EQ(total, reference.size());
    } else {
        // MPEG audio: every frame is decoded; the estimate covers it.
        ASSERT_GT(result.output.size(), 0u);
        EXPECT_EQ(result.output.size(), reference.size());
        EXPECT_GE(total, result.output.size());
        // The estimate may exceed the result by two frames of 1152 samples per channel at most,
        // which is 4608 bytes for 16-bit mono.
        EXPECT_LE(total, result.output.size() + 2 * 1152u * pcm.nBlockAlign);
        // The decoding sounds like the tool's: compare the signal energy.
        double diff = 0, energy = 0;
        // Half the byte count is the number of 16-bit samples, with the channels counted together.
        const size_t n = std::min(result.output.size(), reference.size()) / 2;
        const auto* a = reinterpret_cast<const int16_t*>(result.output.data());
        const auto* b = reinterpret_cast<const int16_t*>(reference.data());
        for (size_t i = 0; i < n; ++i) {
            // The difference of two samples can reach 65535, whose square overflows int, so one
            // factor is made a double before the multiplication.
            diff += (a[i] - b[i]) * double(a[i] - b[i]);
            energy += b[i] * double(b[i]);
        }
        // The squared error must stay below a ten-thousandth of the signal's energy, about 1
        // percent in amplitude: a signal of RMS 1000 allows an error of RMS 10. A silent reference
        // fails too, because the comparison is strict.
        EXPECT_LT(diff, energy * 1e-4);
    }
}

TEST_P(AcmDecode, ToEightBitsKeepsTheHighByte) {
    if (!GetParam().exact)
        return; // compared with the tool only where the decoding is exact
    mmtest::WaveFile wave;
    std::vector<BYTE> reference;
    if (!mmtest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    if (!MakeFixture(wave, reference))
        return;
    if (!GetParam().exact)
        GTEST_SKIP() << "compared with the tool only where the decoding is exact";
    const WAVEFORMATEX& format = wave.Format();
    const WAVEFORMATEX eight = Pcm(format.nSamplesPerSec, format.nChannels, 8);
    const StreamResult result = RunStream(format, eight, wave.data, wave.data.size(), 1 << 22);
    // One output byte for each 16-bit reference sample.
    ASSERT_EQ(result.output.size(), reference.size() / 2);
    for (size_t i = 0; i < result.output.size(); ++i) {
        const int16_t v = static_cast<int16_t>(reference[2 * i] | (reference[2 * i + 1] << 8));
        // The same mapping as in the PCM tests: the high byte, rounded down, plus 128. Decoding
        // straight to 8 bits must match decoding to 16 bits and then reducing.
        ASSERT_EQ(result.output[i], static_cast<BYTE>((v >> 8) + 128)) << i;
    }
}

// Runs each AcmDecode test once per table entry and names it after the codec instead of its index.
INSTANTIATE_TEST_SUITE_P(Formats, AcmDecode, ::testing::ValuesIn(kCodecCases),
                         [](const ::testing::TestParamInfo<CodecCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(AcmDecodeBlocks, APartBlockDecodesOnlyWithoutBlockAlignment) {
    if (!mmtest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    auto found = Fixtures().find("ima");
    ASSERT_TRUE(found != Fixtures().end() && found->second.ok);
    const mmtest::WaveFile& wave = found->second.wave;
    WAVEFORMATEX src = wave.Format();
    const DWORD block = src.nBlockAlign;
    // A mono IMA block opens with 4 bytes that hold its first sample, and each further 4 bytes
    // hold 8 samples of 4 bits. A block of 512 gives 1 + 127 * 8 = 1017.
    const DWORD perBlock = 1 + (block - 4) / 4 * 8;
    ASSERT_GE(wave.data.size(), 2u * block);
    // Two whole blocks and 4 + 8 bytes of a third: its header sample and 16 more.
    std::vector<BYTE> data(wave.data.begin(), wave.data.begin() + 2 * block + 12);
    const WAVEFORMATEX pcm = Pcm(src.nSamplesPerSec, 1, 16);

    // The first call uses the two whole blocks. The second gets the remaining 12 bytes, uses none
    // of them and, being shorter than a piece, ends RunStream.
    const StreamResult aligned =
        RunStream(src, pcm, data, data.size(), 1 << 20, ACM_STREAMCONVERTF_BLOCKALIGN);
    EXPECT_EQ(aligned.output.size(), 2u * perBlock * 2);
    // Without the flag the 12 bytes are decoded as well: 1 header sample and 2 * 8 more make the
    // 17 expected here.
    const StreamResult loose = RunStream(src, pcm, data, data.size(), 1 << 20, 0);
    EXPECT_EQ(loose.output.size(), (2u * perBlock + 17) * 2);
    // The part block may only add samples at the end; those of the whole blocks must stay the
    // same.
    EXPECT_TRUE(std::equal(aligned.output.begin(), aligned.output.end(), loose.output.begin()));

    HACMSTREAM stream = nullptr;
    WAVEFORMATEX dst = pcm;
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, &src, &dst, nullptr, 0, 0, 0), 0u);
    DWORD size = 0;
    ASSERT_EQ(acmStreamSize(stream, static_cast<DWORD>(data.size()), &size, ACM_STREAMSIZEF_SOURCE), 0u);
    // The size query carries no alignment flag and counts the part block, in agreement with the
    // unaligned conversion.
    EXPECT_EQ(size, (2u * perBlock + 17) * 2);
    // In the other direction, room for exactly two decoded blocks has to give two source blocks,
    // with no rounding up to a third.
    ASSERT_EQ(acmStreamSize(stream, 2 * perBlock * 2, &size, ACM_STREAMSIZEF_DESTINATION), 0u);
    EXPECT_EQ(size, 2 * block);
    acmStreamClose(stream, 0);
}

TEST(AcmDecodeBlocks, DamagedDataDecodesWithoutHarm) {
    // Random bytes in every decodable format: the stream survives and gives
    // the frame count its blocks promise.
    struct Case {
        WORD tag, channels, align, bits;
        DWORD rate;
    };
    const Case cases[] = {
        {WAVE_FORMAT_IMA_ADPCM, 2, 512, 4, 22050}, {WAVE_FORMAT_ADPCM, 1, 256, 4, 11025},
        {WAVE_FORMAT_GSM610, 1, 65, 0, 8000},      {WAVE_FORMAT_ALAW, 1, 1, 8, 8000},
        {WAVE_FORMAT_MPEGLAYER3, 2, 1, 0, 44100},  {WAVE_FORMAT_MPEG, 2, 1, 0, 44100},
    };
    std::vector<BYTE> noise(20000);
    uint32_t seed = 12345;
    for (BYTE& b : noise) {
        // A linear congruential generator with a fixed seed, so a failure repeats with the same
        // bytes. The unsigned product wraps modulo 2^32, and the byte is taken from the upper half
        // because the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<BYTE>(seed >> 16);
    }
    // Plant a few MPEG frame headers among the noise.
    for (size_t at : {100u, 5000u, 9000u}) {
        noise[at] = 0xFF;
        noise[at + 1] = 0xFB;
        noise[at + 2] = 0x90;
        noise[at + 3] = 0x00;
    }
    for (const Case& c : cases) {
        // cbSize stays 0, so the ADPCM formats come without the extra data that usually follows
        // the structure, and the stream still has to open.
        WAVEFORMATEX src{};
        src.wFormatTag = c.tag;
        src.nChannels = c.channels;
        src.nSamplesPerSec = c.rate;
        src.nBlockAlign = c.align;
        src.wBitsPerSample = c.bits;
        src.nAvgBytesPerSec = 16000;
        const WAVEFORMATEX pcm = Pcm(c.rate, c.channels, 16);
        // 3000 is not a multiple of the larger block sizes, so leftovers have to be offered again:
        // with blocks of 512, five are used and 440 bytes return with the next piece.
        const StreamResult result = RunStream(src, pcm, noise, 3000, 1 << 20);
        ASSERT_EQ(result.open, MMSYSERR_NOERROR) << c.tag;
        EXPECT_EQ(result.output.size() % pcm.nBlockAlign, 0u);
        // The count can be foretold only for formats with fixed blocks. For MPEG it depends on
        // which bytes of the noise are accepted as frames, so whole output frames are all that is
        // checked.
        if (c.tag != WAVE_FORMAT_MPEG && c.tag != WAVE_FORMAT_MPEGLAYER3) {
            HACMSTREAM stream = nullptr;
            WAVEFORMATEX s = src, d = pcm;
            ASSERT_EQ(acmStreamOpen(&stream, nullptr, &s, &d, nullptr, 0, 0, 0), 0u);
            DWORD size = 0;
            // The tail is cut off here because RunStream converts whole blocks only: 20000 bytes
            // in blocks of 512 count as 39 blocks, or 19968 bytes. A flag value of 0 means that
            // the length given is that of the source.
            acmStreamSize(stream, static_cast<DWORD>(noise.size() / c.align * c.align), &size, 0);
            EXPECT_EQ(result.output.size(), size) << c.tag;
            acmStreamClose(stream, 0);
        }
    }
}

} // namespace
