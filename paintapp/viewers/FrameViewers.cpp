// The paint program's frame viewers and their frames.

#include "paintapp/viewers/FrameViewers.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "paintapp/document/FrbDoc.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zcimg/ZcImg.h"

namespace {
// Supplies frame viewers with packed DIBs from two sources: a video file read through the video
// library, and the document's composed frames. The viewer base classes call fnOpenSource while
// being created, fnFetchFrame for a frame and fnCloseSource at the end. Viewers count frames from
// 1 and the reader from 0, so one is taken off on the way to fnRead. Each DIB handed out is a
// block of its own that the receiver has to free.
constexpr int kModule = 14408;

// Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// units, 16 bytes.
size_t RowBytes(long width, int bits) {
    return ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
}
} // namespace

size_t FrbLibraryDibSize(const BITMAPINFOHEADER* h) {
    // The limits also keep the arithmetic below in range: 16384 x 16384 pixels of 32 bits are 2^30
    // bytes, and negating the height cannot overflow.
    if (!h || h->biSize < sizeof(BITMAPINFOHEADER) || h->biSize > 1024 || h->biWidth <= 0 ||
        h->biWidth > 16384 || h->biHeight == 0 || h->biHeight < -16384 || h->biHeight > 16384)
        return 0;
    const int bits = h->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    // The size of compressed rows does not follow from width and height.
    if (h->biCompression != BI_RGB)
        return 0;
    size_t colours = 0;
    if (bits <= 8) {
        const size_t most = size_t{1} << bits;
        // A count beyond what the depth can index is cut: 300 entries at 4 bits become 16.
        colours = h->biClrUsed ? std::min<size_t>(h->biClrUsed, most) : most;
    }
    const size_t height = static_cast<size_t>(h->biHeight < 0 ? -h->biHeight : h->biHeight);
    return h->biSize + colours * 4 + RowBytes(h->biWidth, bits) * height;
}

HGLOBAL FrbCopyLibraryDib(const BITMAPINFOHEADER* pHeader) {
    const size_t size = FrbLibraryDibSize(pHeader);
    if (!size)
        return nullptr;
    // What the library's block holds from the header on, when it is a block.
    size_t available = size;
    if (HGLOBAL block = ::GlobalHandle(pHeader)) {
        const size_t whole = ::GlobalSize(block);
        available = std::min(size, whole);
    }
    // GPTR zeroes the memory, so whatever the source block is short of stays zero in the copy.
    HGLOBAL copy = ::GlobalAlloc(GPTR, size);
    if (!copy)
        return nullptr;
    std::memcpy(::GlobalLock(copy), pHeader, available);
    ::GlobalUnlock(copy);
    return copy;
}

HGLOBAL FrbComposeDocDib(CFrbDoc& doc, int nFrame, int nPoint) {
    const int w = doc.m_nWidth, h = doc.m_nHeight;
    if (w <= 0 || h <= 0)
        return nullptr;
    const size_t row = RowBytes(w, 24);
    HGLOBAL block = nullptr;
    try {
        // The 40 bytes are the header; a 24-bit DIB has no palette here.
        block = ::GlobalAlloc(GHND, row * static_cast<size_t>(h) + 40);
        if (!block)
            throw std::bad_alloc();
        void* dib = ::GlobalLock(block);
        imgPrepareBIH(dib, w, h, 24);
        // The call without a buffer gives the byte count. A count other than w * h * 3 is refused
        // before the second call fills pixels.
        const int bytes = doc.fnGetFrameImage(nFrame, nullptr, TRUE, nullptr);
        std::vector<BYTE> pixels(bytes > 0 ? static_cast<size_t>(bytes) : 0);
        const bool ok = bytes == w * h * 3 && doc.fnGetFrameImage(nFrame, nullptr, TRUE, pixels.data()) &&
                        imgCvtMemToDIB(pixels.data(), dib);
        ::GlobalUnlock(block);
        if (!ok) {
            ::GlobalFree(block);
            return nullptr;
        }
        return block;
    } catch (const std::bad_alloc&) {
        if (block)
            ::GlobalFree(block);
        // A failed GlobalAlloc and a failed allocation of pixels both end here. The other failures
        // above return null without recording an error here.
        c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 1, nPoint);
        return nullptr;
    }
}

