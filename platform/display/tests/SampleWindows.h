#pragma once
// The windows of the X11 sample, built the same way by the sample program on
// a real screen and by the tests under the test driver: a main window with a
// menu, an edit, a button, a check box, a list box and a combo box; a pattern
// child that paints a pattern, shows a resource cursor, accepts files and
// logs its input; a child that does not accept files; a child that drags
// files out; an owned tool window; a modal dialog from the menu; copy and
// paste of text, a picture and a sound.
//
// Every input and activation message of the sample's windows is logged as
// "<window> <message> <wParam> <lParam>" (hex, window handles by name, no
// times), and what the menu commands did as lines of their own.

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/user/User.h"

namespace sample {

using LogSink = std::function<void(const std::string& line)>;

struct Windows {
    HWND main = nullptr;
    HWND edit = nullptr;
    HWND button = nullptr;
    HWND check = nullptr;
    HWND list = nullptr;
    HWND combo = nullptr;
    HWND pattern = nullptr;
    HWND refuse = nullptr;
    HWND drag = nullptr;
    HWND tool = nullptr;
};

// `instance` holds the sample's resources; `dragFiles` are what the drag
// child drags out.
// `origin` is where the main window goes; the sample logs the screen's size
// and work area ("screen <width> <height> work <left> <top> <right> <bottom>")
// first. With `toolFirst` the tool window is shown (and made active) before
// the main window, which is shown maximised, as a program shows its panels
// while it starts.
Windows Create(HINSTANCE instance, LogSink log, const std::vector<std::string>& dragFiles = {},
               POINT origin = {40, 40}, bool toolFirst = false);
const Windows& Current();
// The name of a window of the sample ("main", "pattern", ...), "0" for none.
std::string NameOf(HWND hwnd);
// The message's name ("WM_LBUTTONDOWN") or its number.
std::string MessageName(UINT message);

// What the sample copies: its text (CR LF line ends, one Latin-1 byte), its
// picture (a 24-bit DIB of 64 x 48) and its sound (a RIFF wave block).
std::string SampleText();
std::vector<uint8_t> SamplePicture();
std::vector<uint8_t> SampleSound();
// A 32-bit FNV-1a hash, for logging data compactly.
uint32_t Hash(const void* data, size_t size);

} // namespace sample
