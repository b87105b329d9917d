/*
 * Holds a document's background, which is a plain colour, a video frame or an image file, and
 * paints it into picture cells at any zoom. Choosing a kind leads to fnLoadImage, which finds the
 * file, reads it and, when fitting, resizes it to m_rect; the result stays in m_image for
 * fnDrawCell to cut from. The rectangle must therefore be set before loading for a fitted picture.
 * fnDrawCell loads again when another video frame is asked for, and fnGetFrameImage calls it for
 * each cell of a new buffer. The object owns m_image until fnDetachImage hands it over.
 */
#include "vectorapp/background/VxBackground.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/suite/z32base/Resample.h"
#include "platform/suite/z32base/Scale.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/Dialogs.h"
#include "vectorapp/view/ImageFile.h"

namespace {

constexpr int kModule = 16051;
constexpr int kErrMemory = 1001;

bool IsExistingFile(const std::string& path) {
    struct stat st;
    // A regular file: a device or pipe named by a document is never read.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
long RoundAway(double v) {
    return v >= 0 ? static_cast<long>(v + 0.5) : static_cast<long>(v - 0.5);
}

// Division rounded up, for a positive b: 7 / 2 gives 4 and -7 / 2 gives -3.
long CeilDiv(long a, long b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// The colour holds red in its lowest byte. The pixels are written as red, green, blue with no
// padding between rows, so one run covers a whole cell.
void Fill(BYTE* p, long pixels, DWORD colour) {
    const BYTE r = static_cast<BYTE>(colour & 0xFF), g = static_cast<BYTE>((colour >> 8) & 0xFF),
               b = static_cast<BYTE>((colour >> 16) & 0xFF);
    for (long i = 0; i < pixels; ++i) {
        p[3 * i] = r;
        p[3 * i + 1] = g;
        p[3 * i + 2] = b;
    }
}

// The program's message box for the background's messages; the recorded
// error is cleared after it.
void Show(LPCSTR text) {
    ::MessageBoxA(nullptr, text, "Vectoria", MB_OK | MB_ICONEXCLAMATION);
    c32ResetDLLErrInfo();
}

// The recorded error's text, shown.
void ShowRecorded() {
    char text[512] = "";
    const int code = c32GetDLLErrorInfo(text, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The recorded text is preferred, then the string belonging to the code, and last the fixed
    // memory message.
    if (!text[0] && code)
        c32GetString(code, text, sizeof text);
    Show(text[0] ? text : "Not enough memory.");
}

// Succeeds only for a non-empty buffer of 3 bytes a pixel, the one layout the copying code here
// can handle.
bool SizeOf(HBUF32 h, int& w, int& hgt) {
    int bpp = 0;
    return h && buf32GetWHU(h, &w, &hgt, &bpp) && bpp == 3 && w > 0 && hgt > 0;
}

} // namespace

// The source resized into a new 24-bit buffer of w x h (the area's mean
// when reducing, interpolation when enlarging).
bool VxResizeBuf(HBUF32 src, int w, int h, CBuf& out) {
    int sw = 0, sh = 0;
    if (!SizeOf(src, sw, sh) || w < 1 || h < 1)
        return false;
    // The resampler works on bitmap rows padded to a multiple of 4 bytes, while the buffer calls
    // use packed rows. A width of 5 takes 15 bytes packed and 16 padded, so rows are copied one by
    // one on the way in and out.
    const size_t srcStride = (static_cast<size_t>(sw) * 3 + 3) & ~size_t{3};
    const size_t dstStride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    std::vector<BYTE> packed(static_cast<size_t>(sw) * sh * 3), in(srcStride * sh), res(dstStride * h);
    if (!buf32GetMem(src, 0, 0, sw, sh, packed.data()))
        return false;
    for (int y = 0; y < sh; ++y)
        std::memcpy(&in[y * srcStride], &packed[static_cast<size_t>(y) * sw * 3], static_cast<size_t>(sw) * 3);
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = sw;
    bih.biHeight = -sh; // top row first, as the buffer
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    if (!vcResample(3, in.data(), &bih, res.data(), w, h, 0))
        return false;
    std::vector<BYTE> rows(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        std::memcpy(&rows[static_cast<size_t>(y) * w * 3], &res[y * dstStride], static_cast<size_t>(w) * 3);
    HBUF32 made = nullptr;
    if (!buf32Alloc(&made, 24, w, h, 0, nullptr))
        return false;
    if (!buf32MergeMem(made, 0, 0, rows.data(), w, h)) {
        // The new buffer still belongs to this function until it is assigned to out, so it has to
        // be freed here. out is not touched on any failure.
        buf32Free(made);
        return false;
    }
    out = made;
    return true;
}

CVxBackground::~CVxBackground() {
    m_image.bufFree();
}

// Copies the settings only. The image is left out, since sharing the handle would make both
// destructors free it, and so is the document folder. The target keeps its old picture until it
// loads or is given another.
CVxBackground& CVxBackground::operator=(const CVxBackground& o) {
    if (&o == this)
        return *this;
    m_nKind = o.m_nKind;
    m_crColor = o.m_crColor;
    m_strVideoPath = o.m_strVideoPath;
    m_nStartFrame = o.m_nStartFrame;
    m_nFrameOffset = o.m_nFrameOffset;
    m_strImagePath = o.m_strImagePath;
    m_bFit = o.m_bFit;
    m_bCenter = o.m_bCenter;
    std::copy(o.m_rect, o.m_rect + 4, m_rect);
    return *this;
}

// The reading order must match the writing order exactly. The rectangle, the frame offset and the
// image are not stored, so after reading, the picture still has to be loaded.
void CVxBackground::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(m_nKind) << m_crColor << m_strVideoPath << static_cast<LONG>(m_nStartFrame)
           << m_strImagePath << static_cast<LONG>(m_bFit) << static_cast<LONG>(m_bCenter);
        return;
    }
    LONG kind = 0, start = 0, fit = 0, centre = 0;
    DWORD colour = 0;
    ar >> kind;
    // An unknown kind is refused before anything else is read. The members are set only after the
    // last read, so an archive exception leaves the object as it was.
    if (kind < KIND_COLOR || kind > KIND_IMAGE)
        AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
    CString video, image;
    ar >> colour >> video >> start >> image >> fit >> centre;
    m_nKind = static_cast<int>(kind);
    m_crColor = colour;
    m_strVideoPath = video;
    m_nStartFrame = static_cast<int>(start);
    m_nFrameOffset = 0;
    m_strImagePath = image;
    m_bFit = static_cast<BOOL>(fit);
    m_bCenter = static_cast<BOOL>(centre);
}

// The kind and path are stored before loading and stay stored when the load fails; the answer is
// then that of fnLoadImage. An unknown kind returns 0 and changes nothing.
int CVxBackground::fnSetKind(int nKind, LPCSTR pszPath, int nFlag) {
    switch (nKind) {
    case KIND_COLOR:
        m_nKind = KIND_COLOR;
        return 1;
    case KIND_VIDEO:
        m_nKind = KIND_VIDEO;
        m_strVideoPath = pszPath ? pszPath : "";
        m_nStartFrame = 0;
        return fnLoadImage(nFlag);
    case KIND_IMAGE:
        m_nKind = KIND_IMAGE;
        m_strImagePath = pszPath ? pszPath : "";
        return fnLoadImage(nFlag);
    default:
        return 0;
    }
}

int CVxBackground::fnSetDocPath(const char* pszPath) {
    const std::string path = pszPath ? pszPath : "";
    const size_t slash = path.find_last_of('/');
    // The folder keeps its final slash, so a file name can be appended directly: "/a/b.zvx" gives
    // "/a/". A path without a slash gives an empty folder, which switches off the search beside
    // the document.
    m_strDocFolder = slash == std::string::npos ? "" : path.substr(0, slash + 1).c_str();
    return 1;
}

CString CVxBackground::fnGetPathInDocFolder(const CString& path) const {
    if (m_strDocFolder.IsEmpty())
        return path;
    const std::string p = static_cast<LPCSTR>(path);
    // Both separators are accepted, because the stored path may come from another system. With the
    // folder "/docs/", "C:\pics\a.bmp" becomes "/docs/a.bmp".
    const size_t slash = p.find_last_of("/\\");
    return (std::string(m_strDocFolder) + p.substr(slash == std::string::npos ? 0 : slash + 1)).c_str();
}

// All four sides are replaced as soon as one differs by more than 1e-6; smaller differences are
// ignored. The loaded image is not touched, so a fitted picture gets its new size only at the next
// load.
void CVxBackground::fnSetRect(double left, double top, double right, double bottom) {
    const double r[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i)
        if (std::fabs(r[i] - m_rect[i]) > 1e-6) {
            std::copy(r, r + 4, m_rect);
            return;
        }
}

// Returns 1 when the picture is ready or the kind is a colour, 0 when the file is not found
// (nothing is shown, the caller decides), -1 after a message has been shown, and 2 when the image
// reader itself answers -1.
int CVxBackground::fnLoadImage(int nFlag) {
    if (m_nKind == KIND_COLOR)
        return 1;
    CString path = fnGetMissingPath();
    if (!IsExistingFile(static_cast<LPCSTR>(path))) {
        // Second try: a file of the same name in the document's folder, for documents moved
        // together with their pictures.
        path = fnGetPathInDocFolder(path);
        if (!IsExistingFile(static_cast<LPCSTR>(path)))
            return 0;
    }
    CBuf loaded;
    if (m_nKind == KIND_VIDEO) {
        // The path that was found replaces the stored one, so a file found beside the document is
        // what gets saved later.
        m_strVideoPath = path;
        loaded = VxReadVideoFrame(path, m_nStartFrame + m_nFrameOffset);
        if (!static_cast<HBUF32>(loaded)) {
            Show("Error! Cannot read this video file.");
            return -1;
        }
    } else {
        if (!CanReadImageFile(path)) {
            Show("Cannot open the image file.");
            return -1;
        }
        m_strImagePath = path;
        const int r = ReadImageFileToBuf(path, nullptr, &loaded, nFlag);
        // This return leaves the picture held so far in place.
        if (r == -1)
            return 2;
        if (r != 1 || !static_cast<HBUF32>(loaded)) {
            loaded.bufFree();
            Show("Cannot open the image file.");
            return -1;
        }
    }
    // The old picture is freed only now that the new one has been read, so the earlier failures
    // keep it. A failure to resize below leaves no picture.
    m_image.bufFree();
    if (m_bFit) {
        // A side that is empty or reversed gives 0, which VxResizeBuf refuses.
        const long w = m_rect[2] > m_rect[0] ? RoundAway(m_rect[2] - m_rect[0]) : 0;
        const long h = m_rect[3] > m_rect[1] ? RoundAway(m_rect[3] - m_rect[1]) : 0;
        CBuf resized;
        const bool ok = VxResizeBuf(loaded, static_cast<int>(w), static_cast<int>(h), resized);
        loaded.bufFree();
        if (!ok) {
            // VxResizeBuf can fail without recording an error, so a memory error is recorded for
            // the message only when none is there yet.
            if (!c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
                c32SetDLLErrInfo(nullptr, kErrMemory, 2, kModule, 0, 0);
            ShowRecorded();
            return -1;
        }
        m_image = resized;
    } else {
        m_image = loaded;
    }
    return 1;
}

// Hands the image over to the caller: the buffer's old image is freed, and the member is cleared
// so the destructor does not free what was given away.
int CVxBackground::fnDetachImage(CBuf& image) {
    image.bufFree();
    image = m_image.m_hBuf;
    m_image.m_hBuf = nullptr;
    return 1;
}

// Takes the image from the caller's buffer, which is left empty, so the handle has one owner.
int CVxBackground::fnSetImage(CBuf& image) {
    m_image.bufFree();
    m_image = image.m_hBuf;
    image.m_hBuf = nullptr;
    return 1;
}

// Paints the part of the background that falls in the target's rectangle. The target's bits are
// packed rows of 3 bytes a pixel, exactly as wide as the rectangle. A picture that misses the cell
// still returns 1; 0 means a missing target, no memory or a failed buffer call.
int CVxBackground::fnDrawCell(tagOUTLINEMEM* pTarget, int nFrame) {
    if (!pTarget || !pTarget->pBits)
        return 0;
    const RECT t = pTarget->rcArea;
    const long tw = t.right - t.left, th = t.bottom - t.top;
    if (tw <= 0 || th <= 0)
        return 1;
    if (m_nKind == KIND_COLOR) {
        Fill(pTarget->pBits, tw * th, m_crColor);
        return 1;
    }
    // Whatever the picture does not cover stays white, not the background colour.
    std::memset(pTarget->pBits, 0xFF, static_cast<size_t>(tw) * th * 3);
    // The video is read again only when the frame differs from the one held, so the cells of one
    // frame share a single read.
    if (m_nKind == KIND_VIDEO && nFrame != m_nFrameOffset) {
        m_nFrameOffset = nFrame;
        const int r = fnLoadImage(0);
        if (r == -1 || r == 0) {
            // After a failed read the background becomes a plain colour, so the cells that follow
            // are simply filled and do not show the message again. Only the file that was not
            // found is reported here, since fnLoadImage has already shown the other errors.
            m_nKind = KIND_COLOR;
            Fill(pTarget->pBits, tw * th, m_crColor);
            if (r == 0) {
                c32ResetDLLErrInfo();
                CString text;
                text.Format("Cannot find the specified file [%s] for the reference background.",
                            static_cast<LPCSTR>(m_strVideoPath));
                ::MessageBoxA(nullptr, text, "Vectoria", MB_OK);
            }
            return 1;
        }
    }
    int w = 0, h = 0;
    if (!SizeOf(m_image, w, h))
        return 1;
    // The zoom is used as a whole number: 2 doubles, -2 halves, and values from -1 to 1 draw at
    // actual size. m is the reduction factor, or 1 when not reducing.
    const int n = static_cast<int>(pTarget->dZoom);
    const int m = n <= -2 ? -n : 1;
    double ix = m_rect[0], iy = m_rect[1];
    if (m_bCenter) {
        const double rw = m_rect[2] > m_rect[0] ? m_rect[2] - m_rect[0] : 0;
        const double rh = m_rect[3] > m_rect[1] ? m_rect[3] - m_rect[1] : 0;
        // Centring uses the middle of the rectangle less half the picture: from 0 to 100 with a
        // picture 40 wide, it starts at 30. A larger picture starts outside the rectangle and is
        // not cut to it.
        ix = m_rect[0] + rw / 2 - w / 2.0;
        iy = m_rect[1] + rh / 2 - h / 2.0;
    }
    const double X = ix + pTarget->dptOrg.x, Y = iy + pTarget->dptOrg.y;
    auto zoom = [&](double v) { return n >= 2 ? RoundAway(v * n) : n <= -2 ? RoundAway(v / m) : RoundAway(v); };
    // Lengths round up when reducing, so a partly filled last block still counts: 101 pixels at -2
    // take 51.
    auto zoomLen = [&](long v) { return n >= 2 ? v * n : n < 0 ? CeilDiv(v, m) : v; };
    const long X1 = zoom(X), Y1 = zoom(Y);
    const long W1 = zoomLen(w), H1 = zoomLen(h);
    // The part of the target the picture covers, relative to the picture.
    long l = std::max<long>(X1, t.left), tp = std::max<long>(Y1, t.top);
    long r = std::min<long>(X1 + W1, t.right), b = std::min<long>(Y1 + H1, t.bottom);
    if (r <= l || b <= tp)
        return 1;
    l -= X1, r -= X1, tp -= Y1, b -= Y1;
    // Source pixels; at a reduction the last block may pass the picture's
    // edge, so it is cut there.
    long sl, st, sr, sb;
    if (n >= 2) {
        // The start goes down to a whole source pixel and the end goes up. At zoom 4, the target
        // span 6 to 15 needs source pixels 1 up to but not including 4, which cover 4 to 16.
        sl = l / n, st = tp / n;
        sr = sl + CeilDiv(r - sl * n, n), sb = st + CeilDiv(b - st * n, n);
    } else {
        sl = l * m, st = tp * m, sr = r * m, sb = b * m;
    }
    // At -2, a picture 101 wide has 51 blocks, and 51 * 2 = 102 would read one pixel past its
    // edge.
    sr = std::min<long>(sr, w), sb = std::min<long>(sb, h);
    if (sr <= sl || sb <= st)
        return 1;
    const long sw = sr - sl, sh = sb - st;
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[static_cast<size_t>(sw) * sh * 3 + 32]);
    if (!block) {
        c32SetDLLErrInfo(nullptr, kErrMemory, 2, kModule, 1, 0);
        return 0;
    }
    if (!buf32GetMem(m_image, static_cast<int>(sl), static_cast<int>(st), static_cast<int>(sw),
                     static_cast<int>(sh), block.get()))
        return 0;
    // bw and bh are the block's size after zooming, dl and dt its place in the zoomed picture; at
    // actual size they equal the source values.
    long bw = sw, bh = sh, dl = sl, dt = st;
    if (n >= 2) {
        std::unique_ptr<BYTE[]> big(new (std::nothrow) BYTE[static_cast<size_t>(sw) * sh * n * n * 3 + 32]);
        if (!big) {
            c32SetDLLErrInfo(nullptr, kErrMemory, 2, kModule, 1, 1);
            return 0;
        }
        if (!mem32EnlargeExt(big.get(), block.get(), static_cast<int>(sw), static_cast<int>(sh), n, n, 3, 0))
            return 0;
        block = std::move(big);
        bw = sw * n, bh = sh * n, dl = sl * n, dt = st * n;
    } else if (m > 1) {
        // Reducing writes the result over its own source, so no second block is needed. The start
        // is a multiple of m, so its division below is exact.
        if (!mem32ReduceExt(block.get(), block.get(), static_cast<int>(sw), static_cast<int>(sh), m, m, 3, 0))
            return 0;
        bw = CeilDiv(sw, m), bh = CeilDiv(sh, m), dl = CeilDiv(sl, m), dt = CeilDiv(st, m);
    }
    // Into the target, clipped to its rectangle.
    const long ox = X1 + dl - t.left, oy = Y1 + dt - t.top;
    // An enlarged block can begin before the target, as it starts on a whole source pixel. With
    // the target at 6 and the block at 4, ox is -2, and the copy skips the block's first 2 pixels.
    const long x0 = std::max<long>(0, ox), x1 = std::min<long>(tw, ox + bw);
    const long y0 = std::max<long>(0, oy), y1 = std::min<long>(th, oy + bh);
    for (long y = y0; y < y1; ++y)
        std::memcpy(pTarget->pBits + (y * tw + x0) * 3, block.get() + ((y - oy) * bw + (x0 - ox)) * 3,
                    static_cast<size_t>(x1 - x0) * 3);
    return 1;
}

// Makes a new 24-bit image filled with the background colour and paints the given frame into it
// cell by cell. The caller owns the image; on failure it is freed and left empty.
int CVxBackground::fnGetFrameImage(CBuf& image, int nWidth, int nHeight, int nFrame) {
    image.bufFree();
    const BYTE fill[3] = {static_cast<BYTE>(m_crColor & 0xFF), static_cast<BYTE>((m_crColor >> 8) & 0xFF),
                          static_cast<BYTE>((m_crColor >> 16) & 0xFF)};
    if (!image.bufAllocCore(24, nWidth, nHeight, 1, fill, nullptr, 0))
        return 0;
    if (m_nKind == KIND_COLOR)
        return 1;
    tagBUF32INFO info{};
    if (!buf32GetInfo(image, &info)) {
        image.bufFree();
        return 0;
    }
    bool ok = true;
    for (int c = 0; c < info.nCellNo && ok; ++c) {
        void* mem = nullptr;
        int x = 0, y = 0, cw = 0, ch = 0;
        if (!buf32CellLock(image, c, &mem, &x, &y, &cw, &ch)) {
            ok = false;
            break;
        }
        tagOUTLINEMEM target{};
        target.pBits = static_cast<BYTE*>(mem);
        target.rcArea = RECT{x, y, x + cw, y + ch};
        target.dZoom = 1.0;
        // The origin is the middle of the image, with an odd size rounded down first: 101 gives
        // 50. The background's rectangle is thus measured from the centre.
        target.dptOrg.x = (nWidth - nWidth % 2) / 2;
        target.dptOrg.y = (nHeight - nHeight % 2) / 2;
        ok = fnDrawCell(&target, nFrame) != 0;
        // The cell is unlocked even when drawing failed; the loop stops only afterwards, through
        // ok.
        buf32CellUnlock(image, c);
    }
    if (!ok) {
        image.bufFree();
        return 0;
    }
    return 1;
}

// Returns the frame as a 24-bit buffer that the caller must free, or an empty buffer on any
// failure, with no message shown.
CBuf VxReadVideoFrame(LPCSTR pszPath, int nFrame) {
    CBuf out;
    // The length test leaves room for the final zero, so the strcpy below stays inside the name
    // field.
    if (!pszPath || !*pszPath || std::strlen(pszPath) >= sizeof(VIOFILEINFO::szFileName))
        return out;
    // The video library is started once, on the first call, and its answer is kept, so a failed
    // start is not tried again.
    static const int ready = zVideoInit();
    if (ready <= 0)
        return out;
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::strcpy(info.szFileName, pszPath);
    if (zVideoGetFileInfo(&info) <= 0)
        return out;
    // A file without frames has no frame to give.
    if (info.dwFrames == 0 || !info.wHasVideo) {
        zVideoFreeFileInfo(&info);
        return out;
    }
    int flags = 1;
    if (zVideoReadVideoBegin(&info, &flags, nullptr, 0) > 0) {
        const int last = static_cast<int>(info.dwFrames) - 1;
        LPBITMAPINFOHEADER dib = nullptr;
        // The frame number is kept within the file: with 10 frames, 15 reads frame 9 and -1 reads
        // frame 0. Only uncompressed frames of 24 or 32 bits are taken, because the copy below
        // reads blue, green and red straight from the pixel bytes.
        if (zVideoReadVideo(&info, std::clamp(nFrame, 0, last), &dib, nullptr, nullptr) > 0 && dib &&
            (dib->biBitCount == 24 || dib->biBitCount == 32) && dib->biCompression == 0 && dib->biWidth > 0 &&
            dib->biHeight != 0) {
            const int w = dib->biWidth, h = std::abs(dib->biHeight), bpp = dib->biBitCount / 8;
            const size_t stride = (static_cast<size_t>(w) * bpp + 3) & ~size_t{3};
            // The pixels follow the header and any colour table, which has 4 bytes an entry.
            const BYTE* bits = reinterpret_cast<const BYTE*>(dib) + dib->biSize + dib->biClrUsed * 4;
            std::vector<BYTE> rows(static_cast<size_t>(w) * h * 3);
            for (int y = 0; y < h; ++y) {
                // A positive height means the bottom row is stored first, so rows are taken from
                // the end; a negative height is already top down.
                const BYTE* src = bits + (dib->biHeight > 0 ? h - 1 - y : y) * stride;
                BYTE* dst = &rows[static_cast<size_t>(y) * w * 3];
                for (int x = 0; x < w; ++x) {
                    // The frame stores blue first and the buffer red first, so the outer bytes
                    // change places; the fourth byte of a 32-bit pixel is dropped.
                    dst[3 * x] = src[bpp * x + 2];
                    dst[3 * x + 1] = src[bpp * x + 1];
                    dst[3 * x + 2] = src[bpp * x];
                }
            }
            HBUF32 made = nullptr;
            if (buf32Alloc(&made, 24, w, h, 0, nullptr)) {
                if (buf32MergeMem(made, 0, 0, rows.data(), w, h))
                    out = made;
                else
                    buf32Free(made);
            }
        }
        // Ends only a read that began, while the file information is released on every path after
        // it was obtained.
        zVideoReadVideoEnd(&info, nullptr);
    }
    zVideoFreeFileInfo(&info);
    return out;
}
