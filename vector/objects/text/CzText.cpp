// Construction and editing of a text.

#include "vector/objects/text/CzText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/kernel/DoubleByte.h"
#include "platform/mfc/CException.h"
#include "platform/user/SystemMetrics.h"
#include "vector/objects/text/TextInternal.h"

IMPLEMENT_DYNAMIC(CzText, CObArray)

namespace {

enum Function {
    kBatchBegin = 0,
    kInsertNodes = 1,
    kInsertChar = 2,
    kDelete = 3,
    kRemoveOne = 4,
    kRemoveRange = 5,
    kCommonFont = 6,
    kFrameAction = 7,
};

// Callers hand the result straight back as their own failure value.
int EditFail(int nCode, int nFunction, int nPoint = 0) {
    return vectext::Fail(nCode, vectext::kModuleEdit, nFunction, nPoint);
}

// The width of a point text's frame from its origin.
constexpr double kPointFrame = 32767.0;

} // namespace

// An origin of (10, 20) gives a frame reaching to (32777, 32787). frameText 0 marks the point
// text.
CzText::CzText(const CPointd& origin, TextAlign align, int nLineSpacing, int bKerning)
    : frameRect(origin.x, origin.y, origin.x + kPointFrame, origin.y + kPointFrame), boundRect(),
      pathsValid(0), fontMissing(0), frameText(0), kerning(bKerning), alignment(align), wSetting(100),
      lineSpacing(nLineSpacing) {}

CzText::CzText(const CRectd& frame, TextAlign align, int nLineSpacing, int bKerning)
    : frameRect(frame), boundRect(), pathsValid(0), fontMissing(0), frameText(1), kerning(bKerning),
      alignment(align), wSetting(100), lineSpacing(nLineSpacing) {}

CzText::CzText() : CzText(CPointd(0.0, 0.0), TXT_ALIGN_LEFT, 100, 0) {}

CzText::~CzText() {
    // The destructor runs this class's clean-up, not a derived one's.
    CzText::fnCleanUp();
}

// The array holds plain pointers, so the characters are deleted one by one and RemoveAll then
// drops the dangling entries.
void CzText::fnCleanUp() {
    DeleteWords(0);
    DeleteLines(0);
    for (INT_PTR i = 0; i < GetSize(); ++i)
        delete static_cast<CzChar*>(GetAt(i));
    RemoveAll();
}

// A null entry raises the exception as well, so callers use the result without testing it.
CzChar* CzText::fnGetChar(int i) const {
    CObject* p = GetAt(i);
    if (!p)
        AfxThrowMemoryException();
    return static_cast<CzChar*>(p);
}

CzWord* CzText::fnGetWord(int i) const {
    void* p = m_Words.GetAt(i);
    if (!p)
        AfxThrowMemoryException();
    return static_cast<CzWord*>(p);
}

CzLine* CzText::fnGetLine(int i) const {
    void* p = m_Lines.GetAt(i);
    if (!p)
        AfxThrowMemoryException();
    return static_cast<CzLine*>(p);
}

// ------------------------------------------------------------ font batch

void CzText::AddStringBegin(CDC* pDC, const CzFont& font, int* pResult) {
    *pResult = 1;
    // On failure no batch is begun, which is why the callers return at once without AddStringEnd.
    if (!pDC || font.fnIsAmbiguous()) {
        *pResult = EditFail(vectext::kErrArgument, kBatchBegin);
        return;
    }
    vectext::BeginBatch(pDC);
}

void CzText::AddStringEnd() {
    vectext::EndBatch();
}

// No test for an ambiguous font here: fnOldNodeInit fills the unspecified parts from each
// character's own font.
void CzText::SetFontBegin(CDC* pDC) {
    vectext::BeginBatch(pDC);
}

void CzText::SetFontEnd() {
    vectext::EndBatch();
}

// ------------------------------------------------------------- insertion

