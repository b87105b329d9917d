// Decodes every frame of a generated 720 x 576, 250-frame MPEG-2 file and
// of AVI files in five codecs (MJPEG, MPEG-4 part 2, huffyuv, DV, raw 24-bit)
// through the converter's readers and through the ffmpeg tool (to raw
// frames, one thread), and encodes the same frames to MPEG-1
// through the converter and through ffmpeg at the same bit rate; prints
// frames per second, the ratios, encoding times and the PSNR of each
// encoding against the source frames.
//
// Usage: bench_mediaio [frames] [kilobits per second]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FF_AVI.h"
#include "converter/engine/formats/FF_MPG.h"

using namespace framemill;

namespace {

constexpr LONG kWidth = 720, kHeight = 576;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs a command line made here (no outside input), timing it.
double Run(const std::string& command) {
    const double start = Now();
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return Now() - start;
}

std::vector<BYTE> ReadAll(const std::string& name) {
    std::vector<BYTE> bytes;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

// The mean squared difference of an image from a BGR frame.
double SquaredError(const Qimg& image, const BYTE* want) {
    const size_t bytes = static_cast<size_t>(kWidth) * kHeight * 3;
    if (image.BitsPerPixel != 24 || image.Width != kWidth || image.Height != kHeight)
        return 255.0 * 255.0;
    double sum = 0;
    for (size_t i = 0; i < bytes; ++i) {
        const double d = static_cast<double>(image.Pixels[i]) - want[i];
        sum += d * d;
    }
    return sum / static_cast<double>(bytes);
}

double ToPsnr(double mse) {
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Decodes every frame and reports the time; the last frame is checked
// against the source frames so that a failing reader cannot look fast.
double DecodeMpeg(const std::string& name, LONG frames, const std::vector<BYTE>& source, double& psnr) {
    QMpgFile file;
    MpgOpen(file, name, 0);
    Qimg image;
    const double start = Now();
    for (LONG n = 0; n < frames; ++n)
        MpgImgLoad(file, image, 0, 2);
    const double seconds = Now() - start;
    psnr =
        ToPsnr(SquaredError(image, source.data() + static_cast<size_t>(kWidth) * kHeight * 3 * (frames - 1)));
    MpgClose(file);
    ImgFree(image);
    return seconds;
}

double DecodeAvi(const std::string& name, LONG frames, const std::vector<BYTE>& source, double& psnr) {
    QAviFile file;
    AviOpen(file, name);
    Qimg image;
    const double start = Now();
    for (LONG n = 0; n < frames; ++n)
        AviImgLoad(file, image, 0, 2);
    const double seconds = Now() - start;
    psnr =
        ToPsnr(SquaredError(image, source.data() + static_cast<size_t>(kWidth) * kHeight * 3 * (frames - 1)));
    AviClose(file);
    ImgFree(image);
    return seconds;
}

// PSNR of an MPEG file's frames (read by the converter) against the raw
// BGR source frames.
double Psnr(const std::string& name, const std::vector<BYTE>& source, LONG frames) {
    QMpgFile file;
    MpgOpen(file, name, 0);
    Qimg image;
    const size_t frameBytes = static_cast<size_t>(kWidth) * kHeight * 3;
    double sum = 0;
    for (LONG n = 0; n < frames; ++n) {
        MpgImgLoad(file, image, 0, 2);
        sum += SquaredError(image, source.data() + frameBytes * static_cast<size_t>(n));
    }
    MpgClose(file);
    ImgFree(image);
    return ToPsnr(sum / frames);
}

} // namespace

int main(int argc, char** argv) {
    const LONG frames = argc > 1 ? std::atoi(argv[1]) : 250;
    const LONG kilobits = argc > 2 ? std::atoi(argv[2]) : 4000;
    const std::string dir = (std::filesystem::temp_directory_path() / "bench_mediaio").string();
    std::filesystem::create_directories(dir);
    const std::string m2v = dir + "/source.mpg", raw = dir + "/source.bgr";
    const std::string frameCount = std::to_string(frames);
    const std::string source =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v " + frameCount;
    Run(source + " -c:v mpeg2video -b:v 8M -g 12 -bf 2 " + m2v);
    // The AVI files: one for each codec the converter reads through its
    // video codec catalogue.
    struct AviCase {
        const char* label;
        const char* codec; // ffmpeg's options for the video stream
    };
    const AviCase aviCases[] = {
        {"MJPEG AVI", "-c:v mjpeg -q:v 3"},
        {"MPEG-4 AVI", "-c:v mpeg4 -q:v 3"},
        {"huffyuv AVI", "-c:v huffyuv -pix_fmt yuv422p"},
        {"DV AVI", "-c:v dvvideo -pix_fmt yuv420p"},
        {"raw 24 AVI", "-c:v rawvideo -pix_fmt bgr24"},
    };
    for (const AviCase& c : aviCases) {
        const std::string name = dir + "/" + std::string(c.label).substr(0, std::string(c.label).find(' ')) + ".avi";
        Run(source + " " + c.codec + " " + name);
    }
    Run("ffmpeg -v error -y -i " + m2v + " -f rawvideo -pix_fmt bgr24 " + raw);
    const std::vector<BYTE> frames24 = ReadAll(raw);
    if (frames24.size() != static_cast<size_t>(kWidth) * kHeight * 3 * frames) {
        std::fprintf(stderr, "the source frames are not there\n");
        std::filesystem::remove_all(dir); // the files made so far are hundreds of megabytes
        return 1;
    }

    std::printf("decoding %ld frames of 720 x 576 (ffmpeg: one thread, to bgr24)\n", static_cast<long>(frames));
    auto report = [&](const char* label, double ours, double theirs, double psnr) {
        std::printf("  %-12s converter %7.1f fps   ffmpeg %7.1f fps   ratio %.2f   last frame %.1f dB from the "
                    "source\n",
                    label, frames / ours, frames / theirs, theirs / ours, psnr);
    };
    const std::string toRaw = " -f rawvideo -pix_fmt bgr24 -y /dev/null";
    {
        double psnr = 0;
        const double ours = DecodeMpeg(m2v, frames, frames24, psnr);
        report("MPEG-2", ours, Run("ffmpeg -v error -threads 1 -i " + m2v + toRaw), psnr);
    }
    for (const AviCase& c : aviCases) {
        const std::string name = dir + "/" + std::string(c.label).substr(0, std::string(c.label).find(' ')) + ".avi";
        double psnr = 0;
        const double ours = DecodeAvi(name, frames, frames24, psnr);
        report(c.label, ours, Run("ffmpeg -v error -threads 1 -i " + name + toRaw), psnr);
    }

    // Encoding the same frames at the same bit rate.
    const std::string ours = dir + "/ours.m1v", theirs = dir + "/theirs.m1v";
    MpgSetFormat(1);
    MpgBitRate(kilobits);
    const long bits = static_cast<long>(kilobits) * 1024;
    QMpgFile out;
    double rate = 25;
    Qimg image;
    ImgAlloc(image, kWidth, kHeight, 24);
    const size_t frameBytes = static_cast<size_t>(kWidth) * kHeight * 3;
    const double start = Now();
    MpgCreate(out, ours, rate, frames);
    for (LONG n = 0; n < frames; ++n) {
        std::memcpy(image.Pixels, frames24.data() + frameBytes * static_cast<size_t>(n), frameBytes);
        MpgImgSave(out, image);
    }
    MpgClose(out);
    const double ourTime = Now() - start;
    ImgFree(image);
    const double theirTime =
        Run("ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s 720x576 -r 25 -i " + raw +
            " -threads 1 -c:v mpeg1video -b:v " + std::to_string(bits) + " -g 15 -bf 0 " + theirs);
    std::printf("encoding to MPEG-1 at %ld bit/s\n", bits);
    std::printf("  converter %6.2f s  %7.1f fps  %8zu bytes  PSNR %.2f dB\n", ourTime, frames / ourTime,
                ReadAll(ours).size(), Psnr(ours, frames24, frames));
    std::printf("  ffmpeg    %6.2f s  %7.1f fps  %8zu bytes  PSNR %.2f dB\n", theirTime, frames / theirTime,
                ReadAll(theirs).size(), Psnr(theirs, frames24, frames));
    std::filesystem::remove_all(dir);
    return 0;
}
