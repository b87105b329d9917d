// The "Web Page" plug-in as its host drives it: the descriptor, the
// questions and the save dialog answered as a user would, the page on disk
// byte for byte and as an HTML parser reads it, and the browser started.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "output/htmlexport/HtmlPage.h"
#include "output/htmlexport/tests/PageReader.h"
#include "output/ppp.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Modules.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A file that is missing or can't be opened gives an empty string, not an error, so a caller that
// must tell the two apart checks for that itself. Binary mode keeps the CR LF line ends that the
// page comparisons depend on.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the first occurrence and no later one; a text without `what` comes back unchanged, so a
// misspelt placeholder shows up as a failed comparison.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

// Directory iteration has no fixed order, so the paths are sorted to make two listings comparable.
// Names are listed, not contents: a changed file needs a ReadBytes check as well.
std::vector<std::string> FolderListing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

// Loads the built plug-in and calls it through its exports, as a host would. Open does not return
// until the plug-in's boxes and dialogs are done, so a test first queues its replies with Answer,
// SaveAs or CancelDialog, in the order the windows will come, and then calls Open.
class HtmlExportTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body but not TearDown, which is why the handles start as
    // null and are checked before they are released.
    void SetUp() override {
        module = LoadLibrary((kntest::TreeFolder() + "/ppp_plug/htmlexport.ppp").c_str());
        ASSERT_NE(module, nullptr);
        express = reinterpret_cast<PPPEXPRESSPROC>(GetProcAddress(module, PPP_EXPORT_EXPRESS));
        open = reinterpret_cast<PPPOPENPROC>(GetProcAddress(module, PPP_EXPORT_OPEN));
        close = reinterpret_cast<PPPCLOSEPROC>(GetProcAddress(module, PPP_EXPORT_CLOSE));
        ASSERT_TRUE(express && open && close);
        WNDCLASSA wc{};
        wc.lpfnWndProc = OwnerProc;
        // The window class belongs to the module that holds its procedure, so the instance is
        // found from the address of OwnerProc.
        wc.hInstance = kn::InstanceOfAddress(reinterpret_cast<const void*>(&OwnerProc));
        wc.lpszClassName = "HtmlExportTestOwner";
        RegisterClassA(&wc);
        owner = CreateWindowA("HtmlExportTestOwner", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                              nullptr, nullptr, wc.hInstance, nullptr);
        folder = kntest::ScratchFolder("pages");
    }
    void TearDown() override {
        if (owner)
            DestroyWindow(owner);
        if (module)
            FreeLibrary(module);
    }

    // The next message box answered with a button.
    void Answer(int button) {
        // The handler runs later, inside the plug-in's modal loop, so the button is captured by
        // value.
        driver.OnModal([this, button](kn::ModalLoop& loop) {
            EXPECT_EQ(loop.kind, kn::ModalKind::MessageBox);
            driver.Click(GetDlgItem(loop.window, button));
        });
    }
    // The next save dialog given a name; `seen` receives its title.
    void SaveAs(const std::string& name, std::string* title = nullptr) {
        // The name is copied into the handler, but `title` is kept as a pointer and written during
        // Open, so the caller's string must live until then. The ASSERT leaves just this handler,
        // not the test.
        driver.OnModal([this, name, title](kn::ModalLoop& loop) {
            ASSERT_EQ(loop.kind, kn::ModalKind::Dialog);
            if (title) {
                char text[64] = {0};
                GetWindowText(loop.window, text, sizeof text);
                *title = text;
            }
            HWND edit = GetDlgItem(loop.window, edt1);
            SetWindowText(edit, name.c_str());
            driver.Click(GetDlgItem(loop.window, IDOK));
        });
    }
    void CancelDialog() {
        // Leaves the kind of window unchecked; the test that uses it looks at the count of message
        // boxes instead.
        driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDCANCEL)); });
    }
    int Open(const std::string& source, int width = 320, int height = 240) {
        // A recognisable value that is compared and not called: it must come back unchanged,
        // because this plug-in hands out no procedure.
        PPPPROC procedure = reinterpret_cast<PPPPROC>(0x1234);
        const int result = open(owner, nullptr, &procedure, source.c_str(), width, height);
        EXPECT_EQ(procedure, reinterpret_cast<PPPPROC>(0x1234)) << "the procedure pointer was written";
        // A reply still queued after the call means that the plug-in asked less than the test
        // expected. Without this check, that reply would be used up by the next Open in the same
        // test.
        EXPECT_EQ(driver.PendingHandlers(), 0u) << "a question or dialog did not come";
        return result;
    }
    // The driver keeps its records across several Open calls, so this gives the texts of the whole
    // test so far, oldest first. The caption of each box is checked on the way.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const kn::MessageBoxRecord& box : driver.MessageBoxes()) {
            EXPECT_EQ(box.caption, "Web Page");
            texts.push_back(box.text);
        }
        return texts;
    }
    // A missing golden file reads as an empty string.
    std::string Golden(const std::string& name) {
        return ReadBytes(std::string(HTML_TESTDATA) + "/" + name);
    }

    kntest::OpenerStub opener;
    kn::TestDriver driver;
    HMODULE module = nullptr;
    PPPEXPRESSPROC express = nullptr;
    PPPOPENPROC open = nullptr;
    PPPCLOSEPROC close = nullptr;
    HWND owner = nullptr;
    std::string folder;
};

