// The checks that admit a video file or an image as the base of a document.

#include <algorithm>
#include <cstring>

#include "paintapp/document/DocFrames.h"
#include "paintapp/document/FrameTime.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbStrings.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zfccomm/Messages.h"

namespace {

// Recorded with each error together with two place numbers, the first naming the function (1
// video, 2 image, 3 base check) and the second the spot in it; the size refusal uses 1, 3 for
// images as well.
constexpr int kModule = 14025;
constexpr int kMinVideoSide = 32;
constexpr int kMinImageSide = 16;
constexpr int kMaxSide = 2048;
constexpr DWORD kMinRate = 1000;  // 1 frame per second, in thousandths
constexpr DWORD kMaxRate = 80000; // 80 frames per second

void Warn(const std::string& text) {
    zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, text.c_str());
}

// 24066: the frame limit as a time code at the rate and as a count.
void WarnTooLong(double rate) {
    int h = 0, m = 0, s = 0, f = 0;
    SplitFrameTime(FrbMaxFrames(), rate, &h, &m, &s, &f);
    Warn(FrbFormat(24066, h, m, s, f, FrbMaxFrames()));
}

// Size checks shared by videos and images; false (message shown, 5200
// recorded) when refused.
bool SizeAdmitted(int w, int h, int minSide) {
    // The limits themselves pass: 2048 is admitted and 2049 refused. The minimum is tested first,
    // so 10 x 5000 gives only the too-small message.
    if (w < minSide || h < minSide) {
        Warn(FrbFormat(24055, minSide));
    } else if (w > kMaxSide || h > kMaxSide) {
        Warn(FrbFormat(24057, kMaxSide));
    } else {
        return true;
    }
    c32SetDLLErrInfo(nullptr, 5200, 2, kModule, 1, 3);
    return false;
}

} // namespace

int CFrbDocFrames::fnOpenVideo(const char* pszPath, int nStart, int nEnd) {
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::strncpy(info.szFileName, pszPath, sizeof info.szFileName - 1);
    if (zVideoGetFileInfo(&info) != 1)
        return -1;
    // Declared after the failed-read return, so from here on each return, refusals included,
    // releases the file information exactly once.
    struct Free {
        VIOFILEINFO* p;
        ~Free() { zVideoFreeFileInfo(p); }
    } freeInfo{&info};
    if (info.dwFileKind & (64 | 128)) {
        c32SetDLLErrInfo(nullptr, 4005, 2, kModule, 1, 1);
        return 0;
    }
    VIOFORMATINFO format{};
    // A format with linked files needs the link step to succeed; when it does not, the refusal
    // adds no error record here.
    if (zVideoGetFormatInfo(int(info.dwFormat), &format) == 1 && format.dwLinkedFiles == 1 &&
        !zVideoCheckAndLink(m_hwndOwner, &info, 1))
        return 0;
    if (!info.wHasVideo) {
        c32SetDLLErrInfo(nullptr, 4005, 2, kModule, 1, 2);
        return 0;
    }
    // A rate of 0 would divide by zero later on: below 1 fps is refused as
    // above 80 fps is.
    if (info.dwRate > kMaxRate || info.dwRate < kMinRate) {
        c32SetDLLErrInfo(FrbFormat(4003, pszPath).c_str(), 4003, 2, kModule, 1, 4);
        return 0;
    }
    int w = info.wWidth, h = info.wHeight;
    // The file holds thousandths of a frame per second: 29970 becomes 29.97.
    double rate = info.dwRate * 0.001;
    if (!SizeAdmitted(w, h, kMinVideoSide))
        return 0;
    int frames = int(info.dwFrames);
    if (frames < 1) {
        c32SetDLLErrInfo(nullptr, 4005, 2, kModule, 1, 5);
        return 0;
    }
    const int M = FrbMaxFrames();
    int start = nStart, end = nEnd;
    // An unusable range (negative, reversed or starting past the end) stands for the whole video,
    // which must then fit the limit. A usable range lets a longer video in, as only its part
    // counts.
    if (end < 0 || start < 0 || end < start || start >= frames) {
        if (frames > M) {
            WarnTooLong(rate);
            c32SetDLLErrInfo(nullptr, 5200, 2, kModule, 1, 6);
            return 0;
        }
        start = 0;
        end = frames - 1;
    } else {
        // Ends inclusively at the earliest of request, last frame and limit. With M = 50, 100
        // frames and the range 20 to 90, that is min(90, 99, 69) = 69, so 50 frames.
        end = std::min({end, frames - 1, M + start - 1});
    }
    // Fields are written only after the last check, so a refusal leaves the document as it was.
    // Document frames count from 1, base frames from 0: base 20 to 69 becomes frames 1 to 50.
    m_nWidth = w;
    m_nHeight = h;
    m_fRate = float(rate);
    m_nFirst = 1;
    m_nLast = end - start + 1;
    m_nBaseFirst = start;
    m_nBaseLast = end;
    m_nBaseCount = m_nLast;
    m_nSavedFirst = 1;
    m_nSavedLast = m_nLast;
    return 1;
}

