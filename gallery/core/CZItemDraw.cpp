// Drawing an item: its thumbnail and film frames, fitted into a rectangle,
// its name, selection frame, annotation box and description.
//
// Thumbnails are packed device-independent bitmaps from the item's blocks:
// a header is believed only when the image it describes lies wholly inside
// its block; any other draws the placeholder, a white box with a cross.

#include "gallery/core/CZItem.h"

#include "gallery/core/ItemTypes.h"
#include "platform/gdi/DrawDib.h"
#include "platform/gdi/SysColors.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CGdiObject.h"

namespace {

// A packed bitmap inside a block: its header and the first byte of its bits.
struct PackedDib {
    // Both pointers lead into the block itself and nothing is copied, so a PackedDib is good only
    // while the item keeps that cache or film block.
    const BITMAPINFOHEADER* header = nullptr;
    const BYTE* bits = nullptr;
    LONG width = 0, height = 0;
};

// Fills *dib only on success, so callers must not use it after a false return. Sizes are worked
// out in 64 bits, so a forged width or height cannot wrap round to a small number.
bool CheckPackedDib(const BYTE* block, ULONGLONG size, PackedDib* dib) {
    if (!block || size < sizeof(BITMAPINFOHEADER))
        return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, block, sizeof h);
    // The smallest LONG is refused as a height because its positive counterpart does not fit the
    // LONG that PackedDib keeps.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == LONG(0x80000000) || h.biPlanes != 1)
        return false;
    ULONGLONG colours = 0;
    switch (h.biBitCount) {
    case 8:
        if (h.biClrUsed > 256)
            return false;
        // A zero biClrUsed stands for the full table: 256 entries of 4 bytes put the bits 1,024
        // bytes after the header, while 16 used colours put them 64 bytes after it.
        colours = (h.biClrUsed ? h.biClrUsed : 256) * 4ull;
        break;
    case 16:
    case 24:
    case 32:
        break;
    default:
        return false; // depths whose colours this form does not carry
    }
    if (h.biCompression != BI_RGB)
        return false;
    // A negative height marks a top-down bitmap. Only the row count matters here; the header
    // handed to DrawDibDraw keeps the sign.
    const ULONGLONG height = h.biHeight < 0 ? -static_cast<LONGLONG>(h.biHeight) : h.biHeight;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, and (240 + 31) / 32 * 4 gives
    // 32 bytes.
    const ULONGLONG row = ((ULONGLONG(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    const ULONGLONG bitsAt = h.biSize + colours;
    // The first test must come before the subtraction, which would wrap if the bits began beyond
    // the block.
    if (bitsAt > size || row * height > size - bitsAt)
        return false;
    dib->header = reinterpret_cast<const BITMAPINFOHEADER*>(block);
    dib->bits = block + bitsAt;
    dib->width = h.biWidth;
    dib->height = static_cast<LONG>(height);
    return true;
}

void DrawPlaceholder(CDC* dc, const CRect& rect) {
    dc->FillSolidRect(&rect, RGB(255, 255, 255));
    CGdiObject* oldPen = dc->SelectStockObject(BLACK_PEN);
    dc->MoveTo(rect.left, rect.top);
    dc->LineTo(rect.right, rect.bottom);
    dc->MoveTo(rect.right, rect.top);
    dc->LineTo(rect.left, rect.bottom);
    if (oldPen)
        dc->SelectObject(oldPen);
}

// The fit is made in the caller's own rectangle, which afterwards holds the place the image really
// took.
void DrawFitted(void* drawDib, CDC* dc, CRect& rect, const PackedDib& dib) {
    FitImageRect(rect, dib.width, dib.height);
    DrawDibDraw(static_cast<HDRAWDIB>(drawDib), dc->GetSafeHdc(), rect.left, rect.top, rect.Width(), rect.Height(),
                dib.header, dib.bits, 0, 0, dib.width, dib.height, DDF_BACKGROUNDPAL);
}

} // namespace

void CZItem::Draw(void* drawDib, CDC* dc, CRect& rect) {
    if (!dc)
        return;
    // The item's streams are in its parent folder's storage, so an item without a parent draws
    // from whatever cache it already has.
    if (m_pParent)
        TryLoadBB();
    PackedDib dib;
    if (CheckPackedDib(m_pCache, m_nCacheSize, &dib))
        DrawFitted(drawDib, dc, rect, dib);
    else
        DrawPlaceholder(dc, rect);
}

void CZItem::DrawOneFrame(void* drawDib, CDC* dc, CRect& rect, UINT frame) {
    if (!dc)
        return;
    if (m_pParent)
        TryLoadFilm();
    PackedDib dib;
    // A frame size no larger than the film guarantees at least one frame, so count - 1 below
    // cannot wrap.
    if (m_pFilm && m_nFilmSize && m_nFilmFrameSize && m_nFilmFrameSize <= m_nFilmSize) {
        const UINT count = m_nFilmSize / m_nFilmFrameSize;
        // A frame number past the end shows the last frame: a film of 3,000 bytes with frames of
        // 1,000 has 3 frames, and a request for 7 draws frame 2.
        if (frame >= count)
            frame = count - 1;
        // The check is given the size of one frame, not of the film, so a header cannot reach into
        // the next frame's bytes.
        if (CheckPackedDib(m_pFilm + ULONGLONG(frame) * m_nFilmFrameSize, m_nFilmFrameSize, &dib)) {
            DrawFitted(drawDib, dc, rect, dib);
            return;
        }
    }
    DrawPlaceholder(dc, rect);
}

void CZItem::DrawTitleHilight(CDC* dc, CRect& rect, int bHilight) {
    dc->SetBkMode(OPAQUE);
    dc->SetBkColor(bHilight ? RGB(0, 0, 255) : RGB(255, 255, 255));
    dc->SetTextColor(bHilight ? RGB(255, 255, 255) : RGB(0, 0, 0));
    // ETO_OPAQUE paints the whole rectangle in the background colour; DrawText would colour only
    // the part behind the characters.
    dc->ExtTextOut(rect.CenterPoint().x, rect.top, ETO_OPAQUE | ETO_CLIPPED, &rect, "", 0, nullptr);
    dc->DrawText(m_strName, &rect, DT_VCENTER);
    rect.InflateRect(1, 1);
    dc->Draw3dRect(&rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
}

void CZItem::DrawImageHilight(CDC* dc, CRect& rect, int bHilight) {
    if (!m_pCache)
        TryLoadBB();
    PackedDib dib;
    // An item showing the placeholder gets no selection frame.
    if (!CheckPackedDib(m_pCache, m_nCacheSize, &dib))
        return;
    FitImageRect(rect, dib.width, dib.height);
    // A copy is widened, so the caller's rectangle ends as the fitted image without the 4 pixel
    // margin.
    CRect frame = rect;
    frame.InflateRect(4, 4);
    // Rectangle fills its inside with the current brush; the hollow one keeps the thumbnail
    // visible.
    CGdiObject* oldBrush = dc->SelectStockObject(HOLLOW_BRUSH);
    CPen pen(PS_SOLID, 1, bHilight ? RGB(0, 0, 255) : GetSysColor(COLOR_BTNFACE));
    CPen* oldPen = dc->SelectObject(&pen);
    dc->Rectangle(&frame);
    // The pen is a local object and must be out of the device context before its destructor
    // deletes it.
    if (oldPen)
        dc->SelectObject(oldPen);
    if (oldBrush)
        dc->SelectObject(oldBrush);
}

// Draws only the sunken edge, not the annotation's text; a rectangle of no width draws nothing.
void CZItem::ShowAnnotation(CDC* dc, CRect& rect) {
    if (rect.Width())
        dc->Draw3dRect(&rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
}

void CZItem::ShowDescription(CDC* dc, CRect& rect) {
    if (!rect.Width())
        return;
    dc->SetBkColor(GetSysColor(COLOR_BTNFACE));
    dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
    // Zero is left and top alignment without updating the current position, which DrawText relies
    // on to place text by its rectangle.
    dc->SetTextAlign(0);
    dc->DrawText(m_strDescription, &rect, DT_EXPANDTABS);
}
