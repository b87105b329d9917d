#pragma once
// The text of a text object: its characters in order (owned), laid out into
// words and lines inside a frame, aligned, spaced and kerned. Every edit
// keeps the layout current by running again the steps of the typesetting
// it needs; glyph outlines are built only for characters that lack them.
//
// A word is a run of characters of one CharType, each carriage return a word
// by itself; lines hold whole words, and a line's width leaves out a
// carriage return that ends it. A point text lays out in a frame of 32767 x
// 32767 from its origin and breaks lines only at carriage returns; a frame
// text breaks them at the frame's width as well.
//
// Positions between characters are floats: j is before character j and
// j + 0.5 after it; the caret index of a position is int(position + 0.5).
//
// Stored form (operator<<, >>), 32-bit fields little-endian: frameText,
// kerning, alignment, wSetting, lineSpacing, frameRect and boundRect (four
// doubles each), the counts of characters C, words W and lines L (96 bytes
// so far), C characters (CzChar.h, 114 bytes each), W word records (32
// bytes) and L line records (40 bytes), raw. Reading checks the counts
// against the bytes left before anything is made; a character whose font
// is not here is kept, marked fontMissing; word and line records that do
// not cover the characters (and the words) in order are dropped and the
// text is typeset again. Outlines are built when the text is next drawn.
//
// Errors go to the suite's error record (severity 2). Module 19344:
// function 0 batch begin (3200 no DC or an ambiguous font), 1 and 2
// character insertion (1001), 3 delete (3200), 4 remove one (3200), 5
// remove a range (3200), 6 common font (3200), 7 frame action (3200), 9
// which line and 10 which word (3200 a negative index), 11 to 13 line
// metrics (3200 past the lines, 1001 negative). Module 19345: 0 word
// record, 1 and 2 line records (3200 bad indexes, 1001 no memory), 3 line
// trimming (1001), 4 line width (1001 bad index), 5 placement (1001), 6 path
// building (3200 no DC), 7 copy (1001). fnGetChar, fnGetWord and fnGetLine
// raise the memory exception for an index outside their arrays.

#include "platform/mfc/Arrays.h"
#include "platform/mfc/CString.h"
#include "vector/objects/text/CzChar.h"

class CArchive;
class CDC;

enum TextAlign { TXT_ALIGN_LEFT = 0, TXT_ALIGN_CENTER = 1, TXT_ALIGN_RIGHT = 2 };

// Which setting fnSetTextAction changes.
enum TextAction {
    TXT_ACTION_FRAME = 0,
    TXT_ACTION_KERNING = 1,
    TXT_ACTION_ALIGN = 2,
    TXT_ACTION_LINESPACING = 3,
    TXT_ACTION_WSETTING = 4,
    TXT_ACTION_FRAMETEXT = 5, // an empty text only
    TXT_ACTION_ALL = 6        // every setting but the W setting, without layout
};

// How fnBuildLineArray marks lines: every record clean, or a record dirty
// when it is new or its width, ascent or descent moved by more than 1e-6
// (a dirty line staying dirty).
enum LineDirtyFlag { LINE_CLEAN = 0, LINE_MARK_CHANGED = 1 };

struct textStyle {
    TextAlign alignment;
    INT lineSpacing;
    INT kerning;
    CRectd frame;
    INT wSetting;
    INT frameText;
};

// Characters first .. last; the sum of their widths (with kerning when the
// text kerns), the largest ascent and descent.
struct CzWord {
    INT first;
    INT last;
    double width;
    double ascent;
    double descent;
};
static_assert(sizeof(CzWord) == 32, "a stored word record is 32 bytes");

// Words first .. last; dirty when its placement changed since the editor
// last painted it.
struct CzLine {
    INT first;
    INT last;
    double width;
    double ascent;
    double descent;
    INT dirty;
    INT reserved;
};
static_assert(sizeof(CzLine) == 40, "a stored line record is 40 bytes");

