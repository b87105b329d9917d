// Typesetting of a text: kerning amounts, words, lines, placement of the
// characters, outlines and bounds.

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "platform/mfc/CException.h"
#include "vector/objects/text/CzText.h"
#include "vector/objects/text/TextInternal.h"

namespace {

// These numbers reach vectext::Fail with a point number that tells apart the failures inside one
// function. kLineWidth must stay equal to kLayoutLineWidth in CzTextQuery.cpp, which reports under
// the same module.
enum Function {
    kWordRecord = 0,
    kLineRecord = 1,
    kLineRecord1 = 2,
    kLineTrim = 3,
    kLineWidth = 4,
    kPlacement = 5,
    kBuildPath = 6,
};

int LayoutFail(int nCode, int nFunction, int nPoint) {
    return vectext::Fail(nCode, vectext::kModuleLayout, nFunction, nPoint);
}

// The width a point text lays out in.
constexpr double kPointTextWidth = 32767.0;

// The tolerance is absolute, so rounding noise from computing a layout again does not count as a
// change.
bool Differs(double a, double b) {
    return std::fabs(a - b) > 1e-6;
}

} // namespace

// Frees the records from the end down to index from and leaves the earlier ones in place.
void CzText::DeleteWords(int from) {
    for (INT_PTR i = m_Words.GetSize() - 1; i >= from; --i)
        delete static_cast<CzWord*>(m_Words.GetAt(i));
    // The minimum keeps SetSize from growing the array with null slots: with 5 words, from 3
    // leaves 3, while from 7 leaves 5.
    m_Words.SetSize(std::min<INT_PTR>(from, m_Words.GetSize()));
}

void CzText::DeleteLines(int from) {
    for (INT_PTR i = m_Lines.GetSize() - 1; i >= from; --i)
        delete static_cast<CzLine*>(m_Lines.GetAt(i));
    m_Lines.SetSize(std::min<INT_PTR>(from, m_Lines.GetSize()));
}

// Clears the amounts from first on, then splits each pair's amount between its two characters. The
// halves are integer divisions, so an amount of -5 gives -2 on each side, -4 in total.
void CzText::KernFrom(int first) {
    const int n = fnGetCharNo();
    first = std::clamp(first, 0, n);
    for (int i = first; i < n; ++i) {
        CzChar* c = fnGetChar(i);
        c->kernBefore = c->kernAfter = 0;
    }
    if (!kerning)
        return;
    // A pair needs a predecessor, so index 0 is skipped. With first above 0, the pair across the
    // boundary is handled too, which writes kernAfter of the character before first.
    for (int i = std::max(first, 1); i < n; ++i) {
        CzChar* prev = fnGetChar(i - 1);
        CzChar* cur = fnGetChar(i);
        // Kerning comes from a single font, so both characters must be CHAR_OTHER and share the
        // same non-null font; other pairs are passed over.
        if (prev->fnGetCharType() != CHAR_OTHER || cur->fnGetCharType() != CHAR_OTHER || !cur->font ||
            prev->font != cur->font)
            continue;
        const int amount = cur->font->fnGetKernAmount(prev->code, cur->code);
        prev->kernAfter = amount / 2;
        cur->kernBefore = amount / 2;
    }
}

// Overwrites record i in place or appends a new one. An appended record lands at index i only if i
// equals the word count, which holds because BuildWordsFrom counts up one at a time.
int CzText::fnAddOneWord(int i, int first, int last, double width, double ascent, double descent) {
    if (i < 0 || first < 0 || last < first)
        return LayoutFail(vectext::kErrArgument, kWordRecord, 0);
    CzWord* w = nullptr;
    if (i < fnGetTotalWords()) {
        w = static_cast<CzWord*>(m_Words.GetAt(i));
    } else {
        w = new (std::nothrow) CzWord{};
        if (!w)
            return LayoutFail(vectext::kErrMemory, kWordRecord, 1);
        // Add reports lack of memory by throwing. The array has not taken the word at that point,
        // so it is freed here, and the exception becomes an error return.
        try {
            m_Words.Add(w);
        } catch (CMemoryException* e) {
            e->Delete();
            delete w;
            return LayoutFail(vectext::kErrMemory, kWordRecord, 2);
        }
    }
    *w = CzWord{first, last, width, ascent, descent};
    return 1;
}

