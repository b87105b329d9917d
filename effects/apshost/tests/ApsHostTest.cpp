// The photo-filter host: scanning plug-in files (and damaged ones), the
// records, runs of filter, import and export modules, and handles.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "effects/apshost/ApsHost.h"
#include "effects/apshost/ApsResources.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/TestDriver.h"
#include "platform/user/controls/Edit.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The host's exports, found by name as the filter catalog finds them.
struct Host {
    // Members are initialised in declaration order, and every lookup below reads module, so it has
    // to stay the first member.
    HMODULE module = LoadLibrary((kntest::TreeFolder() + "/apshost.so").c_str());
    // A name the library does not export gives a null pointer, not an error, so a test sees it on
    // its first check or call.
    template <class T> T Get(const char* name) { return reinterpret_cast<T>(GetProcAddress(module, name)); }
    decltype(&aps32PluginInit) init = Get<decltype(&aps32PluginInit)>("aps32PluginInit");
    decltype(&aps32PluginEnd) end = Get<decltype(&aps32PluginEnd)>("aps32PluginEnd");
    decltype(&aps32GetAllRecords) records = Get<decltype(&aps32GetAllRecords)>("aps32GetAllRecords");
    decltype(&aps32GetPluginInfo) info = Get<decltype(&aps32GetPluginInfo)>("aps32GetPluginInfo");
    decltype(&aps32NewHandle) newHandle = Get<decltype(&aps32NewHandle)>("aps32NewHandle");
    decltype(&aps32CopyHandle) copyHandle = Get<decltype(&aps32CopyHandle)>("aps32CopyHandle");
    decltype(&aps32DisposeHandle) dispose = Get<decltype(&aps32DisposeHandle)>("aps32DisposeHandle");
    decltype(&aps32KillRecord) kill = Get<decltype(&aps32KillRecord)>("aps32KillRecord");
    decltype(&z32Action) action = Get<decltype(&z32Action)>("z32Action");
    decltype(&aps32Action) run = Get<decltype(&aps32Action)>("aps32Action");
    decltype(&z32NewHandle) zNewHandle = Get<decltype(&z32NewHandle)>("z32NewHandle");
    // The fixture holds this struct as a member, so the library goes away after TearDown has run,
    // and host.end can still be called there.
    ~Host() { FreeLibrary(module); }
};

// Binary mode keeps the bytes as they are, and an empty vector still creates a file, of length
// zero.
void WriteBytes(const std::string& path, const aps::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Keeps a host library, a plug-in folder and at most one context. A test copies plug-ins in with
// Add, calls Scan to get the context, then asks for records or runs them. Plug-in exports are
// reached through the folder's path, so they answer from the very copy the host loaded.
class ApsHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host.module, nullptr);
        ASSERT_NE(host.init, nullptr);
        // The trailing slash matters, because file names are appended to this string directly.
        folder = kntest::RootFolder() + "/plug/";
        fs::create_directories(folder);
        // The plug-ins read these with getenv and the environment belongs to the whole process, so
        // a value left by a test that stopped early would steer the next one.
        for (const char* v : {"APST_PLANES", "APST_START", "APST_CONTINUE", "APST_OUTSIDE", "APST_ESC",
                              "APST_IMPORT_OUTSIDE", "APST_EXPORT_OUTSIDE", "APST_RATE"})
            unsetenv(v);
        c32ResetDLLErrInfo();
    }
    // A scan that finds nothing leaves the context null, and then there is nothing to end.
    void TearDown() override {
        if (context)
            host.end(context);
    }
    // The copy gets a name chosen by the test, which then appears as the record's file.
    // Overwriting lets a test run again over a folder that still holds an earlier copy.
    void Add(const std::string& plugin, const std::string& name) {
        fs::copy_file(kntest::TestBinFolder() + "/" + plugin + ".8bf", folder + name,
                      fs::copy_options::overwrite_existing);
    }
    // Builds a folder list of one entry: the path, a null that ends it and a second null that ends
    // the list. Returns the number of records found and sets the fixture's context.
    int Scan() {
        std::string list = folder + std::string(1, '\0') + std::string(1, '\0');
        return host.init(&context, list.data(), nullptr);
    }
    ApsPluginInfo Info(int index) {
        ApsPluginInfo i{};
        EXPECT_EQ(host.info(context, index, &i), 1);
        return i;
    }
    // Asks twice, first with no array to learn the count and then to fill an array of that size.
    // An index past the count throws from at(), so tests of bad indexes must alter a good record
    // instead.
    ApsRecord Record(int index) {
        std::vector<ApsRecord> all(size_t(host.records(context, nullptr)));
        host.records(context, all.data());
        return all.at(size_t(index));
    }
    // GetModuleHandle finds a library that is already loaded and does not load it, so null here
    // tells that the host has not loaded the plug-in, or that the name is not exported.
    template <class T> T PluginProc(const char* file, const char* name) {
        HMODULE m = GetModuleHandle((folder + file).c_str());
        return m ? reinterpret_cast<T>(GetProcAddress(m, name)) : nullptr;
    }
    // The plug-in appends to its log and does not clear it, so while it stays loaded the text
    // covers all runs so far, not just the last.
    std::string Log(const char* file = "main.8bf") {
        auto log = PluginProc<const char* (*)()>(file, "apstLog");
        return log ? log() : "(not loaded)";
    }
    Host host;
    std::string folder;
    ApsHost context = nullptr;
};

TEST_F(ApsHostTest, EmptyFolderListGivesNothing) {
    // Two nulls make a list without any folder, which is a different case from a folder without
    // plug-ins.
    const char empty[2] = {0, 0};
    EXPECT_EQ(host.init(&context, empty, nullptr), 0);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(Scan(), 0); // a folder without plug-ins
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(host.records(nullptr, nullptr), 0);
}

