// The converter program end to end: framemill runs as a process of its own
// on the headless display with a fresh root, an INI that does not play the
// output, and an input script that drives its dialogs as a user would.
// Inputs are made by ffmpeg and sox; outputs are checked by ffprobe.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/app/files/Session.h"
#include "converter/app/model/Common.h"
#include "converter/app/model/MainState.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/app/processing/Processing.h"
#include "platform/kernel/Process.h"
#include "tests/TestSupport.h"

using namespace framemill;

namespace {

namespace fs = std::filesystem;

// The status starts at -1 so that a result nobody filled in does not pass for a successful run.
struct RunResult {
    int status = -1;
    std::string out;
};

// The environment of a run: the root, no display and no sound device; in
// sanitizer builds the leak check passes over fontconfig, as the test
// programs' does.
std::string ProgramEnvironment(const std::string& root) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // program starts. The root folder must exist by then.
    std::ofstream(root + "/lsan.supp") << "leak:libfontconfig.so\n";
    // This is the front part of a shell command; the caller appends more variables and the
    // program. The paths stand in single quotes, so the root must not contain one.
    return "env -u KINOVIA_DISPLAY KINOVIA_ROOT='" + root + "' KINOVIA_AUDIO=null LSAN_OPTIONS=suppressions='" + root +
           "/lsan.supp'";
}

// Runs framemill with `arguments` and `script` in a fresh root; the
// script's $OUT is `out`.
RunResult RunFramemill(const std::string& root, const std::string& script, const std::vector<std::string>& arguments,
                       const std::string& out) {
    // This creates the root as well, which the script file and the suppression file need.
    fs::create_directories(root + "/windows");
    // A fresh root's preferences do not play the output; a second run keeps
    // what the first one wrote.
    if (!fs::exists(root + "/windows/Movimill.ini"))
        std::ofstream(root + "/windows/Movimill.ini") << "[Local]\r\nPlayOutput=0\r\n";
    // The script is written anew for each run, unlike the INI, so a second run in the same root
    // can do something else with the preferences of the first.
    const std::string scriptFile = root + "/input.script";
    std::ofstream(scriptFile) << script;
    // A program that hangs is ended after 120 seconds, and timeout then exits with 124 instead of
    // 0. KN_FRAMEMILL has to be a string literal, as it is joined to its neighbours at compile
    // time.
    std::string command = ProgramEnvironment(root) + " KINOVIA_INPUT_SCRIPT='" + scriptFile + "' OUT='" + out +
                          "' timeout 120 '" KN_FRAMEMILL "'";
    for (const std::string& a : arguments)
        command += " '" + a + "'";
    // Error output goes into the same text, so that a failed check can print all the program said.
    command += " 2>&1";
    RunResult r;
    r.out = apptest::Run(command, &r.status);
    return r;
}

// The chosen output format drops the section marks and leaves plain key=value lines, in which the
// tests search for texts such as "width=320". Messages of ffprobe itself land in the same string.
std::string Probe(const std::string& file, const std::string& entries) {
    return apptest::Run("ffprobe -v error -show_entries " + entries + " -of default=nw=1 '" + file + "' 2>&1");
}

// The inputs are made once and shared by the tests of the suite, while each test gets an empty
// root of its own. A null inputs_ doubles as the sign that a tool is missing.
class FramemillScriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!apptest::HaveTool("ffmpeg") || !apptest::HaveTool("ffprobe") || !apptest::HaveTool("sox"))
            return;
        // The string is allocated only after the tools are found, because SetUp skips the test
        // when the pointer is null.
        inputs_ = new std::string(kntest::RootFolder() + "/inputs/");
        fs::create_directories(*inputs_);
        int status = 0;
        // At 25 frames a second, 2 seconds make the 50 frames that the first test expects in its
        // output. The longer clip has 25 * 20 = 500, the number that a stopped run must not reach.
        apptest::Run("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                     "sine=frequency=440:sample_rate=44100 -t 2 -c:v mjpeg -q:v 5 -c:a pcm_s16le '" +
                         *inputs_ + "clip.avi'",
                     &status);
        // A longer one for runs that are stopped on the way.
        apptest::Run("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                     "sine=frequency=440:sample_rate=44100 -t 20 -c:v mjpeg -q:v 5 -c:a pcm_s16le '" +
                         *inputs_ + "long.avi'",
                     &status);
        apptest::Run("sox -n -r 44100 -c 2 '" + *inputs_ + "tone.wav' synth 1 sine 660", &status);
        const std::string clip = apptest::ReadBytes(*inputs_ + "clip.avi");
        // The copy begins like a real AVI but ends after at most 2000 bytes.
        apptest::WriteBytes(*inputs_ + "truncated.avi", clip.substr(0, 2000));
    }
    static void TearDownTestSuite() {
        delete inputs_;
        inputs_ = nullptr;
    }
    void SetUp() override {
        if (!inputs_)
            GTEST_SKIP() << "ffmpeg, ffprobe or sox is missing";
        // The folder is named after the running test and emptied first, so files of an earlier run
        // cannot influence the result.
        root_ = kntest::RootFolder() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    static std::string* inputs_;
    std::string root_;
};

