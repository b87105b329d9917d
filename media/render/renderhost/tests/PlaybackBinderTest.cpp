// The multiple-file playback's binding of playback modules: test modules
// built as shared libraries, a scripted host procedure, the real AVI module
// as slot 0, and the full-screen windows on the headless display.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <string>

#include "media/render/renderhost/PlaybackBinder.h"
#include "media/render/renderhost/tests/module/TestModuleState.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/TestDriver.h"
#include "platform/user/Window.h"
#include "tests/TestSupport.h"

namespace {

// The build defines TM_DIR as the folder of the test modules. The same joined path goes into the
// ini lines and into LoadLibrary in StateOf, so test and binder reach one loaded instance with one
// state.
const std::string kModules = TM_DIR;

// The scripted host: answers of operation 2 by property, and what it saw.
struct Host {
    // Answers for properties that have no case of their own in HostProc. A property missing here
    // makes the procedure return 0.
    std::map<int, int> properties;
    BITMAPINFOHEADER video{};
    WAVEFORMATEX audio{};
    std::string file = "/media/clip.avi";
    int item = 7;
    // Counts each call, whatever the operation, so a test can set it to 0 and then show that a
    // check asked the host nothing.
    int calls = 0;
    std::vector<int> asked;
    // Starts as neither null nor the address of saveData, so a test can tell that property 90 was
    // really asked and which pointer came with it.
    void* lastSaveData = reinterpret_cast<void*>(-1);
};
// HostProc gets no context argument, so it finds the running fixture's Host through this pointer.
// It must be set whenever the procedure can be called, as HostProc uses it without a check.
Host* g_host = nullptr;

// Plays the host program. A return of 1 means answered and 0 means no answer, in which case the
// answer is left untouched. The answer argument is not the cell itself but the address of a
// pointer to it, hence the double indirection in each branch.
int CALLBACK HostProc(int operation, void* record, void* answer, int) {
    Host& h = *g_host;
    ++h.calls;
    if (operation == 1) {
        **static_cast<int**>(answer) = h.item;
        return 1;
    }
    if (operation == 2) {
        auto* r = static_cast<ZPHOSTPROPERTY*>(record);
        h.asked.push_back(r->nProperty);
        if (r->nProperty == 90)
            h.lastSaveData = r->pSaveData;
        // What the cell must hold depends on the property: a whole header for 41 and 47, a buffer
        // of 260 characters for 44, and an int for the rest.
        void* cell = *static_cast<void**>(answer);
        switch (r->nProperty) {
        case 41:
            std::memcpy(cell, &h.video, sizeof h.video);
            return 1;
        case 47:
            std::memcpy(cell, &h.audio, sizeof h.audio);
            return 1;
        case 44:
            std::snprintf(static_cast<char*>(cell), 260, "%s", h.file.c_str());
            return 1;
        // Properties 34 and 22 work as a pair. Frame 20 becomes clip time 1020 here, and 22 turns
        // that into (1020 - 1000) / 10 = 2. The offset of 1000 shows in a test that the binder
        // passed the clip time on and not the frame it was given.
        case 34:
            *static_cast<int*>(cell) = r->nArgument + 1000; // clip time
            return 1;
        case 22:
            *static_cast<int*>(cell) = (r->nArgument - 1000) / 10; // frame of the clip time
            return 1;
        default: {
            // An unlisted property is a failure and not an answer of 0, so a listed 0, as for 9
            // and 38, stays distinct from no answer.
            auto it = h.properties.find(r->nProperty);
            if (it == h.properties.end())
                return 0;
            *static_cast<int*>(cell) = it->second;
            return 1;
        }
        }
    }
    if (operation == 7) {
        // Gives a sample position of ten times the clip time. Frame 20 has clip time 1020 and so
        // sample 10200, which the audio row of BasicModuleSegmentChecks turns into frame 10200 *
        // 25000 / 44100 / 1000 = 5 in whole numbers.
        auto* t = static_cast<ZPHOSTTIME*>(record);
        **static_cast<int**>(answer) = t->nFirst * 10;
        return 1;
    }
    return 0;
}

// Fixture that gives each test its own driver, scripted host and binder. The constructor connects
// the host before a test can start the binder. A test then writes an ini with Ini, starts the
// binder, opens a playback with OpenPlayback and looks at the results through the host record,
// LastError or a module's own state.
class Binder : public ::testing::Test {
protected:
    Binder() {
        g_host = &host;
        zpbSetHostProc(&HostProc);
        host.video = Header('X', 'V', 'I', 'D');
        host.audio.wFormatTag = WAVE_FORMAT_PCM;
        host.audio.nChannels = 2;
        host.audio.nSamplesPerSec = 44100;
        host.audio.wBitsPerSample = 16;
        // The baseline under which a segment can be played as it is: property 43 equals the rate
        // of 25000 that OpenPlayback passes. Tests change single entries from here.
        host.properties = {{42, 16}, {43, 25000}, {9, 0}, {38, 0}, {90, 1}};
        // Clears the error record so that LastError cannot report a failure left by an earlier
        // test.
        c32ResetDLLErrInfo();
    }
    ~Binder() override {
        // Stopping comes first, while the held modules and the host are still there for anything
        // the binder calls on its way down.
        binder.StopAll();
        for (HMODULE m : held_)
            FreeLibrary(m);
        // The procedure is taken out before g_host becomes null, because HostProc dereferences
        // that pointer at once.
        zpbSetHostProc(nullptr);
        g_host = nullptr;
    }

