// An example host of the video-filter plug-ins: it loads a ".vft" by path,
// opens the filter's options dialog over the frames of an AVI file, then
// applies the filter with the options of each frame to the whole movie and
// writes the result as an uncompressed AVI file.
//
//   vfilter_host [--no-dialog] <filter.vft> <input.avi> <output.avi>
//
// The dialog runs in the window layer's display (headless by default, X11
// with KINOVIA_DISPLAY=x11); KINOVIA_INPUT_SCRIPT plays a user's steps in it.
// Exit status: 0 written, 1 the dialog was cancelled, 2 bad arguments or a
// file or plug-in that cannot be used, 3 a failed input script.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/filterhost/VftPlugin.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/mm/AviFile.h"
#include "platform/user/User.h"

namespace {

// Drives one plug-in through a fixed order of calls: vfExpress to describe its filters, vfGetInfo
// to fill the default keys, then vfAction for the dialog, the start of the pass, each frame and
// the end. A single VFPARAM in main carries the buffers and the key sequence through all vfAction
// calls, so the filter pass is given the same keys as the dialog. While the dialog runs, the
// plug-in can call back into HostProc, which reaches the movie through g_host; main therefore sets
// that pointer before any vfAction call.
int Fail(const std::string& message) {
    std::fprintf(stderr, "vfilter_host: %s\n", message.c_str());
    return 2;
}

// The input movie's video: frames decoded to 24-bit bitmaps.
struct Movie {
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    PGETFRAME frames = nullptr;
    AVISTREAMINFOW info{};
    int width = 0, height = 0, count = 0;

    // Released in the reverse order of opening, because the frame getter depends on the stream and
    // the stream on the file. Null members are skipped, so a movie whose Open stopped halfway is
    // cleaned up too.
    ~Movie() {
        if (frames)
            AVIStreamGetFrameClose(frames);
        if (stream)
            AVIStreamRelease(stream);
        if (file)
            AVIFileRelease(file);
    }
    bool Open(const std::string& path, std::string& error) {
        if (AVIFileOpen(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK) {
            error = "cannot read the movie " + path;
            return false;
        }
        if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK ||
            AVIStreamInfo(stream, &info, sizeof info) != AVIERR_OK) {
            error = path + " has no video";
            return false;
        }
        BITMAPINFOHEADER wanted{};
        wanted.biSize = sizeof wanted;
        wanted.biBitCount = 24;
        wanted.biPlanes = 1;
        frames = AVIStreamGetFrameOpen(stream, &wanted);
        count = AVIStreamLength(stream);
        // Decoding frame 0 at once shows whether the 24-bit format asked for is really delivered,
        // and gives the size that Rows later demands of every frame.
        const auto* first = frames ? static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames, 0)) : nullptr;
        if (!first || first->biBitCount != 24 || count <= 0) {
            error = "cannot decode the video of " + path;
            return false;
        }
        width = first->biWidth;
        height = std::abs(first->biHeight);
        // The limit keeps the int arithmetic on sizes in range: at 8192 x 8192 a row takes 24576
        // bytes and a frame 201326592, well below the int maximum.
        if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
            error = path + ": frames of an unusable size";
            return false;
        }
        return true;
    }
    // Frame n (bottom-up 24-bit rows of this movie's size), or null.
    const BYTE* Rows(int n) {
        // The bitmap belongs to the frame getter and may be overwritten by the next request, so
        // callers copy the rows before asking for another frame.
        const auto* h = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames, n));
        if (!h || h->biBitCount != 24 || h->biWidth != width || std::abs(h->biHeight) != height ||
            h->biHeight < 0)
            return nullptr;
        // A 24-bit bitmap has no colour table here, so the pixels start right after the header.
        return reinterpret_cast<const BYTE*>(h) + h->biSize;
    }
};

// Bytes in one 24-bit row, rounded up to a multiple of four as bitmaps require: width 64 gives
// 192, width 65 needs 195 and gives 196.
int Stride(int width) {
    return (width * 3 + 3) & ~3;
}

