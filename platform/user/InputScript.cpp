/*
 * Plays a text script against the running program, as a user at keyboard and mouse would, and ends
 * the process with an error when the program does not follow. The text is first parsed whole into
 * steps, so a bad line is reported before the script gives input. A hidden window's timer, and the
 * thread's idle time, then call the runner's tick, which tries the current step until it is done
 * or its timeout passes. Steps that give input end the tick, so the program's message loop can
 * take it before the next step looks.
 */
#include "platform/user/InputScript.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/kernel/Threads.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/InputInjection.h"
#include "platform/user/MenuState.h"
#include "platform/user/Menus.h"
#include "platform/user/Messages.h"
#include "platform/user/Modal.h"
#include "platform/user/Snapshot.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Timers.h"
#include "platform/user/Window.h"
#include "platform/user/WindowManager.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/ListBox.h"

namespace kn {

namespace {

constexpr int kFailStatus = 3;
// How often the script looks at the program: at once after a step is done
// (the next one is often ready: a dialog the last click opened), then less
// and less often while the step waits, at least every 15 ms, so a long wait
// leaves the program its time.
constexpr UINT kTickMs = 15;
constexpr UINT kQuickTickMs = 1;
constexpr DWORD kDefaultTimeoutMs = 30000;
// How long a snapshot waits for the program to settle after input.
constexpr ULONGLONG kSettleMs = 1000;

// Steps are compared after lower-casing, so entries must be lower case. A new entry also needs a
// branch in ScriptRunner::Execute: with only the entry here the step parses and then fails as
// unknown while the script runs.
const char* const kVerbs[] = {"wait",    "gone",    "key",      "type",     "click",  "drag",
                              "set",     "menu",    "choose",   "answer",   "snapshot", "sleep",
                              "timeout", "press",   "move",     "release",  "dblclick", "keydown",
                              "keyup"};
// The steps that may hold modifier keys ("click+Shift").
const char* const kPointerVerbs[] = {"press", "move", "release", "click", "dblclick", "drag"};

bool IsPointerVerb(const std::string& verb) {
    return std::find(std::begin(kPointerVerbs), std::end(kPointerVerbs), verb) != std::end(kPointerVerbs);
}

// The '\r' counts as a blank because the script is read in binary mode, where a line ending in CR
// LF keeps its CR after getline. Text of blanks alone gives an empty string; without that test,
// substr would get npos as its start and throw.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
    // The cast to unsigned char is needed: tolower is undefined for negative values, which
    // characters above 127 are where char is signed.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A caption as the user reads it: no '&' marks ("&&" is one '&') and no
// shortcut text after a tab.
std::string Readable(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        char c = caption[i];
        if (c == '\t')
            break;
        if (c == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&')
                out += caption[++i];
            continue;
        }
        out += c;
    }
    return out;
}

bool SameText(const std::string& a, const std::string& b) {
    return Lower(a) == Lower(b);
}

// '*' in a title stands for any run of characters ("Movimill*", "*% done");
// everything else must be equal.
bool TitleMatches(const std::string& pattern, const std::string& title) {
    size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < title.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == title[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string WindowText(HWND hwnd) {
    int n = GetWindowTextLengthA(hwnd);
    // One character more than the length, for the terminating null that GetWindowTextA writes. The
    // string is then cut to the count really copied, as the text may have become shorter between
    // the two calls.
    std::string s(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    int got = GetWindowTextA(hwnd, s.data(), static_cast<int>(s.size()));
    s.resize(static_cast<size_t>(std::max(got, 0)));
    return s;
}

std::string ClassOf(HWND hwnd) {
    char name[128] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

BOOL CALLBACK CollectTop(HWND hwnd, LPARAM lParam) {
    auto* list = reinterpret_cast<std::vector<HWND>*>(lParam);
    if (IsWindowVisible(hwnd))
        list->push_back(hwnd);
    return TRUE;
}

// The visible top-level windows, the active one first.
std::vector<HWND> VisibleWindows() {
    std::vector<HWND> all;
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&all));
    HWND active = GetActiveWindow();
    auto it = std::find(all.begin(), all.end(), active);
    // The rotation brings the active window to the front and leaves the others in their order:
    // with C active, A B C becomes C A B. Searches that take the first match therefore prefer the
    // active window.
    if (it != all.end())
        std::rotate(all.begin(), it, it + 1);
    return all;
}

// Takes hidden children as well, so the callers have to test visibility themselves.
BOOL CALLBACK CollectChild(HWND hwnd, LPARAM lParam) {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
    return TRUE;
}

// The finder lives inside the function so that it is constructed on first use, whatever the order
// in which other static objects are set up. It is empty until SetScriptControlFinder fills it,
// which FindControl tests before calling.
ScriptControlFinder& Finder() {
    static ScriptControlFinder finder;
    return finder;
}

// A control of a visible window by "#id" or by caption.
bool FindByWindow(const std::string& name, ScriptControl& found) {
    // A lone "#" has no number after it and is taken as a caption.
    bool byId = name.size() > 1 && name[0] == '#';
    int id = byId ? std::atoi(name.c_str() + 1) : 0;
    for (HWND top : VisibleWindows()) {
        std::vector<HWND> children;
        EnumChildWindows(top, CollectChild, reinterpret_cast<LPARAM>(&children));
        for (HWND c : children) {
            if (!IsWindowVisible(c))
                continue;
            // Both sides go through Readable, so a script may write "OK" or "&OK" for the same
            // button. The comparison ignores case; the first visible match wins, with the active
            // window's children looked at first.
            bool match = byId ? GetDlgCtrlID(c) == id : SameText(Readable(WindowText(c)), Readable(name));
            if (!match)
                continue;
            RECT r{};
            GetClientRect(c, &r);
            found.window = c;
            // The middle of the client area, in client coordinates: a button 80 by 24 gives 40,
            // 12. Click turns it into screen coordinates just before use, so a window that has
            // moved in the meantime is still hit.
            found.at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            found.enabled = IsWindowEnabled(c) != FALSE;
            return true;
        }
    }
    return false;
}

// The program's own finder is asked first and so can take over a name that a child window also
// has. `found` holds a result only when this returns true.
bool FindControl(const std::string& name, ScriptControl& found) {
    if (Finder() && Finder()(name, found))
        return true;
    return FindByWindow(name, found);
}

struct KeyName {
    const char* name;
    UINT key;
};
// Names are in lower case because ParseOneKey lower-cases the word before it looks here.
const KeyName kKeyNames[] = {
    {"enter", VK_RETURN},   {"return", VK_RETURN}, {"esc", VK_ESCAPE},     {"escape", VK_ESCAPE},
    {"tab", VK_TAB},        {"space", VK_SPACE},   {"backspace", VK_BACK}, {"delete", VK_DELETE},
    {"del", VK_DELETE},     {"insert", VK_INSERT}, {"ins", VK_INSERT},     {"home", VK_HOME},
    {"end", VK_END},        {"pageup", VK_PRIOR},  {"pgup", VK_PRIOR},     {"pagedown", VK_NEXT},
    {"pgdn", VK_NEXT},      {"up", VK_UP},         {"down", VK_DOWN},      {"left", VK_LEFT},
    {"right", VK_RIGHT},    {"shift", VK_SHIFT},   {"ctrl", VK_CONTROL},   {"control", VK_CONTROL},
    {"alt", VK_MENU},
};

bool ParseOneKey(const std::string& word, ScriptKey& key) {
    std::string rest = word;
    for (;;) {
        // Takes modifiers off the front one at a time. For "Ctrl++" the first round removes
        // "Ctrl+" and leaves "+", where the plus is the last character and ends the loop. "Ctrl+"
        // alone also ends it, and then fails because no key has that name.
        size_t plus = rest.find('+');
        // "Ctrl++" is Ctrl with the plus key.
        if (plus == std::string::npos || plus + 1 >= rest.size())
            break;
        std::string mod = Lower(rest.substr(0, plus));
        if (mod == "ctrl" || mod == "control")
            key.control = true;
        else if (mod == "alt")
            key.alt = true;
        else if (mod == "shift")
            key.shift = true;
        else
            return false;
        rest = rest.substr(plus + 1);
    }
    std::string name = Lower(rest);
    if (name.empty())
        return false;
    if (name.size() == 1) {
        unsigned char c = static_cast<unsigned char>(rest[0]);
        // Letters and digits are their own key codes in upper case. The case written adds no
        // Shift: "a" and "A" press the same key, and a capital needs "Shift+A".
        if (std::isalnum(c)) {
            key.virtualKey = static_cast<UINT>(std::toupper(c));
            return true;
        }
        bool shift = false;
        if (!user::KeyForChar(c, &key.virtualKey, &shift))
            return false;
        // The layout may need Shift for this character; it is added to what the word asked for and
        // does not replace it, so a written "Shift+" is kept.
        key.shift = key.shift || shift;
        return true;
    }
    // The test for a digit keeps other short words that start with 'f' out of here. A single "f"
    // was already handled above as the letter.
    if (name[0] == 'f' && name.size() <= 3 && std::isdigit(static_cast<unsigned char>(name[1]))) {
        int n = std::atoi(name.c_str() + 1);
        if (n < 1 || n > 24)
            return false;
        // F1 gives VK_F1 itself and F24 gives 0x70 + 23 = 0x87, which Input.h has no name for.
        key.virtualKey = static_cast<UINT>(VK_F1 + n - 1);
        return true;
    }
    for (const KeyName& k : kKeyNames)
        if (name == k.name) {
            key.virtualKey = k.key;
            return true;
        }
    return false;
}

// Substitutes $NAME and ${NAME}; "$$" is one '$'. False names the variable
// that is not set.
bool Substitute(const std::string& in, std::string& out, std::string& missing) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '$') {
            out += in[i];
            continue;
        }
        if (i + 1 < in.size() && in[i + 1] == '$') {
            out += '$';
            ++i;
            continue;
        }
        std::string name;
        size_t j = i + 1;
        if (j < in.size() && in[j] == '{') {
            size_t close = in.find('}', j);
            if (close == std::string::npos) {
                missing = in.substr(i);
                return false;
            }
            name = in.substr(j + 1, close - j - 1);
            // Left on the closing brace, because the loop's own ++i steps past it. The form
            // without braces does the same with j - 1, the last character of the name: in "$DIR/x"
            // it stops on the 'R' and the slash is copied next.
            i = close;
        } else {
            while (j < in.size() && (std::isalnum(static_cast<unsigned char>(in[j])) || in[j] == '_'))
                name += in[j++];
            i = j - 1;
        }
        // A '$' with no name after it, as in "$ 5", is treated as a variable that is not set; a
        // literal dollar has to be written "$$".
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (!value) {
            missing = "$" + name;
            return false;
        }
        out += value;
    }
    return true;
}

