#pragma once
// The icon button "ZL32IconBtn": a small button showing a cell of a bitmap
// of the module of its dialog. The caption names the cell, and optionally a
// second one shown while the button is checked:
//   "bitmap,x,y,width,height;"  or  "bitmap,x,y,w,h;bitmap,x,y,w,h"
// or, in the programs' form, a large and a small picture with the bitmaps
// that hold them in grey at the same places:
//   "large;x,y,w,h;small;x,y,w,h;greylarge;greysmall"
// where "-" for the size means 24 x 22 (large) or 16 x 15 (small). The
// large picture shows when it fits the button with a 2-pixel edge, else
// the small one; grey mode shows the grey bitmaps.
// Push style (default): a click sends WM_COMMAND BN_CLICKED to the parent.
// Check style (ZIBS_CHECK): a click also toggles the check (BM_GETCHECK,
// BM_SETCHECK) before telling the parent; radio style (ZIBS_RADIO) checks it. WM_SETTEXT picks new cells.
// Parent-drawn style (ZIBS_PARENTDRAW): the button paints nothing itself but
// sends its parent ZIBM_DRAW (wParam its identifier, lParam a ZIBDRAW whose
// first field is the device context), and the parent draws the face from
// the button's state (BM_GETSTATE).
// IButtonAction (z32comm) switches every icon button of a dialog to colour
// or grey pictures, reloads or repaints them.

#include <string>

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

#define ICONBTN_CLASS "ZL32IconBtn"
#define ZIBS_CHECK 0x0001
#define ZIBS_RADIO 0x0002 // a click checks the button; a checked one stays checked
#define ZIBS_PARENTDRAW 0x0800
#define ZIBM_DRAW 0x0500

struct ZIBDRAW {
    HDC hdc;
    RECT rcItem; // the button's client rectangle
};

// One cell of a caption.
struct IconCell {
    int bitmap = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

class KN_EXPORT CIconBtn {
public:
    // Registers the class (once). TRUE when it is there.
    static BOOL Register();
    // The cells a caption names: 0, 1 or 2 (the rest of the text ignored).
    static int ParseCaption(const std::string& caption, IconCell cells[2]);
    // The programs' form: the large and small cells and the grey bitmaps;
    // false when the caption is not of that form.
    static bool ParseSizedCaption(const std::string& caption, IconCell* large, IconCell* small, int grey[2]);
    // A button of the style (WS_CHILD and the ZIBS_ bits) in the parent, on
    // an empty rectangle for the parent to place; null when it cannot be made.
    static HWND Create(HWND parent, DWORD style, UINT id);

    explicit CIconBtn(HWND hwnd) : hwnd_(hwnd) {}
    ~CIconBtn();
    LRESULT Handle(UINT msg, WPARAM w, LPARAM l);

private:
    void Load();
    void Paint();
    void Release();
    bool Inside(LPARAM l) const;
    void Clicked();

    HWND hwnd_;
    IconCell cells_[2];
    int count_ = 0;
    HBITMAP pictures_[2] = {nullptr, nullptr};
    // The programs' form: cells_ hold the large and small cells, greys_ the
    // grey bitmaps loaded for them.
    bool sized_ = false;
    HBITMAP greys_[2] = {nullptr, nullptr};
    bool checked_ = false;
    bool pressed_ = false;
    bool tracking_ = false;
    bool grey_ = false; // the pictures shown in grey (IButtonAction 2)
};

// Readies the icon buttons for a program (registers their class). TRUE
// when the class is there.
KN_EXTERN_C BOOL InitIButtonDLL();
