/*
 * Loads, looks up and releases real shared libraries and checks how handles, file names, exports
 * and reference counts behave. Test plug-ins beside the program or in a plugins folder report
 * their attach and detach calls through a probe, an environment variable or a counter in this
 * program. Each successful load holds a reference that the test must release, because later tests
 * expect the plug-in to be unloaded and to attach afresh. The last tests cover data stored per
 * module, detaching at program exit and a replaced folder name.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/tests/plugin/TestPlugin.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Brings paths to one form before they are compared, so symbolic links and dot segments do not
// make equal places look different. It also accepts a path whose last parts do not exist.
std::string Canonical(const std::string& path) {
    return fs::weakly_canonical(path).string();
}

std::string PluginFolder() {
    return kntest::TestBinFolder() + "/plugins";
}
std::string PluginPath() {
    return PluginFolder() + "/kernel_test_plugin.so";
}
std::string RefusePath() {
    return PluginFolder() + "/kernel_test_refuse.so";
}

// GetModuleFileName returns the length without the terminator, and 0 on failure, so an unknown
// module gives an empty string.
std::string FileNameOf(HMODULE module) {
    char buf[MAX_PATH];
    DWORD n = GetModuleFileName(module, buf, sizeof buf);
    return std::string(buf, n);
}

// The caller chooses the function type and must match the real signature of the export, since the
// cast cannot check it.
template <class Proc> Proc Entry(HMODULE module, const char* name) {
    return reinterpret_cast<Proc>(GetProcAddress(module, name));
}

// The plug-in fills in the structure from its own counters, so it must still be mapped when this
// is called.
TestPluginProbe Probe(HMODULE plugin) {
    TestPluginProbe p{};
    Entry<PluginProbeProc>(plugin, "PluginProbe")(&p);
    return p;
}

// An environment variable can still be read after the module that wrote it has been unmapped. The
// tests expect "A" for an attach and "D" for a detach, in the order of the calls.
std::string RecordedCalls() {
    const char* calls = std::getenv(TEST_PLUGIN_CALLS);
    return calls ? calls : "";
}

// Outlives the plug-in, which raises it on every detach.
int g_detaches = 0;

// Exists for its address, which lies in the program's own code.
void LocalFunction() {}

TEST(Modules, ProgramAndLinkedLibrariesAreFoundByAddressAndName) {
    HMODULE program = GetModuleHandle(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(kn::ModuleFromAddress(reinterpret_cast<const void*>(&LocalFunction)), program);
    EXPECT_EQ(Canonical(FileNameOf(nullptr)), Canonical(kntest::TestBinFolder() + "/platform_kernel_tests"));
    EXPECT_EQ(FileNameOf(program), FileNameOf(nullptr));
    EXPECT_EQ(Canonical(kn::ProgramFolder()), Canonical(kntest::TestBinFolder()));
    EXPECT_EQ(GetModuleHandle("platform_kernel_tests"), program);

    // GetLastError is defined in the kernel library, so its address leads to that module and not
    // to the program.
    HMODULE kernel = kn::ModuleFromAddress(reinterpret_cast<const void*>(&GetLastError));
    ASSERT_NE(kernel, nullptr);
    EXPECT_NE(kernel, program);
    EXPECT_EQ(fs::path(FileNameOf(kernel)).filename(), "libplatform_kernel.so");
    EXPECT_EQ(Canonical(kn::ModuleFolder(kernel)), Canonical(kntest::TreeFolder()));
    // Names are compared without regard to case, the ending may be left out, and ".dll" is
    // accepted for the ".so" file.
    for (const char* name : {"libplatform_kernel.so", "LIBPLATFORM_KERNEL", "libplatform_kernel.dll"})
        EXPECT_EQ(GetModuleHandle(name), kernel) << name;
    SetLastError(0);
    EXPECT_EQ(GetModuleHandle("platform_kernel"), nullptr) << "the file name is compared whole";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    // Neither the stack nor the heap belongs to a module, so lookups by such addresses must fail
    // instead of returning the nearest module.
    int onStack = 0;
    auto onHeap = std::make_unique<int>(0);
    EXPECT_EQ(kn::ModuleFromAddress(&onStack), nullptr);
    EXPECT_EQ(kn::ModuleFromAddress(onHeap.get()), nullptr);
    EXPECT_EQ(kn::ModuleFileName(reinterpret_cast<HMODULE>(&onStack)), "");
    SetLastError(0);
    char buf[MAX_PATH];
    EXPECT_EQ(GetModuleFileName(reinterpret_cast<HMODULE>(&onStack), buf, sizeof buf), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    // A short buffer gets the start of the path, terminated.
    std::string full = FileNameOf(kernel);
    char small[6];
    SetLastError(0);
    // On truncation the return value is the buffer size, here 6, and not the number of characters
    // copied: 5 characters and the terminator fit. Callers detect a short buffer by comparing the
    // result with its size.
    EXPECT_EQ(GetModuleFileName(kernel, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), full.substr(0, 5));
}

TEST(Modules, PluginAttachesOnceAndDetachesOnTheLastFree) {
    EXPECT_EQ(GetModuleHandle("kernel_test_plugin"), nullptr) << "not loaded before the test";
    HMODULE h = LoadLibrary(PluginPath().c_str());
    ASSERT_NE(h, nullptr) << GetLastError();

    auto add = Entry<PluginAddProc>(h, "PluginAdd");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    // The address of an exported function must lead back to the module it was taken from.
    EXPECT_EQ(kn::ModuleFromAddress(reinterpret_cast<const void*>(add)), h);

    TestPluginProbe p = Probe(h);
    EXPECT_EQ(p.attaches, 1);
    EXPECT_EQ(p.detaches, 0);
    EXPECT_EQ(p.attachedAs, h) << "DllMain gets the module's own handle";
    EXPECT_FALSE(p.attachReserved) << "a load by LoadLibrary";

    EXPECT_EQ(Canonical(FileNameOf(h)), Canonical(PluginPath()));
    EXPECT_EQ(Canonical(kn::ModuleFolder(h)), Canonical(PluginFolder()));
    for (const char* name : {"kernel_test_plugin", "KERNEL_TEST_PLUGIN.SO", "Kernel_Test_Plugin.dll"})
        EXPECT_EQ(GetModuleHandle(name), h) << name;
    // A full path matches just the module loaded from that folder, whereas a bare name matches by
    // file name alone.
    EXPECT_EQ(GetModuleHandle(PluginPath().c_str()), h);
    EXPECT_EQ(GetModuleHandle((kntest::TestBinFolder() + "/kernel_test_plugin.so").c_str()), nullptr)
        << "a path names one folder";

    // This second load returns the same handle and adds a reference, so two FreeLibrary calls are
    // needed below.
    EXPECT_EQ(LoadLibraryA(PluginPath().c_str()), h);
    EXPECT_EQ(Probe(h).attaches, 1) << "a second load does not attach again";

    // The counter lies in the program because the plug-in's own memory, including its probe
    // counters, is gone after the last release.
    g_detaches = 0;
    Entry<PluginWatchDetachProc>(h, "PluginWatchDetach")(&g_detaches);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(g_detaches, 0) << "one reference is still held";
    // The probe can still be called here because the remaining reference keeps the plug-in mapped.
    EXPECT_EQ(Probe(h).detaches, 0);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(g_detaches, 1) << "the last release detaches";
    EXPECT_EQ(GetModuleHandle("kernel_test_plugin"), nullptr) << "and unloads";
    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    HMODULE again = LoadLibrary(PluginPath().c_str());
    ASSERT_NE(again, nullptr);
    // The plug-in's counters start over when it is mapped anew; a count of 2 would show that the
    // old copy had never been unloaded.
    EXPECT_EQ(Probe(again).attaches, 1) << "a fresh copy after the unload";
    EXPECT_TRUE(FreeLibrary(again));
}

TEST(Modules, FreeingWhatLoadLibraryDidNotLoadIsRefused) {
    HMODULE kernel = kn::ModuleFromAddress(reinterpret_cast<const void*>(&GetLastError));
    SetLastError(0);
    // The program and its linked libraries are mapped without LoadLibrary, so there is no
    // reference that FreeLibrary could give back.
    EXPECT_FALSE(FreeLibrary(GetModuleHandle(nullptr)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FreeLibrary(kernel));
    EXPECT_FALSE(FreeLibrary(nullptr));

    // A linked library loaded again by name is referenced and released, but
    // stays: the program needs it.
    HMODULE again = LoadLibrary(FileNameOf(kernel).c_str());
    EXPECT_EQ(again, kernel);
    EXPECT_TRUE(FreeLibrary(again));
    // The balanced load and free must leave the library as it was, still found by name.
    EXPECT_EQ(GetModuleHandle("libplatform_kernel.so"), kernel);
}

TEST(Modules, FailedLoadsGiveTheirErrors) {
    std::string scratch = kntest::ScratchFolder();
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the load tries to read it.
    std::ofstream(scratch + "/notalib.so") << "this is text, not a module\n";
    fs::create_directories(scratch + "/folder.so");
    // Clears calls recorded by earlier tests, so the "AD" expected below can come only from this
    // one.
    unsetenv(TEST_PLUGIN_CALLS);

    // A path that is missing or names a folder counts as not found. A file that exists but is no
    // library is a format error, and a library that refuses its attach is an initialization error.
    struct Case {
        std::string name;
        DWORD error;
    } cases[] = {
        {scratch + "/missing.so", ERROR_MOD_NOT_FOUND},
        {"no_such_module", ERROR_MOD_NOT_FOUND},
        {"kernel_test_refuse", ERROR_MOD_NOT_FOUND}, // in the plug-in folder, not beside the program
        {scratch + "/folder.so", ERROR_MOD_NOT_FOUND},
        {scratch + "/notalib.so", ERROR_BAD_EXE_FORMAT},
        {scratch + "/NOTALIB.DLL", ERROR_BAD_EXE_FORMAT}, // found without regard to case
        {RefusePath(), ERROR_DLL_INIT_FAILED},
        {"", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(LoadLibrary(c.name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(RecordedCalls(), "AD") << "a refused attach is followed by its detach";
    EXPECT_EQ(GetModuleHandle("kernel_test_refuse"), nullptr) << "and the module is unloaded";
    SetLastError(0);
    // The path is a loadable plug-in, so the error can come only from the second argument, which
    // must be null.
    EXPECT_EQ(LoadLibraryEx(PluginPath().c_str(), INVALID_HANDLE_VALUE, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Modules, OnlyTheModulesOwnExportsAreFound) {
    HMODULE h = LoadLibrary(PluginPath().c_str());
    ASSERT_NE(h, nullptr);
    // The last name differs from the export "PluginAdd" in case alone: module names ignore case,
    // but export names do not.
    struct Case {
        const char* name;
    } missing[] = {{"NoSuchEntry"}, {"getpid"} /* the C library's, which the plug-in links */, {"pluginadd"}};
    for (const Case& c : missing) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(h, c.name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
    SetLastError(0);
    // A very small pointer value stands for an export's number instead of its name. It must be
    // refused without being read as a string.
    EXPECT_EQ(GetProcAddress(h, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))), nullptr)
        << "an ordinal";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    int onStack = 0;
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&onStack), "PluginAdd"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // A library linked at load time answers for its own exports.
    HMODULE libc = GetModuleHandle("libc.so.6");
    ASSERT_NE(libc, nullptr);
    auto getPid = reinterpret_cast<pid_t (*)()>(GetProcAddress(libc, "getpid"));
    ASSERT_NE(getPid, nullptr);
    // Calling the function proves that the address is the real getpid and not merely some non-null
    // value.
    EXPECT_EQ(getPid(), getpid());
    EXPECT_TRUE(FreeLibrary(h));
}

