// Work-file throughput: 100 frames of 720 x 576 (a painted layer and its
// mask) written committed and read back through CZCFile, against the same
// tree of the same chunked zlib bytes written and read with libgsf, the
// compression and expansion timed on both sides. The frames composed by
// zcfReadVideo have a line of their own. Row (c) writes the same frames as
// image files (PNG, JPEG at quality 90, TIFF with LZW, BMP) through the image
// file writer, against ImageMagick's convert writing them from one raw file
// in one process with matching settings; the sizes of both are printed. Each
// step runs three times, taking turns; the best time counts.
//
//   bench_framestore [folder]     (default: $TMPDIR or /tmp)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gsf/gsf.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program; MagickImages hands it to posix_spawnp so that
// convert runs with this process's own environment.
extern char** environ;

#include "files/framestore/ZCFReader.h"
#include "files/imagefiles/ImageFiles.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32base/Buf32.h"
#include "files/framestore/ZCFile.h"
#include "platform/suite/z32zlib/Z32zlib.h"

namespace {

constexpr int kFrames = 100, kW = 720, kH = 576, kRuns = 3;
// 414,720 pixels a frame, so a layer takes 1,244,160 bytes at three bytes a pixel and a mask
// 414,720 at one.
constexpr size_t kPixels = size_t(kW) * kH;

// A failed step or comparison ends the run here, so the results of that stage are not printed.
// Being noreturn, it lets callers go on without an else. std::exit does not unwind the stack, so
// the cleanup at the end of ImageRow and main does not run.
[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "bench_framestore: %s\n", what);
    std::exit(1);
}

// A painted frame: soft strokes over a part of the frame, the rest untouched.
void Paint(int f, std::vector<uint8_t>& layer, std::vector<uint8_t>& mask) {
    layer.assign(kPixels * 3, 0);
    mask.assign(kPixels, 0);
    // The centre moves 5 pixels right a frame and 8 down, and jumps back up every 20 frames: (100,
    // 200) in frame 0, (595, 352) in frame 99.
    const int cx = 100 + f * 5, cy = 200 + (f % 20) * 8;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int dx = x - cx, dy = y - cy;
            const int d2 = dx * dx + dy * dy;
            const size_t i = size_t(y) * kW + x;
            // Painted are a disc of radius 150 and a band 29 rows high that slides right by one
            // pixel a frame. In early frames the disc reaches past the left edge (100 - 150 =
            // -50); the loop bounds clip it.
            if (d2 < 150 * 150 || (y > 400 && y < 430 && x > f && x < f + 500)) {
                // Full cover inside radius 140; the rim of the disc and the band outside it get
                // half cover, so the mask holds three values.
                mask[i] = static_cast<uint8_t>(d2 < 140 * 140 ? 255 : 128);
                // The casts wrap modulo 256: x = 250 in frame 10 gives 260, stored as 4. The ramps
                // therefore repeat across the frame.
                layer[i * 3] = static_cast<uint8_t>(x + f);
                layer[i * 3 + 1] = static_cast<uint8_t>(y * 2);
                // Dropping the low four bits makes this channel constant over blocks of 16 x 16
                // pixels.
                layer[i * 3 + 2] = static_cast<uint8_t>((x ^ y) & 0xF0);
            }
        }
}

// The frame store's chunked form (int32 count, zlib stream of at most 65280
// input bytes), for libgsf's side.
std::vector<uint8_t> Chunked(const std::vector<uint8_t>& in) {
    // A first guess at the size, with room for some growth; the loop enlarges it when a chunk
    // might not fit, and the end trims it.
    std::vector<uint8_t> out(in.size() + in.size() / 8 + 1024);
    size_t at = 0;
    for (size_t done = 0; done < in.size();) {
        // A layer of 1,244,160 bytes makes 19 full chunks and a last one of 3,840 bytes; a mask of
        // 414,720 makes six full ones and one of 23,040. Empty input makes no chunk at all.
        const DWORD n = static_cast<DWORD>(std::min<size_t>(0xFF00, in.size() - done));
        DWORD cap = 0xFFFC;
        // The compressor is told it has the whole of cap, so that much must exist after the 4-byte
        // count even for a short last chunk. The resize may move the buffer, which is why
        // out.data() is taken afresh below.
        if (out.size() - at < 4 + cap)
            out.resize(at + 4 + cap);
        // cap goes in as the room available and comes back as the length of the stream, which is
        // then stored as the count and used to step on.
        if (zzCompress(n, in.data() + done, &cap, out.data() + at + 4) != 1)
            Die("compression failed");
        // Chunks follow each other without padding, so the count may lie at an odd address; memcpy
        // avoids a misaligned store.
        std::memcpy(out.data() + at, &cap, 4);
        at += 4 + cap;
        done += n;
    }
    out.resize(at);
    return out;
}