    // Builds a 320 x 240 header of 24 bits in which only the four-character code varies, so the
    // choice of a slot in these tests depends on the compression alone.
    static BITMAPINFOHEADER Header(char a, char b, char c, char d) {
        BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = 320;
        h.biHeight = 240;
        h.biPlanes = 1;
        h.biBitCount = 24;
        h.biCompression = mmioFOURCC(a, b, c, d);
        return h;
    }

    // Each call overwrites the same render.ini, so a binder must be started before the next call.
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path is returned.
    std::string Ini(const std::string& body) {
        std::string path = kntest::RootFolder() + "/render.ini";
        std::ofstream(path) << "[PlayBack]\n" << body;
        return path;
    }

    // Opens a playback of the AVI format (index 0) with video and sound.
    ZPBPLAYBACK* OpenPlayback(BITMAPINFOHEADER video, ZPBFULLSCREEN* fullScreen = nullptr, DWORD option = 0) {
        // Kept in the fixture because the open record holds only a pointer to the header, and the
        // parameter is gone when this method returns.
        video_ = video;
        ZPBOPEN open{};
        open.dwSize = sizeof open;
        open.hWnd = nullptr;
        open.pVideo = &video_;
        open.pAudio = &host.audio;
        open.dwRate = 25000;
        open.pFullScreen = fullScreen;
        open.pSaveData = &saveData;
        open.dwOption = option;
        ZPBPLAYBACK* playback = nullptr;
        // An ASSERT cannot be used in a function that returns a value, so a failed open is noted
        // here and the callers check the pointer for null.
        EXPECT_EQ(binder.Open(&playback, &open, 0), 1);
        return playback;
    }

    // Returns the recorded error code and fills only the outputs that are asked for. The buffer
    // starts zeroed, so the text is empty if nothing was written to it.
    int LastError(int* module = nullptr, int* function = nullptr, std::string* text = nullptr) {
        char buffer[C32_ERRTEXT_SIZE] = {};
        int code = c32GetDLLErrorInfo(buffer, nullptr, nullptr, module, function, nullptr);
        if (text)
            *text = buffer;
        return code;
    }

    // A test module's state; the test keeps the module loaded, so that it
    // stays the binder's instance even after the binder drops it.
    TestModuleState* StateOf(const std::string& module) {
        HMODULE m = LoadLibrary((kModules + "/" + module).c_str());
        if (!m)
            return nullptr;
        // Stored before the lookup of tmState, so the destructor releases the handle even if the
        // export is not found.
        held_.push_back(m);
        auto proc = reinterpret_cast<TestModuleStateProc>(GetProcAddress(m, "tmState"));
        return proc ? proc() : nullptr;
    }

