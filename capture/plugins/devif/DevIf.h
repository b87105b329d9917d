#pragma once
// The deck-control plug-in interface: a ".dev" module with one entry point,
// DevProc, that the device manager calls with a message number and the
// message's record. Records are laid out byte for byte as the plug-ins and
// their hosts exchange them; the time code word and its conversions are
// shared by the plug-ins, the device manager and the capture program.

#include <cstddef>
#include <cstdint>

#include "platform/base/Types.h"

extern "C" {

// Messages of DevProc.
enum : uint32_t {
    DEVMSG_INIT = 0,
    DEVMSG_APPLY = 1,
    DEVMSG_GETINFO = 2,
    DEVMSG_GETSTATUS = 3,
    DEVMSG_GETCAPS = 4,
    DEVMSG_OPTIONS = 5,
    DEVMSG_UNINIT = 6,
    DEVMSG_EXECUTE = 7,
    DEVMSG_TRANSMIT = 8,
    DEVMSG_DEVICECHANGE = 9,
};

// Codes of the host's callback.
enum : int32_t {
    DEVCB_DONE = 2000, // the transport came to rest, a cue point or a range end was reached
    DEVCB_GONE = 2001, // the device or its medium is gone
    DEVCB_BACK = 2002, // the device or its medium is back
    DEVCB_POLL = 2003, // sent while the plug-in waits inside a call
    DEVCB_GONE_CAPTURE = 2004,
};

// Status queries (DEVSTATUSREC offset 0).
enum : int32_t {
    DEVQ_TRANSPORT = 0,
    DEVQ_ENDPOSITION = 1,
    DEVQ_READY = 2,
    DEVQ_TIMECODE = 3,
    DEVQ_FRAMERATE = 4,
    DEVQ_TIMEFORMAT = 5,
    DEVQ_PREROLL = 6,
};

// Transport states.
enum : int32_t {
    DEVST_NONE = 0,
    DEVST_STOPPED = 1,
    DEVST_PLAYING = 2,
    DEVST_PAUSED = 3,
    DEVST_FASTFORWARD = 4,
    DEVST_REWINDING = 5,
    DEVST_RECORDING = 6,
    DEVST_NOMEDIUM = 8,
};

// Transport commands (DEVEXECREC offset 0).
enum : int32_t {
    DEVCMD_STOP = 1,
    DEVCMD_PLAY = 2,
    DEVCMD_PLAYRANGE = 3,
    DEVCMD_PAUSE = 4,
    DEVCMD_FASTFORWARD = 5,
    DEVCMD_REWIND = 6,
    DEVCMD_GOTOWAIT = 7,
    DEVCMD_GOTO = 8,
    DEVCMD_STEPFORWARD = 9,
    DEVCMD_STEPBACK = 10,
    DEVCMD_LOAD = 12,
    DEVCMD_EJECT = 13,
    DEVCMD_SHUTTLE = 14,
    DEVCMD_RECORD = 15,
    DEVCMD_RECORDPAUSE = 16,
    DEVCMD_CUEROLL = 17,
};

// Capability bits the hosts act on (message 4).
enum : uint32_t {
    DEVCAP_CUEROLL = 0x00008000,
    DEVCAP_PLAYRANGE = 0x00020000,
    DEVCAP_EJECT = 0x00040000,
    DEVCAP_LOAD = 0x00080000,
    DEVCAP_SHUTTLE = 0x00200000,
    DEVCAP_STEPCAPTURE = 0x00400000,
    DEVCAP_GOTO = 0x00800000,
    DEVCAP_RANGECAPTURE = 0x08000000,
};

// Time formats (DEVINFOREC, query 5).
enum : int32_t {
    DEVTF_NTSC_NDF = 0,
    DEVTF_NTSC_DF = 1,
    DEVTF_PAL = 2,
};

// hours << 24 | minutes << 16 | seconds << 8 | frames, each a plain number.
typedef uint32_t DEVTIMECODE;

typedef int32_t (*DEVCALLBACK)(int32_t code);
typedef int32_t (*DEVPROC)(uint32_t message, void* record);

// The description resource every plug-in carries: type "TEXT", this id,
// language 1033; "PLUG_IN", a 16-bit little-endian length, the text.
#define DEV_DESCRIPTION_TYPE "TEXT"
#define DEV_DESCRIPTION_ID 1408
#define DEV_DESCRIPTION_LANGUAGE 1033

// Message 0. The window and the callback are the host's own (native).
typedef struct DEVINITREC {
    HWND owner;
    DEVCALLBACK callback;
} DEVINITREC;

// Message 2: the plug-ins write the first 392 bytes; hosts pass 416.
typedef struct DEVINFOREC {
    char name[128];
    char description[256];
    int32_t timeFormat;
    int32_t frameRate;
    uint8_t reserved[24];
} DEVINFOREC;
#define DEVINFOREC_WRITTEN 392

// Messages 3 and 4.
typedef struct DEVSTATUSREC {
    int32_t query;
    int32_t unused;
    int32_t answer;
} DEVSTATUSREC;

// Message 7.
typedef struct DEVEXECREC {
    int32_t command;
    uint32_t arg1; // a DEVTIMECODE, or a signed shuttle speed
    uint32_t arg2; // the out point of DEVCMD_PLAYRANGE
} DEVEXECREC;

// Message 8: the host allocates 300 bytes and zeroes them.
typedef struct DEVTRANSMITREC {
    char path[260];
    int32_t reserved;
    int32_t record;
    int32_t type1;
    uint8_t pad[28];
} DEVTRANSMITREC;

// Message 9.
typedef struct DEVCHANGEREC {
    int32_t arrived;
} DEVCHANGEREC;

// Message 5: the parent window of the options dialog.
typedef struct DEVOPTIONSREC {
    HWND parent;
} DEVOPTIONSREC;

// The device manager's init record, 824 bytes, zero-filled.
typedef struct DEVMGRINITREC {
    HWND owner;
    char programFolder[260];
    char iniFile[260];
    char plugin[260];
    int32_t (*callback)(int32_t code);
    uint8_t reserved[824 - sizeof(HWND) - 780 - 4 - sizeof(void*)];
} DEVMGRINITREC;

} // extern "C"