// Compared as a whole with the text of the box, so new wording in the plug-in has to be repeated
// here.
const char kEmbedQuestion[] =
    "Do you want to use Microsoft's ActiveMovie control? (If you select 'No', the movie will be inserted as a "
    "link in an HTML file you will specify in the resulting dialog box.)";
const char kCannotCreate[] =
    "Unable to create the file. Your disk may be full or write protected, or invalid file name.";

TEST_F(HtmlExportTest, DescriptorLeavesTheHostsOtherBytes) {
    PPPDESCRIPTOR d;
    // The filler shows which bytes the plug-in touches: a byte it leaves alone stays 0xCC in both
    // blocks, such as those after a name's terminating zero.
    std::memset(&d, 0xCC, sizeof d);
    ASSERT_EQ(express(&d), 1);
    unsigned char want[200];
    std::memset(want, 0xCC, sizeof want);
    const uint32_t version = 0x10000;
    std::memcpy(want, &version, 4);
    // The lengths count the terminating zero: 12 characters and a zero fill bytes 4 to 16, and
    // bytes 17 to 19 of the field keep the filler.
    std::memcpy(want + 4, "QUARRO3PHTML", 13);
    std::memcpy(want + 20, "Web Page", 9);
    std::memcpy(want + 84, "&Web Page", 10);
    // The flags at 148 to 151 must be written as 0, while the reserved bytes from 152 on must keep
    // the filler.
    std::memset(want + 148, 0, 4);
    EXPECT_EQ(std::memcmp(&d, want, sizeof want), 0);
    EXPECT_EQ(express(nullptr), 0);
    EXPECT_EQ(close(), 1);
}

