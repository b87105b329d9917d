#pragma once
// The retouch brushes and the clone brush's class. A retouch dab reads the
// source (the program's source callback, mode 3, with a margin of one pixel
// for the 3 x 3 neighbourhood; or the painted image itself) and puts the
// changed value V back with the dab's strength:
//   blur     V = (sum of the 3 x 3 neighbourhood + 4) / 9
//   sharpen  V = clamp(2c - blur value, 0, 255)
//   lighten  V = c + (255 - c) / 4
//   darken   V = c - c / 4
//   smudge   V = the carried colour; the carried colour starts as the source
//            under the first dab and after each dab becomes
//            (carried + source + 1) / 2 per byte
// With the mask (fnSetWithMask 1) only the image changes (the image-only mix
// of PntDab.h); without it the value is painted over the layer, so its mask
// rises where the composed frame was taken in.

#include <vector>

#include "platform/suite/zfcpntbs/CzPaintBase.h"

enum PntRetouchKind : int {
    PNT_BLUR = 0,
    PNT_SHARPEN = 1,
    PNT_SMUDGE = 2,
    PNT_LIGHTEN = 3,
    PNT_DARKEN = 4,
};

class KN_EXPORT CzRetouchBase : public CzPaintBase {
public:
    CzRetouchBase(int nToolId, const char* pszName, int nKind);
    int fnSetWithMask(int bWithMask);
    int fnGetWithMask() const { return m_bWithMask; }
    int fnGetKind() const { return m_nKind; }

protected:
    int fnBeginStroke(int nX, int nY) override;
    void fnPaintDab(int nX, int nY, int nDiameter, const BYTE* pShape, const BYTE* pLut) override;

private:
    int m_nKind;
    int m_bWithMask = 0;
    std::vector<BYTE> m_src;
    std::vector<BYTE> m_carry; // smudge: d x d x 3 around the last dab
    int m_nCarryD = 0;
    bool m_bCarry = false;
};

// The clone brush: it copies pixels from a source place to the painted
// place. Its source and alignment are shared by every clone tool: the
// program sets the source anchor and the target anchor, and a dab at target
// rectangle R takes the source's pixels of R moved by
// d = m_ptAlignSrc - m_ptAlignTarget. m_nAlignMode follows the active clone
// tool's options (PntOptions.h); the program only reads it.
//
// The source comes from the callback given with fnSetClnSrcImgCallBack:
// it is called with the dab's rectangle in frame coordinates and two
// buffers laid out over that rectangle (24-bit rows and an 8-bit mask, no
// padding; the mask is null unless fnSetWithMask's first switch is on), fills
// the part it can serve and narrows the rectangle to that part (empty when
// there is nothing); 0 means a failure and the dab paints nothing. Without a
// callback the painted image itself, moved by d, is the source.
//
// The value V of the source is put on with the dab's strength, weighted by
// the source mask when the source has one; with the target switch on it is
// painted over the layer (its mask rises), else only the image changes.
class KN_EXPORT CzCloneBase : public CzPaintBase {
public:
    CzCloneBase(int nToolId, const char* pszName);
    static int m_nAlignMode;
    static POINT m_ptAlignSrc;
    static POINT m_ptAlignTarget;
    static int m_nXoffSrc;
    static int m_nYoffSrc;
    int fnSetClnSrcImgCallBack(SourceProc pfnSource);
    // bSourceMask: the source's mask weights the copy; bTargetMask: the
    // target's mask takes the paint.
    int fnSetWithMask(int bSourceMask, int bTargetMask);
    int fnGetSourceMask() const { return m_bSourceMask; }
    int fnGetTargetMask() const { return m_bTargetMask; }

protected:
    void fnOptionsChanged() override;
    void fnPaintDab(int nX, int nY, int nDiameter, const BYTE* pShape, const BYTE* pLut) override;

    SourceProc m_pfnCloneSource = nullptr;

private:
    int m_bSourceMask = 0;
    int m_bTargetMask = 1;
    std::vector<BYTE> m_src;
    std::vector<BYTE> m_srcMask;
};