// A word is the longest run of characters of one type, except that each carriage return is a word
// of its own. Two CHAR_OTHER characters and two carriage returns give the words 0-1, 2-2 and 3-3.
// Records before index word are kept, so first must be the character at which that word starts.
int CzText::BuildWordsFrom(int first, int word) {
    // The kerning amounts are renewed before the widths are summed below, because the kerning
    // setting is passed to fnGetWidth.
    KernFrom(first);
    const int n = fnGetCharNo();
    int w = word;
    for (int i = first; i < n;) {
        const CharType type = fnGetChar(i)->fnGetCharType();
        int last = i;
        if (type != CHAR_CR)
            while (last + 1 < n && fnGetChar(last + 1)->fnGetCharType() == type)
                ++last;
        double width = 0.0, ascent = 0.0, descent = 0.0;
        for (int k = i; k <= last; ++k) {
            const CzChar* c = fnGetChar(k);
            width += c->fnGetWidth(kerning);
            ascent = std::max(ascent, c->ascent);
            descent = std::max(descent, c->descent);
        }
        if (!fnAddOneWord(w, i, last, width, ascent, descent))
            return 0;
        ++w;
        i = last + 1;
    }
    // An earlier, longer text may have left more words than were just written; the surplus records
    // go.
    DeleteWords(w);
    return 1;
}

// Appends whatever i is; i is only checked for sign here, and fnAddOneLine calls this when i lies
// past the existing lines. The new line starts out dirty.
int CzText::fnAddOneLine1(int i, int first, int last, double width, double ascent, double descent) {
    if (i < 0 || first < 0 || last < first)
        return LayoutFail(vectext::kErrArgument, kLineRecord1, 0);
    auto* line = new (std::nothrow) CzLine{first, last, width, ascent, descent, 1, 0};
    if (!line)
        return LayoutFail(vectext::kErrMemory, kLineRecord1, 1);
    try {
        m_Lines.Add(line);
    } catch (CMemoryException* e) {
        e->Delete();
        delete line;
        return LayoutFail(vectext::kErrMemory, kLineRecord1, 2);
    }
    return 1;
}

// Writes line i, reusing its record if there is one. With LINE_MARK_CHANGED a line stays dirty if
// it was, or becomes so when its width, ascent or descent differs; otherwise it ends clean. A line
// that only moved is caught later, in fnAdjustBasePoint.
int CzText::fnAddOneLine(int i, int first, int last, double width, double ascent, double descent,
                         LineDirtyFlag flag) {
    if (i < 0 || first < 0 || last < first)
        return LayoutFail(vectext::kErrArgument, kLineRecord, 0);
    if (i >= fnGetTotalLines()) {
        if (!fnAddOneLine1(i, first, last, width, ascent, descent))
            return 0;
        fnGetLine(i)->dirty = flag == LINE_MARK_CHANGED ? 1 : 0;
        return 1;
    }
    CzLine* line = fnGetLine(i);
    int dirty = 0;
    if (flag == LINE_MARK_CHANGED)
        dirty = line->dirty || Differs(line->width, width) || Differs(line->ascent, ascent) ||
                        Differs(line->descent, descent)
                    ? 1
                    : 0;
    *line = CzLine{first, last, width, ascent, descent, dirty, 0};
    return 1;
}

// Fills lines greedily with whole words. With 100 available and words of 40, 10 and 60, the first
// two make 50 and stay together; the third would make 110 and opens the next line. Lines before
// fromLine are kept, so their word indices must still hold.
int CzText::BuildLinesFrom(LineDirtyFlag flag, int fromLine) {
    const int nWords = fnGetTotalWords();
    if (fnGetCharNo() == 0 || nWords == 0) {
        DeleteLines(0);
        m_bRecordsCurrent = true;
        return 1;
    }
    const double available = frameText ? frameRect.right - frameRect.left : kPointTextWidth;
    auto isCR = [&](const CzWord* w) { return fnGetChar(w->first)->fnGetCharType() == CHAR_CR; };
    fromLine = std::clamp(fromLine, 0, fnGetTotalLines());
    int line = fromLine;
    // Work resumes at the word after the last kept line, so no word is skipped or placed twice.
    const int firstWord = fromLine > 0 ? fnGetLine(fromLine - 1)->last + 1 : 0;
    int first = firstWord;
    bool hasWords = false;
    double width = 0.0, ascent = 0.0, descent = 0.0;
    auto join = [&](int k, const CzWord* w) {
        if (!hasWords)
            first = k;
        hasWords = true;
        width += w->width;
        ascent = std::max(ascent, w->ascent);
        descent = std::max(descent, w->descent);
    };
    for (int k = firstWord; k < nWords; ++k) {
        const CzWord* w = fnGetWord(k);
        const bool cr = isCR(w);
        if (!cr && width + w->width <= available) {
            join(k, w);
            continue;
        }
        // With no line open, the word is either a carriage return or wider than the space. A
        // carriage return alone becomes a line with its own ascent and descent, which gives a
        // blank line its height.
        if (!hasWords) {
            // An over-long word shares its line with the carriage return
            // that follows it.
            if (!cr && k + 1 < nWords && isCR(fnGetWord(k + 1))) {
                // Joining leaves the line open although it is too wide; the next pass meets the
                // carriage return and closes it.
                join(k, w);
                continue;
            }
            if (!fnAddOneLine(line++, k, k, w->width, w->ascent, w->descent, flag))
                return 0;
            continue;
        }
        if (cr) {
            // The carriage return ends the line and belongs to it; its width
            // does not count.
            if (!fnAddOneLine(line++, first, k, width, std::max(ascent, w->ascent),
                              std::max(descent, w->descent), flag))
                return 0;
            hasWords = false;
            width = ascent = descent = 0.0;
            continue;
        }
        // The word that did not fit is left out of this line and opens the next one. hasWords
        // stays true, so the new line is written by a later pass or after the loop.
        if (!fnAddOneLine(line++, first, k - 1, width, ascent, descent, flag))
            return 0;
        first = k;
        width = w->width;
        ascent = w->ascent;
        descent = w->descent;
    }
    // Writes the line still open when the text does not end in a carriage return.
    if (hasWords && !fnAddOneLine(line++, first, nWords - 1, width, ascent, descent, flag))
        return 0;
    DeleteLines(line);
    m_bRecordsCurrent = true;
    return 1;
}