// Holds the steps and the state carried between them: which step is next, since when it is tried,
// held keys, the pressed button and the last click. All of it is used on the thread that called
// Start, since the timer and the idle call both run there. A step is tried afresh on each tick, so
// whatever must survive a wait has to be a member.
class ScriptRunner {
public:
    explicit ScriptRunner(std::vector<ScriptStep> steps) : steps_(std::move(steps)) {}
    ~ScriptRunner() {
        if (window_)
            DestroyWindow(window_);
    }
    // The window keeps the address of this object and the destructor destroys the window, so a
    // copy would destroy it a second time and its address would be unknown to the timer.
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    void Start() {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = WndProc;
        wc.lpszClassName = "KinoviaInputScript";
        RegisterClassExA(&wc);
        // Created without WS_VISIBLE, so VisibleWindows does not list it and no step can take it
        // for a window of the program.
        window_ = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
        // The timer is set only after this pointer is stored. Messages sent during creation find
        // no runner and go to DefWindowProcA.
        SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        stepStart_ = GetTickCount64();
        SetTimer(window_, 1, kTickMs, nullptr);
    }

    // The thread is about to wait with nothing left to do: a step that
    // waits for the program can look at once instead of at the next tick.
    // Answers whether the script looked (at most once a millisecond).
    bool AtIdle() {
        // The thread test keeps other threads of the program that go idle from running steps: the
        // windows and input state that the steps use belong to the thread that created window_.
        if (busy_ || !window_ || GetWindowThreadProcessId(window_, nullptr) != GetCurrentThreadId())
            return false;
        const ULONGLONG now = GetTickCount64();
        // The clock counts milliseconds, so an equal value means the script has looked in this one
        // already. Without this, a thread going idle over and over could spend its time on the
        // script.
        if (now == lastIdleLook_)
            return false;
        lastIdleLook_ = now;
        Tick();
        return true;
    }

private:
    // What a step tells Run. Done lets the next step follow in the same tick; Input ends the tick;
    // Wait runs the same step again later from its start. A step must therefore return Wait before
    // it injects anything, or the input would be given again on the next try.
    enum class Result { Done, Input, Wait };

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_TIMER)
            if (auto* r = reinterpret_cast<ScriptRunner*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA))) {
                r->Tick();
                return 0;
            }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }

    // Reports the step with its line as written, then the windows on the screen, since a wrong or
    // unexpected window is a common cause. The next_ test is needed because Run also fails after
    // the last step, when there is no step to name.
    [[noreturn]] void Fail(const std::string& why) {
        if (next_ < steps_.size())
            std::fprintf(stderr, "input script: line %d: %s: %s\n", steps_[next_].line,
                         steps_[next_].source.c_str(), why.c_str());
        else
            std::fprintf(stderr, "input script: %s\n", why.c_str());
        std::fprintf(stderr, "visible windows:\n");
        for (HWND w : VisibleWindows()) {
            std::fprintf(stderr, "  \"%s\" (%s)%s\n", WindowText(w).c_str(), ClassOf(w).c_str(),
                         w == GetActiveWindow() ? ", active" : "");
            if (ModalLoop* loop = CurrentModalLoop(); loop && loop->window == w && !loop->text.empty())
                std::fprintf(stderr, "    text: %s\n", loop->text.c_str());
        }
        // _Exit neither flushes streams nor runs destructors, so output still in the buffers, such
        // as the message-box texts that Answer prints, would be lost without these calls.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(kFailStatus);
    }

    // Setting the same timer id again replaces the timer and starts its interval anew. An
    // unchanged interval is left alone so that the running one can finish.
    void SetTick(UINT ms) {
        if (ms == tickMs_)
            return;
        tickMs_ = ms;
        SetTimer(window_, 1, ms, nullptr);
    }
    // After a finished step the interval goes 1, 2, 4, 8 and then stays at 15 ms, as 16 is cut to
    // kTickMs.
    void SlowDown() { SetTick(std::min(kTickMs, tickMs_ * 2)); }

    void Tick() {
        // A step can send messages to the program, and a handler that runs a message loop would
        // deliver the script's timer again. The inner tick is ignored, so a step is never started
        // while another is half done.
        if (busy_)
            return;
        busy_ = true;
        Run();
        busy_ = false;
    }

    void Run() {
        ULONGLONG now = GetTickCount64();
        ModalLoop* loop = CurrentModalLoop();
        // A message box that has ended but is still on the modal stack does not count as open, so
        // the following steps are not held up by it.
        HWND box = loop && loop->kind == ModalKind::MessageBox && !loop->ended ? loop->window : nullptr;
        // Once the answered box is gone or another has taken its place, the mark is cleared. A
        // later box that happens to get the same handle can then be answered too.
        if (box != answered_)
            answered_ = nullptr;
        // Checked before sleeps and waits, so an unexpected box ends the script at once with its
        // text and not after the whole timeout. The box just answered is let through while it
        // closes.
        if (box && box != answered_ && !(next_ < steps_.size() && steps_[next_].verb == "answer")) {
            std::string text = loop->text;
            Fail("a message box that no \"answer\" expects: \"" + text + "\"");
        }
        // The program is expected to end by itself after the last step. stepStart_ was set when
        // that step was done, so it has one full timeout for that.
        if (next_ >= steps_.size()) {
            if (now - stepStart_ > timeoutMs_)
                Fail("the script has ended, but the program still runs after " +
                     std::to_string(timeoutMs_ / 1000) + " s");
            return;
        }
        if (now < sleepUntil_) {
            SlowDown();
            return;
        }
        // Steps that are done without input run in a row here. The bound makes a very long run of
        // them give the thread back to the program; the next tick goes on.
        for (int guard = 0; guard < 1000 && next_ < steps_.size(); ++guard) {
            waiting_.clear();
            // A loop the last input started (a drag, a move) may serve the
            // script's timer before the rest of that input: the next step
            // waits until the program has taken all of it.
            // A snapshot also waits, on the clock of the screen, until the
            // program has done what that input started (idle work, drawing)
            // and waits with nothing left to do; a program that stays busy
            // is taken as it is after a while.
            const bool busy = afterInput_ && steps_[next_].verb == "snapshot" && !user::VirtualTime() &&
                              user::IdleWaits() == idleMark_ && now - stepStart_ < kSettleMs;
            const bool inputWaits = (GetQueueStatus(QS_INPUT) & 0xFFFF) != 0 || busy;
            if (inputWaits)
                waiting_ = "the program to take the input of the step before";
            Result r = inputWaits ? Result::Wait : Execute(steps_[next_], now);
            // The step stays the current one and stepStart_ is not touched, so its timeout covers
            // all tries together. waiting_ is cleared before each try and names the reason of the
            // last one.
            if (r == Result::Wait) {
                if (now - stepStart_ > timeoutMs_)
                    Fail("not done after " + std::to_string(timeoutMs_ / 1000) + " s" +
                         (waiting_.empty() ? std::string() : ": " + waiting_));
                SlowDown();
                return;
            }
            ++next_;
            SetTick(kQuickTickMs);
            stepStart_ = now;
            afterInput_ = r == Result::Input;
            // The count of idle waits at this moment; a snapshot that follows waits until the
            // count differs, which shows that the thread has gone idle since the input.
            idleMark_ = user::IdleWaits();
            // Input is handled by the program before the next step looks.
            if (r == Result::Input || now < sleepUntil_)
                return;
        }
    }

    bool TitleVisible(const std::string& pattern) {
        for (HWND w : VisibleWindows())
            if (TitleMatches(pattern, WindowText(w)))
                return true;
        return false;
    }

    // Modifiers go down in one order and up in the reverse, around a full press of the key, as on
    // a real keyboard. For "Ctrl+Shift+S" that is Ctrl, Shift, S down, then S, Shift, Ctrl up.
    static void PressKeys(const ScriptKey& k) {
        if (k.control)
            user::InjectKey(VK_CONTROL, true);
        if (k.alt)
            user::InjectKey(VK_MENU, true);
        if (k.shift)
            user::InjectKey(VK_SHIFT, true);
        user::InjectKey(k.virtualKey, true);
        user::InjectKey(k.virtualKey, false);
        if (k.shift)
            user::InjectKey(VK_SHIFT, false);
        if (k.alt)
            user::InjectKey(VK_MENU, false);
        if (k.control)
            user::InjectKey(VK_CONTROL, false);
    }

    // Characters the layout has a key for are typed as key strokes, so the program sees the same
    // messages as from a user. For the others the character alone is injected, without a key.
    static void TypeText(const std::string& text) {
        for (unsigned char c : text) {
            UINT vk = 0;
            bool shift = false;
            if (user::KeyForChar(c, &vk, &shift)) {
                PressKeys(ScriptKey{vk, false, false, shift});
            } else {
                user::InjectChar(c);
            }
        }
    }

    // The modifier keys a step asks for that no "keydown" holds: pressed
    // before the step's input and released after it.
    void Modifiers(const ScriptStep& step, bool down) {
        const std::pair<bool, UINT> keys[] = {{step.control, VK_CONTROL}, {step.alt, VK_MENU}, {step.shift, VK_SHIFT}};
        for (int i = 0; i < 3; ++i) {
            // Down takes the list from the front, up from the back, so the key pressed last is
            // released first.
            const auto& [wanted, vk] = keys[down ? i : 2 - i];
            // A key that a "keydown" holds is left alone in both directions; otherwise this step's
            // release would end the hold before its "keyup".
            if (wanted && std::find(held_.begin(), held_.end(), vk) == held_.end())
                user::InjectKey(vk, down);
        }
    }

    // A press at `p` now would make a double click with the last one: soon
    // after it, near it and in the same window (a click on a dialog that
    // opened where the last click was is not one).
    bool MakesDoubleClick(POINT p, ULONGLONG now) const {
        return now - lastClick_ <= GetDoubleClickTime() && WindowFromPoint(p) == lastWindow_ &&
               std::abs(p.x - lastPoint_.x) <= std::max(GetSystemMetrics(SM_CXDOUBLECLK) / 2, 8) &&
               std::abs(p.y - lastPoint_.y) <= std::max(GetSystemMetrics(SM_CYDOUBLECLK) / 2, 8);
    }

    void Pressed(POINT p, ULONGLONG now) {
        lastClick_ = now;
        lastPoint_ = p;
        lastWindow_ = WindowFromPoint(p);
    }

    // The pointer moved to `p`, unless it is there already.
    static void MoveTo(POINT p) {
        POINT at{};
        GetCursorPos(&at);
        if (at.x != p.x || at.y != p.y)
            user::InjectMouse(WM_MOUSEMOVE, p);
    }

    // The window a pointer step's pixels are in; null (with what is missing
    // in waiting_) while there is none.
    HWND PointerWindow(const std::string& name) {
        if (!name.empty()) {
            ScriptControl c;
            if (!FindControl(name, c)) {
                waiting_ = "there is no window \"" + name + "\"";
                return nullptr;
            }
            if (!c.enabled) {
                waiting_ = "\"" + name + "\" is disabled";
                return nullptr;
            }
            return c.window;
        }
        // Lines count from 1, so 0 is free to mean that no button is down.
        if (buttonLine_) {
            if (!IsWindow(pressedIn_))
                Fail("the window the button was pressed in (line " + std::to_string(buttonLine_) + ") is gone");
            return pressedIn_;
        }
        HWND active = GetActiveWindow();
        if (!active || !IsWindowVisible(active)) {
            waiting_ = "there is no active window";
            return nullptr;
        }
        return active;
    }

    // press, move, release, click, dblclick and drag at client pixels.
    Result Pointer(const ScriptStep& step, ULONGLONG now) {
        ScriptPixels px;
        // The result is not tested: Execute comes here only after the same call has succeeded.
        ParseScriptPixels(step.verb, step.argument, px);
        HWND window = PointerWindow(px.window);
        if (!window)
            return Result::Wait;
        std::vector<POINT> at = px.points;
        for (POINT& p : at)
            ClientToScreen(window, &p);
        const std::string& verb = step.verb;
        const bool release = verb == "release", move = verb == "move";
        if (release && !buttonLine_)
            Fail("the button is not down (no press before)");
        if (!release && !move && buttonLine_)
            Fail("the button is still down from line " + std::to_string(buttonLine_) + " (release it first)");
        // Asked only for steps that press the button, and before any input is queued, so waiting
        // leaves nothing behind. The two presses of "dblclick" itself are not affected, as the
        // check is made once for the step.
        if (!release && !move && MakesDoubleClick(at[0], now)) {
            waiting_ = "the double-click time to pass";
            return Result::Wait;
        }
        Modifiers(step, true);
        MoveTo(at[0]);
        if (release) {
            user::InjectMouse(WM_LBUTTONUP, at[0]);
            buttonLine_ = 0;
            pressedIn_ = nullptr;
        } else if (!move) {
            user::InjectMouse(WM_LBUTTONDOWN, at[0]);
            if (verb == "press") {
                // Line and window are stored together and cleared together by "release";
                // PointerWindow and the checks above rely on both being set while the button is
                // down.
                buttonLine_ = step.line;
                pressedIn_ = window;
            } else if (verb == "drag") {
                const POINT a = at[0], b = at[1];
                // Multiplying before dividing keeps the whole-number steps even and makes the last
                // move land exactly on the end point. From x = 10 to 50 in 4 moves the pointer
                // goes to 20, 30, 40 and 50.
                for (int i = 1; i <= px.moves; ++i)
                    user::InjectMouse(WM_MOUSEMOVE, {a.x + (b.x - a.x) * i / px.moves,
                                                     a.y + (b.y - a.y) * i / px.moves});
                user::InjectMouse(WM_LBUTTONUP, b);
            } else {
                user::InjectMouse(WM_LBUTTONUP, at[0]);
                if (verb == "dblclick") {
                    user::InjectMouse(WM_LBUTTONDOWN, at[0]);
                    user::InjectMouse(WM_LBUTTONUP, at[0]);
                }
            }
            // Only steps that press count as the last click, at the point where the button went
            // down and not where a drag let go.
            Pressed(at[0], now);
        }
        Modifiers(step, false);
        return Result::Input;
    }

    // keydown and keyup: a key held while other steps run.
    Result HoldKey(const ScriptStep& step) {
        std::vector<ScriptKey> keys;
        ParseScriptKeys(step.argument, keys);
        // The parser has made sure there is exactly one key without modifiers, so front() exists
        // and nothing else in the list is lost.
        const UINT vk = keys.front().virtualKey;
        auto it = std::find(held_.begin(), held_.end(), vk);
        const bool down = step.verb == "keydown";
        // A wrong pairing is an error in the script that waiting cannot mend, so it fails at once.
        if (down && it != held_.end())
            Fail(step.argument + " is held already");
        if (!down && it == held_.end())
            Fail(step.argument + " is not held (no keydown before)");
        user::InjectKey(vk, down);
        if (down)
            held_.push_back(vk);
        else
            held_.erase(it);
        return Result::Input;
    }

    // Drags inside a named control, with points in client pixels or in percent of its size. A
    // control that is absent or disabled makes the step wait, as it may still appear.
    Result Drag(const ScriptStep& step) {
        std::string name;
        ScriptDragPoint from, to;
        ParseScriptDrag(step.argument, name, from, to);
        ScriptControl c;
        if (!FindControl(name, c) || !c.enabled)
            return Result::Wait;
        RECT r{};
        GetClientRect(c.window, &r);
        auto at = [&](const ScriptDragPoint& d) {
            // A client rectangle starts at 0, 0, so right and bottom are its width and height: 25%
            // in a control 200 wide is x = 50. Fractions are cut off by the cast.
            POINT p = {static_cast<LONG>(d.xPercent ? r.right * d.x / 100.0 : d.x),
                       static_cast<LONG>(d.yPercent ? r.bottom * d.y / 100.0 : d.y)};
            ClientToScreen(c.window, &p);
            return p;
        };
        const POINT a = at(from), b = at(to);
        Modifiers(step, true);
        user::InjectMouse(WM_MOUSEMOVE, a);
        user::InjectMouse(WM_LBUTTONDOWN, a);
        // A few steps on the way, as a hand moves.
        for (int i = 1; i <= 4; ++i)
            user::InjectMouse(WM_MOUSEMOVE, {a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4});
        user::InjectMouse(WM_LBUTTONUP, b);
        Modifiers(step, false);
        // Forgets the last click, so a click that follows on the same spot does not wait for the
        // double-click time.
        lastClick_ = 0;
        return Result::Input;
    }

    Result Click(const ScriptStep& step, ULONGLONG now) {
        ScriptControl c;
        if (!FindControl(step.argument, c))
            return Result::Wait;
        if (!c.enabled)
            return Result::Wait; // it may become enabled; else the timeout says so
        // Taken anew on each try, because the control may have moved or been replaced since the
        // last one.
        POINT p = c.at;
        ClientToScreen(c.window, &p);
        // Two clicks at one place in quick succession would be a double click.
        if (MakesDoubleClick(p, now))
            return Result::Wait;
        Modifiers(step, true);
        user::InjectMouse(WM_MOUSEMOVE, p);
        user::InjectMouse(WM_LBUTTONDOWN, p);
        user::InjectMouse(WM_LBUTTONUP, p);
        Modifiers(step, false);
        Pressed(p, now);
        return Result::Input;
    }

    // Gives a control its value directly: a list gets the item with that text selected, other
    // controls get the text put in. For `set "User name" Ann` the name is what stands between the
    // quotes and the rest is the text; without text an edit field is emptied.
    Result Set(const std::string& argument) {
        // The control is the first word, or a quoted name with blanks.
        std::string name, text;
        if (!argument.empty() && argument[0] == '"') {
            size_t close = argument.find('"', 1);
            if (close == std::string::npos)
                Fail("a quoted control name is not closed");
            name = argument.substr(1, close - 1);
            text = Trim(argument.substr(close + 1));
        } else {
            size_t blank = argument.find_first_of(" \t");
            name = argument.substr(0, blank);
            text = blank == std::string::npos ? std::string() : Trim(argument.substr(blank + 1));
        }
        ScriptControl c;
        if (!FindControl(name, c) || !c.enabled)
            return Result::Wait;
        std::string cls = Lower(ClassOf(c.window));
        if (cls.find("combobox") != std::string::npos) {
            // Starting at -1 searches the whole list from its first item.
            LRESULT index = SendMessageA(c.window, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(text.c_str()));
            if (index < 0)
                Fail("the list has no item \"" + text + "\"");
            SendMessageA(c.window, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            // Selecting by message does not notify the parent in Win32, while a choice made by a
            // user does. The notification is sent here by hand, or the program would not react to
            // the new selection; the list box below needs the same.
            SendMessageA(GetParent(c.window), WM_COMMAND,
                         MAKEWPARAM(GetDlgCtrlID(c.window), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(c.window));
            return Result::Input;
        }
        if (cls.find("listbox") != std::string::npos) {
            LRESULT index = SendMessageA(c.window, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(text.c_str()));
            if (index < 0)
                Fail("the list has no item \"" + text + "\"");
            SendMessageA(c.window, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            SendMessageA(GetParent(c.window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c.window), LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(c.window));
            return Result::Input;
        }
        // As a user would: into the field, everything selected, the text typed over it.
        SetFocus(c.window);
        // 0 to -1 selects all the text, so the next message replaces it and does not insert into
        // it.
        SendMessageA(c.window, EM_SETSEL, 0, -1);
        SendMessageA(c.window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        return Result::Input;
    }

    // The item of `menu` whose caption reads `caption`: its position, or -1.
    static int FindItem(HMENU menu, const std::string& caption) {
        int count = GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i) {
            char text[512] = {};
            GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            if (SameText(Trim(Readable(text)), Trim(Readable(caption))))
                return i;
        }
        return -1;
    }

    // Follows a path such as "File > Export > Image" through the menu bar of each enabled visible
    // window, the active one first. A part that is not found sends the search on to the next
    // window, and the step waits if none has the whole path. A disabled item on the way fails at
    // once.
    Result Menu(const std::string& path) {
        std::vector<std::string> parts;
        std::stringstream ss(path);
        for (std::string part; std::getline(ss, part, '>');)
            parts.push_back(Trim(part));
        for (HWND top : VisibleWindows()) {
            HMENU menu = GetMenu(top);
            if (!menu || !IsWindowEnabled(top))
                continue;
            HMENU owner = menu;
            int index = -1;
            bool found = true;
            for (size_t i = 0; i < parts.size(); ++i) {
                index = FindItem(owner, parts[i]);
                if (index < 0) {
                    found = false;
                    break;
                }
                if (GetMenuState(owner, static_cast<UINT>(index), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED))
                    Fail("\"" + parts[i] + "\" is disabled");
                if (i + 1 < parts.size()) {
                    HMENU sub = GetSubMenu(owner, index);
                    if (!sub) {
                        found = false;
                        break;
                    }
                    // Opening a menu lets the program bring its items up to date.
                    SendMessageA(top, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub),
                                 MAKELPARAM(index, 0));
                    owner = sub;
                }
            }
            if (!found)
                continue;
            if (GetSubMenu(owner, index))
                Fail("\"" + parts.back() + "\" opens a menu; name one of its commands");
            UINT id = GetMenuItemID(owner, index);
            // Posted, so the command runs after this tick has returned. If it opens a dialog with
            // its own message loop, busy_ is false by then and the timer can go on with the script
            // inside that loop.
            PostMessageA(top, WM_COMMAND, MAKEWPARAM(id, 0), 0);
            return Result::Input;
        }
        return Result::Wait;
    }

    // Picks an item of a popup menu that is already open. The step waits for such a menu to
    // appear, but an open one without the item is a failure, since waiting would not add it.
    Result Choose(const std::string& caption) {
        ModalLoop* loop = CurrentModalLoop();
        if (!loop || loop->kind != ModalKind::PopupMenu || !loop->menu)
            return Result::Wait;
        int index = FindItem(loop->menu, caption);
        if (index < 0)
            Fail("the open menu has no item \"" + caption + "\"");
        if (!user::ChooseTrackedMenuItem(GetMenuItemID(loop->menu, index)))
            Fail("\"" + caption + "\" cannot be chosen");
        return Result::Input;
    }

    Result Answer(const std::string& button) {
        ModalLoop* loop = CurrentModalLoop();
        // The box answered last stays on the modal stack until it has taken the click. Without the
        // comparison, two "answer" steps in a row could both go to the first box.
        if (!loop || loop->kind != ModalKind::MessageBox || loop->ended || loop->window == answered_)
            return Result::Wait;
        // A box is read once it is on the screen with its buttons.
        if (!loop->window || !IsWindowVisible(loop->window))
            return Result::Wait;
        std::string text = loop->text;
        std::replace(text.begin(), text.end(), '\r', ' ');
        // The text goes to standard output so that whoever runs the script can compare it. Past
        // this point the step either clicks or fails, so each box is printed once.
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        std::vector<HWND> children;
        EnumChildWindows(loop->window, CollectChild, reinterpret_cast<LPARAM>(&children));
        for (HWND c : children) {
            if (!IsWindowVisible(c) || !SameText(Readable(WindowText(c)), Readable(button)))
                continue;
            // The text of the box is a child window too and could read the same as a button, so
            // the class is checked as well.
            if (Lower(ClassOf(c)) != "button")
                continue;
            RECT r{};
            GetClientRect(c, &r);
            POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            ClientToScreen(c, &p);
            user::InjectMouse(WM_MOUSEMOVE, p);
            user::InjectMouse(WM_LBUTTONDOWN, p);
            user::InjectMouse(WM_LBUTTONUP, p);
            // Marks the box before the queued click has been handled. Until it closes, Run would
            // otherwise see it as a box that nobody expects and fail.
            answered_ = loop->window;
            Pressed(p, GetTickCount64());
            return Result::Input;
        }
        Fail("the message box has no button \"" + button + "\"");
    }

    Result Snapshot(const std::string& path) {
        // The active window is taken if it is visible, otherwise the first visible one. With no
        // window at all the step waits for one.
        HWND target = GetActiveWindow();
        if (!target || !IsWindowVisible(target)) {
            std::vector<HWND> all = VisibleWindows();
            if (all.empty())
                return Result::Wait;
            target = all.front();
        }
        std::error_code ec;
        std::filesystem::path parent = std::filesystem::path(path).parent_path();
        // A path with no folder part has an empty parent, for which there is nothing to create. An
        // error in creating the folder is not reported here; it shows when the file cannot be
        // written.
        if (!parent.empty())
            std::filesystem::create_directories(parent, ec);
        if (!SaveWindowSnapshot(target, path))
            Fail("cannot write the snapshot");
        return Result::Done;
    }

    // Runs one step once. Arguments were checked when the script was parsed, so the parse calls in
    // the steps only read the values out again.
    Result Execute(const ScriptStep& step, ULONGLONG now) {
        const std::string& a = step.argument;
        if (step.verb == "wait")
            return TitleVisible(a) ? Result::Done : Result::Wait;
        if (step.verb == "gone")
            return TitleVisible(a) ? Result::Wait : Result::Done;
        if (step.verb == "key") {
            // All the strokes of one "key" step are queued together, so the program does not get
            // to run between them. Strokes that depend on a window opened by an earlier one belong
            // in a step of their own.
            std::vector<ScriptKey> keys;
            ParseScriptKeys(a, keys);
            for (const ScriptKey& k : keys)
                PressKeys(k);
            return Result::Input;
        }
        if (step.verb == "type") {
            TypeText(a);
            return Result::Input;
        }
        ScriptPixels pixels;
        // "click" and "drag" have two forms. An argument that ends in pixel numbers, as in "click
        // 10 20", goes to Pointer; one that does not, as in "click OK", falls through to the form
        // that names a control.
        if (IsPointerVerb(step.verb) && ParseScriptPixels(step.verb, a, pixels))
            return Pointer(step, now);
        if (step.verb == "click")
            return Click(step, now);
        if (step.verb == "drag")
            return Drag(step);
        if (step.verb == "keydown" || step.verb == "keyup")
            return HoldKey(step);
        if (step.verb == "set")
            return Set(a);
        if (step.verb == "menu")
            return Menu(a);
        if (step.verb == "choose")
            return Choose(a);
        if (step.verb == "answer")
            return Answer(a);
        if (step.verb == "snapshot")
            return Snapshot(a);
        if (step.verb == "sleep") {
            // Only sets the time and is done at once: Run returns early on each tick until then,
            // so the program goes on working during the sleep.
            sleepUntil_ = now + static_cast<ULONGLONG>(std::max(0L, std::atol(a.c_str())));
            return Result::Done;
        }
        if (step.verb == "timeout") {
            // The script gives seconds: "timeout 2.5" makes 2500 ms. The lower bound of 1 ms keeps
            // the value above zero. It holds for all later steps until the next "timeout".
            timeoutMs_ = static_cast<DWORD>(std::max(1.0, std::atof(a.c_str()) * 1000));
            return Result::Done;
        }
        Fail("unknown step");
    }

    std::vector<ScriptStep> steps_;
    // Index of the step to run; equal to the size once the script has ended, so it has to be
    // tested before steps_ is indexed.
    size_t next_ = 0;
    HWND window_ = nullptr;
    ULONGLONG stepStart_ = 0;
    ULONGLONG sleepUntil_ = 0;
    DWORD timeoutMs_ = kDefaultTimeoutMs;
    HWND answered_ = nullptr;
    std::string waiting_; // what the step waits for, for the timeout's message
    std::vector<UINT> held_; // keys held by keydown
    bool afterInput_ = false; // the step before gave input
    unsigned idleMark_ = 0;   // the thread's idle waits when it was given
    int buttonLine_ = 0;     // the line of the press while the button is down
    HWND pressedIn_ = nullptr;
    ULONGLONG lastClick_ = 0;
    // Starts outside the usual screen, so the first click of a script is not near a last one.
    POINT lastPoint_{-1000, -1000};
    HWND lastWindow_ = nullptr;
    bool busy_ = false;
    // Has to match the interval that Start gives the timer, since SetTick skips a change to the
    // value it already has.
    UINT tickMs_ = kTickMs;
    ULONGLONG lastIdleLook_ = 0;
};

// One script per program run.
ScriptRunner* g_runner = nullptr;
bool g_looked = false;

} // namespace

