#pragma once
// capdesk's help: the topic of each menu command, which help window and
// call a context opens, the contexts of the bars under the cursor, and the
// addresses the web links may open.

#include <string>

namespace capdesk {

// The help context after the menu item `command` was highlighted: its
// topic + 2000 (topics of 60000 and more as they are); 0 for the capture
// driver items; `previous` for items without a topic.
int MenuHelpContext(int command, int previous);

// How a context is opened: the window name after the help file (">main",
// ">m" or none) and the call (HELP_CONTEXT, HELP_CONTEXTPOPUP, HELP_FINDER).
struct HelpCall {
    std::string window;
    unsigned command = 0;
    unsigned long data = 0;
};
HelpCall HelpCallFor(int context);

// The context of the standard tool bar's item at `position` (0 to 15; 0
// for a separator), and of a control bar button by its command.
int ToolBarHelpContext(int position);
int ControlBarHelpContext(int command);
inline constexpr int kHelpToolBarGap = 3020;
inline constexpr int kHelpControlBarGap = 3021;
inline constexpr int kHelpShuttle = 5022;

// Whether a web link's address may be handed to the desktop's opener:
// only http and https addresses, without blanks or control characters.
bool IsWebAddress(const std::string& address);

}  // namespace capdesk