// Lays out again after a change at character i, keeping the words and lines that the change cannot
// reach. pPlaceFrom receives the first character of the first rebuilt line, or 0 when placement
// must start at the top.
int CzText::LayoutFrom(int i, LineDirtyFlag flag, int* pPlaceFrom) {
    *pPlaceFrom = 0;
    const int nWords = fnGetTotalWords();
    int word = 0;
    // An edit at i can lengthen or split the word that holds i - 1, so rebuilding starts there.
    // Without current records it starts at word 0.
    if (m_bRecordsCurrent && i > 0 && nWords > 0) {
        // The last word starting at or before character i - 1.
        int lo = 0, hi = nWords - 1;
        // The midpoint rounds up because lo = mid must make progress: with lo 3 and hi 4, rounding
        // down would pick 3 again and loop forever.
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (fnGetWord(mid)->first <= i - 1)
                lo = mid;
            else
                hi = mid - 1;
        }
        word = lo;
    }
    int line = 0;
    if (word > 0) {
        const int nLines = fnGetTotalLines();
        int holding = 0;
        while (holding < nLines && fnGetLine(holding)->last < word)
            ++holding;
        line = std::max(0, holding - 1);
    }
    // Until both are built again the records describe other characters.
    m_bRecordsCurrent = false;
    // The starting character is read from the old word record before BuildWordsFrom overwrites it.
    // If either step fails, m_bRecordsCurrent stays false and the next layout starts from the
    // beginning.
    if (!BuildWordsFrom(word > 0 ? fnGetWord(word)->first : 0, word) || !BuildLinesFrom(flag, line))
        return 0;
    if (line > 0 && line < fnGetTotalLines())
        *pPlaceFrom = fnGetWord(fnGetLine(line)->first)->first;
    return 1;
}

// Sets the base point of each character from the line holding start to the end; lines above keep
// their places. Needs finished word and line records.
int CzText::fnAdjustBasePoint(int start) {
    const int nLines = fnGetTotalLines();
    if (nLines == 0)
        return 1;
    // Centred and right-aligned lines can depend on the widest line, so a change anywhere may
    // shift them all.
    if (alignment != TXT_ALIGN_LEFT)
        start = 0;
    int startLine = 0;
    if (!fnWhichLine(&startLine, std::clamp(start, 0, fnGetCharNo())))
        return LayoutFail(vectext::kErrMemory, kPlacement, 0);
    // lineSpacing is a percentage. At 120, f is 0.2, and a line with ascent 10 and descent 2 moves
    // y by 10 + 2.4 + 2 = 14.4, which is 1.2 times its height of 12.
    const double f = lineSpacing * 0.01 - 1.0;
    double y = frameRect.top;
    if (startLine > 0) {
        const CzLine* prev = fnGetLine(startLine - 1);
        // All characters of a line share one y, so the first one gives the baseline; adding the
        // descent gives the bottom of the line, where the next one continues.
        y = fnGetChar(fnGetWord(prev->first)->first)->basePoint.y + prev->descent;
    }
    // The width that lines are aligned in: the frame's for frame text, the widest line for point
    // text. With W 100 and a line of 60, centring shifts by 20 and right alignment by 40.
    double W = 0.0;
    if (frameText) {
        W = frameRect.IsRectEmpty() ? 0.0 : frameRect.right - frameRect.left;
    } else if (alignment != TXT_ALIGN_LEFT) {
        for (int i = 0; i < nLines; ++i)
            W = std::max(W, fnGetLine(i)->width);
    }
    for (int i = startLine; i < nLines; ++i) {
        CzLine* line = fnGetLine(i);
        // The first line takes no extra spacing, so its top sits on the top of the frame whatever
        // lineSpacing is.
        y += i == 0 ? line->ascent : line->ascent + (line->ascent + line->descent) * f;
        double x = frameRect.left;
        if (alignment == TXT_ALIGN_CENTER)
            x += (W - line->width) * 0.5;
        else if (alignment == TXT_ALIGN_RIGHT)
            x += W - line->width;
        const int firstChar = fnGetWord(line->first)->first;
        const int lastChar = fnGetWord(line->last)->last;
        for (int j = firstChar; j <= lastChar; ++j) {
            CzChar* c = fnGetChar(j);
            const double scale = c->fnGetScale();
            if (kerning)
                x += c->kernBefore * scale;
            // Comparing old and new positions marks lines whose metrics are unchanged but which
            // have moved, for example because a line above grew taller. This happens whichever
            // flag the lines were built with.
            const CPointd before = c->basePoint;
            c->fnMoveTo(CPointd(x, y));
            if (Differs(before.x, c->basePoint.x) || Differs(before.y, c->basePoint.y))
                line->dirty = 1;
            x += c->advance;
            if (kerning)
                x += c->kernAfter * scale;
        }
        y += line->descent;
    }
    return 1;
}

