/*
 * Turns vector styles, object groups, envelopes and moving paths into gallery items and back. A
 * builder makes an empty item, renders its preview into the item's cache (a moving path also gets
 * a film of frames) and writes its data as a record: signature, version and word, then the
 * archived body. Loading copies the record, checks that header and then reads the body, so
 * whatever a writer puts into the archive must come out in the same order, gated by version.
 * Builders show the errors they record; the item readers leave showing them to the caller.
 */
#include "vectorapp/library/VxLibItem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "gallery/core/CZFolder.h"
#include "platform/kernel/Memory.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CSharedFile.h"
#include "platform/mfc/CView.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32cvt/Z32Cvt.h"
#include "platform/suite/zcimg/ZcImg.h"
#include "platform/suite/zfccomm/Messages.h"
#include "vector/objects/CvxObjs.h"
#include "vector/objects/CzKeyParam.h"
#include "vector/objects/text/CFontPool.h"
#include "vector/paths/objects/CzEnvelope.h"
#include "vector/paths/objects/CzMotionPath.h"
#include "vectorapp/background/VxBackground.h"
#include "vectorapp/document/VxCreateImage.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/style/StyleItem.h"
#include "vectorapp/tools/TextFonts.h"
#include "vectorapp/tools/TextTool.h"

namespace {

// Four raw bytes without a terminating zero, so it is compared and written by sizeof and never
// handled as a string.
constexpr char kSignature[4] = {'V', 'X', 'H', 'W'};
// Serves both as the growth step of the memory files and as the buffer size of the archives over
// them.
constexpr int kArchiveBuffer = 4096;
constexpr DWORD kMinFreeMemory = 0x100000;
constexpr UINT kErrNoMemory = 1001;
constexpr UINT kErrNothing = 3200;
constexpr UINT kErrArchive = 21025;
constexpr UINT kErrRecord = 21031;
constexpr DWORD kAttribPlain = 2;
constexpr DWORD kAttribFilm = 3;
// Side of the star's square in the moving path samples. The 22 pixels MakeMotionSampleDoc keeps
// free are this side plus one pixel at each edge, so the two have to change together.
constexpr int kStarSide = 20;

// Only stores the error; nothing appears until ShowLastError is called. The place number tells
// apart several failures within one function.
void Record(UINT nCode, int nFunction, int nPlace = 0) {
    c32SetDLLErrInfo(nullptr, static_cast<int>(nCode), 2, kLibItemModule, nFunction, nPlace);
}

// Records, shows and gives null (the builders' way out).
CZItem* Refuse(UINT nCode, int nFunction, int nPlace = 0) {
    Record(nCode, nFunction, nPlace);
    ShowLastError();
    return nullptr;
}

// A block of the gallery's allocator holding a copy of the bytes.
BYTE* Duplicate(const void* p, size_t n) {
    // At least one byte is requested, so a null result means lack of memory even for an empty
    // block.
    auto* block = static_cast<BYTE*>(std::malloc(n ? n : 1));
    if (block && n)
        std::memcpy(block, p, n);
    return block;
}

// Writes header and body as the item's host data. FALSE (1001 or 21025
// recorded) when the record cannot be made.
template <class Body> BOOL WriteRecord(CZItem* pItem, int nFunction, Body&& body) {
    try {
        CSharedFile file(GMEM_MOVEABLE | GMEM_DDESHARE, kArchiveBuffer);
        {
            // The archive lives in its own scope so that it is closed and gone before the file's
            // length and handle are taken; otherwise buffered bytes could still be missing from
            // the block.
            CArchive ar(&file, CArchive::store, kArchiveBuffer);
            WriteItemHeader(ar);
            body(ar);
            ar.Close();
        }
        // The length comes from the file because the global block grows in steps and may be larger
        // than what was written.
        const SIZE_T size = static_cast<SIZE_T>(file.GetLength());
        HGLOBAL h = file.Detach();
        if (!h) {
            Record(kErrNoMemory, nFunction);
            return FALSE;
        }
        BYTE* block = Duplicate(GlobalLock(h), size);
        GlobalUnlock(h);
        GlobalFree(h);
        if (!block) {
            Record(kErrNoMemory, nFunction);
            return FALSE;
        }
        // The item takes the block over: it is not freed here afterwards, and a failure before
        // this line leaves the item's old record in place.
        pItem->ChangeBlackBox(block, static_cast<UINT>(size));
        return TRUE;
    } catch (CMemoryException* e) {
        e->Delete();
        Record(kErrNoMemory, nFunction);
    } catch (CException* e) {
        e->Delete();
        Record(kErrArchive, nFunction);
    }
    return FALSE;
}

// Reads the item's record: the header checked, then the body with the
// record's version. FALSE with the error recorded.
template <class Body> BOOL ReadRecord(CZItem* pItem, int nFunction, Body&& body) {
    HGLOBAL h = CopyItemHostData(pItem);
    if (!h)
        return FALSE;
    CSharedFile file(GMEM_MOVEABLE | GMEM_DDESHARE, kArchiveBuffer);
    // The file now holds the copy and frees it when it goes out of scope, which covers every way
    // out below; the item's own record is never read directly.
    file.SetHandle(h, FALSE);
    try {
        CArchive ar(&file, CArchive::load, kArchiveBuffer);
        char signature[4] = {};
        DWORD version = 0;
        WORD word = 0;
        ReadItemHeader(ar, signature, &version, &word);
        if (!CheckItemHeader(signature, version, word))
            return FALSE;
        const BOOL ok = body(ar, version);
        // Ends the loading without throwing, so that closing the archive cannot change the result
        // the body has already given.
        ar.Abort();
        if (!ok)
            return FALSE;
    } catch (CException* e) {
        e->Delete();
        Record(kErrArchive, nFunction);
        return FALSE;
    }
    return TRUE;
}

// Reads a record whose body is one archived value.
template <class T> BOOL ReadOne(CZItem* pItem, int nFunction, T& value) {
    // Trouble in the body comes only as an exception from the archive, so the lambda itself always
    // succeeds. The value may be half read on failure, which is why the callers pass a temporary.
    return ReadRecord(pItem, nFunction, [&](CArchive& ar, DWORD) {
        ar >> value;
        return TRUE;
    });
}

// Writes the record of a built item and hands the item over with its
// attribute word; null after showing the error.
template <class Body> CZItem* Finish(std::unique_ptr<CZItem>& item, int nFunction, DWORD dwAttrib, Body&& body) {
    if (!WriteRecord(item.get(), nFunction, body)) {
        ShowLastError();
        return nullptr;
    }
    // Reached only with a complete record. On failure the caller's unique_ptr still owns the item
    // and destroys it together with its cache and film.
    item->GetAttrib() = dwAttrib;
    return item.release();
}

// A new item ready for the gallery, or null (1001 recorded).
std::unique_ptr<CZItem> NewItem(DWORD dwType, int nFunction) {
    std::unique_ptr<CZItem> item(NewLibraryItem(dwType));
    if (!item)
        Record(kErrNoMemory, nFunction);
    return item;
}

// The item takes over the new cache block, while the image stays the caller's to free. Records the
// failure without showing it.
BOOL SetCache(CZItem* pItem, HBUF32 hImage, int nFunction) {
    BYTE* cache = MakeCacheBlock(hImage);
    if (!cache) {
        Record(kErrNoMemory, nFunction);
        return FALSE;
    }
    pItem->ChangeCache(cache, kLibCacheSize);
    return TRUE;
}

// A CzPath copy scaled about its top-left corner by k and moved so that
// its bounding box is centred on c.
bool FitPath(CzPath& out, const CzPath& src, double k, const CPointd& c) {
    if (!out.fnResize(CSized(k, k), src.fnGetTopLeft(), &src))
        return false;
    // Scaling about the top-left corner shifts the centre, so it is measured again afterwards. A
    // box from 0 to 100 scaled by 0.5 runs from 0 to 50 and its centre goes from 50 to 25;
    // centring it on 0 then needs a move of -25.
    const CPointd now = out.fnGetCenter();
    out.fnMove(CPointd(c.x - now.x, c.y - now.y));
    return true;
}

} // namespace

