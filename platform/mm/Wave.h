#pragma once
// Wave output and input devices.
//
// There is one device each way, device 0, which is also what WAVE_MAPPER
// opens. Which sound system stands behind it is chosen by KINOVIA_AUDIO:
//   null  (the default) a silent device that takes and gives samples at the
//         real rate, or on the test driver's virtual clock (NullAudio.h);
//   alsa  the sound card, through the ALSA PCMs named by KINOVIA_AUDIO_OUT
//         and KINOVIA_AUDIO_IN (both "default" unless set), with
//         KINOVIA_AUDIO_LATENCY milliseconds of buffering (60, in 4 periods);
//   none  no device at all: no devices are counted and opening device 0
//         gives MMSYSERR_BADDEVICEID.
// An unknown value, or an ALSA PCM that will not open, is reported once on
// standard error; the calls then return MMSYSERR_NODRIVER. The output's
// product name can be set with KINOVIA_AUDIO_OUT_NAME (31 characters).
//
// Formats: PCM of 8, 16, 24 or 32 bits and 32-bit float, 1 to 8 channels,
// 1,000 to 384,000 samples per second, with nBlockAlign = channels x bytes
// per sample (nAvgBytesPerSec is recomputed). Through WAVE_MAPPER the output
// also takes what the Audio Compression Manager decodes (ADPCM, u-law,
// A-law, GSM 6.10, MPEG audio); it is decoded before the device. Anything
// else is WAVERR_BADFORMAT. WAVE_FORMAT_QUERY answers without opening.
//
// Output: only whole blocks of a header play. A header is done (WHDR_DONE,
// MM_WOM_DONE) only once its last sample has played, so that closing the
// device when the last header comes back never cuts the sound short. The
// position counts the samples played since the device was opened or reset;
// when the queue runs dry the device waits (the silence is not counted).
//
// Input: the samples fill the queued headers byte after byte; a header is
// done (MM_WIM_DATA) when it is full. Samples that arrive while no header
// is queued are lost. Stop returns the header being filled, with the bytes
// recorded so far; Reset returns every header.
//
// Callbacks: CALLBACK_WINDOW posts MM_WOM_* / MM_WIM_* (wParam the device,
// lParam the header); CALLBACK_THREAD posts them to the thread;
// CALLBACK_FUNCTION calls the function on the device's own thread;
// CALLBACK_EVENT sets the event. Open and close are reported too.

#include "platform/mm/MmSystem.h"

DECLARE_HANDLE(HWAVEOUT);
DECLARE_HANDLE(HWAVEIN);
using LPHWAVEOUT = HWAVEOUT*;
using LPHWAVEIN = HWAVEIN*;

// Wave errors.
#define WAVERR_BASE 32
#define WAVERR_BADFORMAT (WAVERR_BASE + 0)
#define WAVERR_STILLPLAYING (WAVERR_BASE + 1)
#define WAVERR_UNPREPARED (WAVERR_BASE + 2)
#define WAVERR_SYNC (WAVERR_BASE + 3)

#define MAXPNAMELEN 32
#define MAXERRORLENGTH 256

#define WAVE_MAPPER ((UINT)-1)

// waveOutOpen / waveInOpen flags.
#define WAVE_FORMAT_QUERY 0x0001
#define WAVE_ALLOWSYNC 0x0002
#define WAVE_MAPPED 0x0004
#define WAVE_FORMAT_DIRECT 0x0008

#define CALLBACK_TYPEMASK 0x00070000
#define CALLBACK_NULL 0x00000000
#define CALLBACK_WINDOW 0x00010000
#define CALLBACK_TASK 0x00020000
#define CALLBACK_THREAD CALLBACK_TASK
#define CALLBACK_FUNCTION 0x00030000
#define CALLBACK_EVENT 0x00050000

// Device messages.
#define MM_WOM_OPEN 0x3BB
#define MM_WOM_CLOSE 0x3BC
#define MM_WOM_DONE 0x3BD
#define MM_WIM_OPEN 0x3BE
#define MM_WIM_CLOSE 0x3BF
#define MM_WIM_DATA 0x3C0
#define WOM_OPEN MM_WOM_OPEN
#define WOM_CLOSE MM_WOM_CLOSE
#define WOM_DONE MM_WOM_DONE
#define WIM_OPEN MM_WIM_OPEN
#define WIM_CLOSE MM_WIM_CLOSE
#define WIM_DATA MM_WIM_DATA

// Header flags.
#define WHDR_DONE 0x00000001
#define WHDR_PREPARED 0x00000002
#define WHDR_BEGINLOOP 0x00000004
#define WHDR_ENDLOOP 0x00000008
#define WHDR_INQUEUE 0x00000010

