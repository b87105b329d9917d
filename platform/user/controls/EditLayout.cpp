/*
 * Splits text into display rows and converts between byte positions and pixels within a row.
 * LayoutEditRows builds the rows; the other public functions take them together with the same
 * text. Rows carry byte positions into that text, so a change of text, font or wrap width calls
 * for a new layout. Widths come from Offsets, which measures with the font selected in dc, so
 * layout, drawing and hit testing agree only while the same font is selected.
 */
#include "platform/user/controls/EditLayout.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gdi/Text.h"

namespace kn::user {

namespace {

int TabStop(HDC dc) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // At least 1, because Offsets divides by this value.
    return 8 * std::max(1, static_cast<int>(tm.tmAveCharWidth));
}

// Where each byte position of text[start, end] is drawn, in pixels from
// `start`: one measure of each run between tabs, a tab going on to the
// next stop.
std::vector<int> Offsets(HDC dc, const std::string& text, size_t start, size_t end) {
    std::vector<int> x(end - start + 1, 0);
    int tab = TabStop(dc);
    int at = 0;
    size_t p = start;
    std::vector<INT> dx;
    while (p < end) {
        if (text[p] == '\t') {
            // A tab always advances: with stops every 40 pixels, 39 goes to 40 and 40 goes to 80.
            at = (at / tab + 1) * tab;
            x[++p - start] = at;
            continue;
        }
        size_t run = text.find('\t', p);
        run = std::min(run == std::string::npos ? end : run, end);
        dx.assign(run - p, 0);
        SIZE size{};
        GetTextExtentExPointA(dc, text.c_str() + p, static_cast<int>(run - p), 0x7FFFFFFF, nullptr, dx.data(),
                              &size);
        for (size_t i = 0; i < run - p; ++i)
            x[p + i + 1 - start] = at + dx[i];
        at += size.cx;
        p = run;
    }
    return x;
}

bool IsBreakSpace(char c) {
    return c == ' ' || c == '\t';
}

// UTF-8 continuation bytes have the form 10xxxxxx. The end of the text counts as a start, which
// ends the forward scan in LayoutEditRows.
bool StartsChar(const std::string& s, size_t i) {
    return i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

} // namespace

std::vector<EditRow> LayoutEditRows(HDC dc, const std::string& text, int wrapWidth) {
    std::vector<EditRow> rows;
    size_t lineStart = 0;
    for (;;) {
        size_t lineEnd = text.find('\n', lineStart);
        size_t next = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
        size_t stop = lineEnd == std::string::npos ? text.size() : lineEnd;
        if (stop > lineStart && text[stop - 1] == '\r')
            --stop;
        size_t rowStart = lineStart;
        // A wrapWidth of zero or less turns wrapping off. Each pass measures again from rowStart,
        // since tab stops count from the row's own left edge.
        while (wrapWidth > 0 && rowStart < stop) {
            std::vector<int> x = Offsets(dc, text, rowStart, stop);
            if (x.back() <= wrapWidth)
                break;
            // The longest piece that fits (at least one character), then
            // back to the last break between words.
            size_t fit = rowStart;
            for (size_t i = rowStart + 1; i <= stop && x[i - rowStart] <= wrapWidth; ++i)
                if (StartsChar(text, i))
                    fit = i;
            // Even a character wider than wrapWidth is taken whole, so rowStart moves forward on
            // each pass and the loop ends.
            if (fit == rowStart)
                for (fit = rowStart + 1; !StartsChar(text, fit); ++fit) {
                }
            size_t cut = fit;
            for (size_t i = fit; i > rowStart; --i)
                if (IsBreakSpace(text[i - 1])) {
                    cut = i;
                    break;
                }
            // The spaces at the break stay on the row, unshown.
            while (cut < stop && IsBreakSpace(text[cut]))
                ++cut;
            // With "ab  cd" cut at 4, end is 2 and next is 4: the spaces belong to the row but lie
            // outside its drawn part.
            size_t end = cut;
            while (end > rowStart && IsBreakSpace(text[end - 1]))
                --end;
            rows.push_back({rowStart, end, cut});
            rowStart = cut;
        }
        // "ab\r\ncd" gives {0, 2, 4} and {4, 6, 6}. Empty text, or text ending in a newline, still
        // gets an empty last row for the caret.
        rows.push_back({rowStart, stop, next});
        if (lineEnd == std::string::npos)
            break;
        lineStart = next;
    }
    return rows;
}

int EditRowWidth(HDC dc, const std::string& text, const EditRow& row, size_t end) {
    // Keeps end from falling below row.start, where the unsigned length in Offsets would wrap
    // around.
    end = std::clamp(end, row.start, row.end);
    return Offsets(dc, text, row.start, end).back();
}

void DrawEditRow(HDC dc, int x, int y, const std::string& text, const EditRow& row, size_t from, size_t to) {
    from = std::max(from, row.start);
    to = std::min(to, row.end);
    if (to <= from)
        return;
    // Measured from row.start even when drawing begins later, so a partial draw lands on the same
    // tab stops as the full row.
    std::vector<int> offsets = Offsets(dc, text, row.start, to);
    for (size_t p = from; p < to;) {
        if (text[p] == '\t') {
            ++p;
            continue;
        }
        size_t run = text.find('\t', p);
        run = std::min(run == std::string::npos ? to : run, to);
        TextOutA(dc, x + offsets[p - row.start], y, text.c_str() + p, static_cast<int>(run - p));
        p = run;
    }
}

// A position equal to next belongs to the following row. The end of the text is below no next, so
// it falls to the last row.
size_t EditRowOf(const std::vector<EditRow>& rows, size_t pos) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (pos < rows[i].next)
            return i;
    return rows.empty() ? 0 : rows.size() - 1;
}

// x counts from the row's left edge. Ties keep the earlier position: between boundaries at 0 and
// 10, x = 5 picks the first and 6 the second.
size_t EditPosAtX(HDC dc, const std::string& text, const EditRow& row, int x) {
    std::vector<int> offsets = Offsets(dc, text, row.start, row.end);
    size_t best = row.start;
    int bestDistance = std::abs(x);
    for (size_t i = row.start + 1; i <= row.end; ++i) {
        if (!StartsChar(text, i))
            continue;
        int d = std::abs(offsets[i - row.start] - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

} // namespace kn::user