// Keys are separated by blanks: "Ctrl+A Delete" gives two strokes. One unknown word refuses the
// whole text, and so does an empty one; the keys read before it stay in the list, so use them only
// on true.
bool ParseScriptKeys(const std::string& text, std::vector<ScriptKey>& keys) {
    keys.clear();
    std::stringstream ss(text);
    for (std::string word; ss >> word;) {
        ScriptKey k;
        if (!ParseOneKey(word, k))
            return false;
        keys.push_back(k);
    }
    return !keys.empty();
}

// Reads one step per line: the word up to the first blank, perhaps with modifiers, then the
// argument. Stops at the first bad line with a message in `error`, and `steps` then holds only the
// lines before it. Whatever can be checked without the program running is checked here; names of
// controls and windows cannot be.
bool ParseInputScript(const std::string& text, std::vector<ScriptStep>& steps, std::string& error) {
    steps.clear();
    std::stringstream in(text);
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        std::string t = Trim(line);
        // Only a '#' at the start of a line makes a comment, so "click #12" keeps its control
        // number.
        if (t.empty() || t[0] == '#')
            continue;
        ScriptStep step;
        step.line = lineNo;
        // Kept as written, before variables are put in, so messages show the line as it stands in
        // the script.
        step.source = t;
        size_t blank = t.find_first_of(" \t");
        std::string word = t.substr(0, blank);
        std::string raw = blank == std::string::npos ? std::string() : Trim(t.substr(blank + 1));
        auto bad = [&](const std::string& why) {
            error = "input script: line " + std::to_string(lineNo) + ": " + t + ": " + why;
            return false;
        };
        // "click+Shift+Ctrl": the step and the modifiers it holds.
        size_t plus = word.find('+');
        step.verb = Lower(word.substr(0, plus));
        while (plus != std::string::npos) {
            size_t next = word.find('+', plus + 1);
            // For "click+Shift+Ctrl" the first '+' is at 5 and the next at 11, so 11 - 5 - 1 = 5
            // characters give "Shift"; the last modifier runs to the end of the word.
            std::string mod = word.substr(plus + 1, next == std::string::npos ? std::string::npos : next - plus - 1);
            std::string m = Lower(mod);
            if (m == "shift")
                step.shift = true;
            else if (m == "ctrl" || m == "control")
                step.control = true;
            else if (m == "alt")
                step.alt = true;
            else
                return bad("\"+" + mod + "\" is not +Shift, +Ctrl or +Alt");
            plus = next;
        }
        if (std::find(std::begin(kVerbs), std::end(kVerbs), step.verb) == std::end(kVerbs))
            return bad("unknown step \"" + step.verb + "\"");
        if ((step.shift || step.control || step.alt) && !IsPointerVerb(step.verb))
            return bad("only mouse steps hold modifier keys (keydown holds a key)");
        std::string missing;
        // Done after splitting and trimming, so blanks inside a variable's value stay part of the
        // argument and cannot change which step it is.
        if (!Substitute(raw, step.argument, missing))
            return bad(missing + " is not set");
        if (step.argument.empty())
            return bad("it needs an argument");
        if (step.verb == "key") {
            std::vector<ScriptKey> keys;
            if (!ParseScriptKeys(step.argument, keys))
                return bad("a key it does not know");
        }
        ScriptPixels pixels;
        if (step.verb == "drag") {
            std::string control;
            ScriptDragPoint from, to;
            // The control form is tried first, then plain pixels; Execute tries them the other way
            // round. "#5 0,0 10,10" fits only the first form, "0 0 10 10" only the second.
            if (!ParseScriptDrag(step.argument, control, from, to) &&
                !ParseScriptPixels(step.verb, step.argument, pixels))
                return bad("it needs a control and two points x,y, or x1 y1 x2 y2 [moves] in client pixels");
        }
        if ((step.verb == "press" || step.verb == "move" || step.verb == "release" || step.verb == "dblclick") &&
            !ParseScriptPixels(step.verb, step.argument, pixels))
            return bad("it needs x y in client pixels");
        if (step.verb == "keydown" || step.verb == "keyup") {
            std::vector<ScriptKey> keys;
            if (!ParseScriptKeys(step.argument, keys))
                return bad("a key it does not know");
            // This refuses a character that needs Shift on the layout as well, because ParseOneKey
            // sets `shift` for it.
            if (keys.size() != 1 || keys[0].control || keys[0].alt || keys[0].shift)
                return bad("it takes one key (each held key has its own keydown)");
        }
        if (step.verb == "sleep" || step.verb == "timeout") {
            char* end = nullptr;
            double v = std::strtod(step.argument.c_str(), &end);
            // No number at all leaves `end` at the start, and anything after the number leaves it
            // before the terminating null; both are refused, as are negative values.
            if (end == step.argument.c_str() || *end != '\0' || v < 0)
                return bad("it needs a number");
        }
        steps.push_back(std::move(step));
    }
    return true;
}

