/*
 * Writes AVI files through the AVIFile calls, reads them back and compares the result with the
 * frames and sound that went in. WriteMovie makes most of the files from computed pictures and
 * keeps a copy of its input in a Written, against which the tests check exactly or, for lossy
 * compressors, by signal-to-noise ratio. Where ffprobe and ffmpeg are installed they act as a
 * second reader and as a source of files from elsewhere. Writing follows one order: create the
 * stream, set its format, write, release the streams, then release the file, and only then is the
 * file read. The later tests cover damaged files, a full disk, extra chunks and files over one
 * gigabyte.
 */
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/Files.h"
#include "platform/mm/AviFile.h"
#include "platform/mm/tests/MmTestSupport.h"

namespace {

// Reads exactly four characters, so shorter codes carry their blank, as in "DIB ".
DWORD Code(const char* text) {
    return mmioFOURCC(text[0], text[1], text[2], text[3]);
}

// The folder is shared by the tests here, so two that use the same leaf would overwrite each
// other's file.
std::string Scratch(const std::string& leaf) {
    return mmtest::FixtureFolder() + "/" + leaf;
}

// Stride of a bottom-up bitmap row.
int Stride(int width, int bits) {
    // Rounds a row up to whole 32-bit words. 13 pixels of 8 bits are 104 bits, (104 + 31) / 32 = 4
    // words, so 16 bytes with 3 of padding.
    return ((width * bits + 31) / 32) * 4;
}

// An 8-bit frame whose pixels depend on the frame number, with zero row
// padding.
std::vector<BYTE> Frame8(int width, int height, int n) {
    // The buffer starts as zeros and the loops touch only real pixels, so the padding stays zero.
    // The tests compare whole frames with memcmp and depend on that.
    std::vector<BYTE> bits(static_cast<size_t>(Stride(width, 8)) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bits[static_cast<size_t>(y) * Stride(width, 8) + x] =
                static_cast<BYTE>((x * 7 + y * 13 + n * 29) & 0xFF);
    return bits;
}

// Smooth waves and a ramp that drift with the frame number, a picture lossy compressors can hold
// well enough for Psnr24 to be a fair measure.
std::vector<BYTE> Frame24(int width, int height, int n) {
    std::vector<BYTE> bits(static_cast<size_t>(Stride(width, 24)) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            BYTE* p = &bits[static_cast<size_t>(y) * Stride(width, 24) + 3 * x];
            // The constants keep each channel inside a byte before the cast: this one runs from 0
            // to 200, the next from 30 to below 210 and the last from 38 to 218.
            p[0] = static_cast<BYTE>(60 + 100 * std::sin((x + n * 2) / 9.0) + 40);
            p[1] = static_cast<BYTE>(30 + 180.0 * y / height);
            p[2] = static_cast<BYTE>(128 + 90 * std::cos((x - y + n) / 11.0));
        }
    return bits;
}

// Peak signal-to-noise ratio in decibels, higher being closer. If every channel were off by 10,
// the mean square would be 100 and the result 10 * log10(65025 / 100), about 28. Both pictures
// must be 24-bit with the same padded rows.
double Psnr24(const BYTE* a, const BYTE* b, int width, int height) {
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x) {
            // Rows are found by their stride, but only width * 3 bytes of each are compared, so
            // padding does not count.
            const double d = a[static_cast<size_t>(y) * Stride(width, 24) + x] -
                             b[static_cast<size_t>(y) * Stride(width, 24) + x];
            sum += d * d;
        }
    // Equal pictures have no error to divide by, so they get a fixed high value.
    if (sum == 0)
        return 100;
    return 10 * std::log10(255.0 * 255.0 / (sum / (width * height * 3.0)));
}

// A bitmap header with a 256-colour table: 1,064 bytes for 8 bits.
std::vector<BYTE> BitmapFormat(int width, int height, int bits) {
    // Only 8-bit pictures carry a colour table. For other depths the format is the 40-byte header
    // alone, and the pixels of a decoded frame then start at offset 40.
    std::vector<BYTE> format(sizeof(BITMAPINFOHEADER) + (bits == 8 ? 1024 : 0), 0);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    header.biSizeImage = static_cast<DWORD>(Stride(width, bits) * height);
    if (bits == 8) {
        header.biClrUsed = 256;
        for (int i = 0; i < 256; ++i) {
            // Blue rises, green falls and red climbs three times as fast, wrapping at 256, so
            // entry 100 is 100, 155, 44. Swapped channels or a shifted table would show.
            RGBQUAD q{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0};
            std::memcpy(format.data() + sizeof(header) + 4 * i, &q, 4);
        }
    }
    // Copied last, because the colour count is filled in above only for 8 bits.
    std::memcpy(format.data(), &header, sizeof(header));
    return format;
}

// The derived fields follow from the arguments: 22050 Hz, 2 channels and 16 bits give a block of 2
// * 16 / 8 = 4 bytes and 88,200 bytes a second.
WAVEFORMATEX Pcm(int rate, int channels, int bits) {
    WAVEFORMATEX wf{};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = static_cast<WORD>(channels);
    wf.nSamplesPerSec = static_cast<DWORD>(rate);
    wf.wBitsPerSample = static_cast<WORD>(bits);
    wf.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
    return wf;
}

// Writes frames through a compressing stream with the handler (an
// uncompressed one passes them through) and, when given, PCM sound in
// pieces between the frames.
struct Written {
    // The frames as they were handed in, before any compression, so frames[n] is what decoding
    // frame n should come close to.
    std::vector<std::vector<BYTE>> frames;
    std::vector<BYTE> sound;
};

// Fills `written` as it goes, in file order. `bits` is 8 or 24, since those are the pictures it
// can make. A null `wave` means no sound stream at all, and a `keyEvery` of 0 leaves the spacing
// of key frames to the compressor.
void WriteMovie(const std::string& name, DWORD handler, int width, int height, int bits, int frames,
                const WAVEFORMATEX* wave, Written& written, DWORD keyEvery = 0) {
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, name.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    AVISTREAMINFOW info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = handler;
    // Rate over scale gives 25 frames a second. The sound pieces below are cut to match.
    info.dwScale = 1;
    info.dwRate = 25;
    info.rcFrame = {0, 0, width, height};
    PAVISTREAM raw = nullptr, video = nullptr, audio = nullptr;
    ASSERT_EQ(AVIFileCreateStream(file, &raw, &info), AVIERR_OK);
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = handler;
    options.dwQuality = 9000;
    options.dwKeyFrameEvery = keyEvery;
    // The spacing counts only together with its flag, so the flag is set just when a spacing was
    // asked for.
    options.dwFlags = AVICOMPRESSF_VALID | (keyEvery ? AVICOMPRESSF_KEYFRAMES : 0);
    // `video` wraps `raw`: frames written to the first are compressed and stored in the second.
    // The format and the frames therefore go to `video`, and both need a release.
    ASSERT_EQ(AVIMakeCompressedStream(&video, raw, &options, nullptr), AVIERR_OK);
    std::vector<BYTE> format = BitmapFormat(width, height, bits);
    // The format describes the uncompressed pictures and has to be set before the first frame is
    // written.
    ASSERT_EQ(AVIStreamSetFormat(video, 0, format.data(), static_cast<LONG>(format.size())), AVIERR_OK);
    for (int n = 0; n < frames; ++n) {
        std::vector<BYTE> frame = bits == 8 ? Frame8(width, height, n) : Frame24(width, height, n);
        ASSERT_EQ(
            AVIStreamWrite(video, n, 1, frame.data(), static_cast<LONG>(frame.size()), 0, nullptr, nullptr),
            AVIERR_OK);
        written.frames.push_back(frame);
        // One piece of sound follows each frame, so the two streams are interleaved in the file.
        if (wave) {
            if (!audio) {
                // The sound stream starts after the first frame, as the
                // converter makes it.
                AVISTREAMINFOW a{};
                a.fccType = streamtypeAUDIO;
                // Rate over scale is again units per second: 88200 / 4 = 22050. With the block as
                // sample size, one unit of the stream is one sample frame.
                a.dwScale = wave->nBlockAlign;
                a.dwRate = wave->nAvgBytesPerSec;
                a.dwSampleSize = wave->nBlockAlign;
                ASSERT_EQ(AVIFileCreateStream(file, &audio, &a), AVIERR_OK);
                WAVEFORMATEX copy = *wave;
                ASSERT_EQ(AVIStreamSetFormat(audio, 0, &copy, sizeof(copy)), AVIERR_OK);
            }
            // The sound of one frame's time: 22050 / 25 = 882 units, or 320 at 8000 Hz.
            const int samples = static_cast<int>(wave->nSamplesPerSec / 25);
            std::vector<BYTE> piece(static_cast<size_t>(samples) * wave->nBlockAlign);
            // The values continue from piece to piece because they depend on the position in the
            // whole sound. They repeat after 251 bytes, and a piece of 3,528 bytes moves 14 places
            // along that cycle, so lost or swapped pieces do not match.
            for (size_t i = 0; i < piece.size(); ++i)
                piece[i] = static_cast<BYTE>((written.sound.size() + i) * 31 % 251);
            LONG put = 0;
            // The start is 0 for each piece, yet the sound must be appended in the order of the
            // calls. The reading test relies on that.
            ASSERT_EQ(AVIStreamWrite(audio, 0, samples, piece.data(), static_cast<LONG>(piece.size()),
                                     AVIIF_KEYFRAME, &put, nullptr),
                      AVIERR_OK);
            EXPECT_EQ(put, samples);
            // Added only after the piece is made, since its values were computed from the old
            // size.
            written.sound.insert(written.sound.end(), piece.begin(), piece.end());
        }
    }
    AVIStreamRelease(video);
    AVIStreamRelease(raw);
    AVIStreamRelease(audio);
    // The streams are released first, and a count of 0 shows that nothing holds the file any more
    // and it is finished.
    EXPECT_EQ(AVIFileRelease(file), 0u);
}

// ffprobe's view of the first video or audio stream: its packet count and
// the flags of each packet ("K_" for key frames).
struct Probe {
    // -1 says that ffprobe failed, which is different from a stream with 0 packets.
    int packets = -1;
    std::string flags;
    std::string codec;
};

// `which` is ffprobe's stream selector, such as "v:0" for the first video stream. The answer is
// plain lines, one per packet with its flags and one with the codec's name.
Probe ProbeStream(const std::string& name, const char* which) {
    Probe probe;
    std::string text;
    if (mmtest::RunTool({"ffprobe", "-v", "error", "-select_streams", which, "-show_entries",
                         "packet=flags:stream=codec_name", "-of", "csv=p=0", name},
                        &text) != 0)
        return probe;
    probe.packets = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line break still counts.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // The first letter tells the lines apart: packet flags begin with 'K' or '_', while codec
        // names are in lower case. Only that letter is kept, so six key frames give "KKKKKK".
        if (!line.empty() && (line[0] == 'K' || line[0] == '_')) {
            ++probe.packets;
            probe.flags.push_back(line[0]);
        } else if (!line.empty()) {
            probe.codec = line;
        }
        start = end + 1;
    }
    return probe;
}