int CzText::fnInsertCharNodes(const CString& text, const CzFont& font, int at, CDC* pDC, int* pWanted) {
    const char* s = text.GetString();
    const int n = text.GetLength();
    const bool dbcs = GetSystemMetrics(SM_DBCSENABLED) != 0;
    std::vector<UINT> codes;
    if (dbcs) {
        std::vector<uint32_t> cp;
        std::vector<int> len;
        for (int i = 0; i < n;) {
            const BYTE b = static_cast<BYTE>(s[i]);
            // A lead byte and the byte after it form one code: 0x81 0x40 gives 0x81 * 256 + 0x40 =
            // 0x8140.
            if (IsDBCSLeadByte(b)) {
                // A lead byte at the very end has no character.
                if (i + 1 < n)
                    codes.push_back(b * 256u + static_cast<BYTE>(s[i + 1]));
                i += 2;
                continue;
            }
            // One character: at most four bytes of UTF-8.
            kn::DecodeText(s + i, std::min(4, n - i), cp, len);
            // The window may hold several characters; only the first is taken and i advances by
            // its length, so the rest are decoded again in the next round.
            codes.push_back(cp[0] > 0xFFFF ? 0xFFFDu : cp[0]);
            i += len[0];
        }
    } else {
        std::vector<uint32_t> cp;
        std::vector<int> len;
        kn::DecodeText(s, n, cp, len);
        codes.reserve(cp.size());
        for (uint32_t c : cp)
            codes.push_back(c > 0xFFFF ? 0xFFFDu : c);
    }
    // Each CR LF is one carriage return (neither byte is part of another
    // character, in UTF-8 or a double-byte code).
    size_t kept = 0;
    // Compacts in place: kept never passes i, so no unread code is overwritten. The codes 65 13 10
    // 66 become 65 13 66, while a 10 without a 13 before it stays.
    for (size_t i = 0; i < codes.size(); ++i) {
        codes[kept++] = codes[i];
        if (codes[i] == 13 && i + 1 < codes.size() && codes[i + 1] == 10)
            ++i;
    }
    codes.resize(kept);
    // Counted after CR LF pairs are merged and before any character is made, so the caller can
    // compare it with the number inserted.
    if (pWanted)
        *pWanted = static_cast<int>(codes.size());
    int inserted = 0;
    for (UINT code : codes) {
        std::unique_ptr<CzChar> ch;
        try {
            ch = std::make_unique<CzChar>(code, font, pDC);
        } catch (CMemoryException* e) {
            // The constructor also throws this when the font cannot be initialised. The characters
            // already inserted stay, and the short count tells the caller.
            e->Delete();
            break;
        }
        try {
            InsertAt(at + inserted, ch.get());
        } catch (CMemoryException* e) {
            e->Delete();
            EditFail(vectext::kErrMemory, kInsertNodes);
            break;
        }
        // Ownership passes to the array only once InsertAt has succeeded; until then the
        // unique_ptr deletes the character if something throws.
        ch.release();
        ++inserted;
    }
    return inserted;
}

int CzText::fnInsertString(const CString& textIn, const CzFont& font, int at, CDC* pDC) {
    vectext::DCOrDesktop dc(pDC);
    int result = 1;
    AddStringBegin(dc.Get(), font, &result);
    if (!result)
        return 0;
    at = std::clamp(at, 0, fnGetCharNo());
    // An empty text has no outline to lack, so it counts as complete although pathsValid starts at
    // 0.
    const bool wasComplete = pathsValid || fnGetCharNo() == 0;
    int wanted = 0;
    const int n = fnInsertCharNodes(textIn, font, at, dc.Get(), &wanted);
    // A partial insertion is laid out too. Lines are built from words and placement from lines, so
    // the first step that fails skips the rest.
    if (n > 0) {
        // The text's outlines are complete again only when they were before.
        result = fnBuildWordArray() && fnBuildLineArray(LINE_CLEAN) && fnAdjustBasePoint(0) &&
                 fnBuildPath(dc.Get(), at, at + n - 1);
        fnCalcBoundingRect();
        pathsValid = result && wasComplete ? 1 : 0;
    }
    AddStringEnd();
    // Not every character went in: the caller must not take the text as
    // inserted.
    if (n < wanted)
        result = 0;
    return result;
}