TEST_F(ApsHostTest, RecordsOfOneFileWithThreePipls) {
    Add("apst_main", "main.8bf");
    ASSERT_EQ(Scan(), 3);
    ApsPluginInfo filter = Info(0), import = Info(1), exporter = Info(2);
    // Positions count from 1 within the file, in the order of the resource ids 16000 to 16002,
    // while the indexes passed to Info count from 0.
    EXPECT_EQ(filter.position, 1);
    EXPECT_EQ(import.position, 2);
    EXPECT_EQ(exporter.position, 3);
    EXPECT_EQ(filter.fileOffset, import.fileOffset);
    EXPECT_EQ(filter.fileOffset, exporter.fileOffset);
    EXPECT_STREQ(filter.file, "main.8bf");
    EXPECT_EQ(filter.kind, 0);
    EXPECT_EQ(import.kind, 1);
    EXPECT_EQ(exporter.kind, 2);
    EXPECT_STREQ(filter.name, "Invert Planes");
    EXPECT_STREQ(filter.entryName, "InvertEntry");
    EXPECT_EQ(filter.modes, APS_MODE_GREY | APS_MODE_RGB);
    EXPECT_STREQ(exporter.category, "Export"); // no 'catg'
    EXPECT_EQ(exporter.modes, 0x27);           // 'mode' without bits
    EXPECT_EQ(filter.fromPipl, 1);

    ApsRecord r = Record(1);
    // The tag is compared as eight bytes, since nothing here relies on a terminator after it.
    EXPECT_EQ(std::memcmp(r.tag, "QuarrAps", 8), 0);
    EXPECT_EQ(r.index, 1);
    EXPECT_STREQ(r.name, "Two Rect Import");
    EXPECT_STREQ(r.category, "Acquire");
    EXPECT_EQ(r.eight, 8);
    EXPECT_EQ(r.caseFlags, 2);
    EXPECT_EQ(r.valid, APS_RECORD_VALID);
    EXPECT_EQ(r.minus180, -1);
}

TEST_F(ApsHostTest, OldStyleModulesAndFilesThatAreNotPlugins) {
    Add("apst_pimi", "old.8bf");
    // A Windows program in outline: the MZ mark, and at byte 60 the offset 64 of a PE header whose
    // bytes are all zero. It has the right extension but must add no record.
    aps::Bytes pe(512, 0);
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[60] = 64;
    WriteBytes(folder + "windows.8bf", pe);
    WriteBytes(folder + "empty.8bf", {});
    // A folder with a plug-in's extension must be passed over too.
    fs::create_directories(folder + "dir.8bf");
    ASSERT_EQ(Scan(), 3);
    for (int i = 0; i < 3; ++i) {
        ApsPluginInfo m = Info(i);
        // Entry names of old-style modules are made from the number, 1 for the first. The test
        // plug-in defines ENTRYPOINT1 alone and still gives three records, so a scan does not ask
        // for the entry points to exist.
        EXPECT_EQ(m.entryName, "ENTRYPOINT" + std::to_string(i + 1));
        EXPECT_EQ(m.fromPipl, 0);
        EXPECT_EQ(m.kind, 0);
        EXPECT_EQ(m.modes, APS_MODE_GREY | APS_MODE_RGB);
        EXPECT_STREQ(m.file, "old.8bf");
    }
    EXPECT_STREQ(Info(1).category, "Other");
    EXPECT_STREQ(Info(2).name, "Old Three");
}

// Damaged resource tables give no record and never read past the file.
TEST_F(ApsHostTest, DamagedResourcesGiveNoRecord) {
    // Builds a resource that is complete except for what the caller puts in the entry name, so
    // each case below fails for its own reason.
    auto pipl = [](const std::string& entry) {
        return aps::Pipl().Kind("8BFM").Text("name", "Good").Text("catg", "Cat").Entry(entry).Build();
    };
    // The file's bytes and the number of records the scan should report for it; what names the
    // case in a failure message.
    struct Case {
        const char* what;
        aps::Bytes file;
        int records;
    };
    std::vector<Case> cases;
    {
        aps::ResourceTree t;
        t.Add("PiPL", 1, pipl("Entry"));
        cases.push_back({"a good one", aps::ElfWithSection(t.Build()), 1});
        cases.push_back({"section of another name", aps::ElfWithSection(t.Build(), ".data"), 0});
        aps::Bytes cut = aps::ElfWithSection(t.Build());
        cut.resize(cut.size() - 40); // the section headers are cut off
        cases.push_back({"truncated file", cut, 0});
    }
    {
        // The length is just under the largest signed 32-bit value. Added to the 26 bytes before
        // the property's data it gives 0x8000000A, which is negative as a signed number, so a
        // bounds check must not depend on that sum.
        aps::Bytes p = pipl("Entry");
        aps::Set32(p, 10 + 12, 0x7FFFFFF0); // the first property's length
        aps::ResourceTree t;
        t.Add("PiPL", 1, p);
        cases.push_back({"property past its resource", aps::ElfWithSection(t.Build()), 0});
    }
    {
        aps::ResourceTree t;
        // The longest name accepted has 31 characters. The one of 32 loses its own record, while
        // its neighbour with id 2 still counts, hence one record.
        t.Add("PiPL", 1, pipl(std::string(32, 'e')));
        t.Add("PiPL", 2, pipl(std::string(31, 'e')));
        cases.push_back({"entry name of 32 characters", aps::ElfWithSection(t.Build()), 1});
    }
    {
        // One resource more than the host takes from a file: the surplus is dropped and the first
        // 48 remain valid.
        aps::ResourceTree t;
        for (uint32_t id = 1; id <= 49; ++id)
            t.Add("PiPL", id, pipl("Entry"));
        cases.push_back({"49 ids", aps::ElfWithSection(t.Build()), 48});
    }
    {
        // Old-style modules have a lower limit of ten. Each needs both of its resources, the data
        // and the name, under the same id.
        aps::ResourceTree t;
        for (uint32_t id = 1; id <= 11; ++id) {
            t.Add("PiMI", id, aps::PimiData("Old", 0x0A));
            t.Add("_8BFM", id, aps::PimiName("Old"));
        }
        cases.push_back({"11 old-style modules", aps::ElfWithSection(t.Build()), 10});
    }
    {
        aps::ResourceTree t;
        t.Add("PiPL", 1, pipl("Entry"));
        aps::Bytes tree = t.Build();
        // Three copies of one good tree are damaged in one place each, so the refusal can be put
        // down to that place.
        aps::Bytes bigCounts = tree;
        // The two bytes are a little-endian count, so the root claims 65535 named entries. At 8
        // bytes each they would need 524280 bytes, far more than the section has.
        bigCounts[12] = 0xFF; // named entries of the root
        bigCounts[13] = 0xFF;
        cases.push_back({"huge entry count", aps::ElfWithSection(bigCounts), 0});
        aps::Bytes badOffset = tree;
        // The root's header takes 16 bytes, and its first entry is a name followed by an offset.
        // The high bit marks the offset as leading to another directory; the other 31 bits place
        // that directory beyond the data.
        aps::Set32(badOffset, 16 + 4, 0x80000000u | 0x7FFFFF00u);
        cases.push_back({"directory past the section", aps::ElfWithSection(badOffset), 0});
        aps::Bytes badName = tree;
        // In the entry's first field the same high bit means that the type is given by a string,
        // here at an offset outside the section.
        aps::Set32(badName, 16, 0x80000000u | 0x7FFFFF00u);
        cases.push_back({"type name past the section", aps::ElfWithSection(badName), 0});
    }
    {
        // An ELF header and nothing else. The table it announces starts at 240 and has 255 entries
        // of 64 bytes, so it would end at 16560 in a file of 64 bytes.
        aps::Bytes header(64, 0);
        // The literal is split because E is a hexadecimal digit and would otherwise be read as
        // part of the \x7F escape. After the mark come 2 for 64-bit and 1 for little-endian.
        std::memcpy(header.data(),
                    "\x7F"
                    "ELF\x02\x01",
                    6);
        header[40] = 0xF0; // section headers far past the end
        header[58] = 64;
        header[60] = 0xFF;
        cases.push_back({"section headers past the end", header, 0});
    }
    for (const Case& c : cases) {
        // Files left from the case before, or from another test, would add their records to this
        // count.
        for (const auto& e : fs::directory_iterator(folder))
            fs::remove(e.path());
        WriteBytes(folder + "x.8bf", c.file);
        // Each case has its own context and ends it at once, so the fixture's stays null and
        // TearDown has nothing to do.
        ApsHost ctx = nullptr;
        std::string list = folder + std::string(2, '\0');
        EXPECT_EQ(host.init(&ctx, list.data(), nullptr), c.records) << c.what;
        if (ctx)
            host.end(ctx);
    }
}