static_assert(sizeof(DEVINFOREC) == 416 && offsetof(DEVINFOREC, timeFormat) == 384 &&
              offsetof(DEVINFOREC, frameRate) == 388);
static_assert(sizeof(DEVSTATUSREC) == 12 && offsetof(DEVSTATUSREC, answer) == 8);
static_assert(sizeof(DEVEXECREC) == 12 && offsetof(DEVEXECREC, arg2) == 8);
static_assert(sizeof(DEVTRANSMITREC) == 300 && offsetof(DEVTRANSMITREC, record) == 264 &&
              offsetof(DEVTRANSMITREC, type1) == 268);
static_assert(sizeof(DEVMGRINITREC) == 824);

namespace devif {

// The four fields of a time code word, top byte first.
struct TimeCodeParts {
    int hours, minutes, seconds, frames;
};

KN_EXPORT DEVTIMECODE MakeTimeCode(int hours, int minutes, int seconds, int frames);
KN_EXPORT TimeCodeParts SplitTimeCode(DEVTIMECODE tc);
// Frames from 00:00:00:00 at `rate` frames a second; the drop-frame format
// skips frames 00 and 01 of every minute after the first (120 an hour).
KN_EXPORT int64_t TimeCodeToFrames(DEVTIMECODE tc, int rate, int timeFormat);
// Milliseconds of the time code; drop frames are not counted.
KN_EXPORT int64_t TimeCodeToMs(DEVTIMECODE tc, int rate);
// The time code of `ms` milliseconds; in drop-frame format a time at the
// start of a minute after the first moves past the skipped frame numbers.
KN_EXPORT DEVTIMECODE MsToTimeCode(int64_t ms, int rate, int timeFormat);
// "hh:mm:ss:ff" (11 characters and the terminator) into `text`.
KN_EXPORT void TimeCodeText(DEVTIMECODE tc, char text[12]);

} // namespace devif
