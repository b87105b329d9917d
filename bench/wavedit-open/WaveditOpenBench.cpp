// bench_wavedit-open [minutes]: a sox-made sound of 44.1 kHz, 16-bit stereo
// (30 minutes unless given) opened as the audio editor opens a file: its
// information read through the video file library, its sound loaded into a
// buffer (a temporary file at this size) and the exact peak cache built
// for a view of 1,000 columns. The same run times ffmpeg's waveform picture
// of 1000 x 200 and sox's statistics of the same file.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEFileIO.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEPeaks.h"
#include "audioeditor/core/AESettings.h"
#include "audioeditor/core/AEVideoLib.h"
#include "bench/common/BenchTools.h"
#include "platform/suite/aerc/Aerc.h"
#include "platform/suite/z32video/Z32Video.h"

// Generates its input with sox, then times a single load-and-peaks pass inside this process before
// handing the same file to the two outside tools. Settings, video library, buffer pool, document
// slots and transfer sets must be ready before a document is opened, so that work stays outside
// the timing. One running timer is read after the load and again after the peaks, which makes the
// peak time a difference of two readings. The editor's buffers are released before the tools
// start.
int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 30.0;
    const std::string folder = std::filesystem::temp_directory_path() / ("wavedit-open-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("KINOVIA_ROOT", (folder + "/root").c_str(), 1);
    // The final 0 keeps a display already chosen in the environment, while the root above is
    // always replaced.
    setenv("KINOVIA_DISPLAY", "headless", 0);
    const std::string wav = folder + "/long.wav";
    std::printf("making %.0f minutes of 44.1 kHz 16-bit stereo with sox...\n", minutes);
    if (benchtimer::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", std::to_string(minutes * 60), "sine",
             "220", "sine", "330", "vol", "0.5"}) < 0) {
        std::fprintf(stderr, "sox could not make the sound\n");
        return 1;
    }

    AEhResources = Get_AERC_InstanceHandle();
    AEDefaultSettings();
    // Set after the defaults so that they cannot override it.
    AEPrefs.exactPeaks = 1;
    if (zVideoInit() <= 0 || !AEInitBufferPool() || !AEInitDocSlots() || !AEAllocTransferSets()) {
        std::fprintf(stderr, "the editor's tables cannot be made\n");
        return 1;
    }
    AEDetermineWorkFolder();

    benchtimer::Timer ours;
    const int slot = AENewDocSlot(0, 0, wav.c_str());
    AEDocSlot* d = AEDoc(slot);
    // Size and name go in first, since GetFileInfo is handed nothing but this structure.
    d->fileInfo.dwSize = sizeof d->fileInfo;
    std::snprintf(d->fileInfo.szFileName, sizeof d->fileInfo.szFileName, "%s", wav.c_str());
    if (AEVideo->GetFileInfo(&d->fileInfo) <= 0) {
        std::fprintf(stderr, "the library cannot read the sound\n");
        return 1;
    }
    // The loader gets only the slot number, so what it needs to know about the file has to be in
    // the slot by now.
    d->fileInfoValid = 1;
    d->buffer = AELoadAudio(slot);
    const benchtimer::Times loaded = ours.Elapsed();
    if (!d->buffer) {
        std::fprintf(stderr, "the sound cannot be loaded\n");
        return 1;
    }
    d->viewWidth = 1000;
    // Thirty minutes hold 1,800 x 44,100 = 79,380,000 frames, so 1,000 columns cover about 79,380
    // frames each.
    d->framesPerPixel = AEFitZoom(AEDocFrames(slot), 1000);
    const int built = AEBuildPeaksExact(slot);
    const benchtimer::Times total = ours.Elapsed();
    // Read before the document is discarded below, as the report needs the buffer's frame count
    // and kind.
    const AEBufferRec* b = AEBuffer(d->buffer);
    std::printf("wavedit: %u frames in a %s buffer, %d columns of peaks (%s)\n", b->frames,
                b->storeKind == 2 ? "file" : "memory", d->peakColumns, built ? "exact" : "FAILED");
    std::printf("wavedit open: load %.3f s, peaks %.3f s, total %.3f s (cpu %.3f s)\n", loaded.wall,
                total.wall - loaded.wall, total.wall, total.cpu);
    AEDiscardDoc(slot);
    AEFreeTransferSets();
    AEFreeBufferPool();
    zVideoExit();

    const double ffmpeg = benchtimer::RunTool({"ffmpeg", "-v", "error", "-y", "-i", wav, "-filter_complex",
                               "showwavespic=s=1000x200:split_channels=1", "-frames:v", "1", folder + "/wave.png"});
    const double sox = benchtimer::RunTool({"sox", wav, "-n", "stat"});
    std::printf("ffmpeg showwavespic: %.3f s\n", ffmpeg);
    std::printf("sox stat: %.3f s\n", sox);
    // A failed ffmpeg run gives no positive time, so the ratio is left out and the exit code still
    // depends on the peaks alone.
    if (ffmpeg > 0)
        std::printf("ratio wavedit / ffmpeg: %.2fx (target 1.0x or less)\n", total.wall / ffmpeg);
    std::filesystem::remove_all(folder);
    return built ? 0 : 1;
}