int CFrbVideoReader::fnOpen(const std::string& path) {
    // Must come before m_info is cleared, because closing still needs the old contents.
    fnClose();
    std::memset(&m_info, 0, sizeof m_info);
    m_info.dwSize = sizeof m_info;
    // The last byte stays zero from the memset, so a path that is too long is cut but still
    // terminated.
    std::strncpy(m_info.szFileName, path.c_str(), sizeof m_info.szFileName - 1);
    if (zVideoGetFileInfo(&m_info) != 1)
        return 0;
    int flags = 1;
    if (zVideoReadVideoBegin(&m_info, &flags, nullptr, 0) != 1) {
        // m_bOpen is still false, so fnClose would not free this.
        zVideoFreeFileInfo(&m_info);
        return 0;
    }
    m_bOpen = true;
    return 1;
}

int CFrbVideoReader::fnRead(int nIndex, HGLOBAL* phDib) {
    if (!m_bOpen)
        return 0;
    LPBITMAPINFOHEADER dib = nullptr;
    if (zVideoReadVideo(&m_info, nIndex, &dib, nullptr, nullptr) != 1 || !dib)
        return 0;
    // phDib is written only after a successful copy. A failed one, also for a header
    // FrbLibraryDibSize refuses, closes the reader, and later reads return 0 until fnOpen.
    HGLOBAL copy = FrbCopyLibraryDib(dib);
    if (!copy) {
        // Without memory for a frame the reading ends.
        fnClose();
        return 0;
    }
    *phDib = copy;
    return 1;
}

int CFrbVideoReader::fnClose() {
    if (!m_bOpen)
        return 1;
    m_bOpen = false;
    const int ended = zVideoReadVideoEnd(&m_info, nullptr);
    // The file info is freed even when ending the read failed.
    zVideoFreeFileInfo(&m_info);
    return ended == 1 ? 1 : 0;
}

BOOL CDocVideoViewer::fnCreate(CWnd* pParent, UINT nId, const RECT& rc, int nFirst, int nCount,
                               CFrbDoc* pDoc) {
    m_pDoc = pDoc;
    const int docFrames = pDoc ? pDoc->m_nLast - pDoc->m_nFirst + 1 : 0;
    m_strPath.clear();
    // The video is needed only when the viewer covers something other than the document's own
    // range. The path must be set before the base fnCreate, which opens the source.
    if (pDoc && nCount != docFrames && pDoc->m_pBase)
        m_strPath = pDoc->m_pBase->m_szPath;
    return CViewer4b::fnCreate(pParent, nId, rc, nFirst, nCount);
}

int CDocVideoViewer::fnOpenSource() {
    // No path counts as success, since 0 would make the base fnCreate fail.
    return m_strPath.empty() ? 1 : m_video.fnOpen(m_strPath);
}

int CDocVideoViewer::fnCloseSource() {
    return m_video.fnClose();
}

int CDocVideoViewer::fnFetchFrame(int nFrame, HGLOBAL* phDib) {
    if (!m_pDoc)
        return 0;
    if (nFrame >= m_pDoc->m_nFirst && nFrame <= m_pDoc->m_nLast) {
        *phDib = FrbComposeDocDib(*m_pDoc, nFrame, 1);
        return *phDib != nullptr;
    }
    // The video goes on behind the edited range.
    const int at = nFrame < m_pDoc->m_nFirst ? nFrame : nFrame + (m_pDoc->m_nBaseLast - m_pDoc->m_nLast);
    return m_video.fnRead(at - 1, phDib);
}

BOOL CDocRangeViewer::fnCreate(CWnd* pParent, UINT nId, const RECT& rc, int nFirst, int nCount,
                               CFrbDoc* pDoc) {
    // Set before the window exists, since a paint may ask for a frame. The pointer is not owned,
    // so the document must outlive its use here.
    m_pDoc = pDoc;
    return CViewer6b::fnCreate(pParent, nId, rc, nFirst, nCount);
}

int CDocRangeViewer::fnFetchFrame(int nFrame, HGLOBAL* phDib) {
    if (!m_pDoc)
        return 0;
    *phDib = FrbComposeDocDib(*m_pDoc, nFrame, 4);
    return *phDib != nullptr;
}

BOOL CFileRangeViewer::fnCreate(CWnd* pParent, UINT nId, const RECT& rc, int nFirst, int nCount,
                                const std::string& path) {
    // The base fnCreate calls fnOpenSource, which reads this path.
    m_strPath = path;
    return CViewer6b::fnCreate(pParent, nId, rc, nFirst, nCount);
}

int CFileRangeViewer::fnOpenSource() {
    return m_video.fnOpen(m_strPath);
}

int CFileRangeViewer::fnCloseSource() {
    return m_video.fnClose();
}

int CFileRangeViewer::fnFetchFrame(int nFrame, HGLOBAL* phDib) {
    // Frame 1 is index 0; zero and negative frames also give the first picture.
    return m_video.fnRead(nFrame <= 0 ? 0 : nFrame - 1, phDib);
}
