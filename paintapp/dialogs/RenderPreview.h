#pragma once
// The render preview shown while a video is written: the frames as they
// go out, reduced to fit about 320 x 200, and an information window with
// the elapsed, estimated and remaining times and the file sizes.

#include <string>

#include "platform/gdi/GdiTypes.h"
#include "platform/suite/z32video/VioRecords.h"
#include "platform/user/UserTypes.h"

// The source rectangle fitted into the box: scale = the smaller of box
// width / source width and box height / source height; the result starts at
// the box's top left and has the source size when the scale is 1 or more,
// else the source size times the scale truncated, each side at least 1.
void FitSizeToRect(int nLeft, int nTop, int nRight, int nBottom, int nBoxLeft, int nBoxTop, int nBoxRight,
                   int nBoxBottom, RECT* pOut);

class CRenderPreview {
public:
    CRenderPreview() = default;
    ~CRenderPreview();
    CRenderPreview(const CRenderPreview&) = delete;
    CRenderPreview& operator=(const CRenderPreview&) = delete;

    // Opens the preview and its information window for the save record
    // (rate, size, frame count). 0 with 1001 recorded on failure.
    int fnStart(const VIOSAVEINFO* pInfo);
    // Shows frame nFrame (its DIB, or the title alone) and refreshes the
    // times and sizes.
    int fnShowFrame(const VIOSAVEINFO* pInfo, int nFrame, const BITMAPINFOHEADER* pDib);
    // Closes both windows; 1 when they were open.
    int fnEnd();

    // The reduction n = round(max(w / 320, h / 200)) when either ratio
    // exceeds 1, else 1.
    static int fnReductionFor(int nWidth, int nHeight);
    // The preview's title for frame nFrame at the rate (x 1000).
    std::string fnTitle(int nFrame) const;
    // h:mm:ss style text of seconds.
    static std::string fnClock(DWORD dwSeconds);

    HWND m_hWnd = nullptr;  // the preview (template 341)
    HWND m_hInfo = nullptr; // its information window (template 342)
    int m_nReduce = 1;
    int m_nWidth = 0;  // frame area
    int m_nHeight = 0;
    DWORD m_dwRate = 0;
    DWORD m_dwFrames = 0;
    DWORD m_dwStart = 0;
    HGLOBAL m_hShown = nullptr; // copy of the frame last shown
    std::string m_sTitle;
};

// The program's one render preview.
CRenderPreview& FrbRenderPreview();