// A 4 x 3 buffer of 3 or 4 bytes a pixel, pixel i holding i * 10 + plane.
HBUF32 Picture(int bytes = 3) {
    HBUF32 buffer = nullptr;
    buf32Alloc(&buffer, bytes * 8, 4, 3, 0, nullptr);
    // The highest value is 11 * 10 + 3 = 113, so no pixel wraps in a byte and each plane can be
    // told from its neighbours.
    std::vector<uint8_t> pixels(size_t(12 * bytes));
    for (int i = 0; i < 12; ++i)
        for (int p = 0; p < bytes; ++p)
            pixels[size_t(i * bytes + p)] = uint8_t(i * 10 + p);
    buf32MergeMem(buffer, 0, 0, pixels.data(), 4, 3);
    return buffer;
}

// Returns the whole image as rows without padding, the bytes of a pixel side by side. Byte i
// therefore belongs to plane i % 3 in a three-byte image, which the tests below depend on.
std::vector<uint8_t> Pixels(HBUF32 buffer) {
    int w = 0, h = 0, b = 0;
    buf32GetWHU(buffer, &w, &h, &b);
    std::vector<uint8_t> out(size_t(w * h * b));
    buf32GetMem(buffer, 0, 0, w, h, out.data());
    return out;
}

// Adds a picture to work on and the result of the last run. The tests name plug-ins by index: 0 is
// the filter, 1 the import, 2 the export, all in main.8bf, and 3 is the filter without an entry
// point.
class ApsRunTest : public ApsHostTest {
protected:
    void SetUp() override {
        ApsHostTest::SetUp();
        Add("apst_main", "main.8bf");
        Add("apst_noentry", "noentry.8bf");
        ASSERT_EQ(Scan(), 4); // main.8bf (3), noentry.8bf (1)
        source = Picture();
    }
    // The fixture owns both buffers, so a test that frees or replaces one must leave a valid
    // pointer or null behind.
    void TearDown() override {
        buf32Free(source);
        if (result)
            buf32Free(result);
        ApsHostTest::TearDown();
    }
    // Runs one record on the fixture's picture and returns the host's answer. The earlier result
    // is freed and its pointer cleared first, so a run that makes no image leaves null instead of
    // the previous image. Mode 4 also calls the parameters selector; mode 2 leaves it out.
    int Run(int index, int mode = 2, const ApsCallbackRecord* callback = nullptr) {
        ApsRecord r = Record(index);
        if (result)
            buf32Free(result);
        result = nullptr;
        return host.action(context, &r, nullptr, mode, nullptr, 2, source, nullptr,
                           reinterpret_cast<void**>(&result), callback);
    }
    static int Code() {
        int code = 0;
        c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
        return code;
    }
    HBUF32 source = nullptr;
    HBUF32 result = nullptr;
};

TEST_F(ApsRunTest, FilterInvertsTheRequestedPlanesOnly) {
    ASSERT_EQ(Run(0), 1);
    std::vector<uint8_t> in = Pixels(source), out = Pixels(result);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], 255 - in[i]) << i;
    EXPECT_EQ(Log(), "2345"); // mode 2: no parameters selector

    // The plug-in reads this as first and last plane, so it asks for plane 1 alone: of every three
    // bytes the middle one is inverted and the others must come through unchanged.
    setenv("APST_PLANES", "1,1", 1);
    ASSERT_EQ(Run(0, 4), 1);
    out = Pixels(result);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], i % 3 == 1 ? 255 - in[i] : in[i]) << i;
    // The first run's four digits are still there, which also shows that the plug-in stayed loaded
    // between the runs. The second run adds the 1 of the parameters selector.
    EXPECT_EQ(Log(), "2345"
                     "12345");
    EXPECT_EQ(Pixels(source), in); // the source is never written
}