// ------------------------------------------------------------------ support

void WriteItemHeader(CArchive& ar) {
    // The constants' declared types decide how many bytes the archive writes. ReadItemHeader
    // expects four bytes, a DWORD and a WORD, so changing a type breaks the records already
    // stored.
    ar.Write(kSignature, sizeof kSignature);
    ar << kLibItemVersion << kLibItemHeaderWord;
}

void ReadItemHeader(CArchive& ar, char signature[4], DWORD* pVersion, WORD* pWord) {
    // Read returns a short count at the end of the data instead of throwing, so it is checked
    // here; the operators below throw by themselves. ReadRecord turns either case into the archive
    // error.
    if (ar.Read(signature, 4) != 4)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    ar >> *pVersion >> *pWord;
}

// Versions have a lower bound only. Differences between accepted versions are handled by the body
// readers, as LoadObjectsFromItem does.
BOOL CheckItemHeader(const char signature[4], DWORD dwVersion, WORD wWord) {
    if (std::memcmp(signature, kSignature, sizeof kSignature) != 0 || dwVersion < kLibItemFirstVersion ||
        wWord != kLibItemHeaderWord) {
        Record(kErrRecord, kFnCheckHeader);
        return FALSE;
    }
    return TRUE;
}

// Gives a movable global copy of the item's record, which the caller must free or hand to a file
// that does. An item without a record counts as an error.
HGLOBAL CopyItemHostData(CZItem* pItem) {
    if (!pItem || !pItem->GetBlackBox() || pItem->GetBlackBoxSize() == 0) {
        Record(kErrNothing, kFnCopyHostData);
        return nullptr;
    }
    const UINT size = pItem->GetBlackBoxSize();
    // GlobalAlloc may round the size up; zero filling gives the bytes past the record a defined
    // value.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!h) {
        Record(kErrNoMemory, kFnCopyHostData);
        return nullptr;
    }
    std::memcpy(GlobalLock(h), pItem->GetBlackBox(), size);
    GlobalUnlock(h);
    return h;
}

