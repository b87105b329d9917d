#pragma once
// Input scripts: a program run without anybody at the screen (CI, demos)
// reads KINOVIA_INPUT_SCRIPT=<file> at its first idle moment and plays the
// steps as a user would give them, one a line ('#' starts a comment,
// $NAME or ${NAME} is taken from the environment):
//   wait <title>        a visible top-level window of that title appears
//   gone <title>        no such window is visible any more
//                       ('*' stands for any characters: "Movimill*", "*% done")
//   key <keys>          keys pressed in turn: F9, Ctrl+O, Alt+F4, Enter...
//   type <text>         the text typed
//   click <control>     a click at the middle of a control, named by its
//                       class library name, its caption or "#id"
//   drag <control> <x>,<y> <x>,<y>
//                       the left button pressed at the first point of the
//                       control, the mouse moved to the second and released
//                       there (client pixels, or "50%" of its width or height)
// Pointer steps at pixels of a window's client area, the window named first
// (as "click" names a control) or, without a name, the active window (while
// the button is held: the window it was pressed in):
//   press [<window>] <x> <y>     the left button pressed there
//   move [<window>] <x> <y>      the mouse moved there
//   release [<window>] <x> <y>   the left button released there
//   click [<window>] <x> <y>     moved there, pressed and released
//   dblclick [<window>] <x> <y>  two clicks there within the double-click time
//   drag [<window>] <x1> <y1> <x2> <y2> [<moves>]
//                       pressed at the first point, moved in <moves> equal
//                       steps (4 at first) to the second, released there
// Each may hold modifier keys for its own input: "click+Shift 10 20",
// "drag+Ctrl+Alt 0 0 50 50". A press (or click) near the last one within the
// double-click time waits until it cannot make a double click.
//   keydown <key>       a key pressed and held while the next steps run
//   keyup <key>         a held key released
//   set <control> <text> the control's text replaced, as typed (in a list or
//                       a drop-down list: the item of that text chosen)
//   menu <path>         a menu command by its captions: "File>Exit"
//   choose <item>       an item of the popup menu that is open
//   answer <button>     the next message box answered; its text is printed
//   snapshot <png>      the active window's pixels saved as PNG (after input,
//                       once the program has drawn what it started, or 1 s)
//   sleep <ms>          a pause
//   timeout <s>         how long a step may wait (30 s at first)
// Each step waits until the program has taken the input of the step before.
// Steps that look for something wait for it up to the timeout. A step that
// fails, a message box that no "answer" expects, or a program that keeps
// running after the last step for longer than the timeout prints the step
// and the visible windows on stderr and ends the program with status 3.

#include <functional>
#include <string>
#include <vector>

#include "platform/user/UserTypes.h"

namespace kn {

struct ScriptStep {
    int line = 0;
    std::string verb;     // lower case, without its modifiers
    bool shift = false, control = false, alt = false; // "+Shift", "+Ctrl", "+Alt"
    std::string argument; // the rest, variables substituted
    std::string source;   // the line as written, for messages
};

// Parses a script; on a bad line (an unknown step, a missing argument, an
// unset variable) returns false with a message naming the line.
KN_EXPORT bool ParseInputScript(const std::string& text, std::vector<ScriptStep>& steps,
                                std::string& error);

// A key of a "key" step: the virtual key and the modifiers held with it.
struct ScriptKey {
    UINT virtualKey = 0;
    bool control = false, alt = false, shift = false;
};
// "Ctrl+O Tab F9" → its keys; false on a name it does not know.
KN_EXPORT bool ParseScriptKeys(const std::string& text, std::vector<ScriptKey>& keys);

// A "drag" step's argument: the control's name and two points, each
// coordinate in pixels or, with '%', in hundredths of the control's width or
// height (percent set). False when it is not of that form.
struct ScriptDragPoint {
    double x = 0, y = 0;
    bool xPercent = false, yPercent = false;
};
KN_EXPORT bool ParseScriptDrag(const std::string& argument, std::string& control, ScriptDragPoint& from,
                               ScriptDragPoint& to);

// A pointer step's argument: the window (empty for the active one), its
// points in client pixels (one; two for a drag) and a drag's moves. False
// when the coordinates are missing or not whole numbers.
struct ScriptPixels {
    std::string window;
    std::vector<POINT> points;
    int moves = 4;
};
KN_EXPORT bool ParseScriptPixels(const std::string& verb, const std::string& argument, ScriptPixels& pixels);

// Where a named control is: the window that receives its clicks and the
// middle of it in that window's client coordinates.
struct ScriptControl {
    HWND window = nullptr;
    POINT at{};
    bool enabled = true;
};
// A class library that knows its controls by name tells the script where
// they are; the window layer itself finds controls by caption and "#id".
using ScriptControlFinder = std::function<bool(const std::string& name, ScriptControl& found)>;
KN_EXPORT void SetScriptControlFinder(ScriptControlFinder finder);

// Starts playing a script on this thread (what the first idle moment does
// with KINOVIA_INPUT_SCRIPT); a script that cannot be read or parsed ends
// the program with status 3.
KN_EXPORT void StartInputScript(const std::string& path);

namespace user {
// Called by the message loops when they are about to wait.
void StartInputScriptAtIdle();
// Called by the message loops without a filter when they are about to wait
// and have no idle work left: a script playing on this thread takes its
// next look. True when it did (the loop looks at its queue again).
bool RunInputScriptAtIdle();
// How often this thread's loops have gone to wait with nothing left to do.
unsigned IdleWaits();
} // namespace user

} // namespace kn
