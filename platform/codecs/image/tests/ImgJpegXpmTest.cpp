#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codecs/image/ImgLib.h"
#include "tests/TestSupport.h"

namespace {

std::string Path(const std::string& name) {
    return kntest::ScratchFolder() + "/" + name;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Blue, green, red pixels of a smooth picture.
std::vector<unsigned char> Gradient(int w, int h) {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<unsigned char>(x * 4);
            p[1] = static_cast<unsigned char>(y * 5);
            p[2] = static_cast<unsigned char>(200 - x - y);
        }
    return px;
}

double Psnr(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    const double mse = sum / a.size();
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(ImgJpeg, WritesAndReadsBlueGreenRedPixels) {
    const std::string file = Path("a.jpg");
    const auto px = Gradient(64, 48);
    ASSERT_EQ(write_JPEG_file(file.c_str(), px.data(), 64, 48, 95), 0);
    EXPECT_NE(Shell("identify " + file).find("JPEG 64x48"), std::string::npos);
    int w = 0, h = 0, c = 0;
    ASSERT_EQ(info_JPEG_file(file.c_str(), &w, &h, &c), 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(c, 3);
    std::vector<unsigned char> back(px.size());
    ASSERT_EQ(read_JPEG_file(file.c_str(), back.data(), &w, &h, &c), 0);
    EXPECT_GT(Psnr(px, back), 35);
    // The red channel really is byte 2: a pure red picture comes back red.
    std::vector<unsigned char> red(16 * 16 * 3);
    for (size_t i = 0; i < red.size(); i += 3)
        red[i + 2] = 255;
    ASSERT_EQ(write_JPEG_file(file.c_str(), red.data(), 16, 16, 90), 0);
    w = 16, h = 16, c = 3;
    ASSERT_EQ(read_JPEG_file(file.c_str(), back.data(), &w, &h, &c), 0);
    EXPECT_GT(back[2], 240);
    EXPECT_LT(back[0], 15);
}

TEST(ImgJpeg, GreyFilesHaveOneComponent) {
    const std::string file = Path("g.jpg");
    Shell("convert -size 20x10 gradient:black-white -colorspace Gray " + file);
    int w = 0, h = 0, c = 0;
    ASSERT_EQ(info_JPEG_file(file.c_str(), &w, &h, &c), 0);
    EXPECT_EQ(c, 1);
    std::vector<unsigned char> back(200);
    ASSERT_EQ(read_JPEG_file(file.c_str(), back.data(), &w, &h, &c), 0);
    EXPECT_LT(back[0], 20);
    EXPECT_GT(back[199], 235);
}

TEST(ImgJpeg, RefusesBuffersTooSmallAndDamagedFiles) {
    const std::string file = Path("b.jpg");
    const auto px = Gradient(32, 32);
    ASSERT_EQ(write_JPEG_file(file.c_str(), px.data(), 32, 32, 80), 0);
    std::vector<unsigned char> small(32 * 16 * 3, 0x5A);
    int w = 32, h = 16, c = 3;
    EXPECT_NE(read_JPEG_file(file.c_str(), small.data(), &w, &h, &c), 0);
    EXPECT_EQ(small[0], 0x5A);
    EXPECT_EQ(h, 16);

    // Cut after the header: the library's fatal error returns here.
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    WriteText(file, bytes.substr(0, 40));
    w = 32, h = 32, c = 3;
    std::vector<unsigned char> full(32 * 32 * 3);
    EXPECT_NE(read_JPEG_file(file.c_str(), full.data(), &w, &h, &c), 0);
    WriteText(file, "not a jpeg at all");
    EXPECT_NE(info_JPEG_file(file.c_str(), &w, &h, &c), 0);
    EXPECT_NE(info_JPEG_file(Path("missing.jpg").c_str(), &w, &h, &c), 0);
}

TEST(ImgXpm, RoundTripsEveryColour) {
    const std::string file = Path("r.xpm");
    const auto px = Gradient(40, 30); // hundreds of colours: two characters per pixel
    ImgXpmRec rec;
    rec.Width = 40;
    rec.Height = 30;
    rec.Pixels = const_cast<BYTE*>(px.data());
    ASSERT_EQ(WriteXpm(file.c_str(), &rec), 0);
    EXPECT_NE(Shell("identify " + file).find("XPM 40x30"), std::string::npos);
    ImgXpmRec in;
    ASSERT_EQ(ReadXpm(file.c_str(), &in), 0);
    EXPECT_EQ(in.Width, 40);
    EXPECT_EQ(in.Height, 30);
    std::vector<unsigned char> back(px.size());
    in.Pixels = back.data();
    ASSERT_EQ(ReadXpm(file.c_str(), &in), 0);
    EXPECT_EQ(back, px);
}

TEST(ImgXpm, ReadsColourNamesAndHexForms) {
    const std::string file = Path("n.xpm");
    WriteText(file, "/* XPM */\nstatic char *x[] = {\n\"5 1 5 1\",\n\"a c red\",\n\"b c Navy Blue\",\n"
                    "\"c c #0F8\",\n\"d c #123456789ABC\",\n\"e c None\",\n\"abcde\"};\n");
    std::vector<unsigned char> px(15, 0x77);
    ImgXpmRec rec;
    rec.Width = 5;
    rec.Height = 1;
    rec.Pixels = px.data();
    ASSERT_EQ(ReadXpm(file.c_str(), &rec), 0);
    const std::vector<unsigned char> want = {0,    0,    255,  128,  0, 0, 0x88, 0xFF,
                                             0x00, 0x9A, 0x56, 0x12, 0, 0, 0};
    EXPECT_EQ(px, want);
    // A buffer of another size is refused.
    rec.Width = 4;
    EXPECT_NE(ReadXpm(file.c_str(), &rec), 0);
    WriteText(file, "/* XPM */\nstatic char *x[] = {\n\"1 1 1 1\",\n\"a c nosuchcolour\",\n\"a\"};\n");
    rec.Width = 1;
    EXPECT_NE(ReadXpm(file.c_str(), &rec), 0);
    WriteText(file, "garbage");
    EXPECT_NE(ReadXpm(file.c_str(), &rec), 0);
}

// Headers that promise more than the file holds are refused before the
// library reads past the text (it does not look for its end).
TEST(ImgXpm, HeadersThatPromiseMoreThanTheFileHoldsAreRefused) {
    const std::string file = Path("d.xpm");
    const std::string head = "/* XPM */\nstatic char *x[] = {\n";
    const char* const cases[] = {
        "\"24 16 16 100009999\",\n\"& c #55550000AAAA\",\n\"* c blue\",\n\"&&&&\"};\n",
        "\"2000 2000 1 1\",\n\"a c red\",\n\"aa\"};\n",
        "\"4 1 16000000 1\",\n\"a c red\",\n\"aaaa\"};\n",
        "\"4 1 1 0\",\n\"a c red\",\n\"aaaa\"};\n",
        "/* \"1 1 1 1\" */ \"4 4 2 90000\",\n\"a c red\",\n\"aaaa\"};\n",
        "\"4 x 1 1\",\n",
        "",
    };
    for (const char* body : cases) {
        WriteText(file, head + body);
        ImgXpmRec rec;
        EXPECT_NE(ReadXpm(file.c_str(), &rec), 0) << body;
    }
    // A complete file with a comment before its values still reads.
    WriteText(file, head + "/* columns rows colours chars */\n\"2 1 1 2\",\n\"ab c red\",\n\"abab\"};\n");
    ImgXpmRec rec;
    ASSERT_EQ(ReadXpm(file.c_str(), &rec), 0);
    EXPECT_EQ(rec.Width, 2);
    EXPECT_EQ(rec.Height, 1);
}

} // namespace
