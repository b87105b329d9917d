// VX as a program of its own, driven by an input script with a fresh root:
// two new documents, tiling, closing, and the settings it leaves behind
// for the next start; the benchmarks' 40-object document opened from the
// command line, made into an image and a video and saved.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/BenchVxDocument.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CWinApp.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/tests/VxAppFixture.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int RunVx(const std::string& script, const std::string& root, std::string* output,
          const std::vector<std::string>& arguments = {}) {
    const std::string scriptPath = root + "/run.script";
    std::ofstream(scriptPath) << script;
    setenv("KINOVIA_INPUT_SCRIPT", scriptPath.c_str(), 1);
    VxChildLeakSuppressions();
    // Its error output too, so that a failing step is told.
    std::vector<std::string> command{"sh", "-c", "exec \"$0\" \"$@\" 2>&1", KN_VX_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const int code = kntest::RunTool(command, output);
    unsetenv("KINOVIA_INPUT_SCRIPT");
    unsetenv("LSAN_OPTIONS");
    return code;
}

// The registry line of a value, or empty.
std::string DwordLine(const std::string& registry, const std::string& name) {
    const size_t at = registry.find("\"" + name + "\"=");
    if (at == std::string::npos)
        return "";
    return registry.substr(at, registry.find('\n', at) - at);
}

TEST(EndToEndTest, TwoDocumentsTiledClosedAndTheSettingsKept) {
    const std::string root = kntest::RootFolder();
    const std::string shots = kntest::ScratchFolder("shots");
    const std::string first =
        "timeout 30\n"
        "wait Vectoria\n"
        "menu File>New...\n"
        "wait New\n"
        "click User defined\n"
        "click Keep aspect ratio (4:3)\n"
        "set #1541 720\n"
        "set #1542 576\n"
        "set #1562 25\n"
        "set #1543 00\n"
        "set #1544 10\n"
        "set #1545 00\n"
        "snapshot " + shots + "/new.png\n"
        "click OK\n"
        "gone New\n"
        "menu File>New...\n"
        "wait New\n"
        "set #1541 640\n"
        "set #1542 360\n"
        "click OK\n"
        "gone New\n"
        "menu Window>Tile Horizontally\n"
        "snapshot " + shots + "/frame.png\n"
        "menu File>Close\n"
        "key Alt+F4\n";
    std::string output;
    ASSERT_EQ(RunVx(first, root, &output), 0) << output;
    EXPECT_TRUE(std::filesystem::exists(shots + "/frame.png"));
    const std::string registry = ReadAll(root + "/registry.reg");
    for (const char* value : {"MainWindowUI", "LastNewFrameFormat", "StdToolBar", "ColorPal", "VX_UI_PALPOS",
                              "25.000", "\"UserDefineWidth\"=dword:00000280"})
        EXPECT_NE(registry.find(value), std::string::npos) << value;
    const std::string height = DwordLine(registry, "UserDefineHeight");
    ASSERT_FALSE(height.empty());
    char data[4096] = {0};
    const std::string cfg = root + "/data/VX.CFG";
    ASSERT_TRUE(std::filesystem::exists(cfg)) << cfg;
    EXPECT_EQ(std::filesystem::file_size(cfg), 8740u);
    (void)data;

    // The next start offers the last format.
    const std::string second =
        "timeout 30\n"
        "wait Vectoria\n"
        "menu File>New...\n"
        "wait New\n"
        "snapshot " + shots + "/new-again.png\n"
        "click OK\n"
        "gone New\n"
        "key Alt+F4\n";
    ASSERT_EQ(RunVx(second, root, &output), 0) << output;
    const std::string again = ReadAll(root + "/registry.reg");
    EXPECT_EQ(DwordLine(again, "UserDefineWidth"), "\"UserDefineWidth\"=dword:00000280");
    EXPECT_EQ(DwordLine(again, "UserDefineHeight"), height);
}

struct Doc : CVxDoc {
    Doc() { m_bAutoDelete = FALSE; }
};

// The benchmarks' document (250 frames at 25 fps over a grey background)
// written as the program saves it, its preview included. Reading a group
// rebuilds its members in reverse order (each member read goes in front),
// so the program saves the grouped members the other way round: `saved`
// gets the file as the program writes it once it has read the first.
bool WriteBenchDocument(const char* font, const std::string& path, std::string* saved, const char* subject = "") {
    std::vector<benchvxdoc::Object> objects;
    if (!benchvxdoc::MakeObjects(font, &objects))
        return false;
    kn::TestDriver driver;
    CWinApp app{"Vectoria"};
    if (!VxRcGetModule())
        return false;
    auto store = [](CVxDoc& doc, const std::string& to) {
        CFile file;
        if (!file.Open(to.c_str(), CFile::modeCreate | CFile::modeWrite))
            return false;
        CArchive ar(&file, CArchive::store);
        ar.m_pDocument = &doc;
        g_vxMakePreview = 1;
        doc.Serialize(ar);
        g_vxMakePreview = 0;
        ar.Close();
        file.Close();
        return true;
    };
    {
        Doc doc;
        doc.m_nFrameWidth = benchvxdoc::kWidth;
        doc.m_nFrameHeight = benchvxdoc::kHeight;
        doc.m_nFrameCount = 250;
        doc.m_dFrameRate = 25.0;
        benchvxdoc::BuildList(objects, doc.m_objs);
        doc.m_background.m_crColor = RGB(96, 96, 96);
        doc.m_strSubject = subject;
        const bool stored = store(doc, path);
        doc.m_objs.fnDeleteAll();
        if (!stored)
            return false;
    }
    Doc back;
    {
        CFile file;
        if (!file.Open(path.c_str(), CFile::modeRead))
            return false;
        CArchive ar(&file, CArchive::load);
        ar.m_pDocument = &back;
        back.Serialize(ar);
        ar.Close();
    }
    const std::string again = path + ".again";
    const bool stored = store(back, again);
    back.m_objs.fnDeleteAll();
    *saved = ReadAll(again);
    std::filesystem::remove(again);
    return stored && !saved->empty();
}

std::string Probe(const std::string& path) {
    std::string out;
    if (kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                         "stream=width,height,nb_read_frames", "-of", "csv=p=0", path},
                        &out) != 0)
        return "ffprobe failed: " + out;
    return out;
}