TEST(Modules, BareNamesAreFoundBesideTheCallerThenBesideTheProgram) {
    // The caller here is the program itself, so its folder is the first place searched for a bare
    // name.
    HMODULE beside = LoadLibrary("kernel_test_entry");
    ASSERT_NE(beside, nullptr) << GetLastError();
    EXPECT_EQ(Canonical(FileNameOf(beside)), Canonical(kntest::TestBinFolder() + "/kernel_test_entry.so"));
    EXPECT_EQ(LoadLibrary("KERNEL_TEST_ENTRY.DLL"), beside);

    HMODULE plugin = LoadLibrary(PluginPath().c_str());
    ASSERT_NE(plugin, nullptr);
    auto loadFromPlugin = Entry<PluginLoadLibraryProc>(plugin, "PluginLoadLibrary");
    // The same request is now made from code inside the plug-in, so the plug-in's folder is
    // searched first. The call adds a second reference to the plug-in.
    EXPECT_EQ(loadFromPlugin("kernel_test_plugin"), plugin) << "beside the plug-in that asks";
    // This file is not in the plug-in's folder, so the search goes on to the program's folder and
    // finds the module already loaded.
    EXPECT_EQ(loadFromPlugin("kernel_test_entry"), beside) << "then beside the program";
    SetLastError(0);
    EXPECT_EQ(loadFromPlugin("kernel_test_refuse.so"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED)) << "found beside the plug-in";

    EXPECT_TRUE(FreeLibrary(plugin));
    EXPECT_TRUE(FreeLibrary(plugin));
    // Three references are held: two from the direct loads above and one taken through the
    // plug-in.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(FreeLibrary(beside));
    EXPECT_EQ(GetModuleHandle("kernel_test_plugin"), nullptr);
    EXPECT_EQ(GetModuleHandle("kernel_test_entry"), nullptr);
}