// Inserts the same code nRepeat times and lays out only from the change on, where fnInsertString
// rebuilds all records. A repeat of 0 or less changes nothing and gives 1; after a failure the
// characters already inserted stay and are still laid out, but the result is 0.
int CzText::fnInsertChar(UINT nCode, const CzFont& font, int at, int nRepeat, CDC* pDC, int bBuildPaths) {
    at = std::clamp(at, 0, fnGetCharNo());
    vectext::DCOrDesktop dc(pDC);
    int result = 1;
    AddStringBegin(dc.Get(), font, &result);
    if (!result)
        return 0;
    int inserted = 0;
    for (; inserted < nRepeat; ++inserted) {
        std::unique_ptr<CzChar> ch;
        try {
            ch = std::make_unique<CzChar>(nCode, font, dc.Get());
            InsertAt(at + inserted, ch.get());
        } catch (CMemoryException* e) {
            e->Delete();
            EditFail(vectext::kErrMemory, kInsertChar);
            result = 0;
            break;
        }
        ch.release();
    }
    if (inserted > 0) {
        const bool wasComplete = pathsValid;
        int line = 0, placeFrom = 0;
        if (!LayoutFrom(at, LINE_MARK_CHANGED, &placeFrom) || !fnWhichLine(&line, at)) {
            result = 0;
        } else {
            // LayoutFrom marks a line only when it is new or its measures moved. The line that
            // took the character needs repainting even if they did not, so it is marked here.
            if (line < fnGetTotalLines())
                fnGetLine(line)->dirty = 1;
            // The lines before the first one made again stay where they are.
            if (!fnAdjustBasePoint(std::min(at, placeFrom)))
                result = 0;
        }
        // Only the inserted range is built, so outlines missing elsewhere keep pathsValid at 0.
        // Without building, the new characters themselves lack outlines.
        if (bBuildPaths) {
            if (!fnBuildPath(dc.Get(), at, at + inserted - 1))
                result = 0;
            pathsValid = result && wasComplete ? 1 : 0;
        } else {
            pathsValid = 0;
        }
        fnCalcBoundingRect();
    }
    AddStringEnd();
    return result;
}

// --------------------------------------------------------------- removal

void CzText::DeleteNodes(int a, int b) {
    // The entries dangle between the loop and RemoveAt, so nothing may read the array in between.
    // Callers check the range first; a = 2 and b = 4 remove 4 - 2 + 1 = 3 entries.
    for (int i = a; i <= b; ++i)
        delete fnGetChar(i);
    RemoveAt(a, b - a + 1);
}

void CzText::fnDeleteCharNode(int i) {
    if (i < 0 || i >= fnGetCharNo())
        return;
    DeleteNodes(i, i);
    // The word and line records still count the deleted characters, so they must not be relied on
    // until the next layout.
    m_bRecordsCurrent = false;
}

// Takes the range only in order: a > b is ignored, where fnDeleteString would swap the ends.
void CzText::fnDeleteCharNodes(int a, int b) {
    if (fnGetCharNo() == 0 || a < 0 || b >= fnGetCharNo() || a > b)
        return;
    DeleteNodes(a, b);
    m_bRecordsCurrent = false;
}

int CzText::fnDeleteChar(int i) {
    if (i < 0 || i >= fnGetCharNo())
        return EditFail(vectext::kErrArgument, kDelete);
    DeleteNodes(i, i);
    // Index i now names the character that followed the deleted one, or equals the count when the
    // last one went.
    return Relayout(i);
}

// The ends may come in either order. Both are checked before anything is deleted, so a bad range
// leaves the text unchanged.
int CzText::fnDeleteString(int a, int b) {
    const int lo = std::min(a, b), hi = std::max(a, b);
    if (lo < 0 || hi >= fnGetCharNo())
        return EditFail(vectext::kErrArgument, kDelete);
    DeleteNodes(lo, hi);
    return Relayout(lo);
}

int CzText::fnRemoveChar(int i) {
    if (i < 0 || i >= fnGetCharNo())
        return EditFail(vectext::kErrArgument, kRemoveOne);
    // The object stays alive and is not returned, so the caller must have fetched its pointer with
    // fnGetChar beforehand.
    RemoveAt(i);
    return Relayout(i);
}

