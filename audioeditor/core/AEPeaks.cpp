/*
 * Reduces a sound to the minimum and maximum of each view column, kept in a movable memory block
 * on the document slot, and does the zoom and scroll arithmetic around it. The builders end in
 * Scan, which reads the locked buffer chunk by chunk; a whole-file build that would grow too large
 * hands over to the windowed one. The slot's fields carry the state between calls: a zoom marks
 * the cache dirty and moves firstColumn, AEComputeScroll turns that into a scroll position, and a
 * windowed build centres on that position, so they must run in that order.
 */
#include "audioeditor/core/AEPeaks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AESettings.h"

namespace {

// The work block of the caches: transfer set 0's data block, or one of our
// own when the sets are not made (a caller without a frame window).
class WorkBlock {
public:
    WorkBlock() {
        if (AETransfer[0].hData)
            data_ = static_cast<BYTE*>(GlobalLock(AETransfer[0].hData));
        // A failed lock falls back to own storage just as missing transfer sets do.
        if (!data_) {
            own_.resize(AE_TRANSFER_BYTES);
            data_ = own_.data();
        }
    }
    ~WorkBlock() {
        // Only the fallback fills own_, so an empty own_ means the pointer came from GlobalLock
        // and one unlock is owed.
        if (own_.empty() && data_)
            GlobalUnlock(AETransfer[0].hData);
    }
    BYTE* Data() const { return data_; }

private:
    BYTE* data_ = nullptr;
    std::vector<BYTE> own_;
};

struct ScanJob {
    int buffer;
    int channels;
    int bits;
    DWORD blockAlign;
    DWORD frames; // of the sound
    DWORD fpp;
    bool fast;
    SHORT* peaks;   // entries of column `firstColumn` onwards
    int entries;    // per column
    int firstColumn;
    int columns;    // to fill from firstColumn
};

// Minimum and maximum of each channel over n frames of a column, every
// `stride`-th frame from the first.
void ColumnPeaks(const ScanJob& job, const BYTE* samples, DWORD n, DWORD stride, SHORT* out) {
    for (int c = 0; c < job.channels; ++c) {
        // n must be at least 1, or these start values would be stored cut to 16 bits; both
        // branches of Scan keep to that.
        int lo = INT_MAX, hi = INT_MIN;
        for (DWORD f = 0; f < n; f += stride) {
            const BYTE* frame = samples + static_cast<size_t>(f) * job.blockAlign;
            // The cache holds 8-bit samples in their unsigned range, 0 to 255, and 16-bit ones
            // signed, so a reader of the peaks has to know the sample size.
            const int v = job.bits == 8 ? frame[c]
                                        : static_cast<SHORT>(frame[2 * c] | (frame[2 * c + 1] << 8));
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        out[2 * c] = static_cast<SHORT>(lo);
        out[2 * c + 1] = static_cast<SHORT>(hi);
    }
}

// Fills job.columns columns from job.firstColumn, reading through the work
// block. When a column is longer than a chunk only its first chunk counts.
bool Scan(const ScanJob& job) {
    // A partial update can ask for no columns: 1,050 frames at 100 per column make 10 columns, and
    // a change from frame 1,020 on starts at column 10, behind the last one. That counts as
    // success.
    if (job.columns <= 0)
        return true;
    WorkBlock work;
    const DWORD chunk = AE_TRANSFER_BYTES / job.blockAlign;
    const DWORD stride = job.fast ? 6 : 1;
    if (!AELockBuffer(job.buffer))
        return false;
    bool ok = true;
    // Columns of a chunk or more are sought one by one, which skips the frames behind their first
    // chunk; shorter ones are read in sequence, many to a read.
    if (job.fpp >= chunk) {
        for (int i = 0; i < job.columns && ok; ++i) {
            const ULONGLONG start = static_cast<ULONGLONG>(job.firstColumn + i) * job.fpp;
            if (start >= job.frames)
                break;
            const DWORD n = static_cast<DWORD>(std::min<ULONGLONG>(chunk, job.frames - start));
            ok = AESeekFrame(job.buffer, static_cast<DWORD>(start)) && AEReadNext(job.buffer, n, work.Data());
            if (ok)
                ColumnPeaks(job, work.Data(), n, stride, job.peaks + static_cast<size_t>(i) * job.entries);
        }
    } else {
        // A chunk of 1,000 frames at 300 per column is cut to 900, so no column straddles two
        // reads.
        const DWORD perChunk = chunk / job.fpp * job.fpp; // whole columns
        ULONGLONG at = static_cast<ULONGLONG>(job.firstColumn) * job.fpp;
        int column = 0;
        ok = at <= job.frames && AESeekFrame(job.buffer, static_cast<DWORD>(at));
        while (ok && column < job.columns && at < job.frames) {
            const DWORD n = static_cast<DWORD>(std::min<ULONGLONG>(perChunk, job.frames - at));
            if (!AEReadNext(job.buffer, n, work.Data())) {
                ok = false;
                break;
            }
            // An incomplete column at the sound's end fails this test and gets no peaks, in step
            // with the builders, which count frames / fpp rounded down.
            for (DWORD offset = 0; offset + job.fpp <= n && column < job.columns; offset += job.fpp, ++column)
                ColumnPeaks(job, work.Data() + static_cast<size_t>(offset) * job.blockAlign, job.fpp, stride,
                            job.peaks + static_cast<size_t>(column) * job.entries);
            at += n;
        }
    }
    AEUnlockBuffer(job.buffer);
    return ok;
}

void DropCache(AEDocSlot& d) {
    if (d.viewPeaks) {
        // Outstanding locks are given up too, so a pointer taken earlier into the cache is dead
        // after this call.
        while (GlobalFlags(d.viewPeaks) & GMEM_LOCKCOUNT)
            GlobalUnlock(d.viewPeaks);
        GlobalFree(d.viewPeaks);
    }
    d.viewPeaks = nullptr;
    d.peakColumns = 0;
}

ScanJob JobFor(const AEDocSlot& d, const AEBufferRec& b, bool fast) {
    ScanJob job{};
    job.buffer = d.buffer;
    job.channels = b.format.wf.nChannels == 2 ? 2 : 1;
    job.bits = b.format.wBitsPerSample == 8 ? 8 : 16;
    job.blockAlign = b.format.wf.nBlockAlign;
    job.frames = b.frames;
    job.fpp = static_cast<DWORD>(d.framesPerPixel);
    job.fast = fast;
    job.entries = 2 * job.channels;
    return job;
}

// Guards the later divisions by framesPerPixel and nBlockAlign; 4 bytes is a 16-bit stereo frame,
// the largest that ColumnPeaks reads.
bool Usable(const AEDocSlot* d, const AEBufferRec* b) {
    return d && b && d->framesPerPixel > 0 && b->frames > 0 && b->format.wf.nBlockAlign > 0 &&
           b->format.wf.nBlockAlign <= 4;
}

int BuildWindow(int slot, bool fast) {
    AEDocSlot* d = AEDoc(slot);
    AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    if (!Usable(d, b))
        return 0;
    ScanJob job = JobFor(*d, *b, fast);
    // 16,380 columns in mono and 8,190 in stereo, at two bytes an entry.
    const int held = AE_PEAK_BLOCK / (2 * job.entries);
    const LONGLONG columnsInSound = b->frames / job.fpp;
    LONGLONG first = static_cast<LONGLONG>(d->scrollPos) * d->scrollUnit - held / 2;
    // The order of the two clamps matters: a sound with fewer columns than the window makes this
    // bound negative, and the next line lifts it to 0. In stereo with 12,000 columns, a view at
    // 10,000 gives 5,905, cut to 3,810.
    first = std::min<LONGLONG>(first, columnsInSound - held);
    first = std::max<LONGLONG>(first, 0);
    DropCache(*d);
    d->viewPeaks = AEGlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, AE_PEAK_BLOCK);
    SHORT* peaks = d->viewPeaks ? static_cast<SHORT*>(GlobalLock(d->viewPeaks)) : nullptr;
    if (!peaks) {
        DropCache(*d);
        return 0;
    }
    job.peaks = peaks;
    job.firstColumn = static_cast<int>(first);
    job.columns = static_cast<int>(std::min<LONGLONG>(held, columnsInSound - first));
    const bool ok = Scan(job);
    GlobalUnlock(d->viewPeaks);
    if (!ok) {
        DropCache(*d);
        return 0;
    }
    d->peaksFirstColumn = job.firstColumn;
    d->peakColumns = job.columns;
    d->peaksWholeFile = 0;
    d->viewDirty = 0;
    d->viewChangedFrom = -1;
    return 1;
}

int BuildWhole(int slot, bool fast) {
    AEDocSlot* d = AEDoc(slot);
    AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    if (!Usable(d, b))
        return 0;
    ScanJob job = JobFor(*d, *b, fast);
    // Rounded up, so the block has room for an incomplete last column; that room stays zero and is
    // not counted in columns.
    const ULONGLONG room = (static_cast<ULONGLONG>(b->frames) + job.fpp - 1) / job.fpp;
    const SIZE_T bytes = static_cast<SIZE_T>(room) * 2 * job.entries;
    if (bytes > AE_PEAK_BLOCK)
        return BuildWindow(slot, fast);
    const int columns = static_cast<int>(b->frames / job.fpp);
    // An update in place needs a whole-file cache of the same size and column count; otherwise old
    // entries would belong to other frames, and everything is rebuilt.
    const bool partial = d->viewChangedFrom >= 0 && d->viewPeaks && d->peaksWholeFile &&
                         GlobalSize(d->viewPeaks) == bytes && d->peakColumns == columns;
    int first = 0, count = columns;
    if (partial) {
        // At 100 frames per column, a change of frames 250 to 430 rescans from column 2; the end
        // is rounded up to 5 and held to the last column.
        first = d->viewChangedFrom / d->framesPerPixel;
        const int last = static_cast<int>((static_cast<LONGLONG>(d->viewChangedTo) + job.fpp - 1) / job.fpp);
        count = std::min(last, columns - 1) - first + 1;
    } else {
        DropCache(*d);
        d->viewPeaks = AEGlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, std::max<SIZE_T>(bytes, 1));
        if (!d->viewPeaks)
            return 0;
    }
    SHORT* peaks = static_cast<SHORT*>(GlobalLock(d->viewPeaks));
    if (!peaks) {
        DropCache(*d);
        return 0;
    }
    job.peaks = peaks + static_cast<size_t>(first) * job.entries;
    job.firstColumn = first;
    job.columns = count;
    const bool ok = Scan(job);
    GlobalUnlock(d->viewPeaks);
    // A partial update that failed may have mixed old and new columns, so the whole cache goes.
    if (!ok) {
        DropCache(*d);
        return 0;
    }
    d->peakColumns = columns;
    d->peaksWholeFile = 1;
    d->peaksFirstColumn = 0;
    d->viewDirty = 0;
    d->viewChangedFrom = -1;
    return 1;
}

} // namespace