// What the dialog asks of the host.
struct Host {
    Movie* movie = nullptr;
    HWND window = nullptr;
    std::vector<BYTE> frame; // the packed bitmap handed out last
    int added = 0;
};
// Global because HostProc is a plain function pointer and cannot see main's locals.
Host g_host;

// Answers 1 for a request it handled and 0 for an unknown one or a frame it cannot supply; in the
// latter case the caller's slot is left as it was.
int CALLBACK HostProc(int op, int frame, void* data, intptr_t) {
    switch (op) {
    case VFHOST_GETFRAME: {
        // The frame scaled to the size asked for (nearest pixel).
        auto** slot = static_cast<BITMAPINFOHEADER**>(data);
        if (!slot || !*slot)
            return 0;
        // Taken by value before the buffer is refilled: the caller's header may lie in the bitmap
        // handed out last, which assign overwrites.
        const BITMAPINFOHEADER want = **slot;
        if (want.biBitCount != 24 || want.biWidth <= 0 || want.biHeight <= 0 || want.biWidth > 4096 ||
            want.biHeight > 4096)
            return 0;
        Movie& m = *g_host.movie;
        const BYTE* rows = frame >= 0 && frame < m.count ? m.Rows(frame) : nullptr;
        if (!rows)
            return 0;
        const int stride = Stride(want.biWidth), srcStride = Stride(m.width);
        // One buffer serves all requests, so a bitmap handed out earlier is lost when the next one
        // is made.
        g_host.frame.assign(sizeof(BITMAPINFOHEADER) + size_t(stride) * want.biHeight, 0);
        std::memcpy(g_host.frame.data(), &want, sizeof want);
        BYTE* out = g_host.frame.data() + sizeof(BITMAPINFOHEADER);
        for (int y = 0; y < want.biHeight; ++y) {
            // Integer division picks the source row: with 48 movie rows shown in 24, row 5 comes
            // from 5 * 48 / 24 = 10. As y stays below the wanted height, the result stays below
            // the movie's height; columns work the same way.
            const BYTE* src = rows + size_t(y * m.height / want.biHeight) * srcStride;
            for (int x = 0; x < want.biWidth; ++x)
                std::memcpy(out + size_t(y) * stride + 3 * x, src + 3 * (x * m.width / want.biWidth), 3);
        }
        *slot = reinterpret_cast<BITMAPINFOHEADER*>(g_host.frame.data());
        return 1;
    }
    case VFHOST_MESSAGE:
        std::fprintf(stderr, "vfilter_host: %s\n", static_cast<const char*>(data));
        MessageBoxA(g_host.window, static_cast<const char*>(data), "Video Filter Host", MB_OK | MB_ICONEXCLAMATION);
        return 1;
    case VFHOST_ADD:
        ++g_host.added;
        std::printf("the options were stored (%d)\n", g_host.added);
        return 1;
    case VFHOST_ADJUSTCOLOR:
        return 1;
    }
    return 0;
}

// The rate code of the dialog's time codes for a stream's rate.
int RateCode(const AVISTREAMINFOW& info) {
    // A stream without a usable rate gets the code for 30 frames a second, which also avoids a
    // division by zero.
    if (!info.dwScale || !info.dwRate)
        return 1;
    const double fps = double(info.dwRate) / info.dwScale;
    if (fps == 30.0)
        return 1;
    if (fps == 25.0)
        return 2;
    if (fps == 24.0)
        return 3;
    // Other rates are coded in thousandths: 30000/1001 gives 29970. The floor of 1000 keeps slow
    // rates from colliding with the codes 1 to 3.
    return std::max(1000, int(fps * 1000.0 + 0.5));
}

// The three pointers lead into the loaded module and are valid only until the destructor frees it.
struct Plugin {
    HMODULE module = nullptr;
    VfExpressProc express = nullptr;
    VfGetInfoProc getInfo = nullptr;
    VfActionProc action = nullptr;
    ~Plugin() {
        if (module)
            FreeLibrary(module);
    }
};

