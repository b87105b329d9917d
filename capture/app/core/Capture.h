#pragma once
// The arithmetic of one capture: the capability record, the capture
// parameters built from the settings, the status callback's progress and
// dropped-frame report, frame rates, disk and buffer estimates, grab sizes
// and the checks of the capture options' OK.

#include <cstdint>
#include <functional>
#include <string>

#include "capture/plugins/capif/CapPlugin.h"
#include "capture/app/core/Settings.h"
#include "platform/gdi/GdiTypes.h"

namespace capdesk {

// ---- capability record -------------------------------------------------------
struct CapCaps {
    int overlay = 0;
    int sourceDialog = 0;
    int formatDialog = 0;
    int displayDialog = 0;
    int ownAudioFormat = 0;
    int propertiesDialog = 0;
    int compressionDialog = 0;
    int connected = 0;
    int palettes = 0;
    int manualCapture = 0;
    int frameGrab = 0;
    int spare[8]{};
};
static_assert(sizeof(CapCaps) == 76);
CapCaps DecodeCapCaps(DWORD bits, bool connected);

// ---- capture parameters ------------------------------------------------------
// The fields of the capture parameter block that capdesk fills.
struct CaptureParms {
    DWORD dwRequestMicroSecPerFrame = 0;
    BOOL fMakeUserHitOKToCapture = 0;
    UINT wPercentDropForError = 0;
    BOOL fYield = 0;
    DWORD dwIndexSize = 0;
    UINT wChunkGranularity = 0;
    BOOL fUsingDOSMemory = 0;
    UINT wNumVideoRequested = 0;
    BOOL fCaptureAudio = 0;
    UINT wNumAudioRequested = 0;
    UINT vKeyAbort = 0;
    BOOL fAbortLeftMouse = 0;
    BOOL fAbortRightMouse = 0;
    BOOL fLimitEnabled = 0;
    UINT wTimeLimit = 0;
    BOOL fMCIControl = 0;
    BOOL fStepMCIDevice = 0;
    DWORD dwMCIStartTime = 0;
    DWORD dwMCIStopTime = 0;
    BOOL fStepCaptureAt2x = 0;
    UINT wStepCaptureAverageFrames = 0;
    DWORD dwAudioBufferSize = 0;
    BOOL fDisableWriteCache = 0;
    UINT AVStreamMaster = 0;
};

// A deck time code split into its parts.
struct TimeCodeParts {
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
};

struct CaptureRequestInput {
    int audioBuffers = 2;          // VCAP4_AUDIO AudioBuffers, corrected
    int safeFrames = 0;            // VCAP4_MAIN SafeFrames, 0..99
    TimeCodeParts in, out;         // method 211: the task's range
    int deckRate = 30;             // method 211: the deck's frame rate
    bool vfwPlugin = false;        // the capture parameters go with the request
    const char* file = nullptr;    // the capture file name
    const char* reelName = nullptr;
    const char* timeCode = nullptr;
};

// Fills the parameter block and the request from the settings. Returns
// false when the request cannot be made (no file name, no usable rate).
// Method 211 sets the settings' Time from the range.
bool BuildCaptureParams(CaptureSettings& settings, const CaptureRequestInput& input, CaptureParms* parms,
                        CAPFILEREQ* request);

// ---- progress of a running capture ------------------------------------------
// The status callback's kind 2 arithmetic.
class CaptureProgress {
public:
    struct Update {
        bool setPosition = false;
        long position = 0;         // progress position (ms; beyond the range shows full)
        bool dropped = false;      // frames were dropped: error 513 and the text below
        std::string dropText;      // "Dropped %ld of %ld frames (%d.%02d%%) during capture."
        bool statusText = false;   // method 209: the text of the status line
        std::string text;
    };
    // dropTemplate is string 5055, statusTemplate string 61220 followed by 1904.
    void Start(int method, int timeSetting, bool warnDropped, int dropPercentLimit, std::string dropTemplate,
               std::string statusTemplate);
    Update OnProgress(const CAPSTATREC& status);
    bool WarningFlag() const { return warn_; }
    DWORD Captured() const { return captured_; }
    DWORD Dropped() const { return dropped_; }

private:
    int method_ = kMethodTimed;
    int time_ = 0;
    bool warnDropped_ = false;
    int limit_ = 0;
    std::string dropTemplate_, statusTemplate_;
    DWORD captured_ = 0, dropped_ = 0, elapsed_ = 0;
    long lastSecond_ = 0, fullSecond_ = 0;
    bool warn_ = false;
};

// ---- frame rates ---------------------------------------------------------------
// Digits with at most one separator; the first two fraction digits count
// (one digit as tens), the rest is ignored. Refused: above 30, 30 with a
// fraction, 0 without one. Strict also refuses a whole part of 0.
bool ParseFrameRate(const std::string& text, char separator, int* whole, int* hundredths, bool strict = false);
std::string FormatFrameRate(int whole, int hundredths, char separator);
// The frame rate list of the options sheet.
inline constexpr const char* kFrameRateList[] = {"30", "29.97", "25", "24", "23.976", "15"};

// The list entry selected when the options open: the saved one (RateOrd),
// "29.97" for a fixed format 480 lines high and "25" for 576 lines; with no
// valid entry -1 when the saved extra rate (RateExtra) is a rate of 1 to 30
// (shown as typed), else entry 0.
int FrameRateEntry(int rateOrd, const std::string& rateExtra, char separator, long fixedHeight);

// ---- disk, buffers, memory ---------------------------------------------------------
// Frames that fit: (free - 1240 - audio bytes) / (image size + 24); -2 when
// less than 65,536 bytes remain (message 5053).
long EstimateFramesOnDisk(long long freeBytes, long long audioBytes, DWORD imageSize);
// Bytes per buffer of the audio ring for a byte rate.
long AudioRingBufferBytes(DWORD avgBytesPerSec);
// The ring's buffer count: wanted, at most 1637 and the memory budget, and
// at most 535,000 bytes in all.
long AudioRingBufferCount(long wanted, long memoryBudget, long bytesPerBuffer);
// Whether the audio format chooser may run: the largest format size query
// answered (0) and gave less than 147 bytes, the chooser's buffer.
bool AudioChooserFits(unsigned queryResult, unsigned long largestFormat);
// The default number of video buffers for a video format (null: 5).
int DefaultVideoBuffers(const BITMAPINFOHEADER* format, unsigned long long totalPhys,
                        unsigned long long availPhys, unsigned long long availPageFile,
                        unsigned long long availVirtual);
// memoryBudget: total physical memory minus 1,400,000, 0 below 65,501.
long MemoryBudget(unsigned long long totalPhys);

// ---- grabs -----------------------------------------------------------------------------
// Size of a packed DIB of an uncompressed header: 40 + palette + stride x
// height. An 8-bit header with 0 colours used counts 256 and gets it
// written back. 0 for a compressed or impossible header.
size_t GrabDibSize(BITMAPINFOHEADER& header);
// Row bytes of a DIB: (bits x width / 8 + 3) rounded down to 4.
size_t DibStride(int bits, long width);

// ---- the options' OK ----------------------------------------------------------------------
struct OptionsCheck {
    bool captureViewShowing = true;  // overlay or preview
    bool applying = false;           // the apply-in-progress flag
    int taskCount = 0;
    std::string firstTaskFile;
    std::string rateText;            // the frame rate combo's text
    char separator = '.';
    std::string fileText;            // the file name edit's text
    long markFrames = 0;             // frames between the deck's marks (211)
    std::string extension = ".avi";
    // Services: the file check (0 bad name with the message shown, 1 new, 3
    // exists), the disk estimate (-2 after message 5053), a Yes/No question.
    std::function<int(std::string& name, int* messageId)> checkFile;
    std::function<long(CaptureSettings&)> estimate;
    std::function<bool(int messageId, const std::string& arg)> askYesNo;
    std::function<bool(const std::string& path)> deleteFile;
};
struct OptionsCheckResult {
    bool ok = false;
    int messageId = 0;   // message shown for a refusal (0: none or already shown)
    int focus = 0;       // control that gets the focus
    int maxFrames = 0;   // the new maximum frame count (steps 9)
};
OptionsCheckResult CheckCaptureOptions(CaptureSettings& settings, OptionsCheck& check, int maxFrames);

}  // namespace capdesk