// The caller sizes out to the expected length beforehand; the chunks must fill it exactly. That
// size is the only record of the expanded length, as the chunks carry just their compressed
// lengths.
void Unchunk(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    size_t at = 0, got = 0;
    while (at + 4 <= in.size()) {
        uint32_t n = 0;
        std::memcpy(&n, in.data() + at, 4);
        // Offering no more than the space left keeps a chunk from being expanded past the end of
        // out. A full chunk expands to 0xFF00 bytes, which fits under the 0xFFFC limit.
        DWORD cap = static_cast<DWORD>(std::min<size_t>(0xFFFC, out.size() - got));
        // The count is checked against the input first; the || then skips the expansion when the
        // chunk would run past the end.
        if (at + 4 + n > in.size() || zzDecompress(n, in.data() + at + 4, &cap, out.data() + got) != 1)
            Die("expansion failed");
        got += cap;
        at += 4 + n;
    }
    if (got != out.size())
        Die("expanded to another size");
}

// The id is padded with zeros to ten digits, so id 2 gives PL0000000002. The two letters are the
// same as the prefix stored by Header, and GsfWrite and GsfRead must both name frames through
// here.
std::string FrameName(uint32_t id) {
    char name[32];
    std::snprintf(name, sizeof name, "PL%010u", id);
    return name;
}

