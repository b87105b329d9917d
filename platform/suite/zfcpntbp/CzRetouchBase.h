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

// The clone brush: its source and alignment are shared by every clone tool.
class KN_EXPORT CzCloneBase : public CzPaintBase {
public:
    CzCloneBase(int nToolId, const char* pszName);
    static int m_nAlignMode;
    static POINT m_ptAlignSrc;
    static POINT m_ptAlignTarget;
    static int m_nXoffSrc;
    static int m_nYoffSrc;
    int fnSetClnSrcImgCallBack(SourceProc pfnSource);

protected:
    SourceProc m_pfnCloneSource = nullptr;
};