TEST(Modules, EntryHookRunsInsteadOfDllMain) {
    unsetenv(TEST_PLUGIN_CALLS);
    HMODULE h = LoadLibrary("kernel_test_entry.so");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(RecordedCalls(), "A");
    EXPECT_EQ(Entry<HINSTANCE (*)()>(h, "EntryInstance")(), h);
    EXPECT_EQ(LoadLibrary("kernel_test_entry.so"), h);
    // The second load adds a reference without attaching, and the first free below only takes it
    // back, so the record stays "A" until the last free.
    EXPECT_EQ(RecordedCalls(), "A");
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(RecordedCalls(), "A");
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(RecordedCalls(), "AD") << "detached when unmapped, and DllMain never called";
}

TEST(Modules, LoadingAsDataDoesNotAttach) {
    // Loading as data maps the file and takes a reference but leaves the entry point uncalled.
    HMODULE data = LoadLibraryEx(PluginPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Probe(data).attaches, 0);
    HMODULE code = LoadLibrary(PluginPath().c_str());
    // Both loads share one mapping, so the handles are equal and the module can be told to attach
    // later.
    EXPECT_EQ(code, data);
    EXPECT_EQ(Probe(code).attaches, 1) << "the first load for its code attaches";
    g_detaches = 0;
    Entry<PluginWatchDetachProc>(code, "PluginWatchDetach")(&g_detaches);
    // Each load is matched by one free. The detach count is read after both and must be 1, since
    // there was a single attach.
    EXPECT_TRUE(FreeLibrary(code));
    EXPECT_TRUE(FreeLibrary(data));
    EXPECT_EQ(g_detaches, 1);
}

