#pragma once
// The playback engine: plays frames and sound that a caller supplies through
// procedures. Frames are drawn into a window with DrawDib, sound goes to the
// one wave-output device of the process, and the picture follows the sound
// (or a millisecond clock when there is no sound, or when every frame must
// be shown). Each playback runs on a thread of its own, which sleeps until
// the next frame is due, a sound buffer is done or a stop arrives.
//
// There are 33 play slots, numbered 1 to 33, made when the library is
// loaded. A slot is reserved by vePlayPrepare, played by vePlay and freed
// by its thread when the playback ends (or by a vePlay that fails).
//
// Sound: the format's block align is taken as channels x whole bytes per
// sample, and bytes per second as rate x block align. One sound buffer holds
// one frame's sound; 15 to 30 are kept queued. When the output device's
// product name is kPlayQueueClockDevice (ignoring case), the position is
// taken from the queue (frames filled minus buffers still playing) instead
// of the device's sample count; the null device takes that name through
// KINOVIA_AUDIO_OUT_NAME.
//
// Reading ahead: the next frame's record is asked for while the frame shown
// is current. Records of a compressed format whose every frame decodes
// alone are read up to kDrawDibAheadFrames ahead instead, copied, and handed
// to DrawDibDecodeAhead, so that DrawDib's workers decode them while earlier
// frames show; frames the clock then passes over are told to the video
// procedure as skipped (-4).
//
// Roll-back frames: a record whose biClrImportant is non-zero is a catch-up
// frame on the way to the frame asked for. It is decoded with DDF_HURRYUP
// (not shown) and the same frame is asked for again.

#include "platform/base/Types.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/mm/MmSystem.h"

constexpr int kPlaySlotCount = 33;
// The device name that makes the position come from the sound queue.
constexpr const char* kPlayQueueClockDevice = "Kinovia Queue Clock";

#define VEPLAY_TABLEFULL 1001
#define VEPLAY_NOTHREAD 3001

// Video procedure: (slot, frame, user 1) gives the frame's record or 0;
// (-1, record, user 1) the packed DIB to draw or 0 when the caller drew it;
// (-2, frame) before drawing, (-3, frame) after; (-4, count) frames that
// were read ahead but passed over by the clock, never shown.
typedef void*(CALLBACK* VePlayVideoProc)(int code, INT_PTR value, void* user);
// Audio procedure: (slot, frame, user 2, byte count in/out, buffer), non-zero
// when sound was delivered.
typedef int(CALLBACK* VePlayAudioProc)(int slot, int frame, void* user, DWORD* bytes, void* buffer);

typedef struct tagVePlayEndInfo {
    int nSlot;
    HWND hOwner;
    HWND hWindow;
    INT_PTR nReserved;
    void* pUser1;
    void* pUser2;
} VePlayEndInfo;
typedef int(CALLBACK* VePlayEndProc)(int slot, VePlayEndInfo* info);

// The first free slot, reserved and cleared; VEPLAY_TABLEFULL when none.
KN_EXTERN_C int WINAPI vePlayPrepare();
// Starts a playback on a reserved slot: the slot number, 0 when refused,
// VEPLAY_NOTHREAD when no thread could be made.
KN_EXTERN_C int WINAPI vePlay(int slot, HWND owner, HWND window, const BITMAPINFOHEADER* video,
                              const WAVEFORMATEX* sound, DWORD frameMicroseconds, VePlayVideoProc videoProc,
                              VePlayAudioProc audioProc, VePlayEndProc endProc, BOOL videoOn, BOOL audioOn,
                              int rangeStart, int rangeEnd, int initialFrame, void* user1, void* user2,
                              BOOL repeat, BOOL everyFrame);
// Asks the playback to stop; with wait set, returns when its thread ended.
KN_EXTERN_C int WINAPI vePlayStop(int slot, BOOL wait);
KN_EXTERN_C int WINAPI vePlayActive(int any);
KN_EXTERN_C int WINAPI vePlayGetCurPos(int slot, int* frame);
KN_EXTERN_C int WINAPI vePlaySetCurPos(int slot, int frame);
// One video or sound step of a playback, as its thread makes them.
KN_EXTERN_C int WINAPI PlayVideoNext(int slot);
KN_EXTERN_C int WINAPI PlayAudioNext(int slot);
