// The application object: settings, message boxes, a second start handing
// its command line over, and worker threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/kernel/Handles.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/Root.h"
#include "platform/mfc/tests/SampleFixture.h"
#include "tests/TestSupport.h"

namespace {

// Runs the sample program while handling this test's messages; its exit code.
int RunSample(kn::TestDriver& driver, const std::vector<std::string>& args) {
    // KN_MFC_SAMPLE is the program to start and so becomes argv[0]; the caller's arguments follow
    // it unchanged, blanks included.
    std::vector<std::string> argv{KN_MFC_SAMPLE};
    argv.insert(argv.end(), args.begin(), args.end());
    int pid = kntest::SpawnProgram(argv);
    // A program that could not be started gives -3, which no test here expects, so it shows up as
    // a wrong exit code.
    if (pid < 0)
        return -3;
    // The child can send a message to a window of this process and wait for the reply, as a second
    // start does. Pumping the driver while waiting lets that reply happen; a plain wait could
    // leave both programs waiting for each other.
    return kntest::WaitProgram(pid, [&driver] { driver.PumpUntilIdle(); });
}

// Reads through the registry calls and not through the application's profile methods, so a test
// can see where a value really landed. A missing key and a missing value give different texts,
// which tells them apart in a failure message.
std::string RegistryString(const std::string& key, const char* name) {
    HKEY h = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return "(no key)";
    // The buffer is zeroed and its last byte is never offered to the query, so the text ends even
    // if it was stored without a terminator. A value above 255 bytes fails the query and reads as
    // "(no value)".
    char buf[256] = {};
    DWORD size = sizeof(buf) - 1, type = 0;
    LSTATUS r = RegQueryValueEx(h, name, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS ? std::string(buf) : "(no value)";
}

// The path is "Software", then the application's m_pszRegistryKey, then its m_pszProfileName. A
// section is one more key below it and an entry is a value in that key.
constexpr char kSampleKey[] = "Software\\Kinovia Tests\\Sample Maker\\Kinovia Sample";

} // namespace

class ApplicationTest : public SampleTest {};

TEST_F(ApplicationTest, SettingsLiveUnderTheRegistryKeyTheApplicationAndTheSection) {
    EXPECT_STREQ(app->m_pszRegistryKey, "Kinovia Tests\\Sample Maker");
    EXPECT_STREQ(app->m_pszProfileName, "Kinovia Sample");

    EXPECT_TRUE(app->WriteProfileString("Paths", "Work", "/tmp/work"));
    // GetProfileInt returns an unsigned number, so the negative value stored here is cast back to
    // int wherever it is compared.
    EXPECT_TRUE(app->WriteProfileInt("Paths", "Depth", -3));
    EXPECT_TRUE(app->WriteProfileString("Window", "Title", "main"));
    EXPECT_EQ(RegistryString(std::string(kSampleKey) + "\\Paths", "Work"), "/tmp/work");

    // The last two rows fall back to the default for different reasons: an entry missing from a
    // section that exists, and an entry name that exists only in another section.
    const struct {
        const char* section;
        const char* entry;
        const char* value;
    } reads[] = {{"Paths", "Work", "/tmp/work"},
                 {"Window", "Title", "main"},
                 {"Paths", "Missing", "dflt"},
                 {"Nowhere", "Work", "dflt"}};
    for (const auto& r : reads)
        EXPECT_STREQ(app->GetProfileString(r.section, r.entry, "dflt"), r.value)
            << r.section << "/" << r.entry;
    EXPECT_EQ(static_cast<int>(app->GetProfileInt("Paths", "Depth", 9)), -3);
    // "Work" is stored as a text, so the default 9 comes back and no attempt is made to parse the
    // text.
    EXPECT_EQ(app->GetProfileInt("Paths", "Work", 9), 9u) << "a text is no number";

    // A null value deletes the entry, a null entry the section.
    EXPECT_TRUE(app->WriteProfileString("Paths", "Work", nullptr));
    EXPECT_STREQ(app->GetProfileString("Paths", "Work", "gone"), "gone");
    // Depth still reads -3, so deleting Work removed one entry and left the rest of its section.
    EXPECT_EQ(static_cast<int>(app->GetProfileInt("Paths", "Depth", 9)), -3);
    EXPECT_TRUE(app->WriteProfileString("Paths", nullptr, nullptr));
    EXPECT_EQ(static_cast<int>(app->GetProfileInt("Paths", "Depth", 9)), 9);
    EXPECT_STREQ(app->GetProfileString("Window", "Title"), "main") << "other sections stay";
}

TEST_F(ApplicationTest, AStoredTextWithoutItsEndIsReadWithinItsSize) {
    // The key comes back open, so the test can store a value the profile methods would not write,
    // and must close it itself.
    HKEY h = app->GetSectionKey("Raw");
    ASSERT_NE(h, nullptr);
    const char bytes[3] = {'a', 'b', 'c'};
    // The size of 3 leaves out any terminating zero. The read below must therefore end the text by
    // the stored size and not by looking for a zero.
    ASSERT_EQ(RegSetValueEx(h, "Unended", 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes), 3), ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_STREQ(app->GetProfileString("Raw", "Unended"), "abc");
}

TEST_F(ApplicationTest, WithoutARegistryKeySettingsGoToTheProgramsIniFile) {
    CWinApp plain;
    // A null registry key is what switches the profile methods to an INI file; m_pszProfileName
    // then names that file instead of a registry key.
    plain.m_pszRegistryKey = nullptr;
    plain.m_pszProfileName = "KNPLAIN.INI";
    EXPECT_TRUE(plain.WriteProfileString("Section", "Entry", "value"));
    EXPECT_TRUE(plain.WriteProfileInt("Section", "Number", 12));
    char buf[64];
    // This read goes past the application object, so it shows that the value is in the file and
    // not merely remembered by the object.
    GetPrivateProfileString("Section", "Entry", "", buf, sizeof(buf), "KNPLAIN.INI");
    EXPECT_STREQ(buf, "value");
    EXPECT_STREQ(plain.GetProfileString("Section", "Entry"), "value");
    EXPECT_EQ(plain.GetProfileInt("Section", "Number", 0), 12u);
    // The deletion rules are the same as in the registry: a null value removes the entry, and a
    // null entry removes the section, Number included.
    EXPECT_TRUE(plain.WriteProfileString("Section", "Entry", nullptr));
    EXPECT_STREQ(plain.GetProfileString("Section", "Entry", "none"), "none");
    EXPECT_TRUE(plain.WriteProfileString("Section", nullptr, nullptr));
    EXPECT_EQ(plain.GetProfileInt("Section", "Number", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(kn::ProfilePath("KNPLAIN.INI")));
    // The program's own INI file is named after it.
    EXPECT_EQ(std::string(app->m_pszExeName), "platform_mfc_window_tests");
}

TEST_F(ApplicationTest, AValueOneProgramWritesAnotherReads) {
    // The sample writes from its own process and has ended before the value is read here, so the
    // two programs can share it only through the stored settings.
    EXPECT_EQ(RunSample(driver, {"/write-profile", "Shared", "Greeting", "hello"}), 0);
    EXPECT_STREQ(app->GetProfileString("Shared", "Greeting"), "hello");
}

TEST_F(ApplicationTest, ASecondStartHandsItsCommandLineToTheFirst) {
    EXPECT_EQ(RunSample(driver, {"clip one.vx", "two.vx"}), 0) << "the second start ends";
    // The argument with a blank arrives in quotes and the other one without, so the receiver can
    // split the single string back into the same two arguments.
    EXPECT_EQ(frame->m_copied, "\"clip one.vx\" two.vx");
    EXPECT_EQ(SampleLog(), std::vector<std::string>{"copydata"});
}

TEST_F(ApplicationTest, MessageBoxesGoThroughTheApplicationWithItsNameAsCaption) {
    EXPECT_EQ(AfxMessageBox(IDS_SAMPLE_PROMPT, MB_YESNO), IDYES);
    ASSERT_EQ(app->m_boxes.size(), 1u);
    // m_boxes holds the text already loaded from the string table, so the resource number is
    // resolved before the application object is asked to show the box.
    EXPECT_EQ(app->m_boxes[0], "Save the changes to the sample?");
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    const kn::MessageBoxRecord& box = driver.MessageBoxes()[0];
    EXPECT_EQ(box.text, "Save the changes to the sample?");
    EXPECT_EQ(box.caption, "Kinovia Sample");
    // The style also carries icon bits, so the mask picks out the button set for the comparison.
    EXPECT_EQ(box.style & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    // The call passed only MB_YESNO; the exclamation icon is added when the caller names none. The
    // next call names MB_ICONQUESTION itself.
    EXPECT_TRUE(box.style & MB_ICONEXCLAMATION);
    EXPECT_EQ(box.answer, IDYES);
    EXPECT_EQ(box.owner, frame->m_hWnd);

    // AfxMessageBox returns only once the box is answered, so the key press has to be registered
    // beforehand and runs inside the box's modal loop.
    driver.OnModal([&](kn::ModalLoop&) { driver.PressKey('N'); });
    EXPECT_EQ(AfxMessageBox("Really?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(driver.MessageBoxes().back().answer, IDNO);

    // A missing string shows nothing.
    EXPECT_EQ(AfxMessageBox(9999u), 0);
    EXPECT_EQ(app->m_boxes.size(), 2u);
    // A window's message box has the application's name by default.
    frame->MessageBox("From the window");
    EXPECT_EQ(driver.MessageBoxes().back().caption, "Kinovia Sample");
}

namespace {

// A thread without a message loop: a FALSE from InitInstance leads straight to ExitInstance, whose
// 7 becomes the thread's exit code. The flags are atomic because the thread sets them and the test
// reads them.
class CWorkerThread : public CWinThread {
public:
    std::atomic<bool> worked{false};
    std::atomic<bool> exited{false};
    BOOL InitInstance() override {
        worked = true;
        return FALSE; // the work is done: the thread ends
    }
    int ExitInstance() override {
        exited = true;
        return 7;
    }
};

// A thread that stays in its message loop because InitInstance returns TRUE. OnPing adds up the
// wParam values, so the total shows which messages were handled: 2 and 3 give 5.
class CLoopThread : public CWinThread {
public:
    std::atomic<int> pings{0};
    BOOL InitInstance() override { return TRUE; }
    afx_msg void OnPing(WPARAM wParam, LPARAM) { pings += static_cast<int>(wParam); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLoopThread, CWinThread)
ON_THREAD_MESSAGE(WM_APP + 7, OnPing)
END_MESSAGE_MAP()

} // namespace

TEST(WorkerThreadTest, AThreadThatDoesNotDeleteItselfIsWaitedForThroughItsHandle) {
    auto* pThread = new CWorkerThread;
    // Must be cleared before the thread starts. Otherwise the thread could end and delete its own
    // object before the test waits on the handle and reads the flags.
    pThread->m_bAutoDelete = FALSE;
    ASSERT_TRUE(pThread->CreateThread());
    ASSERT_EQ(WaitForSingleObject(pThread->m_hThread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(pThread->m_hThread, &code));
    EXPECT_EQ(code, 7u) << "InitInstance said FALSE: ExitInstance's result ends the thread";
    EXPECT_TRUE(pThread->worked);
    EXPECT_TRUE(pThread->exited);
    delete pThread;
}

TEST(WorkerThreadTest, AThreadWithAMessageLoopHandlesItsThreadMessagesUntilQuit) {
    auto* pThread = new CLoopThread;
    pThread->m_bAutoDelete = FALSE;
    ASSERT_TRUE(pThread->CreateThread(CREATE_SUSPENDED));
    pThread->ResumeThread();
    // Posting waits until the thread has its queue.
    for (int i = 0; i < 500 && !pThread->PostThreadMessage(WM_APP + 7, 2, 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    pThread->PostThreadMessage(WM_APP + 7, 3, 0);
    // Posted messages are taken in order, so both pings are handled before WM_QUIT ends the loop.
    pThread->PostThreadMessage(WM_QUIT, 0, 0);
    ASSERT_EQ(WaitForSingleObject(pThread->m_hThread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(pThread->pings, 5);
    delete pThread;
}

TEST(WorkerThreadTest, AWorkerFunctionRunsOnItsOwnThread) {
    // Static, because the thread function must be a lambda without captures to convert to a plain
    // function pointer.
    static std::atomic<DWORD> seenThread{0};
    CWinThread* pThread = AfxBeginThread(
        [](LPVOID param) -> UINT {
            seenThread = GetCurrentThreadId();
            return *static_cast<UINT*>(param);
        },
        new UINT(3), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    // The thread was created suspended, so the object cannot delete itself before this line and
    // its id can still be read. Only ResumeThread lets the function run.
    pThread->m_bAutoDelete = FALSE;
    DWORD id = pThread->m_nThreadID;
    pThread->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(pThread->m_hThread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(seenThread.load(), id);
    // The thread function reads the parameter but does not free it, so it is released here, after
    // the wait has shown that the thread is done.
    delete static_cast<UINT*>(pThread->m_pThreadParams);
    delete pThread;
}

TEST(MutexTest, ANamedMutexExcludesTheUsersOtherPrograms) {
    kn::TestDriver driver;
    // A gallery's file lock: a path turned into a name.
    const std::string name =
        "C:|Kinovia|galleries|mutex test " + std::to_string(GetCurrentProcessId()) + ".gal";
    const std::string flag = kntest::ScratchFolder("mutex") + "/flag";
    // The two programs signal through files: "flag.held" appears once the sample owns the mutex,
    // and "flag.release" tells it to let go. The process id inside the name keeps test runs going
    // on at the same time apart.
    int holder = kntest::SpawnProgram({KN_MFC_SAMPLE, "/hold-mutex", name, flag});
    ASSERT_GT(holder, 0);
    // Waits up to 2000 times 5 ms, about 10 seconds, because locking before the other program owns
    // the mutex would succeed and prove nothing.
    for (int i = 0; i < 2000 && !std::filesystem::exists(flag + ".held"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(flag + ".held"));

    // FALSE asks for no ownership at creation; the mutex of that name already exists, so this only
    // opens it.
    CMutex mutex(FALSE, name.c_str());
    CSingleLock lock(&mutex);
    EXPECT_FALSE(lock.Lock(50)) << "the other program holds it";
    EXPECT_FALSE(lock.IsLocked());
    CMutex other(FALSE, (name + " 2").c_str());
    // The temporary lock ends with the statement and gives its mutex back at once.
    EXPECT_TRUE(CSingleLock(&other).Lock(0)) << "another name is free";
    // Let go over there: the wait here ends.
    std::ofstream(flag + ".release") << "go";
    // The same lock object tries again after its timeout; the failed attempt left it unlocked and
    // usable.
    EXPECT_TRUE(lock.Lock(10000));
    EXPECT_EQ(kntest::WaitProgram(holder, [] {}), 0);

    // Held here (twice, by this thread), a program started now cannot take it
    // until both are given back.
    CSingleLock again(&mutex, TRUE);
    EXPECT_TRUE(again.IsLocked());
    // The sample's exit code tells the outcome: 3 when it could not take the mutex, 0 when it
    // could.
    EXPECT_EQ(RunSample(driver, {"/try-mutex", name}), 3);
    again.Unlock();
    // A mutex counts the locks of its owning thread. One Unlock brings the count from 2 to 1, so
    // the other program is still refused until the second one.
    EXPECT_EQ(RunSample(driver, {"/try-mutex", name}), 3);
    lock.Unlock();
    EXPECT_EQ(RunSample(driver, {"/try-mutex", name}), 0);
}
