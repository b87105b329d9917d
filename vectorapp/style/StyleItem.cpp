/*
 * Keeps an object style together with the settings of its sample picture, moves both through an
 * archive and draws the picture. Drawing builds a temporary vector object for the sample type,
 * gives it the style, renders it and then fits the result to exactly the requested size. The two
 * archive operators form a pair and depend on the same field order and widths. A failed rendering
 * is shown to the user before FALSE is returned, while an unknown sample type gives FALSE without
 * a message.
 */
#include "vectorapp/style/StyleItem.h"

#include <algorithm>
#include <memory>
#include <new>

#include "platform/mfc/CException.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/CvxObjs.h"
#include "vector/objects/text/CzFont.h"
#include "vectorapp/background/VxBackground.h"
#include "vectorapp/document/VxMessages.h"

CStyleItem::CStyleItem() = default;

CStyleItem::CStyleItem(const CzStyle& style) : m_style(style) {}

// The base is default constructed and the four fields are copied by hand. A new field has to be
// added here, in the assignment and in both archive operators, or copies and saved items lose it.
CStyleItem::CStyleItem(const CStyleItem& other)
    : CObject(), m_style(other.m_style), m_nSampleType(other.m_nSampleType), m_chSample(other.m_chSample),
      m_strName(other.m_strName) {}

CStyleItem& CStyleItem::operator=(const CStyleItem& other) {
    m_style = other.m_style;
    m_nSampleType = other.m_nSampleType;
    m_chSample = other.m_chSample;
    m_strName = other.m_strName;
    return *this;
}

// A null pointer is skipped and the result is still TRUE.
BOOL CStyleItem::fnGetStyle(CzStyle* pStyle) const {
    if (pStyle)
        *pStyle = m_style;
    return TRUE;
}

BOOL CStyleItem::fnSetName(const CString& name) {
    m_strName = name;
    return TRUE;
}

// The value is stored unchecked; fnDrawSample answers FALSE for a type outside the three samples.
BOOL CStyleItem::fnSetSampleType(int nType) {
    m_nSampleType = nType;
    return TRUE;
}

BOOL CStyleItem::fnSetSampleChar(char ch) {
    m_chSample = ch;
    return TRUE;
}

BOOL CStyleItem::fnGetSampleChar(char* pch) const {
    if (pch)
        *pch = m_chSample;
    return TRUE;
}

void CStyleItem::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << *this;
    else
        ar >> *this;
}

CArchive& operator<<(CArchive& ar, const CStyleItem& item) {
    // The casts fix the widths in the archive whatever the members' own types are. The order must
    // stay that of the reading operator.
    ar << item.m_style << static_cast<DWORD>(item.m_nSampleType) << static_cast<BYTE>(item.m_chSample)
       << item.m_strName;
    return ar;
}

CArchive& operator>>(CArchive& ar, CStyleItem& item) {
    // The type and character are read into locals of the archived widths. If the read throws,
    // those two members keep their old values, though the style may already be replaced.
    DWORD type = 0;
    BYTE ch = 0;
    ar >> item.m_style >> type >> ch >> item.m_strName;
    item.m_nSampleType = static_cast<int>(type);
    item.m_chSample = static_cast<char>(ch);
    return ar;
}

namespace {

// Returns FALSE so that a caller can record, show and fail in one return statement.
BOOL SampleError(int nCode, int nPlace) {
    c32SetDLLErrInfo(nullptr, nCode, 2, kStyleSampleModule, 0, nPlace);
    ShowLastError();
    return FALSE;
}

// The letter scaled to the largest size of its aspect that fits, centred on
// white; the shapes stretched over the whole area.
bool FitSample(CBuf& image, int nWidth, int nHeight, bool bLetter, CBuf& out) {
    int w = 0, h = 0, bpp = 0;
    if (!buf32GetWHU(image, &w, &h, &bpp))
        return false;
    // An image of the right size is handed over as it is. Setting image to null leaves the
    // caller's later bufFree no handle to the buffer that out now has.
    if (w == nWidth && h == nHeight) {
        out = image;
        image = static_cast<HBUF32>(nullptr);
        return true;
    }
    if (!bLetter)
        return VxResizeBuf(image, nWidth, nHeight, out);
    // The smaller ratio fits both ways: a 100 by 50 letter in a 300 by 200 area gives min(3, 4) =
    // 3, so 300 by 150, pasted at (0, 25). The clamp keeps a very thin image at least one pixel
    // wide or high.
    const double k = std::min(static_cast<double>(nWidth) / w, static_cast<double>(nHeight) / h);
    const int fw = std::clamp(static_cast<int>(w * k), 1, nWidth), fh = std::clamp(static_cast<int>(h * k), 1, nHeight);
    CBuf fitted;
    if (!VxResizeBuf(image, fw, fh, fitted))
        return false;
    const BYTE white[3] = {0xFF, 0xFF, 0xFF};
    CBuf canvas;
    bool ok = canvas.bufAllocCore(24, nWidth, nHeight, 1, white, nullptr, 0) != 0;
    if (ok) {
        // Three bytes per pixel for the 24-bit canvas. A failed allocation gives null, which ends
        // the chain below before the buffer is used.
        std::unique_ptr<BYTE[]> rows(new (std::nothrow) BYTE[static_cast<size_t>(fw) * fh * 3]);
        ok = rows && buf32GetMem(fitted, 0, 0, fw, fh, rows.get()) &&
             buf32MergeMem(canvas, (nWidth - fw) / 2, (nHeight - fh) / 2, rows.get(), fw, fh);
    }
    // The scaled copy is only a stage and goes on both paths; the canvas is freed only on failure,
    // since success passes it to out.
    fitted.bufFree();
    if (!ok) {
        canvas.bufFree();
        return false;
    }
    out = canvas;
    return true;
}

} // namespace