int CFrbDocFrames::fnOpenImage(const char* pszPath, double dRate, int nCount) {
    HGLOBAL data = zfFileGetFileData(pszPath, nullptr);
    if (!data)
        return -1;
    int w = 0, h = 0;
    // The two sizes end at byte 600. Shorter data leaves w and h at 0, which SizeAdmitted then
    // refuses as too small.
    const BYTE* p = GlobalSize(data) >= 600 ? static_cast<const BYTE*>(GlobalLock(data)) : nullptr;
    if (p) {
        int32_t ww = 0, hh = 0;
        std::memcpy(&ww, p + 592, 4);
        std::memcpy(&hh, p + 596, 4);
        w = ww;
        h = hh;
        GlobalUnlock(data);
    }
    // Released before the checks, so the returns below have nothing to free.
    z32FileFreeFileData(data);
    // Unlike a video's rate, one out of range is pulled to the nearest limit, not refused: 75
    // becomes 60.
    double rate = std::clamp(dRate, 1.0, 60.0);
    if (nCount > FrbMaxFrames()) {
        WarnTooLong(rate);
        c32SetDLLErrInfo(nullptr, 5200, 2, kModule, 2, 1);
        return 0;
    }
    // A count of zero or less gives a single frame.
    int count = std::max(1, nCount);
    if (!SizeAdmitted(w, h, kMinImageSide))
        return 0;
    m_nWidth = w;
    m_nHeight = h;
    m_fRate = float(rate);
    m_nFirst = 1;
    m_nLast = count;
    m_nBaseFirst = 0;
    m_nBaseLast = 0;
    m_nBaseCount = count;
    m_nSavedFirst = 1;
    m_nSavedLast = count;
    return 1;
}

int CFrbDocFrames::fnCheckBaseFrames() {
    FrbBeginProgress(nullptr, 2);
    int done = 0, ok = 1;
    // Frames without a layer or a base do not count towards the two, so the search goes on past
    // them; a table without base frames passes.
    for (int f = m_nFirst; f <= m_nLast && done < 2; ++f) {
        CFrameLayer* layer = fnGetLayer(f);
        if (!layer || layer->m_nBaseIndex == FRB_NO_BASE)
            continue;
        if (!m_pBase || !m_pBase->fnGetFrame(layer->m_nBaseIndex, nullptr)) {
            ok = 0;
            break;
        }
        ++done;
        // An abort leaves by break, as a failed fetch does, so that FrbEndProgress still closes
        // the progress begun above.
        if (FrbIsAbort(done)) {
            FrbRecordAbort(kModule, 3, 1);
            ok = 0;
            break;
        }
    }
    FrbEndProgress();
    return ok;
}