bool ParseScriptDrag(const std::string& argument, std::string& control, ScriptDragPoint& from,
                     ScriptDragPoint& to) {
    std::istringstream words(argument);
    std::string a, b, extra;
    // Exactly three words are allowed, so a control name with blanks cannot be used in this form.
    // Reading a fourth word has to fail.
    if (!(words >> control >> a >> b) || (words >> extra))
        return false;
    // Reads "40" as pixels and "40%" as percent. The number must fill the whole text and must not
    // be negative, so "4x", "%" and "-3" are refused.
    auto number = [](const std::string& text, double& value, bool& percent) {
        percent = !text.empty() && text.back() == '%';
        const std::string digits = percent ? text.substr(0, text.size() - 1) : text;
        char* end = nullptr;
        value = std::strtod(digits.c_str(), &end);
        return !digits.empty() && end && *end == '\0' && value >= 0;
    };
    auto point = [&](const std::string& text, ScriptDragPoint& p) {
        const size_t comma = text.find(',');
        return comma != std::string::npos && number(text.substr(0, comma), p.x, p.xPercent) &&
               number(text.substr(comma + 1), p.y, p.yPercent);
    };
    return point(a, from) && point(b, to);
}

// Reads the pixel form of a pointer step: an optional window name, then x y, or for a drag x1 y1
// x2 y2 and perhaps the number of moves. The name may hold blanks, so the words are read from the
// right: as many integers as the step takes, and the rest is the name. `pixels` is to be used only
// on true.
bool ParseScriptPixels(const std::string& verb, const std::string& argument, ScriptPixels& pixels) {
    // The words and where each starts: the window's name is kept as written.
    std::vector<std::string> words;
    std::vector<size_t> starts;
    for (size_t at = argument.find_first_not_of(" \t"); at != std::string::npos;
         at = argument.find_first_not_of(" \t", at)) {
        // After the last word find_first_of gives npos, which min turns into the end of the text.
        const size_t end = std::min(argument.find_first_of(" \t", at), argument.size());
        starts.push_back(at);
        words.push_back(argument.substr(at, end - at));
        at = end;
    }
    auto integer = [](const std::string& w, long& v) {
        // strtol alone would also accept a leading '+', so the characters are checked first. Forms
        // such as "1-2" or a lone "-" pass this test but leave `end` before the null and are
        // refused below.
        if (w.empty() || w.find_first_not_of("-0123456789") != std::string::npos)
            return false;
        char* end = nullptr;
        v = std::strtol(w.c_str(), &end, 10);
        return *end == '\0' && v >= -32768 && v <= 32767;
    };
    std::vector<long> numbers;
    for (size_t i = words.size(); i > 0; --i) {
        long v = 0;
        if (!integer(words[i - 1], v))
            break;
        numbers.insert(numbers.begin(), v);
    }
    const bool drag = verb == "drag";
    const size_t least = drag ? 4 : 2, most = drag ? 5 : 2;
    // Too many numbers are accepted only when another word comes before them. "Layer 2 10 20" is a
    // click at 10, 20 in "Layer 2", while "1 2 3" has no name to take the extra number and is
    // refused.
    if (numbers.size() < least || (numbers.size() > most && numbers.size() == words.size()))
        return false;
    const size_t used = std::min(numbers.size(), most);
    // Keeps the last ones, since extra numbers at the front belong to the name.
    numbers.erase(numbers.begin(), numbers.end() - static_cast<long>(used));
    pixels = ScriptPixels{};
    if (words.size() > used)
        pixels.window = Trim(argument.substr(0, starts[words.size() - used]));
    // `least` is 4 for a drag and 2 otherwise, which gives two points or one; a fifth number is
    // left for the moves.
    for (size_t i = 0; i + 1 < least; i += 2)
        pixels.points.push_back({static_cast<LONG>(numbers[i]), static_cast<LONG>(numbers[i + 1])});
    if (used == 5) {
        if (numbers[4] < 1 || numbers[4] > 1000)
            return false;
        pixels.moves = static_cast<int>(numbers[4]);
    }
    return true;
}