// Varies where the movie lies as seen from the page; everything but the movie's path must equal
// one golden page. The movies are not created, as the page is built from the path alone.
TEST_F(HtmlExportTest, EmbeddedPagesMatchTheGoldenOneInEveryFolderLayout) {
    ASSERT_EQ(fs::path(folder).is_absolute(), true);
    struct Case {
        const char* name;
        // The third case guards against comparing paths by characters: \"ab\" begins with \"a\",
        // yet they are two folders. The last one types a page path with dots in it and a movie
        // that shares no top folder with the page, so the movie's absolute path is expected.
        std::string page, source, relative;
    } cases[] = {
        {"same folder", folder + "/web/page.htm", folder + "/web/clip.avi", "clip.avi"},
        {"sibling folder", folder + "/web/page.htm", folder + "/video/clip.avi", "../video/clip.avi"},
        {"ab beside a", folder + "/ab/page.htm", folder + "/a/clip.avi", "../a/clip.avi"},
        {"nothing in common", folder + "/x/./y/../../x/page.htm", "/var/clip.avi", "/var/clip.avi"},
    };
    const std::string golden = Golden("embed-320x240.htm");
    ASSERT_FALSE(golden.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The typed path of the last case runs through x/y, and the system can follow \"y/..\"
        // just when y exists, so a folder y is made beside each page.
        fs::create_directories(fs::path(htmlpage::NormalPath(c.page)).parent_path() / "y");
        std::string title;
        Answer(IDYES);
        SaveAs(c.page, &title);
        ASSERT_EQ(Open(c.source), 1);
        EXPECT_EQ(title, "Save As");
        // The page is looked for under its normalized path, and the browser must be given that
        // form too, not the one typed.
        const std::string page = htmlpage::NormalPath(c.page);
        EXPECT_EQ(ReadBytes(page), Replace(golden, "@MOVIE@", c.relative));
        EXPECT_EQ(opener.Opened(fs::path(page).filename().string()), page);
        // The first two cases write the same page; left in place, it would bring up the overwrite
        // question, for which no answer is queued.
        fs::remove(page);
    }
    ASSERT_FALSE(driver.MessageBoxes().empty());
    EXPECT_EQ(driver.MessageBoxes()[0].text, kEmbedQuestion);
    // The mask lets the box carry further style bits.
    EXPECT_EQ(driver.MessageBoxes()[0].style & (MB_YESNO | MB_ICONQUESTION), UINT(MB_YESNO | MB_ICONQUESTION));
}

// The address is made from the absolute, normalized path, while the link's text stays as the host
// passed it. Here \"movies/../clip one.avi\" must be linked as the folder's path followed by
// /clip%20one.avi, although no folder \"movies\" exists.
TEST_F(HtmlExportTest, LinkPageLinksTheAbsolutePathAsAFileUrl) {
    const std::string page = folder + "/link.htm";
    Answer(IDNO);
    SaveAs(page);
    // The host may name the movie relative to the current folder.
    char cwd[1024] = {0};
    GetCurrentDirectory(sizeof cwd, cwd);
    SetCurrentDirectory(folder.c_str());
    const int result = Open("movies/../clip one.avi");
    // The current folder belongs to the whole process, so it is put back before any check can end
    // the test.
    SetCurrentDirectory(cwd);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(opener.Opened("link.htm"), page);
    std::string want = Replace(Golden("link.htm"), "@URL@", htmlpage::UrlPath(folder) + "/clip%20one.avi");
    want = Replace(want, "@TEXT@", "movies/../clip one.avi");
    EXPECT_EQ(ReadBytes(page), want);
}

