#pragma once
// Production-library items of the vector program: objects, object styles,
// moving paths and envelopes as gallery items, and their records read back.
//
// An item's host data is an archive: the bytes "VXHW", the version (90
// written, 87 and later read) and the word 12, then the body of its type:
//   style        the style item (CStyleItem's archive form);
//   objects      the object list, the font table (from 88), the screen's
//                LOGPIXELSY (from 90);
//   moving path  the motion (route and keys);
//   envelope     the envelope.
// Every item carries an 80 x 60 24-bit cached preview (14440 bytes); a
// moving path carries a film of 15 8-bit frames of 5864 bytes and its
// cache is the film's first 14440 bytes.
//
// Builders return a new item the caller owns, or null after the error was
// recorded and shown. Readers return TRUE, or FALSE with the error recorded
// (module 16043): 21031 for a record that is not ours or too old, 21025 for
// a body the archive cannot read, 3200 for an item without host data.

#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryTypes.h"
#include "platform/mfc/CArchive.h"
#include "platform/suite/zfcbuf/CBuf.h"
#include "vector/paths/CRectd.h"

class CView;
class CvxObjs;
class CvxObj;
class CzMotionPath;
class CzEnvelope;
class CZFolder;
class CStyleItem;
class CVxDoc;

constexpr int kLibItemModule = 16043;
constexpr DWORD kLibItemVersion = 90;
constexpr DWORD kLibItemFirstVersion = 87;
constexpr WORD kLibItemHeaderWord = 12;
constexpr int kLibThumbWidth = 80;
constexpr int kLibThumbHeight = 60;
// A 24-bit packed bitmap of 80 x 60: header and rows of 240 bytes.
constexpr UINT kLibCacheSize = 40 + 240 * 60;
// An 8-bit packed bitmap of 80 x 60 with 256 colours.
constexpr UINT kLibFilmFrameSize = 40 + 1024 + 80 * 60;
constexpr int kLibFilmFrames = 15;
static_assert(kLibCacheSize == 14440 && kLibFilmFrameSize == 5864, "the library's thumbnail blocks");

// Error functions of the records.
enum VxLibFunction {
    kFnCopyHostData = 0,
    kFnReadStyle = 1,
    kFnReadMotion = 2,
    kFnReadObjects = 3,
    kFnReadEnvelope = 4,
    kFnAddFromDialog = 5,
    kFnMotionItem = 7,
    kFnStyleItem = 8,
    kFnEnvelopeItem = 9,
    kFnFillStyle = 10,
    kFnEnvelopePreview = 11,
    kFnReadFolder = 13,
    kFnCheckHeader = 14,
    kFnObjectsItem = 16,
    kFnItemDialog = 17,
};

// Builders.
CZItem* CreateObjectsItem(CvxObjs& objs, CView* pView);
CZItem* CreateStyleItem(CvxObj* pObj);
CZItem* CreateMotionItem(CzMotionPath* pMotion, const CRectd& rect);
CZItem* CreateEnvelopeItem(CzEnvelope* pEnvelope);
// Writes the style item into the item (record, sample preview, name). TRUE;
// FALSE with the error recorded.
BOOL FillStyleItem(CStyleItem& style, CZItem* pItem);
// An empty item of a type; null when memory runs out.
CZItem* NewLibraryItem(DWORD dwType);

// Readers.
// The style is named after the item even when its record is refused (not
// when the item has no host data).
BOOL LoadStyleFromItem(CZItem* pItem, CStyleItem& style);
// The objects are the caller's afterwards (fnDeleteAll).
BOOL LoadObjectsFromItem(CZItem* pItem, CvxObjs& objs);
BOOL LoadMotionFromItem(CZItem* pItem, CzMotionPath& motion);
BOOL LoadEnvelopeFromItem(CZItem* pItem, CzEnvelope& envelope);
// A folder record with its items from global memory (a drag or the
// clipboard); an archive failure shows 21025. The folder is the caller's.
BOOL LoadFolderFromGlobal(HGLOBAL hGlobal, CZFolder* pFolder);

// Support.
// The host data in a new movable, zero-filled block of its size; null (with
// 3200) for an item without host data.
HGLOBAL CopyItemHostData(CZItem* pItem);
void WriteItemHeader(CArchive& ar);
// The signature, version and word as stored.
void ReadItemHeader(CArchive& ar, char signature[4], DWORD* pVersion, WORD* pWord);
// TRUE for "VXHW", a version of 87 or later and the word 12; else 21031.
BOOL CheckItemHeader(const char signature[4], DWORD dwVersion, WORD wWord);

// Previews.
// The buffer (24-bit) as the 14440-byte cache block (malloc'd), resized to
// 80 x 60 when it has another size; null on failure.
BYTE* MakeCacheBlock(HBUF32 hImage);
// The envelope's outline fitted into 80 x 60 less the margin, black on
// white, 24-bit; an empty path gives white. FALSE (21018 shown) when no
// image can be made.
BOOL DrawEnvelopePreview(const CzEnvelope& envelope, CBuf& image, int nMargin);
// The 15-frame film of a moving path (malloc'd, 87960 bytes); null on
// failure.
BYTE* MakeMotionFilm(const CzMotionPath& motion, const CRectd& rect);
// The 80 x 60 document the film is rendered from: the route and a star
// that follows it. Null on failure.
CVxDoc* MakeMotionSampleDoc(const CzMotionPath& motion, const CRectd& rect);