BOOL CStyleItem::fnDrawSample(const CzFont* pFont, CDC* pDC, int nWidth, int nHeight, CBuf& out) {
    // Leaves out as it was, so a caller has to test its handle as well as the result.
    if (nWidth < 1 || nHeight < 1)
        return TRUE;
    const bool bLetter = m_nSampleType == VXSAMPLE_LETTER;
    std::unique_ptr<CvxObj> obj;
    try {
        if (bLetter) {
            auto text = std::make_unique<CObjText>(CPointd(0, 0), TXT_ALIGN_LEFT, 100, 0);
            const CzFont font = pFont ? *pFont : CzFont();
            if (!text->fnInsertString(CString(m_chSample, 1), font, 0, pDC))
                return SampleError(1001, 1);
            // A blank has no outline: its sample has nothing to paint (3200
            // below).
            text->fnRelinkWholePath();
            text->fnGetGraphics()->fnSetStyle(&m_style, 0xFFFF);
            obj = std::move(text);
        } else if (m_nSampleType == VXSAMPLE_CIRCLE || m_nSampleType == VXSAMPLE_SQUARE) {
            obj = std::make_unique<CvxObj>(0.0);
            CzGraphics* g = obj->fnGetGraphics();
            const int made = m_nSampleType == VXSAMPLE_CIRCLE
                                 ? g->fnCreateEllipse(CRectd(0, 0, 100, 100), 4)
                                 : g->fnCreatePolygonByCenter(CPointd(49, 49), CPointd(100, 100), 4, 0.0);
            if (!made)
                return SampleError(1001, 1);
            obj->fnSetStyle(obj->fnGetCurTime(), &m_style, 0xFFFF);
        } else {
            return FALSE;
        }
        if (bLetter) {
            const CRectd r = obj->fnGetObjRect();
            if (r.Width() > 0 && r.Height() > 0) {
                // Scales the outline before rendering, so the letter is not drawn small and then
                // stretched: a 50 by 80 rectangle in a 200 by 160 area gives min(4, 2) = 2.
                const double k = std::min(nWidth / r.Width(), nHeight / r.Height());
                obj->fnGetGraphics()->fnResize(CSized(k, k), CPointd(r.left, r.top), nullptr);
                obj->fnGetGraphics()->fnInvalidateRasterPaintRect();
            }
        }
        // Both paint rectangles count. The extent is refused when inverted or when width and
        // height are both zero; a line with only one of them zero passes.
        CRectd extent = obj->fnGetObjPaintRect(FALSE);
        extent.UnionRect(obj->fnGetObjPaintRect(TRUE));
        if (extent.left > extent.right || extent.top > extent.bottom ||
            (extent.right - extent.left == 0 && extent.bottom - extent.top == 0))
            return SampleError(3200, 0);
        CvxObjs one;
        one.Add(obj.get());
        CBuf image;
        const int rendered = one.fnGetImage(image, CSize(nWidth, nHeight), obj->fnGetCurTime());
        // Emptied before the result is tested, so the list lets go of the object on both paths;
        // obj remains its owner.
        one.RemoveAll();
        if (!rendered) {
            image.bufFree();
            ShowLastError();
            return FALSE;
        }
        // The old picture goes only once the new one is rendered, so an earlier failure leaves out
        // untouched.
        out.bufFree();
        const bool fitted = FitSample(image, nWidth, nHeight, bLetter, out);
        image.bufFree();
        if (!fitted)
            return SampleError(1001, 1);
    } catch (CMemoryException* e) {
        e->Delete();
        return SampleError(1001, 1);
    }
    return TRUE;
}
