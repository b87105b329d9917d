// The document's font table and the screen-resolution adaptation of texts.

#include "vectorapp/tools/TextFonts.h"

#include <new>
#include <vector>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/CvxObjs.h"
#include "vector/objects/text/CzChar.h"
#include "vector/objects/text/CzText.h"

namespace {
// Error places of this file's functions in the module's record.
constexpr int kFnReadFontTable = 4;
constexpr int kFnAdjust = 3;
constexpr int kErrRead = 4020;
constexpr int kErrMemory = 1001;
// A font entry takes at least its DWORD and a one-byte empty face name.
constexpr ULONGLONG kMinEntryBytes = 5;
} // namespace

BOOL ReadFontTable(CArchive& ar, CvxObjs& objs) {
    (void)objs;
    try {
        DWORD count = 0;
        ar >> count;
        // The product is taken in 64 bits, so no count can wrap it around: three entries need at
        // least 15 bytes, and a count of 0xFFFFFFFF is refused before the loop starts.
        if (static_cast<ULONGLONG>(count) * kMinEntryBytes > ar.GetBytesLeft())
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
        for (DWORD i = 0; i < count; ++i) {
            DWORD item = 0;
            CString face;
            // The string reader checks its length against the bytes left
            // before it allocates.
            ar >> item >> face;
        }
        return TRUE;
    } catch (CArchiveException* e) {
        e->Delete();
    } catch (CMemoryException* e) {
        e->Delete();
    }
    c32SetDLLErrInfo(nullptr, kErrRead, 2, kTextToolModule, kFnReadFontTable, 0);
    return FALSE;
}

BOOL AdjustTextForLogPixels(CvxObjs& objs, int nStored, int nScreen) {
    // Past this test both resolutions are positive, so the division by nScreen below cannot fail.
    if (nStored == nScreen || nStored <= 0 || nStored > kMaxStoredLogPixelsY || nScreen <= 0)
        return TRUE;
    BOOL result = TRUE;
    for (int i = 0; i < objs.fnGetObjNo(); ++i) {
        CvxObj* obj = objs.fnGetObj(i);
        if (!obj || obj->fnGetObjType() != CvxObj::OBJ_TEXT)
            continue;
        CzText* text = static_cast<CObjText*>(obj)->fnGetText();
        std::vector<CzChar*> work;
        try {
            // Reserving the full size first means the push_back calls below need no further
            // memory.
            work.reserve(static_cast<size_t>(text->fnGetCharNo()));
        } catch (const std::bad_alloc&) {
            c32SetDLLErrInfo(nullptr, kErrMemory, 2, kTextToolModule, kFnAdjust, 0);
            return FALSE;
        }
        for (int c = 0; c < text->fnGetCharNo(); ++c)
            work.push_back(text->fnGetChar(c));
        // Each pass takes the font of the first character left, handles the characters that share
        // it and keeps the others in rest. The first one is consumed each time, so the list
        // shrinks until it is empty.
        while (!work.empty()) {
            CFontObj* shared = work.front()->fnGetFontObj();
            if (!shared) {
                work.erase(work.begin());
                continue;
            }
            CzFont font = *shared->fnGetCzFont();
            // A 12 point font stored at 120 and shown at 96 becomes 120 * 12 / 96 = 15 points. Its
            // height is then -(96 * 15 / 72) = -20, the same 20 pixels that 12 points had at 120.
            font.pointSize = nStored * font.pointSize / nScreen;
            font.logFont.lfHeight = static_cast<LONG>(-(nScreen * font.pointSize / 72.0));
            // A font still flagged as missing is changed in place in the shared object. The loop
            // below skips characters with that flag, so they are not scaled a second time.
            if (work.front()->fnIsFontMissing())
                *shared->fnGetCzFont() = font;
            bool failed = false;
            std::vector<CzChar*> rest;
            for (CzChar* ch : work) {
                if (ch->fnGetFontObj() != shared) {
                    rest.push_back(ch);
                    continue;
                }
                if (failed || ch->fnIsFontMissing())
                    continue;
                result = ch->fnSetFont(nullptr, font);
                failed = !result;
            }
            if (failed)
                break;
            work.swap(rest);
        }
    }
    return result;
}