    // Declared ahead of the binder, so it is constructed before it and destroyed after it.
    kn::TestDriver driver;
    std::vector<HMODULE> held_;
    Host host;
    PlaybackBinder binder;
    BITMAPINFOHEADER video_{};
    int saveData = 0;
};

// With no PlayDll line in the ini there is still exactly one slot, and it is bound.
TEST_F(Binder, SlotZeroDefaultsToTheAviModule) {
    ASSERT_TRUE(binder.Start(Ini("").c_str()));
    EXPECT_EQ(binder.SlotCount(), 1);
    EXPECT_TRUE(binder.SlotBound(0));
    EXPECT_EQ(binder.SlotLibrary(0), "zpbPlug.dll");
    // A playback of another compression goes to slot 0, the AVI module.
    ZPBPLAYBACK* p = OpenPlayback(Header('F', 'M', 'P', '4'));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nSlot, 0);
    EXPECT_EQ(binder.Close(p), 1);
}

TEST_F(Binder, ModulesAreBoundOrDroppedAndTheMatchingOneIsPreferred) {
    std::string ini =
        Ini("PlayDll1=" + kModules + "/tm_badsize.so\nPlayDll2=" + kModules +
            "/tm_nofree.so\nPlayDll3=" + kModules + "/tm_xvid.so\nPlayDll5=" + kModules + "/missing.so\n");
    // The states are fetched before Start. The extra reference keeps the rejected module loaded
    // after the binder lets go of it, so its counters can still be read below.
    TestModuleState* bad = StateOf("tm_badsize.so");
    TestModuleState* xvid = StateOf("tm_xvid.so");
    ASSERT_TRUE(bad && xvid);
    ASSERT_TRUE(binder.Start(ini.c_str()));
    // The count follows the highest number in the ini and not the number of lines: PlayDll5 gives
    // slots 0 to 5. Slot 4 has no line, so it exists but is unbound.
    EXPECT_EQ(binder.SlotCount(), 6);
    EXPECT_TRUE(binder.SlotBound(0));
    EXPECT_FALSE(binder.SlotBound(1)) << "a capability of another size";
    EXPECT_FALSE(binder.SlotBound(2)) << "an extended module without zpbFreeFile";
    EXPECT_TRUE(binder.SlotBound(3));
    EXPECT_FALSE(binder.SlotBound(4));
    EXPECT_FALSE(binder.SlotBound(5));
    EXPECT_EQ(bad->initialized, 1);
    EXPECT_EQ(bad->uninitialized, 1) << "a dropped module is uninitialised";

    // The XVID module plays XVID (compression compared ignoring case) …
    ZPBPLAYBACK* p = OpenPlayback(Header('x', 'v', 'i', 'd'));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nSlot, 3);
    EXPECT_EQ(xvid->opens, 1);
    EXPECT_EQ(xvid->rate, 25000u);
    ASSERT_EQ(binder.Close(p), 1);
    // … and slot 0 everything else; the dropped ones are never asked.
    p = OpenPlayback(Header('M', 'J', 'P', 'G'));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nSlot, 0);
    EXPECT_EQ(xvid->opens, 1);
    EXPECT_EQ(bad->opens, 0);
    ASSERT_EQ(binder.Close(p), 1);
    // An unknown format argument opens nothing.
    ZPBOPEN open{};
    open.dwSize = sizeof open;
    open.dwRate = 25000;
    ZPBPLAYBACK* none = nullptr;
    EXPECT_EQ(binder.Open(&none, &open, 999), 0);
    std::string text;
    int module = 0, function = 0;
    // Failures of the binder share code 4400 and module 19205. The function number tells them
    // apart, and 1 stands for opening, as in the list of ErrorTextsAndRecordedFailures.
    EXPECT_EQ(LastError(&module, &function, &text), 4400);
    EXPECT_EQ(module, 19205);
    EXPECT_EQ(function, 1);
    EXPECT_EQ(text, "Multiple file playback error: Cannot open ZPB instance.");
}

