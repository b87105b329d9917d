// Times the converter program itself against ffmpeg on one job and prints
// the medians of wall and processor time, the output sizes and the ratio.
//
//   bench_framemill [folder] [turns]
//
// The input, made by ffmpeg in the same run: 250 frames of 720 x 576 of its
// testsrc2 pattern at 25 fps in an MJPEG AVI, with 48 kHz stereo PCM. The
// road: read, resample to 640 x 480, Brightness +10, Hue +30, into an MJPEG
// AVI with PCM sound. framemill runs headless with an input script that
// sets all of it through its dialogs, the codec's quality at 97 %, which
// the codec layer turns into the quantiser of -q:v 3. In alternating turns ffmpeg, on one
// thread, does the same pixel work in packed RGB (area scaling, a lookup
// table for Brightness, a channel mixer with the hue-rotation matrix) into
// mjpeg at -q:v 3 and pcm_s16le. For information: ffmpeg's YUV chain
// (scale, eq, hue). Then an MPEG-2 road: the same input, unchanged, into a
// multiplexed MPEG-2 file at 6 Mbit/s with MPEG audio, against ffmpeg's
// mpeg2video and mp2 into a program stream.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/common/BenchTimer.h"

namespace fs = std::filesystem;
using benchtimer::Times;

namespace {

Times RunTimed(const std::string& command) {
    const benchtimer::Timer timer;
    const double cpu = benchtimer::ChildrenCpu();
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    Times t{timer.Elapsed().wall, benchtimer::ChildrenCpu() - cpu};
    if (status != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return t;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string Probe(const std::string& file) {
    std::string out;
    FILE* pipe = popen(("ffprobe -v error -show_entries stream=codec_name,width,height,nb_frames -of csv=p=0 '" +
                        file + "' 2>&1")
                           .c_str(),
                       "r");
    if (!pipe)
        return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

// The hue-rotation matrix of an angle (luminance kept, Rec. 709 weights),
// as colorchannelmixer's rr:rg:rb:ra:gr:...
std::string HueMixer(double degrees) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double lr = 0.2126, lg = 0.7152, lb = 0.0722;
    const double m[9] = {lr + c * (1 - lr) - s * lr,      lg - c * lg - s * lg,       lb - c * lb + s * (1 - lb),
                         lr - c * lr + s * 0.143,          lg + c * (1 - lg) + s * 0.140, lb - c * lb - s * 0.283,
                         lr - c * lr - s * (1 - lr),       lg - c * lg + s * lg,       lb + c * (1 - lb) + s * lb};
    char text[512];
    std::snprintf(text, sizeof text, "%.4f:%.4f:%.4f:0:%.4f:%.4f:%.4f:0:%.4f:%.4f:%.4f", m[0], m[1], m[2], m[3],
                  m[4], m[5], m[6], m[7], m[8]);
    return text;
}

const char* const kScript = R"(timeout 300
wait Movimill*
menu Video Effect>Add...
choose Brightness
wait Brightness
set edRed 10
key Tab
set edGreen 10
key Tab
set edBlue 10
key Tab
click OK
gone Brightness
menu Video Effect>Add...
choose Hue
wait Hue
set edValue 30
key Tab
click OK
gone Hue
menu File>Define Output...
wait Define Output
set edVidFile $OUT
click Video
click btnRescale
wait Video Size Settings
click chkAutoRes
click chkAspect
set edWidth 640
key Tab
set edHeight 480
key Tab
click OK
gone Video Size Settings
click btnVideoCodec
wait Select AVI Video Format
set lstWhat All installed codecs
set lstCodecs Motion JPEG Codec
click barQuality
key End
key Left
key Left
key Left
click OK
gone Select AVI Video Format
click OK
gone Define Output
key F9
wait Creating Output File
gone Creating Output File
menu File>Exit
)";

// The MPEG-2 road: the output named as an MPEG file, MPEG-2 at 6000
// kilobits a second in its format options.
const char* const kMpegScript = R"(timeout 300
wait Movimill*
menu File>Define Output...
wait Define Output
set edVidFile $OUT
click Video
click btnVideoCodec
wait MPEG Compression
click radMpeg2
set edBits 6000
key Tab
click OK
gone MPEG Compression
click OK
gone Define Output
key F9
wait Creating Output File
gone Creating Output File
menu File>Exit
)";

} // namespace

