#pragma once
// The calls the editor makes into the video file library, gathered in one
// table so that a test can stand in for the library (replaying a save, or
// a file that claims what no real file holds). AEVideo points at the real
// library unless a test changes it.

#include "platform/suite/z32video/VioRecords.h"

struct AEVideoLibrary {
    int (*GetFileInfo)(LPVIOFILEINFO info);
    int (*FreeFileInfo)(LPVIOFILEINFO info);
    int (*GetMiscData)(LPVIOFILEINFO info, int item, void* buffer, int size);
    int (*GetPreview)(LPVIOFILEINFO info, LPBITMAPINFOHEADER* bitmap);
    int (*ReadAudioBegin)(LPVIOFILEINFO info, void** reader);
    int (*ReadAudio)(LPVIOFILEINFO info, int first, int count, void** data, void* reader);
    int (*ReadAudioEnd)(LPVIOFILEINFO info, void* reader);
    int (*ReadVideoBegin)(LPVIOFILEINFO info, int* flags, void** reader, int reserved);
    int (*ReadCompVideo)(LPVIOFILEINFO info, int frame, LPBITMAPINFOHEADER* header, int* key, int value,
                         void* reader);
    int (*ReadVideoEnd)(LPVIOFILEINFO info, void* reader);
    int (*GetSaveFileInfo)(LPVIOSAVEINFO info);
    int (*FreeSaveFileInfo)(LPVIOSAVEINFO info);
    int (*SetV2S)(const VIOFILEINFO* file, LPVIOSAVEINFO info);
    int (*SaveVideo)(HWND owner, LPVIOSAVEINFO info, VIOSAVEPROC proc);
    int (*SaveAudio)(HWND owner, LPVIOSAVEINFO info, VIOSAVEPROC proc);
    int (*GetFormatInfo)(int format, LPVIOFORMATINFO info);
    int (*GetFormatIndex)(int reserved, DWORD id);
};

extern const AEVideoLibrary AERealVideoLibrary;
extern const AEVideoLibrary* AEVideo;