// Slot 0 plays here, and the expected segment follows from the scripted host's answers. One
// playback stays open while each row changes what the host says about rate or option.
TEST_F(Binder, BasicModuleSegmentChecks) {
    ASSERT_TRUE(binder.Start(Ini("").c_str()));
    ZPBPLAYBACK* p = OpenPlayback(Header('X', 'V', 'I', 'D'), nullptr, 0);
    ASSERT_NE(p, nullptr);
    // The rate goes into property 43 and the option into 38; kind 1 is video and 2 is audio. The
    // rows fix the tolerance against the playback's 25000: a difference of 5 still passes, while
    // 25006 and 24994, both 6 away, do not. An option of 3 does not prevent playing.
    struct Case {
        const char* what;
        int rate;
        int option;
        int kind;
        int expected;
    } cases[] = {
        {"same rate", 25000, 0, 1, 1},    {"rate 5 off", 25005, 0, 1, 1},   {"rate 6 off", 25006, 0, 1, 0},
        {"rate 6 below", 24994, 0, 1, 0}, {"other option", 25000, 3, 1, 1}, {"audio", 25000, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.properties[43] = c.rate;
        host.properties[38] = c.option;
        int playable = 0, type = 0;
        // Starts as null in each round, so the check of an unplayable row cannot see the pointer
        // of the row before.
        ZPBSEGMENT* segment = nullptr;
        // The return value says only that the check could be made. Whether the item can be played
        // comes back in playable, so a refused row still returns 1 here.
        ASSERT_EQ(binder.CheckSegment(p, 5, 20, 40, 0, c.kind, &playable, &segment, &type), 1);
        EXPECT_EQ(playable, c.expected);
        if (c.expected) {
            ASSERT_NE(segment, nullptr);
            EXPECT_STREQ(segment->szFile, "/media/clip.avi");
            EXPECT_EQ(type, c.kind == 1 ? ZPB_SEGMENT_VIDEO : ZPB_SEGMENT_AUDIO);
            if (c.kind == 1) {
                EXPECT_EQ(segment->nFirst, 2); // clip time 1020 -> frame 2
                // Frame 40 has clip time 1040, and (1040 - 1000) / 10 = 4.
                EXPECT_EQ(segment->nEnd, 4);
            } else {
                // Sample 10 x clip time at 44.1 kHz, as frames at 25 fps.
                EXPECT_EQ(segment->nFirst, static_cast<int>(10200LL * 25000 / 44100 / 1000));
            }
            EXPECT_EQ(binder.FreeSegment(segment), 1);
        } else {
            EXPECT_EQ(segment, nullptr);
        }
    }
    // Property 90 went through the forwarding procedure with the output settings.
    EXPECT_EQ(host.lastSaveData, &saveData);
    EXPECT_EQ(binder.Close(p), 1);
}

TEST_F(Binder, RenderVideoRendersEveryVideoItem) {
    ASSERT_TRUE(binder.Start(Ini("RenderVideo=1\n").c_str()));
    ZPBPLAYBACK* p = OpenPlayback(Header('X', 'V', 'I', 'D'));
    ASSERT_NE(p, nullptr);
    int playable = 0;
    ZPBSEGMENT* segment = nullptr;
    // Starting and opening may already have asked the host, so the count is reset to cover only
    // the check that follows.
    host.calls = 0;
    // The last argument is null because the caller may do without the segment type.
    ASSERT_EQ(binder.CheckSegment(p, 5, 20, 40, 0, 1, &playable, &segment, nullptr), 1);
    EXPECT_EQ(playable, 0);
    EXPECT_EQ(host.calls, 0) << "nothing is asked";
    // Audio is still checked.
    ASSERT_EQ(binder.CheckSegment(p, 5, 20, 40, 0, 2, &playable, &segment, nullptr), 1);
    EXPECT_EQ(playable, 1);
    binder.FreeSegment(segment);
    binder.Close(p);
}

// Follows one extended module through a whole playback: the host procedure it is handed, the
// segments it makes and gets back, and the progress it reports. A second module in slot 4 serves
// as the foreign owner of a segment.
TEST_F(Binder, ForwardingKeptSegmentsAndProgress) {
    std::string ini = Ini("PlayDll3=" + kModules + "/tm_xvid.so\nPlayDll4=" + kModules + "/tm_divx.so\n");
    ASSERT_TRUE(binder.Start(ini.c_str()));
    TestModuleState* xvid = StateOf("tm_xvid.so");
    TestModuleState* divx = StateOf("tm_divx.so");
    ASSERT_TRUE(xvid && divx);
    ZPBMISCDATA misc{};
    misc.pfnHost = &HostProc;
    // The test module copies the block only for id 1, so a pfnHost that is not null in its state
    // proves that the call arrived with that id.
    ASSERT_EQ(binder.SetMiscData(1, &misc), 1);
    ASSERT_NE(xvid->misc.pfnHost, nullptr);
    EXPECT_NE(xvid->misc.pfnHost, &HostProc) << "the module gets the forwarding procedure";
    EXPECT_EQ(misc.pfnHost, &HostProc) << "the host's block is left as it was";
    // Property 90 before any playback is open fails.
    ZPHOSTPROPERTY q{};
    q.nSize = sizeof q;
    q.nProperty = 90;
    int answer = 0;
    // The host procedure expects the address of a pointer to the answer, so this extra variable is
    // needed and its own address is passed.
    int* cell = &answer;
    EXPECT_EQ(xvid->misc.pfnHost(2, &q, &cell, 0), 0);

    ZPBPLAYBACK* p = OpenPlayback(Header('X', 'V', 'I', 'D'));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->nSlot, 3);
    EXPECT_EQ(xvid->misc.pfnHost(2, &q, &cell, 0), 1);
    EXPECT_EQ(q.pSaveData, &saveData) << "+40 holds the current output settings";
    // The 1 is the scripted value of property 90, so the call went through the forwarding
    // procedure all the way to HostProc.
    EXPECT_EQ(answer, 1);

    // A segment of the extended module, kept and checked again.
    int playable = 0, type = 0;
    ZPBSEGMENT* mine = nullptr;
    ASSERT_EQ(binder.CheckSegment(p, 5, 20, 40, 0, 1, &playable, &mine, &type), 1);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->nSlot, 3);
    int valid = 0;
    ASSERT_EQ(binder.CheckKeptSegment(p, 5, 20, 40, 0, mine, &valid), 1);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(xvid->dataChecks, 1);
    // Added as a segment: the module gets its own data.
    ASSERT_EQ(binder.Add(p, ZPB_SEGMENT_VIDEO, mine, 0, 20), 1);
    EXPECT_EQ(xvid->addType, ZPB_SEGMENT_VIDEO);
    EXPECT_EQ(xvid->addPath, mine->pData);
    // A segment made by the other module is stale here, and freed by its module.
    ZPBSEGMENT* other = new ZPBSEGMENT{};
    other->nSlot = 4;
    other->nType = ZPB_SEGMENT_VIDEO;
    other->pData = new int(3);
    // Set to 1 first, so the 0 expected below must have been written by the call.
    valid = 1;
    int freedBefore = divx->freed;
    ASSERT_EQ(binder.CheckKeptSegment(p, 5, 20, 40, 0, other, &valid), 1);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(divx->freed, freedBefore + 1);
    // A stale answer of the module frees the record too.
    xvid->validAnswer = 0;
    // The module now answers 0 in zpbCheckZpbData, so this call gives up the segment and mine must
    // not be used after it.
    ASSERT_EQ(binder.CheckKeptSegment(p, 5, 20, 40, 0, mine, &valid), 1);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(xvid->freed, 1);

    // Progress: code 1 only with value 1, other codes as they come.
    static std::vector<std::pair<int, INT_PTR>> seen;
    // The list is static because the progress lambda has to convert to a plain function pointer
    // and so cannot capture. It therefore outlives the test and is emptied before use.
    seen.clear();
    auto progress = [](void*, int code, INT_PTR value) -> int {
        seen.push_back({code, value});
        return 0;
    };
    ASSERT_EQ(binder.Prepare(p, progress, nullptr), 1);
    // The test module's zpbPrepare only stores the procedure and reports nothing, so both entries
    // come from the binder: first the module's name, then the end of the preparation.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, ZPB_PROGRESS_MODULE);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(seen[0].second)).find("tm_xvid.so"),
              std::string::npos);
    EXPECT_EQ(seen[1], std::make_pair(ZPB_PROGRESS_PREPARED, INT_PTR{0}));
    seen.clear();
    // Reports in the module's place through the procedure it was given. Of the three calls, the
    // end code with value 0 is swallowed, which leaves the skipped report with 4 and the end with
    // 1.
    xvid->progress(p->pPlayer, ZPB_PROGRESS_END, 0);
    xvid->progress(p->pPlayer, ZPB_PROGRESS_SKIPPED, 4);
    xvid->progress(p->pPlayer, ZPB_PROGRESS_END, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(ZPB_PROGRESS_SKIPPED, INT_PTR{4}));
    EXPECT_EQ(seen[1], std::make_pair(ZPB_PROGRESS_END, INT_PTR{1}));
    int frame = 0;
    EXPECT_EQ(binder.Position(p, &frame), 1);
    // 17 is the constant the test module returns from zpbGetCurPos.
    EXPECT_EQ(frame, 17);
    EXPECT_EQ(binder.Play(p, 3, 0), 1);
    EXPECT_EQ(xvid->playStart, 3);
    EXPECT_EQ(binder.Close(p), 1);
}