// 13 pixels of 8 bits need 3 bytes of padding a row, so a mix-up of width and stride cannot pass,
// and without compression every byte has to come back.
TEST(AviFile, EightBitOddWidthWithSoundRoundTripsExactly) {
    const std::string name = Scratch("pal8.avi");
    const WAVEFORMATEX wave = Pcm(22050, 2, 16);
    Written written;
    WriteMovie(name, Code("DIB "), 13, 7, 8, 5, &wave, written);

    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, name.c_str(), OF_READ, nullptr), AVIERR_OK);
    AVIFILEINFOW fileInfo{};
    ASSERT_EQ(AVIFileInfo(file, &fileInfo, sizeof(fileInfo)), AVIERR_OK);
    EXPECT_EQ(fileInfo.dwStreams, 2u);
    EXPECT_EQ(fileInfo.dwWidth, 13u);
    PAVISTREAM video = nullptr, audio = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), AVIERR_OK);
    ASSERT_EQ(AVIFileGetStream(file, &audio, streamtypeAUDIO, 0), AVIERR_OK);
    EXPECT_EQ(AVIStreamLength(video), 5);
    LONG size = 0;
    // A null buffer asks only for the size, here 40 bytes of header plus 256 colours of 4 bytes.
    ASSERT_EQ(AVIStreamReadFormat(video, 0, nullptr, &size), AVIERR_OK);
    EXPECT_EQ(size, 1064);
    std::vector<BYTE> format(static_cast<size_t>(size));
    ASSERT_EQ(AVIStreamReadFormat(video, 0, format.data(), &size), AVIERR_OK);
    EXPECT_EQ(format, BitmapFormat(13, 7, 8));

    PGETFRAME frames = AVIStreamGetFrameOpen(video, nullptr);
    ASSERT_NE(frames, nullptr);
    // Out of order: each frame is whole in itself.
    for (int n : {3, 0, 4, 1, 2}) {
        auto* dib = static_cast<const BYTE*>(AVIStreamGetFrame(frames, n));
        ASSERT_NE(dib, nullptr);
        BITMAPINFOHEADER header;
        std::memcpy(&header, dib, sizeof(header));
        EXPECT_EQ(header.biBitCount, 8);
        // A decoded frame is one block: the header, the colour table at 40 and the pixels at 1064.
        EXPECT_EQ(std::memcmp(dib + 40, format.data() + 40, 1024), 0) << "the palette";
        EXPECT_EQ(std::memcmp(dib + 1064, written.frames[static_cast<size_t>(n)].data(),
                              written.frames[static_cast<size_t>(n)].size()),
                  0)
            << "frame " << n;
    }
    // Frames are numbered 0 to 4, so 5 is the first one past the end.
    EXPECT_EQ(AVIStreamGetFrame(frames, 5), nullptr);
    AVIStreamGetFrameClose(frames);

    WAVEFORMATEX stored{};
    // `size` is the room on the way in and the length on the way out. It still holds 1064 from the
    // video format, so it is set again.
    size = sizeof(stored);
    ASSERT_EQ(AVIStreamReadFormat(audio, 0, &stored, &size), AVIERR_OK);
    // 16 bytes reach up to and including the bits per sample. The field after them is left out of
    // the comparison.
    EXPECT_EQ(std::memcmp(&stored, &wave, 16), 0);
    const LONG units = AVIStreamLength(audio);
    EXPECT_EQ(static_cast<size_t>(units) * 4, written.sound.size());
    // Convenient reads of a buffer that holds 1000 units at a time.
    std::vector<BYTE> sound;
    LONG at = 0;
    // Each read may return less than the buffer holds, so the position moves by what was
    // delivered. A read at the end succeeds with 0 samples, and that ends the loop.
    for (;;) {
        std::vector<BYTE> piece(4000);
        LONG bytes = 0, samples = 0;
        ASSERT_EQ(AVIStreamRead(audio, at, AVISTREAMREAD_CONVENIENT, piece.data(), 4000, &bytes, &samples),
                  AVIERR_OK);
        if (samples == 0)
            break;
        EXPECT_EQ(bytes, samples * 4);
        sound.insert(sound.end(), piece.begin(), piece.begin() + bytes);
        at += samples;
    }
    EXPECT_EQ(sound, written.sound);
    AVIStreamRelease(video);
    AVIStreamRelease(audio);
    AVIFileRelease(file);

    // The round trip has been checked by this point. What is left out without ffprobe is only the
    // outside opinion on the same file.
    if (!mmtest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe not installed";
    const Probe v = ProbeStream(name, "v:0");
    EXPECT_EQ(v.packets, 5);
    EXPECT_EQ(v.flags, "KKKKK");
    EXPECT_EQ(v.codec, "rawvideo");
    const Probe a = ProbeStream(name, "a:0");
    EXPECT_EQ(a.codec, "pcm_s16le");
    // One packet for each of the five pieces: the sound is stored in the chunks it was written in.
    EXPECT_EQ(a.packets, 5);
}