// Runs prepare before the clock starts, so deleting old output is not counted, and returns the
// milliseconds that step took.
double Time(const std::function<void()>& prepare, const std::function<void()>& step) {
    prepare();
    auto t0 = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Both writers store this same header, so that either file can be opened by the other side's
// reader. Fields not set here stay zero.
tagZCFHEADER Header() {
    tagZCFHEADER h{};
    h.nSize = 176;
    std::memcpy(h.szMagic, "zfrb", 4);
    h.nVersion = 102, h.wRateNum = 25000, h.wRateDen = 1000, h.nWidth = kW, h.nHeight = kH, h.wBits = 24;
    // Frame ids start at 2, not 0: frame 0 has id 2 and frame 99 has id 101, hence kFrames + 1 for
    // the last one. The readers count on the same offset.
    h.nFrames = kFrames, h.nLastFrame = kFrames - 1, h.nLastFrameID = kFrames + 1, h.nFilmColor = 0x404040;
    std::memcpy(h.szPrefix, "PL", 2);
    return h;
}

void OursWrite(const std::string& path, std::vector<std::vector<uint8_t>>& layers,
               std::vector<std::vector<uint8_t>>& masks) {
    CZCFile f;
    if (!f.fnCreateZCFile(path.c_str()))
        Die("cannot create the work file");
    std::vector<tagZCFFRAMEID> ids;
    for (int i = 0; i < kFrames; ++i) {
        unsigned long id = 0;
        tagZCFLAYERINFO li{};
        // The order matters: the id from fnAddFrame is needed for the lock, and the image and mask
        // saves fill in the stored sizes and compression flags of li, so li is saved after them.
        // The && chain stops at the first failure.
        if (!f.fnAddFrame(&id) || !f.fnLockFrame(id, nullptr, 0) ||
            !f.fnSaveLayerImage(layers[i].data(), kPixels * 3, &li.dwImageStored, &li.bImageCompressed, nullptr) ||
            !f.fnSaveLayerMask(masks[i].data(), kPixels, &li.dwMaskStored, &li.bMaskCompressed, nullptr) ||
            !f.fnSaveLayerInfo(&li, sizeof li, nullptr) || !f.fnUnlockFrame(0, nullptr))
            Die("cannot write a frame");
        ids.push_back({static_cast<uint32_t>(id), -999, 0, 1, 0});
    }
    tagZCFHEADER h = Header();
    tagZCFBVINFO bv{284, ZCF_BASE_NONE, 0, 0, kW, kH, ""};
    // The header, the view information and the list of frame ids go in before the close, whose
    // argument 1 asks for the commit; OursRead closes with 0.
    if (!f.fnSaveHeader(&h, sizeof h) || !f.fnSaveBVInfo(&bv, sizeof bv) ||
        !f.fnSaveFrameIDList(ids.data(), ids.size()) || !f.fnCloseZCFile(1))
        Die("cannot commit the work file");
}

void OursRead(const std::string& path, const std::vector<std::vector<uint8_t>>& layers,
              const std::vector<std::vector<uint8_t>>& masks) {
    CZCFile f;
    if (!f.fnOpenZCFile(path.c_str(), 1))
        Die("cannot open the work file");
    std::vector<uint8_t> layer(kPixels * 3), mask(kPixels);
    for (int i = 0; i < kFrames; ++i) {
        tagZCFLAYERINFO li{};
        // The layer information has to be loaded first, as its sizes and flags are arguments of
        // the two loads after it.
        if (!f.fnLockFrame(i + 2, nullptr, 1) || !f.fnLoadLayerInfo(&li, sizeof li, nullptr) ||
            !f.fnLoadLayerImage(layer.data(), kPixels * 3, li.dwImageStored, li.bImageCompressed, nullptr) ||
            !f.fnLoadLayerMask(mask.data(), kPixels, li.dwMaskStored, li.bMaskCompressed, nullptr))
            Die("cannot read a frame");
        f.fnUnlockFrame(0, nullptr);
        // The comparison is part of the timed step. GsfRead makes the same one, so both sides bear
        // its cost.
        if (layer != layers[i] || mask != masks[i])
            Die("the frame store returned other bytes");
    }
    f.fnCloseZCFile(0);
}

void GsfChild(GsfOutfile* dir, const char* name, const void* data, size_t n) {
    GsfOutput* s = gsf_outfile_new_child(dir, name, FALSE);
    if (!gsf_output_write(s, n, static_cast<const guint8*>(data)))
        Die("libgsf write failed");
    // The stream is closed before its reference is dropped; g_object_unref only gives up the
    // reference this function got from the new child.
    gsf_output_close(s);
    g_object_unref(s);
}

void GsfWrite(const std::string& path, const std::vector<std::vector<uint8_t>>& layers,
              const std::vector<std::vector<uint8_t>>& masks) {
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
    if (!sink)
        Die("libgsf cannot create the file");
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    std::vector<tagZCFFRAMEID> ids;
    for (int i = 0; i < kFrames; ++i) {
        // Compressed inside the timed step, because the frame store's own write includes its
        // compression too.
        const std::vector<uint8_t> image = Chunked(layers[i]), mask = Chunked(masks[i]);
        tagZCFLAYERINFO li{1, static_cast<uint32_t>(image.size()), 1, static_cast<uint32_t>(mask.size())};
        GsfOutfile* dir = GSF_OUTFILE(gsf_outfile_new_child(ole, FrameName(i + 2).c_str(), TRUE));
        // TS1 holds the layer information, TS2 the image and TS3 the mask. GsfRead looks the
        // streams up by these names, and the frame store must find them when it reads this file.
        GsfChild(dir, "TS1", &li, sizeof li);
        GsfChild(dir, "TS2", image.data(), image.size());
        GsfChild(dir, "TS3", mask.data(), mask.size());
        gsf_output_close(GSF_OUTPUT(dir));
        g_object_unref(dir);
        ids.push_back({static_cast<uint32_t>(i + 2), -999, 0, 1, 0});
    }
    tagZCFHEADER h = Header();
    tagZCFBVINFO bv{284, ZCF_BASE_NONE, 0, 0, kW, kH, ""};
    GsfChild(ole, "S1", &h, sizeof h);
    GsfChild(ole, "S2", &bv, sizeof bv);
    GsfChild(ole, "S4", ids.data(), ids.size() * sizeof ids[0]);
    // Closing the compound file writes its directory and allocation tables, so it comes after the
    // last child and before the sink is released.
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    g_object_unref(sink);
}

std::vector<uint8_t> GsfStream(GsfInfile* dir, const char* name) {
    GsfInput* s = gsf_infile_child_by_name(dir, name);
    if (!s)
        Die("libgsf misses a stream");
    std::vector<uint8_t> b(static_cast<size_t>(gsf_input_size(s)));
    // An empty stream skips the read and gives an empty vector, so a null result here means a
    // failure.
    if (!b.empty() && !gsf_input_read(s, b.size(), b.data()))
        Die("libgsf read failed");
    g_object_unref(s);
    return b;
}

void GsfRead(const std::string& path, const std::vector<std::vector<uint8_t>>& layers,
             const std::vector<std::vector<uint8_t>>& masks) {
    GError* error = nullptr;
    GsfInput* source = gsf_input_stdio_new(path.c_str(), &error);
    if (!source)
        Die("libgsf cannot open the file");
    GsfInfile* ole = gsf_infile_msole_new(source, &error);
    if (!ole)
        Die("libgsf cannot read the file");
    std::vector<uint8_t> layer(kPixels * 3), mask(kPixels);
    for (int i = 0; i < kFrames; ++i) {
        GsfInput* d = gsf_infile_child_by_name(ole, FrameName(i + 2).c_str());
        if (!d)
            Die("libgsf misses a frame");
        GsfInfile* dir = GSF_INFILE(d);
        // The content is dropped, since Unchunk takes its lengths from the chunks; the read stays
        // as the counterpart of the information load in OursRead.
        GsfStream(dir, "TS1");
        Unchunk(GsfStream(dir, "TS2"), layer);
        Unchunk(GsfStream(dir, "TS3"), mask);
        g_object_unref(dir);
        if (layer != layers[i] || mask != masks[i])
            Die("libgsf returned other bytes");
    }
    g_object_unref(ole);
    g_object_unref(source);
}

void Compose(const std::string& path) {
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", path.c_str());
    if (zcfReadVideoBegin(&info, 0, nullptr, 0) != 1)
        Die("cannot begin reading the work file");
    // Frames are asked for by position, 0 to 99, not by the ids 2 to 101. The composed pixels are
    // not compared with anything; only the return code is checked.
    for (int i = 0; i < kFrames; ++i) {
        LPBITMAPINFOHEADER bih = nullptr;
        if (zcfReadVideo(&info, i, &bih) != 1)
            Die("cannot compose a frame");
    }
    zcfReadVideoEnd(&info);
    zcfFreeFileInfo(&info);
}

// ---- (c) image files ---------------------------------------------------------------------------

struct ImageFormat {
    const char* label;
    int number; // of the image-file library
    const char* ext;
    std::vector<std::string> magick; // ImageMagick's matching settings
    const char* coder = "";          // put before the output name
};

// The test host of the image writer: the frame's buffer, nothing else.
HBUF32 g_frame = nullptr;
// The writer calls this through pfnCallback. It hands over the frame that OursImages put in
// g_frame just before; for other codes it leaves the record alone and also returns 1.
int CALLBACK FrameHost(int code, void* record) {
    if (code == IMG_CB_IMAGE)
        static_cast<IMGHOST*>(record)->hSlot = g_frame;
    return 1;
}

uint64_t FolderBytes(const std::string& folder, const std::string& ext) {
    uint64_t total = 0;
    for (int i = 0; i < kFrames; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/out%03d.%s", i, ext.c_str());
        struct stat st {};
        // A file that does not exist adds nothing, so a missing output shows up as a smaller
        // total.
        if (stat((folder + name).c_str(), &st) == 0)
            total += static_cast<uint64_t>(st.st_size);
    }
    return total;
}

void RemoveOutputs(const std::string& folder, const std::string& ext) {
    for (int i = 0; i < kFrames; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/out%03d.%s", i, ext.c_str());
        ::unlink((folder + name).c_str());
    }
}

void OursImages(const std::string& folder, const ImageFormat& f, const std::vector<HBUF32>& frames) {
    for (int i = 0; i < kFrames; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/out%03d.%s", i, f.ext);
        // GHND gives a movable block filled with zeros, so it must be locked to get a pointer, and
        // d must not be used after the unlock.
        HGLOBAL block = GlobalAlloc(GHND, sizeof(IMGDATA));
        imgInitImageData(block, kW, kH, 24);
        IMGDATA* d = static_cast<IMGDATA*>(GlobalLock(block));
        d->dwFormat = static_cast<DWORD>(f.number);
        std::snprintf(d->szPath, sizeof d->szPath, "%s%s", folder.c_str(), name);
        d->image.dwXRes = d->image.dwYRes = 72 * 10000;
        d->dwQuality = 90;
        GlobalUnlock(block);
        IMGHOST host {};
        host.pfnCallback = FrameHost;
        // Must be set before the write, since FrameHost reads it while imgWriteImageFile runs.
        g_frame = frames[i];
        if (imgWriteImageFile(block, &host) <= 0)
            Die("image writer failed");
        imgFreeImageFile(block, &host);
        z32FileFreeFileData(block);
    }
}

void MagickImages(const std::string& folder, const std::string& raw, const ImageFormat& f) {
    // The raw file has no header, so size and depth are given in front of it. Its length is 100
    // times one frame, and convert takes it as a sequence of 100 images.
    std::vector<std::string> args{"convert", "-size", std::to_string(kW) + "x" + std::to_string(kH), "-depth", "8",
                                  "rgb:" + raw};
    args.insert(args.end(), f.magick.begin(), f.magick.end());
    // ImageMagick fills in the %03d itself, counting from 0, which gives the names out000 to
    // out099 that FolderBytes and RemoveOutputs expect. For BMP the argument begins with BMP3: and
    // then the path.
    args.push_back(f.coder + folder + "/out%03d." + f.ext);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must therefore not change until the
    // process has been started.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "convert", nullptr, nullptr, argv.data(), environ) != 0)
        Die("convert not found");
    int status = 0;
    waitpid(pid, &status, 0);
    // Being ended by a signal counts as a failure as well as a non-zero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Die("convert failed");
}

void ImageRow(const std::string& folder, const std::vector<std::vector<uint8_t>>& layers) {
    // The process id in the names keeps two runs in the same folder from overwriting each other's
    // files.
    const std::string raw = folder + "/bench_framestore_frames_" + std::to_string(getpid()) + ".rgb";
    const std::string oursDir = folder + "/bench_framestore_img_ours_" + std::to_string(getpid());
    const std::string theirsDir = folder + "/bench_framestore_img_magick_" + std::to_string(getpid());
    ::mkdir(oursDir.c_str(), 0755);
    ::mkdir(theirsDir.c_str(), 0755);
    {
        FILE* out = std::fopen(raw.c_str(), "wb");
        if (!out)
            Die("cannot write the raw frames");
        for (const auto& l : layers)
            std::fwrite(l.data(), 1, l.size(), out);
        std::fclose(out);
    }
    std::vector<HBUF32> frames(kFrames, nullptr);
    for (int i = 0; i < kFrames; ++i) {
        void* p = nullptr;
        if (!buf32Alloc(&frames[i], 24, kW, kH, 0, nullptr) || !buf32Lock(frames[i], 3, &p))
            Die("no buffer");
        // One copy for the whole frame works only if the rows lie without gaps. A row is 720 x 3 =
        // 2,160 bytes, a multiple of four, so rounding rows up to four bytes adds none.
        std::memcpy(p, layers[i].data(), layers[i].size());
        buf32Unlock(frames[i]);
    }
    const ImageFormat formats[] = {
        {"PNG", 3, "png", {"-quality", "65"}},
        {"JPEG q90", 5, "jpg", {"-quality", "90", "-sampling-factor", "2x2"}},
        {"TIFF LZW", 4, "tif", {"-compress", "LZW"}},
        {"BMP", 2, "bmp", {"-type", "TrueColor"}, "BMP3:"},
    };
    std::printf("image files: the same %d frames through imgWriteImageFile and ImageMagick's convert (one process, "
                "from one raw file), best of %d\n",
                kFrames, kRuns);
    for (const ImageFormat& f : formats) {
        double ours = 1e30, theirs = 1e30;
        for (int r = 0; r < kRuns; ++r) {
            // Our frames are already in memory buffers, while the time for convert includes
            // starting the process and reading the raw file.
            ours = std::min(ours, Time([&] { RemoveOutputs(oursDir, f.ext); },
                                       [&] { OursImages(oursDir, f, frames); }));
            theirs = std::min(theirs, Time([&] { RemoveOutputs(theirsDir, f.ext); },
                                           [&] { MagickImages(theirsDir, raw, f); }));
        }
        // The sizes are those of the last run, so they must be taken before the outputs are
        // removed below. A ratio above 1 means that our writer was faster.
        std::printf("  (c) %-9s ours %8.1f ms, ImageMagick %8.1f ms, ratio %.2f; sizes %.2f MiB / %.2f MiB\n", f.label,
                    ours, theirs, theirs / ours, FolderBytes(oursDir, f.ext) / 1048576.0,
                    FolderBytes(theirsDir, f.ext) / 1048576.0);
        RemoveOutputs(oursDir, f.ext);
        RemoveOutputs(theirsDir, f.ext);
    }
    for (HBUF32 b : frames)
        buf32Free(b);
    ::unlink(raw.c_str());
    ::rmdir(oursDir.c_str());
    ::rmdir(theirsDir.c_str());
}

} // namespace

