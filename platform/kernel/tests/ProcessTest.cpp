/*
 * Starts a helper program and small scripts through the process functions and checks what the
 * child received and how it ended. The helper writes its arguments, environment or current folder
 * to a file, which the test reads once the child has ended or the file has appeared. One list of
 * awkward arguments goes through several ways of starting a program and through joining and
 * splitting a command line, and must come out equal. Some tests change environment variables of
 * the whole test process, PATH among them, and undo this before they finish.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/tests/helpers/RunHelper.h"
#include "tests/TestSupport.h"

namespace {

using Args = std::vector<std::string>;

// The records the helper's "argv" command writes: each argument and a 0 byte.
Args ReadArgs(const std::string& path) {
    std::string all = kntest::ReadWholeFile(path);
    Args args;
    // The first byte of the record being read. Two 0 bytes in a row give an empty argument: x, 0,
    // 0 becomes "x" and "". Bytes after the last 0 are dropped, as they form no finished record.
    size_t start = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == '\0') {
            args.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    return args;
}

// Blanks, quotes, shell characters, trailing backslashes, an empty argument, one like an option
// and a line break. None may hold a 0 byte, since that ends a record in the helper's file.
const Args kAwkward = {"two words",     "say \"hi\"", "$HOME", "`id`",      "a;b|c&d", "*",        "'single'",
                       "back\\slash\\", "\\\"",       "",      "tab\there", "-n",      "new\nline"};

// Equality shows that no shell reads the arguments on the way: it would expand $HOME, run `id` and
// replace * by file names.
TEST(Process, ArgumentsArriveUnchanged) {
    std::string out = kntest::ScratchFolder() + "/argv.bin";
    Args args{"argv", out};
    args.insert(args.end(), kAwkward.begin(), kAwkward.end());
    ASSERT_EQ(kntest::RunHelper(args), 0u);
    EXPECT_EQ(ReadArgs(out), kAwkward);
}

TEST(Process, CreateProcessSplitsByTheRunTimesRules) {
    // Goes into the command line below without quotes, so this path must not contain blanks.
    std::string out = kntest::ScratchFolder() + "/argv.bin";
    // Written by hand in the platform's quoting.
    std::string line = "\"" + kntest::HelperPath() + "\" argv " + out +
                       " \"two words\" c\\\"d $X \"e\\\\\" \"\" f\\\\g \"h\"\"i\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // No program is named separately, so it is taken from the first word of the line. The line is
    // passed through data() because the call takes a writable buffer.
    ASSERT_TRUE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                              nullptr, &si, &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0) << "the thread handle ends with the process";
    // A value the helper is not expected to return, so that a code which was never filled in does
    // not look like success.
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // The line holds c\"d, where the backslash makes the quote literal. In "e\\" the two
    // backslashes before the closing quote give one, in f\\g both stay as no quote follows, and in
    // "h""i" the doubled quote gives a single one.
    EXPECT_EQ(ReadArgs(out), (Args{"two words", "c\"d", "$X", "e\\", "", "f\\\\g", "h\"i"}));

    // A line made by JoinCommandLine gives the awkward arguments back.
    Args args{kntest::HelperPath(), "argv", out};
    args.insert(args.end(), kAwkward.begin(), kAwkward.end());
    std::string joined = kn::JoinCommandLine(args);
    // This time the program is given on its own, yet the line still begins with it, because the
    // first word is the child's argument zero.
    ASSERT_TRUE(CreateProcess(kntest::HelperPath().c_str(), joined.data(), nullptr, nullptr, FALSE, 0,
                              nullptr, nullptr, &si, &pi));
    // The second child writes to the same file as the first, so it has to end before the file is
    // read again.
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(ReadArgs(out), kAwkward);
}

TEST(Process, TheChildsCommandLineGivesItsArgumentsBack) {
    std::string out = kntest::ScratchFolder() + "/cmdline.bin";
    Args args{"cmdline", out};
    args.insert(args.end(), kAwkward.begin(), kAwkward.end());
    // StartProcess takes the complete list, argument zero included, so the program's path is put
    // in front by hand.
    std::vector<std::string> argv{kntest::HelperPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(kn::StartProcess(kntest::HelperPath(), argv, "", &info));
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    std::string all = kntest::ReadWholeFile(out);
    // The file holds the command line, a 0 byte and the process id in decimal. The first 0 byte is
    // the border, as a command line cannot contain one.
    size_t zero = all.find('\0');
    ASSERT_NE(zero, std::string::npos);
    // Compared after splitting, not as text, so the test does not depend on which arguments were
    // put in quotes.
    EXPECT_EQ(kn::SplitCommandLine(all.substr(0, zero)), argv);
    EXPECT_EQ(all.substr(zero + 1), std::to_string(info.dwProcessId));
    EXPECT_EQ(GetProcessId(info.hProcess), info.dwProcessId);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
}

struct SplitCase {
    const char* line;
    Args args;
};

// Has the same name as the function under test, so the test body needs the kn:: prefix to reach
// the function.
class SplitCommandLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, GivesTheRunTimesArguments) {
    EXPECT_EQ(kn::SplitCommandLine(GetParam().line), GetParam().args) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Process, SplitCommandLine,
    ::testing::Values(SplitCase{"prog a b", {"prog", "a", "b"}},
                      SplitCase{"  prog \t a   b  ", {"prog", "a", "b"}}, SplitCase{"", {}},
                      SplitCase{"\"C:\\Program Files\\x.exe\" \"a b\" c",
                                {"C:\\Program Files\\x.exe", "a b", "c"}},
                      SplitCase{"\"C:\\dir\\\" x", {"C:\\dir\\", "x"}}, // no escapes in the program word
                      SplitCase{"p a\\\\\\\"b", {"p", "a\\\"b"}},       // 3 backslashes + quote
                      SplitCase{"p \"a\\\\\" b", {"p", "a\\", "b"}},    // 2 backslashes + closing quote
                      SplitCase{"p a\\\\b", {"p", "a\\\\b"}},           // backslashes without a quote
                      SplitCase{"p \"a\"\"b\"", {"p", "a\"b"}},         // "" inside quotes
                      SplitCase{"p \"\"", {"p", ""}},                   // an empty argument
                      SplitCase{"p a\"b c\"d", {"p", "ab cd"}},         // quotes inside a word
                      SplitCase{"p \"unterminated arg", {"p", "unterminated arg"}}));

TEST(Process, JoinCommandLineIsUndoneBySplit) {
    // The program's path has a blank, so joining must quote the first word too, although the rules
    // for it differ from those for the rest.
    Args args{"/opt/my programs/tool"};
    args.insert(args.end(), kAwkward.begin(), kAwkward.end());
    // Two backslashes at the very end: if the argument is quoted they must be doubled, or the last
    // would swallow the closing quote.
    args.push_back("trailing\\\\");
    args.push_back("\"");
    EXPECT_EQ(kn::SplitCommandLine(kn::JoinCommandLine(args)), args);
    // Words that need no quotes get none; only the one with a blank is wrapped.
    EXPECT_EQ(kn::JoinCommandLine({"prog", "plain", "a b"}), "prog plain \"a b\"");
}

// The code is text because it travels as an argument of the helper. 255 is the largest exit status
// a Unix process can hand to its parent.
struct ExitCase {
    const char* code;
    DWORD expected;
};

TEST(Process, ExitCodesAndWaiting) {
    for (ExitCase c : {ExitCase{"0", 0}, ExitCase{"3", 3}, ExitCase{"255", 255}})
        EXPECT_EQ(kntest::RunHelper({"exit", c.code}), c.expected) << c.code;

    std::string go = kntest::ScratchFolder() + "/go";
    // The helper waits for the file and then ends with code 4. Nothing creates the file before the
    // checks on a running process are done, so those do not depend on timing.
    HANDLE h = kntest::StartHelper({"wait-for", go, "4"});
    ASSERT_NE(h, nullptr);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(h, &code));
    // STILL_ACTIVE is 259, above what a child can return here, so it cannot be mistaken for a real
    // exit code.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(h, 30), WAIT_TIMEOUT);
    std::ofstream(go) << "go";
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    // A wait on a process uses nothing up, unlike one on a mutex, so it can be repeated.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << "an ended process stays signalled";
    ASSERT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, 4u);
    CloseHandle(h);
}

TEST(Process, TerminateGivesItsExitCode) {
    HANDLE h = kntest::StartHelper({"sleep", "10000"});
    ASSERT_NE(h, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(TerminateProcess(h, 77));
    ASSERT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    // Shorter than the sleep the helper was asked for, so the end must have come from
    // TerminateProcess.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    // Has to be the code passed to TerminateProcess, not one derived from the way the child died.
    EXPECT_EQ(code, 77u);
    // Terminating again succeeds but changes nothing: the code stays 77 and does not become 5.
    EXPECT_TRUE(TerminateProcess(h, 5)) << "an ended process";
    GetExitCodeProcess(h, &code);
    EXPECT_EQ(code, 77u);
    CloseHandle(h);
}

TEST(Process, StartFailuresHaveTheirErrors) {
    std::string folder = kntest::ScratchFolder();
    std::string plain = folder + "/not-a-program";
    // A stream creates files without execute permission, which is what the "access denied" row for
    // this file needs.
    std::ofstream(plain) << "data";
    PROCESS_INFORMATION info{};
    // In the last row the program is fine and the folder to start it in is missing. That has an
    // error of its own, different from the one for a missing program.
    struct Case {
        std::string program, folder;
        DWORD error;
    } cases[] = {{folder + "/missing", "", ERROR_FILE_NOT_FOUND},
                 {"no-such-program-anywhere-kn", "", ERROR_FILE_NOT_FOUND},
                 {plain, "", ERROR_ACCESS_DENIED},
                 {folder, "", ERROR_ACCESS_DENIED},
                 {kntest::HelperPath(), folder + "/no-folder", ERROR_DIRECTORY}};
    for (const Case& c : cases) {
        // Cleared for each row, so an error left by the row before cannot pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(kn::StartProcess(c.program, {}, c.folder, &info)) << c.program;
        EXPECT_EQ(GetLastError(), c.error) << c.program;
    }
}

TEST(Process, RunsInTheGivenFolder) {
    std::string folder = kntest::ScratchFolder("work folder");
    std::string out = folder + "/cwd.txt";
    HANDLE h = kntest::StartHelper({"cwd", out}, folder);
    ASSERT_NE(h, nullptr);
    WaitForSingleObject(h, 10000);
    CloseHandle(h);
    // Both sides are resolved first, as the scratch folder may be reached through a symbolic link
    // while the child reports the real path.
    EXPECT_EQ(std::filesystem::canonical(kntest::ReadWholeFile(out)), std::filesystem::canonical(folder));
}

TEST(Process, EnvironmentIsReadWrittenAndInherited) {
    ASSERT_TRUE(SetEnvironmentVariable("KN_TEST_VALUE", "a b $c"));
    char buf[32];
    // A successful read returns the length without the terminator: "a b $c" has 6 characters. A
    // buffer of 6 has no room for the null, so the next call returns the 7 bytes needed.
    EXPECT_EQ(GetEnvironmentVariable("KN_TEST_VALUE", buf, sizeof buf), 6u);
    EXPECT_STREQ(buf, "a b $c");
    EXPECT_EQ(GetEnvironmentVariable("KN_TEST_VALUE", buf, 6), 7u) << "too small: the size with terminator";
    EXPECT_EQ(GetEnvironmentVariable("KN_TEST_VALUE", nullptr, 0), 7u);

    std::string out = kntest::ScratchFolder() + "/env.txt";
    // The helper ends with 0 when it finds the variable and with 1 when it does not, as the check
    // after the removal uses.
    EXPECT_EQ(kntest::RunHelper({"env", out, "KN_TEST_VALUE"}), 0u);
    EXPECT_EQ(kntest::ReadWholeFile(out), "a b $c");

    ASSERT_TRUE(SetEnvironmentVariable("KN_TEST_VALUE", nullptr));
    // A return of 0 would also fit an empty value. Only the last error tells that the variable is
    // missing, so it must not be left over from before.
    SetLastError(0);
    EXPECT_EQ(GetEnvironmentVariable("KN_TEST_VALUE", buf, sizeof buf), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));
    EXPECT_EQ(kntest::RunHelper({"env", out, "KN_TEST_VALUE"}), 1u) << "removed for children too";
    // The first "=" ends a name in the environment, so a name holding one could not be found
    // again.
    EXPECT_FALSE(SetEnvironmentVariable("A=B", "x"));

    // An explicit environment block replaces the inherited one.
    char block[] = "KN_ONLY=given\0OTHER=1\0";
    std::string line = kn::JoinCommandLine({kntest::HelperPath(), "env", out, "KN_ONLY"});
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(
        CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, block, nullptr, nullptr, &pi));
    WaitForSingleObject(pi.hProcess, 10000);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(kntest::ReadWholeFile(out), "given");
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

TEST(Process, ShellOpenRunsProgramsAndOpensDocuments) {
    std::string folder = kntest::ScratchFolder();
    std::string out = folder + "/argv.bin";
    ASSERT_TRUE(kn::ShellOpen(kntest::HelperPath(), {"argv", out, "x y", "$z"}, ""));
    // ShellOpen returns no handle to wait on, so the appearance of the file is the sign that the
    // program ran.
    ASSERT_TRUE(kntest::WaitForFile(out));
    EXPECT_EQ(ReadArgs(out), (Args{"x y", "$z"}));

    // Documents go to the opener on PATH, by full path even when the name
    // looks like an option.
    std::string bin = kntest::ScratchFolder("bin");
    std::string opened = folder + "/opened.txt";
    {
        // The inner block closes the stream, so the script is complete on disk before it is made
        // executable and run.
        std::ofstream script(bin + "/xdg-open");
        // Records the number of arguments and the first one, so "1|..." also proves that nothing
        // else was passed. Writing to a .tmp file and renaming it keeps the waiting test from
        // seeing half a result.
        script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$KN_OPENED.tmp\" && mv \"$KN_OPENED.tmp\" "
                  "\"$KN_OPENED\"\n";
    }
    chmod((bin + "/xdg-open").c_str(), 0755);
    std::string document = "-odd name.txt";
    std::ofstream(folder + "/" + document) << "text";
    std::string markedDocument = folder + "/clip.avi"; // executable, as on a memory card
    std::ofstream(markedDocument) << "RIFF";
    chmod(markedDocument.c_str(), 0755);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The test's folder comes first, so its xdg-open wins over an installed one. The old folders
    // stay because the script needs mv.
    SetEnvironmentVariable("PATH", (bin + ":" + oldPath).c_str());
    SetEnvironmentVariable("KN_OPENED", opened.c_str());
    // The name is relative to the given folder. A document takes no arguments, so "ignored" must
    // not reach the opener and the count stays 1.
    EXPECT_TRUE(kn::ShellOpen(document, {"ignored"}, folder));
    EXPECT_TRUE(kntest::WaitForFile(opened));
    EXPECT_EQ(kntest::ReadWholeFile(opened), "1|" + folder + "/" + document);

    // The file of the previous round must go, or the next wait would be satisfied before the
    // opener has run.
    std::filesystem::remove(opened);
    EXPECT_TRUE(kn::ShellOpen(markedDocument, {}, ""));
    EXPECT_TRUE(kntest::WaitForFile(opened));
    EXPECT_EQ(kntest::ReadWholeFile(opened), "1|" + markedDocument) << "opened, not run";

    std::filesystem::remove(opened);
    // The address must arrive as one argument, with ? and & untouched. ShellExecute reports
    // success by a value above 32 and errors by smaller ones.
    HINSTANCE r = ShellExecute(nullptr, "open", "https://example.invalid/a?b=c&d", nullptr, nullptr, 1);
    EXPECT_GT(reinterpret_cast<INT_PTR>(r), 32);
    EXPECT_TRUE(kntest::WaitForFile(opened));
    EXPECT_EQ(kntest::ReadWholeFile(opened), "1|https://example.invalid/a?b=c&d");
    SetEnvironmentVariable("PATH", oldPath.c_str());
    SetEnvironmentVariable("KN_OPENED", nullptr);

    SetLastError(0);
    EXPECT_FALSE(kn::ShellOpen(folder + "/missing.txt", {}, ""));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(
        reinterpret_cast<INT_PTR>(ShellExecute(nullptr, nullptr, "missing.txt", nullptr, folder.c_str(), 1)),
        SE_ERR_FNF);
    // The document exists, so the refusal is due to the verb "print".
    EXPECT_EQ(reinterpret_cast<INT_PTR>(
                  ShellExecute(nullptr, "print", document.c_str(), nullptr, folder.c_str(), 1)),
              SE_ERR_NOASSOC);
}

TEST(Process, OpenAddressRefusesWhatIsNotAnAddressAndFindsOnlyPrograms) {
    std::string bin = kntest::ScratchFolder("bin");
    std::ofstream(bin + "/tool") << "#!/bin/sh\n";
    chmod((bin + "/tool").c_str(), 0755);
    std::ofstream(bin + "/plain") << "text";
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Replaced, not extended: with this folder alone on PATH no installed opener can be found,
    // which the last row below depends on.
    SetEnvironmentVariable("PATH", bin.c_str());
    EXPECT_EQ(kn::FindProgramOnPath("tool"), bin + "/tool");
    EXPECT_EQ(kn::FindProgramOnPath("plain"), "") << "not executable";
    EXPECT_EQ(kn::FindProgramOnPath("missing"), "");
    // An empty name must not match the PATH folder itself.
    EXPECT_EQ(kn::FindProgramOnPath(""), "");
    // No opener is on PATH during these rows. That the first three still report an invalid
    // parameter shows that the address is checked before an opener is looked for.
    struct Case {
        const char* address;
        DWORD error;
    } cases[] = {
        {"", ERROR_INVALID_PARAMETER},
        {"not an address", ERROR_INVALID_PARAMETER},
        {"-x:option", ERROR_INVALID_PARAMETER},
        {"http://example.invalid/", ERROR_NO_ASSOCIATION}, // no opener on PATH
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        SetLastError(0);
        EXPECT_FALSE(kn::OpenAddress(c.address));
        EXPECT_EQ(GetLastError(), c.error);
    }
    SetEnvironmentVariable("PATH", oldPath.c_str());
}

TEST(Process, ShellExecuteSplitsParameters) {
    std::string out = kntest::ScratchFolder() + "/argv.bin";
    // A single string that is split into arguments by the callee. The output path stands in it
    // without quotes and must be free of blanks.
    std::string params = "argv " + out + " \"one two\" three";
    HINSTANCE r = ShellExecute(nullptr, nullptr, kntest::HelperPath().c_str(), params.c_str(), nullptr, 1);
    ASSERT_GT(reinterpret_cast<INT_PTR>(r), 32);
    ASSERT_TRUE(kntest::WaitForFile(out));
    EXPECT_EQ(ReadArgs(out), (Args{"one two", "three"}));
}

} // namespace
