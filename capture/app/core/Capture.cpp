// Capture parameters, progress, frame rates, estimates and grab sizes.

#include "capture/app/core/Capture.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>

namespace capdesk {

CapCaps DecodeCapCaps(DWORD bits, bool connected) {
    CapCaps c;
    c.connected = connected ? 1 : 0;
    c.overlay = (bits & CAPF_OVERLAY) != 0;
    c.sourceDialog = (bits & CAPF_DLG_SOURCE) != 0;
    c.formatDialog = (bits & CAPF_DLG_FORMAT) != 0;
    c.displayDialog = (bits & CAPF_DLG_DISPLAY) != 0;
    c.ownAudioFormat = (bits & CAPF_OWN_AUDIO_FORMAT) != 0;
    c.propertiesDialog = (bits & CAPF_DLG_PROPERTIES) != 0;
    c.compressionDialog = (bits & CAPF_DLG_COMPRESSION) != 0;
    c.palettes = (bits & CAPF_PALETTE) != 0;
    c.manualCapture = (bits & CAPF_PAL_MANUAL) != 0;
    c.frameGrab = (bits & CAPF_GRAB) != 0;
    return c;
}

namespace {

// Leaves out the frames, whose length depends on the deck rate; BuildCaptureParams adds them
// itself.
long TimeCodeMs(const TimeCodeParts& t) {
    return t.seconds * 1000L + t.minutes * 60000L + t.hours * 3600000L;
}

}  // namespace

// Fills both structures from the settings and also changes the settings: the frame rate is
// corrected, and a device capture replaces the time with the length of its tape range. Missing
// outputs or an empty file name give false before anything is touched.
bool BuildCaptureParams(CaptureSettings& s, const CaptureRequestInput& in, CaptureParms* parms, CAPFILEREQ* request) {
    if (!parms || !request || !in.file || !*in.file)
        return false;
    CorrectFrameRate(s.frameRate, s.frameRateDecimal);
    const long rate100 = s.frameRate * 100L + s.frameRateDecimal;
    *parms = CaptureParms{};
    // rate100 counts hundredths of a frame per second, hence the factor of 100 million: 1500 gives
    // 66666 microseconds.
    parms->dwRequestMicroSecPerFrame = static_cast<DWORD>(100000000L / rate100);
    const bool audio = s.audioSource == kAudioCapture;
    long expected = s.method == kMethodNoLimit ? 324000L : std::max(0, s.expectedFrames);
    // The index gets room for at least 1800 frames plus 1000 spare, up to 324000. For 900 expected
    // frames n is 2800, and audio doubles it to 5600.
    long n = std::min(std::max(expected, 1800L) + 1000L, 324000L);
    parms->dwIndexSize = static_cast<DWORD>(audio ? std::min(2 * n, 324000L) : n);
    parms->wChunkGranularity = static_cast<UINT>(CorrectGranularity(s.granularity));
    parms->wNumVideoRequested = static_cast<UINT>(s.videoBuffers);
    parms->fCaptureAudio = audio ? 1 : 0;
    // A buffer count outside 1 to 10 falls back to 2; without audio none are requested.
    parms->wNumAudioRequested = audio ? static_cast<UINT>(in.audioBuffers >= 1 && in.audioBuffers <= 10 ? in.audioBuffers : 2) : 0;
    parms->vKeyAbort = 27;
    // Mouse buttons end only a capture without a limit.
    parms->fAbortLeftMouse = parms->fAbortRightMouse = s.method == kMethodNoLimit ? 1 : 0;
    parms->fLimitEnabled = s.method == kMethodNoLimit ? 0 : 1;
    parms->wTimeLimit = static_cast<UINT>(std::max(0, s.time));
    if (s.method == kMethodDevice) {
        const long r = in.deckRate > 0 ? in.deckRate : 30;
        // The safety margin in milliseconds, added at both ends of the range: 15 frames at 30 a
        // second make 500.
        const long safe = std::clamp(in.safeFrames, 0, 99) * 1000L / r;
        long inMs = in.in.frames * 1000L / r + TimeCodeMs(in.in);
        // Near the start of the tape the lead-in is cut short instead of going negative.
        long start = std::max(0L, inMs - safe);
        // Two frames are added to the mark out here and one is taken off below, which leaves it
        // about one frame later; r / 2 rounds the frames to the nearest millisecond. At 30 a
        // second, 20 s and 0 frames give 20067, then a stop of 20034 without a margin.
        long outMs = (r / 2 + (in.out.frames + 2) * 1000L) / r + TimeCodeMs(in.out);
        long stop = std::max(0L, outMs - 1000L / r) + safe;
        long duration = std::max(0L, stop - start);
        // The setting is rounded up to whole seconds, and the limit below gets one more second
        // when there was a remainder. A duration of 10034 ms sets a time of 11 and a limit of 12,
        // so that the limit does not cut the range off.
        s.time = static_cast<int>((duration + 999) / 1000);
        parms->wTimeLimit = static_cast<UINT>(s.time + (duration % 1000 ? 1 : 0));
        parms->fLimitEnabled = 1;
        parms->dwMCIStartTime = static_cast<DWORD>(start);
        parms->dwMCIStopTime = static_cast<DWORD>(stop);
    }
    parms->fDisableWriteCache = 1;
    parms->AVStreamMaster = s.syncAudio ? 0 : 1;

    *request = CAPFILEREQ{};
    request->pszFile = in.file;
    // A device capture never preallocates, whatever the setting says.
    request->dwPreallocMB = s.preallocate && s.method != kMethodDevice ? static_cast<DWORD>(std::max(0, s.preallocMB)) : 0;
    if (s.method == kMethodDevice) {
        request->pszReelName = in.reelName;
        request->pszTimeCode = in.timeCode;
    }
    request->dwMicroSecPerFrame = parms->dwRequestMicroSecPerFrame;
    request->dwConform = static_cast<DWORD>(s.conform);
    request->fCaptureAudio = parms->fCaptureAudio;
    request->fMouseStops = parms->fAbortLeftMouse || parms->fAbortRightMouse ? 1 : 0;
    // A capture without a time limit asks for none.
    request->dwTimeLimitMs = parms->fLimitEnabled ? parms->wTimeLimit * 1000u : 0;
    request->dwInPointMs = parms->dwMCIStartTime;
    request->dwOutPointMs = parms->dwMCIStopTime;
    request->pCaptureParms = nullptr;
    return true;
}

// Resets all counters and the warning for a new run. Both templates are later used as printf
// formats, so their placeholders must match the arguments OnProgress passes.
void CaptureProgress::Start(int method, int timeSetting, bool warnDropped, int dropPercentLimit,
                            std::string dropTemplate, std::string statusTemplate) {
    method_ = method;
    time_ = timeSetting;
    warnDropped_ = warnDropped;
    limit_ = dropPercentLimit;
    dropTemplate_ = std::move(dropTemplate);
    statusTemplate_ = std::move(statusTemplate);
    captured_ = dropped_ = elapsed_ = 0;
    lastSecond_ = fullSecond_ = 0;
    warn_ = false;
}

CaptureProgress::Update CaptureProgress::OnProgress(const CAPSTATREC& status) {
    Update u;
    captured_ = status.dwFramesCaptured;
    // Drops are ignored until a frame has been captured, because the percentages below divide by
    // the captured count.
    dropped_ = captured_ ? status.dwFramesDropped : 0;
    elapsed_ = status.dwElapsedMs;
    if (!captured_ && !elapsed_)
        return u;
    if (method_ == kMethodNoLimit) {
        char text[256];
        std::snprintf(text, sizeof text, statusTemplate_.c_str(), static_cast<int>(captured_),
                      static_cast<int>(dropped_), elapsed_ * 0.001);
        u.statusText = true;
        u.text = text;
    } else {
        // During the first second the position follows every report and drops are not reported
        // yet. The time setting is armed here as the second at which the bar is full.
        if (elapsed_ < 1000) {
            u.setPosition = true;
            u.position = static_cast<long>(elapsed_);
            fullSecond_ = time_;
            return u;
        }
        long second = static_cast<long>(elapsed_ / 1000);
        if (second >= lastSecond_) {
            u.setPosition = true;
            u.position = static_cast<long>(elapsed_);
            lastSecond_ = second;
        }
        // One second before the bar is full the position jumps to a thousand times the elapsed
        // time. With a time of 10 this happens at second 9; the marks then move to 15 and 14, so
        // the position rests until second 14, when it jumps again.
        if (fullSecond_ - second == 1) {
            u.setPosition = true;
            // Multiplied in 64 bits and capped, since the product can exceed a long.
            u.position = static_cast<long>(std::min<unsigned long long>(elapsed_ * 1000ULL, LONG_MAX));
            fullSecond_ += 5;
            lastSecond_ += 5;
        }
    }
    if (dropped_) {
        u.dropped = true;
        const unsigned long long d = dropped_, c = captured_;
        // The shown figure relates drops to captured frames: 3 drops with 200 captured give 1 and
        // 50, that is 1.50 percent.
        int whole = static_cast<int>(d * 100 / c);
        int hundredths = static_cast<int>(d * 10000 / c - 100ULL * whole);
        char text[256];
        std::snprintf(text, sizeof text, dropTemplate_.c_str(), static_cast<long>(dropped_),
                      static_cast<long>(captured_), whole, hundredths);
        u.dropText = text;
        // The warning uses another base, captured and dropped together, so 3 and 200 give 1
        // percent here. A limit of 0 or less warns at the first reported drop, and the warning
        // stays set until Start.
        const unsigned long long percent = d * 100 / (c + d);
        if (warnDropped_ && percent >= static_cast<unsigned long long>(std::max(0, limit_)))
            warn_ = true;
    }
    return u;
}

// Accepts digits with at most one separator, from 0.01 to 30.00, or from 1.00 when strict. The
// outputs are written only on success, and either may be null.
bool ParseFrameRate(const std::string& text, char separator, int* whole, int* hundredths, bool strict) {
    if (text.empty())
        return false;
    long w = 0;
    int fraction = 0, fractionDigits = 0;
    bool seenSep = false;
    for (char c : text) {
        // A point is accepted whatever the given separator is.
        if (c == separator || c == '.') {
            if (seenSep)
                return false;
            seenSep = true;
        } else if (c >= '0' && c <= '9') {
            if (!seenSep) {
                w = w * 10 + (c - '0');
                // Checking inside the loop also keeps a long row of digits from overflowing.
                if (w > 30)
                    return false;
            } else if (fractionDigits < 2) {
                // Digits after the second are still checked but dropped without rounding: "29.976"
                // gives 29 and 97.
                fraction = fraction * 10 + (c - '0');
                ++fractionDigits;
            }
        } else {
            return false;
        }
    }
    // A single digit means tenths, so "29.9" has 90 hundredths.
    if (fractionDigits == 1)
        fraction *= 10;
    if (w > 30 || (w == 30 && fraction) || (w == 0 && !fraction))
        return false;
    if (strict && w == 0)
        return false;
    if (whole)
        *whole = static_cast<int>(w);
    if (hundredths)
        *hundredths = fraction;
    return true;
}

// Picks the row of the rate list. A fixed height of 480 or 576 overrides the stored choice; -1
// means the typed rate applies, and typed text that does not parse falls back to row 0.
int FrameRateEntry(int rateOrd, const std::string& rateExtra, char separator, long fixedHeight) {
    const int entries = static_cast<int>(std::size(kFrameRateList));
    int entry = rateOrd < entries ? rateOrd : -1;
    if (fixedHeight == 480)
        entry = 1;
    else if (fixedHeight == 576)
        entry = 2;
    if (entry >= 0)
        return entry;
    return ParseFrameRate(rateExtra, separator, nullptr, nullptr, true) ? -1 : 0;
}

std::string FormatFrameRate(int whole, int hundredths, char separator) {
    char text[32];
    // The hundredths are padded to two digits, since ParseFrameRate would read "15.5" as 15.50 and
    // not as 15.05.
    std::snprintf(text, sizeof text, "%d%c%02d", whole, separator, hundredths);
    return text;
}

long EstimateFramesOnDisk(long long freeBytes, long long audioBytes, DWORD imageSize) {
    long long space = freeBytes - 1240 - audioBytes;
    // Too little space gives -2, which CheckCaptureOptions turns into a message of its own.
    if (space < 65536)
        return -2;
    // Each frame costs 24 bytes on top of its image, which also keeps the divisor above zero. A
    // space of 1000000 with 76-byte images holds 10000 frames.
    return static_cast<long>(std::min<long long>(space / (static_cast<long long>(imageSize) + 24), LONG_MAX));
}

long AudioRingBufferBytes(DWORD avgBytesPerSec) {
    if ((avgBytesPerSec & ~1u) < 22052)
        return 11024;
    // Half a second of sound, rounded down to a multiple of four: 44100 bytes a second give 22048.
    return static_cast<long>(avgBytesPerSec / 8 * 4);
}

// The smallest of the wish, a fixed maximum, what the budget holds and what fits in 535000 bytes.
// Ten wanted buffers of 22048 bytes with a budget of 100000 come down to 4.
long AudioRingBufferCount(long wanted, long memoryBudget, long bytesPerBuffer) {
    if (bytesPerBuffer <= 0)
        return 0;
    long n = std::min(wanted, 1637L);
    n = std::min(n, memoryBudget / bytesPerBuffer);
    if (n <= 0)
        return 0;
    return std::min(n, 535000L / bytesPerBuffer);
}

int DefaultVideoBuffers(const BITMAPINFOHEADER* f, unsigned long long totalPhys, unsigned long long availPhys,
                        unsigned long long availPageFile, unsigned long long availVirtual) {
    if (!f)
        return 5;
    // The height is taken without its sign, because top-down bitmaps have a negative one.
    long long frameBytes = static_cast<long long>(f->biBitCount) *
                           (static_cast<long long>(f->biWidth) * std::llabs(static_cast<long long>(f->biHeight)) / 8);
    if (frameBytes <= 0)
        return 5;
    unsigned long long memory = totalPhys;
    if (availPhys + availVirtual < totalPhys)
        memory = availPhys + availPageFile;
    long long rest = static_cast<long long>(memory) - frameBytes - 1300000;
    // When not even one frame fits beside the 1300000 bytes held back, the default of 5 is used.
    if (rest < 0)
        return 5;
    // With 64 MB (67108864 bytes) and frames of 230400 bytes this gives 285. The result is kept
    // between 2 and 999.
    long long n = (static_cast<long long>(memory) - 1300000) / frameBytes;
    n = std::min(n, 999LL);
    return n <= 1 ? 2 : static_cast<int>(n);
}

long MemoryBudget(unsigned long long totalPhys) {
    long long budget = static_cast<long long>(totalPhys) - 1400000;
    // A result of 0, passed on as the budget, makes AudioRingBufferCount return 0 as well.
    if (budget < 65501)
        return 0;
    return static_cast<long>(std::min<long long>(budget, LONG_MAX));
}

size_t DibStride(int bits, long width) {
    return (static_cast<size_t>(bits) * static_cast<size_t>(width) / 8 + 3) & ~static_cast<size_t>(3);
}

size_t GrabDibSize(BITMAPINFOHEADER& h) {
    if (h.biCompression != 0)
        return 0;
    // These bounds also mean that negating the height below cannot overflow.
    if (h.biWidth <= 0 || h.biWidth > 32768 || h.biHeight == 0 || h.biHeight > 32768 || h.biHeight < -32768)
        return 0;
    if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 16 && h.biBitCount != 24 &&
        h.biBitCount != 32)
        return 0;
    size_t palette = 0;
    if (h.biBitCount == 8) {
        // The header itself is corrected, so that its colour count agrees with the palette size
        // returned.
        if (h.biClrUsed == 0 || h.biClrUsed > 256)
            h.biClrUsed = 256;
        palette = h.biClrUsed * 4;
    }
    long height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    return 40 + palette + DibStride(h.biBitCount, h.biWidth) * static_cast<size_t>(height);
}