int CzText::fnRemoveChars(int a, int b) {
    if (a > b)
        std::swap(a, b);
    if (a < 0 || b >= fnGetCharNo())
        return EditFail(vectext::kErrArgument, kRemoveRange);
    RemoveAt(a, b - a + 1);
    return Relayout(a);
}

// ----------------------------------------------------------------- fonts

int CzText::fnSetFont(const CzFont& font, int first, int last, CDC* pDC, int bBuildPaths) {
    if (fnGetCharNo() == 0)
        return 1;
    if (first > last)
        std::swap(first, last);
    // A range past the end falls on the last character: 20 to 30 in a text of five becomes 4 to 4.
    first = std::clamp(first, 0, fnGetCharNo() - 1);
    last = std::clamp(last, 0, fnGetCharNo() - 1);
    vectext::DCOrDesktop dc(pDC);
    SetFontBegin(dc.Get());
    int result = 1;
    const bool wasComplete = pathsValid;
    // Stops at the first character that fails. Those before it keep the new font, the layout steps
    // are skipped and pathsValid becomes 0.
    for (int i = first; i <= last && result; ++i) {
        CzChar* c = fnGetChar(i);
        c->fnRemovePaths();
        // Unspecified parts come from each character separately, so setting only bold over 10 and
        // 12 point characters keeps both sizes.
        result = c->fnOldNodeInit(dc.Get(), font);
    }
    if (result)
        result = fnBuildWordArray() && fnBuildLineArray(LINE_MARK_CHANGED) && fnAdjustBasePoint(first);
    if (result && bBuildPaths) {
        result = fnBuildPath(dc.Get(), first, last);
        pathsValid = result && wasComplete ? 1 : 0;
    } else {
        pathsValid = 0;
    }
    fnCalcBoundingRect();
    SetFontEnd();
    return result;
}

int CzText::fnSetFont(const CzFont& font, CDC* pDC, int bBuildPaths) {
    if (fnGetCharNo() == 0)
        return 1;
    return fnSetFont(font, 0, fnGetCharNo() - 1, pDC, bBuildPaths);
}

int CzText::fnGetTextFont(CzFont* pFont, int a, int b) {
    if (!pFont)
        return EditFail(vectext::kErrArgument, kCommonFont);
    const int n = fnGetCharNo();
    // Leaves *pFont untouched. It must come before the clamps, whose upper bound would be -1 for
    // an empty text.
    if (n == 0)
        return 1;
    a = std::clamp(a, 0, n - 1);
    b = std::clamp(b, 0, n - 1);
    if (a > b)
        std::swap(a, b);
    CzFont first;
    fnGetChar(a)->fnGetFont(&first);
    // Every character is compared with the first, and a part once marked as differing stays so.
    // Sizes 12, 12, 14 give 0.0, and bold 1, 0 gives -1; passed to fnSetFont, such parts leave
    // each character's own value.
    CzFont common = first;
    for (int i = a + 1; i <= b; ++i) {
        // A fresh description each round, because fnGetFont writes nothing for a character without
        // a font and would otherwise leave the previous one's values.
        CzFont f;
        fnGetChar(i)->fnGetFont(&f);
        // The face name alone decides; differing font numbers under one face do not count as a
        // difference.
        if (std::strncmp(f.logFont.lfFaceName, first.logFont.lfFaceName, LF_FACESIZE - 1) != 0) {
            common.logFont.lfFaceName[0] = 0;
            common.fontNo = -1;
        }
        if (f.pointSize != first.pointSize)
            common.pointSize = 0.0;
        for (auto [mine, theirs, own] : {std::tuple{&common.bold, f.bold, first.bold},
                                         {&common.italic, f.italic, first.italic},
                                         {&common.underline, f.underline, first.underline},
                                         {&common.strikeOut, f.strikeOut, first.strikeOut}})
            if (theirs != own)
                *mine = -1;
    }
    *pFont = common;
    return 1;
}

int CzText::fnGetTextFont(CzFont* pFont) {
    if (!pFont)
        return EditFail(vectext::kErrArgument, kCommonFont);
    return fnGetTextFont(pFont, 0, fnGetCharNo() - 1);
}

// -------------------------------------------------------------- settings

