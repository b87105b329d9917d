#pragma once
// The output plug-in interface: what a ".ppp" module exports and what it
// asks of the program that loads it.
//
// The host calls, for one use of a plug-in, zpppExpress (to build its
// menu), then on the user's choice zpppOpen, then zpppClose, all on its
// window thread. The exports are extern "C" by name.

#include <cstddef>
#include <cstdint>

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

#define PPP_VERSION 0x10000u

// Host message: write into the 260-byte buffer the settings file that the
// plug-in hands to the capture manager.
#define PPP_HOST_SETTINGSFILE 0x10000u
#define PPP_HOST_BUFFERSIZE 260

// The plug-in's description, kept by the host byte for byte: 200 bytes.
// Every name is zero-terminated and cut to fit its field.
typedef struct tagPPPDESCRIPTOR {
    uint32_t dwVersion;  // PPP_VERSION
    char szRefName[16];  // fixed identifier of the plug-in
    char szName[64];     // shown to the user
    char szMenuName[64]; // menu text, '&' before the access key
    uint32_t dwFlags;    // 0
    uint8_t reserved[48];
} PPPDESCRIPTOR, *LPPPPDESCRIPTOR;
static_assert(sizeof(PPPDESCRIPTOR) == 200, "PPPDESCRIPTOR is 200 bytes");
static_assert(offsetof(PPPDESCRIPTOR, szRefName) == 4 && offsetof(PPPDESCRIPTOR, szName) == 20 &&
                  offsetof(PPPDESCRIPTOR, szMenuName) == 84 && offsetof(PPPDESCRIPTOR, dwFlags) == 148 &&
                  offsetof(PPPDESCRIPTOR, reserved) == 152,
              "PPPDESCRIPTOR layout");

// The host's callback (message, 0, buffer, 0): nonzero when it did what
// was asked.
typedef int (*PPPHOSTPROC)(uint32_t msg, uint32_t, void* buffer, uint32_t);
// The procedure a plug-in may hand out through zpppOpen's out-pointer.
typedef int (*PPPPROC)(uint32_t, uint32_t);

// The exports, as the host looks them up.
typedef int (*PPPCLOSEPROC)();
typedef int (*PPPEXPRESSPROC)(LPPPPDESCRIPTOR descriptor);
typedef int (*PPPOPENPROC)(HWND parent, PPPHOSTPROC host, PPPPROC* procedure, const char* source, int width,
                           int height);

#define PPP_EXPORT_CLOSE "zpppClose"
#define PPP_EXPORT_EXPRESS "zpppExpress"
#define PPP_EXPORT_OPEN "zpppOpen"

// Copies text into a descriptor field of `size` bytes, cut so that it fits
// with its terminating zero; the bytes after the zero stay as they are.
inline void PppCopyName(char* field, size_t size, const char* text) {
    size_t n = 0;
    while (text && text[n] && n + 1 < size) {
        field[n] = text[n];
        ++n;
    }
    field[n] = '\0';
}