OptionsCheckResult CheckCaptureOptions(CaptureSettings& s, OptionsCheck& c, int maxFrames) {
    OptionsCheckResult r;
    r.maxFrames = maxFrames;
    // Every refusal made through here clears the applying flag; otherwise later checks with the
    // same `c` would all stop at it.
    auto refuse = [&](int message, int focus) {
        c.applying = false;
        r.ok = false;
        r.messageId = message;
        r.focus = focus;
        return r;
    };
    if (!c.captureViewShowing)
        return refuse(5054, 0);
    // A check is already under way, perhaps waiting in one of its callbacks. This one fails
    // without a message and leaves the flag to the first.
    if (c.applying) {
        r.ok = false;
        return r;
    }
    if (s.method == kMethodDevice) {
        if (c.taskCount <= 0)
            return refuse(6505, 0);
        s.fileName = c.firstTaskFile;
    }
    if (s.time < 1 || s.time > 9999) {
        // The time is brought into range although the check still fails, so the caller finds a
        // valid value in the settings.
        s.time = s.time < 1 ? 1 : 9999;
        return refuse(5045, 205);
    }
    int whole = 0, hundredths = 0;
    if (!ParseFrameRate(c.rateText, c.separator, &whole, &hundredths, true))
        return refuse(5044, 225);
    s.frameRate = whole;
    s.frameRateDecimal = hundredths;
    // Set before the callbacks run and cleared on every way out below.
    c.applying = true;
    if (s.method != kMethodDevice) {
        s.fileName = c.fileText;
        int message = 0;
        // A result of 0 refuses with the callback's message, 3 needs the user's consent to delete
        // the file first, and other values go on. Without a callback the name is accepted.
        int check = c.checkFile ? c.checkFile(s.fileName, &message) : 1;
        if (check == 0)
            return refuse(message, 214);
        if (check == 3) {
            // No callback to ask counts as a no. The refusal carries message 0, as the user has
            // just answered a question.
            if (!c.askYesNo || !c.askYesNo(6000, s.fileName))
                return refuse(0, 214);
            if (c.deleteFile)
                c.deleteFile(s.fileName);
        }
        long estimate = c.estimate ? c.estimate(s) : 300000;
        if (estimate == -2)
            return refuse(5053, 214);
        r.maxFrames = static_cast<int>(std::min(300000L, estimate));
    }
    if (s.method != kMethodManual) {
        ComputeExpectedFrames(s, r.maxFrames, c.markFrames);
        // r.maxFrames already holds the disk estimate here, except for device captures, which keep
        // the caller's maximum. Going beyond it needs a yes.
        if (r.maxFrames < s.expectedFrames && s.method != kMethodNoLimit) {
            if (!c.askYesNo || !c.askYesNo(5052, std::string()))
                return refuse(0, 205);
        }
    }
    // This count only decides whether there is anything to capture; it is not handed back.
    long long frames = 0;
    const long long rate100 = s.frameRate * 100LL + s.frameRateDecimal;
    switch (s.method) {
    case kMethodTimed:
        frames = rate100 * s.time / 100;
        break;
    case kMethodManual:
        frames = r.maxFrames;
        break;
    case kMethodNoLimit:
        frames = 1;
        break;
    case kMethodDevice: {
        int deckRate = s.deckFrameRate > 0 ? s.deckFrameRate : 30;
        // Tape frames become milliseconds, then captured frames, rounded up. 100 marked frames at
        // deck rate 30 are 3333 ms, which at 15 frames a second make 50.
        frames = (c.markFrames * 1000LL / deckRate * rate100 + 99999) / 100000;
        if (c.markFrames <= 0)
            frames = 0;
        break;
    }
    }
    if (frames <= 0)
        return refuse(5045, s.method == kMethodManual ? 225 : 205);
    c.applying = false;
    r.ok = true;
    return r;
}

}  // namespace capdesk

namespace capdesk {

// The size counts only when the query returned 0; a largest format of 147 bytes is already too
// big.
bool AudioChooserFits(unsigned queryResult, unsigned long largestFormat) {
    return queryResult == 0 && largestFormat < 147;
}

}  // namespace capdesk
