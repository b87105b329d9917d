#pragma once
// The frames of a document: one paint layer per frame (24-bit image, 8-bit
// opacity mask, transparency, offset, base-video index, optional selection
// with a floating image), held by the document's frame table.

#include <cstdint>
#include <vector>

#include "platform/mfc/CObject.h"
#include "platform/suite/z32sel/Z32Sel.h"
#include "platform/suite/zfcbuf/CBuf.h"

// Base index of a layer without a base-video frame (the background shows).
constexpr int FRB_NO_BASE = -999;

// Change flags of a layer.
enum : int32_t {
    FRB_CHANGED_IMAGE = 0x03, // image and mask
    FRB_CHANGED_SELMASK = 0x04,
    FRB_CHANGED_SELECTION = 0x08,
    FRB_CHANGED_ALL = 0x0F,
};

class CSelection : public CObject {
public:
    CSelection() = default;
    ~CSelection() override;
    CSelection(const CSelection&) = delete;
    CSelection& operator=(const CSelection&) = delete;

    // Makes this an independent copy of the source (mask and floating image
    // duplicated, marquee rebuilt). 0 on failure.
    int fnCopy(const CSelection& source);
    void fnGetRect(RECT* pOut) const;      // x, y, x + width, y + height
    void fnGetImageRect(RECT* pOut) const; // the floating image's rectangle
    void fnFree();

    SELINFO m_info{};
    SELMARQUEE m_marquee{};
    CBuf m_floatImage;   // 24-bit, empty when nothing is lifted
    int m_nFloatX = 0;   // top-left of the floating image in layer coordinates
    int m_nFloatY = 0;
    int m_bFloating = 0; // merged into every displayed frame, not yet into the layer
    int m_nFloatTransparency = 0;
};

// The transform state of a floating selection.
class CPntLayer : public CObject {
public:
    CPntLayer() = default;
    ~CPntLayer() override;
    CPntLayer(const CPntLayer&) = delete;
    CPntLayer& operator=(const CPntLayer&) = delete;
    void fnFree();
    int fnCopyFromSelection(const CSelection& sel);
    int fnCopy(const CPntLayer& source);

    int m_nMode = 0;
    int m_bCommitted = 0;
    POINT m_savedPoints[8]{};
    POINT m_points[8]{};
    CBuf m_image;
    CBuf m_mask;
    RECT m_rcStart{};
};

class CFrameLayer : public CObject {
public:
    CFrameLayer() = default;
    ~CFrameLayer() override;
    CFrameLayer(const CFrameLayer&) = delete;
    CFrameLayer& operator=(const CFrameLayer&) = delete;

    // Image and mask of the size, zeroed, and the base index. 0 on failure
    // (1001 recorded).
    int fnAllocate(int nWidth, int nHeight, int nBaseIndex);
    // Makes this an independent copy of the source; a failure leaves it
    // unchanged.
    int fnCopy(const CFrameLayer& source);
    // Packed rows of a rectangle (null: the whole layer); with null memory
    // the byte count.
    int fnGetImageBits(const RECT* pRect, void* pOut) const;
    int fnGetMaskBits(const RECT* pRect, void* pOut) const;
    BOOL fnIsBlank() const;
    void fnMarkChanged(int nBits);
    void fnUnmarkChanged(int nDirection);
    // Moves the selection and its floating image; the repaint rectangle in
    // frame coordinates.
    RECT fnMoveSelection(int dx, int dy, BOOL bIncludeOld, BOOL bIncludeNew);
    // Merges the floating image through the selection mask into the layer.
    int fnPasteSelection();
    POINT fnFrameToLayer(POINT pt) const { return POINT{pt.x - m_nOffsetX, pt.y - m_nOffsetY}; }
    BOOL fnHasFloating() const { return m_pSel && m_pSel->m_bFloating && HBUF32(m_pSel->m_floatImage); }
    void fnFreeContent();

    int m_nWidth = 0;
    int m_nHeight = 0;
    CBuf m_image; // 24-bit
    CBuf m_mask;  // 8-bit opacity
    int m_nTransparency = 0;
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
    int m_nBaseIndex = FRB_NO_BASE;
    CSelection* m_pSel = nullptr;
    CPntLayer* m_pPntLayer = nullptr;
    int m_nStoredPos = 0;
    int m_nChangeFlags = 0;
    int m_nChangeCount = 0;
    int m_nPendingLoad = 0;
    int m_nFrameId = 0;
};

class CFrameArray : public CObject {
public:
    CFrameArray() = default;
    ~CFrameArray() override;
    CFrameArray(const CFrameArray&) = delete;
    CFrameArray& operator=(const CFrameArray&) = delete;

    int fnBuild(int nWidth, int nHeight, int nFirst, int nLast);
    int fnGetAt(int nFrame, CFrameLayer** ppOut) const;
    int fnSetAt(int nFrame, CFrameLayer* pLayer);
    int fnInsertFrames(int nAt, int nCount, std::vector<CFrameLayer*>* pLayers);
    int fnDuplicateFrame(int nFrame, int nCount);
    int fnRemoveFrames(int nAt, int nCount, std::vector<CFrameLayer*>* pKeep);
    int fnClear();
    int fnCrop(int nStart, int nEnd);
    int fnGetCount() const { return m_nLast - m_nFirst + 1; }

    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nFirst = 0;
    int m_nLast = -1;
    int m_nBase = 0;
    std::vector<CFrameLayer*> m_layers;

private:
    void fnDestroyAll();
};

class CCuePoint : public CObject {
public:
    int m_nFrame = 0;
    char m_szName[64]{};
};