struct CompressorCase {
    const char* code;
    const char* ffprobeCodec;
    // 0 sets no spacing, and 3 asks for a key frame every third frame.
    DWORD keyEvery;
    const char* flags; // the key frames ffprobe sees; '?' as the compressor chooses
    bool interFrames;  // some frames must depend on others
    // In decibels as Psnr24 gives them. Each decoded frame must lie above it.
    double psnrFloor;
};

class AviCompressed : public ::testing::TestWithParam<CompressorCase> {};

// A frame is judged twice: ffprobe says which ones are key frames, and decoding shows that each
// still resembles its source.
TEST_P(AviCompressed, WrittenFilesCarryKeyFramesAndDecode) {
    const CompressorCase& c = GetParam();
    const std::string name = Scratch(std::string("comp-") + c.code + ".avi");
    Written written;
    WriteMovie(name, Code(c.code), 64, 48, 24, 6, nullptr, written, c.keyEvery);

    if (mmtest::HaveTool("ffprobe")) {
        const Probe v = ProbeStream(name, "v:0");
        EXPECT_EQ(v.codec, c.ffprobeCodec);
        EXPECT_EQ(v.packets, 6);
        // The loop below indexes both strings, so their lengths have to agree first.
        ASSERT_EQ(v.flags.size(), std::strlen(c.flags));
        for (size_t i = 0; i < v.flags.size(); ++i) {
            if (c.flags[i] != '?') {
                EXPECT_EQ(v.flags[i], c.flags[i]) << "frame " << i << " of " << v.flags;
            }
        }
        // Works in both directions: a compressor marked as interFrames must produce at least one
        // dependent frame, and one that is not must produce none.
        EXPECT_EQ(v.flags.find('_') != std::string::npos, c.interFrames) << v.flags;
    }
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, name.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM video = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), AVIERR_OK);
    AVISTREAMINFOW info{};
    AVIStreamInfo(video, &info, sizeof(info));
    EXPECT_EQ(info.fccHandler, Code(c.code));
    PGETFRAME frames = AVIStreamGetFrameOpen(video, nullptr);
    ASSERT_NE(frames, nullptr);
    // Frame 5 straight away (from the key frame before it), then in order.
    for (int n : {5, 0, 1, 2, 3, 4}) {
        auto* dib = static_cast<const BYTE*>(AVIStreamGetFrame(frames, n));
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(dib)->biBitCount, 24);
        // 24-bit frames have no colour table, so the pixels follow the 40-byte header.
        EXPECT_GT(Psnr24(dib + 40, written.frames[static_cast<size_t>(n)].data(), 64, 48), c.psnrFloor) << n;
    }
    AVIStreamGetFrameClose(frames);
    AVIStreamRelease(video);
    AVIFileRelease(file);
}