// The steps a user takes with the document open: the current frame as a
// PNG file, Save, a video of all its frames (Advanced Streaming Format: the
// video file library's AVI writer offers no compressor in its dialog) that
// plays when written, and exit.
TEST(EndToEndTest, ADocumentOpenedFromTheCommandLineBecomesAnImageAndAPlayingVideoAndIsSaved) {
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(font))
        GTEST_SKIP() << "no font for the document's glyphs";
    if (!kntest::HaveTool("ffprobe") || !kntest::HaveTool("identify"))
        GTEST_SKIP() << "ffprobe or identify not installed";
    const std::string root = kntest::RootFolder();
    const std::string folder = kntest::ScratchFolder("end-to-end");
    const std::string document = folder + "/title.zvx";
    std::string saved;
    ASSERT_TRUE(WriteBenchDocument(font, document, &saved));
    // The video plays when written: the player's window tells the script
    // that the writing is over.
    VxAppTest::PresetInt("VXVideo", "PlayAfterSaved", 1);
    const std::string script =
        "timeout 240\n"
        "wait Vectoria - title.zvx\n"
        "menu File>Create Image File...\n"
        "wait Create Image File\n"
        "set #1136 PNG (Portable Network Graphics Files)\n"
        "set #3305 RGB True Color (24-bit)\n"
        "type " + folder + "/title.png\n"
        "key Enter\n"
        "gone Create Image File\n"
        "menu File>Save\n"
        "menu File>Create Video File...\n"
        "wait Create Video File\n"
        "set #1136 Advanced Streaming Format (*.asf)\n"
        "type " + folder + "/title.asf\n"
        "key Enter\n"
        "gone Create Video File\n"
        "wait title.asf\n"
        "key Alt+F4\n"
        "gone title.asf\n"
        "key Alt+F4\n";
    std::string output;
    ASSERT_EQ(RunVx(script, root, &output, {document}), 0) << output;
    EXPECT_EQ(Probe(folder + "/title.asf"), "720,576,250\n");
    std::string image;
    ASSERT_EQ(kntest::RunTool({"identify", "-format", "%w %h %m", folder + "/title.png"}, &image), 0) << image;
    EXPECT_EQ(image, "720 576 PNG");
    EXPECT_TRUE(ReadAll(document) == saved) << "the saved document differs from the one the library writes";
    VxAppTest::PresetInt("VXVideo", "PlayAfterSaved", 0);
}


