#pragma once
// The item search of the item panes (thumbnails, descriptions, list)
// through the one modeless Search dialog: every folder of the current
// folder's gallery in pre-order, from the selected item on, down or up,
// wrapping round to the folder the search began in.

#include <vector>

#include "platform/mfc/AfxWin.h"

class CZFolder;
class CZItem;

namespace gallery {

// What a pane does for the search.
class SearchPane {
public:
    virtual ~SearchPane() = default;
    virtual CWnd* PaneWindow() = 0;
    // The position of the only selected entry, -1 unless exactly one is.
    virtual int SelectedPosition() = 0;
    // The item the pane shows at a position of the folder it shows (its
    // own order).
    virtual CZItem* ShownItemAt(int position) = 0;
    virtual void ClearPaneSelection() = 0;
    // Shows the hit: the item at `index` of `folder`, which was made the
    // current folder just before when `changed`.
    virtual void ShowHit(CZFolder* folder, int index, CZItem* item, bool changed) = 0;
    // Brings a position of the folder the search began in back into view.
    virtual void ShowPosition(int position) = 0;
};

class KN_EXPORT ItemSearch {
public:
    // "&Search...": opens the dialog, or closes it when it is open.
    void Toggle(SearchPane& pane);
    // A request of the dialog (the registered find message).
    LRESULT Request(SearchPane& pane, LPARAM lParam);

private:
    std::vector<CZFolder*> folders_;
};

} // namespace gallery
