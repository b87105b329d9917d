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
//   set <control> <text> the control's text replaced, as typed (in a list or
//                       a drop-down list: the item of that text chosen)
//   menu <path>         a menu command by its captions: "File>Exit"
//   choose <item>       an item of the popup menu that is open
//   answer <button>     the next message box answered; its text is printed
//   snapshot <png>      the active window's pixels saved as PNG
//   sleep <ms>          a pause
//   timeout <s>         how long a step may wait (30 s at first)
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
    std::string verb;     // lower case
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
} // namespace user

} // namespace kn
