// The video file library against the ffmpeg tool, on generated 720 x 576
// frames at 25 fps:
//  - an image sequence of PNG files written through zVideoSaveVideo (the
//    image-sequence plug-in) and read back through zVideoReadVideo, and
//    the same frames written and read by `ffmpeg -f image2`;
//  - an ASF file encoded through the ASF kit (WMV2 video and WMAv2 sound
//    of profile 0: 768 and 128 kbit/s) and by `ffmpeg -c:v wmv2 -c:a wmav2`
//    at the same bit rates and key-frame distance.
// ffmpeg runs with one thread, as the library does, and its PNG writer
// filters rows adaptively (-pred mixed), as the library's does. Prints times, the
// ratios (ffmpeg's time / ours: above 1 is faster than ffmpeg), file sizes
// and the PSNR of both ASF files against the source frames.
//
// Usage: bench_vio [frames]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/BenchTimer.h"
#include "platform/codecs/asfkit/AsfKit.h"
#include "platform/kernel/Profile.h"
#include "platform/suite/z32video/Z32Video.h"

namespace fs = std::filesystem;

namespace {

// 720 * 3 = 2160 is a multiple of 4, so the packed rows already meet the 4-byte row alignment of a
// DIB. A width that breaks this would need padding in ToDib and in the row comparison in main.
constexpr int kWidth = 720, kHeight = 576, kStride = kWidth * 3;
constexpr int kRate = 25, kSampleRate = 44100;
// Set once in main before anything reads it; Host and KitSource report or check the length against
// it.
int g_frames = 250;

// Frame f, rows top-down, B, G, R: soft gradients with moving bars and a
// moving disc, so that both PNG and the video codec have real work.
void MakeFrame(int f, BYTE* out) {
    // The centre stays within x 110 to 610 and y 108 to 468, so the disc of radius 90 is never cut
    // by the frame's edge.
    const double cx = 360 + 250 * std::sin(f * 0.05), cy = 288 + 180 * std::cos(f * 0.037);
    for (int y = 0; y < kHeight; ++y) {
        BYTE* row = out + static_cast<size_t>(y) * kStride;
        for (int x = 0; x < kWidth; ++x) {
            int r = (x * 255) / kWidth, g = (y * 255) / kHeight, b = ((x + y + 4 * f) / 3) & 0xFF;
            // Bars are 40 pixels wide and repeat every 200, moving left by 3 pixels a frame:
            // columns 0 to 39 and 200 to 239 at f = 0, 197 to 236 at f = 1.
            if (((x + 3 * f) / 40) % 5 == 0)
                r = 255 - r, b = 40;
            const double dx = x - cx, dy = y - cy;
            // Tested after the bars, so the disc covers them. Its green runs from 220 down to 189
            // and starts again every 32 rows.
            if (dx * dx + dy * dy < 90 * 90)
                r = 250, g = 220 - (y & 31), b = 30;
            row[3 * x] = static_cast<BYTE>(b);
            row[3 * x + 1] = static_cast<BYTE>(g);
            row[3 * x + 2] = static_cast<BYTE>(r);
        }
    }
}

// The two amplitudes add up to at most 12000, so the cast to 16 bits cannot overflow. The channels
// differ in pitch, about 330 Hz for channel 0 and 218 Hz for channel 1.
int16_t Sample(int64_t i, int channel) {
    return static_cast<int16_t>(9000 * std::sin(i * (channel ? 0.031 : 0.047)) + 3000 * std::sin(i * 0.0011));
}

struct Movie {
    std::vector<BYTE> frames;     // all frames, top-down B, G, R
    std::vector<int16_t> samples; // interleaved stereo
    // The cast comes first so that the whole product is 64-bit on a 64-bit build: at 1,244,160
    // bytes a frame, an int would overflow from frame 1727 on.
    const BYTE* Frame(int f) const { return frames.data() + static_cast<size_t>(f) * kStride * kHeight; }
    int64_t SampleFrames() const { return static_cast<int64_t>(samples.size() / 2); }
};

// A packed bottom-up bitmap of frame f.
void ToDib(const Movie& m, int f, std::vector<BYTE>& dib) {
    // Zeroes the header too, so the fields not set below stay 0, among them biCompression, which
    // means uncompressed RGB. The header pointer is taken after this call because assign may move
    // the buffer.
    dib.assign(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(kStride) * kHeight, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    h->biSize = sizeof *h;
    h->biWidth = kWidth;
    h->biHeight = kHeight;
    h->biPlanes = 1;
    h->biBitCount = 24;
    h->biSizeImage = static_cast<DWORD>(kStride) * kHeight;
    const BYTE* src = m.Frame(f);
    // A positive biHeight means the bottom row comes first, so source row 0 lands in row 575 of
    // the bitmap.
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(dib.data() + sizeof *h + static_cast<size_t>(kHeight - 1 - y) * kStride,
                    src + static_cast<size_t>(y) * kStride, kStride);
}

// The host of zVideoSaveVideo: frames only.
const Movie* g_movie = nullptr;
// Holds the picture last handed out by Host. The next frame request overwrites it, so a returned
// pointer is good only until then.
std::vector<BYTE> g_dib;
// Answers 1 for a message it handles and 0 for a refusal or an unknown message. It has no context
// of its own and reads g_movie and g_frames, which must be set before the save starts.
int CALLBACK Host(LPVIOSAVEINFO info, int message, int index, int, void*, void**, void** out2) {
    switch (message) {
    case VIO_MSG_GETFRAME:
        if (!out2 || index < 0 || index >= g_frames)
            return 0;
        // Building the bitmap happens inside the save call, so its cost counts in the library's
        // write time.
        ToDib(*g_movie, index, g_dib);
        *out2 = g_dib.data();
        return 1;
    case VIO_MSG_OUTPUTNAME:
        if (!out2)
            return 0;
        *out2 = info->szFileName;
        return 1;
    case VIO_MSG_BEGIN:
    case VIO_MSG_END:
    case VIO_MSG_FINISHED:
    case VIO_MSG_FRAMEDONE:
    case VIO_MSG_VIDEOFORMAT:
    case VIO_MSG_BOXBEGIN:
    case VIO_MSG_BOXEND:
        return 1;
    default:
        return 0;
    }
}

// The source of the ASF kit.
class KitSource : public asfkit::Source {
public:
    // Keeps a reference only; the movie must outlive the source.
    explicit KitSource(const Movie& m) : m_(m) {}
    bool VideoStart(BITMAPINFOHEADER& format, double& fps, int& frames) override {
        // Frame 0 is built just to obtain a filled header, which is then copied out, so the
        // caller's format does not depend on dib_.
        ToDib(m_, 0, dib_);
        format = *reinterpret_cast<const BITMAPINFOHEADER*>(dib_.data());
        fps = kRate;
        frames = g_frames;
        return true;
    }
    // The pointer given back leads into dib_ and is overwritten by the next call. k is not checked
    // here; it must lie below the frame count that VideoStart reported.
    bool VideoFrame(int k, const BITMAPINFOHEADER*& frame) override {
        ToDib(m_, k, dib_);
        frame = reinterpret_cast<const BITMAPINFOHEADER*>(dib_.data());
        return true;
    }
    bool AudioStart(WAVEFORMATEX& format, int64_t& samples) override {
        format = WAVEFORMATEX{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = kSampleRate;
        format.wBitsPerSample = 16;
        // 2 channels of 2 bytes make 4 bytes per sample frame, hence 44100 * 4 = 176400 bytes a
        // second.
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = kSampleRate * 4;
        samples = m_.SampleFrames();
        return true;
    }
    // first and count are in sample frames, not bytes. A block that runs past the end is filled up
    // with silence: with 441000 sample frames, first = 440000 and count = 2048 give 1000 real ones
    // and 1048 zeros.
    bool AudioBlock(int64_t first, int count, const BYTE*& samples) override {
        block_.assign(static_cast<size_t>(count) * 2, 0);
        for (int i = 0; i < count; ++i)
            if (first + i < m_.SampleFrames())
                for (int c = 0; c < 2; ++c)
                    block_[static_cast<size_t>(i) * 2 + c] =
                        m_.samples[static_cast<size_t>(first + i) * 2 + c];
        samples = reinterpret_cast<const BYTE*>(block_.data());
        return true;
    }

private:
    const Movie& m_;
    std::vector<BYTE> dib_;
    // Separate from dib_, so fetching sound does not disturb the picture handed out last.
    std::vector<int16_t> block_;
};

// Runs a command line made here (no outside input); its wall time.
double Run(const std::string& command) {
    // The time includes starting the shell and the program. A non-zero exit status ends the whole
    // benchmark, so callers get a time only from a command that succeeded.
    benchtimer::Timer t;
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return t.Elapsed().wall;
}

// The extension is compared with its case, so ".PNG" and ".png" are different here, and other
// files in the folder are not counted.
uintmax_t FolderBytes(const std::string& folder, const std::string& ext) {
    uintmax_t n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ext)
            n += e.file_size();
    return n;
}

std::vector<BYTE> ReadAll(const std::string& name) {
    std::vector<BYTE> bytes;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    // Shrinks the buffer to what was really read. A file that cannot be opened gives an empty
    // vector, as an empty file does.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

// PSNR of an ASF file against the source, decoded by ffmpeg to raw frames.
double Psnr(const Movie& m, const std::string& asf, const std::string& work) {
    const std::string raw = work + "/decoded.bgr";
    Run("ffmpeg -v error -y -i " + asf + " -f rawvideo -pix_fmt bgr24 " + raw);
    const std::vector<BYTE> got = ReadAll(raw);
    fs::remove(raw);
    const size_t frame = static_cast<size_t>(kStride) * kHeight;
    // Compares only whole frames present on both sides: 249 decoded frames and part of another
    // count as 249. Frames are paired by position, so a dropped or repeated one lowers the figure
    // for those after it.
    const size_t n = std::min(got.size(), m.frames.size()) / frame * frame;
    if (n == 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(got[i]) - m.frames[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(n);
    // Identical pictures would divide by zero, so 99 stands for them. As an example, a mean
    // squared error of 65.025 gives 10 * log10(1000) = 30 dB.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, which becomes one frame here.
    if (argc > 1)
        g_frames = std::max(1, std::atoi(argv[1]));
    const std::string work = (fs::temp_directory_path() / ("bench_vio_" + std::to_string(getpid()))).string();
    fs::create_directories(work + "/root");
    setenv("KINOVIA_ROOT", (work + "/root").c_str(), 1);

    Movie movie;
    movie.frames.resize(static_cast<size_t>(g_frames) * kStride * kHeight);
    for (int f = 0; f < g_frames; ++f)
        MakeFrame(f, movie.frames.data() + static_cast<size_t>(f) * kStride * kHeight);
    // 44100 / 25 = 1764 sample frames per picture, times 2 channels; 250 pictures need 882000
    // values.
    movie.samples.resize(static_cast<size_t>(g_frames) * kSampleRate / kRate * 2);
    for (size_t i = 0; i < movie.samples.size() / 2; ++i)
        for (int c = 0; c < 2; ++c)
            movie.samples[i * 2 + c] = Sample(static_cast<int64_t>(i), c);
    g_movie = &movie;
    {
        // Both raw files are written before any timer starts. They hold the same bytes the library
        // is fed from, which makes the two sides comparable.
        FILE* f = std::fopen((work + "/frames.bgr").c_str(), "wb");
        std::fwrite(movie.frames.data(), 1, movie.frames.size(), f);
        std::fclose(f);
        f = std::fopen((work + "/audio.s16").c_str(), "wb");
        std::fwrite(movie.samples.data(), 2, movie.samples.size(), f);
        std::fclose(f);
    }
    std::printf("%d frames of %d x %d at %d fps, %.1f s of 44.1 kHz stereo; ffmpeg with one thread, PNG rows "
                "filtered adaptively\n",
                g_frames, kWidth, kHeight, kRate, static_cast<double>(g_frames) / kRate);

    if (zVideoInit() < 1) {
        std::fprintf(stderr, "the video file library did not start\n");
        return 1;
    }
    const int sequence = zVideoGetFormatIndex(0, VIO_ID_IMAGESEQUENCE);
    if (sequence < 0) {
        std::fprintf(stderr, "imgseqio.vio not found beside the library\n");
        return 1;
    }
    // PNG images of 24 bits, no alpha.
    WritePrivateProfileString("ZIS_SaveOpt", "FileFormat", "PNG", "QUARRO32.INI");
    WritePrivateProfileString("ZIS_SaveOpt", "OutBits", "1", "QUARRO32.INI");
    WritePrivateProfileString("ZIS_SaveOpt", "AlphaChannel_Save", "0", "QUARRO32.INI");

    // ---- the PNG sequence ----
    const std::string ours = work + "/ours", theirs = work + "/theirs";
    fs::create_directories(ours);
    fs::create_directories(theirs);
    VIOSAVEINFO save{};
    save.dwSize = sizeof save;
    save.wHasVideo = 1;
    // The rate is given in thousandths of a frame per second: 25 fps is 25000.
    save.dwRate = kRate * 1000;
    save.wWidth = kWidth;
    save.wHeight = kHeight;
    save.dwFrames = static_cast<DWORD>(g_frames);
    save.wBitCount = 24;
    save.dwCompression = 0;
    // Only three bytes are copied, so the zero set just before remains as the fourth byte of the
    // code.
    std::memcpy(&save.dwCompression, "PNG", 3);
    save.dwFormat = static_cast<DWORD>(sequence);
    std::snprintf(save.szFileName, sizeof save.szFileName, "%s/movie.zis", ours.c_str());
    if (zVideoGetSaveFileInfo(&save) < 1) {
        std::fprintf(stderr, "no save options\n");
        return 1;
    }
    benchtimer::Timer writeTimer;
    const int saved = zVideoSaveVideo(nullptr, &save, Host);
    const double oursWrite = writeTimer.Elapsed().wall;
    // Freed after the timer has been read and before the result is checked, so a failed save
    // releases its options too.
    zVideoFreeSaveFileInfo(&save);
    if (saved < 1) {
        std::fprintf(stderr, "the sequence was not saved\n");
        return 1;
    }
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s/movie.zis", ours.c_str());
    if (zVideoGetFileInfo(&info) < 1 || static_cast<int>(info.dwFrames) != g_frames) {
        std::fprintf(stderr, "the sequence does not read\n");
        return 1;
    }
    // Covers opening, every frame and closing, and also the comparison of each 25th frame with its
    // source.
    benchtimer::Timer readTimer;
    int flags = 1;
    void* reader = nullptr;
    size_t wrong = 0;
    if (zVideoReadVideoBegin(&info, &flags, &reader, 0) < 1)
        return 1;
    for (int f = 0; f < g_frames; ++f) {
        // Reset for each frame, so a call that reports success without setting a picture is caught
        // instead of reusing the last pointer.
        LPBITMAPINFOHEADER dib = nullptr;
        if (zVideoReadVideo(&info, f, &dib, nullptr, reader) < 1 || !dib) {
            std::fprintf(stderr, "frame %d does not read\n", f);
            return 1;
        }
        // Every 25th frame is compared with the source, bottom-up rows.
        if (f % 25 == 0) {
            const BYTE* bits = reinterpret_cast<const BYTE*>(dib) + dib->biSize;
            // Counts differing rows, not bytes: 250 frames give 10 checked frames and at most 5760
            // rows.
            for (int y = 0; y < kHeight; ++y)
                wrong += std::memcmp(bits + static_cast<size_t>(kHeight - 1 - y) * kStride,
                                     movie.Frame(f) + static_cast<size_t>(y) * kStride, kStride) != 0;
        }
    }
    zVideoReadVideoEnd(&info, reader);
    const double oursRead = readTimer.Elapsed().wall;
    zVideoFreeFileInfo(&info);
    // The size and rate are spelled out here and must be changed together with kWidth, kHeight and
    // kRate.
    const std::string input = "-f rawvideo -pix_fmt bgr24 -s 720x576 -r 25 -i " + work + "/frames.bgr";
    const double theirsWrite =
        Run("ffmpeg -v error -y -threads 1 " + input + " -frames:v " + std::to_string(g_frames) +
            " -threads 1 -f image2 -c:v png -pred mixed " + theirs + "/img%04d.png");
    // Decoded frames go to /dev/null, so decoding and conversion to bgr24 are timed but no output
    // file is written.
    const double theirsRead = Run("ffmpeg -v error -threads 1 -f image2 -i " + theirs +
                                  "/img%04d.png -threads 1 -f rawvideo -pix_fmt bgr24 -y /dev/null");
    std::printf("\nPNG sequence           library      ffmpeg   ratio\n");
    std::printf("  write (s)          %9.2f   %9.2f   %5.2fx\n", oursWrite, theirsWrite,
                theirsWrite / oursWrite);
    std::printf("  read (s)           %9.2f   %9.2f   %5.2fx\n", oursRead, theirsRead, theirsRead / oursRead);
    std::printf("  size (MB)          %9.1f   %9.1f\n", FolderBytes(ours, ".PNG") / 1e6,
                FolderBytes(theirs, ".png") / 1e6);
    std::printf("  rows differing from the source in the frames checked: %zu\n", wrong);

    // ---- ASF ----
    const asfkit::Profile& profile = asfkit::Profiles()[0];
    // SetProfile must get the same index as the profile taken above, because ffmpeg's bit rates
    // and key-frame distance are read from that one.
    asfkit::Encoder encoder;
    if (!encoder.Init(nullptr) || !encoder.SetProfile(0))
        return 1;
    std::vector<BYTE> templateData(asfkit::kTemplateBytes, 0);
    asfkit::TemplateData data;
    data.title = "Benchmark";
    asfkit::WriteTemplate(data, templateData.data());
    const std::string oursAsf = work + "/ours.asf", theirsAsf = work + "/theirs.asf";
    KitSource source(movie);
    asfkit::EncodingJob job;
    benchtimer::Timer asfTimer;
    if (!job.Start(encoder, "bench", oursAsf, templateData.data(), source)) {
        std::fprintf(stderr, "the kit did not start: %s\n", job.Error().c_str());
        return 1;
    }
    // Step does the work piece by piece. Its false result does not tell the end from an error, so
    // Failed is asked first, and Finish is called only when nothing failed.
    while (job.Step()) {
    }
    if (job.Failed() || !job.Finish()) {
        std::fprintf(stderr, "the kit failed: %s\n", job.Error().c_str());
        return 1;
    }
    // Read after Finish, so the closing work on the file is part of the encoding time.
    const double oursAsfTime = asfTimer.Elapsed().wall;
    const std::string audioIn = "-f s16le -ar 44100 -ac 2 -i " + work + "/audio.s16";
    const double theirsAsfTime =
        Run("ffmpeg -v error -y -threads 1 " + input + " " + audioIn + " -frames:v " +
            std::to_string(g_frames) + " -threads 1 -c:v wmv2 -b:v " + std::to_string(profile.videoBitRate) +
            " -g " + std::to_string(profile.keySeconds * kRate) + " -c:a wmav2 -b:a " +
            std::to_string(profile.audioBitRate) + " " + theirsAsf);
    const double oursPsnr = Psnr(movie, oursAsf, work), theirsPsnr = Psnr(movie, theirsAsf, work);
    std::printf("\nASF (%d + %d kbit/s)    kit          ffmpeg   ratio\n", profile.videoBitRate / 1000,
                profile.audioBitRate / 1000);
    std::printf("  encode (s)         %9.2f   %9.2f   %5.2fx\n", oursAsfTime, theirsAsfTime,
                theirsAsfTime / oursAsfTime);
    std::printf("  size (MB)          %9.2f   %9.2f\n", fs::file_size(oursAsf) / 1e6,
                fs::file_size(theirsAsf) / 1e6);
    // The last column is a difference in dB, not a ratio: above zero, the kit's file is closer to
    // the source.
    std::printf("  PSNR (dB)          %9.2f   %9.2f   %+.2f\n", oursPsnr, theirsPsnr, oursPsnr - theirsPsnr);

    // The library is shut down before the work folder goes, since that folder also holds the
    // KINOVIA_ROOT directory.
    zVideoExit();
    fs::remove_all(work);
    return 0;
}
