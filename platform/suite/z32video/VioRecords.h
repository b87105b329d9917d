#pragma once
// The records of video files and their saving, shared by the video file
// library, its plug-ins and their hosts.
//
// Fixed-size records with pointers use natural types: VIOFILEINFO and
// VIOSAVEINFO keep the suite's fields, widths and order, each offset up to
// the first pointer as the suite gives it; their size fields hold sizeof,
// which callers set. VIOFORMATINFO has no pointers and is exact.

#include <cstddef>

#include "platform/base/Types.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/mm/MmSystem.h"
#include "platform/user/PropertySheet.h"
#include "platform/user/UserTypes.h"

// A format of the library (zVideoGetFormatInfo, zvGetFormatInfo), 388 bytes.
typedef struct tagVIOFORMATINFO {
    DWORD dwVersion;  // 32
    DWORD dwClass;    // format class
    DWORD dwReadCaps; // reading capabilities, 0: the format cannot be read
    DWORD dwSaveCaps; // saving capabilities; VIO_SAVE_AUDIO: the format stores audio
    char szName[10];  // short name ("ZIS")
    char szDesc[48];  // description
    WORD wOne;        // 1
    BYTE reserved76[4];
    DWORD dwFormatCode; // the format's identifier, matched by render plug-ins
    BYTE reserved84[264];
    DWORD dwLinkedFiles; // 1: a file of the format names other files (zVideoCheckAndLink)
    BYTE reserved352[36];
} VIOFORMATINFO, *LPVIOFORMATINFO;
static_assert(sizeof(VIOFORMATINFO) == 388, "VIOFORMATINFO is 388 bytes");
static_assert(offsetof(VIOFORMATINFO, szName) == 16 && offsetof(VIOFORMATINFO, szDesc) == 26 &&
                  offsetof(VIOFORMATINFO, wOne) == 74 && offsetof(VIOFORMATINFO, dwFormatCode) == 80 &&
                  offsetof(VIOFORMATINFO, dwLinkedFiles) == 348,
              "VIOFORMATINFO layout");

#define VIO_CAP_VIDEO 0x1      // reading or saving capability: the format holds video
#define VIO_SAVE_AUDIO 0x80000 // saving capability: the format can hold audio (also without video)

// Format identifiers (VIOFILEINFO dwFileKind, VIOFORMATINFO dwFormatCode).
#define VIO_ID_AVI 16            // AVI movies
#define VIO_ID_IMAGESEQUENCE 32  // numbered image sequences with a ".zis" file
#define VIO_ID_WORKFILE 64       // the paint program's work files
#define VIO_ID_VECTOR 128        // the vector program's documents
#define VIO_ID_WAVE 256          // wave files (the format that keeps cue points)
#define VIO_ID_MPEG 2048         // MPEG files: MPEG audio (layers I to III, read) and MPEG-1 video
                                 // elementary streams (read and written)
#define VIO_ID_MPEGAUDIO VIO_ID_MPEG
#define VIO_ID_RESERVED4096 4096 // reserved for a second compressed-audio format; no format has it
#define VIO_ID_ASF 0x20000       // ASF movies (save only)

// The save options of MPEG files (VIOSAVEINFO pPrivate of that format):
// the length of the groups of pictures written, and the bit rate (0: the
// encoder's own).
typedef struct tagVIOMPEGVIDEOOPTIONS {
    DWORD dwSize; // sizeof(VIOMPEGVIDEOOPTIONS)
    DWORD dwGopLength;
    DWORD dwBitRate; // bits per second
} VIOMPEGVIDEOOPTIONS;