TEST_F(ApsRunTest, ResultsAndTheirRecordedCodes) {
    // One way of failing: the variable that provokes it, the record to run, the host's answer and
    // the code recorded. An answer of 1 from continue comes back as -128, while the same answer
    // from start is handed on as it is; both record 5200.
    struct Case {
        const char* what;
        const char* env;
        int index;
        int expected, code;
    };
    const Case cases[] = {
        {"continue answers 1", "APST_CONTINUE", 0, -128, 5200},
        {"start answers 1", "APST_START", 0, 1, 5200},
        {"request outside the image", "APST_OUTSIDE", 0, filterBadParameters, 16018},
        {"index past the records", nullptr, 4, APS_ERR_INDEX, 16002},
        {"missing entry point", nullptr, 3, APS_ERR_ENTRY, 16000},
        {"import rectangle outside", "APST_IMPORT_OUTSIDE", 1, APS_ERR_IMPORT, 16018},
        {"export rectangle outside", "APST_EXPORT_OUTSIDE", 2, APS_ERR_EXPORT, 16018},
    };
    for (const Case& c : cases) {
        if (c.env)
            setenv(c.env, "1", 1);
        c32ResetDLLErrInfo();
        // Run cannot be used here, as Record throws for an index past the end. A valid record with
        // a changed index reaches the host's own check.
        if (c.index == 4) {
            ApsRecord r = Record(0);
            r.index = 4;
            EXPECT_EQ(host.action(context, &r, nullptr, 2, nullptr, 2, source, nullptr,
                                  reinterpret_cast<void**>(&result), nullptr),
                      c.expected)
                << c.what;
        } else {
            EXPECT_EQ(Run(c.index), c.expected) << c.what;
        }
        // Module and place are read separately because Code fetches the code alone. They are the
        // same for all the failures in the table.
        int module = 0, place = 0;
        c32GetDLLErrorInfo(nullptr, nullptr, nullptr, &module, nullptr, &place);
        EXPECT_EQ(Code(), c.code) << c.what;
        EXPECT_EQ(module, 2401) << c.what;
        EXPECT_EQ(place, 408) << c.what;
        // The next case must meet its own switch and no other.
        if (c.env)
            unsetenv(c.env);
    }
    // After a failed plug-in the others still run.
    EXPECT_EQ(Run(0), 1);
}

TEST_F(ApsRunTest, RecordsWithoutTagOrValidBitRunNothing) {
    ApsRecord r = Record(0);
    r.tag[0] = 'X';
    EXPECT_EQ(host.action(context, &r, nullptr, 2, nullptr, 2, source, nullptr,
                          reinterpret_cast<void**>(&result), nullptr),
              0);
    // Taken afresh, so the tag is good again and the valid field is the one thing wrong.
    r = Record(0);
    r.valid = 0;
    EXPECT_EQ(host.action(context, &r, nullptr, 2, nullptr, 2, source, nullptr,
                          reinterpret_cast<void**>(&result), nullptr),
              0);
    // The refusal comes before the library is loaded. It also shows that scanning alone does not
    // leave the plug-in loaded.
    EXPECT_EQ(Log(), "(not loaded)");
    EXPECT_EQ(result, nullptr);
}

TEST_F(ApsRunTest, EscDuringTheLoopCancels) {
    // With this set the plug-in posts the key and leaves its rectangles as they were, so the loop
    // would go on with the same request if the host did not notice the key.
    setenv("APST_ESC", "1", 1);
    ApsCallbackRecord callback{};
    callback.enabled = 1;
    EXPECT_EQ(Run(0, 2, &callback), -128);
    EXPECT_EQ(Code(), 5200);
    EXPECT_EQ(Log(), "2345"); // one continue, then the Esc key, then finish
}

