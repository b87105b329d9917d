#pragma once
// A style item: a named object style with the settings of its sample
// picture (a letter, a circle or a square, and the letter's character). It
// is the body of the production library's style items and what the style
// Properties dialog edits.
//
// Archive form: the 8728-byte style record, the sample type as a DWORD, the
// sample character as one byte and the name as an archive string.

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "platform/suite/zfcbuf/CBuf.h"
#include "vector/render/CzStyle.h"

class CDC;
class CzFont;

enum VxSampleType { VXSAMPLE_LETTER = 0, VXSAMPLE_CIRCLE = 1, VXSAMPLE_SQUARE = 2 };

// Module of the sample drawing's error records.
constexpr int kStyleSampleModule = 16062;

class CStyleItem : public CObject {
public:
    // The default style, a letter 'A', no name.
    CStyleItem();
    explicit CStyleItem(const CzStyle& style);
    CStyleItem(const CStyleItem& other);
    CStyleItem& operator=(const CStyleItem& other);
    ~CStyleItem() override = default;

    // Copies the style out. TRUE.
    BOOL fnGetStyle(CzStyle* pStyle) const;
    const CzStyle& fnStyle() const { return m_style; }
    CString fnGetName() const { return m_strName; }
    BOOL fnSetName(const CString& name);
    BOOL fnSetSampleType(int nType);
    int fnGetSampleType() const { return m_nSampleType; }
    BOOL fnSetSampleChar(char ch);
    BOOL fnGetSampleChar(char* pch) const;
    // The sample picture at width x height into out (its old buffer freed):
    // the letter in the font on the DC, scaled to fill the area and centred
    // on white, or the circle or square stretched over it. A width or
    // height below 1 draws nothing (TRUE); another sample type is FALSE.
    // A sample with nothing to paint records 3200, no memory 1001
    // (module 16062); the error is shown and the result FALSE.
    BOOL fnDrawSample(const CzFont* pFont, CDC* pDC, int nWidth, int nHeight, CBuf& out);

    void Serialize(CArchive& ar) override;

    CzStyle m_style;
    int m_nSampleType = VXSAMPLE_LETTER;
    char m_chSample = 'A';
    CString m_strName;
};

CArchive& operator<<(CArchive& ar, const CStyleItem& item);
// A record cut short raises the archive's end-of-file exception.
CArchive& operator>>(CArchive& ar, CStyleItem& item);
