#pragma once
// The small windows the pages of the colour palette bar are made of: colour
// boxes that show one colour, and pictures the user picks colours from.
//
// A picture's image area is its client rectangle inset by 2 pixels (its
// double frame); pixel (0, 0) of the visible buffer lies at client (2, 2).
// Picked colours are colour words with red in the low byte.

#include "colour/swatchbar/PaletteImages.h"
#include "platform/suite/zfccolor/OneColorBox.h"

// Menu of the pages (Ctrl + right click on a picture) and its commands.
#define IDM_SWATCH_PAGES 3201
#define ID_SWATCH_PAGE_MAP 32205
#define ID_SWATCH_PAGE_CUSTOM 32208
#define ID_SWATCH_COMPACT 32209
// The colour-picking cursor of the library.
#define IDC_SWATCH_PICK 3214

// A colour was chosen in a window of the bar: common notification code 9
// with the sub-code, first to the bar holding the window (the nearest dialog
// bar among its parents, which hands it to all its windows) and then to the
// host's main window.
KN_EXTERN_C void gfnNotifyColor(HWND hWnd, COLORREF colour, UINT nSubCode);

// The process-wide colour-picking cursor, asked of the host once (code 10);
// when the host gives none, the library's own.
KN_EXTERN_C HCURSOR gfnGetPaletteCursor();

// A colour box of a page. With the frame flag it keeps a raised frame, the
// arrow cursor and its colour through filter changes; without, a sunken
// frame, the hand cursor, and it follows the filter. Its colour menu does
// not open.
class KN_EXPORT CCommonColorBox : public COneColorBox {
    DECLARE_DYNAMIC(CCommonColorBox)
public:
    virtual BOOL fnCreateBox(CWnd* pParent, const RECT& rect, UINT nID, BOOL bFrame, DWORD dwStyle,
                             DWORD dwExStyle);
    BOOL fnHasFrame() const { return m_bFrame; }

protected:
    afx_msg LRESULT OnZFCCommNotify(WPARAM wParam, LPARAM lParam);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

protected:
    BOOL m_bFrame = FALSE;
};

// A box the user changes through its colour menu (code 7 to the page).
class KN_EXPORT CCustomColorBox : public CCommonColorBox {
    DECLARE_DYNAMIC(CCustomColorBox)
public:
    BOOL fnCreateBox(CWnd* pParent, const RECT& rect, UINT nID, BOOL bFrame, DWORD dwStyle,
                     DWORD dwExStyle) override;

protected:
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// A plain picture (the hue bar): a left click goes on to the parent as its
// own left click.
class KN_EXPORT CColorPalImage : public CWnd {
    DECLARE_DYNAMIC(CColorPalImage)
public:
    CColorPalImage();
    ~CColorPalImage() override;

    // The colour of buffer pixel (x, y) into rgb; FALSE with error 1001
    // recorded when there is none.
    virtual BOOL fnGetColorAt(int x, int y, BYTE* rgb);
    virtual BOOL fnCreateWnd(CWnd* pParent, const RECT& rect, UINT nID, DWORD dwStyle, DWORD dwExStyle);

    // The picture, owned by the window object; the page fills it.
    HBUF32 fnGetBuffer() const { return m_hImage; }
    // Takes the buffer (the old one freed).
    void fnSetBuffer(HBUF32 hImage);
    // Gives the buffer up to the caller.
    HBUF32 fnDetachBuffer() {
        HBUF32 hImage = m_hImage;
        m_hImage = nullptr;
        return hImage;
    }

protected:
    BOOL InImageArea(CPoint point) const;

    afx_msg LRESULT OnZFCCommNotify(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

protected:
    HBUF32 m_hImage = nullptr;
};

// A picture whose clicks choose colours: a click commands the parent and
// reports the colour under it (sub-code the click's key state), hovering
// tells the host the colour under the pointer (code 15, sub-code 2), a
// right click opens the host's menu, with Ctrl the bar's page menu (owned
// by the bar, the picture's grandparent, which marks its current page).
class KN_EXPORT CColorPalClrImage : public CColorPalImage {
    DECLARE_DYNAMIC(CColorPalClrImage)
public:
    // The compact state the picture was last built for.
    int m_nCompact = 0;

protected:
    // Buffer x of client x (the visible page's offset in grids).
    virtual int BufferX(int x) const { return x - 2; }

    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()
};

// A grid of colour cells over several pages of one wide buffer, separated
// by white lines. With a palette the buffer holds indices into it, shown
// through the display palette (the source palette through the filter).
class KN_EXPORT CColorPalClrGridImage : public CColorPalClrImage {
    DECLARE_DYNAMIC(CColorPalClrGridImage)
public:
    ~CColorPalClrGridImage() override;

    BOOL fnGetColorAt(int x, int y, BYTE* rgb) override;
    void fnSetGridLayout(int nCellWidth, int nCellHeight, int nLineWidth, int nPageWidth, int nPageCount);
    // The next page, repainted at once; nothing for a grid of one page.
    void fnNextGridPage();
    BOOL fnHitTestCell(int x, int y, int* pnIndex, RECT* prcCell) const;
    const CLRGRIDLAYOUT& fnGetLayout() const { return m_layout; }

    // The display palette is owned (deleted with the window object); the
    // source palette is the page's.
    void fnSetPalettes(HPALETTE hDisplay, HPALETTE hSource);
    HPALETTE fnGetDisplayPalette() const { return m_hDisplayPal; }
    HPALETTE fnGetSourcePalette() const { return m_hSourcePal; }

protected:
    int BufferX(int x) const override { return x - 2 + m_layout.nCurPage * m_layout.nPageWidth; }

    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

protected:
    CLRGRIDLAYOUT m_layout{};
    HPALETTE m_hDisplayPal = nullptr;
    HPALETTE m_hSourcePal = nullptr;
};

// A grid of palette entries: a right click on a cell opens the colour menu,
// and a new colour replaces the entry in both palettes and is reported
// (sub-code 0).
class KN_EXPORT CColorPalClrGridPalImage : public CColorPalClrGridImage {
    DECLARE_DYNAMIC(CColorPalClrGridPalImage)

protected:
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    DECLARE_MESSAGE_MAP()
};
