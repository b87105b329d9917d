#pragma once
// The suite's time controls: the key-frame ruler "CoolFramer40" and the
// position slider "CoolMover40". Both classes are global classes of this
// library, registered by coolRegisterClasses.
//
// The ruler shows the frames 0 ... end position of a key sequence with its
// keys, and a position. It edits the sequence it is given in place (the key
// array and option records are replaced as keys come and go, through the
// sequence's option procedure), and tells its parent with WM_COMMAND: the
// control's id in the low word of wParam, a notification code in the high
// word, lParam its current-key record (COOLFRAMERKEY).
//   Mouse: a press or drag on the ruler moves the position.
//   Keys:  Left/Right one frame, Home/End the first and last frame,
//          Page Up/Page Down to the key before/after; Insert adds a key at
//          the position (the options there), Delete removes the key at the
//          position (not the first or last); Ctrl+Left/Ctrl+Right move the
//          key at the position one frame (not the first or last, never onto
//          or past a neighbour); Ctrl+C copies the options at the position,
//          Ctrl+V sets them in the key at the position (adding one there).
//
// The slider shows a position in 0 ... range with a thumb; a press, drag or
// arrow key moves it and tells the parent with WM_COMMAND of its id and the
// position in lParam (top bit clear).

#include "platform/suite/coolctl/CoolKeys.h"
#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

#define COOLFRAMER_CLASS "CoolFramer40"
#define COOLMOVER_CLASS "CoolMover40"

// Slider messages.
#define CMM_SETRANGE 1139 // w 1 (redraw), l = highest position
#define CMM_SETPOS 1140   // w 1 (redraw), l = position (no notification)
#define CMM_GETPOS 1141   // returns the position

// Ruler messages.
#define CFM_SETKEYSEQ 1142 // l = DSKEYSEQ* to show and edit; position 0
#define CFM_GETKEYSEQ 1143 // returns the DSKEYSEQ* it edits
#define CFM_SETPOS 1144    // w 1: move silently; w 0x10001: move and notify; l = frame
#define CFM_GETCURRENT 1145 // returns the COOLFRAMERKEY*
#define CFM_SETFIELD 1146  // w = size << 16 | offset, l = the value's address:
                           // that field set in every key's option record
#define CFM_SETPOS_NOTIFY 0x10001

// Ruler notification codes (high word of WM_COMMAND's wParam).
#define CFN_MOVED 0
#define CFN_KEYSEDITED 10

// The ruler's current-key record (lParam of its notifications).
typedef struct tagCOOLFRAMERKEY {
    DSKEY key;      // time = the position; options = the key's record there,
                    // between keys the options interpolated at the position
    int keyIndex;   // the key at the position, or -1 between keys
    DSKEYSEQ* seq;  // the sequence the ruler edits
} COOLFRAMERKEY;

// Registers both classes (once; later calls do nothing). TRUE when they are there.
KN_EXTERN_C BOOL coolRegisterClasses();