TEST_F(ApsRunTest, ChannelNamesAndTheHandleSuite) {
    ASSERT_EQ(Run(0), 1);
    // The record is a copy the plug-in makes at the end of each call, so the one seen here dates
    // from finish. Its procs are called below after the run is over, so they must still work then.
    auto last = PluginProc<const FilterRecord* (*)()>("main.8bf", "apstLast");
    ASSERT_NE(last, nullptr);
    const FilterRecord* fr = last();
    ASSERT_EQ(fr->imageMode, plugInModeRGBColor);
    Handle name = nullptr;
    // The handle starts null, so the host makes a new one, and the caller has to dispose of it.
    ASSERT_EQ(fr->propertyProcs->getPropertyProc(ApsCode("8BIM"), ApsCode("nmch"), 1, nullptr, &name), noErr);
    HandleProcs* h = fr->handleProcs;
    // The string is built from the handle's size, 5 for this name, without looking for a
    // terminator.
    EXPECT_EQ(std::string(static_cast<char*>(h->lockProc(name, 0)), size_t(h->getSizeProc(name))), "Green");
    // A number comes back through the integer argument and a handle through the last one; the
    // caller passes null for the one it does not need.
    intptr_t simple = 0;
    EXPECT_EQ(fr->propertyProcs->getPropertyProc(ApsCode("8BIM"), ApsCode("nuch"), 0, &simple, nullptr),
              noErr);
    EXPECT_EQ(simple, 3);
    EXPECT_EQ(fr->propertyProcs->getPropertyProc(ApsCode("8BIM"), ApsCode("what"), 0, &simple, nullptr),
              errPlugInPropertyUndefined);
    EXPECT_EQ(fr->propertyProcs->getPropertyProc(ApsCode("XXXX"), ApsCode("nuch"), 0, &simple, nullptr),
              errPlugInPropertyUndefined);

    // CMYK: channel 3 is "Black"; the handle passed in is reused.
    buf32Free(source);
    source = Picture(4);
    ASSERT_EQ(Run(0), 1);
    fr = last();
    EXPECT_EQ(fr->imageMode, plugInModeCMYKColor);
    Handle same = name;
    ASSERT_EQ(fr->propertyProcs->getPropertyProc(ApsCode("8BIM"), ApsCode("nmch"), 3, nullptr, &same), noErr);
    EXPECT_EQ(same, name);
    EXPECT_EQ(std::string(static_cast<char*>(h->lockProc(same, 0)), size_t(h->getSizeProc(same))), "Black");
    // A property that is a handle cannot be returned without a place to put it.
    EXPECT_EQ(fr->propertyProcs->getPropertyProc(ApsCode("8BIM"), ApsCode("nmch"), 3, nullptr, nullptr),
              nilHandleErr);
    h->disposeProc(name);

    EXPECT_EQ(h->newProc(0), nullptr);
    EXPECT_EQ(h->setSizeProc(nullptr, 4), nilHandleErr);
    Handle grow = h->newProc(4);
    std::memcpy(h->lockProc(grow, 0), "abcd", 4);
    // Shrinking to nothing is refused, and the handle must keep its size and contents, as the
    // checks after the next call show.
    EXPECT_EQ(h->setSizeProc(grow, 0), -111);
    // Growing may move the data, so the address is asked for again each time. The old four bytes
    // are kept and the new ones, up to the last at 4095, are zero.
    ASSERT_EQ(h->setSizeProc(grow, 4096), noErr);
    EXPECT_EQ(h->getSizeProc(grow), 4096);
    EXPECT_EQ(std::memcmp(h->lockProc(grow, 0), "abcd", 4), 0);
    EXPECT_EQ(static_cast<uint8_t*>(h->lockProc(grow, 0))[4095], 0);
    ASSERT_EQ(h->setSizeProc(grow, 2), noErr);
    EXPECT_EQ(std::memcmp(h->lockProc(grow, 0), "ab", 2), 0);
    h->disposeProc(grow);
}

TEST_F(ApsRunTest, ImportFillsTheBufferAndExportReadsIt) {
    ASSERT_EQ(Run(1), 1);
    ASSERT_NE(result, nullptr);
    // The plug-in numbers the bytes of each 2 x 3 rectangle from 0, six to a row, and adds 100 for
    // the second. Byte 34 of the image is row 2, column 3, plane 1; in the second rectangle that
    // is byte 12 + 3 + 1 = 16, so its value is 116.
    std::vector<uint8_t> image = Pixels(result);
    ASSERT_EQ(image.size(), 36u);
    // Columns 0-1 from the first rectangle (values 0 ...), 2-3 from the second (100 ...).
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[6], 100);
    EXPECT_EQ(image[12 + 3 + 2], 6 + 3 + 2);        // row 1, column 1, plane 2
    EXPECT_EQ(image[24 + 9 + 1], 100 + 12 + 3 + 1); // row 2, column 3, plane 1

    ASSERT_EQ(Run(2), 1);
    // The plug-in adds up every byte it is handed. Pixels 0 to 11 with three planes give 30 * 66 +
    // 36 = 2016, and a missed or repeated row would change that.
    int sum = 0;
    for (uint8_t v : Pixels(source))
        sum += v;
    EXPECT_EQ(PluginProc<int (*)()>("main.8bf", "apstExportSum")(), sum);
}

TEST_F(ApsRunTest, HandleFormsFollowTheCategory) {
    // Six bytes include the terminator, so the copy can be compared as a string.
    const char data[6] = "param";
    // "Test8BF" keeps the plain form: the data's address, then the data.
    HANDLE plain = host.newHandle(context, 0, data, 6);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(*static_cast<char**>(plain), static_cast<char*>(plain) + sizeof(void*));
    EXPECT_STREQ(static_cast<char*>(plain) + sizeof(void*), "param");
    // "Acquire": a host handle with its data in the same block.
    HANDLE own = host.newHandle(context, 1, data, 6);
    ASSERT_NE(own, nullptr);
    uint32_t signature;
    // The four bytes after the first pointer are copied out, which avoids reading them through a
    // pointer of another type.
    std::memcpy(&signature, static_cast<char*>(own) + sizeof(void*), 4);
    EXPECT_EQ(signature, 0x4F544F46u);
    EXPECT_EQ(host.newHandle(context, 1, data, 0), nullptr);
    EXPECT_EQ(host.newHandle(nullptr, 1, data, 6), nullptr);
    host.dispose(plain); // both are freed (a leak check under the sanitizer)
    host.dispose(own);
    host.dispose(nullptr);

    // A record without the tag is the context itself, plug-in 0.
    HANDLE viaZ = host.zNewHandle(nullptr, reinterpret_cast<const ApsRecord*>(context), data, 6);
    ASSERT_NE(viaZ, nullptr);
    host.dispose(viaZ);

    void* copy = nullptr;
    EXPECT_EQ(host.copyHandle(context, 0, nullptr), 0);
    // A plug-in without parameters answers 0 and an index past the records -1, so the two can be
    // told apart.
    EXPECT_EQ(host.copyHandle(context, 0, &copy), 0); // no parameters yet
    EXPECT_EQ(host.copyHandle(context, 9, &copy), -1);
    EXPECT_EQ(host.kill(context, 0), 1);
}