// Checks the texts by function number first, then that real failures are recorded with the same
// number and text. Function numbers count from 1, so function f has its text at index f - 1.
TEST_F(Binder, ErrorTextsAndRecordedFailures) {
    const char* texts[] = {
        "Multiple file playback error: Cannot open ZPB instance.",
        "Multiple file playback error: Set data.",
        "Multiple file playback error: Cannot close instance.",
        "Multiple file playback error: Checking segment failure.",
        "Multiple file playback error: Check ZPB data.",
        "Multiple file playback error: Check internal file.",
        "Multiple file playback error: Cannot add a video file.",
        "Multiple file playback error: Cannot free a ZPB data.",
        "Multiple file playback error: Preparation failure.",
        "Multiple file playback error: Cannot play. \nPlease make sure DirectShow and your sound card are "
        "correctly "
        "installed.",
        "Multiple file playback error: Cannot stop.",
        "Multiple file playback error: Cannot unprepare.",
    };
    for (int f = 1; f <= 12; ++f)
        EXPECT_STREQ(zpbBinderErrorText(f), texts[f - 1]) << "function " << f;
    // For function 7 the second argument, the type of what was added, selects the wording. Without
    // it the text is the one for a video file.
    EXPECT_STREQ(zpbBinderErrorText(7, 2), "Multiple file playback error: Cannot add an audio file.");
    EXPECT_STREQ(zpbBinderErrorText(7, 4), "Multiple file playback error: Cannot add a ZPB video file.");
    EXPECT_STREQ(zpbBinderErrorText(7, 8), "Multiple file playback error: Cannot add a ZPB audio file.");

    // Failures of the real AVI module come back as those texts.
    ASSERT_TRUE(binder.Start(Ini("").c_str()));
    ZPBPLAYBACK* p = OpenPlayback(Header('F', 'M', 'P', '4'));
    ASSERT_NE(p, nullptr);
    // Pairs a call that must fail with the function number its error has to carry. The calls are
    // held as std::function because the lambdas capture the fixture and the playback.
    struct Case {
        int function;
        std::function<int()> call;
    } cases[] = {
        {7, [&] { return binder.Add(p, ZPB_FILE_AUDIO, "/no/such/file.wav", 0, 10); }},
        {10, [&] { return binder.Play(p, 0, 0); }}, // nothing prepared
    };
    for (const Case& c : cases) {
        // Clears the record of the previous row, so the error read below can only come from this
        // call.
        c32ResetDLLErrInfo();
        EXPECT_EQ(c.call(), 0);
        int module = 0, function = 0;
        std::string text;
        EXPECT_EQ(LastError(&module, &function, &text), 4400);
        EXPECT_EQ(module, 19205);
        EXPECT_EQ(function, c.function);
        EXPECT_EQ(text, zpbBinderErrorText(c.function, ZPB_FILE_AUDIO));
    }
    EXPECT_EQ(binder.Close(p), 1);
    c32ResetDLLErrInfo();
    // Closing a null playback is an ordinary failure: it returns 0 and is recorded under function
    // 3.
    EXPECT_EQ(binder.Close(nullptr), 0);
    int function = 0;
    EXPECT_EQ(LastError(nullptr, &function), 4400);
    EXPECT_EQ(function, 3);
}