// Names that would be markup or would break a URL, in the movie's name and
// in its folder: every page the plug-in writes shows each as text.
TEST_F(HtmlExportTest, EveryEmbeddedNameIsTextToAnHtmlParser) {
    if (!pagetest::HaveParser())
        GTEST_SKIP() << "python3 with html5lib is missing";
    // Each name tries something different: quotes and tags, a run of spaces, URL delimiters, a %41
    // that must not turn into \"A\", UTF-8, bytes that are not UTF-8, and a control character.
    const std::string names[] = {
        "a\"<b>&.avi", "it's <i>x</i>.avi", "my  clip.avi", "a#b?c%41.avi", "caf\xC3\xA9.avi",
        "\xE9t\xE9.avi", "tab\there.avi", "q\"'><script>alert(1)</script>.avi",
    };
    // Every page is written first and read in one run of the parser; the
    // first two have a harmless name and give the tags all others have.
    std::vector<std::string> pages;
    // Writes one page and appends its path to `pages`. The order of these calls fixes the indexes
    // used below: 0 and 1 are the harmless pages, then an embed page and a link page follow for
    // each name.
    auto write = [&](bool embed, const std::string& source, const std::string& page) {
        Answer(embed ? IDYES : IDNO);
        SaveAs(page);
        EXPECT_EQ(Open(source), 1);
        EXPECT_EQ(opener.Opened(fs::path(page).filename().string()), page);
        pages.push_back(page);
    };
    fs::create_directories(folder + "/web");
    write(true, folder + "/clip.avi", folder + "/web/golden.htm");
    write(false, folder + "/clip.avi", folder + "/web/golden-link.htm");
    std::vector<std::string> sources;
    for (const std::string& name : names) {
        const std::string sub = folder + "/in " + name + ".d";
        // The names with a closing tag hold a slash, so they stand for a folder inside a folder;
        // create_directories makes both levels.
        fs::create_directories(sub);
        sources.push_back(sub + "/" + name);
        const std::string n = std::to_string(sources.size());
        write(true, sources.back(), folder + "/web/e" + n + ".htm");
        write(false, sources.back(), folder + "/web/l" + n + ".htm");
    }
    const std::vector<pagetest::ReadPage> read = pagetest::ParsePages(pages);
    const pagetest::ReadPage& embedGolden = read[0];
    const pagetest::ReadPage& linkGolden = read[1];
    ASSERT_TRUE(embedGolden.ok) << embedGolden.error;
    ASSERT_TRUE(linkGolden.ok) << linkGolden.error;
    EXPECT_EQ(embedGolden.fileName, "../clip.avi");
    EXPECT_EQ(embedGolden.title, "ActiveMovie Embedded MPG Object Test Page");
    // The parser supplies a head element where the page has none, so this list is the parsed tree
    // and not the tags as written.
    EXPECT_EQ(linkGolden.tags, (std::vector<std::string>{"html", "head", "body", "a"}));
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string& source = sources[i];
        const std::string relative = "../in " + names[i] + ".d/" + names[i];
        // With i = 3 the embed page is at 8 and the link page at 9, after the two harmless ones.
        const pagetest::ReadPage& embed = read[2 + 2 * i];
        const pagetest::ReadPage& link = read[3 + 2 * i];
        ASSERT_TRUE(embed.ok && link.ok) << embed.error << link.error;
        // The same element list as for the harmless name means that no part of the name was taken
        // as a tag.
        EXPECT_EQ(embed.tags, embedGolden.tags);
        EXPECT_TRUE(embed.hasFileName);
        // ShownText gives what a reader sees: a byte that is not UTF-8 appears as its Latin-1
        // character and a control as the replacement character, so the raw name would not match
        // here.
        EXPECT_EQ(embed.fileName, htmlpage::ShownText(relative));
        EXPECT_EQ(link.tags, linkGolden.tags);
        // The address, unlike the text, must decode to the exact bytes of the path, or the link
        // would point to another file.
        EXPECT_EQ(link.hrefBytes, "file://" + source);
        EXPECT_EQ(link.linkText, htmlpage::ShownText(source));
    }
}

// The fault's witness: the page's line written with the name as it is
// lets a hostile name add elements to the page.
TEST_F(HtmlExportTest, AnUnescapedNameBecomesMarkup) {
    if (!pagetest::HaveParser())
        GTEST_SKIP() << "python3 with html5lib is missing";
    std::vector<std::string> lines = htmlpage::EmbedPageLines("clip.avi", 320, 240);
    const std::string hostile = "a\"><b>&</b><x y=\".avi";
    // Index 19 must be the FileName line of EmbedPageLines; if lines are added before it, this
    // number has to follow. The first quote in the name ends the VALUE, \">\" ends the tag, <b>
    // becomes an element, and the unfinished x tag takes up the rest.
    lines[19] = "<PARAM NAME=\"FileName\" VALUE=\"" + hostile + "\">";
    const std::string page = folder + "/raw.htm";
    std::ofstream(page, std::ios::binary) << htmlpage::PageText(lines);
    const pagetest::ReadPage read = pagetest::ParsePage(page);
    ASSERT_TRUE(read.ok) << read.error;
    // Finding the extra element shows that the tag comparison in the test above can really fail.
    EXPECT_NE(std::find(read.tags.begin(), read.tags.end(), "b"), read.tags.end());
    EXPECT_NE(read.fileName, hostile);
}