// Runs the filter through the block call, which takes the plug-in's index and a filled-in block
// instead of a record. Here it asks for plane 2 of the RGB picture to be handled as an image of
// its own.
TEST_F(ApsRunTest, ABlockRunsOnePlaneAsGrey) {
    ASSERT_NE(host.run, nullptr);
    ApsActionBlock b{};
    b.mode = 2;
    b.option = 2;
    b.result = reinterpret_cast<void**>(&result);
    b.source = source;
    buf32GetWHU(source, &b.width, &b.height, &b.bytesPerPixel);
    b.one = 1;
    b.plane = 2;
    b.hres = b.vres = 100.0f;
    b.foreground = 0xFFFFFF;
    ASSERT_EQ(host.run(context, 0, nullptr, &b), noErr);
    const FilterRecord* fr = PluginProc<const FilterRecord* (*)()>("main.8bf", "apstLast")();
    // The plug-in is told of a grey image with a single plane, although the source has three bytes
    // a pixel.
    EXPECT_EQ(fr->planes, 1);
    EXPECT_EQ(fr->imageMode, plugInModeGrayScale);
    std::vector<uint8_t> in = Pixels(source), out = Pixels(result);
    // The other two planes are copied from the source. Byte 5, for instance, is plane 2 of pixel
    // 1: 12 becomes 243, while bytes 3 and 4 stay 10 and 11.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], i % 3 == 2 ? 255 - in[i] : in[i]) << i;

    c32ResetDLLErrInfo();
    EXPECT_EQ(host.run(context, 4, nullptr, &b), APS_ERR_INDEX);
    EXPECT_EQ(Code(), 0) << "the block call records nothing";
    b.source = nullptr;
    EXPECT_EQ(host.run(context, 0, nullptr, &b), filterBadParameters);
    EXPECT_EQ(host.run(context, 0, nullptr, nullptr), filterBadParameters);
}

TEST_F(ApsRunTest, AnInputRateAboveOneSamplesRowsAndPixels) {
    // The plug-in shifts this by 16 bits into inputRate, a fixed-point number whose upper half
    // holds the whole part.
    setenv("APST_RATE", "2", 1);
    ASSERT_EQ(Run(0), 1);
    int size = 0;
    const uint8_t* in =
        reinterpret_cast<const uint8_t*>(PluginProc<const char* (*)(int*)>("main.8bf", "apstInput")(&size));
    ASSERT_EQ(size, 36); // rows of the request's width, 4 x 3 bytes
    // A sampled row still takes 12 bytes, so sampled pixel 1 of sampled row 1 starts at byte 15.
    // It comes from pixel 2 of row 2, which is pixel 10 of the source, and its first byte is 100.
    std::vector<uint8_t> src = Pixels(source);
    // Rows 0 and 2 of the image, pixels 0 and 2 of each.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(in[y * 12 + x * 3 + p], src[size_t((2 * y * 4 + 2 * x) * 3 + p)]) << y << "," << x;

    unsetenv("APST_RATE");
    // The plug-in stores its input anew on every continue, so the pointer from the first run must
    // not be used after this; it is fetched again below.
    ASSERT_EQ(Run(0), 1);
    in = reinterpret_cast<const uint8_t*>(PluginProc<const char* (*)(int*)>("main.8bf", "apstInput")(&size));
    ASSERT_EQ(size, 36);
    EXPECT_TRUE(std::equal(src.begin(), src.end(), in)) << "rate 1: the rectangle as it is";
}

TEST_F(ApsRunTest, ParametersMadeBeforeAFailedStartStayThePlugins) {
    // The parameters selector makes the settings, then start cancels.
    setenv("APST_START", "-128", 1);
    // Mode 4 is needed, as the settings are made by the parameters selector. The answer -128 from
    // start reaches the caller unchanged.
    EXPECT_EQ(Run(0, 4), userCanceledErr);
    void* copy = nullptr;
    // The return value is the size in bytes, and the copy belongs to the caller, who frees it with
    // FreeLocked.
    ASSERT_EQ(host.copyHandle(context, 0, &copy), 4);
    EXPECT_EQ(std::memcmp(copy, "IPv1", 4), 0);
    kn::FreeLocked(copy);
    // Dropping the record's parameters puts the plug-in back to having none, so the next copy
    // answers 0 again.
    EXPECT_EQ(host.kill(context, 0), 1);
    EXPECT_EQ(host.copyHandle(context, 0, &copy), 0);
}

// What the callback has seen: the codes in the order they came, and the value passed with the
// action code.
struct ExportHost {
    std::vector<int> codes;
    intptr_t block = 0;
};

// Plays the calling program's part during an export. The user value carries the address of the
// ExportHost, which must outlive the run.
int CALLBACK ExportCallback(int code, intptr_t value, int, intptr_t user) {
    auto* host = reinterpret_cast<ExportHost*>(user);
    host->codes.push_back(code);
    switch (code) {
    case APS_CB_ACTION:
        host->block = value;
        return 1;
    case APS_CB_ITEM_COUNT:
        // One name fewer than the picture has channels, so the third channel must come out without
        // a name.
        return 2;
    case APS_CB_ITEMS: {
        auto* items = reinterpret_cast<ApsExportItem*>(value);
        std::strcpy(items[0].name, "Ink");
        // The field is filled to its last byte, so the host has to stop at the field's size. The
        // test expects exactly 64 letters.
        std::memset(items[1].name, 'L', sizeof items[1].name); // no terminator
        return 1;
    }
    case APS_CB_ENTRY_COUNT:
        return 1;
    case APS_CB_ENTRIES:
        reinterpret_cast<ApsExportEntry*>(value)->value[0] = 7;
        return 1;
    }
    return 1;
}

TEST_F(ApsRunTest, ExportChannelsAreNamedByTheHostsList) {
    ExportHost seen;
    ApsCallbackRecord callback{};
    callback.proc = ExportCallback;
    callback.user = reinterpret_cast<intptr_t>(&seen);
    // The mask has the picture's size and one byte a pixel. It gives the plug-in one more channel
    // to ask about, after the three of the image.
    HBUF32 mask = nullptr;
    ASSERT_TRUE(buf32Alloc(&mask, 8, 4, 3, 0, nullptr));
    ApsRecord r = Record(2);
    ASSERT_EQ(host.action(context, &r, nullptr, 2, nullptr, 2, source, mask, reinterpret_cast<void**>(&result),
                          &callback),
              1);
    buf32Free(mask);
    // The order counts as well: the host learns each number before it asks for the items or
    // entries themselves.
    EXPECT_EQ(seen.codes, (std::vector<int>{APS_CB_ACTION, APS_CB_ITEM_COUNT, APS_CB_ITEMS, APS_CB_ENTRY_COUNT,
                                            APS_CB_ENTRIES}));
    EXPECT_NE(seen.block, 0);
    // The plug-in asks for names 0 to 3 when it starts and joins them with commas, writing a dash
    // for each one the host does not give.
    auto names = PluginProc<const char* (*)()>("main.8bf", "apstExportNames");
    // Two named channels, the third without a name, then the mask.
    EXPECT_EQ(std::string(names()), "Ink," + std::string(64, 'L') + ",-,Selection");

    // Without a mask or a list nothing is named.
    ASSERT_EQ(Run(2), 1);
    EXPECT_EQ(std::string(names()), "-,-,-,-");
}

