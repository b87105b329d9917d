#pragma once
// The calibration library: the "Color Calibration" dialogs with a
// vectorscope and a waveform monitor of one line of a frame, a colour
// adjustment of hue, saturation, brightness and contrast, and a table of
// adjustment records under 1-based handles.
//
// Frames are packed 24-bit device-independent bitmaps in movable memory:
// the information header (its size field gives the offset of the pixels),
// then rows bottom-up, each padded to 4 bytes, pixel bytes blue, green, red.
// The host hands frames over through its frame callback.

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

// Callback codes.
#define CALIB_DESCRIBE                                                                                       \
    2 // pointer: 1064-byte buffer for the header and 256 colours;
      // extra: the adjustment dialog's int for the frame count
#define CALIB_BEGIN 3
#define CALIB_GRAB 4 // pointer: receives the frame; extra: the adjustment dialog's position
#define CALIB_END 5
#define CALIB_CLOSED 6 // the capture dialog was closed
#define CALIB_HELP 7
#define CALIB_CLOSING 8 // a dialog is closing

// The host's frame callback; nonzero means success.
typedef LONG(CALLBACK* CALIBRATEGRABPROC)(int code, void* pointer, void* extra);

// An adjustment record, 20 bytes.
typedef struct tagCALIBATTR {
    LONG nEnable;     // dialog result: 1 when any value is not 0; table: 1 marks a used slot
    LONG nHue;        // -180 .. 180 degrees
    LONG nSaturation; // -100 .. 100 percent
    LONG nBrightness; // -100 .. 100 percent
    LONG nContrast;   // -100 .. 100 percent
} CALIBATTR, *LPCALIBATTR;
static_assert(sizeof(CALIBATTR) == 20, "CALIBATTR is 20 bytes");

// The modeless capture dialog "VC_CALIBRATE" owned by `parent`: its window,
// or 0 without a callback, when the callback cannot describe the frame (or
// describes one without lines or width) or the dialog cannot be made. A
// dialog already open is brought to the top and returned.
KN_EXTERN_C HWND VCCalibrateCreate(HWND parent, CALIBRATEGRABPROC proc);
// The modal adjustment dialog "VE_CALIBRATE" over the record: 1 OK (the
// record is updated), 2 Cancel, -1 when a frame did not arrive, 0 when it
// cannot run (no callback, no frame description, a dialog already open).
KN_EXTERN_C int VECalibrateCreate(HWND parent, CALIBRATEGRABPROC proc, LPCALIBATTR attr);
// The frame size may have changed: asks the callback, and with a new size
// selects line 0 and grabs a new frame.
KN_EXTERN_C void CalibrateDimChanged();
// Closes the open dialog: how 1 destroys it at once, any other value sends
// it the close message. 0 when no dialog is open.
KN_EXTERN_C int CalibrateClose(INT_PTR how);

// Adjusts a 24-bit bottom-up frame into another of the same size. 1 on
// success; 0, with the target untouched, for frames of another kind or
// size or without memory.
KN_EXTERN_C int CalibrateApply(const BITMAPINFOHEADER* source, BITMAPINFOHEADER* target,
                               const CALIBATTR* attr);

// Keeps a copy of the record: its handle (1-based), 0 when the table cannot grow.
KN_EXTERN_C int CalibrateSetAttribute(const CALIBATTR* attr);
// Copies the record of a handle out: 1, or 0 for handle 0 or one beyond the table.
KN_EXTERN_C int CalibrateGetAttribute(int handle, LPCALIBATTR attr);
// Frees a handle for reuse: 1, or 0 for handle 0 or one beyond the table.
KN_EXTERN_C int CalibrateFreeAttribute(int handle);