class KN_EXPORT CzText : public CObArray {
    DECLARE_DYNAMIC(CzText)
public:
    // A point text at the origin.
    CzText(const CPointd& origin, TextAlign align, int nLineSpacing, int bKerning);
    // A frame text in the rectangle.
    CzText(const CRectd& frame, TextAlign align, int nLineSpacing, int bKerning);
    // A point text at (0, 0), left aligned, line spacing 100, no kerning.
    CzText();
    ~CzText() override;
    CzText(const CzText&) = delete;
    CzText& operator=(const CzText&) = delete;

    // Deletes every character, word and line.
    virtual void fnCleanUp();

    // Editing: 1 success, 0 failure; a null DC is replaced by a desktop DC.
    // The 8-bit text is UTF-8 (each byte outside it taken as Latin-1), each
    // "\r\n" one carriage return; characters past the Basic Multilingual
    // Plane become U+FFFD. A string of which a character cannot be made (its
    // font is not here) gives 0; the characters before it stay, laid out.
    int fnInsertString(const CString& text, const CzFont& font, int at, CDC* pDC);
    int fnInsertChar(UINT nCode, const CzFont& font, int at, int nRepeat, CDC* pDC, int bBuildPaths);
    int fnDeleteChar(int i);
    int fnDeleteString(int a, int b);
    // Take characters out without deleting them (the caller owns them).
    int fnRemoveChar(int i);
    int fnRemoveChars(int a, int b);
    // Delete characters without any layout; bad indexes are ignored.
    void fnDeleteCharNode(int i);
    void fnDeleteCharNodes(int a, int b);
    int fnSetFont(const CzFont& font, int first, int last, CDC* pDC, int bBuildPaths);
    int fnSetFont(const CzFont& font, CDC* pDC, int bBuildPaths);
    int fnSetTextAction(TextAction action, textStyle style);
    int fnSetFrame(const CRectd& frame);
    // The frame's top-left lands on the point; nothing for an empty text.
    void fnMoveTo(const CPointd& pt);
    void fnMove(const CPointd& offset);
    // Words, lines, placement from the character and the bounds.
    int fnTypeset(int start);
    // Builds the outline of every character that lacks one.
    int fnGetPath(CDC* pDC);
    void fnRemovePaths();
    // The font the range has in common: parts that differ become
    // unspecified.
    int fnGetTextFont(CzFont* pFont, int a, int b);
    int fnGetTextFont(CzFont* pFont);
    void fnGetKAWL(int* pK, TextAlign* pA, int* pW, int* pL, CRectd* pFrame) const;

    // Queries.
    int fnGetCharNo() const { return static_cast<int>(GetSize()); }
    int fnGetTotalWords() const { return static_cast<int>(m_Words.GetSize()); }
    int fnGetTotalLines() const { return static_cast<int>(m_Lines.GetSize()); }
    int fnIsFrameTxt() const { return frameText; }
    CzChar* fnGetChar(int i) const;
    CzWord* fnGetWord(int i) const;
    CzLine* fnGetLine(int i) const;
    double fnGetWordWidth(int i) const;
    double fnGetLineWidth(int i) const;
    int fnWhichLine(int* pLine, int i) const;
    int fnWhichWord(int* pWord, int i) const;
    int fnGetLineAscent(double* p, int line) const;
    int fnGetLineDescent(double* p, int line) const;
    int fnGetLineHeight(double* p, int line) const;
    // The frame of a frame text, the characters' bounds of a point text.
    CRectd fnGetBoundingRect() const;
    // The union of the characters' cells.
    CRectd fnGetTextoutRect() const;
    int fnHitTestOutline(tagHITINFO* pHit, const CPointd& pt, double dTolerance);
    // The position under the point (see above) into *pPos, when given.
    int fnHitTestChar(float* pPos, const CPointd& pt, int bTestRect) const;
    int fnHasValidChars() const;
    void fnClearLeadSpace();
    // Makes an empty text a copy of another.
    int fnCopy(const CzText* pSrc);
    int fnFakeResize(double sx, double sy);