std::string* FramemillScriptTest::inputs_ = nullptr;

// Brightness through its dialog with the range 10 to 20, Hue, an MJPEG AVI
// at 320 x 240 (Format Options, Rescale), F9, Exit.
const char* const kMainRoad = R"(timeout 60
wait Movimill*
menu Edit>Video Unit>Frame
menu Video Effect>Add...
choose Brightness
wait Brightness
set edRed 10
key Tab
click OK
gone Brightness
menu Video Effect>Range...
wait Video Effects Range
set edStart 10
set edEnd 20
click OK
gone Video Effects Range
menu Video Effect>Add...
choose Hue
wait Hue
click OK
gone Hue
menu File>Define Output...
wait Define Output
set edVidFile $OUT
click Video
click btnRescale
wait Video Size Settings
click chkAutoRes
set edWidth 320
key Tab
set edHeight 240
key Tab
click OK
gone Video Size Settings
click btnVideoCodec
wait Select AVI Video Format
set lstWhat All installed codecs
set lstCodecs Motion JPEG Codec
click OK
gone Select AVI Video Format
click OK
gone Define Output
key F9
# A short conversion can end, or retitle its window with its progress,
# between two looks: give it time to start, then wait for both titles to go.
sleep 1500
gone Creating Output File
gone *% done
menu File>Exit
)";

// Drives the whole way from two inputs on the command line to a finished file. The effects range
// of 10 to 20 must not shorten the output: all 50 frames are expected. The sound stream is checked
// only for being there.
TEST_F(FramemillScriptTest, EffectsRangeAndOutputThroughTheDialogsThenConvert) {
    const std::string out = root_ + "/out.avi";
    RunResult r = RunFramemill(root_, kMainRoad, {"/Open:" + *inputs_ + "clip.avi", "/Open:" + *inputs_ + "tone.wav"},
                               out);
    // The checks of the file make no sense after a failed run, so this one ends the test.
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string video = Probe(out, "stream=codec_type,codec_name,width,height,nb_frames");
    EXPECT_NE(video.find("codec_name=mjpeg"), std::string::npos) << video;
    EXPECT_NE(video.find("width=320"), std::string::npos) << video;
    EXPECT_NE(video.find("height=240"), std::string::npos) << video;
    EXPECT_NE(video.find("nb_frames=50"), std::string::npos) << video;
    EXPECT_NE(video.find("codec_type=audio"), std::string::npos) << video;
}

// Both cases stop the conversion with btnStop in the progress window. They differ in the button
// clicked in the "Abort Processing" dialog that follows, and that button decides whether the file
// stays.
TEST_F(FramemillScriptTest, StopKeepsWhatWasWrittenAndAbortDeletesIt) {
    struct Case {
        const char* button;
        bool kept;
    } cases[] = {{"btnStop", true}, {"btnAbort", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Each case has its own root, so the file kept by the first cannot be taken for one left
        // by the second.
        const std::string root = root_ + "/" + c.button;
        const std::string out = root + "/out.avi";
        // The first part of the script ends in "click " and the button's name completes that line.
        // The std::string around it is needed because two character pointers cannot be added.
        const std::string script = std::string(R"(wait Movimill*
menu File>Define Output...
wait Define Output
set edVidFile $OUT
click OK
gone Define Output
key F9
wait Creating Output File
# The title tells of the run's first report: frames are being written.
wait *% done
click btnStop
wait Abort Processing
click )") + c.button + R"(
gone Creating Output File
menu File>Exit
)";
        RunResult r = RunFramemill(root, script, {"/Open:" + *inputs_ + "long.avi"}, out);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(fs::exists(out), c.kept);
        if (c.kept) {
            const std::string probe = Probe(out, "stream=codec_type,nb_frames");
            EXPECT_NE(probe.find("codec_type=video"), std::string::npos) << probe;
            // A count of 500 would mean that the conversion finished before the stop took effect,
            // and the case would prove nothing.
            EXPECT_EQ(probe.find("nb_frames=500"), std::string::npos) << "the whole clip was written: " << probe;
        }
    }
}

// Each script answers the expected message boxes with OK and then leaves through the menu, so a
// status of 0 shows that the program survived the error. With a bad input the box is answered
// before the main window is awaited; the unwritable folder needs two answers, one after the output
// dialog's OK and one after F9.
TEST_F(FramemillScriptTest, BadInputsAndAnUnwritableFolderGiveBoxesAndTheProgramGoesOn) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* script;
        const char* shown;
    } cases[] = {
        {"missing input",
         {"/Open:" + *inputs_ + "missing.avi"},
         "answer OK\nwait Movimill*\nmenu File>Exit\n",
         "File \"missing.avi\" cannot be opened."},
        {"truncated input",
         {"/Open:" + *inputs_ + "truncated.avi"},
         "answer OK\nwait Movimill*\nmenu File>Exit\n",
         "File \"truncated.avi\" cannot be opened."},
        {"unwritable output folder",
         {"/Open:" + *inputs_ + "clip.avi"},
         "wait Movimill*\nmenu File>Define Output...\nwait Define Output\nset edVidFile $OUT\nclick OK\n"
         "answer OK\ngone Define Output\nkey F9\nanswer OK\ngone Creating Output File\nmenu File>Exit\n",
         "WARNING:  Destination video folder is not accessible."},
    };
    // A folder that cannot exist: its parent is a plain file.
    apptest::WriteBytes(root_ + "/plain-file", "x");
    // A plain file as parent stops every user, whereas a folder without write permission would not
    // stop a superuser.
    const std::string unwritable = root_ + "/plain-file/out.avi";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The difference of the addresses is the index of the case. It works only because c is a
        // reference into the array and not a copy.
        const std::string root = root_ + "/" + std::to_string(&c - cases);
        RunResult r = RunFramemill(root, c.script, c.arguments, unwritable);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    }
    EXPECT_FALSE(fs::exists(unwritable));
}

