/*
 * Helpers shared by the paint program's tests: they start it on a clip or a work file, read back
 * pixels, command states, documents, stored settings and message boxes, and run the real program
 * as a child process on a scripted input. The fixture's openers go through Start and return null
 * when no clip or work file could be opened. The box check compares against a count that the
 * caller took from the same driver before the action. The settings count walks the registry key
 * recursively and leaves out top-level sections that ProgramSection refuses.
 */
#include "paintapp/tests/FbAppFixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tools/FrbView.h"
#include "platform/kernel/Registry.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/suite/fbrc/FbrcNames.h"

namespace {

// The sections the program writes: its settings and bars, the bars' state
// ("General", "General-Bar0", ...) and the recent files.
bool ProgramSection(const std::string& name) {
    // Both ends are included, so twelve string-table names are compared, each as a whole.
    for (UINT id = 26140; id <= 26151; ++id)
        if (name == FrbString(id))
            return true;
    // rfind with position 0 is a prefix test: "General-Bar0" passes, "MyGeneral" does not. The
    // recent files' name must match whole.
    return name.rfind("General", 0) == 0 || name == "Recent File List";
}

} // namespace

std::vector<BYTE> FbPixels(HBUF32 b, int bytes) {
    int w = 0, h = 0;
    buf32GetWHU(b, &w, &h, nullptr);
    // The copy below is given no size, so `bytes` has to be the buffer's real bytes per pixel: 32
    // x 32 at 3 bytes makes room for 3072.
    std::vector<BYTE> v(size_t(w) * size_t(h) * size_t(bytes));
    buf32GetMem(b, 0, 0, w, h, v.data());
    return v;
}

namespace {
// The enabled state the view gives a command.
struct EnableProbe : CCmdUI {
    // Stays -1 when Enable is never called, which is neither of the two answers.
    BOOL on = -1;
    void Enable(BOOL b) override {
        on = b;
        // DoUpdate looks at this flag after asking the target. Left unset, it would enable the
        // command by the mere presence of a handler and overwrite a FALSE.
        m_bEnableChanged = TRUE;
    }
    // The probe stands for no menu item or control, so check marks, radio marks and texts have
    // nothing to act on.
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCSTR) override {}
};
} // namespace

BOOL FbOffered(CCmdTarget* target, UINT id) {
    EnableProbe p;
    p.m_nID = id;
    // TRUE makes a command that has no handler come out disabled.
    p.DoUpdate(target, TRUE);
    return p.on;
}

CFrbView* FbAppTest::OpenClip(const std::string& name, int w, int h, int frames) {
    const std::string clip = fbtest::MakeFfv1Clip(name, w, h, frames);
    if (clip.empty())
        return nullptr;
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed start is recorded
    // here and the caller still gets its result.
    EXPECT_TRUE(Start(clip));
    return FrbActiveView();
}

CFrbDoc* FbAppTest::OpenWork(const std::string& path) {
    if (!Start())
        return nullptr;
    const std::string line = "/W " + path;
    if (!app->OpenFromCommandLine(line.c_str(), int(line.size())))
        return nullptr;
    driver.PumpUntilIdle();
    const std::vector<CFrbDoc*> docs = FbDocuments(*app);
    return docs.size() == 1 ? docs.front() : nullptr;
}

std::vector<CFrbDoc*> FbDocuments(CFrbApp& app) {
    std::vector<CFrbDoc*> docs;
    if (!app.m_pTemplate)
        return docs;
    for (POSITION pos = app.m_pTemplate->GetFirstDocPosition(); pos;)
        docs.push_back(static_cast<CFrbDoc*>(app.m_pTemplate->GetNextDoc(pos)));
    return docs;
}

int FbProfileValueCount(std::vector<std::string>* names) {
    HKEY root = nullptr;
    const std::string path = std::string("Software\\") + FBRC_REGISTRY_KEY + "\\framebrush";
    // A key that does not exist yet counts as no values.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &root) != ERROR_SUCCESS)
        return 0;
    // A std::function, because the lambda calls itself for each subkey. `where` carries the path
    // so far, so a value is listed as "General-Bar0/" followed by its name.
    std::function<int(HKEY, const std::string&)> count = [&](HKEY key, const std::string& where) {
        int n = 0;
        char name[512];
        for (DWORD i = 0;; ++i) {
            // Set anew on each turn, since the call replaces the buffer's size with the length of
            // the name found.
            DWORD size = sizeof name;
            if (RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            ++n;
            if (names)
                names->push_back(where + name);
        }
        for (DWORD i = 0;; ++i) {
            DWORD size = sizeof name;
            if (RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            // The filter applies to the top level only; whatever lies below an accepted section is
            // counted.
            if (where.empty() && !ProgramSection(name))
                continue;
            HKEY sub = nullptr;
            if (RegOpenKeyEx(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
                n += count(sub, where + name + "/");
                RegCloseKey(sub);
            }
        }
        return n;
    };
    const int n = count(root, "");
    RegCloseKey(root);
    return n;
}

std::vector<std::string> FbBoxTexts(const kn::TestDriver& driver) {
    std::vector<std::string> texts;
    for (const kn::MessageBoxRecord& box : driver.MessageBoxes())
        texts.push_back(box.text);
    return texts;
}

::testing::AssertionResult FbShowedBox(const kn::TestDriver& driver, size_t before, const std::string& part) {
    const std::vector<std::string> texts = FbBoxTexts(driver);
    // The min keeps the unsigned subtraction from wrapping: with before 5 and 3 texts the result
    // is 0, not a huge number.
    const size_t shown = texts.size() - std::min(before, texts.size());
    if (part.empty() && shown == 0)
        return ::testing::AssertionSuccess();
    if (!part.empty() && shown == 1 && texts.back().find(part) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << shown << " new boxes, the last \"" << (texts.empty() ? "" : texts.back())
                                         << "\"; wanted " << (part.empty() ? "none" : "one with \"" + part + "\"");
}

int FbRunScripted(const std::string& script, const std::vector<std::string>& args, std::string* output) {
    const std::string root = kntest::RootFolder();
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before the program starts.
    std::ofstream(root + "/session.script") << script;
    std::ofstream(root + "/lsan.supp") << "leak:libfontconfig.so\n";
    // Set in the test's own process because the child inherits its environment; both variables are
    // removed again after the run so that later children do not replay this script.
    setenv("KINOVIA_INPUT_SCRIPT", (root + "/session.script").c_str(), 1);
    setenv("LSAN_OPTIONS", ("suppressions=" + root + "/lsan.supp").c_str(), 1);
    std::vector<std::string> command{KN_FB_PROGRAM};
    command.insert(command.end(), args.begin(), args.end());
    const int code = kntest::RunTool(command, output);
    unsetenv("KINOVIA_INPUT_SCRIPT");
    unsetenv("LSAN_OPTIONS");
    return code;
}