// A key sequence of two keys (the first and last frame) with the filter's
// defaults, in movable memory as the plug-ins expect.
struct Keys {
    DSKEYSEQ seq{};
    // The options go first, since the array that holds their pointers is itself freed last.
    ~Keys() {
        for (int i = 0; seq.keys && i < seq.keyCount; ++i)
            kn::FreeLocked(seq.keys[i].options);
        kn::FreeLocked(seq.keys);
    }
};

} // namespace

int main(int argc, char** argv) {
    bool dialog = true;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-dialog") == 0)
            dialog = false;
        else
            args.push_back(argv[i]);
    }
    // The switch may stand anywhere among the arguments; what remains must be exactly the three
    // paths, in order.
    if (args.size() != 3)
        return Fail("usage: vfilter_host [--no-dialog] <filter.vft> <input.avi> <output.avi>");

    // The plug-in, by absolute path.
    char full[PATH_MAX] = {0};
    if (!realpath(args[0].c_str(), full))
        return Fail("no plug-in " + args[0]);
    // Declared before the movie and the keys, so on every return it is destroyed after them and
    // the module is unloaded last.
    Plugin plugin;
    plugin.module = LoadLibrary(full);
    if (plugin.module) {
        plugin.express = reinterpret_cast<VfExpressProc>(GetProcAddress(plugin.module, "vfExpress"));
        plugin.getInfo = reinterpret_cast<VfGetInfoProc>(GetProcAddress(plugin.module, "vfGetInfo"));
        plugin.action = reinterpret_cast<VfActionProc>(GetProcAddress(plugin.module, "vfAction"));
    }
    // The pointers stay null when loading failed, so this one test covers both a file that is no
    // library and a library without the needed exports.
    if (!plugin.express || !plugin.getInfo || !plugin.action)
        return Fail(args[0] + " is no video filter");
    // The call with null only asks for the number of descriptions; the second call fills an array
    // of that size. Only the first filter described is used.
    const int blocks = plugin.express(nullptr);
    if (blocks < 1 || blocks > 64)
        return Fail(args[0] + " describes no filter");
    std::vector<VFINFO> infos(static_cast<size_t>(blocks));
    plugin.express(infos.data());
    const VFINFO& info = infos[0];
    if (info.version != VFT_INTERFACE_VERSION || info.optionSize <= 0 || info.optionSize > 4096)
        return Fail(args[0] + " has an interface this host does not know");
    // The extra zero byte ends the name even if the plug-in fills its whole field.
    char name[sizeof info.name + 1] = {0};
    std::memcpy(name, info.name, sizeof info.name);

    Movie movie;
    std::string error;
    if (!movie.Open(args[1], error))
        return Fail(error);
    g_host.movie = &movie;

    // The filter's defaults on the first and last frame.
    Keys keys;
    // A 10-frame movie gets keys at 0 and 9; a single-frame movie gets one key, as two would share
    // the same time.
    const int keyCount = movie.count > 1 ? 2 : 1;
    keys.seq.endPosition = unsigned(movie.count - 1);
    keys.seq.keys = static_cast<DSKEY*>(kn::AllocLocked(sizeof(DSKEY) * keyCount));
    if (!keys.seq.keys)
        return Fail("out of memory");
    // Set only once the array exists, because the destructor of Keys walks this many entries.
    keys.seq.keyCount = keyCount;
    for (int i = 0; i < keyCount; ++i) {
        keys.seq.keys[i].time = i == 0 ? 0u : unsigned(movie.count - 1);
        keys.seq.keys[i].options = kn::AllocLocked(size_t(info.optionSize));
        if (!keys.seq.keys[i].options)
            return Fail("out of memory");
    }
    plugin.getInfo(info.refName, nullptr, VFINFO_DEFAULTS, &keys.seq);

    // Both buffers keep their size from here on, since the parameter block holds raw pointers to
    // their data.
    std::vector<BYTE> src(size_t(Stride(movie.width)) * movie.height), dst(src.size());
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = movie.width;
    header.biHeight = movie.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = DWORD(src.size());
    BITMAPINFOHEADER target = header;

    VFPARAM p{};
    p.rateCode = RateCode(movie.info);
    p.reserved = 33333;
    p.frameCount = movie.count;
    p.keySeq = &keys.seq;
    p.hostProc = HostProc;
    p.srcHeader = &header;
    p.srcBits = src.data();
    p.dstHeader = &target;
    p.dstBits = dst.data();

    if (dialog) {
        g_host.window = CreateWindowExA(0, "STATIC", "Video Filter Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                        320, 120, nullptr, nullptr, nullptr, nullptr);
        p.action = VFACTION_DIALOG;
        p.parent = g_host.window;
        p.time = 0;
        p.enableOk = 1;
        p.enableAdd = 1;
        const int answer = plugin.action(info.refName, &p);
        DestroyWindow(g_host.window);
        g_host.window = nullptr;
        // Returning before the output is opened leaves a file already at that path untouched when
        // the dialog is cancelled.
        if (answer != 1) {
            std::printf("%s: cancelled, nothing written\n", name);
            return 1;
        }
    }

    // The output: an uncompressed movie at the input's rate.
    PAVIFILE out = nullptr;
    if (AVIFileOpen(&out, args[2].c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK)
        return Fail("cannot write " + args[2]);
    AVISTREAMINFOW outInfo{};
    outInfo.fccType = streamtypeVIDEO;
    outInfo.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
    outInfo.dwScale = movie.info.dwScale ? movie.info.dwScale : 1;
    outInfo.dwRate = movie.info.dwRate ? movie.info.dwRate : 25;
    outInfo.dwSuggestedBufferSize = DWORD(dst.size());
    outInfo.rcFrame = {0, 0, movie.width, movie.height};
    PAVISTREAM stream = nullptr;
    // From here on failures are gathered in ok instead of returned, so that the filter is ended
    // and the output closed below in every case.
    bool ok = AVIFileCreateStream(out, &stream, &outInfo) == AVIERR_OK &&
              AVIStreamSetFormat(stream, 0, &header, sizeof header) == AVIERR_OK;

    // One pass: begin, every frame with its own options, end.
    p.action = VFACTION_BEGIN;
    p.time = 0;
    const BYTE* first = movie.Rows(0);
    // The filter finds frame 0 in the source buffer when the pass begins.
    if (ok && first)
        std::memcpy(src.data(), first, src.size());
    ok = ok && first && plugin.action(info.refName, &p) == 1;
    int written = 0;
    for (int n = 0; ok && n < movie.count; ++n) {
        const BYTE* rows = movie.Rows(n);
        if (!rows) {
            error = "frame " + std::to_string(n) + " cannot be decoded";
            ok = false;
            break;
        }
        std::memcpy(src.data(), rows, src.size());
        // The target starts as a copy of the source, so pixels the filter does not write keep
        // their original colour.
        std::memcpy(dst.data(), rows, dst.size());
        p.action = VFACTION_FILTER;
        // Time is counted in frames, the same unit as the key times set above.
        p.time = unsigned(n);
        if (plugin.action(info.refName, &p) != 1) {
            error = "the filter refused frame " + std::to_string(n);
            ok = false;
            break;
        }
        ok = AVIStreamWrite(stream, n, 1, dst.data(), LONG(dst.size()), AVIIF_KEYFRAME, nullptr, nullptr) ==
             AVIERR_OK;
        written += ok ? 1 : 0;
    }
    // Tested apart from ok, so a pass that broke off at some frame is still ended. The field
    // starts out zeroed and this host never sets it, so only the plug-in can have filled it.
    if (p.work) {
        p.action = VFACTION_END;
        plugin.action(info.refName, &p);
    }
    if (stream)
        AVIStreamRelease(stream);
    AVIFileRelease(out);
    // The partial movie is deleted after it has been closed. The error text is still empty when
    // creating the stream, beginning the pass or writing a frame failed, hence the general
    // message.
    if (!ok) {
        std::remove(args[2].c_str());
        return Fail(error.empty() ? "cannot filter " + args[1] : error);
    }
    std::printf("%s: %d frames of %d x %d written to %s\n", name, written, movie.width, movie.height,
                args[2].c_str());
    return 0;
}