// Notes each image the host shows it. Zero refuses, anything else accepts, so the vector's length
// decides: the first image is turned down and later ones are taken.
int CALLBACK ImportCallback(int code, intptr_t value, int, intptr_t user) {
    auto* seen = reinterpret_cast<std::vector<intptr_t>*>(user);
    if (code == APS_CB_IMPORTED) {
        seen->push_back(value);
        return seen->size() == 1 ? 0 : 1; // the first image is refused
    }
    return 1;
}

TEST_F(ApsRunTest, TheCallbackMayRefuseAnImportedImage) {
    std::vector<intptr_t> seen;
    ApsCallbackRecord callback{};
    callback.proc = ImportCallback;
    callback.user = reinterpret_cast<intptr_t>(&seen);
    ApsRecord r = Record(1);
    c32ResetDLLErrInfo();
    EXPECT_EQ(host.action(context, &r, nullptr, 2, nullptr, 2, source, nullptr, reinterpret_cast<void**>(&result),
                          &callback),
              APS_ERR_IMPORT_REFUSED);
    // A refusal is recorded like a failed import, and the caller gets no buffer although the image
    // had been made and shown.
    EXPECT_EQ(Code(), 16018);
    EXPECT_EQ(result, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0], 0);
    // The same callback and list are used again, so this is the second image and it is accepted.
    ASSERT_EQ(host.action(context, &r, nullptr, 2, nullptr, 2, source, nullptr, reinterpret_cast<void**>(&result),
                          &callback),
              1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], reinterpret_cast<intptr_t>(result)) << "the image handed back is the one shown";
}

// A 24-bit memory device context of 6 x 4 white pixels.
struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    Canvas() {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = 6;
        // A negative height puts the top row first in memory.
        bi.bmiHeader.biHeight = -4;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
        // Six pixels of 3 bytes take 18 bytes, and rows are padded to a multiple of four, so each
        // of the 4 rows has 20.
        std::memset(bits, 0xFF, 4 * 20);
    }
    ~Canvas() {
        // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
        // first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

TEST_F(ApsRunTest, DisplayPixelsDrawsTheMapIntoTheContext) {
    ASSERT_EQ(Run(0), 1);
    DisplayPixelsProc display = PluginProc<const FilterRecord* (*)()>("main.8bf", "apstLast")()->displayPixels;
    ASSERT_NE(display, nullptr);
    // A 3 x 2 RGB map, pixels interleaved; columns 1 and 2 go to (2, 1).
    uint8_t rgb[2][3][3] = {{{1, 2, 3}, {10, 20, 30}, {40, 50, 60}}, {{4, 5, 6}, {70, 80, 90}, {100, 110, 120}}};
    // Rectangles are top, left, bottom, right. The three steps are 9 bytes to the next row, 3 to
    // the next pixel and 1 to the next plane.
    PSPixelMap map{1, Rect16{0, 0, 2, 3}, plugInModeRGBColor, 9, 3, 1, rgb};
    Rect16 area{0, 1, 2, 3};
    {
        Canvas c;
        // The target is given as row, then column. The map's pixel in row 0, column 1 lands at x
        // 2, y 1, and the one in row 1, column 2 at x 3, y 2.
        ASSERT_EQ(display(&map, &area, 1, 2, c.dc), noErr);
        EXPECT_EQ(GetPixel(c.dc, 2, 1), RGB(10, 20, 30));
        EXPECT_EQ(GetPixel(c.dc, 3, 2), RGB(100, 110, 120));
        EXPECT_EQ(GetPixel(c.dc, 1, 1), RGB(255, 255, 255)) << "column 0 is not drawn";
        EXPECT_EQ(GetPixel(c.dc, 4, 1), RGB(255, 255, 255));
    }
    // CMYK in planes (amounts of ink), and grey.
    uint8_t cmyk[4][1][2] = {{{0, 255}}, {{255, 0}}, {{255, 0}}, {{0, 0}}};
    // Here the next plane is 2 bytes on and the next pixel 1. The first pixel has full magenta and
    // yellow and shows red; the second has full cyan and nothing else.
    PSPixelMap inks{1, Rect16{0, 0, 1, 2}, plugInModeCMYKColor, 2, 1, 2, cmyk};
    uint8_t grey[2] = {77, 200};
    PSPixelMap greys{1, Rect16{0, 0, 1, 2}, plugInModeGrayScale, 2, 1, 0, grey};
    Rect16 both{0, 0, 1, 2};
    {
        Canvas c;
        ASSERT_EQ(display(&inks, &both, 0, 0, c.dc), noErr);
        ASSERT_EQ(display(&greys, &both, 3, 4, c.dc), noErr);
        EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(c.dc, 1, 0), RGB(0, 255, 255));
        EXPECT_EQ(GetPixel(c.dc, 4, 3), RGB(77, 77, 77));
        EXPECT_EQ(GetPixel(c.dc, 5, 3), RGB(200, 200, 200));
    }
    // What cannot be drawn is refused.
    Canvas c;
    // Columns 2 and 3 are asked for, but the map ends after column 2.
    Rect16 outside{0, 2, 2, 4};
    EXPECT_EQ(display(&map, &outside, 0, 0, c.dc), paramErr);
    EXPECT_EQ(display(&map, &area, 0, 0, nullptr), paramErr);
    PSPixelMap indexed = map;
    indexed.imageMode = plugInModeIndexedColor;
    EXPECT_EQ(display(&indexed, &area, 0, 0, c.dc), paramErr);
}