int AEFitZoom(DWORD frames, int width) {
    if (width <= 0)
        return 0;
    // Summed in 64 bits because frames + width could wrap. 100,000 frames in 640 columns give 157.
    const ULONGLONG fit = (static_cast<ULONGLONG>(frames) + width - 1) / width;
    return static_cast<int>(std::max<ULONGLONG>(fit, 1));
}

int AEBuildPeaksExact(int slot) {
    return BuildWhole(slot, false);
}
int AEBuildPeaksFast(int slot) {
    return BuildWhole(slot, true);
}
int AEBuildPeaksWindowExact(int slot) {
    return BuildWindow(slot, false);
}
int AEBuildPeaksWindowFast(int slot) {
    return BuildWindow(slot, true);
}
int AEBuildPeaks(int slot) {
    return AEPrefs.exactPeaks ? AEBuildPeaksExact(slot) : AEBuildPeaksFast(slot);
}

int AEPeakEntries(int slot) {
    const AEDocSlot* d = AEDoc(slot);
    const AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    return b && b->format.wf.nChannels == 2 ? 4 : 2;
}

const SHORT* AEPeakColumn(int slot, int column, const SHORT* peaks) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d || !peaks)
        return nullptr;
    // A windowed cache starting at column 3,810 holds column 4,000 at index 190.
    const int index = d->peaksWholeFile ? column : column - d->peaksFirstColumn;
    if (index < 0 || index >= d->peakColumns)
        return nullptr;
    return peaks + static_cast<size_t>(index) * AEPeakEntries(slot);
}