// No window is passed on opening, so the popup and child checked here are the binder's own.
TEST_F(Binder, FullScreenWindowsAndLeadIn) {
    std::string ini = Ini("PlayDll3=" + kModules + "/tm_xvid.so\n");
    ASSERT_TRUE(binder.Start(ini.c_str()));
    TestModuleState* xvid = StateOf("tm_xvid.so");
    ASSERT_NE(xvid, nullptr);
    ZPBFULLSCREEN settings{};
    settings.nLeadIn = 10;
    settings.nLeadOut = 5;
    ZPBPLAYBACK* p = OpenPlayback(Header('X', 'V', 'I', 'D'), &settings);
    ASSERT_NE(p, nullptr);
    HWND popup = binder.FullScreenPopup(), child = binder.FullScreenChild();
    ASSERT_TRUE(popup && child);
    EXPECT_EQ(xvid->window, child) << "the module plays into the child window";
    ASSERT_EQ(binder.Prepare(p, nullptr, nullptr), 1);
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    RECT r{};
    GetWindowRect(popup, &r);
    // The popup reaches one pixel past the screen on each side, which is why it starts at -1 and
    // is two pixels wider and higher than the screen.
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.top, -1);
    EXPECT_EQ(r.right - r.left, cx + 2);
    EXPECT_EQ(r.bottom - r.top, cy + 2);
    EXPECT_TRUE(IsWindowVisible(popup));
    RECT c{};
    GetWindowRect(child, &c);
    // The child takes the size of the video header and is centred. On a screen 800 wide its left
    // edge would be at (800 - 320) / 2 = 240.
    EXPECT_EQ(c.right - c.left, 320);
    EXPECT_EQ(c.bottom - c.top, 240);
    EXPECT_EQ(c.left, (cx - 320) / 2);
    EXPECT_EQ(c.top, (cy - 240) / 2);

    // The lead-in waits 10 frames of 40 ms on the clock.
    ULONGLONG before = driver.Now();
    ASSERT_EQ(binder.Play(p, 0, 0), 1);
    EXPECT_GE(driver.Now() - before, 400u);
    EXPECT_EQ(xvid->plays, 1);
    // A key pressed during the lead-in cancels the play and stays queued.
    PostMessage(child, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(binder.Play(p, 0, 0), 0);
    EXPECT_EQ(xvid->plays, 1);
    MSG msg;
    // Finding the key proves that the lead-in only looked at it. PM_REMOVE then takes it out of
    // the queue.
    EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(binder.Close(p), 1);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(popup));
}

TEST_F(Binder, SecondStartWithTheClassesThereSucceeds) {
    ASSERT_TRUE(binder.Start(Ini("PlayDll1=" + kModules + "/tm_badsize.so\n").c_str()));
    // A second binder in the same process, started while the first is still running.
    PlaybackBinder second;
    // The classes exist and the last listed module is dropped: slot 0 decides.
    EXPECT_TRUE(second.Start(Ini("PlayDll1=" + kModules + "/tm_badsize.so\n").c_str()));
    EXPECT_FALSE(second.SlotBound(1));
    second.StopAll();
    // Without a usable slot 0 the start fails and unloads everything.
    PlaybackBinder third;
    // The ini puts the module with the wrong capability size in slot 0. The good module in slot 3
    // does not make up for that, and the count of 0 shows that it was let go as well.
    EXPECT_FALSE(third.Start(
        Ini("PlayDll0=" + kModules + "/tm_badsize.so\nPlayDll3=" + kModules + "/tm_xvid.so\n").c_str()));
    EXPECT_EQ(third.SlotCount(), 0);
}

} // namespace