// The framework's operator new throws CMemoryException, which is turned into null here. Nothing is
// recorded; NewItem does that for the builders.
CZItem* NewLibraryItem(DWORD dwType) {
    try {
        auto* item = new CZItem;
        item->SetItemType(dwType);
        return item;
    } catch (CMemoryException* e) {
        e->Delete();
        return nullptr;
    }
}

// Builds a packed DIB, the info header followed directly by 24-bit rows: 40 + 80 * 3 * 60 = 14440
// bytes. Only three-channel images are accepted. The block comes from malloc and belongs to the
// caller.
BYTE* MakeCacheBlock(HBUF32 hImage) {
    int w = 0, h = 0, bpp = 0;
    if (!hImage || !buf32GetWHU(hImage, &w, &h, &bpp) || bpp != 3)
        return nullptr;
    CBuf resized;
    // An image that already has the thumbnail size is used as it is; resized then stays empty, and
    // the copy below chooses its source by that.
    if ((w != kLibThumbWidth || h != kLibThumbHeight) &&
        !VxResizeBuf(hImage, kLibThumbWidth, kLibThumbHeight, resized))
        return nullptr;
    auto* block = static_cast<BYTE*>(std::malloc(kLibCacheSize));
    bool ok = block != nullptr;
    if (ok) {
        imgPrepareBIH(block, kLibThumbWidth, kLibThumbHeight, 24);
        ok = CopyBufToDibBits(resized ? static_cast<HBUF32>(resized) : hImage, block + sizeof(BITMAPINFOHEADER),
                              kLibThumbWidth, kLibThumbHeight) != 0;
    }
    resized.bufFree();
    if (!ok) {
        std::free(block);
        return nullptr;
    }
    return block;
}

// ------------------------------------------------------------------ styles