int main(int argc, char** argv) {
    gsf_init();
    const char* tmp = std::getenv("TMPDIR");
    // The argument wins over TMPDIR, and a TMPDIR that is set but empty counts as not set.
    const std::string folder = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
    const std::string ours = folder + "/bench_framestore_ours_" + std::to_string(getpid()) + ".zfb";
    const std::string theirs = folder + "/bench_framestore_gsf_" + std::to_string(getpid()) + ".zfb";
    std::vector<std::vector<uint8_t>> layers(kFrames), masks(kFrames);
    for (int i = 0; i < kFrames; ++i)
        Paint(i, layers[i], masks[i]);

    auto none = [] {};
    auto removeOurs = [&] { ::unlink(ours.c_str()); };
    auto removeTheirs = [&] { ::unlink(theirs.c_str()); };
    double ow = 1e30, orr = 1e30, gw = 1e30, gr = 1e30, compose = 1e30;
    // Within a round the writes come first, because the reads and the composing use the files just
    // written.
    for (int r = 0; r < kRuns; ++r) {
        ow = std::min(ow, Time(removeOurs, [&] { OursWrite(ours, layers, masks); }));
        gw = std::min(gw, Time(removeTheirs, [&] { GsfWrite(theirs, layers, masks); }));
        orr = std::min(orr, Time(none, [&] { OursRead(ours, layers, masks); }));
        gr = std::min(gr, Time(none, [&] { GsfRead(theirs, layers, masks); }));
        compose = std::min(compose, Time(none, [&] { Compose(ours); }));
    }
    // Each reads the other's file too (not timed).
    OursRead(theirs, layers, masks);
    // Any difference ends the program in these two calls, so the line saying ok is reached only
    // when both have passed.
    GsfRead(ours, layers, masks);
    // Four bytes a pixel, three of layer and one of mask: about 158.2 MiB. Times are in
    // milliseconds, so 500 ms would print as 316.4 MiB/s.
    const double mib = double(kFrames) * kPixels * 4 / (1024.0 * 1024.0);
    std::printf("work file: %d frames of %d x %d (layer and mask, %.1f MiB raw), in %s, best of %d\n", kFrames, kW, kH,
                mib, folder.c_str(), kRuns);
    std::printf("  %-48s %9.1f ms  %7.1f MiB/s\n", "(a) frame store, write committed with compression", ow,
                mib / ow * 1000);
    std::printf("  %-48s %9.1f ms  %7.1f MiB/s\n", "(a) libgsf, write with the same compression", gw, mib / gw * 1000);
    std::printf("  %-48s %9.1f ms  %7.1f MiB/s\n", "(b) frame store, read layers and masks", orr, mib / orr * 1000);
    std::printf("  %-48s %9.1f ms  %7.1f MiB/s\n", "(b) libgsf, read and the same expansion", gr, mib / gr * 1000);
    std::printf("  %-48s %9.1f ms  %7.1f frames/s\n", "zcfReadVideo, composing the frames", compose,
                kFrames / compose * 1000);
    std::printf("  ratio libgsf/frame store (above 1: the frame store is faster): write %.2f, read %.2f\n", gw / ow,
                gr / orr);
    std::printf("  each reads the other's file: ok\n");
    ImageRow(folder, layers);
    ::unlink(ours.c_str());
    ::unlink(theirs.c_str());
    return 0;
}
