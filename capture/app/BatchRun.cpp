// capdesk's batch capture: the run over the task list with its reel
// changes and log, the log's dialog, and the batch file of the list.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "capture/app/core/Naming.h"
#include "platform/kernel/Root.h"
#include "platform/suite/z32comm/PathText.h"
#include "platform/suite/zdevmgr/ZDevMgr.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/DueSources.h"

namespace fs = std::filesystem;
using namespace capdesk;

namespace {

// Captures the tasks of the program's list one after another, writes what happened to a log and
// lets the user read that log afterwards. RunBatchCapture picks the tasks, copies each into the
// capture settings, hands it to the step or the streaming capture, and turns the outcome into log
// lines and the task's recapture flag. Those flags join the two halves: the log's dialog offers a
// re-capture when one is set, and ShowBatchLog then posts the capture command for a new run.
// Loading and saving the list work directly on the program state returned by Cap().
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Fills a resource text that serves as a printf format with one or two strings. A text with a
// single placeholder ignores b, and a result longer than 1023 characters is cut.
std::string Formatted(UINT id, const std::string& a, const std::string& b = std::string()) {
    char text[1024];
    std::snprintf(text, sizeof text, LoadText(id).c_str(), a.c_str(), b.c_str());
    return text;
}

// A time code's text without its sign character.
std::string CodeText(uint32_t tc) {
    // The sign is taken to be the first character, so the formatted text must not be empty.
    return FormatTimeCode(tc, Cap().deck.timeFormat).substr(1);
}

// Empties the thread's queue of key presses and tells whether Escape was among them. The other
// keys found are dropped too, so that none of them reaches a window later.
bool EscapePending() {
    MSG msg;
    bool escape = false;
    while (PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
        if (msg.wParam == VK_ESCAPE)
            escape = true;
    return escape;
}

// The tasks this run captures.
std::vector<size_t> TasksToRun(bool recapture) {
    // Collects indexes into the program's list, not copies, so the list must keep its order and
    // length while the run lasts. With recapture flags no, yes, yes a re-capture gets 1 and 2, and
    // a full run gets 0, 1 and 2.
    std::vector<size_t> run;
    const std::vector<BatchTask>& tasks = Cap().tasks;
    for (size_t i = 0; i < tasks.size(); ++i)
        if (!recapture || tasks[i].recapture)
            run.push_back(i);
    return run;
}

// The reel prompt: the deck's door opens when it can, the user changes
// the tape, and the door closes again when it can.
void ChangeReels(CMainFrame* frame, const std::string& reel) {
    DeckState& d = Cap().deck;
    DeckCommand(kCmdPause);
    // The capabilities are read again at every prompt, and the same reading decides about opening
    // and closing the door.
    d.caps = static_cast<unsigned>(zdevGetCapability(1));
    if (d.caps & kDeckCapEject)
        zdevExecute(kDeckEject, 0, 0);
    kn::TickSleep(1000);
    // The message box holds the run until the user confirms it, so the door is not closed before
    // the tape has been changed.
    ShowMessage(frame->m_hWnd, LoadText(6627) + reel, MB_OK | MB_ICONINFORMATION);
    if (d.caps & kDeckCapLoad)
        zdevExecute(kDeckClose, 0, 0);
}

}  // namespace

std::string BatchLogPath() {
    char folder[MAX_PATH] = {0};
    GetWindowsDirectory(folder, sizeof folder);
    std::string path = folder;
    // A separator is added only where the folder lacks one, as a drive's root already ends in one.
    // If the folder can't be had, the path is just the file name, relative to the current
    // directory.
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + "batchlog.txt";
}

// Blinks a text in the status bar and returns after about four seconds, holding up its caller for
// that time. Without a main frame it returns at once.
void FlashStatus(const std::string& text) {
    CMainFrame* frame = MainFrame();
    if (!frame)
        return;
    CVCapStatusBar& bar = frame->m_wndStatusBar;
    const int layout = bar.SetStatusLayout(3);
    const ULONGLONG start = GetTickCount64();
    // Waits are measured from the common start, not from the last step, so the time spent drawing
    // doesn't add up.
    auto until = [&](ULONGLONG ms) {
        const ULONGLONG now = GetTickCount64() - start;
        if (now < ms)
            kn::TickSleep(static_cast<DWORD>(ms - now));
    };
    bar.SetStatusText(text);
    for (ULONGLONG at : {500u, 1000u, 1500u, 2000u}) {
        until(at);
        // Half seconds blank the text and full seconds show it: off at 500, on at 1000, off at
        // 1500, on at 2000, and then it stays until 4000.
        bar.SetStatusText(at % 1000 ? std::string() : text);
    }
    until(4000);
    bar.SetStatusLayout(layout);
}

void RunBatchCapture(CMainFrame* frame, CaptureSettings& s, bool preview, bool recapture) {
    CapDeskState& c = Cap();
    const std::vector<size_t> run = TasksToRun(recapture);
    if (run.empty()) {
        ShowMessageId(frame->m_hWnd, 6505);
        return;
    }
    // Files of the list that exist already would be overwritten: they are
    // asked about once, and No ends the run before anything is touched.
    std::string existing;
    // Files that were there before this run and are not takes of the batch. Besides the question,
    // the set decides below what a failed take may delete and what counts as written by the batch.
    // A file listed twice is named once.
    std::set<std::string> before;
    // A re-capture overwrites the takes of the run before without asking.
    for (size_t i : run)
        if (Exists(c.tasks[i].file) && !(recapture && c.batchWritten.count(c.tasks[i].file)) &&
            before.insert(c.tasks[i].file).second)
            existing += (existing.empty() ? "" : ", ") + c.tasks[i].file;
    if (!existing.empty() && ShowMessage(frame->m_hWnd, Formatted(6000, existing), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    // A full run starts a new record of written takes, while a re-capture adds to the old one.
    if (!recapture)
        c.batchWritten.clear();
    BatchLog log;
    const std::string logPath = BatchLogPath();
    // A log that can't be opened doesn't stop the run; the user is told, and at the end no log
    // dialog appears.
    if (!log.Open(logPath))
        ShowMessage(frame->m_hWnd, Formatted(6523, logPath), MB_ICONEXCLAMATION);
    const std::string prefix = LoadText(6522);
    log.Line(LoadText(61222));
    c.batchRunning = true;
    const DeckState& d = c.deck;
    const int safe = std::clamp(c.program.safeFrames, 0, 99);
    const bool stepByStep = s.mciMethod == 282;
    // The loop overwrites the marks in the settings for each task, so the user's own are kept here
    // and put back after it.
    const uint32_t keepIn = s.markIn, keepOut = s.markOut;
    for (size_t k = 0; k < run.size(); ++k) {
        BatchTask& task = c.tasks[run[k]];
        // Cleared for each task, so an abort after which the user chose to go on doesn't count
        // against the next one.
        c.batchUserAbort = false;
        // Compares with the task run before, not with its neighbour in the list. Reels A, A, B
        // bring one prompt, ahead of the third task, and the first task brings none.
        if (k > 0 && task.reel != c.tasks[run[k - 1]].reel)
            ChangeReels(frame, task.reel);
        s.markIn = task.markIn;
        s.markOut = task.markOut;
        s.fileName = task.file;
        s.reelName = task.reel;
        if (k > 0)
            log.BlankLine();
        log.Line(Formatted(6520, task.file));
        log.Line(Formatted(6521, CodeText(task.markIn), CodeText(task.markOut)) + LoadText(stepByStep ? 6510 : 6511));

        // The take starts the safe frames before the mark in, and says so.
        const long inFrames = TimeCodeToFrames(task.markIn, d.rate, d.infoTimeFormat);
        const long outFrames = TimeCodeToFrames(task.markOut, d.rate, d.infoTimeFormat);
        // The start can't go below zero: a mark in at frame 10 with 30 safe frames starts at frame
        // 0.
        const std::string timeCode =
            CodeText(FramesToTimeCode(std::max(0L, inFrames - safe), d.rate, d.infoTimeFormat));
        // One frame more than the difference is counted, so the frame at the mark out is included.
        // 300 frames at a rate of 30 give 301000 / 30 = 10033 ms.
        s.durationMs = static_cast<int>(((outFrames - inFrames) * 1000 + 1000) / d.rate);
        const long long rate100 = s.frameRate * 100LL + s.frameRateDecimal;
        // Rounds up to whole frames, with the rate in hundredths. 10033 ms at 29.97 (2997) is
        // 300.69 frames, so 301 are expected.
        s.expectedFrames = static_cast<int>((s.durationMs * rate100 + 99999) / 100000);
        CaptureRequestInput range;
        const TimeCodeFields in = SplitTimeCode(task.markIn), out = SplitTimeCode(task.markOut);
        range.in = {in.hours, in.minutes, in.seconds, in.frames};
        range.out = {out.hours, out.minutes, out.seconds, out.frames};
        range.deckRate = d.rate;
        // The range holds bare pointers into the task and the local time code, so it must not
        // outlive this pass of the loop.
        range.reelName = task.reel.c_str();
        range.timeCode = timeCode.c_str();
        TakeOutcome outcome;
        // A file the user had before the run must not be deleted by a capture that goes wrong.
        outcome.mayDelete = !before.count(task.file);
        bool failed = false;
        bool started = false;
        if (stepByStep) {
            const StepOutcome step = StepCaptureTask(frame, s, task, safe);
            for (const std::string& note : step.notes)
                log.Line(note, prefix);
            started = step.written;
            failed = !step.written;
            c.batchUserAbort = step.aborted;
            outcome.text = step.aborted ? LoadText(5018) : step.text;
            // An abort is logged here because the failure branch below writes nothing once the
            // user has aborted. The text is emptied so that it isn't used again.
            if (step.aborted) {
                log.Line(outcome.text, prefix);
                outcome.text.clear();
            }
        } else {
            started = StreamingCapture(frame, s, task.file, preview, &failed, &outcome, &range);
        }
        // A file that was there before the run stays out of the record, so a later re-capture
        // still asks about it.
        if (Exists(task.file) && !before.count(task.file))
            c.batchWritten.insert(task.file);
        // A failed cue that left no text of its own gets a general one, so the log still shows a
        // reason.
        if (c.cueFailed && !c.batchUserAbort && outcome.text.empty())
            outcome.text = LoadText(5018);
        const bool last = k + 1 == run.size();
        if (!started || failed) {
            if (!c.batchUserAbort && !outcome.text.empty()) {
                log.Line(outcome.text, prefix);
                FlashStatus(outcome.text);
            }
            task.recapture = true;
            // An Escape pressed around a failed task turns the failure into an abort, which brings
            // up the question below. After the last task there is nothing left to stop.
            if (!last && EscapePending())
                c.batchUserAbort = true;
        } else if (outcome.code == 513) {
            // With this code the take was started and did not fail, yet the task is marked for
            // re-capture and the outcome's text is logged. Less than 100 MB of free space adds a
            // line; a negative figure is passed over.
            log.Line(outcome.text, prefix);
            const double room = zfdGetDiskFreeSpace(FolderOfPath(task.file).c_str());
            if (room >= 0 && room < 100.0 * 1024 * 1024)
                log.Line(LoadText(8990), prefix);
            FlashStatus(outcome.text);
            task.recapture = true;
        } else {
            log.Line(LoadText(6508), prefix);
            FlashStatus(LoadText(6508));
            task.recapture = false;
        }
        if (c.batchUserAbort) {
            log.Line(LoadText(6507), prefix);
            // Yes ends the run, and No goes on with the next task.
            if (!last && ShowMessage(frame->m_hWnd, LoadText(6504), MB_YESNO | MB_ICONQUESTION) == IDYES)
                break;
        }
        if (started && !failed && s.capSaveLib)
            AddTakeToLibrary(s);
    }
    c.batchRunning = false;
    s.markIn = keepIn;
    s.markOut = keepOut;
    RefreshDeckStatus(true);
    if (log.IsOpen()) {
        // The log is closed before the dialog opens, because the dialog reads the text back from
        // the file.
        log.Close();
        c.recaptureAllowed = true;
        ShowBatchLog(frame->m_hWnd);
    }
}

// ---- the log's dialog --------------------------------------------------------------------

namespace {

// What ShowBatchLog and the dialog procedure share. The procedure only notes what the user wants
// in the two flags, and ShowBatchLog carries it out once the dialog is gone.
struct LogDialog {
    std::string path;
    bool cleared = false;
    bool recapture = false;
    size_t read = 0;  // bytes of the log shown
};

// Writes the log's text (as far as it was read) into a file the user
// names.
void SaveLogCopy(HWND dialog, const LogDialog& state) {
    char file[MAX_PATH] = {0};
    const std::string title = LoadText(6553);
    // The filter list must end in two null characters: one is written out, the literal adds the
    // other.
    static const char filter[] = "*.log\0*.log\0";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrDefExt = "log";
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    ofn.lpfnHook = ReplaceQuestionHook;
    std::string chosen;
    // The chosen path is taken from this string and not from the dialog's own buffer. It is a
    // local, so the global pointer is cleared as soon as the dialog returns.
    g_replaceChosen = &chosen;
    g_replaceExtension = ".log";
    const BOOL ok = GetSaveFileNameA(&ofn);
    g_replaceChosen = nullptr;
    g_replaceExtension = nullptr;
    if (!ok || chosen.empty())
        return;
    // One byte more than the log's length leaves room for the terminator. The text comes from the
    // edit control, not from the log file.
    std::vector<char> text(state.read + 1, '\0');
    const int n = GetDlgItemTextA(dialog, 2200, text.data(), static_cast<int>(text.size()));
    std::ofstream out(chosen, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::max(n, 0));
    if (!out)
        ShowMessageId(dialog, 5009);
}

INT_PTR CALLBACK BatchLogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<LogDialog*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        state = reinterpret_cast<LogDialog*>(lParam);
        char caption[256] = {0};
        GetWindowTextA(dialog, caption, sizeof caption);
        SetWindowTextA(dialog, (std::string(caption) + " - " + state->path).c_str());
        std::string text;
        if (std::ifstream in{state->path, std::ios::binary}) {
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // Only the beginning of a long log is shown: of 40000 bytes the first 30720 appear,
            // and a saved copy holds no more.
            text.resize(std::min<size_t>(text.size(), 30720));
        }
        SetDlgItemTextA(dialog, 2200, text.c_str());
        EnableWindow(GetDlgItem(dialog, 2201), !text.empty());
        EnableWindow(GetDlgItem(dialog, 2202), !text.empty());
        state->read = text.size();
        const bool failed = std::any_of(Cap().tasks.begin(), Cap().tasks.end(),
                                        [](const BatchTask& t) { return t.recapture; });
        // Re-capture needs both a task still marked and a finished run whose log was open. Asking
        // for one takes the permission away again.
        EnableWindow(GetDlgItem(dialog, 2203), failed && Cap().recaptureAllowed);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 2201:
            // Empties just the display. The file itself is emptied in ShowBatchLog after the
            // dialog closes, whichever button closes it.
            SetDlgItemTextA(dialog, 2200, "");
            state->cleared = true;
            EnableWindow(GetDlgItem(dialog, 2202), FALSE);
            return TRUE;
        case 2202:
            SaveLogCopy(dialog, *state);
            return TRUE;
        case 2203:
            state->recapture = true;
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

void ShowBatchLog(HWND owner) {
    CapDeskState& c = Cap();
    LogDialog state;
    state.path = BatchLogPath();
    // The former value is put back rather than false, since the dialog may open while another
    // modal state holds.
    const bool wasModal = c.modal;
    c.modal = true;
    DialogBoxParamA(CapDeskResModule(), "BATCH_LOG", owner, BatchLogProc, reinterpret_cast<LPARAM>(&state));
    c.modal = wasModal;
    // Opening the file for truncation and closing it at once is what empties it.
    if (state.cleared)
        std::ofstream(state.path, std::ios::binary | std::ios::trunc);
    if (state.recapture) {
        c.recaptureRequest = true;
        c.recaptureAllowed = false;
        // The command is posted, not called, because RunBatchCapture may still be on the stack
        // here; the new run starts from the message loop.
        if (CMainFrame* f = MainFrame())
            f->PostMessage(WM_COMMAND, kCmdCaptureVideo, 0);
    }
}

// ---- the list's file ----------------------------------------------------------------------

bool LoadBatchList(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BatchFile file;
    const DeckState& d = Cap().deck;
    // The program's list is touched only after the whole file has been read and parsed, so a
    // failure leaves everything as it was. The settings dialog relies on that.
    if (!ReadBatchFile(bytes, d.rate, d.timeFormat, &file))
        return false;
    Cap().tasks = std::move(file.tasks);
    Cap().program.safeFrames = file.safeFrames;
    Cap().capture.mciMethod = file.normalSpeed ? 281 : 282;
    return true;
}

bool SaveBatchList(const std::string& path, const std::string& subject, const std::string& description) {
    // Saves what the program state holds at the moment; a caller with a list of its own must put
    // it there first.
    BatchFile file;
    file.subject = subject;
    file.description = description;
    file.safeFrames = Cap().program.safeFrames;
    file.normalSpeed = Cap().capture.mciMethod == 281;
    file.tasks = Cap().tasks;
    const std::vector<uint8_t> bytes = WriteBatchFile(file);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return out && out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) &&
           out.flush();
}