// The one window queued is the box with the refusal, so neither the embed question nor a save
// dialog may come. The extension is matched without regard to case, as .FlC shows.
TEST_F(HtmlExportTest, RefusedSourcesAskNothing) {
    for (const char* source : {"/c/clips/intro.zis", "/c/x.FlC"}) {
        Answer(IDOK);
        EXPECT_EQ(Open(source), 0);
        ASSERT_FALSE(driver.MessageBoxes().empty());
        EXPECT_EQ(driver.MessageBoxes().back().text, std::string("The source file [") + source + "] is not supported.");
    }
    // One box for each of the two sources, counted over the whole loop.
    EXPECT_EQ(driver.MessageBoxes().size(), 2u);
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

TEST_F(HtmlExportTest, IllegalNameAsksAgainAndDotFoldersAreFine) {
    fs::create_directories(folder + "/w");
    const std::string page = folder + "/.local/share/w/p.htm";
    fs::create_directories(fs::path(page).parent_path());
    Answer(IDYES);
    // A last element that is nothing but the extension is refused. The save dialog then comes
    // again, but the embed question does not.
    SaveAs(folder + "/w/.htm");
    Answer(IDOK);
    SaveAs(page);
    ASSERT_EQ(Open(folder + "/.local/c.avi"), 1);
    EXPECT_EQ(opener.Opened("p.htm"), page);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kEmbedQuestion, "Illegal file name."}));
    EXPECT_FALSE(fs::exists(folder + "/w/.htm"));
    // From .local/share/w the movie in .local is two folders up.
    EXPECT_NE(ReadBytes(page).find("VALUE=\"../../c.avi\""), std::string::npos);
}

// A missing extension is added, a trailing dot is completed and not doubled, .HTML is kept as
// typed, and another extension gets .htm after it. The four names differ, so no overwrite question
// comes.
TEST_F(HtmlExportTest, ExtensionIsAddedToTheChosenName) {
    struct Case {
        const char* typed;
        const char* written;
    } cases[] = {{"page", "page.htm"}, {"dot.", "dot.htm"}, {"up.HTML", "up.HTML"}, {"notes.txt", "notes.txt.htm"}};
    for (const Case& c : cases) {
        Answer(IDYES);
        SaveAs(folder + "/" + c.typed);
        ASSERT_EQ(Open(folder + "/c.avi"), 1) << c.typed;
        EXPECT_TRUE(fs::exists(folder + "/" + c.written)) << c.typed;
        EXPECT_EQ(opener.Opened(c.written), folder + "/" + c.written);
    }
    EXPECT_FALSE(fs::exists(folder + "/notes.txt"));
}