void CzText::fnCalcBoundingRect() {
    boundRect = CRectd();
    for (int i = 0; i < fnGetCharNo(); ++i)
        boundRect.UnionRect(fnGetChar(i)->fnGetBoundingRect());
}

// The order is fixed: lines are made from word widths, placement needs the lines, and the bounds
// need the placed characters.
int CzText::fnTypeset(int start) {
    if (!fnBuildWordArray() || !fnBuildLineArray(LINE_CLEAN) || !fnAdjustBasePoint(start))
        return 0;
    fnCalcBoundingRect();
    return 1;
}

// Builds the outlines still missing between first and last, with the range cut to the text.
// Characters that already have paths or are marked as built are skipped, so a call after a failure
// goes on where the last one stopped.
int CzText::fnBuildPath(CDC* pDC, int first, int last) {
    if (!pDC)
        return LayoutFail(vectext::kErrArgument, kBuildPath, 0);
    first = std::max(first, 0);
    last = std::min(last, fnGetCharNo() - 1);
    const CFontObj* current = nullptr;
    HFONT design = nullptr;
    // The design font stays selected for a run of characters in one font.
    std::optional<vectext::SelectedFont> selected;
    int result = 1;
    for (int i = first; i <= last && result; ++i) {
        CzChar* c = fnGetChar(i);
        if (c->glyphPaths.fnGetPathNo() > 0 || c->pathsBuilt)
            continue;
        if (!c->font) {
            result = c->fnGetPathEx(pDC);
            continue;
        }
        // A design font is made once per run: fonts A, A, B need two, while A, B, A needs three.
        if (c->font != current) {
            // The old font must leave the device context before DeleteObject, as GDI objects must
            // not be deleted while selected.
            selected.reset();
            if (design)
                DeleteObject(design);
            design = vectext::CreateDesignFont(c->font);
            current = c->font;
            if (!design) {
                result = vectext::Fail(vectext::kErrMemory, vectext::kModuleChar, 5, 0);
                break;
            }
            selected.emplace(pDC, design);
        }
        result = c->fnGetPathEx(pDC);
    }
    selected.reset();
    if (design)
        DeleteObject(design);
    return result;
}

// Places from the earlier of the edited character and the first rebuilt line, since text may have
// moved up to a line before the edit.
int CzText::Relayout(int i) {
    int placeFrom = 0;
    if (!LayoutFrom(i, LINE_MARK_CHANGED, &placeFrom) || !fnAdjustBasePoint(std::min(i, placeFrom)))
        return 0;
    fnCalcBoundingRect();
    return 1;
}

// Outlines are built on demand and remembered through pathsValid, which is set only once every
// character has succeeded.
int CzText::fnGetPath(CDC* pDC) {
    if (pathsValid)
        return 1;
    vectext::DCOrDesktop dc(pDC);
    if (!fnBuildPath(dc.Get(), 0, fnGetCharNo() - 1))
        return 0;
    pathsValid = 1;
    fnCalcBoundingRect();
    return 1;
}

// Clearing pathsValid makes the next fnGetPath build the outlines again instead of returning at
// once.
void CzText::fnRemovePaths() {
    for (int i = 0; i < fnGetCharNo(); ++i)
        fnGetChar(i)->fnRemovePaths();
    pathsValid = 0;
}