int main(int argc, char** argv) {
    const std::string folder =
        argc > 1 ? std::string(argv[1]) : fs::temp_directory_path().string() + "/bench-framemill-" + std::to_string(getpid());
    const int turns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    fs::create_directories(folder + "/root/windows");
    const std::string input = folder + "/in.avi";
    RunTimed("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i "
             "sine=frequency=440:sample_rate=48000 -frames:v 250 -t 10 -ac 2 -c:v mjpeg -q:v 3 -c:a pcm_s16le '" +
             input + "'");
    std::ofstream(folder + "/road.script") << kScript;
    const std::string ours = folder + "/framemill.avi", theirs = folder + "/ffmpeg.avi", yuv = folder + "/yuv.avi";
    const std::string program = "env -u KINOVIA_DISPLAY KINOVIA_ROOT='" + folder +
                                "/root' KINOVIA_AUDIO=null KINOVIA_INPUT_SCRIPT='" + folder + "/road.script' OUT='" +
                                ours + "' '" KN_FRAMEMILL "' '/Open:" + input + "'";
    const std::string rgb = "ffmpeg -nostdin -v error -y -threads 1 -filter_threads 1 -i '" + input +
                            "' -vf \"format=bgr24,scale=640:480:flags=area,lutrgb=r='clip(val+25,0,255)':g='clip(val+"
                            "25,0,255)':b='clip(val+25,0,255)',colorchannelmixer=" +
                            HueMixer(30) + "\" -c:v mjpeg -q:v 3 -c:a pcm_s16le '" + theirs + "'";
    const std::string yuvChain = "ffmpeg -nostdin -v error -y -threads 1 -filter_threads 1 -i '" + input +
                                 "' -vf \"scale=640:480,eq=brightness=0.1,hue=h=30\" -c:v mjpeg -q:v 3 -c:a pcm_s16le '" +
                                 yuv + "'";
    std::vector<double> ourWall, ourCpu, rgbWall, rgbCpu, yuvWall, yuvCpu;
    for (int i = 0; i < turns; ++i) {
        fs::remove(folder + "/root/windows/Movimill.ini");
        std::ofstream(folder + "/root/windows/Movimill.ini") << "[Local]\r\nPlayOutput=0\r\n";
        // A file left by the last turn would ask before it is replaced.
        fs::remove(ours);
        const Times a = RunTimed(program);
        const Times b = RunTimed(rgb);
        const Times c = RunTimed(yuvChain);
        ourWall.push_back(a.wall), ourCpu.push_back(a.cpu);
        rgbWall.push_back(b.wall), rgbCpu.push_back(b.cpu);
        yuvWall.push_back(c.wall), yuvCpu.push_back(c.cpu);
        std::printf("turn %d: framemill %.2f s (cpu %.2f), ffmpeg rgb %.2f s (cpu %.2f), ffmpeg yuv %.2f s\n", i + 1,
                    a.wall, a.cpu, b.wall, b.cpu, c.wall);
    }
    // The MPEG-2 road, in alternating turns too.
    std::ofstream(folder + "/mpeg.script") << kMpegScript;
    const std::string ourMpeg = folder + "/framemill.mpg", theirMpeg = folder + "/ffmpeg.mpg";
    const std::string mpegProgram = "env -u KINOVIA_DISPLAY KINOVIA_ROOT='" + folder +
                                    "/root' KINOVIA_AUDIO=null KINOVIA_INPUT_SCRIPT='" + folder + "/mpeg.script' OUT='" +
                                    ourMpeg + "' '" KN_FRAMEMILL "' '/Open:" + input + "'";
    const std::string mpegPeer = "ffmpeg -nostdin -v error -y -threads 1 -i '" + input +
                                 "' -c:v mpeg2video -b:v 6M -c:a mp2 -f vob '" + theirMpeg + "'";
    std::vector<double> mpegWall, mpegCpu, peerWall, peerCpu;
    for (int i = 0; i < turns; ++i) {
        fs::remove(folder + "/root/windows/Movimill.ini");
        std::ofstream(folder + "/root/windows/Movimill.ini") << "[Local]\r\nPlayOutput=0\r\n";
        fs::remove(ourMpeg);
        const Times a = RunTimed(mpegProgram);
        const Times b = RunTimed(mpegPeer);
        mpegWall.push_back(a.wall), mpegCpu.push_back(a.cpu);
        peerWall.push_back(b.wall), peerCpu.push_back(b.cpu);
        std::printf("mpeg-2 turn %d: framemill %.2f s (cpu %.2f), ffmpeg %.2f s (cpu %.2f)\n", i + 1, a.wall, a.cpu,
                    b.wall, b.cpu);
    }
    auto size = [](const std::string& f) { return fs::exists(f) ? static_cast<double>(fs::file_size(f)) : 0.0; };
    std::printf("input: %s\n", Probe(input).c_str());
    std::printf("framemill: median wall %.2f s, cpu %.2f s, %.0f bytes: %s\n", Median(ourWall), Median(ourCpu),
                size(ours), Probe(ours).c_str());
    std::printf("ffmpeg rgb: median wall %.2f s, cpu %.2f s, %.0f bytes: %s\n", Median(rgbWall), Median(rgbCpu),
                size(theirs), Probe(theirs).c_str());
    std::printf("ratio framemill / ffmpeg rgb: wall %.2fx, cpu %.2fx (target <= 1.0x)\n",
                Median(ourWall) / Median(rgbWall), Median(ourCpu) / Median(rgbCpu));
    std::printf("for information, ffmpeg yuv chain: median wall %.2f s, cpu %.2f s, %.0f bytes\n", Median(yuvWall),
                Median(yuvCpu), size(yuv));
    std::printf("mpeg-2 framemill: median wall %.2f s, cpu %.2f s, %.0f bytes: %s\n", Median(mpegWall),
                Median(mpegCpu), size(ourMpeg), Probe(ourMpeg).c_str());
    std::printf("mpeg-2 ffmpeg: median wall %.2f s, cpu %.2f s, %.0f bytes: %s\n", Median(peerWall), Median(peerCpu),
                size(theirMpeg), Probe(theirMpeg).c_str());
    std::printf("ratio mpeg-2 framemill / ffmpeg: wall %.2fx, cpu %.2fx\n", Median(mpegWall) / Median(peerWall),
                Median(mpegCpu) / Median(peerCpu));
    return 0;
}
