#pragma once
// What the drawing view asks of the main frame: leaving its full-screen
// modes, and the menu rules of the frame's own View commands (full screen,
// Remove Menu Bar, Toolbars & Panels and the colour palette pages), which
// the view's update handler for its id range would otherwise answer.

class CCmdUI;

class IVxFrameModes {
public:
    // Ends the current tool action and leaves both full-screen modes.
    virtual void fnCancelModes() = 0;
    // Sets the item's state by the frame's rule; FALSE for an id that has
    // none here.
    virtual BOOL fnUpdateFrameCommand(CCmdUI* pCmdUI) = 0;

protected:
    ~IVxFrameModes() = default;
};

// The program's main window as that interface, or null (no main frame yet,
// or a test's plain window).
IVxFrameModes* VxFrameModes();
