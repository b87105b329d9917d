#pragma once
// Internal: the rows a multi-line edit control shows. The text is cut at
// each line break and, when the control wraps, before the word that would
// pass its right edge (a word longer than the row is cut where it no longer
// fits). Tabs are expanded to stops every eight average character widths.

#include <string>
#include <vector>

#include "platform/user/UserTypes.h"

namespace kn::user {

// One row as shown: the text from `start` to `end`, its line break not
// included; `next` is where the following row starts.
struct EditRow {
    size_t start = 0;
    size_t end = 0;
    size_t next = 0;
};

// The rows of `text` with the font selected into `dc`; `wrapWidth` 0 does
// not wrap. There is always at least one row.
std::vector<EditRow> LayoutEditRows(HDC dc, const std::string& text, int wrapWidth);
// The width of text[start, end) drawn from the start of its row.
int EditRowWidth(HDC dc, const std::string& text, const EditRow& row, size_t end);
void DrawEditRow(HDC dc, int x, int y, const std::string& text, const EditRow& row, size_t from, size_t to);
// The row a text position is shown on (a position where a wrapped row ends
// is at the start of the next).
size_t EditRowOf(const std::vector<EditRow>& rows, size_t pos);
// The position in a row nearest to `x` pixels from the row's start.
size_t EditPosAtX(HDC dc, const std::string& text, const EditRow& row, int x);

} // namespace kn::user