std::string IniValue(const std::string& root, const std::string& key) {
    const std::string ini = apptest::ReadBytes(root + "/windows/Movimill.ini");
    // The leading line break keeps a longer key that ends in the same letters from matching. A key
    // on the very first line is not found, but that line is the section's name.
    const size_t at = ini.find("\n" + key + "=");
    if (at == std::string::npos)
        return "<none>";
    // The 2 stands for the line break and the equals sign: for DefaultFPS the value starts 10 + 2
    // characters after the match.
    const size_t start = at + key.size() + 2;
    // If the file ends without a line break, the length becomes huge and substr simply takes the
    // rest.
    return ini.substr(start, ini.find_first_of("\r\n", start) - start);
}

// The second run opens the options and confirms them unchanged. The rate must therefore be read
// from the INI into the dialog and written back from there, or the second check fails.
TEST_F(FramemillScriptTest, AnOptionsChangeSurvivesARestart) {
    const std::string change = R"(wait Movimill*
menu Tools>Options...
wait Options
click tabFiles
set edFPS 12.5
click OK
gone Options
menu File>Exit
)";
    RunResult first = RunFramemill(root_, change, {}, "");
    ASSERT_EQ(first.status, 0) << first.out;
    // Comparing numbers accepts any spelling of the value, such as 12.5 or 12.500.
    EXPECT_DOUBLE_EQ(std::atof(IniValue(root_, "DefaultFPS").c_str()), 12.5);
    const std::string keep = "wait Movimill*\nmenu Tools>Options...\nwait Options\nclick OK\ngone Options\n"
                             "menu File>Exit\n";
    RunResult second = RunFramemill(root_, keep, {}, "");
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_DOUBLE_EQ(std::atof(IniValue(root_, "DefaultFPS").c_str()), 12.5);
    EXPECT_NE(IniValue(root_, "frmMainW"), "<none>");
}

TEST_F(FramemillScriptTest, SigtermClosesTheWindowAndWritesThePreferences) {
    // The script says when the window is up and then waits; the test sends
    // SIGTERM once it has said so.
    const std::string ready = root_ + "/ready.png";
    // The test needs the process number of the program and so builds its command without
    // RunFramemill; the folder and the INI have to be made here.
    fs::create_directories(root_ + "/windows");
    std::ofstream(root_ + "/windows/Movimill.ini") << "[Local]\r\nPlayOutput=0\r\n";
    std::ofstream(root_ + "/input.script") << "wait Movimill*\nsnapshot " << ready << "\nsleep 100000\n";
    // The program runs in the background while the shell looks for a non-empty picture file, at
    // most 600 times 0.1 seconds. As env replaces itself with the program, $! is the program's own
    // number and the signal goes straight to it; timeout in front would receive it instead.
    const std::string command = ProgramEnvironment(root_) + " KINOVIA_INPUT_SCRIPT='" + root_ +
                                "/input.script' '" KN_FRAMEMILL "' & p=$!; i=0; while [ ! -s '" +
                                ready +
                                "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; kill -TERM $p; wait $p; "
                                "echo status=$?";
    int status = 0;
    // The parentheses make the redirection cover every command of the list, including the one in
    // the background.
    const std::string out = apptest::Run("(" + command + ") 2>&1", &status);
    // The shell's own status would be that of echo, so the program's is read from the text. A
    // program killed by the signal would show 128 + 15 = 143.
    EXPECT_NE(out.find("status=0"), std::string::npos) << out;
    // The INI written above has no such key, so finding it shows that the program saved its
    // preferences on the way out.
    EXPECT_NE(IniValue(root_, "frmMainX"), "<none>") << out;
}