TEST(Modules, DataKeptPerModuleGoesWithTheModule) {
    static int value = 1, other = 2;
    HMODULE program = GetModuleHandle(nullptr);
    HMODULE h = LoadLibrary(PluginPath().c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(kn::SetModuleData(h, "resources", &value));
    // The same key under another module is a separate entry, so neither value replaces the other.
    EXPECT_TRUE(kn::SetModuleData(program, "resources", &other));
    EXPECT_EQ(kn::GetModuleData(h, "resources"), &value);
    EXPECT_EQ(kn::GetModuleData(program, "resources"), &other);
    EXPECT_EQ(kn::GetModuleData(h, "chain"), nullptr);
    int onStack = 0;
    EXPECT_FALSE(kn::SetModuleData(reinterpret_cast<HMODULE>(&onStack), "resources", &value));
    // A null key is refused, as is a module handle that belongs to no loaded module.
    EXPECT_FALSE(kn::SetModuleData(h, nullptr, &value));

    EXPECT_TRUE(FreeLibrary(h));
    // The old handle is used here just as a lookup key. The fresh load below must start without
    // data even if it gets the same address.
    EXPECT_EQ(kn::GetModuleData(h, "resources"), nullptr) << "forgotten with the module";
    HMODULE again = LoadLibrary(PluginPath().c_str());
    EXPECT_EQ(kn::GetModuleData(again, "resources"), nullptr);
    EXPECT_TRUE(FreeLibrary(again));

    // Storing null removes the entry. The program is not unloaded between tests, so its data has
    // to be cleared by hand.
    EXPECT_TRUE(kn::SetModuleData(program, "resources", nullptr));
    EXPECT_EQ(kn::GetModuleData(program, "resources"), nullptr);
}

TEST(ModulesDeathTest, LoadedModulesAreDetachedAtProgramEnd) {
    // The block runs in a child process, which loads the plug-in and exits without freeing it.
    // Exit code 0 shows that the load worked, and the expected text on standard error shows that
    // the detach still ran during exit.
    EXPECT_EXIT(
        {
            HMODULE h = LoadLibrary(PluginPath().c_str());
            if (h)
                Entry<PluginReportExitProc>(h, "PluginReportExit")();
            std::exit(h ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "test plug-in detached, reserved set");
}

} // namespace

namespace {

TEST(Modules, TestFolderChangesOnlyTheReportedFileName) {
    HMODULE plugin = LoadLibrary(PluginPath().c_str());
    ASSERT_NE(plugin, nullptr);
    const std::string folder = kntest::ScratchFolder("elsewhere");
    // The override replaces the folder and keeps the file's own name; passing null later brings
    // back the real path.
    kn::SetModuleFolderForTests(plugin, folder.c_str());
    EXPECT_EQ(FileNameOf(plugin), folder + "/kernel_test_plugin.so");
    // The module itself still answers from where it really lies.
    EXPECT_NE(GetProcAddress(plugin, "PluginProbe"), nullptr);
    kn::SetModuleFolderForTests(plugin, nullptr);
    EXPECT_EQ(Canonical(FileNameOf(plugin)), Canonical(PluginPath()));
    EXPECT_TRUE(FreeLibrary(plugin));
}

} // namespace