// A file (zVideoGetFileInfo): the caller zeroes it, sets dwSize and the
// path, and the library fills the rest.
typedef struct tagVIOFILEINFO {
    DWORD dwSize;         // sizeof(VIOFILEINFO)
    char szFileName[260]; // full path
    DWORD dwFormat;       // format index within the library
    DWORD dwFileKind;     // format identifier (VIO_ID_*)
    DWORD dwFileSize;     // bytes (up to 4 GiB - 1)
    WORD wHasVideo;       // 1: a usable video stream
    WORD wHasAudio;       // 1: an audio stream
    DWORD dwFrames;       // video frames
    WORD wWidth;
    WORD wHeight;
    WORD wBitCount; // bits per pixel of the frames read
    WORD wReserved290;
    DWORD dwRate;          // frames per second x 1000
    DWORD dwCompression;   // four-character code of the video (image sequences: the images' extension)
    DWORD dwBiCompression; // the code as a bitmap header holds it (0: uncompressed)
    DWORD dwAudioFrames;   // audio sample frames
    WORD wChannels;        // of the audio as read (PCM)
    WORD wBitsPerSample;
    DWORD dwSamplesPerSec;
    DWORD dwFormatTag; // the audio's own format tag
    DWORD dwReserved320;
    void* pPrivate; // the format's own block for this file
    DWORD dwReserved[19];
    DWORD dwDVType; // 1 for a type-1 DV file
    DWORD dwReserved2[4];
} VIOFILEINFO, *LPVIOFILEINFO;
static_assert(offsetof(VIOFILEINFO, dwFormat) == 264 && offsetof(VIOFILEINFO, dwFileKind) == 268 &&
                  offsetof(VIOFILEINFO, wHasVideo) == 276 && offsetof(VIOFILEINFO, dwFrames) == 280 &&
                  offsetof(VIOFILEINFO, wWidth) == 284 && offsetof(VIOFILEINFO, wBitCount) == 288 &&
                  offsetof(VIOFILEINFO, dwRate) == 292 && offsetof(VIOFILEINFO, dwCompression) == 296 &&
                  offsetof(VIOFILEINFO, dwAudioFrames) == 304 && offsetof(VIOFILEINFO, wChannels) == 308 &&
                  offsetof(VIOFILEINFO, dwSamplesPerSec) == 312 &&
                  offsetof(VIOFILEINFO, dwFormatTag) == 316 && offsetof(VIOFILEINFO, dwReserved320) == 320,
              "VIOFILEINFO layout up to its pointer");

struct tagVIOSAVEINFO;
// Fills the host's own page of the save dialog's options sheet (a zeroed
// page; the second argument is the save record). A page whose lParam stays
// 0 gets the save record there.
typedef int(CALLBACK* VIOHOSTPAGEPROC)(LPPROPSHEETPAGEA page, struct tagVIOSAVEINFO* info);

// A save (zVideoGetSaveFileInfo, zVideoSaveVideo): the host zeroes it, sets
// dwSize, and fills what it knows; the library and the format complete it.
typedef struct tagVIOSAVEINFO {
    DWORD dwSize;     // sizeof(VIOSAVEINFO)
    WORD wHasVideo;   // 1: the host delivers video (0: zVideoSaveAudio)
    WORD wHasAudio;   // non-zero: the host delivers audio
    DWORD dwHostCaps; // VIO_HOST_ALPHA: alpha masks per frame (message 20)
    DWORD dwHost12;
    DWORD dwHost16;
    VIOHOSTPAGEPROC pfnHostPage;
    DWORD dwStreams; // bit 0: ask for message 10 at the end (asfwriter); 1 video, 2 audio, 3 both
    DWORD dwRate;    // frames per second x 1000
    WORD wWidth;
    WORD wHeight;
    WORD w36;
    WORD wReserved38;
    DWORD dwFrames;
    WORD wBitCount; // bits per pixel of the frames the format asks for
    WORD wReserved46;
    DWORD dwCompression; // four-character code wanted, or the image format's extension text; 0 or -1: none
    DWORD dwAudioFrames; // audio sample frames in all
    WORD wChannels;      // the host's audio
    WORD wBitsPerSample;
    DWORD dwSamplesPerSec;
    WORD wOutChannels; // the output's audio
    WORD wOutBitsPerSample;
    DWORD dwOutSamplesPerSec;
    DWORD dwFormatTag;    // the output's audio format tag (asfwriter: 1 when there is no audio)
    char szFileName[260]; // the file to write
    void* pText101;       // locked movable block: the subject text, or null
    void* pText102;       // locked movable block: the description, or null
    void* pPreview;       // locked movable block: a packed bitmap, or null
    DWORD dwFormat;       // format index
    DWORD dwReserved352;
    void* pPrivate; // the format's own save block
    DWORD dwReserved360;
    struct tagVIOFILEINFO* pSource; // a file whose video the host copies, or null
    DWORD dwDataRate;               // bytes per second now
    DWORD dwMaxDataRate;            // highest so far
    DWORD dwBytesWritten;
    DWORD dwVideoSteps;  // progress total of the video
    DWORD dwAudioSteps;  // progress total of the audio
    DWORD dwCompValue;   // handed on to zVideoReadCompVideo by hosts that copy video
    DWORD dwAudioGiven;  // sample frames of the host's last answer to message 13
    DWORD dwKeepPartial; // keep what was written when a save stops after one good frame
    DWORD dwReserved400[2];
    DWORD dwAddToLibrary;
    void* pLibraryFolder;
    void* pItemName;
    DWORD dwReserved420[6];
} VIOSAVEINFO, *LPVIOSAVEINFO;
static_assert(offsetof(VIOSAVEINFO, wHasAudio) == 6 && offsetof(VIOSAVEINFO, dwHostCaps) == 8 &&
                  offsetof(VIOSAVEINFO, dwHost16) == 16,
              "VIOSAVEINFO layout up to its first pointer");

