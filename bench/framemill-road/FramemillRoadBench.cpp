// Times the converter's whole processing road against the ffmpeg tool on
// the same input and prints wall and processor time of each and the ratio.
//
//   bench_framemill-road [folder] [frames]
//
// The input, made by ffmpeg in the same run: 720 x 576 frames of its
// testsrc2 pattern at 25 fps (250 by default) in an MJPEG AVI. The
// converter adds it to the edit list and its processing driver runs the
// engine over it, each frame through the picture chain: resampled to
// 640 x 480, then Brightness, Hue and Blur, into an uncompressed 24-bit
// AVI. ffmpeg runs scale, eq, hue and boxblur in that order into a
// rawvideo AVI of the same pixel format, with one thread as the converter
// runs on one.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/common/BenchTimer.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Common.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/FileAdd.h"
#include "converter/app/model/MainState.h"
#include "converter/app/model/Optic.h"
#include "converter/app/processing/Processing.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/formats/AviCodecs.h"
#include "converter/engine/formats/FFBasic.h"

using namespace framemill;
namespace fs = std::filesystem;

namespace {

using benchtimer::Times;

bool Tool(const std::string& arguments, Times* timing) {
    const std::string command = "ffmpeg -nostdin -v error -y " + arguments;
    const benchtimer::Timer timer;
    const double cpu = benchtimer::ChildrenCpu();
    const int status = std::system(command.c_str());
    if (timing) {
        timing->wall = timer.Elapsed().wall;
        timing->cpu = benchtimer::ChildrenCpu() - cpu;
    }
    if (status != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return status == 0;
}

std::string Probe(const std::string& file) {
    std::string out;
    FILE* pipe = popen(("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=nb_read_frames,width,height,pix_fmt -of csv=p=0 '" +
                        file + "'")
                           .c_str(),
                       "r");
    if (!pipe)
        return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

void AddEffect(LONG id, double value) {
    QOpticItem* item = OpticNewItem(id);
    FnDialog(id, item->params);
    item->params->Value1 = item->params->Value2 = item->params->Value3 = value;
    FnMakeStr(id, *item->params);
    OpticList().push_back(item);
}

// The edit list over the input and the output settings of the road.
bool Prepare(const std::string& input, const std::string& output) {
    QAppHooks& hooks = AppHooks();
    hooks.InfoBox = hooks.WarningBox =
        hooks.ErrorBox = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    SetAppFileNames();
    Prefs().playOutput = 0;
    Prefs().warningOverwrite = 0;
    OpticPluginsLoad();
    SetOutputDefaults(OutSet(), true, true);
    QFileAddRec ctx;
    FileAddInit(ctx, 0, 0);
    ctx.fileName = input;
    if (!FileAdd(ctx, true))
        return false;
    FileAddFinish(ctx);
    QOutSet& o = OutSet();
    o.autoRes = 0;
    o.scaleWidth = 640;
    o.scaleHeight = 480;
    o.scaleMethod = 1;
    CalcFinalSize(o);
    AddEffect(kFnBrightness, 10);
    AddEffect(kFnHue, 30);
    AddEffect(kFnBlur, 0);
    OutSetStr(o.vidFile, output);
    o.outMode = kOutModeVideoOnly;
    QffSaveOpts options = OutGetSaveOpts(o);
    FFSaveSetType(options, kFmtAVI);
    AviCodecDefaults(options.AviCodec, MakeFourCC('D', 'I', 'B', ' '));
    OutPutSaveOpts(o, options);
    OutputFiles_OnChange(o, 0);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool own = argc < 2;
    std::string folder =
        own ? (fs::temp_directory_path() / ("bench-framemill-road-" + std::to_string(getpid()))).string()
            : std::string(argv[1]);
    const int frames = argc > 2 ? std::atoi(argv[2]) : 250;
    fs::create_directories(folder);
    folder += "/";
    const std::string input = folder + "in.avi";
    std::printf("Making %d frames of 720 x 576 testsrc2 as an MJPEG AVI ...\n", frames);
    if (!Tool("-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v " + std::to_string(frames) +
                  " -c:v mjpeg -q:v 3 '" + input + "'",
              nullptr))
        return 1;

    const std::string ours = folder + "road.avi";
    if (!Prepare(input, ours)) {
        std::fprintf(stderr, "the input cannot be added: %s\n", ErrGetText().c_str());
        return 1;
    }
    ProcessingPrepare("Creating Output File");
    const benchtimer::Timer timer;
    const LONG result = ProcessingExec();
    const Times road = timer.Elapsed();
    if (result != kRunWritten) {
        std::fprintf(stderr, "the run failed (%d)\n", result);
        return 1;
    }

    const std::string theirs = folder + "ffmpeg.avi";
    Times tool;
    if (!Tool(
            "-threads 1 -filter_threads 1 -i '" + input +
                "' -vf 'scale=640:480,eq=brightness=0.04,hue=h=30,boxblur=1:1,format=bgr24' -c:v rawvideo '" +
                theirs + "'",
            &tool))
        return 1;

    std::printf("converter: %s (width, height, pixels, frames)\n", Probe(ours).c_str());
    std::printf("ffmpeg:    %s\n", Probe(theirs).c_str());
    std::printf("%-46s %8.2f s wall %8.2f s cpu\n", "converter: edit list, driver, chain -> AVI", road.wall,
                road.cpu);
    std::printf("%-46s %8.2f s wall %8.2f s cpu\n", "ffmpeg: scale,eq,hue,boxblur -> rawvideo AVI", tool.wall,
                tool.cpu);
    std::printf("ratio (converter / ffmpeg): wall time %.2f, cpu time %.2f\n", road.wall / tool.wall,
                road.cpu / tool.cpu);
    OpticPluginsFree();
    if (own)
        fs::remove_all(folder);
    return 0;
}