TEST_F(ApsRunTest, ColourServicesConvertAndChoose) {
    ASSERT_EQ(Run(0), 1);
    ColorServicesProc colours = PluginProc<const FilterRecord* (*)()>("main.8bf", "apstLast")()->colorServices;
    ASSERT_NE(colours, nullptr);
    // Components a space does not use are zero. Hue is in degrees, the rest run to 255. For RGB
    // 20, 60, 100 the inverted values are 235, 195 and 155; black takes 121 of each, which leaves
    // 114, 74 and 34.
    struct Case {
        int16_t from, c[4], to, want[4];
    } cases[] = {
        {plugIncolorServicesRGBSpace, {255, 0, 0, 0}, plugIncolorServicesHSBSpace, {0, 255, 255, 0}},
        {plugIncolorServicesHSBSpace, {120, 255, 255, 0}, plugIncolorServicesRGBSpace, {0, 255, 0, 0}},
        {plugIncolorServicesRGBSpace, {20, 60, 100, 0}, plugIncolorServicesCMYKSpace, {114, 74, 34, 121}},
        {plugIncolorServicesCMYKSpace, {0, 255, 255, 0}, plugIncolorServicesRGBSpace, {255, 0, 0, 0}},
        {plugIncolorServicesRGBSpace, {100, 100, 100, 0}, plugIncolorServicesGraySpace, {100, 0, 0, 0}},
        {plugIncolorServicesGraySpace, {77, 0, 0, 0}, plugIncolorServicesChosenSpace, {77, 77, 77, 0}},
    };
    for (const Case& x : cases) {
        ColorServicesInfo info{};
        info.infoSize = sizeof info;
        info.selector = plugIncolorServicesConvertColor;
        info.sourceSpace = x.from;
        info.resultSpace = x.to;
        std::memcpy(info.colorComponents, x.c, sizeof x.c);
        ASSERT_EQ(colours(&info), noErr) << x.from << " to " << x.to;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(info.colorComponents[i], x.want[i]) << x.from << " to " << x.to << " component " << i;
        // Asking for the chosen space leaves the choice to the host, which must write back the
        // space it used, or the caller could not read the components.
        if (x.to == plugIncolorServicesChosenSpace) {
            EXPECT_EQ(info.resultSpace, plugIncolorServicesRGBSpace);
        }
    }
    ColorServicesInfo lab{};
    lab.selector = plugIncolorServicesConvertColor;
    // A source space the host does not convert. infoSize is left at zero, as in the later calls
    // that succeed, so the refusal is due to the space.
    lab.sourceSpace = 3;
    EXPECT_EQ(colours(&lab), paramErr);
    EXPECT_EQ(colours(nullptr), paramErr);

    // Choosing: the colour dialog starts from the given colour, with the prompt.
    kn::TestDriver driver;
    std::string caption;
    UINT red = 0;
    // The handler is set before the call, because colours does not return until the dialog is
    // closed. It reads the caption and the starting red first, then changes the value.
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        char text[64] = {};
        GetWindowTextA(dlg, text, sizeof text);
        caption = text;
        red = GetDlgItemInt(dlg, COLOR_RED, nullptr, FALSE);
        HWND edit = GetDlgItem(dlg, COLOR_RED);
        SetFocus(edit);
        // Selects the whole text, so that typing replaces the 10 instead of adding to it.
        SendMessage(edit, EM_SETSEL, 0, -1);
        driver.Type("200");
        driver.Click(GetDlgItem(dlg, IDOK));
    });
    ColorServicesInfo pick{};
    pick.selector = plugIncolorServicesChooseColor;
    pick.sourceSpace = plugIncolorServicesRGBSpace;
    pick.resultSpace = plugIncolorServicesChosenSpace;
    pick.colorComponents[0] = 10;
    pick.colorComponents[1] = 20;
    pick.colorComponents[2] = 30;
    pick.pickerPrompt = "Glow colour";
    ASSERT_EQ(colours(&pick), noErr);
    EXPECT_EQ(caption, "Glow colour");
    EXPECT_EQ(red, 10u);
    EXPECT_EQ(pick.colorComponents[0], 200);
    EXPECT_EQ(pick.colorComponents[1], 20);
    EXPECT_EQ(pick.colorComponents[2], 30);
    // The same request again, this time closed with Cancel, which must come back as an error code
    // of its own.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDCANCEL)); });
    EXPECT_EQ(colours(&pick), userCanceledErr);

    // Sampling: the screen's pixel at the point.
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(0, 128, 255));
    HGDIOBJ before = SelectObject(screen, brush);
    // Fills x 30 to 49 and y 40 to 49 of the screen with a known colour.
    PatBlt(screen, 30, 40, 20, 10, PATCOPY);
    SelectObject(screen, before);
    DeleteObject(brush);
    ReleaseDC(nullptr, screen);
    ColorServicesInfo sample{};
    sample.selector = plugIncolorServicesSamplePoint;
    sample.resultSpace = plugIncolorServicesCMYKSpace;
    // A point is row, then column: y 45, x 35 lies in the filled area. With the two exchanged, y
    // would be 35, above the area, and the colour would not match.
    sample.samplePoint = Point16{45, 35};
    ASSERT_EQ(colours(&sample), noErr);
    EXPECT_EQ(sample.colorComponents[0], 255);
    // Green 128 leaves 255 - 128 = 127 of magenta. Blue is full, so there is no yellow, and no
    // part common to all three inks that could go to black.
    EXPECT_EQ(sample.colorComponents[1], 127);
    EXPECT_EQ(sample.colorComponents[2], 0);
    EXPECT_EQ(sample.colorComponents[3], 0);
}

} // namespace