#define VIO_HOST_ALPHA 0x10
#define VIO_STREAM_FINISHED 1 // dwStreams bit 0: send message 10 at the end

// The host callback of a save: save record, message, index, count, data,
// two output pointers (formats answer into out2, which the messages name
// "the output pointer"; out1 carries a host's audio format).
typedef int(CALLBACK* VIOSAVEPROC)(LPVIOSAVEINFO info, int message, int index, int count, void* data,
                                   void** out1, void** out2);

// Messages of VIOSAVEPROC.
#define VIO_MSG_GETFRAME 1
#define VIO_MSG_GETAUDIO 2
#define VIO_MSG_PREVIEW 3
#define VIO_MSG_TEMPNAME 4
#define VIO_MSG_BEGIN 5
#define VIO_MSG_END 6
#define VIO_MSG_FRAMEDONE 7
#define VIO_MSG_VIDEOFORMAT 9
#define VIO_MSG_FINISHED 10
#define VIO_MSG_AUDIOFORMAT 11
#define VIO_MSG_AUDIODONE 12
#define VIO_MSG_AUDIOBLOCK 13
#define VIO_MSG_OUTPUTNAME 17
#define VIO_MSG_GETALPHA 20
#define VIO_MSG_BOXBEGIN 23
#define VIO_MSG_BOXEND 24
#define VIO_MSG_SUBJECT 101
#define VIO_MSG_DESCRIPTION 102
#define VIO_MSG_CUECOUNT 110
#define VIO_MSG_CUEPOSITION 112
#define VIO_MSG_CUENAME 113
// The written file's time code (8-byte record) and reel name (50 bytes),
// each asked into `data`, a zeroed buffer of `count` bytes; 1 when given.
#define VIO_MSG_TIMECODE 114
#define VIO_MSG_REELNAME 115

// Misc data items (zVideoGetMiscData).
#define VIO_MISC_SUBJECT 101
#define VIO_MISC_DESCRIPTION 102
#define VIO_MISC_COMPRESSION 103
#define VIO_MISC_AUDIOTEXT 107
#define VIO_MISC_VIDEOFORMAT 108
#define VIO_MISC_AUDIOFORMAT 109
#define VIO_MISC_CUES 111
#define VIO_MISC_TIMECODE 114 // 8 bytes: hours (32-bit), minutes, seconds, frames, 1 for drop frame
#define VIO_MISC_REELNAME 115 // 50 bytes, padded with zero bytes
#define VIO_MISC_FRAMEINDEX 121
#define VIO_MISC_AUDIOINDEX 122

// One cue point of misc data 111.
typedef struct tagVIOCUE {
    DWORD dwPosition;
    char szName[64];
} VIOCUE;
static_assert(sizeof(VIOCUE) == 68, "VIOCUE is 68 bytes");

// One entry of misc data 121 and 122 (after the 8-byte request: first, count).
typedef struct tagVIOINDEXENTRY {
    DWORD dwOffset; // of the chunk's data in the file
    DWORD dwReserved;
    DWORD dwSize;
    DWORD dwKeyFrame; // 1 for a key frame (video)
} VIOINDEXENTRY;
static_assert(sizeof(VIOINDEXENTRY) == 16, "VIOINDEXENTRY is 16 bytes");