// Replaces the finder set before. An empty one leaves only the search by window.
void SetScriptControlFinder(ScriptControlFinder finder) {
    Finder() = std::move(finder);
}

// Loads the script and starts it on the calling thread, which must then run a message loop, as the
// timer and so the steps depend on it. An unreadable file or a bad line ends the process, so a
// test cannot pass without its script.
void StartInputScript(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "input script: cannot read %s\n", path.c_str());
        std::_Exit(kFailStatus);
    }
    std::stringstream ss;
    ss << f.rdbuf();
    std::vector<ScriptStep> steps;
    std::string error;
    if (!ParseInputScript(ss.str(), steps, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::_Exit(kFailStatus);
    }
    // The old runner destroys its window here, before the new one creates its own; steps it had
    // not reached are dropped.
    delete g_runner;
    g_runner = new ScriptRunner(std::move(steps));
    g_runner->Start();
}

namespace user {

// False both when there is no script and when it did not look now, so the caller can go on to wait
// as usual.
bool RunInputScriptAtIdle() {
    return g_runner && g_runner->AtIdle();
}

void StartInputScriptAtIdle() {
    if (g_looked)
        return;
    // Set before anything else, so the environment is looked at once per process, whether it names
    // a script or not.
    g_looked = true;
    const char* path = std::getenv("KINOVIA_INPUT_SCRIPT");
    if (!path || !*path)
        return;
    // Copied first, because the pointer from getenv may no longer be valid after the variable is
    // removed.
    std::string p = path;
    // Programs this one starts do not play the script again.
    unsetenv("KINOVIA_INPUT_SCRIPT");
    StartInputScript(p);
}

} // namespace user

} // namespace kn
