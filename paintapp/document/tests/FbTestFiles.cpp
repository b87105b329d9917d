/*
 * Makes clips, images and text files for the tests in a scratch folder and returns their paths.
 * Clips come from ffmpeg and images from ImageMagick, run as outside tools; if a tool fails, the
 * path comes back empty and the caller has to check for that.
 */
#include "paintapp/document/tests/FbTestFiles.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "tests/TestSupport.h"

namespace fbtest {

namespace {
std::string Scratch(const std::string& name) {
    static std::string s_folder;
    static std::string s_root;
    // The folder is asked for again only when the test root changes, so files made under one root
    // share a folder.
    if (s_root != kntest::RootFolder()) {
        s_root = kntest::RootFolder();
        s_folder = kntest::ScratchFolder("fbfiles");
    }
    return s_folder + "/" + name;
}
} // namespace

std::string MakeFfv1Clip(const std::string& name, int w, int h, int frames, const std::string& fps) {
    std::string raw = Scratch(name + ".rgb"), out = Scratch(name);
    {
        // The inner block closes the stream, so that the data is written out before ffmpeg reads
        // the file.
        std::ofstream f(raw, std::ios::binary);
        std::vector<unsigned char> frame(size_t(w) * size_t(h) * 3);
        for (int k = 0; k < frames; ++k) {
            for (size_t i = 0; i < frame.size(); i += 3) {
                // The colour tells the frame number: frame 2 is (2, 253, 7). Bytes wrap, so frame
                // 256 would look like frame 0 again.
                frame[i] = static_cast<unsigned char>(k);
                frame[i + 1] = static_cast<unsigned char>(255 - k);
                frame[i + 2] = 7;
            }
            f.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
        }
    }
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", w, h);
    // Raw video has no header, so size, pixel format and rate must stand before -i to describe the
    // input.
    int rc = kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-r",
                              fps, "-i", raw, "-c:v", "ffv1", "-pix_fmt", "bgr0", out});
    std::remove(raw.c_str());
    return rc == 0 ? out : std::string();
}

std::string MakeMjpegClip(const std::string& name, int w, int h, int frames) {
    std::string out = Scratch(name);
    char src[96];
    std::snprintf(src, sizeof src, "testsrc=size=%dx%d:rate=25", w, h);
    int rc = kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", src, "-frames:v",
                              std::to_string(frames), "-c:v", "mjpeg", out});
    return rc == 0 ? out : std::string();
}

std::string MakeImage(const std::string& name, int w, int h, int r, int g, int b, const std::string& format) {
    std::string out = Scratch(name);
    char size[32], colour[48];
    std::snprintf(size, sizeof size, "%dx%d", w, h);
    std::snprintf(colour, sizeof colour, "xc:rgb(%d,%d,%d)", r, g, b);
    int rc = kntest::RunTool({"convert", "-size", size, colour, format + out});
    return rc == 0 ? out : std::string();
}

std::string MakeTextFile(const std::string& name, const std::string& text) {
    std::string out = Scratch(name);
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the path is returned.
    std::ofstream(out) << text;
    return out;
}

} // namespace fbtest
