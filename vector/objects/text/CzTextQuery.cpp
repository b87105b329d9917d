// The read side of a text: lines and words of characters, line metrics,
// rectangles, hit tests, copies, scaling and the stored form.

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "vector/objects/text/CzText.h"
#include "vector/objects/text/TextInternal.h"
#include "vector/paths/Transform.h"

namespace {

enum EditFunction {
    kWhichLine = 9,
    kWhichWord = 10,
    kLineAscent = 11,
    kLineDescent = 12,
    kLineHeight = 13,
};

// These two are reported under kModuleLayout, not kModuleEdit, so they follow the numbering of
// CzTextLayout.cpp.
constexpr int kLayoutLineWidth = 4;
constexpr int kLayoutCopy = 7;

// The stored sizes of the records.
constexpr ULONGLONG kStoredChar = 2 + sizeof(CzFont) + 16;
// Five DWORDs take 20 bytes, two rectangles of four doubles 64 and three counts 12, which makes
// 96.
constexpr ULONGLONG kStoredHeader = 96;
// If the size of CzFont changes, this stops the build, because the size check in operator>> would
// no longer match the stored characters.
static_assert(kStoredChar == 114, "a stored character is 114 bytes");

int EditFail(int nCode, int nFunction, int nPoint) {
    return vectext::Fail(nCode, vectext::kModuleEdit, nFunction, nPoint);
}

// All four edges count as inside.
bool Inside(const CRectd& r, const CPointd& p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

CRectd Grown(const CRectd& r, double d) {
    return CRectd(r.left - d, r.top - d, r.right + d, r.bottom + d);
}

// The order of the four sides must match ReadRect.
void WriteRect(CArchive& ar, const CRectd& r) {
    ar << r.left << r.top << r.right << r.bottom;
}

void ReadRect(CArchive& ar, CRectd& r) {
    ar >> r.left >> r.top >> r.right >> r.bottom;
}

} // namespace

// --------------------------------------------------------- lines, words

int CzText::fnWhichLine(int* pLine, int i) const {
    if (i < 0 || !pLine)
        return EditFail(vectext::kErrArgument, kWhichLine, 0);
    const int nLines = fnGetTotalLines();
    if (i == 0 || fnGetCharNo() == 0 || nLines == 0) {
        *pLine = 0;
        return 1;
    }
    if (i >= fnGetCharNo()) {
        *pLine = nLines - 1;
        return 1;
    }
    for (int k = 0; k < nLines; ++k)
        if (fnGetWord(fnGetLine(k)->last)->last >= i) {
            *pLine = k;
            return 1;
        }
    *pLine = nLines - 1;
    return 1;
}

// Works like fnWhichLine on the word records; a position past the end matches no word and falls
// through to the last one.
int CzText::fnWhichWord(int* pWord, int i) const {
    if (i < 0 || !pWord)
        return EditFail(vectext::kErrArgument, kWhichWord, 0);
    const int nWords = fnGetTotalWords();
    if (i == 0 || fnGetCharNo() == 0 || nWords == 0) {
        *pWord = 0;
        return 1;
    }
    for (int k = 0; k < nWords; ++k)
        if (fnGetWord(k)->last >= i) {
            *pWord = k;
            return 1;
        }
    *pWord = nWords - 1;
    return 1;
}

// The index is not checked here, unlike in fnGetLineWidth, so it must name an existing word.
double CzText::fnGetWordWidth(int i) const {
    return fnGetWord(i)->width;
}

double CzText::fnGetLineWidth(int i) const {
    // A bad index records an error and yields 0.0, which the return value alone does not tell
    // apart from a line of zero width.
    if (i < 0 || i >= fnGetTotalLines() || !m_Lines.GetAt(i)) {
        vectext::Fail(vectext::kErrMemory, vectext::kModuleLayout, kLayoutLineWidth, 0);
        return 0.0;
    }
    return fnGetLine(i)->width;
}

namespace {

// A line metric: 0 without lines (no error), 3200 past the lines, 1001 for
// a negative index.
template <class Metric> int LineMetric(const CzText& t, double* p, int line, int function, Metric&& metric) {
    // The test for no lines comes first, so on an empty text even a negative index returns 0
    // without an error. A null p is refused only when there are lines.
    if (t.fnGetTotalLines() == 0) {
        if (p)
            *p = 0.0;
        return 0;
    }
    if (line >= t.fnGetTotalLines())
        return EditFail(vectext::kErrArgument, function, 0);
    if (line < 0 || !p)
        return EditFail(vectext::kErrMemory, function, 1);
    *p = metric(*t.fnGetLine(line));
    return 1;
}

} // namespace

int CzText::fnGetLineAscent(double* p, int line) const {
    return LineMetric(*this, p, line, kLineAscent, [](const CzLine& l) { return l.ascent; });
}

int CzText::fnGetLineDescent(double* p, int line) const {
    return LineMetric(*this, p, line, kLineDescent, [](const CzLine& l) { return l.descent; });
}

// This is the bare height; lineSpacing is left for the caller to apply, as fnHitTestChar does.
int CzText::fnGetLineHeight(double* p, int line) const {
    return LineMetric(*this, p, line, kLineHeight, [](const CzLine& l) { return l.ascent + l.descent; });
}

// ----------------------------------------------------------- rectangles

CRectd CzText::fnGetBoundingRect() const {
    // Frame text answers with its frame even where the characters take up less or more room.
    return frameText ? frameRect : boundRect;
}

CRectd CzText::fnGetTextoutRect() const {
    CRectd r;
    for (int i = 0; i < fnGetCharNo(); ++i)
        r.UnionRect(fnGetChar(i)->fnGetCharRect());
    return r;
}

// ------------------------------------------------------------ hit tests

int CzText::fnHitTestOutline(tagHITINFO* pHit, const CPointd& pt, double tol) {
    const CRectd grown = Grown(fnGetBoundingRect(), tol);
    // The bounds are grown first, so a text with a flat rectangle can still be hit: a height of 0
    // with tol 2 becomes 4.
    if (grown.IsRectEmpty() || !Inside(grown, pt))
        return 0;
    // The first character in text order that reports a hit wins, and its result is passed on.
    for (int i = 0; i < fnGetCharNo(); ++i)
        if (int r = fnGetChar(i)->fnHitTestOutline(pHit, pt, tol))
            return r;
    return 0;
}

// Turns a point into a character position: j for the left half of character j, j + 0.5 for the
// right half. With bTestRect zero, a point outside the text goes to the nearest line found by the
// walk below. A null pPos asks only whether there is a hit.
int CzText::fnHitTestChar(float* pPos, const CPointd& pt, int bTestRect) const {
    if (fnGetCharNo() == 0)
        return 0;
    const CRectd out = fnGetTextoutRect();
    if (bTestRect && (out.IsRectEmpty() || !Inside(out, pt)))
        return 0;
    const int nLines = fnGetTotalLines();
    if (nLines == 0)
        return 0;
    double y = out.top;
    int line = 0;
    for (;; ++line) {
        double h = 0.0;
        if (!fnGetLineHeight(&h, line))
            return 0;
        y += line == 0 ? h : h * lineSpacing * 0.01;
        if (y > pt.y || line == nLines - 1)
            break;
    }
    if (!pPos)
        return 1;
    const CzLine* l = fnGetLine(line);
    const int first = fnGetWord(l->first)->first;
    const int last = fnGetWord(l->last)->last;
    double x = fnGetChar(first)->fnGetBasePoint().x;
    // For a character 10 wide starting at x = 100, a point at 103 gives j and one at 107 gives j +
    // 0.5. Past the end of the line the result is last + 0.5, or plain last if that character has
    // no width.
    for (int j = first; j <= last; ++j) {
        const double h = fnGetChar(j)->fnGetWidth(kerning) / 2.0;
        if (pt.x < x + h) {
            *pPos = static_cast<float>(j);
            return 1;
        }
        x += 2.0 * h;
        if (pt.x < x) {
            *pPos = static_cast<float>(j) + 0.5f;
            return 1;
        }
    }
    *pPos = fnGetChar(last)->fnGetWidth(kerning) == 0.0 ? static_cast<float>(last)
                                                        : static_cast<float>(last) + 0.5f;
    return 1;
}

int CzText::fnHasValidChars() const {
    for (int i = 0; i < fnGetCharNo(); ++i) {
        const CzChar* c = fnGetChar(i);
        // Once outlines are valid, only a character with paths counts; before that the character
        // type decides. The answer can therefore change after fnGetPath, for a CHAR_OTHER
        // character whose outline is empty.
        if (pathsValid ? c->fnGetPaths()->fnGetPathNo() > 0 : c->fnGetCharType() == CHAR_OTHER)
            return 1;
    }
    return 0;
}

// Applies only to point text of at most one line. If character 2 is the first CHAR_OTHER,
// characters 0 and 1 are deleted.
void CzText::fnClearLeadSpace() {
    if (frameText || fnGetCharNo() == 0 || fnGetTotalLines() > 1)
        return;
    int firstPrintable = 0;
    while (firstPrintable < fnGetCharNo() && fnGetChar(firstPrintable)->fnGetCharType() != CHAR_OTHER)
        ++firstPrintable;
    if (firstPrintable == 0)
        return;
    // Nothing but spacing or carriage returns is left, so the whole text is emptied.
    if (firstPrintable == fnGetCharNo()) {
        fnCleanUp();
        return;
    }
    // The cell is read before the deletion, because fnTypeset places the remaining characters
    // again from the frame. fnMoveTo then receives the old corner, rounded to whole units: 12.6
    // becomes 13.
    const CRectd cell = fnGetChar(firstPrintable)->fnGetCharRect();
    const CPointd corner(std::round(cell.left), std::round(cell.top));
    fnDeleteCharNodes(0, firstPrintable - 1);
    fnTypeset(0);
    fnMoveTo(corner);
}

// ------------------------------------------------------ copy and scaling

int CzText::fnCopy(const CzText* pSrc) {
    // Copying a text onto itself succeeds without doing anything; a null source returns 0 without
    // recording an error.
    if (!pSrc || pSrc == this)
        return pSrc ? 1 : 0;
    const int n = pSrc->fnGetCharNo();
    try {
        SetSize(n);
    } catch (CMemoryException* e) {
        e->Delete();
        return vectext::Fail(vectext::kErrMemory, vectext::kModuleLayout, kLayoutCopy, 0);
    }
    for (int i = 0; i < n; ++i) {
        CzChar* c = nullptr;
        try {
            c = new CzChar;
        } catch (CMemoryException* e) {
            e->Delete();
            // Cuts the array back to the characters already made, so that no empty slots remain at
            // the end.
            SetSize(i);
            return vectext::Fail(vectext::kErrMemory, vectext::kModuleLayout, kLayoutCopy, 1);
        }
        SetAt(i, c);
        if (!c->fnCopy(pSrc->fnGetChar(i)))
            return 0;
    }
    // Words refer to characters and lines to words by index, not by pointer, so plain copies of
    // the records stay right in the new text.
    for (int i = 0; i < pSrc->fnGetTotalWords(); ++i) {
        auto* w = new (std::nothrow) CzWord(*pSrc->fnGetWord(i));
        if (!w)
            return vectext::Fail(vectext::kErrMemory, vectext::kModuleLayout, kLayoutCopy, 2);
        m_Words.Add(w);
    }
    for (int i = 0; i < pSrc->fnGetTotalLines(); ++i) {
        auto* l = new (std::nothrow) CzLine(*pSrc->fnGetLine(i));
        if (!l)
            return vectext::Fail(vectext::kErrMemory, vectext::kModuleLayout, kLayoutCopy, 4);
        m_Lines.Add(l);
    }
    boundRect = pSrc->boundRect;
    textStyle style{};
    pSrc->fnGetKAWL(&style.kerning, &style.alignment, &style.wSetting, &style.lineSpacing, &style.frame);
    style.frameText = pSrc->frameText;
    fnSetTextAction(TXT_ACTION_ALL, style);
    // These flags are set after fnSetTextAction, so the source's values stand whatever that call
    // does to them.
    fontMissing = pSrc->fontMissing;
    pathsValid = pSrc->pathsValid;
    m_bRecordsCurrent = pSrc->m_bRecordsCurrent;
    return 1;
}

// Scales the finished layout in place, without breaking lines again: widths and x values by sx,
// ascents, descents and y values by sy. Both records and characters must be scaled, or later
// placement would mix two sizes.
int CzText::fnFakeResize(double sx, double sy) {
    for (CRectd* r : {&frameRect, &boundRect}) {
        r->left *= sx;
        r->right *= sx;
        r->top *= sy;
        r->bottom *= sy;
    }
    for (int i = 0; i < fnGetCharNo(); ++i)
        if (!fnGetChar(i)->fnFakeResize(sx, sy))
            return 0;
    for (int i = 0; i < fnGetTotalLines(); ++i) {
        CzLine* l = fnGetLine(i);
        l->width *= sx;
        l->ascent *= sy;
        l->descent *= sy;
    }
    for (int i = 0; i < fnGetTotalWords(); ++i) {
        CzWord* w = fnGetWord(i);
        w->width *= sx;
        w->ascent *= sy;
        w->descent *= sy;
    }
    return 1;
}

// --------------------------------------------------------------- storage

int CzText::fnVerify() const {
    // Looks only for null slots; whether the ranges fit the text is tested by RecordsCoverText.
    for (INT_PTR i = 0; i < m_Words.GetSize(); ++i)
        if (!m_Words.GetAt(i))
            return 0;
    for (INT_PTR i = 0; i < m_Lines.GetSize(); ++i)
        if (!m_Lines.GetAt(i))
            return 0;
    return 1;
}

// The words must cover the characters in order without gap or overlap, and the lines must cover
// the words likewise. For 5 characters, words 0-2 and 3-4 pass, while 0-2 and 4-4 fail because 3
// was expected.
bool CzText::RecordsCoverText() const {
    const int nChars = fnGetCharNo(), nWords = fnGetTotalWords(), nLines = fnGetTotalLines();
    if (nChars == 0 || nWords == 0 || nLines == 0)
        return nChars == 0 && nWords == 0 && nLines == 0;
    int next = 0;
    for (int i = 0; i < nWords; ++i) {
        const CzWord* w = fnGetWord(i);
        if (w->first != next || w->last < w->first || w->last >= nChars)
            return false;
        next = w->last + 1;
    }
    if (next != nChars)
        return false;
    next = 0;
    for (int i = 0; i < nLines; ++i) {
        const CzLine* l = fnGetLine(i);
        if (l->first != next || l->last < l->first || l->last >= nWords)
            return false;
        next = l->last + 1;
    }
    return next == nWords;
}

// The order of the fields must match operator>>. Words and lines are written as raw memory, so any
// change to the members of CzWord or CzLine changes the stored format.
CArchive& operator<<(CArchive& ar, const CzText& t) {
    ar << static_cast<DWORD>(t.frameText) << static_cast<DWORD>(t.kerning) << static_cast<DWORD>(t.alignment)
       << static_cast<DWORD>(t.wSetting) << static_cast<DWORD>(t.lineSpacing);
    WriteRect(ar, t.frameRect);
    WriteRect(ar, t.boundRect);
    ar << static_cast<DWORD>(t.fnGetCharNo()) << static_cast<DWORD>(t.fnGetTotalWords())
       << static_cast<DWORD>(t.fnGetTotalLines());
    for (int i = 0; i < t.fnGetCharNo(); ++i)
        ar << *t.fnGetChar(i);
    for (int i = 0; i < t.fnGetTotalWords(); ++i)
        ar.Write(t.fnGetWord(i), sizeof(CzWord));
    for (int i = 0; i < t.fnGetTotalLines(); ++i)
        ar.Write(t.fnGetLine(i), sizeof(CzLine));
    return ar;
}

CArchive& operator>>(CArchive& ar, CzText& t) {
    t.fnCleanUp();
    DWORD frameText = 0, kerning = 0, alignment = 0, wSetting = 0, lineSpacing = 0;
    ar >> frameText >> kerning >> alignment >> wSetting >> lineSpacing;
    CRectd frame, bound;
    ReadRect(ar, frame);
    ReadRect(ar, bound);
    // The counts are widened to 64 bits before they are multiplied: 50,000,000 characters of 114
    // bytes make 5,700,000,000, which does not fit in a DWORD.
    DWORD nChars = 0, nWords = 0, nLines = 0;
    ar >> nChars >> nWords >> nLines;
    // Every record is there in full before anything is made for it.
    ar.CheckAvailable(static_cast<ULONGLONG>(nChars) * kStoredChar +
                      static_cast<ULONGLONG>(nWords) * sizeof(CzWord) +
                      static_cast<ULONGLONG>(nLines) * sizeof(CzLine));
    t.frameText = frameText ? 1 : 0;
    t.kerning = static_cast<int>(kerning);
    // An alignment value beyond the known ones falls back to left.
    t.alignment = alignment <= TXT_ALIGN_RIGHT ? static_cast<TextAlign>(alignment) : TXT_ALIGN_LEFT;
    t.wSetting = static_cast<int>(wSetting);
    t.lineSpacing = static_cast<int>(lineSpacing);
    t.frameRect = frame;
    t.boundRect = bound;
    t.fontMissing = 0;
    // Outlines are not restored from the archive, so fnGetPath has to build them when they are
    // next needed.
    t.pathsValid = 0;
    // The size stays 0 while the growth step becomes nChars, so the first Add reserves room for
    // all the characters.
    t.SetSize(0, std::max<INT_PTR>(nChars, 1));
    for (DWORD i = 0; i < nChars; ++i) {
        // The pointer owns the character until Add has succeeded; if reading or adding throws, it
        // is freed.
        auto ch = std::make_unique<CzChar>();
        try {
            ar >> *ch;
        } catch (CMemoryException* e) {
            // A font that is not here: the character stays, marked.
            if (vectext::LastErrorCode() != vectext::kErrNoOutline)
                throw;
            e->Delete();
            ch->fontMissing = 1;
            t.fontMissing = 1;
        }
        t.Add(ch.get());
        ch.release();
    }
    for (DWORD i = 0; i < nWords; ++i) {
        // The record joins the array before it is read, so the text already owns it if a short
        // read throws.
        auto* w = new CzWord{};
        t.m_Words.Add(w);
        if (ar.Read(w, sizeof *w) != sizeof *w)
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    }
    for (DWORD i = 0; i < nLines; ++i) {
        auto* l = new CzLine{};
        t.m_Lines.Add(l);
        if (ar.Read(l, sizeof *l) != sizeof *l)
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    }
    // Records that do not describe these characters are no layout of them.
    t.m_bRecordsCurrent = t.RecordsCoverText();
    // Also taken when characters were stored without any words or lines. The layout is then made
    // afresh from the characters.
    if (!t.m_bRecordsCurrent) {
        t.DeleteWords(0);
        t.DeleteLines(0);
        t.fnTypeset(0);
    }
    return ar;
}

// --------------------------------------------------------------- matrices

double gfnMatX(const tagAEMATRIX3* m, double v) {
    // With m[1] zero this is a scale followed by a shift: m[0] = 2, m[2] = 5 and v = 3 give 11.
    return m->m[0] * v + m->m[2] + m->m[1];
}

double gfnMatY(const tagAEMATRIX3* m, double v) {
    return m->m[4] * v + m->m[5] + m->m[3];
}

// The matrix is applied in place to a local copy, so pt itself is left unchanged.
CPointd gfnMat(const tagAEMATRIX3* m, const CPointd& pt) {
    tagDPOINT p = pt;
    zpathApplyMatrixPT(&p, 1, m);
    return CPointd(p);
}