bool AEPeaksNeedRebuild(int slot) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d)
        return false;
    if (d->viewDirty || !d->viewPeaks || d->peakColumns <= 0)
        return true;
    if (!d->peaksWholeFile) {
        const int first = d->scrollPos * d->scrollUnit;
        const int last = first + d->viewWidth - 1;
        const LONGLONG columnsInSound = d->framesPerPixel > 0 ? AEDocFrames(slot) / d->framesPerPixel : 0;
        const int lastHeld = d->peaksFirstColumn + d->peakColumns;
        // The comparison with columnsInSound stops a window that already reaches the sound's end
        // from being rebuilt again and again.
        return first < d->peaksFirstColumn || (lastHeld < last && lastHeld < columnsInSound);
    }
    return false;
}

int AEComputeScroll(int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return 0;
    const int oldFirst = d->firstColumn, oldPos = d->scrollPos;
    const DWORD frames = AEDocFrames(slot);
    const int fit = AEFitZoom(frames, d->viewWidth);
    if (frames > 0 && d->framesPerPixel > 0 && d->framesPerPixel < fit) {
        const LONGLONG g = std::max<LONGLONG>(frames / d->framesPerPixel - d->viewWidth, 0);
        LONGLONG unit = 1, range = g;
        // Halves the range until it is at most 32,767: 100,000 hidden columns give a unit of 4 and
        // a scrollMax of 25,000, and one scroll step then moves 4 columns.
        while (range > 0x7FFF) {
            unit *= 2;
            range /= 2;
        }
        d->scrollUnit = static_cast<int>(unit);
        d->scrollMax = static_cast<int>(g / unit);
        d->firstColumn = static_cast<int>(std::clamp<LONGLONG>(d->firstColumn, 0, g));
        d->scrollPos = std::min(d->firstColumn / d->scrollUnit, d->scrollMax);
        d->pageColumns = std::max(d->viewWidth / 2 / d->scrollUnit, 2);
    } else {
        d->firstColumn = 0;
        d->scrollPos = 0;
        d->scrollMax = 0;
        d->scrollUnit = 1;
        d->pageColumns = 2;
    }
    return d->firstColumn != oldFirst || d->scrollPos != oldPos ? 1 : 0;
}

