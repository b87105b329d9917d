#pragma once
// The paint program's frame viewers: frames of a video file, of the
// document (composed, with the base video around its range) and the DIBs
// they are handed in.

#include <string>

#include "paintapp/viewers/ViewerPF.h"
#include "platform/suite/z32video/VioRecords.h"

class CFrbDoc;

// Bytes of a packed DIB as the video library gives it: header, colour
// table (biClrUsed entries, 2^bits when 0, for 8 bits or fewer; none above
// 8 bits whatever the field holds) and padded rows. 0 for a header no frame
// has (size, depth or compression).
size_t FrbLibraryDibSize(const BITMAPINFOHEADER* pHeader);
// A copy of a library DIB in a fixed global block; the copy never reads
// past the library's block. Null when it cannot be made.
HGLOBAL FrbCopyLibraryDib(const BITMAPINFOHEADER* pHeader);
// The document's composed frame nFrame as a new movable 24-bit DIB; null
// (error recorded, module 14408, point nPoint) when it cannot be made.
HGLOBAL FrbComposeDocDib(CFrbDoc& doc, int nFrame, int nPoint);

// A video file read frame by frame through the video library.
class CFrbVideoReader {
public:
    CFrbVideoReader() = default;
    ~CFrbVideoReader() { fnClose(); }
    CFrbVideoReader(const CFrbVideoReader&) = delete;
    CFrbVideoReader& operator=(const CFrbVideoReader&) = delete;

    int fnOpen(const std::string& path);
    // Frame nIndex (0-based) copied into a block of its own.
    int fnRead(int nIndex, HGLOBAL* phDib);
    // 1 when the reading ended well (also when nothing was open).
    int fnClose();
    bool fnIsOpen() const { return m_bOpen; }

    VIOFILEINFO m_info{};

private:
    bool m_bOpen = false;
};

// The player of the preview-picture dialog: the document's composed frames
// inside its range, the base video before and after it.
class CDocVideoViewer : public CViewer4b {
public:
    BOOL fnCreate(CWnd* pParent, UINT nId, const RECT& rc, int nFirst, int nCount, CFrbDoc* pDoc);
    int fnFetchFrame(int nFrame, HGLOBAL* phDib) override;
    int fnOpenSource() override;
    int fnCloseSource() override;

    std::string m_strPath; // empty: no video needed
    CFrbVideoReader m_video;
    CFrbDoc* m_pDoc = nullptr;
};

// The range viewer over the document's composed frames.
class CDocRangeViewer : public CViewer6b {
public:
    BOOL fnCreate(CWnd* pParent, UINT nId, const RECT& rc, int nFirst, int nCount, CFrbDoc* pDoc);
    int fnFetchFrame(int nFrame, HGLOBAL* phDib) override;

    CFrbDoc* m_pDoc = nullptr;
};

// The range viewer over a video file.
class CFileRangeViewer : public CViewer6b {
public:
    BOOL fnCreate(CWnd* pParent, UINT nId, const RECT& rc, int nFirst, int nCount, const std::string& path);
    int fnFetchFrame(int nFrame, HGLOBAL* phDib) override;
    int fnOpenSource() override;
    int fnCloseSource() override;

    std::string m_strPath;
    CFrbVideoReader m_video;
};
