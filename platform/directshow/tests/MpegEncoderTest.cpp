// The MPEG encoder filter's settings and inputs: which encoder blocks it
// takes, and which video and sound types its two pins accept.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/directshow/filters/MpegEncoder.h"
#include "platform/directshow/core/ComPtr.h"
#include "platform/directshow/tests/DShowTestSupport.h"

using namespace dstest;
using kn::dshow::ComPtr;

namespace {

// Fields are 4-byte values counted from the start of the block, so field 12 lies at byte 48.
// memcpy is used because a BYTE array need not be aligned for a LONG.
void Put(BYTE* block, int field, LONG value) { std::memcpy(block + 4 * field, &value, 4); }

// Returns pin n in enumeration order, counting from 0, and null when there are fewer. The
// direction is not looked at, so callers rely on the video input coming first and the audio input
// second.
ComPtr<IPin> Input(IBaseFilter* filter, int n) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(pins.Put());
    for (ComPtr<IPin> pin; pins->Next(1, pin.Put(), nullptr) == S_OK;)
        if (n-- == 0)
            return pin;
    return nullptr;
}

} // namespace

TEST(MpegEncoderTest, BlocksOutOfRangeAreRefusedAndTheOldOneKept) {
    ComScope com;
    ComPtr<IBaseFilter> encoder;
    ASSERT_EQ(CoCreateInstance(CLSID_MpegEncoderFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               encoder.PutVoid()),
              S_OK);
    auto settings = encoder.As<IMpegEncoderSettings>(IID_IMpegEncoderSettings);
    ASSERT_TRUE(settings);
    ASSERT_TRUE(encoder.As<IFileSinkFilter>(IID_IFileSinkFilter));
    BYTE good[MPEG_ENCODER_BLOCK_BYTES];
    ASSERT_EQ(settings->GetEncoderBlock(good), S_OK);
    // A block read from the filter must be accepted unchanged, otherwise the cases below could
    // fail for a reason other than the field they alter.
    EXPECT_EQ(settings->SetEncoderBlock(good), 0) << "its own defaults";
    // Each row alters one field of the good block. Neighbouring values mark a limit: field 3 takes
    // 5 and refuses 6, field 12 takes 9 and refuses 10.
    struct Case {
        int field;
        LONG value;
        bool taken;
    } cases[] = {{0, 35, true}, {0, 0, false},      {2, 1, true},      {2, 2, false},     {3, 5, true},
                 {3, 6, false}, {4, 0, false},      {11, 3, true},     {11, 4, false},    {12, 9, true},
                 {12, 10, false}, {13, 48000, true}, {13, 32000, false}};
    for (const Case& c : cases) {
        BYTE block[MPEG_ENCODER_BLOCK_BYTES];
        std::memcpy(block, good, sizeof block);
        Put(block, c.field, c.value);
        EXPECT_EQ(settings->SetEncoderBlock(block) == 0, c.taken) << c.field << " = " << c.value;
        BYTE now[MPEG_ENCODER_BLOCK_BYTES];
        settings->GetEncoderBlock(now);
        // The block is read back whole and compared byte by byte, so a refused block that was
        // stored even in part would show.
        EXPECT_EQ(std::memcmp(now, c.taken ? block : good, sizeof now), 0);
        // Puts the defaults back, because the next refused row is compared with the good block and
        // not with the last one taken.
        settings->SetEncoderBlock(good);
    }
    EXPECT_NE(settings->SetEncoderBlock(nullptr), 0);
}

TEST(MpegEncoderTest, ThePinsTakeWholeMacroblocksAndPcm) {
    ComScope com;
    ComPtr<IBaseFilter> encoder;
    ASSERT_EQ(CoCreateInstance(CLSID_MpegEncoderFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               encoder.PutVoid()),
              S_OK);
    ComPtr<IPin> video = Input(encoder.Get(), 0), audio = Input(encoder.Get(), 1);
    ASSERT_TRUE(video && audio);
    // Sizes must be multiples of 16 in both directions: 352 x 288 is 22 x 18 macroblocks, while
    // 100 x 75 fits neither way. The height of -288 shows that the sign does not matter to that
    // rule. The last row has a fitting size, but its 32 bits contradict the RGB24 subtype.
    struct Size {
        LONG w, h;
        const GUID* subtype;
        WORD bits;
        bool taken;
    } sizes[] = {{320, 240, &MEDIASUBTYPE_YUY2, 16, true},  {352, -288, &MEDIASUBTYPE_RGB24, 24, true},
                 {320, 240, &MEDIASUBTYPE_RGB32, 32, true}, {100, 75, &MEDIASUBTYPE_YUY2, 16, false},
                 {320, 240, &MEDIASUBTYPE_RGB24, 32, false}};
    for (const Size& s : sizes) {
        CMediaType mt;
        mt.SetType(&MEDIATYPE_Video);
        mt.SetSubtype(s.subtype);
        mt.SetFormatType(&FORMAT_VideoInfo);
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        // The format buffer is cleared so that the fields not set below, such as the frame time
        // and the rectangles, are zero and not leftover memory.
        std::memset(vih, 0, sizeof *vih);
        vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih->bmiHeader.biWidth = s.w;
        vih->bmiHeader.biHeight = s.h;
        vih->bmiHeader.biBitCount = s.bits;
        EXPECT_EQ(video->QueryAccept(&mt) == S_OK, s.taken) << s.w << " x " << s.h;
    }
    // Each refused row departs from accepted PCM in one respect: 8-bit samples, a rate of 22050,
    // or a format tag that is not PCM.
    struct Sound {
        WORD tag, channels, bits;
        DWORD rate;
        bool taken;
    } sounds[] = {{WAVE_FORMAT_PCM, 2, 16, 48000, true}, {WAVE_FORMAT_PCM, 1, 16, 32000, true},
                  {WAVE_FORMAT_PCM, 2, 8, 44100, false}, {WAVE_FORMAT_PCM, 2, 16, 22050, false},
                  {2, 2, 16, 44100, false}};
    for (const Sound& s : sounds) {
        // Byte rate and block size are derived from the row, so a refusal cannot come from a
        // record that contradicts itself. 48000 Hz, 2 channels and 16 bits give 192000 bytes/s and
        // blocks of 4 bytes.
        WAVEFORMATEX wf{s.tag, s.channels, s.rate, s.rate * s.channels * s.bits / 8,
                        static_cast<WORD>(s.channels * s.bits / 8), s.bits, 0};
        CMediaType mt;
        CreateAudioMediaType(&wf, &mt, TRUE);
        EXPECT_EQ(audio->QueryAccept(&mt) == S_OK, s.taken) << s.rate << " " << s.bits;
    }
}