namespace {
double Log15(double x) {
    return std::log(x) / std::log(1.5);
}
} // namespace

int AEZoomSliderX(int zoom, int fit) {
    const double lgMax = fit > 1 ? Log15(fit) : 0.0;
    if (lgMax <= 0.0 || zoom < 1)
        return 563;
    // The scale is logarithmic: with a fit of 157, zoom 10 lands at 552, and AEZoomFromSliderX
    // turns 552 back into 10.
    const int x = static_cast<int>((Log15(zoom) - 0.0) * 121.0 / (lgMax - 0.0) + 497.0);
    if (x > 617)
        return 618;
    if (x <= 498)
        return 498;
    return x;
}

int AEZoomFromSliderX(int x, int fit) {
    if (x >= 618)
        return fit;
    const double lgMax = fit > 1 ? Log15(fit) : 0.0;
    const double v = 0.0 + (lgMax - 0.0) * (x - 497) / 121.0;
    const double n = std::floor(v);
    const double f = v - n;
    // Between two powers of 1.5 the zoom grows linearly, reaching the next power as f nears 1.
    // Left of 497 n is negative and the result ends up as 1.
    const double power = n <= 0 ? 1.0 + f / 2.0 : std::pow(1.5, n) * (1.0 + f / 2.0);
    const double z = std::min(power, static_cast<double>(fit));
    return std::max(1, static_cast<int>(z));
}

int AEApplyZoomLimited(int slot, int zoom, int fit, int* beep) {
    if (beep)
        *beep = 0;
    AEDocSlot* d = AEDoc(slot);
    if (!d || AEDocFrames(slot) == 0)
        return 0;
    zoom = std::max(zoom, 1);
    if (zoom > fit) {
        // Already at the limit or past it, a larger zoom changes nothing; below it, the request is
        // cut to fit instead of refused.
        if (d->framesPerPixel >= fit) {
            if (beep)
                *beep = 1;
            return 0;
        }
        zoom = fit;
    }
    const int old = d->framesPerPixel;
    d->prevFramesPerPixel = old;
    d->prevScrollPos = d->scrollPos;
    d->prevFirstColumn = d->firstColumn;
    d->framesPerPixel = zoom;
    d->viewDirty = 1;
    // A changed range left standing could let BuildWhole patch columns that were measured at the
    // old zoom.
    d->viewChangedFrom = -1;
    // The first visible frame stays where it was.
    d->firstColumn = static_cast<int>(static_cast<LONGLONG>(old) * d->firstColumn / zoom);
    return 1;
}

int AEZoomOfSelection(int slot) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d || d->viewWidth <= 0)
        return 1;
    const int lo = std::min(d->selStart, d->selEnd), hi = std::max(d->selStart, d->selEnd);
    // This is the selection's length divided by the width, rounded up, since both ends are inside
    // it: frames 1,000 to 1,639 in 640 columns give 1, one frame more gives 2.
    return std::max(1, static_cast<int>((static_cast<LONGLONG>(hi) + d->viewWidth - lo) / d->viewWidth));
}