// A session with a movie, a sound, an effect and a HAV output, saved in one
// run, converted there, then opened and saved again in a second run.
const char* const kSessionFirstRun = R"(timeout 60
wait Movimill*
menu Video Effect>Add...
choose Brightness
wait Brightness
set edRed 10
key Tab
click OK
gone Brightness
menu File>Define Output...
wait Define Output
set edVidFile $OUT/program.hav
click OK
gone Define Output
menu Session>Save...
wait Save session
type $OUT/first.kvs
key Enter
gone Save session
wait Select Session Contents
click OK
gone Select Session Contents
key F9
# A short conversion can end, or retitle its window with its progress,
# between two looks: give it time to start, then wait for both titles to go.
sleep 1500
gone Creating Output File
gone *% done
menu File>Exit
)";

// Nothing is changed between opening and saving, so a difference between the two session files
// comes from loading or saving. In both session scripts $OUT is a folder, not a file.
const char* const kSessionSecondRun = R"(timeout 60
wait Movimill*
menu Session>Open...
wait Open session
type $OUT/first.kvs
key Enter
gone Open session
menu Session>Save...
wait Save session
type $OUT/second.kvs
key Enter
gone Save session
wait Select Session Contents
click OK
gone Select Session Contents
menu File>Exit
)";

// The in-process half: the same session loaded into this process's model and
// converted by the processing driver.
class FramemillSessionTest : public apptest::AppTest {};

// Compares twice: the session saved by two separate runs, then the HAV of the program with one
// that this process converts from the same session.
TEST_F(FramemillSessionTest, SessionsAgreeAcrossTwoRunsAndTheProgramsHavEqualsTheDrivers) {
    if (!apptest::HaveTool("ffmpeg") || !apptest::HaveTool("sox"))
        GTEST_SKIP() << "ffmpeg or sox is missing";
    const std::string root = dir_ + "program";
    fs::create_directories(root);
    int status = 0;
    apptest::Run("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=160x120:rate=25 -t 1 -c:v mjpeg -q:v 5 '" +
                     root + "/clip.avi'",
                 &status);
    apptest::Run("sox -n -r 22050 -c 1 '" + root + "/tone.wav' synth 1 sine 660", &status);
    ASSERT_TRUE(fs::exists(root + "/clip.avi") && fs::exists(root + "/tone.wav"));

    RunResult first = RunFramemill(root, kSessionFirstRun, {"/Open:" + root + "/clip.avi", "/Open:" + root + "/tone.wav"},
                                   root);
    ASSERT_EQ(first.status, 0) << first.out;
    RunResult second = RunFramemill(root, kSessionSecondRun, {}, root);
    ASSERT_EQ(second.status, 0) << second.out;

    // The two files agree byte for byte but for the ten characters of the date.
    std::string a = apptest::ReadBytes(root + "/first.kvs"), b = apptest::ReadBytes(root + "/second.kvs");
    // The replacements below touch bytes 140 to 149, so the files have to be longer than that.
    ASSERT_GT(a.size(), 150u);
    ASSERT_EQ(a.size(), b.size());
    // Overwriting the date with ten dashes in both texts keeps their lengths and positions the
    // same.
    a.replace(140, 10, 10, '-');
    b.replace(140, 10, 10, '-');
    // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message.
    EXPECT_TRUE(a == b) << "the sessions differ past their dates";

    const std::string program = apptest::ReadBytes(root + "/program.hav");
    // Two empty files would compare equal at the end, so the program's output must have content.
    ASSERT_GT(program.size(), 0u);
    ASSERT_TRUE(SessionLoadFromFile(root + "/first.kvs", true, true, true));
    QOutSet& o = OutSet();
    // The loaded session still names the program's output, so the name is changed before the
    // start; otherwise the conversion would write to program.hav and there would be no second file
    // to compare.
    OutSetStr(o.vidFile, root + "/driver.hav");
    OutputFiles_OnChange(o, 0);
    ASSERT_EQ(ProcessingStart(), kRunWritten) << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(apptest::ReadBytes(root + "/driver.hav") == program) << "the program's HAV differs from the driver's";
}

} // namespace
