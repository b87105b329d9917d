#pragma once
// Files the paint program's tests make for themselves.

#include <string>

namespace fbtest {

// A lossless (ffv1) AVI of `frames` frames of w x h at `fps` whose frame k
// has every pixel (k, 255 - k, 7). Empty when ffmpeg is missing or fails.
std::string MakeFfv1Clip(const std::string& name, int w, int h, int frames, const std::string& fps = "25");
// An MJPEG AVI of a test pattern.
std::string MakeMjpegClip(const std::string& name, int w, int h, int frames);
// An image of one colour made by ImageMagick (the extension names the
// format; "png24:" style prefixes are passed through in `format`).
std::string MakeImage(const std::string& name, int w, int h, int r, int g, int b, const std::string& format = "");
// A plain file with the text.
std::string MakeTextFile(const std::string& name, const std::string& text);

} // namespace fbtest