// Standard formats of the capability records.
#define WAVE_INVALIDFORMAT 0x00000000
#define WAVE_FORMAT_1M08 0x00000001
#define WAVE_FORMAT_1S08 0x00000002
#define WAVE_FORMAT_1M16 0x00000004
#define WAVE_FORMAT_1S16 0x00000008
#define WAVE_FORMAT_2M08 0x00000010
#define WAVE_FORMAT_2S08 0x00000020
#define WAVE_FORMAT_2M16 0x00000040
#define WAVE_FORMAT_2S16 0x00000080
#define WAVE_FORMAT_4M08 0x00000100
#define WAVE_FORMAT_4S08 0x00000200
#define WAVE_FORMAT_4M16 0x00000400
#define WAVE_FORMAT_4S16 0x00000800
#define WAVE_FORMAT_48M08 0x00001000
#define WAVE_FORMAT_48S08 0x00002000
#define WAVE_FORMAT_48M16 0x00004000
#define WAVE_FORMAT_48S16 0x00008000
#define WAVE_FORMAT_96M08 0x00010000
#define WAVE_FORMAT_96S08 0x00020000
#define WAVE_FORMAT_96M16 0x00040000
#define WAVE_FORMAT_96S16 0x00080000

#define WAVECAPS_PITCH 0x0001
#define WAVECAPS_PLAYBACKRATE 0x0002
#define WAVECAPS_VOLUME 0x0004
#define WAVECAPS_LRVOLUME 0x0008
#define WAVECAPS_SYNC 0x0010
#define WAVECAPS_SAMPLEACCURATE 0x0020

using MMVERSION = UINT;

// A buffer of samples handed to a device. Native layout (48 bytes on a
// 64-bit machine); the size passed with it must be sizeof(WAVEHDR).
typedef struct wavehdr_tag {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    struct wavehdr_tag* lpNext;
    DWORD_PTR reserved;
} WAVEHDR, *PWAVEHDR, *LPWAVEHDR;
static_assert(sizeof(void*) != 8 || sizeof(WAVEHDR) == 48, "WAVEHDR is native: 48 bytes on 64-bit");

typedef struct tagWAVEOUTCAPSA {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
} WAVEOUTCAPSA, *PWAVEOUTCAPSA, *LPWAVEOUTCAPSA;
using WAVEOUTCAPS = WAVEOUTCAPSA;
using LPWAVEOUTCAPS = LPWAVEOUTCAPSA;

typedef struct tagWAVEINCAPSA {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
} WAVEINCAPSA, *PWAVEINCAPSA, *LPWAVEINCAPSA;
using WAVEINCAPS = WAVEINCAPSA;
using LPWAVEINCAPS = LPWAVEINCAPSA;

// The function of CALLBACK_FUNCTION: (device, message, instance, header, 0).
typedef void(CALLBACK* LPDRVCALLBACK)(HDRVR device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                      DWORD_PTR param2);
using LPWAVECALLBACK = LPDRVCALLBACK;

// Output.
KN_EXPORT UINT waveOutGetNumDevs();
KN_EXPORT MMRESULT waveOutGetDevCaps(UINT_PTR deviceId, LPWAVEOUTCAPS caps, UINT size);
KN_EXPORT MMRESULT waveOutGetErrorText(MMRESULT error, LPSTR text, UINT size);
KN_EXPORT MMRESULT waveOutOpen(LPHWAVEOUT device, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                               DWORD_PTR instance, DWORD flags);
KN_EXPORT MMRESULT waveOutClose(HWAVEOUT device);
KN_EXPORT MMRESULT waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size);
KN_EXPORT MMRESULT waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size);
KN_EXPORT MMRESULT waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT size);
KN_EXPORT MMRESULT waveOutPause(HWAVEOUT device);
KN_EXPORT MMRESULT waveOutRestart(HWAVEOUT device);
KN_EXPORT MMRESULT waveOutReset(HWAVEOUT device);
// SAMPLES, BYTES and MS are answered as asked; any other type as BYTES,
// with wType changed to say so.
KN_EXPORT MMRESULT waveOutGetPosition(HWAVEOUT device, LPMMTIME time, UINT size);
KN_EXPORT MMRESULT waveOutGetID(HWAVEOUT device, UINT* deviceId);

// Input.
KN_EXPORT UINT waveInGetNumDevs();
KN_EXPORT MMRESULT waveInGetDevCaps(UINT_PTR deviceId, LPWAVEINCAPS caps, UINT size);
KN_EXPORT MMRESULT waveInGetErrorText(MMRESULT error, LPSTR text, UINT size);
KN_EXPORT MMRESULT waveInOpen(LPHWAVEIN device, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                              DWORD_PTR instance, DWORD flags);
KN_EXPORT MMRESULT waveInClose(HWAVEIN device);
KN_EXPORT MMRESULT waveInPrepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size);
KN_EXPORT MMRESULT waveInUnprepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size);
KN_EXPORT MMRESULT waveInAddBuffer(HWAVEIN device, LPWAVEHDR header, UINT size);
KN_EXPORT MMRESULT waveInStart(HWAVEIN device);
KN_EXPORT MMRESULT waveInStop(HWAVEIN device);
KN_EXPORT MMRESULT waveInReset(HWAVEIN device);
KN_EXPORT MMRESULT waveInGetPosition(HWAVEIN device, LPMMTIME time, UINT size);
KN_EXPORT MMRESULT waveInGetID(HWAVEIN device, UINT* deviceId);