    int fnIsPathsValid() const { return pathsValid; }
    int fnIsFontMissing() const { return fontMissing; }
    // Marks (1) or clears (0) the text as holding characters whose font is
    // still to be checked.
    void fnSetFontMissing(int bMissing) { fontMissing = bMissing ? 1 : 0; }
    const CRectd& fnGetFrameRect() const { return frameRect; }
    int fnGetKerning() const { return kerning; }
    TextAlign fnGetAlignment() const { return alignment; }
    int fnGetLineSpacing() const { return lineSpacing; }

private:
    void AddStringBegin(CDC* pDC, const CzFont& font, int* pResult);
    void AddStringEnd();
    void SetFontBegin(CDC* pDC);
    void SetFontEnd();
    // The characters inserted; *pWanted, when given, gets how many the text
    // holds.
    int fnInsertCharNodes(const CString& text, const CzFont& font, int at, CDC* pDC, int* pWanted = nullptr);
    void fnGetKernWidth() { KernFrom(0); }
    int fnBuildWordArray() { return BuildWordsFrom(0, 0); }
    int fnBuildLineArray(LineDirtyFlag flag) { return BuildLinesFrom(flag, 0); }
    // The kerning amounts of the characters from `first` on.
    void KernFrom(int first);
    // The word records from word `word` on, which starts at character
    // `first`; those before are kept.
    int BuildWordsFrom(int first, int word);
    // The line records from line `line` on; those before are kept.
    int BuildLinesFrom(LineDirtyFlag flag, int line);
    // Words and lines again after a change of the characters from i on,
    // keeping the records the change cannot touch: the words before the one
    // that holds character i - 1 (a word ends where the kind of character
    // changes, and only characters of one word kern) and the lines before
    // the one above that word's line (which the word may join). The first
    // character of the first line made again goes to *pPlaceFrom.
    int LayoutFrom(int i, LineDirtyFlag flag, int* pPlaceFrom);
    int fnAddOneWord(int i, int first, int last, double width, double ascent, double descent);
    int fnAddOneLine(int i, int first, int last, double width, double ascent, double descent,
                     LineDirtyFlag flag);
    int fnAddOneLine1(int i, int first, int last, double width, double ascent, double descent);
    int fnAdjustBasePoint(int start);
    int fnBuildPath(CDC* pDC, int first, int last);
    void fnCalcBoundingRect();
    int fnVerify() const;
    // Words and lines again after an edit at character i, and the bounds.
    int Relayout(int i);
    // Characters a to b deleted, nothing else.
    void DeleteNodes(int a, int b);
    // Every word and line record deleted.
    void DeleteWords(int from);
    void DeleteLines(int from);
    // The stored records cover the characters and words in order.
    bool RecordsCoverText() const;

    CRectd frameRect;
    CRectd boundRect;
    int pathsValid;
    CPtrArray m_Words;
    CPtrArray m_Lines;
    int fontMissing;
    // The word and line records describe the characters as they are (not
    // so after characters were deleted without layout).
    bool m_bRecordsCurrent = false;
    int frameText;
    int kerning;
    TextAlign alignment;
    int wSetting;
    int lineSpacing;

    friend KN_EXPORT CArchive& operator<<(CArchive& ar, const CzText& text);
    friend KN_EXPORT CArchive& operator>>(CArchive& ar, CzText& text);
};

KN_EXPORT CArchive& operator<<(CArchive& ar, const CzText& text);
KN_EXPORT CArchive& operator>>(CArchive& ar, CzText& text);

// The path engine's 3x3 matrix applied to one value or a point: m0 v + m2 +
// m1 and m4 v + m5 + m3, as the suite computes them; the point through
// zpathApplyMatrixPT.
KN_EXPORT double gfnMatX(const tagAEMATRIX3* pMatrix, double v);
KN_EXPORT double gfnMatY(const tagAEMATRIX3* pMatrix, double v);
KN_EXPORT CPointd gfnMat(const tagAEMATRIX3* pMatrix, const CPointd& pt);
