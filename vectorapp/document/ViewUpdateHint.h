#pragma once
// Hint codes of the document's updates of its views.

enum ViewUpdateHint : int {
    VUH_NONE = 0,
    VUH_REDRAW = 1,          // redraw everything
    VUH_INVALIDATE_SEL = 4,  // the selection changed in another view
    VUH_SIZE_CHANGED = 6,    // frame size or pasteboard changed
    VUH_OBJECT_ADDED = 9,    // an object was inserted (the hint object)
    VUH_UPDATE_DONE = 17,    // a change is complete: repaint
    VUH_TIME_CHANGED = 19,   // the document time moved
};
