#pragma once
// The frame data of a document (size, rate, range, base video, frame table,
// background) with the composing of what a frame shows and the checks that
// admit a video or an image as a document's base.

#include <vector>

#include "paintapp/document/FrameModel.h"
#include "paintapp/document/FrameSource.h"
#include "platform/base/Color.h"
#include "platform/user/UserTypes.h"

class CFrbDocFrames {
public:
    CFrbDocFrames();
    virtual ~CFrbDocFrames();
    CFrbDocFrames(const CFrbDocFrames&) = delete;
    CFrbDocFrames& operator=(const CFrbDocFrames&) = delete;

    // ---- composing (packed 24-bit rows of the rectangle; null: whole frame)
    // With null memory the byte count of the rectangle; else 1/0.
    int fnGetFrameImage(int nFrame, const RECT* pRect, BOOL bMerge, BYTE* pOut);
    int fnGetFrameBuf(int nFrame, const RECT* pRect, BOOL bMerge, CBuf& buf);
    int fnCompositeLayer(BYTE* pOut, const RECT* pRect, int nFrame, BYTE* pImageScratch, BYTE* pMaskScratch,
                         int nLayerTransparency, int nFloatTransparency, const COLORREF* pBackground);
    int fnGetLayerOverColor(int nFrame, const RECT* pRect, BYTE* pOut, COLORREF crColor);
    int fnGetMaskedPixels(int nFrame, const RECT* pRect, BYTE* pOut, COLORREF crTint);
    int fnMergeLayerInto(int nFrame, const RECT* pRect, int nPercent, BYTE* pStackImage, BYTE* pStackMask,
                         BYTE* pImageScratch, BYTE* pMaskScratch);
    int fnMergeOverBase(int nFrame, const RECT* pRect, BYTE* pOut, const BYTE* pImage, const BYTE* pMask,
                        int nCount);
    int fnGetPixel(int nFrame, POINT* pPoint, BYTE* pOut);
    int fnGetMaskValue(int nFrame, POINT pt, int* pnValue, int* pbInside);

    // ---- admission of a base (the frame fields are set on success)
    // 1 admitted, 0 refused (message or error recorded), -1 when the file
    // information cannot be read.
    int fnOpenVideo(const char* pszPath, int nStart, int nEnd);
    int fnOpenImage(const char* pszPath, double dRate, int nCount);
    // Test-decodes the first two base frames of the table.
    int fnCheckBaseFrames();

    CFrameLayer* fnGetLayer(int nFrame) const;
    // Makes sure the layer's content is in memory (work-file loading is not
    // offered yet: a pending layer fails).
    virtual int fnEnsureLoaded(CFrameLayer* pLayer);

    float m_fRate = 1.0f;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nFirst = 0;
    int m_nLast = -1;
    int m_nBaseCount = 0;
    int m_nBaseFirst = 0;
    int m_nBaseLast = 0;
    int m_nSavedFirst = 0;
    int m_nSavedLast = 0;
    COLORREF m_crBack = RGB(255, 255, 255);
    CBuf m_bgFrame;
    CBaseVideo* m_pBase = nullptr;
    CFrameArray* m_pFrames = nullptr;
    int m_bThumbnail = 0;
    HWND m_hwndOwner = nullptr; // owner of the library's link question

private:
    int fnLayerPixels(CFrameLayer& layer, const RECT& r, int nFloatTransparency, BYTE* pImage, BYTE* pMask,
                      RECT& covered);
    int fnBaseInto(CFrameLayer& layer, const RECT& r, BYTE* pOut);
};

// Pass mode: composing keeps and reuses its scratch buffers, and layers
// read only for one compose are emptied again afterwards.
void FrbBeginPass();
void FrbEndPass();
BOOL FrbInPass();
// Scratch allocations made by composing so far (tests).
int FrbScratchAllocations();

// The blend of an image over a solid colour through a mask, per pixel:
// m = mask x (100 - t) / 100 when t is not 0; each byte (m x image +
// (255 - m) x colour) / 255 (integer division).
void FrbBlendOverColor(BYTE* pOut, const BYTE* pImage, const BYTE* pMask, int nCount, int nTransparency,
                       COLORREF crColor);

// The bytes of a colour value in the buffers' order (red, green, blue).
inline void FrbColorBytes(COLORREF c, BYTE out[3]) {
    out[0] = BYTE(c & 0xFF);
    out[1] = BYTE((c >> 8) & 0xFF);
    out[2] = BYTE((c >> 16) & 0xFF);
}