// One page goes through three stages that build on each other: kept after No, replaced after Yes,
// and then made read-only.
TEST_F(HtmlExportTest, OverwriteQuestion) {
    fs::create_directories(folder + "/a");
    fs::create_directories(folder + "/b/deeper");
    const std::string old = folder + "/a/p.htm";
    std::ofstream(old) << "old page";
    // No asks for another name, and the movie's path follows the new one.
    Answer(IDYES);
    SaveAs(old);
    Answer(IDNO);
    SaveAs(folder + "/b/deeper/p.htm");
    ASSERT_EQ(Open(folder + "/a/c.avi"), 1);
    EXPECT_EQ(opener.Opened("p.htm"), folder + "/b/deeper/p.htm");
    EXPECT_EQ(ReadBytes(old), "old page");
    // Worked out from the first name, the path would be just \"c.avi\"; from b/deeper it needs two
    // steps up.
    EXPECT_NE(ReadBytes(folder + "/b/deeper/p.htm").find("VALUE=\"../../a/c.avi\""), std::string::npos);
    ASSERT_EQ(driver.MessageBoxes().size(), 2u);
    EXPECT_EQ(driver.MessageBoxes()[1].text, "The file [" + old + "] already exists. Do you want to continue and "
                                             "overwrite this file?");
    // Yes replaces it.
    Answer(IDNO);
    SaveAs(old);
    Answer(IDYES);
    ASSERT_EQ(Open(folder + "/a/c.avi"), 1);
    // The 13 characters compared are <HTML>, CR LF and <BODY, enough to tell the new page from the
    // old text.
    EXPECT_EQ(ReadBytes(old).substr(0, 13), "<HTML>\r\n<BODY");
    // A read-only page is not replaced.
    ASSERT_TRUE(SetFileAttributes(old.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string before = ReadBytes(old);
    // No overwrite answer is queued this time: after the name is chosen, the error box is expected
    // straight away.
    Answer(IDYES);
    SaveAs(old);
    Answer(IDOK);
    EXPECT_EQ(Open(folder + "/a/c.avi"), 0);
    EXPECT_EQ(driver.MessageBoxes().back().text, kCannotCreate);
    EXPECT_EQ(driver.MessageBoxes().back().style & MB_ICONQUESTION, UINT(MB_ICONQUESTION));
    EXPECT_EQ(ReadBytes(old), before);
    // Makes the page writable again, so that the test leaves no read-only file behind.
    SetFileAttributes(old.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A write that fails half way (the file size limit of the process) leaves
// the old page as it was and no temporary file.
TEST_F(HtmlExportTest, FailedWriteKeepsTheOldPage) {
    const std::string old = folder + "/p.htm";
    const std::string oldText = "old page, kept byte for byte\r\n";
    std::ofstream(old, std::ios::binary) << oldText;
    // Taken while the old page exists, so the same listing afterwards means both that the page is
    // still there and that nothing was left beside it.
    const std::vector<std::string> listing = FolderListing(folder);
    Answer(IDYES);
    SaveAs(old);
    Answer(IDYES);
    Answer(IDOK);
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // Lowers just the soft limit, which a process may raise again up to the hard one. At 300 bytes
    // the write starts and then fails.
    small.rlim_cur = 300;
    // By default SIGXFSZ ends the process; ignored, it lets the write return an error that the
    // plug-in can report.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const int result = Open(folder + "/c.avi");
    // Both settings hold for the whole process, so they are put back before the checks, whose own
    // output could otherwise hit the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(driver.MessageBoxes().back().text, kCannotCreate);
    EXPECT_EQ(ReadBytes(old), oldText);
    EXPECT_EQ(FolderListing(folder), listing);
}

TEST_F(HtmlExportTest, CancelWritesNothing) {
    const std::vector<std::string> listing = FolderListing(folder);
    Answer(IDYES);
    CancelDialog();
    EXPECT_EQ(Open(folder + "/c.avi"), 0);
    EXPECT_EQ(FolderListing(folder), listing);
    // The one box is the embed question: cancelling is not reported as an error.
    EXPECT_EQ(driver.MessageBoxes().size(), 1u);
}

// The opener gets the page as one argument, however it is named; with no
// opener the page is still written and nothing is said.
TEST_F(HtmlExportTest, BrowserGetsThePageAsOneArgument) {
    const std::string bin = kntest::ScratchFolder("argv-opener");
    const std::string record = bin + "/argv";
    {
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; done > '" << record
               << ".tmp' && mv '" << record << ".tmp' '" << record << "'\n";
    }
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH");
    // The new folder goes first so that this opener is found before any other; the old PATH stays
    // behind it because the script needs mv.
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    const std::string page = folder + "/my \"quoted\" page's.htm";
    Answer(IDNO);
    SaveAs(page);
    const int result = Open(folder + "/c.avi");
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_EQ(result, 1);
    std::string argv;
    // The opener runs on its own after Open returns, so the record is awaited for up to 250 times
    // 20 ms, or 5 seconds.
    for (int i = 0; i < 250 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    argv = ReadBytes(record);
    // Exactly two entries: a page name split at its spaces or quotes would give more.
    EXPECT_EQ(argv, bin + "/xdg-open" + std::string(1, '\0') + page + std::string(1, '\0'));

    // No opener at all.
    const std::string empty = kntest::ScratchFolder("no-opener");
    // PATH now names one empty folder, so no opener can be found, yet the result must still be 1.
    setenv("PATH", empty.c_str(), 1);
    Answer(IDNO);
    SaveAs(folder + "/quiet.htm");
    // The driver still holds the box from the first half, so the count is compared with this one.
    const size_t boxes = driver.MessageBoxes().size();
    const int quiet = Open(folder + "/c.avi");
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(quiet, 1);
    // Only the embed question.
    EXPECT_EQ(driver.MessageBoxes().size(), boxes + 1);
    EXPECT_TRUE(fs::exists(folder + "/quiet.htm"));
}

} // namespace