int CzText::fnSetTextAction(TextAction action, textStyle style) {
    switch (action) {
    case TXT_ACTION_FRAME: {
        const CRectd& f = style.frame;
        if (std::fabs(f.left - frameRect.left) <= 1e-6 && std::fabs(f.top - frameRect.top) <= 1e-6 &&
            std::fabs(f.right - frameRect.right) <= 1e-6 && std::fabs(f.bottom - frameRect.bottom) <= 1e-6)
            return 1;
        // Refused before the assignment, so the old frame and layout stay in force.
        if (f.left > f.right || f.top > f.bottom)
            return EditFail(vectext::kErrArgument, kFrameAction);
        frameRect = f;
        return fnGetCharNo() > 0 ? fnTypeset(0) : 1;
    }
    case TXT_ACTION_KERNING: {
        // Compared as on or off: going from 1 to 2 only stores the value and needs no layout.
        if ((kerning != 0) == (style.kerning != 0) || fnGetCharNo() == 0) {
            kerning = style.kerning;
            return 1;
        }
        kerning = style.kerning;
        // Kerning changes the widths of words, and with them the line breaks, so everything is
        // typeset from the first character.
        const int result = fnTypeset(0);
        // Underlines run on through the kerning amounts: they are built anew.
        for (int i = 0; i < fnGetCharNo(); ++i) {
            CzChar* c = fnGetChar(i);
            if (c->font && c->font->fnGetCzFont()->underline)
                c->fnRemovePaths();
        }
        pathsValid = 0;
        return result;
    }
    case TXT_ACTION_ALIGN:
        if (alignment == style.alignment)
            return 1;
        alignment = style.alignment;
        return fnGetCharNo() > 0 ? fnTypeset(0) : 1;
    case TXT_ACTION_LINESPACING:
        if (lineSpacing == style.lineSpacing)
            return 1;
        lineSpacing = style.lineSpacing;
        // Spacing changes neither widths nor breaks, so the words and lines are kept and only the
        // placement runs again.
        if (!fnAdjustBasePoint(0))
            return 0;
        fnCalcBoundingRect();
        return 1;
    case TXT_ACTION_WSETTING:
        wSetting = style.wSetting;
        return 1;
    case TXT_ACTION_FRAMETEXT:
        if (fnGetCharNo() == 0)
            frameText = style.frameText;
        return 1;
    // The values are only stored; characters already present keep their places until a later
    // typesetting.
    case TXT_ACTION_ALL:
        frameText = style.frameText;
        lineSpacing = style.lineSpacing;
        frameRect = style.frame;
        alignment = style.alignment;
        kerning = style.kerning;
        return 1;
    default:
        return 1;
    }
}

// Unlike TXT_ACTION_FRAME, a frame equal to the current one is typeset again as well.
int CzText::fnSetFrame(const CRectd& frame) {
    frameRect = frame;
    return fnGetCharNo() > 0 ? fnTypeset(0) : 1;
}

// The offset is taken from the frame's corner: with the frame at (10, 20), a point of (15, 18)
// moves the text by (5, -2).
void CzText::fnMoveTo(const CPointd& pt) {
    fnMove(CPointd(pt.x - frameRect.left, pt.y - frameRect.top));
}

void CzText::fnMove(const CPointd& d) {
    if (fnGetCharNo() == 0)
        return;
    for (int i = 0; i < fnGetCharNo(); ++i)
        fnGetChar(i)->fnMove(d);
    // Word and line records hold indexes and measures but no positions, so besides the characters
    // only these two rectangles have to follow.
    for (CRectd* r : {&boundRect, &frameRect}) {
        r->left += d.x;
        r->right += d.x;
        r->top += d.y;
        r->bottom += d.y;
    }
}

// Each pointer may be null, so a caller can ask for just the settings it needs.
void CzText::fnGetKAWL(int* pK, TextAlign* pA, int* pW, int* pL, CRectd* pFrame) const {
    if (pK)
        *pK = kerning;
    if (pA)
        *pA = alignment;
    if (pW)
        *pW = wSetting;
    if (pL)
        *pL = lineSpacing;
    if (pFrame)
        *pFrame = frameRect;
}