BOOL FillStyleItem(CStyleItem& style, CZItem* pItem) {
    // The record is written before the sample is drawn, so after FALSE the item may already carry
    // the new record with its old cache and name. CreateStyleItem drops such an item.
    if (!pItem) {
        Record(kErrNothing, kFnFillStyle);
        return FALSE;
    }
    if (!WriteRecord(pItem, kFnFillStyle, [&](CArchive& ar) { ar << style; }))
        return FALSE;
    CzFont font;
    // Only the letter sample needs a font; for other samples fnDrawSample gets null instead.
    if (style.fnGetSampleType() == VXSAMPLE_LETTER)
        CTextTool::fnCalcLogFont(&font, nullptr, 75.0);
    CBuf image;
    if (!style.fnDrawSample(style.fnGetSampleType() == VXSAMPLE_LETTER ? &font : nullptr, nullptr,
                            kLibThumbWidth, kLibThumbHeight, image) ||
        !static_cast<HBUF32>(image)) {
        image.bufFree();
        // An error recorded during drawing says more than the general one, so the latter is
        // recorded only when there is none.
        if (!c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            Record(kErrNothing, kFnFillStyle, 1);
        return FALSE;
    }
    const BOOL cached = SetCache(pItem, image, kFnFillStyle);
    image.bufFree();
    if (!cached)
        return FALSE;
    pItem->SetModified(TRUE);
    pItem->GetItemName() = style.fnGetName();
    return TRUE;
}

CZItem* CreateStyleItem(CvxObj* pObj) {
    if (!zlCheckMinMemory(1, kMinFreeMemory))
        return nullptr;
    if (!pObj)
        return Refuse(kErrNothing, kFnStyleItem);
    CStyleItem style(*pObj->fnGetStyle());
    // The sample type is set on the copy, so the object's own style stays as it was. Text is
    // previewed as a letter, everything else as a circle.
    style.fnSetSampleType(pObj->fnGetObjType() == CvxObj::OBJ_TEXT ? VXSAMPLE_LETTER : VXSAMPLE_CIRCLE);
    std::unique_ptr<CZItem> item = NewItem(HW_ITEMTYPE_VX, kFnStyleItem);
    if (!item || !FillStyleItem(style, item.get())) {
        ShowLastError();
        return nullptr;
    }
    item->GetAttrib() = kAttribPlain;
    return item.release();
}

BOOL LoadStyleFromItem(CZItem* pItem, CStyleItem& style) {
    // Checked here as well as in CopyItemHostData so that an item without a record leaves the
    // style entirely untouched, its name included. Once past this point the name is set even if
    // the read fails.
    if (!pItem || !pItem->GetBlackBox() || pItem->GetBlackBoxSize() == 0) {
        Record(kErrNothing, kFnCopyHostData);
        return FALSE;
    }
    // The name is the item's whatever its record holds.
    const CString name = pItem->GetItemName();
    CStyleItem read;
    // Read into a temporary, so a broken record changes nothing in the caller's style but the
    // name.
    const BOOL ok = ReadOne(pItem, kFnReadStyle, read);
    if (ok)
        style = read;
    style.fnSetName(name);
    return ok;
}

// ------------------------------------------------------------------ objects

CZItem* CreateObjectsItem(CvxObjs& objs, CView* pView) {
    if (!zlCheckMinMemory(1, kMinFreeMemory))
        return nullptr;
    // The geometric extent decides: the raster's antialiasing margin gives
    // even a single point an area.
    const CRectd area = objs.fnGetPaintRect(TRUE);
    // One positive side is enough: a vertical line of width 0 and height 50 passes, a single point
    // is refused. Written as a negated test, it also refuses sides that are not numbers.
    if (!(area.right - area.left > 0 || area.bottom - area.top > 0))
        return Refuse(kErrNothing, kFnObjectsItem);
    std::unique_ptr<CZItem> item = NewItem(HW_ITEMTYPE_VX1, kFnObjectsItem);
    if (!item) {
        ShowLastError();
        return nullptr;
    }
    // The preview shows the moment the view's document stands at; without such a document the
    // objects' own current time is used.
    double t = objs.fnGetCurTime();
    if (CVxDoc* doc = pView ? dynamic_cast<CVxDoc*>(pView->GetDocument()) : nullptr)
        t = doc->m_objs.fnGetCurTime();
    CBuf image;
    const BYTE white[3] = {0xFF, 0xFF, 0xFF};
    bool ok = image.bufAllocCore(24, kLibThumbWidth, kLibThumbHeight, 1, white, nullptr, 0) &&
              objs.fnGetImage(image, CSize(kLibThumbWidth, kLibThumbHeight), t);
    const double now = objs.fnGetCurTime();
    objs.fnGoTo(now);
    if (!ok) {
        image.bufFree();
        if (!c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            Record(kErrNoMemory, kFnObjectsItem);
        ShowLastError();
        return nullptr;
    }
    ok = SetCache(item.get(), image, kFnObjectsItem);
    image.bufFree();
    if (!ok) {
        ShowLastError();
        return nullptr;
    }
    const LONG dpi = VxScreenLogPixelsY();
    // LoadObjectsFromItem reads these three in the same order. The resolution is declared as a
    // LONG on both sides, which keeps its stored width the same.
    return Finish(item, kFnObjectsItem, kAttribPlain, [&](CArchive& ar) {
        ar << objs;
        gfnOutputFontTbl(ar);
        ar << dpi;
    });
}

BOOL LoadObjectsFromItem(CZItem* pItem, CvxObjs& objs) {
    CvxObjs read;
    // The body depends on the version: below 88 just the objects, 88 and 89 add the font table, 90
    // and later also the screen resolution the item was made at.
    const BOOL ok = ReadRecord(pItem, kFnReadObjects, [&](CArchive& ar, DWORD version) {
        ar >> read;
        if (version >= 88 && !ReadFontTable(ar, read)) {
            read.fnDeleteAll();
            return FALSE;
        }
        if (version >= 90) {
            LONG dpi = 0;
            ar >> dpi;
            AdjustTextForLogPixels(read, static_cast<int>(dpi), VxScreenLogPixelsY());
            // An error noted while adjusting the text does not fail the load, so it is cleared
            // before a caller could show it.
            c32ResetDLLErrInfo();
        }
        return TRUE;
    });
    if (!ok) {
        read.fnDeleteAll();
        return FALSE;
    }
    // The objects are appended to whatever the caller's collection already holds; only the
    // pointers move, no copies are made.
    for (int i = 0; i < read.fnGetObjNo(); ++i)
        objs.Add(read.fnGetObj(i));
    // Empties the temporary without deleting the objects, which now belong to the caller's
    // collection. fnDeleteAll here would leave dangling pointers there.
    read.RemoveAll();
    return TRUE;
}

// ------------------------------------------------------------------ envelopes

BOOL DrawEnvelopePreview(const CzEnvelope& envelope, CBuf& image, int nMargin) {
    // Whatever the caller's image held is dropped first. Failures are shown from within this
    // function, so callers need not show them again.
    image.bufFree();
    const BYTE white[3] = {0xFF, 0xFF, 0xFF};
    if (!image.bufAllocCore(24, kLibThumbWidth, kLibThumbHeight, 1, white, nullptr, 0)) {
        ShowMessageById(nullptr, IDS_NO_THUMBNAIL, MB_OK | MB_ICONEXCLAMATION, kLibItemModule, kFnEnvelopePreview, 0);
        return FALSE;
    }
    if (envelope.m_path.fnGetNodeNo() == 0)
        return TRUE;
    const CRectd bounds = envelope.m_path.fnGetBoundingRect();
    // With the margin of 4 used by CreateEnvelopeItem the room is 80 - 8 - 2 = 70 by 60 - 8 - 2 =
    // 50 pixels.
    const double room_w = kLibThumbWidth - 2.0 * nMargin - 2.0, room_h = kLibThumbHeight - 2.0 * nMargin - 2.0;
    const double bw = bounds.right - bounds.left, bh = bounds.bottom - bounds.top;
    // The tighter side decides, which keeps the proportions: an outline of 200 x 100 in a room of
    // 70 x 50 gives min(0.35, 0.5) = 0.35. A side of zero length gets a huge factor so that the
    // other one decides; with both zero the scale is 1.
    const double k = bw > 0 || bh > 0 ? std::min(bw > 0 ? room_w / bw : 1e300, bh > 0 ? room_h / bh : 1e300) : 1.0;
    // The outline is drawn as a one-pixel black line of an object in an
    // 80 x 60 frame, whose centre is the document origin.
    auto obj = std::make_unique<CvxObj>(0.0);
    auto* path = new (std::nothrow) CzPath;
    bool ok = path && FitPath(*path, envelope.m_path, k, CPointd(0, 0));
    // An outline that does not come out inside the picture (a damaged
    // record's coordinates) leaves it white rather than being drawn at
    // its own size.
    if (ok) {
        const CRectd fitted = path->fnGetBoundingRect();
        const bool inside = std::isfinite(fitted.left) && std::isfinite(fitted.top) && std::isfinite(fitted.right) &&
                            std::isfinite(fitted.bottom) && fitted.left >= -kLibThumbWidth &&
                            fitted.right <= kLibThumbWidth && fitted.top >= -kLibThumbHeight &&
                            fitted.bottom <= kLibThumbHeight;
        if (!inside) {
            delete path;
            return TRUE;
        }
    }
    ok = ok && obj->fnGetGraphics()->fnAddPath(path);
    // The graphics own the path only after fnAddPath succeeds. In each case that arrives here it
    // is still ours, or null, and is deleted.
    if (!ok) {
        delete path;
        image.bufFree();
        ShowMessageById(nullptr, IDS_NO_THUMBNAIL, MB_OK | MB_ICONEXCLAMATION, kLibItemModule, kFnEnvelopePreview, 1);
        return FALSE;
    }
    CzStyle line;
    line.m_LineColor.m_nType = 1;
    line.m_LineColor.m_PureColor = CzPureColor(0);
    line.m_dLineWidth = 1.0;
    CvxObjs one;
    ok = one.fnAddObj(obj.get(), &line) != 0;
    if (ok) {
        // The collection owns the object from here on and deletes it below. Had adding it failed,
        // the unique_ptr would still free it.
        obj.release();
        ok = one.fnGetFrameImage(image, CSize(kLibThumbWidth, kLibThumbHeight), 0.0) != 0;
    }
    one.fnDeleteAll();
    if (!ok) {
        image.bufFree();
        ShowMessageById(nullptr, IDS_NO_THUMBNAIL, MB_OK | MB_ICONEXCLAMATION, kLibItemModule, kFnEnvelopePreview, 2);
        return FALSE;
    }
    return TRUE;
}

CZItem* CreateEnvelopeItem(CzEnvelope* pEnvelope) {
    if (!zlCheckMinMemory(1, kMinFreeMemory))
        return nullptr;
    if (!pEnvelope || pEnvelope->m_path.fnGetNodeNo() == 0)
        return Refuse(kErrNothing, kFnEnvelopeItem);
    std::unique_ptr<CZItem> item = NewItem(HW_ITEMTYPE_VX3, kFnEnvelopeItem);
    if (!item) {
        ShowLastError();
        return nullptr;
    }
    CBuf image;
    // No ShowLastError here, since the preview has already shown its own message.
    if (!DrawEnvelopePreview(*pEnvelope, image, 4))
        return nullptr;
    const BOOL cached = SetCache(item.get(), image, kFnEnvelopeItem);
    image.bufFree();
    if (!cached) {
        ShowLastError();
        return nullptr;
    }
    return Finish(item, kFnEnvelopeItem, kAttribPlain, [&](CArchive& ar) { ar << *pEnvelope; });
}

BOOL LoadEnvelopeFromItem(CZItem* pItem, CzEnvelope& envelope) {
    // The caller's envelope is replaced only after the whole record has been read.
    CzEnvelope read;
    if (!ReadOne(pItem, kFnReadEnvelope, read))
        return FALSE;
    envelope = read;
    return TRUE;
}

// ------------------------------------------------------------------ moving paths

CVxDoc* MakeMotionSampleDoc(const CzMotionPath& motion, const CRectd& rect) {
    std::unique_ptr<CVxDoc> doc;
    try {
        doc.reset(new CVxDoc);
    } catch (CMemoryException* e) {
        e->Delete();
        return nullptr;
    }
    // The unique_ptr, and later the caller, owns the document, so it must not delete itself.
    doc->m_bAutoDelete = FALSE;
    doc->m_nFrameWidth = kLibThumbWidth;
    doc->m_nFrameHeight = kLibThumbHeight;
    doc->m_nFrameCount = kLibFilmFrames;
    const CzPath& route = *motion.fnGetPath();
    CzPath scaled;
    // A route needs two nodes to be drawn or followed. With fewer, the star stays at the centre
    // and no line is added.
    const bool hasRoute = route.fnGetNodeNo() >= 2;
    bool ok = true;
    if (hasRoute) {
        // The frame less 10 pixels on each side and one more.
        const CRectd b = route.fnGetBoundingRect();
        const double bw = b.right - b.left, bh = b.bottom - b.top;
        const double roomW = kLibThumbWidth - 22.0, roomH = kLibThumbHeight - 22.0;
        // The room is 58 x 38, so a route of 116 x 38 gets min(0.5, 1) = 0.5. Its ends then lie at
        // most 29 from the centre, and the star reaches 10 further, to 39 of the 40 pixels
        // available.
        const double k = bw > 0 || bh > 0 ? std::min(bw > 0 ? roomW / bw : 1e300, bh > 0 ? roomH / bh : 1e300) : 1.0;
        ok = FitPath(scaled, route, k, CPointd(0, 0));
        auto line = std::make_unique<CvxObj>(0.0);
        auto* path = ok ? new (std::nothrow) CzPath : nullptr;
        // The line gets a copy because the scaled route is needed again below, for the star's
        // position and for its motion.
        ok = path && path->fnCopyPath(&scaled) && line->fnGetGraphics()->fnAddPath(path);
        if (!ok)
            delete path;
        CzStyle style;
        style.m_LineColor.m_nType = 1;
        style.m_LineColor.m_PureColor = CzPureColor(0);
        style.m_dLineWidth = 1.0;
        if (ok && doc->m_objs.fnAddObj(line.get(), &style))
            line.release();
        else
            ok = false;
    }
    // The star stands on the route's first node (the frame's centre
    // without a route).
    const CPointd at = hasRoute ? scaled.fnGetStartPoint() : CPointd(0, 0);
    const double half = kStarSide / 2.0;
    auto star = std::make_unique<CvxObj>(0.0);
    ok = ok && star->fnGetGraphics()->fnCreatePolygon(CRectd(at.x - half, at.y - half, at.x + half, at.y + half), 5,
                                                     0.5);
    ok = ok && star->fnCopyMotion(&motion, MOTION_KEYS, TRUE);
    if (ok) {
        star->fnAddPermKey();
        if (hasRoute) {
            CzMotionPath own;
            // The keys were taken from the original motion, but the route must be the scaled one,
            // or the star would leave the line drawn for it.
            ok = own.fnGetPath()->fnCopyPath(&scaled) && star->fnCopyMotion(&own, MOTION_ROUTE, TRUE);
        }
    }
    if (ok) {
        // Styles sized for the object's rectangle are sized for the star.
        const double side = std::max(rect.right - rect.left, rect.bottom - rect.top);
        // Enlarging is passed as a plain factor, shrinking as a negative divisor. An object 10
        // wide gives 20 / 10 = 2; one 100 wide gives 0.2, which becomes -5. An empty rectangle
        // leaves the styles at factor 1.
        double r = side > 0 ? kStarSide / side : 1.0;
        if (r < 1.0)
            r = -1.0 / r;
        CzMotionKeySeq* keys = star->fnGetKeySeq();
        for (int i = 0; i < keys->fnGetKeyNo(); ++i)
            if (auto* key = dynamic_cast<CzKeyParam*>(keys->fnGetKey(i)))
                key->fnGetStyle()->fnRemapStyle(r, TRUE);
        // Done after the remapping, so the star's graphics start with the first key's style
        // already in its new size.
        if (keys->fnGetKeyNo() > 0)
            if (auto* first = dynamic_cast<CzKeyParam*>(keys->fnGetKey(0)))
                star->fnGetGraphics()->fnSetStyle(first->fnGetStyle(), STYLE_ALL);
        ok = doc->m_objs.fnInsertObj(doc->m_objs.fnGetObjNo(), star.get(), nullptr) != 0;
        if (ok)
            star.release();
    }
    // fnDeleteAll frees the objects the document has taken; a star not yet inserted is freed by
    // its unique_ptr.
    if (!ok) {
        doc->m_objs.fnDeleteAll();
        return nullptr;
    }
    return doc.release();
}

// Gives kLibFilmFrames frames of kLibFilmFrameSize bytes, one directly after the other, in a
// malloc block that the caller owns, or null. Nothing is recorded here for a lack of memory;
// CreateMotionItem does so if no other error stands.
BYTE* MakeMotionFilm(const CzMotionPath& motion, const CRectd& rect) {
    std::unique_ptr<CVxDoc> doc(MakeMotionSampleDoc(motion, rect));
    if (!doc)
        return nullptr;
    auto* film = static_cast<BYTE*>(std::malloc(kLibFilmFrameSize * kLibFilmFrames));
    bool ok = film != nullptr;
    const CVT32OPTIONS options = {24, 28, 2, 0, 256, 0};
    for (int n = 0; ok && n < kLibFilmFrames; ++n) {
        CBuf frame;
        HGLOBAL dib = nullptr, eight = nullptr;
        // GlobalSize may be rounded up, so a larger block is fine, but a smaller one would make
        // the copy below read past its end.
        ok = doc->fnGetFrameImage(frame, n, kLibFilmFrames, 0) && cvt32BufToDIB(frame, 2, nullptr, &dib) && dib &&
             cvt32DIBToDIBOpt(dib, &eight, CVT32_DIB_TO_8BIT_OPT, &options, 0) && eight &&
             GlobalSize(eight) >= kLibFilmFrameSize;
        if (ok) {
            std::memcpy(film + static_cast<size_t>(n) * kLibFilmFrameSize, GlobalLock(eight), kLibFilmFrameSize);
            GlobalUnlock(eight);
        }
        // Released on every pass, successful or not; the loop stops at its own condition after a
        // failed frame.
        frame.bufFree();
        if (dib)
            GlobalFree(dib);
        if (eight)
            GlobalFree(eight);
    }
    // The sample's objects are deleted explicitly before the document itself goes, whether or not
    // the film succeeded.
    doc->m_objs.fnDeleteAll();
    if (!ok) {
        std::free(film);
        return nullptr;
    }
    return film;
}

CZItem* CreateMotionItem(CzMotionPath* pMotion, const CRectd& rect) {
    if (!zlCheckMinMemory(1, kMinFreeMemory))
        return nullptr;
    if (!pMotion)
        return Refuse(kErrNothing, kFnMotionItem);
    std::unique_ptr<CZItem> item = NewItem(HW_ITEMTYPE_VX2, kFnMotionItem);
    if (!item) {
        ShowLastError();
        return nullptr;
    }
    // The film is made from the caller's motion, and the same motion is archived below at its
    // original size; the scaling affects the preview alone.
    BYTE* film = MakeMotionFilm(*pMotion, rect);
    if (!film) {
        if (!c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            Record(kErrNoMemory, kFnObjectsItem, 1);
        ShowLastError();
        return nullptr;
    }
    // The cache is the film's first 14440 bytes.
    BYTE* cache = Duplicate(film, kLibCacheSize);
    if (!cache) {
        std::free(film);
        return Refuse(kErrNoMemory, kFnMotionItem);
    }
    // Both blocks exist before either is handed over, so a failed copy leaves only the film to
    // free. From here on they belong to the item and go with it if the record fails.
    item->ChangeFilm(film, kLibFilmFrameSize * kLibFilmFrames, kLibFilmFrameSize);
    item->ChangeCache(cache, kLibCacheSize);
    return Finish(item, kFnMotionItem, kAttribFilm, [&](CArchive& ar) { ar << *pMotion; });
}

BOOL LoadMotionFromItem(CZItem* pItem, CzMotionPath& motion) {
    CzMotionPath read;
    if (!ReadOne(pItem, kFnReadMotion, read))
        return FALSE;
    // Only the route and the keys are taken from the record, and only once it has been read
    // completely.
    if (!motion.fnCopyMotion(&read, MOTION_ROUTE | MOTION_KEYS)) {
        Record(kErrNoMemory, kFnReadMotion);
        return FALSE;
    }
    return TRUE;
}

// ------------------------------------------------------------------ folders

BOOL LoadFolderFromGlobal(HGLOBAL hGlobal, CZFolder* pFolder) {
    // A missing block or folder is recorded but not shown, unlike a failed read below, which shows
    // its own error.
    if (!hGlobal || !pFolder) {
        Record(kErrNothing, kFnReadFolder);
        return FALSE;
    }
    CSharedFile file(GMEM_MOVEABLE | GMEM_DDESHARE, kArchiveBuffer);
    file.SetHandle(hGlobal, FALSE);
    BOOL ok = TRUE;
    try {
        CArchive ar(&file, CArchive::load, kArchiveBuffer);
        ar.m_bForceFlat = 3;
        pFolder->FirstSerialize(ar);
        ar.Abort();
    } catch (CException* e) {
        e->Delete();
        // Items read before the failure are removed, so the caller does not get a half-filled
        // folder.
        pFolder->RemoveAllItems(TRUE);
        Record(kErrArchive, kFnReadFolder);
        ShowLastError();
        ok = FALSE;
    }
    // The block stays the caller's.
    file.Detach();
    return ok;
}
