#pragma once
// Save as video: the document's frames written through the video library's
// writer, with the base video's sound, by the callbacks the library calls.
// The same path renders the preview files of playback (purpose 2, no
// dialog).

#include <cstdint>
#include <functional>
#include <string>

#include "platform/suite/z32video/VioRecords.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/PropertySheet.h"

class CFrbDoc;
class CZItem;
class IFrbProgress;

// What one save or play request gives the writer: the frame and mask
// bitmaps are locked movable blocks reused for every frame.
struct VideoSaveSource {
    VIOFILEINFO* pBase = nullptr; // the base video, null for an image base
    IFrbProgress* pStatus = nullptr;
    int nFramesWritten = 0;
    HGLOBAL hFrame = nullptr;
    BITMAPINFOHEADER* pFrame = nullptr; // 24-bit bottom-up rows padded to 4 bytes
    HGLOBAL hMask = nullptr;
    BITMAPINFOHEADER* pMask = nullptr; // 8-bit grey
    int nMaskStride = 0;
    CFrbDoc* pDoc = nullptr;
    BYTE* pPixels = nullptr;     // one composed frame, packed 24-bit
    BYTE* pMaskPixels = nullptr; // width x height bytes
    int nSoundPos = 0;           // next base sound sample to read
    WAVEFORMATEX wave{};
    int nLastBlock = 0;
    int nFrameCount = 0;
    WORD wBits = 24;
    WORD wWidth = 0;
    WORD wHeight = 0;
    int nBaseSound = 0; // first the base's sample count, then the samples to read
    int nRate = 0;      // frames per second x 1000
    WORD wBaseBits = 0;
    WORD wBaseChannels = 0;
    int nBaseSamplesPerSec = 0;
    CZItem* pItem = nullptr;
};

// The values the callbacks of one save share.
struct SaveVideoState {
    int bWhole = 1;
    int nRangeFirst = -1;
    int nRangeLast = -1;
    int nSoundStart = 0; // base-video frame where the written sound starts
    int nSource = 0;     // 0 composed from the document, 1 read from its work file
    VIOFILEINFO* pReader = nullptr;
    char szTempName[MAX_PATH] = {};
    int bPlayAfter = 0;
    // The save being written and its source.
    VIOSAVEINFO* pInfo = nullptr;
    VideoSaveSource* pSource = nullptr;
};
SaveVideoState& FrbSaveVideoState();

// The writer's host callback (zVideoSaveVideo).
int CALLBACK SaveVideoCallback(LPVIOSAVEINFO info, int message, int p3, int p4, void* p5, void** p6, void** p7);
// The save dialog's host callback and the hook of its panel.
int CALLBACK SaveDialogCallback(HWND dialog, void* info, int message, INT_PTR* parameter);
UINT_PTR CALLBACK SaveDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The save range page of the options sheet.
int CALLBACK InitSaveRangePage(LPPROPSHEETPAGEA page, LPVIOSAVEINFO ignored);
INT_PTR CALLBACK SaveRangePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// 1 when an open document uses the file: flags 1 its base video, 2 its own
// path name.
int IsFileOpenInDoc(const char* pszPath, int nFlags);

// The first base sound sample for base frame nStart at a rate in frames per
// second x 1000: start x samples per second x 1000 / rate, in 64 bits.
int64_t FrbSoundStartSample(int nStart, uint32_t dwSamplesPerSec, uint32_t dwRate);
// Whether the target may be written: an existing file must open for
// writing (it is neither truncated nor moved) and a new one needs a
// writable folder; bDelete removes an existing file instead. 1 or 0.
int FrbCheckVideoTarget(const char* pszPath, int bDelete);
// A new empty file of a unique name in the program's temporary folder,
// made exclusively; removed when the run ends (FrbRemoveVideoTemps).
int FrbMakeVideoTemp(char* pszOut);
void FrbRemoveVideoTemps();
// The size of a picture of w x h fitted into 80 x 60 without enlarging.
void FrbVideoThumbSize(int w, int h, int* pW, int* pH);
// A packed 24-bit bitmap (movable, unlocked) of tw x th made from packed
// red, green, blue rows of w x h, each pixel the one under its centre.
HGLOBAL FrbPackedPicture(const BYTE* pRgb, int w, int h, int tw, int th);
// A packed 24-bit bitmap (movable, unlocked) of document frame nFrame
// fitted into 80 x 60; null on failure.
HGLOBAL FrbMakeVideoThumb(CFrbDoc& doc, int nFrame);

// The library folder of the new video's library entry (the save record
// points to it): the library's folder name and the folder below it.
constexpr int FRB_LIBRARY_PATH_SIZE = 4096;
char* FrbLibraryPathBuffer();

// The dialog's thumbnail frame chooser: the document frame into nFrame;
// 1 OK with a frame, 0 OK without one, -1 cancelled.
std::function<int(CFrbDoc&, int&)>& FrbThumbFrameHook();
// The library target folder picker of the save dialog: the folder chosen
// after the library folder name; FALSE when none.
std::function<BOOL(CZItem*, std::string&)>& FrbLibraryTargetHook();

// The player window of the last Create Video File with play after saving.
HWND FrbVideoPlayer();
// Tests: told every message of the writer's callback first.
std::function<void(int)>& FrbSaveVideoTrace();