// MJPG keeps each frame complete in itself. For cvid the spacing of 3 fixes frames 0 and 3 as key
// frames, leaves the others open and asks for a lower ratio.
INSTANTIATE_TEST_SUITE_P(Compressors, AviCompressed,
                         ::testing::Values(CompressorCase{"MJPG", "mjpeg", 0, "KKKKKK", false, 28},
                                           CompressorCase{"cvid", "cinepak", 3, "K??K??", true, 20}),
                         [](const auto& info) { return std::string(info.param.code); });

// Files the ffmpeg tool writes, read with the packet count ffprobe gives.
struct ForeignCase {
    const char* name;
    // Placed after the inputs and before the output name, where ffmpeg applies them to the output.
    std::vector<std::string> options;
    bool sound;
};

class AviForeign : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(AviForeign, ReadsWhatFfprobeSees) {
    if (!mmtest::HaveTool("ffmpeg") || !mmtest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg not installed";
    const ForeignCase& c = GetParam();
    const std::string name = Scratch(std::string("ff-") + c.name + ".avi");
    // 1.2 s at 10 frames a second makes about 12 pictures. The test compares with ffprobe's count
    // instead of a fixed 12, as the encoder has the last word.
    std::vector<std::string> command = {
        "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=10:duration=1.2"};
    // The second input must be named before the codec options, which would otherwise be taken as
    // options for reading it.
    if (c.sound)
        command.insert(command.end(),
                       {"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=22050:duration=1.2"});
    command.insert(command.end(), c.options.begin(), c.options.end());
    command.push_back(name);
    ASSERT_EQ(mmtest::RunTool(command), 0);
    const Probe v = ProbeStream(name, "v:0");
    // Rules out both -1, where ffprobe failed, and 0, where an empty stream would make the checks
    // below pass for nothing.
    ASSERT_GT(v.packets, 0);

    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, name.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM video = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), AVIERR_OK);
    EXPECT_EQ(AVIStreamLength(video), v.packets);
    PGETFRAME frames = AVIStreamGetFrameOpen(video, nullptr);
    ASSERT_NE(frames, nullptr);
    for (LONG n = 0; n < AVIStreamLength(video); ++n)
        ASSERT_NE(AVIStreamGetFrame(frames, n), nullptr) << n;
    AVIStreamGetFrameClose(frames);
    if (c.sound) {
        PAVISTREAM audio = nullptr;
        ASSERT_EQ(AVIFileGetStream(file, &audio, streamtypeAUDIO, 0), AVIERR_OK);
        AVISTREAMINFOW info{};
        AVIStreamInfo(audio, &info, sizeof(info));
        const LONG units = AVIStreamLength(audio);
        EXPECT_GT(units, 0);
        LONG bytes = 0, samples = 0;
        // With no buffer the read only reports how many bytes and units it would deliver.
        ASSERT_EQ(AVIStreamRead(audio, 0, units, nullptr, 0, &bytes, &samples), AVIERR_OK);
        EXPECT_EQ(samples, units);
        // Bytes are units times the stream's own sample size, for plain PCM and for ADPCM alike.
        EXPECT_EQ(static_cast<DWORD>(bytes), units * info.dwSampleSize);
        AVIStreamRelease(audio);
    }
    AVIStreamRelease(video);
    AVIFileRelease(file);
}

