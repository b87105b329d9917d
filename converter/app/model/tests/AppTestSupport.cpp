/*
 * Gives the application's tests their input files and a known starting state. Each writer runs its
 * engine calls inside Monitored, then notes the error state, clears it, releases what it opened
 * and only then asserts, so a failed write neither leaks into the next step nor skips the cleanup.
 * AddFile sends a path through the same FileAdd call that the tests use directly. The fixture
 * resets the engine and the application's global state on both sides of a test, and TearDown
 * counts tracked memory and files in between.
 */
#include "converter/app/model/tests/AppTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Chain.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/FileAdd.h"
#include "converter/app/model/MainState.h"
#include "converter/app/model/Optic.h"
#include "converter/app/model/datacache.h"
#include "converter/app/processing/Processing.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/WinUtils.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/formats/FF_HAV.h"
#include "converter/engine/formats/UniFile.h"
#include "converter/engine/formats/conform.h"
#include "converter/engine/sound/SndBasic.h"
#include "platform/user/Dialogs.h"

using namespace framemill;

namespace apptest {

// The image must already be 24-bit, with rows packed without padding. Values wrap at 256: in frame
// 2 the pixel at x = 255 gets blue 257, stored as 1.
void Gradient(Qimg& image, LONG n) {
    for (LONG y = 0; y < image.Height; ++y)
        for (LONG x = 0; x < image.Width; ++x) {
            BYTE* p = image.Pixels + (static_cast<size_t>(y) * image.Width + x) * 3;
            p[0] = static_cast<BYTE>(x + n);
            p[1] = static_cast<BYTE>(y);
            p[2] = static_cast<BYTE>(3 * n);
        }
}

// A COLORREF keeps red in its low byte while pixels are stored blue first, so 0x0000FF becomes the
// bytes 0, 0, 255.
void Solid(Qimg& image, COLORREF colour) {
    for (LONG i = 0; i < image.Width * image.Height; ++i) {
        BYTE* p = image.Pixels + static_cast<size_t>(i) * 3;
        p[0] = static_cast<BYTE>(colour >> 16);
        p[1] = static_cast<BYTE>(colour >> 8);
        p[2] = static_cast<BYTE>(colour);
    }
}

void WriteMovie(const std::string& path, LONG frames, LONG width, LONG height, double rate,
                const Painter& paint, LONG samples, LONG sampleRate, LONG channels, LONG bits) {
    // Declared outside the lambda so that the cleanup below can still reach them when the writing
    // stops halfway.
    QUniFile out;
    Qimg image;
    Qsnd sound;
    MonCatchNext();
    Monitored("test.WriteMovie", [&] {
        UniCreate(out, path);
        QffSaveOpts options;
        // The format comes from UniCreate, so the file has to be created before the save options
        // are set up for it.
        options.FormatId = out.FormatId;
        FFSaveInit(options);
        options.HavCodec = 0;
        FFSavePrepare(options, width, height, 24);
        UniSetSaveOpts(out, options);
        UniSetFrames(out, frames);
        UniSetRate(out, rate);
        if (samples > 0)
            UniSetInterleave(out, 1);
        WAVEFORMATEX format;
        WaveMakeFormat(format, sampleRate, channels, bits);
        LONG written = 0;
        for (LONG n = 0; n < frames; ++n) {
            ImgAlloc(image, width, height, 24);
            paint(image, n);
            UniImgSave(out, image);
            // Sound due by the end of this frame, less what is already written. Working from the
            // running total keeps rounding from adding up: 1000 samples over 3 frames go out as
            // 333, 333 and 334. The product is taken in 64 bits so that it cannot overflow a LONG.
            const LONG due = static_cast<LONG>(static_cast<long long>(samples) * (n + 1) / frames) - written;
            if (due > 0) {
                SndMakeSilence(sound, due, format);
                // The ramp counts bytes, not samples, and goes on across chunks: with 1-byte
                // blocks and 400 samples written, the next chunk starts at 400 * 7 = 2800, stored
                // as 240.
                for (LONG i = 0; i < due * format.nBlockAlign; ++i)
                    sound.Data[i] = static_cast<BYTE>((written * format.nBlockAlign + i) * 7);
                UniSndSave(out, sound);
                written += due;
            }
        }
        UniClose(&out);
    });
    const bool ok = ErrNone();
    // The text has to be fetched before ErrClear, and the assertion comes last because a failing
    // ASSERT leaves the function at once.
    const std::string error = ok ? "" : ErrGetText();
    ErrClear();
    UniClose(&out);
    ImgFree(image);
    SndFree(sound);
    ASSERT_TRUE(ok) << path << ": " << error;
}

void WriteImage(const std::string& path, LONG width, LONG height, const Painter& paint, LONG n) {
    Qimg image;
    MonCatchNext();
    Monitored("test.WriteImage", [&] {
        ImgAlloc(image, width, height, 24);
        paint(image, n);
        ImgSave(path, image, kUnsetMark);
    });
    const bool ok = ErrNone();
    ErrClear();
    ImgFree(image);
    ASSERT_TRUE(ok) << path;
}

void WriteWave(const std::string& path, LONG samples, LONG sampleRate, LONG channels, LONG bits) {
    QUniFile out;
    Qsnd sound;
    MonCatchNext();
    Monitored("test.WriteWave", [&] {
        UniCreate(out, path);
        WAVEFORMATEX format;
        WaveMakeFormat(format, sampleRate, channels, bits);
        SndMakeSilence(sound, samples, format);
        UniSndSave(out, sound);
        UniClose(&out);
    });
    const bool ok = ErrNone();
    ErrClear();
    UniClose(&out);
    SndFree(sound);
    ASSERT_TRUE(ok) << path;
}

std::vector<std::vector<BYTE>> ReadFrames(const std::string& path, LONG& width, LONG& height) {
    std::vector<std::vector<BYTE>> frames;
    QUniFile in;
    Qimg image, rgb;
    MonCatchNext();
    Monitored("test.ReadFrames", [&] {
        QUniInfo info;
        // This return leaves only the lambda, so the cleanup still runs and the caller gets an
        // empty list with width and height unchanged.
        if (!UniInfo(path, info, false, false))
            return;
        width = info.Image.Width;
        height = info.Image.Height;
        UniOpen(in, info);
        // The reader counts frames from 1, unlike the picture cache, which counts from 0.
        for (LONG n = 1; n <= info.Image.FrameCount; ++n) {
            UniImgLoad(in, image, n, 2);
            ImgConvBpp(image, rgb, 24);
            frames.emplace_back(rgb.Pixels, rgb.Pixels + rgb.Size);
        }
        UniClose(&in);
    });
    // A read error is dropped here, and the frames read before it are returned; callers notice a
    // failure by the number of frames.
    ErrClear();
    UniClose(&in);
    ImgFree(image);
    ImgFree(rgb);
    return frames;
}

bool AddFile(const std::string& path) {
    QMMEditList& list = EditList();
    QFileAddRec ctx;
    // The current block counts as insert positions put the new blocks at the end of both lists.
    FileAddInit(ctx, MMBlock_GetCount(*list.video), MMBlock_GetCount(*list.audio));
    ctx.fileName = path;
    ctx.report = 0;
    const bool added = FileAdd(ctx, true);
    FileAddFinish(ctx);
    return added;
}

std::vector<std::string> Calls(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : HeadlessCalls())
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

namespace {

void ResetEngine() {
    TraceReset();
    TraceSetFile("");
    BasicFinalize();
    ErrorsFinalize();
    ErrClear();
    WarnClear();
}

// Empties the globals that outlive a test. TearDown needs this before it counts, or blocks still
// held by the lists and caches would show up as leaks.
void ResetApplication() {
    OpticPluginsFree();
    MMDone(EditList());
    MMDone(ClipEditList());
    ImgCache_Clear();
    PreviewDelete();
    ImgAverageReset();
    ImgColorsDone();
}

} // namespace

void AppTest::SetUp() {
    ResetEngine();
    driver_ = std::make_unique<kn::TestDriver>();
    AppHooksReset();
    ResetApplication();
    Prefs() = QPrefs{};
    SetAppFileNames();
    Prefs().tempFolder = GetTempFolder();
    OpticPluginsLoad();
    // Zeroed first, so that a field SetOutputDefaults does not set cannot keep a value from an
    // earlier test.
    std::memset(&OutSet(), 0, sizeof(QOutSet));
    SetOutputDefaults(OutSet(), true, true);
    ResetPos(VideoPos());
    ResetPos(AudioPos());
    Work() = QWorkingData{};
    const char* root = std::getenv("KINOVIA_ROOT");
    // Falls back to /tmp/work when the variable is not set. A folder that already exists is
    // accepted.
    const std::filesystem::path folder = std::filesystem::path(root ? root : "/tmp") / "work";
    std::filesystem::create_directories(folder);
    dir_ = folder.string() + "/";
}

void AppTest::TearDown() {
    ResetApplication();
    AppHooksReset();
    // EXPECT rather than ASSERT, so that the engine and the driver are still reset after a leak is
    // reported.
    EXPECT_EQ(MemCount(), 0) << "tracked blocks left by the test";
    EXPECT_EQ(FCount(), 0) << "tracked files left by the test";
    ResetEngine();
    driver_.reset();
}

void AppTest::AnswerNextBox(int buttonId) {
    // Must be called before the action that opens the box. The button is looked up inside the
    // callback, because the box's window exists only once its modal loop runs.
    kn::TestDriver* driver = driver_.get();
    driver_->OnModal(
        [driver, buttonId](kn::ModalLoop& loop) { driver->Click(GetDlgItem(loop.window, buttonId)); });
}

std::vector<std::string> AppTest::Boxes() const {
    std::vector<std::string> texts;
    for (const kn::MessageBoxRecord& box : driver_->MessageBoxes())
        texts.push_back(box.text);
    return texts;
}

} // namespace apptest