// A user's session with the 40-object document: opened through File Open
// (its preview and subject shown), Preferences changed, the frame made
// smaller and the change undone and redone, a guide dragged out of the
// ruler, large buttons, then Save As with subject, description and the
// production library, and the saved document opened again.
TEST(EndToEndTest, ADocumentOpenedChangedAndSavedIntoTheLibrary) {
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(font))
        GTEST_SKIP() << "no font for the document's glyphs";
    const std::string root = kntest::RootFolder();
    const std::string folder = kntest::ScratchFolder("session");
    const std::string shots = kntest::ScratchFolder("session-shots");
    const std::string document = folder + "/title.zvx";
    std::string unused;
    ASSERT_TRUE(WriteBenchDocument(font, document, &unused, "Opening titles"));
    const std::string saved = folder + "/night.ZVX";
    const std::string script =
        "timeout 60\n"
        "wait Vectoria\n"
        "menu File>Open...\n"
        "wait Open\n"
        "set #1152 " + document + "\n"
        // Steps that fail unless the dialog shows the subject and the preview.
        "click Opening titles\n"
        "click #1624\n"
        "snapshot " + shots + "/open.png\n"
        "click Open\n"
        "gone Open\n"
        "wait Vectoria - title.zvx\n"
        "key F6\n"
        "wait Preferences\n"
        "set #1542 4\n"
        "set #1541 20\n"
        "click OK\n"
        "gone Preferences\n"
        "key Alt+Enter\n"
        "wait Properties\n"
        "click User defined\n"
        "set #1541 640\n"
        "set #1542 480\n"
        "click OK\n"
        "gone Properties\n"
        "key Ctrl+Z\n"
        "key Ctrl+Y\n"
        "menu View>Rulers\n"
        "press #1761 200 8\n"
        "move 200 40\n"
        "move 200 100\n"
        "release 200 160\n"
        "snapshot " + shots + "/guide.png\n"
        "menu View>Toolbars && Panels...\n"
        "wait Toolbars & Panels\n"
        "click Large buttons\n"
        "click Close\n"
        "gone Toolbars & Panels\n"
        "menu File>Save As...\n"
        "wait Save As\n"
        "set #1541 Night sky\n"
        "set #1542 Stars over the town\n"
        "click Save to Production Library\n"
        "set #1152 " + folder + "/night\n"
        "snapshot " + shots + "/save.png\n"
        "click Save\n"
        "gone Save As\n"
        "wait Vectoria - night.ZVX\n"
        "menu File>Close\n"
        "menu File>Open...\n"
        "wait Open\n"
        "set #1152 " + saved + "\n"
        "click Night sky\n"
        "click Open\n"
        "gone Open\n"
        "wait Vectoria - night.ZVX\n"
        "key Alt+F4\n";
    std::string output;
    ASSERT_EQ(RunVx(script, root, &output), 0) << output;

    // The document as saved: the smaller frame, the guide, the texts.
    {
        kn::TestDriver driver;
        CWinApp app{"Vectoria"};
        ASSERT_NE(VxRcGetModule(), nullptr);
        Doc back;
        CFile file;
        ASSERT_TRUE(file.Open(saved.c_str(), CFile::modeRead));
        CArchive ar(&file, CArchive::load);
        ar.m_pDocument = &back;
        back.Serialize(ar);
        ar.Close();
        EXPECT_EQ(back.m_nFrameWidth, 640);
        EXPECT_EQ(back.m_nFrameHeight, 480);
        EXPECT_EQ(back.m_objs.fnGetObjNo(), 40);
        EXPECT_EQ(back.m_guides.fnGetHorzCount(), 1);
        EXPECT_EQ(std::string(back.m_strSubject), "Night sky");
        EXPECT_EQ(std::string(back.m_strDescription), "Stars over the town");
        back.m_objs.fnDeleteAll();
    }
    // Filed in the library's root under the file's name.
    std::vector<std::string> filed;
    {
        CZGallery library;
        ASSERT_EQ(library.OpenFile(std::string(GetLibraryPath()).c_str(), 0), 1);
        for (INT_PTR i = 0; library.GetItemArray() && i < library.GetItemArray()->GetSize(); ++i) {
            CZItem* item = library.GetItemArray()->GetAt(i);
            item->TryLoadBB();
            filed.push_back(std::string(item->GetItemName().GetString()) + " " + item->GetFileName().GetString() +
                            " " + item->GetDescription().GetString());
        }
        library.CloseStorage(1);
        library.SetDeleteFlag();
    }
    EXPECT_EQ(filed, std::vector<std::string>{"night.ZVX " + saved + " Stars over the town"});
    const std::string registry = ReadAll(root + "/registry.reg");
    EXPECT_EQ(DwordLine(registry, "MRU"), "\"MRU\"=dword:00000004");
    EXPECT_EQ(DwordLine(registry, "UndoLevel"), "\"UndoLevel\"=dword:00000014");
    EXPECT_EQ(DwordLine(registry, "BigButton"), "\"BigButton\"=dword:00000001");
}

} // namespace
