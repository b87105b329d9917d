#pragma once
// The MPEG capture library over a Video for Windows capture window: the
// window's streaming capture goes straight into an MPEG file, encoded with
// the parameters of the 92-byte encoder block. Every call takes the
// capture window first.
//
// The status procedure hears the window's capture status: id 510 with
// the first frame and with every frame after it. Encoding errors reach the
// window's error callback.

#include "platform/base/Export.h"
#include "platform/mm/avicap/AviCap.h"

// Installs the status procedure (0 removes it); bit 0 of the answer is set
// on success.
KN_EXTERN_C LONG mpegCapSetCallbackOnStatus(HWND hwnd, CAPSTATUSCALLBACK status);
// The window's capture status; nonzero on success.
KN_EXTERN_C LONG mpegCapGetStatus(HWND hwnd, CAPSTATUS* status, UINT size);
// The MPEG file of the next capture; nonzero on success.
KN_EXTERN_C LONG mpegCapFileSetCaptureFile(HWND hwnd, LPCSTR path);
// Captures with the window's sequence setup and callbacks into the file,
// MPEG-1 or MPEG-2 at the setup's frame rate (the nearest MPEG rate) with
// the bit rate and group length of the 92-byte encoder block (23
// little-endian 32-bit fields: frames_in_group at 0, mpeg_type at 8, 1 for
// MPEG-1, bit_rate at 16); returns when the capture ends. Nonzero when a
// file was written.
KN_EXTERN_C LONG mpegCapCaptureSequence(HWND hwnd, const void* block);
