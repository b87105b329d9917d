// The program's editing run headless on a 50-frame clip with sound: three
// brush strokes on frame 1, a retouch stroke undone and redone on frame 2, a
// clone stroke from a Shift-clicked source on frame 3, the work saved as a
// work file through its dialog and the frames written as a new video. A
// second run only writes the video: the two videos agree on every frame the
// strokes did not touch, and on frames 1-3 they differ only around the
// strokes.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "paintapp/document/FrbDoc.h"
#include "paintapp/tests/FbAppFixture.h"
#include "tests/TestSupport.h"

namespace {

constexpr int kW = 320, kH = 240, kFrames = 50;

struct Stroke {
    int x1, y1, x2, y2;
};
// Client pixels of the view, which shows the frame from its corner at 1:1.
const Stroke kBrush[] = {{20, 30, 120, 40}, {30, 80, 150, 90}, {40, 150, 200, 160}};
const Stroke kRetouch = {60, 60, 160, 80};
const Stroke kClone = {40, 40, 120, 60};
// Further than any brush of the run reaches from its stroke.
constexpr int kReach = 16;

std::string ViewName(int frame) {
    return "Frame Document 1 - clip.avi - 00:00:00:0" + std::to_string(frame - 1) + " - 1:1 ";
}

std::string Drag(int frame, const Stroke& s) {
    return "drag " + ViewName(frame) + std::to_string(s.x1) + " " + std::to_string(s.y1) + " " +
           std::to_string(s.x2) + " " + std::to_string(s.y2) + " 8";
}

// The frames of a video as packed RGB rows, by ffmpeg; empty when it fails.
std::vector<unsigned char> Frames(const std::string& video, const std::string& raw) {
    if (kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", video, "-f", "rawvideo", "-pix_fmt", "rgb24", raw}) !=
        0)
        return {};
    std::ifstream in(raw, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether every pixel where the frames differ lies within reach of one of
// the strokes' bounding boxes; the number of differing pixels in *pnDiffer.
bool DiffersOnlyNear(const unsigned char* a, const unsigned char* b, const std::vector<Stroke>& strokes,
                     int* pnDiffer) {
    *pnDiffer = 0;
    bool inside = true;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const size_t i = (size_t(y) * kW + size_t(x)) * 3;
            if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2])
                continue;
            ++*pnDiffer;
            const bool near = std::any_of(strokes.begin(), strokes.end(), [&](const Stroke& s) {
                return x >= std::min(s.x1, s.x2) - kReach && x <= std::max(s.x1, s.x2) + kReach &&
                       y >= std::min(s.y1, s.y2) - kReach && y <= std::max(s.y1, s.y2) + kReach;
            });
            inside = inside && near;
        }
    return inside;
}

class EditingRunTest : public FbAppTest {};

TEST_F(EditingRunTest, PaintRetouchCloneSaveTheWorkAndMakeAVideo) {
    if (!kntest::HaveTool("ffmpeg") || !kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "no ffmpeg";
    const std::string root = kntest::RootFolder(), clip = root + "/clip.avi", work = root + "/clip.zfb",
                      out = root + "/out.avi", plain = root + "/plain.avi";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                               "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v",
                               "mjpeg", "-q:v", "2", "-c:a", "pcm_s16le", clip}),
              0);

    std::vector<std::string> steps{"timeout 60", "wait framebrush*", "click Br"};
    for (const Stroke& s : kBrush)
        steps.push_back(Drag(1, s));
    for (const std::string& step : {std::string("key Ctrl+Down"), std::string("click Ret"), Drag(2, kRetouch),
                                    std::string("key Ctrl+Z"), std::string("key Ctrl+Y"),
                                    std::string("key Ctrl+Down"), std::string("click Cln"),
                                    "click+Shift " + ViewName(3) + "200 100", Drag(3, kClone),
                                    std::string("menu File>Save As..."), "set #1152 " + work,
                                    std::string("click #1"), std::string("menu File>Save as Video..."),
                                    "set #1152 " + out, std::string("click #1"), std::string("gone *Render*"),
                                    std::string("key Alt+F4")})
        steps.push_back(step);
    std::string script;
    for (const std::string& step : steps)
        script += step + "\n";
    std::string output;
    ASSERT_EQ(FbRunScripted(script, {clip}, &output), 0) << output;

    // The same clip written without an edit (its changes then not kept).
    script = "timeout 60\nwait framebrush*\nmenu File>Save as Video...\nset #1152 " + plain +
             "\nclick #1\ngone *Render*\nkey Alt+F4\nanswer No\n";
    ASSERT_EQ(FbRunScripted(script, {clip}, &output), 0) << output;

    std::string probe;
    ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                               "stream=codec_type,width,height,r_frame_rate,nb_read_frames", "-of", "csv=p=0", out},
                              &probe),
              0);
    EXPECT_NE(probe.find("video,320,240,25/1,50"), std::string::npos) << probe;
    EXPECT_NE(probe.find("audio"), std::string::npos) << probe;

    const std::vector<unsigned char> edited = Frames(out, root + "/out.rgb"), unedited = Frames(plain, root + "/plain.rgb");
    const size_t frameBytes = size_t(kW) * kH * 3;
    ASSERT_EQ(edited.size(), frameBytes * kFrames);
    ASSERT_EQ(unedited.size(), frameBytes * kFrames);
    const std::vector<std::vector<Stroke>> touched{
        std::vector<Stroke>(std::begin(kBrush), std::end(kBrush)), {kRetouch}, {kClone}};
    for (int f = 0; f < kFrames; ++f) {
        const unsigned char* a = edited.data() + frameBytes * size_t(f);
        const unsigned char* b = unedited.data() + frameBytes * size_t(f);
        if (f >= 3) {
            EXPECT_TRUE(std::equal(a, a + frameBytes, b)) << "frame " << f + 1;
            continue;
        }
        int differ = 0;
        EXPECT_TRUE(DiffersOnlyNear(a, b, touched[size_t(f)], &differ)) << "frame " << f + 1;
        EXPECT_GT(differ, 0) << "frame " << f + 1;
    }

    // The work file keeps painted layers for the three edited frames only.
    CFrbDoc* doc = OpenWork(work);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->m_nLast - doc->m_nFirst + 1, kFrames);
    for (int f = doc->m_nFirst; f < doc->m_nFirst + 5; ++f) {
        CFrameLayer* layer = doc->fnGetLayer(f);
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(doc->fnEnsureLoaded(layer));
        const std::vector<BYTE> mask = layer->m_mask ? FbPixels(layer->m_mask, 1) : std::vector<BYTE>();
        const bool painted = std::any_of(mask.begin(), mask.end(), [](BYTE m) { return m != 0; });
        EXPECT_EQ(painted, f - doc->m_nFirst < 3) << "frame " << f;
    }
}

} // namespace