// The cases mix codecs with complete frames and codecs without. With "-g 5" the mpeg4 file has
// frames between key frames that decode only after the ones before them.
INSTANTIATE_TEST_SUITE_P(
    Tools, AviForeign,
    ::testing::Values(
        ForeignCase{"mjpeg", {"-c:v", "mjpeg", "-q:v", "4"}, false},
        ForeignCase{"mpeg4", {"-c:v", "mpeg4", "-g", "5"}, false},
        ForeignCase{"cinepak", {"-c:v", "cinepak"}, false},
        ForeignCase{"rawpcm", {"-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le"}, true},
        ForeignCase{"rawadpcm", {"-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "adpcm_ms"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A valid small file, then damaged copies of it: cut short at many
// lengths and with counts and sizes overwritten. Opening and reading
// every frame and all sound must end with a result, never a crash.
void ReadEverything(const std::string& name) {
    // Checks nothing itself: any error is a fine outcome, and the test passes if the process
    // survives. Each thing that opened is still released.
    PAVIFILE file = nullptr;
    if (AVIFileOpen(&file, name.c_str(), OF_READ, nullptr) != AVIERR_OK)
        return;
    AVIFILEINFOW info{};
    AVIFileInfo(file, &info, sizeof(info));
    // A stream that cannot be had is skipped, so the other one is still tried.
    for (DWORD type : {streamtypeVIDEO, streamtypeAUDIO}) {
        PAVISTREAM stream = nullptr;
        if (AVIFileGetStream(file, &stream, type, 0) != AVIERR_OK)
            continue;
        const LONG length = AVIStreamLength(stream);
        if (type == streamtypeVIDEO) {
            PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
            // `frames` is null when no decoder could be opened, and the loop then does not start.
            // Frames that fail to decode are passed over.
            for (LONG n = 0; frames && n < length; ++n)
                AVIStreamGetFrame(frames, n);
            if (frames)
                AVIStreamGetFrameClose(frames);
        } else {
            std::vector<BYTE> buffer(8192);
            for (LONG at = 0; at < length;) {
                LONG samples = 0;
                // An error or an empty read has to end the loop. The length comes from a damaged
                // file, so `at` might otherwise stop short of it for good.
                if (AVIStreamRead(stream, at, AVISTREAMREAD_CONVENIENT, buffer.data(), 8192, nullptr,
                                  &samples) != AVIERR_OK ||
                    samples == 0)
                    break;
                at += samples;
            }
        }
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
}

void WriteBytes(const std::string& name, const std::vector<BYTE>& bytes) {
    // "wb" empties an existing file, so bad.avi holds nothing of the previous damage.
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Gives the first place where the four bytes occur, or npos. Only the first four characters of
// `id` are compared, and the search runs over all bytes, not just chunk starts.
size_t Find(const std::vector<BYTE>& bytes, const char* id, size_t from = 0) {
    for (size_t i = from; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, id, 4) == 0)
            return i;
    return std::string::npos;
}

// Stores the value with the lowest byte first, as RIFF does: 0x7FFFFFF0 becomes F0 FF FF 7F. The
// four bytes from `at` must lie inside the vector.
void Put32(std::vector<BYTE>& bytes, size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<BYTE>(v >> (8 * i));
}

TEST(AviFile, DamagedFilesGiveErrorsNotCrashes) {
    const std::string good = Scratch("good.avi");
    const WAVEFORMATEX wave = Pcm(8000, 1, 16);
    Written written;
    WriteMovie(good, Code("MJPG"), 32, 16, 24, 4, &wave, written);
    const std::vector<BYTE> bytes = mmtest::ReadBytes(good);
    // Makes sure that the fixed cuts fall inside the file and the ones counted from its end do not
    // wrap below zero.
    ASSERT_GT(bytes.size(), 1000u);
    const std::string bad = Scratch("bad.avi");
    // The cuts run from an empty file through 11 bytes, one short of the 12-byte RIFF header, and
    // places in the headers to the middle and the very end.
    for (size_t cut : {size_t{0}, size_t{11}, size_t{40}, size_t{200}, bytes.size() / 2, bytes.size() - 20,
                       bytes.size() - 1}) {
        WriteBytes(bad, std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        ReadEverything(bad);
    }
    // A file cut inside its header list cannot be opened.
    WriteBytes(bad, std::vector<BYTE>(bytes.begin(), bytes.begin() + 100));
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpen(&file, bad.c_str(), OF_READ, nullptr), AVIERR_BADFORMAT);
    // A failed open must leave the pointer null. The variable is used again further down.
    EXPECT_EQ(file, nullptr);

    struct Patch {
        const char* id;
        // An offset of 4 is the chunk's size and 8 its first data byte. The stream count sits 24
        // bytes into the avih data, hence 32. A list's size stands before its name, so for "movi"
        // the offset is negative.
        long offset; // from the identifier
        DWORD value;
    };
    const Patch patches[] = {
        {"avih", 32, 0xFFFFFFFF}, // stream count
        {"strf", 4, 0x7FFFFFF0},  // format size
        {"strf", 8, 0xFFFFFFFF},  // bitmap header size
        {"strf", 12, 0x7FFFFFFF}, // width
        {"strh", 4, 0xFFFFFFF0},  // stream header size
        {"idx1", 4, 0xFFFFFFF0},  // index size
        {"idx1", 16, 0x7FFFFFF0}, // first entry's offset
        {"idx1", 20, 0xFFFFFFF0}, // first entry's size
        {"movi", -4, 0xFFFFFFF0}, // the movi list's size
        {"00dc", 4, 0xFFFFFFF0},  // a frame chunk's size
    };
    for (const Patch& p : patches) {
        // Each patch starts from an intact copy, so the damages do not add up.
        std::vector<BYTE> copy = bytes;
        const size_t at = Find(copy, p.id);
        ASSERT_NE(at, std::string::npos) << p.id;
        Put32(copy, static_cast<size_t>(static_cast<long>(at) + p.offset), p.value);
        WriteBytes(bad, copy);
        ReadEverything(bad);
    }
    // Without idx1 the chunks are found by walking the movi list.
    std::vector<BYTE> walked = bytes;
    const size_t idx1 = Find(walked, "idx1");
    // Only the name changes. The size after it stays true, so a reader can still step over the
    // chunk.
    std::memcpy(walked.data() + idx1, "JUNK", 4);
    WriteBytes(bad, walked);
    ASSERT_EQ(AVIFileOpen(&file, bad.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM video = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), AVIERR_OK);
    EXPECT_EQ(AVIStreamLength(video), 4);
    PGETFRAME frames = AVIStreamGetFrameOpen(video, nullptr);
    ASSERT_NE(frames, nullptr);
    // The last frame, found without an index, must also decode.
    EXPECT_NE(AVIStreamGetFrame(frames, 3), nullptr);
    AVIStreamGetFrameClose(frames);
    AVIStreamRelease(video);
    AVIFileRelease(file);
}

// A file system that fills up while a movie is written (here a file size
// limit): the writes fail from there on, and the file closes around the
// frames written whole, with the index when there is room for it.
TEST(AviFile, AFullDiskKeepsTheFramesWrittenWhole) {
    const struct {
        const char* name;
        int width, height;
        // With their chunk headers about 21 of the larger frames fit into 200,000 bytes, and what
        // is left over easily takes 16 bytes of index for each. In 60,000 bytes there are around a
        // thousand of the small ones, whose index would need some 16,000 bytes more.
        rlim_t room;
        bool indexed;
    } cases[] = {
        {"room for the index", 64, 48, 200000, true},  // 9,216-byte frames: the lost one leaves room
        {"no room for the index", 4, 4, 60000, false}, // 48-byte frames: their index does not fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = Scratch(std::string("full-") + (c.indexed ? "indexed" : "bare") + ".avi");
        std::vector<std::vector<BYTE>> frames;
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // turns into a failed write, so it has to be ignored before the limit is set.
        void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before;
        // Only the soft limit is lowered. The hard one stays, so the old value can be set again
        // without special rights.
        limit.rlim_cur = c.room;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        PAVIFILE file = nullptr;
        PAVISTREAM video = nullptr;
        HRESULT failed = AVIERR_OK;
        // No ASSERT may stand between setting the limit and lifting it, as an early return would
        // leave the whole process limited. Failures are collected in `failed` and checked
        // afterwards.
        if (AVIFileOpen(&file, name.c_str(), OF_CREATE | OF_WRITE, nullptr) == AVIERR_OK) {
            AVISTREAMINFOW info{};
            info.fccType = streamtypeVIDEO;
            info.fccHandler = Code("DIB ");
            info.dwScale = 1;
            info.dwRate = 25;
            info.rcFrame = {0, 0, c.width, c.height};
            std::vector<BYTE> format = BitmapFormat(c.width, c.height, 24);
            if (AVIFileCreateStream(file, &video, &info) == AVIERR_OK &&
                AVIStreamSetFormat(video, 0, format.data(), static_cast<LONG>(format.size())) == AVIERR_OK) {
                // 5,000 is more than either limit can hold, so the loop ends with the first
                // refused frame.
                for (int n = 0; n < 5000 && failed == AVIERR_OK; ++n) {
                    std::vector<BYTE> frame = Frame24(c.width, c.height, n);
                    failed = AVIStreamWrite(video, n, 1, frame.data(), static_cast<LONG>(frame.size()),
                                            AVIIF_KEYFRAME, nullptr, nullptr);
                    // Only frames whose write succeeded are kept. They are exactly what the file
                    // must hold.
                    if (failed == AVIERR_OK)
                        frames.push_back(frame);
                }
            }
            // Closed while the limit is still in force, so finishing the file has to cope with the
            // same lack of room.
            AVIStreamRelease(video);
            AVIFileRelease(file);
        }
        // Lifted before the checks, since ffprobe would inherit the limit as a child process.
        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, oldHandler);
        ASSERT_NE(failed, AVIERR_OK) << "the limit was reached";
        ASSERT_GT(frames.size(), 10u);

        // The RIFF sizes what is in the file, and the file holds nothing
        // past the limit.
        std::ifstream stored(name, std::ios::binary);
        const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_LE(bytes.size(), c.room);
        DWORD riff = 0;
        std::memcpy(&riff, bytes.data() + 4, 4);
        // The RIFF size leaves out its own 8-byte header, hence the 8. A size still meant for the
        // lost frame would not match the file.
        EXPECT_EQ(riff + 8, bytes.size());
        static const BYTE kIdx1[] = {'i', 'd', 'x', '1'};
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), kIdx1, kIdx1 + 4) != bytes.end(), c.indexed);

        if (c.indexed) {
            PAVIFILE in = nullptr;
            ASSERT_EQ(AVIFileOpen(&in, name.c_str(), OF_READ, nullptr), AVIERR_OK);
            PAVISTREAM stream = nullptr;
            ASSERT_EQ(AVIFileGetStream(in, &stream, streamtypeVIDEO, 0), AVIERR_OK);
            // The frame that failed must not be counted, and the one before it must be complete.
            EXPECT_EQ(AVIStreamLength(stream), static_cast<LONG>(frames.size()));
            PGETFRAME get = AVIStreamGetFrameOpen(stream, nullptr);
            ASSERT_NE(get, nullptr);
            const size_t last = frames.size() - 1;
            auto* dib = static_cast<const BYTE*>(AVIStreamGetFrame(get, static_cast<LONG>(last)));
            ASSERT_NE(dib, nullptr);
            EXPECT_EQ(std::memcmp(dib + 40, frames[last].data(), frames[last].size()), 0) << "the last frame";
            AVIStreamGetFrameClose(get);
            AVIStreamRelease(stream);
            AVIFileRelease(in);
        }
        // Asked in both cases. Without the index, the packets have to be found from the chunks
        // themselves.
        if (mmtest::HaveTool("ffprobe")) {
            EXPECT_EQ(ProbeStream(name, "v:0").packets, static_cast<int>(frames.size()));
        }
    }
}

TEST(AviFile, ExtraDataChunksAreWrittenBeforeTheData) {
    const std::string name = Scratch("extra.avi");
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, name.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    // The body of a LIST: its type INFO, then a chunk ICMT of 3 bytes, "hi" with its closing zero.
    // That makes 15 bytes, an odd length on purpose of the format's padding rule, while the stored
    // size stays 15.
    BYTE body[] = {'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 3, 0, 0, 0, 'h', 'i', 0};
    // Written before any stream exists, and it still has to end up ahead of the movi list.
    ASSERT_EQ(AVIFileWriteData(file, mmioFOURCC('L', 'I', 'S', 'T'), body, sizeof(body)), AVIERR_OK);
    AVISTREAMINFOW info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = Code("DIB ");
    info.dwScale = 1;
    info.dwRate = 10;
    PAVISTREAM video = nullptr;
    ASSERT_EQ(AVIFileCreateStream(file, &video, &info), AVIERR_OK);
    std::vector<BYTE> format = BitmapFormat(8, 8, 24);
    ASSERT_EQ(AVIStreamSetFormat(video, 0, format.data(), static_cast<LONG>(format.size())), AVIERR_OK);
    for (int n = 0; n < 2; ++n) {
        std::vector<BYTE> frame = Frame24(8, 8, n);
        ASSERT_EQ(AVIStreamWrite(video, n, 1, frame.data(), static_cast<LONG>(frame.size()), AVIIF_KEYFRAME,
                                 nullptr, nullptr),
                  AVIERR_OK);
    }
    AVIStreamRelease(video);
    AVIFileRelease(file);

    const std::vector<BYTE> bytes = mmtest::ReadBytes(name);
    const size_t list = Find(bytes, "INFOICMT");
    ASSERT_NE(list, std::string::npos);
    // `list` points at the type, so the size lies 4 bytes before it and the name LIST 8 bytes
    // before it.
    EXPECT_EQ(std::memcmp(bytes.data() + list - 8, "LIST", 4), 0);
    // Looks at the lowest byte of the size only, which is enough for a value of 15.
    EXPECT_EQ(bytes[list - 4], sizeof(body));
    EXPECT_LT(list, Find(bytes, "movi"));
    if (!mmtest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe not installed";
    std::string text;
    ASSERT_EQ(mmtest::RunTool({"ffprobe", "-v", "error", "-show_entries", "format_tags=comment", "-of",
                               "default=nw=1:nk=1", name},
                              &text),
              0);
    // ffprobe shows ICMT as the comment tag, so the chunk is not just present but readable by
    // others.
    EXPECT_EQ(text, "hi\n");
}

// A file past 1 GiB goes on in AVIX parts with OpenDML indexes. It takes
// a second or two to write, so it runs only where the disk has room.
TEST(AviFile, FilesPastOneGigabyteUseOpenDmlIndexes) {
    ULARGE_INTEGER free{};
    // 4 GiB is several times the file's size, so the test does not fill the disk for others.
    if (!GetDiskFreeSpaceEx(mmtest::FixtureFolder().c_str(), &free, nullptr, nullptr) ||
        free.QuadPart < (4ull << 30))
        GTEST_SKIP() << "not enough disk space";
    const std::string name = Scratch("big.avi");
    // A frame of 512 * 512 * 4 bytes is exactly 1 MiB, so 1,100 frames make about 1.07 GiB and go
    // 76 frames past the first gigabyte.
    constexpr int kWidth = 512, kHeight = 512, kFrames = 1100;
    {
        PAVIFILE file = nullptr;
        ASSERT_EQ(AVIFileOpen(&file, name.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
        AVISTREAMINFOW info{};
        info.fccType = streamtypeVIDEO;
        info.dwScale = 1;
        info.dwRate = 25;
        PAVISTREAM video = nullptr;
        ASSERT_EQ(AVIFileCreateStream(file, &video, &info), AVIERR_OK);
        std::vector<BYTE> format = BitmapFormat(kWidth, kHeight, 32);
        ASSERT_EQ(AVIStreamSetFormat(video, 0, format.data(), static_cast<LONG>(format.size())), AVIERR_OK);
        std::vector<BYTE> frame(static_cast<size_t>(kWidth) * kHeight * 4, 0);
        for (int n = 0; n < kFrames; ++n) {
            // Only the first four bytes change. They carry the frame's number, by which the
            // reading below recognises it.
            std::memcpy(frame.data(), &n, sizeof(n));
            ASSERT_EQ(AVIStreamWrite(video, n, 1, frame.data(), static_cast<LONG>(frame.size()),
                                     AVIIF_KEYFRAME, nullptr, nullptr),
                      AVIERR_OK);
        }
        AVIStreamRelease(video);
        AVIFileRelease(file);
    }
    // Both names belong to the headers at the front, so the first 64 KiB are enough and the
    // gigabyte behind them is not loaded. The vector shrinks to what was really read.
    const std::vector<BYTE> head = [&] {
        std::vector<BYTE> bytes(1 << 16);
        FILE* f = std::fopen(name.c_str(), "rb");
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        return bytes;
    }();
    EXPECT_NE(Find(head, "indx"), std::string::npos);
    EXPECT_NE(Find(head, "odmldmlh"), std::string::npos);

    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, name.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM video = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), AVIERR_OK);
    EXPECT_EQ(AVIStreamLength(video), kFrames);
    // The first and the last frame, and two neighbours just below the 1,024 frames that make up
    // one gigabyte.
    for (int n : {0, 1019, 1020, kFrames - 1}) {
        int stored = -1;
        std::vector<BYTE> frame(static_cast<size_t>(kWidth) * kHeight * 4);
        LONG bytes = 0;
        // Reads the stored bytes without a decoder, which works here because the frames are
        // uncompressed.
        ASSERT_EQ(AVIStreamRead(video, n, 1, frame.data(), static_cast<LONG>(frame.size()), &bytes, nullptr),
                  AVIERR_OK);
        EXPECT_EQ(bytes, kWidth * kHeight * 4);
        std::memcpy(&stored, frame.data(), sizeof(stored));
        EXPECT_EQ(stored, n);
    }
    AVIStreamRelease(video);
    AVIFileRelease(file);
    if (mmtest::HaveTool("ffprobe")) {
        std::string text;
        // "-count_packets" makes ffprobe go through the whole file and count, instead of trusting
        // a number in the header.
        ASSERT_EQ(mmtest::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                                   "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", name},
                                  &text),
                  0);
        EXPECT_EQ(std::stoi(text), kFrames);
    }
    // Removed at once, as over a gigabyte is too much to leave in the folder.
    DeleteFile(name.c_str());
}

} // namespace
